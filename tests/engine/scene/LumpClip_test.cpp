// Model clip files: what our tool writes loads back whole; every short, long or damaged file is
// refused with its reason and nothing made; a loaded clip poses the lumps it names at a time,
// blending between frames and wrapping times into its length.
#include "engine/scene/LumpClip.h"

#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Two tracks of three frames at 2 a second (one second long): "arm" moves along x and turns
// about z, "hand" stays put.
qvLumpClip TwoTracks()
{
    qvLumpClip clip;
    clip.frameCount = 3;
    clip.frameRate = 2;
    qvLumpClipTrack arm{"arm", {}}, hand{"hand", {}};
    for (int f = 0; f < 3; ++f) {
        qvLumpClipKey key{qvV3{float(f), 0, 0}, {}};
        qv_Quat_FromAxisAngle(qvV3{0, 0, 1}, 45.0f * float(f), key.rotation);
        arm.keys.push_back(key);
        hand.keys.push_back({qvV3{0, 1, 0}, qv_Quat_Identity()});
    }
    clip.tracks = {arm, hand};
    return clip;
}

void PutFloat(std::vector<uint8_t>& bytes, size_t at, float f)
{
    std::memcpy(bytes.data() + at, &f, 4); // the file is little-endian, as this machine
}

TEST(LumpClipFile, WhatIsWrittenLoadsBackAndOurFixtureLoads)
{
    const std::vector<uint8_t> bytes = qv_LumpClip_Write(TwoTracks());
    EXPECT_EQ(bytes.size(), 16u + 2u * (16u + 3u * 28u));
    std::string error;
    qvLumpClip* clip = qv_LumpClip_Read(bytes.data(), bytes.size(), error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->frameCount, 3u);
    EXPECT_FLOAT_EQ(clip->frameRate, 2.0f);
    EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
    ASSERT_EQ(clip->tracks.size(), 2u);
    EXPECT_EQ(clip->tracks[0].name, "arm");
    EXPECT_EQ(clip->tracks[1].name, "hand");
    EXPECT_FLOAT_EQ(clip->tracks[0].keys[2].position.x, 2.0f);
    EXPECT_NEAR(clip->tracks[0].keys[2].rotation.z, std::sin(45.0f * 0.017453292f), 1e-6f);
    qv_LumpClip_Release(clip);

    // The clip the menu tests play, made by tools/clippack from card_tilt.txt beside it.
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/clips/card_tilt.clip", std::ios::binary);
    const std::vector<uint8_t> fixture{std::istreambuf_iterator<char>(in), {}};
    clip = qv_LumpClip_Read(fixture.data(), fixture.size(), error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->frameCount, 5u);
    EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
    ASSERT_EQ(clip->tracks.size(), 1u);
    EXPECT_EQ(clip->tracks[0].name, "card face");
    qv_LumpClip_Release(clip);
}

#ifdef CLIPPACK_PATH
// The committed test clip is what our tool makes of its source today, and the tool refuses a
// source whose tracks differ in length.
TEST(LumpClipFile, OurToolMakesTheCommittedClipFromItsSource)
{
    const std::string folder = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/clips/";
    const std::string out = ::testing::TempDir() + "card_tilt_" + std::to_string(getpid()) + ".clip";
    ASSERT_EQ(std::system((std::string(CLIPPACK_PATH) + " " + folder + "card_tilt.txt " + out + " > /dev/null").c_str()), 0);
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
    };
    EXPECT_EQ(bytes(out), bytes(folder + "card_tilt.clip"));
    std::remove(out.c_str());

    const std::string source = ::testing::TempDir() + "uneven_" + std::to_string(getpid()) + ".txt";
    std::ofstream(source) << "rate 2\ntrack a\nkey 0 0 0 0 0 0 1\nkey 0 0 0 0 0 0 1\ntrack b\nkey 0 0 0 0 0 0 1\n";
    EXPECT_NE(std::system((std::string(CLIPPACK_PATH) + " " + source + " " + out + " 2> /dev/null").c_str()), 0);
    EXPECT_FALSE(std::ifstream(out).good());
    std::remove(source.c_str());
}
#endif

TEST(LumpClipFile, DamagedFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = qv_LumpClip_Write(TwoTracks());
    const size_t firstKey = 16 + 16; // the first track's first key
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "shorter than its 16-byte header"},
        {"half a header", [](std::vector<uint8_t>& b) { b.resize(9); }, "shorter than its 16-byte header"},
        {"header alone", [](std::vector<uint8_t>& b) { b.resize(16); }, "truncated: 16 of"},
        {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }, "truncated"},
        {"a byte after the end", [](std::vector<uint8_t>& b) { b.push_back(0); }, "1 bytes after the last track"},
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a clip file"},
        {"version 2", [](std::vector<uint8_t>& b) { b[4] = 2; }, "version 2"},
        {"no tracks", [](std::vector<uint8_t>& b) { b[6] = b[7] = 0; }, "track count 0"},
        {"too many tracks", [](std::vector<uint8_t>& b) { b[6] = 0xFF, b[7] = 0xFF; }, "track count 65535"},
        {"no frames", [](std::vector<uint8_t>& b) { std::memset(b.data() + 8, 0, 4); }, "frame count 0"},
        {"frames past the file", [](std::vector<uint8_t>& b) { b[9] = 1; }, "truncated"},
        {"a count the size would overflow", [](std::vector<uint8_t>& b) { std::memset(b.data() + 8, 0xFF, 4); }, "frame count 4294967295"},
        {"counts too large for any clip", [](std::vector<uint8_t>& b) { b[6] = 0, b[7] = 1, std::memset(b.data() + 8, 0, 4), b[10] = 1; }, "over the 64 MiB"},
        {"rate 0", [](std::vector<uint8_t>& b) { PutFloat(b, 12, 0.0f); }, "frame rate"},
        {"a negative rate", [](std::vector<uint8_t>& b) { PutFloat(b, 12, -2.0f); }, "frame rate"},
        {"rate NaN", [](std::vector<uint8_t>& b) { PutFloat(b, 12, std::numeric_limits<float>::quiet_NaN()); }, "frame rate"},
        {"rate infinite", [](std::vector<uint8_t>& b) { PutFloat(b, 12, std::numeric_limits<float>::infinity()); }, "frame rate"},
        {"an empty name", [](std::vector<uint8_t>& b) { std::memset(b.data() + 16, 0, 3); }, "track 1 has no name"},
        {"bytes after a name's end", [](std::vector<uint8_t>& b) { b[16 + 10] = 'x'; }, "not padded with zeros"},
        {"a control character in a name", [](std::vector<uint8_t>& b) { b[17] = 0x07; }, "not printable"},
        {"a NaN position", [](std::vector<uint8_t>& b) { PutFloat(b, 32, std::numeric_limits<float>::quiet_NaN()); }, "frame 1: a value out of range"},
        {"a far position", [](std::vector<uint8_t>& b) { PutFloat(b, 32 + 4, 1.0e9f); }, "a value out of range"},
        {"a zero rotation", [](std::vector<uint8_t>& b) { std::memset(b.data() + 32 + 12, 0, 16); }, "frame 1: a rotation of zero length"},
    };
    static_assert(firstKey == 32);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::string error;
        qvLumpClip* clip = qv_LumpClip_Read(bytes.data(), bytes.size(), error);
        EXPECT_EQ(clip, nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        qv_LumpClip_Release(clip);
    }
    // Every cut of the good file is refused, and any one byte changed either loads a whole clip
    // or is refused: nothing is read past the bytes given.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        std::string error;
        EXPECT_EQ(qv_LumpClip_Read(bytes.data(), bytes.size(), error), nullptr) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] = value;
            std::string error;
            qvLumpClip* clip = qv_LumpClip_Read(bytes.data(), bytes.size(), error);
            if (clip) EXPECT_EQ(clip->tracks.size() * (16 + clip->frameCount * 28) + 16, bytes.size()) << at;
            else EXPECT_FALSE(error.empty()) << at;
            qv_LumpClip_Release(clip);
        }
    std::string error;
    EXPECT_EQ(qv_LumpClip_Read(nullptr, 100, error), nullptr);
    EXPECT_EQ(qv_LumpClip_Load("no/such/clip.clip"), nullptr);
}

TEST(LumpClipPose, TheNamedLumpsTakeTheBlendOfTheFramesAroundTheTime)
{
    const std::vector<uint8_t> bytes = qv_LumpClip_Write(TwoTracks());
    std::string error;
    qvLumpClip* clip = qv_LumpClip_Read(bytes.data(), bytes.size(), error);
    ASSERT_NE(clip, nullptr);
    QV::Lump* root = qv_Lump_New("body");
    QV::Lump* arm = qv_Lump_New("arm");
    qv_Lump_Attach(arm, root);

    QV::Lump* elsewhere = qv_Lump_New("elsewhere");
    EXPECT_FALSE(qv_LumpClip_Attach(elsewhere, clip)); // no lump of either name
    EXPECT_TRUE(qv_LumpClip_Attach(root, clip));       // "arm" found, "hand" is not there

    struct Case {
        float seconds, used, x, degrees;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.25f, 0.25f, 0.5f, 22.5f}, // half-way between the first two frames
        {0.5f, 0.5f, 1.0f, 45.0f},   // on the second frame
        {0.75f, 0.75f, 1.5f, 67.5f},
        {1.25f, 0.25f, 0.5f, 22.5f},  // past the end: wrapped
        {-0.25f, 0.75f, 1.5f, 67.5f}, // before the start: wrapped
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(qv_LumpClip_Pose(root, clip, c.seconds), c.used, 1e-5f) << c.seconds;
        EXPECT_NEAR(arm->matrix.P.x, c.x, 1e-5f) << c.seconds;
        const float r = c.degrees * 0.017453292f;
        EXPECT_NEAR(arm->matrix.X.x, std::cos(r), 1e-5f) << c.seconds;
        EXPECT_NEAR(arm->matrix.X.y, std::sin(r), 1e-5f) << c.seconds;
        EXPECT_NEAR(arm->matrix.Z.z, 1.0f, 1e-5f) << c.seconds;
    }
    // A root the clip was not attached to is looked up first.
    QV::Lump* other = qv_Lump_New("arm");
    EXPECT_NEAR(qv_LumpClip_Pose(other, clip, 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(other->matrix.P.x, 1.0f, 1e-5f);
    EXPECT_EQ(clip->attachedTo, other);

    // A clip of one frame holds it at every time.
    qvLumpClip still = TwoTracks();
    still.frameCount = 1;
    for (auto& t : still.tracks) t.keys.resize(1);
    const std::vector<uint8_t> one = qv_LumpClip_Write(still);
    qvLumpClip* held = qv_LumpClip_Read(one.data(), one.size(), error);
    ASSERT_NE(held, nullptr) << error;
    EXPECT_FLOAT_EQ(held->Length(), 0.0f);
    EXPECT_FLOAT_EQ(qv_LumpClip_Pose(root, held, 3.0f), 0.0f);
    EXPECT_NEAR(arm->matrix.P.x, 0.0f, 1e-6f);

    qv_LumpClip_Release(held);
    qv_LumpClip_Release(clip);
    qv_Lump_Destroy(other);
    qv_Lump_Destroy(elsewhere);
    qv_Lump_Destroy(root);
}

} // namespace
