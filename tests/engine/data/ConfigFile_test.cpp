/*
 * Builds CConfigFile objects from text in memory or from a path, then checks what their lookups,
 * SetFloat and console warnings give back. Each getter returns a bool and fills an output
 * argument, so the tests preset that argument to tell a refused lookup from one that wrote a
 * value. Reading happens in the constructor, which also writes the warnings. A test that looks for
 * a warning therefore clears the shared console buffer first, builds the object next and searches
 * the buffer last.
 */
#include "engine/data/ConfigFile.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using QV::CConfigFile;

// Passes pointer and length, so the text's own size decides where reading ends. The name given
// here is no file on disk: it labels the warnings, and the tests below search the console for it.
QV::CConfigFile fromText(const std::string& text)
{
    return CConfigFile(text.data(), text.size(), "CONFIGS\\TEST.XML");
}

// The 13 entries cover the accepted TYPE spellings and awkward values: blanks around a number, a
// lower-case key, a key outside ASCII, an entity and an empty string. Several tests share this
// text, so a new entry also changes the count asserted in the first one.
const std::string kGeneral = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="STARTING_LIFE_THG" TYPE="INTEGER" VALUE="20"/>
  <ENTRY KEY="opening_hand_size" TYPE="int" VALUE=" 7 "/>
  <ENTRY KEY="FIELD_OF_VIEW_16_9" TYPE="FLOAT" VALUE="47.5"/>
  <ENTRY KEY="NEG" TYPE="FLOAT" VALUE="-2.7"/>
  <ENTRY KEY="POS" TYPE="FLOAT" VALUE="2.7"/>
  <ENTRY KEY="HUGE" TYPE="FLOAT" VALUE="3e9"/>
  <ENTRY KEY="OPACITY" TYPE="PERCENTAGE" VALUE="75%"/>
  <ENTRY KEY="TITLE" TYPE="STRING" VALUE="Duel &amp; Caf&#xE9;"/>
  <ENTRY KEY="EMPTY_TEXT" TYPE="STRING" VALUE=""/>
  <ENTRY KEY="HINTS" TYPE="BOOL" VALUE="yes"/>
  <ENTRY KEY="HILITE" TYPE="COLOUR" VALUE="#FF8000C0"/>
  <ENTRY KEY="SHADOW" TYPE="COLOR" VALUE="10, 20, 30"/>
  <ENTRY KEY="CAFÉ" TYPE="INTEGER" VALUE="3"/>
</CONFIG>)";

TEST(ConfigFile, TypedLookupsAndConversions)
{
    CConfigFile config = fromText(kGeneral);
    ASSERT_EQ(config.Count(), 13u);

    enum Getter { Int,
                  Float };
    // Each row states one lookup and its result. Floats asked for as ints lose their fraction
    // towards zero, so -2.7 gives -2 and not -3. HUGE is 3e9, above the int maximum of 2147483647,
    // so GetInt refuses it while GetFloat accepts it. A colour read as an int has alpha in the top
    // byte: #FF8000C0 becomes 0xC0FF8000, and 10, 20, 30 becomes 0xFF0A141E with full alpha.
    struct Case {
        const wchar_t* key;
        Getter getter;
        bool ok;
        double value; // the output; the sentinel 12345 when it must stay unchanged
    } cases[] = {
        {L"STARTING_LIFE_THG", Int, true, 20},
        {L"STARTING_LIFE_THG", Float, true, 20},
        {L"OPENING_HAND_SIZE", Int, true, 7},
        {L"opening_hand_size", Int, true, 7},
        {L"FIELD_OF_VIEW_16_9", Float, true, 47.5},
        {L"FIELD_OF_VIEW_16_9", Int, true, 47},
        {L"NEG", Int, true, -2},
        {L"POS", Int, true, 2},
        {L"HUGE", Int, false, 12345},
        {L"HUGE", Float, true, 3e9},
        {L"OPACITY", Float, true, 0.75},
        {L"OPACITY", Int, false, 12345},
        {L"TITLE", Int, false, 12345},
        {L"TITLE", Float, false, 12345},
        {L"HINTS", Int, true, 1},
        {L"HINTS", Float, false, 12345},
        {L"HILITE", Int, true, double(int(0xC0FF8000u))},
        {L"HILITE", Float, false, 12345},
        {L"SHADOW", Int, true, double(int(0xFF0A141Eu))},
        {L"MISSING", Int, false, 12345},
        {L"MISSING", Float, false, 12345},
        {L"", Int, false, 12345},
    };
    for (const auto& c : cases) {
        // Names the key and getter in a failure message, since the rows share the same
        // expectations.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.key)) + (c.getter == Int ? " int" : " float"));
        if (c.getter == Int) {
            int out = 12345;
            EXPECT_EQ(config.GetInt(c.key, out), c.ok);
            // A double holds every 32-bit int exactly, so one value column serves both getters,
            // and this cast back loses nothing but a fraction.
            EXPECT_EQ(out, int(c.value));
        } else {
            float out = 12345;
            EXPECT_EQ(config.GetFloat(c.key, out), c.ok);
            EXPECT_FLOAT_EQ(out, float(c.value));
        }
    }
}

TEST(ConfigFile, StringsPercentBoolAndColour)
{
    CConfigFile config = fromText(kGeneral);
    std::wstring wide = L"unchanged";
    std::string narrow = "unchanged";
    EXPECT_TRUE(config.GetString(L"TITLE", wide));
    // The same text comes out in two encodings: é is the single character U+00E9 in the wide
    // string and the two UTF-8 bytes C3 A9 in the narrow one. The entity &amp; is already resolved
    // in both.
    EXPECT_EQ(wide, L"Duel & Caf\u00E9");
    EXPECT_TRUE(config.GetStringNarrow(L"TITLE", narrow));
    EXPECT_EQ(narrow, "Duel & Caf\xC3\xA9");
    // An empty VALUE on a STRING entry is a found entry: the getter succeeds and overwrites the
    // output with an empty string.
    EXPECT_TRUE(config.GetString(L"EMPTY_TEXT", wide));
    EXPECT_EQ(wide, L"");
    // Set again because the lookup above emptied it. Without this the next check could not tell an
    // untouched output from one cleared on failure.
    wide = L"unchanged";
    EXPECT_FALSE(config.GetString(L"STARTING_LIFE_THG", wide));
    EXPECT_FALSE(config.GetStringNarrow(L"MISSING", narrow));
    EXPECT_EQ(wide, L"unchanged");
    // The narrow output still holds TITLE from the earlier successful read, which shows that the
    // failed lookup of MISSING left it alone.
    EXPECT_EQ(narrow, "Duel & Caf\xC3\xA9");

    float percent = 0;
    EXPECT_TRUE(config.GetPercent(L"OPACITY", percent));
    // GetPercent keeps the number as written, 75, where GetFloat gives the fraction 0.75 for the
    // same entry. A plain FLOAT entry such as POS is refused below.
    EXPECT_FLOAT_EQ(percent, 75.0f);
    EXPECT_FALSE(config.GetPercent(L"POS", percent));

    bool flag = false;
    EXPECT_TRUE(config.GetBool(L"HINTS", flag));
    EXPECT_TRUE(flag);
    // An INTEGER entry can also be read as a bool, here from 20, while a STRING entry cannot.
    EXPECT_TRUE(config.GetBool(L"STARTING_LIFE_THG", flag));
    EXPECT_FALSE(config.GetBool(L"TITLE", flag));

    QV::qvConfigColour colour;
    EXPECT_TRUE(config.GetColour(L"SHADOW", colour));
    EXPECT_EQ(colour.r, 10);
    EXPECT_EQ(colour.b, 30);
    // SHADOW states three components only, so alpha takes the opaque value 255.
    EXPECT_EQ(colour.a, 255);
    EXPECT_FALSE(config.GetColour(L"TITLE", colour));
}

TEST(ConfigFile, NarrowKeysAreWidenedFromUtf8)
{
    CConfigFile config = fromText(kGeneral);
    float number = 0;
    EXPECT_TRUE(config.GetFloatByNarrowKey("field_of_view_16_9", number));
    EXPECT_FLOAT_EQ(number, 47.5f);
    EXPECT_TRUE(config.GetFloatByNarrowKey("caf\xC3\xA9", number)); // folds to the key "CAFÉ"
    EXPECT_FLOAT_EQ(number, 3.0f);
    std::string narrow;
    std::wstring wide;
    EXPECT_TRUE(config.GetStringByNarrowKey("TITLE", narrow));
    EXPECT_TRUE(config.GetWStringByNarrowKey("TITLE", wide));
    EXPECT_EQ(wide, L"Duel & Caf\u00E9");
    EXPECT_FALSE(config.GetFloatByNarrowKey("NOPE", number));
}

TEST(ConfigFile, UnreadableFilesGiveAnEmptyMapAndSayWhy)
{
    struct Case {
        std::string text;
        const char* error; // what ReadError and the warning name
    };
    const Case cases[] = {
        {"", "line 1: "},
        {"<CONFIG>\n<ENTRY KEY='A' TYPE='INTEGER' VALUE='1'/>", "line 2: "}, // truncated: the read half is dropped
        {"<CONFIG>\n<ENTRY KEY='A' TYPE='INTEGER' VALUE='1'/>\n</CONFOG>", "line 3: mismatched tag"},
        {"<SETTINGS><ENTRY KEY='A' TYPE='INTEGER' VALUE='1'/></SETTINGS>", "not <CONFIG>"}, // not a CONFIG file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without clearing, a warning left by an earlier row could satisfy the searches below.
        qv_Console_ClearBuffer();
        CConfigFile config = fromText(c.text);
        EXPECT_EQ(config.Count(), 0u);
        // Key A is present in three of the four texts, so a reader that kept entries from a failed
        // read would overwrite this 5.
        int out = 5;
        EXPECT_FALSE(config.GetInt(L"A", out));
        EXPECT_EQ(out, 5);
        EXPECT_FALSE(config.IsRead());
        EXPECT_NE(config.ReadError().find(c.error), std::string::npos) << config.ReadError();
        const std::string console = qv_Console_GetText();
        EXPECT_NE(console.find("CONFIGS\\TEST.XML"), std::string::npos) << console;
        EXPECT_NE(console.find(c.error), std::string::npos) << console;
    }
    qv_Console_ClearBuffer();
    // Uses the constructor that takes a path. A file that cannot be opened ends like a malformed
    // one: no entries, IsRead false, and the reason in both ReadError and the console.
    CConfigFile missing("/nonexistent/brannoc/CONFIGS/NONE.XML");
    EXPECT_EQ(missing.Count(), 0u);
    EXPECT_FALSE(missing.IsRead());
    EXPECT_NE(missing.ReadError().find("cannot be opened"), std::string::npos);
    EXPECT_NE(qv_Console_GetText().find("WARNING: CONFIG /nonexistent/brannoc/CONFIGS/NONE.XML not read"),
              std::string::npos);

    CConfigFile good = fromText(kGeneral);
    EXPECT_TRUE(good.IsRead());
    EXPECT_TRUE(good.ReadError().empty());
}

// The owner of a copy may set values before it shares it; a key of another kind is replaced.
TEST(ConfigFile, SetFloatAddsOrReplaces)
{
    CConfigFile config = fromText(kGeneral);
    // The lower-case key must replace the existing upper-case entry. Zero is stored on purpose:
    // value starts at -1 below, so a stored 0 differs from a lookup that wrote nothing.
    config.SetFloat(L"field_of_view_16_9", 0.0f);
    config.SetFloat(L"STARTING_LIFE_THG", 1.5f);
    config.SetFloat(L"NEW_TIMER", 2.0f);
    float value = -1.0f;
    EXPECT_TRUE(config.GetFloat(L"FIELD_OF_VIEW_16_9", value));
    // Exact comparison is fine here, as 0, 1.5 and 2 have exact float representations.
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(config.GetFloat(L"STARTING_LIFE_THG", value));
    EXPECT_EQ(value, 1.5f);
    EXPECT_TRUE(config.GetFloat(L"new_timer", value));
    EXPECT_EQ(value, 2.0f);
    int life = 0;
    EXPECT_TRUE(config.GetInt(L"STARTING_LIFE_THG", life));
    // The entry was INTEGER 20 and is now a float of 1.5, so GetInt cuts it to 1. A result of 20
    // would mean that the old entry had survived.
    EXPECT_EQ(life, 1);
}

TEST(ConfigFile, BadEntriesAreReportedAndLeftOut)
{
    const std::string text = "<CONFIG>\n"
                             "<ENTRY KEY='A' TYPE='INTEGER' VALUE='12abc'/>\n"
                             "<ENTRY KEY='B' TYPE='INTEGER' VALUE=''/>\n"
                             "<ENTRY KEY='C' TYPE='FLOAT' VALUE='1.5x'/>\n"
                             "<ENTRY KEY='D' TYPE='INTEGER' VALUE='99999999999'/>\n"
                             "<ENTRY KEY='E' TYPE='NUMBER' VALUE='1'/>\n"
                             "<ENTRY TYPE='INTEGER' VALUE='1'/>\n"
                             "<ENTRY KEY='F' VALUE='1'/>\n"
                             "<ENTRY KEY='G' TYPE='FLOAT' VALUE='" +
                             std::string(10000, '9') + "'/>\n"
                                                       "<ENTRY KEY='H' TYPE='STRING' VALUE='" +
                             std::string(10000, 'h') + "'/>\n"
                                                       "<ENTRY KEY='I' TYPE='BOOL' VALUE='maybe'/>\n"
                                                       "<ENTRY KEY='J' TYPE='COLOUR' VALUE='#12345'/>\n"
                                                       "<ENTRY KEY='K' TYPE='COLOUR' VALUE='1,2,300'/>\n"
                                                       "<ENTRY KEY='L' TYPE='FLOAT' VALUE='nan'/>\n"
                                                       "<OTHER/>\n"
                                                       "</CONFIG>";
    qv_Console_ClearBuffer();
    CConfigFile config = fromText(text);
    // H alone is valid. Its 10000 characters must come back uncut, so length by itself is no
    // ground for refusal.
    EXPECT_EQ(config.Count(), 1u);
    std::wstring h;
    EXPECT_TRUE(config.GetString(L"H", h));
    EXPECT_EQ(h.size(), 10000u);
    std::string console = qv_Console_GetText();
    EXPECT_NE(console.find("WARNING: CONFIG CONFIGS\\TEST.XML line 2: entry 'A' has a VALUE that is not of its TYPE"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("line 6: entry 'E' has an unknown TYPE"), std::string::npos);
    EXPECT_NE(console.find("line 7: ENTRY without a KEY"), std::string::npos);
    EXPECT_NE(console.find("line 15: unknown element <OTHER>"), std::string::npos);
}

TEST(ConfigFile, DuplicateKeysLastOneWinsWithAWarning)
{
    qv_Console_ClearBuffer();
    // The keys differ only in case, so they count as one. The later entry replaces the type along
    // with the value, which is why GetInt now fails, and the warning names the key in its folded
    // form, X.
    CConfigFile config = fromText("<CONFIG>\n<ENTRY KEY='X' TYPE='INTEGER' VALUE='1'/>\n"
                                  "<ENTRY KEY='x' TYPE='STRING' VALUE='two'/>\n</CONFIG>");
    int number = 0;
    std::wstring text;
    EXPECT_FALSE(config.GetInt(L"X", number));
    EXPECT_TRUE(config.GetString(L"X", text));
    EXPECT_EQ(text, L"two");
    EXPECT_NE(qv_Console_GetText().find("line 3: key 'X' given again: the later entry is used"), std::string::npos);
}

// The key table over many keys that differ only deep inside or at their ends (as a layout's
// "MB_BUTTON_1_..." keys do), of every length around the hash's eight-character steps, more
// than the table first has room for: each is found in any case, by a wide or a narrow key, and
// near misses are not. Non-ASCII text around the values is read as before: a string keeps it,
// a number refuses it.
TEST(ConfigFile, ManyKeysSharingTheirPrefixesAreEachFound)
{
    std::string text = "<CONFIG>";
    std::vector<std::string> keys;
    for (int button = 0; button < 12; ++button)
        for (const char* part : {"X", "Y", "TEXT_COLOUR", "IMAGE_NORMAL", "IMAGE_FOCUSED_LONGER_NAME"})
            keys.push_back("MB_BUTTON_" + std::to_string(button) + "_" + part);
    // Lengths 1 to 18 lie on both sides of 8 and 16, where a hash that takes eight characters at a
    // time changes its number of steps.
    for (size_t length = 1; length <= 18; ++length)
        keys.push_back(std::string(length, 'K'));
    // Each value is the key's own index, so a lookup that lands on a neighbouring entry shows up
    // as a wrong number.
    for (size_t i = 0; i < keys.size(); ++i)
        text += "<ENTRY KEY=\"" + keys[i] + "\" TYPE=\"INT\" VALUE=\"" + std::to_string(i) + "\"/>";
    text += "<ENTRY KEY=\"WORDS\" TYPE=\"STRING\" VALUE=\" d\xC3\xA9j\xC3\xA0 vu \"/>";
    text += "<ENTRY KEY=\"ACCENTED\" TYPE=\"INT\" VALUE=\"4\xC3\xA9\"/>";
    text += "</CONFIG>";
    CConfigFile config = fromText(text);
    ASSERT_TRUE(config.IsRead());
    // 12 buttons with 5 parts make 60 keys and the runs of K add 18, so 78 numbers plus WORDS give
    // 79 entries.
    EXPECT_EQ(config.Count(), keys.size() + 1) << "ACCENTED is not a number";
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        std::string lower = keys[i];
        // The cast to unsigned char matters because tolower has undefined behaviour for negative
        // values other than EOF.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        int wide = -1, narrow = -1, folded = -1;
        // Copying char by char into a wide string is a valid widening here because the generated
        // keys are pure ASCII.
        EXPECT_TRUE(config.GetInt(std::wstring(keys[i].begin(), keys[i].end()), wide));
        EXPECT_TRUE(config.GetIntByNarrowKey(keys[i], narrow));
        EXPECT_TRUE(config.GetIntByNarrowKey(lower, folded));
        EXPECT_EQ(wide, int(i));
        EXPECT_EQ(narrow, int(i));
        EXPECT_EQ(folded, int(i));
        int missing = -1;
        // The near misses end in "_" or "Q" because no generated key does. Adding a K to a run of
        // K would give another real key for lengths below 18.
        EXPECT_FALSE(config.GetIntByNarrowKey(keys[i] + "_", missing));
        EXPECT_FALSE(config.GetIntByNarrowKey(keys[i].substr(0, keys[i].size() - 1) + "Q", missing));
        EXPECT_EQ(missing, -1);
    }
    std::wstring words;
    EXPECT_TRUE(config.GetString(L"words", words));
    // The blanks at both ends of a string value are kept, unlike those around the number " 7 " in
    // the general text.
    EXPECT_EQ(words, L" d\u00E9j\u00E0 vu ");
}

TEST(ConfigFile, ReadsAFileFromDisk)
{
    // The process id keeps test processes that run at the same time from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("brannoc_config_" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the constructor on the next line reads it.
    std::ofstream(path) << kGeneral;
    CConfigFile config(path.c_str());
    std::filesystem::remove(path);
    int life = 0;
    EXPECT_TRUE(config.GetInt(L"STARTING_LIFE_THG", life));
    EXPECT_EQ(life, 20);
    EXPECT_EQ(config.Source(), path.string());
}

} // namespace
