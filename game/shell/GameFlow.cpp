/*
 * Holds the application's current flow state and turns requests to play into loading duels. A
 * state change is first filtered through the network's pending end state, then told to the metrics
 * hook and the changed hook, and last, for a left duel, to the leave hook. Menu duels start
 * through the installed IMenuDuel, challenges and encounters through the ChallengeLoading
 * callbacks; a callback that was not installed counts as an empty list or a refusal.
 */
#include "game/shell/GameFlow.h"

#include "game/shell/GameDuel.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "engine/data/TextTable.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"

namespace {
GameFlow* g_flow = nullptr;
}

std::vector<std::shared_ptr<VOR::CDeckDefinition>> MenuDuelPlayableDecks()
{
    std::vector<std::shared_ptr<VOR::CDeckDefinition>> decks;
    for (const auto& deck : VOR::CDeckTable::Instance().GetDecks()) {
        if (!deck || deck->IsPlaneDeck() || deck->IsNeverAvailable()) continue;
        if (!qv_TextTable_Contains(L"DECK_NAME_" + deck->GetName())) continue;
        decks.push_back(deck);
    }
    return decks;
}

std::vector<std::wstring> CustomDuelPersonas()
{
    std::vector<std::wstring> ids;
    AIPersonalityManager* personas = AIPersonalityManager::Get();
    if (!personas) return ids;
    // The default persona is recognised by its address, not by its id.
    for (const auto& [id, persona] : personas->GetPersonas())
        if (persona && persona.get() != &personas->GetDefaultPersona() && !persona->GetFavouredDeck().empty()) ids.push_back(id);
    return ids;
}

std::string CustomDuelPersonaId(int32_t number)
{
    const std::vector<std::wstring> ids = CustomDuelPersonas();
    // Number 1 is ids[0]. Testing for values below 1 first keeps a negative number from becoming a
    // huge size_t.
    if (number < 1 || size_t(number) > ids.size()) return {};
    return qv_WStrToUtf8(ids[size_t(number - 1)]);
}

GameFlow::GameFlow() { g_flow = this; }

GameFlow::~GameFlow()
{
    // A later GameFlow takes over the pointer, so destroying an earlier one must not clear it.
    if (g_flow == this) g_flow = nullptr;
}

GameFlow* GameFlow::Get() { return g_flow; }

int32_t GameFlow::FilterState(int32_t requested) const
{
    const int32_t pending = m_pendingEnd ? m_pendingEnd() : 0;
    if (pending != 0 && requested != 7 && requested != 20) return pending;
    return requested;
}

void GameFlow::SetState(int32_t requested, int32_t value)
{
    const int32_t newState = FilterState(requested);
    // The state is stored before the hooks run, so they read the new one. The changed hook still
    // sees inDuel and duelStarted as they were, since they are cleared after it. When a pending
    // end state replaces a request for 4, the block below is skipped and leaving the duel falls to
    // the changed hook.
    state = newState;
    if (newState != STATE_UNMETERED && m_metrics) m_metrics(newState);
    if (m_changed) m_changed(newState, value);
    if (newState == STATE_LEAVE_DUEL && value == 1) {
        inDuel = false;
        duelStarted = false;
        if (m_leaveDuel) m_leaveDuel();
    }
}

bool GameFlow::StartDuelLoading(int32_t playfield, std::string* error)
{
    std::string reason;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (playfield < -1) return fail("no playfield " + std::to_string(playfield));
    IMenuDuel* menu = IMenuDuel::Get();
    if (!menu) return fail("no game");
    // This is a copy, so the fallback and the playfield below do not alter the menus' stored
    // set-up.
    MenuDuelSetup setup = menu->LastSetup();
    if (setup.humanDeck.empty()) {
        // Nothing chosen in the menus yet: the first deck the picker lists against the first
        // persona, the starter drawn.
        setup = MenuDuelSetup{};
        const auto decks = MenuDuelPlayableDecks();
        if (!decks.empty()) setup.humanDeck = decks.front()->GetName();
        // Without a listed persona this stays empty, which means the deck's own persona; just a
        // missing deck stops the start.
        setup.persona = CustomDuelPersonaId(1);
        if (setup.humanDeck.empty()) return fail("no playable deck");
    }
    setup.playfield = playfield < 0 ? defaultPlayfield : playfield;
    m_startTime = std::chrono::steady_clock::now();
    if (!menu->StartMenuDuel(setup, reason)) return fail(reason);
    return true;
}

bool GameFlow::SetChallengeAutoPosition(int32_t position)
{
    const int32_t count = m_challenge.count ? m_challenge.count() : 0;
    // With 5 challenges, -1 and 0 to 4 pass; without a count callback the count is 0 and -1 alone
    // passes.
    if (position != -1 && (position < 0 || position >= count)) return false;
    m_challengeAuto = position;
    return true;
}

bool GameFlow::StartChallengeAutoDuel(std::string* error)
{
    return m_challengeAuto < 0 ? StartDuelLoading(-1, error) : StartChallengeLoading(m_challengeAuto, error);
}

bool GameFlow::StartChallengeLoading(int32_t position, std::string* error)
{
    const int32_t count = m_challenge.count ? m_challenge.count() : 0;
    if (position < 0 || position >= count || !m_challenge.load) {
        if (error) *error = "no challenge at " + std::to_string(position) + " of " + std::to_string(count);
        return false;
    }
    // The type is set before the load so that the loader already runs under it, and put back on
    // failure. The position and the active flag change on success alone, but the start time stays
    // stamped either way.
    const int32_t before = gameType;
    gameType = TYPE_CHALLENGE;
    m_startTime = std::chrono::steady_clock::now();
    std::string reason;
    if (!m_challenge.load(position, reason)) {
        gameType = before;
        if (error) *error = reason;
        return false;
    }
    challengePosition = position;
    active = true;
    return true;
}

bool GameFlow::StartEncounter(int32_t id, bool sealed, std::string* error)
{
    if (!m_challenge.loadEncounter) {
        if (error) *error = "no encounters load here";
        return false;
    }
    const int32_t before = gameType;
    const int32_t type = sealed ? TYPE_SEALED_MINI_DUEL : TYPE_MINI_DUEL;
    gameType = type;
    m_startTime = std::chrono::steady_clock::now();
    std::string reason;
    // The id is not range-checked here; the loader decides whether it exists.
    if (!m_challenge.loadEncounter(id, type, reason)) {
        gameType = before;
        if (error) *error = reason;
        return false;
    }
    challengePosition = id;
    active = true;
    return true;
}

bool GameFlow::SetQuitDestination(int32_t kind)
{
    if (kind != QUIT_TO_MAIN_MENU && kind != 2 && kind != 3 && kind != 21) return false;
    quitDestination = kind;
    return true;
}

int32_t GameFlow::TakeQuitDestination()
{
    const int32_t kind = quitDestination;
    // Reading resets the choice, so a second call gives the main menu.
    quitDestination = QUIT_TO_MAIN_MENU;
    return kind;
}
