/*
 * Checks how file names are resolved, searched and loaded over a mix of mounted folders and
 * archives. The fixture writes a small tree of real files and makes part of it the data root; a
 * test then mounts further sources over it, asks for a name, and compares the answer with the copy
 * that should win. Paths inside archives come back in angle brackets, and the tests feed these to
 * the whole-file loader just like disk paths. Mounts, variables and switches belong to the process
 * and not to a test, so each test starts from a reset and is followed by another.
 */
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Language.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// An archive held in memory, enough to mount beside folders.
class FakeArchive final : public QV::IArchive {
public:
    // Fills m_members and m_data in step, so one index names both a member's description and its
    // bytes. Nothing is compressed: size and stored are both the text's length.
    FakeArchive(std::string name, std::vector<std::pair<std::string, std::string>> files) : m_name(std::move(name))
    {
        for (auto& [member, text] : files) {
            QV::ArchiveMember m;
            m.name = member;
            m.size = m.stored = text.size();
            m_members.push_back(m);
            m_data.emplace_back(text.begin(), text.end());
        }
    }
    const std::string& Name() const override { return m_name; }
    size_t MemberCount() const override { return m_members.size(); }
    const QV::ArchiveMember& Member(size_t i) const override { return m_members[i]; }
    // The index must be below MemberCount(), as nothing here checks it. Reading cannot fail for a
    // valid index, so the error string is left untouched.
    bool ReadMember(size_t i, std::vector<uint8_t>& out, std::string*) const override
    {
        out = m_data[i];
        return true;
    }
    // Stored and plain bytes are the same in this archive, so one read serves for both.
    bool ReadStored(size_t i, std::vector<uint8_t>& out, std::string* e) const override { return ReadMember(i, out, e); }
    // The pointer leads into m_data, which does not change after construction, so it holds for as
    // long as the archive object lives.
    const uint8_t* MemberData(size_t i) const override { return m_data[i].data(); }

private:
    std::string m_name;
    std::vector<QV::ArchiveMember> m_members;
    std::vector<std::vector<uint8_t>> m_data;
};

// The folders are made first because ofstream does not create them. The stream is a temporary, so
// the file is flushed and closed by the end of that statement and can be read as soon as this
// returns.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Loads through the engine, not the standard library, so it accepts whatever path forms the engine
// does. A failed load gives a marker text, which keeps it apart from an empty file.
std::string Slurp(const std::string& path)
{
    size_t size = 0;
    char* block = static_cast<char*>(qv_File_LoadWhole(path, &size));
    if (!block) return "<none>";
    // Built from the reported size, so the block needs no terminating zero and zero bytes inside
    // it would survive.
    std::string text(block, size);
    qv_Mem_Free(block);
    return text;
}

// Each test gets its own temporary tree with three parts: data is the data root, dlc is there for
// tests to mount, and outside must stay out of reach through the data root.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/brannoc_fs_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // The tests compare resolved paths as plain strings starting with m_root, so any link in
        // the path to the temporary folder is resolved here once.
        m_root = fs::canonical(pattern).string();
        Write(m_root + "/data/CONFIGS/Card_Layout.XML", "layout");
        Write(m_root + "/data/Textures/Cards/Goblin.TDX", "core goblin");
        // This file and the next share a stem but not an extension, so which one a bare "elf"
        // finds depends on the order of the extension list.
        Write(m_root + "/data/Textures/Cards/elf.IMG", "elf img");
        Write(m_root + "/data/Textures/Cards/Elf.tdx", "elf tdx");
        Write(m_root + "/data/Scripts/Menu.lua", "menu lua");
        // With both this file and the next present, "Start.v2" can mean a stem still lacking its
        // extension or a complete name.
        Write(m_root + "/data/Scripts/Start.v2.lol", "v2 lol");
        Write(m_root + "/data/Scripts/Start.v2", "v2 plain");
        Write(m_root + "/data/Text/en-US/Hello_en.xml", "hello");
        Write(m_root + "/data/Campaign/a.xml", "a");
        Write(m_root + "/data/Campaign/Sub/b.XML", "b");
        Write(m_root + "/data/Campaign/Sub/Deep/c.xml", "c");
        Write(m_root + "/data/Lube/Assets/h720/Button.img", "720");
        // Button is in both asset folders and Frame only in this one, which lets a test tell
        // folder priority from falling through to the next folder.
        Write(m_root + "/data/Lube/Assets/default/Button.img", "default");
        Write(m_root + "/data/Lube/Assets/default/Frame.img", "frame");
        // The same member as the core Goblin.TDX but spelled in another case, so it shadows that
        // file only if names are compared without regard to case.
        Write(m_root + "/dlc/TEXTURES/cards/GOBLIN.tdx", "dlc goblin");
        Write(m_root + "/dlc/Models/Orc.MDL", "orc");
        Write(m_root + "/outside/secret.txt", "secret");
        // One link leads out of the data root and the next stays inside it; the resolution table
        // expects the first to be refused and the second to be followed.
        fs::create_directory_symlink(m_root + "/outside", m_root + "/data/LinkOut");
        fs::create_directory_symlink(m_root + "/data/CONFIGS", m_root + "/data/LinkIn");
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot(m_root + "/data");
        qv_FileSystem_Reset();
    }
    // Puts back what a test may have changed, including both switches, because the next test in
    // this process would inherit them. googletest runs this even after a fatal assertion in the
    // test body. remove_all deletes the two links themselves and does not go through them.
    void TearDown() override
    {
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        qv_FileSystem_SetWadOnlySwitch(false);
        qv_FileSystem_SetSearchMounted(true);
        fs::remove_all(m_root);
    }
    std::string m_root;
};

// Returns a new object on each call, all under the same archive name. Goblin competes with the
// loose copies, Troll exists only here, and w.xml adds one file to the Campaign folder.
QV::ArchivePtr CardsArchive()
{
    return std::make_shared<FakeArchive>("CARDS.WAD", std::vector<std::pair<std::string, std::string>>{
                                                          {"Textures\\Cards\\Goblin.TDX", "wad goblin"},
                                                          {"Textures\\Cards\\Troll.img", "wad troll"},
                                                          {"Campaign\\w.xml", "w"},
                                                      });
}

struct ResolveCase {
    const char* name;
    const char* alias;
    std::vector<std::string> extensions;
    // The first character picks the comparison: a text starting with an angle bracket is compared
    // whole, anything else is appended to m_root.
    const char* expect; // the resolved path after the fixture root, "<..." for archive paths, null: not found
    int error = 0;      // last error when not found
};

// One set of mounts serves every row, so a new mount or variable here can change the answer of
// rows that seem unrelated to it.
TEST_F(FileSystemTest, ResolutionTable)
{
    // The folder on disk is "dlc", so this mount also depends on matching without regard to case.
    // The rows expect the real spelling in the result.
    ASSERT_EQ(qv_FileSystem_MountFolder(m_root + "/DLC", "#DATA", 5, QV_MOUNT_SECOND_TREE), 0);
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 1, "core", QV_MOUNT_SECOND_TREE), 0);
    qv_FileSystem_SetCurrentModelFolder("#DATA:Textures\\Cards");
    // The lower number is searched first: h720 has 2 and default has 1, so the button row expects
    // the copy under default although h720 was added before it.
    qv_FileSystem_AddFolder({"#LUBE:ASSETS\\H720", "resolution", 2}, "CURRENT_LUBE_ASSET_FOLDERS");
    qv_FileSystem_AddFolder({"#LUBE:ASSETS\\DEFAULT", "default", 1}, "CURRENT_LUBE_ASSET_FOLDERS");

    // A listed extension on the name is dropped and the list tried in its own order:
    // "cards\elf.tdx" with IMG, TDX finds elf.IMG, and with TDX, IMG finds Elf.tdx. In "Start.v2"
    // the ending is not listed, so LOL gives Start.v2.lol, while LUA alone matches nothing and the
    // name is taken as it stands. With an empty list the name must be complete. A path may use
    // ".." as long as it stays below its alias: "Configs\..\Configs" passes, but "..\CONFIGS" from
    // #TEXTURE is refused although its target lies in the data root.
    const ResolveCase cases[] = {
        // any case, either separator, doubled and leading separators
        {"configs\\card_layout.xml", "#DATA", {}, "/data/CONFIGS/Card_Layout.XML"},
        {"CONFIGS/CARD_LAYOUT.XML", "", {}, "/data/CONFIGS/Card_Layout.XML"},
        {"\\CONFIGS\\\\Card_Layout.xml", "#DATA", {}, "/data/CONFIGS/Card_Layout.XML"},
        {"#data:Configs/./Card_Layout.xml", "#TEXTURE", {}, "/data/CONFIGS/Card_Layout.XML"},
        {"Missing.xml", "#DATA", {}, nullptr, QV_ERR_NOT_FOUND},
        // aliases made of other aliases' folders
        {"cards\\elf", "#TEXTURE", {"IMG", "TDX"}, "/data/Textures/Cards/elf.IMG"},
        {"cards\\elf.tdx", "#TEXTURE", {"IMG", "TDX"}, "/data/Textures/Cards/elf.IMG"},
        {"cards\\elf.TDX", "#TEXTURE", {"TDX", "IMG"}, "/data/Textures/Cards/Elf.tdx"},
        {"cards\\elf", "#TEXTURE", {}, nullptr, QV_ERR_NOT_FOUND},
        // first extension missing, second present; an unlisted extension appended, then as it is
        {"Menu", "#LUASCRIPT", {"LOL", "LUA"}, "/data/Scripts/Menu.lua"},
        {"Start.v2", "#LUASCRIPT", {"LOL", "LUA"}, "/data/Scripts/Start.v2.lol"},
        {"Start.v2", "#LUASCRIPT", {"LUA"}, "/data/Scripts/Start.v2"},
        // shadowing: the second tree first, then by order: archive (1) before folder (5)
        {"cards\\goblin", "#TEXTURE", {"IMG", "TDX"}, "<CARDS.WAD@CORE>Textures\\Cards\\Goblin.TDX"},
        {"Cards\\Troll", "#TEXTURE", {"IMG"}, "<CARDS.WAD@CORE>Textures\\Cards\\Troll.img"},
        {"orc", "#MODEL", {"MDL"}, "/dlc/Models/Orc.MDL"},
        // variables and folder lists
        {"[CURRENT_MDL_FOLDER]elf.img", "#MODEL", {}, "/data/Textures/Cards/elf.IMG"},
        {"[CurrentMDL]\\Elf.TDX", "#MODEL", {}, "/data/Textures/Cards/Elf.tdx"},
        {"[CURRENT_LUBE_ASSET_FOLDERS]button.IMG", "#TEXTURE", {}, "/data/Lube/Assets/default/Button.img"},
        {"[CURRENT_LUBE_ASSET_FOLDERS]frame", "#TEXTURE", {"IMG"}, "/data/Lube/Assets/default/Frame.img"},
        {"[NO_SUCH_VAR]x.img", "#TEXTURE", {}, nullptr, QV_ERR_NOT_FOUND},
        {"[UNCLOSED", "#TEXTURE", {}, nullptr, QV_ERR_INVALID_PARAM},
        // locale tokens, in the middle of a component and twice
        {"Text\\$LOCALE$\\Hello_$LANGUAGE$.xml", "#DATA", {}, "/data/Text/en-US/Hello_en.xml"},
        // unknown alias and malformed names
        {"x.img", "#NOPE", {}, nullptr, QV_ERR_NOT_FOUND},
        {"#TEXTURE", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        // escapes from the root
        {"..\\outside\\secret.txt", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"Configs\\..\\..\\outside\\secret.txt", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"..\\CONFIGS\\Card_Layout.xml", "#TEXTURE", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"/etc/passwd", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"C:\\Windows\\win.ini", "#DATA", {}, nullptr, QV_ERR_INVALID_PARAM},
        {"LinkOut\\secret.txt", "#DATA", {}, nullptr, QV_ERR_NOT_FOUND},
        {"LinkIn\\card_layout.xml", "#DATA", {}, "/data/LinkIn/Card_Layout.XML"},
        {"Configs\\..\\Configs\\Card_Layout.xml", "#DATA", {}, "/data/CONFIGS/Card_Layout.XML"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvExtensionList list(c.extensions);
        // Starts out non-empty so that the check below can show that a failed lookup clears it.
        std::string out = "stale";
        const bool found = qv_FileSystem_ResolvePath(c.name, c.alias, list, out);
        if (!c.expect) {
            EXPECT_FALSE(found) << out;
            EXPECT_EQ(out, "");
            // The last error is looked at only after a failure, and straight after the lookup,
            // before another engine call could replace it.
            EXPECT_EQ(qv_GetLastError(), c.error);
            continue;
        }
        // Fatal, so the first row that should resolve and does not ends the whole table; the rows
        // after it are not run.
        ASSERT_TRUE(found);
        EXPECT_EQ(out, c.expect[0] == '<' ? std::string(c.expect) : m_root + c.expect);
        EXPECT_EQ(Slurp(out).empty(), false);
    }
}

// The shorter forms must reach the same files as the main one. Their parameters come in different
// orders: the default-extension form takes the alias first and the name last.
TEST_F(FileSystemTest, ThinWrappersAgreeWithTheMainForm)
{
    std::string out;
    EXPECT_TRUE(qv_FileSystem_ResolveDataPath("\\CONFIGS\\card_layout.xml", out));
    EXPECT_EQ(out, m_root + "/data/CONFIGS/Card_Layout.XML");
    EXPECT_TRUE(qv_FileSystem_ResolveDataPath("configs\\card_layout", out, "XML"));
    EXPECT_TRUE(qv_FileSystem_ResolvePathDefaultExt("#LUASCRIPT", out, "LUA", "menu"));
    EXPECT_EQ(out, m_root + "/data/Scripts/Menu.lua");
    // a name with an extension gets no default one
    EXPECT_FALSE(qv_FileSystem_ResolvePathDefaultExt("#LUASCRIPT", out, "LUA", "menu.txt"));
    // A list of zero-terminated strings that ends at an empty one. The literal's own closing zero
    // supplies that empty string, so exactly two extensions come out.
    const char multi[] = "LOL\0LUA\0";
    EXPECT_TRUE(qv_FileSystem_ResolvePath("menu", "#LUASCRIPT", qvExtensionList::FromMultiString(multi), out));
    EXPECT_EQ(qvExtensionList::FromMultiString(multi).items().size(), 2u);
}

// Whole-file loads (and the XML readers over them) take a plain relative path as a data path:
// "CONFIGS\GENERAL_CONFIG.XML" is found in the data sources, shadowing included.
TEST_F(FileSystemTest, WholeFileLoadsTakePlainPathsUnderTheData)
{
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 1, "core", QV_MOUNT_SECOND_TREE), 0);
    EXPECT_EQ(Slurp("configs\\card_layout.xml"), "layout");
    EXPECT_EQ(Slurp("\\CONFIGS\\CARD_LAYOUT.XML"), "layout");
    EXPECT_EQ(Slurp("Textures/Cards/goblin.tdx"), "wad goblin") << "the archive shadows the data root";
    // The dlc folder is not mounted in this test, so an absolute path comes back unchanged without
    // needing a mount.
    EXPECT_EQ(qv_File_ResolvePath(m_root + "/dlc/Models/Orc.MDL"), m_root + "/dlc/Models/Orc.MDL");
    EXPECT_EQ(Slurp("..\\outside\\secret.txt"), "<none>");
    EXPECT_EQ(Slurp("Missing.xml"), "<none>");
    // Belongs to the load of Missing.xml just above; another load placed between the two could
    // change the value.
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);
}

// The file layer's search over the mounts lists loose files and archive members together, each
// name once, from the source that shadows the others.
TEST_F(FileSystemTest, FileSearchOverTheMountsSeesFoldersAndArchives)
{
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 1, "core", QV_MOUNT_SECOND_TREE), 0);
    ASSERT_TRUE(qv_FileSystem_SearchMounted());
    qvFileSearch search;
    ASSERT_EQ(qv_File_FindFirst(search, "Textures\\cards", "*"), 0);
    std::vector<std::string> names, paths;
    // FindFirst only opens the search and reports a status; even the first name comes from
    // FindNext. FindPath speaks of the entry last returned, so it has to be called before the loop
    // moves on.
    while (const char* name = qv_File_FindNext(search)) {
        names.push_back(name);
        paths.push_back(qv_File_FindPath(search));
    }
    qv_File_FindClose(search);
    // Three loose files and two archive members give four names, because Goblin is in both. The
    // names are sorted without regard to case, which puts elf.IMG ahead of Elf.tdx.
    ASSERT_EQ(names, (std::vector<std::string>{"elf.IMG", "Elf.tdx", "Goblin.TDX", "Troll.img"}));
    EXPECT_EQ(paths[2], "<CARDS.WAD@CORE>Textures\\Cards\\Goblin.TDX");
    EXPECT_EQ(Slurp(paths[3]), "wad troll");

    // The search object is used again after its close, this time with an alias in the folder. The
    // pattern ignores case too: "t*.IMG" matches Troll.img and nothing else.
    ASSERT_EQ(qv_File_FindFirst(search, "#TEXTURE:CARDS", "t*.IMG"), 0);
    ASSERT_NE(qv_File_FindNext(search), nullptr);
    EXPECT_STREQ(qv_File_FindNext(search), nullptr);
    // A folder that no source has is reported by FindFirst itself, not as an empty listing.
    EXPECT_EQ(qv_File_FindFirst(search, "NoSuchFolder", "*"), QV_ERR_NOT_FOUND);
}

// Both archives hold the goblin texture at order 3 in the same tree, so only the order of mounting
// decides. Taking them away one at a time uncovers the next copy: CARDS.WAD, then OTHER.WAD, then
// the loose file.
TEST_F(FileSystemTest, EqualOrdersKeepMountOrderAndUnmountRestoresTheShadowed)
{
    auto other = std::make_shared<FakeArchive>("OTHER.WAD", std::vector<std::pair<std::string, std::string>>{
                                                                {"TEXTURES\\CARDS\\GOBLIN.TDX", "other"}});
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 3, "", QV_MOUNT_SECOND_TREE), 0);
    ASSERT_EQ(qv_FileSystem_MountArchive(other, "#DATA", 3, "", QV_MOUNT_SECOND_TREE), 0);
    // Order and tree differ from the first mount of this archive, yet it is refused, so neither of
    // them makes a mount distinct.
    EXPECT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 0, "", 0), 38); // same key
    std::string out;
    ASSERT_TRUE(qv_FileSystem_ResolvePath("cards\\goblin.tdx", "#TEXTURE", out));
    // An empty source leaves out the "@" part that the "core" mounts of other tests show in their
    // paths.
    EXPECT_EQ(out, "<CARDS.WAD>Textures\\Cards\\Goblin.TDX");
    EXPECT_TRUE(qv_FileSystem_IsArchiveMounted("cards.wad"));
    // The result is 1 when the mount is removed and 0 when nothing matches, as with the wrong
    // source name further down. Zero is therefore not success here, unlike in the mount calls.
    EXPECT_EQ(qv_FileSystem_UnmountArchive("Cards.wad"), 1);
    EXPECT_FALSE(qv_FileSystem_IsArchiveMounted("cards.wad"));
    ASSERT_TRUE(qv_FileSystem_ResolvePath("cards\\goblin.tdx", "#TEXTURE", out));
    // The path carries the member name as the archive spells it, not as the caller typed it.
    EXPECT_EQ(out, "<OTHER.WAD>TEXTURES\\CARDS\\GOBLIN.TDX");
    EXPECT_EQ(qv_FileSystem_UnmountArchive("other.wad", "nosuchsource"), 0);
    EXPECT_EQ(qv_FileSystem_UnmountArchive("other.wad"), 1);
    ASSERT_TRUE(qv_FileSystem_ResolvePath("cards\\goblin.tdx", "#TEXTURE", out));
    EXPECT_EQ(out, m_root + "/data/Textures/Cards/Goblin.TDX");
}

TEST_F(FileSystemTest, FoldersMountByAnyCaseAndUnmount)
{
    EXPECT_EQ(qv_FileSystem_MountFolder(m_root + "/nothing"), QV_ERR_NOT_FOUND);
    EXPECT_EQ(qv_FileSystem_MountFolder(m_root + "/DLC", "bad alias"), QV_ERR_INVALID_PARAM);
    ASSERT_EQ(qv_FileSystem_MountFolder(m_root + "/DLC", "#DATA", 0), 0);
    // Neither the trailing slash nor the case used when mounting matters to the query.
    EXPECT_TRUE(qv_FileSystem_IsFolderMounted(m_root + "/dlc/"));
    EXPECT_TRUE(qv_FileSystem_IsFolderMounted(m_root + "/data"));
    EXPECT_FALSE(qv_FileSystem_IsFolderMounted(m_root + "/outside"));
    std::vector<std::string> roots = qv_FileSystem_DataRoots();
    ASSERT_EQ(roots.size(), 2u);
    // Order 0 puts the new folder ahead of the data root, and GetDataFolder below gives the first
    // of these roots.
    EXPECT_EQ(roots[0], m_root + "/dlc");
    std::string first;
    EXPECT_TRUE(qv_FileSystem_GetDataFolder(first));
    EXPECT_EQ(first, m_root + "/dlc");
    // Unmounting a folder returns 0 on success, the opposite of the archive call, so the two
    // results cannot be tested alike.
    EXPECT_EQ(qv_FileSystem_UnmountFolder(m_root + "/dlc"), 0);
    EXPECT_FALSE(qv_FileSystem_IsFolderMounted(m_root + "/dlc"));
}

TEST_F(FileSystemTest, VariablesEmptiedByFindEntryAndListsCleared)
{
    qv_FileSystem_SetCurrentContentFolder("#DATA:Textures\\Cards");
    std::string out;
    EXPECT_TRUE(qv_FileSystem_ResolvePath("[CurrentCNT]elf.img", "#DATA", out));
    // FindEntry is more than a query: finding a variable empties it, which the next lines confirm
    // through its other name, CurrentCNT.
    EXPECT_TRUE(qv_FileSystem_FindEntry("CURRENT_CNT_FOLDER"));
    // Given a value first, so that the empty result must have been written by GetVariable.
    std::string value = "x";
    EXPECT_TRUE(qv_FileSystem_GetVariable("CurrentCNT", value));
    EXPECT_EQ(value, "");
    // an emptied variable puts nothing in front of the rest
    EXPECT_FALSE(qv_FileSystem_ResolvePath("[CURRENT_CNT_FOLDER]elf.img", "#DATA", out));
    // With the prefix gone, the rest is looked up directly under #DATA. That is why this full path
    // resolves while the bare elf.img above does not.
    EXPECT_TRUE(qv_FileSystem_ResolvePath("[CURRENT_CNT_FOLDER]Configs\\Card_Layout.xml", "#DATA", out));
    EXPECT_FALSE(qv_FileSystem_FindEntry("NOT_AN_ENTRY"));

    // The list comes into being with its first entry, and its name is then found in any case.
    ASSERT_TRUE(qv_FileTree_AddEntry("#LUBE:Assets\\h720", 0, "#LUBE_ASSET_SOURCE", "resolution", 0));
    qvTreeEntryInfo info;
    ASSERT_TRUE(qv_FileTree_Find(0, "#lube_asset_source", &info));
    EXPECT_EQ(info.kind, QV_TREE_LIST);
    EXPECT_EQ(info.flags, uint32_t(QV_TREE_FOLDER_LIST));
    ASSERT_EQ(info.folders.size(), 1u);
    EXPECT_EQ(info.folders[0].kind, "resolution");
    EXPECT_TRUE(qv_FileSystem_ResolvePath("[#LUBE_ASSET_SOURCE]button.img", "#DATA", out));
    qv_FileSystem_ClearFolderList("#LUBE_ASSET_SOURCE");
    // Clearing takes away the list's folders, so the button, which lies only below Lube, can no
    // longer be reached by its bare name.
    EXPECT_FALSE(qv_FileSystem_ResolvePath("[#LUBE_ASSET_SOURCE]button.img", "#DATA", out));
    EXPECT_FALSE(qv_FileTree_Insert(0, "#LUBE_ASSET_SOURCE", 0)); // a list, not an alias
    ASSERT_TRUE(qv_FileTree_Find(0, "configs\\card_layout.xml", &info));
    EXPECT_EQ(info.kind, QV_TREE_FILE);
    EXPECT_FALSE(qv_FileTree_Find(1, "configs\\card_layout.xml", &info)); // the data root is in the first tree
}

TEST_F(FileSystemTest, WadOnlySwitchSkipsLooseFilesWithAThreadOverride)
{
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 0, "", QV_MOUNT_SECOND_TREE), 0);
    qv_FileSystem_SetWadOnlySwitch(true);
    std::string out;
    EXPECT_FALSE(qv_FileSystem_ResolvePath("configs\\card_layout.xml", "#DATA", out));
    EXPECT_TRUE(qv_FileSystem_ResolvePath("textures\\cards\\troll.img", "#DATA", out));
    // The switch covers direct opens by full disk path as well as name lookups.
    EXPECT_EQ(qv_File_Open(m_root + "/data/CONFIGS/Card_Layout.XML", "rb"), nullptr);
    {
        // Overrides the process-wide switch, which stays on, for this scope only.
        QV::ScopedWadOnly loose(false);
        EXPECT_TRUE(qv_FileSystem_ResolvePath("configs\\card_layout.xml", "#DATA", out));
        bool otherThreadSees = false;
        // Joined at once, so the other thread has finished writing the flag before it is read.
        std::thread([&] { otherThreadSees = qv_FileSystem_WadOnlySwitch(); }).join();
        EXPECT_TRUE(otherThreadSees); // the override is this thread's alone
        {
            // The innermost override applies, and leaving its scope brings back the outer one and
            // not the process-wide value.
            QV::ScopedWadOnly nested(true);
            EXPECT_TRUE(qv_FileSystem_WadOnlySwitch());
        }
        EXPECT_FALSE(qv_FileSystem_WadOnlySwitch());
    }
    EXPECT_TRUE(qv_FileSystem_WadOnlySwitch());
    qv_FileSystem_SetWadOnlySwitch(false);
    // Lasts until the test body ends, so it is gone before TearDown sets the process-wide switch.
    QV::ScopedSearchMounted disk(false);
    EXPECT_FALSE(qv_FileSystem_SearchMounted());
}

TEST_F(FileSystemTest, FindDataFilesHonoursDepthOverEveryRoot)
{
    ASSERT_EQ(qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 0, "", QV_MOUNT_SECOND_TREE), 0);
    struct Case {
        const char* folder;
        int depth;
        int count;
    } cases[] = {{"Campaign", 0, 2}, {"\\campaign", 1, 3}, {"CAMPAIGN", QV_DEPTH_UNLIMITED, 4}, {"Nowhere", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> names;
        int n = qv_FileSystem_FindDataFiles(
            c.folder, "*.xml",
            [&](const std::string&, const std::string& name) { names.push_back(name); },
            c.depth);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(int(names.size()), c.count);
    }
    std::vector<std::string> paths;
    // No depth is passed, and all four files are still expected, the one two levels down included.
    qv_FileSystem_FindDataFiles("Campaign", "*.XML", [&](const std::string& p, const std::string&) { paths.push_back(p); });
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], "<CARDS.WAD>Campaign\\w.xml"); // the second tree's archive first
    EXPECT_EQ(paths[1], m_root + "/data/Campaign/a.xml");
    EXPECT_EQ(paths[3], m_root + "/data/Campaign/Sub/Deep/c.xml");
    // Reported paths must be loadable as they are, whether they name an archive member or a disk
    // file.
    for (const std::string& p : paths) EXPECT_NE(Slurp(p), "<none>");
}

TEST_F(FileSystemTest, FindFilesHidesShadowedCopies)
{
    ASSERT_EQ(qv_FileSystem_MountFolder(m_root + "/dlc", "#DATA", 0), 0);
    qvFileList* list = qv_FileList_Create();
    // Three files match, but the dlc goblin hides the core one, leaving 2. The last argument
    // controls descent into subfolders.
    EXPECT_EQ(qv_FileSystem_FindFiles(*list, "*.tdx", "Textures\\Cards", false), 2);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].path, m_root + "/dlc/TEXTURES/cards/GOBLIN.tdx");
    // Results follow the order of the sources and not the alphabet, so Elf comes after GOBLIN.
    EXPECT_EQ((*list)[1].name, "Elf.tdx");
    qv_FileList_Clear(*list);
    // Descending from Campaign finds a.xml, Sub/b.XML and Sub/Deep/c.xml; no archive is mounted
    // here to add a fourth.
    EXPECT_EQ(qv_FileSystem_FindFiles(*list, "*.xml", "#DATA:Campaign", true), 3);
    qv_FileList_Destroy(list);
}

// The loose core goblin is there throughout, so a lookup must succeed at every moment, whatever
// the other thread has mounted just then.
TEST_F(FileSystemTest, ResolutionWhileAnotherThreadMounts)
{
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread mounter([&] {
        // Each round passes through archive alone, archive with folder, folder alone and neither.
        // The limit of 300 ends the thread by itself; the flag lets it leave sooner.
        for (int i = 0; i < 300 && !stop; ++i) {
            qv_FileSystem_MountArchive(CardsArchive(), "#DATA", 0, "", QV_MOUNT_SECOND_TREE);
            qv_FileSystem_MountFolder(m_root + "/dlc", "#DATA", 1);
            qv_FileSystem_UnmountArchive("CARDS.WAD");
            qv_FileSystem_UnmountFolder(m_root + "/dlc");
            ++rounds;
        }
    });
    const std::string core = m_root + "/data/Textures/Cards/Goblin.TDX";
    const std::string dlc = m_root + "/dlc/TEXTURES/cards/GOBLIN.tdx";
    int bad = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string out;
        if (!qv_FileSystem_ResolvePath("cards\\goblin", "#TEXTURE", {"TDX"}, out)) ++bad;
        else if (out != core && out != dlc && out != "<CARDS.WAD>Textures\\Cards\\Goblin.TDX") ++bad;
    }
    stop = true;
    // The thread uses this function's locals by reference, so it must have ended before they go
    // out of scope and before the fixture unmounts and deletes the tree.
    mounter.join();
    EXPECT_EQ(bad, 0);
    // Fails a run in which the mounter never finished a round, since the lookups would then have
    // met little or no competition.
    EXPECT_GT(rounds.load(), 0);
}

} // namespace
