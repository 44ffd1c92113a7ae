// mdlpack on sources the test writes: an OBJ card (winding, z and v flipped into the engine's
// space, material names), a glTF cube with embedded buffers in every coding, and a glTF bar of
// two bones whose skin must arrive with its hierarchy, bind pose and weights. The tool runs as a
// separate program, as it does for the game's data.
#include "MdlSources.h"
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

TEST_F(MdlPack, GltfCubeInEveryCodingWithAndWithoutGeometry)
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
    // The default file keeps the streams as drawn; --records gives the same model as records.
    ASSERT_EQ(Pack("cube.gltf", "records.MDL", "--records"), 0);
    QV::Model* records = Load("records.MDL");
    ASSERT_TRUE(records && records->prep);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0x602);
    Load("plain.MDL");
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0x603);
    const qvModelData &a = *plain->prep, &b = *records->prep;
    EXPECT_EQ(a.vertexFormat, b.vertexFormat);
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    const size_t n = size_t(a.vertexCount);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(a.normals[k].size(), b.normals[k].size()) << "normal stream " << k;
        EXPECT_EQ(std::memcmp(a.normals[k].data(), b.normals[k].data(), 12 * a.normals[k].size()), 0) << "normal stream " << k;
    }
    ASSERT_EQ(a.normals[1].size(), n); // the tangent frame came with the file
    EXPECT_EQ(std::memcmp(a.positions[0].data(), b.positions[0].data(), 12 * n), 0);
    EXPECT_EQ(a.texCoords[0], b.texCoords[0]);
    EXPECT_EQ(std::memcmp(a.triangles.data(), b.triangles.data(), 16 * a.triangles.size()), 0);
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
