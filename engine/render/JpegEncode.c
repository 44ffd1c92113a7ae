/*
 * Writes a block of 32-bit pixels to a JPEG file, one converted row at a time. Arguments are
 * checked before the file is opened; from then on a failure closes and removes it. libjpeg's fatal
 * errors return through the jump in EncodeErrorExit to the cleanup branch of qv_Jpeg_EncodeFile.
 */
#include "engine/render/JpegEncode.h"

#include <setjmp.h>
#include <stdio.h> // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <stdlib.h>
#include <string.h>

struct EncodeErrors {
    // First member, so that the err pointer can be cast back to the whole struct.
    struct jpeg_error_mgr base;
    jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

static void EncodeErrorExit(j_common_ptr info)
{
    struct EncodeErrors* e = (struct EncodeErrors*)info->err;
    (*info->err->format_message)(info, e->text);
    longjmp(e->back, 1);
}

// Drops warnings, keeping libjpeg from printing to stderr.
static void EncodeMessage(j_common_ptr info)
{
    (void)info;
}

static void Say(char* message, size_t size, const char* text)
{
    if (!message || size == 0) return;
    snprintf(message, size, "%s", text);
}

int qv_Jpeg_EncodeFile(const char* path, const uint8_t* pixels, int width, int height, size_t pitch, int quality, char* message, size_t messageSize)
{
    if (!path || !pixels || width <= 0 || height <= 0 || width > 65500 || height > 65500 || pitch < (size_t)width * 4) {
        Say(message, messageSize, "no picture to write");
        return -1;
    }
    // Truncates a file already at path, so its old content is lost even if encoding fails.
    FILE* file = fopen(path, "wb");
    if (!file) {
        Say(message, messageSize, "the file could not be opened for writing");
        return -1;
    }
    // Kept outside the jump's reach: the row buffer and the state are freed on both paths.
    unsigned char* volatile row = (unsigned char*)malloc((size_t)width * 3);
    struct jpeg_compress_struct info;
    struct EncodeErrors errors;
    memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = EncodeErrorExit;
    errors.base.output_message = EncodeMessage;
    errors.text[0] = '\0';
    // A failed row allocation shares this cleanup before info is created; the zeroed struct makes
    // destroying it harmless. The file is closed before removal because some systems refuse to
    // delete an open one.
    if (!row || setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        free(row);
        fclose(file);
        remove(path);
        Say(message, messageSize, row ? errors.text : "out of memory");
        return -1;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = (JDIMENSION)width;
    info.image_height = (JDIMENSION)height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Follows jpeg_set_defaults, which would reset the quality. TRUE limits the quantisation
    // tables to baseline values.
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    // Full colour resolution: a screenshot's text and edges keep their colours.
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = pixels + (size_t)info.next_scanline * pitch;
        for (int x = 0; x < width; ++x) {
            // Swaps blue and red and drops the fourth byte: 10 20 30 FF becomes 30 20 10.
            row[x * 3 + 0] = in[x * 4 + 2];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4 + 0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    free(row);
    // Read before fclose, which ends the stream's life. fclose is checked too, since flushing the
    // last buffered bytes can fail.
    const int failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        remove(path);
        Say(message, messageSize, "the file could not be written");
        return -1;
    }
    return 0;
}
