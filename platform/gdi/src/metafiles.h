// The metafiles of the process: the handle tables of metafiles and enhanced
// metafiles, and the DCs that record and track them.
#pragma once

#include <win/metafile.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "metarecord.h"

namespace win::gdi {

// A metafile's bytes, checked (without a placeable header).
struct Metafile {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// An enhanced metafile: its recording of the reference device.
struct EnhRecording {
    RECT frame;  // hundredths of a millimetre
    Device device;
    std::string description;  // with its zero bytes
    std::vector<OwnedOp> ops;
    int slotCount = 0;
    size_t bytes = 0;
};
struct EnhMetafile {
    std::shared_ptr<const EnhRecording> recording;
};

HandleTable<Metafile, HMETAFILE>& metafiles();
HandleTable<EnhMetafile, HENHMETAFILE>& enhMetafiles();

// The bytes or the recording of a handle (taken under the lock), or null
// with ERROR_INVALID_HANDLE.
std::shared_ptr<const std::vector<uint8_t>> metafileBytes(HMETAFILE metafile);
std::shared_ptr<const EnhRecording> enhRecording(HENHMETAFILE metafile);

// A DC without a surface for a device, recording with `recorder` (or
// recording nothing, to keep a state); null with the last error. Takes the
// lock.
HDC createSurfacelessDc(const Device& device, std::unique_ptr<CallRecorder> recorder);

// The frame of a recording in its device's pixels (edges excluded on the
// right and at the bottom).
RECT framePixels(const EnhRecording& recording);

// Plays a checked metafile onto dc; false for a bad DC.
bool playWmf(HDC dc, const std::vector<uint8_t>& bytes);

// Plays a recording so that its frame fills the device rectangle of dc;
// false for a bad DC.
bool playEnh(HDC dc, const EnhRecording& recording, const RECT& device);

// Plays a metafile onto a white 24-bit surface of width x height pixels in
// the mapping mode (MM_TEXT, or MM_ANISOTROPIC onto the whole surface) and
// answers the pixels; a null image on failure.
QImage renderMetafile(const std::vector<uint8_t>& bytes, int mode, int width, int height);
// The same for a recording, its frame filling the surface.
QImage renderEnh(const EnhRecording& recording, int width, int height);

// The pixels of a white 24-bit surface of width x height after draw(dc); a
// null image when draw answers false or the surface cannot be made.
QImage drawnImage(int width, int height, const std::function<bool(HDC)>& draw);

}  // namespace win::gdi
