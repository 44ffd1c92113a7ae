/*
 * Turns pictures into the byte stream of an image file: an optional name chunk, one image map
 * chunk per frame, then a closing tag. For each frame the pixels are laid out as plain bytes in
 * the frame's file format, packed by runs, by a Huffman tree or by a neighbour predictor (or left
 * as they are), and only then put behind a header, because the header carries the coded size.
 * Palette formats build their palette before the pixels, since the plain bytes are indices into
 * it. Failure is reported through a bool and a reason text.
 */
#include "ImgWriter.h"

#include "engine/render/ImageCodings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Low byte first; bits above the lower 16 are dropped, so callers must pass values that fit.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Copies exactly eight tag characters without a terminator. The result is 24 bytes, or 28 from
// version 0x101 on, where mapValue is added. The size field counts the coded pixels (or the name)
// only, not the palette or attached data that may go with them.
void Header(std::vector<uint8_t>& out, const char* tag, uint16_t version, uint8_t a, uint8_t b, uint8_t format, uint32_t size, int w, int h, uint32_t mapValue)
{
    out.insert(out.end(), tag, tag + 8);
    Put16(out, version);
    out.push_back(a), out.push_back(b), out.push_back(format), out.push_back(0);
    Put16(out, 0);
    Put32(out, size);
    Put16(out, uint32_t(w)), Put16(out, uint32_t(h));
    if (version >= 0x101) Put32(out, mapValue);
}

// The plain bytes of a frame in its file format.
std::vector<uint8_t> Plain(const qvPicture& p, uint8_t f, const std::vector<uint32_t>& palette)
{
    std::vector<uint8_t> out;
    const size_t n = p.argb.size();
    const int entries = f == 3 ? 16 : 256;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p.argb[i];
        switch (f) {
        case 0:
        case 1:
        case 5:
        case 6: out.insert(out.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}); break;
        case 9: out.insert(out.end(), {uint8_t(c >> 24), uint8_t(c >> 16)}); break;
        case 2: out.push_back(uint8_t(c >> 24)); break;
        // Alpha is forced to full because the palette was built from an opaque copy of the
        // picture.
        case 4: out.push_back(qv_Palette_Nearest(palette, entries, c | 0xFF000000u)); break;
        case 3: {
            const uint8_t index = qv_Palette_Nearest(palette, entries, c | 0xFF000000u);
            // Two pixels share a byte, the first in the high half: indices 5 and 10 give 0x5A.
            // With an odd pixel count the last low half stays zero.
            if (i % 2 == 0) out.push_back(uint8_t(index << 4));
            else out.back() = uint8_t(out.back() | index);
            break;
        }
        default: break;
        }
    }
    return out;
}

std::vector<uint8_t> Channel(const std::vector<uint8_t>& argb, int c)
{
    std::vector<uint8_t> out;
    for (size_t i = size_t(c); i < argb.size(); i += 4) out.push_back(argb[i]);
    return out;
}

} // namespace

// Each group starts with a control byte: a count of 2 to 127 means one item repeated, 0x80 plus a
// count means that many items follow as they are. Single bytes A A A B C C become 03 A, 81 B, 02
// C. The cap of 127 keeps the count out of the top bit.
std::vector<uint8_t> qv_Img_EncodeRuns(const uint8_t* items, size_t count, size_t itemSize)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    auto same = [&](size_t a, size_t b) { return std::memcmp(items + a * itemSize, items + b * itemSize, itemSize) == 0; };
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 127 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(run));
            out.insert(out.end(), items + i * itemSize, items + (i + 1) * itemSize);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < count && literal < 127 && !(i + literal + 1 < count && same(i + literal, i + literal + 1))) ++literal;
        out.push_back(uint8_t(0x80 | literal));
        out.insert(out.end(), items + i * itemSize, items + (i + literal) * itemSize);
        i += literal;
    }
    return out;
}

// Codes each value against two neighbours already sent, which a reader can therefore repeat. d is
// the row length and s the distance between values taken. Rows need two values, because the first
// two are sent raw and column 0 looks at the row above in columns 0 and 1.
std::vector<uint8_t> qv_Img_EncodePredictive(const std::vector<uint8_t>& values, size_t d, size_t s)
{
    qvBitWriter w;
    const size_t rows = values.size() / (d * s);
    auto at = [&](size_t r, size_t c) -> int { return values[(r * d + c) * s]; };
    if (rows == 0 || d < 2) return {};
    w.Bits(8, uint32_t(at(0, 0)));
    w.Bits(8, uint32_t(at(0, 1)));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = r == 0 ? 2 : 0; c < d; ++c) {
            int a, b;
            if (r == 0) a = at(0, c - 2), b = at(0, c - 1);
            else if (c == 0) a = at(r - 1, 1), b = at(r - 1, 0);
            else a = at(r - 1, c), b = at(r, c - 1);
            const int lo = std::min(a, b), hi = std::max(a, b), x = at(r, c);
            if (x >= lo && x <= hi) {
                int k = 0;
                // k is the bit length of the range, at least 1 even when both neighbours are
                // equal. A range of 5 takes 3 bits.
                for (int v = (hi - lo) | 1; v; v >>= 1) ++k;
                w.Bit(1);
                w.Bits(k, uint32_t(x - lo));
                continue;
            }
            const bool above = x > hi;
            // Outside the range, the distance is sent as m / 8 one-bits, a zero, then three bits
            // of remainder. With neighbours 10 and 14 and x = 30, m is 15: bits 0, 1 (above), 1,
            // 0, then 7.
            const int m = above ? x - hi - 1 : lo - 1 - x;
            w.Bit(0);
            w.Bit(above);
            for (int u = 0; u < m / 8; ++u) w.Bit(1);
            w.Bit(0);
            w.Bits(3, uint32_t(m % 8));
        }
    return w.bytes;
}

std::vector<uint8_t> qv_Img_EncodeTree(const std::vector<uint8_t>& values, size_t step)
{
    // Huffman codes of the bytes taken (every step-th), as a tree of kind-0 inner nodes and kind-1
    // leaves carrying their byte.
    struct Node {
        uint64_t weight;
        int symbol; // -1 inside
        int child[2];
    };
    std::vector<Node> nodes;
    std::map<int, uint64_t> counts;
    for (size_t i = 0; i < values.size(); i += step) ++counts[values[i]];
    std::vector<int> open;
    for (const auto& [symbol, weight] : counts) {
        nodes.push_back({weight, symbol, {-1, -1}});
        open.push_back(int(nodes.size()) - 1);
    }
    while (open.size() > 1) {
        // Heaviest first, so the two lightest nodes sit at the back. Ties go to the lower index,
        // which makes the tree the same on every run. Weights A 5, B 2, C 1 give codes A = 1, B =
        // 01, C = 00.
        std::sort(open.begin(), open.end(), [&](int a, int b) { return nodes[size_t(a)].weight != nodes[size_t(b)].weight ? nodes[size_t(a)].weight > nodes[size_t(b)].weight : a > b; });
        const int a = open.back();
        open.pop_back();
        const int b = open.back();
        open.pop_back();
        nodes.push_back({nodes[size_t(a)].weight + nodes[size_t(b)].weight, -1, {a, b}});
        open.push_back(int(nodes.size()) - 1);
    }
    std::vector<std::vector<uint8_t>> codes(256);
    qvBitWriter tree;
    // Depth first, first child before second; codes follow the path.
    std::vector<std::pair<int, std::vector<uint8_t>>> todo;
    if (!open.empty()) todo.push_back({open[0], {}});
    while (!todo.empty()) {
        // Copied out, since pop_back destroys the element.
        auto [index, path] = todo.back();
        todo.pop_back();
        if (index < 0) {
            tree.Bit(0);
            continue;
        }
        const Node& n = nodes[size_t(index)];
        tree.Bit(1);
        tree.Bit(n.symbol >= 0);
        if (n.symbol >= 0) {
            tree.Bits(8, uint32_t(n.symbol));
            // If the input holds a single distinct byte, the root is this leaf, its code is empty
            // and no data bits follow the tree.
            codes[size_t(n.symbol)] = path;
            // Two zero bits mark the absent children of a leaf.
            tree.Bit(0), tree.Bit(0);
            continue;
        }
        std::vector<uint8_t> second = path, first = path;
        first.push_back(0), second.push_back(1);
        // The second child is pushed first because the stack returns the latest entry first.
        todo.push_back({n.child[1], second});
        todo.push_back({n.child[0], first});
    }
    std::vector<uint8_t> out;
    Put32(out, QV_BITTREE_ID);
    Put32(out, 32);
    Put16(out, QV_BITTREE_VERSION);
    Put16(out, QV_BITTREE_DATA1 | QV_BITTREE_FULL);
    Put32(out, uint32_t(tree.bytes.size()));
    Put32(out, 0);
    Put32(out, 64);
    Put32(out, 1);
    Put32(out, 0);
    out.insert(out.end(), tree.bytes.begin(), tree.bytes.end());
    // A separate writer makes the coded values start on a fresh byte after the tree, at the place
    // given by the tree size above.
    qvBitWriter bits;
    for (size_t i = 0; i < values.size(); i += step)
        for (uint8_t b : codes[values[i]]) bits.Bit(b);
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    return out;
}

std::vector<uint32_t> qv_Img_Palette(const qvPicture& picture, uint8_t fileFormat)
{
    qvPicture opaque = picture;
    for (uint32_t& p : opaque.argb) p |= 0xFF000000u;
    std::vector<uint32_t> palette = qv_Palette_FromPicture(opaque, fileFormat == 3 ? 16 : 256);
    // Pads a shorter palette with zeros, as Plain searches the full 16 or 256 entries and the
    // chunk stores them all.
    palette.resize(fileFormat == 3 ? 16 : 256);
    return palette;
}

// Appends one chunk to out. All checks come before the header is written, so a refused frame
// leaves out unchanged. The picture must hold width x height pixels. A negative method stores the
// plain bytes.
bool qv_Img_WriteChunk(const qvImgFrame& frame, std::vector<uint8_t>& out, std::string& why)
{
    const qvPicture& p = frame.picture;
    const uint8_t f = frame.fileFormat;
    if (f > 6 && f != 9) {
        why = "file pixel format " + std::to_string(f) + " is not written";
        return false;
    }
    if (p.width <= 0 || p.height <= 0 || p.width > 0x7FFF || p.height > 0x7FFF) {
        why = "the picture's size does not fit an image map";
        return false;
    }
    const std::vector<uint32_t> palette = f == 3 || f == 4 ? qv_Img_Palette(p, f) : std::vector<uint32_t>{};
    const std::vector<uint8_t> plain = Plain(p, f, palette);
    const size_t n = size_t(p.width) * size_t(p.height);
    std::vector<uint8_t> data;
    const int m = frame.method;
    if (m < 0) {
        data = plain;
    } else if (f == 5 || f == 6) {
        // Format 5 keeps its alpha plane only with runs; with the other methods three planes are
        // written instead of four.
        const bool alpha = f == 6 || m == 0;
        std::vector<std::vector<uint8_t>> planes;
        for (int c = alpha ? 0 : 1; c < 4; ++c) {
            const std::vector<uint8_t> channel = Channel(plain, c);
            planes.push_back(m == 0 ? qv_Img_EncodeRuns(channel.data(), channel.size(), 1) : m == 1 ? qv_Img_EncodeTree(channel, 1)
                                                                                                    : qv_Img_EncodePredictive(channel, size_t(p.width), 1));
        }
        // All plane sizes come first, then the planes, so a reader can find each one. This table
        // counts towards the size limit below.
        for (const auto& plane : planes) Put32(data, uint32_t(plane.size()));
        for (const auto& plane : planes) data.insert(data.end(), plane.begin(), plane.end());
    } else if (m == 0) {
        if (f == 0 || f == 1 || f == 9) {
            // Runs of four-byte items: alpha, red, green, blue (format 9: its two bytes first).
            std::vector<uint8_t> items;
            for (size_t i = 0; i < n; ++i) {
                if (f == 9) items.insert(items.end(), {plain[i * 2], plain[i * 2 + 1], 0, 0});
                else items.insert(items.end(), plain.begin() + long(i * 4), plain.begin() + long(i * 4 + 4));
            }
            data = qv_Img_EncodeRuns(items.data(), n, 4);
        } else {
            data = qv_Img_EncodeRuns(plain.data(), plain.size(), 1);
        }
    } else if (m == 1) {
        data = qv_Img_EncodeTree(plain, 1);
    } else {
        // Row length in bytes, not pixels: a width of 10 gives 5 for format 3, 10 for 2 and 4, 20
        // for 9 and 40 for 0 and 1.
        const size_t row = f == 3 ? size_t(p.width) / 2 : f == 4 || f == 2 ? size_t(p.width)
                                                      : f == 9             ? size_t(p.width) * 2
                                                                           : size_t(p.width) * 4;
        if (row < 2) {
            why = "the predictive code needs rows of two values";
            return false;
        }
        data = qv_Img_EncodePredictive(plain, row, 1);
    }
    // Coding can grow the data: a single format 0 pixel coded as runs takes 5 bytes against a
    // limit of 4 and is refused.
    if (data.size() > n * 4) {
        why = "the coded pixels are larger than the chunk allows (width x height x 4)";
        return false;
    }
    uint8_t a = frame.flagsA;
    // The coded and attached bits are set from the frame itself, overriding what flagsA says. The
    // low three bits of b hold the method; plain data also has 0 there, so only bit 0x02 tells it
    // from runs.
    a = uint8_t((a & ~(0x02 | 0x10)) | (m >= 0 ? 0x02 : 0) | (frame.attach ? 0x10 : 0));
    const uint8_t b = uint8_t((frame.flagsB & ~7) | (m >= 0 ? m : 0));
    Header(out, "IMAGEMAP", frame.version, a, b, f, uint32_t(data.size()), p.width, p.height, frame.mapValue);
    if (f == 3 || f == 4) {
        // The palette is stored by channel: all reds, then all greens, then all blues, without
        // alpha.
        for (int c = 16; c >= 0; c -= 8)
            for (uint32_t e : palette) out.push_back(uint8_t(e >> c));
    }
    out.insert(out.end(), data.begin(), data.end());
    if (frame.attach) {
        Put32(out, uint32_t(frame.attached.size()));
        out.insert(out.end(), frame.attached.begin(), frame.attached.end());
    }
    return true;
}

// Replaces the content of out. When a frame fails, writing stops and out still holds the chunks
// before it, so use it only after true.
bool qv_Img_Write(const std::vector<qvImgFrame>& frames, const std::string& name, std::vector<uint8_t>& out, std::string& why)
{
    out.clear();
    if (!name.empty()) {
        Header(out, "IMG_NAME", 0x101, 0, 0, 0, uint32_t(name.size()), 0, 0, 100);
        out.insert(out.end(), name.begin(), name.end());
    }
    for (const qvImgFrame& f : frames)
        if (!qv_Img_WriteChunk(f, out, why)) return false;
    // The closing tag stands alone, with no header fields after it.
    out.insert(out.end(), {'I', 'M', 'A', 'G', 'E', 'E', 'N', 'D'});
    return true;
}
