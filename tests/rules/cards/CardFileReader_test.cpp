// The card-file reader over small card files written by the tests: bad files and their warnings,
// attribute conversion, text keys and texts, load modes, and the ability elements as read.
#include "rules/cards/CardFileReader.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include "CardDataRoot.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace VOR;

namespace {

// A data root with type files and the card files each test writes.
class CardReaderTest : public test::CardDataRoot {
protected:
    // SetUp calls this after root is set and before the registry loads the type files, so Drake,
    // Beast and Warrior are known sub-types in the tests below. A sub-type missing from this list,
    // such as Wyvern, draws a warning.
    void WriteTypeFiles() override
    {
        // The base files have to stay: without Card_Types.txt from the base class the registry
        // would have no Creature to match the TYPE elements against.
        CardDataRoot::WriteTypeFiles();
        test::WriteFile(root / "Specs/Creature_Types.txt", "Drake\nBeast\nWarrior\n");
    }

    // A card file: the body goes inside the root element.
    void Card(const std::string& file, const std::string& body, const std::string& root_ = "Card_V2",
              const std::string& rootAttributes = "")
    {
        test::WriteFile(root / "CARDS" / (file + ".xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root_ + rootAttributes +
                                                              ">" + body + "</" + root_ + ">\n");
    }
    // The file name is given without its extension. Cards and warnings pile up in the loader from
    // one call to the next, so a test that loads in a loop releases and clears between rounds.
    void Load(const std::string& file, int32_t mode = CARD_LOAD_FULL)
    {
        // True here does not mean that a card was registered: files with a foreign root, a bad
        // name or broken XML also have to pass this assertion, and the tests then look at Get and
        // the warnings. A failure leaves this helper but not the calling test.
        ASSERT_TRUE(CDataSetManager::LoadCardFileByName(file + ".xml", static_cast<CardLoadMode>(mode)));
    }
    // Gives null when no card is registered under the key, which the tests use as the sign that a
    // card was left out. Keys are written in upper case, whatever the spelling of FILENAME in the
    // file.
    CardSpecPtr Get(const wchar_t* key) { return loader.FindLoadedCard(key); }
    // The warnings so far, as "element: text" lines, each naming this root's card file.
    std::vector<std::string> Warnings(const std::string& file)
    {
        // The list covers all warnings since the last ClearWarnings, not those of the latest load.
        // A warning left over from another file therefore fails the name check in the loop.
        std::vector<std::string> out;
        for (const CardFileWarning& w : loader.GetWarnings()) {
            // An EXPECT is needed here, since the fatal ASSERT macros work only in functions that
            // return void. The file name is searched for as a part because the warning may hold a
            // longer path.
            EXPECT_NE(w.file.find(file), std::string::npos) << w.file;
            out.push_back(qv_WStrToStr(w.element) + ": " + qv_WStrToStr(w.text));
        }
        return out;
    }
};

// The opening elements of the load-mode test's card. FILENAME is in mixed case while the file and
// the key are SAMPLE_CARD, so the card loads only if the name is compared without regard to case.
const char* const PLAIN = "<FILENAME text=\"Sample_Card\"/><TITLE/><TYPE metaname=\"Creature\"/>";

// Each row puts one fault into an otherwise acceptable file and expects exactly one warning, word
// for word. All rows but the first still register the card: a bad element costs that element,
// while a root that is no card leaves nothing to register.
TEST_F(CardReaderTest, BadFilesWarnNamingFileAndElementAndReadingGoesOn)
{
    struct Case {
        const char* body;
        const char* root;
        const char* rootAttributes;
        std::string expected; // "element: text" (the file path follows where the text names it)
        bool registers;
    };
    // Several warnings quote the full path, so the expected texts are built from the same root
    // that SetUp made canonical and gave to the file system.
    const std::string path = (root / "CARDS" / "BAD.xml").string();
    // In the second row the version attribute passes without a word and only colour is reported.
    // Where a text ends in BAD_TITLE, the card is named by its title key, made from FILENAME plus
    // _TITLE, and those rows have a TITLE element before the faulty one.
    const Case cases[] = {
        {"<FILENAME text=\"BAD\"/>", "Deck", "", "Deck: Non-Card ('Deck') in Card file '" + path + "'", false},
        {"<FILENAME text=\"BAD\"/>", "Card_V2", " version=\"2\" colour=\"red\"",
         "Card_V2: Unexplained attributes (attr = 'colour'), in Card '" + path + "'", true},
        {"<FILENAME text=\"BAD\"/><GLOW><TITLE/></GLOW>", "Card_V2", "",
         "GLOW: Unknown script command 'GLOW'\n        --- file name = '" + path + "'", true},
        {"<FILENAME text=\"BAD\"/><TITLE/><RARITY metaname=\"X\"/>", "Card_V2", "",
         "RARITY: Couldn't understand rarity 'X' in 'BAD_TITLE'", true},
        {"<FILENAME text=\"BAD\"/><TITLE/><TYPE metaname=\"Spaceship\"/>", "Card_V2", "",
         "TYPE: Couldn't understand type 'Spaceship' in 'BAD_TITLE'", true},
        {"<FILENAME text=\"BAD\"/><TYPE metaname=\"Creature\"/><SUB_TYPE metaname=\"Wyvern\"/>", "Card_V2", "",
         "SUB_TYPE: Couldn't understand sub-type 'Wyvern'", true},
        {"<FILENAME text=\"BAD\"/><TITLE/><SUPERTYPE metaname=\"Mythic\"/>", "Card_V2", "",
         "SUPERTYPE: Couldn't understand supertype 'Mythic' in 'BAD_TITLE'", true},
        {"<FILENAME text=\"BAD\"/><STATIC_ABILITY><GLIMMER/></STATIC_ABILITY>", "Card_V2", "",
         "GLIMMER: Can't understand script element 'GLIMMER'", true},
        {"<FILENAME text=\"BAD\"/><TITLE/><SFX text=\"\"/>", "Card_V2", "",
         "SFX: CDataLoader:: ERROR! Empty specialFX string in BAD_TITLE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The rows share the name BAD. Without the release, a card registered by an earlier row
        // could still be found by Get and hide a failure to register, or break a row that expects
        // none.
        loader.ReleaseCards();
        loader.ClearWarnings();
        Card("BAD", c.body, c.root, c.rootAttributes);
        Load("BAD");
        const std::vector<std::string> warnings = Warnings("BAD.xml");
        // Fatal, because the next line reads the first element; the exact count also catches a
        // fault that is reported twice.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.expected);
        EXPECT_EQ(Get(L"BAD") != nullptr, c.registers);
    }
}

// Values that are not of their kind are warned about (file and element) and left out; a cost that
// does not parse, or a name that is not the card's own, leaves the whole card out.
TEST_F(CardReaderTest, BadValuesAreLeftOutAndBadCardsAreNotRegistered)
{
    struct Case {
        const char* body;
        const char* element;  // the element the warning names
        const char* mentions; // a part of the warning
        bool registers;
    };
    // The number rows are stricter than ReadInt, which clamps large values: here twenty nines for
    // TOUGHNESS are refused outright, and 10000 fails for being one past the limit of 9999. The
    // last four rows concern mana that cannot be parsed, and those drop the whole card, even when
    // the bad cost sits inside an ability.
    const Case cases[] = {
        {"<POWER value=\"abc\"/>", "POWER", "'value' is 'abc', not \"*\" or a whole number from -9999 to 9999", true},
        {"<POWER value=\"1e10\"/>", "POWER", "'1e10'", true},
        {"<TOUGHNESS value=\"99999999999999999999\"/>", "TOUGHNESS", "'99999999999999999999'", true},
        {"<POWER value=\"10000\"/>", "POWER", "'10000'", true},
        {"<COLLECTORNUMBER value=\"12abc\"/>", "COLLECTORNUMBER", "not a whole number", true},
        {"<ORRERYID value=\"-1\"/>", "ORRERYID", "'-1', not a card number", true},
        {"<AI_BASE_SCORE zone=\"ZONE_HAND\" score=\"nan\"/>", "AI_BASE_SCORE", "'score' is 'nan', not a number", true},
        {"<STATIC_ABILITY resource_id=\"x\"/>", "STATIC_ABILITY", "'resource_id' is 'x'", true},
        {"<CASTING_COST cost=\"{3\"/>", "CASTING_COST", "casting cost '{3' does not parse", false},
        {"<CASTING_COST cost=\"{-3}\"/>", "CASTING_COST", "casting cost '{-3}' does not parse", false},
        {"<ACTIVATED_ABILITY><COST type=\"Mana\" mana_cost=\"{R}{\"/></ACTIVATED_ABILITY>", "COST",
         "mana cost '{R}{' does not parse", false},
        {"<MANA_ABILITY><PRODUCES amount=\"{Q}\"/></MANA_ABILITY>", "PRODUCES", "produced mana '{Q}'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        loader.ReleaseCards();
        loader.ClearWarnings();
        // The tested element comes after a valid name, title and type, so the one warning can only
        // stem from that element.
        Card("BAD", std::string("<FILENAME text=\"BAD\"/><TITLE/><TYPE metaname=\"Creature\"/>") + c.body);
        Load("BAD");
        const std::vector<std::string> warnings = Warnings("BAD.xml");
        ASSERT_EQ(warnings.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the warning begins with the element name and a colon.
        EXPECT_EQ(warnings[0].rfind(std::string(c.element) + ": ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.mentions), std::string::npos) << warnings[0];
        // Both sides are truth values: the phrase has to appear in the rows that lose the card and
        // be absent from the rows that keep it, so the message cannot disagree with what happened.
        EXPECT_EQ(warnings[0].find("the card is left out") != std::string::npos, !c.registers) << warnings[0];
        CardSpecPtr spec = Get(L"BAD");
        ASSERT_EQ(spec != nullptr, c.registers);
        // The rows that leave the card out end here, as there is no spec to look into.
        if (!spec) continue;
        // The value left out: nothing of it was taken.
        EXPECT_EQ(spec->GetCharacteristics().GetRawPower(), 0);
        // All four fields are checked in each row, not just the one the row sets, so a bad value
        // that ended up in a neighbouring field would show as well.
        EXPECT_EQ(spec->GetCharacteristics().GetRawToughness(), 0);
        EXPECT_EQ(spec->GetCollectorNumber(), 0);
        EXPECT_EQ(spec->GetOrreryNumber(), 0);
    }
}

// A single card's file holds the card of its own name; only a file of several cards names others.
TEST_F(CardReaderTest, NamesThatAreNotTheCardsOwnLeaveTheCardOut)
{
    struct Case {
        const char* file;
        std::string text;
        const wchar_t* key; // what would be registered
        const char* mentions;
    };
    // The key is the one under which the card would appear if the bad name were accepted. In the
    // last two rows the card element is complete and correctly named before the extra markup or
    // text begins, so they show that a fault after the card still cancels it.
    const Case cases[] = {
        {"ALPHA", "<Card_V2><FILENAME text=\"BETA\"/></Card_V2>", L"BETA", "names another card than its file"},
        {"ALPHA", "<Card_V2><FILENAME text=\"\"/></Card_V2>", L"", "FILENAME is empty"},
        {"ALPHA", "<Card_V2><FILENAME text=\"../ALPHA\"/></Card_V2>", L"../ALPHA", "is a path"},
        {"ALPHA", "<Card_V2><FILENAME text=\"CARDS\\ALPHA\"/></Card_V2>", L"CARDS\\ALPHA", "is a path"},
        {"ALPHA", "<Card_V2><TITLE/></Card_V2>", L"", "has no FILENAME"},
        {"ALPHA", "<Card_V2><FILENAME text=\"ALPHA\"/></Card_V2><junk/>", L"ALPHA", "not well-formed"},
        {"ALPHA", "<Card_V2><FILENAME text=\"ALPHA\"/></Card_V2>trailing", L"ALPHA", "not well-formed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        loader.ReleaseCards();
        loader.ClearWarnings();
        // The file is written directly instead of through Card, because these rows need control of
        // the whole text, including what follows the root element.
        test::WriteFile(root / "CARDS" / (std::string(c.file) + ".xml"), c.text);
        Load(c.file);
        // The count is checked besides the key, so a card registered under some unexpected name is
        // noticed too.
        EXPECT_EQ(loader.GetCardCount(), 0u);
        EXPECT_EQ(Get(c.key), nullptr);
        const std::vector<std::string> warnings = Warnings("ALPHA.xml");
        ASSERT_FALSE(warnings.empty());
        // Only the last warning is compared, and other warnings before it are allowed.
        EXPECT_NE(warnings.back().find(c.mentions), std::string::npos) << warnings.back();
    }
    loader.ClearWarnings();
    // File lookup also disregards case, as the text-key test shows by loading Sample_Card.xml as
    // SAMPLE_CARD. With ALPHA.xml still in place, alpha.xml would not be the sole match, and the
    // last bad row might be read again.
    fs::remove(root / "CARDS" / "ALPHA.xml");
    // Three spellings meet here: file alpha, name Alpha and key ALPHA. All have to count as the
    // same card, and without a warning.
    Card("alpha", "<FILENAME text=\"Alpha\"/>");
    Load("alpha");
    EXPECT_NE(Get(L"ALPHA"), nullptr) << "the name is compared without regard to case";
    EXPECT_EQ(loader.GetWarningCount(), 0u);
}

// An unknown element is reported but is transparent: TITLE and RARITY inside GLOW act as if they
// stood directly in the card. The title key and the rarity, 2 for a lower-case r, prove that both
// were read.
TEST_F(CardReaderTest, UnknownElementStillHasItsChildrenRead)
{
    Card("BAD", "<FILENAME text=\"BAD\"/><GLOW><TITLE/><RARITY metaname=\"r\"/></GLOW>");
    Load("BAD");
    CardSpecPtr spec = Get(L"BAD");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetTitleKey(), L"BAD_TITLE");
    EXPECT_EQ(spec->GetRarity(), 2);
}

TEST_F(CardReaderTest, RootsCaseAndMultiCards)
{
    // The root is matched without regard to case, so card counts as Card and gives format 1, while
    // Card_V2 gives format 2.
    Card("LOWER", "<FILENAME text=\"LOWER\"/>", "card");
    Load("LOWER");
    ASSERT_NE(Get(L"LOWER"), nullptr);
    EXPECT_EQ(Get(L"LOWER")->GetFormat(), 1);

    // Each child of MultiCards is judged by itself. Both card elements register under their own
    // names, although neither is the file's name, and the foreign third child costs one warning
    // without harming the two before it.
    Card("PAIR", "<Card><FILENAME text=\"FIRST\"/></Card><Card_V2><FILENAME text=\"SECOND\"/></Card_V2><Other/>",
         "MultiCards");
    Load("PAIR");
    ASSERT_NE(Get(L"FIRST"), nullptr);
    ASSERT_NE(Get(L"SECOND"), nullptr);
    EXPECT_EQ(Get(L"SECOND")->GetFormat(), 2);
    // The whole list is compared, so this also proves that loading LOWER left no warning behind.
    EXPECT_EQ(Warnings("PAIR.xml"), std::vector<std::string>{"Other: Non-Card ('Other') in Card file '" +
                                                             (root / "CARDS" / "PAIR.xml").string() + "'"});

    loader.ClearWarnings();
    // DEFAULT_SFX is an accepted root that holds no card, so it gives neither a card nor a
    // warning. The count stays at 3, for LOWER, FIRST and SECOND, because nothing was released
    // between the loads.
    Card("EFFECTS", "<SFX text=\"A\"/>", "DEFAULT_SFX");
    Load("EFFECTS");
    EXPECT_EQ(loader.GetCardCount(), 3u);
    EXPECT_EQ(loader.GetWarningCount(), 0u);
}

TEST_F(CardReaderTest, AttributeConversions)
{
    struct Case {
        const wchar_t* text;
        bool boolean;
    };
    // True is either the exact lower-case word true or yes, or a number other than zero, which is
    // why 2 and -1 count. Other spellings, unknown words and empty text are all false, with no
    // error to tell them apart.
    const Case booleans[] = {{L"true", true}, {L"yes", true}, {L"1", true}, {L"2", true}, {L"-1", true}, {L"false", false}, {L"no", false}, {L"0", false}, {L"TRUE", false}, {L"Yes", false}, {L"", false}, {L"maybe", false}};
    for (const Case& c : booleans) EXPECT_EQ(XMLScriptHandler::ReadBool(c.text), c.boolean) << qv_WStrToStr(c.text);

    // Starts at a value that no input below yields, so an unchanged 5 shows that a failed read
    // does not touch the caller's variable.
    int32_t value = 5;
    EXPECT_FALSE(XMLScriptHandler::ReadInt(L"seven", value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(XMLScriptHandler::ReadInt(L" -12", value));
    EXPECT_EQ(value, -12);
    // A number too large for the type is still a success and is clamped to the highest value.
    // Callers that need a narrower range have to test for it themselves.
    EXPECT_TRUE(XMLScriptHandler::ReadInt(L"99999999999999", value));
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_FLOAT_EQ(XMLScriptHandler::ReadFloat(L"2.5"), 2.5f);
    EXPECT_TRUE(XMLScriptHandler::ReadInt(L"000000000000000000000042", value)) << "leading zeros do not overflow";
    EXPECT_EQ(value, 42);
    // A sign without digits is no number, so the read fails.
    EXPECT_FALSE(XMLScriptHandler::ReadInt(L"-", value));
    EXPECT_FLOAT_EQ(XMLScriptHandler::ReadFloat(L" +1e3"), 1000.0f);
    EXPECT_FLOAT_EQ(XMLScriptHandler::ReadFloat(L"1e99"), FLT_MAX) << "out of range: the largest float, not 0";

    // The star is stored as a marker in the raw power, while GetPower turns it into 0, so code
    // that has to tell a star from a real 0 must ask for the raw value. The second COLLECTORNUMBER
    // is no number, so the 12 from the first one stands.
    Card("CONV", "<FILENAME text=\"CONV\"/><POWER value=\"*\"/><TOUGHNESS value=\"3\"/>"
                 "<ANIMATEDARTFILENAME primary_animation=\"A\" last_animation_loops=\"TRUE\"/>"
                 "<COLLECTORNUMBER value=\"12\"/><COLLECTORNUMBER value=\"twelve\"/>");
    Load("CONV");
    CardSpecPtr spec = Get(L"CONV");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetCharacteristics().GetRawPower(), VARIABLE_VALUE);
    EXPECT_EQ(spec->GetPower(), 0);
    EXPECT_EQ(spec->GetToughness(), 3);
    EXPECT_FALSE(spec->GetPrimaryAnimationLoops()); // "TRUE" is not a spelling of true
    EXPECT_EQ(spec->GetCollectorNumber(), 12);      // no number: the value stays
}

// An attribute that is missing takes the value last read in the same file, even across cards: TWO
// has no number of its own and gets the 7 of ONE. The next file starts afresh, so THREE gets 0 and
// the placeholder artist.
TEST_F(CardReaderTest, MissingAttributesCarryOverWithinAFileButNeverFromAnEarlierFile)
{
    Card("PAIR", "<Card><FILENAME text=\"ONE\"/><COLLECTORNUMBER value=\"7\"/></Card>"
                 "<Card><FILENAME text=\"TWO\"/><COLLECTORNUMBER/></Card>",
         "MultiCards");
    Load("PAIR");
    EXPECT_EQ(Get(L"TWO")->GetCollectorNumber(), 7);
    Card("THREE", "<FILENAME text=\"THREE\"/><COLLECTORNUMBER/><ARTIST/>");
    Load("THREE");
    EXPECT_EQ(Get(L"THREE")->GetCollectorNumber(), 0);
    EXPECT_EQ(Get(L"THREE")->GetArtist(), L"PLACEHOLDER");
}

TEST_F(CardReaderTest, TextKeysAndLocalisedTexts)
{
    // The file is saved in mixed case and loaded in upper case. The second ability has no text but
    // still uses up a number, so the third one gets the suffix A02, and the language code EN-us
    // matches in spite of its case.
    Card("Sample_Card",
         "<FILENAME text=\"Sample_Card\"/>"
         "<TITLE><LOCALISED_TEXT LanguageCode=\"en-US\">Sample</LOCALISED_TEXT>"
         "<LOCALISED_TEXT LanguageCode=\"fr-FR\">Exemple</LOCALISED_TEXT></TITLE>"
         "<FLAVOURTEXT><LOCALISED_TEXT LanguageCode=\"en-US\">Flavour</LOCALISED_TEXT></FLAVOURTEXT>"
         "<STATIC_ABILITY><LOCALISED_TEXT LanguageCode=\"EN-us\">First</LOCALISED_TEXT></STATIC_ABILITY>"
         "<STATIC_ABILITY/>"
         "<TRIGGERED_ABILITY><LOCALISED_TEXT LanguageCode=\"en-US\">Third</LOCALISED_TEXT></TRIGGERED_ABILITY>");
    Load("SAMPLE_CARD");
    CardSpecPtr spec = Get(L"SAMPLE_CARD");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetKey(), L"SAMPLE_CARD");
    EXPECT_EQ(spec->GetTitleKey(), L"SAMPLE_CARD_TITLE");
    EXPECT_EQ(spec->GetTypeLineKey(), L"SAMPLE_CARD_TYPE_LINE");
    EXPECT_EQ(spec->GetFlavourKey(), L"SAMPLE_CARD_FLAVOUR");
    EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_TITLE"), L"Sample");
    EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_FLAVOUR"), L"Flavour");
    ASSERT_EQ(spec->GetAbilityCount(), 3);
    EXPECT_EQ(spec->GetAbility(2)->textKey, L"SAMPLE_CARD_A02");
    EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_A00"), L"First");
    EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_A02"), L"Third");
    // The suffix has two digits, so index 100 comes out as 00 and shares its key with the first
    // ability.
    EXPECT_EQ(spec->MakeAbilityTextKey(100), L"SAMPLE_CARD_A00");

    // In French the later French text replaces the English one.
    qv_SetLanguage(QV_LANGUAGE_FRENCH);
    // The language in force during the load decides which text reaches the table, so the card has
    // to be read again after the switch. TearDown sets the language back to English for the tests
    // that follow.
    loader.ReleaseCards();
    Load("SAMPLE_CARD");
    EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_TITLE"), L"Exemple");
}

TEST_F(CardReaderTest, ColourFollowsTheCostAndFillsOnlyAnEmptyColour)
{
    // The four cards cover both orders of cost and COLOUR. COSTED stays red because its cost came
    // first and COLOUR WU no longer counts. LATE starts white and turns black when the cost
    // arrives. LAND has no cost, so COLOUR applies, and only the capitals W and G of WuG are
    // taken.
    Card("COSTED", "<FILENAME text=\"COSTED\"/><CASTING_COST cost=\"{1}{R}\"/><COLOUR value=\"WU\"/>");
    Card("LAND", "<FILENAME text=\"LAND\"/><COLOUR value=\"WuG\"/>");
    Card("LATE", "<FILENAME text=\"LATE\"/><COLOUR value=\"W\"/><CASTING_COST cost=\"{B}\"/>");
    Card("GOLEM", "<FILENAME text=\"GOLEM\"/><CASTING_COST cost=\"{2}\"/><COLOUR value=\"R\"/>");
    for (const char* file : {"COSTED", "LAND", "LATE", "GOLEM"}) Load(file);
    // The cost {2} has no colour, so the mask is 0, yet the later R is not taken. What blocks
    // COLOUR is that a cost was read, not that a colour is already set.
    EXPECT_EQ(Get(L"GOLEM")->GetCharacteristics().GetColour().GetMask(), 0u) << "a colourless cost blocks COLOUR too";
    EXPECT_EQ(Get(L"COSTED")->GetCharacteristics().GetColour().GetMask(), 1u << COLOUR_RED);
    EXPECT_EQ(Get(L"LAND")->GetCharacteristics().GetColour().GetMask(), (1u << COLOUR_WHITE) | (1u << COLOUR_GREEN));
    EXPECT_EQ(Get(L"LATE")->GetCharacteristics().GetColour().GetMask(), 1u << COLOUR_BLACK);
    EXPECT_EQ(Get(L"COSTED")->GetCharacteristics().GetManaCost().GetConvertedTotal(), 2);
}

TEST_F(CardReaderTest, LoadModesReadWhatEachShould)
{
    // One card holds something for every column of the table below, so the modes differ only in
    // how much of the same file they keep.
    Card("SAMPLE_CARD", std::string(PLAIN) +
                            "<SUB_TYPE metaname=\"Drake\"/><POWER value=\"2\"/><ARTIST name=\"Ann\"/>"
                            "<COLLECTORNUMBER value=\"9\"/><CASTING_COST cost=\"{2}{U}\"/>"
                            "<FLAVOURTEXT><LOCALISED_TEXT LanguageCode=\"en-US\">Skipped</LOCALISED_TEXT></FLAVOURTEXT>"
                            "<STATIC_ABILITY><LOCALISED_TEXT LanguageCode=\"en-US\">Flying</LOCALISED_TEXT>"
                            "<INTRINSIC characteristic=\"CHARACTERISTIC_FLYING\"/>"
                            "<CONTINUOUS_ACTION layer=\"7c\">x()</CONTINUOUS_ACTION></STATIC_ABILITY>");
    struct Case {
        int32_t mode;
        int32_t version;
        bool subtypes, power, artist, collector, abilities, flying, scripts;
    };
    // The modes build on each other. A summary keeps type and cost. Display adds sub-types, power,
    // artist, flavour and the abilities with their texts. A full load adds the collector number,
    // the intrinsic characteristics and the scripts. An ability read for display therefore exists
    // but has neither Flying nor a script.
    const Case cases[] = {
        {CARD_LOAD_SUMMARY, CARD_VERSION_SUMMARY, false, false, false, false, false, false, false},
        {CARD_LOAD_DISPLAY, CARD_VERSION_DISPLAY, true, true, true, false, true, false, false},
        {CARD_LOAD_FULL, CARD_VERSION_FULL_NO_DUEL, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        loader.ReleaseCards();
        // Texts live in the shared table and not in the card. Without this, the ability and
        // flavour texts read in display mode would still be found in the full round and hide a
        // failure to read them there.
        qv_TextTable_ClearMap(qv_TextTable_Instance(), QV_TEXT_MODE_CARDS);
        Load("SAMPLE_CARD", c.mode);
        CardSpecPtr spec = Get(L"SAMPLE_CARD");
        ASSERT_NE(spec, nullptr);
        const CCardCharacteristics& ch = spec->GetCharacteristics();
        EXPECT_EQ(spec->GetVersion(), c.version);
        EXPECT_TRUE(ch.GetCardType()->HasType(CARD_TYPE_CREATURE));
        EXPECT_EQ(ch.GetManaCost().GetConvertedTotal(), 3);
        // From here on the left side says whether the item was read and the right side whether
        // this mode should read it, so an item that is read too early fails just like one that is
        // missing.
        EXPECT_EQ(!ch.GetSubType()->IsEmpty(), c.subtypes);
        EXPECT_EQ(ch.GetRawPower() == 2, c.power);
        EXPECT_EQ(!spec->GetArtist().empty(), c.artist);
        EXPECT_EQ(spec->GetCollectorNumber() == 9, c.collector);
        EXPECT_EQ(spec->GetAbilityCount() == 1, c.abilities);
        EXPECT_EQ(ch.HasCharacteristic(CHARACTERISTIC_FLYING), c.flying);
        // The count is tested first, so the ability is not touched in summary mode, where there is
        // none.
        EXPECT_EQ(spec->GetAbilityCount() == 1 && !spec->GetAbility(0)->scripts.empty(), c.scripts);
        EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_A00") == L"Flying", c.abilities);
        EXPECT_EQ(qv_TextTable_Find(L"SAMPLE_CARD_FLAVOUR") == L"Skipped", c.mode != CARD_LOAD_SUMMARY);
        EXPECT_EQ(loader.GetWarningCount(), 0u);
    }
}

TEST_F(CardReaderTest, AbilityElementsAsRead)
{
    // Four abilities of different kinds, with indices 0 to 3 in file order. The bare TRIGGER and
    // the unknown event are there to be told apart: the first is accepted silently, and only the
    // second is warned about.
    Card("ABILITIES",
         "<FILENAME text=\"ABILITIES\"/><TITLE/><TYPE metaname=\"Creature\"/>"
         "<TRIGGERED_ABILITY badge=\"BADGE_FLYING\" replacement_effect_type=\"control\">"
         "<TRIGGER value=\"ZONECHANGE_END\" simple_qualifier=\"Self\" to_zone=\"ZONE_BATTLEFIELD\">return true</TRIGGER>"
         "<TRIGGER/><TRIGGER value=\"NO_SUCH_EVENT\"/>"
         "<TARGET any_number_of=\"true\" at_random=\"true\" mode=\"3\" tag=\"PICK\"/>"
         "<TARGET mode=\"33\" count=\"2\" compartment=\"1\"/><TARGET_TAG tag=\"RETAG\"/>"
         "<AI_SIMPLIFIED_TARGETING compartment=\"1\" hint=\"HINT_ENEMY\"/>"
         "<AI_SIMPLIFIED_TARGETING compartment=\"1\" hint=\"HINT_ALLIED\"/>"
         "<RESOLUTION_TIME_ACTION repeating=\"yes\">go()</RESOLUTION_TIME_ACTION>"
         "</TRIGGERED_ABILITY>"
         "<ACTIVATED_ABILITY resource_id=\"4\">"
         "<COST type=\"SacrificeSelf\" item_count=\"*\"/><COST type=\"Mana\" mana_cost=\"{2}\"><PREREQUISITE>ok()</PREREQUISITE></COST>"
         "<AVAILABILITY sorcery_time=\"1\" combat=\"false\"/><AI_MODIFIERS worthless=\"yes\"/>"
         "</ACTIVATED_ABILITY>"
         "<UTILITY_ABILITY qualifier=\"KICKER\"><ABILITY_TEXT tag=\"KICK\"/></UTILITY_ABILITY>"
         "<MANA_ABILITY><COST type=\"TapSelf\"/><PRODUCES amount=\"{G}\"/></MANA_ABILITY>");
    Load("ABILITIES");
    CardSpecPtr spec = Get(L"ABILITIES");
    ASSERT_NE(spec, nullptr);
    const std::vector<std::string> warnings = Warnings("ABILITIES.xml");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "TRIGGER: Couldn't understand trigger event 'NO_SUCH_EVENT': the trigger never fires");
    ASSERT_EQ(spec->GetAbilityCount(), 4);

    const CCardAbility& triggered = *spec->GetAbility(0);
    EXPECT_EQ(triggered.kind, ABILITY_TRIGGERED);
    EXPECT_EQ(triggered.activeZone, 1);
    EXPECT_EQ(triggered.replacementEffectType, 2);
    EXPECT_EQ(triggered.GetBadge(), 10);
    ASSERT_EQ(triggered.triggers.size(), 3u);
    EXPECT_EQ(triggered.triggers[0].event, 44);
    EXPECT_EQ(triggered.triggers[0].qualifier, 1);
    EXPECT_EQ(triggered.triggers[0].toZone, 1);
    EXPECT_EQ(triggered.triggers[0].condition, L"return true");
    // A trigger without a value gets event 87, and one with an unknown value gets 85. Both keep
    // their place in the list, so the later positions do not shift.
    EXPECT_EQ(triggered.triggers[1].event, 87);
    EXPECT_EQ(triggered.triggers[2].event, 85);
    ASSERT_EQ(triggered.targets.size(), 2u);
    EXPECT_EQ(triggered.targets[0].flags, 0x141u);
    // Modes count from 1 and are stored as bits: mode 3 becomes 1 << 2, which is 4. Mode 33 on the
    // second target has no bit in a 32-bit mask, so its mask is 0.
    EXPECT_EQ(triggered.targets[0].modeMask, 4u);
    EXPECT_EQ(triggered.targets[0].tag, "PICK");
    EXPECT_EQ(triggered.targets[1].modeMask, 0u);
    EXPECT_EQ(triggered.targets[1].count, 2);
    // TARGET_TAG names the target read just before it. The first target keeps PICK and the second
    // becomes RETAG.
    EXPECT_EQ(triggered.targets[1].tag, "RETAG");
    // Both hints are for compartment 1, so they share one entry.
    EXPECT_EQ(triggered.simplifiedTargeting.at(1), 3);
    ASSERT_EQ(triggered.FindScripts(L"RESOLUTION_TIME_ACTION").size(), 1u);
    const CardScriptText& action = *triggered.FindScripts(L"RESOLUTION_TIME_ACTION")[0];
    EXPECT_EQ(action.text, L"go()");
    // The chunk name is made of the card's title key, the ability's index and the element name,
    // which tells where a script came from.
    EXPECT_EQ(action.chunkName, L"ABILITIES_TITLE (0, RESOLUTION_TIME_ACTION)");
    ASSERT_EQ(action.attributes.size(), 1u);
    EXPECT_EQ(action.attributes[0].first, L"repeating");

    const CCardAbility& activated = *spec->GetAbility(1);
    EXPECT_EQ(activated.resourceId, 4);
    ASSERT_EQ(activated.costs.size(), 2u);
    EXPECT_EQ(activated.costs[0]->kind, 7);
    EXPECT_TRUE(activated.costs[0]->appliesToSelf);
    // A star as item_count sets the flag and makes the number 0, not the usual 1, so the flag has
    // to be looked at before the count is used.
    EXPECT_TRUE(activated.costs[0]->variableItemCount);
    EXPECT_EQ(activated.costs[0]->itemCount, 0);
    EXPECT_EQ(activated.costs[1]->manaCost.GetConvertedTotal(), 2);
    // The PREREQUISITE stands inside the second COST, so its script belongs to that cost and not
    // to the ability.
    ASSERT_EQ(activated.costs[1]->scripts.size(), 1u);
    EXPECT_EQ(activated.costs[1]->scripts[0].text, L"ok()");
    EXPECT_TRUE(activated.availability.sorceryTime);
    EXPECT_FALSE(activated.availability.combat);
    EXPECT_TRUE(activated.worthless);
    // A grantable ability does not make the card itself worthless.
    EXPECT_FALSE(spec->GetCharacteristics().IsWorthlessToComputer());
    // The ability with a resource_id goes into the grantable list and the other three into the
    // card's own. GetAbility still counts over both in file order, which is why index 1 is the
    // grantable one.
    ASSERT_EQ(spec->GetCharacteristics().GetGrantableAbilities()->size(), 1u);
    ASSERT_EQ(spec->GetCharacteristics().GetAbilities()->size(), 3u);

    const CCardAbility& utility = *spec->GetAbility(2);
    EXPECT_EQ(utility.activeZone, 15);
    EXPECT_EQ(utility.castKind, 3);
    // ABILITY_TEXT gives a utility ability its tag; in a spell ability it has no effect, as the
    // test of misplaced elements shows.
    EXPECT_EQ(utility.tag, "KICK");

    const CCardAbility& mana = *spec->GetAbility(3);
    EXPECT_TRUE(mana.producesMana);
    EXPECT_EQ(mana.producedMana.GetSlot(MANA_GREEN), 1);
    EXPECT_EQ(mana.costs[0]->kind, 5);
    EXPECT_TRUE(spec->GetCharacteristics().HasManaAbility());
}

// Faults inside abilities: each warned about once, naming the file, the line and the element,
// and what the fault would have set is left at its default; the card still registers unless its
// costs or mana cannot be read at all.
TEST_F(CardReaderTest, AbilityFaultsWarnWithFileLineAndElement)
{
    struct Case {
        const char* ability; // the children of an ACTIVATED_ABILITY written on line 3
        std::string expected;
        bool registers;
    };
    // The rows fall into three kinds: values out of range or not numeric, which are dropped;
    // second copies of something an ability may have once, where the first copy stays; and names
    // that are not known. 2000000000 fits the integer type but not the limit of 9999, so its
    // message differs from the one for lots. Only the unreadable produced mana loses the card.
    const Case cases[] = {
        {"<COST type=\"Bogus\"/>", "COST: Couldn't understand cost type 'Bogus': the cost cannot be paid", true},
        {"<COST type=\"Life\" amount=\"-3\"/>", "COST: 'amount' is -3, not from 0 to 9999: the value is left out", true},
        {"<COST type=\"Discard\" item_count=\"-2\"/>", "COST: 'item_count' is -2, not from 0 to 9999: the value is left out", true},
        {"<TARGET count=\"-1\"/>", "TARGET: 'count' is -1, not from 0 to 9999: the value is left out", true},
        {"<TARGET count=\"2000000000\"/>", "TARGET: 'count' is 2000000000, not from 0 to 9999: the value is left out", true},
        {"<TARGET count=\"lots\"/>", "TARGET: 'count' is 'lots', not a whole number from -2147483648 to 2147483647: the value is left out", true},
        {"<TARGET/><TARGET compartment=\"0\"/>", "TARGET: a second TARGET for compartment 0: the first one's record is kept", true},
        {"<MODE index=\"0\"/>", "MODE: MODE index 0 is not from 1 to 32: the mode can never be chosen", true},
        {"<MODE index=\"2\"/><MODE index=\"2\"/>", "MODE: MODE index 2 is given twice", true},
        {"<MODE_SELECT min=\"3\" max=\"1\"/>", "MODE_SELECT: MODE_SELECT max 1 is below min 3: max is min", true},
        {"<MODE_SELECT min=\"-1\"/>", "MODE_SELECT: 'min' is -1, not from 0 to 32: the value is left out", true},
        {"<AVAILABILITY per_turn_limit=\"-1\"/>", "AVAILABILITY: 'per_turn_limit' is -1, not from 0 to 9999: the value is left out", true},
        {"<DURATION>a()</DURATION><DURATION>b()</DURATION>", "DURATION: a second DURATION in the ability: it is left out", true},
        {"<AI_PLAY_SCORE/><AI_PLAY_SCORE/>", "AI_PLAY_SCORE: a second AI_PLAY_SCORE in the ability: it is left out", true},
        {"<TARGET_DEFINITION id=\"4\">a()</TARGET_DEFINITION><TARGET_DEFINITION id=\"4\">b()</TARGET_DEFINITION>",
         "TARGET_DEFINITION: a second TARGET_DEFINITION with id 4 in the ability: it is left out", true},
        {"<FILTER filter_id=\"1\"/><FILTER filter_id=\"1\"/>", "FILTER: a second FILTER with id 1 in the ability: it is left out", true},
        {"<COST type=\"Generic\"><PREREQUISITE>a()</PREREQUISITE><PREREQUISITE>b()</PREREQUISITE></COST>",
         "PREREQUISITE: a second PREREQUISITE in the ability: it is left out", true},
        {"<TRIGGER value=\"WHENEVER\"/>", "TRIGGER: Couldn't understand trigger event 'WHENEVER': the trigger never fires", true},
        {"<PRODUCES/>", "PRODUCES: produced mana '' does not parse (no amount): the card is left out", false},
        {"<GLIMMER><COST type=\"Tap\"/></GLIMMER>", "GLIMMER: Can't understand script element 'GLIMMER'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ability);
        loader.ReleaseCards();
        loader.ClearWarnings();
        Card("BAD", std::string("<FILENAME text=\"BAD\"/><TITLE/><TYPE metaname=\"Creature\"/>\n<ACTIVATED_ABILITY>\n") + c.ability +
                        "\n</ACTIVATED_ABILITY>\n");
        Load("BAD");
        // Warnings turns each entry into text without its line number, so the raw entries are kept
        // for that check.
        const std::vector<CardFileWarning> raw = loader.GetWarnings();
        const std::vector<std::string> warnings = Warnings("BAD.xml");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.expected);
        EXPECT_EQ(raw[0].line, 4); // the XML declaration is line 1, the root line 2
        EXPECT_EQ(Get(L"BAD") != nullptr, c.registers);
    }
    // A left-out value keeps the element's default.
    loader.ReleaseCards();
    // The three refused values from the table are put into one ability. The defaults that remain
    // are 1 for the target count, 1 for the item count and 0 for the limit per turn.
    Card("DEFAULTS", "<FILENAME text=\"DEFAULTS\"/><ACTIVATED_ABILITY><TARGET count=\"-1\"/>"
                     "<COST type=\"Discard\" item_count=\"-2\"/><AVAILABILITY per_turn_limit=\"-1\"/></ACTIVATED_ABILITY>");
    Load("DEFAULTS");
    const CCardAbility& ability = *Get(L"DEFAULTS")->GetAbility(0);
    EXPECT_EQ(ability.targets[0].count, 1);
    EXPECT_EQ(ability.costs[0]->itemCount, 1);
    EXPECT_EQ(ability.availability.perTurnLimit, 0);
}

// Elements in a frame they do not belong to change nothing, however they are nested, and a
// broken ability never stops the file.
TEST_F(CardReaderTest, MisplacedAbilityElementsChangeNothing)
{
    // Misplaced elements appear at three levels: ability parts directly in the card, a TARGET_TAG
    // with no target before it, and ability parts nested inside a COST or another ability. The one
    // well-placed part is the COST of type Tap directly in the spell ability.
    Card("MISPLACED",
         "<FILENAME text=\"MISPLACED\"/><TITLE/>"
         "<COST type=\"Tap\"/><TARGET/><TRIGGER value=\"DESTROYED\"/><MODE index=\"1\"/><PRODUCES amount=\"{G}\"/>"
         "<SPELL_ABILITY><TARGET_TAG tag=\"EARLY\"/><ABILITY_TEXT tag=\"NOT_UTILITY\"/>"
         "<COST type=\"Tap\"><AI_AVAILABILITY type=\"window\"/><KEYWORD tag=\"K\"/><AI_MODIFIERS worthless=\"1\"/>"
         "<TARGET/><TRIGGER/><COST type=\"Untap\"/><MODE index=\"1\"/><MAY/><AVAILABILITY any_player=\"1\"/></COST>"
         "<STATIC_ABILITY><COST type=\"Life\"/></STATIC_ABILITY>"
         "</SPELL_ABILITY>"
         "<STATIC_ABILITY/>");
    Load("MISPLACED");
    CardSpecPtr spec = Get(L"MISPLACED");
    ASSERT_NE(spec, nullptr);
    // The ability element nested in another is read inside the outer ability, where it is unknown.
    ASSERT_EQ(spec->GetAbilityCount(), 2);
    const CCardAbility& spell = *spec->GetAbility(0);
    EXPECT_TRUE(spell.targets.empty());
    EXPECT_TRUE(spell.triggers.empty());
    EXPECT_TRUE(spell.modes.empty());
    EXPECT_TRUE(spell.tag.empty());
    EXPECT_FALSE(spell.optional);
    EXPECT_FALSE(spell.availability.anyPlayer);
    EXPECT_FALSE(spell.worthless);
    EXPECT_TRUE(spell.keywords.empty());
    EXPECT_TRUE(spell.aiAvailability.GetWindows().empty());
    // One cost remains of the four written: the Tap at card level, the Untap inside another cost
    // and the Life inside the nested ability are not added.
    ASSERT_EQ(spell.costs.size(), 1u);
    EXPECT_EQ(spell.costs[0]->kind, COST_KIND_TAP);
    EXPECT_EQ(spec->GetAbility(1)->kind, ABILITY_STATIC);
    // The AI_AVAILABILITY inside the cost must not fall through to the card's own record either.
    EXPECT_TRUE(spec->GetAIAvailability().GetWindows().empty());
}

// What the ability model reads from the elements: modes and their bits, the optional prompt,
// durations, cleanup, display text, produced mana, the cost summary and the first of each
// single script.
TEST_F(CardReaderTest, AbilityModelFieldsAsRead)
{
    // The spell covers modes, targets and single scripts, the mana ability covers sums over
    // several costs and products, and the last ability covers costs that the card pays with
    // itself.
    Card("MODEL",
         "<FILENAME text=\"MODEL\"/><TITLE/><TYPE metaname=\"Sorcery\"/>"
         "<SPELL_ABILITY>"
         "<LOCALISED_TEXT LanguageCode=\"en-US\">Choose one.</LOCALISED_TEXT>"
         "<LOCALISED_TEXT LanguageCode=\"fr-FR\">Choisissez.</LOCALISED_TEXT>"
         "<MODE_SELECT tag=\"PICK_ONE\" min=\"0\" max=\"0\"/>"
         "<MODE index=\"1\" tag=\"FIRST\">first()</MODE><MODE index=\"3\" tag=\"THIRD\"/>"
         "<TARGET compartment=\"2\" mode=\"3\">count1()</TARGET><TARGET compartment=\"2\" tag=\"SAME\">count2()</TARGET>"
         "<MAY always_prompt=\"1\" tag=\"MAY_TAG\">ask()</MAY>"
         "<INTERVENING_IF ignore_resolution_check=\"true\">cond()</INTERVENING_IF>"
         "<DURATION simple_duration=\"UntilEOT\">first()</DURATION><DURATION>second()</DURATION>"
         "<CLEANUP simple_cleanup=\"EndOfTurn\" fire_once=\"1\"/>"
         "<TARGET_DEFINITION id=\"0\">a()</TARGET_DEFINITION><TARGET_DEFINITION id=\"1\">b()</TARGET_DEFINITION>"
         "</SPELL_ABILITY>"
         "<MANA_ABILITY><COST type=\"Tap\"/><COST type=\"Mana\" mana_cost=\"{1}\"/><COST type=\"Mana\" mana_cost=\"{R}\"/>"
         "<PRODUCES amount=\"{G}\"/><PRODUCES amount=\"{G}{W}\"/></MANA_ABILITY>"
         "<ACTIVATED_ABILITY><COST type=\"SacrificeSelf\"/><COST type=\"DiscardSelf\"/><COST type=\"TapSelf\"/>"
         "<COST type=\"Mana\" mana_cost=\"*\"/></ACTIVATED_ABILITY>");
    Load("MODEL");
    CardSpecPtr spec = Get(L"MODEL");
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->GetAbilityCount(), 3);

    const CCardAbility& spell = *spec->GetAbility(0);
    // The language is English, so the French text that follows does not replace this one.
    EXPECT_EQ(spell.displayText, L"Choose one.");
    EXPECT_EQ(spell.modeSelectTag, L"PICK_ONE");
    EXPECT_EQ(spell.modeMin, 1); // both limits 0: the first mode makes them 1
    EXPECT_EQ(spell.modeMax, 1);
    ASSERT_EQ(spell.modes.size(), 2u);
    EXPECT_EQ(spell.modes[0].bit, 1u);
    EXPECT_EQ(spell.modes[0].script, L"first()");
    // Index 3 gives 1 << 2, which is 4, and not the second bit for being second in the list.
    // Together with the 1 of the first mode, definedModes is 5.
    EXPECT_EQ(spell.modes[1].bit, 4u);
    EXPECT_EQ(spell.definedModes, 5u);
    // Two TARGET elements for one compartment make one record. The mode mask and count script of
    // the first stay, while the tag of the second is still taken over.
    ASSERT_EQ(spell.targets.size(), 1u);
    EXPECT_EQ(spell.targets[0].modeMask, 4u);
    EXPECT_EQ(spell.targets[0].tag, "SAME");
    EXPECT_EQ(spell.targets[0].countScript, L"count1()");
    EXPECT_TRUE(spell.optional);
    EXPECT_TRUE(spell.alwaysPrompt);
    EXPECT_EQ(spell.mayTag, "MAY_TAG");
    EXPECT_TRUE(spell.ignoreResolutionCheck);
    EXPECT_EQ(spell.simpleDuration, 1);
    EXPECT_EQ(spell.simpleCleanup, 1);
    EXPECT_TRUE(spell.fireOnce);
    ASSERT_EQ(spell.FindScripts(L"DURATION").size(), 1u);
    EXPECT_EQ(spell.FindScripts(L"DURATION")[0]->text, L"first()");
    // Definitions with different ids are all kept, in file order; a repeated id would be left out
    // with a warning.
    ASSERT_EQ(spell.FindScripts(L"TARGET_DEFINITION").size(), 2u);
    EXPECT_EQ(spell.FindScripts(L"TARGET_DEFINITION")[1]->id, 1);

    const CCardAbility& mana = *spec->GetAbility(1);
    // Several PRODUCES elements add up: {G} and {G}{W} give two green and one white.
    EXPECT_EQ(mana.producedMana.GetSlot(MANA_GREEN), 2);
    EXPECT_EQ(mana.producedMana.GetSlot(MANA_WHITE), 1);
    EXPECT_TRUE(mana.costs.HasTapCost());
    EXPECT_FALSE(mana.costs.SacrificesItself());
    // The summary joins the two mana costs, {1} and {R}, into a total of 2 with one red. The Tap
    // cost between them and the start adds no mana.
    EXPECT_EQ(mana.costs.GetManaCost().GetConvertedTotal(), 2);
    EXPECT_EQ(mana.costs.GetManaCost().GetSlot(MANA_RED), 1);

    const CCardAbility& activated = *spec->GetAbility(2);
    EXPECT_TRUE(activated.costs.SacrificesItself());
    EXPECT_TRUE(activated.costs.DiscardsItself());
    EXPECT_TRUE(activated.costs.HasTapCost());
    EXPECT_TRUE(activated.costs[3]->variableManaCost);
    // A star as mana cost is marked on the cost itself and adds nothing to the summary, so an
    // empty total does not mean that no mana is asked for.
    EXPECT_TRUE(activated.costs.GetManaCost().IsEmpty());
    // The warnings: the second DURATION and the second TARGET for compartment 2.
    EXPECT_EQ(loader.GetWarningCount(), 2u);
}

TEST_F(CardReaderTest, AbilitiesOfPlanarCardsWorkInTheActivePlane)
{
    // The three abilities show the order of precedence. Without attributes, a plane's ability gets
    // zone 9. With a resource_id it gets 1, as on other cards. A zone that is written out, here
    // the hand, wins and gives 5.
    Card("PLANE", "<FILENAME text=\"PLANE\"/><TYPE metaname=\"Plane\"/><STATIC_ABILITY/>"
                  "<STATIC_ABILITY resource_id=\"1\"/><STATIC_ABILITY active_zone=\"ZONE_HAND\"/>");
    Load("PLANE");
    CardSpecPtr spec = Get(L"PLANE");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetAbility(0)->activeZone, 9);
    EXPECT_EQ(spec->GetAbility(1)->activeZone, 1);
    EXPECT_EQ(spec->GetAbility(2)->activeZone, 5);
}

TEST_F(CardReaderTest, FrameTypes)
{
    // The type is matched without regard to what follows it: FALLEN keeps the 2 from Starfall
    // although an unknown type comes later. ORDINARY names no type and stays at 0.
    Card("FRAMES", "<Card><FILENAME text=\"MIRACULOUS\"/><FRAME_TYPE type=\"miracle\"/></Card>"
                   "<Card><FILENAME text=\"FALLEN\"/><FRAME_TYPE type=\"Starfall\"/><FRAME_TYPE type=\"other\"/></Card>"
                   "<Card><FILENAME text=\"ORDINARY\"/><FRAME_TYPE/></Card>",
         "MultiCards");
    Load("FRAMES");
    EXPECT_EQ(Get(L"MIRACULOUS")->GetFrameType(), 1);
    EXPECT_EQ(Get(L"FALLEN")->GetFrameType(), 2);
    EXPECT_EQ(Get(L"ORDINARY")->GetFrameType(), 0);
}

TEST_F(CardReaderTest, MalformedFileRegistersNothingAndLeaksNothing)
{
    test::WriteFile(root / "CARDS" / "BROKEN.xml", "<Card_V2><FILENAME text=\"BROKEN\"/>\n<TITLE>");
    loader.ClearWarnings();
    Load("BROKEN");
    EXPECT_EQ(Get(L"BROKEN"), nullptr);
    const std::vector<std::string> warnings = Warnings("BROKEN.xml");
    ASSERT_EQ(warnings.size(), 1u);
    // Only the fixed beginning and the line number are compared, since the words after them give
    // the detail of the fault.
    EXPECT_NE(warnings[0].find("The card file is not well-formed (line 2: "), std::string::npos) << warnings[0];
    // The file declares an entity of its own and uses it inside the card. Such a card must not
    // register, although its name is correct and comes before the entity.
    test::WriteFile(root / "CARDS" / "ENTITY.xml",
                    "<!DOCTYPE x [<!ENTITY e \"boom\">]><Card_V2><FILENAME text=\"ENTITY\"/>&e;</Card_V2>");
    Load("ENTITY");
    EXPECT_EQ(Get(L"ENTITY"), nullptr);
}

} // namespace
