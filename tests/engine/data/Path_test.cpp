/*
 * Covers two kinds of path work: text functions that split, normalise and match, and lookups that
 * find a real file under a root whatever its case. The text functions are tried both with shared
 * result buffers and with a buffer from the caller. The lookup tests build a small tree with
 * symbolic links, because a path has to stay inside the root after links are followed.
 */
#include "engine/data/Path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(PathText, PartsAndExtensions)
{
    // The extension starts at the last dot after the last separator, so "card.v2.mdl" keeps
    // "card.v2" and the dot in "folder.d" does not count. The nameExt column keeps the folder but
    // drops both drive and extension.
    struct Case {
        const char *path, *drive, *folder, *name, *nameExt, *stripped, *ext;
    } cases[] = {
        {"C:\\Scenes\\Duel\\Board.CNT", "C:", "\\Scenes\\Duel\\", "Board", "\\Scenes\\Duel\\Board", "C:\\Scenes\\Duel\\Board", "CNT"},
        {"models/card.v2.mdl", "", "models/", "card.v2", "models/card.v2", "models/card.v2", "mdl"},
        {"folder.d\\noext", "", "folder.d\\", "noext", "folder.d\\noext", "folder.d\\noext", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(qv_Path_GetDrive(c.path), c.drive);
        EXPECT_STREQ(qv_Path_GetFolder(c.path), c.folder);
        EXPECT_STREQ(qv_Path_GetFileName(c.path), c.name);
        EXPECT_STREQ(qv_Path_GetFileNameExt(c.path), c.nameExt);
        EXPECT_STREQ(qv_Path_StripExtensionC(c.path), c.stripped);
        EXPECT_EQ(qv_Path_Extension(c.path), c.ext);
    }
    EXPECT_STREQ(qv_Path_GetFileName(nullptr), "");
    // Repeated separators and "." parts go, but ".." stays in the text and is not resolved.
    EXPECT_EQ(qv_Path_Normalise("a//b/./c\\\\d/"), "a\\b\\c\\d\\");
    EXPECT_EQ(qv_Path_Normalise("\\x\\..\\y"), "\\x\\..\\y");
    std::string folder = "Scenes";
    qv_Path_AppendSeparator(folder);
    qv_Path_AppendSeparator(folder);
    EXPECT_EQ(folder, "Scenes\\");
}

TEST(PathText, BoundedFormsRefuseWhatDoesNotFit)
{
    const std::string longPath = std::string(300, 'a') + "\\" + std::string(300, 'b') + ".img";
    char small[16];
    EXPECT_FALSE(qv_Path_GetFileNameExt(longPath.c_str(), small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(std::strlen(qv_Path_GetFileNameExt(longPath.c_str())), 601u); // no 256-character limit
    char fits[8];
    EXPECT_TRUE(qv_Path_GetFileName("x\\abc.img", fits, sizeof fits));
    EXPECT_STREQ(fits, "abc");
    // "abcdefgh" would fill all 8 bytes and leave none for the terminating zero, so it is refused.
    EXPECT_FALSE(qv_Path_StripExtensionC("abcdefgh.x", fits, sizeof fits));
}

TEST(PathText, SharedBuffersBelongToEachThread)
{
    const char* mine = qv_Path_GetFileName("a\\main.txt");
    std::string other;
    // The result is copied into a std::string because the buffer belongs to the worker thread;
    // join makes sure the copy is finished before it is compared.
    std::thread([&] { other = qv_Path_GetFileName("b\\worker.txt"); }).join();
    EXPECT_STREQ(mine, "main");
    EXPECT_EQ(other, "worker");
}

TEST(PathText, Patterns)
{
    // "?" needs exactly one character, while "*" also accepts none. For "*a*b" the first b after
    // the a is not the end of the name, so the matcher has to let the star take more.
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {{"vs*.sha", "VS_Main.SHA", true}, {"Data_DLC_*", "data_dlc_7", true}, {"Data_DLC_*.WAD", "Data_DLC_7.wadx", false}, {"*", "", true}, {"?x", "ax", true}, {"?x", "x", false}, {"*a*b", "xxaxxbxb", true}, {"a", "b", false}};
    for (const Case& c : cases) EXPECT_EQ(qv_Path_MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class HostPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc_path_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = fs::canonical(pattern).string();
        fs::create_directories(m_root + "/root/Configs/Deep");
        fs::create_directories(m_root + "/elsewhere");
        std::ofstream(m_root + "/root/Configs/Card_Layout.XML") << "x";
        std::ofstream(m_root + "/elsewhere/secret") << "x";
        // Link leads out of the root and must be refused; Inside leads to a file within it and is
        // accepted, under the link's own name.
        fs::create_symlink(m_root + "/elsewhere/secret", m_root + "/root/Configs/Link");
        fs::create_symlink(m_root + "/root/Configs/Card_Layout.XML", m_root + "/root/Inside");
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string m_root;
};

TEST_F(HostPaths, CaseInsensitiveWalkInsideTheRoot)
{
    const std::string root = m_root + "/root";
    // ".." is allowed as long as it does not climb above the root. QV_PATH_PARENT accepts a last
    // part that does not exist and keeps its spelling, but takes the disk's spelling if it does
    // exist.
    struct Case {
        const char* relative;
        int want;
        const char* expect; // after root, null for refused
    } cases[] = {
        {"configs\\card_layout.xml", QV_PATH_FILE, "/Configs/Card_Layout.XML"},
        {"CONFIGS/DEEP", QV_PATH_FOLDER, "/Configs/Deep"},
        {"CONFIGS/DEEP", QV_PATH_FILE, nullptr},
        {"\\configs\\\\.\\card_layout.xml", QV_PATH_FILE, "/Configs/Card_Layout.XML"},
        {"configs\\deep\\..\\card_layout.xml", QV_PATH_FILE, "/Configs/Card_Layout.XML"},
        {"configs\\new.xml", QV_PATH_PARENT, "/Configs/new.xml"},
        {"configs\\CARD_layout.xml", QV_PATH_PARENT, "/Configs/Card_Layout.XML"},
        {"..\\elsewhere\\secret", QV_PATH_FILE, nullptr},
        {"configs\\..\\..\\elsewhere\\secret", QV_PATH_FILE, nullptr},
        {"/etc/passwd", QV_PATH_FILE, nullptr},
        {"C:\\x", QV_PATH_FILE, nullptr},
        {"configs\\link", QV_PATH_FILE, nullptr},
        {"inside", QV_PATH_FILE, "/Inside"},
        {"", QV_PATH_FOLDER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string out;
        bool found = qv_Path_FindUnderRoot(root, c.relative, out, c.want);
        EXPECT_EQ(found, c.expect != nullptr);
        if (c.expect) {
            EXPECT_EQ(out, root + c.expect);
        }
    }
}

TEST_F(HostPaths, ListingSeesFilesMadeAfterItWasCached)
{
    const std::string root = m_root + "/root";
    std::string out;
    // This failed lookup has to come first: it gives the folder's listing a chance to be cached,
    // so finding the file created next shows that an old listing is not relied on.
    EXPECT_FALSE(qv_Path_FindUnderRoot(root, "configs\\later.txt", out));
    std::ofstream(root + "/Configs/LATER.txt") << "x";
    EXPECT_TRUE(qv_Path_FindUnderRoot(root, "configs\\later.TXT", out));
    EXPECT_EQ(out, root + "/Configs/LATER.txt");
    fs::rename(root + "/Configs/LATER.txt", root + "/Configs/Later.Txt");
    EXPECT_TRUE(qv_Path_FindUnderRoot(root, "configs\\LATER.TXT", out));
    EXPECT_EQ(out, root + "/Configs/Later.Txt");
    EXPECT_TRUE(qv_Path_FindHost(root + "/CONFIGS/later.txt", out));
    EXPECT_EQ(out, root + "/Configs/Later.Txt");
}

} // namespace
