// The writer side of image maps (".IMG"), shared by imgpack and the tests that make their
// fixtures with it: frames in file pixel formats 0 to 6 and 9, stored plain or coded with runs
// (method 0), a bit tree of Huffman codes (method 1, a "BTTB" block and its coded bits) or the
// predictive code (method 2), palettes made from a frame's colours, cube maps of six faces,
// frame chains, attached blocks, and the name and end chunks.
#pragma once

#include "TdxWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct qvImgFrame {
    qvPicture picture;
    uint8_t fileFormat = 1;
    int method = -1;       // -1: plain pixels; 0, 1 or 2: coded
    uint8_t flagsA = 0x09; // 0x01 no compression, 0x08 true colour: the pixels load back exactly
    uint8_t flagsB = 0;    // beside the method bits
    std::vector<uint8_t> attached;
    bool attach = false;
    uint16_t version = 0x101;
    uint32_t mapValue = 100;
};

// One "IMAGEMAP" chunk (the cube flag as the frame's flags say).
bool qv_Img_WriteChunk(const qvImgFrame& frame, std::vector<uint8_t>& out, std::string& why);
// A whole file: an optional "IMG_NAME" chunk, the frames' chunks, then "IMAGEEND".
bool qv_Img_Write(const std::vector<qvImgFrame>& frames, const std::string& name, std::vector<uint8_t>& out, std::string& why);

// The codings, as the image map reader decodes them.
std::vector<uint8_t> qv_Img_EncodeRuns(const uint8_t* items, size_t count, size_t itemSize);
std::vector<uint8_t> qv_Img_EncodePredictive(const std::vector<uint8_t>& values, size_t rowLength, size_t step);
std::vector<uint8_t> qv_Img_EncodeTree(const std::vector<uint8_t>& values, size_t step);

// The palette a CLUT frame is stored with (its first distinct colours, 16 or 256 entries).
std::vector<uint32_t> qv_Img_Palette(const qvPicture& picture, uint8_t fileFormat);
