// A player's life and poison, damage dealt to it, its badges, the in-duel message and the coin flip.
#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

// Keeps a player's life, poison and badges, and answers from the team's totals when the team
// shares life. A change to the player's own totals asks the listeners first, who may alter or stop
// it, then clamps, records for undo, stores and announces the result. TakeDamage turns damage into
// poison or life loss, while GainLife and LoseLife end in the team or in a direct SetLifeTotal.
// Coin flips leave their result in a data chest that is acquired on first use.
bool CPlayer::sharesTeamLife() const { return m_team && m_team->SharesLife(); }

int32_t CPlayer::GetLifeTotal() const { return sharesTeamLife() ? m_team->GetLifeTotal() : m_lifeState.life; }

int32_t CPlayer::GetPoisonCounters() const { return sharesTeamLife() ? m_team->GetPoisonCounters() : m_lifeState.poison; }

// Asked before a change. The amount goes by pointer, so a listener can rewrite it and the caller
// carries on with the new number. Without a duel the answer is false and the change goes ahead as
// requested.
bool CPlayer::considerPlayerEvent(int32_t event, int32_t* amount)
{
    if (!m_duel || !m_duel->Events().Reaches(event)) return false;
    return m_duel->Events().Consider(*m_duel, DuelEvent::Of(event, nullptr, this, amount));
}

void CPlayer::firePlayerEvent(int32_t event, int32_t* amount)
{
    if (!m_duel || !m_duel->Events().Reaches(event)) return;
    m_duel->Events().Fire(*m_duel, DuelEvent::Of(event, nullptr, this, amount));
}

// With direct false the new total becomes a gain or loss, so those events are raised too: from 20,
// a request for 15 calls LoseLife(5), which comes back as SetLifeTotal(15, true). GainLife and
// LoseLife must pass true, or the calls would go round without end.
int32_t CPlayer::SetLifeTotal(int32_t value, bool direct, bool quiet)
{
    if (m_lifeState.outOfGame) return GetLifeTotal();
    if (!direct) {
        const int32_t current = GetLifeTotal();
        if (value > current) GainLife(SaturatingSubtract(value, current));
        else if (value < current) LoseLife(SaturatingSubtract(current, value));
        return GetLifeTotal();
    }
    if (sharesTeamLife()) return m_team->SetLifeTotal(value, true, this, quiet);
    if (value == m_lifeState.life) return m_lifeState.life;
    int32_t changed = value;
    if (considerPlayerEvent(EVENT_PLAYER_LIFE_CHANGED, &changed)) return m_lifeState.life;
    // Compares again because a listener may have put the old total back, and then no sound is due.
    if (m_duel && m_duel->IsMainDuel() && !quiet && changed != m_lifeState.life) {
        const DuelServices& services = m_duel->GetServices();
        if (!services.shell->IsLoadingThreadRunning())
            services.shell->PlaySound(changed > m_lifeState.life ? SOUND_LIFE_GAIN : SOUND_LIFE_LOST, 1.0f);
    }
    // Clamped after the listeners, since their number may lie outside the range.
    changed = std::clamp(changed, MIN_LIFE, MAX_LIFE);
    // Must precede the assignment, as the record needs the old total too.
    if (m_duel) m_duel->GetUndoBuffer().RecordLifeTotal(this, m_lifeState.life, changed);
    m_lifeState.life = changed;
    firePlayerEvent(EVENT_PLAYER_LIFE_CHANGED, &changed);
    return m_lifeState.life;
}

int32_t CPlayer::GainLife(int32_t amount)
{
    if (amount <= 0 || m_lifeState.outOfGame) return 0;
    int32_t value = amount;
    if (considerPlayerEvent(EVENT_PLAYER_GAINED_LIFE, &value)) return 0;
    int32_t gained = 0;
    if (sharesTeamLife()) {
        gained = m_team->GainLife(value, this);
    } else {
        const int32_t before = m_lifeState.life;
        // Measured from the stored total, so a clamp or a listener to the life change is reflected
        // in what is reported.
        gained = SetLifeTotal(SaturatingAdd(before, value), true) - before;
    }
    if (m_duel) m_duel->NotePlayerAffected(*this);
    firePlayerEvent(EVENT_PLAYER_GAINED_LIFE, &gained);
    return gained;
}

int32_t CPlayer::LoseLife(int32_t amount)
{
    if (amount <= 0 || m_lifeState.outOfGame) return 0;
    int32_t value = amount;
    if (considerPlayerEvent(EVENT_PLAYER_LOST_LIFE, &value)) return 0;
    int32_t lost = 0;
    if (sharesTeamLife()) {
        lost = m_team->LoseLife(value, this);
    } else {
        const int32_t before = m_lifeState.life;
        // From 20, a loss of 5 stores 15 and reports 5. If the life change is refused,
        // SetLifeTotal returns 20 and the loss is 0, yet the event below still fires with that 0.
        lost = before - SetLifeTotal(SaturatingSubtract(before, value), true);
    }
    if (m_duel) m_duel->NotePlayerAffected(*this);
    firePlayerEvent(EVENT_PLAYER_LOST_LIFE, &lost);
    return lost;
}

int32_t CPlayer::SetPoisonCounters(int32_t value)
{
    if (sharesTeamLife()) return m_team->SetPoisonCounters(value);
    if (value == m_lifeState.poison) return m_lifeState.poison;
    int32_t changed = value;
    if (considerPlayerEvent(EVENT_PLAYER_POISON_CHANGED, &changed)) return m_lifeState.poison;
    changed = std::clamp(changed, 0, MAX_POISON_COUNTERS);
    // A player already at the maximum ends here when more is added: no sound, undo record or
    // event.
    if (changed == m_lifeState.poison) return m_lifeState.poison;
    if (m_duel && m_duel->IsMainDuel() && !m_duel->GetServices().shell->IsLoadingThreadRunning())
        m_duel->GetServices().shell->PlaySound(SOUND_LIFE_LOST, 1.0f);
    if (m_duel) m_duel->GetUndoBuffer().RecordPoisonCounters(this, m_lifeState.poison, changed);
    m_lifeState.poison = changed;
    firePlayerEvent(EVENT_PLAYER_POISON_CHANGED, &changed);
    return m_lifeState.poison;
}

// ---- damage and poison -------------------------------------------------------------------------

int32_t CPlayer::TakeDamage(CObject* source, int32_t amount, bool combat)
{
    if (amount <= 0 || !source) return 0;
    int32_t result = 0;
    if (source->GetCharacteristics().HasCharacteristic(INFECT_CHARACTERISTIC)) {
        // Infect damage becomes poison and leaves life alone, so the life loss events are not
        // raised on this path.
        result = AddPoisonCounters(amount);
    } else {
        int32_t value = amount;
        // Damage is dealt whatever the listeners answer; they may only change how much.
        considerPlayerEvent(EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE, &value);
        // LoseLife asks its own listeners, so the loss can still be refused there and come back as
        // 0.
        result = LoseLife(value);
        firePlayerEvent(EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE, &result);
    }
    if (m_duel && !m_duel->GetUndoBuffer().IsRewinding())
        m_duel->GetUndoBuffer().RecordPlayerDamage(source->GetSpec() ? source : nullptr, this, amount, combat);
    return result;
}

int32_t CPlayer::AddPoisonCounters(int32_t amount)
{
    if (sharesTeamLife()) return m_team->AddPoisonCounters(amount);
    int32_t value = amount;
    if (considerPlayerEvent(EVENT_PLAYER_GAIN_POISON, &value)) return 0;
    const int32_t before = m_lifeState.poison;
    SetPoisonCounters(SaturatingAdd(before, value));
    // SetPoisonCounters may refuse or clamp, so the announced increase is read from the stored
    // count.
    int32_t increase = m_lifeState.poison - before;
    firePlayerEvent(EVENT_PLAYER_GAIN_POISON, &increase);
    return value;
}

// ---- badges ------------------------------------------------------------------------------------

bool CPlayer::HasBadge(int32_t id) const
{
    const std::vector<PlayerBadge>& badges = m_characteristics.GetBadges();
    return std::any_of(badges.begin(), badges.end(), [id](const PlayerBadge& b) { return b.id == id; });
}

void CPlayer::AddBadge(int32_t id, const std::string& key)
{
    if (HasBadge(id)) return;
    PlayerBadge badge;
    badge.id = id;
    badge.key = qv_StrToWStr(key);
    badge.name = qv_TextTable_Get(std::wstring_view(badge.key));
    std::vector<PlayerBadge>& badges = m_characteristics.GetBadges();
    // Goes to the front, so the position of every existing badge moves up by one.
    badges.insert(badges.begin(), std::move(badge));
}

// Takes a position in the list, not a badge id; a position out of range is ignored.
void CPlayer::RemoveBadge(int32_t n)
{
    std::vector<PlayerBadge>& badges = m_characteristics.GetBadges();
    if (n < 0 || n >= static_cast<int32_t>(badges.size())) return;
    badges.erase(badges.begin() + n);
}

const std::wstring& CPlayer::GetBadgeName(int32_t n) const
{
    // Static so that the reference returned for a bad position stays valid after the call.
    static const std::wstring none;
    const std::vector<PlayerBadge>& badges = m_characteristics.GetBadges();
    if (n < 0 || n >= static_cast<int32_t>(badges.size())) return none;
    return badges[static_cast<size_t>(n)].name;
}

void CPlayer::ShowExtraTurnBadge(const CTeam* lastExtraTurnTeam)
{
    // The null test keeps a player without a team from matching a null team.
    if (lastExtraTurnTeam && lastExtraTurnTeam == m_team) AddBadge(BADGE_EXTRA_TURN, "PLAYER_EXTRA_TURN_ICON");
}

// ---- message and coin flip ---------------------------------------------------------------------

bool CPlayer::DisplayMessage(const std::string& key)
{
    if (!m_duel || !m_duel->IsMainDuel() || !IsLocalHuman()) return false;
    // The menu system shows the last text broadcast ("broadcast_ingame_message", category "user").
    m_lastMessage = qv_TextTable_GetNarrow(key.c_str());
    return true;
}

int32_t CPlayer::FlipCoin()
{
    const int32_t result = m_duel ? m_duel->RandomBetween(0, 1) : 0;
    if (CDataChest* chest = GetDataChest()) chest->SetInt(FLIP_RESULT_KEY, result);
    if (m_duel && m_duel->IsMainDuel()) {
        m_duel->SetCoinTossResult(result);
        m_duel->StartPresentationPause(CDuel::PAUSE_COIN_TOSS);
    }
    return result;
}

// Being const, it cannot acquire the chest, and reads 0 until one exists.
int32_t CPlayer::GetFlipResult() const { return m_chest ? m_chest->GetInt(FLIP_RESULT_KEY) : 0; }

CDataChest* CPlayer::GetDataChest()
{
    // Stays null without a duel, so callers have to test the result.
    if (!m_chest && m_duel) m_chest = m_duel->GetLoggedChests().Acquire(CHEST_TAG_PLAYER, &m_chest);
    return m_chest;
}

} // namespace VOR
