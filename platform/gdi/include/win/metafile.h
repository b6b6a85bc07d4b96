// Metafiles: DCs that record the calls made on them, and the recordings
// played back onto other DCs.
//
// A metafile DC (CreateMetaFileA) records in the Windows Metafile Format:
// its device reports DT_METAFILE and the display's size and resolution,
// drawing calls draw nothing and answer success, and the state calls are
// applied as on any DC. Objects selected into it are recorded by their
// description, so they may be deleted while it records. Coordinates, pen
// widths and font sizes must fit 16 bits; a call whose values do not fails
// (ERROR_INVALID_PARAMETER) and records nothing. The format has no brush
// origin: SetBrushOrgEx is applied and not recorded.
//
// An enhanced-metafile DC (CreateEnhMetaFileA) keeps its recording in
// memory, without these limits; its device reports what its reference
// device reports. It is played scaled from its frame onto a rectangle.
//
// BitBlt and StretchBlt from another DC record the source pixels as a DIB;
// FillRect, InvertRect and DrawFocusRect record the block transfers they
// make.
#ifndef WIN_METAFILE_H
#define WIN_METAFILE_H

#include <win/types.h>

namespace win {

// GetDeviceCaps(TECHNOLOGY) of a metafile DC.
inline constexpr int DT_METAFILE = 5;

// What CF_METAFILEPICT's global block holds: the mapping mode to play the
// metafile in and the picture's size (pixels for MM_TEXT, hundredths of a
// millimetre for MM_ISOTROPIC and MM_ANISOTROPIC, else the mode's units).
struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};
static_assert(sizeof(METAFILEPICT) == 16);

// A metafile DC that records into memory (file null) or into the file named
// (written when the metafile is closed, replacing the file then). Null when
// the file's folder cannot take a new file (the system's error) or handles
// run out. CloseMetaFile ends the recording; DeleteDC drops it.
HDC CreateMetaFileA(LPCSTR file) noexcept;
// Ends the recording of a metafile DC, deletes the DC and answers the
// metafile (the file written first, for a file's DC); null for a DC that is
// not a metafile DC (ERROR_INVALID_HANDLE) or a file that cannot be written
// (the DC is deleted all the same). Delete the metafile with DeleteMetaFile.
HMETAFILE CloseMetaFile(HDC dc) noexcept;
// Deletes a metafile handle (a file stays). FALSE for a bad handle.
BOOL DeleteMetaFile(HMETAFILE metafile) noexcept;
// Reads a metafile file (with or without a placeable header, which is
// skipped). Null for a missing file (the system's error) or bytes that are
// not a well-formed metafile (ERROR_BAD_FORMAT).
HMETAFILE GetMetaFileA(LPCSTR file) noexcept;
// A metafile of size bytes (a placeable header is skipped); null as for
// GetMetaFileA.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) noexcept;
// Copies the metafile's bytes into data (size bytes at most; with null data
// only the size is answered) and answers the bytes copied, or the size
// needed; 0 for a bad handle or a buffer too small.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data) noexcept;
// Plays the metafile's records onto dc with its present mapping, then
// brings back the DC's state of before (objects, attributes, mapping, clip)
// and deletes the objects the records made. Records the DC cannot take are
// skipped. FALSE for a bad DC or handle.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) noexcept;

// What GetEnhMetaFileHeader writes.
inline constexpr DWORD EMR_HEADER = 1;
inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;
struct ENHMETAHEADER {
    DWORD iType;           // EMR_HEADER
    DWORD nSize;           // sizeof(ENHMETAHEADER)
    RECT rclBounds;        // the frame in the reference device's pixels, inclusive
    RECT rclFrame;         // hundredths of a millimetre
    DWORD dSignature;      // ENHMETA_SIGNATURE
    DWORD nVersion;        // 0x10000
    DWORD nBytes;          // bytes the recording holds
    DWORD nRecords;        // recorded calls, the header and the end included
    WORD nHandles;         // objects the recording makes, plus one
    WORD sReserved;        // 0
    DWORD nDescription;    // characters of the description with its two ends, 0 for none
    DWORD offDescription;  // 0: the description is not kept with the header
    DWORD nPalEntries;     // 0
    SIZE szlDevice;        // the reference device in pixels
    SIZE szlMillimeters;   // ... and in millimetres
};
static_assert(sizeof(ENHMETAHEADER) == 88);

// An enhanced-metafile DC for a reference device (null: the display) and a
// frame in hundredths of a millimetre (the picture's part of the
// reference device, from its top-left corner); description: none, or the
// application's and the picture's names, each ending with a zero byte, then
// a zero byte. Null for a file name (the recording is not written to files:
// ERROR_NOT_SUPPORTED), a null or empty frame (ERROR_INVALID_PARAMETER) or a
// bad reference DC. Close with CloseEnhMetaFile; DeleteDC drops it.
HDC CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description) noexcept;
// Ends the recording, deletes the DC and answers the enhanced metafile;
// null for a DC that is not an enhanced-metafile DC (ERROR_INVALID_HANDLE).
// Delete it with DeleteEnhMetaFile.
HENHMETAFILE CloseEnhMetaFile(HDC dc) noexcept;
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) noexcept;
// Plays the recording onto dc so that its frame fills the logical
// rectangle, then brings back the DC's state of before. FALSE for a bad DC,
// handle or rectangle.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) noexcept;
// Copies the header (size bytes at most) and answers the bytes copied;
// with a null header the size of the header. 0 for a bad handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) noexcept;

}  // namespace win

#endif
