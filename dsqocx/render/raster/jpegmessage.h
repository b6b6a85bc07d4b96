// The messages of the JPEG glue until the control's application services
// exist: the texts of the library's message codes as the control's string
// table holds them (ids 8000 + code), and the message box they are shown in.
#ifndef DSQ_RENDER_RASTER_JPEGMESSAGE_H
#define DSQ_RENDER_RASTER_JPEGMESSAGE_H

#include <cstdint>

namespace dsq {

// The first string id of the library's messages, and the one shown for a
// code that has no text of its own.
inline constexpr int32_t kJpegMessageBase = 8000;
inline constexpr int32_t kJpegUnknownMessage = 8111;

// String `id`: for 8000 + code the library's own format text of that
// message code, for 8111 its text for an unknown code (one integer: the
// code); empty for any other id. Never null; static.
const char* JpegMessageString(int32_t id);

// Shows text in the application's message box of a kind (0 information,
// 1 exclamation, 2 stop, all with OK; 3 and 5 Yes, No, Cancel and 4 Yes, No
// with a question mark), caption "Dossane OCX", task modal. Answers 0 for
// OK or Yes, 2 for Cancel, 1 for anything else (also when no box could be
// shown).
int32_t ShowJpegMessage(int32_t kind, const char* text);

}  // namespace dsq

#endif
