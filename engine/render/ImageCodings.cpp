#include "engine/render/ImageCodings.h"

#include "engine/render/Image.h"

#include <algorithm>
#include <array>
#include <cstring>

// ---- bits -----------------------------------------------------------------------------------------

bool qvBitReader::Bit(uint32_t& out)
{
    if (failed || byte >= size) {
        failed = true;
        return false;
    }
    out = uint32_t(data[byte] >> bit) & 1u;
    if (--bit < 0) bit = 7, ++byte;
    return true;
}

bool qvBitReader::Bits(int n, uint32_t& out)
{
    out = 0;
    if (size_t(n) > BitsLeft()) {
        failed = true;
        return false;
    }
    // Whole runs of the current byte at a time.
    while (n > 0) {
        const int take = std::min(n, bit + 1);
        out = out << take | (uint32_t(data[byte]) >> (bit + 1 - take) & ((1u << take) - 1));
        bit -= take, n -= take;
        if (bit < 0) bit = 7, ++byte;
    }
    return true;
}

bool qvBitReader::Unary(uint32_t limit, uint32_t& out)
{
    out = 0;
    for (;;) {
        uint32_t b;
        if (!Bit(b)) return false;
        if (!b) return true;
        if (++out > limit) {
            failed = true;
            return false;
        }
    }
}

void qvBitWriter::Bit(uint32_t b)
{
    if (bit == 7) bytes.push_back(0);
    if (b & 1u) bytes.back() = uint8_t(bytes.back() | 1u << bit);
    if (--bit < 0) bit = 7;
}

void qvBitWriter::Bits(int n, uint32_t value)
{
    for (int i = n - 1; i >= 0; --i) Bit(value >> i);
}

// ---- run-length -------------------------------------------------------------------------------------

namespace {

// Walks the runs of items of itemSize bytes, handing each item use to put until it says stop or
// the data ends. A literal run whose items run past the data stops at the last whole item.
template <class Put>
void WalkRuns(const uint8_t* data, size_t size, size_t itemSize, Put&& put)
{
    size_t at = 0;
    while (at < size) {
        const uint8_t c = data[at++];
        const size_t n = c & 0x7Fu;
        if (c & 0x80u) {
            for (size_t i = 0; i < n; ++i, at += itemSize) {
                if (itemSize > size - std::min(at, size)) return;
                if (!put(data + at)) return;
            }
        } else {
            if (itemSize > size - at) return;
            for (size_t i = 0; i < n; ++i)
                if (!put(data + at)) return;
            at += itemSize;
        }
    }
}

size_t PixelCount(const qvImage* image)
{
    return image && image->width > 0 && image->height > 0 ? size_t(image->width) * size_t(image->height) : 0;
}

uint8_t* IndexAt(qvImage* image, size_t pixel)
{
    const size_t x = pixel % size_t(image->width), y = pixel / size_t(image->width);
    return image->pixels + y * size_t(image->pitch) + x * size_t(std::max(image->bytesPerPixel, 1));
}

} // namespace

size_t qv_Image_DecodeRunsARGB(const uint8_t* data, size_t size, qvImage* image)
{
    const size_t total = PixelCount(image);
    size_t done = 0;
    if (!data || !total) return 0;
    WalkRuns(data, size, 4, [&](const uint8_t* p) {
        qv_Image_SetPixel(image, int(done % size_t(image->width)), int(done / size_t(image->width)), p[0], p[1], p[2], p[3]);
        return ++done < total;
    });
    return done;
}

size_t qv_Image_DecodeRunsAlpha(qvImage* image, const uint8_t* data, size_t size)
{
    const size_t total = PixelCount(image);
    size_t done = 0;
    if (!data || !total) return 0;
    WalkRuns(data, size, 1, [&](const uint8_t* p) {
        qv_Image_SetPixel(image, int(done % size_t(image->width)), int(done / size_t(image->width)), p[0], 255, 255, 255);
        return ++done < total;
    });
    return done;
}

size_t qv_Image_DecodeRunsCLUT8(qvImage* image, const uint8_t* data, size_t size)
{
    const size_t total = PixelCount(image);
    size_t done = 0;
    if (!data || !total || !image->pixels) return 0;
    WalkRuns(data, size, 1, [&](const uint8_t* p) {
        *IndexAt(image, done) = p[0];
        return ++done < total;
    });
    return done;
}

size_t qv_Image_DecodeRunsCLUT4(qvImage* image, const uint8_t* data, size_t size)
{
    const size_t total = PixelCount(image);
    size_t done = 0;
    if (!data || !total || !image->pixels) return 0;
    WalkRuns(data, size, 1, [&](const uint8_t* p) {
        *IndexAt(image, done) = uint8_t(p[0] >> 4);
        if (++done >= total) return false; // the image may end after the first nibble
        *IndexAt(image, done) = uint8_t(p[0] & 15u);
        return ++done < total;
    });
    return done;
}

size_t qv_Image_DecodeRunsPlane(size_t outputBytes, size_t dataSize, uint8_t* output, const uint8_t* data)
{
    size_t done = 0, at = 0;
    if (!output || !data) return 0;
    WalkRuns(data, dataSize, 1, [&](const uint8_t* p) {
        if (at >= outputBytes) return false;
        output[at] = p[0];
        at += 4, ++done;
        return at < outputBytes;
    });
    return done;
}

// ---- predictive ---------------------------------------------------------------------------------------

namespace {

int SignificantBits(uint32_t v) // v > 0
{
    return 32 - __builtin_clz(v);
}

} // namespace

namespace {

// A 64-bit window over the predictive stream, most significant bit first: the decoder's inner
// loop reads a few bits per value, so it takes them from a register rather than byte by byte.
struct BitWindow {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t cache = 0;
    int count = 0;
    void Refill()
    {
        if (end - p >= 8) {
            // Eight bytes at once: the whole bytes that fit are taken; the bits of the next byte
            // that come along below the count are that byte's own, so the next refill ORs the
            // same bits over them.
            uint64_t word;
            std::memcpy(&word, p, 8);
            word = __builtin_bswap64(word);
            const int bytes = (63 - count) >> 3;
            cache |= word >> count;
            p += bytes, count += bytes * 8;
            return;
        }
        while (count <= 56 && p < end) cache |= uint64_t(*p++) << (56 - count), count += 8;
    }
    bool Get(int n, uint32_t& v) // n from 1 to 32
    {
        if (count < n) {
            Refill();
            if (count < n) return false;
        }
        v = uint32_t(cache >> (64 - n));
        cache <<= n;
        count -= n;
        return true;
    }
    bool Unary(uint32_t limit, uint32_t& u)
    {
        u = 0;
        for (;;) {
            if (count == 0) {
                Refill();
                if (count == 0) return false;
            }
            const int ones = ~cache ? __builtin_clzll(~cache) : 64;
            if (ones < count) {
                u += uint32_t(ones);
                cache <<= ones + 1;
                count -= ones + 1;
                return u <= limit;
            }
            u += uint32_t(count);
            cache = 0, count = 0;
            if (u > limit) return false;
        }
    }
};

} // namespace

namespace {

// The codes other than an in-range one read whole from the window: bit by bit through the
// checked reads. False when the bits run out.
[[gnu::noinline]] bool DecodeSlow(BitWindow& bits, uint32_t lo, uint32_t hi, uint32_t& x)
{
    uint32_t inRange, v;
    if (!bits.Get(1, inRange)) return false;
    if (inRange) {
        if (!bits.Get(SignificantBits((hi - lo) | 1u), v)) return false;
        x = (lo + v) & 0xFFu;
        return true;
    }
    uint32_t above1, u, f;
    // A value is at most 255 away, so a unary count above 32 is no code of ours.
    if (!bits.Get(1, above1) || !bits.Unary(32, u) || !bits.Get(3, f)) return false;
    const uint32_t m = 8 * u + f;
    x = (above1 ? hi + 1 + m : lo - 1 - m) & 0xFFu;
    return true;
}

// One value from its neighbours; false when the bits run out (the decode stops there). The
// in-range code, at most 1 + 8 bits and nearly every value of a smooth picture, is read from the
// window in one step.
// For a neighbour difference d (0 to 255): 64 - k, k the bits of the in-range value.
constexpr auto kValueShift = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t d = 0; d < 256; ++d) {
        int k = 0;
        while ((d | 1u) >> k) ++k;
        t[d] = uint8_t(64 - k);
    }
    return t;
}();

inline bool DecodeValue(BitWindow& bits, uint32_t a, uint32_t b, uint32_t& x)
{
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    if (bits.count < 16) bits.Refill();
    if (bits.count >= 9 && (bits.cache >> 63)) [[likely]] {
        const int shift = kValueShift[(hi - lo) & 0xFFu];
        x = (lo + uint32_t((bits.cache << 1) >> shift)) & 0xFFu;
        bits.cache <<= 65 - shift;
        bits.count -= 65 - shift;
        return true;
    }
    return DecodeSlow(bits, lo, hi, x);
}

} // namespace

bool qv_Image_DecodePredictive(uint8_t* output, size_t outputSize, const uint8_t* data, size_t dataSize, size_t byteCount, size_t rowLength, size_t step)
{
    // Rows of one value have no second neighbour to start from.
    if (!output || !data || rowLength < 2 || step == 0 || rowLength > SIZE_MAX / step) return false;
    const size_t rows = byteCount / (rowLength * step);
    if (rows == 0) return true;
    // The last value lies at (rows x d - 1) x s, below byteCount: no overflow.
    if ((rows * rowLength - 1) * step >= outputSize) return false;
    BitWindow bits{data, data + dataSize};
    const size_t rowBytes = rowLength * step;
    uint32_t v;
    if (!bits.Get(8, v)) return true;
    output[0] = uint8_t(v);
    if (!bits.Get(8, v)) return true;
    output[step] = uint8_t(v);
    // Each value depends on the one before it: the left neighbours stay in registers rather than
    // being read back from the row just written.
    uint32_t left2 = output[0], left1 = output[step], x;
    for (size_t c = 2; c < rowLength; ++c) {
        if (!DecodeValue(bits, left2, left1, x)) return true;
        output[c * step] = uint8_t(x);
        left2 = left1, left1 = x;
    }
    for (size_t r = 1; r < rows; ++r) {
        uint8_t* row = output + r * rowBytes;
        const uint8_t* above = row - rowBytes;
        if (!DecodeValue(bits, above[step], above[0], x)) return true;
        row[0] = uint8_t(x);
        uint32_t left = x;
        for (size_t c = 1; c < rowLength; ++c) {
            if (!DecodeValue(bits, above[c * step], left, x)) return true;
            row[c * step] = uint8_t(x);
            left = x;
        }
    }
    return true;
}

// ---- bit tree -----------------------------------------------------------------------------------------

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads one node and its children; the index of the node, -1 for "no node here", -2 on failure.
// Depth is bounded by the bits themselves (each level takes at least one bit), and an explicit
// stack keeps a hostile tree from recursing the thread's stack away.
int32_t ReadNodes(qvBitTree& tree, qvBitReader& bits)
{
    struct Pending {
        int32_t parent;
        int side;
    };
    std::vector<Pending> todo = {{-1, 0}};
    int32_t root = -1;
    while (!todo.empty()) {
        const Pending p = todo.back();
        todo.pop_back();
        uint32_t present;
        if (!bits.Bit(present)) return -2;
        if (!present) continue;
        qvBitTreeNode node;
        uint32_t kind;
        if (!bits.Bit(kind)) return -2;
        node.kind = uint8_t(kind);
        if (tree.flags & (kind ? QV_BITTREE_VALUE1 : QV_BITTREE_VALUE0)) {
            uint32_t v;
            if (!bits.Bits(4, v)) return -2;
            node.value = uint8_t(v);
        }
        if (tree.flags & (kind ? QV_BITTREE_DATA1 : QV_BITTREE_DATA0)) {
            uint32_t length = tree.maxData;
            if (!(tree.flags & QV_BITTREE_FULL) && !bits.Bits(24, length)) return -2;
            if (length > tree.maxData || length > bits.BitsLeft() / 8) return -2;
            node.dataOffset = uint32_t(tree.data.size());
            node.dataLength = length;
            for (uint32_t i = 0; i < length; ++i) {
                uint32_t byte;
                if (!bits.Bits(8, byte)) return -2;
                tree.data.push_back(uint8_t(byte));
            }
        }
        const auto index = int32_t(tree.nodes.size());
        tree.nodes.push_back(node);
        if (p.parent < 0) root = index;
        else tree.nodes[size_t(p.parent)].child[p.side] = index;
        todo.push_back({index, 1}); // the first child is read first
        todo.push_back({index, 0});
    }
    return root;
}

} // namespace

std::unique_ptr<qvBitTree> qv_BitTree_Read(const uint8_t* data, size_t size)
{
    if (!data || size < 32 || U32(data) != QV_BITTREE_ID || U16(data + 8) != QV_BITTREE_VERSION) return nullptr;
    auto tree = std::make_unique<qvBitTree>();
    const uint32_t offset = U32(data + 4), length = U32(data + 12);
    tree->flags = U16(data + 10);
    tree->keep0 = U32(data + 16);
    tree->nodesPerBlock = U32(data + 20);
    tree->maxData = U32(data + 24);
    tree->keep1 = U32(data + 28);
    if (tree->maxData > QV_BITTREE_MAX_DATA || offset > size || length > size - offset) return nullptr;
    qvBitReader bits(data + offset, length);
    const int32_t root = ReadNodes(*tree, bits);
    if (root == -2) return nullptr;
    if (root > 0) return nullptr; // the root is always the first node read
    tree->end = size_t(offset) + length;
    return tree;
}

bool qv_BitTree_DecodeSymbols(const qvBitTree& tree, qvBitReader& bits, size_t count, uint8_t* output, size_t outputSize, size_t step)
{
    if (count == 0) return true;
    if (tree.nodes.empty() || !output || step == 0) return false;
    size_t at = 0;
    for (size_t n = 0; n < count; ++n) {
        const qvBitTreeNode* node = &tree.nodes[0];
        while (node->child[0] >= 0 || node->child[1] >= 0) {
            uint32_t b;
            if (!bits.Bit(b)) return false;
            if (node->child[b] < 0) return false;
            node = &tree.nodes[size_t(node->child[b])];
        }
        if (node->dataLength == 0 || at >= outputSize) return false;
        output[at] = tree.data[node->dataOffset];
        at += step;
    }
    return true;
}

bool qv_Image_DecodeTree(size_t count, const uint8_t* data, size_t size, uint8_t* output, size_t outputSize, size_t step)
{
    std::unique_ptr<qvBitTree> tree = qv_BitTree_Read(data, size);
    if (!tree) return false;
    qvBitReader bits(data + tree->end, size - tree->end);
    return qv_BitTree_DecodeSymbols(*tree, bits, count, output, outputSize, step);
}
