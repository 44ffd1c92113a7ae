// Data checks of the core card set as it ships under data/Data_Core, without the card reader:
// the files parse, name only elements the reader knows, use only type names the type files
// define, agree with the duel-time text table, and their decks and data set name cards that
// exist. Every Lua chunk of the card files is compiled (never run).
#include "engine/data/XmlTree.h"
#include "rules/cards/ScriptKeywords.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using VOR::CScriptKeywords;

namespace {

// The path is built from the source directory fixed at compile time, so the tests find the data
// whatever working directory they are started from.
const fs::path CORE = fs::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core";

// Nodes are handed around as raw pointers into their tree, so a Tree has to outlive each qvXmlNode
// pointer taken from it.
struct TreeDeleter {
    void operator()(qvXmlTree* tree) const { qv_XmlTree_Free(tree); }
};
using Tree = std::unique_ptr<qvXmlTree, TreeDeleter>;

// The result can be null, so test it before asking for the root. A file that cannot be opened
// raises no exception here: the parser is handed empty text.
Tree LoadTree(const fs::path& path)
{
    // Binary mode passes the bytes to the parser as they are on disk, with no line-ending
    // translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return Tree(qv_XmlTree_Parse(text.data(), text.size(), path.string().c_str()));
}

// For messages, file names and ASCII numbers. Any character from 0x80 up becomes a question mark,
// and EveryLuaChunkCompiles relies on that mark to notice non-ASCII scripts.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// Only a to z are changed, whatever the locale. Both sides of a comparison must go through here,
// as map keys and element names are held in this form.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

// A missing attribute and an empty one both come back as an empty string. Where the difference
// matters, as with active_zone, call qv_XmlNode_GetAttribute directly and test the pointer.
std::wstring Attribute(qvXmlNode* node, const wchar_t* name)
{
    const std::wstring* value = qv_XmlNode_GetAttribute(node, name);
    return value ? *value : std::wstring();
}

// Lists the folder itself, without its subfolders. A missing folder makes directory_iterator
// throw, which fails the calling test or the suite set-up.
std::vector<fs::path> FilesIn(const char* folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(CORE / folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // The order of a directory listing is unspecified; sorting makes failures appear in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// The names of a type file, one per line; empty when the file is not there.
std::set<std::wstring> TypeNames(std::initializer_list<const char*> files)
{
    std::set<std::wstring> names;
    for (const char* file : files) {
        std::ifstream in(CORE / "Specs" / file);
        std::string line;
        // Trailing carriage returns and spaces are cut and blank lines dropped, so a line "Elf \r"
        // is stored as "ELF". Leading spaces stay part of the name.
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) names.insert(Upper(std::wstring(line.begin(), line.end())));
        }
    }
    return names;
}

// The named rows of the card-file element table: what the reader reads at card level.
const std::set<std::wstring>& CardLevelElements()
{
    // Names must be entered in upper case, because the lookup is made with the result of Upper. An
    // element missing here makes CardsUseOnlyElementsTheReaderKnows fail for each card that has
    // it.
    static const std::set<std::wstring> names = {
        L"ARTID",
        L"ARTUV",
        L"ORRERYID",
        L"TITLE",
        L"TYPELINE",
        L"FILENAME",
        L"ANIMATEDARTFILENAME",
        L"CARDNAME",
        L"FLAVOURTEXT",
        L"COLLECTORNUMBER",
        L"ARTIST",
        L"FRAMECOLOUR",
        L"RARITY",
        L"TYPE",
        L"SUB_TYPE",
        L"SUPERTYPE",
        L"CASTING_COST",
        L"POWER",
        L"TOUGHNESS",
        L"COLOUR",
        L"STATIC_ABILITY",
        L"TRIGGERED_ABILITY",
        L"ACTIVATED_ABILITY",
        L"SPELL_ABILITY",
        L"UTILITY_ABILITY",
        L"COST",
        L"TOKEN",
        L"TOKEN_REGISTRATION",
        L"SFX",
        L"AI_BASE_SCORE",
        L"AI_SCORE_MULTIPLIER",
        L"AI_COUNTER_SCORE",
        L"AI_CUSTOM_SCORE",
        L"HELP",
        L"HINT",
        L"AI_DONT_DUPLICATE",
        L"KEYWORD",
        L"LAND_GROUP",
        L"MANA_ABILITY",
        L"PRODUCES",
        L"LOCALISED_TEXT",
        L"AI_AVAILABILITY",
        L"AI_PLANAR_DIE_BEHAVIOUR",
        L"AI_MODIFIERS",
        L"AVAILABILITY",
        L"TRIGGER",
        L"TARGET",
        L"TARGET_TAG",
        L"MODE_SELECT",
        L"MODE",
        L"SEALED_HEURISTICS",
        L"SEALED_SYNERGY_TAG",
        L"SEALED_SYNERGY_BONUS",
        L"FRAME_TYPE",
    };
    return names;
}

// Expects a name already in upper case. The text test numbers abilities by this answer, so adding
// or removing a name here also shifts the text keys it looks up.
bool IsAbilityElement(const std::wstring& name)
{
    return name == L"STATIC_ABILITY" || name == L"TRIGGERED_ABILITY" || name == L"ACTIVATED_ABILITY" ||
           name == L"SPELL_ABILITY" || name == L"UTILITY_ABILITY" || name == L"MANA_ABILITY";
}

// Script kinds whose element text is a Lua chunk.
bool CarriesLua(int32_t kind)
{
    // The numbers are the values ScriptKindOfTag returns. A kind left out of this list is passed
    // over by the compile test without a failure, so a new Lua-bearing kind has to be added here.
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 28:
    case 29:
    case 30:
        return true;
    default:
        return false;
    }
}

// Maps each entry's key attribute to its text. When a key occurs twice the later entry wins, and a
// file that does not parse gives an empty map, which CardTextsAgreeWithTheDuelTimeTable reports.
std::map<std::wstring, std::wstring> LoadTextTable(const fs::path& path)
{
    std::map<std::wstring, std::wstring> texts;
    Tree tree = LoadTree(path);
    if (!tree) return texts;
    qvXmlNode* root = qv_XmlTree_Root(tree.get());
    for (auto& child : root->children) texts[Attribute(child.get(), L"key")] = child->text;
    return texts;
}

// One parsed card. The key is the upper-case file name without extension, the tree is null if
// parsing failed, and token is set when the root has a TOKEN child. The owned tree makes the
// struct move-only.
struct CardFile {
    fs::path path;
    Tree tree;
    std::wstring key;
    bool token = false;
};

// The card files and the text table are loaded once and shared by all tests of the suite, so a
// test must only read them. Cards are keyed by upper-case file name: two files differing only in
// case would share one entry and lower the count.
class CardSet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_cards = new std::map<std::wstring, CardFile>();
        for (const fs::path& path : FilesIn("CARDS")) {
            CardFile file;
            file.path = path;
            file.tree = LoadTree(path);
            std::string stem = path.stem().string();
            file.key = Upper(std::wstring(stem.begin(), stem.end()));
            // A card that failed to parse is still entered, with token false, so that the first
            // test can name the file instead of it vanishing from the set.
            if (file.tree)
                for (auto& child : qv_XmlTree_Root(file.tree.get())->children)
                    if (Upper(child->name) == L"TOKEN") file.token = true;
            std::wstring key = file.key;
            (*s_cards)[key] = std::move(file);
        }
        s_texts = new std::map<std::wstring, std::wstring>(LoadTextTable(CORE / "TEXT_DUELTIME" / "BRANNOC_CORE.xml"));
    }
    static void TearDownTestSuite()
    {
        // Deleting the map also frees each card's tree, so no node pointer may be kept beyond the
        // suite.
        delete s_cards;
        delete s_texts;
    }
    static std::map<std::wstring, CardFile>* s_cards;
    static std::map<std::wstring, std::wstring>* s_texts;
};
std::map<std::wstring, CardFile>* CardSet::s_cards = nullptr;
std::map<std::wstring, std::wstring>* CardSet::s_texts = nullptr;

TEST_F(CardSet, EveryCardFileParsesWithACardRootAndItsOwnName)
{
    // The exact number of card files, tokens included; it changes with each card added or removed.
    ASSERT_EQ(s_cards->size(), 86u);
    std::set<std::wstring> orreryIds;
    for (auto& [key, card] : *s_cards) {
        SCOPED_TRACE(card.path.filename().string());
        ASSERT_TRUE(card.tree) << "not well-formed";
        qvXmlNode* root = qv_XmlTree_Root(card.tree.get());
        EXPECT_EQ(Upper(root->name), L"CARD_V2");
        for (const qvXmlAttribute& a : qv_XmlNode_ParseAttributes(root))
            EXPECT_TRUE(a.name == L"version" || a.name == L"ExportVersion") << Narrow(a.name);
        // FILENAME comes first: the title, type line, flavour and ability keys derive from it.
        ASSERT_FALSE(root->children.empty());
        EXPECT_EQ(Upper(root->children.front()->name), L"FILENAME");
        // The FILENAME text must equal the file's own name, ignoring case, since the other tests
        // look cards up by that name.
        EXPECT_EQ(Upper(Attribute(root->children.front().get(), L"text")), key);
        qvXmlNode* orrery = qv_XmlNode_FindChild(root, "ORRERYID");
        ASSERT_NE(orrery, nullptr);
        const std::wstring id = Attribute(orrery, L"value");
        // The largest number accepted is 1048575. Text that does not start with a number makes
        // std::stol throw, which fails the test.
        EXPECT_LT(std::stol(Narrow(id)), 1L << 20); // object ids keep the number in 20 bits
        EXPECT_TRUE(orreryIds.insert(id).second) << "Orrery number used twice";
        // Tokens are exempt from having a rarity.
        if (!card.token) {
            EXPECT_NE(qv_XmlNode_FindChild(root, "RARITY"), nullptr);
        }
    }
}

TEST_F(CardSet, CardsUseOnlyElementsTheReaderKnows)
{
    for (auto& [key, card] : *s_cards) {
        SCOPED_TRACE(card.path.filename().string());
        ASSERT_TRUE(card.tree);
        for (auto& element : qv_XmlTree_Root(card.tree.get())->children) {
            const std::wstring name = Upper(element->name);
            EXPECT_TRUE(CardLevelElements().count(name)) << Narrow(name);
            // Only abilities have their children checked; for other elements the name check above
            // is all that happens here.
            if (!IsAbilityElement(name)) continue;
            int texts = 0;
            for (auto& child : element->children) {
                const std::wstring tag = Upper(child->name);
                EXPECT_NE(CScriptKeywords::FindScriptElement(tag), nullptr) << Narrow(tag);
                if (tag == L"LOCALISED_TEXT") ++texts;
                if (tag == L"TRIGGER") {
                    // A result of 85 or more counts as an unknown event. A trigger without a value
                    // attribute is looked up as an empty name.
                    EXPECT_LT(CScriptKeywords::FindEventName(Attribute(child.get(), L"value")), 85);
                }
                if (tag == L"INTRINSIC") {
                    // Here the limit is 62: a characteristic name must parse to a lower number.
                    EXPECT_LT(CScriptKeywords::ParseCharacteristic(Attribute(child.get(), L"characteristic")), 62);
                }
                if (tag == L"COST") {
                    // The call needs this variable, but only the returned kind is checked, and 0
                    // is the failing result.
                    bool self = false;
                    EXPECT_NE(CScriptKeywords::ParseCostKind(Attribute(child.get(), L"type"), self), 0);
                }
            }
            EXPECT_EQ(texts, 1) << "each ability has one English text";
            const std::wstring* zone = qv_XmlNode_GetAttribute(element.get(), L"active_zone");
            // The zone attribute is optional. When present it makes a round trip: the parsed zone
            // must have a name again, so an unrecognised word has to fail one of the two lookups
            // to be caught.
            if (zone) {
                EXPECT_NE(CScriptKeywords::ZoneName(CScriptKeywords::ParseZone(*zone)), nullptr);
            }
        }
    }
}

TEST_F(CardSet, TypeNamesExistInTheTypeFiles)
{
    const std::set<std::wstring> cardTypes = TypeNames({"Card_Types.txt"});
    // Without card types the whole test is skipped, not failed. If only another type file is
    // absent, its set lacks those names and the cards using them fail.
    if (cardTypes.empty()) GTEST_SKIP() << "no type files under Specs";
    const std::set<std::wstring> supertypes = TypeNames({"SuperTypes.txt"});
    // The five files are pooled, so the check is that a subtype exists in one of them, not that it
    // suits the card's type.
    const std::set<std::wstring> subtypes = TypeNames({"Artifact_Types.txt", "Creature_Types.txt", "Enchantment_Types.txt",
                                                       "Land_Types.txt", "Spell_Types.txt"});
    for (auto& [key, card] : *s_cards) {
        SCOPED_TRACE(card.path.filename().string());
        for (auto& element : qv_XmlTree_Root(card.tree.get())->children) {
            const std::wstring name = Upper(element->name);
            const std::wstring value = Upper(Attribute(element.get(), L"metaname"));
            // Elements other than these three get a null pointer and are ignored.
            const std::set<std::wstring>* names = name == L"TYPE"        ? &cardTypes
                                                  : name == L"SUPERTYPE" ? &supertypes
                                                  : name == L"SUB_TYPE"  ? &subtypes
                                                                         : nullptr;
            if (names) {
                EXPECT_TRUE(names->count(value)) << Narrow(name) << " " << Narrow(value);
            }
        }
    }
}

TEST_F(CardSet, EveryLuaChunkCompiles)
{
    // No standard libraries are opened: compiling does not look up the globals a chunk uses, so a
    // bare state is enough.
    lua_State* L = luaL_newstate();
    int chunks = 0;
    for (auto& [key, card] : *s_cards) {
        for (auto& element : qv_XmlTree_Root(card.tree.get())->children) {
            if (!IsAbilityElement(Upper(element->name))) continue;
            for (auto& child : element->children) {
                const int32_t kind = CScriptKeywords::ScriptKindOfTag(child->name, true);
                // Empty elements are neither compiled nor counted in chunks.
                if (!CarriesLua(kind) || child->text.empty()) continue;
                const std::string name = Narrow(key + L" (" + child->name + L")");
                const std::string text = Narrow(child->text);
                // Narrow turned any non-ASCII character into a question mark, so finding one means
                // the script is not plain ASCII. By the same rule a script may not hold a question
                // mark of its own.
                EXPECT_EQ(text.find('?'), std::string::npos) << name << ": scripts are ASCII";
                // Loading compiles the chunk and pushes either the function or an error message.
                // The chunk name, card key and tag, appears in that message.
                const int status = luaL_loadbuffer(L, text.data(), text.size(), name.c_str());
                EXPECT_EQ(status, 0) << name << ": " << (lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
                // Drops the function or the message, so the stack does not grow from chunk to
                // chunk.
                lua_settop(L, 0);
                ++chunks;
            }
        }
    }
    lua_close(L);
    // The lower bound keeps the test from passing emptily, for example if tags were no longer
    // recognised as script kinds.
    EXPECT_GE(chunks, 25); // the set has 27 script chunks
}

TEST_F(CardSet, CardTextsAgreeWithTheDuelTimeTable)
{
    ASSERT_FALSE(s_texts->empty());
    for (auto& [key, card] : *s_cards) {
        SCOPED_TRACE(card.path.filename().string());
        qvXmlNode* root = qv_XmlTree_Root(card.tree.get());
        // One counter runs over all six ability elements in file order, starting at 0. Inserting
        // an ability therefore renumbers the text keys of those after it.
        int ability = 0;
        for (auto& element : root->children) {
            const std::wstring name = Upper(element->name);
            std::wstring textKey;
            if (name == L"TITLE") textKey = key + L"_TITLE";
            else if (name == L"TYPELINE") textKey = key + L"_TYPE_LINE";
            else if (name == L"FLAVOURTEXT") textKey = key + L"_FLAVOUR";
            else if (IsAbilityElement(name)) {
                // Two digits at least: the first ability of a card gets _A00, the third _A02 and
                // the eleventh _A10.
                textKey = key + L"_A" + (ability < 10 ? L"0" : L"") + std::to_wstring(ability);
                ++ability;
            } else continue;
            qvXmlNode* localised = qv_XmlNode_FindChild(element.get(), "LOCALISED_TEXT");
            ASSERT_NE(localised, nullptr) << Narrow(textKey);
            EXPECT_EQ(Attribute(localised, L"LanguageCode"), L"en-US");
            // Uses find because operator[] would add the missing key to the table the other tests
            // share.
            auto found = s_texts->find(textKey);
            ASSERT_NE(found, s_texts->end()) << Narrow(textKey);
            // The match is exact, with case, spaces and line breaks, so a wording change has to be
            // made in both files.
            EXPECT_EQ(found->second, localised->text) << Narrow(textKey);
        }
        // Checked in the table itself, so a card lacking the TITLE or TYPELINE element, which the
        // loop would simply not visit, is still caught when its text is absent.
        EXPECT_TRUE(s_texts->count(key + L"_TITLE")) << "every card has a title";
        EXPECT_TRUE(s_texts->count(key + L"_TYPE_LINE")) << "every card has a type line";
    }
    // Keys that belong to no single card and so are not reached by the loop above.
    for (const wchar_t* shared : {L"TYPE_SEPARATOR", L"SUBTYPE_SEPARATOR", L"CARD_TYPE_CREATURE",
                                  L"COMPOUND_TYPE_BASIC_LAND", L"CARD_SUBTYPE_AURA"})
        EXPECT_TRUE(s_texts->count(shared)) << Narrow(shared);
}

TEST_F(CardSet, TargetPromptsAndTokensResolve)
{
    for (auto& [key, card] : *s_cards) {
        SCOPED_TRACE(card.path.filename().string());
        for (auto& element : qv_XmlTree_Root(card.tree.get())->children) {
            // The type attribute names the token's card file, in any case. That card must exist
            // and hold a TOKEN element of its own.
            if (Upper(element->name) == L"TOKEN_REGISTRATION") {
                auto token = s_cards->find(Upper(Attribute(element.get(), L"type")));
                ASSERT_NE(token, s_cards->end());
                EXPECT_TRUE(token->second.token);
            }
            for (auto& child : element->children) {
                if (Upper(child->name) == L"TARGET") {
                    // The tag is looked up as written, without Upper, so its case must match the
                    // key in the text table.
                    EXPECT_TRUE(s_texts->count(Attribute(child.get(), L"tag"))) << Narrow(Attribute(child.get(), L"tag"));
                }
            }
        }
    }
}

TEST_F(CardSet, DecksListFortyCardsOfTheSet)
{
    std::set<std::wstring> dataSets;
    Tree sets = LoadTree(CORE / "DataSets" / "BRANNOC_CORE.XML");
    ASSERT_TRUE(sets);
    for (auto& definition : qv_XmlTree_Root(sets.get())->children) dataSets.insert(Upper(Attribute(definition.get(), L"name")));

    int decks = 0;
    for (const fs::path& path : FilesIn("Decks")) {
        SCOPED_TRACE(path.filename().string());
        Tree tree = LoadTree(path);
        ASSERT_TRUE(tree);
        qvXmlNode* root = qv_XmlTree_Root(tree.get());
        EXPECT_EQ(Upper(root->name), L"DECK");
        // The deck reader takes "version" only as the root's first attribute.
        ASSERT_FALSE(qv_XmlNode_ParseAttributes(root).empty());
        EXPECT_EQ(qv_XmlNode_ParseAttributes(root).front().name, L"version");
        // Sums copies, not entries: an entry with quantity 4 and one without a quantity make 5.
        int count = 0;
        for (auto& child : root->children) {
            const std::wstring name = Upper(child->name);
            if (name == L"DATASET") {
                EXPECT_TRUE(dataSets.count(Upper(Attribute(child.get(), L"name"))));
            }
            if (name != L"CARD") continue;
            const std::wstring card = Upper(Attribute(child.get(), L"name"));
            EXPECT_TRUE(s_cards->count(card)) << Narrow(card);
            const std::wstring quantity = Attribute(child.get(), L"quantity");
            count += quantity.empty() ? 1 : std::stoi(Narrow(quantity));
        }
        // The checks above hold for pools too; the skips below only spare them the forty-card rule
        // and the deck count. The length tests come first because substr throws when its start
        // lies past the end of the string.
        const std::string stem = path.stem().string();
        if (stem.size() > 10 && stem.substr(stem.size() - 10) == "_LAND_POOL") continue;   // a land pool, not a deck
        if (stem.size() > 12 && stem.substr(stem.size() - 12) == "_SEALED_POOL") continue; // the boosters' cards, not a deck
        if (Attribute(root, L"plane_deck") == L"true") {
            // The planar game's deck: planes and phenomena only, and at least one plane to open on.
            bool plane = false;
            for (auto& child : root->children) {
                if (Upper(child->name) != L"CARD") continue;
                auto card = s_cards->find(Upper(Attribute(child.get(), L"name")));
                // An unknown card was already reported by the first loop, so it is passed over
                // here.
                if (card == s_cards->end()) continue;
                bool planar = false;
                for (auto& element : qv_XmlTree_Root(card->second.tree.get())->children) {
                    if (Upper(element->name) != L"TYPE") continue;
                    const std::wstring type = Upper(Attribute(element.get(), L"metaname"));
                    // A card may have several TYPE elements, so the flags accumulate. One planar
                    // type is enough for the card, and one plane anywhere is enough for the deck.
                    planar = planar || type == L"PLANE" || type == L"PHENOMENON";
                    plane = plane || type == L"PLANE";
                }
                EXPECT_TRUE(planar) << Narrow(Attribute(child.get(), L"name"));
            }
            EXPECT_TRUE(plane);
            continue;
        }
        EXPECT_EQ(count, 40);
        ++decks;
    }
    // Counts only the decks that reached the forty-card check; pools and plane decks left the loop
    // earlier. A new ordinary deck raises this number.
    EXPECT_EQ(decks, 11); // the three players' decks, the first lesson's two and the campaign's six
}

// Our set is played: every card of it is in a shipped deck (the planes in the plane deck), so the
// games of our decks play every card; a token is made by its card, never dealt.
TEST_F(CardSet, EveryCardOfTheSetIsInAShippedDeck)
{
    std::set<std::wstring> dealt;
    for (const fs::path& path : FilesIn("Decks")) {
        const std::string stem = path.stem().string();
        // Only land pools are left out. Cards in a sealed pool or a plane deck count as dealt.
        if (stem.size() > 10 && stem.substr(stem.size() - 10) == "_LAND_POOL") continue;
        Tree tree = LoadTree(path);
        ASSERT_TRUE(tree);
        for (auto& child : qv_XmlTree_Root(tree.get())->children)
            if (Upper(child->name) == L"CARD") dealt.insert(Upper(Attribute(child.get(), L"name")));
    }
    int checked = 0;
    for (const auto& [name, card] : *s_cards) {
        bool token = false;
        for (auto& element : qv_XmlTree_Root(card.tree.get())->children) token = token || Upper(element->name) == L"TOKEN";
        if (token) continue;
        ++checked;
        EXPECT_TRUE(dealt.count(name)) << Narrow(name) << " is in no shipped deck";
    }
    // Keeps the loop from passing with almost nothing checked: of the 86 card files at most 5 can
    // be tokens.
    EXPECT_GT(checked, 80);
}

TEST_F(CardSet, TheDataSetListsEveryCardAndItsTextFile)
{
    Tree sets = LoadTree(CORE / "DataSets" / "BRANNOC_CORE.XML");
    ASSERT_TRUE(sets);
    qvXmlNode* root = qv_XmlTree_Root(sets.get());
    EXPECT_EQ(root->name, L"DataSets");
    // Must stop the test on failure, because the loop below reads the first child.
    ASSERT_EQ(root->children.size(), 1u);
    std::set<std::wstring> listed;
    int textFiles = 0;
    for (auto& entry : root->children.front()->children) {
        const std::wstring file = Attribute(entry.get(), L"filename");
        ASSERT_FALSE(file.empty());
        // The 4 leaves room for an extension such as .xml, so a name may have up to 59 characters.
        EXPECT_LE(file.size() + 4, 63u) << "entry names have room for 63 characters";
        if (entry->name == L"CARDS") {
            listed.insert(Upper(file));
        }
        if (entry->name == L"TEXT") {
            EXPECT_TRUE(fs::exists(CORE / "TEXT_DUELTIME" / (Narrow(file) + ".xml")));
            ++textFiles;
        }
    }
    EXPECT_EQ(textFiles, 1);
    std::set<std::wstring> files;
    for (auto& [key, card] : *s_cards) files.insert(key);
    // Equality works both ways: it fails for a card file the data set leaves out and for a listed
    // name without a file. Being sets, they do not show a name listed twice.
    EXPECT_EQ(listed, files);
}

} // namespace
