// Construction and plain state of a player and its characteristics.
#include "rules/duel/Player.h"

#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

// ---- local-player record -----------------------------------------------------------------------

std::shared_ptr<CPlayerLocalInfo> CPlayerLocalInfo::Create(int32_t controllerIndex)
{
    return std::make_shared<CPlayerLocalInfo>(controllerIndex);
}

void CPlayerLocalInfo::SetAvatar(int32_t id)
{
    m_avatarId = id;
    // Without an asset manager every avatar falls back to the image of avatar 0.
    m_avatarImage = "avatar_01";
}

// ---- characteristics ---------------------------------------------------------------------------

bool CPlayerCharacteristics::GetBool(int32_t index) const
{
    return index >= 0 && index < BOOL_SLOTS && m_bools[static_cast<size_t>(index)];
}

void CPlayerCharacteristics::SetBool(int32_t index, bool value)
{
    if (index >= 0 && index < BOOL_SLOTS) m_bools[static_cast<size_t>(index)] = value;
}

int32_t CPlayerCharacteristics::GetInt(int32_t index) const
{
    return (index >= 0 && index < INT_SLOTS) ? m_ints[static_cast<size_t>(index)] : 0;
}

void CPlayerCharacteristics::SetInt(int32_t index, int32_t value)
{
    if (index >= 0 && index < INT_SLOTS) m_ints[static_cast<size_t>(index)] = value;
}

void CPlayerCharacteristics::IncreaseInt(int32_t index, int32_t amount)
{
    // The sum is not clamped, and the decrement methods come through here with negative amounts,
    // so a slot can go below zero.
    if (index >= 0 && index < INT_SLOTS) m_ints[static_cast<size_t>(index)] += amount;
}

CPlayer* CPlayerCharacteristics::GetAttackController() const
{
    // The test is made on each read and the stored pointer is kept, so a controller that returns
    // to the game counts again.
    return (m_attackController && !m_attackController->IsOutOfTheGame()) ? m_attackController : nullptr;
}

CPlayer* CPlayerCharacteristics::GetBlockController() const
{
    return (m_blockController && !m_blockController->IsOutOfTheGame()) ? m_blockController : nullptr;
}

// The owner link survives a reset, so the constructor can set it first.
void CPlayerCharacteristics::Reset()
{
    m_bools = {};
    m_ints = {};
    m_badges.clear();
    m_attackController = nullptr;
    m_blockController = nullptr;
}

// ---- the player --------------------------------------------------------------------------------

CPlayer::CPlayer(CDuel* duel, int32_t kind, const std::wstring& name, CTeam* team, int32_t openingHandSize,
                 std::shared_ptr<CDeckDefinition> deck, int32_t uniqueId, int32_t seatIndex,
                 std::shared_ptr<CPlayerLocalInfo> localInfo, bool primary, bool twoHeaded)
    : m_seatIndex(seatIndex), m_duel(duel), m_team(team), m_previousKind(kind), m_kind(kind), m_requestedKind(kind), m_name(name), m_deck(std::move(deck)), m_uniqueId(uniqueId), m_localInfo(std::move(localInfo)), m_primary(primary), m_twoHeaded(twoHeaded)
{
    SetOpeningHandSize(openingHandSize);
    m_characteristics.SetOwner(this);
    m_characteristics.Reset();
    // Without a team the life fields keep the defaults of PlayerLifeState.
    if (team) {
        m_lifeState.startingLife = team->GetStartingLife();
        m_lifeState.life = m_lifeState.startingLife;
    }
    // The objects are made while this constructor is still running. Links, hand size and starting
    // life are already set, but the display name is still empty.
    if (m_deck) m_objects.CreateForPlayer(*m_deck, *this);
    m_objects.deck = m_deck;
    // The configured name was stored by the initialiser list; only the display name is filled
    // here.
    SetNames(name, false);
    if (kind == 2) {
        // A computer name may carry a bracketed suffix: the part before it is the display key.
        size_t bracket = name.find(L'(');
        if (bracket != std::wstring::npos) {
            // "Mira (Hard)" gives the key "MIRA" and keeps "(Hard)". Trailing spaces are cut so
            // that the key can match the table and the single space added back below is not
            // doubled. A name without a bracket is displayed unchanged.
            std::wstring key = name.substr(0, bracket);
            while (!key.empty() && key.back() == L' ') key.pop_back();
            qv_WStrUpper(key);
            // The key is looked up only when the text table holds it, so a missing key shows the
            // configured name rather than a bracketed key.
            if (qv_TextTable_Contains(key)) key = qv_TextTable_Find(key);
            m_displayName = key + L" " + name.substr(bracket);
        }
    }
}

CPlayer::~CPlayer()
{
    // Releasing here lets the objects go while the zone lists and the other members still exist.
    // Those lists are declared after m_objects, so member destruction alone would destroy them
    // first.
    m_objects.Release();
}

void CPlayer::SetNames(const std::wstring& name, bool alsoConfigured)
{
    m_displayName = name;
    if (alsoConfigured) m_name = name;
}

void CPlayer::SetOpeningHandSize(int32_t size)
{
    m_openingHandSize = size;
    // An opening hand of 5 still allows 7 cards, while one of 9 raises the maximum to 9.
    m_maxHandSize = std::max(size, MIN_MAX_HAND_SIZE);
}

// Only one earlier kind is remembered, so setting the same kind twice makes previous and current
// equal. The request is overwritten too, which keeps an older request from undoing the change when
// requests are next applied.
void CPlayer::SetKind(int32_t kind)
{
    m_previousKind = m_kind;
    m_kind = kind;
    m_requestedKind = kind;
}

bool CPlayer::IsLocal(bool previous) const
{
    int32_t kind = previous ? m_previousKind : m_kind;
    return kind == 0 || kind == 2;
}

bool CPlayer::IsComputer(bool previous) const { return (previous ? m_previousKind : m_kind) == 2; }
bool CPlayer::IsLocalHuman(bool previous) const { return (previous ? m_previousKind : m_kind) == 0; }

// In a network game the lobby decides who is driven by a computer: the seat's own kind there only
// says whether this machine drives it.
int32_t CPlayer::networkSlotKind() const
{
    // Callers read any negative result as having no lobby seat and fall back to the player's own
    // kind.
    if (!m_duel || !m_duel->GetServices().network->IsNetworkGame()) return -1;
    return m_duel->GetServices().network->GetSlotKind(m_uniqueId);
}

bool CPlayer::IsAI() const
{
    // The order matters: in a duel copy every player counts as a computer, whatever the lobby or
    // its own kind says. Next comes the lobby's seat, and the player's own kind counts last.
    if (isComputerCopy()) return true;
    const int32_t slotKind = networkSlotKind();
    if (slotKind >= 0) return slotKind == 2 || slotKind == 3;
    return m_kind == 2;
}

bool CPlayer::DecidesUnasked() const
{
    if (isComputerCopy()) return true;
    // A player of kind 2 in a seat of slot kind 0 is still asked here, although IsComputer answers
    // true for it.
    if (networkSlotKind() >= 0) return IsAI();
    return IsComputer();
}

bool CPlayer::IsHuman() const
{
    if (isComputerCopy()) return false;
    const int32_t slotKind = networkSlotKind();
    if (slotKind >= 0) return slotKind != 2 && slotKind != 3;
    // Not simply the opposite of IsAI: outside a network game a kind other than 0, 1 or 2 is
    // neither. Kind 1 is human but not local.
    return m_kind == 0 || m_kind == 1;
}

int32_t CPlayer::GetInputIndex() const
{
    // A player switched to kind 2 keeps its local record but stops reading that controller.
    return (m_kind == 0 && m_localInfo) ? m_localInfo->GetControllerIndex() : NO_INPUT_INDEX;
}

bool CPlayer::isReplaying() const { return m_duel && m_duel->GetUndoBuffer().IsReplaying(); }
// A player without a duel is not treated as a copy, so its own kind decides.
bool CPlayer::isComputerCopy() const { return m_duel && !m_duel->IsMainDuel(); }

uint16_t CPlayer::teamBit() const
{
    if (!m_team) return CObject::VISIBLE_TO_ALL;
    int32_t index = m_team->GetIndex();
    // Team 2 gives 1 << 2 = 4. An index outside 0..15 has no bit in the 16-bit mask and, like a
    // missing team, answers the visible-to-all value.
    return (index >= 0 && index < 16) ? static_cast<uint16_t>(1u << index) : CObject::VISIBLE_TO_ALL;
}

} // namespace VOR
