// The records of the participants of a network game: one NetPlayerInfo with its NetPlayerState
// for every participant on every peer, in two lists (every participant, and this machine's own),
// newest first. A record says who a participant is, which lobby slot and rules player it stands
// for, the turn step it last reported and, on a client, which requests are outstanding: a request
// clears its permission byte and the host's answer sets it again. On the host the bytes stay 1.
// Everything runs on the main thread. What the records need of the player data (profiles,
// options) comes through NET::INetPlayerData until the player subsystem provides it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct qvDDPlayerRecord;
struct qvImage;
struct qvDDMember;
namespace VOR {
class CDeckDefinition;
}

namespace NET {

enum NetPlayerKind : uint32_t {
    NET_LOCAL_HUMAN = 0,  // a human at this machine
    NET_REMOTE_HUMAN = 1, // a human at a peer
    NET_LOCAL_AI = 2,     // a computer participant run by this machine
    NET_REMOTE_AI = 3,    // a computer participant run by a peer
};

inline bool IsLocalKind(uint32_t kind) { return kind == NET_LOCAL_HUMAN || kind == NET_LOCAL_AI; }

constexpr int32_t NET_NO_STEP = 12;      // steps are 0 to 11
constexpr int32_t NET_REMOTE_INDEX = -3; // localIndex of remote and profile-less participants
constexpr uint32_t NET_NO_DECK_UID = 0xBE03221Fu;
// A session player's flag: the host took it out of the session (a kick).
constexpr uint8_t NET_PLAYER_DROPPED = 0x80;
constexpr int NET_DECK_CARDS = 100;

// optionBits: the play options every peer applies to the participant.
enum : uint8_t {
    NET_OPT_SIMPLE_TARGETING = 0x01,
    NET_OPT_COMBAT_ANIMATION = 0x02,
    NET_OPT_AUTO_DAMAGE = 0x04,
    NET_OPT_AUTO_RESOLUTION = 0x08,
    NET_OPT_HUMAN = 0x10,
    NET_OPT_AVATAR_ENTRY = 0x20,
    NET_OPT_ONE_DECK = 0x40,
    NET_OPT_OPTIONAL_ABILITIES = 0x80,
};

// Option flags A of a player's options record that the bits above come from.
enum : uint32_t {
    NET_OPTA_COMBAT_ANIMATION = 0x80,
    NET_OPTA_AUTO_DAMAGE = 0x100,
    NET_OPTA_SIMPLE_TARGETING = 0x200,
    NET_OPTA_AUTO_RESOLUTION = 0x40000,
    NET_OPTA_OPTIONAL_ABILITIES = 0x40000000,
};

// What the records read of the player data: a profile slot 0 to 7 and its options.
class INetPlayerData {
public:
    virtual ~INetPlayerData() = default;
    virtual bool HasProfile(int32_t localIndex) const = 0;
    virtual std::wstring ProfileName(int32_t localIndex) const = 0;
    virtual bool IsGuest(int32_t localIndex) const = 0; // the profile's transient flag
    virtual uint32_t OptionFlagsA(int32_t localIndex) const = 0;
    virtual bool CombatAnimationDisplayed() const = 0;          // the display configuration allows it
    virtual bool AvatarEntryOpen(int32_t localIndex) const = 0; // more than 28 avatars, entry 28's flag clear
    virtual int OwnedDeckCount(int32_t localIndex) const = 0;
    // This machine's content-pack mask: bit n of the 128 set when pack n is present.
    virtual std::array<uint32_t, 4> PackMask() const = 0;
    // The profile's decks: the current choice (-1 none) and the uids a random choice draws
    // from (force: every deck not marked never available), the excluded one left out.
    virtual int32_t CurrentDeckUid(int32_t /*localIndex*/) const { return -1; }
    // Keeps a deck chosen in the lobby as the profile's current deck.
    virtual void SetCurrentDeckUid(int32_t /*localIndex*/, int32_t /*uid*/) {}
    virtual std::vector<int32_t> AvailableDeckUids(int32_t /*localIndex*/, bool /*force*/, int32_t /*excluded*/) const { return {}; }
    // The stored rating of a game type (UserOptions::GetRating).
    virtual int32_t Rating(int32_t /*localIndex*/, int32_t /*ratingGameType*/) const { return 0; }
    // A finished sealed deck (40 cards and lands at least).
    virtual bool HasValidSealedDeck(int32_t /*localIndex*/) const { return false; }
    // The display name of the main profile; empty for none.
    virtual std::wstring MainPlayerName() const { return {}; }
    // The local-player numbers: which profile slot plays as the main local player (-3 none), and
    // the first local-player-number mark of a profile slot (0 the main local player, 1 the second,
    // 2 the third, -1 none), which the lobby and the loading read and the Local Spec rewrites.
    // Without these a data source has its one profile in slot 0 as the main player.
    virtual int32_t MainProfileSlot() const { return 0; }
    virtual int32_t LocalPlayerNumber(int32_t profileSlot) const { return profileSlot == 0 ? 0 : -1; }
    virtual void SetLocalPlayerNumber(int32_t /*profileSlot*/, int32_t /*number*/) {}
    // The persona (avatar) and title ids of the profile's options; 0 without them.
    virtual uint8_t PersonaId(int32_t /*localIndex*/) const { return 0; }
    virtual uint8_t TitleId(int32_t /*localIndex*/) const { return 0; }
};

// The 20-byte player details block every peer keeps of a participant (playerBytes), sent whole
// in "PlayerDetails": byte 0 the session player's id, bytes 4 to 7 the rating of the current
// game type (little-endian), byte 8 the persona, 9 optionBits, 10 the title; the rest 0.
enum : int {
    NET_DETAILS_RATING = 4,
    NET_DETAILS_PERSONA = 8,
    NET_DETAILS_OPTIONS = 9,
    NET_DETAILS_TITLE = 10,
};

struct NetPlayerInfo;

struct NetPlayerState {
    std::wstring deckName;
    // Permission bytes: 1 while no request of the kind is outstanding.
    uint8_t CanPlayCard = 1, CanPlayAbility = 1, CanDeclareAttack = 1, CanWithdrawAttack = 1;
    uint8_t CanDeclareBlock = 1, CanWithdrawBlock = 1, CanInterrupt = 1, CanCancelInterrupt = 1;
    uint8_t interruptAnswerReady = 0, interruptAnswerSent = 0;
    uint8_t CanSendManaAnswer = 1, manaAnswerSent = 0;
    uint8_t CanSendColourAnswer = 1, colourAnswerSent = 0;
    uint8_t CanSendMultiAnswer = 1, multiAnswerSent = 0;
    uint8_t CanSendCombatAnswer = 1, combatAnswerSent = 0;
    uint8_t CanSendPumpAnswer = 1, pumpAnswerSent = 0;
    uint8_t abilityReceivedPending = 0, AbilityRequestClear = 1;
    uint8_t turnStartMarkA = 0, turnStartMarkB = 0;
    int32_t interruptCount = 0;
    int32_t cancelledQueries = 0; // queries cancelled outside the participant's own turn
    uint8_t interruptsExhausted = 0;
    int32_t statusKey = -1;
    int32_t gateValue = 0;
    int32_t undoCount = 0;
    int32_t undoHash = -1;
    uint8_t readyForResolution = 0, ContinueSent = 0, dieRollPending = 0;
    // The turn and step of the Continue a client sent and the host has not answered yet: another
    // for the same step waits for that answer (ContinueSent set).
    int32_t continueTurn = -1, continueStep = -1;
    float combatSendTimeFirst = -1.0f, combatSendTimeNormal = -1.0f;
    int32_t combatSequenceFirst = -1, combatSequenceNormal = -1;
    uint8_t combatNoticeSent = 0, finishedFirstStrike = 0, finishedNormalStrike = 0, combatStepReleased = 0;
    NetPlayerInfo* owner = nullptr;
    uint8_t deckRequestFlag = 0;
    uint8_t deckCards[NET_DECK_CARDS];
    uint8_t deckExtra[5] = {};
    uint8_t deckCardCount = 0, deckInfoReceived = 0;
    uint32_t deckUid = NET_NO_DECK_UID;
    uint8_t deckByte = 255, deckFlags = 0;
    uint8_t deckData[32] = {};
    uint8_t playerBytes[20] = {};
    uint32_t rating = 0;
    uint8_t personaId = 0, optionBits = 0, titleId = 0;

    NetPlayerState();
    // Every permission byte back to 1 and every Sent byte to 0 (a resynchronisation's reset).
    void ResetPermissions();
    // Fills the deck fields of a participant of this machine: wanted uid (-2 draws one of the
    // profile's available decks, never the excluded one), the sealed slot in a sealed game;
    // then the check value and ResolveDeck. Remote participants take theirs from the wire.
    void ChooseDeck(int32_t wanted, uint8_t sealedSlot, int32_t excluded);
    // deckName and deck from deckUid ("Q77_SEALED_POOL" in a sealed game).
    void ResolveDeck();
    std::shared_ptr<VOR::CDeckDefinition> deck;
};

// The persona a lobby card shows: whose it is (the participant's local index), its picture (the
// record holds one reference to it), the persona and the title.
struct NetPersonaRecord {
    NetPersonaRecord() = default;
    NetPersonaRecord(const NetPersonaRecord&) = delete;
    NetPersonaRecord& operator=(const NetPersonaRecord&) = delete;
    ~NetPersonaRecord();
    void SetImage(qvImage* image); // a reference to the new one, the old one's given back
    int32_t ownerIndex = 0;
    qvImage* image = nullptr;
    uint8_t personaId = 0, titleId = 0;
    uint8_t defaultImageLookedFor = 0; // the default picture was looked for again at a draw
};

struct NetLobbyCard {
    std::wstring name;
    uint16_t flags = 0;                        // 0x0101 for a human of this machine
    std::unique_ptr<NetPersonaRecord> persona; // made on the card's first update
};

// Where a lobby card's persona picture comes from: the program's player assets (the persona of
// that id, else the first persona; no reference taken). Unset, or without a picture, the card
// keeps the one it has (at first the default persona picture).
struct NetLobbyCardHooks {
    std::function<qvImage*(int32_t personaId)> personaImage;
};
NetLobbyCardHooks& NetLobbyCardHooksTable();
constexpr const char* NET_DEFAULT_PERSONA_IMAGE = "personas\\persona001";

// The participant's card: its name (up to 127 characters), its persona record (made with the
// default persona picture when missing; the owner, persona, picture and title brought up to date)
// and its flags.
void NetUpdateLobbyCard(NetPlayerInfo& info);

struct NetPlayerInfo {
    std::wstring name;
    int32_t localIndex = 0;
    int32_t lobbyReserved = -1;
    uint32_t kind = NET_LOCAL_HUMAN;
    int32_t netState = 1;
    qvDDPlayerRecord* ddPlayer = nullptr;
    int32_t teamIndex = -1, playerIndex = -1;
    std::unique_ptr<NetPlayerState> state;
    NetLobbyCard lobbyCard;
    int32_t step = NET_NO_STEP;
    uint8_t awaitingAttackContinue = 0, awaitingBlockContinue = 0, hasMicrophone = 0, cameraOn = 0;
    int32_t lobbyWord = 4;
    uint8_t loaded = 0, voiceMuted = 0, isGuest = 0, creationFlag = 0;
    uint16_t created = 0; // 1 once a local participant's creation ended
    uint8_t needsAvatarMask = 1;
    int32_t rating = 0;
    int32_t lobbySlot = -1;
    uint8_t resultByte = 0; // the team's result position once the duel's results are assigned
    uint8_t busy = 1, cameraReported = 0, wantsTeamSwitch = 0;
    // The departure was noted already (the session said the player was leaving) and whether the
    // record stays, taken over: the player's destruction that follows takes that decision.
    uint8_t departureNoted = 0, departureKept = 0;

    // Initialises a record of the given kind, links it at the head of the lists and returns it
    // (the list owns it). Local kinds take their name, guest flag and options from the data.
    static NetPlayerInfo* Init(int32_t localIndex, uint32_t kind, qvDDPlayerRecord* ddPlayer, uint8_t creationFlag, int32_t lobbySlot);

    // The id messages name the participant by: ((team + 1) << 8) | (player + 1).
    uint32_t NetworkId() const { return uint32_t((teamIndex + 1) * 256 + (playerIndex + 1)); }
};

// The optionBits of a participant of this machine, from its options record.
uint8_t NetComputeOptionBits(uint32_t kind, int32_t localIndex);
// Refreshes optionBits of a participant of this machine (remote ones take theirs from the wire).
void NetRefreshOptionBits(NetPlayerInfo& info);
// Without received bytes: a participant of this machine takes its persona, title, optionBits and
// the rating of the current game type (a type without a stored rating keeps the one it had) from
// its profile and writes them into its details block; a remote participant keeps its values.
// With a received 20-byte block: the block is taken over and the values read back from it.
// Either way the rating is copied into the record and the lobby card updated.
void NetRefreshOptions(NetPlayerInfo& info, const uint8_t* received = nullptr);
// NetRefreshOptions for every participant of this machine (the lobby's game type changed).
void NetRefreshLocalOptions();

// The lists, newest first.
const std::vector<NetPlayerInfo*>& NetPlayerList();
const std::vector<NetPlayerInfo*>& NetLocalPlayerList();
// The oldest record with the network id, or null.
NetPlayerInfo* NetFindPlayerByKey(uint32_t networkId);
// The first record whose session player's index byte is the key, or null.
NetPlayerInfo* NetFindPlayerByIndexByte(uint8_t key);
// The member a participant plays from: the local member for a human of this machine, else the
// member owning its session player (null while unbound).
qvDDMember* NetGetPlayerHandle(const NetPlayerInfo& info);
// Unlinks and frees the record.
void NetRemovePlayer(NetPlayerInfo* info);
// A remote participant this machine's computer plays from now on (a take-over): kind 2, no
// local profile (NET_NO_PROFILE_INDEX), listed with this machine's participants.
constexpr int32_t NET_NO_PROFILE_INDEX = -3;
void NetMakeLocalComputer(NetPlayerInfo& info);
// Every record freed (leaving the network game).
void NetClearPlayers();
void NetSetNetState(NetPlayerInfo& info, int32_t value);

// The player data the records read; null until a source is installed (local kinds then take
// no profile name and no option flags).
void NetSetPlayerData(INetPlayerData* data);
INetPlayerData* NetPlayerData();

// Lobby slots a record marks occupied or changed (the lobby code reads and clears them).
struct NetSlotMarks {
    bool occupied[4] = {};
    bool changed[4] = {};
};
NetSlotMarks& NetLobbySlotMarks();

} // namespace NET
