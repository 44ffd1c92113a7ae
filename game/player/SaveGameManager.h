// CSaveGameManager: two save slots a player (0 the statistics, 1 the options block), packed into
// the three blob settings of the player's settings block so that they travel in the profile,
// and a copy of each player's progress block.
//
// What a caller must know:
// - Packing: u32 total, then per slot u32 size and its bytes padded to 4; at most 3000 bytes,
//   cut into blobs 24, 25, 26 of at most 1000 bytes. A packing above 3000 fails before any blob
//   changes; blobs after the last piece keep their old bytes, which the parser ignores.
// - Unpacking checks every stored length against its block before it reads: each blob's length
//   word against its 1024 bytes, the total against 4..3000 and against the pieces the writer
//   cuts (1000 bytes each but the last), each slot's size against what remains of the total,
//   and the total against what the slots use. A damaged packing fails the read, the slots before
//   the damage keep what was read (the profile loader refuses such a file before it gets here).
// - Every operation takes one recursive lock, the packing into the player's blobs included, so
//   saves from several threads do not write one settings block at once. Other work on the
//   player's settings stays on one thread at a time (the callers' rule).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Player;

constexpr int32_t SAVE_SLOT_COUNT = 2;
constexpr size_t SAVE_PACKED_MAX = 3000;
constexpr size_t SAVE_BLOB_PIECE = 1000;

struct SaveSlot {
    int32_t size = 0;
    std::vector<uint8_t> data;
};

struct SlotData {
    uint32_t size = 0;
    const uint8_t* data = nullptr;
};

class CSaveGameManager {
public:
    CSaveGameManager();
    // The eight player records the slots belong to (null for a slot that does not exist).
    void SetPlayers(const std::array<Player*, 8>& players);

    void ClearPlayer(int32_t n);
    // The progress copy of player n refreshed from the player; empty outside 0..7.
    std::vector<uint8_t> LoadSlots(int32_t n);
    void SetSlotData(int32_t n, SlotData block);
    bool ReadFromProfile(int32_t n);
    enum class Unpacked { EMPTY,
                          GOOD,
                          DAMAGED }; // EMPTY: the profile never packed its slots
    // The save slots a settings block (PLAYER_SETTINGS_SIZE bytes) packs; the reason when DAMAGED.
    static Unpacked UnpackSettings(const uint8_t* settings, uint32_t& total, std::array<SaveSlot, SAVE_SLOT_COUNT>& slots,
                                   std::string& why);
    // A copy of save slot s of player n; false when there is none.
    bool GetSaveSlot(int32_t n, int32_t s, SaveSlot& out);
    bool HasPlayerRecord(int32_t n) const;
    bool Save(int32_t n, SlotData data, int32_t s, bool saveNow);
    bool SaveToProfile(int32_t n);
    // The total of the last packing of player n (0 when none).
    uint32_t PackedSize(int32_t n) const;
    bool PackedFlag() const { return m_packed; }
    // Shortens save slot s to size bytes (statistics of an older, longer layout).
    void TruncateSlot(int32_t n, int32_t s, int32_t size);

private:
    struct PlayerRecord {
        uint32_t packedSize = 0;
        std::array<SaveSlot, SAVE_SLOT_COUNT> slots;
    };
    PlayerRecord& Record(int32_t n);

    std::array<Player*, 8> m_players = {};
    std::array<std::unique_ptr<PlayerRecord>, 8> m_records;
    std::array<std::vector<uint8_t>, 8> m_progress;
    bool m_packed = false;
    mutable std::recursive_mutex m_lock;
};
