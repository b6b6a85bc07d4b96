/* libjpeg inside setjmp frames of plain C; see jpegshim.h. */
#include "jpegshim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* jpeglib.h needs stdio.h before it */
#include <jerror.h>
#include <jpeglib.h>
#include <zfile/zfrecords.h>

/* Runs libjpeg behind calls that return a result code, where its standard error handler would end
   the process. An entry point clears frame.result and sets a jump point; errors raised by libjpeg
   or by the callbacks reach fail(), which records the result and jumps back there. Compressed
   bytes pass through the coder's own buffer to or from the caller's QvjIo. Decoding goes from
   creation to header, start and rows; encoding from creation to start, rows and finish, and either
   coder is then freed. */
enum { kBufferBytes = 16384 };

/* What the error exit jumps to; first in both coders. */
typedef struct QvjFrame {
    /* Valid only while the function that called setjmp is still running, so the entry points set
       it afresh before they enter libjpeg. */
    jmp_buf jump;
    int32_t result;
    int ended; /* the data ended early: a failure after that is a truncated file */
} QvjFrame;

/* frame must stay first: client_data holds its address, and the callbacks cast that pointer either
   to QvjFrame or to the whole decoder. */
struct QvjDecoder {
    QvjFrame frame;
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr error;
    struct jpeg_source_mgr source;
    struct jpeg_progress_mgr progress;
    QvjIo io;
    int created;
    int starting; /* inside jpeg_start_decompress */
    int32_t maxScans;
    int32_t shown; /* percent last reported */
    unsigned char buffer[kBufferBytes];
};

struct QvjEncoder {
    QvjFrame frame;
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr error;
    struct jpeg_destination_mgr destination;
    QvjIo io;
    int created;
    unsigned char buffer[kBufferBytes];
};

/* libjpeg turns to temporary files once its memory cap is reached, so failures of the backing
   store mean the image is too big for the limit, as does running out of memory. */
static int32_t resultOf(int code) {
    switch (code) {
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
        case JERR_TFILE_CREATE:
        case JERR_TFILE_READ:
        case JERR_TFILE_SEEK:
        case JERR_TFILE_WRITE:
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return ZF_E_LIMIT;
        case JERR_BAD_PRECISION:
        case JERR_SOF_UNSUPPORTED:
        case JERR_NOT_COMPILED:
        case JERR_ARITH_NOTIMPL:
            return ZF_E_UNSUPPORTED;
        default:
            return ZF_E_CODEC;
    }
}

/* Ends the current call with result r (the first failure is kept). */
static void fail(QvjFrame* frame, int32_t r) {
    if (frame->result == ZF_OK) frame->result = r;
    /* Does not return, and callers rely on it: sourceFill would otherwise take a negative count as
       the size of the data. */
    longjmp(frame->jump, 1);
}

static void errorExit(j_common_ptr c) {
    QvjFrame* frame = (QvjFrame*)c->client_data;
    const int32_t r = resultOf(c->err->msg_code);
    /* Once the made-up end marker has been fed in, a general codec failure is put down to missing
       data; limit and unsupported results stay as they are. */
    fail(frame, frame->ended && r == ZF_E_CODEC ? ZF_E_CORRUPT : r);
}

static void emitMessage(j_common_ptr c, int level) {
    (void)c;
    (void)level; /* warnings and traces are silent */
}

static void outputMessage(j_common_ptr c) {
    (void)c;
}

static void setErrors(struct jpeg_error_mgr* error) {
    jpeg_std_error(error);
    error->error_exit = errorExit;
    error->emit_message = emitMessage;
    error->output_message = outputMessage;
}

/* ---- decoding ---- */

static void sourceInit(j_decompress_ptr c) {
    (void)c;
}

/* Returns TRUE whenever it returns, so libjpeg never suspends; that lets readRows take a count of
   zero as the end of the image. */
static boolean sourceFill(j_decompress_ptr c) {
    QvjDecoder* d = (QvjDecoder*)c->client_data;
    int32_t n = d->io.read(d->io.user, d->buffer, kBufferBytes);
    if (n < 0) fail(&d->frame, n);
    if (n == 0) {
        /* A premature end reads as the end of the image. */
        d->buffer[0] = 0xFF;
        d->buffer[1] = JPEG_EOI;
        n = 2;
        d->frame.ended = 1;
        WARNMS(c, JWRN_JPEG_EOF);
    }
    d->source.next_input_byte = d->buffer;
    d->source.bytes_in_buffer = (size_t)n;
    return TRUE;
}

/* Skips by reading and dropping buffers: with 500 bytes left, a skip of 20000 drops them, then a
   full 16384, and moves 3116 into the next. Past the end of the data a refill brings 2 bytes, so
   the loop still ends. */
static void sourceSkip(j_decompress_ptr c, long n) {
    QvjDecoder* d = (QvjDecoder*)c->client_data;
    if (n <= 0) return;
    while ((size_t)n > d->source.bytes_in_buffer) {
        n -= (long)d->source.bytes_in_buffer;
        sourceFill(c);
    }
    d->source.next_input_byte += n;
    d->source.bytes_in_buffer -= (size_t)n;
}

static void sourceTerm(j_decompress_ptr c) {
    (void)c;
}

static void progressMonitor(j_common_ptr c) {
    QvjDecoder* d = (QvjDecoder*)c->client_data;
    const struct jpeg_progress_mgr* p = &d->progress;
    long done = 0;
    int32_t percent = 0;
    /* Tested ahead of the early return so that it holds without a progress callback too; with a
       limit of 1000, scan 1000 passes and scan 1001 ends the call. */
    if (d->cinfo.input_scan_number > d->maxScans) fail(&d->frame, ZF_E_LIMIT);
    if (!d->starting || !d->io.progress || p->total_passes <= 0 || p->pass_limit <= 0) return;
    /* The input pass; its end is reported once jpeg_start_decompress returns. */
    done = p->pass_counter * 100 / p->pass_limit;
    percent = done < 0 ? 0 : done > 99 ? 99 : (int32_t)done;
    if (percent > d->shown) { /* the estimate of scans can grow: never backwards */
        int32_t r = 0;
        d->shown = percent;
        r = d->io.progress(d->io.user, percent);
        if (r < 0) fail(&d->frame, r);
    }
}

static int32_t createDecoder(QvjDecoder* d) {
    if (setjmp(d->frame.jump)) return d->frame.result;
    jpeg_create_decompress(&d->cinfo);
    d->created = 1;
    return ZF_OK;
}

QvjDecoder* qvjDecoderNew(const QvjIo* io, int64_t maxMemory, int32_t maxScans) {
    QvjDecoder* d = (QvjDecoder*)calloc(1, sizeof(QvjDecoder));
    if (!d) return NULL;
    d->io = *io;
    d->maxScans = maxScans;
    d->shown = -1;
    /* The error manager and client_data must be in place before creation, which can already fail
       and keeps just these two when it clears the struct. The memory cap, source and progress are
       therefore set after it. */
    d->cinfo.err = &d->error;
    setErrors(&d->error);
    d->cinfo.client_data = &d->frame;
    if (createDecoder(d) != ZF_OK) {
        jpeg_destroy_decompress(&d->cinfo);
        free(d);
        return NULL;
    }
    d->cinfo.mem->max_memory_to_use = (long)maxMemory;
    d->source.init_source = sourceInit;
    d->source.fill_input_buffer = sourceFill;
    d->source.skip_input_data = sourceSkip;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = sourceTerm;
    d->cinfo.src = &d->source;
    d->progress.progress_monitor = progressMonitor;
    d->cinfo.progress = &d->progress;
    return d;
}

int32_t qvjReadHeader(QvjDecoder* d, QvjHeader* h) {
    d->frame.result = ZF_OK;
    if (setjmp(d->frame.jump)) return d->frame.result;
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK) return ZF_E_CODEC;
    memset(h, 0, sizeof *h);
    h->width = (int32_t)d->cinfo.image_width;
    h->height = (int32_t)d->cinfo.image_height;
    h->components = d->cinfo.num_components;
    h->colorSpace = (int32_t)d->cinfo.jpeg_color_space;
    h->densityUnit = d->cinfo.density_unit;
    h->xDensity = d->cinfo.X_density;
    h->yDensity = d->cinfo.Y_density;
    h->progressive = d->cinfo.progressive_mode;
    h->arithmetic = d->cinfo.arith_code;
    h->precision = d->cinfo.data_precision;
    h->adobe = d->cinfo.saw_Adobe_marker;
    return ZF_OK;
}

int32_t qvjStartDecoder(QvjDecoder* d, int32_t outColorSpace) {
    d->frame.result = ZF_OK;
    if (setjmp(d->frame.jump)) {
        d->starting = 0;
        return d->frame.result;
    }
    /* Must fall between the header, where libjpeg picks its own default, and the start, which sets
       up the conversion from it. */
    d->cinfo.out_color_space = (J_COLOR_SPACE)outColorSpace;
    d->starting = 1;
    jpeg_start_decompress(&d->cinfo);
    d->starting = 0;
    /* shown is still -1 when no percentage was reported, as when there is no progress callback, so
       the call is skipped then. The callback's result is returned, so it can still stop the open
       here. */
    if (d->shown >= 0 && d->shown < 100) {
        d->shown = 100;
        return d->io.progress(d->io.user, 100);
    }
    return ZF_OK;
}

/* The loops run in their own functions: no local of a setjmp frame changes
   after setjmp. */
static int32_t readRows(QvjDecoder* d, unsigned char** rows, int32_t n) {
    int32_t done = 0;
    /* libjpeg may deliver fewer rows than asked: after 1 of 8, the next call asks for 7 starting
       at rows[1]. */
    while (done < n) {
        JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows + done, (JDIMENSION)(n - done));
        if (got == 0) return ZF_E_CODEC; /* past the last row */
        done += (int32_t)got;
    }
    return ZF_OK;
}

int32_t qvjReadRows(QvjDecoder* d, unsigned char** rows, int32_t n) {
    d->frame.result = ZF_OK;
    if (setjmp(d->frame.jump)) return d->frame.result;
    return readRows(d, rows, n);
}

void qvjDecoderFree(QvjDecoder* d) {
    if (!d) return;
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    free(d);
}

/* ---- encoding ---- */

static void destinationInit(j_compress_ptr c) {
    QvjEncoder* e = (QvjEncoder*)c->client_data;
    e->destination.next_output_byte = e->buffer;
    e->destination.free_in_buffer = kBufferBytes;
}

static boolean destinationEmpty(j_compress_ptr c) {
    QvjEncoder* e = (QvjEncoder*)c->client_data;
    /* The whole buffer goes out whatever free_in_buffer says: libjpeg does not keep its two
       position fields current when it calls this. */
    int32_t r = e->io.write(e->io.user, e->buffer, kBufferBytes);
    if (r < 0) fail(&e->frame, r);
    e->destination.next_output_byte = e->buffer;
    e->destination.free_in_buffer = kBufferBytes;
    return TRUE;
}

static void destinationTerm(j_compress_ptr c) {
    QvjEncoder* e = (QvjEncoder*)c->client_data;
    /* Called from jpeg_finish_compress: with 16000 bytes free, the last 384 are written. An
       encoder freed without finishing drops them. */
    const size_t n = kBufferBytes - e->destination.free_in_buffer;
    if (n > 0) {
        int32_t r = e->io.write(e->io.user, e->buffer, (int32_t)n);
        if (r < 0) fail(&e->frame, r);
    }
}

static int32_t createEncoder(QvjEncoder* e) {
    if (setjmp(e->frame.jump)) return e->frame.result;
    jpeg_create_compress(&e->cinfo);
    e->created = 1;
    return ZF_OK;
}

QvjEncoder* qvjEncoderNew(const QvjIo* io) {
    QvjEncoder* e = (QvjEncoder*)calloc(1, sizeof(QvjEncoder));
    if (!e) return NULL;
    e->io = *io;
    e->cinfo.err = &e->error;
    setErrors(&e->error);
    e->cinfo.client_data = &e->frame;
    if (createEncoder(e) != ZF_OK) {
        jpeg_destroy_compress(&e->cinfo);
        free(e);
        return NULL;
    }
    e->destination.init_destination = destinationInit;
    e->destination.empty_output_buffer = destinationEmpty;
    e->destination.term_destination = destinationTerm;
    e->cinfo.dest = &e->destination;
    return e;
}

static void startEncoder(QvjEncoder* e, const QvjParams* p) {
    j_compress_ptr c = &e->cinfo;
    c->image_width = (JDIMENSION)p->width;
    c->image_height = (JDIMENSION)p->height;
    c->input_components = p->components;
    c->in_color_space = p->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    /* Needs in_color_space set, and overwrites quality, sampling, density and the coding choice,
       so it must stay between the two groups. */
    jpeg_set_defaults(c);
    jpeg_set_quality(c, p->quality, TRUE);
    if (p->components == 3) {
        /* Factor 2 gives 2 x 2 luma samples for one of each chroma, 4:2:0; factor 1 gives 4:4:4.
           Grey has just one component to describe. */
        const int f = p->subsample ? 2 : 1;
        c->comp_info[0].h_samp_factor = f;
        c->comp_info[0].v_samp_factor = f;
        c->comp_info[1].h_samp_factor = c->comp_info[1].v_samp_factor = 1;
        c->comp_info[2].h_samp_factor = c->comp_info[2].v_samp_factor = 1;
    }
    c->optimize_coding = p->optimize ? TRUE : FALSE;
    c->write_JFIF_header = TRUE;
    c->density_unit = 1;
    c->X_density = (UINT16)p->xDpi;
    c->Y_density = (UINT16)p->yDpi;
    jpeg_start_compress(c, TRUE);
}

int32_t qvjStartEncoder(QvjEncoder* e, const QvjParams* p) {
    e->frame.result = ZF_OK;
    if (setjmp(e->frame.jump)) return e->frame.result;
    startEncoder(e, p);
    return ZF_OK;
}

static int32_t writeRows(QvjEncoder* e, unsigned char** rows, int32_t n) {
    int32_t done = 0;
    while (done < n) {
        JDIMENSION put = jpeg_write_scanlines(&e->cinfo, rows + done, (JDIMENSION)(n - done));
        /* Zero comes back when the image already has its full height. */
        if (put == 0) return ZF_E_CODEC;
        done += (int32_t)put;
    }
    return ZF_OK;
}

int32_t qvjWriteRows(QvjEncoder* e, unsigned char** rows, int32_t n) {
    e->frame.result = ZF_OK;
    if (setjmp(e->frame.jump)) return e->frame.result;
    return writeRows(e, rows, n);
}

int32_t qvjFinishEncoder(QvjEncoder* e) {
    e->frame.result = ZF_OK;
    if (setjmp(e->frame.jump)) return e->frame.result;
    /* Fails when fewer rows than the height were written. With optimised tables the image data is
       written only here, so write failures can show up as late as this. */
    jpeg_finish_compress(&e->cinfo);
    return ZF_OK;
}

void qvjEncoderFree(QvjEncoder* e) {
    if (!e) return;
    if (e->created) jpeg_destroy_compress(&e->cinfo);
    free(e);
}
