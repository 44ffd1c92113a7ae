/*
 * Keeps an editable deck as lists of one-byte card indexes and turns them back into names and card
 * data when something has to be counted. A DeckCardList built from the source definition gives the
 * indexes their meaning, and the resolvers supply definitions and card data. Cards wait in the
 * locked groups until UnlockCard moves them to the main deck or the sideboard, where MarkUnlocked
 * then flags them. Land counts are either the player's own or computed again from the main cards
 * when the card limit or the sealed total is asked for. The save point holds a second copy of
 * lists and lands for comparing and going back.
 */
#include "game/player/DeckRecord.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"

#include "engine/data/TextTable.h"

#include <algorithm>
#include <mutex>

namespace {

// Replacements for the default lookups, shared by the whole process. The lock covers the function
// objects, not the calls made through them.
struct Resolvers {
    std::mutex lock;
    DeckRecord::Resolver byUid;
    DeckRecord::PoolResolver pool;
    DeckRecord::CardResolver cards;
};

// Built on first use, so a resolver can be set during static initialisation whatever order the
// source files start in.
Resolvers& TheResolvers()
{
    static Resolvers r;
    return r;
}

// A sorted copy without the unlocked flags: two lists compare equal when they hold the same
// indexes the same number of times.
std::vector<uint8_t> SortedCards(const DeckCardVector& list)
{
    std::vector<uint8_t> cards;
    cards.reserve(list.size());
    for (const DeckCardEntryRef& e : list) cards.push_back(e.card);
    std::sort(cards.begin(), cards.end());
    return cards;
}

bool HasIndex(const DeckCardVector& list, uint8_t index)
{
    return std::any_of(list.begin(), list.end(), [index](const DeckCardEntryRef& e) { return e.card == index; });
}

// Colours in land order (white, blue, black, red, green) of a card, 0x20 for no colour.
uint32_t LandColourMask(const VOR::CCardSpec& spec)
{
    VOR::CColour colour = spec.GetCharacteristics().GetColour();
    if (colour.IsColourless()) {
        // A colour left unset by the card file follows from the mana cost.
        VOR::CColour fromCost;
        fromCost.SetFromManaCost(spec.GetCharacteristics().GetManaCost());
        colour = fromCost;
    }
    // Bit c stands for the colour COLOUR_WHITE + c, so the five colour constants must be
    // consecutive. A white and black card gives 1 | 4 = 5. A card still without a colour gives
    // 0x20, bit 5, which UpdateColourDistribution counts in its sixth place.
    uint32_t mask = 0;
    for (int32_t c = 0; c < 5; ++c)
        if (colour.HasColour(VOR::COLOUR_WHITE + c)) mask |= 1u << c;
    return mask ? mask : 0x20u;
}

bool HasCardType(const VOR::CCardSpec& spec, int32_t type)
{
    const VOR::CCardType* types = spec.GetCharacteristics().GetCardType();
    return types && types->HasType(type);
}

} // namespace

// ---- the card list of a definition ----------------------------------------------------------------

DeckCardList::DeckCardList(const VOR::CDeckDefinition* definition)
{
    // A null definition gives an empty list, on which Find returns null for every index.
    if (!definition) return;
    auto add = [this](DeckSourceCard card) {
        if (m_cards.size() >= DECK_NO_CARD) return; // index 255 means "no card"
        // The index is the position at the time of adding; the value passed in that field is
        // overwritten.
        card.index = static_cast<uint8_t>(m_cards.size());
        m_cards.push_back(std::move(card));
    };
    // Records store nothing but these positions. The definition's own cards come first and the
    // unlockable ones after them; another order would make existing records point at other cards.
    for (const auto& [number, entry] : definition->GetMainCards())
        add({DECK_NO_CARD, number, entry.name, 0, -1, definition->GetContentPack() < 0 ? 0 : definition->GetContentPack(), true});
    for (const VOR::DeckUnlockEntry& entry : definition->GetUnlockableCards()) {
        // The unlock file's game mode names the unlock group; promo groups (2) count by order.
        add({DECK_NO_CARD, entry.number, entry.name, entry.gameMode, entry.gameMode == 2 ? entry.unlockOrder - 1 : -1,
             entry.contentPack < 0 ? 0 : entry.contentPack, false});
    }
}

// Null for DECK_NO_CARD too: the list stops at 255 cards, so its highest index is 254.
const DeckSourceCard* DeckCardList::Find(uint8_t index) const { return index < m_cards.size() ? &m_cards[index] : nullptr; }

// Leaves name as it was on failure, so a caller that reuses one string has to test the result.
bool DeckCardList::GetName(uint8_t index, std::wstring& name) const
{
    const DeckSourceCard* card = Find(index);
    if (!card) return false;
    name = card->name;
    return true;
}

// ---- resolvers ------------------------------------------------------------------------------------

void DeckRecord::SetDeckResolver(Resolver byUid, PoolResolver pool)
{
    std::lock_guard<std::mutex> guard(TheResolvers().lock);
    TheResolvers().byUid = std::move(byUid);
    TheResolvers().pool = std::move(pool);
}

void DeckRecord::SetCardResolver(CardResolver cards)
{
    std::lock_guard<std::mutex> guard(TheResolvers().lock);
    TheResolvers().cards = std::move(cards);
}

std::shared_ptr<const VOR::CDeckDefinition> DeckRecord::FindDeckByUid(int32_t uid)
{
    // The function is copied under the lock and called after its release. A resolver that itself
    // sets or looks up a resolver would otherwise block on the same non-recursive mutex.
    Resolver byUid;
    {
        std::lock_guard<std::mutex> guard(TheResolvers().lock);
        byUid = TheResolvers().byUid;
    }
    // A resolver that is set has the last word: its null is returned as it is, without trying the
    // deck table.
    if (byUid) return byUid(uid);
    return VOR::CDeckTable::Instance().FindDeckByUid(uid);
}

std::shared_ptr<const VOR::CDeckDefinition> DeckRecord::FindSealedPoolDefinition()
{
    PoolResolver pool;
    {
        std::lock_guard<std::mutex> guard(TheResolvers().lock);
        pool = TheResolvers().pool;
    }
    if (pool) return pool();
    return VOR::CDeckTable::Instance().FindDeck(SEALED_POOL_DECK);
}

std::shared_ptr<const VOR::CCardSpec> DeckRecord::FindCard(const std::wstring& name)
{
    CardResolver cards;
    {
        std::lock_guard<std::mutex> guard(TheResolvers().lock);
        cards = TheResolvers().cards;
    }
    if (cards) return cards(name);
    // Without a loader instance the card counts as not found, and the counting methods pass over
    // it.
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    return loader ? loader->GetCard(name, VOR::CARD_LOAD_FULL) : nullptr;
}

// ---- construction -----------------------------------------------------------------------------------

DeckRecord::DeckRecord(Player* owner_) : owner(owner_) { SetName(qv_TextTable_Find(L"UI_DEFAULT_DECK_NAME")); }

void DeckRecord::SetName(const std::wstring& text)
{
    // Clearing first removes the tail of a longer old name and provides the terminating zero. At
    // most 63 units are copied, so a text of 70 is cut to 63 and the last place stays 0.
    name.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), DECK_NAME_UNITS - 1), name.begin());
}

// Built field by field, so a new member reaches the copy only if it is added here. Strength,
// opponent index and background keep their defaults, and of the locked groups just the first is
// carried over.
DeckRecord DeckRecord::CopyForProfile() const
{
    DeckRecord copy(owner);
    copy.uid = uid;
    copy.flags = flags;
    copy.contentPack = contentPack;
    copy.main = main;
    copy.savedMain = savedMain;
    copy.landCounts = landCounts;
    copy.savedLandCounts = savedLandCounts;
    copy.manualLands = manualLands;
    copy.savedManualLands = savedManualLands;
    copy.sideboard = sideboard;
    copy.savedSideboard = savedSideboard;
    copy.unlockedCount = unlockedCount;
    copy.lockedGroups[0] = lockedGroups[0];
    copy.boosterCount = boosterCount;
    copy.matchesWon = matchesWon;
    copy.deckBox = deckBox;
    copy.name = name;
    copy.boosters = boosters;
    copy.kind = DECK_KIND_COPY;
    copy.UpdateColourDistribution();
    copy.UpdateSealedLandCounts();
    return copy;
}

// Expects a newly built record: the default cards are appended to main, and neither main nor the
// sideboard is cleared.
bool DeckRecord::InitFromDefinition(const VOR::CDeckDefinition& definition)
{
    uid = definition.GetUid();
    kind = DECK_KIND_CONSTRUCTED;
    flags = 0;
    contentPack = static_cast<uint16_t>(std::max(0, definition.GetContentPack()));
    unlockedCount = 0;
    const DeckCardList list(&definition);
    // Default cards start with unlocked = 1. With 0, DropLockedEntries, called by
    // RebuildLockedGroups, would throw them out again.
    for (const DeckSourceCard& card : list.Cards())
        if (card.isDefault) main.push_back({card.index, 1});
    // Comes after main is filled, since it locks what is in neither list, and after uid is set,
    // since it looks the definition up by uid instead of using the argument.
    RebuildLockedGroups();
    return true;
}

// The slot number serves as uid, which is why Source() goes by kind and does not look it up.
// Manual lands from the start keep UpdateSealedLandCounts and IsOverCardLimit from computing the
// counts.
void DeckRecord::InitSealed(int32_t slot)
{
    uid = slot;
    kind = DECK_KIND_SEALED;
    manualLands = 1;
    flags = DECK_FLAG_MANUAL_LANDS;
    boosterCount = 0;
    for (DeckCardVector& b : boosters) b.clear();
}

std::shared_ptr<const VOR::CDeckDefinition> DeckRecord::Source() const
{
    return kind == DECK_KIND_SEALED ? FindSealedPoolDefinition() : FindDeckByUid(uid);
}

// ---- moves -----------------------------------------------------------------------------------------

bool DeckRecord::MoveCard(uint8_t index, DeckCardVector& from, DeckCardVector& to)
{
    auto it = std::find_if(from.begin(), from.end(), [index](const DeckCardEntryRef& e) { return e.card == index; });
    if (it == from.end()) return false;
    // Copied before the erase, which invalidates the iterator. The unlocked flag travels with the
    // card.
    const DeckCardEntryRef entry = *it;
    from.erase(it);
    to.push_back(entry);
    return true;
}

// Flags the first match, main before sideboard. The locked groups are not searched, so UnlockCard
// has to move the card first.
void DeckRecord::MarkUnlocked(uint8_t index)
{
    for (DeckCardVector* list : {&main, &sideboard}) {
        for (DeckCardEntryRef& e : *list) {
            if (e.card == index) {
                e.unlocked = 1;
                return;
            }
        }
    }
}

// Empties main into the sideboard, then fetches the default cards back in definition order.
// Unlocked extras end up in the sideboard, and a default card the record does not hold is passed
// over. Without a definition nothing moves.
bool DeckRecord::ResetToDefault()
{
    std::shared_ptr<const VOR::CDeckDefinition> definition = FindDeckByUid(uid);
    if (!definition) return false;
    while (!main.empty()) MoveCard(main.front().card, main, sideboard);
    const DeckCardList list(definition.get());
    for (const DeckSourceCard& card : list.Cards())
        if (card.isDefault) MoveCard(card.index, sideboard, main);
    return true;
}

bool DeckRecord::UnlockCard(int32_t group, uint8_t index, bool toSideboard, bool* wentToSideboard)
{
    if (group < 0 || group >= DECK_LOCKED_GROUPS) return false;
    DeckCardVector& locked = lockedGroups[static_cast<size_t>(group)];
    auto it = std::find_if(locked.begin(), locked.end(), [index](const DeckCardEntryRef& e) { return e.card == index; });
    if (it == locked.end()) return false;
    // The entry still has unlocked = 0 after the move. Until MarkUnlocked sets it, a call to
    // RebuildLockedGroups would take the card out of the deck again.
    const DeckCardEntryRef entry = *it;
    // toSideboard is tested first, so the limit check, with the land computation it may start,
    // runs only for a card meant for main. The check sees the deck without the new card: at a
    // total of 99 the card goes to main, at 100 to the sideboard.
    const bool side = toSideboard || IsOverCardLimit();
    (side ? sideboard : main).push_back(entry);
    locked.erase(std::find(locked.begin(), locked.end(), entry));
    ++unlockedCount;
    if (wentToSideboard) *wentToSideboard = side;
    return true;
}

void DeckRecord::RebuildLockedGroups()
{
    for (DeckCardVector& g : lockedGroups) g.clear();
    // Has to run before the search below: an entry dropped here is then found in neither list and
    // returns to its locked group.
    DropLockedEntries();
    std::shared_ptr<const VOR::CDeckDefinition> definition = FindDeckByUid(uid);
    // The groups are empty by now, so a missing definition leaves the record without locked cards.
    if (!definition) return;
    const DeckCardList list(definition.get());
    for (const DeckSourceCard& card : list.Cards()) {
        if (HasIndex(main, card.index) || HasIndex(sideboard, card.index)) continue;
        // Only groups 0 to 2 have a list; a card of another group stays out of the deck.
        if (card.unlockGroup < 0 || card.unlockGroup >= DECK_LOCKED_GROUPS) continue;
        lockedGroups[static_cast<size_t>(card.unlockGroup)].push_back({card.index, 0});
    }
}

// When an entry is still locked, removing it also puts the deck back to its default split and
// gives up the player's arrangement. The early return keeps that arrangement when there is nothing
// to drop.
void DeckRecord::DropLockedEntries()
{
    auto locked = [](const DeckCardEntryRef& e) { return e.unlocked == 0; };
    if (std::none_of(main.begin(), main.end(), locked) && std::none_of(sideboard.begin(), sideboard.end(), locked)) return;
    std::erase_if(main, locked);
    std::erase_if(sideboard, locked);
    ResetToDefault();
}

// ---- save point ------------------------------------------------------------------------------------

void DeckRecord::SetSavePoint()
{
    // The save point covers the two lists and the lands. Locked groups, boosters and the name are
    // outside it, so restoring does not undo changes to them.
    savedMain = main;
    savedSideboard = sideboard;
    savedManualLands = manualLands;
    savedLandCounts = landCounts;
}

void DeckRecord::RestoreSavePoint()
{
    main = savedMain;
    sideboard = savedSideboard;
    manualLands = savedManualLands;
    landCounts = savedLandCounts;
}

bool DeckRecord::HasChangedSinceSavePoint() const
{
    if (manualLands != savedManualLands || landCounts != savedLandCounts) return true;
    if (main.size() != savedMain.size() || sideboard.size() != savedSideboard.size()) return true;
    // Compared sorted, because a card moved out and back lands at the end of its list: 3, 5, 8 and
    // 3, 8, 5 count as unchanged.
    return SortedCards(main) != SortedCards(savedMain) || SortedCards(sideboard) != SortedCards(savedSideboard);
}

// ---- counts -----------------------------------------------------------------------------------------

namespace {

// Calls visit once for each main entry whose name and card data are found, so copies of a card
// count separately. The card list is built anew on each call.
template <typename Visit>
void ForEachMainSpec(const DeckRecord& record, Visit visit)
{
    std::shared_ptr<const VOR::CDeckDefinition> definition = record.Source();
    if (!definition) return;
    const DeckCardList list(definition.get());
    std::wstring cardName;
    for (const DeckCardEntryRef& e : record.main) {
        if (!list.GetName(e.card, cardName)) continue;
        std::shared_ptr<const VOR::CCardSpec> spec = DeckRecord::FindCard(cardName);
        if (spec) visit(*spec);
    }
}

} // namespace

int32_t DeckRecord::CountNonCreatureSpells() const
{
    int32_t n = 0;
    ForEachMainSpec(*this, [&n](const VOR::CCardSpec& spec) {
        if (!HasCardType(spec, VOR::CARD_TYPE_CREATURE) && !HasCardType(spec, VOR::CARD_TYPE_LAND)) ++n;
    });
    return n;
}

std::array<int32_t, 2> DeckRecord::CountCreatures() const
{
    std::array<int32_t, 2> n = {};
    // A land that is also a creature counts as a creature. The two numbers add up to the main
    // cards whose data was found.
    ForEachMainSpec(*this, [&n](const VOR::CCardSpec& spec) { ++n[HasCardType(spec, VOR::CARD_TYPE_CREATURE) ? 0 : 1]; });
    return n;
}

std::array<int32_t, 7> DeckRecord::ManaCurve() const
{
    std::array<int32_t, 7> curve = {};
    ForEachMainSpec(*this, [&curve](const VOR::CCardSpec& spec) {
        // The last place gathers everything from 6 up: a cost of 8 is counted at 6. Lands are not
        // left out of the curve.
        const int32_t cost = std::clamp(spec.GetCharacteristics().GetManaCost().GetConvertedTotal(), 0, 6);
        ++curve[static_cast<size_t>(cost)];
    });
    return curve;
}

bool DeckRecord::IsMythic(uint8_t index) const
{
    // The index is read as a position in the sealed pool, whatever the record's own kind.
    std::shared_ptr<const VOR::CDeckDefinition> pool = FindSealedPoolDefinition();
    if (!pool) return false;
    std::wstring cardName;
    if (!DeckCardList(pool.get()).GetName(index, cardName)) return false;
    std::shared_ptr<const VOR::CCardSpec> spec = FindCard(cardName);
    return spec && spec->GetRarity() == 4;
}

void DeckRecord::UpdateColourDistribution()
{
    if (kind != DECK_KIND_SEALED) return;
    colourCounts.fill(0);
    ForEachMainSpec(*this, [this](const VOR::CCardSpec& spec) {
        // A card of two colours adds to both counts, so their sum can exceed the number of main
        // cards.
        const uint32_t mask = LandColourMask(spec);
        for (size_t c = 0; c < 6; ++c)
            if (mask >> c & 1u) ++colourCounts[c];
    });
}

std::vector<int32_t> DeckRecord::RareArtIds() const
{
    // One id for each booster entry of rarity 2 or 4, in booster order and with repeats kept.
    // ChooseBackground relies on the order, as it takes the first that fits.
    std::vector<int32_t> ids;
    std::shared_ptr<const VOR::CDeckDefinition> pool = FindSealedPoolDefinition();
    if (!pool) return ids;
    const DeckCardList list(pool.get());
    std::wstring cardName;
    for (const DeckCardVector& booster : boosters) {
        for (const DeckCardEntryRef& e : booster) {
            if (!list.GetName(e.card, cardName)) continue;
            std::shared_ptr<const VOR::CCardSpec> spec = FindCard(cardName);
            if (!spec || (spec->GetRarity() != 2 && spec->GetRarity() != 4)) continue;
            ids.push_back(static_cast<int32_t>(std::wcstol(spec->GetArtId().c_str(), nullptr, 10)));
        }
    }
    return ids;
}

bool DeckRecord::ComputeAutomaticLands(const VOR::CDeckDefinition& source, int32_t deckSize)
{
    // Works on a copy, since the source definition is shared and must not gain this record's
    // cards. If the copy fails, the counts and the manual setting stay as they were.
    std::shared_ptr<VOR::CDeckDefinition> copy = VOR::CDeckDefinition::Copy(source);
    if (!copy) return false;
    const DeckCardList list(&source);
    std::wstring cardName;
    for (const DeckCardEntryRef& e : main)
        if (list.GetName(e.card, cardName)) copy->AddCardName(e.card, cardName);
    copy->SetLandsComputedWithoutManager(true);
    std::array<int32_t, 5> counts = {};
    copy->ComputeLandCounts(nullptr, counts, deckSize);
    // Clamped before narrowing: a count of 300 would otherwise become 44 in a uint8_t.
    for (size_t c = 0; c < 5; ++c) landCounts[c] = static_cast<uint8_t>(std::clamp(counts[c], 0, 255));
    SetManualLands(false);
    return true;
}

void DeckRecord::UpdateSealedLandCounts()
{
    if (kind != DECK_KIND_SEALED) return;
    if (!manualLands) {
        std::shared_ptr<const VOR::CDeckDefinition> pool = FindSealedPoolDefinition();
        if (!pool) return;
        ComputeAutomaticLands(*pool, DECK_SEALED_SIZE);
    }
    // Capped at 255 to fit its byte. Manual counts go in as they stand.
    totalCards = static_cast<uint8_t>(std::min(255, MainSize() + LandTotal()));
}

// More than a question: with automatic lands it computes and stores landCounts first. A missing
// source answers true, which makes UnlockCard choose the sideboard. 75 cards and 24 lands make 99,
// still within the limit; one more is over it.
bool DeckRecord::IsOverCardLimit()
{
    if (!manualLands) {
        std::shared_ptr<const VOR::CDeckDefinition> source = Source();
        if (!source) return true;
        ComputeAutomaticLands(*source, kind == DECK_KIND_SEALED ? DECK_SEALED_SIZE : DECK_CONSTRUCTED_SIZE);
    }
    return MainSize() + LandTotal() > DECK_CARD_LIMIT;
}

void DeckRecord::ChooseBackground(const std::vector<int32_t>& otherSlotsBackgrounds)
{
    std::vector<std::pair<int32_t, int32_t>> used; // id, slots using it, in slot order
    for (int32_t id : otherSlotsBackgrounds) {
        if (id == 0) continue;
        auto it = std::find_if(used.begin(), used.end(), [id](const auto& u) { return u.first == id; });
        if (it == used.end()) used.emplace_back(id, 1);
        else ++it->second;
    }
    const std::vector<int32_t> rares = RareArtIds();
    // A pool without rare cards has no picture to offer: the choice stays as it is.
    if (rares.empty()) return;
    auto isUsed = [&used](int32_t id) { return std::any_of(used.begin(), used.end(), [id](const auto& u) { return u.first == id; }); };
    if (used.empty()) {
        backgroundArtId = rares.front();
        return;
    }
    // The first rare that no other slot uses wins, even over a background chosen earlier.
    for (int32_t id : rares) {
        if (!isUsed(id)) {
            backgroundArtId = id;
            return;
        }
    }
    // From here on each rare is in use elsewhere. An earlier choice stays; otherwise a less used
    // rare replaces the first used id, and a tie keeps the one seen first. With others using 7, 7,
    // 9 and the rares 7 and 9, the pairs are (7, 2) and (9, 1), so 9 is chosen.
    if (backgroundArtId != 0) return;
    std::pair<int32_t, int32_t> choice = used.front();
    for (const auto& u : used)
        if (std::find(rares.begin(), rares.end(), u.first) != rares.end() && u.second < choice.second) choice = u;
    backgroundArtId = choice.first;
}

// ---- accessors --------------------------------------------------------------------------------------

int32_t DeckRecord::LockedSize() const
{
    size_t n = 0;
    for (const DeckCardVector& g : lockedGroups) n += g.size();
    return static_cast<int32_t>(n);
}

// -1 lies outside the range of a card index, so a position past the end cannot be mistaken for a
// card.
int32_t DeckRecord::CardAt(const DeckCardVector& list, int32_t n)
{
    return n >= 0 && static_cast<size_t>(n) < list.size() ? list[static_cast<size_t>(n)].card : -1;
}

int32_t DeckRecord::UnlockedAt(const DeckCardVector& list, int32_t n)
{
    return n >= 0 && static_cast<size_t>(n) < list.size() ? list[static_cast<size_t>(n)].unlocked : 0;
}

int32_t DeckRecord::BoosterCardAt(int32_t b, int32_t n) const
{
    return b >= 0 && b < DECK_BOOSTERS ? CardAt(boosters[static_cast<size_t>(b)], n) : -1;
}

int32_t DeckRecord::BoosterSize(int32_t b) const
{
    return b >= 0 && b < DECK_BOOSTERS ? static_cast<int32_t>(boosters[static_cast<size_t>(b)].size()) : 0;
}

// Counts through the groups as if they were one list. With group sizes 4, 2 and 1, n = 5 becomes 1
// after the first group and gives the second card of the second group.
int32_t DeckRecord::LockedCardAt(int32_t n) const
{
    if (n < 0) return -1;
    for (const DeckCardVector& g : lockedGroups) {
        if (static_cast<size_t>(n) < g.size()) return g[static_cast<size_t>(n)].card;
        n -= static_cast<int32_t>(g.size());
    }
    return -1;
}

int32_t DeckRecord::LandTotal() const
{
    int32_t n = 0;
    for (uint8_t c : landCounts) n += c;
    return n;
}

// Opened boosters follow from the cards held: 30 cards at 14 a booster make 2 opened, so a count
// of 6 leaves 4. The result stops at 0 when the deck holds more cards than its boosters account
// for.
int32_t DeckRecord::BoostersLeft() const { return std::max(0, boosterCount - OpenedBoosters()); }

bool DeckRecord::ContainsCard(uint8_t index) const { return HasIndex(main, index) || HasIndex(sideboard, index); }

void DeckRecord::SetManualLands(bool manual)
{
    // The choice is written twice, to the byte that the land code here reads and to its bit in
    // flags. The other flag bits are kept.
    manualLands = manual ? 1 : 0;
    flags = static_cast<uint16_t>(manual ? (flags | DECK_FLAG_MANUAL_LANDS) : (flags & ~DECK_FLAG_MANUAL_LANDS));
}

// With manual false these counts are provisional: the next IsOverCardLimit computes them again
// from the main cards.
void DeckRecord::SetLandCounts(const std::array<uint8_t, 5>& counts, bool manual)
{
    landCounts = counts;
    SetManualLands(manual);
}
