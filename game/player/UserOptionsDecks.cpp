// The deck tables of the options record: unlocking decks, cards and sealed slots, the sealed
// pools, and the stored form of both maps in the two blocks.
#include "game/player/UserOptions.h"

#include "game/player/Player.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"

#include "engine/system/Log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// The engine's generator formula on a state of its own: a slot's pool depends on its seed only.
struct PoolGenerator {
    // GenerateSealedPool replaces this start value with the slot's seed before it draws, so that a
    // slot's cards repeat from run to run.
    uint32_t state = 1;
    uint32_t Next()
    {
        // The unsigned product wraps modulo 2^32, which the formula counts on. From state 1 the
        // new state is 214013 + 2531011 = 2745024, and bits 16-30 of it give 41.
        state = state * 214013u + 2531011u;
        // The result has 15 bits, 0 to 32767. That is why the draws below scale it with a
        // multiplication and a shift by 15.
        return state >> 16 & 0x7FFFu;
    }
};

// Guards the hook while it is installed or copied. It is not held while the hook runs.
std::mutex g_awardLock;
// Gives the shared hook itself, not a copy, so a caller holds g_awardLock for as long as it uses
// the reference.
std::function<void(Player*, DeckAward, int32_t, float)>& AwardHook()
{
    // Being local, the hook is built on first use, so installing it during static start-up of
    // another source file works whatever the order of initialization.
    static std::function<void(Player*, DeckAward, int32_t, float)> hook;
    return hook;
}

uint32_t ReadU32(const uint8_t* p) { return qv_Player_ReadU32(p); }
void WriteU32(uint8_t* p, uint32_t v) { qv_Player_WriteU32(p, v); }

// Bits are numbered from the low end of each byte: x = 13 is bit 5 of byte 1. There is no range
// check here; a card set is 10 bytes, so callers keep x below 80.
void SetBit(uint8_t* bits, uint8_t x) { bits[x / 8] = static_cast<uint8_t>(bits[x / 8] | 1u << (x % 8)); }
bool GetBit(const uint8_t* bits, int32_t x) { return (bits[x / 8] >> (x % 8) & 1u) != 0; }

// Names are stored as UTF-16 units; wchar_t holds whole code points here.
void WriteName(uint8_t* out, const std::array<wchar_t, DECK_NAME_UNITS>& name)
{
    // Counts the UTF-16 units written, not characters, since one wchar_t may take two units. put
    // advances it, and the closing loop uses it to fill the rest of the field with zeros.
    size_t unit = 0;
    auto put = [&](uint32_t u) { qv_Player_WriteU16(out + 2 * unit++, static_cast<uint16_t>(u)); };
    for (wchar_t ch : name) {
        const uint32_t c = static_cast<uint32_t>(ch);
        if (c == 0) break;
        if (c >= 0x10000u && c <= 0x10FFFFu) {
            // A surrogate pair is written whole or not at all, and the last unit of the field
            // stays free for the ending zero. A name that is too long is therefore cut between
            // characters.
            if (unit + 2 > DECK_NAME_UNITS - 1) break;
            // Example: U+1F600 less 0x10000 is 0xF600. Its upper bits give 0xD83D and its lower
            // ten bits 0xDE00, the pair that ReadName joins again.
            put(0xD800u + ((c - 0x10000u) >> 10));
            put(0xDC00u + ((c - 0x10000u) & 0x3FFu));
        } else {
            if (unit + 1 > DECK_NAME_UNITS - 1) break;
            // A value above 0x10FFFF is no code point and would lose its upper bits in the 16-bit
            // store, so the replacement character goes in instead.
            put(c > 0x10FFFFu ? 0xFFFDu : c);
        }
    }
    while (unit < DECK_NAME_UNITS) put(0);
}

// Stops at the first zero unit or after DECK_NAME_UNITS - 1 units, so a stored name without an
// ending zero does not run on into the card table behind it.
std::wstring ReadName(const uint8_t* in)
{
    std::wstring text;
    for (size_t i = 0; i < DECK_NAME_UNITS - 1; ++i) {
        const uint32_t u = qv_Player_ReadU16(in + 2 * i);
        if (u == 0) break;
        // The bound on i + 1 keeps the look at the second half of a pair within the units this
        // loop may read.
        if (u >= 0xD800u && u < 0xDC00u && i + 1 < DECK_NAME_UNITS - 1) {
            const uint32_t low = qv_Player_ReadU16(in + 2 * (i + 1));
            if (low >= 0xDC00u && low < 0xE000u) {
                text.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u)));
                // The low half has been used up here; without this extra step the next pass would
                // read it again as a surrogate on its own.
                ++i;
                continue;
            }
        }
        // Half a surrogate pair standing alone is no character, so it becomes U+FFFD. Other units
        // are code points already and are taken as they are.
        text.push_back(static_cast<wchar_t>(u >= 0xD800u && u < 0xE000u ? 0xFFFDu : u));
    }
    return text;
}

// Stands in when RebuildFromSummaries is given no test of its own: cards of pack 0 count as
// installed, cards of other packs do not.
bool DefaultPackInstalled(int32_t pack) { return pack == 0; }

} // namespace

// Replaces the hook for every record, as there is one per process. An empty function switches the
// awards off, since Award tests the hook before calling it.
void UserOptions::SetAwardHook(std::function<void(Player*, DeckAward, int32_t, float)> hook)
{
    std::lock_guard<std::mutex> guard(g_awardLock);
    AwardHook() = std::move(hook);
}

void UserOptions::Award(DeckAward kind, int32_t id, float progress)
{
    // The hook is copied under the lock and called after its release. Called under the lock, a
    // hook that unlocks something itself would come back to Award and block on the mutex, which is
    // not recursive.
    std::function<void(Player*, DeckAward, int32_t, float)> hook;
    {
        std::lock_guard<std::mutex> guard(g_awardLock);
        hook = AwardHook();
    }
    if (hook) hook(m_owner, kind, id, progress);
}

// For faults of the stored values: the text goes to the script log and to both lists.
// ReportPoolFault leaves m_repairs alone, because a faulty pool definition is no damage to the
// profile.
void UserOptions::ReportDeckFault(std::string text)
{
    qv_ScriptLog_Printf("Deck tables: %s", text.c_str());
    m_repairs.push_back(text);
    // The text is moved in this last step; the log line and the copy above need it intact.
    m_deckReports.push_back(std::move(text));
}

// The report is added to this record on each call, while the log line is written once per distinct
// fault text. The slot number is left out of the logged text so that forty slots with one fault
// make one line.
void UserOptions::ReportPoolFault(const std::string& fault, int32_t slot)
{
    m_deckReports.push_back(fault + ": slot " + std::to_string(slot) + " has no boosters");
    // The set of logged texts is shared by all records, so it has a lock of its own.
    static std::mutex lock;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> hold(lock);
    if (logged.insert(fault).second) qv_ScriptLog_Printf("Deck tables: %s: sealed slots get no boosters", fault.c_str());
}

// ---- the stored tables ------------------------------------------------------------------------------

void UserOptions::WriteDeckTables()
{
    // The progress block must have its full size here, as the offsets are not checked. The tables
    // fill it to the end: sealed entries 36 + 40 x 404 = 16196, the count, then owned entries
    // 16200 + 23 x 44 = 17212.
    uint8_t* progress = m_progress.data();
    // The old entries are wiped first because SetBit can add bits but not take them away; cards of
    // an earlier save would otherwise stay in the sets.
    std::fill(progress + ProgressAt::OWNED, progress + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * OPTIONS_OWNED_DECKS, uint8_t{0});
    WriteU32(progress + ProgressAt::OWNED_COUNT, 0);
    m_options[OptionsAt::OWNED_DECK_COUNT] = 0;
    int32_t k = 0;
    for (const auto& [deckUid, record] : m_owned) {
        // The map runs in ascending uid order, so when there are too many decks it is those with
        // the highest uids that are left out.
        if (k == OPTIONS_OWNED_DECKS) {
            ReportDeckFault("more than 23 owned decks: deck " + std::to_string(deckUid) + " and later are not stored");
            break;
        }
        uint8_t* entry = progress + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * static_cast<size_t>(k);
        // Each deck also gets an 8-byte summary at the start of the options block: uid, flags and
        // unlocked count. 23 of them take 184 bytes and end where the campaign records begin.
        // RebuildFromSummaries works from these.
        uint8_t* summary = m_options.data() + 8 * static_cast<size_t>(k);
        std::fill(summary, summary + 8, uint8_t{0});
        WriteU32(summary, deckUid);
        qv_Player_WriteU16(summary + 4, record.flags);
        summary[6] = record.unlockedCount;
        WriteU32(entry, deckUid);
        qv_Player_WriteU16(entry + 4, record.flags);
        // The two sizes are stored as bytes, and ReadDeckTables uses them as upper limits when it
        // fills the lists from the sets.
        entry[6] = static_cast<uint8_t>(std::min<size_t>(record.main.size(), 255));
        entry[7] = static_cast<uint8_t>(std::min<size_t>(record.sideboard.size(), 255));
        entry[8] = record.unlockedCount;
        bool skipped = false;
        // Entry layout: main set at 9, sideboard set at 19, unlocked set at 29, lands at 39. Each
        // set is 10 bytes, one bit per card index, and the unlocked set serves both lists.
        for (const auto& [list, bitsAt] : {std::pair{&record.main, size_t{9}}, std::pair{&record.sideboard, size_t{19}}}) {
            for (const DeckCardEntryRef& e : *list) {
                // Card 80 would land in byte 10 of a 10-byte set, which is the first byte of the
                // next one, and so would mark a wrong card there.
                if (e.card >= OPTIONS_BITSET_CARDS) {
                    skipped = true;
                    continue;
                }
                SetBit(entry + bitsAt, e.card);
                if (e.unlocked) SetBit(entry + 29, e.card);
            }
        }
        if (skipped) ReportDeckFault("deck " + std::to_string(deckUid) + ": cards of index 80 or more are not stored");
        std::copy(record.landCounts.begin(), record.landCounts.end(), entry + 39);
        ++k;
    }
    // The count is written after the loop, from k, so it names the entries really written even
    // when decks were left out.
    WriteU32(progress + ProgressAt::OWNED_COUNT, static_cast<uint32_t>(k));
    m_options[OptionsAt::OWNED_DECK_COUNT] = static_cast<uint8_t>(k);

    // Sealed slots are stored whether or not any owned deck exists.
    std::fill(progress + ProgressAt::SEALED, progress + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * OPTIONS_SEALED_SLOTS, uint8_t{0});
    for (const auto& [slot, record] : m_sealed) {
        // A slot outside 0-39 has no place in the table, and its entry address would lie outside
        // it.
        if (slot < 0 || slot >= OPTIONS_SEALED_SLOTS) continue;
        uint8_t* entry = progress + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * static_cast<size_t>(slot);
        WriteName(entry, record.name);
        // The 126 pairs of card and tag fill bytes 128-379. Unused pairs need the no-card mark,
        // because a zeroed card byte would read as card 0.
        for (size_t j = 0; j < 126; ++j) {
            entry[128 + 2 * j] = DECK_NO_CARD;
            entry[129 + 2 * j] = 0;
        }
        size_t j = 0;
        // Tag 1 is the main deck and tag 2 the sideboard. The main deck goes first, so if the
        // lists hold more than 126 cards together, the sideboard is cut before the main deck.
        for (const auto& [list, tag] : {std::pair{&record.main, uint8_t{1}}, std::pair{&record.sideboard, uint8_t{2}}}) {
            for (const DeckCardEntryRef& e : *list) {
                if (j == 126) break;
                entry[128 + 2 * j] = e.card;
                entry[129 + 2 * j] = tag;
                ++j;
            }
        }
        WriteU32(entry + 380, static_cast<uint32_t>(record.backgroundArtId));
        WriteU32(entry + 384, Seed(slot));
        // The bits of the float are stored unchanged, so the strength comes back exactly equal.
        WriteU32(entry + 388, std::bit_cast<uint32_t>(record.strength));
        entry[392] = record.deckBox;
        entry[393] = record.boosterCount;
        entry[394] = record.matchesWon;
        entry[395] = record.totalCards;
        std::copy(record.landCounts.begin(), record.landCounts.end(), entry + 396);
    }
}

void UserOptions::ReadDeckTables()
{
    // The test for a uid stored twice looks in this map, so it has to start empty; decks left from
    // before would make each stored entry look like a repeat.
    m_owned.clear();
    const uint8_t* progress = m_progress.data();
    uint32_t n = ReadU32(progress + ProgressAt::OWNED_COUNT);
    // A larger count would walk past the 23 entries, which end with the block.
    if (n > OPTIONS_OWNED_DECKS) {
        ReportDeckFault("stored owned-deck count " + std::to_string(n) + " is above 23: 23 read");
        n = OPTIONS_OWNED_DECKS;
    }
    // The byte is put right in the block itself, so later readers of it meet a value in range.
    if (m_options[OptionsAt::OWNED_DECK_COUNT] > OPTIONS_OWNED_DECKS) {
        ReportDeckFault("stored deck summary count " + std::to_string(m_options[OptionsAt::OWNED_DECK_COUNT]) + " is above 23: 23 kept");
        m_options[OptionsAt::OWNED_DECK_COUNT] = OPTIONS_OWNED_DECKS;
    }
    if (m_options[OptionsAt::SEALED_SLOT] >= OPTIONS_SEALED_SLOTS) {
        ReportDeckFault("current sealed slot " + std::to_string(m_options[OptionsAt::SEALED_SLOT]) + " is above 39: slot 0 taken");
        m_options[OptionsAt::SEALED_SLOT] = 0;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* entry = progress + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * k;
        const uint32_t deckUid = ReadU32(entry);
        // An entry of uid 0 is an empty one (a count larger than the entries written names it)
        // unless a deck of that uid exists; a uid stored twice keeps its first entry.
        if (deckUid == 0 && !DeckRecord::FindDeckByUid(0)) {
            ReportDeckFault("owned deck entry " + std::to_string(k) + " is empty (uid 0): skipped");
            continue;
        }
        if (m_owned.count(deckUid)) {
            ReportDeckFault("deck " + std::to_string(deckUid) + " is stored twice: entry " + std::to_string(k) + " skipped");
            continue;
        }
        DeckRecord record(m_owner);
        record.kind = DECK_KIND_CONSTRUCTED;
        record.uid = static_cast<int32_t>(ReadU32(entry));
        record.flags = qv_Player_ReadU16(entry + 4);
        record.unlockedCount = entry[8];
        std::copy_n(entry + 39, 5, record.landCounts.begin());
        // The mark for lands chosen by hand has no byte of its own in the entry; it is taken from
        // the flag word.
        record.manualLands = (record.flags & DECK_FLAG_MANUAL_LANDS) ? 1 : 0;
        // Cards come back in ascending index order until the stored size is reached. With size 2
        // and bits 3, 7 and 9 set, the list gets cards 3 and 7.
        for (const auto& [list, countAt, bitsAt] : {std::tuple{&record.main, size_t{6}, size_t{9}}, std::tuple{&record.sideboard, size_t{7}, size_t{19}}}) {
            const int32_t count = entry[countAt];
            for (int32_t x = 0; x < OPTIONS_BITSET_CARDS && static_cast<int32_t>(list->size()) < count; ++x)
                if (GetBit(entry + bitsAt, x)) list->push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(GetBit(entry + 29, x) ? 1 : 0)});
        }
        // The locked groups are not part of the stored entry, so they are built here, once the
        // lists are filled.
        record.RebuildLockedGroups();
        CheckStoredLands(record);
        // The tables hold no save point: a deck read back is the deck as it was saved, so it
        // reads unchanged until it is edited (and Revert returns to it).
        record.SetSavePoint();
        // The record is moved into the map last, so that the copy kept there has its groups,
        // checked lands and save point.
        m_owned.insert_or_assign(deckUid, std::move(record));
    }
    // The cards a sealed entry names must be cards of the pool (when the pool is there to say).
    const std::shared_ptr<const VOR::CDeckDefinition> pool = DeckRecord::FindSealedPoolDefinition();
    // Card indices are checked against the number of pool cards. Without a pool there is no number
    // to check against, and the no-card mark serves as the limit.
    const size_t poolCards = pool ? DeckCardList(pool.get()).Cards().size() : size_t{DECK_NO_CARD};
    for (int32_t s = 0; s < OPTIONS_SEALED_SLOTS; ++s) {
        const uint8_t* entry = progress + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * static_cast<size_t>(s);
        // WriteDeckTables zeroes the table first, so a booster count of 0 marks a slot for which
        // no record was written.
        if (entry[393] == 0) continue;
        DeckRecord record(m_owner);
        record.kind = DECK_KIND_SEALED;
        record.uid = s;
        record.flags = 0;
        record.SetName(ReadName(entry));
        record.deckBox = entry[392];
        record.matchesWon = entry[394];
        record.boosterCount = entry[393];
        record.totalCards = entry[395];
        // GenerateSealedPool fills DECK_BOOSTERS boosters and no more, so a higher count would
        // promise boosters that have no cards.
        if (record.boosterCount > DECK_BOOSTERS) {
            ReportDeckFault("sealed slot " + std::to_string(s) + " has " + std::to_string(record.boosterCount) + " boosters: " +
                            std::to_string(DECK_BOOSTERS) + " kept");
            record.boosterCount = DECK_BOOSTERS;
        }
        record.strength = std::bit_cast<float>(ReadU32(entry + 388));
        // Four stored bytes can be any bit pattern, infinity and NaN included. 0x7FC00000, for
        // one, is a NaN and would spoil every sum or comparison made with it.
        if (!std::isfinite(record.strength)) {
            ReportDeckFault("sealed slot " + std::to_string(s) + " has no strength that is a number: 0 taken");
            record.strength = 0.0f;
        }
        record.backgroundArtId = static_cast<int32_t>(ReadU32(entry + 380));
        // Bad cards are counted and reported after the loop, so a damaged slot gives at most two
        // of these lines instead of one per card.
        int32_t foreign = 0, untagged = 0;
        for (size_t j = 0; j < 126; ++j) {
            const uint8_t card = entry[128 + 2 * j];
            const uint8_t list = entry[129 + 2 * j];
            if (card == DECK_NO_CARD) continue;
            if (card >= poolCards) {
                ++foreign;
                continue;
            }
            // A sealed entry stores no unlocked state, so each card read back counts as unlocked.
            if (list == 1) record.main.push_back({card, 1});
            else if (list == 2) record.sideboard.push_back({card, 1});
            else ++untagged;
        }
        if (foreign > 0)
            ReportDeckFault("sealed slot " + std::to_string(s) + ": " + std::to_string(foreign) + " cards are not in the pool of " +
                            std::to_string(poolCards) + ": skipped");
        if (untagged > 0)
            ReportDeckFault("sealed slot " + std::to_string(s) + ": " + std::to_string(untagged) +
                            " cards are in neither deck nor pool: skipped");
        // Both lists are put in card order. The sort is not stable, which does not matter: entries
        // of the same card are identical here, each with unlocked set to 1.
        std::sort(record.main.begin(), record.main.end(), [](const auto& a, const auto& b) { return a.card < b.card; });
        std::sort(record.sideboard.begin(), record.sideboard.end(), [](const auto& a, const auto& b) { return a.card < b.card; });
        std::copy_n(entry + 396, 5, record.landCounts.begin());
        // This must come before CheckStoredLands, which switches it off again when it drops the
        // stored counts; the other way round, dropped counts would still pass as a choice by hand.
        record.SetManualLands(true);
        CheckStoredLands(record);
        record.UpdateColourDistribution();
        record.UpdateSealedLandCounts();
        record.SetSavePoint();
        m_sealed.insert_or_assign(s, std::move(record));
    }
    // GenerateSealedPool looks its record up in m_sealed, so it can run only once the record is in
    // the map. The boosters' cards come back from the seeds in the options block.
    for (int32_t s = 0; s < OPTIONS_SEALED_SLOTS; ++s)
        if (m_sealed.count(s)) GenerateSealedPool(s);
}

void UserOptions::CheckStoredLands(DeckRecord& record)
{
    // A deck's cards and lands stay within the card limit: stored counts beyond it (up to 255 a
    // colour) would put a library of hundreds of lands into a duel. The choice is dropped and the
    // lands are worked out for the cards again.
    if (record.MainSize() + record.LandTotal() <= DECK_CARD_LIMIT) return;
    // The report quotes the stored land count, so it is made before the counts are cleared.
    ReportDeckFault((record.kind == DECK_KIND_SEALED ? "sealed slot " : "deck ") + std::to_string(record.uid) + " stores " +
                    std::to_string(record.LandTotal()) + " lands for " + std::to_string(record.MainSize()) +
                    " cards, above the limit of " + std::to_string(DECK_CARD_LIMIT) + ": they are worked out again");
    record.landCounts = {};
    record.SetManualLands(false);
    // The flag bit goes too, because it is the stored form of the choice: left set, the next save
    // and load would turn the manual lands on again.
    record.flags = static_cast<uint16_t>(record.flags & ~DECK_FLAG_MANUAL_LANDS);
}

// Brings the maps in line with the options block alone: deck summaries first, then the mask of
// sealed slots. A record already in the maps is kept; an owned one gets its stored flags and any
// missing unlocked cards.
void UserOptions::RebuildFromSummaries(const std::function<bool(int32_t pack)>& packInstalled)
{
    const std::function<bool(int32_t)> installed = packInstalled ? packInstalled : DefaultPackInstalled;
    const int32_t count = std::min<int32_t>(m_options[OptionsAt::OWNED_DECK_COUNT], OPTIONS_OWNED_DECKS);
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* summary = m_options.data() + 8 * static_cast<size_t>(k);
        const uint32_t deckUid = ReadU32(summary);
        const uint16_t summaryFlags = qv_Player_ReadU16(summary + 4);
        const uint8_t unlocked = summary[6];
        std::shared_ptr<const VOR::CDeckDefinition> definition = DeckRecord::FindDeckByUid(static_cast<int32_t>(deckUid));
        auto it = m_owned.find(deckUid);
        // An empty summary (uid 0 without a deck of that uid) names no deck: a count larger than
        // the summaries written must not make a phantom deck of it.
        if (it == m_owned.end() && deckUid == 0 && !definition) {
            ReportDeckFault("deck summary " + std::to_string(k) + " is empty (uid 0): skipped");
            continue;
        }
        if (it == m_owned.end()) {
            // UnlockDeck also fails for a definition that cannot be turned into a record. A bare
            // record with the uid and flags then takes its place, so the deck stays owned and is
            // written again at the next save.
            if (!definition || !UnlockDeck(definition.get(), (summaryFlags & DECK_FLAG_ALWAYS) != 0)) {
                DeckRecord bare(m_owner);
                bare.kind = DECK_KIND_CONSTRUCTED;
                bare.uid = static_cast<int32_t>(deckUid);
                m_owned.insert_or_assign(deckUid, std::move(bare));
            }
            it = m_owned.find(deckUid);
        }
        // The stored flags replace whatever UnlockDeck has just set on a new record.
        it->second.flags = summaryFlags;
        it->second.RebuildLockedGroups();
        if (!definition) continue;
        // The cards unlocked into the deck are its unlockable cards, in their order; the
        // definition's own cards come with the deck.
        const DeckCardList list(definition.get());
        size_t taken = 0;
        for (const DeckSourceCard& card : list.Cards()) {
            if (card.isDefault) continue;
            // Each unlockable card uses up one of the stored number, even if its pack is not
            // installed. With 3 unlocked and the second card's pack absent, the first and third
            // cards are unlocked and the fourth is not reached.
            if (taken++ >= unlocked) break;
            if (card.contentPack == 0 || installed(card.contentPack))
                UnlockCards(nullptr, static_cast<int32_t>(deckUid), card.index, card.unlockGroup, true, false);
        }
    }
    // Slots that already have a record are refused by UnlockSealedDeck, so their decks and booster
    // counts are not reset here.
    const uint64_t slots = U64(OptionsAt::SEALED_SLOTS);
    for (int32_t s = 0; s < OPTIONS_SEALED_SLOTS; ++s)
        if (slots >> s & 1u) UnlockSealedDeck(s);
}

// ---- unlocks ------------------------------------------------------------------------------------------

bool UserOptions::UnlockDeck(const VOR::CDeckDefinition* definition, bool alwaysAvailable)
{
    if (!definition) return false;
    const uint32_t deckUid = static_cast<uint32_t>(definition->GetUid());
    // A deck already owned is refused before anything changes, so its cards are kept and no award
    // is raised for it again.
    if (m_owned.count(deckUid)) return false;
    DeckRecord record(m_owner);
    if (!record.InitFromDefinition(*definition)) return false;
    if (alwaysAvailable) record.flags = static_cast<uint16_t>(record.flags | DECK_FLAG_ALWAYS);
    // The record must be in the map before the steps below: UnlockCardGroup finds it there by uid,
    // and the count of base decks includes it.
    m_owned.insert_or_assign(deckUid, std::move(record));
    // Decks that are always available are not news to the player, so they leave the just-unlocked
    // deck as it was. The field holds the low 16 bits of the uid.
    if (!definition->IsAlwaysAvailable()) qv_Player_WriteU16(m_options.data() + OptionsAt::JUST_DECK, static_cast<uint16_t>(deckUid));
    Award(DeckAward::DeckUnlocked, static_cast<int32_t>(deckUid), 0.0f);
    // Card groups gained before this deck was owned are applied to it now. Bit g stands for group
    // g, and bit 0 is not used.
    const uint32_t groups = U32(OptionsAt::CARD_GROUPS);
    for (int32_t g = 1; g <= 10; ++g)
        if (groups >> g & 1u) UnlockCardGroup(static_cast<int32_t>(deckUid), g, nullptr);
    int32_t baseDecks = 0;
    for (const auto& [u, r] : m_owned) {
        (void)r;
        std::shared_ptr<const VOR::CDeckDefinition> d = DeckRecord::FindDeckByUid(static_cast<int32_t>(u));
        if (d && d->GetContentPack() <= 0) ++baseDecks;
    }
    // The test is on the total, not on the deck just added: with ten base decks owned, unlocking a
    // deck of another pack counts ten again and raises the award once more. The hook has to accept
    // repeats.
    if (baseDecks == 10) Award(DeckAward::Achievement, 20, 0.0f);
    return true;
}

void UserOptions::UnlockAlwaysAvailableDecks()
{
    for (const std::shared_ptr<VOR::CDeckDefinition>& definition : VOR::CDeckTable::Instance().GetDecks()) {
        if (!definition->IsAlwaysAvailable()) continue;
        // Owned decks are refused inside, so this can run again on a record that has them.
        UnlockDeck(definition.get(), true);
        // The first such deck in table order becomes the current one if none is chosen; for the
        // later ones the field is already set.
        if (U32(OptionsAt::CURRENT_DECK) == OPTIONS_NO_DECK) SetU32(OptionsAt::CURRENT_DECK, static_cast<uint32_t>(definition->GetUid()));
    }
}

void UserOptions::RefreshDecks()
{
    for (auto& [u, record] : m_owned) {
        (void)u;
        record.RebuildLockedGroups();
    }
}

// The definition serves for its uid; the answer comes from the owned record's locked groups. A
// null definition, a bad group, a deck not owned and an empty group all give DECK_NO_CARD.
uint8_t UserOptions::GetFirstLockedCard(const VOR::CDeckDefinition* definition, int32_t group) const
{
    if (!definition || group < 0 || group >= DECK_LOCKED_GROUPS) return DECK_NO_CARD;
    auto it = m_owned.find(static_cast<uint32_t>(definition->GetUid()));
    if (it == m_owned.end()) return DECK_NO_CARD;
    const DeckCardVector& locked = it->second.lockedGroups[static_cast<size_t>(group)];
    return locked.empty() ? DECK_NO_CARD : locked.front().card;
}

// Unlocks the given card and then the following locked cards of the group while they bear the same
// name, so that copies of a card come together. Afterwards it records what the front end should
// show and raises the card awards. True means that at least one card was unlocked.
bool UserOptions::UnlockCards(DeckRecord* given, int32_t deckUid, uint8_t card, int32_t group, bool quiet, bool toSideboard)
{
    std::shared_ptr<const VOR::CDeckDefinition> definition = DeckRecord::FindDeckByUid(deckUid);
    if (!definition) return false;
    auto owned = m_owned.find(static_cast<uint32_t>(definition->GetUid()));
    // An owned record takes precedence over the one passed in, which serves for a deck that is not
    // in the map.
    DeckRecord* record = owned != m_owned.end() ? &owned->second : given;
    if (!record) return false;
    m_justUnlocked = {};
    const DeckCardList list(definition.get());
    std::wstring firstName;
    list.GetName(card, firstName);
    const uint8_t firstCard = card;
    int32_t count = 0;
    std::wstring name;
    // A start card of DECK_NO_CARD skips the loop, but the just-unlocked fields and the award
    // progress below are still brought up to date.
    while (card != DECK_NO_CARD && list.GetName(card, name) && name == firstName) {
        bool side = false;
        if (!record->UnlockCard(group, card, toSideboard, &side)) break;
        // A deck with flag 0x02 set does not count its cards as unlocked, except those of group 2,
        // which are marked in any deck.
        if (!((record->flags & 0x02) && group != 2)) record->MarkUnlocked(card);
        ++count;
        m_justUnlocked = {1, static_cast<uint8_t>(side ? 1 : 0)};
        // GetFirstLockedCard searches owned decks, so a record passed in from outside gets one
        // card per call. In an owned deck the next locked card is tried, and the name test above
        // decides whether it belongs to the same set of copies.
        card = owned != m_owned.end() ? GetFirstLockedCard(definition.get(), group) : DECK_NO_CARD;
    }
    uint8_t* o = m_options.data();
    // Quiet unlocks and cards of group 2 are not announced: deck, index and count are zeroed.
    // Otherwise, two copies starting at card 4 leave index 4 and count 2.
    if (quiet || group == 2) {
        WriteU32(o + OptionsAt::JUST_CARD_DECK, 0);
        o[OptionsAt::JUST_CARD_MARKER] = 1;
        o[OptionsAt::JUST_CARD_INDEX] = 0;
        o[OptionsAt::JUST_CARD_COUNT] = 0;
    } else {
        WriteU32(o + OptionsAt::JUST_CARD_DECK, static_cast<uint32_t>(deckUid));
        o[OptionsAt::JUST_CARD_MARKER] = 1;
        o[OptionsAt::JUST_CARD_INDEX] = firstCard;
        o[OptionsAt::JUST_CARD_COUNT] = static_cast<uint8_t>(std::min(count, 255));
    }
    // This looks at the one deck's total, whereas the sum below runs over all owned decks. A quiet
    // unlock does not raise it.
    if (record->unlockedCount >= 30 && !quiet) Award(DeckAward::Achievement, 6, 0.0f);
    int32_t sum = 0;
    for (const auto& [u, r] : m_owned) {
        (void)u;
        sum += r.unlockedCount;
        if (sum >= 50) Award(DeckAward::Achievement, 15, 0.0f);
    }
    // Below the goal the share is reported, for instance 20 cards as 0.4; from 50 on the loop has
    // raised the achievement itself.
    if (sum < 50) Award(DeckAward::Progress, 15, static_cast<float>(sum) / 50.0f);
    return m_justUnlocked[0] != 0;
}

bool UserOptions::UnlockCardGroup(int32_t deckUid, int32_t group, DeckRecord* given)
{
    std::shared_ptr<const VOR::CDeckDefinition> definition = DeckRecord::FindDeckByUid(deckUid);
    if (!definition) return false;
    DeckRecord* record = FindDeckExtra(static_cast<uint32_t>(deckUid));
    if (!record) record = given;
    if (!record) return false;
    uint8_t card = DECK_NO_CARD;
    const DeckCardList list(definition.get());
    for (const DeckSourceCard& c : list.Cards()) {
        // Groups are counted from 1 and unlock ids from 0, so group 3 looks for id 2 among the
        // cards of unlock group 2.
        if (c.unlockGroup == 2 && c.unlockId + 1 == group) {
            card = c.index;
            break;
        }
    }
    // Passing a record sends the card to the sideboard, even when the owned record is the one
    // used. If no card matched, DECK_NO_CARD goes in and the result is false.
    return UnlockCards(record, deckUid, card, 2, false, given != nullptr);
}

bool UserOptions::UnlockNextCard()
{
    const int32_t deckUid = static_cast<int32_t>(U32(OptionsAt::CURRENT_DECK));
    std::shared_ptr<const VOR::CDeckDefinition> definition = DeckRecord::FindDeckByUid(deckUid);
    // With no current deck found the definition is null, which gives DECK_NO_CARD and so false
    // here.
    const uint8_t card = GetFirstLockedCard(definition.get(), 0);
    if (card == DECK_NO_CARD) return false;
    return UnlockCards(nullptr, deckUid, card, 0, false, false);
}

bool UserOptions::UnlockNextCardQuiet()
{
    const bool unlocked = UnlockNextCard();
    // The announcement is wiped afterwards instead of asking UnlockCards to be quiet, so the
    // achievement for 30 cards can still be raised.
    WriteU32(m_options.data() + OptionsAt::JUST_CARD_DECK, 0);
    m_options[OptionsAt::JUST_CARD_MARKER] = 1;
    m_options[OptionsAt::JUST_CARD_COUNT] = 0;
    return unlocked;
}

// ---- sealed slots ---------------------------------------------------------------------------------------

bool UserOptions::IsSealedSlotUnlocked(int32_t slot) const
{
    // The range is tested first because shifting a 64-bit value by a negative number or by 64 and
    // more is undefined. The answer comes from the stored mask, not from the map of records.
    return slot >= 0 && slot < OPTIONS_SEALED_SLOTS && (U64(OptionsAt::SEALED_SLOTS) >> slot & 1u) != 0;
}

bool UserOptions::UnlockSealedDeck(int32_t slot)
{
    qv_DebugPrintf("__________________ UserOptions::UnlockSealedDeck... %i", slot);
    // A slot that has a record is refused, so a second call cannot replace the deck or give the
    // starting boosters again.
    if (slot < 0 || slot >= OPTIONS_SEALED_SLOTS || m_sealed.count(slot)) return false;
    qv_DebugPrintf("__________________ UserOptions::UnlockSealedDeck has gone through!!!");
    SetU64(OptionsAt::SEALED_SLOTS, U64(OptionsAt::SEALED_SLOTS) | uint64_t{1} << slot);
    DeckRecord record(m_owner);
    record.InitSealed(slot);
    // The record goes into the map before the two calls below, since both find it there by slot.
    m_sealed.insert_or_assign(slot, std::move(record));
    AddSealedBoosters(slot, 6);
    // The result is not used: without a usable pool the slot still opens, its boosters have no
    // cards, and the fault is reported.
    GenerateSealedPool(slot);
    // The deck box takes the low byte of the persona chosen at the moment of unlocking; a later
    // change of persona does not reach it from here.
    m_sealed.at(slot).deckBox = static_cast<uint8_t>(U32(OptionsAt::PERSONA));
    return true;
}

// Sorting the pool needs a look-up of every card, so the lists are kept between slots. The
// reference returned is to the kept lists and changes with the next rebuild.
const std::array<std::vector<uint8_t>, 4>& UserOptions::sealedPoolRarities(const std::shared_ptr<const VOR::CDeckDefinition>& pool)
{
    PoolRarities& kept = m_poolRarities;
    // Weak pointers let the kept lists notice reloaded data without holding the old data in
    // memory. A pool that is gone locks to null and does not match, and one expired card is enough
    // for a rebuild.
    bool current = kept.pool.lock() == pool;
    for (size_t i = 0; current && i < kept.specs.size(); ++i) current = !kept.specs[i].expired();
    if (current) return kept.lists;
    // Everything is emptied before the rebuild; the loop below appends, so old cards would
    // otherwise stay in the lists.
    kept = {};
    kept.pool = pool;
    const DeckCardList poolCards(pool.get());
    for (const DeckSourceCard& card : poolCards.Cards()) {
        std::shared_ptr<const VOR::CCardSpec> spec = DeckRecord::FindCard(card.name);
        if (!spec) continue;
        kept.specs.push_back(spec);
        const int32_t rarity = spec->GetRarity();
        // Rarity 4 goes to the fourth list. A card of another value, such as 3, or one without a
        // card spec, is in no list and cannot be drawn.
        if (rarity >= 0 && rarity <= 2) kept.lists[static_cast<size_t>(rarity)].push_back(card.index);
        else if (rarity == 4) kept.lists[3].push_back(card.index);
    }
    return kept.lists;
}

bool UserOptions::GenerateSealedPool(int32_t slot)
{
    DeckRecord* record = FindDeck(slot);
    if (!record) return false;
    std::shared_ptr<const VOR::CDeckDefinition> pool = DeckRecord::FindSealedPoolDefinition();
    if (!pool) {
        ReportPoolFault("no sealed pool definition", slot);
        return false;
    }
    const std::array<std::vector<uint8_t>, 4>& lists = sealedPoolRarities(pool);
    // Each booster takes 10 different commons, 3 uncommons and one rare or mythic; fewer
    // different cards would make the draw below look for a free position for ever. A pool
    // without mythics (or without rares) gives the last card from the other list.
    static constexpr std::array<size_t, 2> kNeeded = {10, 3};
    static const char* const kRarity[2] = {"common", "uncommon"};
    for (size_t r = 0; r < 2; ++r) {
        if (lists[r].size() < kNeeded[r]) {
            ReportPoolFault(std::string("sealed pool has ") + std::to_string(lists[r].size()) + " " + kRarity[r] + " cards, " +
                                std::to_string(kNeeded[r]) + " needed",
                            slot);
            return false;
        }
    }
    if (lists[2].empty() && lists[3].empty()) {
        ReportPoolFault("sealed pool has no rare or mythic card, 1 needed", slot);
        return false;
    }
    PoolGenerator generator;
    // Each call starts again from the seed, so a slot gets the same boosters whenever they are
    // made. This holds as long as the number and order of draws and the order of the pool's cards
    // stay the same; changing either changes the boosters of existing profiles. State 1 replaces a
    // seed of 0.
    generator.state = Seed(slot) == 0 ? 1u : Seed(slot);
    // The groups of a booster: 10 commons, 3 uncommons, then one rare (7 in 8) or mythic. A
    // position is drawn again while it was drawn before in the same group; the positions drawn
    // are marked in a 256-bit set (a list holds at most 256 cards, the indices being bytes).
    struct Group {
        int32_t first, count;
    };
    // First position and number of cards: 0-9, 10-12 and 13, together 14 cards, which
    // DECK_BOOSTER_CARDS must have room for.
    static constexpr Group kGroups[3] = {{0, 10}, {10, 3}, {13, 1}};
    for (int32_t b = 0; b < DECK_BOOSTERS; ++b) {
        DeckCardVector& booster = record->boosters[static_cast<size_t>(b)];
        booster.resize(DECK_BOOSTER_CARDS);
        DeckCardEntryRef* out = booster.data();
        for (size_t g = 0; g < 3; ++g) {
            const std::vector<uint8_t>* list = g == 0 ? &lists[0] : g == 1 ? &lists[1]
                                                                           : nullptr;
            if (!list) {
                // Scales the draw to 0-7. Draws up to 28671 give at most 6 and pick the rares;
                // from 28672 on the result is 7 and picks the mythics.
                list = ((generator.Next() * 8u) >> 15) < 7 ? &lists[2] : &lists[3];
                // The check before the loop makes sure that one of the two lists has cards, so the
                // other one is usable here.
                if (list->empty()) list = list == &lists[2] ? &lists[3] : &lists[2];
            }
            const uint8_t* cards = list->data();
            const uint32_t m = static_cast<uint32_t>(list->size());
            // The marks start afresh for each group, so a card may come again in another booster
            // but not twice within one group.
            uint64_t drawn[4] = {0, 0, 0, 0};
            for (int32_t k = kGroups[g].first; k < kGroups[g].first + kGroups[g].count; ++k) {
                uint32_t position = 0;
                // A list of one card gives position 0 without using up a draw. This can happen in
                // the last group alone, as the others need 10 and 3 cards.
                if (m != 1) {
                    // Maps a draw to 0 to m - 1: with 60 cards, a draw of 16384 gives position 30.
                    // At most 256 x 32767 is formed, which fits in 32 bits.
                    do position = (m * generator.Next()) >> 15;
                    while (drawn[position >> 6] >> (position & 63u) & 1u);
                }
                drawn[position >> 6] |= uint64_t{1} << (position & 63u);
                out[k] = {cards[position], 0};
            }
        }
    }
    return true;
}

bool UserOptions::OpenNextBooster(int32_t slot)
{
    DeckRecord* record = FindDeck(slot);
    if (!record) return false;
    const int32_t i = record->OpenedBoosters();
    // The number of opened boosters is also the index of the next one. With none left nothing is
    // added and the result is still true; false means that the slot has no record.
    if (i < DECK_BOOSTERS)
        for (const DeckCardEntryRef& e : record->boosters[static_cast<size_t>(i)]) record->sideboard.push_back({e.card, 0});
    return true;
}

bool UserOptions::AddSealedBoosters(int32_t slot, int32_t count)
{
    DeckRecord* record = FindDeck(slot);
    if (!record) return false;
    record->boosterCount = static_cast<uint8_t>(record->boosterCount + count);
    // This follows the change of the count, so that the stored booster number is worked out from
    // the new state.
    m_options[OptionsAt::LAST_BOOSTER] = GetLastOpenedBooster(slot);
    return true;
}

uint8_t UserOptions::GetLastOpenedBooster(int32_t slot) const
{
    auto it = m_sealed.find(slot);
    if (it == m_sealed.end()) return 0;
    // The index is one less than the number opened: 6 opened gives 5. With none opened the byte
    // becomes 255, while a slot without a record gives 0.
    return static_cast<uint8_t>(it->second.OpenedBoosters() - 1);
}

bool UserOptions::RecordSealedWin(int32_t slot, int32_t match, bool addBooster)
{
    DeckRecord* record = FindDeck(slot);
    // The eight matches are bits of one byte, match 3 being 0x08. A match already won is refused
    // here, before the booster is added, so a win earns its booster once.
    if (!record || match < 0 || match > 7 || (record->matchesWon >> match & 1u)) return false;
    if (addBooster) AddSealedBoosters(slot, 1);
    record->matchesWon = static_cast<uint8_t>(record->matchesWon | 1u << match);
    return true;
}

bool UserOptions::IsSealedMatchWon(int32_t slot, int32_t match) const
{
    auto it = m_sealed.find(slot);
    return it != m_sealed.end() && match >= 0 && match <= 7 && (it->second.matchesWon >> match & 1u) != 0;
}

// ---- look-ups ----------------------------------------------------------------------------------------------

DeckRecord* UserOptions::FindDeck(int32_t slot)
{
    auto it = m_sealed.find(slot);
    // The pointer leads into the map. Adding other slots leaves it valid, as map entries do not
    // move; it ends with its entry.
    return it == m_sealed.end() ? nullptr : &it->second;
}

DeckRecord* UserOptions::FindDeckExtra(uint32_t deckUid)
{
    auto it = m_owned.find(deckUid);
    // As with sealed records, adding decks keeps the pointer valid, but ReadDeckTables empties
    // this map, so a pointer must not be held across a restore.
    return it == m_owned.end() ? nullptr : &it->second;
}

DeckRecord* UserOptions::FindOwnedDeckFor(const VOR::CDeckDefinition* definition)
{
    return definition ? FindDeckExtra(static_cast<uint32_t>(definition->GetUid())) : nullptr;
}

void UserOptions::ImportDeck(const DeckRecord& record)
{
    if (record.kind == DECK_KIND_SEALED) {
        // A sealed record with a slot outside 0-39 is dropped without a report. The mask of
        // unlocked slots is not changed by an import.
        if (record.uid >= 0 && record.uid < OPTIONS_SEALED_SLOTS) m_sealed.insert_or_assign(record.uid, record);
        return;
    }
    // Records of any other kind go by uid, and one already owned under that uid is overwritten.
    m_owned.insert_or_assign(static_cast<uint32_t>(record.uid), record);
}

bool UserOptions::IsDeckOwned(uint32_t deckUid) const { return m_owned.count(deckUid) != 0; }

bool UserOptions::IsDeckFlagged(uint32_t deckUid) const
{
    auto it = m_owned.find(deckUid);
    return it != m_owned.end() && (it->second.flags & 0x01) != 0;
}

bool UserOptions::HasWonWithAllPackDecks(int32_t pack) const
{
    if (m_owned.empty()) return false;
    int32_t n = 0;
    for (const auto& [u, record] : m_owned) {
        (void)u;
        if (record.contentPack != pack) continue;
        // A single deck of the pack without a win settles the answer; decks of other packs were
        // passed over above.
        if (!(record.flags & DECK_FLAG_WON)) return false;
        ++n;
    }
    // The wins must also cover the whole pack: four won decks of pack 1 are not enough, as five
    // are needed.
    const int32_t needed = pack == 0 ? 10 : pack == 1 ? 5
                                        : pack == 2   ? 8
                                                      : 23;
    return n == needed;
}
