/*
 * Keeps a player's options as one byte block, read and written at OptionsAt offsets, beside a
 * progress block and the avatar, title and deck tables used during the run. The constructor fills
 * in defaults or takes chosen fields from a source; RestoreFromSaveSlots then lays saved data over
 * them, and SaveToSaveSlots sends both blocks to the CSaveGameManager. Restored options are raw
 * bytes, so ranges are checked and unlock masks applied right after the copy. Mutexes cover the
 * two hooks and the name generator, not the object's own members.
 */
#include "game/player/UserOptions.h"

#include "game/player/Player.h"

#include "engine/system/Hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace {

// Byte 0 of the progress block must be 1, or RestoreFromSaveSlots ignores the block.
constexpr size_t kProgressValid = 0;

// The engine's generator formula, kept apart from the duel's shared generator.
struct SeedGenerator {
    uint32_t state = 1;
    // Returns bits 16 to 30 of the new state, so 0 to 32767. From state 1 the state becomes
    // 2745024 and the result is 41.
    uint32_t Next()
    {
        state = state * 214013u + 2531011u;
        return state >> 16 & 0x7FFFu;
    }
};

// Guards both hook functions below. Users copy the function under the lock and call the copy after
// releasing it, so a hook may set hooks itself without a deadlock.
std::mutex g_hookLock;
// A static inside the function is built on first use, so a hook can be set while other static
// objects are still being constructed.
std::function<void(Player*, int32_t)>& TitleAwardHook()
{
    static std::function<void(Player*, int32_t)> hook;
    return hook;
}

// The generator that picks a seed-base name when there is no owner; one for the run.
std::function<std::vector<AvatarRecord>()>& PersonaSource()
{
    static std::function<std::vector<AvatarRecord>()> source;
    return source;
}

// Starts from state 1, so a run's sequence of picks is the same each time. GetSeedBase uses it
// under its own lock.
SeedGenerator& NameGenerator()
{
    static SeedGenerator generator;
    return generator;
}

// There are seven 16-bit ratings: game types 1 to 5 use entries 1 to 5, type 9 uses entry 6 (byte
// 12), and any other type shares entry 0.
size_t RatingOffset(int32_t gameType)
{
    switch (gameType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return OptionsAt::RATINGS + 2 * static_cast<size_t>(gameType);
    case 9: return OptionsAt::RATINGS + 12;
    default: return OptionsAt::RATINGS;
    }
}

} // namespace

void UserOptions::SetTitleAwardHook(std::function<void(Player*, int32_t)> hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    TitleAwardHook() = std::move(hook);
}

void UserOptions::SetPersonaSource(std::function<std::vector<AvatarRecord>()> source)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    PersonaSource() = std::move(source);
}

// Three results: 1 locked, 0 open, -1 for a row outside the list. Compare with 1, since -1 also
// tests as true.
int32_t UserOptions::AvatarEntryLocked(int32_t n) const
{
    if (n < 0 || static_cast<size_t>(n) >= m_avatars.size()) return -1;
    return m_avatars[static_cast<size_t>(n)].locked ? 1 : 0;
}

void UserOptions::UnlockAvatarEntry(int32_t n)
{
    if (n >= 0 && static_cast<size_t>(n) < m_avatars.size()) m_avatars[static_cast<size_t>(n)].locked = 0;
}

// Carries the unlocks stored in the options block over to the avatar list and the title flags. It
// only opens: a clear bit does not lock a row again. Rows beyond the current avatar list are
// skipped by UnlockAvatarEntry.
void UserOptions::ApplyUnlockMasks()
{
    constexpr int32_t kAvatarRows = 30;
    constexpr int32_t kTitleRows = 26;
    for (int32_t i = 0; i < kAvatarRows; ++i)
        if (IsAvatarUnlocked(i)) UnlockAvatarEntry(i);
    for (int32_t i = 0; i < kTitleRows; ++i)
        if (IsTitleUnlocked(i)) SetTitleFlag(i);
}

// Replaces the whole list, so unlocks applied to the old one are gone until ApplyUnlockMasks runs
// again. Without a source the list is empty.
void UserOptions::BuildAvatarList()
{
    std::function<std::vector<AvatarRecord>()> source;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        source = PersonaSource();
    }
    m_avatars = source ? source() : std::vector<AvatarRecord>();
}

UserOptions::UserOptions(Player* owner, const UserOptions* source, uint8_t displayTier)
    : m_owner(owner), m_displayTier(displayTier), m_progress(PLAYER_PROGRESS_SIZE, 0)
{
    // Marks the fresh block valid, so that once saved it passes the test in RestoreFromSaveSlots.
    // Progress is not taken from source; only its deck records are.
    m_progress[kProgressValid] = 1;
    SetDefaults(source, owner);
    ClearJustUnlocked();
    if (source) {
        for (const auto& [deckUid, record] : source->m_owned) m_owned.insert_or_assign(deckUid, record.CopyForProfile());
        for (const auto& [slot, record] : source->m_sealed) m_sealed.insert_or_assign(slot, record.CopyForProfile());
    }
    UnlockAlwaysAvailableDecks();
    BuildAvatarList();
    CreateTitleFlags();
}

// These accessors do not check the offset: the caller must leave 4 bytes, or 8 for the 64-bit
// forms, before the block's end.
uint32_t UserOptions::U32(size_t at) const { return qv_Player_ReadU32(m_options.data() + at); }
void UserOptions::SetU32(size_t at, uint32_t v) { qv_Player_WriteU32(m_options.data() + at, v); }
// The low word is stored first and the high word 4 bytes after it.
uint64_t UserOptions::U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
void UserOptions::SetU64(size_t at, uint64_t v)
{
    SetU32(at, static_cast<uint32_t>(v));
    SetU32(at + 4, static_cast<uint32_t>(v >> 32));
}
// The bits are taken as they are, so a stored value that is not a number comes through;
// CheckOptionRanges deals with that for the volumes.
float UserOptions::Float(size_t at) const { return std::bit_cast<float>(U32(at)); }
void UserOptions::SetFloat(size_t at, float v) { SetU32(at, std::bit_cast<uint32_t>(v)); }

// n must be 0 to 31, as a larger shift is undefined; callers test or mask it beforehand.
void UserOptions::SetBit32(size_t at, int32_t n, bool on)
{
    const uint32_t bit = 1u << n;
    SetU32(at, on ? (U32(at) | bit) : (U32(at) & ~bit));
}

// Works in two stages: values that every new object gets, then either the fields taken from source
// or the first-time defaults. Fields named in neither stage are left as they were.
void UserOptions::SetDefaults(const UserOptions* source, Player* owner)
{
    m_options[OptionsAt::VALID] = 1;
    m_options[OptionsAt::AI_DIFFICULTY] = 1;
    m_options[OptionsAt::SHADOWS] = m_displayTier;
    uint32_t a = U32(OptionsAt::FLAGS_A);
    a |= 1u << 14 | 1u << 18 | 1u << 21 | 1u << 23 | 1u << 25;
    // Bit 31 is plane 1's travelled mark, and the bits cleared in FLAGS_B include those of planes
    // 2 to 7. Neither is copied from source below, so travel starts over even for a copy.
    a &= ~(1u << 22 | 1u << 24 | 1u << 31);
    SetU32(OptionsAt::FLAGS_A, a);
    SetU32(OptionsAt::FLAGS_B, U32(OptionsAt::FLAGS_B) & ~0x7Fu);
    SetU64(OptionsAt::HINTS, 0);
    SetU32(OptionsAt::SEALED_TUTORIAL, 0);
    for (size_t r = 0; r < 7; ++r) qv_Player_WriteU16(m_options.data() + OptionsAt::RATINGS + 2 * r, 1600);
    for (size_t k = 0; k < 10; ++k) {
        uint8_t* record = m_options.data() + OptionsAt::CAMPAIGNS + 53 * k;
        std::fill(record, record + 53, uint8_t{0});
        record[2] = 0xFF;
        // Bytes 5 to 28 are the 24 match results; the match count in byte 3 was just set to 0.
        std::fill(record + 5, record + 29, uint8_t{0xFF});
    }
    if (source) {
        const auto& s = source->m_options;
        for (size_t at : {OptionsAt::SEALED_SLOT, OptionsAt::CAMERA_ZOOM, OptionsAt::FIRST_SORT, OptionsAt::SECOND_SORT})
            m_options[at] = s[at];
        for (size_t at : {OptionsAt::CURRENT_DECK, OptionsAt::PERSONA, OptionsAt::TITLE, OptionsAt::MUSIC_VOLUME,
                          OptionsAt::SFX_VOLUME, OptionsAt::VOICE_VOLUME, OptionsAt::REWARDS, OptionsAt::AVATARS,
                          OptionsAt::MASK_832, OptionsAt::CARD_GROUPS})
            SetU32(at, source->U32(at));
        constexpr uint32_t kCopiedA = 0x1Fu | 0xFC0u | 1u << 20 | 0x7Cu << 24; // 0-4, 6-11, 20, 26-30
        // Takes the listed bits from source, keeps the others from the defaults above, and sets
        // bit 19 whatever source holds.
        a = (U32(OptionsAt::FLAGS_A) & ~kCopiedA) | (source->U32(OptionsAt::FLAGS_A) & kCopiedA) | 1u << 19;
        SetU32(OptionsAt::FLAGS_A, a);
        SetBit32(OptionsAt::FLAGS_B, 6, source->Bit32(OptionsAt::FLAGS_B, 6));
        for (size_t at : {OptionsAt::MASK_1024, OptionsAt::MASK_1026})
            qv_Player_WriteU16(m_options.data() + at, qv_Player_ReadU16(s.data() + at));
        // These two bytes are reduced to 0 or 1, while byte 1041 is copied as it is.
        m_options[1039] = s[1039] != 0;
        m_options[1040] = s[1040] != 0;
        m_options[1041] = s[1041];
        SetU64(OptionsAt::SEALED_SLOTS, source->U64(OptionsAt::SEALED_SLOTS));
        // A copy carries its source's seeds; the return below keeps it from drawing new ones.
        std::copy_n(s.begin() + OptionsAt::SEEDS, 4 * OPTIONS_SEED_COUNT, m_options.begin() + OptionsAt::SEEDS);
        std::copy_n(s.begin() + OptionsAt::CLIENT_ID, 16, m_options.begin() + OptionsAt::CLIENT_ID);
        return;
    }
    a = U32(OptionsAt::FLAGS_A);
    a |= 1u << 0 | 1u << 4 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 19 | 1u << 20 | 1u << 28 |
         1u << 29 | 1u << 30;
    a &= ~(1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 26 | 1u << 27);
    SetU32(OptionsAt::FLAGS_A, a);
    SetFloat(OptionsAt::MUSIC_VOLUME, 0.6f);
    SetFloat(OptionsAt::SFX_VOLUME, 0.6f);
    SetFloat(OptionsAt::VOICE_VOLUME, 0.6f);
    SetU32(OptionsAt::PERSONA, 7);
    SetU32(OptionsAt::TITLE, 0);
    SetU32(OptionsAt::CURRENT_DECK, OPTIONS_NO_DECK);
    m_options[1029] = 0;
    m_options[1030] = 0;
    m_options[1031] = 1;
    m_options[1032] = 1;
    for (size_t at : {OptionsAt::REWARDS, OptionsAt::MASK_820, OptionsAt::AVATARS}) SetU32(at, 0);
    qv_Player_WriteU16(m_options.data() + OptionsAt::MASK_1024, 0);
    qv_Player_WriteU16(m_options.data() + OptionsAt::MASK_1026, 0);
    std::fill(m_options.begin() + 1038, m_options.begin() + 1042, uint8_t{0});
    SeedGenerator generator;
    generator.state = GetSeedBase(owner);
    // A base of 0 runs as 1, so both give the same seeds, the first being 41. The same base gives
    // the same seeds every time.
    if (generator.state == 0) generator.state = 1;
    SetU64(OptionsAt::SEALED_SLOTS, 3);
    for (int32_t i = 0; i < OPTIONS_SEED_COUNT; ++i) SetU32(OptionsAt::SEEDS + 4 * static_cast<size_t>(i), generator.Next());
}

// An owner's cloudNumber makes its seeds repeatable. Without an owner the base is the hash of a
// name picked from the list.
uint32_t UserOptions::GetSeedBase(const Player* owner)
{
    if (owner) return owner->cloudNumber;
    static const char* const kNames[5] = {"Ruvizu ZiRizu", "Cowsy McCow", "Pigsy McPig", "Goatsy McGoat", "Squidsy McSquid"};
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Scales 0..32767 to 0..4 without a remainder: 6553 gives 0, 6554 gives 1 and 32767 gives 4,
    // so the index stays inside kNames.
    const uint32_t pick = NameGenerator().Next() * 5u >> 15;
    return qv_HashNoCase(kNames[pick]);
}

// The end offsets are exclusive, so bytes 1038, 760 and 783 are not cleared by these fills.
void UserOptions::ClearJustUnlocked()
{
    std::fill(m_options.begin() + 1035, m_options.begin() + 1038, uint8_t{0});
    for (size_t at : {size_t{1018}, size_t{1020}, size_t{1022}}) qv_Player_WriteU16(m_options.data() + at, 0);
    std::fill(m_options.begin() + OptionsAt::JUST_AVATARS, m_options.begin() + 760, uint8_t{0});
    std::fill(m_options.begin() + OptionsAt::JUST_CARD_DECK, m_options.begin() + 783, uint8_t{0});
    m_justUnlocked = {};
}

// Both snapshot methods overwrite the one m_snapshot, so it holds whichever was taken last; use
// the returned copy when both are needed, as SaveToSaveSlots does.
std::vector<uint8_t> UserOptions::SnapshotProgress()
{
    m_snapshot = m_progress;
    return m_snapshot;
}

std::vector<uint8_t> UserOptions::SnapshotOptions()
{
    m_snapshot.assign(m_options.begin(), m_options.end());
    return m_snapshot;
}

// Takes only a block of the exact size and leaves the old one in place otherwise. The deck tables
// are not refreshed here; the caller runs ReadDeckTables.
bool UserOptions::RestoreProgress(SlotData block)
{
    if (block.size != PLAYER_PROGRESS_SIZE || !block.data) return false;
    m_progress.assign(block.data, block.data + block.size);
    return true;
}

std::array<uint8_t, 16> UserOptions::ClientId() const
{
    std::array<uint8_t, 16> id = {};
    std::copy_n(m_options.begin() + OptionsAt::CLIENT_ID, id.size(), id.begin());
    return id;
}

void UserOptions::SetClientId(const std::array<uint8_t, 16>& id)
{
    std::copy(id.begin(), id.end(), m_options.begin() + OptionsAt::CLIENT_ID);
}

// Overwrites the entire block, client id included, without looking at the values;
// CheckOptionRanges has to follow.
bool UserOptions::RestoreOptions(SlotData block)
{
    if (block.size != OPTIONS_BLOCK_SIZE || !block.data) return false;
    std::copy_n(block.data, OPTIONS_BLOCK_SIZE, m_options.begin());
    return true;
}

// Here slot is the player's number, and the options block is that player's save slot 1. A
// transient owner keeps its defaults. Options and progress are restored independently, so a
// refused one leaves its defaults while the other still loads.
void UserOptions::RestoreFromSaveSlots(CSaveGameManager& saves, int32_t slot)
{
    if (m_owner && m_owner->transient) return;
    SaveSlot options;
    // Must come before LoadSlots, which would create an empty record and so keep GetSaveSlot from
    // reading the profile. A slot that is empty or of another size fails the size test.
    if (saves.GetSaveSlot(slot, 1, options) && options.size == static_cast<int32_t>(OPTIONS_BLOCK_SIZE) &&
        options.data.size() > OptionsAt::VALID && options.data[OptionsAt::VALID] == 1) {
        RestoreOptions({static_cast<uint32_t>(options.data.size()), options.data.data()});
        CheckOptionRanges();
        // Needs the restored masks and the avatar list that the constructor built.
        ApplyUnlockMasks();
    }
    const std::vector<uint8_t> progress = saves.LoadSlots(slot);
    // The empty test comes first because the valid byte is read by index.
    if (!progress.empty() && progress[kProgressValid] == 1 && RestoreProgress({static_cast<uint32_t>(progress.size()), progress.data()}))
        ReadDeckTables();
    RebuildFromSummaries();
    UnlockAlwaysAvailableDecks();
}

// Repairs the block in memory and reports each change, so one bad value does not cost the player
// the remaining options.
void UserOptions::CheckOptionRanges()
{
    // Volumes are fractions; a value that is no number, or outside 0..1, would reach the mixer.
    for (const auto& [at, what] : {std::pair{OptionsAt::MUSIC_VOLUME, "music"}, std::pair{OptionsAt::SFX_VOLUME, "effects"},
                                   std::pair{OptionsAt::VOICE_VOLUME, "voice"}}) {
        const float v = Float(at);
        if (std::isfinite(v) && v >= 0.0f && v <= 1.0f) continue;
        // 1.7 becomes 1.0 and -0.2 becomes 0.0; infinity or a value that is no number becomes the
        // default 0.6.
        const float kept = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.6f;
        ReportDeckFault(std::string("the ") + what + " volume is out of range: " + std::to_string(kept) + " taken");
        SetFloat(at, kept);
    }
    // The computer opponent's difficulty rows are 0 to 3.
    if (m_options[OptionsAt::AI_DIFFICULTY] > 3) {
        ReportDeckFault("the difficulty " + std::to_string(m_options[OptionsAt::AI_DIFFICULTY]) + " is above 3: 3 taken");
        m_options[OptionsAt::AI_DIFFICULTY] = 3;
    }
    // A campaign record holds the results of at most 24 matches (bytes 5 to 28): its match
    // count bounds the match numbers its readers look up.
    constexpr uint8_t kCampaignMatches = 24;
    for (size_t k = 0; k < 10; ++k) {
        uint8_t& count = m_options[OptionsAt::CAMPAIGNS + 53 * k + 3];
        if (count <= kCampaignMatches) continue;
        ReportDeckFault("campaign record " + std::to_string(k) + " counts " + std::to_string(count) + " matches: 24 kept");
        count = kCampaignMatches;
    }
    // 0xFF is accepted besides the booster numbers and stays as it is.
    if (m_options[OptionsAt::LAST_BOOSTER] >= DECK_BOOSTERS && m_options[OptionsAt::LAST_BOOSTER] != 0xFF) {
        ReportDeckFault("the last booster " + std::to_string(m_options[OptionsAt::LAST_BOOSTER]) + " is above 8: 0 taken");
        m_options[OptionsAt::LAST_BOOSTER] = 0;
    }
}

// The deck tables are written into the progress block first, or the snapshot would miss their
// latest state. The result tells only of the options save. With saveNow false the options stay in
// the manager's record until SaveToProfile packs them.
bool UserOptions::SaveToSaveSlots(CSaveGameManager& saves, int32_t slot, bool saveNow)
{
    WriteDeckTables();
    const std::vector<uint8_t> progress = SnapshotProgress();
    saves.SetSlotData(slot, {static_cast<uint32_t>(progress.size()), progress.data()});
    const std::vector<uint8_t> options = SnapshotOptions();
    return saves.Save(slot, {static_cast<uint32_t>(options.size()), options.data()}, 1, saveNow);
}

uint16_t UserOptions::GetRating(int32_t gameType) const { return qv_Player_ReadU16(m_options.data() + RatingOffset(gameType)); }

void UserOptions::SetRating(int32_t gameType, uint16_t rating) { qv_Player_WriteU16(m_options.data() + RatingOffset(gameType), rating); }

// Only computes the change; storing it is left to SetRating. The points are 16 times the
// opponent's expected score in the Elo formula, rounded to the nearest whole. A win over an equal
// opponent gives 8; against one rated 400 higher d is 1, the share is 10/11, and 14.5 rounds to
// 15.
int32_t UserOptions::GetRatingChange(int32_t gameType, uint16_t opponentRating, bool won) const
{
    const float d = (static_cast<float>(opponentRating) - static_cast<float>(GetRating(gameType))) / 400.0f;
    const float expected = 1.0f - 1.0f / (1.0f + std::pow(10.0f, d));
    const int32_t points = static_cast<int32_t>(std::floor(16.0f * expected + 0.5f));
    return won ? points : -points;
}

// Plane 1 is bit 31 of FLAGS_A and planes 2 to 7 are bits 0 to 5 of FLAGS_B; other numbers do
// nothing. Once all seven are marked, each further call with a valid plane runs the hook again, so
// the hook must expect repeats.
void UserOptions::SetTravelledToPlane(int32_t plane)
{
    if (plane == 1) SetBit32(OptionsAt::FLAGS_A, 31, true);
    else if (plane >= 2 && plane <= 7) SetBit32(OptionsAt::FLAGS_B, plane - 2, true);
    else return;
    if (!HasTravelledToAllPlanes()) return;
    std::function<void(Player*, int32_t)> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = TitleAwardHook();
    }
    if (hook) hook(m_owner, OPTIONS_ALL_PLANES_TITLE);
}

bool UserOptions::HasTravelledToAllPlanes() const
{
    return Bit32(OptionsAt::FLAGS_A, 31) && (U32(OptionsAt::FLAGS_B) & 0x3Fu) == 0x3Fu;
}

// The range test comes first because shifting a 64-bit value by 64 or more is undefined.
bool UserOptions::IsHintShown(int32_t n) const { return n >= 0 && n < 64 && (U64(OptionsAt::HINTS) >> n & 1u) != 0; }
void UserOptions::SetHintShown(int32_t n)
{
    if (n >= 0 && n < 64) SetU64(OptionsAt::HINTS, U64(OptionsAt::HINTS) | uint64_t{1} << n);
}
void UserOptions::ClearHintsShown() { SetU64(OptionsAt::HINTS, 0); }

// The number wraps, so 32 means bit 0, whereas the hint, title and avatar methods ignore numbers
// out of range.
bool UserOptions::IsSealedTutorialBit(int32_t n) const { return Bit32(OptionsAt::SEALED_TUTORIAL, n & 31); }
void UserOptions::SetSealedTutorialBit(int32_t n) { SetBit32(OptionsAt::SEALED_TUTORIAL, n & 31, true); }
void UserOptions::ClearSealedTutorial() { SetU32(OptionsAt::SEALED_TUTORIAL, 0); }

bool UserOptions::IsTitleUnlocked(int32_t n) const { return n >= 0 && n < 32 && Bit32(OptionsAt::TITLES, n); }
// Sets the stored mask only; the title flags of the run follow through SetTitleFlag or
// ApplyUnlockMasks, which covers titles 0 to 25.
void UserOptions::SetTitleUnlocked(int32_t n)
{
    if (n >= 0 && n < 32) SetBit32(OptionsAt::TITLES, n, true);
}
bool UserOptions::IsAvatarUnlocked(int32_t n) const { return n >= 0 && n < 32 && Bit32(OptionsAt::AVATARS, n); }
// Likewise changes the stored mask, not the avatar list's own locked mark.
void UserOptions::SetAvatarUnlocked(int32_t n)
{
    if (n >= 0 && n < 32) SetBit32(OptionsAt::AVATARS, n, true);
}
bool UserOptions::IsRewardAwarded(int32_t n) const { return Bit32(OptionsAt::REWARDS, n & 31); }
// Bits past 31 are taken modulo 32 here too: a shift of 32 or more is undefined in C++.
void UserOptions::SetRewardAwarded(int32_t n, bool on) { SetBit32(OptionsAt::REWARDS, n & 31, on); }
bool UserOptions::IsMask820(int32_t n) const { return n >= 0 && n < 32 && Bit32(OptionsAt::MASK_820, n); }
void UserOptions::SetMask820(int32_t n)
{
    if (n >= 0 && n < 32) SetBit32(OptionsAt::MASK_820, n, true);
}

namespace {
bool Bit16(const uint8_t* p, int32_t n) { return n >= 0 && n < 16 && (qv_Player_ReadU16(p) >> n & 1u) != 0; }
void SetBit16(uint8_t* p, int32_t n, bool on)
{
    if (n < 0 || n >= 16) return;
    const uint16_t bit = static_cast<uint16_t>(1u << n);
    // The operands are widened to int, so ~bit also sets the upper bits; the cast cuts the result
    // back to 16.
    qv_Player_WriteU16(p, static_cast<uint16_t>(on ? (qv_Player_ReadU16(p) | bit) : (qv_Player_ReadU16(p) & ~bit)));
}
} // namespace

bool UserOptions::IsMask1024(int32_t n) const { return Bit16(m_options.data() + OptionsAt::MASK_1024, n); }
void UserOptions::SetMask1024(int32_t n, bool on) { SetBit16(m_options.data() + OptionsAt::MASK_1024, n, on); }
bool UserOptions::IsMask1026(int32_t n) const { return Bit16(m_options.data() + OptionsAt::MASK_1026, n); }
void UserOptions::SetMask1026(int32_t n, bool on) { SetBit16(m_options.data() + OptionsAt::MASK_1026, n, on); }

bool UserOptions::IsOptionFlag(int32_t n) const { return n >= 0 && n < 64 && (U64(OptionsAt::FLAGS_A) >> n & 1u) != 0; }
// Takes flags 0 to 38 only, while IsOptionFlag reads up to 63. Flags from 32 on fall in the four
// bytes after FLAGS_A's own word.
void UserOptions::SetOptionFlag(int32_t n, bool on)
{
    if (n < 0 || n >= 39) return;
    const uint64_t bit = uint64_t{1} << n;
    const uint64_t word = U64(OptionsAt::FLAGS_A);
    SetU64(OptionsAt::FLAGS_A, on ? (word | bit) : (word & ~bit));
}

// The sense is inverted: true means the flag is clear, and a number out of range also gives true.
bool UserOptions::IsTitleFlagNotSet(int32_t n) const { return n < 0 || n >= OPTIONS_TITLE_FLAGS || m_titleFlags[static_cast<size_t>(n)] == 0; }
void UserOptions::SetTitleFlag(int32_t n)
{
    if (n >= 0 && n < OPTIONS_TITLE_FLAGS) m_titleFlags[static_cast<size_t>(n)] = 1;
}
void UserOptions::CreateTitleFlags() { m_titleFlags.fill(0); }

int32_t UserOptions::GetOwnedDeckCount() const { return static_cast<int32_t>(m_owned.size()); }

// Empties the tables used during the run but leaves the options and progress blocks. Afterwards
// AvatarEntryLocked gives -1 for every row until BuildAvatarList fills the list again.
void UserOptions::ReleaseDecks()
{
    m_owned.clear();
    m_sealed.clear();
    m_snapshot.clear();
    m_avatars.clear();
    m_titleFlags.fill(0);
}
