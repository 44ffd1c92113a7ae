// The row order: one table of (flag word, cards) giving the order and the slot numbers, then
// the deck manager's order and the last-played ring over real objects in their zones.
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/ZoneCards.h"

#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using GFX::SortCard;

// A card of the fixture: a letter names it; its spec number groups one card spec.
struct Fixture {
    // The cases write these fields by position, so a field inserted in the middle shifts the
    // meaning of each literal that reaches past it. Letters must be unique within a row, because
    // Build keys the slots by letter and uses it as the card's unique id.
    char id;
    // Index into the 64 spec addresses in Build, so it must lie in 0 to 63. Cards with the same
    // number count as copies of one card spec.
    int spec = 0;
    const wchar_t* name = L"";
    int64_t timestamp = 0;
    uint32_t types = SortCard::CREATURE;
    uint32_t colours = 0;
    bool basic = false;
    uint32_t landTypes = 0;
    bool tapped = false;
    int32_t vigilance = 0;
    int32_t rarity = SortCard::COMMON;
    // Under 0x200, tokens of one spec move up to the first of them: t (spec 7), u (8), b (no
    // token), v (7) come out as t, v, u, b.
    bool token = false;
    int32_t cost = 0;
    // Under 0x1000 a card with counters goes behind the rest of its colour group: red z with 2
    // counters follows r and the mountain m, yet stays ahead of the forest f.
    int32_t blaze = 0;
    bool attached = false;
    // 0 means it blocks nothing. Build uses the letter as an index into 128 places, so it must be
    // ASCII. Blockers with the same letter share one attacker, and 'A' (65) counts as older than
    // 'B' (66).
    char attacker = 0; // the letter of the attacker it blocks
    int32_t rank = -1;
    bool held = false;
    // Cards sharing a non-zero key are gathered at the first of them: a, b, c, d with keys 5, 0,
    // 5, 0 come out as a, c, b, d.
    uint64_t stackKey = 0;
    uint32_t shown = 0; // displayed types; 0: the same as types
};

struct Row {
    std::vector<SortCard> cards;
    // The cards hold pointers into this map. Its nodes stay where they are when others are
    // inserted or the map is moved, so the pointers survive the return from Build; a copied Row
    // would still point into the original.
    std::map<char, int32_t> slots;
    std::vector<int> specs; // stable addresses for spec identities
};

Row Build(const std::vector<Fixture>& fixtures)
{
    Row row;
    // Static, so that a spec number or an attacker letter has the same address in each row built.
    // Only the addresses matter here, as identities.
    static int specIds[64];
    static char attackers[128];
    // The slots are all made before the cards, so that at() below finds them. The expected numbers
    // start at 0, so -7 tells a slot that was left alone from one that was numbered.
    for (const auto& f : fixtures)
        row.slots[f.id] = -7; // untouched marker
    for (const auto& f : fixtures) {
        SortCard c;
        c.card = &row.slots.at(f.id);
        c.spec = &specIds[f.spec];
        c.nameKey = f.name;
        c.timestamp = f.timestamp;
        c.types = f.types;
        // Zero falls back to types. An enchantment shown as a creature (d in the 0x20 case) is
        // expected among the creatures, so the displayed types decide there.
        c.displayedTypes = f.shown ? f.shown : f.types;
        c.colours = f.colours;
        c.basic = f.basic;
        c.landTypes = f.landTypes;
        c.tapped = f.tapped;
        c.vigilance = f.vigilance;
        c.rarity = f.rarity;
        c.token = f.token;
        c.manaCost = f.cost;
        c.blazeCounters = f.blaze;
        c.attached = f.attached;
        if (f.attacker) {
            c.attacker = &attackers[int(f.attacker)];
            c.attackerTimestamp = f.attacker; // attacker letters order their ages
        }
        c.blockerRank = f.rank;
        c.heldByBoard = f.held;
        c.stackKey = f.stackKey;
        c.uniqueId = f.id;
        c.slot = &row.slots.at(f.id);
        row.cards.push_back(c);
    }
    return row;
}

std::string Order(const Row& row)
{
    // A card is traced back to its letter by the address of its slot, not the number in it, so the
    // order can be read even when the slots all hold -7. The inner loop must bind slot by
    // reference, since a copy would have another address.
    std::string order;
    for (const auto& c : row.cards)
        for (const auto& [id, slot] : row.slots)
            if (c.slot == &slot)
                order += id;
    return order;
}

// Slots in the order of the ids as listed in the case's want string; -7 untouched.
std::vector<int32_t> Slots(const Row& row, const std::string& ids)
{
    // A letter that the row lacks makes at() throw instead of adding an entry.
    std::vector<int32_t> slots;
    for (char id : ids)
        slots.push_back(row.slots.at(id));
    return slots;
}

// A colour word may hold several bits. In the 0x8 case W | U without C0 stands with the blue cards
// and R | G with the red ones, while C0 | W | U goes last as multicolour.
constexpr uint32_t W = SortCard::WHITE, U = SortCard::BLUE, B = SortCard::BLACK, R = SortCard::RED,
                   G = SortCard::GREEN, C0 = SortCard::COLOUR_BIT0;
constexpr uint32_t LAND = SortCard::LAND, CRE = SortCard::CREATURE, ART = SortCard::ARTIFACT,
                   ENC = SortCard::ENCHANTMENT, INS = SortCard::INSTANT, SOR = SortCard::SORCERY;

struct SortCase {
    const char* what;
    // Bits may be combined. In the last case 0x1 orders the cards by age as h, r, g; then 0x8
    // moves green g to the front and keeps h before r, which gives g, h, r.
    uint32_t flags;
    // The cases use 20 for a table row and 2 for the browser. They differ over a held card, which
    // gets a number in the browser but not in a table row.
    int32_t rowKind;
    std::vector<Fixture> cards;
    // Cards that tie under a grouping keep their incoming order: t, a, s, b with t and s tapped
    // give a, b, t, s under 0x80.
    const char* order;          // the result
    // "bca" with {-7, 0, 1} means that b kept its marker, c got 0 and a got 1, so a held card uses
    // up no number. The cases with 0x20, 0x40, 0x80, 0x100, 0x200 or 0x2000 alone expect -7
    // throughout: these groupings reorder without numbering.
    std::vector<int32_t> slots; // the slot of each card of order, in that order
};

const std::vector<SortCase>& SortCases()
{
    // The first case settles precedence: 0x800 keeps a, b, c as given, although name and age would
    // both give b, c, a.
    static const std::vector<SortCase> cases = {
        {"number in place wins over everything",
         0x800 | 0x400 | 0x8 | 0x1,
         20,
         {{'a', 0, L"ZED", 3}, {'b', 1, L"ABE", 1, CRE, R}, {'c', 2, L"MAX", 2}},
         "abc",
         {0, 1, 2}},
        {"name over oldest; one card spec by age",
         0x400 | 0x1,
         20,
         {{'a', 1, L"ZED", 1}, {'b', 2, L"ABE", 9}, {'c', 2, L"ABE", 3}, {'d', 3, L"AB", 5}},
         "dcba",
         {0, 1, 2, 3}},
        {"two card specs of one name go by age",
         0x400,
         2,
         {{'a', 1, L"ONE", 4}, {'b', 2, L"ONE", 2}, {'c', 1, L"ONE", 3}},
         "bca",
         {0, 1, 2}},
        {"oldest first",
         0x1,
         20,
         {{'a', 0, L"", 3}, {'b', 0, L"", 1}, {'c', 0, L"", 2}},
         "bca",
         {0, 1, 2}},
        {"newest first",
         0x2,
         20,
         {{'a', 0, L"", 3}, {'b', 0, L"", 1}, {'c', 0, L"", 2}},
         "acb",
         {0, 1, 2}},
        {"a card a board record holds keeps its slot in a table row",
         0x1,
         20,
         {{'a', 0, L"", 3}, {'b', 0, L"", 1, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, true}, {'c', 0, L"", 2}},
         "bca",
         {-7, 0, 1}},
        {"the browser numbers held cards too",
         0x1,
         2,
         {{'a', 0, L"", 3}, {'b', 0, L"", 1, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, true}, {'c', 0, L"", 2}},
         "bca",
         {0, 1, 2}},
        {"blockers: older attacker first, one attacker's blockers in reverse damage order, unranked first",
         0x4,
         20,
         {{'x', 0, L"", 1},
          {'p', 0, L"", 2, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 'B', 0},
          {'q', 0, L"", 3, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 'B', 1},
          {'r', 0, L"", 4, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 'A', 0},
          {'s', 0, L"", 5, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 'B', -1}},
         "rsqpx",
         {0, 1, 2, 3, 4}},
        {"mana cost, then name",
         0x10,
         20,
         {{'a', 1, L"B", 1, CRE, 0, false, 0, false, 0, 0, false, 3}, {'b', 2, L"A", 2, CRE, 0, false, 0, false, 0, 0, false, 3}, {'c', 3, L"Z", 3, CRE, 0, false, 0, false, 0, 0, false, 1}},
         "cba",
         {0, 1, 2}},
        {"colour groups (0x8): colourless, green, blue, red, white, black, multicolour; basic lands colourless",
         0x8,
         20,
         {{'w', 0, L"", 0, CRE, W},
          {'k', 0, L"", 0, CRE, B},
          {'m', 0, L"", 0, CRE, C0 | W | U},
          {'u', 0, L"", 0, CRE, W | U},
          {'f', 0, L"", 0, LAND, 0, true, SortCard::FOREST},
          {'r', 0, L"", 0, CRE, R | G},
          {'g', 0, L"", 0, CRE, G},
          {'c', 0, L"", 0, ART, 0}},
         "fcgurwkm",
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"colour by land type (0x1000): lands by type, Blaze cards last in a group",
         0x1000,
         20,
         {{'z', 0, L"", 0, CRE, R, false, 0, false, 0, 0, false, 0, 2},
          {'r', 0, L"", 0, CRE, R},
          {'f', 0, L"", 0, LAND, 0, true, SortCard::FOREST},
          {'m', 0, L"", 0, LAND, 0, true, SortCard::MOUNTAIN | SortCard::FOREST},
          {'n', 0, L"", 0, LAND, 0, true, 0},
          {'w', 0, L"", 0, CRE, W | C0 | R | G | U | B}},
         "nrmzfw",
         {0, 1, 2, 3, 4, 5}},
        {"rarity: common, uncommon, rare, mythic, special, numbered as appended",
         0x4000,
         20,
         {{'s', 0, L"", 0, CRE, 0, false, 0, false, 0, SortCard::SPECIAL},
          {'m', 0, L"", 0, CRE, 0, false, 0, false, 0, SortCard::MYTHIC},
          {'r', 0, L"", 0, CRE, 0, false, 0, false, 0, SortCard::RARE},
          {'c', 0, L"", 0, CRE, 0, false, 0, false, 0, SortCard::COMMON},
          {'u', 0, L"", 0, CRE, 0, false, 0, false, 0, SortCard::UNCOMMON}},
         "curms",
         {0, 1, 2, 3, 4}},
        {"seven kinds, a card of none of them after the sorceries",
         0x20,
         20,
         {{'o', 0, L"", 0, 0},
          {'s', 0, L"", 0, SOR},
          {'i', 0, L"", 0, INS},
          {'e', 0, L"", 0, ENC},
          {'a', 0, L"", 0, ART},
          {'c', 0, L"", 0, CRE | ART},
          {'n', 0, L"", 0, LAND},
          {'b', 0, L"", 0, LAND, 0, true},
          {'d', 0, L"", 0, ENC, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, false, 0, CRE}},
         "bncdaeiso",
         {-7, -7, -7, -7, -7, -7, -7, -7, -7}},
        {"five kinds: artifacts and non-basic lands, enchantments, creatures, auras, the rest",
         0x40,
         20,
         {{'x', 0, L"", 0, INS},
          {'h', 0, L"", 0, ENC, 0, false, 0, false, 0, 0, false, 0, 0, true},
          {'c', 0, L"", 0, CRE | ART},
          {'e', 0, L"", 0, ENC},
          {'b', 0, L"", 0, LAND, 0, true},
          {'n', 0, L"", 0, LAND},
          {'a', 0, L"", 0, ART}},
         "naechxb",
         {-7, -7, -7, -7, -7, -7, -7}},
        {"vigilance first",
         0x2000,
         20,
         {{'a', 0}, {'v', 0, L"", 0, CRE, 0, false, 0, false, 1}, {'b', 0}},
         "vab",
         {-7, -7, -7}},
        {"stacking gathers with the first card of each run",
         0x100,
         20,
         {{'a', 0, L"", 0, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, false, 5},
          {'b', 0},
          {'c', 0, L"", 0, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, false, 5},
          {'d', 0},
          {'e', 0, L"", 0, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, false, 6},
          {'f', 0, L"", 0, CRE, 0, false, 0, false, 0, 0, false, 0, 0, false, 0, -1, false, 6}},
         "acbdef",
         {-7, -7, -7, -7, -7, -7}},
        {"identical tokens gathered, one card spec a pass",
         0x200,
         20,
         {{'a', 0},
          {'t', 7, L"", 0, CRE, 0, false, 0, false, 0, 0, true},
          {'u', 8, L"", 0, CRE, 0, false, 0, false, 0, 0, true},
          {'b', 0},
          {'v', 7, L"", 0, CRE, 0, false, 0, false, 0, 0, true}},
         "atvub",
         {-7, -7, -7, -7, -7}},
        {"tapped last",
         0x80,
         20,
         {{'t', 0, L"", 0, CRE, 0, false, 0, true}, {'a', 0}, {'s', 0, L"", 0, CRE, 0, false, 0, true}, {'b', 0}},
         "abts",
         {-7, -7, -7, -7}},
        {"a sort then groupings: oldest first, then colour, renumbered after the grouping",
         0x1 | 0x8,
         20,
         {{'r', 0, L"", 1, CRE, R}, {'g', 0, L"", 2, CRE, G}, {'h', 0, L"", 0, CRE, R}},
         "ghr",
         {0, 1, 2}},
    };
    return cases;
}

TEST(ZoneCardsSort, TableOfFlagWordsGivesOrderAndSlots)
{
    for (const auto& c : SortCases()) {
        // Sort changes the list and writes through the slot pointers, so each case needs a row of
        // its own.
        Row row = Build(c.cards);
        GFX::ZoneCards::Sort(row.cards, c.flags, c.rowKind);
        EXPECT_EQ(Order(row), c.order) << c.what;
        // The slots are looked up by the letters of the expected order, not of the result, so a
        // wrong number shows up separately from a wrong order.
        EXPECT_EQ(Slots(row, c.order), c.slots) << c.what;
    }
}

TEST(ZoneCardsSort, EmptyRowAndManyEqualKeysAreSafe)
{
    std::vector<SortCard> none;
    GFX::ZoneCards::Sort(none, 0xFFFF, 20);
    EXPECT_TRUE(none.empty());
    // Many cards of two card specs sharing one name: the order must stay a strict one
    // (the sort would read past the list otherwise, which the sanitiser build catches).
    std::vector<Fixture> many;
    // Specs alternate between 0 and 1 while the timestamps fall from 200 to 1, so the input is the
    // exact reverse of the wanted order. The 200 char values are distinct, which gives each card
    // its own slot.
    for (int i = 0; i < 200; ++i)
        many.push_back({char(i), i % 2, L"SAME", 200 - i});
    Row row = Build(many);
    GFX::ZoneCards::Sort(row.cards, 0x400, 2);
    // The timestamps all differ, so a strict rise proves the whole order. Letting the spec decide
    // before the age would fail here.
    for (size_t i = 1; i < row.cards.size(); ++i)
        EXPECT_LT(row.cards[i - 1].timestamp, row.cards[i].timestamp);
}

TEST(SortDeckCards, CriteriaInTurnThenUniqueId)
{
    Row row = Build({{'a', 0, L"", 0, CRE, G, false, 0, false, 0, 0, false, 2},
                     {'b', 0, L"", 0, CRE, W, false, 0, false, 0, 0, false, 5},
                     {'c', 0, L"", 0, LAND, 0, true},
                     {'d', 0, L"", 0, SOR, G, false, 0, false, 0, 4, false, 2},
                     {'e', 0, L"", 0, LAND}});
    // Criteria apply from left to right. White b leads, green a and d tie on colour and on cost 2
    // and fall to their ids, and the colourless lands come last, unlike a row under flag 0x8,
    // where colourless cards lead.
    const int32_t colourFirst[4] = {8, 16, 0, 0};
    GFX::SortDeckCards(colourFirst, row.cards);
    EXPECT_EQ(Order(row), "badce");
    const int32_t kind[4] = {32, 0x4000, 0, 0};
    // The list comes in as the last call left it: b, a, d, c, e. Creatures a and b tie on kind and
    // rarity, so the unique id must put a back in front.
    GFX::SortDeckCards(kind, row.cards);
    EXPECT_EQ(Order(row), "ceabd");
    // d has rarity 4 and goes before the cards of rarity 0. The 99 separates none of the others,
    // so they return to a, b, c, e by id although they came in as c, e, a, b.
    const int32_t rarity[4] = {0x4000, 99, 0, 0};
    GFX::SortDeckCards(rarity, row.cards);
    EXPECT_EQ(Order(row), "dabce");
}

// Objects without a card spec stand in a zone of their own.
struct RingFixture {
    // Held by unique_ptr, so the raw pointers from Make stay good while the vector grows. The
    // tests declare the fixture before the ring or the settings, so the objects outlive what
    // points at them.
    std::vector<std::unique_ptr<VOR::CObject>> objects;
    VOR::CObject* Make(int32_t zone)
    {
        objects.push_back(std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, uint32_t(objects.size() + 1),
                                                         true, 0, false));
        // The Step tests turn on this number: zones 1 and 4, a flagged 3 and an activation in 6
        // can be the answer, while 2 and an unflagged 5 cannot.
        objects.back()->SetSnapshotZone(zone);
        return objects.back().get();
    }
};

VOR::CAbility* SomeAbility()
{
    // Each call gives the same address, so the ability in a current entry equals the one recorded
    // earlier.
    static int marker;
    return reinterpret_cast<VOR::CAbility*>(&marker); // only its being set is read
}

TEST(PlayedCardRing, TheTwentyFirstEntryDropsTheOldest)
{
    RingFixture f;
    GFX::PlayedCardRing ring;
    std::vector<VOR::CObject*> cards;
    // The ring holds twenty, so the 21st entry pushes out card 0: the front, the oldest, is then
    // card 1 and the back card 20.
    for (int i = 0; i < 21; ++i) {
        cards.push_back(f.Make(1));
        ring.Record(cards.back(), nullptr, false);
    }
    ASSERT_EQ(ring.Entries().size(), 20u);
    EXPECT_EQ(ring.Entries().front().card, cards[1]);
    EXPECT_EQ(ring.Entries().back().card, cards[20]);
    ring.Forget(cards[5]);
    EXPECT_EQ(ring.Entries().size(), 19u);
}

TEST(PlayedCardRing, StepInEveryDirection)
{
    RingFixture f;
    GFX::PlayedCardRing ring;
    VOR::CObject* exiled = f.Make(2); // oldest, never eligible
    VOR::CObject* grave = f.Make(4);
    VOR::CObject* hand = f.Make(5);
    VOR::CObject* revealed = f.Make(3);
    VOR::CObject* field = f.Make(1);
    VOR::CObject* stack = f.Make(6);
    // The order of recording is the age. From oldest to newest the ring will hold exiled, grave,
    // hand, revealed, field, stack, and the steps below are read along that line.
    ring.Record(exiled, nullptr, false);
    ring.Record(grave, nullptr, false);
    ring.Record(hand, nullptr, false);    // unflagged hand entry: skipped
    ring.Record(revealed, nullptr, true); // flagged library entry: eligible
    ring.Record(field, nullptr, false);
    ring.Record(stack, SomeAbility(), false); // an activation

    GFX::PlayedCardEntry out;
    ASSERT_TRUE(ring.Step(0, out, nullptr)); // the newest card entry, skipping the activation
    EXPECT_EQ(out.card, field);

    struct StepCase {
        int32_t direction;
        VOR::CObject* current;
        // Ability and flag repeat what was recorded for the object, so the current entry matches
        // the one in the ring.
        VOR::CAbility* ability;
        bool currentFlag;
        VOR::CObject* want; // null: false
    };
    // 1 steps to a newer entry and may land on an activation, which 0 skips; -1 steps to an older
    // one; 2 is no direction and gives false.
    const StepCase cases[] = {
        {1, field, nullptr, false, stack},         // newer: the activation entry
        {1, stack, SomeAbility(), false, nullptr}, // the newest: nothing newer
        {1, revealed, nullptr, true, field},
        {1, exiled, nullptr, false, grave}, // nearest newer eligible than an ineligible current
        {-1, stack, SomeAbility(), false, field},
        {-1, field, nullptr, false, revealed},
        {-1, revealed, nullptr, true, grave}, // past the skipped hand entry
        {-1, grave, nullptr, false, nullptr}, // past the oldest eligible: no answer, not the exiled card
        {-1, hand, nullptr, false, nullptr},  // an ineligible current is never met
        {2, field, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        // The entry takes the ability before the card, the reverse of the argument order of
        // Record.
        GFX::PlayedCardEntry current{c.ability, c.current, c.currentFlag};
        GFX::PlayedCardEntry result;
        const bool found = ring.Step(c.direction, result, &current);
        EXPECT_EQ(found, c.want != nullptr) << "direction " << c.direction << " from object " << c.current->GetId();
        if (found && c.want) {
            EXPECT_EQ(result.card, c.want) << "direction " << c.direction << " from object " << c.current->GetId();
        }
    }
    // Not in the ring: direction 1 gives the oldest eligible entry.
    VOR::CObject* other = f.Make(1);
    GFX::PlayedCardEntry stranger{nullptr, other, false};
    ASSERT_TRUE(ring.Step(1, out, &stranger));
    // The exiled card is older still, but its zone rules it out.
    EXPECT_EQ(out.card, grave);
}

TEST(PlayedCardRing, OnlyCurrentOrOnlyActivationsGiveFalse)
{
    RingFixture f;
    GFX::PlayedCardRing ring;
    GFX::PlayedCardEntry out;
    EXPECT_FALSE(ring.Step(0, out, nullptr));
    VOR::CObject* only = f.Make(1);
    ring.Record(only, nullptr, false);
    GFX::PlayedCardEntry current{nullptr, only, false};
    // With a current entry, direction 0 must not answer with that same entry either, although its
    // zone would allow it.
    for (int32_t direction : {0, 1, -1})
        EXPECT_FALSE(ring.Step(direction, out, &current)) << direction;
    GFX::PlayedCardRing activations;
    activations.Record(f.Make(1), SomeAbility(), false);
    activations.Record(f.Make(6), SomeAbility(), false);
    EXPECT_FALSE(activations.Step(0, out, nullptr));
}

TEST(PlayedCardRing, SettingsForgetAReleasedObjectEverywhere)
{
    RingFixture f;
    GFX::GfxSettings settings;
    VOR::CObject* token = f.Make(1);
    VOR::CObject* kept = f.Make(1);
    settings.RecordPlayedCard(token, nullptr, false);
    settings.RecordPlayedCard(kept, nullptr, false);
    // The token goes into three arrays at different indices as well as into the ring, and kept
    // goes into a fourth, so both a missed reference and one cleared by mistake show up.
    settings.presentedCard[1] = token;
    settings.movedCard[0] = token;
    settings.computerShownCard[2] = token;
    settings.playerLastCard[3] = kept;
    // Checked before the release as well, so that the later false is known to come from
    // ForgetObject.
    EXPECT_TRUE(settings.IsShowingComputerCard());
    settings.ForgetObject(token);
    EXPECT_FALSE(settings.IsShowingComputerCard());
    EXPECT_EQ(settings.GetPresentedCard(1), nullptr);
    EXPECT_EQ(settings.movedCard[0], nullptr);
    EXPECT_EQ(settings.playerLastCard[3], kept);
    ASSERT_EQ(settings.playedCards.Entries().size(), 1u);
    EXPECT_EQ(settings.playedCards.Entries().front().card, kept);
}

} // namespace
