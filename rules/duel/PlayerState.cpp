// Player state queries: zone lists and counts, the n-th getters, hand size, land plays, land
// colour tallies, turn and opponent, and the local user's options.
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

// Answers questions about one player for the rules and the interface: what lies in its zones, how
// many cards it may hold or lands it may play, whose turn it is and who opposes it. Zone questions
// go first to the player's own four lists, where GetZoneList returns null for other zones, and
// then to the zones the duel shares between players. Deck land colours are tallied on first demand
// and kept in the player, so those getters change state and are not const. The hand estimates near
// the middle share the basic land subtype ids and the helpers around them. The option getters at
// the end funnel through localOption, which tries the profile, then a choice made without one,
// then a neutral value.
ObjectVector* CPlayer::GetZoneList(ZoneNumber zone)
{
    switch (zone) {
    case ZONE_LIBRARY: return &m_library;
    case ZONE_GRAVEYARD: return &m_graveyard;
    case ZONE_HAND: return &m_hand;
    case ZONE_COMMAND: return &m_command;
    default: return nullptr;
    }
}

const ObjectVector* CPlayer::GetZoneList(ZoneNumber zone) const
{
    // The cast only lets both overloads share one switch: the other one just takes the address of
    // a member, and the result is const again for the caller.
    return const_cast<CPlayer*>(this)->GetZoneList(zone);
}

int32_t CPlayer::CountObjectsInZone(ZoneNumber zone) const
{
    if (const ObjectVector* list = GetZoneList(zone)) return static_cast<int32_t>(list->size());
    // The duel is asked only for a zone number from 0 to ZONE_COUNT - 1; any other number, or a
    // player without a duel, counts as empty.
    if (zone < 0 || zone >= ZONE_COUNT || !m_duel) return 0;
    const ObjectVector* list = m_duel->GetDuelZone(zone);
    return list ? static_cast<int32_t>(list->size()) : 0;
}

namespace {

int32_t countCards(const ObjectVector& list)
{
    return static_cast<int32_t>(std::count_if(list.begin(), list.end(), [](const CObject* o) { return o->IsCard(); }));
}

// The n-th object with a card, from the front (or the back).
CObject* nthCard(const ObjectVector& list, int32_t n, bool fromBack)
{
    int32_t seen = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        // From the back, k = 0 in a list of five reads index 4, then 3, and so on.
        CObject* object = list[fromBack ? list.size() - 1 - k : k];
        if (!object->IsCard()) continue;
        // The counter goes up only for cards, so n = 0 is the first card however many other
        // objects precede it. A negative n never matches and ends in null.
        if (seen++ == n) return object;
    }
    return nullptr;
}

} // namespace

int32_t CPlayer::GetHandCount(bool cardsOnly) const
{
    return cardsOnly ? countCards(m_hand) : static_cast<int32_t>(m_hand.size());
}

int32_t CPlayer::GetLibraryCount(bool cardsOnly) const
{
    return cardsOnly ? countCards(m_library) : static_cast<int32_t>(m_library.size());
}

CObject* CPlayer::GetLibraryNth(int32_t n, bool cardsOnly) const
{
    if (!cardsOnly) return NthObject(m_library, n);
    // The front of the list is the top of the library. With cards only, a negative n counts from
    // the other end: -1 becomes 0 from the back, the bottom card, and -2 the one above it.
    return n >= 0 ? nthCard(m_library, n, false) : nthCard(m_library, -n - 1, true);
}

CObject* CPlayer::GetLibraryNthFromBottom(int32_t n, bool cardsOnly) const
{
    if (!cardsOnly) return NthObjectFromBack(m_library, n);
    return n >= 0 ? nthCard(m_library, n, true) : nthCard(m_library, -n - 1, false);
}

CObject* CPlayer::GetGraveyardNth(int32_t n) const { return NthObject(m_graveyard, n); }

CObject* CPlayer::GetHandNthCard(int32_t n) const { return n >= 0 ? nthCard(m_hand, n, false) : nullptr; }

CObject* CPlayer::GetRandomHandCard(bool cardsOnly)
{
    if (!cardsOnly) return RandomObjectOf(m_hand, m_duel);
    int32_t cards = countCards(m_hand);
    if (cards == 0) return nullptr;
    // A computer copy, or a player without a duel, takes its first card, so no random number is
    // drawn from the duel here.
    if (!m_duel || isComputerCopy()) return nthCard(m_hand, 0, false);
    return nthCard(m_hand, std::clamp(m_duel->RandomBetween(0, cards - 1), 0, cards - 1), false);
}

// Walks one of the player's own zones, or a shared zone on this player's behalf. The stack, or a
// shared zone without a duel, gives back the iterator as it was constructed.
CZoneIterator CPlayer::CreateZoneIterator(ZoneNumber zone)
{
    CZoneIterator it;
    if (GetZoneList(zone)) {
        it.BindPlayerZone(m_duel, this, zone);
    } else if (m_duel && zone != ZONE_STACK) {
        if (const ObjectVector* list = m_duel->GetDuelZone(zone)) it.Init(m_duel, zone, list, this);
    }
    return it;
}

int32_t CPlayer::GetMaximumHandSize() const
{
    // Zero stands for "no maximum" and is read that way by CountCardsOverMaximum; the flag wins
    // over any bonus.
    if (m_characteristics.GetBool(PLAYER_NO_MAX_HAND_SIZE)) return 0;
    // The bonus may be negative and the sum is not held at zero: 2 with a bonus of -3 gives -1,
    // which CountCardsOverMaximum treats as a hand limit of nothing.
    return m_maxHandSize + m_characteristics.GetInt(PLAYER_HAND_SIZE_BONUS);
}

int32_t CPlayer::CountCardsOverMaximum() const
{
    const int32_t maximum = GetMaximumHandSize();
    const int32_t hand = static_cast<int32_t>(m_hand.size());
    if (maximum == 0) return 0;
    // A maximum reduced below zero allows no card at all: the whole hand is over it, never more.
    if (maximum < 0) return hand;
    // Below the maximum the result is negative, not zero: five cards against a maximum of seven
    // give -2.
    return hand - maximum;
}

bool CPlayer::HasMoreThanOneCardOverMaximum() const
{
    return CountCardsOverMaximum() > 1;
}

bool CPlayer::CanPlayLand() const
{
    // One land a turn plus the extra plays: with one extra, the test passes at 0 and 1 lands
    // played and fails at 2. putPlayedCardInMotion refuses a land when this is false.
    return m_landsPlayed < m_characteristics.GetInt(PLAYER_EXTRA_LAND_PLAYS) + 1;
}

// ---- land colour tallies -----------------------------------------------------------------------

void CPlayer::TallyLandColours()
{
    // A predominant colour other than 0 marks the tally as done. A deck without basic lands leaves
    // it at 0 and is simply counted again on the next call.
    if (m_predominantColour != 0 || !m_deck) return;
    const std::array<int32_t, 5>& counts = m_deck->GetBasicLandCounts();
    int32_t best = 0;
    for (int32_t c = 0; c < 5; ++c) {
        int32_t count = counts[static_cast<size_t>(c)];
        m_landColours[static_cast<size_t>(c + 1)] = count > 0;
        // Strictly greater, so a tie keeps the lower colour number: counts of 3, 7, 0, 7, 0 set
        // flags 1, 2 and 4 and make colour 2 predominant.
        if (count > best) {
            best = count;
            m_predominantColour = c + 1; // colour numbers W 1 .. G 5
        }
    }
}

int32_t CPlayer::GetPredominantColour()
{
    TallyLandColours();
    return m_predominantColour;
}

bool CPlayer::HasLandOfColour(int32_t colour)
{
    TallyLandColours();
    return colour >= 0 && colour < 9 && m_landColours[static_cast<size_t>(colour)];
}

bool CPlayer::OpponentHasLandOfColour(int32_t colour)
{
    // Built once, on the first call that has a duel, as the union over the players of other teams;
    // teammates are left out. Later calls read the stored flags.
    if (!m_opponentColoursValid && m_duel) {
        m_opponentLandColours = {};
        for (CPlayer* other : m_duel->GetPlayers()) {
            if (!other || other->GetTeam() == m_team) continue;
            // Each opponent's own tally has to run first, because its flags are filled only on
            // demand.
            other->TallyLandColours();
            for (size_t c = 0; c < 9; ++c) m_opponentLandColours[c] = m_opponentLandColours[c] || other->m_landColours[c];
        }
        m_opponentColoursValid = true;
    }
    return colour >= 0 && colour < 9 && m_opponentLandColours[static_cast<size_t>(colour)];
}

// Compares teams, not players, so teammates share the turn. The test on m_team keeps a player
// without a team from matching a missing active team.
bool CPlayer::IsMyTurn() const { return m_duel && m_team && m_duel->GetActiveTeam() == m_team; }

CPlayer* CPlayer::GetOpponent() const
{
    if (!m_duel || !m_team) return nullptr;
    int32_t type = m_duel->GetGameType();
    // Only these two game types have a single opponent to name; in the others callers get null.
    if (type != GAME_TYPE_FREE_FOR_ALL && type != GAME_TYPE_PLANAR) return nullptr;
    CTeam* team = m_team->GetNextTeamWrapped();
    for (int32_t step = 0; step < 4 && team; ++step) {
        // Eliminated teams are passed over, but the walk stops at the player's own team even if
        // that one is eliminated. With no other team left, the result is therefore the first
        // player of the player's own team.
        if (team == m_team || !team->IsEliminated()) return team->GetFirstPlayer();
        team = team->GetNextTeamWrapped();
    }
    return nullptr;
}

CPlayer* CPlayer::GetNextPlayerInSeating() const { return m_duel ? m_duel->GetNextPlayerWrapped(this) : nullptr; }

bool CPlayer::IsOutOrLeaving() const { return m_lifeState.outOfGame || (m_team && m_team->IsEliminated()); }

bool CPlayer::HasTeamLost() const
{
    if (!m_team) return false;
    if (m_team->IsEliminated()) return true;
    if (!m_duel) return false;
    for (int32_t t = 0; t < m_duel->GetTeamCount(); ++t) {
        CTeam* other = m_duel->GetTeamAt(t);
        if (other && other != m_team && !other->IsEliminated()) return false;
    }
    return m_duel->GetTeamCount() > 1;
}

// Distance in turn order from the active team, which is 0. With teams A, B, C and B active, C gets
// 1 and A gets 2. Zero is also the answer without a duel or a team.
int32_t CPlayer::GetTeamOrderIndex() const
{
    if (!m_duel || !m_team) return 0;
    CTeam* team = m_duel->GetActiveTeam();
    for (int32_t steps = 0; team && steps < m_duel->GetTeamCount(); ++steps) {
        if (team == m_team) return steps;
        team = team->GetNextTeamWrapped();
    }
    return 0;
}

bool CPlayer::IsViewpointPlayer() const
{
    bool anyLocalHuman = false;
    if (m_duel)
        for (const CPlayer* player : m_duel->GetPlayers()) anyLocalHuman = anyLocalHuman || player->IsLocalHuman();
    // In a duel with no local human, seat 0 serves as the viewpoint; otherwise each local human is
    // one.
    if (!anyLocalHuman) return m_seatIndex == 0;
    return IsLocalHuman();
}

// ---- lands by basic type -----------------------------------------------------------------------

namespace {

constexpr int32_t kLandType = 4;

bool hasBasicType(const CObject& object, int32_t id)
{
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    return id >= 0 && subtypes && subtypes->HasType(id);
}

bool isLand(const CObject& object) { return object.HasCardType(kLandType); }

// The first colour (1..5) a mana ability of the object's card spec produces; 0 when none.
int32_t firstManaColour(const CObject& object)
{
    if (!object.GetSpec()) return 0;
    // An ability that produces mana but names no colour is passed over, and the search goes on to
    // the next one.
    for (const std::unique_ptr<CCardAbility>& ability : object.GetSpec()->GetAbilities())
        if (ability && ability->producesMana)
            if (int32_t colour = ability->producedMana.FirstColour()) return colour;
    return 0;
}

} // namespace

namespace {

// Lands of the sub-type on the battlefield that the player controls.
int32_t countControlledLands(const CPlayer& player, const CDuel* duel, int32_t subtypeId)
{
    const ObjectVector* battlefield = duel ? duel->GetDuelZone(ZONE_BATTLEFIELD) : nullptr;
    if (!battlefield || subtypeId < 0) return 0;
    return static_cast<int32_t>(std::count_if(battlefield->begin(), battlefield->end(), [&](const CObject* o) {
        return o->GetController() == &player && isLand(*o) && hasBasicType(*o, subtypeId);
    }));
}

} // namespace

// The index follows the colour order: 0 Plains, 1 Island, 2 Swamp, 3 Mountain, 4 Forest. Control
// decides, not ownership.
int32_t CPlayer::CountLandsOfBasicType(int32_t index) const
{
    if (index < 0 || index >= 5 || !m_duel) return 0;
    return countControlledLands(*this, m_duel, BasicLandSubtypes()[static_cast<size_t>(index)]);
}

// Counts types, not lands: one land that is both Plains and Island adds two, while three Forests
// add one.
int32_t CPlayer::CountBasicLandTypes() const
{
    if (!m_duel) return 0;
    const std::array<int32_t, 5> ids = BasicLandSubtypes(); // one registry look-up for all five types
    int32_t types = 0;
    for (int32_t id : ids)
        if (countControlledLands(*this, m_duel, id) > 0) ++types;
    return types;
}

int32_t CPlayer::CountManaColoursInHand() const
{
    const std::array<int32_t, 5> ids = BasicLandSubtypes();
    // Lands are tried in the order Mountain, Forest, Plains, Island, Swamp.
    static const int32_t order[5] = {3, 4, 0, 1, 2};
    // Slots 1 to 5 are indexed by colour number directly; slot 0 stays unused.
    std::array<bool, 6> counted = {};
    int32_t colours = 0;
    for (const CObject* card : m_hand) {
        if (isLand(*card)) {
            int32_t colour = 0;
            for (int32_t index : order)
                if (hasBasicType(*card, ids[static_cast<size_t>(index)])) {
                    // Only the first match counts, so a land that is both Mountain and Plains is
                    // recorded as colour 4 and leaves colour 1 open for another card.
                    colour = index + 1;
                    break;
                }
            // A land without a basic type adds one each time, with no check for duplicates, so the
            // result can exceed five. Two Forests and two such lands give 3.
            if (colour == 0) {
                ++colours;
            } else if (!counted[static_cast<size_t>(colour)]) {
                counted[static_cast<size_t>(colour)] = true;
                ++colours;
            }
        } else if (card->GetCharacteristics().HasManaAbility()) {
            int32_t colour = firstManaColour(*card);
            // Unlike such a land, a mana source whose colour is 0 or above 5 adds nothing.
            if (colour > 0 && colour <= 5 && !counted[static_cast<size_t>(colour)]) {
                counted[static_cast<size_t>(colour)] = true;
                ++colours;
            }
        }
    }
    return colours;
}

int32_t CPlayer::CountLandsAndManaSourcesInHand() const
{
    return static_cast<int32_t>(std::count_if(m_hand.begin(), m_hand.end(), [](const CObject* o) {
        return isLand(*o) || o->GetCharacteristics().HasManaAbility();
    }));
}

bool CPlayer::HasLandInHand() const
{
    return std::any_of(m_hand.begin(), m_hand.end(), [](const CObject* o) { return isLand(*o); });
}

// Estimates from the hand alone: each land or other mana source held is taken to give one mana,
// and the other cards are tested against that total. Permanents already on the battlefield play no
// part.
int32_t CPlayer::CountCastableHandCards() const
{
    // The deck's main colour: its first colour flag in the order W, U, B, R, G (generic without).
    int32_t mainColour = MANA_GENERIC;
    if (m_deck)
        for (int32_t c = 0; c < 5 && mainColour == MANA_GENERIC; ++c)
            if (m_deck->HasColourFlag(c)) mainColour = c + 1;
    const std::array<int32_t, 5> ids = BasicLandSubtypes();
    CManaCost mana;
    int32_t anyColour = 0;
    for (const CObject* card : m_hand) {
        if (isLand(*card)) {
            int32_t kind = MANA_GENERIC;
            // Types are tried in colour order here, not in the order CountManaColoursInHand uses:
            // a Plains that is also a Mountain gives white mana here but counts as red there.
            for (size_t i = 0; i < 5 && kind == MANA_GENERIC; ++i)
                if (hasBasicType(*card, ids[i])) kind = static_cast<int32_t>(i) + 1;
            // Lands without a basic type are kept apart, since their mana takes on the colour of
            // whichever card is being tested.
            if (kind == MANA_GENERIC) ++anyColour;
            else mana.AddToSlot(kind, 1);
        } else if (card->GetCharacteristics().HasManaAbility()) {
            // A source that is not a land is counted in the deck's main colour, whatever it
            // produces.
            mana.AddToSlot(mainColour, 1);
        }
    }
    int32_t castable = 0;
    for (const CObject* card : m_hand) {
        if (isLand(*card)) continue;
        const CSubType* subtypes = card->GetCharacteristics().GetSubType();
        if (subtypes && (subtypes->HasType(45) || subtypes->HasType(47))) continue;
        // A fresh copy for each card, so cards do not compete for mana: with three mana, two cards
        // costing three each both count.
        CManaCost available = mana;
        int32_t own = MANA_GENERIC;
        const CColour& colour = card->GetCharacteristics().GetColour();
        for (int32_t c = 1; c <= 5 && own == MANA_GENERIC; ++c)
            if (colour.HasColour(c)) own = c;
        // All the flexible mana goes to the card's first colour, or to generic for a colourless
        // card. Two Forests and one such land give a green card three green mana; a second colour
        // gets none of it.
        if (anyColour > 0) available.AddToSlot(own, anyColour);
        if (CManaCost::CanPay(nullptr, card->GetCharacteristics().GetManaCost(), available, nullptr)) ++castable;
    }
    return castable;
}

// ---- decision queue ----------------------------------------------------------------------------

int32_t CPlayer::GetFrontUndoPosition() const
{
    if (const DecisionRecord* front = m_decisionQueue.Front()) return front->undoPosition;
    return m_duel ? m_duel->GetUndoBuffer().GetPosition() : 0;
}

void CPlayer::CopyDecisionQueue(const std::vector<DecisionCopy>& copies)
{
    // The copies name objects and chests by number; the two callbacks look them up in this
    // player's own duel, so the queue points at that duel's objects.
    m_decisionQueue.CopyFrom(
        copies, [this](int32_t id) { return m_duel ? m_duel->FindObjectByKey(id) : nullptr; },
        [this](int32_t index, bool logged) -> CDataChest* {
            if (!m_duel) return nullptr;
            CDataChest* chest = (logged ? m_duel->GetLoggedChests() : m_duel->GetScratchChests()).PeekAt(index);
            // A slot that is no longer in use counts as no chest.
            return chest && chest->IsInUse() ? chest : nullptr;
        });
}

// ---- the local user's options ----------------------------------------------------------------------

bool CPlayer::localProfileOptions(ProfileOptions& options) const
{
    // A profile needs local information and a controller index from 0 to MAX_PROFILE_CONTROLLER;
    // otherwise callers fall back to their own defaults.
    if (!m_localInfo || !m_duel) return false;
    const int32_t controller = m_localInfo->GetControllerIndex();
    if (controller < 0 || controller > MAX_PROFILE_CONTROLLER) return false;
    return m_duel->GetServices().playerData->GetProfileOptions(controller, options);
}

bool CPlayer::localOption(uint32_t bit, bool withoutProfile) const
{
    ProfileOptions options;
    if (localProfileOptions(options)) return (options.word & bit) != 0;
    // Without a profile: what the person at this machine chose, else the neutral value.
    uint32_t word = 0, chosen = 0;
    // The chosen mask tells a deliberate "off" from no choice at all. If the bit is set in chosen
    // but clear in word, the answer is false even where withoutProfile is true; if it is clear in
    // chosen, withoutProfile decides.
    if (m_localInfo && m_duel && m_duel->GetServices().playerData &&
        m_duel->GetServices().playerData->GetOptionsWithoutProfile(word, chosen) && (chosen & bit) != 0)
        return (word & bit) != 0;
    return withoutProfile;
}

bool CPlayer::HasLocalProfile() const
{
    ProfileOptions options;
    return localProfileOptions(options);
}

bool CPlayer::LocalOption400() const { return localOption(ProfileOptions::ZOOM_PLAYED_CARDS, true); }
bool CPlayer::LocalOption40() const { return localOption(ProfileOptions::BROWSE_ENTIRE_LIBRARY, true); }
bool CPlayer::UsesSimpleTargeting() const { return localOption(ProfileOptions::SIMPLE_TARGETING, false); }
bool CPlayer::AutoAssignsDamage() const { return localOption(ProfileOptions::AUTO_ASSIGN_DAMAGE, true); }

// Without a profile the automation harness decides: its scripted games show combat as a user would.
bool CPlayer::LocalOption80() const
{
    // This is only the last fallback: a profile, or a choice made without one, still overrides it.
    const bool automated = m_duel && m_duel->GetServices().automation->IsRunning();
    return localOption(ProfileOptions::COMBAT_ANIM, automated);
}

bool CPlayer::AlwaysUsesOptionalAbilities() const
{
    // The challenge's ban comes before the profile, so the user's setting cannot lift it.
    if (m_duel && m_duel->GetServices().playerData->ChallengeForbidsOptionalAbilities()) return false;
    return localOption(ProfileOptions::ALWAYS_USE_OPTIONAL_ABILITIES, true);
}

// A lesson of the tutorial must not stall waiting for a priority pass the user never learnt.
bool CPlayer::HoldsPriority() const
{
    if (m_duel && m_duel->GetServices().tutorial->IsRunning()) return false;
    // While this is false, runFlowControls may finish the main phase by itself once the player has
    // nothing to do.
    return localOption(ProfileOptions::HOLD_PRIORITY, false);
}

int32_t CPlayer::GetFirstSort() const
{
    ProfileOptions options;
    // Without a profile, the default member values of ProfileOptions supply the sort order.
    return localProfileOptions(options) ? options.firstSort : ProfileOptions{}.firstSort;
}

int32_t CPlayer::GetSecondSort() const
{
    ProfileOptions options;
    return localProfileOptions(options) ? options.secondSort : ProfileOptions{}.secondSort;
}

bool CPlayer::UsesOptionalAbilitiesAutomatically() const
{
    // Tested first, so a challenge's ban does not reach AI players or computer copies.
    if (isComputerCopy() || IsAI()) return true;
    if (!m_duel) return AlwaysUsesOptionalAbilities();
    const DuelServices& services = m_duel->GetServices();
    if (services.playerData->ChallengeForbidsOptionalAbilities()) return false;
    // A player with a network slot is judged by the flags of that slot, not by the profile on this
    // machine.
    if (networkSlotKind() >= 0)
        return (services.network->GetSlotFlags(m_uniqueId) & INetworkServices::SLOT_AUTO_OPTIONAL) != 0;
    return localOption(ProfileOptions::ALWAYS_USE_OPTIONAL_ABILITIES, true);
}

} // namespace VOR
