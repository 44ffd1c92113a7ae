// A duel over the shipped core data (data/Data_Core, see CoreDataFixture) with the general
// configuration mounted for the test, headless services, and set-up records for the two
// shipped decks. BoardFixture adds a started duel whose events are recorded and a board built
// on it.
#pragma once

#include "tests/rules/duel/BoardBuilder.h"

#include "engine/data/ConfigFile.h"
#include "rules/cards/CoreDataFixture.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace duel_test {

using cards_test::CORE;

// A general configuration with only the starting life and the opening hand: every window
// timer is missing, so it reads as 0 and windowed steps pass within a frame.
inline std::unique_ptr<QV::CConfigFile> FastGeneralConfig()
{
    static constexpr char TEXT[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="STARTING_LIFE_FREE_FOR_ALL" TYPE="INTEGER" VALUE="20"/>
  <ENTRY KEY="OPENING_HAND_SIZE"          TYPE="INTEGER" VALUE="7"/>
</CONFIG>
)";
    return std::make_unique<QV::CConfigFile>(TEXT, sizeof TEXT - 1, "fast");
}

inline VOR::CDuelConfig TwoPlayerConfig(int32_t kind0 = VOR::PLAYER_KIND_LOCAL_HUMAN,
                                        int32_t kind1 = VOR::PLAYER_KIND_LOCAL_HUMAN)
{
    return VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", kind0, kind1);
}

inline VOR::CDuelConfig TwoHeadedConfig()
{
    VOR::CDuelConfig config = TwoPlayerConfig();
    config.gameType = VOR::GAME_TYPE_TWO_HEADED;
    config.teamSizes = {2, 2, 0, 0};
    config.teams[0].slots[1] = config.teams[0].slots[0];
    config.teams[0].slots[1].name = L"Cinder";
    config.teams[1].slots[1] = config.teams[1].slots[0];
    config.teams[1].slots[1].name = L"Tide";
    return config;
}

// An event sink that records the kinds considered and fired, and each fired amount (-1 for an
// event without one). A consider event of overrideKind (of overrideObject only, when one is set)
// answers true; one of rewriteKind has its amount rewritten to rewriteTo first.
class RecordingEvents : public VOR::IDuelEvents {
public:
    bool Consider(VOR::CDuel&, const VOR::DuelEvent& event) override
    {
        considered.push_back(event.kind);
        if (event.kind == rewriteKind && event.amount) *event.amount = rewriteTo;
        return event.kind == overrideKind && (!overrideObject || event.object == overrideObject);
    }
    void Fire(VOR::CDuel&, const VOR::DuelEvent& event) override
    {
        fired.push_back(event.kind);
        amounts.push_back(event.amount ? *event.amount : -1);
    }
    static int32_t Count(const std::vector<int32_t>& list, int32_t kind)
    {
        return static_cast<int32_t>(std::count(list.begin(), list.end(), kind));
    }
    bool WasFired(int32_t kind) const { return Count(fired, kind) > 0; }
    void Clear()
    {
        considered.clear();
        fired.clear();
        amounts.clear();
    }
    int32_t overrideKind = -1;
    VOR::CObject* overrideObject = nullptr;
    int32_t rewriteKind = -1;
    int32_t rewriteTo = 0;
    std::vector<int32_t> considered, fired, amounts;
};

// A headless shell that keeps the numbered sounds it was asked to play.
class SoundShell : public VOR::CHeadlessShell {
public:
    void PlaySound(int32_t event, float) override { sounds.push_back(event); }
    std::vector<int32_t> sounds;
};

// A computer opponent that takes computer seats and keeps every opening hand.
class FakeComputerOpponent : public VOR::CHeadlessComputerOpponent {
public:
    bool Available() const override { return true; }
    bool CreateContext(VOR::CDuel&) override
    {
        ++contexts;
        return true;
    }
    void DestroyContext(VOR::CDuel&) override { --contexts; }
    bool WaitForWorkersIdle(VOR::CDuel&, int32_t) override { return idle; }
    void DecideOpeningMulligan(VOR::CPlayer&) override { ++decisions; }
    void Update(VOR::CDuel&) override { ++updates; }
    bool IsThinking(const VOR::CDuel&) const override { return thinking; }
    bool SearchesQuestions(const VOR::CDuel&) const override { return searches; }
    bool IsWaiting(const VOR::CDuel&) const override { return waiting; }
    void Restart(VOR::CDuel&, int32_t) override { ++restarts; }
    void StartDecisionTimer(VOR::CDuel&) override { ++timers; }
    void RefreshDuelView(VOR::CDuel&) override { ++refreshes; }
    bool GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const override
    {
        if (!hasTable || row < 0 || row >= 4) return false;
        out = table[size_t(row)];
        overrideTime = 0.0f;
        return true;
    }
    // Puts a float into a cell of the table (the table holds each cell as its bits).
    void SetCell(int32_t row, int32_t field, float value)
    {
        hasTable = true;
        std::memcpy(&table[size_t(row)].words[size_t(field)], &value, sizeof value);
    }
    int updates = 0;
    int contexts = 0;
    int decisions = 0;
    int restarts = 0;
    int timers = 0;
    int refreshes = 0;
    bool idle = true;
    bool thinking = false;
    bool searches = false;
    bool waiting = false;
    bool hasTable = false;
    std::array<VOR::DifficultyRow, 4> table = {};
};

// A free-for-all of three: the given two-team configuration with a third team that copies the
// second (its deck and kind) under its own names.
inline VOR::CDuelConfig ThreeTeamConfig(VOR::CDuelConfig config = TwoPlayerConfig())
{
    config.teamCount = 3;
    config.teamSizes = {1, 1, 1, 0};
    config.teams[2] = config.teams[1];
    config.teams[2].name = L"Mirefen";
    config.teams[2].turnFlag = 0;
    config.teams[2].slots[0].name = L"Moss";
    return config;
}

// How many undo records of a kind the duel's buffer holds.
inline int32_t CountRecords(const VOR::CDuel& duel, int32_t kind)
{
    int32_t n = 0;
    for (int32_t i = 0; i < duel.GetUndoBuffer().GetRecordCount(); ++i) n += duel.GetUndoBuffer().RecordAt(i)->kind == kind;
    return n;
}

// The kinds of the undo records written since a position of the duel's buffer.
inline std::vector<int32_t> RecordKindsSince(VOR::CDuel& duel, int32_t from)
{
    std::vector<int32_t> kinds;
    VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    for (int32_t i = from; i < undo.GetRecordCount(); ++i) kinds.push_back(undo.RecordAt(i)->kind);
    return kinds;
}

// The card of the player's library that passes the test, after skipping that many that do.
inline VOR::CObject* FindInLibrary(VOR::CPlayer* player, bool (*test)(const VOR::CObject&), int skip = 0)
{
    for (VOR::CObject* object : player->GetLibrary())
        if (test(*object) && skip-- == 0) return object;
    return nullptr;
}

class DuelFixture : public cards_test::CoreDataFixture {
protected:
    void SetUp() override
    {
        CoreDataFixture::SetUp();
        config = std::make_unique<QV::CConfigFile>("CONFIGS\\GENERAL_CONFIG.XML");
        shell.SetGeneralConfig(config.get());
        services.shell = &shell;
    }

    std::unique_ptr<VOR::CDuel> Build(const VOR::CDuelConfig& setup)
    {
        std::string error;
        std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(setup, services, error, copyContext);
        EXPECT_NE(duel, nullptr) << error;
        return duel;
    }
    // Set before the duel is built, the duel is a search copy with this context.
    void* copyContext = nullptr;

    std::unique_ptr<QV::CConfigFile> config;
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
};

// The duel is built by the test (StartDuel, or Board for a board as well) and started past the
// opening with the first team to play; every event reaches the recording sink.
class BoardFixture : public DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }

    bool StartDuel(const VOR::CDuelConfig& setup)
    {
        duel = Build(setup);
        if (!duel) return false;
        duel->StartGame(false, false, 1);
        return true;
    }
    bool Board(const VOR::CDuelConfig& setup, const std::string& text)
    {
        if (!StartDuel(setup)) return false;
        board = std::make_unique<BoardBuilder>(*duel);
        return board->Build(text);
    }

    RecordingEvents events;
    std::unique_ptr<VOR::CDuel> duel;
    std::unique_ptr<BoardBuilder> board;
};

} // namespace duel_test
