/*
 * Answers rule queries by turning a controller index into a loaded player through the slot table's
 * seat array, then reading that player's options, deck records or statistics. SeatPlayer is the
 * gate for the seat queries: when it yields null they answer false, null or zero. Deck queries go
 * on through SeatDeck, which picks the record, and the land queries also check the record against
 * the card limit. The challenge queries bypass the slots and ask Running() anew on each call, so
 * an answer can change between two calls.
 */
#include "game/player/PlayerData.h"

#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "rules/cards/Deck.h"

#include "engine/system/Console.h"

#include <algorithm>
#include <cstdint>

// Goes from seat to slot number to player. An empty seat needs no test of its own, because
// GetPlayer gives null for a number outside the slots.
const Player* CPlayerData::SeatPlayer(int32_t controllerIndex) const
{
    if (controllerIndex < 0 || controllerIndex >= 4) return nullptr;
    const Player* p = m_slots.GetPlayer(m_slots.Seats()[static_cast<size_t>(controllerIndex)]);
    return p && p->loaded ? p : nullptr;
}

// Finds the player by user number 0, not by controller seat, so it works while that player holds
// no seat.
int32_t CPlayerData::PrimaryDifficulty() const
{
    const Player* p = m_slots.FindPlayerSlot(0, false);
    if (!p || !p->options) return -1;
    return p->options->Byte(OptionsAt::AI_DIFFICULTY);
}

bool CPlayerData::HasProfile(int32_t controllerIndex) const { return SeatPlayer(controllerIndex) != nullptr; }

// The output is left as it was when the answer is false, so a caller can preset its defaults.
bool CPlayerData::GetProfileOptions(int32_t controllerIndex, VOR::ProfileOptions& options) const
{
    const Player* p = SeatPlayer(controllerIndex);
    if (!p || !p->options) return false;
    options.word = p->options->OptionFlagsA();
    options.firstSort = p->options->Byte(OptionsAt::FIRST_SORT);
    options.secondSort = p->options->Byte(OptionsAt::SECOND_SORT);
    return true;
}

const DeckRecord* CPlayerData::SeatDeck(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const
{
    const Player* p = SeatPlayer(controllerIndex);
    if (!p || !p->options) return nullptr;
    uint32_t uid = static_cast<uint32_t>(deck.GetUid());
    // A deck of 101 main cards is looked up under the uid in CURRENT_DECK; one of exactly 100
    // still uses its own uid.
    if (deck.CountMainCards() > 100) uid = p->options->U32(OptionsAt::CURRENT_DECK);
    auto it = p->options->OwnedDecks().find(uid);
    return it == p->options->OwnedDecks().end() ? nullptr : &it->second;
}

// Resolves the record's entries against the definition found by the record's uid, or against the
// passed deck when none is found. The copy and the lookup list must come from the same definition.
// An entry without a match there is skipped, so the result can hold fewer cards than the record.
std::shared_ptr<const VOR::CDeckDefinition> CPlayerData::FindProfileDeck(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const
{
    const DeckRecord* record = SeatDeck(controllerIndex, deck);
    if (!record) return nullptr;
    std::shared_ptr<const VOR::CDeckDefinition> source = DeckRecord::FindDeckByUid(record->uid);
    const VOR::CDeckDefinition& cards = source ? *source : deck;
    std::shared_ptr<VOR::CDeckDefinition> saved = VOR::CDeckDefinition::Copy(cards);
    const DeckCardList list(&cards);
    for (const DeckCardEntryRef& e : record->main) {
        const DeckSourceCard* card = list.Find(e.card);
        if (card) saved->AddCardName(card->number, card->name);
    }
    return saved;
}

namespace {

// Lands chosen by hand go into a duel only while the deck stays within the card limit; past it
// (a record edited to 255 lands a colour) the duel works its lands out as for any deck.
bool LandsWithinLimit(const DeckRecord& record)
{
    if (record.MainSize() + record.LandTotal() <= DECK_CARD_LIMIT) return true;
    qv_Console_PrintLine("WARNING: deck %d: %d lands for %d cards pass the limit of %d cards; they are worked out instead",
                         static_cast<int>(record.uid), static_cast<int>(record.LandTotal()), static_cast<int>(record.MainSize()),
                         static_cast<int>(DECK_CARD_LIMIT));
    return false;
}

} // namespace

bool CPlayerData::GetProfileLandChoice(int32_t controllerIndex, const VOR::CDeckDefinition& deck, std::array<int32_t, 5>& counts) const
{
    const DeckRecord* record = SeatDeck(controllerIndex, deck);
    // The manual flag is tested before the limit, so this query prints the warning only for decks
    // whose lands were set by hand.
    if (!record || !record->manualLands || !LandsWithinLimit(*record)) return false;
    for (size_t c = 0; c < 5; ++c) counts[c] = record->landCounts[c];
    return true;
}

bool CPlayerData::GetProfileDeckLands(int32_t controllerIndex, const VOR::CDeckDefinition& deck, VOR::DeckLandChoice& lands) const
{
    const DeckRecord* record = SeatDeck(controllerIndex, deck);
    if (!record) return false;
    // Past the limit the answer is still true, as a record exists. The counts are zeroed, and the
    // manual bit is cleared along with the given flag so that the two agree; the other flag bits
    // pass through.
    if (!LandsWithinLimit(*record)) {
        lands.counts = {};
        lands.given = false;
        lands.flags = static_cast<uint16_t>(record->flags & ~DECK_FLAG_MANUAL_LANDS);
        return true;
    }
    lands.counts = record->landCounts;
    lands.given = record->manualLands != 0;
    lands.flags = record->flags;
    return true;
}

// Tests the deck's own uid, without the switch to the current deck that SeatDeck makes above 100
// cards.
bool CPlayerData::IsDeckHighlighted(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const
{
    const Player* p = SeatPlayer(controllerIndex);
    return p && p->options && p->options->IsDeckFlagged(static_cast<uint32_t>(deck.GetUid()));
}

int32_t CPlayerData::ProfileCounterTotal(int32_t controllerIndex) const
{
    const Player* p = SeatPlayer(controllerIndex);
    if (!p) return 0;
    // Each statistic counts as unsigned, so a stored -1 adds 4294967295. Twenty-one of those make
    // 90194313195, which needs the 64-bit sum; the result is then capped at 2147483647 to fit the
    // return type.
    int64_t total = 0;
    for (int32_t index = 1; index <= 21; ++index) total += static_cast<uint32_t>(p->GetStat(index));
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

bool CPlayerData::GetChallengeTurnLimit(int32_t& limit, int32_t& countingPhase) const
{
    const std::optional<RunningChallenge> c = Running();
    if (!c) return false;
    limit = c->stepLimit;
    countingPhase = c->countedStep;
    return true;
}

bool CPlayerData::ChallengeSetsUpHand() const
{
    const std::optional<RunningChallenge> c = Running();
    return c && c->fromSavedDuel;
}

bool CPlayerData::ChallengeFillsTo60() const
{
    const std::optional<RunningChallenge> c = Running();
    return c && c->fillDecks;
}

bool CPlayerData::ChallengeKeepsHistory() const
{
    const std::optional<RunningChallenge> c = Running();
    return c && c->fromSavedDuel;
}
