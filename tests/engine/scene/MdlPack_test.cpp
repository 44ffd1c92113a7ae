// mdlpack on sources the test writes: an OBJ card (winding, z and v flipped into the engine's
// space, material names), a glTF cube with embedded buffers in both codings, and a glTF bar of
// two bones whose skin must arrive with its hierarchy, bind pose and weights. The tool runs as a
// separate program, as it does for the game's data.
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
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
    std::vector<std::string> views, accessors;

    template <class T>
    int Add(const std::vector<T>& values, int componentType, const char* type, size_t count, const std::string& extra = "")
    {
        while (bytes.size() % 4) bytes.push_back(0);
        const size_t offset = bytes.size();
        const auto* p = reinterpret_cast<const uint8_t*>(values.data());
        bytes.insert(bytes.end(), p, p + values.size() * sizeof(T));
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                        ",\"byteLength\":" + std::to_string(values.size() * sizeof(T)) + "}");
        accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) + ",\"componentType\":" +
                            std::to_string(componentType) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                            type + "\"" + extra + "}");
        return int(accessors.size() - 1);
    }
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

std::string MinMax(const std::vector<float>& p)
{
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < p.size(); ++i) lo[i % 3] = std::min(lo[i % 3], p[i]), hi[i % 3] = std::max(hi[i % 3], p[i]);
    std::ostringstream s;
    s << ",\"min\":[" << lo[0] << "," << lo[1] << "," << lo[2] << "],\"max\":[" << hi[0] << "," << hi[1] << "," << hi[2] << "]";
    return s.str();
}

// A bar along x from 0 to 2 (three rings of four corners, 0.2 wide), bones "Root" at 0 and
// "Tip" at 1; the rings weigh on Root, half and half, and Tip.
std::string BarGltf()
{
    std::vector<float> pos;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (int ring = 0; ring < 3; ++ring)
        for (int c = 0; c < 4; ++c) {
            pos.insert(pos.end(), {float(ring), c & 1 ? 0.1f : -0.1f, c & 2 ? 0.1f : -0.1f});
            joints.insert(joints.end(), {0, 1, 0, 0});
            const float w1 = ring * 0.5f;
            weights.insert(weights.end(), {1 - w1, w1, 0, 0});
        }
    std::vector<uint16_t> index;
    const int quad[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (int seg = 0; seg < 2; ++seg)
        for (const auto& e : quad) {
            const uint16_t a = uint16_t(seg * 4 + e[0]), b = uint16_t(seg * 4 + e[1]);
            index.insert(index.end(), {a, b, uint16_t(b + 4), a, uint16_t(b + 4), uint16_t(a + 4)});
        }
    const std::vector<float> inverseBind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    GltfBuffer buf;
    const int p = buf.Add(pos, 5126, "VEC3", 12, MinMax(pos));
    const int j = buf.Add(joints, 5123, "VEC4", 12);
    const int w = buf.Add(weights, 5126, "VEC4", 12);
    const int i = buf.Add(index, 5123, "SCALAR", index.size());
    const int ib = buf.Add(inverseBind, 5126, "MAT4", 2);
    return buf.Json("\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"name\":\"Bar\",\"mesh\":0,\"skin\":0},"
                    "{\"name\":\"Root\",\"children\":[2]},{\"name\":\"Tip\",\"translation\":[1,0,0]}],"
                    "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(ib) + "}],"
                    "\"materials\":[{\"name\":\"Steel\"}],"
                    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                    ",\"JOINTS_0\":" + std::to_string(j) + ",\"WEIGHTS_0\":" + std::to_string(w) +
                    "},\"indices\":" + std::to_string(i) + ",\"material\":0}]}]");
}

std::string CubeGltf()
{
    std::vector<float> pos, uv;
    std::vector<uint16_t> index;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const uint16_t first = uint16_t(pos.size() / 3);
            for (int c = 0; c < 4; ++c) {
                float v[3];
                v[axis] = side ? 1.0f : -1.0f;
                v[(axis + 1) % 3] = c & 1 ? 1.0f : -1.0f;
                v[(axis + 2) % 3] = c & 2 ? 1.0f : -1.0f;
                pos.insert(pos.end(), {v[0], v[1], v[2]});
                uv.insert(uv.end(), {c & 1 ? 1.0f : 0.0f, c & 2 ? 1.0f : 0.0f});
            }
            if (side) index.insert(index.end(), {first, uint16_t(first + 1), uint16_t(first + 3), first, uint16_t(first + 3), uint16_t(first + 2)});
            else index.insert(index.end(), {first, uint16_t(first + 3), uint16_t(first + 1), first, uint16_t(first + 2), uint16_t(first + 3)});
        }
    GltfBuffer buf;
    const int p = buf.Add(pos, 5126, "VEC3", 24, MinMax(pos));
    const int t = buf.Add(uv, 5126, "VEC2", 24);
    const int i = buf.Add(index, 5123, "SCALAR", index.size());
    return buf.Json("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                    "\"materials\":[{\"name\":\"Crate\"}],"
                    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                    ",\"TEXCOORD_0\":" + std::to_string(t) + "},\"indices\":" + std::to_string(i) + ",\"material\":0}]}]");
}

class MdlPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("mdlpack_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        qv_Model_FreeAll();
        fs::remove_all(dir);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    int Pack(const char* source, const char* out, const std::string& options = "")
    {
        const std::string command = std::string(MDLPACK_PATH) + " " + (dir / source).string() + " " +
                                    (dir / out).string() + " " + options + " 2>" + (dir / "err.txt").string();
        return std::system(command.c_str());
    }
    QV::Model* Load(const char* out)
    {
        std::ifstream in(dir / out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return qv_Model_ReadMDL(fs::path(out).stem().c_str(), bytes.data(), bytes.size(), 1);
    }
    fs::path dir;
    std::vector<uint8_t> bytes;
};

TEST_F(MdlPack, ObjCardComesIntoTheEngineSpace)
{
    Write("card.mtl", "newmtl CardFace\nnewmtl CardBack\n");
    Write("card.obj", "mtllib card.mtl\nv 0 0 0\nv 1 0 0.5\nv 0 1 0\nvt 0 0\nvt 1 0.25\nvt 0 0.75\nvn 0 0 1\n"
                      "usemtl CardFace\nf 1/1/1 2/2/1 3/3/1\nusemtl CardBack\nf 1/1/1 3/3/1 2/2/1\n");
    ASSERT_EQ(Pack("card.obj", "card.MDL", "--library 'Cards\\Table'"), 0);
    QV::Model* m = Load("card.MDL");
    ASSERT_TRUE(m && m->prep && m->name);
    EXPECT_STREQ(m->name, "card");
    ASSERT_EQ(m->prep->groupCount(), 2);
    ASSERT_EQ(m->prep->vertexCount, 6);
    // material and library names, each group's in group order
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_NE(file.find("CardFace"), std::string::npos);
    EXPECT_NE(file.find("CardBack"), std::string::npos);
    EXPECT_NE(file.find("Cards\\Table"), std::string::npos);
    // z flipped, v flipped, and the first triangle wound the other way: its corners, read in
    // order, turn clockwise seen from -z, the engine's front for a face towards -z
    bool sawFlippedZ = false, sawV = false;
    for (int v = 0; v < m->prep->vertexCount; ++v) {
        qvModelVertexWords w;
        qv_Model_GetVertex(m, v, w);
        if (w.position.x == 1) {
            sawFlippedZ = w.position.z == -0.5f;
            sawV = w.uv[1] == 0.75f;
        }
        if (w.position.y == 1) {
            EXPECT_FLOAT_EQ(w.uv[1], 0.25f);
        }
    }
    EXPECT_TRUE(sawFlippedZ);
    EXPECT_TRUE(sawV);
    const qvModelTriangle& t = m->prep->triangles[0];
    qvModelVertexWords a, b, c;
    qv_Model_GetVertex(m, t.v[0], a);
    qv_Model_GetVertex(m, t.v[1], b);
    qv_Model_GetVertex(m, t.v[2], c);
    const float crossZ = (b.position.x - a.position.x) * (c.position.y - a.position.y) -
                         (b.position.y - a.position.y) * (c.position.x - a.position.x);
    const bool face = a.normal.z < 0;
    EXPECT_EQ(crossZ < 0, face) << "winding against normal";
}

TEST_F(MdlPack, GltfCubeInBothCodingsWithAndWithoutGeometry)
{
    Write("cube.gltf", CubeGltf());
    ASSERT_EQ(Pack("cube.gltf", "plain.MDL"), 0);
    ASSERT_EQ(Pack("cube.gltf", "compact.MDL", "--compact --geometry"), 0);
    QV::Model* plain = Load("plain.MDL");
    const size_t plainSize = bytes.size();
    ASSERT_TRUE(plain && plain->prep);
    EXPECT_EQ(bytes[8] & 0x41, 0);
    QV::Model* compact = Load("compact.MDL");
    ASSERT_TRUE(compact && compact->prep);
    EXPECT_EQ(bytes[8] & 0x41, 0x41);
    EXPECT_EQ(plain->prep->vertexCount, 24);
    EXPECT_EQ(plain->prep->triangleCount(), 12);
    EXPECT_EQ(compact->prep->vertexCount, 24);
    EXPECT_NEAR(plain->boxMin.x, -1.0f, 0.002f); // the compile pads its box
    EXPECT_NEAR(plain->boxMax.z, 1.0f, 0.002f);
    for (int v = 0; v < 24; ++v) {
        qvModelVertexWords a, b;
        qv_Model_GetVertex(plain, v, a);
        qv_Model_GetVertex(compact, v, b);
        EXPECT_NEAR(a.position.y, b.position.y, 2.0f / 65534);
        EXPECT_NEAR(a.uv[0], b.uv[0], 1.0f / 65534);
    }
    (void)plainSize;
    EXPECT_NE(Pack("missing.gltf", "x.MDL"), 0);
}

TEST_F(MdlPack, GltfSkinKeepsBonesBindPoseAndWeights)
{
    Write("bar.gltf", BarGltf());
    ASSERT_EQ(Pack("bar.gltf", "bar.MDL"), 0) << std::ifstream(dir / "err.txt").rdbuf();
    QV::Model* m = Load("bar.MDL");
    ASSERT_TRUE(m && m->prep && m->prep->skin) << qv_GetLastError();
    const qvModelSkin& skin = *m->prep->skin;
    ASSERT_EQ(skin.boneCount, 2);
    EXPECT_STREQ(skin.BoneName(0), "Root");
    EXPECT_STREQ(skin.BoneName(1), "Tip");
    EXPECT_EQ(skin.BoneRecord(1)[0], 0);
    EXPECT_EQ(skin.BoneRecord(0)[1], 1);
    EXPECT_EQ(skin.rootBone, 0);
    EXPECT_EQ(skin.maxInfluences, 2);
    EXPECT_NEAR(skin.bindPose[8 + 4], 1.0f, 1e-6f); // Tip's bind position
    EXPECT_NEAR(skin.bindPose[8 + 3], 1.0f, 1e-6f); // no rotation
    EXPECT_NEAR(skin.boneOffset[1].x, 1.0f, 1e-6f);
    ASSERT_EQ(size_t(m->prep->vertexCount), skin.vertexInfluences.size());
    for (int v = 0; v < m->prep->vertexCount; ++v) {
        qvModelVertexWords w;
        qv_Model_GetVertex(m, v, w);
        float tip = 0;
        const qvSkinInfluenceRun& run = skin.vertexInfluences[size_t(v)];
        for (int k = 0; k < run.count; ++k)
            if (skin.influenceBone[size_t(run.first + k)] == 1) tip += skin.influenceWeight[size_t(run.first + k)];
        EXPECT_NEAR(tip, w.position.x * 0.5f, 1e-6f) << "vertex " << v;
    }
}

} // namespace
