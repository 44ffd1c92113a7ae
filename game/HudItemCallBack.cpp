// The "HUD" object's methods over the menu duel.
#include "game/HudItemCallBack.h"

#include "game/GameDuel.h"
#include "game/GameFlow.h"

#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudPlayerSpots.h"
#include "game/gfx/hud/HudTimers.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cmath>

namespace {

// Starts at about 1.78, which falls in the widest class of widescreenShift until SetScreenAspect
// is called.
float g_aspect = 16.0f / 9.0f;
// Each of these three sources, when set, replaces the look-up through the flow and the menu duel;
// an empty one leaves that look-up in force.
std::function<VOR::CDuel*()> g_duelSource;
std::function<int32_t()> g_layoutSource;
std::function<const GFX::DuelHud*()> g_hudSource;

// The duel on the screen: the game flow's duel in progress and the menu duel.
VOR::CDuel* shownDuel()
{
    // An installed source decides alone; the flow's inDuel flag is not consulted then.
    if (g_duelSource) return g_duelSource();
    const GameFlow* flow = GameFlow::Get();
    IMenuDuel* menu = IMenuDuel::Get();
    if (!flow || !flow->inDuel || !menu) return nullptr;
    return menu->MenuDuel();
}

// Compares the player's own index and does not use p as a position in the list. Outside 0 to 3, or
// with no match, the result is null.
VOR::CPlayer* playerByIndex(VOR::CDuel& duel, int32_t p)
{
    if (p < 0 || p > 3) return nullptr;
    for (VOR::CPlayer* player : duel.GetPlayers())
        if (player->GetPlayerIndex() == p) return player;
    return nullptr;
}

// The (p[, t]) arguments: the player index, and the team index only when exactly one more
// argument is there.
struct Who {
    // At most one of the two is set; both stay null when the arguments name nobody.
    VOR::CPlayer* player = nullptr;
    VOR::CTeam* team = nullptr;
};

// Pops its arguments even without a duel, so they do not remain under the answer. The player wins
// over the team: (0, 1) names player 0, (-1, 1) names team 1, and (-1) names nobody.
Who popWho(IStack& stack, VOR::CDuel* duel)
{
    int32_t p = -1, t = -1;
    stack.PopS32(p);
    if (stack.Size() == 1) stack.PopS32(t);
    Who who;
    if (!duel) return who;
    who.player = playerByIndex(*duel, p);
    if (!who.player && t != -1 && t >= 0 && t < duel->GetTeamCount()) who.team = duel->GetTeamAt(t);
    return who;
}

// The table layout kind the shown duel is drawn with; -1 while it is not drawn.
int32_t drawnLayoutKind()
{
    if (g_layoutSource) return g_layoutSource();
    const IMenuDuel* menu = IMenuDuel::Get();
    return menu ? menu->DrawnTableLayoutKind() : -1;
}

// The HUD of the shown duel (null without one, or when it is another duel's).
const GFX::DuelHud* shownHud(const VOR::CDuel* duel)
{
    if (!duel) return nullptr;
    const GFX::DuelHud* hud = nullptr;
    if (g_hudSource) hud = g_hudSource();
    else if (const IMenuDuel* menu = IMenuDuel::Get()) hud = menu->ShownDuelHud();
    // A HUD built for another duel is refused, since its timers would describe other players.
    return hud && &hud->Duel() == duel ? hud : nullptr;
}

// The player a (p[, t]) pair names for the timers: player p, else the first player of team t.
const VOR::CPlayer* timerPlayer(const Who& who)
{
    if (who.player) return who.player;
    return who.team ? who.team->GetFirstPlayer() : nullptr;
}

// Goes by the team, so a computer player with a local human as team-mate counts too.
bool hasLocalHuman(const VOR::CPlayer* player) { return player && player->GetTeam() && player->GetTeam()->HasLocalHuman(); }

// The quadrant of the HUD a player sits in, as the local team sees the table: from the layout
// kind and which of the player and its neighbours in seat order are the local team's.
int32_t seatPosition(VOR::CDuel& duel, const VOR::CPlayer& player, int32_t layoutKind)
{
    const int32_t count = int32_t(duel.GetPlayers().size());
    const int32_t index = player.GetPlayerIndex();
    GFX::SeatPositionQuery q;
    q.layoutKind = layoutKind;
    q.playerIndex = index;
    q.local = hasLocalHuman(&player);
    if (count > 1) {
        // Adding count - 1 steps back without a negative remainder: with four players, index 0
        // gives 3. With two players, the previous and next neighbour are the same player.
        q.previousLocal = hasLocalHuman(playerByIndex(duel, (index + count - 1) % count));
        q.nextLocal = hasLocalHuman(playerByIndex(duel, (index + 1) % count));
    }
    // Only a table of four has a seat across that is not also a neighbour: index 1 faces index 3.
    if (count == 4) q.opposingLocal = hasLocalHuman(playerByIndex(duel, (index + 2) % count));
    return GFX::GetSeatPosition(q);
}

// An unsigned answer as its unsigned value (the stack's own unsigned push reads it as signed).
void pushUnsigned(IStack& stack, uint32_t value) { stack.PushDouble(double(value)); }

// Both bounds are exclusive: 16:9 (about 1.78) shifts by 200, 16:10 (1.6) by 125 and 4:3 by
// nothing.
float widescreenShift(float aspect) { return aspect > 1.7f ? 200.0f : aspect > 1.5f ? 125.0f
                                                                                    : 0.0f; }

} // namespace

CHudItemCallBack::~CHudItemCallBack() = default;

// The macro makes each script name equal to the method's name, so renaming a method also changes
// what scripts call. The null entry marks the end of the table.
const LuaMethodEntry<CHudItemCallBack>* CHudItemCallBack::LuaMethods()
{
    static const LuaMethodEntry<CHudItemCallBack> methods[] = {
#define BRANNOC_HUD_ENTRY(name) {#name, &CHudItemCallBack::name},
        BRANNOC_HUD_METHODS(BRANNOC_HUD_ENTRY)
#undef BRANNOC_HUD_ENTRY
            {nullptr},
    };
    return methods;
}

// Passing an empty function brings the normal look-up back; the same holds for the two setters
// below.
void CHudItemCallBack::SetDuelSource(std::function<VOR::CDuel*()> source) { g_duelSource = std::move(source); }

void CHudItemCallBack::SetLayoutSource(std::function<int32_t()> source) { g_layoutSource = std::move(source); }

void CHudItemCallBack::SetHudSource(std::function<const GFX::DuelHud*()> source) { g_hudSource = std::move(source); }

void CHudItemCallBack::SetScreenAspect(float aspect)
{
    // Zero and negative values are ignored and the previous aspect stays.
    if (aspect > 0.0f) g_aspect = aspect;
}

// Works out the button's place from its quadrant and the screen's width class. Quadrant 0 at 16:9
// gives x = -555 - 200 = -755 and y = 400 - 30 = 370. The alternate form is the difference of the
// two tables, shifted: x = (-555 + 750) - 200 - 15 = -20 and y = 400 - 200 = 200.
void CHudItemCallBack::ControlButtonPosition(int32_t quadrant, bool alternate, float aspect, float& x, int32_t& y)
{
    static constexpr float baseX[] = {-555.0f, -555.0f, -555.0f, -535.0f};
    static constexpr int32_t baseY[] = {400, 205, 195, 265};
    static constexpr float altX[] = {-550.0f, -550.0f, -550.0f, -530.0f};
    static constexpr int32_t altY[] = {200, 250, 240, 310};
    float bx = 0.0f;
    int32_t by = 0;
    // An unknown quadrant keeps a base of 0, 0, so only the shift and the fixed offsets apply.
    const bool known = quadrant >= 0 && quadrant <= 3;
    if (known) {
        bx = baseX[quadrant];
        by = baseY[quadrant];
    }
    const float a = widescreenShift(aspect);
    if (alternate) {
        if (known) {
            float ox = altX[quadrant];
            // For quadrants 0 to 2 this cancels the shift subtracted at the end, so their
            // alternate x is -20 at every aspect. Quadrant 3 keeps the shift: -220 at 16:9, -20 at
            // 4:3.
            if (quadrant <= 2) ox -= a;
            bx -= ox;
            by -= altY[quadrant];
        }
        x = bx - a - 15.0f;
        y = by;
    } else {
        x = bx - a;
        y = by - 30;
    }
}

// Turns are counted in pairs, so limit and progress are both halved, rounding up. With limit 10
// and start turn 1, turn 4 shows 2 of 5; turn 11 would be 6 of 5 and gives an empty text. A limit
// of 0 or less also gives an empty text.
std::wstring CHudItemCallBack::TurnCounterText(int32_t limit, int32_t startTurn, int32_t turn)
{
    if (limit <= 0) return {};
    const int32_t total = (limit + 1) / 2;
    const int32_t played = turn - startTurn + 1;
    const int32_t current = int32_t(std::ceil(double(played) / 2.0));
    if (total < current) return {};
    std::wstring text = qv_TextTable_Get(L"IN_DUEL_TURN_LIMIT_TEXT");
    // Each pass fills the first placeholder still left, so the current number goes in before the
    // total. A text with fewer placeholders takes only the values it has room for.
    for (const int32_t value : {current, total}) {
        const size_t at = text.find(L"%d");
        if (at == std::wstring::npos) break;
        text.replace(at, 2, std::to_wstring(value));
    }
    return text;
}

// Pushes nothing, so the script gets no result at all.
int CHudItemCallBack::DeclaringAttackers(IStack&) { return 0; }

int CHudItemCallBack::ContinueButtonStateChanged(IStack& stack)
{
    stack.TryPushBool(false);
    return 1;
}

// Game type 0 counts as no type and gives nil, as does a missing flow; a network duel gives 7.
int CHudItemCallBack::GetDuelType(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    if (flow && flow->gameType != 0) pushUnsigned(stack, uint32_t(flow->gameType));
    else stack.PushNil();
    return 1;
}

// No challenge with a turn limit runs in a menu duel: the counter is off.
int CHudItemCallBack::GetTurnNumber(IStack& stack)
{
    pushUnsigned(stack, 0);
    return 1;
}

int CHudItemCallBack::ShowTurnCounter(IStack& stack)
{
    stack.PushBool(false);
    return 1;
}

int CHudItemCallBack::GetTurnCounterText(IStack& stack)
{
    stack.PushWideStringAsWidestr(std::wstring());
    return 1;
}

// With a duel in progress drawn on the table and the flow in its playing state: the seat position
// (0 to 3) of player p as the local team sees it; 4294967295 otherwise (not drawn, leaving the
// duel, no such player, p < 0).
uint32_t CHudItemCallBack::QuadrantOf(int32_t p)
{
    const GameFlow* flow = GameFlow::Get();
    // The state is tested only when a flow exists, so an installed duel source can answer without
    // one.
    VOR::CDuel* duel = !flow || flow->state == GameFlow::STATE_PLAYING ? shownDuel() : nullptr;
    const int32_t layoutKind = duel ? drawnLayoutKind() : -1;
    VOR::CPlayer* player = duel && layoutKind >= 0 ? playerByIndex(*duel, p) : nullptr;
    return player ? uint32_t(seatPosition(*duel, *player, layoutKind)) : 4294967295u;
}

int CHudItemCallBack::GetQuadrant(IStack& stack)
{
    int32_t p = -1;
    stack.PopS32(p);
    // Drops surplus arguments, leaving the answer as the only value on the stack.
    stack.Clear();
    pushUnsigned(stack, QuadrantOf(p));
    return 1;
}

// Three answers are possible: for a team it is true when any member is a local human, and nil
// means that the arguments named nobody.
int CHudItemCallBack::IsLocalHuman(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    if (who.player) stack.PushBool(who.player->IsLocalHuman());
    else if (who.team) stack.PushBool(who.team->HasLocalHuman());
    else stack.PushNil();
    return 1;
}

// A player is judged by the team's elimination alone. When nobody is named the answer is false,
// the opposite of PlayerOutOfTheGame.
int CHudItemCallBack::TeamOutOfTheGame(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    const VOR::CTeam* team = who.player ? who.player->GetTeam() : who.team;
    stack.PushBool(team && team->IsEliminated());
    return 1;
}

int CHudItemCallBack::PlayerOutOfTheGame(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    if (who.player) {
        const VOR::CTeam* team = who.player->GetTeam();
        // A player can be out alone or together with the team, so either is enough.
        stack.PushBool(who.player->IsOutOfTheGame() || (team && team->IsEliminated()));
    } else if (who.team) {
        stack.PushBool(who.team->IsEliminated());
    } else {
        // A seat that does not exist counts as out of the game.
        stack.PushBool(true);
    }
    return 1;
}

// Pushes life, then poison. A player whose team shares life gets the team's totals for both, so
// all members show the same numbers; otherwise the player's own are used. When nobody is named,
// both are 0.
int CHudItemCallBack::GetLifeTotal(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    int32_t life = 0, poison = 0;
    const VOR::CTeam* team = who.player ? who.player->GetTeam() : who.team;
    if (who.player && !(team && team->SharesLife())) {
        life = who.player->GetLifeTotal();
        poison = who.player->GetPoisonCounters();
    } else if (team) {
        life = team->GetLifeTotal();
        poison = team->GetPoisonCounters();
    }
    pushUnsigned(stack, uint32_t(life));
    pushUnsigned(stack, uint32_t(poison));
    return 2;
}

// No network record outside a network game.
int CHudItemCallBack::GetNetPlayerID(IStack& stack)
{
    // The argument is popped only to take it off the stack; its value does not affect the answer.
    int32_t p = 0;
    stack.PopS32(p);
    pushUnsigned(stack, 4294967295u);
    return 1;
}

// Pushes hand, library and graveyard, in that order. Only a player has these sizes here: a pair
// that names a team gives three zeros.
int CHudItemCallBack::GetCardSizes(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    int32_t hand = 0, library = 0, graveyard = 0;
    if (who.player) {
        hand = int32_t(who.player->GetHand().size());
        library = who.player->GetLibraryCount();
        graveyard = who.player->GetGraveyardCount();
    }
    pushUnsigned(stack, uint32_t(hand));
    pushUnsigned(stack, uint32_t(library));
    pushUnsigned(stack, uint32_t(graveyard));
    return 3;
}

// The second argument may be left out and then means the normal position. The aspect comes from
// the last SetScreenAspect, not from the script.
int CHudItemCallBack::GetControlButtonPositions(IStack& stack)
{
    int32_t quadrant = 0;
    stack.PopS32(quadrant);
    bool alternate = false;
    if (stack.Size() > 0) stack.PopBool(alternate);
    float x = 0.0f;
    int32_t y = 0;
    ControlButtonPosition(quadrant, alternate, g_aspect, x, y);
    stack.PushScalar(x);
    pushUnsigned(stack, uint32_t(y));
    return 2;
}

// Shares the buttons' arguments and results, so a change to their layout moves the stack timer
// too.
int CHudItemCallBack::GetStackTimerPosition(IStack& stack) { return GetControlButtonPositions(stack); }

int CHudItemCallBack::GetDuelTurnAndStep(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    if (!duel) {
        pushUnsigned(stack, 0);
        pushUnsigned(stack, 0);
        return 2;
    }
    const VOR::CTurnStructure& turn = duel->GetTurnStructure();
    // The structure's turn number is raised by one for the script: 0 becomes 1. A turn of 0 is
    // therefore left to mean that no duel is shown.
    pushUnsigned(stack, uint32_t(turn.GetTurnNumber() + 1));
    pushUnsigned(stack, uint32_t(turn.GetStep()));
    return 2;
}

// ---- the HUD timers ------------------------------------------------------------------------------

int CHudItemCallBack::GetMulliganTimer(IStack& stack)
{
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(shownDuel());
    if (!hud) {
        stack.PushNil();
        return 1;
    }
    const float alpha = GFX::HudTimer::GetAlpha(hud->TimerInputs(), GFX::HudTimer::TIMER_MULLIGAN);
    // Clamped before the conversion, since a float outside the unsigned range has no defined
    // result; the fraction is dropped, so 12.7 gives 12.
    pushUnsigned(stack, uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
    return 1;
}

int CHudItemCallBack::GetHudTimers(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    VOR::CDuel* duel = !flow || flow->state == GameFlow::STATE_PLAYING ? shownDuel() : nullptr;
    const Who who = popWho(stack, duel);
    // Has to follow popWho, which still needs the arguments.
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(duel);
    const VOR::CPlayer* player = timerPlayer(who);
    // 4294967295 stands for no timer to report: no shown HUD, no named player, or a flow outside
    // its playing state.
    pushUnsigned(stack, hud && player ? uint32_t(hud->TimerKindOf(player)) : 4294967295u);
    return 1;
}

// Unlike GetHudTimers, this does not ask for the flow's playing state; a shown HUD and a named
// player are enough to put the question to the HUD.
int CHudItemCallBack::AIShouldBeThinking(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(duel);
    const VOR::CPlayer* player = timerPlayer(who);
    stack.PushBool(hud && player && hud->ThinkingOf(player));
    return 1;
}
