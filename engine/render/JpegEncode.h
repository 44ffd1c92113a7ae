// The JPEG encoder of screenshots, over libjpeg's 6b interface: an error manager that returns to
// the encoder instead of ending the program, in JpegEncode.c with the setjmp its error exit jumps
// back to (no C++ object lives across the jump).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the picture to the file as a baseline JPEG of that quality (1..100, clamped; colour at
// full resolution, no chroma subsampling): rows of
// 32-bit pixels (blue, green, red, unused: little-endian 0xXXRRGGBB), pitch bytes apart, the top
// row first. 0 on success; otherwise -1 and the reason in message (at most messageSize bytes,
// terminated). A file that could not be written completely is removed.
int qv_Jpeg_EncodeFile(const char* path, const uint8_t* pixels, int width, int height, size_t pitch, int quality, char* message, size_t messageSize);

#ifdef __cplusplus
}
#endif
