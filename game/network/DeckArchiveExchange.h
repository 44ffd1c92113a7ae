// DeckArchiveExchange: in a network game the participants hand each other the deck archives
// ("<pack>.WAD" below DATA_DECKS) behind the current decks of their local profiles. Each
// participant in turn offers its archives, every other one answers whether it lacks the deck, the
// offering participant sends each archive as a data block (type 1) to those that lack it, and
// when every participant had its turn all of them read their deck files again.
//
// What a caller must know:
// - Seven message classes (offer, reply, received, start, finished, reload, reloaded; flags
//   0x201) travel over IDeckArchiveLink; the message layer registers them after the game's
//   classes and hands received ones to OnMessage, data blocks of type 1 to OnDataBlock.
// - Step (and HostStep on the host) run once per frame, one transition each.
// - A received archive is trusted only so far: it is taken only from a member whose offer we
//   answered with "need", once per such answer; its name must be one plain file name (no
//   separators, no "..", 1 to 255 bytes) ending in ".WAD"; a block over 64 MB is refused. It is
//   written through a temporary file and a rename into the archive folder (by default
//   $XDG_DATA_HOME/Brannoc/DATA_DECKS), never elsewhere. Refusals are reported, never written.
// - The local profiles, the deck table and the reload come through DeckArchiveHooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NET {

// Message classes in registration order (their ids follow the game's classes).
enum DeckArchiveMessage : int32_t {
    DECK_ARCHIVE_OFFER = 0,
    DECK_ARCHIVE_REPLY,
    DECK_ARCHIVE_RECEIVED,
    DECK_ARCHIVE_START,
    DECK_ARCHIVE_FINISHED,
    DECK_ARCHIVE_RELOAD,
    DECK_ARCHIVE_RELOADED,
    DECK_ARCHIVE_CLASS_COUNT
};
constexpr uint32_t DECK_ARCHIVE_CLASS_FLAGS = 0x201;
constexpr int32_t DECK_ARCHIVE_BLOCK_TYPE = 1;
constexpr size_t DECK_ARCHIVE_MAX_BLOCK = 64u << 20;
constexpr size_t DECK_ARCHIVE_MAX_NAME = 255;
// The full length of each class's message, header included.
constexpr uint32_t DeckArchiveMessageLength(int32_t message) { return message <= DECK_ARCHIVE_REPLY ? 12u : 4u; }

// A data-distribution member, by its handle.
using DeckArchiveMember = uint32_t;

class IDeckArchiveLink {
public:
    virtual ~IDeckArchiveLink() = default;
    static constexpr DeckArchiveMember ALL_OTHERS = 0xFFFFFFFFu;
    static constexpr DeckArchiveMember HOST = 0xFFFFFFFEu;
    // A message of the class to one member, the host or every other member; the bytes are the
    // whole message (header bytes 0-3 left for the layer). False when it was not sent.
    virtual bool Send(int32_t message, DeckArchiveMember to, const std::vector<uint8_t>& bytes) = 0;
    virtual bool SendDataBlock(DeckArchiveMember to, int32_t blockType, const std::vector<uint8_t>& block) = 0;
    virtual int32_t MemberCount() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool InGame() const = 0; // run level 3
    // The members of the net players, in the list's order (the host walk's turns).
    virtual std::vector<DeckArchiveMember> NetPlayerMembers() const = 0;
};

// One local profile's current deck: its uid and the file name its definition was read from.
struct DeckArchiveLocalDeck {
    int32_t uid = -1;
    std::string fileName;
};

struct DeckArchiveHooks {
    // The current decks of the first slots of user numbers 0, 1 and 2, in that order (those
    // without options or a definition left out).
    std::function<std::vector<DeckArchiveLocalDeck>()> localDecks;
    // Whether the deck table holds a deck of that uid.
    std::function<bool(int32_t uid)> deckKnown;
    // The data-path form of "\DECKS\<file>" (backslashes), e.g. "DATA_DECKS\PACK\DECKS\X.XML".
    std::function<std::string(const std::string& deckPath)> resolveDeckPath;
    // The bytes of an archive to send; false when it cannot be read.
    std::function<bool(const std::string& archiveName, std::vector<uint8_t>& bytes)> readArchive;
    // Reads all deck and unlock files again (the received archive folder mounted).
    std::function<void()> reloadDecks;
    std::function<void(const std::string& line)> report;
};

struct DeckArchiveEntry {
    std::string archiveName;
    int32_t deckUid = -1;
    std::vector<DeckArchiveMember> requesters;
};

class DeckArchiveExchange {
public:
    DeckArchiveExchange(IDeckArchiveLink& link, DeckArchiveHooks hooks);
    ~DeckArchiveExchange();
    static DeckArchiveExchange* Instance();

    // Where received archives go; made on first write. Default: $XDG_DATA_HOME/Brannoc/DATA_DECKS
    // ($HOME/.local/share when XDG_DATA_HOME is unset or not absolute).
    void SetArchiveFolder(std::string folder) { m_folder = std::move(folder); }
    const std::string& ArchiveFolder() const { return m_folder; }
    static std::string DefaultArchiveFolder();
    // Mounts every received archive of the folder under "#DATA" (searched before the shipped
    // data) that is not mounted yet, so a deck reload reads their decks and unlocks. Files whose
    // names are not plain archive names, and archives the signature or structure checks refuse,
    // stay unmounted with a line in reports. The number newly mounted; a missing folder is none.
    static int32_t MountReceivedArchives(const std::string& folder, std::vector<std::string>* reports = nullptr);

    // The network game's start: entries emptied, both sequences idle.
    void Reset();
    // Once per frame: the host walk (host only), then the participant sequence.
    void Update();
    void Step();
    void HostStep();

    // Receive side.
    void OnMessage(int32_t message, DeckArchiveMember from, const std::vector<uint8_t>& bytes);
    void OnDataBlock(DeckArchiveMember from, int32_t blockType, const std::vector<uint8_t>& block);

    void CollectLocalDeckArchives();
    // The archive name of a deck's data path ("" when it lies below no "DATA_DECKS\").
    static std::string ArchiveNameOf(const std::string& dataPath);
    // Whether a received name is one plain archive file name.
    static bool IsSafeArchiveName(const std::string& name);
    // Writes a received block into the archive folder; false (nothing written) when refused.
    bool WriteReceivedDeckArchive(const std::vector<uint8_t>& block, std::string* why = nullptr);

    const std::vector<DeckArchiveEntry>& Entries() const { return m_entries; }
    int32_t State() const { return m_state; }
    int32_t HostState() const { return m_hostState; }
    void SetState(int32_t state) { m_state = state; }
    void SetHostState(int32_t state) { m_hostState = state; }
    int32_t ReplyCount() const { return m_replyCount; }
    int32_t DoneCount() const { return m_doneCount; }

private:
    void SendSmall(int32_t message, DeckArchiveMember to);
    void SendUidMessage(int32_t message, int32_t uid, uint8_t flag);
    void Report(const std::string& line);

    IDeckArchiveLink& m_link;
    DeckArchiveHooks m_hooks;
    std::string m_folder;
    std::vector<DeckArchiveEntry> m_entries;
    int32_t m_state = 0;
    int32_t m_hostState = 0;
    int32_t m_replyCount = 0;
    int32_t m_doneCount = 0;
    int32_t m_entryIndex = -1;
    int32_t m_memberIndex = -1;
    bool m_blockReceived = false;
    size_t m_hostCursor = 0;
    std::vector<DeckArchiveMember> m_hostTurns;
    bool m_memberFinished = false;
    std::vector<uint8_t> m_block;
    // Blocks still expected, one per member per "need" answer we sent.
    std::vector<DeckArchiveMember> m_expectedFrom;
};

} // namespace NET
