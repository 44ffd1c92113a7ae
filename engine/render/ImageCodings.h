// The pixel codings of image maps: run-length runs (whole images, palette indices and byte
// planes), the two-neighbour predictive code, and the "BTTB" bit tree with its symbol loop.
// Every decoder is bounded on both sides: it reads no byte past the data it is given and writes
// no byte past the output it is given, so a truncated or hostile stream ends early rather than
// running off either buffer. Bits are read most significant first. The image decoders write a
// locked image through its pixel memory or qv_Image_SetPixel (the caller holds the lock); none
// takes a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct qvImage;

// ---- bits -----------------------------------------------------------------------------------------
// A bounded reader of bits, most significant first. A read past the end fails and sets failed.
struct qvBitReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t byte = 0;
    int bit = 7;
    bool failed = false;

    qvBitReader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool Bit(uint32_t& out);
    bool Bits(int n, uint32_t& out); // n up to 32
    // The number of 1 bits before the next 0 bit (the 0 read too), at most limit.
    bool Unary(uint32_t limit, uint32_t& out);
    size_t BitsLeft() const { return failed || byte >= size ? 0 : (size - byte - 1) * 8 + size_t(bit) + 1; }
};

// A growing writer of bits in the same order (the tools' side of the codings).
struct qvBitWriter {
    std::vector<uint8_t> bytes;
    int bit = 7;
    void Bit(uint32_t b);
    void Bits(int n, uint32_t value);
};

// ---- run-length (image map method 0) ---------------------------------------------------------------
// Each fills the locked image row by row from its top-left corner and stops at its last pixel or
// at the end of the data; the number of pixels written.
size_t qv_Image_DecodeRunsARGB(const uint8_t* data, size_t size, qvImage* image);
size_t qv_Image_DecodeRunsAlpha(qvImage* image, const uint8_t* data, size_t size);
size_t qv_Image_DecodeRunsCLUT8(qvImage* image, const uint8_t* data, size_t size);
size_t qv_Image_DecodeRunsCLUT4(qvImage* image, const uint8_t* data, size_t size);
// Writes every fourth byte of output (outputBytes counted from output) from one plane's runs;
// the number of values written.
size_t qv_Image_DecodeRunsPlane(size_t outputBytes, size_t dataSize, uint8_t* output, const uint8_t* data);

// ---- predictive (image map method 2) ---------------------------------------------------------------
// Decodes byteCount / (rowLength x step) rows of rowLength values into every step-th byte of
// output (outputSize bytes). False for rows shorter than 2, a zero step, or an output too small
// for the rows; a stream that ends early leaves the rest of the output as it was.
bool qv_Image_DecodePredictive(uint8_t* output, size_t outputSize, const uint8_t* data, size_t dataSize, size_t byteCount, size_t rowLength, size_t step);

// ---- bit tree (image map method 1) -----------------------------------------------------------------
constexpr uint32_t QV_BITTREE_ID = 0x42545442; // "BTTB"
constexpr uint16_t QV_BITTREE_VERSION = 256;
constexpr uint32_t QV_BITTREE_MAX_DATA = 0xFFFFFF;
enum : uint16_t {
    QV_BITTREE_VALUE0 = 0x01, // nodes of kind 0 carry a 4-bit value
    QV_BITTREE_VALUE1 = 0x02,
    QV_BITTREE_DATA0 = 0x04, // nodes of kind 0 carry data
    QV_BITTREE_DATA1 = 0x08,
    QV_BITTREE_FULL = 0x10, // every data block has the maximum length (none stored)
};

struct qvBitTreeNode {
    uint8_t value = 0;
    uint8_t kind = 0;
    uint32_t dataOffset = 0; // into the tree's data bytes
    uint32_t dataLength = 0;
    int32_t child[2] = {-1, -1};
};

struct qvBitTree {
    uint16_t flags = 0;
    uint32_t keep0 = 0, keep1 = 0; // the two values kept with the tree
    uint32_t nodesPerBlock = 0;
    uint32_t maxData = 0;
    size_t end = 0;                   // offset + length of the tree bits from the block start
    std::vector<qvBitTreeNode> nodes; // nodes[0] the root; none for an empty tree
    std::vector<uint8_t> data;
};

// The tree of a block at data (size bytes), or none for a bad identifier or version, a data
// length above the maximum, a maximum above 0xFFFFFF, tree bits outside the block, or bits that
// end inside a node.
std::unique_ptr<qvBitTree> qv_BitTree_Read(const uint8_t* data, size_t size);
// Walks the tree for count symbols (0 bit: first child, 1 bit: second), writing each leaf's first
// data byte to every step-th byte of output (outputSize bytes). False when the bits end, a child
// is missing, a leaf holds no data or the output is full first.
bool qv_BitTree_DecodeSymbols(const qvBitTree& tree, qvBitReader& bits, size_t count, uint8_t* output, size_t outputSize, size_t step);
// The image maps' byte decoder of method 1: a tree block, then the coded bits at its end.
bool qv_Image_DecodeTree(size_t count, const uint8_t* data, size_t size, uint8_t* output, size_t outputSize, size_t step);
