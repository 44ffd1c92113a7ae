// Whether a card object may be played now: zone, controller, characteristics, the cast query,
// timing, land plays, costs, targets, restrictions and a busy duel, in that order.
#include "rules/duel/Object.h"

#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

// Reason bits of the playability check (word 0 unless said).
constexpr uint32_t PLAY_REASON_SORCERY_TEAM = 0x2;
constexpr uint32_t PLAY_REASON_CONTROLLER = 0x800;
constexpr uint32_t PLAY_REASON_FORBIDDEN = 0x1000;
constexpr uint32_t PLAY_REASON_LAND_LIMIT = 0x2000;
constexpr uint32_t PLAY_REASON_COSTS = 0x4000;
constexpr uint32_t PLAY_REASON_NO_TARGETS = 0x40000;
constexpr uint32_t PLAY_REASON_BUSY = 0x80000;
constexpr uint32_t PLAY_REASON_ZONE = 0x100000;
// Shares its value with PLAY_REASON_BUSY; only the mask word tells the two apart, so a bit must be
// set in the word it belongs to.
constexpr uint32_t PLAY_REASON_RESTRICTED = 0x80000;   // word 1
constexpr uint32_t PLAY_REASON_MANA_TOTALS = 0x400000; // word 1
constexpr uint32_t PLAY_REASON_ADDITIONAL = 0x800000;  // word 1

// The object's utility abilities of a cast kind, in its current ability order.
std::vector<CAbility*> UtilityAbilities(CObject& object, int32_t castKind)
{
    std::vector<CAbility*> out;
    const CAbilityList* list = object.GetCharacteristics().GetAbilities();
    // An object without an ability list gives an empty result, which callers treat as having no
    // such way of casting or cost.
    for (size_t i = 0; list && i < list->size(); ++i) {
        const ICardAbility* declared = (*list)[i].ability;
        if (!declared || !declared->IsUtilityAbility() || declared->GetCastKind() != castKind) continue;
        // The list holds declarations; ObtainAbility gives the object's own CAbility for one, and
        // a null answer is skipped.
        if (CAbility* ability = object.ObtainAbility(declared)) out.push_back(ability);
    }
    return out;
}

// The returned pointers are borrowed from the object's ability set, which owns the abilities, so
// they must not outlive it.
std::vector<CAbility*> SpellAbilities(CObject& object)
{
    std::vector<CAbility*> out;
    for (const std::unique_ptr<CAbility>& ability : object.GetAbilitySet().GetOwn())
        if (ability->GetKind() == ABILITY_SPELL) out.push_back(ability.get());
    return out;
}

// The computer opponent's timing filter for casting the card in its search copies.
bool ComputerMayCast(CObject& object, CPlayer& player)
{
    const CDuel& duel = *object.GetDuel();
    const CTurnStructure& turn = duel.GetTurnStructure();
    const bool emptyStack = duel.GetStack().IsEmpty();
    if (turn.GetStep() == STEP_COMBAT_DAMAGE && emptyStack) return false;
    const CTeam* team = player.GetTeam();
    // A team with a local human, or one with a non-zero difficulty, follows the card's
    // availability data. Other teams get the plain rule at the end.
    if ((team && team->HasLocalHuman()) || duel.GetDifficultyOf(team) != 0) {
        const std::vector<CAbility*> spells = SpellAbilities(object);
        // The first spell ability's data stands for the card; a card with no spell ability uses
        // the data in its spec.
        const CAIAvailabilityStore& store = spells.empty() ? object.GetSpec()->GetAIAvailability() : spells.front()->GetAIAvailability();
        return CAbility::CheckAIAvailability(object, &player, store);
    }
    // Under this rule even an instant is cast just in the team's own main phases with an empty
    // stack.
    return (turn.GetPhase() == PHASE_MAIN_1 || turn.GetPhase() == PHASE_MAIN_2) && emptyStack && turn.IsActiveTeam(team);
}

} // namespace

bool CObject::ConsiderForCast(CPlayer& player)
{
    // Cleared before the event is raised, so that adjustments left by an earlier consideration do
    // not reach the plan CanPayPlayCosts builds afterwards.
    m_characteristics.ClearManaCostAdjustments();
    if (!m_duel) return true;
    // Consider answers true when the play is refused, hence the negation; Play reads the same
    // answer directly.
    return !m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_CONSIDERED_FOR_CAST, this, &player));
}

// Builds one cost plan for the card and asks whether the player can pay all of it. On failure
// cause becomes 1 or 2 for the two mana cases told apart at the end, and otherwise stays 0.
bool CObject::CanPayPlayCosts(CPlayer& player, const CAbility* castingAbility, bool free, int32_t* cause)
{
    if (cause) *cause = 0;
    CCostPlan plan;
    plan.SetUp(&player, this, castingAbility, nullptr);
    plan.SetBaseMana(m_characteristics.GetManaCost());
    // Free drops the base mana cost alone: ability costs, increases and additional costs added
    // below still have to be paid.
    if (free) plan.SetNoBaseMana(true);
    if (castingAbility && castingAbility->GetKind() == ABILITY_UTILITY) {
        plan.AddCollection(castingAbility->GetCosts(), 1);
        const int32_t kind = castingAbility->GetCastKind();
        // Retrace and normal-cast abilities add their costs to the mana cost; the other kinds
        // replace it. With a mana cost of 3, a flashback ability's costs stand alone, while a
        // retrace ability's costs come on top of the 3.
        if (kind != CAST_KIND_RETRACE && kind != CAST_KIND_NORMAL_CAST) plan.SetNoBaseMana(true);
    }
    if (m_characteristics.IsManaCostAdjusted()) {
        plan.AddIncrease(m_characteristics.GetCostIncrease());
        plan.AddReduction(m_characteristics.GetCostReduction());
    }
    bool additional = false;
    // Additional costs join the same plan, so they must be payable together with the mana, not
    // each on its own.
    for (CAbility* ability : UtilityAbilities(*this, CAST_KIND_ADDITIONAL)) {
        plan.AddCollection(ability->GetCosts(), 1);
        additional = true;
    }
    if (plan.CanPay()) return true;
    // Alternate costs are tried when the caller named no way of casting. Each gets a fresh plan,
    // so nothing from the failed plan or from another alternate is carried over.
    if (!castingAbility) {
        // Another way of paying for the card: an alternate cost the player can pay instead.
        for (CAbility* alternate : UtilityAbilities(*this, CAST_KIND_ALTERNATE)) {
            CCostPlan instead;
            instead.SetUp(&player, this, alternate, nullptr);
            instead.SetNoBaseMana(true);
            instead.AddCollection(alternate->GetCosts(), 1);
            if (instead.CanPay()) return true;
        }
    }
    if (cause) {
        // Cause 1 means there is enough mana but the plan still fails with no additional cost
        // involved; cause 2 means the mana alone could be paid while additional costs are present.
        if (!additional && plan.HasEnoughMana()) *cause = 1;
        else if (additional && CManaCost::CanPay(nullptr, plan.GetManaToPay(), plan.GetAvailable(), nullptr)) *cause = 2;
    }
    return false;
}

// Runs in two modes. Without collectReasons the first failed test answers at once; with it, most
// failures set bits in the player's reason mask and the walk goes on, returning the first
// failure's code. The early exits for missing data, a busy presentation, a wrong zone and the
// computer's filter end the check in both modes.
int32_t CObject::CheckPlayable(CPlayer* player, const CManaCost* mana, bool fromAnywhere, bool free, bool ignoreTiming,
                               const CAbility* castingAbility, bool collectReasons)
{
    if (!player || !m_duel || !m_spec) return AVAILABILITY_NO_PLAYER;
    // A non-empty mana cost passed in skips the timing, target and final busy tests, unless
    // reasons are collected.
    const bool manaEmpty = !mana || mana->IsEmpty();
    // A reference into the player, so the bits outlast this call; they are cleared just when
    // reasons are collected.
    std::array<uint32_t, 4>& mask = player->GetWritableReasonMask();
    if (collectReasons) mask = {};
    const DuelServices& services = m_duel->GetServices();
    if (m_duel->IsMainDuel() &&
        (services.presentation->IsInGameMenuOpen() || services.presentation->IsCombatPresentationRunning())) {
        if (collectReasons) mask[0] |= PLAY_REASON_BUSY;
        return AVAILABILITY_PRESENTATION_BUSY;
    }
    int32_t result = AVAILABILITY_AVAILABLE;
    // A failing test: without reasons its code answers at once; with them its bit is set and the
    // first code is kept.
    auto fail = [&](int32_t word, uint32_t bit, int32_t code) {
        if (collectReasons) mask[size_t(word)] |= bit;
        if (result == AVAILABILITY_AVAILABLE) result = code;
        // True tells the caller to return now; false means that the bit was noted and checking
        // continues.
        return !collectReasons;
    };

    // Zone: the hand (or the top of the library when the player plays from there), or the zone
    // the way of casting names.
    const std::vector<CObject*>& library = player->GetLibrary();
    // The front of the library vector is its top card.
    const bool topOfLibrary = player->GetCharacteristics().GetBool(PLAYER_PLAYS_TOP_CARD) && !library.empty() &&
                              library.front() == this;
    bool zoneRight = false;
    bool handRule = true;
    const int32_t castKind = castingAbility ? castingAbility->GetCastKind() : 0;
    if (castKind == CAST_KIND_ALTERNATE || castKind == CAST_KIND_NORMAL_CAST) {
        // An active zone of 0 accepts the card wherever it is; any other value must match its
        // current zone.
        zoneRight = castingAbility->GetActiveZone() == 0 || m_zone == castingAbility->GetActiveZone();
        handRule = castingAbility->GetActiveZone() == 15;
    } else if (castKind == CAST_KIND_FLASHBACK || castKind == CAST_KIND_RETRACE) {
        zoneRight = m_zone == ZONE_GRAVEYARD;
        // Without this a flashback or retrace cast would also pass from the hand.
        handRule = false;
    }
    if (!fromAnywhere && !zoneRight && !(handRule && (m_zone == ZONE_HAND || topOfLibrary))) {
        if (collectReasons) mask[0] |= PLAY_REASON_ZONE;
        return AVAILABILITY_WRONG_ZONE;
    }

    // Controller: a card cast through an ability granted to its origin's controller answers to
    // the granting player alone.
    const bool byGranter = castingAbility && castingAbility->GetDeclared().originControllerCanUse;
    // For an ability usable by its origin's controller, the granting player replaces the
    // controller, so the card's own controller is refused unless both are the same player.
    const CPlayer* allowed = byGranter ? static_cast<const CPlayer*>(m_characteristics.GetGrantingPlayer(&castingAbility->GetDeclared()))
                                       : GetController();
    if (allowed != player) {
        if (!collectReasons) return AVAILABILITY_NO_PLAYER;
        mask[0] |= PLAY_REASON_CONTROLLER;
        result = AVAILABILITY_NO_PLAYER;
    }
    // Applied in duel copies only. The filter dereferences the duel, which the guard at the top
    // has already checked.
    if (!m_duel->IsMainDuel() && !ComputerMayCast(*this, *player)) return AVAILABILITY_COMPUTER_PRUNED;

    if (m_characteristics.HasCharacteristic(CHARACTERISTIC_CANT_BE_PLAYED) &&
        fail(0, PLAY_REASON_FORBIDDEN, AVAILABILITY_CHARACTERISTIC))
        return result;
    const bool land = HasCardType(CARD_TYPE_LAND);
    if (!land && player->GetCharacteristics().GetBool(PLAYER_NO_NONLAND_PLAYS) &&
        fail(0, PLAY_REASON_FORBIDDEN, AVAILABILITY_CHARACTERISTIC))
        return result;
    // Besides asking permission, ConsiderForCast resets the cost adjustments, so it has to run
    // before CanPayPlayCosts. With all three flags set it is skipped and the existing adjustments
    // stay.
    if (!(fromAnywhere && free && ignoreTiming) && !ConsiderForCast(*player) &&
        fail(0, PLAY_REASON_FORBIDDEN, AVAILABILITY_FORBIDDEN))
        return result;

    const CTurnStructure& turn = m_duel->GetTurnStructure();
    const bool playersTurn = turn.IsActiveTeam(player->GetTeam());
    if ((collectReasons || manaEmpty) && !ignoreTiming) {
        if (!player->IsActionWindowOpen(collectReasons) && fail(0, 0, AVAILABILITY_NOT_NOW)) return result;
        // Any one of these lifts the sorcery-timing test; the action window above is still
        // required.
        const bool instantSpeed = HasCardType(CARD_TYPE_INSTANT) || m_characteristics.HasCharacteristic(CHARACTERISTIC_FLASH) ||
                                  m_pseudoFlash ||
                                  (castingAbility && castingAbility->GetDeclared().ignoreTiming);
        if (!instantSpeed) {
            if (!playersTurn && collectReasons) mask[0] |= PLAY_REASON_SORCERY_TEAM;
            // IsSorceryTiming receives the mask itself when reasons are collected, which is why
            // the fail call below adds no bit and supplies just the code.
            const bool sorcery = turn.IsSorceryTiming(collectReasons ? &mask[0] : nullptr) && playersTurn;
            if (!sorcery && fail(0, 0, AVAILABILITY_NOT_NOW)) return result;
        }
    }
    // These land tests stand outside the timing block, so ignoreTiming does not lift the land
    // limit or allow a land on another team's turn.
    if (land) {
        if (!player->CanPlayLand() && fail(0, PLAY_REASON_LAND_LIMIT, AVAILABILITY_NO_LAND_PLAY)) return result;
        if (!playersTurn && fail(0, 0, AVAILABILITY_NOT_NOW)) return result;
    }
    int32_t cause = 0;
    if (!CanPayPlayCosts(*player, castingAbility, free, &cause)) {
        // The cause picks the mask word and bit, but the returned code is AVAILABILITY_COSTS in
        // all three cases.
        const bool stop = cause == 1   ? fail(1, PLAY_REASON_MANA_TOTALS, AVAILABILITY_COSTS)
                          : cause == 2 ? fail(1, PLAY_REASON_ADDITIONAL, AVAILABILITY_COSTS)
                                       : fail(0, PLAY_REASON_COSTS, AVAILABILITY_COSTS);
        if (stop) return result;
    }
    const std::vector<CAbility*> spells = SpellAbilities(*this);
    if (collectReasons || manaEmpty) {
        // One spell ability without available targets is enough to fail the card; the break avoids
        // repeating the same reason.
        for (CAbility* spell : spells) {
            if (spell->CheckTargetsAvailable(player)) continue;
            if (fail(0, PLAY_REASON_NO_TARGETS, AVAILABILITY_TARGETS)) return result;
            break;
        }
    }
    // The casting ability and the card's spell abilities must all pass; after the first failure
    // the remaining ones are not asked.
    bool restricted = castingAbility && !castingAbility->CheckRestrictions(player);
    for (CAbility* spell : spells) restricted = restricted || !spell->CheckRestrictions(player);
    if (restricted && fail(1, PLAY_REASON_RESTRICTED, AVAILABILITY_FORBIDDEN)) return result;
    if ((collectReasons || manaEmpty) && !ignoreTiming && m_duel->IsBusyWithReasons(true, nullptr) &&
        fail(0, PLAY_REASON_BUSY, AVAILABILITY_DUEL_BUSY))
        return result;
    return result;
}

// Checks the play, lets the event handlers refuse it, then either moves a land at once or queues a
// play decision for other cards. True can therefore mean that the play was accepted or sent as a
// request, not that it is complete.
bool CObject::Play(CPlayer* player, bool fromAnywhere, bool free, bool ignoreTiming, const CAbility* castingAbility)
{
    if (!player || !m_duel) return false;
    // Taken before the check and the event, so the position precedes any undo records they add.
    const int32_t undoPosition = m_duel->GetUndoBuffer().GetRecordCount();
    if (CheckPlayable(player, nullptr, fromAnywhere, free, ignoreTiming, castingAbility, false) != AVAILABILITY_AVAILABLE)
        return false;
    if (m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_SPELL_PLAYED, this, player))) return false;
    const bool copy = !m_duel->IsMainDuel();
    INetworkServices& network = *m_duel->GetServices().network;
    // Noted for ordinary plays in the main duel; search copies and plays with any of the three
    // override flags are not reported.
    if (!copy && !fromAnywhere && !free && !ignoreTiming && network.IsNetworkGame()) {
        network.NotePlay(*this, *player, undoPosition, GetZone(), castingAbility);
        // A client's own play went to the host as a request: the host's instruction plays it.
        if (network.HoldsBackMoves()) return true;
    }
    m_forcedCast = free;
    if (HasCardType(CARD_TYPE_LAND)) {
        // The move is queued here and carried out by the next call, so it has been handled before
        // the land-played event fires.
        MoveToZone(ZONE_BATTLEFIELD, player, -1, IsTokenDefinition() ? 5 : 1, false);
        PerformQueuedZoneMoves(*m_duel);
        // The land play counts whether or not the move was let through.
        player->CountLandPlay();
        m_duel->Events().Fire(*m_duel, DuelEvent::Of(EVENT_LAND_PLAYED, this, player));
        m_duel->ProcessIdle();
    } else {
        // Other cards wait as a decision carrying the undo position and the declared casting
        // ability, or null when the card is cast the usual way.
        player->QueueDecision(CPlayer::DECISION_PLAY, this, undoPosition, nullptr, nullptr, 1,
                              castingAbility ? &castingAbility->GetDeclared() : nullptr);
    }
    if (!copy) {
        const CPlayer* actor = GetController();
        const bool local = actor && actor->GetTeam() && actor->GetTeam()->HasLocalHuman();
        m_duel->GetServices().shell->PlaySound(HasCardType(CARD_TYPE_LAND) ? 5 : local ? 4
                                                                                       : 6,
                                               1.0f);
    }
    return true;
}

// ---- chosen modes ---------------------------------------------------------------------------------

bool CObject::GetChosenModes(std::vector<std::wstring>* keys) const
{
    // Emptied before any test, so a false answer leaves an empty list and no stale tags. A null
    // keys just asks whether a mode was chosen.
    if (keys) keys->clear();
    const CDataChest* chest = GetDataChest();
    if (!chest || chest->GetCompartmentKind(CHEST_KEY_CHOSEN_MODES) != CHEST_INT) return false;
    const uint32_t chosen = static_cast<uint32_t>(chest->GetInt(CHEST_KEY_CHOSEN_MODES));
    if (chosen == 0) return false;
    const CCardSpec* spec = GetSpec();
    if (!spec) return false;
    const CCardAbility* modal = nullptr;
    // There is no early exit, so the last matching modal spell ability is the one used.
    for (const std::unique_ptr<CCardAbility>& ability : spec->GetAbilities())
        if (ability && ability->kind == ABILITY_SPELL && !ability->modes.empty() && ability->definedModes != 0)
            modal = ability.get();
    if (!modal) return false;
    bool any = false;
    for (const AbilityMode& mode : modal->modes) {
        // The stored number is a set of bits: with mode bits 1, 2 and 4, a value of 5 yields the
        // first and third tags, in the card's order.
        if ((mode.bit & chosen) == 0) continue;
        any = true;
        if (keys) keys->push_back(mode.tag);
    }
    return any;
}

} // namespace VOR
