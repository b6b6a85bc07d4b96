// Image objects: a library image with the type, resolution, palette, mask
// and analysis state that the API promises on top of it.
#pragma once

#include <pixmill/pixr.h>
#include <zimage/ziimage.h>
#include <zimage/zisegment.h>

#include "ziobject.h"

// Bits per pixel of a type (0 for an unknown type), and the type of a
// depth (1 -> 0, 4 -> 1, 8 -> 2, 24 -> 5, else 0).
uint32_t ZiTypeBits(ZI_ImageType type);
ZI_ImageType ZiBitsType(uint32_t bits);
// Palette types and the bytes of their palettes (0 for other types).
bool ZiHasPalette(ZI_ImageType type);
uint32_t ZiPaletteBytes(ZI_ImageType type);

// The default palette of 4 or 8 bits (48 or 768 bytes): for 4 bits the 16
// colours of the standard display palette, for 8 bits a 6 x 6 x 6 colour
// cube, 32 greys and white.
void ZiDefaultPalette(uint32_t bits, uint8_t* buffer);
// A grey ramp of 2^bits entries: level i x 256 / n, the last entry white.
void ZiGreyRampPalette(uint32_t bits, uint8_t* buffer);

class ZiImage;
class ZiInstance;
class ZiDisplayCache;
class ZiDiffusionStrip;
struct PxmPalette;

// For each of the first n source entries (RGB triples) the index of the
// nearest of the first n target entries by squared differences; the first
// minimum wins.
void ZiNearestPaletteIndices(const uint8_t* source, const uint8_t* target, uint32_t n,
                             uint8_t* table);
// The library's form of a palette: tableSize 4-byte entries from the
// instance's allocator, the first n filled from the triples, the rest 0.
// Null with -1000 kept when the memory cannot be had.
PxmPalette* ZiMakePaletteRecord(ZiInstance* owner, const uint8_t* triples, uint32_t n,
                                uint32_t tableSize);
void ZiFreePaletteRecord(ZiInstance* owner, PxmPalette* record);
// Three 8-bit library images made the planes of one colour image; on
// failure the planes are destroyed.
PxmError ZiMakeColorFromPlanes(PxmContext* context, pixr* planes[3], pixr** out);

// What a page analysis found in an image, kept while the image stays as it
// was, and its bilevel analysis copy.
class ZiAnalysisState {
  public:
    ZiAnalysisState() = default;
    ~ZiAnalysisState() { ReleaseCopy(); }
    ZiAnalysisState(const ZiAnalysisState&) = delete;
    ZiAnalysisState& operator=(const ZiAnalysisState&) = delete;

    ZiImage* Copy() const { return copy_; }
    // Takes the copy as a part of the image (no export accepts its handle);
    // a copy held before is released.
    void SetCopy(ZiImage* copy);
    void ReleaseCopy();

    // After the pixels changed: nothing is known any more.
    void Invalidate();
    // After a rotation in place by tenths of a degree: a quarter-turn
    // multiple loses only the rectangle; another angle loses skew and
    // rectangle, and the text finding too from 5 degrees on.
    void OnRotate(int32_t tenths);
    // After a crop in place: the rectangle is lost; skew (and the text
    // finding, when text was found) too unless the known rectangle lies
    // wholly inside the crop.
    void OnCrop(const ZI_Rect& crop);

    uint32_t textFound = 0;  // text lines with a measurable skew were found
    int32_t skewAngle = 0;   // tenths of a degree that deskew the page
    ZI_Rect rect{};          // the crop rectangle
    uint32_t greyLevel = 0;  // of the last segment search
    bool textKnown = false;
    bool skewKnown = false;
    bool rectKnown = false;
    bool greyKnown = false;

  private:
    ZiImage* copy_ = nullptr;
};

class ZiImage final : public ZiOwnedObject {
  public:
    static constexpr ZiKind kKind = ZiKind::Image;

    // Any image of the process, or an image of the instance.
    static ZiImage* Find(ZI_Handle handle) { return ZiFind<ZiImage>(handle); }
    static ZiImage* FindOwned(const ZiInstance* instance, ZI_Handle handle);

    // The three ways of making an image. Each answers the new image, or
    // null with the failure kept in the instance; none leaves anything
    // behind on failure.
    // A zero-filled image of the type.
    static ZiImage* Create(ZiInstance* owner, ZI_ImageType type, uint32_t width, uint32_t height,
                           uint32_t xDpi, uint32_t yDpi);
    // Adopts a library image a worker made; one whose depth times planes
    // is not the type's bits keeps -992 and is destroyed.
    static ZiImage* Wrap(ZiInstance* owner, ZI_ImageType type, uint32_t xDpi, uint32_t yDpi,
                         pixr* library);
    // Adopts a library image a worker made from source: the source's
    // resolution, its type when depth times planes is the type's bits (so
    // palette images stay palette images, with a copy of the palette), else
    // the type of the depth (three planes: 24-bit). Other depths keep -992.
    static ZiImage* Derive(const ZiImage& source, pixr* library);

    // Use the factories; public for ZiMake.
    explicit ZiImage(ZiInstance* owner) : ZiOwnedObject(kKind, owner) {}
    // Destroys the library image, the palette, the mask and the analysis
    // copy; library failures are kept.
    ~ZiImage() override;

    pixr* Library() const { return library_; }
    ZI_ImageType Type() const { return type_; }
    uint32_t XDpi() const { return xDpi_; }
    uint32_t YDpi() const { return yDpi_; }
    // Of the library image, border excluded; 0 without one.
    uint32_t Width() const;
    uint32_t Height() const;

    // Masks: an image owns its mask; a mask is held by one image.
    ZiImage* Mask() const { return mask_; }
    bool IsHeld() const override { return holder_ != nullptr; }
    // Whether this image may take mask: it is not this image, no other
    // image holds it, and its own masks do not lead back here.
    bool MayHold(const ZiImage& mask) const;
    // Destroys the mask held before (unless it is mask) and holds mask
    // (null: none).
    void SetMask(ZiImage* mask);

    // The stored palette, or the default palette of the type's bits.
    void GetPalette(uint8_t* buffer) const;
    // Stores a copy in a palette image (-1000 kept when the block cannot be
    // had); nothing for other types.
    void SetPalette(const uint8_t* palette);
    bool HasStoredPalette() const { return palette_ != nullptr; }
    // Sets the resolution of this image and of its masks, down the chain;
    // stops at the first library failure (kept).
    void SetResolution(uint32_t xDpi, uint32_t yDpi);
    // For each grey level the index of the nearest grey at or below it in
    // the default 8-bit palette (white of the cube from 248 on); a null
    // table keeps -992.
    void GreyIndexTable(uint8_t* table) const;

    ZiAnalysisState& Analysis() { return analysis_; }

    // Keeps a library result; true when the call succeeded.
    bool Done(PxmError error) const {
        KeepLibrary(error);
        return error == PXM_OK;
    }

    // Operation workers. Each keeps every result in the owner (the first
    // non-zero one wins) and answers the kept result. With out null the
    // image changes in place; otherwise it stays as it was and the new
    // image is stored in *out, which stays null on failure. The mask
    // follows the image; nothing a failing worker made survives it.

    // Geometry (zigeom.cpp). Rectangles lie inside the image.
    ZI_Result Copy(ZiImage** out);
    ZI_Result Clear(const ZI_Rect& rect, ZiImage** out);
    ZI_Result Crop(const ZI_Rect& rect, ZiImage** out);
    // Tenths of a degree, counter-clockwise, -3599..3599. On failure the
    // image and its mask are as they were.
    ZI_Result Rotate(int32_t tenths, ZiImage** out);
    // The all-ones value of a library image of this palette image becomes
    // the lightest entry of the stored palette; nothing without one.
    ZI_Result RemapFillToLightest(pixr* library);
    // Combines source (null for codes 13-15) at (sx, sy) into the
    // rectangle (null: all of this image) with a ZI_RasterOp code.
    ZI_Result BitBlt(const ZI_Rect* rect, ZiImage* source, uint32_t sx, uint32_t sy,
                     uint32_t code);
    ZI_Result FlipVertical();

    // Type conversion (ziconvert.cpp).
    ZI_Result ScaleAndConvert(uint32_t width, uint32_t height, ZI_ImageType type,
                              uint32_t options, ZiImage** out);
    ZI_Result ConvertType(ZI_ImageType type, uint32_t options, ZiImage** out);
    // Grey images (types 1, 2) to bilevel by the strip binarizer, enlarged
    // by 3/2 (1) or 2 (2).
    ZI_Result Binarize(uint32_t options, int32_t enlargement, ZiImage** out);
    // Colour to a palette type (3, 4) by an ordered dither.
    ZI_Result DitherToPalette(uint32_t width, uint32_t height, ZI_ImageType type, ZiImage** out);

    // Scaling (ziscale.cpp). The rest of ScaleAndConvert's plan: a size
    // other than the image's own.
    ZI_Result ScaleToOtherSize(uint32_t width, uint32_t height, ZI_ImageType type,
                               uint32_t options, ZiImage** out);
    ZI_Result Resample(uint32_t width, uint32_t height, uint32_t options, ZiImage** out);
    ZI_Result ResampleByFactor(uint32_t width, uint32_t height, uint32_t options, ZiImage** out);
    ZI_Result ScaleToResolution(uint32_t xDpi, uint32_t yDpi, uint32_t options, ZiImage** out);
    ZI_Result ScaleConvertToResolution(uint32_t xDpi, uint32_t yDpi, ZI_ImageType type,
                                       uint32_t options, ZiImage** out);
    // Bilevel to 4-bit grey while reducing.
    ZI_Result ScaleToGrey(uint32_t width, uint32_t height, ZiImage** out);

    // Band rendering (zibands.cpp): the rectangle (x, y, w, h) of this
    // image scaled and converted into the whole band; (dx, dy) is the
    // band's display origin, table a 256-byte tone map or null. This
    // image's pixels never change.
    ZI_Result RenderBand(uint32_t x, uint32_t y, uint32_t w, uint32_t h, ZiImage& band,
                         uint32_t dx, uint32_t dy, uint32_t options, const uint8_t* table);
    // The band renderer's caches, made on first use (null with -1000 kept).
    ZiDisplayCache* DisplayCache();
    ZiDiffusionStrip* Diffusion();
    // Whether a strip diffusion of this image is running; ends it.
    bool DiffusionActive() const;
    void EndDiffusion();

    // Page analysis (zianalysisops.cpp). Result 1: nothing found; out
    // values are written only on 0.
    // The bilevel analysis copy of a grey or colour image (-992 for other
    // types and when one exists).
    ZI_Result MakeAnalysisCopy();
    ZI_Result AnalyseTextLines();
    ZI_Result DetectCropRect(ZI_Rect* out);
    ZI_Result AutoCrop(ZiImage** out);
    ZI_Result DetectSkew(int32_t* out);
    ZI_Result AutoDeskew(int32_t minimum, ZiImage** out);
    ZI_Result DetectOrientation(uint32_t mode, int32_t* out);
    ZI_Result AutoOrient(uint32_t mode, ZiImage** out);
    ZI_Result HasColor(uint32_t* out);

    // Clean-up of bilevel images and enhancement of grey and colour ones
    // (zicleanops.cpp).
    ZI_Result RemoveShading(ZiImage** out);
    ZI_Result RemovePepper(ZiImage** out);
    ZI_Result RemoveLines(ZiImage** out);
    ZI_Result AutoEnhance(ZiImage** out);

    // Segments (zisegmentops.cpp). FindSegments answers 1 without text
    // lines; the lists come from the instance's allocator.
    ZI_Result FindSegments(ZI_SegmentList** out);
    ZI_Result SegmentImage(const ZI_SegmentList* list, uint32_t bilevelXDpi,
                           uint32_t bilevelYDpi, uint32_t pictureXDpi, uint32_t pictureYDpi,
                           ZI_PlacedImageList** out);
    ZI_Result AutoSegment(uint32_t bilevelXDpi, uint32_t bilevelYDpi, uint32_t pictureXDpi,
                          uint32_t pictureYDpi, ZI_PlacedImageList** out);
    // Into this image; with destroy the merged images are destroyed and
    // their handles in the list set to 0.
    ZI_Result MergeSegments(ZI_PlacedImageList* placed, bool destroy, uint32_t options);
    ZI_Result MergeOne(ZiImage& image, uint32_t x, uint32_t y, ZiImage& base, uint32_t options);

    // Tone, filter and mask (zitone.cpp).
    ZI_Result MapThroughTable(const uint8_t* table, ZiImage** out);
    ZI_Result StretchLevels(int32_t low, int32_t high, ZiImage** out);
    ZI_Result Invert(ZiImage** out);
    ZI_Result Blur(ZiImage** out);
    ZI_Result Sharpen(ZiImage** out);
    ZI_Result MoireCorrect(ZiImage** out);
    // Gives other (of this size) a copy of this image's mask.
    ZI_Result CopyMaskTo(ZiImage& other);
    ZI_Result ApplyMask();

  private:
    // In place: library replaces the library image (the old one is
    // destroyed unless it is library) and the type becomes type.
    void Replace(pixr* library, ZI_ImageType type);
    // With out: a new image derived from this one over library, holding
    // mask (both destroyed when it cannot be made), stored in *out.
    ZI_Result Hand(pixr* library, ZiImage* mask, ZiImage** out);
    ZI_Result Filter(bool blur, ZiImage** out);
    // Invert of a palette image: the palette's negative, same indices.
    ZI_Result InvertPalette(ZiImage** out);
    ZI_Result ConvertRow(ZI_ImageType type, uint32_t options, ZiImage* mask, ZiImage** out);

    // A bilevel image itself, else its analysis copy, made when missing.
    ZiImage* AnalysisImage();
    // The page-corner angle and the corners' bounding rectangle.
    ZI_Result FindPageCorners(int32_t* tenths, ZI_Rect* rect);
    ZI_Result RemovePepperWindowed();

    // Lets go of the mask without destroying it; answers it.
    ZiImage* ReleaseMask();

    friend class ZiAnalysisState;
    friend class ZiConvertGetStream;  // its band image is a part of it
    void MakePart() { BecomePart(); }

    pixr* library_ = nullptr;
    ZiImage* mask_ = nullptr;
    ZiImage* holder_ = nullptr;  // the image that holds this one as its mask
    uint32_t xDpi_ = 0;
    uint32_t yDpi_ = 0;
    ZI_ImageType type_ = ZI_TYPE_BILEVEL;
    uint8_t* palette_ = nullptr;
    ZiAnalysisState analysis_;
    ZiDisplayCache* displayCache_ = nullptr;
    ZiDiffusionStrip* diffusion_ = nullptr;
    // Ends the diffusion strip and drops both caches (zibands.cpp).
    void DropRenderState();
};

// Destroys every mask image the list names, then frees the list.
void ZiFreeSegmentList(ZiInstance* owner, ZI_SegmentList* list);
