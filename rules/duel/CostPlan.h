// VOR::CCostPlan: the costs of one play or activation - the cost collections to pay (an ability's
// costs, once or several times), the base mana, cost increases and reductions and X - with the
// answers the rules ask before paying (can everything be paid, how large may X be, what mana is
// shown) and the payment itself, entry by entry, before the mana.
//
// What a caller must know:
// - A plan lives in a player's decision while a card is played or an ability activated, or is
//   built on the spot for a check. Once payment has started it can no longer be changed: adding
//   collections and the with-an-extra-collection checks then do nothing and answer false.
// - Pay resumes: it answers PAY_WAITING while something still has to happen (a query to answer),
//   PAY_DONE once everything is paid, and PAY_REFUSED when the mana cannot be paid from the
//   player's sources or the items of a cost cannot be asked for, so the decision can be dropped.
//   The mana is paid from sources chosen without asking.
// - A cost whose items are chosen (sacrifice, discard, tap a chosen permanent...) asks them
//   through the player's target query; the choice lands in the target list under the entry's
//   compartment of the chest given to Pay. A plan rebuilt on every frame (as a decision's is)
//   carries its place from one frame to the next in a CostPayProgress.
// - Main thread of the duel only.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/cards/ManaCost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VOR {

class CAbility;
class CDataChest;
class CFilter;
class CObject;
class CPlayer;
struct PaymentRecord;

// Where a payment stands between two frames.
struct CostPayProgress {
    bool started = false;
    uint32_t collection = 0;
    uint32_t entry = 0;
    bool asked = false;     // the items of the current entry are being chosen
    bool manaAsked = false; // the player was asked to pay the mana
};

class CCostPlan {
public:
    static constexpr int32_t PAY_REFUSED = 0;
    static constexpr int32_t PAY_WAITING = 1;
    static constexpr int32_t PAY_DONE = 2;
    // The self AddCounters entry never limits X.
    static constexpr int32_t UNLIMITED_TIMES = 0x0FFFFFFF;
    // Chest key of the paid X.
    static constexpr int32_t PAID_X_KEY = -1102;

    // ---- setting up -----------------------------------------------------------------------------
    // Ignored once payment started. available: the mana to test against; null counts what the
    // player's untapped sources could make now.
    void SetUp(CPlayer* player, CObject* object, const CAbility* ability, const CManaCost* available);
    // Appends the collection count times (copies, multikicker); false once started.
    bool AddCollection(const CCostCollection& collection, int32_t count = 1);
    void SetBaseMana(const CManaCost& mana) { m_baseMana = mana; }
    void SetNoBaseMana(bool on) { m_noBaseMana = on; }
    void AddIncrease(const CManaCost& mana) { m_increases.Add(mana); }
    void AddReduction(const CManaCost& mana) { m_reductions.Add(mana); }
    void SetX(int32_t x) { m_x = x < 0 ? 0 : x; }
    void SetPreparedPayment(const CManaCost& mana) { m_prepared = mana; }

    // ---- questions ------------------------------------------------------------------------------
    // Whether one entry can be paid times times; a mana entry adds its mana to manaToPay.
    static bool CanPayEntry(const AbilityCost& entry, CManaCost* manaToPay, CPlayer* player, CObject* object, int32_t times);
    bool CanPay();
    bool CanPayWith(const CCostCollection& collection) { return CanPayWithCopies(collection, 1); }
    bool CanPayWithCopies(const CCostCollection& collection, int32_t count);
    // Totals only: the available mana's converted total against the mana to pay.
    bool HasEnoughMana();
    // The largest X that can be paid (0 when nothing limits it); may be negative when the rest of
    // the mana cannot be paid.
    int32_t MaxX();
    // How often an entry whose count or amount is X can be paid.
    static int32_t MaxTimes(const AbilityCost& entry, CObject* object, CPlayer* player);
    // The mana to pay as text (the plan's, with the collection added count times when given).
    std::wstring ManaText(const CCostCollection* collection, int32_t count);
    const CManaCost& GetManaToPay() const { return m_manaToPay; }
    const CManaCost& GetAvailable() const { return m_available; }
    bool IsStarted() const { return m_started; }
    size_t GetCollectionCount() const { return m_collections.size(); }

    // ---- paying ---------------------------------------------------------------------------------
    // Pays what is left, entry by entry, then the mana. record: filled with how the object was
    // paid for (cast kinds counted per collection) when the plan is done; null leaves none.
    int32_t Pay(PaymentRecord* record, CDataChest* chest, int32_t times = 1);
    // One entry: true when paid (or nothing to pay), false while it still waits.
    bool PayEntry(const AbilityCost& entry, CDataChest* chest, int32_t times);
    // The payment's place, to be given back to the same plan rebuilt on a later frame.
    CostPayProgress GetProgress() const;
    void RestoreProgress(const CostPayProgress& progress);
    // The filter of what a chosen-item entry may take: the cost definition's script (run with
    // the object as the effect source) and the constraints of the entry's kind.
    static void BuildChoiceFilter(const AbilityCost& entry, CFilter& filter, CObject* object, CPlayer& player);

    // What the player's sources could make now: untapped lands one mana per basic land type,
    // mana abilities what they produce, and half the life total as Zhorrite mana. countTapped
    // counts tapped sources too. A summoning-sick creature counts nothing.
    static void CountAvailableMana(const CPlayer& player, CManaCost& out, bool countTapped);

private:
    static void countAvailableMana(const CPlayer& player, CManaCost& out, bool countTapped);
    void startManaToPay();
    int32_t payMana(const CManaCost& mana, CManaCost& paid);
    bool payChosen(const AbilityCost& entry, CDataChest* chest, int32_t items);
    bool entriesPayable();
    bool manaPayable() const;

    CPlayer* m_player = nullptr;
    CObject* m_object = nullptr;
    const CAbility* m_ability = nullptr;
    CManaCost m_available;
    bool m_availableGiven = false; // m_available came from the caller, not the player's sources
    CManaCost m_increases;
    CManaCost m_reductions;
    std::vector<const CCostCollection*> m_collections;
    bool m_started = false;
    size_t m_collection = 0;
    size_t m_entry = 0;
    bool m_asked = false;
    bool m_manaAsked = false;
    CManaCost m_baseMana;
    int32_t m_x = 0;
    bool m_noBaseMana = false;
    CManaCost m_manaToPay;
    CManaCost m_prepared;
    bool m_refused = false;
    // Restored with a place: the mana entries before it are counted again when payment goes on.
    bool m_resumed = false;
};

} // namespace VOR
