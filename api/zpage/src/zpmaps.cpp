// Value maps, record converters, rectangle and device helpers.
#include "zpmaps.h"

#include <algorithm>
#include <cstdlib>

#include "zpexcept.h"

namespace {

// Table lookup for values 0..N-1; anything else raises 5.
template <size_t N>
int32_t lookup(const int32_t (&table)[N], int32_t value) {
    // The sign test comes first because a negative value cast to size_t would turn into a huge
    // index.
    if (value < 0 || size_t(value) >= N) ZpRaise(kZpBadValue);
    return table[value];
}

// Values lo..hi map to themselves; anything else raises 5.
int32_t identity(int32_t value, int32_t lo, int32_t hi) {
    if (value < lo || value > hi) ZpRaise(kZpBadValue);
    return value;
}

// The sum is taken in unsigned arithmetic, where overflow is defined: 2147483647 + 1 gives
// -2147483648.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The difference is formed in 64 bits so that far-apart values cannot overflow, then cut to 32
// bits. The distance between the smallest and the largest int32_t, 4294967295, therefore comes
// back as -1.
int32_t absDiff(int32_t a, int32_t b) {
    return int32_t(uint32_t(std::llabs(int64_t(a) - int64_t(b))));
}

// Indexed by file type. Types 1-4 share format 3 and differ only in the compression that the next
// table gives them.
constexpr int32_t kFormatOfFileType[] = {1, 3, 3, 3, 3, 4, 5, 6, 7, 8};
constexpr int32_t kCompressionOfFileType[] = {32, 1, 2, 4, 8, 0, 0, 0, 32, 0};
// Indexed by format; -1 marks a format without a file type. The way back is not exact: file types
// 2, 3 and 4 are written as format 3, which reads back as type 1.
constexpr int32_t kFileTypeOfFormat[] = {-1, 0, 0, 1, 5, 6, 7, 8, 9};
constexpr int32_t kBitsOfType[] = {1, 4, 8, 4, 8, 24};
constexpr int32_t kZiTypeOfColorType[] = {0, 1, 2, 5};
// The inverse of kZiTypeOfColorType. Image types 3 and 4 have no colour type and hold -1, which
// MapZiTypeToColorType turns into an error.
constexpr int32_t kColorTypeOfZiType[] = {0, 1, 2, -1, -1, 3};

// Row is the accumulated type, column the segment's. The table is symmetric, so the order of
// segments does not change the result. Types 2 and 3 give 4, since neither of them can hold the
// other.
constexpr int32_t kCombined[6][6] = {
    {0, 1, 2, 3, 4, 5}, {1, 1, 2, 3, 4, 5}, {2, 2, 2, 4, 4, 5},
    {3, 3, 4, 3, 4, 5}, {4, 4, 4, 4, 4, 5}, {5, 5, 5, 5, 5, 5},
};

}  // namespace

int32_t MapFileTypeToFormat(int32_t fileType) {
    return fileType >= 0 && fileType <= 9 ? kFormatOfFileType[fileType] : 0;
}

int32_t MapFileTypeToCompression(int32_t fileType) {
    return fileType >= 0 && fileType <= 9 ? kCompressionOfFileType[fileType] : 0;
}

// Format 0 lies inside the table but holds -1, so it needs the second check to raise like a format
// outside 0-8.
int32_t MapFormatToFileType(int32_t format) {
    int32_t type = lookup(kFileTypeOfFormat, format);
    if (type < 0) ZpRaise(kZpBadValue);
    return type;
}

// Takes every code that kCompressionOfFileType can give. File type 0, for example, has code 32,
// which is written with option 64.
int32_t MapCompressionToWrite(int32_t compression) {
    switch (compression) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8: return compression;
    case 16: return 32;
    case 32: return 64;
    default: ZpRaise(kZpBadValue);
    }
}

int32_t MapTypeToZiType(int32_t type) { return identity(type, 0, 5); }
int32_t MapZiTypeToType(int32_t ziType) { return identity(ziType, 0, 5); }
// The range is checked on the file module's 1-6 before the shift, so 0 raises instead of becoming
// -1.
int32_t MapZfTypeToZiType(int32_t zfType) { return identity(zfType, 1, 6) - 1; }
int32_t MapZfTypeToType(int32_t zfType) { return identity(zfType, 1, 6) - 1; }
int32_t MapTypeToZfType(int32_t type) { return identity(type, 0, 5) + 1; }
int32_t BitsOfType(int32_t type) { return lookup(kBitsOfType, type); }

int32_t MapColorTypeToZs(int32_t colorType) { return identity(colorType, 0, 3); }
int32_t MapZsColorType(int32_t zsColorType) { return identity(zsColorType, 0, 3); }
int32_t MapColorTypeToZiType(int32_t colorType) { return lookup(kZiTypeOfColorType, colorType); }

// Both a value outside the table and a -1 entry raise, so the caller gets 0-3 or an exception.
int32_t MapZiTypeToColorType(int32_t ziType) {
    int32_t colorType = lookup(kColorTypeOfZiType, ziType);
    if (colorType < 0) ZpRaise(kZpBadValue);
    return colorType;
}

// Goes through the scan module's numbering first, so a bad colour type raises there: 3 stays 3,
// then becomes image type 5.
int32_t MapColorTypeThroughZs(int32_t colorType) {
    return MapColorTypeToZiType(MapColorTypeToZs(colorType));
}

int32_t MapDriverType(int32_t driverType) { return identity(driverType, 0, 1); }
int32_t MapChoiceKind(int32_t kind) { return identity(kind, 0, 2); }
int32_t MapSettingKind(int32_t kind) { return identity(kind, 0, 3); }

// 99 lies outside the range 1-7 and has to be let through before the range check; 0 and 8 raise.
int32_t MapPageSizeValue(int32_t value) {
    if (value == 99) return value;
    return identity(value, 1, 7);
}

int32_t MapPlane(int32_t plane) { return identity(plane, 0, 2) + 1; }

// The low two bits count as one value, of which 1 and 3 are kept and 2 becomes 0. Bits 2 and 3
// pass unchanged and higher bits are dropped. Option 14 gives 12, option 7 stays 7.
int32_t MapScanMethodBits(int32_t option) {
    int32_t quality = option & 3;
    if (quality != 1 && quality != 3) quality = 0;
    return quality | (option & 12);
}

int32_t MapProfileKind(int32_t kind) { return identity(kind, 1, 1); }

int32_t CombinePageType(int32_t accumulated, int32_t segmentType) {
    // A type outside 0-5 on either side leaves the accumulated one as it is.
    if (segmentType < 0 || segmentType > 5 || accumulated < 0 || accumulated > 5) return accumulated;
    // Starting from 0 returns the first segment's own type, so 0 is the neutral start for
    // accumulating over a page.
    return kCombined[accumulated][segmentType];
}

// The type is mapped before the first write, so a bad type raises with the target record
// untouched. The other converters that map a value keep the same order.
void ImageInfoToSegInfo(const ZF_IMAGEINFO_S& from, ZP_SEGINFO_S& to) {
    int32_t type = MapZfTypeToType(from.type);
    to.size = int32_t(sizeof(ZP_SEGINFO_S));
    to.x = from.x;
    to.y = from.y;
    to.xDpi = from.xDpi;
    to.yDpi = from.yDpi;
    to.width = from.width;
    to.height = from.height;
    to.imageType = type;
}

void SegInfoToImageInfo(const ZP_SEGINFO_S& from, ZF_IMAGEINFO_S& to) {
    int32_t type = MapTypeToZfType(from.imageType);
    to.size = int32_t(sizeof(ZF_IMAGEINFO_S));
    to.x = from.x;
    to.y = from.y;
    to.xDpi = from.xDpi;
    to.yDpi = from.yDpi;
    to.width = from.width;
    to.height = from.height;
    to.type = type;
}

void DocInfoToFileInfo(const ZF_DOCINFO_S& from, ZP_FILEINFO_S& to) {
    to.size = int32_t(sizeof(ZP_FILEINFO_S));
    to.pageCount = from.pages;
    // The general field named word takes the reference page here; in PageInfoFromFile the field of
    // that name takes the annotation count.
    to.word = from.referencePage;
    // An empty author counts as none: the target gets a null pointer and length 0, whatever
    // authorBytes says. Otherwise the target points at the source's text, which must live as long
    // as the target is read.
    if (from.author && from.author[0] != '\0') {
        to.text = from.author;
        to.textWord = from.authorBytes;
    } else {
        to.text = nullptr;
        to.textWord = 0;
    }
}

void PageInfoFromFile(const ZF_PAGEINFO_S& from, ZP_PAGEINFO_S& to) {
    to.size = int32_t(sizeof(ZP_PAGEINFO_S));
    to.segmentCount = from.images;
    to.xDpi = -1;
    to.yDpi = -1;
    to.width = -1;
    to.height = -1;
    to.word = from.annotations;
    to.bytes = 0;
    to.memoryState = ZP_MEMORY_SWAPPED;
}

// Turns corner and size into four edges; AnnotInfoToFile goes the other way.
void AnnotInfoFromFile(const ZF_ANNOTINFO_S& from, ZP_ANNOTINFO_S& to) {
    to.size = int32_t(sizeof(ZP_ANNOTINFO_S));
    to.wordA = from.wordA;
    to.left = from.x;
    to.top = from.y;
    to.right = wrapAdd(from.x, from.width);
    to.bottom = wrapAdd(from.y, from.height);
    to.wordB = from.wordB;
}

void AnnotInfoToFile(const ZP_ANNOTINFO_S& from, ZF_ANNOTINFO_S& to) {
    to.size = int32_t(sizeof(ZF_ANNOTINFO_S));
    to.wordA = from.wordA;
    // A rectangle dragged right to left or bottom to top starts at its
    // smaller corner.
    to.x = std::min(from.left, from.right);
    to.y = std::min(from.top, from.bottom);
    // The absolute difference fits the smaller corner chosen above: left 50 and right 10 become x
    // 10 and width 40. Reading that back gives left 10 and right 50, so the drag direction is
    // lost.
    to.width = absDiff(from.right, from.left);
    to.height = absDiff(from.bottom, from.top);
    to.wordB = from.wordB;
}

void CapInfoToScannerInfo(const ZS_CAPINFO_S& from, ZP_SCANNERINFO_S& to) {
    int32_t maxColortype = MapZsColorType(from.maxColortype);
    to.size = int32_t(sizeof(ZP_SCANNERINFO_S));
    to.maxColortype = maxColortype;
    to.physicalWidth = from.physicalWidth;
    to.physicalHeight = from.physicalHeight;
    to.minResolution = from.minResolution;
    to.resolutionStep = from.resolutionStep;
    to.maxResolution = from.maxResolution;
    to.defaultBrightness = from.defaultBrightness;
    to.minBrightness = from.minBrightness;
    to.maxBrightness = from.maxBrightness;
    to.autoBrightness = from.autoBrightness;
    to.defaultContrast = from.defaultContrast;
    to.minContrast = from.minContrast;
    to.maxContrast = from.maxContrast;
    to.hasFeeder = from.hasFeeder;
}

void ScanSettingsToSetup(const ZP_SCANSETTINGS_S& from, ZS_SETUP_S& to) {
    to.dwSize = int32_t(sizeof(ZS_SETUP_S));
    to.colortype = from.colortype;
    to.resolution = from.resolution;
    to.brightnessSetting = from.brightnessSetting;
    to.brightnessValue = from.brightnessValue;
    to.contrastSetting = from.contrastSetting;
    to.contrastValue = from.contrastValue;
    to.scanAreaIndex = from.scanAreaIndex;
    to.scanArea = from.scanArea;
    to.feederMode = from.feederMode;
    to.progressFunc = nullptr;
}

void ProfileForImage(const ZP_PROFILE_S& from, ZP_PROFILE_S& to) {
    int32_t kind = MapProfileKind(from.kind);
    to.size = int32_t(sizeof(ZP_PROFILE_S));
    to.kind = kind;
    to.data = from.data;
    to.dataSize = from.dataSize;
}

int32_t RectWidth(const win::RECT& rect) { return absDiff(rect.right, rect.left); }
int32_t RectHeight(const win::RECT& rect) { return absDiff(rect.bottom, rect.top); }

// Left and top are taken as they stand while the size is absolute, so BoxToRect restores the
// rectangle when its edges are in order: left 10, right 50 gives x 10, width 40, and back.
ZpBox RectToBox(const win::RECT& rect) {
    return ZpBox{rect.left, rect.top, RectWidth(rect), RectHeight(rect)};
}

win::RECT BoxToRect(const ZpBox& box) {
    return win::RECT{box.x, box.y, wrapAdd(box.x, box.width), wrapAdd(box.y, box.height)};
}

bool RectEqual(const win::RECT& a, const win::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Colour depth is bits per plane times planes: a device with 4 planes of 1 bit has depth 4.
int32_t DeviceDepth(win::HDC dc) {
    return win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
}

// Below depth 15 every type deeper than 1 bit takes the device's depth, so a 24-bit type gets 8 on
// an 8-bit device. From 15 up the type keeps its own bits, 24 even at depth 16.
int32_t DeviceBitsForDepth(int32_t depth, int32_t type) {
    int32_t bits = BitsOfType(type);
    if (depth < 15 && bits > 1) return depth;
    return bits;
}

// On a 4-bit device the grey types stay grey and the others go to the 4-bit palette. At 8 bits
// only the RGB type has to change, to the 8-bit palette.
int32_t DeviceTypeForDepth(int32_t depth, int32_t type) {
    int32_t bits = DeviceBitsForDepth(depth, type);
    if (bits == 1) return ZP_TYPE_BILEVEL;
    if (bits == 4) return type == ZP_TYPE_GREY4 || type == ZP_TYPE_GREY8 ? ZP_TYPE_GREY4 : ZP_TYPE_PALETTE4;
    if (bits == 8 && type == ZP_TYPE_RGB) return ZP_TYPE_PALETTE8;
    return type;
}

// The grey substitute is chosen first and then goes through the normal device mapping. At depth 4
// a bilevel image becomes 4-bit grey, at depth 24 it becomes 8-bit grey, and at depth 1 it stays
// bilevel.
int32_t DisplayTypeForDepth(int32_t depth, int32_t type, int32_t flags) {
    if ((flags & 1) && type == ZP_TYPE_BILEVEL && depth > 1)
        type = depth == 4 ? ZP_TYPE_GREY4 : ZP_TYPE_GREY8;
    return DeviceTypeForDepth(depth, type);
}

int32_t DeviceBitsForType(win::HDC dc, int32_t type) { return DeviceBitsForDepth(DeviceDepth(dc), type); }
int32_t DeviceTypeFor(win::HDC dc, int32_t type) { return DeviceTypeForDepth(DeviceDepth(dc), type); }

int32_t DisplayTypeFor(win::HDC dc, int32_t type, int32_t flags) {
    return DisplayTypeForDepth(DeviceDepth(dc), type, flags);
}
