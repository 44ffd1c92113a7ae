#include "engine/system/Utf.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaBinding.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace VOR {

namespace {

// Takes a data set into use once; later duels find it acquired.
void acquireDataSet(const std::wstring& name)
{
    CDataSetManager* sets = CDataSetManager::Instance();
    if (!sets || name.empty()) return;
    DataLoaderLock lock;
    CDataSet* set = sets->FindDataSet(name);
    if (set && set->GetUseCount() == 0) CDataSet::Acquire(set);
}

// The registry ids of the basic supertype and the five basic land sub-types, looked up once for
// a whole pool (each look-up walks the registry by name).
struct BasicLandIds {
    bool known = false;
    int32_t basic = 0;
    int32_t kinds[5] = {-1, -1, -1, -1, -1}; // by land kind; -1 when the registry lacks it

    BasicLandIds()
    {
        CTypeRegistry* registry = CTypeRegistry::Instance();
        if (!registry || !registry->FindSupertypeByName(L"Basic", basic)) return;
        known = true;
        static const wchar_t* const NAMES[5] = {L"Plains", L"Island", L"Swamp", L"Mountain", L"Forest"};
        for (int32_t kind = 0; kind < 5; ++kind)
            if (!registry->FindSubtypeByName(NAMES[kind], kinds[kind])) kinds[kind] = -1;
    }
};

// The land kind of a basic land (white, blue, black, red, green), tested green first; -1 for any
// other card.
int32_t basicLandKind(const CCardSpec& spec, const BasicLandIds& ids)
{
    const CCardCharacteristics& ch = spec.GetCharacteristics();
    if (!ids.known || !ch.GetSupertype() || !ch.GetSubType()) return -1;
    if (!ch.GetSupertype()->HasSupertype(ids.basic)) return -1;
    for (int32_t kind : {LAND_GREEN, LAND_WHITE, LAND_BLUE, LAND_BLACK, LAND_RED}) {
        if (ids.kinds[kind] >= 0 && ch.GetSubType()->HasType(ids.kinds[kind])) return kind;
    }
    return -1;
}

void addMainCards(CDeckDefinition& deck, const CDeckDefinition& source)
{
    for (const auto& [number, entry] : source.GetMainCards()) deck.AddCardName(number, entry.name);
}

void addListedCards(CDeckDefinition& deck, const CDeckDefinition& source)
{
    for (const DeckCardEntry& entry : source.GetListedCards() | std::views::values) deck.AddCard(entry.name);
}

// The definition's settings and every card of its lists.
std::shared_ptr<CDeckDefinition> copyDeck(const CDeckDefinition& source)
{
    std::shared_ptr<CDeckDefinition> deck = CDeckDefinition::Copy(source);
    addMainCards(*deck, source);
    addListedCards(*deck, source);
    return deck;
}

} // namespace

// ---- set-up ----------------------------------------------------------------------------------------

bool CDuel::IsComputerSeat(const CPlayer& player) const
{
    const int32_t t = player.GetUniqueId() / 256 - 1, k = player.GetUniqueId() % 256 - 1;
    if (t < 0 || t >= m_config.teamCount || t >= CDuelConfig::MAX_TEAMS || k < 0 || k >= CDuelConfig::MAX_TEAM_SIZE) return false;
    return m_config.teams[static_cast<size_t>(t)].slots[static_cast<size_t>(k)].IsComputer();
}

bool CDuel::setup(std::string& error)
{
    m_seats = {};
    const bool twoHeaded = m_gameType == GAME_TYPE_TWO_HEADED;
    const bool needsComputer = [this] {
        for (int32_t t = 0; t < m_config.teamCount; ++t) {
            for (int32_t k = 0; k < m_config.teamSizes[static_cast<size_t>(t)]; ++k) {
                if (m_config.teams[static_cast<size_t>(t)].slots[static_cast<size_t>(k)].IsComputer()) return true;
            }
        }
        return false;
    }();
    if (needsComputer && !m_services.computer->Available()) {
        error = "set-up: a seat is computer-controlled but no computer opponent is available";
        return false;
    }

    // A local duel lists its computer seats first. A network duel lists every seat in set-up order:
    // which seats a machine hands to its computer opponent is its own affair, and the list's order
    // (the turn's player order, the order effects visit players in) must agree on every peer.
    const bool seatOrder = m_services.network->IsNetworkGame();
    const CPersonaWeights* firstPersona = nullptr;
    struct ProfileDeck {
        int32_t team, slot;
        std::shared_ptr<CDeckDefinition> deck;
    };
    std::vector<ProfileDeck> profileDecks;
    for (int pass = 0; pass < 2; ++pass) {
        if (seatOrder && pass == 1) break;
        for (int32_t t = 0; t < m_config.teamCount; ++t) {
            const CDuelTeamRecord& record = m_config.teams[static_cast<size_t>(t)];
            CTeam* team = m_teams[static_cast<size_t>(t)].get();
            for (int32_t k = 0; k < m_config.teamSizes[static_cast<size_t>(t)]; ++k) {
                const CDuelPlayerSlot& slot = record.slots[static_cast<size_t>(k)];
                if (!seatOrder && slot.IsComputer() != (pass == 0)) continue;
                const int32_t g = m_config.GlobalIndex(t, k);
                std::shared_ptr<CDeckDefinition> deck;
                bool fromProfile = false;
                if (!prepareSeatDeck(g, slot, deck, fromProfile, error)) return false;
                if (fromProfile && IsMainDuel()) profileDecks.push_back({t, k, deck});
                const bool seated = !twoHeaded || k == 0;
                const int32_t hand = slot.openingHandSize != 0 ? slot.openingHandSize : m_settings.openingHandSize;
                auto made = std::make_unique<CPlayer>(this, slot.kind, slot.name, team, hand, deck,
                                                      CPlayer::MakeUniqueId(t, k), g, slot.localInfo, seated, twoHeaded);
                CPlayer* player = team->AddPlayer(std::move(made));
                player->SetStartingLife(team->GetStartingLife());
                if (!twoHeaded) player->SetLifeTotalDirect(team->GetStartingLife());
                if (!m_players.empty()) m_players.back()->SetNextPlayer(player);
                m_players.push_back(player);
                m_nameSuffix.push_back(-1);
                if (seated) {
                    m_seats[static_cast<size_t>(g)] = player;
                    if (!slot.persona.empty()) m_persona = slot.persona;
                }
                player->SetSetupFlag(slot.playerFlag != 0);
                player->SetPersona(BindPersona({*this, *player, deck.get(), slot.persona}));
                // The computer seats come first: the duel scores with the first one's persona.
                if (slot.IsComputer() && !m_scoreWeights && player->GetPersona()) SetScoreWeights(player->GetPersona());
                if (seatOrder && !firstPersona) firstPersona = player->GetPersona();
            }
        }
    }
    // The computer opponent's duel copies are built from this record with no profile to ask: a
    // seat whose deck the profile shaped gives them the deck it was dealt, so their libraries hold
    // the cards the seat's does.
    for (const ProfileDeck& dealt : profileDecks)
        m_config.teams[static_cast<size_t>(dealt.team)].slots[static_cast<size_t>(dealt.slot)].deck = copyDeck(*dealt.deck);
    // A network duel without a computer seat scores with the first seat's persona: the weights
    // reach the duel's history (play scores), so every peer must take the same ones, and any seat
    // a machine hands to its computer opponent later needs them.
    if (seatOrder && !m_scoreWeights && firstPersona) SetScoreWeights(firstPersona);
    const int32_t starting = m_config.StartingTeam();
    m_turn->Reset(m_teams[static_cast<size_t>(starting)].get());
    if (m_gameType == GAME_TYPE_PLANAR) buildPlaneDeck();

    // A network duel's machine may hand any of its seats to the computer opponent (a take-over,
    // a participant who left): the opponent takes the duel whenever there is one.
    const bool mayHandOver = seatOrder && m_services.computer->Available();
    if (IsMainDuel() && (needsComputer || mayHandOver)) {
        m_hasAIContext = m_services.computer->CreateContext(*this);
        if (!m_hasAIContext && needsComputer) {
            error = "set-up: the computer opponent could not take the computer-controlled seats";
            return false;
        }
    }
    return true;
}

void CDuel::preloadLandPool()
{
    CDataLoader* loader = CDataLoader::Instance();
    std::shared_ptr<CDeckDefinition> pool = CDeckTable::Instance().FindDeck(L"LAND_POOL");
    if (!loader || !pool) return;
    acquireDataSet(pool->GetDataSetName());
    for (const DeckCardEntry& entry : pool->GetMainCards() | std::views::values)
        loader->GetCard(entry.name, CARD_LOAD_FULL);
}

void CDuel::collectLandPool(int32_t globalIndex, const std::wstring& deckName)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader || globalIndex < 0 || globalIndex >= CDataLoader::LAND_POOLS) return;
    std::shared_ptr<CDeckDefinition> pool = CDeckTable::Instance().FindDeck(deckName + L"_LAND_POOL");
    if (!pool) pool = CDeckTable::Instance().FindDeck(L"DEFAULT_LAND_POOL");
    if (!pool) return;
    acquireDataSet(pool->GetDataSetName());
    // A pool already filled for this seat is not filled again, so a later duel does not draw
    // from a pool holding every land twice.
    for (int32_t kind = 0; kind < CDataLoader::LAND_COLOURS; ++kind) {
        if (loader->GetLandPoolSize(globalIndex, kind) != 0) return;
    }
    const BasicLandIds ids;
    for (const DeckCardEntry& entry : pool->GetMainCards() | std::views::values) {
        CardSpecPtr spec = loader->GetCard(entry.name, CARD_LOAD_FULL);
        if (!spec) continue;
        const int32_t kind = basicLandKind(*spec, ids);
        if (kind >= 0) loader->AddToLandPool(globalIndex, kind, spec);
    }
}

bool CDuel::prepareSeatDeck(int32_t globalIndex, const CDuelPlayerSlot& slot, std::shared_ptr<CDeckDefinition>& deck,
                            bool& fromProfile, std::string& error)
{
    fromProfile = false;
    const std::wstring deckName = slot.deck ? slot.deck->GetName() : slot.deckName;
    if (IsMainDuel()) collectLandPool(globalIndex, deckName);

    if (slot.deck) {
        deck = slot.deck;
        // A network game works on a private copy, so the record's definition stays untouched.
        if (m_services.network->IsNetworkGame()) deck = copyDeck(*slot.deck);
        if (IsMainDuel()) {
            acquireDataSet(deck->GetDataSetName());
            if (m_services.playerData->ChallengeFillsTo60()) {
                // The record's definition is shared with the front end: fill a private copy.
                if (deck == slot.deck) deck = copyDeck(*slot.deck);
                fillDeckTo60(globalIndex, *deck);
            }
        }
        clearSeatCardCounters(globalIndex);
        return true;
    }

    std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(slot.deckName);
    if (!named) {
        const std::string* failure = CDeckTable::Instance().FindDeckFailure(slot.deckName);
        error = "set-up: seat " + std::to_string(globalIndex) + " names the deck \"" + qv_WStrToUtf8(slot.deckName) +
                (failure ? "\", whose file could not be read: " + *failure : std::string("\", which is not known"));
        return false;
    }
    if (IsMainDuel()) acquireDataSet(named->GetDataSetName());
    std::optional<DeckLandChoice> profileLands;
    deck = buildNamedDeck(globalIndex, slot, *named, fromProfile, profileLands);
    if (profileLands) buildProfilePlayList(globalIndex, *deck, *profileLands);
    clearSeatCardCounters(globalIndex);
    return true;
}

// A seat's deck is settled: what the seat took of each card starts again from nothing.
void CDuel::clearSeatCardCounters(int32_t globalIndex)
{
    if (CDataLoader* loader = CDataLoader::Instance()) loader->ClearSeatCardCounters(globalIndex);
}

// A copy of the named deck with the seat's lands. A local human with a profile brings the cards
// the profile saved for the deck; its lands are then the profile's too, added by the profile's
// step when the profile keeps a record of the deck (profileLands is set and the deck has no basic
// lands yet), else here from the profile's land choice. Everyone else plays the deck as it was
// made. fromProfile: the profile gave the cards or the lands.
std::shared_ptr<CDeckDefinition> CDuel::buildNamedDeck(int32_t globalIndex, const CDuelPlayerSlot& slot,
                                                       const CDeckDefinition& named, bool& fromProfile,
                                                       std::optional<DeckLandChoice>& profileLands)
{
    fromProfile = false;
    profileLands.reset();
    std::shared_ptr<CDeckDefinition> deck = CDeckDefinition::Copy(named);
    std::array<int32_t, 5> lands = named.GetBasicLandCounts();
    if (slot.kind == PLAYER_KIND_REMOTE_HUMAN) {
        ParticipantDeck received;
        if (m_services.network->GetParticipantDeck(globalIndex, received)) {
            return buildReceivedDeck(globalIndex, named, received, std::move(deck));
        }
    }
    const CDeckDefinition* cards = &named;
    std::shared_ptr<const CDeckDefinition> saved;
    const int32_t controller = slot.localInfo ? slot.localInfo->GetControllerIndex() : CPlayer::NO_INPUT_INDEX;
    if (slot.kind == PLAYER_KIND_LOCAL_HUMAN && slot.localInfo && m_services.playerData->HasProfile(controller)) {
        saved = m_services.playerData->FindProfileDeck(controller, named);
        if (saved) {
            cards = saved.get();
            fromProfile = true;
        }
        DeckLandChoice kept;
        std::array<int32_t, 5> chosen = {};
        if (findProfileLands(slot, named, kept)) {
            profileLands = kept;
            fromProfile = true;
        } else if (m_services.playerData->GetProfileLandChoice(controller, named, chosen)) {
            for (int32_t& count : chosen) count = std::max(0, count);
            lands = chosen;
            fromProfile = true;
        }
    }
    addMainCards(*deck, *cards);
    addListedCards(*deck, named);
    if (!profileLands) deck->SetColourCounts(lands, m_duelNumber, globalIndex);
    return deck;
}

// The lands the profile keeps for a local human's deck, when the profile's step of the deck
// preparation runs for the seat: not under the automation harness's own scripts (its duel scripts
// excepted), which play decks as they were made, nor in a challenge that does not set the duel
// up itself.
bool CDuel::findProfileLands(const CDuelPlayerSlot& slot, const CDeckDefinition& named, DeckLandChoice& lands) const
{
    constexpr int32_t AUTOMATION_DUEL_SCRIPT = 3;
    const IAutomationServices& automation = *m_services.automation;
    const int32_t script = automation.IsRunning() ? automation.RunningScriptKind() : -1;
    if (script >= 0 && script != AUTOMATION_DUEL_SCRIPT) return false;
    const IPlayerDataServices& data = *m_services.playerData;
    if (data.IsChallengeActive() && !data.ChallengeSetsUpHand()) return false;
    if (slot.kind != PLAYER_KIND_LOCAL_HUMAN || !slot.localInfo) return false;
    const int32_t controller = slot.localInfo->GetControllerIndex();
    return data.HasProfile(controller) && data.GetProfileDeckLands(controller, named, lands);
}

// The profile's step: the lands of the profile's record - the counts the player chose, or counts
// worked out for the deck's cards and the game's deck size, as the deck editor shows them.
void CDuel::buildProfilePlayList(int32_t globalIndex, CDeckDefinition& deck, DeckLandChoice& lands)
{
    // A network game's seats carry no local-player record and never come here: only the game
    // flow says whether decks are of 40 cards.
    const int32_t size = DeckSizeForGame(m_services.shell->GameFlowType(), false);
    deck.BuildPlayList(&lands, size, m_duelNumber, globalIndex);
}

// A remote participant's deck: the cards it sent (positions into the named deck's cards; the
// sender is a peer, so positions outside the deck are dropped) with the lands it chose, or lands
// computed for the deck size the game plays. A participant that plays the named deck whole gets
// every card of it.
std::shared_ptr<CDeckDefinition> CDuel::buildReceivedDeck(int32_t globalIndex, const CDeckDefinition& named,
                                                          const ParticipantDeck& received,
                                                          std::shared_ptr<CDeckDefinition> deck)
{
    addListedCards(*deck, named);
    if (received.state == ParticipantDeck::STATE_WHOLE_DECK) {
        addMainCards(*deck, named);
        deck->SetColourCounts(named.GetBasicLandCounts(), m_duelNumber, globalIndex);
        return deck;
    }
    // The named deck's main cards in list order, the order the positions count in.
    std::vector<const std::pair<const int32_t, DeckCardEntry>*> cards;
    for (const auto& card : named.GetMainCards()) cards.push_back(&card);
    for (int32_t position : received.cardPositions) {
        if (position < 0 || static_cast<size_t>(position) >= cards.size()) continue;
        const auto& [number, entry] = *cards[static_cast<size_t>(position)];
        deck->AddCardName(number, entry.name);
    }
    std::array<int32_t, 5> lands = received.lands;
    if (received.hasLands) {
        for (int32_t& count : lands) count = std::clamp(count, 0, FULL_DECK_SIZE);
    } else {
        const int32_t size = m_services.shell->DeckMode() == IShellServices::DECK_MODE_LIMITED ? LIMITED_DECK_SIZE
                                                                                               : FULL_DECK_SIZE;
        deck->ComputeLandCounts(nullptr, lands, size);
    }
    deck->SetColourCounts(lands, m_duelNumber, globalIndex);
    return deck;
}

// A challenge may ask for full 60-card decks: basic lands from the seat's pool, one kind after
// another, until the deck holds 60. A pool that gives no land of any kind ends the filling.
void CDuel::fillDeckTo60(int32_t globalIndex, CDeckDefinition& deck)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return;
    int32_t kind = 0;
    int32_t misses = 0;
    while (deck.CountMainCards() < FULL_DECK_SIZE && misses < CDataLoader::LAND_COLOURS) {
        CardSpecPtr land = loader->GetLandPoolEntry(globalIndex, deck.GetLandGroup(), kind, m_duelNumber);
        if (land) {
            deck.AddCardName(-1, land->GetFileName());
            misses = 0;
        } else {
            ++misses;
        }
        kind = (kind + 1) % CDataLoader::LAND_COLOURS;
    }
}

// The plane deck of a planar game, held by the starting team's first player.
void CDuel::buildPlaneDeck()
{
    std::shared_ptr<CDeckDefinition> source = CDeckTable::Instance().FindDeck(PLANE_DECK_NAME);
    CPlayer* controller = GetActiveTeam() ? GetActiveTeam()->GetFirstPlayer() : nullptr;
    if (!source || !controller) return;
    if (IsMainDuel()) acquireDataSet(source->GetDataSetName());
    m_planeDeckSource = source;
    m_planeDeckObjects.CreateForPlayer(*source, *controller);
    SetPlanarController(controller);
}

// ---- start of a game -------------------------------------------------------------------------------

void CDuel::writeOpeningHandRecords(CPlayer& player)
{
    if (m_undo.IsRewinding() || m_undo.IsSuppressed()) return;
    if (m_services.shell->LimitsOpeningHandRecords() && !m_services.playerData->ChallengeSetsUpHand()) return;
    for (CObject* card : player.GetHand()) {
        UndoZoneChange move;
        move.object = card;
        move.fromZone = ZONE_LIBRARY;
        move.fromPlayer = &player;
        move.toZone = ZONE_HAND;
        move.toPlayer = &player;
        // Replayed, each card joins the end of the hand, so the hand keeps its order, and is shown
        // to whom it was shown when it was drawn.
        move.positionB = -1;
        move.timestamp = card->GetZoneChangeStamp();
        move.revealMask = static_cast<int16_t>(card->GetVisibility());
        m_undo.RecordZoneChange(true, move);
        m_undo.RecordZoneChange(false, move);
    }
}

void CDuel::StartGame(bool shuffle, bool draw, int64_t seed, const MulliganAnswerer* answerer)
{
    ResetPlayerNames();
    MakePlayerNamesUnique();

    uint32_t hostSeed = 0;
    if (m_services.network->IsNetworkGame() && m_services.network->TakeHostSeed(hostSeed)) {
        m_random.SetState(hostSeed);
    } else if (seed >= 0) {
        m_random.SetState(static_cast<uint32_t>(seed));
    } else {
        m_random.SetState(MakeSeed());
    }

    const bool challenge = m_services.playerData->ChallengeSetsUpHand();
    const int32_t flow = m_services.shell->GameFlowType();
    const bool network = m_services.network->IsNetworkGame();
    for (CPlayer* player : m_players) {
        // A seat another peer's computer opponent plays keeps or mulligans its opening hand here
        // as it does there: the decision reads only the hand, so every peer makes the same one.
        const bool computer = player->GetKind() == PLAYER_KIND_COMPUTER || (network && IsComputerSeat(*player));
        const bool flowSkipsComputer = computer && (flow == 12 || flow == 14);
        bool shuffleWanted = shuffle && !flowSkipsComputer;
        m_undo.Suppress();
        if (challenge) shuffleWanted = true;
        if (shuffleWanted) player->ShuffleLibrary(true, true);
        if (challenge || draw) {
            if (computer) {
                player->DrawCards(0);
                if (!flowSkipsComputer || challenge) m_services.computer->DecideOpeningMulligan(*player);
            } else if (answerer && *answerer) {
                player->TakeOpeningHand(*answerer);
            } else {
                player->DrawCards(0);
            }
        }
        m_undo.Unsuppress();
        if (challenge || draw) writeOpeningHandRecords(*player);
        if (shuffleWanted) player->ShuffleLibrary(true, true);
    }
    if (shuffle) ShufflePlaneDeck();
    // The opening is history no replay goes behind.
    m_undo.RecordStartOfPlay();
}

} // namespace VOR
