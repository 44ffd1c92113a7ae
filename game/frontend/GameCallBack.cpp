// The "game" object's method table and methods.
#include "game/frontend/GameCallBack.h"

#include "game/campaign/CampaignManager2.h"
#include "game/frontend/CustomDuelCallBack.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <lua.hpp>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The list is asked for again on each call, so a deck number means a place in the list as it is
// now; a script that keeps a number across a change of the list may reach another deck.
std::vector<std::shared_ptr<VOR::CDeckDefinition>> playableDecks() { return MenuDuelPlayableDecks(); }

// Turns a 1-based picker number into a deck. With five decks, 5 gives decks[4], while 0, -1 and 6
// give null. The shared pointer keeps the deck alive after the local list is gone.
std::shared_ptr<VOR::CDeckDefinition> playableDeck(int32_t number)
{
    const auto decks = playableDecks();
    if (number < 1 || size_t(number) > decks.size()) return nullptr;
    return decks[size_t(number - 1)];
}

// The name shown to players is a text-table entry keyed by the deck's own name: a deck named X is
// looked up as DECK_NAME_X.
std::wstring deckDisplayName(const VOR::CDeckDefinition& deck) { return qv_TextTable_Get(L"DECK_NAME_" + deck.GetName()); }

// While a duel exists its turn structure decides; once it is gone the recorded result does. The
// answer can so stay true after the duel object has been released.
bool gameOver(IMenuDuel* menu)
{
    if (!menu) return false;
    if (VOR::CDuel* duel = menu->MenuDuel()) return duel->GetTurnStructure().IsGameOver();
    return menu->LastResult().ended;
}

} // namespace

CGameCallBack::~CGameCallBack() = default;

const LuaMethodEntry<CGameCallBack>* CGameCallBack::LuaMethods()
{
    // Built once from the same list that declares the methods: the row for IsMyTurn pairs the text
    // "IsMyTurn" with that member's address. A name added to the list therefore needs a definition
    // too, or the program does not link. The null name ends the table.
    static const LuaMethodEntry<CGameCallBack> methods[] = {
#define BRANNOC_GAME_MEMBER(name) {#name, &CGameCallBack::name, nullptr},
        BRANNOC_GAME_METHODS(BRANNOC_GAME_MEMBER)
#undef BRANNOC_GAME_MEMBER
            {nullptr},
    };
    return methods;
}

// Counts up to the null name, so the closing row is not included.
size_t CGameCallBack::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CGameCallBack>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

int32_t CGameCallBack::PlayableDeckCount() { return int32_t(playableDecks().size()); }

// Gives the deck's internal name, the one a duel set-up carries, and not the translated text
// GetDeckNameByNumber pushes.
std::wstring CGameCallBack::PlayableDeckName(int32_t number)
{
    const auto deck = playableDeck(number);
    return deck ? deck->GetName() : std::wstring();
}

// ---- the methods with a fixed behaviour -----------------------------------------------------------

int CGameCallBack::DbgWhere(IStack& stack)
{
    // Printed before the argument is removed, so the trace is taken with the stack as the script
    // left it.
    stack.StackTrace();
    // The top value is read as text and removed; without an argument nothing is removed.
    if (lua_State* L = stack.GetLuaThread(); L && lua_gettop(L) > 0) {
        (void)lua_tostring(L, -1);
        lua_pop(L, 1);
    } else if (!L && stack.Size() == 1) {
        // Without a Lua thread the value is dropped only when it is the single one; two or more
        // are left alone.
        stack.Drop(1);
    }
    return 0;
}

// Returns no values, so a script that assigns the result gets nil, yet the call itself still works
// because the name is in the method table.
int CGameCallBack::InitPelwinMinigame(IStack&) { return 0; }

int CGameCallBack::PelwinCallback(IStack&) { return 0; }

int CGameCallBack::CanShowUrls(IStack& stack)
{
    stack.TryPushBool(true);
    return 1;
}

int CGameCallBack::GenerateSealedSeed(IStack&) { return 0; }

int CGameCallBack::ClearSealedData(IStack&) { return 0; }

int CGameCallBack::DoesGameModeNeedMoreInfoScreen(IStack& stack)
{
    int32_t mode = 0;
    stack.PopS32(mode);
    // Modes in this list answer true: 11 does, 3 does not. The starting value 0 is not in it and
    // so means no.
    static constexpr std::array<int32_t, 7> modes = {1, 2, 4, 11, 12, 13, 14};
    bool needs = false;
    for (int32_t m : modes) needs = needs || m == mode;
    stack.TryPushBool(needs);
    return 1;
}

int CGameCallBack::IsCountryUSAorUK(IStack& stack)
{
    const int kind = qv_CurrentLocaleKind();
    stack.TryPushBool(kind == 1 || kind == 3);
    return 1;
}

int CGameCallBack::DisplayAchievements(IStack&)
{
    qv_Steam_ShowOverlay(5); // "Achievements"; nothing without a storefront
    return 0;
}

// ---- the game flow ---------------------------------------------------------------------------------

int CGameCallBack::in_game(IStack& stack)
{
    // The game flow may not exist yet; this question then answers false, and the type and state
    // questions below answer 0.
    const GameFlow* flow = GameFlow::Get();
    stack.PushBool(flow && flow->inDuel);
    return 1;
}

int CGameCallBack::LoadingThreadActive(IStack& stack)
{
    const CGame* game = CGame::Get();
    stack.PushBool(game && game->IsLoading());
    return 1;
}

// The duel a campaign match's intro holds on the loading screen goes on: the next frame enters
// it. Whatever was given goes; nil, and nothing changes without a hold.
int CGameCallBack::UnpauseLoading(IStack& stack)
{
    // Clearing first leaves the nil pushed below as the only value on the stack, to match the
    // single result returned.
    stack.Clear();
    if (CGame* game = CGame::Get()) game->UnpauseLoading();
    stack.PushNil();
    return 1;
}

int CGameCallBack::GetGameType(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    stack.PushS32(flow ? flow->gameType : 0);
    return 1;
}

int CGameCallBack::GetGameState(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    stack.PushS32(flow ? flow->state : 0);
    return 1;
}

int CGameCallBack::IsInDuel(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    // Asks whether a duel object exists, not whether it is still being played: a finished duel
    // that has not been released counts as being in a duel. in_game reads the game flow's own flag
    // instead.
    stack.PushBool(menu && menu->MenuDuel() != nullptr);
    return 1;
}

int CGameCallBack::IsGameOver(IStack& stack)
{
    stack.PushBool(gameOver(IMenuDuel::Get()));
    return 1;
}

int CGameCallBack::IsEndGameMenuActive(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    // Needs the duel gone and its result recorded. While a finished duel still exists, IsGameOver
    // already answers true and this still answers false.
    stack.PushBool(menu && !menu->MenuDuel() && menu->LastResult().ended);
    return 1;
}

int CGameCallBack::IsMyTurn(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    VOR::CDuel* duel = menu ? menu->MenuDuel() : nullptr;
    VOR::CPlayer* human = menu ? menu->MenuHuman() : nullptr;
    // Teams are compared, not players, so in a team duel a partner's turn counts as the human's
    // too.
    stack.PushBool(duel && human && duel->GetTurnStructure().GetActiveTeam() == human->GetTeam());
    return 1;
}

int CGameCallBack::GetNumberOfPlayers(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    VOR::CDuel* duel = menu ? menu->MenuDuel() : nullptr;
    stack.PushS32(duel ? int32_t(duel->GetPlayers().size()) : 0);
    return 1;
}

int CGameCallBack::HasPlayerWon(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    // Both flags are needed: a result that has not ended answers false whatever humanWon holds.
    stack.PushBool(menu && menu->LastResult().ended && menu->LastResult().humanWon);
    return 1;
}

int CGameCallBack::GetEndGameMessage(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    // A presented duel's result as its hint manager worded it: also a local team's loss in a
    // duel the others still play (the dismissable game-over screen shows it).
    if (const CGame* game = CGame::Get(); menu && game && !game->GameOverText().empty()) {
        stack.PushWideStringAsWidestr(game->GameOverText());
        return 1;
    }
    if (!menu || !menu->LastResult().ended) {
        stack.PushNil();
        return 1;
    }
    const MenuDuelResult& result = menu->LastResult();
    std::wstring text;
    // An ended duel without a winner's name, such as a draw, gets the no-winner text alone.
    if (result.winner.empty()) {
        text = qv_TextTable_Get(L"FE_END_GAME_NO_WINNER");
    } else {
        // Won or lost only for a human who played; the test scene's end names its winner alone.
        if (result.humanPlayed) text = qv_TextTable_Get(result.humanWon ? L"FE_END_GAME_WON" : L"FE_END_GAME_LOST") + L" ";
        // For a human who won against the field as "Ana", the message is the won text, a space,
        // the winner label, a space and "Ana". Without a human player it starts at the label.
        text += qv_TextTable_Get(L"FE_END_GAME_WINNER") + L" " + result.winner;
    }
    stack.PushWideStringAsWidestr(text);
    return 1;
}

int CGameCallBack::GetEndGameButtonLabels(IStack& stack)
{
    stack.PushWideStringAsWidestr(qv_TextTable_Get(L"FE_END_GAME_CONTINUE"));
    return 1;
}

int CGameCallBack::startDuel(IStack& stack)
{
    // The starting values name no deck, since picker numbers begin at 1, and no starter.
    int32_t deck = 0, persona = 0, difficulty = 0, starter = -1;
    stack.PopS32(deck).PopS32(persona).PopS32(difficulty).PopS32(starter);
    IMenuDuel* menu = IMenuDuel::Get();
    const auto humanDeck = playableDeck(deck);
    // A duel of the set-up is practice: no campaign duel is played (and rewarded) through it.
    if (CampaignManager2* campaigns = CampaignManager2::Instance()) campaigns->ClearPlayingMatch();
    // The set-up carries names and numbers rather than the deck object. The campaign's playing
    // match has been cleared by now, and stays cleared even if the start below fails.
    MenuDuelSetup setup;
    if (humanDeck) setup.humanDeck = humanDeck->GetName();
    setup.persona = CustomDuelPersonaId(persona);
    setup.difficulty = difficulty;
    // Only 0 and 1 are kept as a starter; any other number, for example 2 or -5, becomes -1.
    setup.starter = starter < 0 || starter > 1 ? -1 : starter;
    if (const GameFlow* flow = GameFlow::Get()) setup.playfield = flow->defaultPlayfield;
    std::string error;
    // The checks run from left to right, so StartMenuDuel is reached only with both a game and a
    // valid deck. The error text can be filled only there, which is why the console line below
    // tests for the other two reasons first.
    const bool started = menu && humanDeck && menu->StartMenuDuel(setup, error);
    if (!started) qv_Console_PrintLine("game:startDuel: %s", !menu ? "no game" : !humanDeck ? "no such deck"
                                                                                            : error.c_str());
    stack.PushBool(started);
    return 1;
}

int CGameCallBack::StartDuelNow(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    std::string error;
    // Refuses while a duel exists, where RestartDuel goes ahead; both otherwise use the same
    // restart call. The error text is not passed on, so the script learns only that it failed.
    const bool started = menu && !menu->MenuDuel() && menu->RestartMenuDuel(error);
    stack.PushBool(started);
    return 1;
}

int CGameCallBack::RestartDuel(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    std::string error;
    stack.PushBool(menu && menu->RestartMenuDuel(error));
    return 1;
}

int CGameCallBack::QuitDuel(IStack&)
{
    if (IMenuDuel* menu = IMenuDuel::Get()) menu->QuitMenuDuel();
    return 0;
}

int CGameCallBack::EndDuel(IStack&)
{
    if (IMenuDuel* menu = IMenuDuel::Get()) menu->EndMenuDuel();
    return 0;
}

// Takes the same path as EndDuel, with no difference in timing.
int CGameCallBack::EndDuelNow(IStack& stack) { return EndDuel(stack); }

int CGameCallBack::GetDeckNameByNumber(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    if (const auto deck = playableDeck(number)) stack.PushWideStringAsWidestr(deckDisplayName(*deck));
    else stack.PushNil();
    return 1;
}

int CGameCallBack::GetDeckNameByUID(IStack& stack)
{
    int32_t uid = 0;
    stack.PopS32(uid);
    // Searches the whole deck table by identifier and not the picker's list, so a deck the picker
    // leaves out can still be named here. An unknown identifier gives nil.
    if (const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(uid)) stack.PushWideStringAsWidestr(deckDisplayName(*deck));
    else stack.PushNil();
    return 1;
}

int CGameCallBack::GetDeckUIDByNumber(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    const auto deck = playableDeck(number);
    // 0 stands for no such deck, so a script has to check for it before using the number as an
    // identifier.
    stack.PushS32(deck ? deck->GetUid() : 0);
    return 1;
}

int CGameCallBack::GetDeckUID(IStack& stack)
{
    IMenuDuel* menu = IMenuDuel::Get();
    // Works from the deck name in the last set-up and needs no running duel. A name the table does
    // not hold, or no game, gives 0.
    const auto deck = menu ? VOR::CDeckTable::Instance().FindDeck(menu->LastSetup().humanDeck) : nullptr;
    stack.PushS32(deck ? deck->GetUid() : 0);
    return 1;
}

// The application's pending save: asked for and not yet written by the frame's save step.
int CGameCallBack::GetPendingSave(IStack& stack)
{
    const CGame* game = CGame::Get();
    const CPlayerSlots* slots = game ? game->GetPlayerSlots() : nullptr;
    // Answers false while the game or its player slots do not exist, the same as when no save is
    // waiting.
    stack.PushBool(slots && slots->PendingSave());
    return 1;
}
