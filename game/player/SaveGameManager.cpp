/*
 * Holds each player's save slots in memory and moves them into and out of the player's blob
 * settings 24 to 26. Save changes a slot in the record, SaveToProfile packs the slots and hands
 * the pieces to the player, and UnpackSettings reverses that for ReadFromProfile. GetSaveSlot
 * turns to the profile only while the player has no record; after that the record answers. The
 * progress block goes another way, copied whole between the player and m_progress by LoadSlots and
 * SetSlotData.
 */
#include "game/player/SaveGameManager.h"

#include "game/player/Player.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"

#include <algorithm>

namespace {

bool InRange(int32_t n) { return n >= 0 && n < 8; }

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
size_t Padded(size_t size) { return (size + 3) & ~size_t{3}; }

} // namespace

CSaveGameManager::CSaveGameManager() = default;

// The pointers are kept but not owned, so a player must outlive its entry here. Records already
// made stay as they are.
void CSaveGameManager::SetPlayers(const std::array<Player*, 8>& players)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_players = players;
}

// Makes the record on first use. Callers hold m_lock and have checked n, since the index is used
// unchecked.
CSaveGameManager::PlayerRecord& CSaveGameManager::Record(int32_t n)
{
    auto& record = m_records[static_cast<size_t>(n)];
    if (!record) record = std::make_unique<PlayerRecord>();
    return *record;
}

bool CSaveGameManager::HasPlayerRecord(int32_t n) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return InRange(n) && m_records[static_cast<size_t>(n)] != nullptr;
}

// Drops the slots, so the next GetSaveSlot reads them from the profile again; the m_progress copy
// is left alone.
void CSaveGameManager::ClearPlayer(int32_t n)
{
    if (!InRange(n)) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_records[static_cast<size_t>(n)].reset();
}

// Also creates the player's record, with empty slots if there was none, and from then on
// GetSaveSlot no longer turns to the profile. When the player is not loaded, the last copy is
// returned unrefreshed.
std::vector<uint8_t> CSaveGameManager::LoadSlots(int32_t n)
{
    if (!InRange(n)) return {};
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Record(n);
    Player* player = m_players[static_cast<size_t>(n)];
    if (player && player->loaded) m_progress[static_cast<size_t>(n)] = player->progress;
    return m_progress[static_cast<size_t>(n)];
}

// Writes the manager's copy and the player's block together, since the next LoadSlots copies from
// the player and would undo a change made here alone. A block for a player that is not loaded is
// dropped.
void CSaveGameManager::SetSlotData(int32_t n, SlotData block)
{
    if (!InRange(n)) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Record(n);
    Player* player = m_players[static_cast<size_t>(n)];
    if (!player || !player->loaded || (block.size > 0 && !block.data)) return;
    m_progress[static_cast<size_t>(n)].assign(block.data, block.data + block.size);
    player->progress = m_progress[static_cast<size_t>(n)];
}

CSaveGameManager::Unpacked CSaveGameManager::UnpackSettings(const uint8_t* settings, uint32_t& total,
                                                            std::array<SaveSlot, SAVE_SLOT_COUNT>& slots, std::string& why)
{
    for (SaveSlot& slot : slots) slot = SaveSlot{};
    total = 0;
    // The blob blocks lie 1028 bytes apart from offset 1112: kind 24 at 1112, 25 at 2140, 26 at
    // 3168.
    const auto blobAt = [settings](int32_t kind) { return settings + 1112 + static_cast<size_t>(kind - 24) * 1028; };
    const uint32_t first = qv_Player_StoredBlobLength(settings, 24);
    if (first > PLAYER_SETTING_BLOB_SIZE) {
        why = "blob 24 says it holds " + std::to_string(first) + " bytes, its block 1024";
        return Unpacked::DAMAGED;
    }
    if (first < 4) return Unpacked::EMPTY; // a profile that never packed its slots
    total = qv_Player_ReadU32(blobAt(24));
    if (total < 4 || total > SAVE_PACKED_MAX) {
        why = "the packing's total is " + std::to_string(total) + " bytes, not 4 to 3000";
        return Unpacked::DAMAGED;
    }
    // The writer cuts the packing into pieces of 1000 bytes, the last one shorter: each piece
    // the total needs must have exactly that length. Blobs after the last piece keep old bytes.
    std::vector<uint8_t> packed;
    packed.reserve(total);
    // A total of 2500 asks for 1000, 1000 and 500 bytes; the range check on the total keeps this
    // to three blobs.
    for (int32_t kind = 24; packed.size() < total; ++kind) {
        const size_t expected = std::min(SAVE_BLOB_PIECE, total - packed.size());
        const uint32_t length = kind <= 26 ? qv_Player_StoredBlobLength(settings, kind) : 0;
        if (kind > 26 || length != expected) {
            why = "the packing of " + std::to_string(total) + " bytes needs " + std::to_string(expected) + " in blob " +
                  std::to_string(kind) + ", which holds " + (kind > 26 ? std::string("none") : std::to_string(length));
            return Unpacked::DAMAGED;
        }
        packed.insert(packed.end(), blobAt(kind), blobAt(kind) + expected);
    }
    size_t at = 4;
    // A packing may stop before the last slot: a total of 4 is the total word alone, which leaves
    // the slots empty and still counts as GOOD.
    for (size_t s = 0; s < slots.size() && at < total; ++s) {
        if (total - at < 4) {
            why = "save slot " + std::to_string(s) + "'s size word runs past the packing's end";
            return Unpacked::DAMAGED;
        }
        const uint32_t size = qv_Player_ReadU32(packed.data() + at);
        at += 4;
        // at never exceeds total, so the subtraction cannot wrap; passing this test keeps the copy
        // below inside packed.
        if (size > total - at) {
            why = "save slot " + std::to_string(s) + " says it holds " + std::to_string(size) + " bytes, " +
                  std::to_string(total - at) + " remain";
            return Unpacked::DAMAGED;
        }
        slots[s].size = static_cast<int32_t>(size);
        slots[s].data.assign(packed.data() + at, packed.data() + at + size);
        // The step is capped so that a last slot without its padding is accepted: 5 bytes with 5
        // left advance by 5, not 8.
        at += std::min<size_t>(Padded(size), total - at);
    }
    if (at != total) {
        why = std::to_string(total - at) + " bytes follow the last save slot";
        return Unpacked::DAMAGED;
    }
    return Unpacked::GOOD;
}

bool CSaveGameManager::ReadFromProfile(int32_t n)
{
    if (!InRange(n)) return false;
    Player* player = m_players[static_cast<size_t>(n)];
    if (!player) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlayerRecord& record = Record(n);
    // Nothing of a profile that is not loaded is read (its settings are not its own).
    if (!player->loaded) return false;
    std::string why;
    // Unpacking clears the record's slots first, so a slot saved with saveNow false and not packed
    // since is lost here.
    const Unpacked result = UnpackSettings(player->settings.data(), record.packedSize, record.slots, why);
    if (result == Unpacked::DAMAGED)
        qv_Console_PrintLine("ERROR: the save slots of player %d cannot be read: %s", static_cast<int>(n), why.c_str());
    return result == Unpacked::GOOD;
}

bool CSaveGameManager::GetSaveSlot(int32_t n, int32_t s, SaveSlot& out)
{
    if (!InRange(n) || s < 0 || s >= SAVE_SLOT_COUNT) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // ReadFromProfile takes the lock again on the same thread, which is why the mutex is
    // recursive.
    if (!m_records[static_cast<size_t>(n)] && !ReadFromProfile(n)) return false;
    out = m_records[static_cast<size_t>(n)]->slots[static_cast<size_t>(s)];
    return true;
}

// Changes the record only, and only one that exists; the shorter slot reaches the blobs with the
// next SaveToProfile.
void CSaveGameManager::TruncateSlot(int32_t n, int32_t s, int32_t size)
{
    if (!InRange(n) || s < 0 || s >= SAVE_SLOT_COUNT || size < 0) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_records[static_cast<size_t>(n)]) return;
    SaveSlot& slot = m_records[static_cast<size_t>(n)]->slots[static_cast<size_t>(s)];
    if (slot.size > size) {
        slot.size = size;
        slot.data.resize(static_cast<size_t>(size));
    }
}

bool CSaveGameManager::Save(int32_t n, SlotData data, int32_t s, bool saveNow)
{
    qv_DebugPrintf("CSaveGameManager::Save slot %d for player %d", s, n);
    if (!InRange(n) || (!data.data && data.size > 0) || s < 0 || s >= SAVE_SLOT_COUNT) return false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        Player* player = m_players[static_cast<size_t>(n)];
        if (!player || !player->loaded) {
            qv_DebugPrintf("CSaveGameManager::Save slot %d for player %d FAILED as they are not signed in locally", s, n);
            return false;
        }
        SaveSlot& slot = Record(n).slots[static_cast<size_t>(s)];
        slot.size = static_cast<int32_t>(data.size);
        // A caller may pass the slot's own buffer back. A vector must not be assigned from its own
        // elements, so that case only adjusts the length.
        if (data.data != slot.data.data()) slot.data.assign(data.data, data.data + data.size);
        else slot.data.resize(data.size);
    }
    // The slot keeps its new bytes even when the packing then fails.
    return saveNow ? SaveToProfile(n) : true;
}

bool CSaveGameManager::SaveToProfile(int32_t n)
{
    qv_DebugPrintf("CSaveGameManager::SaveToProfile for player %d", n);
    if (!InRange(n)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Player* player = m_players[static_cast<size_t>(n)];
    if (!player || !player->loaded || !m_records[static_cast<size_t>(n)]) return false;
    m_packed = true;
    PlayerRecord& record = *m_records[static_cast<size_t>(n)];
    size_t total = 4;
    for (const SaveSlot& slot : record.slots) total += 4 + Padded(static_cast<size_t>(std::max(slot.size, 0)));
    // Tested before packedSize or a blob changes. Slots of 10 and 5 bytes give 4 + (4 + 12) + (4 +
    // 8) = 32.
    if (total > SAVE_PACKED_MAX) return false;
    record.packedSize = static_cast<uint32_t>(total);
    std::vector<uint8_t> packed(total, 0);
    qv_Player_WriteU32(packed.data(), static_cast<uint32_t>(total));
    size_t at = 4;
    for (const SaveSlot& slot : record.slots) {
        const size_t size = static_cast<size_t>(std::max(slot.size, 0));
        qv_Player_WriteU32(packed.data() + at, static_cast<uint32_t>(size));
        at += 4;
        std::copy_n(slot.data.begin(), std::min(size, slot.data.size()), packed.begin() + static_cast<ptrdiff_t>(at));
        at += Padded(size);
    }
    qv_DebugPrintf("Save to profile: %d bytes", static_cast<int>(packed.size()));
    // The blobs are written under the lock as well: two threads saving one player's slots then
    // never write its settings block at once.
    for (size_t piece = 0; piece * SAVE_BLOB_PIECE < packed.size(); ++piece) {
        SettingValue value;
        value.type = SettingValue::BLOB;
        value.blob = packed.data() + piece * SAVE_BLOB_PIECE;
        value.length = static_cast<uint32_t>(std::min(SAVE_BLOB_PIECE, packed.size() - piece * SAVE_BLOB_PIECE));
        player->SetSetting(24 + static_cast<int32_t>(piece), value);
    }
    return true;
}

uint32_t CSaveGameManager::PackedSize(int32_t n) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return InRange(n) && m_records[static_cast<size_t>(n)] ? m_records[static_cast<size_t>(n)]->packedSize : 0;
}
