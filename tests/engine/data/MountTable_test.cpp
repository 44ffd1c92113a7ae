/*
 * Feeds mount tables, as text and as a file, to the parser and checks which folders, aliases and
 * file entries they bring into force. Parsed tables change process-wide state in the file system
 * layer, so the fixture resets it before and after each test. One test shows that a faulty entry
 * is skipped and reported while the rest still takes effect; the other shows that a table refused
 * as a whole leaves nothing mounted.
 */
#include "engine/data/MountTable.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MountTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc_mt_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = fs::canonical(pattern).string();
        fs::create_directories(m_root + "/Data_Core/Textures");
        fs::create_directories(m_root + "/Data_Core/Lube/Assets/h720");
        std::ofstream(m_root + "/Data_Core/Textures/Atlas.IMG") << "atlas";
        std::ofstream(m_root + "/Data_Core/Lube/Assets/h720/Button.img") << "b";
        // Points the data root at a folder that does not exist, so that what a test finds comes
        // from its own mounts and not from real data.
        qv_FileSystem_SetDataRoot(m_root + "/nothing");
        qv_FileSystem_Reset();
    }
    void TearDown() override
    {
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        fs::remove_all(m_root);
    }
    int Parse(const std::string& text, qvMountTableReport& report)
    {
        // The name is a label for the problem messages; the table itself comes from the text
        // passed in.
        return qv_MountTable_Parse(text.data(), text.size(), "Content\\AppInfoFile_New.xml", &report);
    }
    std::string m_root;
};

TEST_F(MountTableTest, MountsAliasesListsAndFileEntries)
{
    // Three parts mount: the existing folder, the #ART path and the list entry. Four are skipped:
    // the missing folder, the ORDER that is no number, the X of 70000, which does not fit in 16
    // bits, and the unknown element. None of these makes the parse fail.
    const std::string table = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<MOUNT_TABLE VERSION=\"1\">\n"
                              "  <ALIAS NAME=\"#DATA\" TREE=\"1\">\n"
                              "    <FOLDER PATH=\"" +
                              m_root + "/data_core\" ORDER=\"10\"/>\n"
                                       "    <FOLDER PATH=\"" +
                              m_root + "/missing\" ORDER=\"11\"/>\n"
                                       "    <FOLDER PATH=\"x\" ORDER=\"ten\"/>\n"
                                       "  </ALIAS>\n"
                                       "  <ALIAS NAME=\"#ART\"><ALIAS_PATH TARGET=\"#DATA:Textures\"/></ALIAS>\n"
                                       "  <FOLDER_LIST NAME=\"#LUBE_ASSET_SOURCE\">\n"
                                       "    <ENTRY PATH=\"#LUBE:Assets\\h720\" KIND=\"resolution\" ORDER=\"2\"/>\n"
                                       "  </FOLDER_LIST>\n"
                                       "  <FILE NAME=\"#TEXTURE:Cards\\Icon_Mana.IMG\" KIND=\"3\" ATLAS=\"#TEXTURE:Atlas\"\n"
                                       "        X=\"16\" Y=\"32\" WIDTH=\"64\" HEIGHT=\"48\"/>\n"
                                       "  <FILE NAME=\"#TEXTURE:Bad\" X=\"70000\"/>\n"
                                       "  <SOMETHING/>\n"
                                       "</MOUNT_TABLE>\n";
    qvMountTableReport report;
    ASSERT_EQ(Parse(table, report), 0);
    EXPECT_EQ(report.mounted, 3);
    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.skipped, 4);
    ASSERT_EQ(report.problems.size(), 4u);
    EXPECT_EQ(report.problems[0], "Content\\AppInfoFile_New.xml(6): <FOLDER>: ORDER is not a whole number");
    std::string out;
    EXPECT_TRUE(qv_FileSystem_ResolvePath("atlas", "#ART", {"IMG"}, out));
    EXPECT_EQ(out, m_root + "/Data_Core/Textures/Atlas.IMG");
    EXPECT_TRUE(qv_FileSystem_ResolvePath("[#LUBE_ASSET_SOURCE]button.img", "#DATA", out));

    qvMountEntry entry;
    // Case, slash direction and the left-out extension are all bridged: the name matches once
    // "IMG" is tried, while the later lookup with "TDX" alone fails.
    ASSERT_TRUE(qv_MountTable_FindEntry("#TEXTURE:CARDS/icon_mana", {"IMG", "TDX"}, entry));
    EXPECT_TRUE(entry.hasExtra);
    EXPECT_EQ(entry.extraKind, QV_MOUNT_EXTRA_ATLAS);
    // The two packed words use opposite layouts: position has X in the low half and Y in the high
    // half, giving 2097168, while size has the width high and the height low, giving 4194352.
    EXPECT_EQ(entry.position, 16u | (32u << 16));
    EXPECT_EQ(entry.size, (64u << 16) | 48u);
    EXPECT_EQ(entry.Width(), 64);
    EXPECT_EQ(entry.Height(), 48);
    EXPECT_EQ(entry.atlasName, "#TEXTURE:Atlas");
    EXPECT_FALSE(qv_MountTable_FindEntry("#TEXTURE:CARDS/icon_mana", {"TDX"}, entry));
    // the resolved host path of a file reaches its entry through the aliases
    qvMountEntry atlas;
    atlas.fileName = "#TEXTURE:Atlas.img";
    qv_MountTable_AddEntry(atlas);
    EXPECT_TRUE(qv_MountTable_FindEntry(m_root + "/Data_Core/Textures/Atlas.IMG", {}, entry));
    EXPECT_EQ(entry.fileName, "#TEXTURE:Atlas.img");
    qv_FileSystem_Reset();
    EXPECT_FALSE(qv_MountTable_FindEntry("#TEXTURE:Cards\\Icon_Mana", {}, entry));
}

// A text of n nested elements.
std::string Nested(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += "<N>";
    for (int i = 0; i < n; ++i) text += "</N>";
    return text;
}

TEST_F(MountTableTest, BadFilesMountNothing)
{
    // Apart from the empty text, each case names the existing Data_Core folder, so finding it
    // unmounted shows that a refused table is not applied in part.
    const std::string cases[] = {
        "",
        "<MOUNT_TABLE><ALIAS NAME=\"#DATA\"><FOLDER PATH=\"" + m_root + "/Data_Core\"/>", // not closed
        "<OTHER><ALIAS NAME=\"#DATA\"><FOLDER PATH=\"" + m_root + "/Data_Core\"/></ALIAS></OTHER>",
        // an external entity is never fetched: the reference is an error and nothing is mounted
        "<!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><MOUNT_TABLE><ALIAS NAME=\"#DATA\">"
        "<FOLDER PATH=\"" +
            m_root + "/Data_Core\"/></ALIAS><FILE NAME=\"&x;\"/></MOUNT_TABLE>",
        // nor is an internal one expanded: the declaration alone refuses the table
        "<!DOCTYPE m [<!ENTITY core \"" + m_root + "/Data_Core\">]><MOUNT_TABLE><ALIAS NAME=\"#DATA\">"
                                                   "<FOLDER PATH=\"&core;\"/></ALIAS></MOUNT_TABLE>",
        // elements nested past the XML layer's limit
        "<MOUNT_TABLE><ALIAS NAME=\"#DATA\"><FOLDER PATH=\"" + m_root + "/Data_Core\"/></ALIAS>" +
            Nested(2000) + "</MOUNT_TABLE>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        qvMountTableReport report;
        EXPECT_EQ(Parse(text, report), QV_ERR_INVALID_PARAM);
        EXPECT_FALSE(report.problems.empty());
        EXPECT_FALSE(qv_FileSystem_IsFolderMounted(m_root + "/Data_Core"));
    }
    {
        const std::string declared = "<!DOCTYPE m [<!ENTITY core \"x\">]><MOUNT_TABLE/>";
        qvMountTableReport refused;
        Parse(declared, refused);
        ASSERT_FALSE(refused.problems.empty());
        EXPECT_NE(refused.problems[0].find("(1): entity declarations are not accepted; nothing mounted"), std::string::npos)
            << refused.problems[0];
    }
    qvMountTableReport report;
    EXPECT_EQ(qv_MountTable_Load(m_root + "/Content/AppInfoFile_New.xml", &report), QV_ERR_NOT_FOUND);
    fs::create_directories(m_root + "/CONTENT");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream(m_root + "/CONTENT/appinfofile_new.XML")
        << "<MOUNT_TABLE><ALIAS NAME=\"#DATA\"><FOLDER PATH=\"" << m_root << "/Data_Core\"/></ALIAS></MOUNT_TABLE>";
    EXPECT_EQ(qv_MountTable_Load(m_root + "/Content/AppInfoFile_New.xml", &report), 0);
    // The same folder that stayed unmounted above does mount from a good table, which gives the
    // checks in the loop their meaning.
    EXPECT_TRUE(qv_FileSystem_IsFolderMounted(m_root + "/Data_Core"));
}

} // namespace
