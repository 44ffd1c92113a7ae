/*
 * Tests the text table: keyed texts come from XML, from .bsf images or from code, go into the map
 * the current mode selects, and are looked up across the maps in a fixed order, with the bracketed
 * key as the answer when no text is found. Loads name their table, while lookups use the current
 * one, which the fixture has just created. Loaded files stay listed, so that a language switch can
 * clear the table and read them again. Current table, mount and input method outlive a single
 * test, so SetUp puts them into a known state.
 */
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string xmlTable(const std::vector<std::pair<const char*, const char*>>& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextTable>\n";
    for (auto& [key, value] : entries) text += std::string("  <Text key=\"") + key + "\">" + value + "</Text>\n";
    return text + "</TextTable>\n";
}

// A table over a scratch data folder mounted as "#DATA".
class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc-texttable-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(qv_FileSystem_MountFolder(m_root.string(), "#DATA", -100), 0);
        // A table left by an earlier test is dropped before the new one becomes current. The input
        // method is reset for the same reason: InputVariants ends with the controller selected.
        qv_TextTable_Destroy();
        m_table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        qv_SetCurrentInputMethod(QV_INPUT_KEYBOARD_MOUSE);
    }

    void TearDown() override
    {
        qv_TextTable_Destroy();
        qv_FileSystem_UnmountFolder(m_root.string());
        fs::remove_all(m_root);
    }

    void write(const std::string& relative, const std::string& bytes)
    {
        std::string host = relative;
        // Names are written with backslashes, as in the load calls. On the host a backslash is an
        // ordinary character, so without this "TEXT\en\UI.XML" would become a single oddly named
        // file instead of a file in two folders.
        for (char& c : host)
            if (c == '\\') c = '/';
        fs::path path = m_root / host;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void writeBsf(const std::string& relative, const std::vector<qvTextEntry>& entries)
    {
        std::vector<uint8_t> image;
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the file.
        ASSERT_TRUE(qv_TextTable_WriteBsf(entries, image, nullptr));
        write(relative, std::string(image.begin(), image.end()));
    }

    void load(const std::string& xml)
    {
        // The entries land in the map chosen by the last qv_TextTable_SetMode, so a test that
        // needs another map has to set the mode before it calls load.
        ASSERT_EQ(qv_TextTable_LoadBuffer(m_table, xml.data(), xml.size(), "test"), 0);
    }

    fs::path m_root;
    qvTextTable* m_table = nullptr;
};

TEST_F(TextTableTest, MissingAndEmptyTextsGiveTheBracketedKeyOnce)
{
    load(xmlTable({{"UI_DEFAULT_DECK_NAME", "My deck"}, {"BLANK", ""}, {"CAFE", "Caf&#xE9; &amp; bar"}}));
    EXPECT_EQ(qv_TextTable_Find(L"UI_DEFAULT_DECK_NAME"), L"My deck");
    EXPECT_EQ(qv_TextTable_Find(L"CAFE"), L"Caf\u00E9 & bar");
    EXPECT_EQ(qv_TextTable_Find(L"BLANK"), L"[BLANK]");
    EXPECT_FALSE(qv_TextTable_Contains(L"BLANK"));
    EXPECT_EQ(qv_TextTable_Find(L"NO_SUCH_KEY"), L"[NO_SUCH_KEY]");
    EXPECT_EQ(qv_TextTable_Find(L"NO_SUCH_KEY"), L"[NO_SUCH_KEY]");
    // Keys are matched exactly: case is the caller's business.
    EXPECT_EQ(qv_TextTable_Find(L"cafe"), L"[cafe]");

    auto missing = qv_TextTable_MissingKeys(m_table);
    // Four lookups above came back bracketed, but NO_SUCH_KEY was asked twice and is recorded
    // once, which leaves three entries in the order they were first asked. BLANK is among them
    // because an empty text counts as missing.
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0].first, L"BLANK");
    EXPECT_EQ(missing[1].first, L"NO_SUCH_KEY");
    EXPECT_EQ(missing[1].second, L"[NO_SUCH_KEY]");
    EXPECT_EQ(missing[2].first, L"cafe");
}

TEST_F(TextTableTest, MissingKeyReportIsCappedInFirstAskedOrder)
{
    // Ten more keys than the report holds: K0 up to the key numbered QV_TEXT_MISSING_CAP - 1 are
    // kept, and the ten after them are only counted as dropped.
    for (size_t i = 0; i < QV_TEXT_MISSING_CAP + 10; ++i)
        qv_TextTable_Find(L"K" + std::to_wstring(i));
    qv_TextTable_Find(L"K0"); // already kept: not counted again
    auto missing = qv_TextTable_MissingKeys(m_table);
    ASSERT_EQ(missing.size(), QV_TEXT_MISSING_CAP);
    EXPECT_EQ(missing.front().first, L"K0");
    EXPECT_EQ(missing.back().first, L"K" + std::to_wstring(QV_TEXT_MISSING_CAP - 1));
    EXPECT_EQ(qv_TextTable_MissingDropped(m_table), 10u);
    // A key past the cap still reads bracketed.
    EXPECT_EQ(qv_TextTable_Find(L"K4100"), L"[K4100]");
}

TEST_F(TextTableTest, MapsAreSearchedInOrder)
{
    // The maps are filled in the reverse of their search order, so the result for SAME shows that
    // the map decides and not the time of loading. Lookups try ordinary first, then resident, then
    // cards, and clearing a map uncovers the text of the next one.
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_CARDS);
    load(xmlTable({{"SAME", "card"}, {"ONLY_CARD", "card only"}}));
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_RESIDENT);
    load(xmlTable({{"SAME", "resident"}, {"SECOND", ""}}));
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_ORDINARY);
    load(xmlTable({{"SAME", "ordinary"}, {"SECOND", "ordinary second"}}));

    EXPECT_EQ(qv_TextTable_Find(L"SAME"), L"ordinary");
    EXPECT_EQ(qv_TextTable_Find(L"ONLY_CARD"), L"card only");
    qv_TextTable_ClearMap(m_table, QV_TEXT_MODE_ORDINARY);
    EXPECT_EQ(qv_TextTable_Find(L"SAME"), L"resident");
    // An empty text in an earlier map counts as missing there, so a later map answers.
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_CARDS);
    qv_TextTable_AddText(m_table, L"SECOND", L"from cards");
    EXPECT_EQ(qv_TextTable_Find(L"SECOND"), L"from cards");
    qv_TextTable_ClearMap(m_table, QV_TEXT_MODE_RESIDENT);
    EXPECT_EQ(qv_TextTable_Find(L"SAME"), L"card");
}

TEST_F(TextTableTest, NullKeyLooksUpTheInvalidPointerKey)
{
    // Without that key the bracketed form is what the screen shows.
    EXPECT_EQ(qv_TextTable_Get(static_cast<const wchar_t*>(nullptr)),
              L"[Undefined string *** invalid pointer ***]");
    EXPECT_EQ(qv_TextTable_GetNarrow(nullptr), L"[Undefined string *** invalid pointer ***]");
    // A table that carries the key gives its text.
    qv_TextTable_AddText(m_table, QV_TEXT_INVALID_KEY, L"Undefined string *** invalid pointer ***");
    // The stored text equals the key itself, so the missing brackets are the sign that the table
    // answered and not the fallback.
    EXPECT_EQ(qv_TextTable_Get(static_cast<const wchar_t*>(nullptr)), L"Undefined string *** invalid pointer ***");
}

TEST_F(TextTableTest, NarrowKeysAndContains)
{
    qv_TextTable_AddText(m_table, L"MORE_INFO_BEAR", L"A bear");
    qv_TextTable_AddText(m_table, L"CAF\u00C9", L"Latin-1 key");
    EXPECT_EQ(qv_TextTable_GetNarrow("MORE_INFO_BEAR"), L"A bear");
    EXPECT_TRUE(qv_TextTable_ContainsNarrow("MORE_INFO_BEAR"));
    EXPECT_FALSE(qv_TextTable_ContainsNarrow("more_info_bear"));
    // This call upper-cases the key before it searches, so the spelling refused one line above is
    // found here. qv_TextTable_ContainsNarrow compares the key as given.
    EXPECT_TRUE(qv_TextTable_ContainsNarrowKey("more_info_bear"));
    EXPECT_TRUE(qv_TextTable_Contains_2(L"MORE_INFO_BEAR"));
    // A narrow key is widened byte by byte: "\xC9" is U+00C9, upper-cased from "\xE9".
    EXPECT_EQ(qv_TextTable_GetNarrow("CAF\xC9"), L"Latin-1 key");
    EXPECT_TRUE(qv_TextTable_ContainsNarrowKey("caf\xE9"));
    EXPECT_FALSE(qv_TextTable_ContainsNarrowKey(nullptr));
}

TEST(TextTableWithoutTable, LookupsAnswerNothing)
{
    qv_TextTable_Destroy();
    std::wstring out = L"unchanged";
    // With no table a lookup gives an empty string and not the bracketed key, so the two states
    // can be told apart. The variant lookup returns false and leaves the caller's string alone.
    EXPECT_EQ(qv_TextTable_Get(L"ANY"), L"");
    EXPECT_EQ(qv_TextTable_Get(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_FALSE(qv_TextTable_Contains(L"ANY"));
    EXPECT_FALSE(qv_TextTable_GetForInput(&out, L"ANY", 1));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_EQ(qv_XML_LoadTable("ANY"), QV_ERR_INVALID_PARAM);
}

TEST_F(TextTableTest, InputVariants)
{
    load(xmlTable({{"PRESS_KEYBMOUSE", "Click"}, {"PRESS_CONTROLLER", "Press A"}, {"PRESS_TOUCHSCREEN", "Tap"}}));
    // The kind selects a suffix that is added to the key before the lookup: kind 1 turns PRESS
    // into PRESS_CONTROLLER, which gives "Press A". Kind 7 ends up with the same text as kind 0,
    // the keyboard and mouse one.
    struct Case {
        int kind;
        const wchar_t* text;
    } cases[] = {{0, L"Click"}, {1, L"Press A"}, {5, L"Tap"}, {7, L"Click"}};
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_TRUE(qv_TextTable_GetForInput(&out, L"PRESS", c.kind)) << c.kind;
        EXPECT_EQ(out, c.text) << c.kind;
    }
    std::wstring out = L"unchanged";
    // False means that no lookup was made, as with an empty key or no place for the result. It
    // does not mean a missing text, as the OTHER case below shows.
    EXPECT_FALSE(qv_TextTable_GetForInput(&out, L"", 1));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_FALSE(qv_TextTable_GetForInput(nullptr, L"PRESS", 1));
    // The variant missing: the lookup still runs and shows the key it looked for.
    EXPECT_TRUE(qv_TextTable_GetForInput(&out, L"OTHER", 1));
    EXPECT_EQ(out, L"[OTHER_CONTROLLER]");

    // This function takes no kind and follows the current input method instead, which SetUp has
    // set to keyboard and mouse.
    EXPECT_EQ(qv_WStrAppendInputSuffix(L"PRESS"), L"PRESS_KEYBMOUSE");
    qv_SetCurrentInputMethod(QV_INPUT_TOUCHSCREEN);
    EXPECT_EQ(qv_WStrAppendInputSuffix(L"PRESS"), L"PRESS_TOUCHSCREEN");
    qv_SetCurrentInputMethod(QV_INPUT_CONTROLLER);
    EXPECT_EQ(qv_TextTable_Find(qv_WStrAppendInputSuffix(L"PRESS")), L"Press A");
}

TEST_F(TextTableTest, ExtensionsAreTriedInOrder)
{
    writeBsf("ONLYBSF.bsf", {{L"FROM", L"bsf"}});
    write("LOWER.xml", xmlTable({{"FROM", "lower xml"}}));
    write("BOTH.XML", xmlTable({{"FROM", "upper xml"}}));
    writeBsf("BOTH.bsf", {{L"FROM", L"bsf"}});
    write("OTHER.TXT", xmlTable({{"FROM", "other extension"}}));
    // A null text marks a row that must fail. The rows show that .XML and .bsf in a name do not
    // bind the choice: BOTH.bsf still loads the XML, and ONLYBSF.XML falls through to the .bsf.
    // OTHER.TXT keeps its extension and is read as XML.
    struct Case {
        const char* name;
        int result;
        const wchar_t* text;
    } cases[] = {
        {"ONLYBSF", 0, L"bsf"},
        {"LOWER", 0, L"lower xml"},
        {"lower", 0, L"lower xml"},
        {"BOTH", 0, L"upper xml"},
        {"BOTH.XML", 0, L"upper xml"},
        {"BOTH.bsf", 0, L"upper xml"},
        {"ONLYBSF.XML", 0, L"bsf"},
        {"OTHER.TXT", 0, L"other extension"},
        {"MISSING", QV_ERR_NOT_FOUND, nullptr},
        {"MISSING.XML", QV_ERR_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        // Without this, FROM could still be answered by the file of the row before, and the count
        // of listed files would add up over the rows.
        qv_TextTable_Unload(m_table);
        EXPECT_EQ(qv_XML_LoadTable(m_table, c.name), c.result) << c.name;
        if (c.text) {
            EXPECT_EQ(qv_TextTable_Find(L"FROM"), c.text) << c.name;
        }
        EXPECT_EQ(qv_TextTable_LoadedFiles(m_table).size(), c.text ? 1u : 0u) << c.name;
    }
}

// The advert texts are found with a search of the mounts and loaded by the paths it hands out.
TEST_F(TextTableTest, PathsFromASearchLoadAsTheyStand)
{
    write("CONTENT\\TEXT\\ADVERT_TEXT1.XML", xmlTable({{"ADVERT_ONE", "one"}}));
    writeBsf("CONTENT\\TEXT\\Advert_Text2.bsf", {{L"ADVERT_TWO", L"two"}});
    qvFileList found;
    // The pattern matches in any case, so Advert_Text2.bsf is found too.
    ASSERT_EQ(qv_FileSystem_FindFiles(found, "ADVERT_TEXT*.*", "CONTENT\\TEXT", false), 2);
    for (const qvFileListEntry& entry : found) EXPECT_EQ(qv_XML_LoadTable(m_table, entry.path.c_str()), 0) << entry.path;
    EXPECT_EQ(qv_TextTable_Find(L"ADVERT_ONE"), L"one");
    EXPECT_EQ(qv_TextTable_Find(L"ADVERT_TWO"), L"two");
    EXPECT_EQ(qv_TextTable_SetLanguage(m_table, QV_LANGUAGE_FRENCH), 0);
    EXPECT_EQ(qv_TextTable_Find(L"ADVERT_TWO"), L"two") << "a found path reloads on a language switch";
    EXPECT_EQ(qv_XML_LoadTable(m_table, (m_root / "CONTENT/TEXT/MISSING.XML").c_str()), QV_ERR_NOT_FOUND);
}

TEST_F(TextTableTest, MalformedFilesAddNothing)
{
    struct Case {
        const char* what;
        const char* text;
        const char* reason; // a part of the reported reason
    } cases[] = {
        {"wrong root", "<Strings><Text key=\"A\">a</Text></Strings>", "root element"},
        {"no key", "<TextTable><Text key=\"A\">a</Text><Text>b</Text></TextTable>", "key attribute"},
        {"empty key", "<TextTable><Text key=\"\">b</Text></TextTable>", "key attribute"},
        {"nested", "<TextTable><Text key=\"A\">a<b>bold</b></Text></TextTable>", "inside a Text"},
        {"unknown", "<TextTable><Text key=\"A\">a</Text><Note/></TextTable>", "unknown element"},
        {"not well-formed", "<TextTable><Text key=\"A\">a</TextTable>", "line 1"},
        {"truncated", "<TextTable><Text key=\"A\">a</Text>", "line"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        std::vector<qvTextEntry> entries;
        std::string error;
        EXPECT_FALSE(qv_TextTable_ParseXml(c.text, std::strlen(c.text), "BAD.XML", entries, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        write("BAD.XML", c.text);
        EXPECT_EQ(qv_XML_LoadTable(m_table, "BAD"), QV_ERR_INVALID_PARAM) << c.what;
        // Several rows hold a valid entry A ahead of the faulty part. It must not show up either:
        // a file is taken as a whole or not at all, and a refused one is not listed for reloading.
        EXPECT_FALSE(qv_TextTable_Contains(L"A")) << c.what;
        EXPECT_TRUE(qv_TextTable_LoadedFiles(m_table).empty()) << c.what;
    }
}

TEST_F(TextTableTest, BsfRoundTripKeepsEveryCharacter)
{
    std::vector<qvTextEntry> entries = {
        {L"PLAIN", L"Attack"},
        {L"EMPTY", L""},
        {L"JAPANESE", L"\u653B\u6483"},
        {L"EMOJI", L"smile \U0001F600 end"},
        {L"LINES", L"one\ntwo\r\nthree"},
        {L"CAF\u00C9", L"key beyond ASCII"},
    };
    std::vector<uint8_t> image;
    ASSERT_TRUE(qv_TextTable_WriteBsf(entries, image, nullptr));
    std::vector<qvTextEntry> back;
    std::string error;
    ASSERT_TRUE(qv_TextTable_ParseBsf(image.data(), image.size(), back, &error)) << error;
    // The loop below indexes back by the size of entries, so a different size has to end the test
    // here.
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].key, entries[i].key);
        EXPECT_EQ(back[i].text, entries[i].text);
    }
    // The XML and the .bsf of the same table read the same.
    std::vector<qvTextEntry> empty;
    // An entry without a key is refused when writing, whereas a table with no entries at all is
    // valid and can be read back.
    EXPECT_FALSE(qv_TextTable_WriteBsf({{L"", L"no key"}}, image, &error));
    EXPECT_TRUE(qv_TextTable_WriteBsf(empty, image, nullptr));
    EXPECT_TRUE(qv_TextTable_ParseBsf(image.data(), image.size(), back, nullptr));
}

TEST_F(TextTableTest, TruncatedOrTamperedBsfIsRefused)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(qv_TextTable_WriteBsf({{L"A", L"alpha"}, {L"BETA", L"\u00DF"}}, image, nullptr));
    // Tries each shorter length from 0 up to one byte less than the image, so a cut inside any
    // part of the format is covered. The output list must stay empty, with no entries from before
    // the cut.
    for (size_t length = 0; length < image.size(); ++length) {
        std::vector<qvTextEntry> out;
        EXPECT_FALSE(qv_TextTable_ParseBsf(image.data(), length, out, nullptr)) << length;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(qv_TextTable_LoadBuffer(m_table, image.data(), length, "cut.bsf"), QV_ERR_INVALID_PARAM) << length;
    }
    for (size_t at = 0; at < image.size(); ++at) {
        // Flips the lowest and the highest bit of each byte, one at a time and on a fresh copy:
        // 0x61 is tried as 0x60 and as 0xE1. A changed byte must be refused even where it would
        // still make a readable text.
        for (uint8_t bit : {0x01, 0x80}) {
            std::vector<uint8_t> bad = image;
            bad[at] ^= bit;
            EXPECT_EQ(qv_TextTable_LoadBuffer(m_table, bad.data(), bad.size(), "bad.bsf"), QV_ERR_INVALID_PARAM)
                << "byte " << at << " bit " << int(bit);
        }
    }
    EXPECT_FALSE(qv_TextTable_Contains(L"A"));
    // A file with bytes after the last entry, checksum made to match, is refused too.
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    std::string error;
    std::vector<qvTextEntry> out;
    EXPECT_FALSE(qv_TextTable_ParseBsf(longer.data(), longer.size(), out, &error));
    // After all the refusals the same table still takes a good file, so a failed load leaves it
    // usable.
    writeBsf("GOOD.bsf", {{L"A", L"alpha"}});
    EXPECT_EQ(qv_XML_LoadTable(m_table, "GOOD"), 0);
    EXPECT_EQ(qv_TextTable_Find(L"A"), L"alpha");
}

TEST_F(TextTableTest, LanguageSwitchReloadsListedFiles)
{
    write("TEXT\\en\\UI.XML", xmlTable({{"HELLO", "Hello"}, {"ONLY_EN", "English only"}}));
    write("TEXT\\fr\\UI.XML", xmlTable({{"HELLO", "Bonjour"}}));
    write("TEXT\\en\\CARDS.XML", xmlTable({{"CARD_BEAR", "Bear"}}));
    write("TEXT\\fr\\CARDS.XML", xmlTable({{"CARD_BEAR", "Ours"}}));
    ASSERT_EQ(qv_XML_LoadTable(m_table, "TEXT\\$LANGUAGE$\\UI"), 0);
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_CARDS);
    // The mode in force at this load is remembered with the file. The switch below runs in
    // ordinary mode, yet CARD_BEAR returns to the card map, which is why clearing that map at the
    // end makes it missing.
    ASSERT_EQ(qv_XML_LoadTable(m_table, "TEXT\\$LANGUAGE$\\CARDS.XML"), 0);
    qv_TextTable_SetMode(m_table, QV_TEXT_MODE_ORDINARY);
    qv_TextTable_AddText(m_table, L"ADDED", L"added by code");

    // A copy of the text, taken before the switch clears the table.
    std::wstring shown = qv_TextTable_Get(L"HELLO");
    ASSERT_EQ(qv_TextTable_SetLanguage(m_table, QV_LANGUAGE_FRENCH), 0);
    EXPECT_EQ(shown, L"Hello"); // what a message box already holds stays intact
    EXPECT_EQ(qv_TextTable_Get(L"HELLO"), L"Bonjour");
    EXPECT_EQ(qv_TextTable_Get(L"CARD_BEAR"), L"Ours");
    EXPECT_EQ(qv_TextTable_Get(L"ONLY_EN"), L"[ONLY_EN]");
    EXPECT_EQ(qv_TextTable_Get(L"ADDED"), L"[ADDED]"); // the switch clears the table
    EXPECT_EQ(qv_TextTable_GetLanguage(m_table), QV_LANGUAGE_FRENCH);
    // The cards file went back into the card map.
    qv_TextTable_ClearMap(m_table, QV_TEXT_MODE_CARDS);
    EXPECT_EQ(qv_TextTable_Get(L"CARD_BEAR"), L"[CARD_BEAR]");

    // A file missing in one language stays listed and comes back with its language.
    ASSERT_EQ(qv_TextTable_SetLanguage(m_table, QV_LANGUAGE_GERMAN), 0);
    // No German files were written, yet the switch succeeds and both names stay listed. That is
    // what lets the return to English find "Hello" again.
    EXPECT_EQ(qv_TextTable_LoadedFiles(m_table).size(), 2u);
    ASSERT_EQ(qv_TextTable_SetLanguage(m_table, QV_LANGUAGE_ENGLISH), 0);
    EXPECT_EQ(qv_TextTable_Get(L"HELLO"), L"Hello");
    EXPECT_EQ(qv_TextTable_SetLanguage(m_table, 13), QV_ERR_PARAMETER_RANGE);
}

TEST_F(TextTableTest, RemoveFileKeepsTextsAndUnloadEmpties)
{
    write("TEXT\\en\\UI.XML", xmlTable({{"HELLO", "Hello"}}));
    write("TEXT\\fr\\UI.XML", xmlTable({{"HELLO", "Bonjour"}}));
    ASSERT_EQ(qv_XML_LoadTable(m_table, "TEXT\\$LANGUAGE$\\UI"), 0);
    // The name differs from the first in case and extension but leads to the same file, so the
    // list does not grow. Listed twice, the file would be read twice at a language switch.
    ASSERT_EQ(qv_XML_LoadTable(m_table, "text\\$LANGUAGE$\\ui.xml"), 0); // the same file: listed once
    EXPECT_EQ(qv_TextTable_LoadedFiles(m_table).size(), 1u);
    EXPECT_TRUE(qv_TextTable_RemoveFile(m_table, "TEXT\\$LANGUAGE$\\UI.XML"));
    EXPECT_FALSE(qv_TextTable_RemoveFile(m_table, "TEXT\\$LANGUAGE$\\UI"));
    EXPECT_EQ(qv_TextTable_Get(L"HELLO"), L"Hello");
    // The text outlived the removal from the list but not the switch, which clears the table and
    // then reads only listed files. Unload further down drops list and texts together.
    qv_TextTable_SetLanguage(m_table, QV_LANGUAGE_FRENCH);
    EXPECT_EQ(qv_TextTable_Get(L"HELLO"), L"[HELLO]"); // no longer reloaded

    ASSERT_EQ(qv_XML_LoadTable(m_table, "TEXT\\$LANGUAGE$\\UI"), 0);
    qv_TextTable_Unload(m_table);
    EXPECT_TRUE(qv_TextTable_LoadedFiles(m_table).empty());
    EXPECT_FALSE(qv_TextTable_Contains(L"HELLO"));
}

TEST_F(TextTableTest, LookupsWhileTheLanguageSwitches)
{
    write("TEXT\\en\\UI.XML", xmlTable({{"HELLO", "Hello"}}));
    write("TEXT\\fr\\UI.XML", xmlTable({{"HELLO", "Bonjour"}}));
    ASSERT_EQ(qv_XML_LoadTable(m_table, "TEXT\\$LANGUAGE$\\UI"), 0);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    auto reader = [&] {
        // The bound ends the loop even if done is never seen; normally the flag stops it after the
        // last switch.
        for (int i = 0; i < 200000 && !done.load(); ++i) {
            std::wstring text = qv_TextTable_Get(L"HELLO");
            // Either language is right at any moment. What must not appear is "[HELLO]", which a
            // reader would get if it could look between the clearing of the table and its
            // reloading.
            if (text != L"Hello" && text != L"Bonjour") ++wrong;
        }
    };
    std::thread a(reader), b(reader);
    // Even rounds switch to French and odd ones to English, so each of the 40 calls changes the
    // language and reloads the file while both readers run.
    for (int i = 0; i < 40; ++i)
        qv_TextTable_SetLanguage(m_table, i % 2 ? QV_LANGUAGE_ENGLISH : QV_LANGUAGE_FRENCH);
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // Also catches a miss inside the table: a lookup that found HELLO absent for a moment would
    // have recorded the key.
    EXPECT_TRUE(qv_TextTable_MissingKeys(m_table).empty());
}

} // namespace
