// The glue between the object streams and libjpeg-turbo: a source and a
// destination manager over the streams, an error manager that shows the
// library's messages, and the reading and writing of JPEG image data.
//
// The library is C: nothing may unwind through it. Its fatal errors, and
// exceptions of the streams it reads and writes through, jump back
// (longjmp) to the glue call that entered the library; the glue then
// destroys the library object and raises the failure.
#include "render/raster/jpegglue.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "core/exceptions.h"
#include "core/memblock.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "render/raster/bitmap.h"
#include "render/raster/jpegmessage.h"

// jpeglib.h needs stdio.h first, and it defines TRUE and FALSE: after the
// platform headers.
#include <jpeglib.h>

namespace dsq {

namespace {

constexpr uint32_t kJpegBufferSize = 4096;

// ---- Error manager ----

class JpegErrorI {
  public:
    explicit JpegErrorI(j_common_ptr library);
    virtual ~JpegErrorI() = default;
    JpegErrorI(const JpegErrorI&) = delete;
    JpegErrorI& operator=(const JpegErrorI&) = delete;

    // 1: shows the message and jumps back into the glue.
    [[noreturn]] virtual void ErrorExit();
    // 2: a warning (level < 0) or trace message.
    virtual void Emit(int level);
    // 3: shows the message in the application's message box.
    virtual void Output();
    // 4: the message's text, at most JMSG_LENGTH_MAX bytes.
    virtual void Format(char* text);
    // 5: a new image: no warnings, no message.
    virtual void Reset();
    // 6: ends the failed coding (the library object destroyed).
    [[noreturn]] virtual void FatalEnd() = 0;

    // A stream failed in a callback: keeps the failure, to jump back with
    // JumpBack once the handler is left.
    void Keep(std::exception_ptr failure) noexcept { pending_ = std::move(failure); }
    [[noreturn]] void JumpBack() { std::longjmp(jump, 1); }
    // After a jump back: the library object destroyed, raises the stream's
    // failure or ends as FatalEnd.
    [[noreturn]] void Fail(j_common_ptr library) {
        jpeg_destroy(library);
        if (pending_) std::rethrow_exception(pending_);
        FatalEnd();
        std::terminate();  // FatalEnd does not return
    }

    struct Hook {
        jpeg_error_mgr record;
        JpegErrorI* object;
    } hook;
    j_common_ptr library;
    std::jmp_buf jump;

    static JpegErrorI& Of(j_common_ptr c) { return *reinterpret_cast<Hook*>(c->err)->object; }

  private:
    std::exception_ptr pending_;
};

class JpegErrorC final : public JpegErrorI {
  public:
    using JpegErrorI::JpegErrorI;
    [[noreturn]] void FatalEnd() override { throw CMemoryException(); }
};

JpegErrorI::JpegErrorI(j_common_ptr owner) : hook{}, library(owner), jump{} {
    jpeg_std_error(&hook.record);
    hook.object = this;
    hook.record.error_exit = [](j_common_ptr c) { Of(c).ErrorExit(); };
    hook.record.emit_message = [](j_common_ptr c, int level) { Of(c).Emit(level); };
    hook.record.output_message = [](j_common_ptr c) { Of(c).Output(); };
    hook.record.format_message = [](j_common_ptr c, char* text) { Of(c).Format(text); };
    hook.record.reset_error_mgr = [](j_common_ptr c) { Of(c).Reset(); };
    owner->err = &hook.record;
}

void JpegErrorI::ErrorExit() {
    Output();
    std::longjmp(jump, 1);
}

void JpegErrorI::Emit(int level) {
    jpeg_error_mgr& e = hook.record;
    if (level < 0) {
        if (e.num_warnings == 0 || e.trace_level >= 3) Output();
        ++e.num_warnings;
    } else if (e.trace_level >= level) {
        Output();
    }
}

void JpegErrorI::Output() {
    char text[JMSG_LENGTH_MAX];
    Format(text);
    ShowJpegMessage(1, text);
}

void JpegErrorI::Format(char* text) {
    const jpeg_error_mgr& e = hook.record;
    const char* format = JpegMessageString(kJpegMessageBase + e.msg_code);
    int unknown[8] = {e.msg_code};
    const int* p = e.msg_parm.i;
    if (*format == '\0') {
        format = JpegMessageString(kJpegUnknownMessage);
        p = unknown;
    }
    const char* percent = std::strchr(format, '%');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (percent != nullptr && percent[1] == 's') {
        char s[JMSG_STR_PARM_MAX + 1];
        std::memcpy(s, e.msg_parm.s, JMSG_STR_PARM_MAX);
        s[JMSG_STR_PARM_MAX] = '\0';
        std::snprintf(text, JMSG_LENGTH_MAX, format, s);
    } else {
        std::snprintf(text, JMSG_LENGTH_MAX, format, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                      p[7]);
    }
#pragma GCC diagnostic pop
}

void JpegErrorI::Reset() {
    hook.record.num_warnings = 0;
    hook.record.msg_code = 0;
}

// Runs one entry into the library; false when it jumped back.
template <typename F>
[[gnu::noinline]] bool Guarded(JpegErrorI& error, F&& enter) {
    if (setjmp(error.jump) != 0) return false;
    enter();
    return true;
}

// Runs a callback's work; a stream failure abandons the library call (the
// jump leaves only trivial objects behind).
template <typename R, typename F>
R Sheltered(j_common_ptr c, F&& work) {
    bool failed = false;
    R result{};
    try {
        result = work();
    } catch (...) {
        JpegErrorI::Of(c).Keep(std::current_exception());
        failed = true;
    }
    if (failed) JpegErrorI::Of(c).JumpBack();
    return result;
}

// ---- Library objects ----

// A library object (jpeg_decompress_struct or jpeg_compress_struct),
// destroyed with the glue call that made it.
template <typename Struct>
class JpegObjectC {
  public:
    JpegObjectC() : object{} {}
    ~JpegObjectC() { jpeg_destroy(Common()); }
    JpegObjectC(const JpegObjectC&) = delete;
    JpegObjectC& operator=(const JpegObjectC&) = delete;
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&object); }
    Struct object;
};
using JpegDecompressorC = JpegObjectC<jpeg_decompress_struct>;
using JpegCompressorC = JpegObjectC<jpeg_compress_struct>;

// ---- Source manager ----

class JpegSourceI {
  public:
    JpegSourceI(j_decompress_ptr owner, InputStreamI& stream, uint32_t size)
        : hook{},
          owner(owner),
          stream(stream),
          buffer(static_cast<uint8_t*>(AllocBlock(size))),
          bufferSize(size) {
        hook.object = this;
        hook.record.init_source = [](j_decompress_ptr d) { Of(d).Init(); };
        hook.record.fill_input_buffer = [](j_decompress_ptr d) -> boolean {
            return Sheltered<boolean>(reinterpret_cast<j_common_ptr>(d),
                                      [&] { return Of(d).Fill(); });
        };
        hook.record.skip_input_data = [](j_decompress_ptr d, long n) {
            Sheltered<int>(reinterpret_cast<j_common_ptr>(d), [&] {
                Of(d).Skip(n);
                return 0;
            });
        };
        hook.record.resync_to_restart = [](j_decompress_ptr d, int desired) {
            return Of(d).Resync(desired);
        };
        hook.record.term_source = [](j_decompress_ptr d) { Of(d).Term(); };
        owner->src = &hook.record;
    }
    virtual ~JpegSourceI() { FreeBlock(buffer); }
    JpegSourceI(const JpegSourceI&) = delete;
    JpegSourceI& operator=(const JpegSourceI&) = delete;

    virtual void Init() {}
    // Passes over n bytes, refilling the buffer as needed.
    virtual void Skip(long n) {
        if (n <= 0) return;
        while (n > static_cast<long>(hook.record.bytes_in_buffer)) {
            n -= static_cast<long>(hook.record.bytes_in_buffer);
            Fill();
        }
        hook.record.next_input_byte += n;
        hook.record.bytes_in_buffer -= static_cast<size_t>(n);
    }
    virtual boolean Resync(int desired) { return jpeg_resync_to_restart(owner, desired); }
    virtual void Term() {}
    virtual boolean Fill() = 0;

    struct Hook {
        jpeg_source_mgr record;
        JpegSourceI* object;
    } hook;
    j_decompress_ptr owner;
    InputStreamI& stream;
    uint8_t* buffer;
    uint32_t bufferSize;

  private:
    static JpegSourceI& Of(j_decompress_ptr d) { return *reinterpret_cast<Hook*>(d->src)->object; }
};

class JpegStreamSourceC final : public JpegSourceI {
  public:
    using JpegSourceI::JpegSourceI;
    // The next buffer of the stream; an exhausted stream gives an
    // end-of-image marker, so that the library ends with what it has.
    boolean Fill() override {
        uint32_t n;
        if (stream.available >= bufferSize) {
            std::memcpy(buffer, stream.cursor, bufferSize);
            stream.cursor += bufferSize;
            stream.available -= bufferSize;
            n = bufferSize;
        } else {
            n = stream.Read(buffer, bufferSize);
        }
        if (n == 0) {
            buffer[0] = 0xFF;
            buffer[1] = JPEG_EOI;
            n = 2;
        }
        hook.record.next_input_byte = buffer;
        hook.record.bytes_in_buffer = n;
        return TRUE;
    }
};

// ---- Destination manager ----

class JpegDestinationI {
  public:
    JpegDestinationI(j_compress_ptr owner, OutputStreamI& stream, uint32_t size)
        : hook{},
          owner(owner),
          stream(stream),
          buffer(static_cast<uint8_t*>(AllocBlock(size))),
          bufferSize(size) {
        hook.object = this;
        hook.record.init_destination = [](j_compress_ptr c) { Of(c).Init(); };
        hook.record.empty_output_buffer = [](j_compress_ptr c) -> boolean {
            return Sheltered<boolean>(reinterpret_cast<j_common_ptr>(c),
                                      [&] { return Of(c).Empty(); });
        };
        hook.record.term_destination = [](j_compress_ptr c) {
            Sheltered<int>(reinterpret_cast<j_common_ptr>(c), [&] {
                Of(c).Term();
                return 0;
            });
        };
        Rewind();
        owner->dest = &hook.record;
    }
    virtual ~JpegDestinationI() { FreeBlock(buffer); }
    JpegDestinationI(const JpegDestinationI&) = delete;
    JpegDestinationI& operator=(const JpegDestinationI&) = delete;

    virtual void Init() {}
    virtual void Term() {}
    virtual boolean Empty() = 0;

    struct Hook {
        jpeg_destination_mgr record;
        JpegDestinationI* object;
    } hook;
    j_compress_ptr owner;
    OutputStreamI& stream;
    uint8_t* buffer;
    uint32_t bufferSize;

  protected:
    void Rewind() {
        hook.record.next_output_byte = buffer;
        hook.record.free_in_buffer = bufferSize;
    }
    // The filled part of the buffer to the stream.
    void Drain() {
        const auto n = static_cast<uint32_t>(bufferSize - hook.record.free_in_buffer);
        Rewind();
        WriteBytes(stream, buffer, n);
    }

  private:
    static JpegDestinationI& Of(j_compress_ptr c) {
        return *reinterpret_cast<Hook*>(c->dest)->object;
    }
};

class JpegStreamDestinationC final : public JpegDestinationI {
  public:
    using JpegDestinationI::JpegDestinationI;
    // Writes what is still in the buffer (after an aborted coding).
    ~JpegStreamDestinationC() override {
        try {
            Drain();
        } catch (...) {
        }
    }
    void Term() override { Drain(); }
    boolean Empty() override {
        hook.record.free_in_buffer = 0;
        Drain();
        return TRUE;
    }
};

}  // namespace

int JpegQuality(int32_t level) {
    static constexpr int kQuality[8] = {20, 30, 45, 55, 65, 80, 90, 100};
    return level >= 0 && level < 8 ? kQuality[level] : 80;
}

void CopyRowAsBgr(const BitmapBufferI& m, uint8_t* out, int32_t row) {
    const uint8_t* s = m.pixels + m.Stride() * static_cast<uint64_t>(row);
    const auto put = [&out, &m](int32_t index) {
        const RgbColor c = m.TableColor(index);
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
        out += 3;
    };
    switch (m.bits) {
        case 24:
            std::memcpy(out, s, m.Stride());
            break;
        case 8:
            for (int32_t x = 0; x < m.width; ++x) put(s[x]);
            break;
        case 4:
            for (int32_t k = 0; k < (m.width + 1) / 2; ++k) {
                put(s[k] >> 4);
                put(s[k] & 15);
            }
            break;
        default:
            break;
    }
}

bool WriteJpeg(OutputStreamI& stream, BitmapBufferI& m, int32_t level) {
    if ((m.bits != 4 && m.bits != 8 && m.bits != 24) || m.pixels == nullptr) return false;
    WriteU8(stream, m.bottomUp ? 1 : 0);
    JpegCompressorC library;
    JpegErrorC error(library.Common());
    jpeg_compress_struct& c = library.object;
    if (!Guarded(error, [&] { jpeg_create_compress(&c); })) error.Fail(library.Common());
    JpegStreamDestinationC destination(&c, stream, kJpegBufferSize);
    c.image_width = static_cast<JDIMENSION>(m.width);
    c.image_height = static_cast<JDIMENSION>(m.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    if (!Guarded(error, [&] {
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, JpegQuality(level), TRUE);
        }))
        error.Fail(library.Common());
    uint8_t* rowBuffer = nullptr;
    if (m.bits != 24) {
        try {
            rowBuffer = static_cast<uint8_t*>(
                AllocBlock(static_cast<uint32_t>(RowStride(uint32_t(m.width), 24) + 3)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    struct RowBuffer {
        uint8_t* block;
        ~RowBuffer() { FreeBlock(block); }
    } held{rowBuffer};
    if (!Guarded(error, [&] { jpeg_start_compress(&c, TRUE); })) error.Fail(library.Common());
    const uint64_t stride = m.Stride();
    int32_t rows = 0;
    for (; rows < m.height; ++rows) {
        JSAMPROW row = rowBuffer;
        if (rowBuffer == nullptr)
            row = m.pixels + stride * static_cast<uint64_t>(rows);
        else
            CopyRowAsBgr(m, rowBuffer, rows);
        JDIMENSION taken = 0;
        if (!Guarded(error, [&] { taken = jpeg_write_scanlines(&c, &row, 1); }))
            error.Fail(library.Common());
        if (taken != 1) break;
    }
    const bool complete = rows == m.height;
    if (!Guarded(error, [&] {
            if (complete)
                jpeg_finish_compress(&c);
            else
                jpeg_abort_compress(&c);
        }))
        error.Fail(library.Common());
    return complete;
}

bool ReadJpeg(InputStreamI& stream, BitmapC& m) {
    const uint8_t orientation = ReadU8(stream);
    JpegDecompressorC library;
    JpegErrorC error(library.Common());
    jpeg_decompress_struct& d = library.object;
    if (!Guarded(error, [&] { jpeg_create_decompress(&d); })) error.Fail(library.Common());
    JpegStreamSourceC source(&d, stream, kJpegBufferSize);
    // Three components whatever the stream holds: the library converts
    // what it can and refuses the rest.
    if (!Guarded(error, [&] {
            jpeg_read_header(&d, TRUE);
            d.out_color_space = JCS_RGB;
            jpeg_calc_output_dimensions(&d);
        }))
        error.Fail(library.Common());
    const int64_t w = d.output_width, h = d.output_height;
    uint8_t* block = nullptr;
    if (FitsSizeCap(w, h, 24)) {
        try {
            block = static_cast<uint8_t*>(
                AllocZeroedBlock(static_cast<uint32_t>(RowStride(uint32_t(w), 24) * uint64_t(h))));
        } catch (const std::bad_alloc&) {
        }
    }
    struct Block {
        uint8_t* pixels;
        ~Block() { FreeZeroedBlock(pixels); }
    } held{block};
    bool complete = false;
    if (block != nullptr) {
        if (!Guarded(error, [&] { jpeg_start_decompress(&d); })) error.Fail(library.Common());
        const uint64_t stride = RowStride(uint32_t(w), 24);
        int64_t rows = 0;
        for (; rows < h; ++rows) {
            JSAMPROW row = block + stride * uint64_t(rows);
            JDIMENSION got = 0;
            if (!Guarded(error, [&] { got = jpeg_read_scanlines(&d, &row, 1); }))
                error.Fail(library.Common());
            if (got != 1) break;
        }
        complete = rows == h;
        if (!Guarded(error, [&] {
                if (complete)
                    jpeg_finish_decompress(&d);
                else
                    jpeg_abort_decompress(&d);
            }))
            error.Fail(library.Common());
    }
    m.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    m.SetDepth(24, -1);
    m.bottomUp = orientation & 1;
    m.FreePixels();
    m.pixels = held.pixels;
    held.pixels = nullptr;
    return complete;
}

}  // namespace dsq
