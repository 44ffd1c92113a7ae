// Animation files: the three rotation codings with their x, z, y, w order, the header without a
// flags word before version 0x101, the offsets blocks, and files that do not hold what their
// header says.
#include "MdlSources.h"
#include "engine/data/FileSystem.h"
#include "engine/scene/AnimFile.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Tests the animation reader on files built in memory and on files written by the anmpack tool.
// Bytes appends values low byte first and returns itself, so a file is written as one chain; Anim
// uses it to lay out a complete two-frame file, with the rotation coding left to the caller. The
// tests pass those bytes, or damaged copies, to qv_SkeletalAnim_Read. The AnimPack tests run the
// tool through the shell in a directory of their own and read its output back with the same
// function, so they cover writer and reader together.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& name(const char* s)
    {
        // The field takes 32 bytes whatever the name: shorter names are padded with zeros, and one
        // of 32 characters or more would fill it without a terminator.
        for (size_t i = 0; i < 32; ++i) u8(i < std::strlen(s) ? uint8_t(s[i]) : 0);
        return *this;
    }
};

// Two frames of one bone "Hip"; each rotation written by put, then the offsets bytes.
template <class Put>
std::vector<uint8_t> Anim(int16_t version, uint16_t flags, Put put, int offsets = 0)
{
    Bytes f;
    f.u16(uint16_t(version));
    // Without the flags word everything after the version moves down by two bytes. With it the
    // frame count lies at offset 6, the bone count at 10, the name at 14 and the first frame at
    // 46, which the damage test relies on.
    if (version >= 0x101) f.u16(flags);
    f.u16(30).u32(2).u32(1).name("Hip");
    for (int frame = 0; frame < 2; ++frame) {
        f.f32(float(frame)).f32(0).f32(0);
        put(f);
    }
    for (int i = 0; i < offsets; ++i) f.f32(float(i + 1)).f32(0).f32(0);
    return f.b;
}

TEST(AnimFile, RotationCodingsAndTheirOrder)
{
    // stored x, z, y, w: the second stored value is z
    auto floats = [](Bytes& f) { f.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.9f); };
    // The expected values fit (v - 127) / 127 here and (v - 32767) / 32767 for the words below:
    // 127 gives 0, 254 gives 1 and 65534 gives 1.
    auto bytes = [](Bytes& f) { f.u8(127).u8(127).u8(127).u8(254); };
    auto words = [](Bytes& f) { f.u16(32767).u16(65534).u16(32767).u16(32767); };
    auto a = qv_SkeletalAnim_Read(Anim(256, 0, floats).data(), Anim(256, 0, floats).size(), "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frameRate, 30); // at offset 2 without the flags word
    EXPECT_EQ(a->flags, 0);
    EXPECT_EQ(a->Rotation(1, 0).x, 0.1f);
    EXPECT_EQ(a->Rotation(1, 0).z, 0.2f);
    EXPECT_EQ(a->Rotation(1, 0).y, 0.3f);
    EXPECT_EQ(a->rootPositions[1].x, 1.0f);
    EXPECT_EQ(a->boneNames[0], "Hip");
    const auto fileB = Anim(0x101, 0x1, bytes);
    auto b = qv_SkeletalAnim_Read(fileB.data(), fileB.size(), "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Rotation(0, 0).x, 0.0f);
    EXPECT_EQ(b->Rotation(0, 0).y, 0.0f);
    EXPECT_EQ(b->Rotation(0, 0).z, 0.0f);
    EXPECT_EQ(b->Rotation(0, 0).w, 1.0f);
    const auto fileC = Anim(0x101, 0x2, words);
    auto c = qv_SkeletalAnim_Read(fileC.data(), fileC.size(), "c");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->Rotation(0, 0).z, 1.0f, 1e-4f); // the second stored word is z
    EXPECT_NEAR(c->Rotation(0, 0).x, 0.0f, 1e-4f);
}

TEST(AnimFile, OffsetsBlocks)
{
    auto floats = [](Bytes& f) { f.f32(0).f32(0).f32(0).f32(1); };
    // Flag 0x4 stores one offset for each bone, 0x8 one for each bone in each frame, so this file
    // of one bone and two frames holds 1 or 2. With both flags set the reader takes the single
    // block.
    struct Case {
        uint16_t flags;
        int stored, kept;
    } cases[] = {{0x4, 1, 1}, {0x8, 2, 2}, {0x4 | 0x8, 1, 1}, {0, 0, 0}};
    for (const Case& k : cases) {
        const auto file = Anim(0x101, k.flags, floats, k.stored);
        auto a = qv_SkeletalAnim_Read(file.data(), file.size(), "o");
        ASSERT_TRUE(a) << k.flags;
        EXPECT_EQ(a->offsets.size(), size_t(k.kept)) << k.flags;
    }
}

TEST(AnimFile, DamagedAndMissingFiles)
{
    const auto log = std::filesystem::temp_directory_path() / ("anm_log_" + std::to_string(getpid()) + ".txt");
    ASSERT_TRUE(qv_ScriptLog_SetPath(log.string().c_str()));
    auto floats = [](Bytes& f) { f.f32(0).f32(0).f32(0).f32(1); };
    std::vector<uint8_t> whole = Anim(0x101, 0x4, floats, 1);
    std::vector<std::vector<uint8_t>> bad;
    // The whole file is 46 + 2 * 28 + 12 = 114 bytes, so this makes a file of each length from 0
    // to 113. All must be refused, including the one that lacks just its last byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) bad.emplace_back(whole.begin(), whole.begin() + long(cut));
    std::vector<uint8_t> huge = whole;
    huge[6] = huge[7] = huge[8] = 0xFF; // frameCount
    huge[9] = 0x7F;
    bad.push_back(huge);
    std::vector<uint8_t> product = whole; // frames x bones beyond any size
    for (int i = 6; i < 14; ++i) product[size_t(i)] = 0xFF;
    // Each count becomes 0x3FFFFFFF, still positive as a signed number, while their product is
    // close to 2 to the power 60 and does not fit 32 bits.
    product[9] = product[13] = 0x3F;
    bad.push_back(product);
    for (const auto& file : bad) EXPECT_EQ(qv_SkeletalAnim_Read(file.data(), file.size(), "Walk"), nullptr) << file.size();
    // A value that is no number, in each field that holds one (46: the first frame after the
    // header and the bone's name; 12 bytes of root position, 16 of rotation a frame).
    struct NotANumber {
        // Frame 1 starts at 46 + 28 = 74, so 74 + 12 + 8 is the third stored value of its
        // rotation, and 74 + 28 = 102 is the first offset.
        size_t at;
        float value;
        const char* line;
    } values[] = {
        {46 + 4, std::nanf(""), "Run: frame 0: the root position is not a finite number"},
        {74 + 12 + 8, INFINITY, "Run: frame 1 bone Hip: the rotation is not a finite number"},
        {102, -INFINITY, "Run: frame 0 bone Hip: the offset is not a finite number"},
    };
    for (const NotANumber& v : values) {
        std::vector<uint8_t> file = whole;
        std::memcpy(file.data() + v.at, &v.value, 4);
        EXPECT_EQ(qv_SkeletalAnim_Read(file.data(), file.size(), "Run"), nullptr) << v.line;
    }
    qv_Log_FlushAll();
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Couldn't load Walk"), std::string::npos);
    for (const NotANumber& v : values) EXPECT_NE(text.find(v.line), std::string::npos) << v.line;
    EXPECT_EQ(qv_SkeletalAnim_Load("No\\Such\\Walk"), nullptr); // silently
    qv_ScriptLog_Close();
    std::filesystem::remove(log);
}

// anmpack on a key list written here, in every coding, read back through the file reader.
TEST(AnimPack, KeyListsRoundTripInEveryCoding)
{
    const auto dir = std::filesystem::temp_directory_path() / ("anmpack_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The list writes rotations as x y z w, unlike the file's x, z, y, w. Tip's second key is a
    // quarter turn about z, so a swap of y and z shows up in the checks on both.
    std::ofstream(dir / "keys.xml") << "<Animation rate=\"30\" bones=\"Root Tip\">\n"
                                       "<Frame root=\"0 0 0\" rotations=\"0 0 0 1  0 0 0 1\"/>\n"
                                       "<Frame root=\"1 0 0\" rotations=\"0 0 0 1  0 0 0.70710677 0.70710677\"/>\n"
                                       "<Offsets values=\"0 0 0  1 0 0\"/>\n</Animation>\n";
    // A tolerance of 0 asks for the exact float, which --old gives even when bytes are requested;
    // version 0x100 has no flags word to announce another coding. A byte step is 1/127, about
    // 0.008, and a word step 1/32767, so both stay inside 0.01 and 1e-4.
    struct Case {
        const char* options;
        uint16_t flags;
        float tolerance;
        size_t offsets;
    } cases[] = {{"", 0, 0, 0},
                 {"--rotations bytes --offsets bone", 0x5, 0.01f, 2},
                 {"--rotations u16", 0x2, 1e-4f, 0},
                 {"--old --rotations bytes", 0, 0, 0}};
    for (const Case& c : cases) {
        const std::string command = std::string(ANMPACK_PATH) + " " + (dir / "keys.xml").string() + " " +
                                    (dir / "out.ANM").string() + " " + c.options;
        ASSERT_EQ(std::system(command.c_str()), 0) << c.options;
        std::ifstream in(dir / "out.ANM", std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(file.size(), 2u);
        EXPECT_EQ(file[0] | file[1] << 8, std::strstr(c.options, "--old") ? 0x100 : 0x101) << c.options;
        auto a = qv_SkeletalAnim_Read(file.data(), file.size(), "keys");
        ASSERT_TRUE(a) << c.options;
        EXPECT_EQ(a->flags, c.flags) << c.options;
        EXPECT_EQ(a->frameCount, 2);
        EXPECT_EQ(a->boneNames[1], "Tip");
        EXPECT_EQ(a->rootPositions[1].x, 1.0f);
        EXPECT_NEAR(a->Rotation(1, 1).z, 0.70710677f, c.tolerance) << c.options;
        EXPECT_NEAR(a->Rotation(1, 1).y, 0.0f, c.tolerance) << c.options;
        EXPECT_EQ(a->offsets.size(), c.offsets) << c.options;
    }
    // The root has two numbers where three are needed, so the tool must end with a non-zero
    // status.
    std::ofstream(dir / "bad.xml") << "<Animation rate=\"30\" bones=\"A\"><Frame root=\"0 0\" rotations=\"0 0 0 1\"/></Animation>";
    const std::string bad = std::string(ANMPACK_PATH) + " " + (dir / "bad.xml").string() + " " + (dir / "x.ANM").string() + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    std::filesystem::remove_all(dir);
}

// anmpack on the bar's glTF channel: Tip turning 90 degrees over a second, sampled at 30 frames
// a second (31 frames, ends included), rotations in the model's space, Root's position per frame.
TEST(AnimPack, GltfChannelsAreSampledIntoFrames)
{
    const auto dir = std::filesystem::temp_directory_path() / ("anmpack_gltf_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bar.gltf") << BarGltf(true);
    std::ofstream(dir / "still.gltf") << BarGltf(false);
    // Frame f at rate r lies at f / r seconds, when Tip has turned 90 * f / r degrees: 15 / 30 and
    // 5 / 10 both give 45. One second takes rate + 1 frames, so rate 10 gives 11, and offsets per
    // frame number 31 * 2 bones = 62.
    struct Case {
        const char* options;
        int frames;
        int tipFrame;
        float degrees;
        size_t offsets;
    } cases[] = {{"", 31, 15, 45, 0},
                 {"--rate 10 --offsets bone", 11, 5, 45, 2},
                 {"--offsets frame --animation Bend", 31, 30, 90, 62},
                 {"--rotations u16", 31, 10, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string command = std::string(ANMPACK_PATH) + " " + (dir / "bar.gltf").string() + " " +
                                    (dir / "bar.ANM").string() + " " + c.options;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dir / "bar.ANM", std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto a = qv_SkeletalAnim_Read(file.data(), file.size(), "bar");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->frameCount, c.frames);
        ASSERT_EQ(a->boneCount, 2);
        EXPECT_EQ(a->boneNames[0], "Root");
        EXPECT_EQ(a->boneNames[1], "Tip");
        const qvQuat tip = a->Rotation(c.tipFrame, 1), root = a->Rotation(c.tipFrame, 0);
        // For a turn about z alone the angle is 2 * atan2(z, w); 57.29578 converts it to degrees,
        // and the absolute value accepts either direction. The x and y checks below confirm the
        // axis.
        EXPECT_NEAR(std::fabs(2 * std::atan2(tip.z, tip.w) * 57.29578f), c.degrees, 1e-2f);
        EXPECT_NEAR(tip.x, 0, 1e-4f);
        EXPECT_NEAR(tip.y, 0, 1e-4f);
        EXPECT_NEAR(std::fabs(root.w), 1, 1e-4f);
        EXPECT_NEAR(a->rootPositions[size_t(c.tipFrame)].x, 0, 1e-6f);
        ASSERT_EQ(a->offsets.size(), c.offsets);
        if (c.offsets) {
            EXPECT_NEAR(a->offsets[1].x, 1, 1e-6f); // Tip rests one unit from Root
        }
    }
    // The error output goes into a file so that the test can check the reason given and not just
    // the exit status.
    const std::string still = std::string(ANMPACK_PATH) + " " + (dir / "still.gltf").string() + " " +
                              (dir / "x.ANM").string() + " 2>" + (dir / "err.txt").string();
    EXPECT_NE(std::system(still.c_str()), 0);
    std::ifstream err(dir / "err.txt");
    const std::string why((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(why.find("no animation"), std::string::npos) << why;
    std::filesystem::remove_all(dir);
}

} // namespace
