// The "frontend" object's brand archive test on our own signed test archive and on truncated and
// mutated copies, the achievement table, and the achievement texts' fallback.
#include "game/frontend/TextCallBacks.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Wad.h"
#include "engine/system/Console.h"

#include "tests/engine/data/WadTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace WadTestKit;

// Each test begins and ends with a reset file system, so a mount left by one test cannot satisfy a
// check in the next.
class BrandWad : public ::testing::Test {
protected:
    void SetUp() override { qv_FileSystem_Reset(); }
    void TearDown() override
    {
        // The archive is unmounted before its file is deleted. GoogleTest also runs TearDown after
        // a failed assertion, so a test that stops early still leaves no mount behind.
        qv_FileSystem_UnmountWad("BRAND_TEST");
        for (const std::string& p : paths) std::remove(p.c_str());
        qv_FileSystem_Reset();
    }
    // The path is remembered before it is returned, so a test can pass the result straight on and
    // TearDown still deletes the file.
    std::string Write(const std::string& stem, const std::vector<uint8_t>& bytes)
    {
        paths.push_back(WriteTempFile(stem, bytes));
        return paths.back();
    }
    // The SOURCE name in the header is the one the tests later ask IsWadMounted about and unmount,
    // so the two must stay the same.
    std::vector<uint8_t> Archive()
    {
        return Pack({{"Content\\text_permanent\\brand_text.xml",
                      Bytes("<TextTable language=\"en\"><Text key=\"BRAND\">Ours</Text></TextTable>")}},
                    QV_WAD_VERSION, "<WAD_HEADER><ENTRY SOURCE=\"BRAND_TEST\" ALIAS=\"#DATA\" ORDER=\"90\"/></WAD_HEADER>");
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it covers both packing
    // and mounting.
    UseTestKey key{0};
    std::vector<std::string> paths;
};

TEST_F(BrandWad, OurArchiveMountsAndDamagedOnesAreRefused)
{
    const std::vector<uint8_t> good = Archive();
    std::string why;
    EXPECT_TRUE(TestBrandWad(Write("brand_good", good), why)) << why;
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("BRAND_TEST"));
    // Without this unmount the good archive would still be mounted, and the check after each
    // damaged copy would fail.
    qv_FileSystem_UnmountWad("BRAND_TEST");

    // The size is read at byte 8 and the header text starts at byte 12. Half a header is therefore
    // 12 + headerSize / 2 bytes, and eleven bytes end one short of the text.
    const uint32_t headerSize = Get32(good, 8);
    struct Case {
        const char* name;
        // The bytes come in by value, so each case damages its own copy and the good archive stays
        // as it was for the next.
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }, "shorter"},
        {"eleven bytes", [](std::vector<uint8_t> b) { b.resize(11); return b; }, "shorter"},
        {"half a header", [&](std::vector<uint8_t> b) { b.resize(12 + headerSize / 2); return b; }, "past the end"},
        {"header size too large", [](std::vector<uint8_t> b) { Put32(b, 8, 0xFFFFFFF0u); return b; }, "past the end"},
        {"a member byte changed", [](std::vector<uint8_t> b) { b[b.size() / 2] ^= 0x5A; return b; }, "refused"},
        {"no signature", [](std::vector<uint8_t> b) { b.resize(b.size() - 600); return b; }, "refused"},
        {"header not XML", [&](std::vector<uint8_t> b) { b[12] = '{'; return b; }, ""},
    };
    for (const Case& c : cases) {
        // Cleared so that a reason left by the previous case cannot match this one.
        why.clear();
        EXPECT_FALSE(TestBrandWad(Write("brand_bad", c.damage(good)), why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_FALSE(qv_FileSystem_IsWadMounted("BRAND_TEST")) << c.name;
    }
    EXPECT_FALSE(TestBrandWad("/nonexistent/brand.wad", why));
    // An older archive lists nothing to mount and is still sound.
    EXPECT_TRUE(TestBrandWad(Write("brand_old", Pack({{"A.TXT", Bytes("a")}}, 513)), why)) << why;
}

TEST(Achievements, TheTableAndItsTexts)
{
    // Each case is an index, the packs and whether it exists. Index 31 is absent with 0 packs and
    // present with 1, while 39 stays absent even with 5.
    const std::tuple<int32_t, int32_t, bool> cases[] = {{0, 0, false}, {1, 0, true}, {30, 0, true}, {31, 0, false}, {31, 1, true}, {38, 2, true}, {39, 5, false}, {-1, 1, false}};
    for (const auto& [index, packs, exists] : cases) EXPECT_EQ(AchievementExistsByIndex(index, packs), exists) << index << " " << packs;
    for (int32_t row = 1; row <= 38; ++row) EXPECT_NE(AchievementIdOfRow(row), -1) << row;
    // Rows 0 and 39 lie just outside 1 to 38, so both ask for a text that has no row.
    EXPECT_EQ(AchievementText("ACHIEVEMENT_NAME_", 0), L"ERROR");
    EXPECT_EQ(AchievementText("ACHIEVEMENT_DESC_", 39), L"ERROR");
}

} // namespace
