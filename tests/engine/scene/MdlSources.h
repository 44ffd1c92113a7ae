// Model sources that the model-file tests and the fuzz target write at run time: glTF 2.0 text
// with its buffer embedded as base64, for a cube and for a bar of two bones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Produces glTF 2.0 text that needs no second file, since the binary data sits in it as base64.
// BarGltf and CubeGltf first work out their vertex and index arrays, then hand each to
// GltfBuffer::Add, which returns the accessor number. They splice these numbers into the scene's
// JSON and pass it to Json, which adds the buffer, views and accessors. All calls of Add must come
// before Json, as it writes out what has been gathered so far.
inline std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four digits of 6. Missing bytes at the end count as
        // zero and their digits become '=': the single byte 4D gives n = 4D0000, digits 19 and 16,
        // and so "TQ==".
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// One glTF buffer assembled from typed arrays, each a view and an accessor.
struct GltfBuffer {
    std::vector<uint8_t> bytes;
    // Add appends one entry to each, so a view and its accessor share the same index.
    std::vector<std::string> views, accessors;

    // count is the number of elements, not of values, and nothing checks it: 12 of type VEC3 need
    // 36 values. componentType must fit T, which is 5126 for float and 5123 for uint16_t here.
    // extra goes in before the closing brace and must start with a comma.
    template <class T>
    int Add(const std::vector<T>& values, int componentType, const char* type, size_t count, const std::string& extra = "")
    {
        while (bytes.size() % 4) bytes.push_back(0);
        // Taken after the padding, so each view starts on a multiple of 4, as glTF asks for
        // floats. After 6 bytes of data the next view starts at 8; the padding belongs to no view.
        const size_t offset = bytes.size();
        const auto* p = reinterpret_cast<const uint8_t*>(values.data());
        // Copies the values as they lie in memory. glTF data is little-endian, so this relies on a
        // little-endian machine.
        bytes.insert(bytes.end(), p, p + values.size() * sizeof(T));
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                        ",\"byteLength\":" + std::to_string(values.size() * sizeof(T)) + "}");
        accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) + ",\"componentType\":" +
                            std::to_string(componentType) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                            type + "\"" + extra + "}");
        return int(accessors.size() - 1);
    }
    // rest holds top-level members without a comma at either end, because the commas around it are
    // written here.
    std::string Json(const std::string& rest) const
    {
        std::string s = "{\"asset\":{\"version\":\"2.0\"}," + rest + ",\"buffers\":[{\"byteLength\":" +
                        std::to_string(bytes.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
                        Base64(bytes) + "\"}],\"bufferViews\":[";
        for (size_t i = 0; i < views.size(); ++i) s += (i ? "," : "") + views[i];
        s += "],\"accessors\":[";
        for (size_t i = 0; i < accessors.size(); ++i) s += (i ? "," : "") + accessors[i];
        return s + "]}";
    }
};

// glTF requires these bounds on a POSITION accessor. The values must come as x, y, z in turn,
// since i % 3 picks the axis, and the result starts with a comma to serve as extra in Add.
inline std::string MinMax(const std::vector<float>& p)
{
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < p.size(); ++i) lo[i % 3] = std::min(lo[i % 3], p[i]), hi[i % 3] = std::max(hi[i % 3], p[i]);
    std::ostringstream s;
    s << ",\"min\":[" << lo[0] << "," << lo[1] << "," << lo[2] << "],\"max\":[" << hi[0] << "," << hi[1] << "," << hi[2] << "]";
    return s.str();
}

// A bar along x from 0 to 2 (three rings of four corners, 0.2 wide), bones "Root" at 0 and
// "Tip" at 1; the rings weigh on Root, half and half, and Tip. Animated, it holds one channel:
// Tip turns from rest to 90 degrees about z over one second (30 frames at 30 a second).
inline std::string BarGltf(bool animated = false)
{
    std::vector<float> pos;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (int ring = 0; ring < 3; ++ring)
        for (int c = 0; c < 4; ++c) {
            // Bit 0 of c picks the side in y and bit 1 the side in z, so corners 0 to 3 do not run
            // round the ring in order.
            pos.insert(pos.end(), {float(ring), c & 1 ? 0.1f : -0.1f, c & 2 ? 0.1f : -0.1f});
            // These are places in the skin's joints list, not node numbers: 0 is Root and 1 is
            // Tip. The last two are unused and have weight 0.
            joints.insert(joints.end(), {0, 1, 0, 0});
            // Tip's weight is 0, 0.5 and 1 on the three rings, which is x / 2; the two weights
            // always add up to 1.
            const float w1 = ring * 0.5f;
            weights.insert(weights.end(), {1 - w1, w1, 0, 0});
        }
    std::vector<uint16_t> index;
    // The edges in order round the ring, 0-1-3-2-0, to match the corner bits above.
    const int quad[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (int seg = 0; seg < 2; ++seg)
        for (const auto& e : quad) {
            const uint16_t a = uint16_t(seg * 4 + e[0]), b = uint16_t(seg * 4 + e[1]);
            // Adding 4 gives the same corner on the next ring. Edge 0-1 of the first segment gives
            // triangles 0, 1, 5 and 0, 5, 4; the bar's ends stay open.
            index.insert(index.end(), {a, b, uint16_t(b + 4), a, uint16_t(b + 4), uint16_t(a + 4)});
        }
    // glTF stores matrices by column, so the translation is in the last four values. Tip's -1
    // undoes its node's translation of 1 and must change along with it.
    const std::vector<float> inverseBind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    GltfBuffer buf;
    const int p = buf.Add(pos, 5126, "VEC3", 12, MinMax(pos));
    const int j = buf.Add(joints, 5123, "VEC4", 12);
    const int w = buf.Add(weights, 5126, "VEC4", 12);
    const int i = buf.Add(index, 5123, "SCALAR", index.size());
    const int ib = buf.Add(inverseBind, 5126, "MAT4", 2);
    std::string animation;
    if (animated) {
        const float s45 = 0.70710678f;
        const int times = buf.Add(std::vector<float>{0, 1}, 5126, "SCALAR", 2, ",\"min\":[0],\"max\":[1]");
        // Quaternions as x, y, z, w: first no rotation, then 90 degrees about z, whose half angle
        // of 45 degrees has the same sine and cosine.
        const int turns = buf.Add(std::vector<float>{0, 0, 0, 1, 0, 0, s45, s45}, 5126, "VEC4", 2);
        animation = ",\"animations\":[{\"name\":\"Bend\",\"samplers\":[{\"input\":" + std::to_string(times) +
                    ",\"output\":" + std::to_string(turns) +
                    ",\"interpolation\":\"LINEAR\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"rotation\"}}]}]";
    }
    // Nodes are numbered by their place here: 0 is Bar, 1 Root and 2 Tip. The joints list and the
    // animation's target rely on that order. animation brings its own leading comma, so it can be
    // empty.
    return buf.Json("\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"name\":\"Bar\",\"mesh\":0,\"skin\":0},"
                    "{\"name\":\"Root\",\"children\":[2]},{\"name\":\"Tip\",\"translation\":[1,0,0]}],"
                    "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" +
                    std::to_string(ib) + "}],"
                                         "\"materials\":[{\"name\":\"Steel\"}],"
                                         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                    std::to_string(p) +
                    ",\"JOINTS_0\":" + std::to_string(j) + ",\"WEIGHTS_0\":" + std::to_string(w) +
                    "},\"indices\":" + std::to_string(i) + ",\"material\":0}]}]" + animation);
}

inline std::string CubeGltf()
{
    std::vector<float> pos, uv;
    std::vector<uint16_t> index;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // Every face gets four vertices of its own, 24 in all, so that each can carry the full
            // 0..1 uv square.
            const uint16_t first = uint16_t(pos.size() / 3);
            for (int c = 0; c < 4; ++c) {
                float v[3];
                v[axis] = side ? 1.0f : -1.0f;
                // Taking the other two axes in cyclic order keeps the handedness the same for all
                // three, so one winding rule per side is enough.
                v[(axis + 1) % 3] = c & 1 ? 1.0f : -1.0f;
                v[(axis + 2) % 3] = c & 2 ? 1.0f : -1.0f;
                pos.insert(pos.end(), {v[0], v[1], v[2]});
                uv.insert(uv.end(), {c & 1 ? 1.0f : 0.0f, c & 2 ? 1.0f : 0.0f});
            }
            // Both orders run counter-clockwise seen from outside, glTF's front. For +x, corners
            // 0, 1, 3 turn from y towards z and face +x; the opposite side needs the reverse, 0,
            // 3, 1.
            if (side) index.insert(index.end(), {first, uint16_t(first + 1), uint16_t(first + 3), first, uint16_t(first + 3), uint16_t(first + 2)});
            else index.insert(index.end(), {first, uint16_t(first + 3), uint16_t(first + 1), first, uint16_t(first + 2), uint16_t(first + 3)});
        }
    GltfBuffer buf;
    const int p = buf.Add(pos, 5126, "VEC3", 24, MinMax(pos));
    const int t = buf.Add(uv, 5126, "VEC2", 24);
    const int i = buf.Add(index, 5123, "SCALAR", index.size());
    return buf.Json("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                    "\"materials\":[{\"name\":\"Crate\"}],"
                    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                    std::to_string(p) +
                    ",\"TEXCOORD_0\":" + std::to_string(t) + "},\"indices\":" + std::to_string(i) + ",\"material\":0}]}]");
}
