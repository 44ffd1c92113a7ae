/*
 * Presents one fight at a time as a small state machine driven from two sides. Update moves the
 * timed states on the game clock, while the rules call Step to learn when damage is due and when
 * the presentation has ended. Enter changes the state and marks damage as due, Step passes that on
 * to the fight, and Finish returns to idle. Damage assignment uses the same state and entries but
 * has no timer: it waits for player input, and Step then copies the amounts back into the fight.
 */
#include "game/gfx/board/CombatPresenter.h"

#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace GFX {

// A running script's choice replaces the person's option entirely, whether it is on or off.
bool CombatPresenter::OptionFor(const VOR::ProfileOptions* person, bool scriptRunning, bool scriptAnimates)
{
    if (scriptRunning)
        return scriptAnimates;
    return person != nullptr && (person->word & VOR::ProfileOptions::COMBAT_ANIM) != 0;
}

bool CombatPresenter::Start(VOR::CombatFight& fight, float now)
{
    if (!m_animations || fight.creature == nullptr || m_running)
        return false;
    m_creature = fight.creature;
    m_entries.clear();
    // The rules list a partner once for each direction the damage goes; it is one entry here.
    for (VOR::CObject* opponent : fight.opponents)
        if (opponent != nullptr && std::none_of(m_entries.begin(), m_entries.end(),
                                                [opponent](const DamageEntry& e) { return e.object == opponent; })) {
            // A negative assignment is shown as zero.
            const int32_t amount = std::max(0, opponent->GetAssignedCombatDamage());
            m_entries.push_back(DamageEntry{opponent, amount});
        }
    m_running = true;
    m_assignOnly = false;
    m_damageDue = false;
    m_damageGiven = false;
    refreshEntries = refreshBox = false;
    ++m_fightsShown;
    fight.presenting = true;
    m_assigner = nullptr;
    m_damageLeft = 0;
    Enter(STATE_ZOOM, now);
    return true;
}

// Each opponent starts at zero and the rules' amounts are pooled into the total to deal out:
// amounts of 2 and 1 give two empty entries and 3 points left. Amounts must match the opponents
// one for one, because Step writes them back by the same index.
bool CombatPresenter::StartAssignment(VOR::CombatFight& fight, float now)
{
    if (!fight.assigning || fight.creature == nullptr || m_running || !m_humanAssigns || fight.opponents.size() < 2 ||
        fight.amounts.size() != fight.opponents.size())
        return false;
    const VOR::CPlayer* controller = fight.creature->GetController();
    if (controller == nullptr || !controller->IsLocalHuman())
        return false;
    m_creature = fight.creature;
    m_entries.clear();
    int32_t total = 0;
    for (size_t i = 0; i < fight.opponents.size(); ++i) {
        m_entries.push_back(DamageEntry{fight.opponents[i], 0});
        total += std::max(0, fight.amounts[i]);
    }
    m_running = true;
    m_assignOnly = true;
    m_damageDue = m_damageGiven = false;
    refreshEntries = refreshBox = true;
    fight.presenting = true;
    m_assigner = controller;
    m_damageLeft = total;
    Enter(STATE_ASSIGNING, now);
    if (m_hooks != nullptr)
        m_hooks->ShowDamageAssignInstructions(*controller, m_damageLeft);
    return true;
}

// Damage becomes due in any state from STATE_SFX on, not just in that one, so a fight that jumps
// from the zoom straight to done still gets its damage. An assigning fight sets the flag too, but
// Step returns before reading it.
void CombatPresenter::Enter(int32_t state, float now)
{
    m_state = state;
    m_stateStart = now;
    if (state >= STATE_SFX)
        m_damageDue = true;
}

void CombatPresenter::Step(VOR::CombatFight& fight)
{
    if (!m_running)
        return;
    if (m_assignOnly) {
        if (m_state != STATE_DONE)
            return;
        // A whole assignment goes back as each opponent's share; one ended early keeps the rules'.
        if (m_damageLeft == 0 && fight.amounts.size() == fight.opponents.size())
            for (size_t i = 0; i < fight.opponents.size(); ++i) {
                // Looked up by object and not by index, because SortDamageOrder may have reordered
                // the entries. An opponent whose entry was removed gets 0.
                const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                                [&](const DamageEntry& e) { return e.object == fight.opponents[i]; });
                fight.amounts[i] = entry != m_entries.end() ? entry->amount : 0;
            }
        fight.presenting = false;
        Finish();
        return;
    }
    // Runs before the done check, so a fight that ended between two steps still reports its damage
    // in the same call that clears presenting.
    if (m_damageDue && !m_damageGiven) {
        m_damageGiven = true;
        fight.pending = true;
        if (m_hooks != nullptr)
            for (const DamageEntry& entry : m_entries)
                if (entry.object != nullptr)
                    m_hooks->StartCombatDamageEffects(*entry.object, entry.amount);
    }
    if (m_state == STATE_DONE) {
        fight.presenting = false;
        Finish();
    }
}

// The two damage flags are left as they are; Start and StartAssignment reset them for the next
// fight.
void CombatPresenter::Finish()
{
    m_running = false;
    m_state = STATE_IDLE;
    m_creature = nullptr;
    m_assigner = nullptr;
    m_entries.clear();
    m_damageLeft = 0;
    m_assignOnly = false;
}

// Moves on by at most one state per call, and each state is timed from the frame that entered it,
// so a long frame cannot jump over one. Damage falls due after at least 0.8 seconds (0.5 zoom plus
// 0.3 strike).
void CombatPresenter::Update(float now)
{
    m_now = now;
    const float elapsed = now - m_stateStart;
    switch (m_state) {
    case STATE_ZOOM:
        if (elapsed >= ZOOM_SECONDS)
            Enter(STATE_STRIKE, now);
        break;
    case STATE_STRIKE:
        if (elapsed >= STRIKE_SECONDS)
            Enter(STATE_SFX, now);
        break;
    case STATE_SFX:
        if (elapsed >= SFX_SECONDS)
            Enter(STATE_TICKDOWN, now);
        break;
    case STATE_TICKDOWN:
        if (elapsed >= TICKDOWN_SECONDS)
            Enter(STATE_DONE, now);
        break;
    // Idle, assigning and done have no time limit; they end through other calls.
    default:
        break;
    }
}

void CombatPresenter::SetDone()
{
    if (!m_running || m_tutorialHolds)
        return;
    // The box is closed before Enter, while the state still tells that one is up.
    if (m_state == STATE_ASSIGNING && m_hooks != nullptr && m_assigner != nullptr)
        m_hooks->CloseDamageAssignBox(*m_assigner);
    Enter(STATE_DONE, m_now);
}

bool CombatPresenter::Skip(const VOR::CPlayer* player)
{
    // The state range leaves out assigning, so a damage assignment cannot be skipped this way. A
    // null player passes the next check.
    if (!m_running || m_tutorialRunning || m_state < STATE_ZOOM || m_state > STATE_TICKDOWN)
        return false;
    if (player != nullptr && !player->IsLocalHuman())
        return false;
    if (m_hooks != nullptr) {
        if (m_creature != nullptr)
            m_hooks->StopCombatEffects(*m_creature);
        for (const DamageEntry& entry : m_entries)
            if (entry.object != nullptr)
                m_hooks->StopCombatEffects(*entry.object);
        m_hooks->PlaySound(SOUND_SKIP);
    }
    Enter(STATE_TICKDOWN, m_now);
    // Backdating the start makes the countdown's time already spent: with m_now at 10.0 the start
    // becomes 9.5, and the next Update moves to done. Entering the countdown has already made the
    // damage due.
    m_stateStart = m_now - TICKDOWN_SECONDS;
    return true;
}

// Only the creature and the first entry decide whether the fight ends; if a later opponent's
// controller leaves, nothing changes. Unlike SetDone, this ignores a tutorial hold.
void CombatPresenter::OnPlayerLeft(const VOR::CPlayer& player)
{
    if (!m_running)
        return;
    const bool creatureLeaves = m_creature != nullptr && m_creature->GetController() == &player;
    // Read before the entries are erased, since erasing may change which one is first.
    const VOR::CObject* next = Blocker();
    const bool nextLeaves = next != nullptr && next->GetController() == &player;
    if (!creatureLeaves && !nextLeaves)
        return;
    std::erase_if(m_entries, [&player](const DamageEntry& e) { return e.object->GetController() == &player; });
    if (creatureLeaves)
        m_creature = nullptr;
    if (m_state == STATE_ASSIGNING && m_hooks != nullptr && m_assigner != nullptr)
        m_hooks->CloseDamageAssignBox(*m_assigner);
    Enter(STATE_DONE, m_now);
}

// The entries' amounts plus m_damageLeft always add up to the total, here and in UnassignDamage:
// each point taken from one side goes to the other.
bool CombatPresenter::AssignDamage(size_t entry)
{
    if (m_state != STATE_ASSIGNING || entry >= m_entries.size() || m_damageLeft <= 0)
        return false;
    ++m_entries[entry].amount;
    --m_damageLeft;
    refreshEntries = refreshBox = true;
    if (m_hooks != nullptr && m_assigner != nullptr)
        m_hooks->ShowDamageAssignInstructions(*m_assigner, m_damageLeft);
    return true;
}

bool CombatPresenter::UnassignDamage(size_t entry)
{
    if (m_state != STATE_ASSIGNING || entry >= m_entries.size() || m_entries[entry].amount <= 0)
        return false;
    --m_entries[entry].amount;
    ++m_damageLeft;
    refreshEntries = refreshBox = true;
    if (m_hooks != nullptr && m_assigner != nullptr)
        m_hooks->ShowDamageAssignInstructions(*m_assigner, m_damageLeft);
    return true;
}

bool CombatPresenter::FinishAssignment(float now)
{
    // Every point must be placed, because Step writes the amounts back only when none is left.
    if (m_state != STATE_ASSIGNING || m_damageLeft > 0)
        return false;
    if (m_hooks != nullptr && m_assigner != nullptr)
        m_hooks->CloseDamageAssignBox(*m_assigner);
    Enter(STATE_DONE, now);
    return true;
}

void CombatPresenter::SortDamageOrder()
{
    if (m_creature == nullptr)
        return;
    const auto& order = m_creature->GetCombatOrder();
    auto place = [&order](const VOR::CObject* object) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].partner == object)
                return i;
        // An object missing from the order sorts behind all others, and the stable sort keeps such
        // entries in their existing sequence. With the order B, A, the entries A, B, C become B,
        // A, C.
        return order.size();
    };
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [&place](const DamageEntry& a, const DamageEntry& b) { return place(a.object) < place(b.object); });
    refreshEntries = true;
}

// Compares addresses only and leaves the state alone, so the fight runs on with the entries that
// remain. Code that uses m_creature must therefore allow for null during a running fight.
void CombatPresenter::ForgetObject(const VOR::CObject& object)
{
    std::erase_if(m_entries, [&object](const DamageEntry& e) { return e.object == &object; });
    if (m_creature == &object)
        m_creature = nullptr;
}

} // namespace GFX
