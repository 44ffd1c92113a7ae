// The "HUD" object's methods over the shown duel, its HUD and the person's seat.
#include "game/frontend/HudItemCallBack.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/campaign/ChallengeManager.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ScrollArrows.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/HudPlayerSpots.h"
#include "game/gfx/hud/HudTimers.h"
#include "game/gfx/sfx/SFXDuelBridge.h"
#include "game/network/NetGates.h"
#include "game/network/NetPlayers.h"
#include "game/shell/DuelEffects.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialManager.h"

#include "engine/data/TextTable.h"
#include "engine/net/DataDist.h"
#include "engine/script/IStack.h"
#include "engine/system/Strings.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

float g_aspect = 16.0f / 9.0f;
std::function<VOR::CDuel*()> g_duelSource;
std::function<int32_t()> g_layoutSource;
std::function<GFX::DuelHud*()> g_hudSource;
std::function<GFX::PersonSeat*()> g_seatSource;
HudShellState& g_shell = TheHudShell();

// The duel on the screen: the game flow's duel in progress that a person plays here (a menu
// duel or a network duel; the network's was missed, so its panels never showed).
VOR::CDuel* shownDuel()
{
    if (g_duelSource) return g_duelSource();
    const GameFlow* flow = GameFlow::Get();
    IMenuDuel* menu = IMenuDuel::Get();
    if (!flow || !flow->inDuel || !menu) return nullptr;
    return menu->PersonDuel();
}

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
    VOR::CPlayer* player = nullptr;
    VOR::CTeam* team = nullptr;
};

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
GFX::DuelHud* shownHud(const VOR::CDuel* duel)
{
    if (!duel) return nullptr;
    GFX::DuelHud* hud = nullptr;
    if (g_hudSource) hud = g_hudSource();
    else if (CGame* game = CGame::Get()) hud = game->DrawnDuelHud();
    return hud && &hud->Duel() == duel ? hud : nullptr;
}

// The player a (p[, t]) pair names for the timers: player p, else the first player of team t.
const VOR::CPlayer* timerPlayer(const Who& who)
{
    if (who.player) return who.player;
    return who.team ? who.team->GetFirstPlayer() : nullptr;
}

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
        q.previousLocal = hasLocalHuman(playerByIndex(duel, (index + count - 1) % count));
        q.nextLocal = hasLocalHuman(playerByIndex(duel, (index + 1) % count));
    }
    if (count == 4) q.opposingLocal = hasLocalHuman(playerByIndex(duel, (index + 2) % count));
    return GFX::GetSeatPosition(q);
}

// An unsigned answer as its unsigned value (the stack's own unsigned push reads it as signed).
void pushUnsigned(IStack& stack, uint32_t value) { stack.PushDouble(double(value)); }

float widescreenShift(float aspect) { return aspect > 1.7f ? 200.0f : aspect > 1.5f ? 125.0f
                                                                                    : 0.0f; }

// ---- the person's seat, the HUD and the presentation ---------------------------------------------

// The seat the person plays the shown duel at (null: none attached), only for that duel.
GFX::PersonSeat* shownSeat(const VOR::CDuel* duel)
{
    if (!duel) return nullptr;
    GFX::PersonSeat* seat = nullptr;
    if (g_seatSource) seat = g_seatSource();
    else if (CGame* game = CGame::Get()) seat = game->MenuPersonSeat();
    if (!seat || !seat->Attached()) return nullptr;
    const VOR::CPlayer* player = seat->Hooks().Player();
    return player && player->GetDuel() == duel ? seat : nullptr;
}

// The controlled player: the person seat's player (null: none).
VOR::CPlayer* controlledPlayer(GFX::PersonSeat* seat) { return seat ? seat->Hooks().Player() : nullptr; }

// The first local human of the duel (null: none).
VOR::CPlayer* localHuman(VOR::CDuel& duel)
{
    for (VOR::CPlayer* player : duel.GetPlayers())
        if (player && player->IsLocalHuman()) return player;
    return nullptr;
}

// The players of the local human's team (empty without one).
std::vector<VOR::CPlayer*> localTeamList(VOR::CDuel& duel)
{
    const VOR::CPlayer* human = localHuman(duel);
    if (!human || !human->GetTeam()) return {};
    return human->GetTeam()->GetPlayers();
}

// What the HUD-live methods run on: the shown duel drawn with its HUD, the person's seat whose
// controller is not suspended, and the flow in its playing state.
struct Live {
    VOR::CDuel* duel = nullptr;
    GFX::DuelHud* hud = nullptr;
    GFX::PersonSeat* seat = nullptr;
    VOR::CPlayer* player = nullptr; // the controlled player (may be null)
    explicit operator bool() const { return hud && seat; }
};

Live hudLive()
{
    Live live;
    const GameFlow* flow = GameFlow::Get();
    if (flow && flow->state != GameFlow::STATE_PLAYING) return live;
    live.duel = shownDuel();
    GFX::DuelHud* hud = shownHud(live.duel);
    GFX::PersonSeat* seat = shownSeat(live.duel);
    if (!hud || !seat || seat->Controller().IsSuspended()) return live;
    live.hud = hud;
    live.seat = seat;
    live.player = controlledPlayer(seat);
    return live;
}

GFX::CDuelPresentation* shownPresentation(const VOR::CDuel* duel)
{
    GFX::PersonSeat* seat = shownSeat(duel);
    return seat ? seat->Presentation() : nullptr;
}

// The drawn duel's hint boxes (null without them).
GFX::DuelHints* shownHints(const VOR::CDuel* duel)
{
    CGame* game = duel ? CGame::Get() : nullptr;
    return game && game->PersonDuel() == duel ? game->DrawnDuelHints() : nullptr;
}

// The running lesson's hooks (null without a lesson).
const tutorial::TutorialHooks* runningLesson()
{
    CGame* game = CGame::Get();
    if (!game || !game->GetTutorial() || !game->GetTutorial()->IsActive()) return nullptr;
    return game->GetTutorialHooks();
}

// The running challenge with a turn limit, and its start turn; null without one.
const campaign::ChallengeRecord* turnLimitedChallenge(int32_t& startTurn)
{
    CGame* game = CGame::Get();
    const campaign::ChallengeRecord* record = game ? game->GetChallenges().Current() : nullptr;
    if (!record || record->turns <= 0) return nullptr;
    startTurn = game->GetChallenges().StartTurn();
    return record;
}

// The camera the person looks through (null: none).
GFX::ICameraService* shownCamera(const VOR::CDuel* duel)
{
    GFX::PersonSeat* seat = shownSeat(duel);
    return seat ? seat->Hooks().CameraService() : nullptr;
}

// The attacked player of each attacker of the current combat.
template <class Test>
bool anyAttackerAttacks(const VOR::CDuel& duel, Test test)
{
    for (const VOR::CObject* attacker : duel.GetCombat().GetAttackers())
        if (attacker)
            if (const VOR::CPlayer* attacked = attacker->GetAttackedPlayer(); attacked && test(*attacked)) return true;
    return false;
}

// The alpha of a HUD timer by index, as an unsigned answer (nil without a HUD).
int pushTimerAlpha(IStack& stack, int32_t index)
{
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(shownDuel());
    if (!hud) {
        stack.PushNil();
        return 1;
    }
    const float alpha = GFX::HudTimer::GetAlpha(hud->TimerInputs(), index);
    pushUnsigned(stack, uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
    return 1;
}

// The zoom-card panel's abilities as the action ids read them.
std::array<GFX::HudAbility, GFX::HudManager::ABILITY_SLOTS> panelAbilities(const GFX::HudFrame& frame, int32_t& count)
{
    std::array<GFX::HudAbility, GFX::HudManager::ABILITY_SLOTS> out = {};
    count = std::clamp(frame.abilityCount, 0, GFX::HudManager::ABILITY_SLOTS);
    for (int32_t i = 0; i < count; ++i) {
        const GFX::HudAbilityFrame& a = frame.abilities[size_t(i)];
        out[size_t(i)] = GFX::HudAbility{a.kind, a.hasText, a.available, a.badgeExists, a.badgeShown};
    }
    return out;
}

// Ability button n's action id for the controlled player's zoom-card panel, -1 when none.
int32_t abilityButton(const Live& live, int32_t n)
{
    if (!live || n < 0 || n >= GFX::HudManager::ABILITY_SLOTS) return -1;
    const GFX::HudFrame& frame = live.hud->Frame();
    int32_t count = 0;
    const auto abilities = panelAbilities(frame, count);
    const bool blocked = !frame.hudPlayer || !frame.hasZoomRecord || frame.abilitiesBlocked;
    return GFX::HudManager::ActivateAbilityButton(abilities.data(), count, n, blocked);
}

// A HUD action handed to the person seat's controller for the controlled player.
bool handleHudAction(const Live& live, int32_t actionId)
{
    if (!live || !live.player || actionId < 0) return false;
    return live.seat->Controller().HandleControl(live.seat->Hooks().OwnSeat(), actionId);
}

// A HUD button's action handed to the controller for the controlled player, told as the HUD's
// own buttons tell a press (the log a watching program reads): a press the controller had no
// use for at that moment (the person not yet asked, say) is told as not taken.
void pressHudButton(const Live& live, int32_t actionId)
{
    if (!live || !live.player) return;
    const bool taken = handleHudAction(live, actionId);
    std::printf(taken ? "duel hud pressed: %d\n" : "duel hud press not taken: %d\n", actionId);
    std::fflush(stdout);
}

// The continue button's state for the controlled player (0..7, HudManager::GetGameControlState)
// and whether the player has any action the button may finish. Needs a live HUD with a player.
int32_t continueState(const Live& live, bool& available)
{
    GFX::RulesHudSource& source = live.hud->Source();
    VOR::CPlayer* shown = source.Player();
    source.SetPlayer(live.player);
    GFX::GameControlQuery query;
    const bool any = source.GameControl(query);
    const int32_t state = any ? live.hud->Manager().GetGameControlState(query, [&source] { return source.SuggestDeclaration(); }) : 0;
    available = source.IsAnyActionAvailable();
    source.SetPlayer(shown);
    return state;
}

// A panel button's action id: its id while the panel offers it for the card zoomed for the
// person, else -1 (no card zoomed: no panel, no buttons).
int32_t panelControl(const Live& live, int32_t (*control)(const GFX::PanelQuery&))
{
    if (!live || !live.player || !live.hud->Frame().zoomedCard) return -1;
    return control(live.hud->Frame().panel);
}

} // namespace

CHudItemCallBack::~CHudItemCallBack() = default;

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

void CHudItemCallBack::SetDuelSource(std::function<VOR::CDuel*()> source) { g_duelSource = std::move(source); }

void CHudItemCallBack::SetLayoutSource(std::function<int32_t()> source) { g_layoutSource = std::move(source); }

void CHudItemCallBack::SetHudSource(std::function<GFX::DuelHud*()> source) { g_hudSource = std::move(source); }

void CHudItemCallBack::SetSeatSource(std::function<GFX::PersonSeat*()> source) { g_seatSource = std::move(source); }

HudShellState& CHudItemCallBack::Shell() { return g_shell; }

void CHudItemCallBack::SetScreenAspect(float aspect)
{
    if (aspect > 0.0f) g_aspect = aspect;
}

void CHudItemCallBack::ControlButtonPosition(int32_t quadrant, bool alternate, float aspect, float& x, int32_t& y)
{
    static constexpr float baseX[] = {-555.0f, -555.0f, -555.0f, -535.0f};
    static constexpr int32_t baseY[] = {400, 205, 195, 265};
    static constexpr float altX[] = {-550.0f, -550.0f, -550.0f, -530.0f};
    static constexpr int32_t altY[] = {200, 250, 240, 310};
    float bx = 0.0f;
    int32_t by = 0;
    const bool known = quadrant >= 0 && quadrant <= 3;
    if (known) {
        bx = baseX[quadrant];
        by = baseY[quadrant];
    }
    const float a = widescreenShift(aspect);
    if (alternate) {
        if (known) {
            float ox = altX[quadrant];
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

std::wstring CHudItemCallBack::TurnCounterText(int32_t limit, int32_t startTurn, int32_t turn)
{
    if (limit <= 0) return {};
    const int32_t total = (limit + 1) / 2;
    const int32_t played = turn - startTurn + 1;
    const int32_t current = int32_t(std::ceil(double(played) / 2.0));
    if (total < current) return {};
    std::wstring text = qv_TextTable_Get(L"IN_DUEL_TURN_LIMIT_TEXT");
    for (const int32_t value : {current, total}) {
        const size_t at = text.find(L"%d");
        if (at == std::wstring::npos) break;
        text.replace(at, 2, std::to_wstring(value));
    }
    return text;
}

// Whether the controlled player is declaring attackers now (its declaration mode is the
// attackers'); false without a live HUD or a player.
int CHudItemCallBack::DeclaringAttackers(IStack& stack)
{
    const Live live = hudLive();
    stack.PushBool(live && live.player && live.player->GetDeclarationMode() == 1 &&
                   live.duel->GetTurnStructure().GetStep() == VOR::STEP_DECLARE_ATTACKERS);
    return 1;
}

// Whether the continue button's state (what ContinueButtonGetState answers first) differs from
// the state the last call saw; the first call of a duel answers true when the button shows.
int CHudItemCallBack::ContinueButtonStateChanged(IStack& stack)
{
    const Live live = hudLive();
    int32_t state = -1;
    if (live && live.player) {
        bool available = false;
        state = continueState(live, available);
    }
    const bool changed = live.duel != g_shell.continueDuel || state != g_shell.continueState;
    g_shell.continueDuel = live.duel;
    g_shell.continueState = state;
    stack.TryPushBool(changed);
    return 1;
}

int CHudItemCallBack::GetDuelType(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    if (flow && flow->gameType != 0) pushUnsigned(stack, uint32_t(flow->gameType));
    else stack.PushNil();
    return 1;
}

// The turn of a running challenge with a turn limit, counted from its start turn (from 1); 0
// without one.
int CHudItemCallBack::GetTurnNumber(IStack& stack)
{
    int32_t start = 0;
    const VOR::CDuel* duel = shownDuel();
    const bool limited = duel && turnLimitedChallenge(start);
    pushUnsigned(stack, limited ? uint32_t(duel->GetTurnStructure().GetTurnNumber() - start + 1) : 0u);
    return 1;
}

int CHudItemCallBack::ShowTurnCounter(IStack& stack)
{
    int32_t start = 0;
    stack.PushBool(shownDuel() && turnLimitedChallenge(start));
    return 1;
}

int CHudItemCallBack::GetTurnCounterText(IStack& stack)
{
    int32_t start = 0;
    const VOR::CDuel* duel = shownDuel();
    const campaign::ChallengeRecord* record = duel ? turnLimitedChallenge(start) : nullptr;
    stack.PushWideStringAsWidestr(record ? TurnCounterText(record->turns, start, duel->GetTurnStructure().GetTurnNumber())
                                         : std::wstring());
    return 1;
}

// With a duel in progress drawn on the table and the flow in its playing state: the seat position
// (0 to 3) of player p as the local team sees it; 4294967295 otherwise (not drawn, leaving the
// duel, no such player, p < 0).
uint32_t CHudItemCallBack::QuadrantOf(int32_t p)
{
    const GameFlow* flow = GameFlow::Get();
    VOR::CDuel* duel = !flow || flow->state == GameFlow::STATE_PLAYING ? shownDuel() : nullptr;
    const int32_t layoutKind = duel ? drawnLayoutKind() : -1;
    VOR::CPlayer* player = duel && layoutKind >= 0 ? playerByIndex(*duel, p) : nullptr;
    return player ? uint32_t(seatPosition(*duel, *player, layoutKind)) : 4294967295u;
}

int CHudItemCallBack::GetQuadrant(IStack& stack)
{
    int32_t p = -1;
    stack.PopS32(p);
    stack.Clear();
    pushUnsigned(stack, QuadrantOf(p));
    return 1;
}

int CHudItemCallBack::IsLocalHuman(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    if (who.player) stack.PushBool(who.player->IsLocalHuman());
    else if (who.team) stack.PushBool(who.team->HasLocalHuman());
    else stack.PushNil();
    return 1;
}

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
        stack.PushBool(who.player->IsOutOfTheGame() || (team && team->IsEliminated()));
    } else if (who.team) {
        stack.PushBool(who.team->IsEliminated());
    } else {
        stack.PushBool(true);
    }
    return 1;
}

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

// Player p's network record's id byte in a network game; 4294967295 without one.
int CHudItemCallBack::GetNetPlayerID(IStack& stack)
{
    int32_t p = -1;
    stack.PopS32(p);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    const VOR::CPlayer* player = duel && NET::NetInNetworkGame() ? playerByIndex(*duel, p) : nullptr;
    const NET::NetPlayerInfo* record = player ? NET::NetFindPlayerByKey(uint32_t(player->GetUniqueId())) : nullptr;
    if (record && record->ddPlayer) stack.PushU8(record->ddPlayer->gameByte);
    else pushUnsigned(stack, 4294967295u);
    return 1;
}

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
    pushUnsigned(stack, uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
    return 1;
}

int CHudItemCallBack::GetHudTimers(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    VOR::CDuel* duel = !flow || flow->state == GameFlow::STATE_PLAYING ? shownDuel() : nullptr;
    const Who who = popWho(stack, duel);
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(duel);
    const VOR::CPlayer* player = timerPlayer(who);
    pushUnsigned(stack, hud && player ? uint32_t(hud->TimerKindOf(player)) : 4294967295u);
    return 1;
}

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

// ---- game and turn state -------------------------------------------------------------------------

// The advice the person asked for is shown (its decision taken, not yet taken back).
int CHudItemCallBack::IsHintActive(IStack& stack)
{
    const VOR::CDuel* duel = shownDuel();
    stack.PushBool(duel && duel->IsAIDecisionTaken());
    return 1;
}

int CHudItemCallBack::IsBossMatch(IStack& stack)
{
    CGame* game = CGame::Get();
    const CampaignMatch2* match = game ? game->GetCampaigns().CurrentMatch() : nullptr;
    stack.PushBool(match && match->opponents.size() == 1 && match->allies.size() == 1);
    return 1;
}

int CHudItemCallBack::IsClashManagerActive(IStack& stack)
{
    GFX::CDuelPresentation* presentation = shownPresentation(shownDuel());
    stack.PushBool(presentation && presentation->Combat().IsRunning());
    return 1;
}

int CHudItemCallBack::IsGraveyardOpen(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    GFX::PersonSeat* seat = shownSeat(duel);
    const VOR::CPlayer* player = controlledPlayer(seat);
    stack.PushBool(player && seat->Presentation()->ZoneBrowser().IsOpen(*player));
    return 1;
}

int CHudItemCallBack::IsCameraOverhead(IStack& stack)
{
    const GFX::ICameraService* camera = shownCamera(shownDuel());
    stack.PushBool(camera && camera->AerialView());
    return 1;
}

// The last-played ring holds a card the last-played display can show.
int CHudItemCallBack::CanWeShowLastPlayedCard(IStack& stack)
{
    GFX::CDuelPresentation* presentation = shownPresentation(shownDuel());
    GFX::PlayedCardEntry entry;
    stack.PushBool(presentation && presentation->Settings().StepPlayedCard(0, entry, nullptr));
    return 1;
}

// In a lesson: whether it shows a hint message; else the "Hints" option of the profile at the
// first local player's seat (a person without a profile there has the one they chose on the
// options screens, else hints).
int CHudItemCallBack::CanWeUseHints(IStack& stack)
{
    if (const tutorial::TutorialHooks* lesson = runningLesson()) {
        stack.PushBool(lesson->IsShowingHintMessage());
        return 1;
    }
    const VOR::CDuel* duel = shownDuel();
    const VOR::IPlayerDataServices* data = duel ? duel->GetServices().playerData : nullptr;
    VOR::ProfileOptions options;
    const bool read = data && data->GetProfileOptions(0, options);
    // Without a profile: as the person chose on the options screens, else on.
    uint32_t word = 0, chosen = 0;
    const bool chose = data && !read && !data->HasProfile(0) && data->GetOptionsWithoutProfile(word, chosen) && (chosen & (1u << 12)) != 0;
    stack.PushBool(data && (read ? (options.word & (1u << 12)) != 0 : chose ? (word & (1u << 12)) != 0
                                                                            : !data->HasProfile(0)));
    return 1;
}

int CHudItemCallBack::AttackAllDialogueToggle(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    g_shell.attackAllDialogue = on;
    return 0;
}

// The table layout fixes whom attack-all attacks (layout 0: the opposing team's first player,
// 3: the player across): no dialogue to choose.
int CHudItemCallBack::SkipAttackAllDiaglogue(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    GFX::PersonSeat* seat = shownSeat(duel);
    const int32_t kind = seat ? seat->Hooks().BoardLayoutKind() : -1;
    stack.PushBool(seat && localHuman(*duel) && (kind == 0 || kind == 3));
    return 1;
}

// The controlled player browses: its zone browser open, or a table card zooming in, zoomed or
// zooming out.
int CHudItemCallBack::BrowserActive(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    GFX::PersonSeat* seat = shownSeat(duel);
    const VOR::CPlayer* player = controlledPlayer(seat);
    bool browsing = false;
    if (player) {
        GFX::CDuelPresentation& presentation = *seat->Presentation();
        const int32_t code = presentation.Table().GetSeatView(seat->Hooks().Seat()).code;
        browsing = presentation.ZoneBrowser().IsOpen(*player) || code == GFX::TableView::STATE_TABLE_ZOOM ||
                   code == GFX::TableView::STATE_TABLE_ZOOMED || code == GFX::TableView::STATE_TABLE_UNZOOM;
    }
    stack.PushBool(browsing);
    return 1;
}

int CHudItemCallBack::IsCameraAlreadyInPosition(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const GFX::ICameraService* camera = shownCamera(duel);
    stack.PushBool(camera && camera->ViewedPlayer() && camera->ViewedPlayer() == localHuman(*duel));
    return 1;
}

int CHudItemCallBack::EndGameControlsActive(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    if (!duel) {
        stack.PushBool(false);
        stack.PushBool(false);
        return 2;
    }
    const VOR::CPlayer* player = controlledPlayer(shownSeat(duel));
    stack.PushBool(player && (player->IsOutOfTheGame() || (player->GetTeam() && player->GetTeam()->IsEliminated())));
    stack.PushBool(!g_shell.endGameControlsHidden);
    return 2;
}

int CHudItemCallBack::SoloLocalPlayer(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const VOR::CPlayer* human = duel && shownPresentation(duel) ? localHuman(*duel) : nullptr;
    bool solo = human != nullptr;
    if (human)
        for (const VOR::CPlayer* mate : localTeamList(*duel)) solo = solo && (mate == human || !mate->IsLocalHuman());
    stack.PushBool(solo);
    return 1;
}

// While the table is drawn: some human seat of the duel has not decided on its opening hand.
int CHudItemCallBack::GetMulligansActive(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    const GameFlow* flow = GameFlow::Get();
    bool open = false;
    for (const VOR::CPlayer* player : live.duel->GetPlayers()) {
        if (!player || player->IsComputer()) continue;
        const size_t seat = size_t(player->GetSeatIndex() & 3);
        open = open || (player == live.player ? live.seat->HoldsDuel() : flow && flow->mulliganDecided[seat] == 0);
    }
    stack.PushBool(open);
    return 1;
}

// ---- players, life and badges --------------------------------------------------------------------

// The life the seat's player (or the team) lost this turn: the total when the turn was first seen
// less the total now.
int CHudItemCallBack::ZhorriteLifeTotalReduction(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    int32_t lost = 0;
    if (who.player || who.team) {
        const int32_t turn = duel->GetTurnStructure().GetTurnNumber();
        const VOR::CTeam* team = who.player ? who.player->GetTeam() : who.team;
        const bool shared = !who.player || (team && team->SharesLife());
        const int32_t now = shared && team ? team->GetLifeTotal() : who.player->GetLifeTotal();
        const int32_t key = who.player ? who.player->GetPlayerIndex() & 3 : 4 + (who.team->GetIndex() & 3);
        HudShellState::LifeMark& mark = g_shell.lifeAtTurnStart[size_t(key)];
        if (mark.duel != duel || mark.turn != turn) mark = {duel, turn, now};
        lost = std::max(0, mark.life - now);
    }
    stack.Clear();
    pushUnsigned(stack, uint32_t(lost));
    return 1;
}

int CHudItemCallBack::IsTeamUnderAttack(IStack& stack)
{
    int32_t p = -1;
    stack.PopS32(p);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    if (!duel) {
        stack.PushNil();
        return 1;
    }
    const VOR::CPlayer* player = playerByIndex(*duel, p);
    const VOR::CTeam* team = player ? player->GetTeam() : nullptr;
    stack.PushBool(team && anyAttackerAttacks(*duel, [team](const VOR::CPlayer& attacked) { return attacked.GetTeam() == team; }));
    return 1;
}

int CHudItemCallBack::IsUnderAttack(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    stack.Clear();
    if (!duel) {
        stack.PushNil();
        return 1;
    }
    const VOR::CPlayer* player = timerPlayer(who);
    stack.PushBool(player && anyAttackerAttacks(*duel, [player](const VOR::CPlayer& attacked) { return &attacked == player; }));
    return 1;
}

// In the block declaration: whether the player has a creature that may block now.
int CHudItemCallBack::CanIBlock(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    const Who who = popWho(stack, duel);
    stack.Clear();
    const VOR::CPlayer* player = timerPlayer(who);
    const bool declaring = duel && duel->GetTurnStructure().GetStep() == VOR::STEP_DECLARE_BLOCKERS &&
                           duel->GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_BLOCKERS;
    stack.PushBool(declaring && player && duel->GetCombat().CanPlayerBlock(player));
    return 1;
}

namespace {

struct PlayerBadgeRef {
    VOR::CPlayer* player = nullptr;
    int32_t index = -1; // 0-based; -1: no such badge
};

// Badge n (1-based) of player p of the shown duel, with its player; index -1 when there is none.
PlayerBadgeRef badgeOf(IStack& stack)
{
    int32_t p = -1, n = 0;
    stack.PopS32(p);
    stack.PopS32(n);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    VOR::CPlayer* player = duel ? playerByIndex(*duel, p) : nullptr;
    if (!player || n < 1 || n > player->GetBadgeCount()) return {player, -1};
    return {player, n - 1};
}

} // namespace

int CHudItemCallBack::GetBadgeIcon(IStack& stack)
{
    const PlayerBadgeRef badge = badgeOf(stack);
    if (badge.index < 0) stack.PushNil();
    else pushUnsigned(stack, uint32_t(badge.player->GetCharacteristics().GetBadges()[size_t(badge.index)].id));
    return 1;
}

int CHudItemCallBack::GetBadgeDescs(IStack& stack)
{
    int32_t p = -1;
    stack.PopS32(p);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    const VOR::CPlayer* player = duel ? playerByIndex(*duel, p) : nullptr;
    pushUnsigned(stack, player ? uint32_t(player->GetBadgeCount()) : 0u);
    return 1;
}

int CHudItemCallBack::GetBadgeDesc(IStack& stack)
{
    const PlayerBadgeRef badge = badgeOf(stack);
    if (badge.index < 0) stack.PushNil();
    else stack.PushWideStringAsWidestr(badge.player->GetBadgeName(badge.index));
    return 1;
}

// The badge of that text key takes the value as its icon; a new key is a new badge.
int CHudItemCallBack::AddBadge(IStack& stack)
{
    int32_t p = -1, value = 0;
    std::string name;
    stack.PopS32(p);
    stack.PopS32(value);
    stack.PopString(name);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    VOR::CPlayer* player = duel ? playerByIndex(*duel, p) : nullptr;
    if (!player || name.empty()) return 0;
    const std::wstring key = qv_StrToWStr(name);
    for (VOR::PlayerBadge& badge : player->GetCharacteristics().GetBadges())
        if (badge.key == key) {
            badge.id = value;
            return 0;
        }
    player->AddBadge(value, name);
    return 0;
}

// Removes badge n: its icon id, nil when there was none.
int CHudItemCallBack::SwapBadges(IStack& stack)
{
    const PlayerBadgeRef badge = badgeOf(stack);
    if (badge.index < 0) {
        stack.PushNil();
        return 1;
    }
    const int32_t id = badge.player->GetCharacteristics().GetBadges()[size_t(badge.index)].id;
    badge.player->RemoveBadge(badge.index);
    pushUnsigned(stack, uint32_t(id));
    return 1;
}

int CHudItemCallBack::ReportPlayerHudPosition(IStack& stack)
{
    int32_t seat = -1, x = 0, y = 0;
    stack.PopS32(seat);
    stack.PopS32(x);
    stack.PopS32(y);
    stack.Clear();
    if (seat < 0 || seat > 3) return 0;
    g_shell.hudX[size_t(seat)] = float(x);
    g_shell.hudY[size_t(seat)] = float(y);
    if (x != 0 || y != 0) g_shell.hudPositionsReported = true;
    return 0;
}

// ---- timers --------------------------------------------------------------------------------------

int CHudItemCallBack::GetTurnTimer(IStack& stack) { return pushTimerAlpha(stack, GFX::HudTimer::TIMER_TURN); }

int CHudItemCallBack::GetAssignDamageTimer(IStack& stack) { return pushTimerAlpha(stack, GFX::HudTimer::TIMER_DAMAGE); }

int CHudItemCallBack::GetTimer(IStack& stack)
{
    VOR::CDuel* duel = shownDuel();
    popWho(stack, duel);
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(duel);
    if (!hud) stack.PushNil();
    else pushUnsigned(stack, uint32_t(std::clamp(GFX::HudTimer::GetCurrentAlpha(hud->TimerInputs()), 0.0f, 255.0f)));
    return 1;
}

// The interrupt window's alpha for the caller's own player, the solo local human, or the player
// holding the interrupt; 0 for anyone else.
int CHudItemCallBack::GetInterruptTimer(IStack& stack)
{
    int32_t p = -1, t = -1;
    bool own = false;
    stack.PopS32(p);
    stack.PopBool(own);
    if (stack.Size() == 1) stack.PopS32(t);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    const GFX::DuelHud* hud = shownHud(duel);
    if (!duel || !hud) {
        stack.PushNil();
        return 1;
    }
    const VOR::CPlayer* player = playerByIndex(*duel, p);
    const VOR::CTeam* team = !player && t >= 0 && t < duel->GetTeamCount() ? duel->GetTeamAt(t) : nullptr;
    const VOR::CPlayer* holder = duel->GetTurnStructure().GetInterruptHolder();
    const VOR::CPlayer* human = localHuman(*duel);
    bool solo = human != nullptr;
    for (const VOR::CPlayer* mate : localTeamList(*duel)) solo = solo && (mate == human || !mate->IsLocalHuman());
    const bool shown = own || (solo && player == human && human) || (holder && (holder == player || (team && holder->GetTeam() == team)));
    const GFX::HudTimerInputs& in = hud->TimerInputs();
    const float alpha = shown ? GFX::HudTimer::GetInterruptAlpha(in, in.stackHasEntry) : 0.0f;
    pushUnsigned(stack, uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
    return 1;
}

// The computer-thinking indicator's alpha.
int CHudItemCallBack::GetAIThinkingTimer(IStack& stack)
{
    stack.Clear();
    const GFX::DuelHud* hud = shownHud(shownDuel());
    if (!hud) {
        stack.PushNil();
        return 1;
    }
    float progress = 0.0f;
    const float alpha = GFX::HudTimer::GetAIThinkingAlpha(hud->TimerInputs(), progress);
    pushUnsigned(stack, uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
    return 1;
}

// The card effects running over the shown duel stop at once.
int CHudItemCallBack::ForceHideSFX(IStack&)
{
    CGame* game = shownDuel() ? CGame::Get() : nullptr;
    GAME::DuelEffects* effects = game ? game->Effects() : nullptr;
    if (GFX::SFXDuelBridge* bridge = effects && effects->Attached() ? effects->Bridge() : nullptr) bridge->Manager().StopAll();
    return 0;
}

// ---- the zoom-card panel and the game controls ----------------------------------------------------

int CHudItemCallBack::ZC_AbilityWidth(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    if (!live || n < 0 || n >= GFX::HudManager::ABILITY_SLOTS) return 0;
    stack.PushScalar(live.hud->Manager().AbilityRect(n)[2]);
    return 1;
}

namespace {

// The screen height over 1080 lines (1 without a size).
float lineScale(const GFX::DuelHud& hud)
{
    const float h = hud.Frame().screenHeight;
    return h > 0.0f ? h / 1080.0f : 1.0f;
}

} // namespace

int CHudItemCallBack::ZC_AbilityHeight(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    if (!live || n < 0 || n >= GFX::HudManager::ABILITY_SLOTS) return 0;
    stack.PushScalar(live.hud->Manager().AbilityRect(n)[3] / lineScale(*live.hud));
    return 1;
}

int CHudItemCallBack::ZC_AbilityPosition(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    if (!live || n < 0 || n >= GFX::HudManager::ABILITY_SLOTS) return 0;
    const std::array<float, 4> r = live.hud->Manager().AbilityRect(n);
    stack.PushScalar(r[0] - 720.0f + 70.0f);
    stack.PushScalar(r[1] / lineScale(*live.hud) - 540.0f - 10.0f - 30.0f);
    return 2;
}

int CHudItemCallBack::ZC_DefaultArrowPosition(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    stack.PushScalar(live.hud->Manager().DefaultArrowX() - 720.0f + 70.0f);
    stack.PushScalar(live.hud->Manager().DefaultArrowY() - 540.0f - 10.0f - 30.0f);
    return 2;
}

int CHudItemCallBack::ZC_MoreInfoActive(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    stack.PushBool(panelControl(live, &GFX::HudManager::GetMoreInfoControl) != -1);
    return 1;
}

int CHudItemCallBack::ZC_ZoomOutActive(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    stack.PushBool(panelControl(live, &GFX::HudManager::GetZoomOutControl) != -1);
    return 1;
}

int CHudItemCallBack::ZC_PlayCardActive(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    stack.PushBool(panelControl(live, &GFX::HudManager::GetPlayCardControl) != -1);
    return 1;
}

// Whether ability button n is offered to a local human of the local team (this machine's
// panel is the person seat's).
int CHudItemCallBack::ZC_ActivateAbilityActive(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    if (!live) return 0;
    bool offered = false;
    for (const VOR::CPlayer* mate : localTeamList(*live.duel))
        offered = offered || (mate == live.player && mate->IsLocalHuman() && abilityButton(live, n) != -1);
    stack.PushBool(offered);
    return 1;
}

// Whether ability button n is the zoomed card's focused ability with its badge shown, while the
// seat's cards are moving into place for it.
int CHudItemCallBack::ZC_AbilityHasFocus(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    if (!live) return 0;
    const VOR::CPlayer* human = localHuman(*live.duel);
    if (!human || !human->GetTeam()) return 0;
    bool focus = false;
    GFX::CDuelPresentation* presentation = live.seat->Presentation();
    for (const VOR::CPlayer* mate : localTeamList(*live.duel)) {
        if (!mate->IsLocalHuman() || !presentation->IsPlayerPresentationBusy(mate)) continue;
        const GFX::ZoomRecord* record = mate == live.player ? live.hud->Record() : nullptr;
        const GFX::HudFrame& frame = live.hud->Frame();
        if (record && record->Card() && !frame.scriptPlacement && record->ActivatableIndex() == n) {
            // Button n is the n-th activatable ability of the zoomed card; its badge must show.
            const int32_t count = std::clamp(frame.abilityCount, 0, GFX::HudManager::ABILITY_SLOTS);
            for (int32_t i = 0, j = 0; i < count; ++i) {
                const GFX::HudAbilityFrame& a = frame.abilities[size_t(i)];
                if (a.kind != 2 && a.kind != 4) continue;
                if (j++ != n) continue;
                focus = a.badgeExists && a.badgeShown;
                break;
            }
        }
        break;
    }
    stack.PushBool(focus);
    return 1;
}

// The zoom-card panel hides while a box or hint of a local human of the local team is open.
int CHudItemCallBack::ZC_ShouldHide(IStack& stack)
{
    const Live live = hudLive();
    const VOR::CPlayer* human = live ? localHuman(*live.duel) : nullptr;
    if (!human) {
        stack.PushBool(true);
        return 1;
    }
    GFX::DuelHints* hints = shownHints(live.duel);
    bool hide = false;
    for (const VOR::CPlayer* mate : localTeamList(*live.duel)) {
        if (!mate->IsLocalHuman()) continue;
        if (mate == live.player && live.seat->Hooks().HasOpenBoxFor(live.seat->Hooks().OwnSeat())) hide = true;
        if (hints && (hints->Hints().HintBoxOf(mate) || hints->Hints().HasErrorBoxFor(mate) || hints->Hints().HasMoreInfoFor(mate)))
            hide = true;
    }
    stack.PushBool(hide);
    return 1;
}

int CHudItemCallBack::ZC_MoreInfoClicked(IStack&)
{
    const Live live = hudLive();
    if (const int32_t id = panelControl(live, &GFX::HudManager::GetMoreInfoControl); id >= 0) pressHudButton(live, id);
    return 0;
}

int CHudItemCallBack::ZC_ZoomOutClicked(IStack&)
{
    const Live live = hudLive();
    if (const int32_t id = panelControl(live, &GFX::HudManager::GetZoomOutControl); id >= 0) pressHudButton(live, id);
    return 0;
}

int CHudItemCallBack::ZC_PlayCardClicked(IStack&)
{
    const Live live = hudLive();
    if (const int32_t id = panelControl(live, &GFX::HudManager::GetPlayCardControl); id >= 0) pressHudButton(live, id);
    return 0;
}

int CHudItemCallBack::ZC_ActivateAbilityClicked(IStack& stack)
{
    int32_t n = -1;
    stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    const int32_t id = abilityButton(live, n);
    if (id >= 0) pressHudButton(live, id);
    return 0;
}

// Ours: the label of a zoom-card panel button (0 play, 1 zoom out or close, 2 more info, 3
// ability button n) and whether the panel's column stands left of the card; nil while the
// panel offers no such button.
int CHudItemCallBack::ZC_ButtonLabel(IStack& stack)
{
    int32_t button = -1, n = -1;
    stack.PopS32(button);
    if (stack.Size() > 0) stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    bool left = false;
    const std::wstring label = live && live.player ? live.hud->Manager().PanelLabel(live.hud->Frame(), button, n, left)
                                                   : std::wstring();
    if (label.empty()) {
        stack.PushNil();
        return 1;
    }
    stack.PushWideStringAsWidestr(label);
    stack.PushBool(left);
    return 2;
}

// Ours: whether the walk of the zoom-card panel's items (the keys' Up and Down, the pad's) has
// its highlight on a button (0 play, 1 zoom out or close, 2 more info, 3 ability button n); false
// without a live HUD, a player or a zoomed card.
int CHudItemCallBack::ZC_ButtonHighlighted(IStack& stack)
{
    int32_t button = -1, n = -1;
    stack.PopS32(button);
    if (stack.Size() > 0) stack.PopS32(n);
    stack.Clear();
    const Live live = hudLive();
    stack.PushBool(live && live.player && live.hud->Frame().zoomedCard && live.hud->Manager().PanelButtonHighlighted(button, n));
    return 1;
}

// Ours: the screen size the HUD's places are measured on (its last frame's); nil without a HUD.
int CHudItemCallBack::GetHudScreenSize(IStack& stack)
{
    const GFX::DuelHud* hud = shownHud(shownDuel());
    if (!hud || hud->Frame().screenWidth <= 0.0f || hud->Frame().screenHeight <= 0.0f) {
        stack.PushNil();
        return 1;
    }
    pushUnsigned(stack, uint32_t(hud->Frame().screenWidth));
    pushUnsigned(stack, uint32_t(hud->Frame().screenHeight));
    return 2;
}

int CHudItemCallBack::ContinueButtonClicked(IStack&)
{
    pressHudButton(hudLive(), GFX::HudManager::ID_CONTINUE);
    return 0;
}

int CHudItemCallBack::TimerButtonClicked(IStack&)
{
    pressHudButton(hudLive(), GFX::HudManager::ID_TIMER);
    return 0;
}

// The continue button's state (0..7: what it would do), whether the controlled player has any
// action it may finish, and whether a stack entry waits for the players' answers.
int CHudItemCallBack::ContinueButtonGetState(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    if (!live.player) {
        stack.PushNil();
        stack.PushNil();
        stack.PushNil();
        return 3;
    }
    bool available = false;
    const int32_t state = continueState(live, available);
    pushUnsigned(stack, uint32_t(state));
    stack.PushBool(available);
    stack.PushBool(live.hud->TimerInputs().stackHasEntry);
    return 3;
}

// The timer button's state: 0 the clock may be stopped, 1 it is stopped; -1 without a player.
int CHudItemCallBack::TimerButtonIsStopped(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    if (!live.player) {
        pushUnsigned(stack, 4294967295u);
        return 1;
    }
    GFX::RulesHudSource& source = live.hud->Source();
    VOR::CPlayer* shown = source.Player();
    source.SetPlayer(live.player);
    const int32_t state = GFX::HudManager::GetTimerButtonState(source.CanInterrupt(), source.ClockStopped());
    source.SetPlayer(shown);
    pushUnsigned(stack, uint32_t(state));
    return 1;
}

// In a duel with planes: whether the controlled player may roll the planar die now and pay for it.
int CHudItemCallBack::PlanarDiceRollButtonGetState(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    const VOR::CPlayer* player = live.player;
    stack.PushBool(player && live.duel->GetPlanarController() && player->IsSorcerySpeedNow() && player->CanAffordPlanarRoll(false));
    return 1;
}

// The controlled player rolls the planar die (the rules send a roll made here to the peers): the
// outcome, 0 when the roll may not be made now.
int CHudItemCallBack::RollPlanarDice(IStack& stack)
{
    const Live live = hudLive();
    if (!live) return 0;
    VOR::CPlayer* player = live.player;
    const bool may = player && live.duel->GetPlanarController() && player->IsSorcerySpeedNow() && player->CanAffordPlanarRoll(false);
    pushUnsigned(stack, may ? uint32_t(player->RollPlanarDie()) : 0u);
    return 1;
}

namespace {

// The player seated across the table from the player (two teams of two: seat + 2).
VOR::CPlayer* opposingPlayer(VOR::CDuel& duel, const VOR::CPlayer& player)
{
    const int32_t count = int32_t(duel.GetPlayers().size());
    if (count < 2) return nullptr;
    const int32_t across = (player.GetSeatIndex() + count / 2) % count;
    for (VOR::CPlayer* other : duel.GetPlayers())
        if (other && other->GetSeatIndex() == across && other->GetTeam() != player.GetTeam()) return other;
    return nullptr;
}

// The first player still in the game of the first team other than the player's.
VOR::CPlayer* firstOpponent(VOR::CDuel& duel, const VOR::CPlayer& player)
{
    for (int32_t t = 0; t < duel.GetTeamCount(); ++t) {
        const VOR::CTeam* team = duel.GetTeamAt(t);
        if (!team || team == player.GetTeam() || team->IsEliminated()) continue;
        for (VOR::CPlayer* each : team->GetPlayers())
            if (each && !each->IsOutOfTheGame()) return each;
    }
    return nullptr;
}

} // namespace

// Every creature of the local human that may attack the defender attacks it: the player the
// script names, else the one the table layout fixes.
int CHudItemCallBack::AttackAll(IStack& stack)
{
    int32_t p = -1;
    const bool named = stack.Size() > 0;
    if (named) stack.PopS32(p);
    stack.Clear();
    const Live live = hudLive();
    if (!live) return 0;
    VOR::CPlayer* attacker = localHuman(*live.duel);
    if (!attacker || attacker != live.player) return 0;
    VOR::CPlayer* defender = nullptr;
    if (named) {
        defender = p >= 0 && p <= 3 ? playerByIndex(*live.duel, p) : nullptr;
    } else {
        const int32_t kind = live.seat->Hooks().BoardLayoutKind();
        if (kind == 0) defender = firstOpponent(*live.duel, *attacker);
        else if (kind == 3) defender = opposingPlayer(*live.duel, *attacker);
    }
    if (!defender || defender->GetTeam() == attacker->GetTeam()) return 0;
    GFX::AttackAllWith(live.seat->Controller(), live.seat->Hooks().Seat(), *attacker, *defender);
    return 0;
}

int CHudItemCallBack::WithdrawAll(IStack&)
{
    const Live live = hudLive();
    if (live && live.player) GFX::WithdrawAll(live.seat->Controller(), live.seat->Hooks().Seat(), *live.player);
    return 0;
}

// In the controlled player's own attack declaration: 1 once it attacks with all, 0 while it may
// finish something (its main phase, an interrupt, a declaration), else -1.
int CHudItemCallBack::AttackAllState(IStack& stack)
{
    const Live live = hudLive();
    if (!live || !live.player) return 0;
    const VOR::CPlayer& player = *live.player;
    const VOR::CTurnStructure& turn = live.duel->GetTurnStructure();
    int32_t state = -1;
    if (turn.GetStep() == VOR::STEP_DECLARE_ATTACKERS && !player.IsOutOfTheGame() && player.GetTeam() == turn.GetActiveTeam()) {
        if (live.seat->Controller().IsAllOutAttack(live.seat->Hooks().Seat())) state = 1;
        else if (player.CanFinishMain() || player.CanInterrupt(true) || player.CanFinishDeclaringAttackers(true) ||
                 player.CanFinishDeclaringBlockers(true))
            state = 0;
    }
    pushUnsigned(stack, uint32_t(state));
    return 1;
}

// The person asks for the computer's advice (the hint key does the same).
int CHudItemCallBack::HintMe(IStack&)
{
    VOR::CDuel* duel = shownDuel();
    GFX::PersonSeat* seat = shownSeat(duel);
    // The person's player (handed to the computer while an advice it took for it shows).
    VOR::CPlayer* human = seat ? controlledPlayer(seat) : duel ? localHuman(*duel)
                                                               : nullptr;
    if (!duel || !human) return 0;
    // A lesson's hint message takes the request as its own key.
    if (runningLesson() && seat) {
        seat->Hooks().MessageBoxInput(GFX::Control::HINT_ACTIVATE, seat->Hooks().OwnSeat());
        return 0;
    }
    if (duel->IsAIDecisionTaken())
        if (GFX::DuelHints* hints = shownHints(duel)) {
            hints->Hints().CloseMoreInfoBox(human, true);
            hints->Hints().CloseHintBox(human);
            hints->Hints().CloseActionInfoBox();
        }
    GFX::RequestHint(*duel, *human, shownPresentation(duel), NET::NetInNetworkGame());
    if (seat) seat->Hooks().NoteHintAsked();
    return 0;
}

// ---- the camera ----------------------------------------------------------------------------------

namespace {

// The camera turned to a player's side (stepping through the players in seat order).
void cameraToPlayer(GFX::ICameraService& camera, const VOR::CDuel& duel, const VOR::CPlayer* player)
{
    if (!player) return;
    if (camera.AerialView()) camera.ToggleAerialView();
    for (size_t i = 0; i < duel.GetPlayers().size() && camera.ViewedPlayer() != player; ++i)
        if (!camera.MoveToPlayer(true)) break;
}

} // namespace

// The camera on the first player's side (player index 0), unless it shows the local human's.
int CHudItemCallBack::MoveCameraToOverlayPosition(IStack&)
{
    VOR::CDuel* duel = shownDuel();
    GFX::ICameraService* camera = shownCamera(duel);
    if (!camera) return 0;
    const VOR::CPlayer* human = localHuman(*duel);
    if (human && camera->ViewedPlayer() == human) return 0;
    cameraToPlayer(*camera, *duel, playerByIndex(*duel, 0));
    return 0;
}

int CHudItemCallBack::MoveCameraToAerial(IStack&)
{
    VOR::CDuel* duel = shownDuel();
    GFX::ICameraService* camera = shownCamera(duel);
    GFX::CDuelPresentation* presentation = shownPresentation(duel);
    if (!camera || (presentation && presentation->Combat().IsRunning())) return 0;
    if (camera->HasAerialView() && !camera->AerialView() && camera->ToggleAerialView()) {
        std::printf("duel hud camera: from above\n");
        std::fflush(stdout);
    }
    return 0;
}

// Camera moves are cuts here: the fast flag changes nothing.
int CHudItemCallBack::MoveCameraToPlayer(IStack& stack)
{
    int32_t p = -1;
    bool fast = false;
    stack.PopS32(p);
    if (stack.Size() > 0) stack.PopBool(fast);
    stack.Clear();
    VOR::CDuel* duel = shownDuel();
    GFX::ICameraService* camera = shownCamera(duel);
    GFX::CDuelPresentation* presentation = shownPresentation(duel);
    if (!camera || (presentation && presentation->Combat().IsRunning())) return 0;
    cameraToPlayer(*camera, *duel, playerByIndex(*duel, p));
    return 0;
}

// The last-played display opens for the controlled player, when a card was played.
int CHudItemCallBack::ShowLastPlayedCard(IStack&)
{
    VOR::CDuel* duel = shownDuel();
    GFX::PersonSeat* seat = shownSeat(duel);
    GFX::CDuelPresentation* presentation = seat ? seat->Presentation() : nullptr;
    GFX::PlayedCardEntry entry;
    if (!presentation || presentation->Combat().IsRunning() || !presentation->Settings().StepPlayedCard(0, entry, nullptr)) return 0;
    if (!seat->Hooks().ShownPlayedEntry().card) seat->Hooks().GetLastPlayedCard(seat->Hooks().OwnSeat());
    return 0;
}

namespace {

// The last-played display's arrows as the program lays them out for the person's seat this
// frame (its offsets, the display's strength, the screen the HUD measures on); none while the
// display is not the person's or nothing may be drawn over it (a more-info box, the pause, the
// ended duel's table looked at).
GFX::ScrollArrowDraw lastPlayedArrows(const Live& live)
{
    if (!live || !live.player) return {};
    GFX::ScrollArrowFacts facts = live.seat->Hooks().LastPlayedArrowFacts();
    if (facts.kind != GFX::PlayerController::ARROWS_LAST_PLAYED) return {};
    facts.screenWidth = live.hud->Frame().screenWidth;
    facts.screenHeight = live.hud->Frame().screenHeight;
    return GFX::LayOutScrollArrows(facts);
}

} // namespace

// Ours: the last-played display's arrow (0 the older card's, 1 the newer's) while there is a card
// that way: its centre in the screen's pixels, its alpha (0 to 255, as the display comes in) and
// whether a click may step now; nil otherwise.
int CHudItemCallBack::LastPlayedArrow(IStack& stack)
{
    int32_t side = -1;
    stack.PopS32(side);
    stack.Clear();
    const GFX::ScrollArrowDraw arrows = lastPlayedArrows(hudLive());
    if (side < 0 || side > 1 || !arrows.arrows[size_t(side)].spot) {
        stack.PushNil();
        return 1;
    }
    const GFX::ScrollArrowDraw::Arrow& arrow = arrows.arrows[size_t(side)];
    stack.PushDouble(double(arrow.x));
    stack.PushDouble(double(arrow.y));
    pushUnsigned(stack, uint32_t(std::clamp(arrow.alpha, 0, 255)));
    stack.PushBool(arrow.active);
    return 4;
}

// Ours: a click on the last-played display's arrow (0 older, 1 newer): the step its screen button
// (29, 30) makes, under the display's own guard; told as a HUD press.
int CHudItemCallBack::LastPlayedArrowClicked(IStack& stack)
{
    int32_t side = -1;
    stack.PopS32(side);
    stack.Clear();
    const Live live = hudLive();
    const GFX::ScrollArrowDraw arrows = lastPlayedArrows(live);
    if (side < 0 || side > 1 || !arrows.arrows[size_t(side)].active) return 0;
    const int32_t id = arrows.arrows[size_t(side)].hotspotId;
    const bool taken = live.seat->Controller().HandleLastPlayedControl(live.seat->Hooks().OwnSeat(),
                                                                       side == 0 ? GFX::Control::GAME_LEFT : GFX::Control::GAME_RIGHT);
    std::printf(taken ? "duel hud pressed: %d\n" : "duel hud press not taken: %d\n", id);
    std::fflush(stdout);
    return 0;
}
