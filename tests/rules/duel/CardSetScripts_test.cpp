// Every card of the core set in a test game: each card file loads for the duel, and every script
// of every ability (target definitions first, then triggers, conditions, costs and actions) runs
// in the duel's script state with the card as the effect's source, without a script error. The
// effect's chest names a creature of the other player as the target of every compartment, the
// trigger object and the secondary object, so scripts that read them find something. Then every
// card that is cast or played is, for real, in a fresh headless duel: paid from lands, its
// questions given their default answers, resolved with whatever it triggers, and no script of
// the whole play may fail.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/CastingFixture.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/system/Strings.h"
#include "rules/cards/CardFileReader.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace VOR;

constexpr int32_t TARGET_COMPARTMENTS = 4;

// A permanent that may stand on the battlefield by itself (an Aura goes there attached only).
bool isPermanent(const CCardSpec& spec)
{
    for (const std::unique_ptr<CCardAbility>& ability : spec.GetAbilities())
        if (ability->attachDefinition >= 0) return false;
    const CCardCharacteristics& c = spec.GetCharacteristics();
    for (int32_t type : {CARD_TYPE_ARTIFACT, CARD_TYPE_CREATURE, CARD_TYPE_ENCHANTMENT, CARD_TYPE_LAND})
        if (c.GetCardType() && c.GetCardType()->HasType(type)) return true;
    return false;
}

bool isBlank(const std::wstring& text) { return text.find_first_not_of(L" \t\r\n") == std::wstring::npos; }

// The script texts of an ability in the order a card runs them: what sets up the filters first.
std::vector<const CardScriptText*> scriptsOf(const CCardAbility& ability)
{
    std::vector<const CardScriptText*> first, rest;
    for (const CardScriptText& text : ability.scripts) {
        if (isBlank(text.text)) continue;
        (text.scriptKind == SCRIPT_KIND_TARGET_DEFINITION ? first : rest).push_back(&text);
    }
    for (const auto& cost : ability.costs)
        for (const CardScriptText& text : cost->scripts)
            if (!isBlank(text.text)) rest.push_back(&text);
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

class CardSetScriptsTest : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    }
    // The effect's chest for one run: every reserved object key and target compartment names the
    // victim, the player keys name its controller.
    CDataChestRef ContextChest(CObject* victim)
    {
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
        for (int32_t key : {-1000, -1002, -1008}) chest->SetCardPtr(key, victim);
        for (int32_t key : {-1001, -1009}) chest->SetPlayerPtr(key, brine);
        for (int32_t compartment = 0; compartment < TARGET_COMPARTMENTS; ++compartment)
            if (CDataChest* targets = chest->MakeTargets(compartment)) targets->SetCardPtr(0, victim);
        return chest;
    }
};

TEST_F(CardSetScriptsTest, EveryCardsScriptsRunWithoutAScriptError)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cards_test::CORE / "CARDS"))
        if (entry.path().extension() == ".xml") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 80u) << "the core set";

    QV::CLua& lua = *duel->GetScriptState();
    int32_t runs = 0;
    for (size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n]);
        duel_test::BoardBuilder board(*duel);
        const std::string label = "card" + std::to_string(n);
        const std::string victimLabel = "victim" + std::to_string(n);
        CardSpecPtr spec = CDataLoader::Instance()->GetCard(qv_StrToWStr(names[n]), CARD_LOAD_FULL);
        ASSERT_NE(spec, nullptr) << "the card loads";
        const char* zone = isPermanent(*spec) ? "battlefield" : "hand";
        ASSERT_TRUE(board.Build(std::string(zone) + " ash " + label + " card=" + names[n] + "\nbattlefield brine " +
                                victimLabel + " card=HEARTHKEEPER\n"));
        CObject* card = board.Get(label);
        CObject* victim = board.Get(victimLabel);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->GetSpec(), nullptr);
        ASSERT_EQ(card->GetSpec()->GetFileName(), spec->GetFileName());
        for (const std::unique_ptr<CCardAbility>& ability : card->GetSpec()->GetAbilities()) {
            CDataChestRef chest = ContextChest(victim);
            for (const CardScriptText* text : scriptsOf(*ability)) {
                QV::CLuaScriptSource chunk(text->text, qv_WStrToStr(text->chunkName).c_str());
                duel->RunScriptAction(chest.get(), ability.get(), &chunk, card, ash);
                EXPECT_EQ(lua.LastStatus(), 0) << qv_WStrToStr(text->chunkName);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 60);

    // The check itself sees a script error: a method no class has.
    QV::CLuaScriptSource broken(L"EffectController():NoSuchMethod()", "broken");
    duel->RunScriptAction(nullptr, nullptr, &broken, nullptr, ash);
    EXPECT_NE(lua.LastStatus(), 0);
}

// The core set's card names, in order.
std::vector<std::string> coreCardNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cards_test::CORE / "CARDS"))
        if (entry.path().extension() == ".xml") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cards that are put into play by the rules, never cast: planes, phenomena and tokens.
bool isCast(const CCardSpec& spec)
{
    if (spec.IsToken()) return false;
    const CCardType* types = spec.GetCharacteristics().GetCardType();
    return !types || (!types->HasType(CARD_TYPE_PLANE) && !types->HasType(CARD_TYPE_PHENOMENON));
}

class CardSetCastsTest : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        answerer = CQueryAnswerer(CQueryAnswerer::DEFAULTS);
    }
    // A fresh duel in Ash's first main phase: the card in Ash's hand, three lands of each basic
    // type, a creature on either side and one in either graveyard for the card's questions.
    bool Deal(const std::string& card)
    {
        duel.reset();
        StartDuel(duel_test::TwoPlayerConfig());
        if (HasFatalFailure()) return false;
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        std::string text = "hand ash card card=" + card + "\n";
        int lands = 0;
        for (const char* land : {"PLAINS", "ISLAND", "SWAMP", "MOUNTAIN", "FOREST"})
            for (int i = 0; i < 3; ++i)
                text += "battlefield ash land" + std::to_string(lands++) + " card=" + std::string(land) + "\n";
        text += "battlefield ash friend card=HEARTHKEEPER ready\n"
                "battlefield brine foe card=GATEWATCH_SENTRY ready\n"
                "graveyard ash fallen card=THORNBACK_BOAR\n"
                "graveyard brine lost card=CARRION_BAT\n";
        // What the board's creatures trigger as they arrive is settled before the card is cast.
        return Board(text.c_str()) && Settle();
    }
};

TEST_F(CardSetCastsTest, EveryCardIsCastAndResolvesWithoutAScriptError)
{
    const std::vector<std::string> names = coreCardNames();
    int32_t cast = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CardSpecPtr spec = CDataLoader::Instance()->GetCard(qv_StrToWStr(name), CARD_LOAD_FULL);
        ASSERT_NE(spec, nullptr);
        if (!isCast(*spec)) continue;
        ASSERT_TRUE(Deal(name));
        CObject* card = Get("card");
        ASSERT_EQ(card->GetSpec()->GetFileName(), spec->GetFileName());
        const int32_t failures = duel->GetScriptFailureCount();
        ASSERT_EQ(card->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_AVAILABLE);
        ASSERT_TRUE(card->Play(ash, false, false, false, nullptr));
        const bool settled = Settle(120);
        EXPECT_TRUE(settled) << (OpenBox() ? "a message box waits" : "the play did not settle");
        EXPECT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
        EXPECT_NE(card->GetZone(), ZONE_HAND) << "the card was played";
        EXPECT_NE(card->GetZone(), ZONE_STACK) << "the card resolved";
        EXPECT_EQ(duel->GetScriptFailureCount(), failures) << "a script failed: " << duel->GetLastFailedChunk();
        ++cast;
    }
    EXPECT_GT(cast, 70);
}

// The duel counts the chunks that fail: one that calls a method no class has, one that does not
// compile.
TEST_F(CardSetCastsTest, TheDuelCountsFailingChunks)
{
    ASSERT_TRUE(Deal("KINDLE_THE_PYRE"));
    const int32_t failures = duel->GetScriptFailureCount();
    QV::CLuaScriptSource broken(L"EffectController():NoSuchMethod()", "broken");
    duel->RunScriptAction(nullptr, nullptr, &broken, Get("card"), ash);
    EXPECT_EQ(duel->GetScriptFailureCount(), failures + 1);
    EXPECT_EQ(duel->GetLastFailedChunk().rfind("broken", 0), 0u) << duel->GetLastFailedChunk();
    QV::CLuaScriptSource garbled(L"this is not lua", "garbled");
    duel->RunScriptAction(nullptr, nullptr, &garbled, Get("card"), ash);
    EXPECT_EQ(duel->GetScriptFailureCount(), failures + 2) << "a chunk that does not compile";
    EXPECT_EQ(duel->GetLastFailedChunk().rfind("garbled", 0), 0u) << duel->GetLastFailedChunk();
}

} // namespace
