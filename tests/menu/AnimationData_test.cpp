// Animation data files: the tables, the compiled words, sections and curves, image strings,
// loading through the file layer, and images that are cut short or damaged.
#include "engine/data/FileSystem.h"
#include "menu/motion/AnimationData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QV::AnimationDataLoader;
using QV::LubeAnimationData;

// Writes images field by field, little-endian.
struct Image {
    std::vector<uint8_t> bytes;
    Image& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Image& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Image& F32(float f)
    {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Image& Text(const char* text)
    {
        U8(uint8_t(std::strlen(text) + 1));
        for (const char* c = text; *c; ++c) bytes.push_back(uint8_t(*c));
        return U8(0);
    }
    Image& Number(float f) { return U8(0).F32(f); }
    Image& Instruction(uint8_t code, uint8_t flags, uint8_t part) { return U8(code).U8(flags).U8(part); }
};

float WordFloat(uint32_t w)
{
    float f = 0;
    std::memcpy(&f, &w, 4);
    return f;
}

// A file of every table: two strings, one named part, two curves of one id, and sections 0, 1
// and 0 again.
Image Fixture()
{
    Image image;
    image.U32(1).U32(0).U8(2).Text("i:buttons\\ok").Text("title");
    image.U8(0x01).U8(1).Text("panel").U8(7);
    image.U8(0x99).U8(2);
    image.U8(5).U8(4).F32(0).F32(0).F32(0.25f).F32(0).F32(0.75f).F32(1).F32(1).F32(1);
    image.U8(5).U8(1).F32(0).F32(9);
    image.U8(0).Instruction(10, 1, 0).Number(3.0f).Instruction(100, 0, 0);
    image.U8(1).Instruction(11, 1, 2).Number(3.5f).Instruction(12, 1, 2).Number(300.0f);
    image.Instruction(13, 0x82, 3).Number(1.0f).Number(65.0f).Instruction(14, 0x82, 3).U8(0x81).Number(63.0f);
    image.Instruction(15, 1, 0).U8(0x80).Instruction(101, 0, 0);
    image.U8(0).Instruction(20, 0, 0).Instruction(102, 0, 0);
    return image;
}

TEST(AnimationData, TablesWordsAndSections)
{
    LubeAnimationData data;
    const Image image = Fixture();
    std::string why;
    ASSERT_TRUE(AnimationDataLoader::Parse(data, image.bytes.data(), image.bytes.size(), 2, "fixture", &why)) << why;
    EXPECT_EQ(data.FileId(), 2);
    EXPECT_STREQ(data.GetString(0), "animationTextures\\buttons\\ok");
    EXPECT_STREQ(data.GetString(1), "title");
    EXPECT_EQ(data.GetString(2), nullptr);
    EXPECT_EQ(data.FindPartId("panel"), 7);
    EXPECT_EQ(data.FindPartId("other"), -1);
    EXPECT_EQ(data.CurveCount(), 1u);

    // Section 0 was given twice: the second plays.
    const uint32_t* second = data.FindSection(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0] & 0xFF, 20u);
    EXPECT_EQ(second[1] & 0xFF, 102u);

    const uint32_t* s = data.FindSection(1);
    ASSERT_NE(s, nullptr);
    // 3.5 and 300 cannot be immediates: two words each.
    EXPECT_EQ(s[0], 11u | 2u << 8 | 1u << 16);
    EXPECT_EQ(s[1], 0u);
    EXPECT_EQ(WordFloat(s[2]), 3.5f);
    EXPECT_EQ(s[3], 12u | 2u << 8 | 1u << 16);
    EXPECT_EQ(s[4], 0u);
    EXPECT_EQ(WordFloat(s[5]), 300.0f);
    // A custom transition kind takes the file id; a built-in one stays.
    EXPECT_EQ(s[6], 13u | 3u << 8 | 0x82u << 16);
    EXPECT_EQ(WordFloat(s[8]), 1.0f);
    EXPECT_EQ(s[9], 0u);
    EXPECT_EQ(WordFloat(s[10]), 131137.0f);
    EXPECT_EQ(s[11], 14u | 3u << 8 | 0x82u << 16);
    EXPECT_EQ(s[12], 0x81u);
    EXPECT_EQ(WordFloat(s[14]), 63.0f);
    // A lone reference is an immediate (bits 5 and 6), its seven low bits kept.
    EXPECT_EQ(s[15], 15u | (0x20u | 0x40u | 1u) << 16 | 0u << 24);
    EXPECT_EQ(s[16] & 0xFF, 101u);

    // The first section's 3.0 became the immediate: no argument words.
    LubeAnimationData first;
    Image one;
    one.U32(1).U32(0).U8(0).U8(4).Instruction(10, 1, 0).Number(3.0f).Instruction(100, 0, 0);
    ASSERT_TRUE(AnimationDataLoader::Parse(first, one.bytes.data(), one.bytes.size(), 0, "one"));
    EXPECT_EQ(first.Words(), (std::vector<uint32_t>{10u | (0x40u | 1u) << 16 | 3u << 24, 100u}));
}

TEST(AnimationData, CurvesEvaluate)
{
    const QV::Bezier ease({{0, 0}, {0.25f, 0}, {0.75f, 1}, {1, 1}});
    struct Case {
        float x;
        float y;
    };
    const Case cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {1e30f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(ease.Evaluate(c.x), c.y, 1e-6f) << c.x;
    // Equal end keys and curves too short for a segment answer without dividing by zero.
    EXPECT_EQ(QV::Bezier({{1, 2}, {1, 3}, {1, 4}, {1, 5}}).Evaluate(1.0f), 5.0f);
    EXPECT_EQ(QV::Bezier({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}}).Evaluate(10.0f), 3.0f);
    EXPECT_EQ(QV::Bezier({{0, 4}}).Evaluate(0.5f), 4.0f);
    EXPECT_EQ(QV::Bezier({}).Evaluate(0.5f), 0.0f);
    // Two segments: the second is used past the first's end key.
    const QV::Bezier two({{0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {2, 0}, {2, 0}});
    EXPECT_NEAR(two.Evaluate(1.5f), 0.5f, 1e-6f);
}

TEST(AnimationData, SectionWithoutEndIsClosed)
{
    Image image;
    image.U32(1).U32(0).U8(0).U8(3).Instruction(10, 0, 0);
    LubeAnimationData data;
    ASSERT_TRUE(AnimationDataLoader::Parse(data, image.bytes.data(), image.bytes.size(), 0, "open"));
    EXPECT_EQ(data.Words(), (std::vector<uint32_t>{10u, 100u}));
}

// Every cut of the fixture and a thousand seeded bit flips: never a read past the image (the
// sanitizer build checks), and a cut inside a table or an instruction is refused with the
// record left empty.
TEST(AnimationData, DamagedImages)
{
    const Image image = Fixture();
    for (size_t cut = 0; cut < image.bytes.size(); ++cut) {
        std::vector<uint8_t> copy(image.bytes.begin(), image.bytes.begin() + long(cut));
        LubeAnimationData data;
        std::string why;
        const bool ok = AnimationDataLoader::Parse(data, copy.data(), copy.size(), 1, "cut", &why);
        if (!ok) {
            EXPECT_FALSE(why.empty()) << cut;
            EXPECT_TRUE(data.Words().empty()) << cut;
            EXPECT_EQ(data.StringCount(), 0u) << cut;
        }
        if (cut < 30) {
            EXPECT_FALSE(ok) << cut; // inside the header or the tables
        }
    }
    std::mt19937 random(47);
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> copy = image.bytes;
        const size_t bit = random() % (copy.size() * 8);
        copy[bit / 8] ^= uint8_t(1u << (bit % 8));
        LubeAnimationData data;
        if (AnimationDataLoader::Parse(data, copy.data(), copy.size(), 1, "flip")) {
            for (uint32_t section = 0; section < 256; ++section) {
                if (const uint32_t* start = data.FindSection(section)) {
                    EXPECT_GE(start, data.Words().data());
                    EXPECT_LT(start, data.Words().data() + data.Words().size());
                }
            }
        }
    }
}

TEST(AnimationData, LoadsThroughTheFileLayer)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("brannoc-anim-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const Image image = Fixture();
    std::ofstream(root / "fixture.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), long(image.bytes.size()));
    std::ofstream(root / "empty.BIN", std::ios::binary);
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0), 0);
    LubeAnimationData data;
    EXPECT_TRUE(AnimationDataLoader::Load("fixture", data, 3));
    EXPECT_EQ(data.Name(), "fixture");
    EXPECT_EQ(data.FileId(), 3);
    EXPECT_FALSE(AnimationDataLoader::Load("empty", data, 3));
    EXPECT_FALSE(AnimationDataLoader::Load("missing", data, 3));
    qv_FileSystem_UnmountFolder(root.string());
    fs::remove_all(root);
}

} // namespace
