// A headless duel with a card of the test's own: the card file is written to a temporary folder
// and read into the data loader, and Make puts objects of it into a player's zones (the player
// owns them with its deck's objects). Ash's team has the turn, in its first main phase.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"
#include "tests/rules/duel/DuelFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace duel_test {

using namespace VOR;

// A presentation whose in-game menu can be opened.
class MenuPresentation : public CHeadlessPresentation {
public:
    bool IsInGameMenuOpen() const override { return menuOpen; }
    bool menuOpen = false;
};

class AbilityFixture : public DuelFixture {
public: // the case tables' set-ups reach the board
    AbilityFixture(const char* cardText, const char* cardName) : m_cardText(cardText), m_cardName(cardName) {}

    void SetUp() override
    {
        DuelFixture::SetUp();
        char pattern[] = "/tmp/brannoc_ability_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        const std::string path = (folder / (m_cardName + ".xml")).string();
        std::ofstream(path) << m_cardText;
        {
            DataLoaderLock lock;
            CCardSpec::LoadCardFile(path, m_cardName + ".xml");
        }
        spec = loader.FindLoadedCard(std::wstring(m_cardName.begin(), m_cardName.end()));
        ASSERT_NE(spec, nullptr);
        ASSERT_EQ(loader.GetWarningCount(), 0u);
        events = RecordingEvents();
        presentation.menuOpen = false;
        services.events = &events;
        services.presentation = &presentation;
        scripts.RegisterRulesClasses();
        StartDuel();
    }

    // A fresh two-player duel with Ash's team to act in its first main phase and a relic of the test
    // card on Ash's battlefield; the services in place are the ones the duel keeps.
    void StartDuel()
    {
        duel = Build(TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->StartGame(false, true, 1);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        if (!duel->GetTurnStructure().IsOnActiveTeam(ash)) std::swap(ash, brine);
        relic = Make(*ash, ZONE_BATTLEFIELD);
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    }
    void TearDown() override
    {
        duel.reset();
        std::filesystem::remove_all(folder);
        DuelFixture::TearDown();
    }

    // An object of the test card (or of another card of its file) for the player, of the duel or of
    // another one, moved to the zone.
    CObject* Make(CPlayer& owner, ZoneNumber zone, const wchar_t* card = nullptr)
    {
        CDuel& in = *owner.GetDuel();
        CardSpecPtr of = card ? loader.FindLoadedCard(card) : spec;
        EXPECT_NE(of, nullptr);
        if (!of) return nullptr;
        auto object = std::make_unique<CObject>(&in, of, &owner, 0, true, 0, false);
        CObject* raw = object.get();
        owner.GetDeckObjects().objects.push_back(std::move(object));
        in.RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
        raw->MoveToZone(ZONE_LIBRARY, &owner, 0, 0, false);
        raw->MoveToZone(zone, &owner, 0, 0, false);
        PerformQueuedZoneMoves(in);
        EXPECT_EQ(raw->GetZone(), zone);
        return raw;
    }

    CAbility& Ability(int32_t index, CObject* object = nullptr)
    {
        CAbility* ability = (object ? object : relic)->GetAbilitySet().FindByIndex(index);
        EXPECT_NE(ability, nullptr);
        return *ability;
    }

    // The opponent's turn, main phase.
    void Opponents()
    {
        CTurnStructure& turn = duel->GetTurnStructure();
        turn.BeginTurn(brine->GetTeam(), turn.GetTurnNumber() + 1, false, 0);
        turn.EnterStep(STEP_MAIN_1);
    }
    void OpenQuery()
    {
        CQueryPool& queries = duel->GetQueryPool();
        queries.AddPending(QUERY_MESSAGE_BOX, queries.AcquireMessageBoxQuery());
    }

    std::string m_cardText;
    std::string m_cardName;
    std::filesystem::path folder;
    CardSpecPtr spec;
    duel_test::RecordingEvents events;
    MenuPresentation presentation;
    CScriptSystem scripts{2};
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CObject* relic = nullptr;
};

} // namespace duel_test
