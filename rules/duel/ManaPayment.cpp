// Paying mana from a player's sources: the payment, the order of the sources tapped for it, and
// the payment itself.
#include "rules/duel/ManaPayment.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace VOR {

namespace {

constexpr uint32_t MARK_SETTLED = 1; // not about to leave the battlefield
constexpr uint32_t MARK_CREATURE = 2;
constexpr uint32_t MARK_ATTACHED = 4;
constexpr uint32_t MARK_IN_CHEST = 8;

struct Candidate {
    CObject* object = nullptr;
    // What one tap makes, per kind: a land of several basic types, or a permanent with several
    // mana abilities, makes one of them (0: not that kind).
    std::array<int32_t, MANA_KIND_COUNT> amounts = {};
    int32_t options = 0;
    int32_t firstKind = MANA_GENERIC;
    uint32_t marks = 0;
};

bool IsSummoningSick(const CObject& object)
{
    return object.HasCardType(CARD_TYPE_CREATURE) && object.IsSummoningSick() &&
           !object.GetCharacteristics().HasCharacteristic(CHARACTERISTIC_HASTE);
}

// Whether a before b in the tapping order; the order decides ties, so every peer taps alike. A
// source of one colour goes before a source of several among equally marked ones: the one that
// could pay either colour stays for what comes later.
bool TappedBefore(const Candidate& a, const Candidate& b)
{
    if ((a.marks == 0) != (b.marks == 0)) return a.marks == 0;
    for (uint32_t mark : {MARK_SETTLED, MARK_CREATURE, MARK_ATTACHED, MARK_IN_CHEST}) {
        if ((a.marks & mark) != (b.marks & mark)) return (a.marks & mark) == 0;
    }
    if ((a.options > 1) != (b.options > 1)) return a.options == 1;
    if (a.firstKind != b.firstKind) return a.firstKind < b.firstKind;
    if (a.amounts[size_t(a.firstKind)] != b.amounts[size_t(b.firstKind)])
        return a.amounts[size_t(a.firstKind)] > b.amounts[size_t(b.firstKind)];
    return a.object->GetZoneChangeStamp() > b.object->GetZoneChangeStamp();
}

// excluded: a source left out, as if it were tapped already.
std::vector<Candidate> Candidates(const CPlayer& player, bool sorted = true, const CObject* excluded = nullptr)
{
    std::vector<Candidate> out;
    const CDuel* duel = player.GetDuel();
    const std::vector<CObject*>* battlefield = duel ? duel->GetDuelZone(ZONE_BATTLEFIELD) : nullptr;
    if (!battlefield) return out;
    const std::array<int32_t, 5> basics = BasicLandSubtypes();
    const bool permanentsBarred = player.GetCharacteristics().GetBool(PLAYER_NO_PERMANENT_ABILITIES);
    for (CObject* object : *battlefield) {
        if (object == excluded || object->GetController() != &player || object->IsTapped() || IsSummoningSick(*object))
            continue;
        if (permanentsBarred && (object->HasCardType(CARD_TYPE_ARTIFACT) || object->HasCardType(CARD_TYPE_CREATURE) ||
                                 object->HasCardType(CARD_TYPE_ENCHANTMENT)))
            continue;
        Candidate candidate;
        candidate.object = object;
        if (object->HasCardType(CARD_TYPE_LAND)) {
            const CSubType* subtypes = object->GetCharacteristics().GetSubType();
            for (size_t i = 0; subtypes && i < 5; ++i)
                if (basics[i] >= 0 && subtypes->HasType(basics[i])) candidate.amounts[i + MANA_WHITE] = 1;
        }
        if (std::all_of(candidate.amounts.begin(), candidate.amounts.end(), [](int32_t a) { return a == 0; })) {
            // Each mana ability is one way of tapping the source: its first kind of mana.
            const CAbilityList* abilities = object->GetCharacteristics().GetAbilities();
            for (size_t i = 0; abilities && i < abilities->size(); ++i) {
                const ICardAbility* entry = (*abilities)[i].ability;
                if (!entry || !entry->IsManaAbility()) continue;
                const CCardAbility* ability = dynamic_cast<const CCardAbility*>(entry);
                if (!ability || ability->kind != ABILITY_MANA) continue;
                for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
                    const int32_t amount = ability->producedMana.GetSlot(kind);
                    if (amount == 0) continue;
                    candidate.amounts[size_t(kind)] = std::max(candidate.amounts[size_t(kind)], amount);
                    break;
                }
            }
        }
        candidate.firstKind = -1;
        for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
            if (candidate.amounts[size_t(kind)] == 0) continue;
            ++candidate.options;
            if (candidate.firstKind < 0) candidate.firstKind = kind;
        }
        if (candidate.options == 0) continue;
        if (!object->IsZoneMovePending()) candidate.marks |= MARK_SETTLED;
        if (object->HasCardType(CARD_TYPE_CREATURE)) candidate.marks |= MARK_CREATURE;
        if (!object->GetChildren().empty()) candidate.marks |= MARK_ATTACHED;
        if (object->GetChestReferences() > 0) candidate.marks |= MARK_IN_CHEST;
        out.push_back(candidate);
    }
    if (sorted) std::stable_sort(out.begin(), out.end(), TappedBefore);
    return out;
}

// The ways the sources can be tapped together: one kind for each source of several. Pool 0 takes
// every source's first kind. Past MAX_POOLS combinations the later sources of several kinds keep
// their first kind (eight two-colour lands on one side are already 256 pools).
constexpr size_t MAX_POOLS = 256;

class SourcePools {
public:
    // sorted: in tapping order (only choosing the sources needs it).
    explicit SourcePools(const CPlayer& player, bool sorted = true, const CObject* excluded = nullptr)
        : m_candidates(Candidates(player, sorted, excluded))
    {
        const int32_t life = player.GetLifeTotal();
        m_zhorrite = life > 0 ? std::min(life / 2, 255) : 0;
        for (size_t i = 0; i < m_candidates.size(); ++i) {
            const size_t options = size_t(m_candidates[i].options);
            if (options < 2 || m_count * options > MAX_POOLS) continue;
            m_flexible.push_back(i);
            m_count *= options;
        }
    }

    size_t Count() const { return m_count; }
    const std::vector<Candidate>& GetCandidates() const { return m_candidates; }

    // The kind each candidate makes in pool n.
    std::vector<int32_t> Kinds(size_t n) const
    {
        std::vector<int32_t> kinds(m_candidates.size());
        for (size_t i = 0; i < m_candidates.size(); ++i) kinds[i] = m_candidates[i].firstKind;
        for (auto it = m_flexible.rbegin(); it != m_flexible.rend(); ++it) {
            const Candidate& candidate = m_candidates[*it];
            size_t choice = n % size_t(candidate.options);
            n /= size_t(candidate.options);
            for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
                if (candidate.amounts[size_t(kind)] == 0) continue;
                if (choice-- == 0) {
                    kinds[*it] = kind;
                    break;
                }
            }
        }
        return kinds;
    }

    // The mana of pool n, with half the life as Zhorrite mana.
    CManaCost Mana(const std::vector<int32_t>& kinds) const
    {
        CManaCost mana;
        for (size_t i = 0; i < m_candidates.size(); ++i)
            mana.AddToSlot(kinds[i], std::min(m_candidates[i].amounts[size_t(kinds[i])], 255));
        if (m_zhorrite > 0) mana.AddToSlot(MANA_ZHORRITE, m_zhorrite);
        return mana;
    }

private:
    std::vector<Candidate> m_candidates;
    std::vector<size_t> m_flexible;
    size_t m_count = 1;
    int32_t m_zhorrite = 0;
};

} // namespace

// What one scope keeps for one player.
struct CManaSourceScope::Counts {
    const CPlayer* player = nullptr;
    bool availableKept = false;
    CManaCost available;
    std::array<std::optional<SourcePools>, 2> pools; // unsorted, in tapping order
};

namespace {

thread_local CManaSourceScope* t_innermostScope = nullptr;

// The player's pools: the open scope's (made on first use), else made into own.
const SourcePools& PoolsFor(const CPlayer& player, bool sorted, std::optional<SourcePools>& own)
{
    if (CManaSourceScope* scope = CManaSourceScope::For(player)) {
        std::optional<SourcePools>& kept = scope->CountsOf(player).pools[sorted ? 1 : 0];
        if (kept) scope->NoteReuse();
        else kept.emplace(player, sorted);
        return *kept;
    }
    own.emplace(player, sorted);
    return *own;
}

// What taps the payment in one pool: the candidates in tapping order that make a kind the payment
// still asks for.
bool ChooseInPool(const SourcePools& pools, const std::vector<int32_t>& kinds, CManaCost payment,
                  std::vector<CObject*>& sources)
{
    sources.clear();
    const std::vector<Candidate>& candidates = pools.GetCandidates();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int32_t kind = kinds[i];
        const int32_t amount = candidates[i].amounts[size_t(kind)];
        if (payment.GetSlot(kind) == 0 || amount < 1) continue;
        payment.RemoveFromSlot(kind, amount);
        sources.push_back(candidates[i].object);
    }
    return payment.IsEmpty();
}

// Whether paying for one ability of an object still leaves another use of the object: a cost
// that moves the object away leaves nothing, and two tapping costs cannot both be paid.
bool LeavesRoomFor(const CAbility* paidFor, const CCostCollection* other)
{
    if (!paidFor) return true;
    const CCostCollection& costs = paidFor->GetCosts();
    if (costs.SacrificesItself() || costs.DiscardsItself()) return false;
    for (const std::unique_ptr<AbilityCost>& entry : costs) {
        if (!entry->appliesToSelf) continue;
        if (entry->kind == COST_KIND_EXILE || entry->kind == COST_KIND_RETURN_TO_HAND) return false;
    }
    return !(other && costs.HasTapCost() && other->HasTapCost());
}

// The costs the generic rest should not spend the colours of: castable cards in the hand, then
// available activated abilities on the battlefield and in the graveyard, at most
// CManaPayment::MAX_RESERVE, each keeping only what it asks in fixed colours.
std::vector<CManaCost> ReserveList(const CPlayer& player, const CManaCost& cost, int32_t availableTotal,
                                   const CObject* object, const CAbility* ability)
{
    std::vector<CManaCost> entries;
    CDuel* duel = player.GetDuel();
    if (!duel) return entries;
    CPlayer& asker = const_cast<CPlayer&>(player); // the checks below look, they change nothing
    const int32_t costTotal = cost.GetConvertedTotal();
    auto fixedColours = [](const CManaCost& mana) {
        return std::max(mana.GetConvertedTotal(), 0) - mana.GetSlot(MANA_GENERIC) - mana.GetSlot(MANA_X) > 0;
    };
    auto keep = [&](const CManaCost& mana) {
        entries.push_back(mana);
        return entries.size() >= CManaPayment::MAX_RESERVE;
    };
    for (CObject* card : player.GetHand()) {
        if (!card->GetSpec()) continue;
        if (card == object && (!ability || !LeavesRoomFor(ability, nullptr))) continue;
        const CManaCost& mana = card->GetCharacteristics().GetManaCost();
        if (!fixedColours(mana) || mana.GetConvertedTotal() + costTotal > availableTotal) continue;
        if (card->CheckPlayable(&asker, nullptr, false, false, true, nullptr, false) != AVAILABILITY_AVAILABLE) continue;
        if (keep(mana)) return entries;
    }
    auto abilitiesOf = [&](CObject& holder) {
        CObjectAbilities& set = holder.GetAbilitySet();
        for (const auto* list : {&set.GetOwn(), &set.GetGranted()}) {
            for (const std::unique_ptr<CAbility>& other : *list) {
                if (other->GetKind() != ABILITY_ACTIVATED || other.get() == ability) continue;
                if (!fixedColours(other->GetManaCost())) continue;
                if (&holder == object && !LeavesRoomFor(ability, &other->GetCosts())) continue;
                if (other->CheckAvailability(nullptr, &asker, false, nullptr) != AVAILABILITY_AVAILABLE) continue;
                if (keep(other->GetManaCost())) return true;
            }
        }
        return false;
    };
    if (const std::vector<CObject*>* battlefield = duel->GetDuelZone(ZONE_BATTLEFIELD))
        for (CObject* permanent : *battlefield)
            if (permanent->GetController() == &player && abilitiesOf(*permanent)) return entries;
    for (CObject* card : player.GetGraveyard())
        if (abilitiesOf(*card)) return entries;
    return entries;
}

// The colours kept back from the generic rest: entry by entry, smallest first, while the mana left
// still pays the rest. Returns how many entries were kept in full.
int32_t Reserve(std::vector<CManaCost> entries, const CManaCost& available, int32_t genericRest, CManaCost& reserved)
{
    reserved.Clear();
    std::stable_sort(entries.begin(), entries.end(), [](const CManaCost& a, const CManaCost& b) {
        return a.GetConvertedTotal() < b.GetConvertedTotal();
    });
    int32_t kept = 0;
    for (CManaCost& entry : entries) {
        entry.ClearSlot(MANA_GENERIC);
        entry.ClearSlot(MANA_X);
        entry.ClearHybridEntries();
        CManaCost needs;
        for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind) {
            const int32_t need = int32_t(entry.GetSlot(kind)) - int32_t(reserved.GetSlot(kind));
            if (need > 0) needs.AddToSlot(kind, need);
        }
        if (available.GetConvertedTotal() < reserved.GetConvertedTotal() + needs.GetConvertedTotal() + genericRest) break;
        reserved.Add(needs);
        ++kept;
    }
    return kept;
}

// The payment from one pool of mana (see ComputePayment). kept: the reserve entries kept whole.
bool PaymentFrom(CManaCost available, const CManaCost& cost, int32_t parameter, const std::vector<CManaCost>* reserve,
                 CManaCost& payment, bool& genericChoice, int32_t& kept)
{
    genericChoice = false;
    kept = 0;
    payment = cost;
    CManaCost rest;
    CManaCost coloured;
    if (!CManaCost::CanPay(&rest, cost, available, &coloured)) return false;
    available.Subtract(coloured);
    const int32_t colourless = std::min<int32_t>(rest.GetSlot(MANA_GENERIC), available.GetSlot(MANA_GENERIC));
    if (colourless > 0) {
        available.RemoveFromSlot(MANA_GENERIC, colourless);
        rest.RemoveFromSlot(MANA_GENERIC, colourless);
        coloured.AddToSlot(MANA_GENERIC, colourless);
    }
    if (rest.IsEmpty()) {
        payment = coloured;
        return true;
    }
    genericChoice = true;
    CManaCost generic;
    CManaCost reserved;
    if (reserve && !reserve->empty()) {
        kept = Reserve(*reserve, available, rest.GetConvertedTotal(), reserved);
        CManaCost left = available;
        left.Subtract(reserved);
        if (!generic.Assign(left, rest)) {
            kept = 0;
            if (!generic.Assign(available, rest)) return false;
        }
    } else if (!generic.Assign(available, rest)) {
        return false;
    }
    for (int32_t step = 0; step < std::abs(parameter); ++step) {
        if (!rest.HasHybrid() && !rest.HasZhorrite()) generic.NextDistribution(available, parameter > 0, false);
        else CManaCost::AdjustUntilPayable(generic, rest, available, parameter > 0, true);
    }
    payment = coloured;
    payment.Add(generic);
    return true;
}

} // namespace

bool CManaPayment::ComputePayment(const CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost& payment,
                                  bool& genericChoice, const CObject* object, const CAbility* ability)
{
    genericChoice = false;
    payment = cost;
    std::optional<SourcePools> own;
    const SourcePools& pools = PoolsFor(player, true, own);
    // The reserve list is asked for once, when a pool leaves a generic rest to distribute.
    bool reserveBuilt = false;
    std::vector<CManaCost> reserve;
    bool found = false;
    int32_t bestKept = -1;
    for (size_t n = 0; n < pools.Count(); ++n) {
        const std::vector<int32_t> kinds = pools.Kinds(n);
        const CManaCost available = pools.Mana(kinds);
        CManaCost candidate;
        bool choice = false;
        int32_t kept = 0;
        if (!PaymentFrom(available, cost, 0, nullptr, candidate, choice, kept)) continue;
        if (choice && !reserveBuilt) {
            reserveBuilt = true;
            reserve = ReserveList(player, cost, available.GetConvertedTotal(), object, ability);
        }
        PaymentFrom(available, cost, parameter, choice ? &reserve : nullptr, candidate, choice, kept);
        std::vector<CObject*> sources;
        CManaCost tapped = candidate;
        tapped.ClearSlot(MANA_ZHORRITE); // paid with life
        if (!ChooseInPool(pools, kinds, tapped, sources)) continue;
        if (found && kept <= bestKept) continue;
        found = true;
        bestKept = kept;
        payment = candidate;
        genericChoice = choice;
        if (!choice || size_t(kept) == reserve.size()) break; // nothing better to find
    }
    if (!found) payment = cost;
    return found;
}

bool CManaPayment::CanPayFromSources(const CPlayer& player, const CManaCost& cost)
{
    std::optional<SourcePools> own;
    const SourcePools& pools = PoolsFor(player, false, own);
    for (size_t n = 0; n < pools.Count(); ++n)
        if (CManaCost::CanPay(nullptr, cost, pools.Mana(pools.Kinds(n)), nullptr)) return true;
    return false;
}

namespace {

// A hybrid symbol of rest that one unit of the colour pays ({R/G} by red or green), if any.
bool HybridPaidBy(const CManaCost& rest, int32_t kind, CManaCost::HybridSymbol& symbol)
{
    if (kind == MANA_GENERIC) return false;
    for (const auto& [each, count] : rest.GetHybridEntries()) {
        if (count <= 0) continue;
        if ((each.GetFirstKind() == kind && each.GetFirstAmount() == 1) ||
            (each.GetSecondKind() == kind && each.GetSecondAmount() == 1)) {
            symbol = each;
            return true;
        }
    }
    return false;
}

// Whether rest asks for the kind by colour: a symbol of it or a hybrid symbol it pays.
bool AsksForColour(const CManaCost& rest, int32_t kind)
{
    CManaCost::HybridSymbol symbol;
    return kind != MANA_GENERIC && (rest.GetSlot(kind) > 0 || HybridPaidBy(rest, kind, symbol));
}

// Pays what it can of rest with amount of kind: a symbol of the kind first, then a hybrid symbol
// the kind pays, then generic ones. The units that paid something.
int32_t PayTowards(CManaCost& rest, int32_t kind, int32_t amount)
{
    int32_t used = 0;
    for (int32_t unit = 0; unit < amount; ++unit) {
        CManaCost::HybridSymbol symbol;
        if (kind != MANA_GENERIC && rest.GetSlot(kind) > 0) rest.RemoveFromSlot(kind, 1);
        else if (HybridPaidBy(rest, kind, symbol)) rest.AddOption(symbol, -1);
        else if (rest.GetSlot(MANA_GENERIC) > 0) rest.RemoveFromSlot(MANA_GENERIC, 1);
        else break;
        ++used;
    }
    return used;
}

} // namespace

bool CManaPayment::SourceTowards(const CPlayer& player, const CObject& source, const CManaCost& rest, CManaCost& made,
                                 CManaCost& left)
{
    const std::vector<Candidate> candidates = Candidates(player, false);
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const Candidate& candidate) { return candidate.object == &source; });
    if (found == candidates.end()) return false;
    std::optional<SourcePools> others;
    // A kind the rest asks for by colour goes before one that pays only its generic part.
    for (const bool byColour : {true, false})
        for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
            const int32_t amount = found->amounts[size_t(kind)];
            if (amount == 0 || AsksForColour(rest, kind) != byColour) continue;
            CManaCost after = rest;
            if (PayTowards(after, kind, amount) == 0) continue;
            if (!after.IsEmpty()) {
                // What is left must still be payable without this source.
                if (!others) others.emplace(player, false, &source);
                bool payable = false;
                for (size_t n = 0; n < others->Count() && !payable; ++n)
                    payable = CManaCost::CanPay(nullptr, after, others->Mana(others->Kinds(n)), nullptr);
                if (!payable) continue;
            }
            made.Clear();
            made.AddToSlot(kind, amount);
            left = after;
            return true;
        }
    return false;
}

bool CManaPayment::ChooseSources(const CPlayer& player, CManaCost payment, std::vector<CObject*>& sources)
{
    sources.clear();
    payment.ClearSlot(MANA_ZHORRITE); // paid with life
    std::optional<SourcePools> own;
    const SourcePools& pools = PoolsFor(player, true, own);
    for (size_t n = 0; n < pools.Count(); ++n)
        if (ChooseInPool(pools, pools.Kinds(n), payment, sources)) return true;
    sources.clear();
    return false;
}

bool CManaPayment::PayManaCost(CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost* paid,
                               const CObject* object, const CAbility* ability)
{
    CManaCost payment;
    bool genericChoice = false;
    if (!ComputePayment(player, cost, parameter, payment, genericChoice, object, ability)) return false;
    std::vector<CObject*> sources;
    if (!ChooseSources(player, payment, sources)) return false;
    for (CObject* source : sources) source->Tap();
    if (const int32_t zhorrite = payment.GetSlot(MANA_ZHORRITE)) player.LoseLife(2 * zhorrite);
    if (paid) *paid = payment;
    return true;
}

// ---- the scope ------------------------------------------------------------------------------------

CManaSourceScope::CManaSourceScope(const CDuel& duel) : m_duel(&duel), m_outer(t_innermostScope)
{
    t_innermostScope = this;
}

CManaSourceScope::~CManaSourceScope()
{
    // Scopes close in the reverse order of opening (they live on the stack).
    t_innermostScope = m_outer;
}

CManaSourceScope* CManaSourceScope::For(const CPlayer& player)
{
    const CDuel* duel = player.GetDuel();
    if (!duel) return nullptr;
    for (CManaSourceScope* scope = t_innermostScope; scope; scope = scope->m_outer)
        if (scope->m_duel == duel) return scope;
    return nullptr;
}

CManaSourceScope::Counts& CManaSourceScope::CountsOf(const CPlayer& player)
{
    for (const std::unique_ptr<Counts>& counts : m_counts)
        if (counts->player == &player) return *counts;
    m_counts.push_back(std::make_unique<Counts>());
    m_counts.back()->player = &player;
    return *m_counts.back();
}

const CManaCost* CManaSourceScope::KeptAvailable(const CPlayer& player) const
{
    for (const std::unique_ptr<Counts>& counts : m_counts)
        if (counts->player == &player && counts->availableKept) {
            ++m_reuses;
            return &counts->available;
        }
    return nullptr;
}

void CManaSourceScope::KeepAvailable(const CPlayer& player, const CManaCost& available)
{
    Counts& counts = CountsOf(player);
    counts.available = available;
    counts.availableKept = true;
}

} // namespace VOR
