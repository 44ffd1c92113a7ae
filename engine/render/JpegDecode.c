/*
 * Turns a JPEG stream held in memory into rows for a callback, 32-bit pixels in a caller's buffer,
 * or just a width and height. All three public functions end in Run, which tells these jobs apart
 * by which of row and dst is null. Run ties the error and source managers to a libjpeg state on
 * its own stack, so calls share nothing. A libjpeg error jumps from ErrorExit back into Run, and
 * every way out of Run destroys the state first.
 */
#include "engine/render/JpegDecode.h"

#include <setjmp.h>
#include <stdio.h> // before jpeglib.h, which uses FILE

#include <jerror.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <string.h>

// The error manager: libjpeg's message table and formatting, a jump back to the decoder in place
// of exit(), and the formatted text kept for the caller's log line.
struct ErrorManager {
    // Must stay the first member: ErrorExit casts libjpeg's pointer to this base back to the whole
    // struct.
    struct jpeg_error_mgr base;
    jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

// Must not return, since libjpeg would carry on with a broken state. The text is formatted before
// the jump because Run reads it afterwards.
static void ErrorExit(j_common_ptr info)
{
    struct ErrorManager* e = (struct ErrorManager*)info->err;
    (*info->err->format_message)(info, e->text);
    longjmp(e->back, 1);
}

// Warnings (a corrupt but readable stream) are formatted and dropped, as libjpeg's own output
// step would print them.
static void OutputMessage(j_common_ptr info)
{
    // A local buffer keeps warnings out of the manager's text, which holds only the fatal message.
    // A stream with warnings can still decode with result 0.
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
}

// The source manager: the whole block handed over at once; asking for more means the stream
// ended early, which is libjpeg's "Input file read error".
static void InitSource(j_decompress_ptr info)
{
    (void)info;
}

static boolean FillInput(j_decompress_ptr info)
{
    // ERREXIT ends in ErrorExit's jump, so the return below only satisfies the signature.
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

// Steps over data libjpeg doesn't need. With 10 bytes left, a skip of 10 leaves an empty buffer
// and the next read fails in FillInput, while a skip of 11 fails here, before the count could wrap
// below zero.
static void SkipInput(j_decompress_ptr info, long count)
{
    struct jpeg_source_mgr* s = info->src;
    if (count <= 0) return;
    if ((size_t)count > s->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
    s->next_input_byte += count;
    s->bytes_in_buffer -= (size_t)count;
}

static void TermSource(j_decompress_ptr info)
{
    (void)info;
}

// Cuts the text to fit: strncpy alone would leave a full buffer unterminated. With messageSize 8,
// "no room for the rows" becomes "no room".
static void Copy(char* message, size_t messageSize, const char* text)
{
    if (!message || messageSize == 0) return;
    strncpy(message, text, messageSize - 1);
    message[messageSize - 1] = 0;
}

// With row and dst both null only the header is read; dst takes precedence over row. The size
// outputs are written in the header-only case alone.
static int Run(const uint8_t* data, size_t size, int width, int height, int output, qvJpegRowFn row, void* context, uint8_t* dst, size_t pitch, int* outWidth, int* outHeight, char* message, size_t messageSize)
{
    struct jpeg_decompress_struct info;
    struct ErrorManager errors;
    struct jpeg_source_mgr source;
    // Volatile because it changes after setjmp; otherwise its value after the jump would be
    // indeterminate and the free unreliable.
    JSAMPLE* volatile line = NULL;
    memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = OutputMessage;
    errors.text[0] = 0;
    // Set before the first libjpeg call that can fail. Because info was zeroed, destroying it is
    // valid even if creation stopped early, and line may still be null, which free accepts.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        free(line);
        Copy(message, messageSize, errors.text[0] ? errors.text : "JPEG error");
        return -1;
    }
    jpeg_create_decompress(&info);
    if (!data || size == 0) {
        jpeg_destroy_decompress(&info);
        Copy(message, messageSize, "no JPEG stream");
        return -1;
    }
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    // Has to follow jpeg_create_decompress, which clears the struct apart from the error manager
    // and client data.
    info.src = &source;
    jpeg_read_header(&info, TRUE);
    if (!row && !dst) {
        *outWidth = (int)info.image_width;
        *outHeight = (int)info.image_height;
        jpeg_destroy_decompress(&info);
        return 0;
    }
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        Copy(message, messageSize, "JPEG stream of four components (CMYK) is not taken");
        return -1;
    }
    // Checked before any row is produced: dst was sized by the caller from width and height, so a
    // larger stream would write past it.
    if ((int)info.image_width != width || (int)info.image_height != height) {
        jpeg_destroy_decompress(&info);
        Copy(message, messageSize, "JPEG stream size differs from the file's");
        return -1;
    }
    info.out_color_space = output == QV_JPEG_GREY ? JCS_GRAYSCALE : JCS_RGB;
    if (dst) {
        // libjpeg-turbo's extended space writes the texture's own layout.
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1];
            // Row y starts at y * pitch, so with a pitch of 1024 row 3 goes to byte 3072. Bytes
            // between the pixels and the pitch are left alone.
            rows[0] = dst + (size_t)info.output_scanline * pitch;
            if (jpeg_read_scanlines(&info, rows, 1) != 1) {
                jpeg_destroy_decompress(&info);
                Copy(message, messageSize, "JPEG rows ended early");
                return -1;
            }
        }
        // Reads on to the end-of-image marker, so a stream cut off after its last row still fails,
        // with dst already filled.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_start_decompress(&info);
    // The output sizes are valid only after jpeg_start_decompress. A 640-pixel row takes 1920
    // bytes as RGB or 640 as grey.
    line = (JSAMPLE*)malloc((size_t)info.output_width * (size_t)info.output_components);
    if (!line) {
        jpeg_destroy_decompress(&info);
        Copy(message, messageSize, "no memory for a JPEG row");
        return -1;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1];
        // Taken before the read, which advances output_scanline. The one buffer is reused, so the
        // callback must copy what it wants to keep.
        const int y = (int)info.output_scanline;
        rows[0] = line;
        if (jpeg_read_scanlines(&info, rows, 1) != 1 || row(context, y, line, (int)info.output_width) != 0) {
            jpeg_destroy_decompress(&info);
            free(line);
            Copy(message, messageSize, "JPEG row refused");
            return -1;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    free(line);
    return 0;
}

int qv_Jpeg_Decode(const uint8_t* data, size_t size, int width, int height, int output, qvJpegRowFn row, void* context, char* message, size_t messageSize)
{
    int w = 0, h = 0;
    // Without this check a null callback would make Run read only the header and report success.
    if (!row) {
        Copy(message, messageSize, "no row callback");
        return -1;
    }
    return Run(data, size, width, height, output, row, context, NULL, 0, &w, &h, message, messageSize);
}

int qv_Jpeg_DecodeInto(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t pitch, char* message, size_t messageSize)
{
    int w = 0, h = 0;
    // Each pixel takes four bytes, so a width of 100 needs a pitch of at least 400. The caller
    // must provide height rows at that pitch.
    if (!dst || pitch < (size_t)width * 4) {
        Copy(message, messageSize, "no room for the rows");
        return -1;
    }
    return Run(data, size, width, height, QV_JPEG_RGB, NULL, NULL, dst, pitch, &w, &h, message, messageSize);
}

int qv_Jpeg_ReadSize(const uint8_t* data, size_t size, int* width, int* height, char* message, size_t messageSize)
{
    int w = 0, h = 0;
    const int result = Run(data, size, 0, 0, 0, NULL, NULL, NULL, 0, &w, &h, message, messageSize);
    // Either pointer may be null. On failure both sizes are stored as 0.
    if (width) *width = w;
    if (height) *height = h;
    return result;
}
