// Every card of the core set in a test game: each card file loads for the duel, and every script
// of every ability (target definitions first, then triggers, conditions, costs and actions) runs
// in the duel's script state with the card as the effect's source, without a script error. The
// effect's chest names a creature of the other player as the target of every compartment, the
// trigger object and the secondary object, so scripts that read them find something.
#include "rules/duel/BoardBuilder.h"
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

} // namespace
