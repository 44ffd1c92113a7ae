// Using an ability: the checks before it is queued as its player's activation decision, and the
// events once it stands on the stack.
#include "rules/duel/Ability.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"

namespace VOR {

namespace {

// Turns a request to use an ability into a decision queued on the player, and later fires events
// for the entries found on top of the stack. Activate picks its checks by the ability's kind; a
// utility ability plays its object directly instead of queueing. AnnounceOnStack reads the stack
// from the top down, so the entries must already have been pushed when it is called.
constexpr int32_t SOUND_ABILITY_ACTIVATED = 40;

CPlayer* entryController(const CStackEntry& entry)
{
    return entry.GetSourcePlayer();
}

} // namespace

bool CAbility::Activate(CPlayer* player, CDataChest* chest, int32_t count)
{
    CDuel* duel = m_object.GetDuel();
    if (!player || !duel) return false;
    // The position is read before anything is queued, so the network note and the decision carry
    // the same one.
    const int32_t undoPosition = duel->GetUndoBuffer().GetRecordCount();
    switch (GetKind()) {
    case ABILITY_ACTIVATED:
        if (CheckAvailability(nullptr, player, false) != AVAILABILITY_AVAILABLE) return false;
        if (duel->IsMainDuel() && duel->GetServices().network->IsNetworkGame()) {
            INetworkServices& network = *duel->GetServices().network;
            network.NoteActivation(*this, *player, undoPosition, count < 1 ? 1 : count);
            // A client's own activation went to the host as a request.
            if (network.HoldsBackMoves()) return true;
        }
        break;
    case ABILITY_TRIGGERED:
        // A triggered ability is tested for targets alone, using the chest of its trigger; costs,
        // timing and per-turn limits are not looked at here.
        if (!CheckTargetsAvailable(player, chest, false, false, nullptr, nullptr, 0)) return false;
        break;
    case ABILITY_UTILITY:
        if (CheckAvailability(nullptr, player, false) != AVAILABILITY_AVAILABLE) return false;
        return m_object.Play(player, false, false, false, this);
    default: break;
    }
    player->QueueDecision(CPlayer::DECISION_ACTIVATE, &m_object, undoPosition, &m_declared, nullptr,
                          count < 1 ? 1 : count, nullptr, CDataChestRef::Share(chest));
    if (GetKind() == ABILITY_TRIGGERED && m_declared.replacementEffect && !m_declared.replacementQuery) return true;
    if (GetKind() == ABILITY_ACTIVATED && duel->IsMainDuel())
        duel->GetServices().shell->PlaySound(SOUND_ABILITY_ACTIVATED, 1.0f);
    return true;
}

void CAbility::AnnounceOnStack(CObject* object, CPlayer* player, int32_t copies) const
{
    CDuel* duel = object ? object->GetDuel() : nullptr;
    if (!duel) return;
    if (m_declared.replacementEffect && !m_declared.replacementQuery) return;
    CStack& stack = duel->GetStack();
    const std::vector<CStackEntry>& entries = stack.GetEntries();
    for (int32_t i = 0; i < copies; ++i) {
        if (entries.empty()) break;
        // With two copies, i = 0 reads the top entry and i = 1 the one below it. An index past the
        // bottom falls back to the top entry.
        const size_t fromTop = static_cast<size_t>(i) < entries.size() ? static_cast<size_t>(i) : 0;
        const CStackEntry& entry = entries[entries.size() - 1 - fromTop];
        const int32_t id = entry.GetId();
        DuelEvent event = DuelEvent::Of(EVENT_FINALISE_STACK_OBJECT, object, player);
        event.stackEntry = id;
        // The finalise event needs an entry that matches ability, object and player. The played
        // events below fire without that match, carrying the same entry id.
        if (entry.GetAbility() == this && entry.GetObject() == object && entryController(entry) == player)
            duel->Events().Fire(*duel, event);
        if (GetKind() == ABILITY_ACTIVATED || GetKind() == ABILITY_TRIGGERED) {
            event.kind = EVENT_ABILITY_PLAYED;
            duel->Events().Fire(*duel, event);
        }
        if (GetKind() == ABILITY_ACTIVATED) {
            event.kind = EVENT_ACTIVATED_ABILITY_PLAYED;
            duel->Events().Fire(*duel, event);
        }
    }
    // Duels other than the main one stop after the events, so they interrupt no player.
    if (!duel->IsMainDuel()) return;
    const CPlayer* actor = object->GetController();
    if (actor && actor == player && actor->GetTeam() && actor->GetTeam()->HasLocalHuman() && player->CanCancelInterrupt())
        player->Interrupt(true);
}

} // namespace VOR
