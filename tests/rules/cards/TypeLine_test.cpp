/*
 * Checks how a card's super-types, types and sub-types become the one printed type line. The
 * fixture loads the shipped type files into a registry and fills a small English text table; Card
 * then builds a printed set from names and Line turns it into text. The tests cover English, which
 * keeps the order given, and other languages, which sort sub-types by the registry. Texts that
 * can't be found appear as their key in square brackets.
 */
#include "rules/cards/TypeLine.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/TypeRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace VOR;
namespace fs = std::filesystem;

// The shipped type files, and English texts for the types the cases use.
class TypeLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/brannoc_typeline_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_empty = pattern;
        // An empty folder as data root means the only type files found are those of the set
        // mounted below.
        qv_FileSystem_SetDataRoot(m_empty.string());
        qv_FileSystem_Reset();
        ASSERT_EQ(qv_FileSystem_MountFolder(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core", "#DATA", 0), 0);
        // Comes before LoadAll, because the language decides which ordering file the registry
        // reads.
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        registry.LoadAll();
        // Drops a table left over from elsewhere before a new one is created.
        qv_TextTable_Destroy();
        qvTextTable* table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        // Sorcery has no entry, which the bracketed case in the English test relies on.
        const std::pair<const wchar_t*, const wchar_t*> texts[] = {
            {L"CARD_TYPE_CREATURE", L"Creature"},
            {L"CARD_TYPE_INSTANT", L"Instant"},
            {L"COMPOUND_TYPE_LEGENDARY_CREATURE", L"Legendary Creature"},
            {L"COMPOUND_TYPE_ARTIFACT_CREATURE", L"Artifact Creature"},
            {L"COMPOUND_TYPE_BASIC_LAND", L"Basic Land"},
            {L"TYPE_SEPARATOR", L"\u2014"},
            {L"SUBTYPE_SEPARATOR", L" "},
            {L"CARD_SUBTYPE_DRAKE", L"Drake"},
            {L"CARD_SUBTYPE_WARRIOR", L"Warrior"},
            {L"CARD_SUBTYPE_MARROWKIN", L"Marrowkin"},
            {L"CARD_SUBTYPE_FOREST", L"Forest"},
            {L"CARD_SUBTYPE_GOLEM", L"Golem"},
        };
        for (auto& [key, text] : texts) qv_TextTable_AddText(table, key, text);
    }
    void TearDown() override
    {
        // The text table, the mounts, the data root and the language are shared by the whole
        // process, so they are put back for the tests that follow.
        qv_TextTable_Destroy();
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        fs::remove_all(m_empty);
    }
    int32_t Id(const wchar_t* name, bool subtype)
    {
        int32_t id = -1;
        bool found = subtype ? registry.FindSubtypeByName(name, id) : registry.FindTypeByName(name, id);
        // A non-fatal check: a name that isn't found marks the test as failed, and -1 is returned.
        EXPECT_TRUE(found);
        return id;
    }
    // A printed set of the given names, sub-types in the order given.
    void Card(std::initializer_list<const wchar_t*> supers, std::initializer_list<const wchar_t*> types,
              std::initializer_list<const wchar_t*> subs)
    {
        // Three new sets are built and handed over to the card by move. They replace the earlier
        // ones, so nothing of the previous case remains.
        auto s = std::make_unique<CSupertype>();
        for (const wchar_t* name : supers) {
            int32_t id = -1;
            EXPECT_TRUE(registry.FindSupertypeByName(name, id));
            s->AddSupertype(id);
        }
        auto t = std::make_unique<CCardType>();
        for (const wchar_t* name : types) t->AddType(Id(name, false));
        auto u = std::make_unique<CSubType>();
        for (const wchar_t* name : subs) u->AddSubtype(Id(name, true));
        card.AdoptSupertype(std::move(s));
        card.AdoptCardType(std::move(t));
        card.AdoptSubType(std::move(u));
    }
    std::wstring Line()
    {
        // Filled beforehand to prove that BuildTypeLine replaces the text and doesn't append to
        // it.
        std::wstring out = L"stale";
        BuildTypeLine(card, out);
        return out;
    }

    fs::path m_empty;
    CTypeRegistry registry;
    CCardCharacteristics card;
};

TEST_F(TypeLineTest, EnglishLinesOfTheSet)
{
    // The compound key has its own order: Creature and Artifact, given that way round, still find
    // COMPOUND_TYPE_ARTIFACT_CREATURE. The separator appears only with a sub-type after it, so
    // Instant stands alone.
    const struct {
        std::initializer_list<const wchar_t*> supers, types, subs;
        const wchar_t* line;
    } cases[] = {
        {{}, {L"Creature"}, {L"Drake"}, L"Creature \u2014 Drake"},
        {{L"Legendary"}, {L"Creature"}, {L"Marrowkin", L"Warrior"}, L"Legendary Creature \u2014 Marrowkin Warrior"},
        {{}, {L"Creature", L"Artifact"}, {L"Golem"}, L"Artifact Creature \u2014 Golem"},
        {{L"Basic"}, {L"Land"}, {L"Forest"}, L"Basic Land \u2014 Forest"},
        {{}, {L"Instant"}, {}, L"Instant"},
        {{}, {}, {}, L"[COMPOUND_TYPE]"},
        // English keeps the order the card file gave, even against the ordering file.
        {{}, {L"Creature"}, {L"Warrior", L"Drake"}, L"Creature \u2014 Warrior Drake"},
        {{}, {L"Sorcery"}, {}, L"[CARD_TYPE_SORCERY]"},
    };
    for (const auto& c : cases) {
        Card(c.supers, c.types, c.subs);
        EXPECT_EQ(Line(), c.line);
    }
}

TEST_F(TypeLineTest, OtherLanguagesSortByTheRegistryAndSpanishLowersLaterSubtypes)
{
    Card({}, {L"Creature"}, {L"Warrior", L"Drake"});
    std::wstring out;
    // This form takes the language as an argument. The text table stays English, so what changes
    // is the order: the registry ranks Drake 1 and Warrior 2, which reverses the order given.
    BuildTypeLine(card.GetSupertype(), card.GetCardType(), card.GetSubType(), QV_LANGUAGE_FRENCH, out);
    EXPECT_EQ(out, L"Creature \u2014 Drake Warrior");
    BuildTypeLine(card.GetSupertype(), card.GetCardType(), card.GetSubType(), QV_LANGUAGE_SPANISH, out);
    // Sorted as in French, and then each sub-type after the first starts with a small letter.
    EXPECT_EQ(out, L"Creature \u2014 Drake warrior");
    // A sub-type the registry does not know sorts last; its text is missing.
    auto u = std::make_unique<CSubType>();
    // 1999 falls in the creature block but no name is registered for it. Its text key is built
    // from an empty name, which leaves the bare CARD_SUBTYPE_ in brackets.
    u->AddSubtype(1999);
    u->AddSubtype(Id(L"Warrior", true));
    card.AdoptSubType(std::move(u));
    BuildTypeLine(card.GetSupertype(), card.GetCardType(), card.GetSubType(), QV_LANGUAGE_GERMAN, out);
    EXPECT_EQ(out, L"Creature \u2014 Warrior [CARD_SUBTYPE_]");
}

} // namespace
