/*
 * Checks the build stamp parser, the build text made from a stamp, and the helpers that find a
 * program's folder. The parser takes date and time in the form of the compiler's __DATE__ and
 * __TIME__ macros, and the formatter turns the stamp into one fixed line. On bad input or too
 * small a buffer the output is emptied and not left as it was.
 */
#include "engine/system/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TEST(BuildInfo, CompilerStampsAreRead)
{
    struct Case {
        const char* date;
        const char* time;
        bool ok;
        qvBuildStamp expected;
    };
    // __DATE__ pads a one-digit day with a space, so the day field is always two characters wide.
    // That is why "Jan  5" with two spaces is read and "Jan 5" with one is refused.
    const Case cases[] = {
        {"Jan  5 2024", "07:08:09", true, {2024, 1, 5, 7, 8, 9}},
        {"Dec 31 2099", "23:59:59", true, {2099, 12, 31, 23, 59, 59}},
        {"Sep 10 2031", "00:00:00", true, {2031, 9, 10, 0, 0, 0}},
        {"Foo 12 2024", "07:08:09", false, {}},
        {"Jan 5 2024", "07:08:09", false, {}},
        {"Jan 32 2024", "07:08:09", false, {}},
        {"Jan 12 2024", "7:08:09", false, {}},
        {"Jan 12 2024", "24:00:00", false, {}},
        {"Jan 12 20x4", "07:08:09", false, {}},
        {nullptr, "07:08:09", false, {}},
    };
    for (const Case& c : cases) {
        qvBuildStamp got;
        // A refused stamp must come back cleared, so this 77 may not survive in the failing rows.
        got.year = 77;
        EXPECT_EQ(qv_ParseBuildStamp(c.date, c.time, got), c.ok) << (c.date ? c.date : "null") << " " << c.time;
        EXPECT_EQ(got.year, c.expected.year);
        EXPECT_EQ(got.month, c.expected.month);
        EXPECT_EQ(got.day, c.expected.day);
        EXPECT_EQ(got.hour, c.expected.hour);
        EXPECT_EQ(got.minute, c.expected.minute);
        EXPECT_EQ(got.second, c.expected.second);
    }
}

TEST(BuildInfo, TheBuildTextHasTheFixedForm)
{
    char text[128];
    const qvBuildStamp stamp{2024, 1, 5, 7, 8, 9};
    const size_t length = qv_FormatBuildString(stamp, "Release", "Linux x86-64", text, sizeof text);
    EXPECT_STREQ(text, "Built on 2024-01-05 at 07:08.09 (Release) - Linux x86-64");
    EXPECT_EQ(length, std::string(text).size());
    char small[20];
    // A text that does not fit is dropped whole and not cut short: the length is 0 and the buffer
    // holds an empty string.
    EXPECT_EQ(qv_FormatBuildString(stamp, "Release", "Linux", small, sizeof small), 0u);
    EXPECT_STREQ(small, "");

    // The program's own text: the fixed form with two-digit fields, then the kind and platform.
    const std::string build = qv_GetBuildString();
    int yy = -1, mm = -1, dd = -1, h = -1, m = -1, sec = -1, used = 0;
    // %n stores the number of characters read so far and does not count as a field, so a full
    // match gives 6.
    ASSERT_EQ(std::sscanf(build.c_str(), "Built on 20%2d-%2d-%2d at %2d:%2d.%2d (%n", &yy, &mm, &dd, &h, &m, &sec, &used), 6)
        << build;
    EXPECT_EQ(used, 33); // every field two digits wide
    EXPECT_GE(mm, 1);
    EXPECT_LE(mm, 12);
    EXPECT_EQ(build.substr(size_t(used)), std::string(qv_BuildKind()) + ") - " + qv_BuildPlatform());
    EXPECT_EQ(qv_GetBuildString(), qv_GetBuildString()); // computed once
}

TEST(BuildInfo, FolderOfAPath)
{
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
    };
    // The folder runs up to and including the last slash, so "a/b/" comes back whole and a path
    // without a slash has none.
    const Case cases[] = {
        {"/usr/games/brannoc", true, "/usr/games/"},
        {"/brannoc", true, "/"},
        {"a/b/", true, "a/b/"},
        {"brannoc", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        char folder[64] = "junk";
        EXPECT_EQ(qv_FolderOfPath(c.path, folder, sizeof folder), c.ok);
        EXPECT_STREQ(folder, c.folder);
    }
    char tiny[4];
    EXPECT_FALSE(qv_FolderOfPath("/usr/games/x", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

TEST(BuildInfo, TheModuleFolderHoldsThisProgram)
{
    const std::string folder = qv_GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The folder ends in a slash, so the file name can be added directly. The name must match that
    // of the built test program.
    EXPECT_EQ(access((folder + "test_engine_system").c_str(), X_OK), 0) << folder;
    EXPECT_EQ(qv_GetModuleFolder(), qv_GetModuleFolder());
}

} // namespace
