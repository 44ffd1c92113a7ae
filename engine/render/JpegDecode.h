// The JPEG decoder of texture files, over libjpeg's 6b interface: a source manager over one
// block of memory and an error manager that returns to the decoder instead of ending the
// program. Both live in JpegDecode.c with the setjmp that the error exit jumps back to, so no
// C++ object lives across the jump; this header is the whole of their interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QV_JPEG_RGB = 0,  // rows of red, green, blue bytes
    QV_JPEG_GREY = 1, // rows of one grey byte
};

// Called for each decoded row (row y of width pixels of the asked components); the callback must
// not call into libjpeg. A non-zero result stops the decode with an error.
typedef int (*qvJpegRowFn)(void* context, int y, const uint8_t* row, int width);

// Decodes a whole JPEG stream. The stream's size must be width x height (a stream of another size
// is refused before any row is handed out); CMYK and other four-component streams are refused.
// 0 on success; otherwise -1 and the reason in message (at most messageSize bytes, terminated),
// libjpeg's own message for its errors ("Input file read error" for a stream that ends early).
int qv_Jpeg_Decode(const uint8_t* data, size_t size, int width, int height, int output, qvJpegRowFn row, void* context, char* message, size_t messageSize);
// The same, writing rows of 32-bit pixels (blue, green, red, 255: little-endian 0xFFRRGGBB)
// straight into dst, rows pitch bytes apart, with no row hand-over.
int qv_Jpeg_DecodeInto(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t pitch, char* message, size_t messageSize);
// Reads only the stream's size: 0 and the size, or -1 (message as above).
int qv_Jpeg_ReadSize(const uint8_t* data, size_t size, int* width, int* height, char* message, size_t messageSize);

#ifdef __cplusplus
}
#endif
