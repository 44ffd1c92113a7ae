// A player's life and poison, and the removal of its objects when it leaves the game.
#include "rules/cards/Object.h"
#include "rules/cards/Player.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

// While this holds, the team's totals are the real ones: the getters read them, and the setters
// hand changes to the team and leave m_life and m_poison untouched.
bool CPlayer::sharesTeamLife() const { return m_team && m_team->SharesLife(); }

int32_t CPlayer::GetLifeTotal() const { return sharesTeamLife() ? m_team->GetLifeTotal() : m_life; }

int32_t CPlayer::GetPoisonCounters() const { return sharesTeamLife() ? m_team->GetPoisonCounters() : m_poison; }

// A true result means the change is refused and the caller must drop it. Callers read amount again
// afterwards, so a listener that writes through the pointer alters the size of the change. Without
// a duel nothing can object.
bool CPlayer::considerPlayerEvent(int32_t event, int32_t* amount)
{
    if (!m_duel) return false;
    DuelEvent e;
    e.kind = event;
    e.flags = DUEL_EVENT_PLAYER;
    e.player = this;
    e.amount = amount;
    return m_duel->Events().Consider(*m_duel, e);
}

void CPlayer::firePlayerEvent(int32_t event, int32_t* amount)
{
    if (!m_duel) return;
    DuelEvent e;
    e.kind = event;
    e.flags = DUEL_EVENT_PLAYER;
    e.player = this;
    e.amount = amount;
    m_duel->Events().Fire(*m_duel, e);
}

// An indirect call is turned into a gain or loss so that those events are raised too: at 20 life,
// a value of 17 becomes LoseLife(3), which comes back here with 17 and direct set.
int32_t CPlayer::SetLifeTotal(int32_t value, bool direct, bool quiet)
{
    if (m_outOfGame) return GetLifeTotal();
    if (!direct) {
        const int32_t current = GetLifeTotal();
        if (value > current) GainLife(value - current);
        else if (value < current) LoseLife(current - value);
        return GetLifeTotal();
    }
    if (sharesTeamLife()) return m_team->SetLifeTotal(value, true, this, quiet);
    if (value == m_life) return m_life;
    int32_t changed = value;
    if (considerPlayerEvent(EVENT_PLAYER_LIFE_CHANGED, &changed)) return m_life;
    if (m_duel && m_duel->IsMainDuel() && !quiet && changed != m_life) {
        const DuelServices& services = m_duel->GetServices();
        if (!services.shell->IsLoadingThreadRunning())
            services.shell->PlaySound(changed > m_life ? SOUND_LIFE_GAIN : SOUND_LIFE_LOST, 1.0f);
    }
    // The limits are applied after the listeners have had their say, so the undo record, the
    // stored life and the fired event all carry the same limited number.
    changed = std::clamp(changed, MIN_LIFE, MAX_LIFE);
    if (m_duel) m_duel->GetUndoBuffer().RecordLifeTotal(this, m_life, changed);
    m_life = changed;
    firePlayerEvent(EVENT_PLAYER_LIFE_CHANGED, &changed);
    return m_life;
}

// Returns the life really gained, not the amount asked for. If a listener turns 3 into 6 at 20
// life, the total is set to 26 and 6 is both reported and returned, provided nothing alters the
// total further.
int32_t CPlayer::GainLife(int32_t amount)
{
    if (amount <= 0 || m_outOfGame) return 0;
    int32_t value = amount;
    if (considerPlayerEvent(EVENT_PLAYER_GAINED_LIFE, &value)) return 0;
    int32_t gained = 0;
    if (sharesTeamLife()) {
        gained = m_team->GainLife(value, this);
    } else {
        const int32_t before = m_life;
        // The direct flag is essential: without it SetLifeTotal would call GainLife again and the
        // two would recurse.
        gained = SetLifeTotal(before + value, true) - before;
    }
    firePlayerEvent(EVENT_PLAYER_GAINED_LIFE, &gained);
    return gained;
}

int32_t CPlayer::LoseLife(int32_t amount)
{
    if (amount <= 0 || m_outOfGame) return 0;
    int32_t value = amount;
    if (considerPlayerEvent(EVENT_PLAYER_LOST_LIFE, &value)) return 0;
    int32_t lost = 0;
    if (sharesTeamLife()) {
        lost = m_team->LoseLife(value, this);
    } else {
        const int32_t before = m_life;
        // The subtraction is reversed here so that a loss is reported as a positive number.
        lost = before - SetLifeTotal(before - value, true);
    }
    firePlayerEvent(EVENT_PLAYER_LOST_LIFE, &lost);
    return lost;
}

int32_t CPlayer::SetPoisonCounters(int32_t value)
{
    if (sharesTeamLife()) return m_team->SetPoisonCounters(value);
    if (value == m_poison) return m_poison;
    int32_t changed = value;
    if (considerPlayerEvent(EVENT_PLAYER_POISON_CHANGED, &changed)) return m_poison;
    if (m_duel && m_duel->IsMainDuel() && !m_duel->GetServices().shell->IsLoadingThreadRunning())
        m_duel->GetServices().shell->PlaySound(SOUND_LIFE_LOST, 1.0f);
    if (m_duel) m_duel->GetUndoBuffer().RecordPoisonCounters(this, m_poison, changed);
    m_poison = changed;
    firePlayerEvent(EVENT_PLAYER_POISON_CHANGED, &changed);
    return m_poison;
}

void CPlayer::RemoveOwnedObjects()
{
    // Collected first: ceasing to exist takes each object out of the list being read.
    ObjectVector doomed;
    // A zone the player has no list for is looked up in the duel instead. Ownership decides, so
    // objects in the player's zones that belong to someone else stay.
    const int32_t zones[] = {ZONE_BATTLEFIELD, ZONE_EXILE, ZONE_LIBRARY, ZONE_GRAVEYARD, ZONE_HAND, ZONE_STACK};
    for (int32_t zone : zones) {
        const ObjectVector* list = GetZoneList(zone);
        if (!list && m_duel) list = m_duel->GetDuelZone(zone);
        if (!list) continue;
        for (CObject* object : *list) {
            if (object && object->GetOwner() == this) doomed.push_back(object);
        }
    }
    for (CObject* object : doomed) object->CeaseToExist();
}

} // namespace VOR
