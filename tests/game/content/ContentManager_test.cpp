/*
 * Builds pack folders and signed archives in a temporary directory, lets ContentManager scan them,
 * and checks the resulting packs, mounts, masks, change flags and script view. ReadHeader is also
 * tested alone, which shows where its work ends: it reports what a header says, while the scan
 * drops packs without an id, refuses ids beyond the mask and fills in missing names. A scan either
 * runs at once through Enumerate or on a worker that must be closed before its packs appear. File
 * system, language and console redirection are shared by the whole process, so the fixture puts
 * them back after each test.
 */
#include "game/content/ContentManager.h"

#include "engine/data/FileSystem.h"
#include "engine/data/WadTestKit.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A folder of packs of its own, and a clean file system around each test.
class ContentPacks : public testing::Test {
protected:
    void SetUp() override
    {
        qv_FileSystem_Reset();
        char pattern[] = "/tmp/brannoc-packs-XXXXXX";
        root = ::mkdtemp(pattern);
        qv_Console_SetRedirect([](const char*, void*) {}, nullptr);
    }
    void TearDown() override
    {
        qv_Console_SetRedirect(nullptr, nullptr);
        qv_FileSystem_Reset();
        // The language outlives a test, and FolderAndArchive switches it to French; without this,
        // later tests would read names in the wrong language.
        qv_SetLanguage(0);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void Folder(const std::string& name, const std::string& header)
    {
        fs::create_directories(root + "/" + name);
        std::ofstream(root + "/" + name + "/Header.xml") << header;
        std::ofstream(root + "/" + name + "/card.txt") << name;
    }
    // Builds an archive with one card file and the given header, then signs it with the numbered
    // test key. An archive signed with key 0 is accepted by the scan; key 1 yields one whose
    // signature is refused.
    void Archive(const std::string& name, const std::string& header, int key = 0)
    {
        const auto body = WadTestKit::PackBody({{"CARDS\\B.TXT", WadTestKit::Bytes("b")}}, QV_WAD_VERSION, header);
        const auto signedArchive = WadTestKit::Sign(body, key);
        std::ofstream out(root + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(signedArchive.data()), static_cast<std::streamsize>(signedArchive.size()));
    }
    // As a member it lives from before SetUp until after TearDown, so it covers every scan a test
    // makes.
    WadTestKit::UseTestKey key;
    std::string root;
};

// Wraps inner in a root element. The default attributes give id 5; an empty string gives a header
// without a UID.
std::string Header(const std::string& inner, const std::string& attributes = "UID=\"5\"")
{
    return "<CONTENTPACK " + attributes + ">" + inner + "</CONTENTPACK>";
}

} // namespace

// A folder and a signed archive list as two packs with ids, names in the language, flags and
// mounts; an archive beside a folder of the same base name adds nothing; a badly signed one is
// refused with a report; a header without UID gives no pack.
TEST_F(ContentPacks, FolderAndArchive)
{
    Folder("Data_DLC_A", Header("<LOCALISEDNAME><ENGLISH STRING=\"Pack A\"/><FRENCH STRING=\"Paquet A\"/></LOCALISEDNAME>"
                                "<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS>"
                                "<WAD_HEADER><ENTRY SOURCE=\"Data_DLC_A\" ORDER=\"40\"/></WAD_HEADER>",
                                "UID=\"5\" DECK_UID=\"77\""));
    // The attribute is in lower case and its value starts with a space, yet the pack must come out
    // with id 6.
    Archive("Data_DLC_B.WAD", Header("<CONTENTFLAGS><CAMPAIGN_CONTENT/></CONTENTFLAGS>"
                                     "<WAD_HEADER><ENTRY SOURCE=\"Data_DLC_B.WAD\" ORDER=\"41\"/></WAD_HEADER>",
                                     "uid=\" 6\""));
    // Shares its base name with the folder above, so id 9 must stay hidden for as long as that
    // folder exists.
    Archive("Data_DLC_A.WAD", Header("", "UID=\"9\""));
    Archive("Data_DLC_C.WAD", Header("", "UID=\"10\""), 1);
    Folder("Data_DLC_D", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS>", ""));
    // A well-formed header in a folder whose name lacks the Data_DLC_ start of the others. The
    // count of two packs below shows that it is not picked up.
    Folder("Other", Header("", "UID=\"11\""));

    ContentManager manager(root);
    EXPECT_EQ(ContentManager::Instance(), &manager);
    manager.Enumerate(false);
    ASSERT_EQ(manager.Packs().size(), 2u);
    const ContentPack* a = manager.FindPack(5);
    const ContentPack* b = manager.FindPack(6);
    // Stops the test here if either pack is missing, because the checks below dereference both
    // pointers.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, L"Pack A");
    EXPECT_EQ(a->mountName, "Data_DLC_A");
    EXPECT_EQ(a->baseName, "Data_DLC_A");
    EXPECT_EQ(a->deckId, 77);
    EXPECT_EQ(a->state, 1);
    EXPECT_EQ(a->contentFlags[0], ContentKind::DECK);
    // This header has no localised name, so the pack shows its mount name, extension included.
    // Only baseName drops the .WAD.
    EXPECT_EQ(b->name, L"Data_DLC_B.WAD");
    EXPECT_EQ(b->mountName, "Data_DLC_B.WAD");
    EXPECT_EQ(b->baseName, "Data_DLC_B");
    EXPECT_EQ(b->contentFlags[0], ContentKind::CAMPAIGN);
    EXPECT_EQ(manager.FindPack(9), nullptr);
    EXPECT_EQ(manager.FindPack(10), nullptr);
    EXPECT_TRUE(qv_FileSystem_IsFolderMounted(root + "/Data_DLC_A"));
    EXPECT_TRUE(qv_FileSystem_IsWadMounted(root + "/Data_DLC_B.WAD"));
    bool refused = false;
    for (const std::string& r : manager.Reports()) refused |= r.find("Data_DLC_C.WAD") != std::string::npos;
    EXPECT_TRUE(refused);

    // In French the French name; a rescan after the folder went away unmounts it.
    qv_SetLanguage(QV_LANGUAGE_FRENCH);
    manager.Enumerate(false);
    EXPECT_EQ(manager.FindPack(5)->name, L"Paquet A");
    fs::remove_all(root + "/Data_DLC_A");
    manager.Enumerate(false);
    EXPECT_FALSE(qv_FileSystem_IsFolderMounted(root + "/Data_DLC_A"));
    // The archive of the same base name takes its place now.
    ASSERT_NE(manager.FindPack(9), nullptr);
}

// The header reader, one case a row.
TEST_F(ContentPacks, HeaderReading)
{
    struct Case {
        const char* what;
        std::string text;
        int language;
        int32_t id;
        std::wstring name;
        std::array<uint32_t, 2> flags;
        uint8_t canMatchmake;
        std::vector<int32_t> hasInfoFor;
    };
    // Language 0 is English and 3 German. RELOAD_ALL_CONTENT sets the ten low bits of the first
    // word and the top bit of the second. The CAN_MATCHMAKE tag turns canMatchmake to 0, at any
    // depth shown here, and without it the value stays 1. A section tag inside another section
    // opens nothing: the inner CAN_MATCHMAKE has no effect, while AVATAR_CONTENT after it still
    // counts as 0x40.
    const Case cases[] = {
        {"reload all", Header("<CONTENTFLAGS><RELOAD_ALL_CONTENT/></CONTENTFLAGS>"), 0, 5, L"", {0x3FF, 0x80000000u}, 1, {}},
        {"no UID", "<CONTENTPACK><CONTENTFLAGS><FONT_CONTENT/></CONTENTFLAGS></CONTENTPACK>", 0, -1, L"", {0x200, 0}, 1, {}},
        {"no name in the language", Header("<LOCALISEDNAME><ENGLISH STRING=\"E\"/></LOCALISEDNAME>"), 3, 5, L"", {0, 0}, 1, {}},
        {"German", Header("<LocalisedName><German String=\"Deutsch\"/></LocalisedName>"), 3, 5, L"Deutsch", {0, 0}, 1, {}},
        {"empty name kept out", Header("<LOCALISEDNAME><ENGLISH STRING=\"\"/></LOCALISEDNAME>"), 0, 5, L"", {0, 0}, 1, {}},
        {"matchmaking", Header("<PD_SECTION><X><CAN_MATCHMAKE/></X><HAS_INFO_FOR PACKAGE_ID=\"3\"/><HAS_INFO_FOR PACKAGE_ID=\"200\"/></PD_SECTION>"), 0, 5, L"", {0, 0}, 0, {3, 200}},
        {"a section tag inside another", Header("<CONTENTFLAGS><PD_SECTION><CAN_MATCHMAKE/></PD_SECTION><AVATAR_CONTENT/></CONTENTFLAGS>"), 0, 5, L"", {0x40, 0}, 1, {}},
        {"flags outside their section", Header("<DECK_CONTENT/>"), 0, 5, L"", {0, 0}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pack for each row, so that the expected defaults, such as id -1 and canMatchmake
        // 1, are not left over from the row before.
        ContentPack pack;
        std::vector<FileIO::WadHeaderEntry> entries;
        std::string why;
        // A missing UID or an id of 200 is no error to the reader; both come back as read, and it
        // is the scan that judges them.
        ASSERT_TRUE(ContentManager::ReadHeader(c.text.data(), c.text.size(), "test", c.language, pack, entries, why)) << why;
        EXPECT_EQ(pack.id, c.id);
        EXPECT_EQ(pack.name, c.name);
        EXPECT_EQ(pack.contentFlags, c.flags);
        EXPECT_EQ(pack.canMatchmake, c.canMatchmake);
        EXPECT_EQ(pack.hasInfoFor, c.hasInfoFor);
    }
    ContentPack pack;
    std::vector<FileIO::WadHeaderEntry> entries;
    std::string why;
    // The root element is never closed, so the text is not well-formed and the reader must return
    // false.
    const std::string broken = "<CONTENTPACK UID=\"1\">";
    EXPECT_FALSE(ContentManager::ReadHeader(broken.data(), broken.size(), "test", 0, pack, entries, why));
}

// The mask holds exactly the deck packs that may matchmake and the ids they carry data for; ids
// beyond the mask are refused with a report, never written past it.
TEST_F(ContentPacks, PackMask)
{
    // An id sits in word id / 32 at bit id % 32. Pack 1 gives word 0 bit 1, which is 0x2, and the
    // 33 it carries gives word 1 bit 1, again 0x2. The 300 lies past the 128 bits and is reported.
    Folder("Data_DLC_1", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS><PD_SECTION><HAS_INFO_FOR PACKAGE_ID=\"33\"/>"
                                "<HAS_INFO_FOR PACKAGE_ID=\"300\"/></PD_SECTION>",
                                "UID=\"1\""));
    // CAN_MATCHMAKE switches matchmaking off for this pack, so neither 2 nor the 64 it carries may
    // appear; 64 would set bit 0 of word 2.
    Folder("Data_DLC_2", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS><PD_SECTION><CAN_MATCHMAKE/>"
                                "<HAS_INFO_FOR PACKAGE_ID=\"64\"/></PD_SECTION>",
                                "UID=\"2\""));
    // Not a deck pack, so its 65 stays out as well, and word 2 remains 0.
    Folder("Data_DLC_3", Header("<CONTENTFLAGS><CAMPAIGN_CONTENT/></CONTENTFLAGS><PD_SECTION><HAS_INFO_FOR PACKAGE_ID=\"65\"/></PD_SECTION>",
                                "UID=\"3\""));
    // RELOAD_ALL_CONTENT includes the deck bit, so this pack counts as a deck pack. Id 127 is the
    // highest that fits: word 3, bit 31, or 0x80000000.
    Folder("Data_DLC_4", Header("<CONTENTFLAGS><RELOAD_ALL_CONTENT/></CONTENTFLAGS>", "UID=\"127\""));
    // The first id that no longer fits. The whole pack is refused, as FindPack shows below.
    Folder("Data_DLC_5", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS>", "UID=\"128\""));
    ContentManager manager(root);
    // Left without values, so the check for zeros before the first scan relies on GetPackMask
    // writing all four words itself.
    std::array<uint32_t, 4> mask;
    manager.GetPackMask(mask);
    EXPECT_EQ(mask, (std::array<uint32_t, 4>{}));
    manager.Enumerate(false);
    manager.GetPackMask(mask);
    EXPECT_EQ(mask, (std::array<uint32_t, 4>{0x2u, 0x2u, 0u, 0x80000000u}));
    EXPECT_EQ(manager.FindPack(128), nullptr);
    std::string reports;
    for (const std::string& r : manager.Reports()) reports += r + "\n";
    EXPECT_NE(reports.find("128"), std::string::npos) << reports;
    EXPECT_NE(reports.find("300"), std::string::npos) << reports;
}

// Pending flags gather what changed: a rescan of the same packs adds nothing, a removed pack adds
// its own kinds; with no packs the list is empty.
TEST_F(ContentPacks, PendingFlags)
{
    Folder("Data_DLC_A", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS>", "UID=\"1\""));
    Folder("Data_DLC_B", Header("<CONTENTFLAGS><FOIL_CONTENT/></CONTENTFLAGS>", "UID=\"2\""));
    ContentManager manager(root);
    int reindexed = 0;
    manager.hooks.reindexCardImages = [&] { ++reindexed; };
    manager.Enumerate(false);
    // DECK is 0x1 and FOIL 0x80; both packs are new, so their kinds add up to 0x81.
    EXPECT_EQ(manager.PendingFlags(), (std::array<uint32_t, 2>{0x81u, 0u}));
    manager.ClearPendingFlags();
    manager.Enumerate(false);
    EXPECT_EQ(manager.PendingFlags(), (std::array<uint32_t, 2>{0u, 0u}));
    fs::remove_all(root + "/Data_DLC_B");
    manager.Enumerate(false);
    EXPECT_EQ(manager.PendingFlags(), (std::array<uint32_t, 2>{0x80u, 0u}));
    fs::remove_all(root + "/Data_DLC_A");
    // Flags pile up until they are cleared. Without this call the 0x80 of the removed foil pack
    // would still be set beside the deck pack's 0x1.
    manager.ClearPendingFlags();
    manager.Enumerate(false);
    EXPECT_TRUE(manager.Packs().empty());
    EXPECT_EQ(manager.PendingFlags(), (std::array<uint32_t, 2>{0x1u, 0u}));
    // One call for each of the four scans, including the second, which found nothing changed.
    EXPECT_EQ(reindexed, 4);
}

// The threaded scan: one at a time, the headers read on the worker, the mounts and the swap on
// this thread when it is closed.
TEST_F(ContentPacks, ThreadedScan)
{
    Folder("Data_DLC_A", Header("<CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS><WAD_HEADER><ENTRY SOURCE=\"Data_DLC_A\" ORDER=\"4\"/></WAD_HEADER>",
                                "UID=\"1\""));
    ContentManager manager(root);
    std::vector<std::string> set, events;
    manager.hooks.setMenuProperty = [&](const char* name, bool) { set.push_back(name); };
    manager.hooks.menuEvent = [&](const char* event, const char*) { events.push_back(event); };
    // Answers true for the main menu alone. With this hook in place FullRefresh is turned down
    // below while the scan is open.
    manager.hooks.menuProperty = [](const char* name) { return std::string(name) == "main_menu_visible"; };
    ASSERT_TRUE(manager.StartEnumeration());
    EXPECT_FALSE(manager.StartEnumeration());
    EXPECT_FALSE(manager.FullRefresh());
    // Waits about five seconds at least before giving up, so a worker that never ends fails the
    // test instead of hanging it. A false IsBusy means the worker is done, not that its packs are
    // in the list.
    for (int i = 0; i < 5000 && manager.IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(manager.IsBusy());
    EXPECT_TRUE(manager.Packs().empty()); // nothing swapped in before the main thread closes the scan
    ASSERT_TRUE(manager.CloseEnumerationThread());
    ASSERT_NE(manager.FindPack(1), nullptr);
    EXPECT_TRUE(qv_FileSystem_IsFolderMounted(root + "/Data_DLC_A"));
    // Comparing whole vectors also proves the number of calls: one property set and one event from
    // the start of the scan through its close.
    EXPECT_EQ(set, std::vector<std::string>{"currently_enumerating"});
    EXPECT_EQ(events, std::vector<std::string>{"show_content_enumeration"});
    // The hook is now empty, so nothing reports a visible main menu. FullRefresh, refused before
    // with a scan open, returns true this time.
    manager.hooks.menuProperty = nullptr;
    ASSERT_TRUE(manager.StartEnumeration());
    EXPECT_TRUE(manager.FullRefresh());
    for (int i = 0; i < 5000 && manager.IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(manager.CloseEnumerationThread());
}

// The scripts' view: "contentmanager.contentpacks" by pack id, each pack's keys, and the exact
// errors of every other use.
TEST_F(ContentPacks, Scripts)
{
    Folder("Data_DLC_A", Header("<LOCALISEDNAME><ENGLISH STRING=\"Pack A\"/></LOCALISEDNAME>"
                                "<CONTENTFLAGS><DECK_CONTENT/><FOIL_CONTENT/></CONTENTFLAGS>",
                                "UID=\"12\""));
    ContentManager manager(root);
    manager.Enumerate(false);
    qvtest::ScriptFixture script;
    qv_Lua_RegisterWideString(script.L);
    lua_settop(script.L, 0);
    // Wraps the same Lua state the fixture runs scripts on, so a value returned by RunScript can
    // be popped through it.
    QV::CLuaStack stack(script.L);
    manager.RegisterScript(stack);
    // The list is a table proxy: Lua 5.1 gives "#" on a table no metamethod, so its length is
    // asked of the metamethod itself.
    EXPECT_EQ(script.Number("getmetatable(contentmanager.contentpacks).__len(contentmanager.contentpacks)"), 1);
    // The key is the pack id and not a position: the list has one entry, yet 12 finds it, and
    // index 1 is among the errors below.
    EXPECT_EQ(script.Number("contentmanager.contentpacks[12].id"), 12);
    EXPECT_EQ(script.Number("contentmanager.contentpacks[12].state"), 1);
    ASSERT_EQ(script.RunScript("return contentmanager.contentpacks[12].name", 1), 0) << script.lastError;
    std::wstring name;
    // The name is a wide string value in Lua, so it is taken off the stack instead of being read
    // with Text.
    stack.PopWideString(name);
    EXPECT_EQ(name, L"Pack A");
    EXPECT_EQ(script.Text("contentmanager.contentpacks[12].deck_content"), "true");
    EXPECT_EQ(script.Text("contentmanager.contentpacks[12].foil_content"), "true");
    EXPECT_EQ(script.Text("contentmanager.contentpacks[12].campaign_content"), "false");
    // rawequal bypasses metamethods, so true means that both lookups gave the very same Lua object
    // and not two equal ones.
    EXPECT_EQ(script.Text("rawequal(contentmanager.contentpacks[12], contentmanager.contentpacks[12])"), "true");
    struct Case {
        const char* code;
        const char* message;
    };
    // Reading with a nil key is legal in Lua and reaches __index, which is why it has a message of
    // its own. Assigning to 12 reaches __newindex because the proxy table holds no raw entry under
    // that key, even though pack 12 can be read through it.
    const Case cases[] = {
        {"local x = contentmanager.packs", "ContentManager::LUA_op__index: unknown key passed: 'packs'"},
        {"local x = contentmanager[nil]", "ContentManager::LUA_op__index: no key passed"},
        {"local x = contentmanager.contentpacks[1]", "ContentPackList::LUA_op__index: bad index passed"},
        {"local x = contentmanager.contentpacks.first", "ContentPackList::LUA_op__index: bad index passed"},
        {"contentmanager.contentpacks[12] = 1", "ContentPackList::LUA_op__newindex: read only interface"},
        {"local x = contentmanager.contentpacks[12].colour", "ContentPack::LUA_op__index: bad key passed: 'colour'"},
        {"local x = contentmanager.contentpacks[12][nil]", "ContentPack::LUA_op__index: no key passed"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(script.RunScript(c.code), 0) << c.code;
        // The message is searched for inside the error text, so a script position or other text
        // around it does not matter.
        EXPECT_NE(script.lastError.find(c.message), std::string::npos) << c.code << ": " << script.lastError;
    }
}
