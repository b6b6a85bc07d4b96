/* Automatic image enhancement: a plan of tone curves made from an 8-bit
   grey image or a three-plane 8-bit colour image (colour balance, gamma,
   adaptive equalisation), then applied to images of the same kind.

   Entry functions take the context first, report every failure they detect
   or pass on (source file "aie") and return 0 or an error number:
   PXM_ERR_NULL_POINTER (118) for missing settings, image, plan or output
   pointer; PXM_ERR_OUTPUT_SET (120) when a plan out pointer already holds a
   plan; PXM_ERR_BAD_ARG (2) when a plan of the other kind is applied, when
   the planes of a colour image do not share one stride, or for an output
   over the image's pixels that is not the image; PXM_ERR_NO_MEMORY (1);
   PXM_ERR_CANCELLED (14) when the progress poll stops the analysis or the
   mapping; the cores' PXM_ERR_COUNTS_DIFFER (11) and PXM_ERR_NOT_PRESENT
   (12); validator codes 1000-1004 and the output protocol's codes.

   Ownership: a plan belongs to the caller until pxmFreeEnhancePlan; it owns
   its curves (C heap, pxmEnhanceFreeCurve). The settings stay the caller's
   and are only read. */
#ifndef PIXMILL_AIE_H
#define PIXMILL_AIE_H

#include <pixmill/pixr.h>
#include <pixmill/tonecurve.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 2)
/* The analysis settings, packed on 2-byte boundaries. */
typedef struct PxmEnhanceSettings {
    uint8_t flags[8]; /* not read */
    /* gamma: targets (levels) and limits (exponents) */
    int32_t toneDarkTarget1;  /* A: dark level of the percentile estimate */
    int32_t toneLightTarget1; /* B: light level of the percentile estimate */
    int32_t toneDarkTarget2;  /* C: dark level of the extremes estimate */
    int32_t toneLightTarget2; /* D: light level of the extremes estimate */
    double gamma1Min, gamma1Max;
    double gamma2Min, gamma2Max;
    double gammaMaxDiff; /* a larger gap makes the extremes estimate win */
    /* colour balance, limits in percent (-1: no limit) */
    double balanceWhiteLimit;
    double balanceReserved; /* not read */
    double balanceSumLimit;
    /* equalisation */
    int16_t eqTileRows, eqTileCols;
    int16_t eqSmoothWindow; /* moving-average window of the final histogram */
    int16_t eqMinTiles;     /* least tiles that may replace the global histogram */
    double eqExcludeFactor; /* tiles more peaked than this multiple are left out */
    double eqExponent;      /* power of a histogram that is not peaked */
    double eqFlatLimit;     /* peakedness above which the tiles choose the power */
    double eqFlatLevel1, eqExponent1;
    double eqFlatLevel2, eqExponent2;
    double eqExponent3, eqFactor3;
    /* gain */
    double gainMin, gainMax;
    double gainFactor;       /* applied when not 1 */
    double gainOffset;       /* added when not 0 */
    int16_t gainTableSize;   /* not read */
    const double* gainTable; /* 256 entries by local contrast; -1 = gain 1 */
} PxmEnhanceSettings;
#pragma pack(pop)

/* The plan: the three curves of a colour plan or the grey curve of a grey
   plan (the others null), and the gain, kept but not used by the apply. */
typedef struct PxmEnhancePlan {
    PxmCurve* red;
    PxmCurve* green;
    PxmCurve* blue;
    PxmCurve* grey;
    double gain;
} PxmEnhancePlan;

/* The built-in settings and their gain table (constants of the library). */
const PxmEnhanceSettings* pxmEnhanceBuiltinSettings(void);
const double* pxmEnhanceBuiltinGainTable(void);

/* Plans: the image is 8-bit grey (one plane) or three 8-bit planes, layout
   flag 0, border 32; *plan must be empty and receives the plan on success
   only. The gain is the gain table's entry for the image's (for colour: its
   grey's) local contrast, 1 for an entry of -1, times the factor, plus the
   offset, clamped to [gainMin, gainMax]. */
PxmError pxmPlanEnhanceGrey(PxmContext* ctx, const PxmEnhanceSettings* settings, pixr* image,
                            PxmEnhancePlan** plan);
PxmError pxmPlanEnhanceColor(PxmContext* ctx, const PxmEnhanceSettings* settings, pixr* image,
                             PxmEnhancePlan** plan);
/* Every pixel through the low byte of its plane's curve entry. The output
   follows the output protocol (props.h): an 8-bit image of the image's
   size and resolutions (colour: three planes, colour model 1, attribute
   0); it may be the image itself. A failing call destroys an output it
   made; a given one may hold partly mapped planes. Note the argument
   order of the colour form. */
PxmError pxmApplyEnhanceGrey(PxmContext* ctx, const PxmEnhancePlan* plan, pixr* image, pixr** out);
PxmError pxmApplyEnhanceColor(PxmContext* ctx, pixr* image, const PxmEnhancePlan* plan, pixr** out);
/* Frees the plan and its curves and clears *plan; an empty *plan gives
   PXM_OK, a null plan PXM_ERR_NULL_POINTER. */
PxmError pxmFreeEnhancePlan(PxmContext* ctx, PxmEnhancePlan** plan);

/* ---- Raw cores: no context, no reports. Buffers are 8-bit planes with
   the 32-pixel border given by their start (the border's corner), bytes per
   line and full width and height (border included); null buffers or full
   sizes below 64 give PXM_ERR_BAD_ARG. Curves are 256-entry PxmCurves from
   the C heap. ---- */

/* Range of the grey levels present. */
typedef struct PxmHistRange {
    int32_t percent; /* always 100 */
    int32_t lowest, highest;
    int32_t span; /* highest - lowest + 1 */
} PxmHistRange;

/* A tile of the equalisation: whether it takes part, and its peakedness. */
typedef struct PxmEnhanceTile {
    int16_t flag;
    int32_t peak;
} PxmEnhanceTile;

/* The plan curves (identity, then colour balance for colour, gamma and
   equalisation). Results PXM_OK, NO_MEMORY, COUNTS_DIFFER, NOT_PRESENT,
   CANCELLED (polled four times); on failure the out curves are null. The
   grey buffer of the colour core is the grey of the colour image; all four
   buffers share the stride. */
PxmError pxmEnhancePlanColorCore(const PxmEnhanceSettings* settings, const uint32_t* red,
                                 const uint32_t* green, const uint32_t* blue, const uint32_t* grey,
                                 int32_t stride, int32_t fullWidth, int32_t fullHeight,
                                 PxmCurve** redOut, PxmCurve** greenOut, PxmCurve** blueOut);
PxmError pxmEnhancePlanGreyCore(const PxmEnhanceSettings* settings, const uint32_t* grey,
                                int32_t stride, int32_t fullWidth, int32_t fullHeight,
                                PxmCurve** greyOut);
/* Maps the image area through the low bytes of curve entries 0-255
   (source and output may be the same buffer; polls every 1024 rows);
   PXM_ERR_BAD_ARG for a curve of fewer than 256 entries. The colour form
   polls after the first and the second plane. */
PxmError pxmEnhanceMapPlane(const uint32_t* src, int32_t srcStride, uint32_t* out,
                            int32_t outStride, int32_t fullWidth, int32_t fullHeight,
                            const PxmCurve* curve);
PxmError pxmEnhanceMapColor(const uint32_t* srcRed, const uint32_t* srcGreen,
                            const uint32_t* srcBlue, int32_t srcStride, uint32_t* outRed,
                            uint32_t* outGreen, uint32_t* outBlue, int32_t outStride,
                            int32_t fullWidth, int32_t fullHeight, const PxmCurve* red,
                            const PxmCurve* green, const PxmCurve* blue);
/* Frees a curve and clears *curve; PXM_OK. */
PxmError pxmEnhanceFreeCurve(PxmCurve** curve);

/* The largest level range over the pairs of neighbouring rows in runs of
   columns 0..3, 2..6, 5..9, ... (0-255; 0 for areas narrower than 3 or
   lower than 2). */
int32_t pxmEnhanceLocalContrast(const uint32_t* grey, int32_t fullWidth, int32_t fullHeight,
                                int32_t stride);
/* Colour balance: each curve becomes the channel's balance curve composed
   with it; the white and black spreads (percent) come out. */
PxmError pxmEnhanceColorBalance(const PxmEnhanceSettings* settings, const uint32_t* red,
                                const uint32_t* green, const uint32_t* blue, int32_t fullWidth,
                                int32_t fullHeight, int32_t stride, PxmCurve* redCurve,
                                PxmCurve* greenCurve, PxmCurve* blueCurve, double* whiteSpread,
                                double* blackSpread);
/* Gamma from the grey histogram: tone (the identity) becomes the gamma
   curve; the range of the levels present comes out. */
PxmError pxmEnhanceToneGamma(const PxmEnhanceSettings* settings, const uint32_t* grey,
                             int32_t fullWidth, int32_t fullHeight, int32_t stride, PxmCurve* tone,
                             PxmHistRange* range);
/* The equalisation curve E (256 entries) from the tiles' histograms passed
   through the tone curve. An area without pixels gives the identity. */
PxmError pxmEnhanceEqualize(const PxmEnhanceSettings* settings, const uint32_t* grey,
                            int32_t fullWidth, int32_t fullHeight, int32_t stride,
                            const PxmCurve* tone, const PxmHistRange* range, double whiteSpread,
                            double blackSpread, int32_t contrast, PxmCurve* out);
/* Tile selection: peakedness of the global histogram (or `given` when not
   -1) times factor is the threshold; tiles above it or empty are left out;
   with at least minTiles left the global histogram becomes their sum; bins
   are scaled to at most 32767. *peak receives the peakedness used. */
PxmError pxmEnhanceSelectTiles(double given, double factor, int32_t tileRows, int32_t tileCols,
                               PxmCurve* global, PxmCurve* const* tiles, PxmEnhanceTile* records,
                               int32_t minTiles, double* peak);
/* 1048576 (Q / 256 - (N / 256)^2) / N^2 of a 256-bin histogram, N its sum
   and Q the sum of squares; -1 for an empty one. */
double pxmEnhancePeakedness(const PxmCurve* histogram);

#ifdef __cplusplus
}
#endif

#endif
