// Value maps between the page API's numbering and each sub-module's, the
// record converters built on them, and the rectangle and device helpers of
// rendering. A map that meets a value outside its table raises 5 unless it
// says otherwise; so does every converter that uses such a map.
#ifndef ZPAGE_ZPMAPS_H
#define ZPAGE_ZPMAPS_H

#include <win/dc.h>
#include <zfile/zfrecords.h>
#include <zpage/zprecords.h>
#include <zscan/zscan.h>

#include <cstdint>

// File types 0-9 -> the file module's format; 0 for any other value.
int32_t MapFileTypeToFormat(int32_t fileType);
// File types 0-9 -> the write compression code kept for later writes; 0 for
// any other value.
int32_t MapFileTypeToCompression(int32_t fileType);
// An opened document's format -> file type.
int32_t MapFormatToFileType(int32_t format);
// Write compression code -> the file module's write option.
int32_t MapCompressionToWrite(int32_t compression);

// Image types: page and image module 0-5, file module 1-6.
int32_t MapTypeToZiType(int32_t type);
int32_t MapZiTypeToType(int32_t ziType);
int32_t MapZfTypeToZiType(int32_t zfType);
int32_t MapZfTypeToType(int32_t zfType);
int32_t MapTypeToZfType(int32_t type);
// Bits per pixel of a page type.
int32_t BitsOfType(int32_t type);

// Scan values.
int32_t MapColorTypeToZs(int32_t colorType);
int32_t MapZsColorType(int32_t zsColorType);
int32_t MapColorTypeToZiType(int32_t colorType);
int32_t MapZiTypeToColorType(int32_t ziType);
int32_t MapColorTypeThroughZs(int32_t colorType);
int32_t MapDriverType(int32_t driverType);
int32_t MapChoiceKind(int32_t kind);
int32_t MapSettingKind(int32_t kind);
int32_t MapPageSizeValue(int32_t value);

// Plane index 0-2 of an image stream -> the image module's plane selector.
int32_t MapPlane(int32_t plane);
// Conversion option -> the option bits of the image module's scale and
// depth conversion. Never raises.
int32_t MapScanMethodBits(int32_t option);
// Profile kind handed to the image module (only kind 1).
int32_t MapProfileKind(int32_t kind);

// The image type that holds both the accumulated type and a segment's; a
// type outside 0-5 on either side leaves the accumulated type as it is.
int32_t CombinePageType(int32_t accumulated, int32_t segmentType);

// Record converters. Fields that a converter does not name are left as the
// caller prepared them.
void ImageInfoToSegInfo(const ZF_IMAGEINFO_S& from, ZP_SEGINFO_S& to);
void SegInfoToImageInfo(const ZP_SEGINFO_S& from, ZF_IMAGEINFO_S& to);
// The file type is filled afterwards by the caller; the two bytes after the
// 16-bit value are not written.
void DocInfoToFileInfo(const ZF_DOCINFO_S& from, ZP_FILEINFO_S& to);
// Resolutions and size -1 until the first image fills them.
void PageInfoFromFile(const ZF_PAGEINFO_S& from, ZP_PAGEINFO_S& to);
void AnnotInfoFromFile(const ZF_ANNOTINFO_S& from, ZP_ANNOTINFO_S& to);
void AnnotInfoToFile(const ZP_ANNOTINFO_S& from, ZF_ANNOTINFO_S& to);
void CapInfoToScannerInfo(const ZS_CAPINFO_S& from, ZP_SCANNERINFO_S& to);
// The progress function is null; the scan road sets it.
void ScanSettingsToSetup(const ZP_SCANSETTINGS_S& from, ZS_SETUP_S& to);
// The profile entry handed to the image module's colour matching (the same
// layout as ZP_PROFILE_S); the data block is shared, not copied.
void ProfileForImage(const ZP_PROFILE_S& from, ZP_PROFILE_S& to);

// Rectangles {left, top, right, bottom} and boxes {x, y, width, height}.
// Sums and differences wrap in 32 bits.
struct ZpBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
int32_t RectWidth(const win::RECT& rect);
int32_t RectHeight(const win::RECT& rect);
ZpBox RectToBox(const win::RECT& rect);
win::RECT BoxToRect(const ZpBox& box);
bool RectEqual(const win::RECT& a, const win::RECT& b);

// Device helpers of rendering and of the device-type bitmaps.
int32_t DeviceDepth(win::HDC dc);
int32_t DeviceBitsForType(win::HDC dc, int32_t type);
int32_t DeviceTypeFor(win::HDC dc, int32_t type);
// Flag bit 0 shows a bilevel image in grey on a deeper device.
int32_t DisplayTypeFor(win::HDC dc, int32_t type, int32_t flags);
// The same for a device of the given depth.
int32_t DeviceBitsForDepth(int32_t depth, int32_t type);
int32_t DeviceTypeForDepth(int32_t depth, int32_t type);
int32_t DisplayTypeForDepth(int32_t depth, int32_t type, int32_t flags);

#endif
