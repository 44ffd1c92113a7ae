// Image maps (".IMG"), PNG pictures, sub-images of atlases and loading images by name.
// An image map is a run of chunks ("IMAGEMAP", "IMG_NAME", "IMAGEEND", tags compared without
// regard to case), each "IMAGEMAP" one frame (or one face of a cube map) with its pixels stored
// plain or coded (runs, a bit tree or the predictive code, ImageCodings.h), an optional palette
// and an attached block. Frames of one file form a chain named "x", "x #1", "x #2" that shares
// the head's count. qv_Image_LoadByName resolves a name under "#TEXTURE" with the extensions
// "IMG" and "TDX" and reads whichever it finds (qv_Image_InstallFileReaders installs it as
// qv_Image_Load's name loader). Every reader gives none on bad input, with the engine's last
// error (24 "qv_IMGMAP is void", 41 "Wrong size", 59 "Outdated version") and a log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct qvImage;

constexpr size_t QV_IMG_HEADER_SIZE = 24; // 28 from chunk version 0x101 on (the map value)

// Flags A and B of a chunk header.
enum : uint8_t {
    QV_IMGA_CREATE_4 = 0x01,
    QV_IMGA_COMPRESSED = 0x02,
    QV_IMGA_CUTOUT = 0x04,
    QV_IMGA_CREATE_8 = 0x08,
    QV_IMGA_ATTACHED = 0x10,
    QV_IMGA_KEEP_SIZE = 0x20,
    QV_IMGA_CREATE_2 = 0x40,
    QV_IMGA_CUBE = 0x80,
};
enum : uint8_t {
    QV_IMGB_METHOD = 0x07, // 0 runs, 1 bit tree, 2 predictive
    QV_IMGB_CREATE_200 = 0x08,
    QV_IMGB_CREATE_400 = 0x10,
    QV_IMGB_CREATE_4000 = 0x20,
};

// The image format of a file pixel format (0, 5: 2; 1, 6: 5; 2: 12; 3: 10; 4: 11; 9: 1), or 0.
uint8_t qv_ImageMap_Format(uint8_t fileFormat);
// The chain of images in an image map held in memory; none on bad input.
qvImage* qv_Image_ReadIMGChunks(size_t size, const char* name, const uint8_t* bytes);
// The file "<name>.img" (or the name as given when it holds ".img"), marked loaded.
qvImage* qv_Image_LoadIMG(const char* name);
// The first "IMAGEMAP" chunk anywhere in a block, when it carries an attached block, read as an
// image that keeps its CPU pixels.
qvImage* qv_Image_ReadEmbeddedImageMap(const uint8_t* bytes, size_t size, const char* name);

// A PNG held in memory: RGB gives format 2, any other colour type format 5; name "png" by default.
qvImage* qv_Image_CreateFromPNG(const uint8_t* bytes, size_t size, const char* name = nullptr);

// A sub-image of w x h pixels at (x, y) of the atlas loaded by name: it samples the atlas inside
// its rectangle, inset by one texel on every side, and holds a reference to it. None, with a log
// line, for a rectangle not inside the atlas or atlases nested more than 8 deep (a circle).
qvImage* qv_Image_CreateSubImage(const char* name, const char* atlas, int x, int y, int w, int h);

// As qv_Image_WaitForLoader, until the image has a size (a queued read has finished).
void qv_Image_WaitUntilLoaded(qvImage* image);

// Finds or loads an image by name (see above); one more reference, or none. A name the mount
// table lists as a sub-image of an atlas ("FILE" of kind 3) is made from its atlas, whether or
// not a file of that name exists.
qvImage* qv_Image_LoadByName(const char* name);
// Marks the tail of the image's name that equals the name a caller asked for (without regard to
// case or separator); unchanged when the name does not end with it.
void qv_Image_SetRequestedName(const char* requested, qvImage* image);
// That tail, or none when no request was marked.
const char* qv_Image_RequestedName(const qvImage* image);

// The name of a pixel-format code ("QV_IMAGE_8888"); "QV_IMAGE_INVALID" for 13, 55 and codes not
// in the table.
const char* qv_Image_FormatName(int code);
