#include "game/gfx/hud/DuelHud.h"

#include <algorithm>

#include "rules/duel/AIDecision.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace GFX {

// ---- the rules' facts -----------------------------------------------------------------------------

bool RulesHudSource::GameControl(GameControlQuery& out)
{
    // Without a player the query is left as the caller passed it, so the false result has to be
    // checked before out is read.
    if (!m_player)
        return false;
    const VOR::CTurnStructure& turn = m_duel.GetTurnStructure();
    const VOR::CCombat& combat = m_duel.GetCombat();
    // The reset leaves canDeclare and declaredCount at their defaults outside the two declare
    // steps, which alone fill them below.
    out = {};
    out.duelOver = m_duel.IsGameOver();
    out.step = int32_t(turn.GetStep());
    out.outOfGame = m_player->IsOutOfTheGame();
    out.activeTeam = turn.GetActiveTeam() == m_player->GetTeam();
    out.actionWindowOpen = turn.IsActionWindowOpen(nullptr);
    out.presentedCard = m_presented && m_presented(*m_player);
    if (out.step == VOR::STEP_DECLARE_ATTACKERS) {
        out.canDeclare = combat.CanPlayerAttack(m_player);
        out.declaredCount = combat.CountAttackers(m_player);
    } else if (out.step == VOR::STEP_DECLARE_BLOCKERS) {
        out.canDeclare = combat.CanPlayerBlock(m_player);
        out.declaredCount = combat.CountBlockers(m_player);
    }
    return true;
}

bool RulesHudSource::SuggestDeclaration()
{
    // With no player or no team there is nobody to suggest for, and the answer is true without
    // asking the rules.
    VOR::CTeam* team = m_player ? m_player->GetTeam() : nullptr;
    if (!team)
        return true;
    return m_duel.GetTurnStructure().GetStep() == VOR::STEP_DECLARE_BLOCKERS ? team->SuggestBlockers()
                                                                             : team->SuggestAttackers();
}

bool RulesHudSource::CanInterrupt()
{
    // With no player chosen, the question widens from this player's right to interrupt to whether
    // the interrupt window is open at all.
    if (m_player)
        return m_player->CanInterrupt(false);
    return m_duel.GetTurnStructure().IsInterruptWindowOpen(false);
}

bool RulesHudSource::ClockStopped() { return m_duel.GetTurnStructure().GetInterruptHolder() != nullptr; }

void RulesHudSource::TakePrompts(std::vector<std::wstring>& lines)
{
    if (m_prompts)
        m_prompts->Take(lines);
}

int32_t RulesHudSource::PlayerCount() const { return int32_t(m_duel.GetPlayers().size()); }

HudStandInPlayer RulesHudSource::Player(int32_t index) const
{
    // The caller keeps index between 0 and PlayerCount() - 1.
    const VOR::CPlayer* p = m_duel.GetPlayers()[size_t(index)];
    HudStandInPlayer out{p->GetName(), p->GetLifeTotal(), p->GetPoisonCounters()};
    // Without a feed nobody counts as deciding. The alpha is filled just for a deciding player and
    // needs the inputs too; otherwise it keeps its default.
    out.deciding = m_feed && !HudSeatReady(*m_feed, *p);
    if (out.deciding && m_inputs)
        out.mulliganAlpha = HudTimer::GetAlpha(*m_inputs, HudTimer::TIMER_MULLIGAN);
    return out;
}

bool RulesHudSource::IsAnyActionAvailable() const
{
    // Tested before the player, so a finished duel gives true even when no local player is shown.
    if (m_duel.IsGameOver())
        return true;
    if (!m_player)
        return false;
    return m_player->CanFinishMain() || m_player->CanInterrupt(true) || m_player->CanFinishDeclaringAttackers(true) ||
           m_player->CanFinishDeclaringBlockers(true) || (m_presented && m_presented(*m_player));
}

bool RulesHudSource::IsComputerPassReady() const
{
    // The offered decision is read last, once the duel is known to be running and a decision is
    // ready.
    return !m_duel.IsGameOver() && m_duel.IsAIDecisionReady() && m_duel.GetOfferedAIDecision().kind == VOR::CAIDecision::PASS;
}

// ---- the timers' inputs ----------------------------------------------------------------------------

bool HudSeatReady(const HudTimerFeed& feed, const VOR::CPlayer& player)
{
    return !feed.seatReady || feed.seatReady(player);
}

void FillHudTimerInputs(const VOR::CDuel& duel, HudTimerInputs& in, const HudTimerFeed& feed)
{
    for (int32_t i = 0; i < HudTimerInputs::TIMER_COUNT; ++i) {
        DuelTimerRecord& record = in.timers[size_t(i)];
        record = {};
        // A feed that returns false may already have written part of the record, so the record is
        // cleared again.
        if (feed.timer && !feed.timer(i, record))
            record = {};
    }
    int32_t clear = 0;
    // Counts the players whose seat is not ready. With two players, one of them not ready, clear
    // is 1 and seatFlagsSet becomes 3, because the two empty seats count as set.
    for (const VOR::CPlayer* player : duel.GetPlayers())
        if (player && player->GetPlayerIndex() >= 0 && player->GetPlayerIndex() < 4 && !HudSeatReady(feed, *player))
            ++clear;
    in.seatFlagsSet = 4 - clear;

    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const VOR::CStack& stack = duel.GetStack();
    in.step = int32_t(turn.GetStep());
    in.combatState = duel.GetCombat().GetState();
    const VOR::CStackEntry* top = stack.GetTop();
    in.stackHasEntry = top != nullptr;
    in.stackResponseProgress = top ? stack.GetResponseProgress(*top) : 0.0f;
    in.interruptWindowOpen = turn.IsInterruptWindowOpen(false);
    in.interruptWindowProgress = turn.GetInterruptWindowProgress();
    const float window = turn.GetWindowDuration();
    // Share of the window in 0 to 1: a timer of 1.5 in a window of 6 gives 0.25, and a timer of 7
    // is held at 1. A window of zero length gives 0 instead of a division by zero.
    in.windowTimerProgress = window > 0.0f ? std::clamp(turn.GetWindowTimer() / window, 0.0f, 1.0f) : 0.0f;
    in.clockStopped = turn.GetInterruptHolder() != nullptr;
    const VOR::CTeam* active = turn.GetActiveTeam();
    const VOR::CPlayer* first = active ? active->GetFirstPlayer() : nullptr;
    in.activeTeamFirstIsComputer = first && first->IsComputer();
    const VOR::DuelServices& services = duel.GetServices();
    in.network = services.network && services.network->IsNetworkGame();
}

HudTimerPlayer HudTimerPlayerOf(const VOR::CDuel& duel, const VOR::CPlayer* player, const HudTimerFeed& feed)
{
    HudTimerPlayer out;
    if (!player)
        return out;
    out.present = true;
    // 2 is a computer, 0 a human at this machine, 1 anyone else. The computer test comes first and
    // wins over the local one.
    out.kind = player->IsComputer() ? 2 : player->IsLocalHuman() ? 0
                                                                 : 1;
    out.activeTeam = duel.GetTurnStructure().GetActiveTeam() == player->GetTeam();
    out.outOfGame = player->IsOutOfTheGame() || (player->GetTeam() && player->GetTeam()->IsEliminated());
    out.seatFlagSet = HudSeatReady(feed, *player);
    return out;
}

// ---- the duel's HUD -------------------------------------------------------------------------------

DuelHud::DuelHud(VOR::CDuel& duel, IHudManagerHooks& hooks, IHudPrompts* prompts, float screenWidth,
                 float screenHeight)
    : m_duel(duel), m_hooks(hooks), m_hud(hooks), m_source(duel, prompts), m_standIn(m_hud, m_source, screenWidth, screenHeight)
{
    // The source keeps the addresses of these two members, so a feed set later through
    // SetTimerFeed reaches it without being wired again.
    m_source.SetTimers(&m_feed, &m_timers);
    m_frame.screenWidth = screenWidth;
    m_frame.screenHeight = screenHeight;
    ChoosePlayer();
}

bool DuelHud::Load(const QV::CConfigFile& config)
{
    // The scale is relative to a screen 1080 high: 720 gives about 0.67 and 2160 gives 2.
    return m_hud.LoadConfig(config, m_frame.screenHeight / 1080.0f, 1.0f);
}

void DuelHud::ChoosePlayer()
{
    VOR::CPlayer* chosen = nullptr;
    // The first match in the duel's player order wins. The constructor calls this once and Update
    // does not repeat it, so a caller must call it again when the shown player leaves the game.
    for (VOR::CPlayer* p : m_duel.GetPlayers())
        if (p && p->IsLocalHuman() && !p->IsOutOfTheGame()) {
            chosen = p;
            break;
        }
    m_source.SetPlayer(chosen);
}

int32_t DuelHud::TimerKindOf(const VOR::CPlayer* player) const
{
    return HudTimer::GetTimerKind(m_timers, HudTimerPlayerOf(m_duel, player, m_feed));
}

bool DuelHud::ThinkingOf(const VOR::CPlayer* player) const
{
    return HudTimer::ShouldAIBeThinking(m_timers, HudTimerPlayerOf(m_duel, player, m_feed));
}

void DuelHud::Update(float now)
{
    m_now = now;
    // The inputs are filled first because the timer kind on the next line is worked out from them.
    FillHudTimerInputs(m_duel, m_timers, m_feed);
    m_timerKind = TimerKindOf(m_source.Player());
    if (m_boardFrame)
        m_boardFrame(m_frame);
    // The record moves on before the manager's update, after the board callback has filled the
    // frame.
    if (m_record)
        m_record->Update();
    m_hud.Update(true, m_frame);
}

void DuelHud::Render()
{
    // The items are rebuilt on the render pass: the panel's, then the stand-in's buttons.
    m_frame.hudPlayer = m_source.Player() != nullptr;
    // The board callback runs in both passes, so it must bear being called twice a frame. Here it
    // comes after hudPlayer is set and may replace that value.
    if (m_boardFrame)
        m_boardFrame(m_frame);
    m_hud.Update(false, m_frame);
    m_standIn.Update(&m_frame);
    m_standIn.Render();
}

bool DuelHud::HoldsPad(bool pointerActive) const
{
    return pointerActive ? m_hud.HasHighlightedItem() : HasPanelItems();
}

void DuelHud::MakeZoomRecord(int32_t seat, const GfxSettings* settings, std::function<float()> clock,
                             std::function<void(int32_t)> showError)
{
    // The old record goes first because it was built on the old hooks, which the next line
    // destroys.
    m_record.reset();
    m_zoomHooks = std::make_unique<RulesZoomHooks>(m_duel, settings, std::move(clock));
    m_zoomHooks->SetShowError(std::move(showError));
    m_record = std::make_unique<ZoomRecord>(seat, *m_zoomHooks);
}

void DuelHud::FollowZoomedCard(VOR::CObject* card)
{
    if (!m_record)
        return;
    // The same card again changes nothing, which keeps the player's selected ability from jumping
    // back to the first one each frame.
    if (card != m_record->Card()) {
        m_record->SetCard(card);
        if (card)
            m_record->SelectAbility(0, true);
    }
}

bool DuelHud::HasPanelItems() const
{
    for (int32_t i = 0; i < m_hud.ItemCount(); ++i) {
        const int32_t id = m_hud.Item(i).id;
        if (id != HudManager::ID_CONTINUE && id != HudManager::ID_TIMER)
            return true;
    }
    return false;
}

bool DuelHud::Press(float x, float y)
{
    const int32_t id = m_standIn.ButtonAt(x, y);
    // A negative id means no button at the point. A hit still gives false when the controller does
    // not take the id.
    return id >= 0 && m_hooks.HandleControl(id);
}

} // namespace GFX
