// A player's part in a planar game: rolling the planar die, moving on to the next plane, and
// taking the plane deck over at the start of its turn.
#include "engine/script/IStack.h"
#include "engine/system/Log.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

constexpr int32_t DIE_CHAOS_FACE = 1;
constexpr int32_t DIE_RIFTWALK_FACE = 6;

// Asks the event about the plane and, unless a listener stops it, fires it.
void considerThenFire(CDuel& duel, int32_t kind, CObject* plane, CPlayer* player)
{
    if (duel.Events().Consider(duel, DuelEvent::Of(kind, plane, player))) return;
    duel.Events().Fire(duel, DuelEvent::Of(kind, plane, player));
}

CPlayer* holderOf(CObject& card)
{
    CPlayer* controller = card.GetController();
    return controller ? controller : card.GetOwner();
}

CManaCost genericCost(int32_t amount)
{
    CManaCost cost;
    cost.AddToSlot(MANA_GENERIC, amount);
    return cost;
}

} // namespace

bool CPlayer::IsSorcerySpeedNow() const
{
    if (!m_duel) return false;
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    return turn.IsSorceryTiming() && turn.IsOnActiveTeam(this) && !m_duel->IsBusy(true, true);
}

void CPlayer::StoreAvailableMana()
{
    m_storedAvailableMana.Clear();
    CCostPlan::CountAvailableMana(*this, m_storedAvailableMana, false);
    m_availableManaStored = true;
}

bool CPlayer::CanPayFromAvailableMana(bool useStored, const CManaCost& cost) const
{
    CManaCost available;
    if (useStored && m_availableManaStored) available = m_storedAvailableMana;
    else CCostPlan::CountAvailableMana(*this, available, false);
    return CManaCost::CanPay(nullptr, cost, available, nullptr);
}

bool CPlayer::CanAffordPlanarRoll(bool useStored) const
{
    if (!IsSorcerySpeedNow()) return false;
    return m_planarDieRolls == 0 || CanPayFromAvailableMana(useStored, genericCost(m_planarDieRolls));
}

int32_t CPlayer::RollPlanarDie(bool fromNetwork)
{
    if (!m_duel) return PLANAR_NOT_NOW;
    if (!CanAffordPlanarRoll(false)) return IsSorcerySpeedNow() ? PLANAR_CANNOT_PAY : PLANAR_NOT_NOW;
    if (INetworkServices& network = *m_duel->GetServices().network; !fromNetwork && m_duel->IsMainDuel() &&
                                                                    !m_duel->GetUndoBuffer().IsReplaying() && network.IsNetworkGame() &&
                                                                    GetKind() != PLAYER_KIND_REMOTE_HUMAN) {
        network.NoteDieRoll(*this, m_duel->GetUndoBuffer().GetRecordCount());
        // A client's roll went to the host as a request: the host's instruction rolls it here.
        if (network.HoldsBackMoves()) return PLANAR_NOT_NOW;
    }
    // The first roll of a turn is free; paying nothing must not tap anything.
    if (m_planarDieRolls > 0 && !CManaPayment::PayManaCost(*this, genericCost(m_planarDieRolls), 0, nullptr))
        return PLANAR_CANNOT_PAY;

    CDuel& duel = *m_duel;
    const CDuel::SpecialActionScope special(duel);
    CObject* plane = duel.GetActivePlane();
    considerThenFire(duel, EVENT_PLANAR_DIE_ROLLED, plane, this);

    const int32_t face = duel.RandomBetween(1, 6);
    int32_t outcome = face == DIE_CHAOS_FACE ? PLANAR_CHAOS : face == DIE_RIFTWALK_FACE ? PLANAR_RIFTWALK
                                                                                        : PLANAR_BLANK;
    // The die still shows the blank; the override only changes what the rules make of it.
    const int32_t shown = outcome;
    if (outcome == PLANAR_BLANK && duel.HasPlanarDieOverride()) outcome = duel.GetPlanarDieOverrideValue();

    duel.GetUndoBuffer().RecordPlanarDieRoll(this, m_planarDieRolls, m_lastPlanarDieRoll, outcome);
    ++m_planarDieRolls;
    m_lastPlanarDieRoll = outcome;

    const bool main = duel.IsMainDuel();
    if (main) {
        static const char* const LINES[] = {"\t\tRolled nothing", "\t\tRolled Chaos", "\t\tRolled Riftwalk"};
        if (outcome >= PLANAR_BLANK && outcome <= PLANAR_RIFTWALK) qv_ScriptLog_Printf("%s", LINES[outcome]);
        // Only the machine that drives the player tells the others (a remote human's roll came
        // from its own machine).
        if (duel.SendsToPeers(fromNetwork) && GetKind() != PLAYER_KIND_REMOTE_HUMAN)
            duel.GetServices().network->SendPlanarRoll(*this, outcome);
    }

    if (main && plane) {
        if (outcome == PLANAR_CHAOS) {
            considerThenFire(duel, EVENT_ROLLED_CHAOS, plane, this);
        } else if (outcome == PLANAR_RIFTWALK &&
                   !duel.Events().Consider(duel, DuelEvent::Of(EVENT_ROLLED_STARWARD, plane, this))) {
            duel.ClearPlanarDieOverride();
            duel.Events().Fire(duel, DuelEvent::Of(EVENT_ROLLED_STARWARD, plane, this));
        }
    } else if (float persona = 0.0f; !main && duel.GetServices().computer->GetPersonaPlanarRollValue(duel, *this, persona)) {
        // A search weighs the roll for a player with a persona instead of playing it out: the
        // plane's own worth, else the persona's.
        float worth = plane && plane->GetSpec() ? plane->GetSpec()->GetPlanarDieValue() : 0.0f;
        if (worth == 0.0f) worth = persona;
        if (worth != 0.0f) {
            duel.GetUndoBuffer().RecordPlayScore(this, m_playScore, m_playScore + worth);
            m_playScore += worth;
        }
    }

    if (main) {
        duel.GetServices().presentation->ShowPlanarDie(this, shown);
        duel.NotePlanarRoll(outcome);
        duel.NotePlanarRollForComputer();
    } else {
        duel.ProcessIdle();
    }
    return outcome;
}

void CPlayer::MoveToNextPlane()
{
    if (!m_duel) return;
    CDuel& duel = *m_duel;
    CObject* next = duel.GetPlaneDeckCard(0);
    if (!next) return;
    if (CObject* current = duel.GetActivePlane()) {
        if (current->HasCardType(CARD_TYPE_PLANE)) considerThenFire(duel, EVENT_STARWARD_AWAY_FROM, current, this);
        current->FinishCardModelTransitions();
        current->MoveToZone(ZONE_PLANE_DECK, holderOf(*current), -1, 0, false);
    }
    next->FinishCardModelTransitions();
    next->MoveToZone(ZONE_ACTIVE_PLANES, holderOf(*next), 0, 0, false);
    if (next->HasCardType(CARD_TYPE_PHENOMENON)) considerThenFire(duel, EVENT_PHENOMENON_ENCOUNTERED, next, this);
    else if (next->HasCardType(CARD_TYPE_PLANE)) considerThenFire(duel, EVENT_STARWARD_TO, next, this);
    if (duel.IsMainDuel()) duel.GetServices().presentation->ShowNewPlane(next);
}

void CPlayer::BeginPlanarTurn()
{
    if (!m_duel) return;
    if (m_planarDieRolls != 0 && !isReplaying())
        m_duel->GetUndoBuffer().RecordPlanarDieRolls(this, m_planarDieRolls, m_lastPlanarDieRoll);
    m_planarDieRolls = 0;
    m_lastPlanarDieRoll = -1;
    m_availableManaStored = false;
    if (m_duel->GetPlaneDeckSource()) m_duel->SetPlanarController(this);
}

// ---- script methods ----------------------------------------------------------------------------

int CPlayer::LuaStarward(IStack&)
{
    MoveToNextPlane();
    return 0;
}

} // namespace VOR
