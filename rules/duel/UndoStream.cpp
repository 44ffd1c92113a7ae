// The undo history as bytes: the stream with its header, tails for network peers, the hash of the
// record kinds, and the record copies the computer opponent's duels take.
#include "rules/duel/UndoBuffer.h"

#include "engine/system/Utf.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <utility>

namespace VOR {

namespace {

// Decides which lookup of the duel an id goes through in resolveReferences. REF_OBJECT_OR_PLAYER
// is settled per record: when the word at offset 16 is 1 the id is an object's, otherwise a
// player's.
enum RefType : uint8_t { REF_OBJECT,
                         REF_PLAYER,
                         REF_TEAM,
                         REF_ABILITY,
                         REF_OBJECT_OR_PLAYER };

// The offset counts bytes in the 80-byte stored record, as record.At takes it: 12 is the subject
// word, and the data words start at 16.
struct RefWord {
    int32_t offset;
    RefType type;
};

// A view that owns nothing, so the array behind it must outlive it. The kind tables are static;
// the list for a chest value record points into a local array of resolveReferences.
struct RefList {
    const RefWord* words = nullptr;
    size_t count = 0;
    bool subjectObject = false; // the record is about an object and means nothing without it
};

template <size_t N>
RefList refs(const RefWord (&words)[N], bool subjectObject)
{
    // N is deduced from the table, so the count follows when an entry is added or removed.
    return {words, N, subjectObject};
}

// The reference words of each kind (the kind table); kinds not listed hold plain values only.
// A chest value record (kind 33) has references only where its value types say so
// (chestValueReferences).
RefList referencesOf(int32_t kind)
{
    // Where a table has an entry at offset 12 it stands first, and this order matters.
    // resolveReferences must know whether the subject exists before it looks at the rest, and an
    // ability is looked up with the already resolved subject object.
    static const RefWord turn[] = {{20, REF_TEAM}, {24, REF_TEAM}, {36, REF_PLAYER}, {40, REF_PLAYER}};
    static const RefWord zone[] = {{12, REF_OBJECT}, {20, REF_PLAYER}, {28, REF_PLAYER}};
    static const RefWord object[] = {{12, REF_OBJECT}};
    static const RefWord objectPlayer[] = {{12, REF_OBJECT}, {20, REF_PLAYER}};
    static const RefWord stack[] = {{12, REF_OBJECT}, {16, REF_ABILITY}, {24, REF_PLAYER}};
    static const RefWord player[] = {{12, REF_PLAYER}};
    static const RefWord team[] = {{12, REF_TEAM}};
    static const RefWord teamPlayer[] = {{12, REF_TEAM}, {24, REF_PLAYER}};
    static const RefWord attack[] = {{12, REF_OBJECT}, {20, REF_OBJECT_OR_PLAYER}};
    static const RefWord block[] = {{12, REF_OBJECT}, {20, REF_OBJECT}};
    static const RefWord parent[] = {{12, REF_OBJECT}, {16, REF_OBJECT}, {20, REF_PLAYER}, {28, REF_OBJECT}, {32, REF_PLAYER}};
    static const RefWord effect[] = {{12, REF_OBJECT}, {16, REF_ABILITY}, {20, REF_PLAYER}, {32, REF_OBJECT}, {36, REF_PLAYER}};
    static const RefWord controller[] = {{12, REF_OBJECT}, {16, REF_PLAYER}, {20, REF_PLAYER}};
    static const RefWord attackCount[] = {{12, REF_OBJECT}, {24, REF_PLAYER}};
    static const RefWord players[] = {{12, REF_PLAYER}, {16, REF_PLAYER}};
    static const RefWord cast[] = {{12, REF_PLAYER}, {16, REF_OBJECT}};
    static const RefWord damage[] = {{12, REF_OBJECT}, {20, REF_OBJECT_OR_PLAYER}};
    static const RefWord returnTeams[] = {{16, REF_TEAM}, {20, REF_TEAM}};
    static const RefWord slotUsed[] = {{12, REF_OBJECT}, {20, REF_OBJECT}};
    switch (kind) {
    case UNDO_TURN_BEGIN: return refs(turn, false);
    case UNDO_ZONE_CHANGE_BEGIN:
    case UNDO_ZONE_CHANGE_END: return refs(zone, true);
    case UNDO_OBJECT_FLAG:
    case UNDO_ACTIVATION_TALLY_CLEARED:
    case UNDO_OBJECT_DAMAGE:
    case UNDO_COUNTERS:
    case UNDO_FIRST_STRIKE_FLAG:
    case UNDO_REGENERATION_SHIELDS:
    case UNDO_KIND_42:
    case UNDO_SUMMONING_SICKNESS:
    case UNDO_PAYMENT_RECORD:
    case UNDO_BLOCKED_FLAG:
    case UNDO_REVEAL_MASK:
    case UNDO_COMBAT_ORDER: return refs(object, true);
    case UNDO_DUEL_SLOT_USED: return refs(slotUsed, true);
    case UNDO_CHEST_ACQUIRED:
    case UNDO_CHEST_RELEASED:
    case UNDO_KEYED_CHEST_ADDED:
    // The flag is false here because these kinds may name a free chest: a subject that resolves to
    // nothing does not make the record count as unusable.
    case UNDO_KEYED_CHEST_REMOVED: return refs(object, false);
    case UNDO_OBJECT_CHEST_ATTACH:
    case UNDO_OBJECT_CHEST_DETACH: return refs(objectPlayer, true);
    case UNDO_STACK_PUSH:
    case UNDO_STACK_REMOVE:
    case UNDO_TRIGGER_REGISTERED:
    case UNDO_TRIGGER_UNREGISTERED: return refs(stack, true);
    case UNDO_LIBRARY_ORDER:
    case UNDO_PLANE_DECK_ORDER:
    case UNDO_LIFE_TOTAL:
    case UNDO_PLAYER_OUT:
    case UNDO_PLAY_SCORE:
    case UNDO_PLAY_SCORE_FRACTION:
    case UNDO_PLANAR_DIE_ROLLS:
    case UNDO_LANDS_PLAYED:
    case UNDO_POISON_COUNTERS: return refs(player, false);
    case UNDO_TEAM_LIFE_TOTAL: return refs(teamPlayer, false);
    case UNDO_TEAM_WON:
    case UNDO_TEAM_ELIMINATED:
    case UNDO_EXTRA_TURN_ADDED:
    case UNDO_EXTRA_TURN_TAKEN:
    case UNDO_TEAM_POISON_COUNTERS: return refs(team, false);
    case UNDO_ATTACK_DECLARED:
    case UNDO_ATTACK_WITHDRAWN: return refs(attack, true);
    case UNDO_BLOCK_DECLARED:
    case UNDO_BLOCK_WITHDRAWN: return refs(block, true);
    case UNDO_OBJECT_PARENT: return refs(parent, true);
    case UNDO_TEMPORARY_EFFECT_ADD:
    case UNDO_TEMPORARY_EFFECT_REMOVE: return refs(effect, true);
    case UNDO_BASE_CONTROLLER:
    case UNDO_CONTROLLER: return refs(controller, true);
    case UNDO_ATTACK_COUNT: return refs(attackCount, true);
    case UNDO_HAND_REVEALED:
    case UNDO_HAND_HIDDEN: return refs(players, false);
    case UNDO_SPELL_CAST: return refs(cast, false);
    // A damage record stays usable when the object at offset 12 is gone; the word becomes none and
    // the player or object at offset 20 is still resolved.
    case UNDO_DAMAGE_DEALT: return refs(damage, false);
    case UNDO_EXTRA_TURN_RETURN: return refs(returnTeams, false);
    default: return {};
    }
}

// Words that hold two 16-bit values, which a stream of the opposite byte order reverses as such.
bool isHalvesWord(int32_t kind, int32_t offset)
{
    // Chest value records are not listed because their layout depends on their own type words;
    // readRecordBytes handles them after all words are read.
    switch (kind) {
    case UNDO_ZONE_CHANGE_BEGIN:
    case UNDO_ZONE_CHANGE_END: return offset == 52 || offset == 56;
    case UNDO_REVEAL_MASK: return offset == 16;
    case UNDO_DAMAGE_DEALT: return offset == 28;
    case UNDO_TEMPORARY_EFFECT_ADD:
    case UNDO_TEMPORARY_EFFECT_REMOVE: return offset == 48;
    default: return false;
    }
}

// Chest value records: the two values with their type words.
constexpr int32_t CHEST_VALUES[2][2] = {{24, 64}, {44, 68}};
// Each pair in CHEST_VALUES is the offset of a value and the offset of its type word. A value
// spans five words: the first runs from 24 to 43, the second from 44 to 63, and the type words
// follow at 64 and 68.
constexpr int32_t CHEST_TYPE_PLAYER = 3;
constexpr int32_t CHEST_TYPE_TEAM = 4;
constexpr int32_t CHEST_TYPE_OBJECT = 5;
constexpr int32_t CHEST_TYPE_UNUSED = 10;
constexpr int32_t CHEST_TYPE_DAMAGE = 11;
constexpr int32_t CHEST_TYPE_LAST = 14;

// The reference words of one chest value of the type.
size_t chestValueReferences(int32_t type, int32_t offset, RefWord (&out)[3])
{
    // A damage value is the only type with several references, and its first two words hold none.
    // For the value at 44 the references lie at 52, 56 and 60, the last word before the type
    // words.
    switch (type) {
    case CHEST_TYPE_PLAYER: out[0] = {offset, REF_PLAYER}; return 1;
    case CHEST_TYPE_TEAM: out[0] = {offset, REF_TEAM}; return 1;
    case CHEST_TYPE_OBJECT: out[0] = {offset, REF_OBJECT}; return 1;
    case CHEST_TYPE_DAMAGE:
        out[0] = {offset + 8, REF_OBJECT};
        out[1] = {offset + 12, REF_OBJECT};
        out[2] = {offset + 16, REF_PLAYER};
        return 3;
    default: return 0;
    }
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Fixes the stored layout that readRecordBytes, scanRecords and readRecords rely on, so a change
// here has to be made there too. The caller must have SerialisedSize() bytes ready at out, because
// the kinds with an ordering block write more than the 80 bytes.
void writeRecordBytes(const CUndoRecord& record, uint8_t* out)
{
    qv_Bytes_Put32(out + 0, 0); // the owner means nothing outside its duel
    qv_Bytes_Put32(out + 4, static_cast<uint32_t>(record.kind));
    qv_Bytes_Put32(out + 8, static_cast<uint32_t>(record.actionNumber));
    qv_Bytes_Put32(out + 12, static_cast<uint32_t>(record.subject.i));
    for (int32_t w = 0; w < CUndoRecord::DATA_WORDS; ++w)
        qv_Bytes_Put32(out + 16 + 4 * w, static_cast<uint32_t>(record.data[static_cast<size_t>(w)].i));
    qv_Bytes_Put32(out + 72, 0);
    qv_Bytes_Put32(out + 76, static_cast<uint32_t>(record.index));
    if (!record.HasExtraBlockKind()) return;
    uint8_t* block = out + CUndoRecord::STORED_SIZE;
    // A record of an ordering kind without a block still writes a default one. Readers step over
    // the block by the kind alone, so leaving it out would shift every record behind it.
    const UndoExtraBlock empty;
    const UndoExtraBlock& extra = record.extra ? *record.extra : empty;
    qv_Bytes_Put32(block, static_cast<uint32_t>(extra.count));
    for (int32_t i = 0; i < UndoExtraBlock::MAX_CARDS; ++i) {
        // The block has the same size for any count. Entries past the count are written as none,
        // so nothing left over in the arrays reaches the stream.
        const bool used = i < extra.count;
        qv_Bytes_Put32(block + 4 + 4 * i, static_cast<uint32_t>(used ? extra.oldOrder[static_cast<size_t>(i)] : UNDO_NONE));
        qv_Bytes_Put32(block + 4 + 4 * UndoExtraBlock::MAX_CARDS + 4 * i,
                       static_cast<uint32_t>(used ? extra.newOrder[static_cast<size_t>(i)] : UNDO_NONE));
    }
}

// The 80 bytes of a record (without its block), reversed field by field when swap is set.
CUndoRecord readRecordBytes(const uint8_t* in, bool swap)
{
    auto word = [&](int32_t offset) {
        const uint32_t v = qv_Bytes_Get32(in + offset);
        return swap ? swap32(v) : v;
    };
    CUndoRecord record;
    // The kind has to be read before the data words, since isHalvesWord needs it to tell how a
    // reversed word is put right. The owner is not taken from the bytes; readRecords sets it.
    record.kind = static_cast<int32_t>(word(4));
    record.actionNumber = static_cast<int32_t>(word(8));
    record.subject.i = static_cast<int32_t>(word(12));
    for (int32_t w = 0; w < CUndoRecord::DATA_WORDS; ++w) {
        const int32_t offset = 16 + 4 * w;
        // Example for a word of two 16-bit values: raw 0x22114433 is turned by swap32 into
        // 0x33441122, and exchanging the halves gives 0x11223344. Each half has had its own bytes
        // reversed and stands where it stood.
        uint32_t v = word(offset);
        // A reversed 32-bit word has its halves exchanged; two 16-bit values keep their places.
        if (swap && isHalvesWord(record.kind, offset)) v = (v >> 16) | (v << 16);
        record.data[static_cast<size_t>(w)].i = static_cast<int32_t>(v);
    }
    // A damage value's first two words hold 16-bit values; which words those are is known only
    // once the type words behind them are read.
    if (swap && record.kind == UNDO_CHEST_VALUE) {
        for (const auto& value : CHEST_VALUES) {
            // The type words are plain 32-bit values and already correct at this point. For a
            // damage value at 24 the words at 24 and 28 get their halves exchanged; the remaining
            // three are ordinary words.
            if (record.Int(value[1]) != CHEST_TYPE_DAMAGE) continue;
            for (int32_t offset : {value[0], value[0] + 4}) {
                const uint32_t v = static_cast<uint32_t>(record.Int(offset));
                record.At(offset)->i = static_cast<int32_t>((v >> 16) | (v << 16));
            }
        }
    }
    record.index = static_cast<int32_t>(word(76));
    return record;
}

// Card keys of an earlier release and the keys the same cards have now.
constexpr std::pair<int32_t, int32_t> OLD_CARD_KEYS[] = {
    {80949, 1},
    {89178, 2},
    {115088, 3},
    {115089, 4},
    {8754, 5},
    {25162, 6},
    {115051, 7},
    {115052, 8},
    {25491, 9},
    {80953, 10},
    {115127, 11},
    {115126, 12},
    {8637, 13},
    {89159, 14},
    {115081, 15},
    {115080, 16},
    {8946, 17},
    {80954, 18},
    {115016, 19},
    {115018, 20},
};

// Walks count records from offset without reading them: every one fits, with its block, and is of
// a known kind. A broken stream is refused before anything of the history is touched.
bool scanRecords(const uint8_t* data, size_t size, size_t offset, int32_t count, bool swap, std::string& error)
{
    for (int32_t r = 0; r < count; ++r) {
        // The first test keeps the subtraction from wrapping round when offset already lies past
        // size.
        if (offset > size || size - offset < CUndoRecord::STORED_SIZE) {
            error = "record " + std::to_string(r) + " runs past the end of the stream";
            return false;
        }
        uint32_t kind = qv_Bytes_Get32(data + offset + 4);
        if (swap) kind = swap32(kind);
        // Compared unsigned, so a negative kind fails the same test as one that is too large.
        if (kind >= static_cast<uint32_t>(UNDO_KIND_COUNT)) {
            error = "record " + std::to_string(r) + " is of unknown kind " + std::to_string(kind);
            return false;
        }
        offset += CUndoRecord::STORED_SIZE;
        // These two kinds carry an ordering block behind the 80 bytes. The subtraction below
        // cannot wrap, because the test above found room for the record that offset has just
        // passed.
        if (kind == UNDO_LIBRARY_ORDER || kind == UNDO_PLANE_DECK_ORDER) {
            if (size - offset < static_cast<size_t>(UndoExtraBlock::STORED_SIZE)) {
                error = "the ordering block of record " + std::to_string(r) + " runs past the end of the stream";
                return false;
            }
            offset += UndoExtraBlock::STORED_SIZE;
        }
    }
    return true;
}

// The card an object key is made from: a token's or a deck card's number (Object.h); none for a
// last-known-information slot.
int32_t cardNumberOfKey(int32_t key)
{
    // The token bit is tested before the slot bit, so a key with both counts as a token's. With
    // the token bit cleared, key 64003 is 500 * 128 + 3 and gives number 500; a deck card's number
    // sits above the low 10 bits instead and is 20 bits wide.
    const uint32_t raw = static_cast<uint32_t>(key);
    if (raw & CObject::TOKEN_ID_BIT) return static_cast<int32_t>((raw & ~CObject::TOKEN_ID_BIT) >> 7);
    if (raw & CObject::SLOT_ID_BIT) return -1;
    return static_cast<int32_t>((raw >> 10) & 0xFFFFFu);
}

// Gives eight digits whatever the value, so 133 reads 0x00000085. The cast to unsigned keeps the
// shift free of sign bits for negative keys.
std::string hexKey(int32_t key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(static_cast<uint32_t>(key) >> shift) & 0xFu];
    return text;
}

// A card by its number, as the reason of a refused record names it: its title and file name when
// this data has the card, else its number and that the data lacks it.
std::string describeCard(int32_t number, bool& known)
{
    // With no loader, or with a number of zero or less, no lookup is made and the card counts as
    // unknown. The caller uses known to word the sentence around the returned text.
    CDataLoader* loader = CDataLoader::Instance();
    const CardSpecPtr spec = loader && number > 0 ? loader->FindCardByNumber(number) : nullptr;
    known = spec != nullptr;
    if (!spec) return "card number " + std::to_string(number) + ", which this data lacks";
    return "'" + qv_WStrToUtf8(spec->GetTitle()) + "' (" + qv_WStrToUtf8(spec->GetFileName()) + ")";
}

// Expects the key that was really looked up, so callers pass it through RemapRestoredKey first
// when remapping is on. The text depends on whether the key is a slot's, a token's or a deck
// card's, and on whether the data has the card.
std::string describeMissingObject(int32_t key)
{
    const int32_t number = cardNumberOfKey(key);
    if (number < 0) return "the last-known-information slot " + hexKey(key) + ", which no duel has";
    bool known = false;
    const std::string card = describeCard(number, known);
    const bool token = (static_cast<uint32_t>(key) & CObject::TOKEN_ID_BIT) != 0;
    if (!known) return std::string(token ? "a token of " : "") + card + " (object " + hexKey(key) + ")";
    return std::string(token ? "a token of " : "a card ") + card + " (object " + hexKey(key) + ") that " +
           (token ? "no record before it made" : "no deck of the save holds");
}

} // namespace

// Compares the key without its low 7 bits to the old numbers and carries those 7 bits over.
// Example: 80949 * 128 + 5 = 10361477 becomes 1 * 128 + 5 = 133. A key that matches no entry comes
// back unchanged.
int32_t CUndoBuffer::RemapRestoredKey(int32_t key)
{
    if (key == UNDO_NONE) return key;
    const uint32_t raw = static_cast<uint32_t>(key);
    const int32_t card = static_cast<int32_t>(raw >> 7);
    for (const auto& [oldKey, newKey] : OLD_CARD_KEYS) {
        if (card == oldKey) return static_cast<int32_t>((static_cast<uint32_t>(newKey) << 7) | (raw & 0x7Fu));
    }
    return key;
}

// ---- writing -------------------------------------------------------------------------------------

const uint8_t* CUndoBuffer::Serialise(int32_t limit, uint32_t& writtenSize, int32_t& writtenCount, int32_t area)
{
    // writtenSize and writtenCount are the writer's cursor for one area. Bytes before writtenSize
    // are taken to be in that area already, so pass back what the last call for the same area
    // returned, or zeros to write everything.
    if (area < 0 || area >= OUTPUT_AREAS) return nullptr;
    m_busy = true;
    int32_t n = GetRecordCount();
    // A limit of -1, any other negative limit and one beyond the history all mean the whole
    // history; 0 gives a stream with only its header.
    if (limit != -1 && limit >= 0 && limit < n) n = limit;
    size_t size = STREAM_HEADER_SIZE;
    size_t prefix = STREAM_HEADER_SIZE; // the size of the records already written
    for (int32_t i = 0; i < n; ++i) {
        // Measures where the records already written should end. With three records of 80 bytes
        // and writtenCount 2, prefix becomes the header plus 160, and the cursor holds only if
        // writtenSize is the same number.
        if (i == writtenCount) prefix = size;
        size += static_cast<size_t>(m_records[static_cast<size_t>(i)].SerialisedSize());
    }
    // The loop stops before n, so a cursor that already covers every record gets its prefix here.
    if (writtenCount == n) prefix = size;
    // The history shrank, or no longer begins with what was written (the writer's counters
    // belong to another history): the stream is written from the start.
    if (writtenSize != 0 && (size < writtenSize || writtenCount > n || writtenCount < 0 || prefix != writtenSize)) {
        writtenSize = 0;
        writtenCount = 0;
    }
    std::vector<uint8_t>& out = m_areas[static_cast<size_t>(area)];
    if (out.size() < size) {
        // Rounds up to whole steps, so appending a few records at a time does not reallocate on
        // each call: one byte past a step takes two steps.
        const size_t capacity = (size + OUTPUT_AREA_STEP - 1) / OUTPUT_AREA_STEP * OUTPUT_AREA_STEP;
        // When writing from the start the old bytes are of no use, so their memory is given back
        // before the larger area is allocated. When continuing, the earlier records must survive,
        // hence resize. Either way, a pointer returned earlier for this area may no longer be
        // valid.
        if (writtenSize == 0) {
            std::vector<uint8_t>().swap(out);
            out.assign(capacity, 0);
        } else {
            out.resize(capacity, 0);
        }
    }
    uint8_t* data = out.data();
    // The header is written again on every call, also when records are only appended, because
    // size, count and position change with them.
    std::fill(data, data + STREAM_HEADER_SIZE, 0);
    qv_Bytes_Put32(data + 0, STREAM_SIGNATURE);
    qv_Bytes_Put32(data + 4, STREAM_VERSION);
    qv_Bytes_Put32(data + 8, static_cast<uint32_t>(size));
    qv_Bytes_Put32(data + 12, static_cast<uint32_t>(n));
    // With a limit the position can lie beyond the n records written; LoadStream clamps it when it
    // hands it out.
    qv_Bytes_Put32(data + 16, static_cast<uint32_t>(m_position));
    // No flags: the records are in this program's own byte order, so STREAM_OPPOSITE_ORDER stays
    // clear.
    qv_Bytes_Put32(data + 20, 0);
    size_t at = writtenSize == 0 ? STREAM_HEADER_SIZE : writtenSize;
    for (int32_t i = writtenSize == 0 ? 0 : writtenCount; i < n; ++i) {
        const CUndoRecord& record = m_records[static_cast<size_t>(i)];
        writeRecordBytes(record, data + at);
        at += static_cast<size_t>(record.SerialisedSize());
    }
    writtenSize = static_cast<uint32_t>(size);
    writtenCount = n;
    m_busy = false;
    // The bytes stay the buffer's property. The area may be larger than the stream, so the caller
    // must go by writtenSize and not by the area's capacity.
    return data;
}

size_t CUndoBuffer::GetOutputAreaCapacity(int32_t area) const
{
    return area >= 0 && area < OUTPUT_AREAS ? m_areas[static_cast<size_t>(area)].size() : 0;
}

uint32_t CUndoBuffer::ComputeHash(int32_t count) const
{
    // A fixed value stands for an empty history. Otherwise a count of zero or less, or one beyond
    // the history, hashes all of it.
    if (m_records.empty()) return 0xFFFFFFFFu;
    const int32_t total = GetRecordCount();
    const int32_t n = (count <= 0 || count > total) ? total : count;
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t kind = static_cast<uint32_t>(m_records[static_cast<size_t>(i)].kind);
        // The FNV-1 step, multiply and then exclusive-or, for each byte of the kind from the
        // lowest up. Taking the bytes by shifting makes the result independent of the machine's
        // byte order.
        for (int b = 0; b < 4; ++b) {
            hash *= 16777619u;
            hash ^= (kind >> (8 * b)) & 0xFFu;
        }
    }
    return hash;
}

// The first record is left out whatever the position is. With five records of 80 bytes, position 3
// gives 160 and position 0 gives 320, not 400. lastRecordSize does not depend on position and is 0
// when there are fewer than two records.
int32_t CUndoBuffer::GetSerialisedSizeAfter(int32_t position, int32_t& lastRecordSize) const
{
    lastRecordSize = 0;
    if (GetRecordCount() <= 1) return 0;
    lastRecordSize = m_records.back().SerialisedSize();
    int32_t size = 0;
    for (int32_t i = GetRecordCount() - 1; i >= 1 && i >= position; --i) size += m_records[static_cast<size_t>(i)].SerialisedSize();
    return size;
}

bool CUndoBuffer::SerialiseTail(uint8_t* buffer, size_t size, int32_t position) const
{
    int32_t last = 0;
    const int32_t needed = GetSerialisedSizeAfter(position, last);
    if (!buffer || size < static_cast<size_t>(needed)) return false;
    // Filled from the back, so the last record ends at the end of the buffer. With 200 bytes for a
    // tail of 160, the first 40 stay untouched; ReceiveRecords reads from the first byte, so a
    // tail meant for it needs a buffer of exactly the needed size.
    uint8_t* end = buffer + size;
    // The bounds must stay the same as in GetSerialisedSizeAfter, since the size test above is
    // what keeps end from moving in front of buffer.
    for (int32_t i = GetRecordCount() - 1; i >= 1 && i >= position; --i) {
        const CUndoRecord& record = m_records[static_cast<size_t>(i)];
        end -= record.SerialisedSize();
        writeRecordBytes(record, end);
    }
    return true;
}

// ---- reading -------------------------------------------------------------------------------------

int32_t CUndoBuffer::resolveObject(int32_t key, bool remap) const
{
    // The key returned is the remapped one, so after reading a record holds the key by which this
    // duel knows the object.
    if (key == UNDO_NONE || !m_duel) return UNDO_NONE;
    if (remap) key = RemapRestoredKey(key);
    return m_duel->FindObjectByKey(key) ? key : UNDO_NONE;
}

// Ids that name nothing in this duel become none; false when the record's own object is missing
// (undo and redo then skip it).
bool CUndoBuffer::resolveReferences(CUndoRecord& record, bool remap, std::string* unresolved)
{
    if (!m_duel) return false;
    // Keeps the first reason only. The pointer is null unless strict references are on, and then a
    // missing id turns into none without a word.
    const auto note = [unresolved](const std::string& what) {
        if (unresolved && unresolved->empty()) *unresolved = what;
    };
    // Values that select a zone, a flag or a state come from outside: a record whose values no
    // rule can hold is kept in its place but applies nothing.
    const auto outside = [&record](int32_t offset, int32_t count) {
        // Valid values run from 0 to count - 1, so the combat states below pass from 0 to 4.
        return record.Int(offset) < 0 || record.Int(offset) >= count;
    };
    bool malformed = false;
    switch (record.kind) {
    case UNDO_ZONE_CHANGE_BEGIN:
    case UNDO_ZONE_CHANGE_END: malformed = outside(16, ZONE_COUNT) || outside(24, ZONE_COUNT); break;
    case UNDO_OBJECT_FLAG: malformed = outside(16, STATUS_COUNT); break;
    case UNDO_STEP_CHANGE: malformed = outside(16, STEP_COUNT) || outside(20, STEP_COUNT); break;
    case UNDO_COMBAT_STATE: malformed = outside(16, 5) || outside(20, 5); break;
    // Both type words must be checked before the references are collected, because they decide
    // which words of the value are treated as ids.
    case UNDO_CHEST_VALUE:
        for (const auto& value : CHEST_VALUES)
            malformed = malformed || outside(value[1], CHEST_TYPE_LAST + 1) || record.Int(value[1]) == CHEST_TYPE_UNUSED;
        break;
    default: break;
    }
    // The result false does not keep the record out: readRecords still appends the emptied record,
    // so those behind it keep their positions. With strict references the note ends the load
    // instead.
    if (malformed) {
        note("its zone, flag, step, combat state or chest value type is one no rule has");
        record.MakeVoid();
        return false;
    }
    // A token made in the saved history is made again, so the records after this one find it.
    if (record.kind == UNDO_TOKEN_CREATED && !m_duel->FindObjectByKey(record.Int(16)) &&
        !m_duel->RecreateTokenFromRecord(record.Int(16), record.Int(20))) {
        // Reached only when the token was missing and could not be made. If the card is unknown,
        // describeCard's text already gives the cause, so only a known card gets the object key
        // added.
        bool known = false;
        const std::string card = describeCard(record.Int(20), known);
        note("it makes a token of " + card +
             (known ? std::string(" that the duel cannot make as object ") + hexKey(record.Int(16)) : std::string()));
    }
    RefList list = referencesOf(record.kind);
    // Room for two values with up to three references each. It is declared outside the block below
    // because list points into it during the whole loop.
    RefWord chestWords[6];
    if (record.kind == UNDO_CHEST_VALUE) {
        size_t n = 0;
        for (const auto& value : CHEST_VALUES) {
            RefWord words[3];
            const size_t count = chestValueReferences(record.Int(value[1]), value[0], words);
            for (size_t i = 0; i < count; ++i) chestWords[n++] = words[i];
        }
        list = {chestWords, n, false};
    }
    bool subjectFound = true;
    for (size_t r = 0; r < list.count; ++r) {
        const RefWord& ref = list.words[r];
        UndoWord* word = record.At(ref.offset);
        if (!word || word->i == UNDO_NONE) continue;
        // The chest kinds name a free chest with subject 0.
        if (ref.offset == 12 && word->i == 0 && (record.kind >= UNDO_CHEST_ACQUIRED && record.kind <= UNDO_KEYED_CHEST_REMOVED))
            continue;
        if (!subjectFound) break; // the rest stays as read; nothing will use it
        RefType type = ref.type;
        // Settled from the record itself, as the tables cannot know whether an attack or a damage
        // record points at a player or an object.
        if (type == REF_OBJECT_OR_PLAYER) type = record.Int(16) == 1 ? REF_OBJECT : REF_PLAYER;
        const int32_t id = word->i;
        switch (type) {
        case REF_OBJECT:
            word->i = resolveObject(id, remap);
            if (word->i == UNDO_NONE) note("it names " + describeMissingObject(remap ? RemapRestoredKey(id) : id));
            break;
        case REF_PLAYER:
            // Player and team ids are looked up as they stand; only object keys go through the
            // remapping.
            if (m_duel->FindPlayerByUniqueId(id)) break;
            word->i = UNDO_NONE;
            note("it names the player " + hexKey(id) + ", who has no seat in this duel");
            break;
        case REF_TEAM:
            if (m_duel->FindTeamById(id)) break;
            word->i = UNDO_NONE;
            note("it names the team " + std::to_string(id) + ", which this duel does not have");
            break;
        case REF_ABILITY:
            // The subject comes earlier in the list, so ObjectAt sees it already resolved. With
            // m_oldVersion set, an ability id that is not found is kept as read and not reported.
            if (m_duel->FindStackAbility(id, record.ObjectAt(12)) || m_oldVersion) break;
            word->i = UNDO_NONE;
            if (const CObject* subject = record.ObjectAt(12); subject && subject->GetSpec()) {
                note("it names the ability " + hexKey(id) + " of '" + qv_WStrToUtf8(subject->GetSpec()->GetTitle()) +
                     "' (" + qv_WStrToUtf8(subject->GetSpec()->GetFileName()) + "), which this data's card lacks");
            } else {
                note("it names the ability " + hexKey(id) + ", which no card of this data has");
            }
            break;
        default: break;
        }
        // Only a subject that was named and not found counts as missing. One stored as none was
        // passed over at the top of the loop and leaves the record usable.
        if (ref.offset == 12 && list.subjectObject && word->i == UNDO_NONE) subjectFound = false;
    }
    if (record.extra) {
        // The count comes from the stream and is used as an index bound, so it is clamped before
        // either array is touched. Entries past it stay as read.
        const int32_t count = std::clamp(record.extra->count, 0, UndoExtraBlock::MAX_CARDS);
        record.extra->count = count;
        for (int32_t i = 0; i < count; ++i) {
            int32_t& oldKey = record.extra->oldOrder[static_cast<size_t>(i)];
            int32_t& newKey = record.extra->newOrder[static_cast<size_t>(i)];
            for (int32_t* key : {&oldKey, &newKey}) {
                // The id is kept because the resolved key overwrites it; an entry that was none to
                // begin with is not a loss and is not reported.
                const int32_t id = *key;
                *key = resolveObject(id, remap);
                if (*key == UNDO_NONE && id != UNDO_NONE)
                    note("its order names " + describeMissingObject(remap ? RemapRestoredKey(id) : id));
            }
        }
    }
    return subjectFound;
}

// Reads count records from offset, appending each; false (with what it appended still there)
// when the bytes run short or the work flag falls. endOffset follows the last whole record read.
bool CUndoBuffer::readRecords(const uint8_t* data, size_t size, size_t offset, int32_t count, bool swap, bool remap,
                              const std::atomic<bool>* workFlag, size_t* endOffset)
{
    // Set before the first record, so a read that stops at once leaves the caller's cursor where
    // it was.
    if (endOffset) *endOffset = offset;
    for (int32_t r = 0; r < count; ++r) {
        // Looked at between records, so stopping does not leave half a record behind.
        // m_streamCancelled lets LoadStream tell this from broken bytes, after which the appended
        // records are taken back.
        if (workFlag && !workFlag->load(std::memory_order_relaxed)) {
            m_streamCancelled = true;
            return false;
        }
        if (offset > size || size - offset < CUndoRecord::STORED_SIZE) {
            m_streamError = "a record runs past the end of the stream";
            return false;
        }
        CUndoRecord record = readRecordBytes(data + offset, swap);
        offset += CUndoRecord::STORED_SIZE;
        if (record.kind < 0 || record.kind >= UNDO_KIND_COUNT) {
            m_streamError = "a record of unknown kind " + std::to_string(record.kind);
            return false;
        }
        record.owner = m_duel;
        // Lives for one pass of the loop, so the pointer put into record.extra is good only until
        // the record has been appended.
        UndoExtraBlock block;
        if (record.HasExtraBlockKind()) {
            if (size - offset < static_cast<size_t>(UndoExtraBlock::STORED_SIZE)) {
                m_streamError = "an ordering block runs past the end of the stream";
                return false;
            }
            auto word = [&](size_t at) {
                const uint32_t v = qv_Bytes_Get32(data + offset + at);
                return static_cast<int32_t>(swap ? swap32(v) : v);
            };
            // The same layout as writeRecordBytes: the count, then all old entries, then all new
            // ones. The count is still unchecked here; resolveReferences clamps it.
            block.count = word(0);
            for (int32_t i = 0; i < UndoExtraBlock::MAX_CARDS; ++i) {
                block.oldOrder[static_cast<size_t>(i)] = word(4 + 4 * static_cast<size_t>(i));
                block.newOrder[static_cast<size_t>(i)] = word(4 + 4 * UndoExtraBlock::MAX_CARDS + 4 * static_cast<size_t>(i));
            }
            offset += UndoExtraBlock::STORED_SIZE;
            record.extra = &block;
        }
        std::string unresolved;
        // The returned false is not used: a record whose subject is missing is appended all the
        // same, since positions count every record of the stream.
        resolveReferences(record, remap, m_strictReferences ? &unresolved : nullptr);
        if (!unresolved.empty()) {
            // The number is the index the record would have had in the history, so it stays right
            // when a read is resumed partway.
            m_streamError = "record " + std::to_string(GetRecordCount()) + " (of kind " + std::to_string(record.kind) +
                            ") cannot be restored: " + unresolved;
            return false;
        }
        AppendCopy(record);
        // Moves only after the append, so the offset and the record count describe the same point.
        if (endOffset) *endOffset = offset;
    }
    return true;
}

bool CUndoBuffer::CheckStream(const uint8_t* data, size_t size, std::string& why)
{
    CByteReader header(data, size);
    const uint32_t signature = header.U32();
    const uint32_t version = header.U32();
    const uint32_t total = header.U32();
    const int32_t count = header.I32();
    header.U32();
    const uint32_t flags = header.U32();
    // The fields are read first and checked together here; nothing read above is used until the
    // reader reports that all of them were there.
    if (!header.Ok() || size < STREAM_HEADER_SIZE || signature != STREAM_SIGNATURE) {
        why = "not an undo stream";
        return false;
    }
    if (version != STREAM_VERSION) {
        why = "the stream is of version " + std::to_string(version) + "; this program reads version " +
              std::to_string(STREAM_VERSION);
        return false;
    }
    // Testing total against the header size first keeps the subtraction from wrapping. The product
    // is 64-bit because a count of 100000000 times 80 exceeds 32 bits. With 160 bytes behind the
    // header, a count of 3 is refused.
    if (total < STREAM_HEADER_SIZE || total > size || count < 0 ||
        static_cast<uint64_t>(count) * CUndoRecord::STORED_SIZE > total - STREAM_HEADER_SIZE) {
        why = "the stream's size or record count does not fit its bytes";
        return false;
    }
    return scanRecords(data, total, STREAM_HEADER_SIZE, count, (flags & STREAM_OPPOSITE_ORDER) != 0, why);
}

// Returns the index of the first record of the kind, or -1; FindStreamOffset turns an index into a
// byte offset. Signature and version are skipped unchecked, so the caller needs to have had the
// stream checked before.
int32_t CUndoBuffer::FindStreamRecord(const uint8_t* data, size_t size, int32_t kind)
{
    CByteReader header(data, size);
    header.Skip(8);
    const uint32_t total = header.U32();
    const int32_t count = header.I32();
    header.Skip(4);
    const bool swap = (header.U32() & STREAM_OPPOSITE_ORDER) != 0;
    if (!header.Ok() || total > size) return -1;
    size_t offset = STREAM_HEADER_SIZE;
    for (int32_t r = 0; r < count; ++r) {
        if (offset > total || total - offset < CUndoRecord::STORED_SIZE) return -1;
        uint32_t found = qv_Bytes_Get32(data + offset + 4);
        if (swap) found = swap32(found);
        if (static_cast<int32_t>(found) == kind) return r;
        offset += CUndoRecord::STORED_SIZE;
        // A block that runs past the end needs no test here: the next pass finds offset beyond
        // total and gives up.
        if (found == UNDO_LIBRARY_ORDER || found == UNDO_PLANE_DECK_ORDER) offset += UndoExtraBlock::STORED_SIZE;
    }
    return -1;
}

// Gives the offset just behind the first records entries, which is a cursor LoadStream can resume
// from. Zero records gives the end of the header. On failure offset is left alone.
bool CUndoBuffer::FindStreamOffset(const uint8_t* data, size_t size, int32_t records, uint32_t& offset)
{
    CByteReader header(data, size);
    header.Skip(8);
    const uint32_t total = header.U32();
    const int32_t count = header.I32();
    header.Skip(4);
    const bool swap = (header.U32() & STREAM_OPPOSITE_ORDER) != 0;
    if (!header.Ok() || total > size || size < STREAM_HEADER_SIZE || records < 0 || records > count) return false;
    size_t at = STREAM_HEADER_SIZE;
    for (int32_t r = 0; r < records; ++r) {
        if (at > total || total - at < CUndoRecord::STORED_SIZE) return false;
        uint32_t kind = qv_Bytes_Get32(data + at + 4);
        if (swap) kind = swap32(kind);
        at += CUndoRecord::STORED_SIZE;
        if (kind == UNDO_LIBRARY_ORDER || kind == UNDO_PLANE_DECK_ORDER) at += UndoExtraBlock::STORED_SIZE;
    }
    // The loop tests a record's own bytes only, so a block of the last record passed over has to
    // be checked here.
    if (at > total) return false;
    offset = static_cast<uint32_t>(at);
    return true;
}

// readOffset and readCount are a cursor that is read and updated; offset 0 starts afresh. Pass
// readCount 0 with it, since the duel is taken back to readCount before the history is emptied.
// False means either an error or a read that stopped early, and m_streamCancelled is set only for
// the latter.
bool CUndoBuffer::LoadStream(const uint8_t* data, size_t size, uint32_t& readOffset, int32_t& readCount,
                             const std::atomic<bool>* workFlag, int32_t* savedPosition, int32_t recordLimit)
{
    m_streamError.clear();
    m_streamCancelled = false;
    CByteReader header(data, size);
    const uint32_t signature = header.U32();
    const uint32_t version = header.U32();
    const uint32_t total = header.U32();
    const int32_t count = header.I32();
    const int32_t position = header.I32();
    const uint32_t flags = header.U32();
    if (!header.Ok() || size < STREAM_HEADER_SIZE || signature != STREAM_SIGNATURE || version != STREAM_VERSION) {
        m_streamError = "not an undo stream";
        return false;
    }
    const bool swap = (flags & STREAM_OPPOSITE_ORDER) != 0;
    if (total < STREAM_HEADER_SIZE || total > size || count < 0 ||
        static_cast<uint64_t>(count) * CUndoRecord::STORED_SIZE > total - STREAM_HEADER_SIZE) {
        m_streamError = "the stream's size or record count does not fit its bytes";
        return false;
    }
    if (readOffset != 0 && (readOffset < STREAM_HEADER_SIZE || readOffset > total || readCount < 0 || readCount > count)) {
        m_streamError = "the read position lies outside the stream";
        return false;
    }
    if (!m_duel) return false;
    {
        const size_t start = readOffset == 0 ? STREAM_HEADER_SIZE : readOffset;
        const int32_t already = readOffset == 0 ? 0 : readCount;
        // Everything still unread is scanned before the duel is undone or a record dropped. A
        // resumed read skips the part it has behind it.
        if (!scanRecords(data, total, start, count - already, swap, m_streamError)) return false;
    }

    // From here each way out must clear the flag again, the failing ones included.
    m_busy = true;
    if (readCount < GetRecordCount()) m_duel->UndoToPosition(readCount, true);
    // Records past the position that an earlier, stopped read appended are the stream's own and
    // still to be redone: only what lies beyond the records read goes.
    if (m_position >= readCount) DropRedoTail();
    else TruncateAt(readCount);
    size_t offset = readOffset;
    if (readOffset == 0) {
        offset = STREAM_HEADER_SIZE;
        TruncateAt(0);
        m_position = 0;
        readCount = 0;
    }
    if (readCount != GetRecordCount()) readCount = GetRecordCount();
    // Marks what a broken load is cut back to. Example: with 10 records read and the position at
    // 4, appending 5 more moves the position, and it is then put back to 4, so the records from
    // index 4 to 14 wait to be redone.
    const int32_t before = GetRecordCount();
    // Appending moves the position; the records read stay to be redone from where it stood.
    const int32_t redone = std::min(m_position, before);
    // Keys of cards an earlier release numbered differently are mapped while a save is restored.
    const bool remap = m_duel->GetServices().shell->IsRestoringSavedDuel();
    const int32_t wanted = count - readCount;
    // A negative recordLimit means no limit. With 100 records in the stream, 40 read and a limit
    // of 25, wanted is 60 and slice 25, so the call ends as stopped early with the cursor at 65.
    const int32_t slice = recordLimit >= 0 ? std::min(recordLimit, wanted) : wanted;
    size_t end = offset;
    const bool whole = readRecords(data, total, offset, slice, swap, remap, workFlag, &end);
    if (!whole && !m_streamCancelled) {
        // A broken load takes back what it appended. The busy flag is cleared too: left set, it
        // would silently stop every later change from being recorded.
        TruncateAt(before);
        m_position = redone;
        m_busy = false;
        return false;
    }
    m_position = redone;
    if (!whole || slice < wanted) {
        // Stopped early: what was read is kept and the cursor moves past it, so the next read
        // goes on from there instead of starting the same records again.
        m_streamCancelled = true;
        readOffset = static_cast<uint32_t>(end);
        readCount = GetRecordCount();
        m_busy = false;
        return false;
    }
    // Handed out only by a completed load. The duel is not moved there; that is left to the
    // caller.
    if (savedPosition) *savedPosition = std::clamp(position, 0, GetRecordCount());
    // The cursor goes to the stated end of the stream, past any bytes that follow the last record.
    readOffset = total;
    readCount = GetRecordCount();
    m_busy = false;
    return true;
}

// Takes records without a header, as SerialiseTail writes them, in this program's own byte order.
// position is where the first of them belongs, and it may not lie beyond the history, which would
// leave a gap.
bool CUndoBuffer::ReceiveRecords(const uint8_t* records, size_t size, int32_t count, int32_t position)
{
    if (!m_duel || count < 0 || position < 0 || position > GetRecordCount()) return false;
    m_streamError.clear();
    // A tail that is not what it claims is refused before the duel goes back.
    if (!records || !scanRecords(records, size, 0, count, false, m_streamError)) return false;
    if (position != m_position) m_duel->UndoToPosition(position, true);
    // Going back may not have reached the position; appending there would put the records behind
    // the wrong state.
    if (m_position != position) return false;
    DropRedoTail();
    if (!readRecords(records, size, 0, count, false, false, nullptr, nullptr)) {
        // Takes off what was appended. The duel stays at position, and the records that
        // DropRedoTail removed do not come back.
        TruncateAt(position);
        SetPositionToEnd();
        return false;
    }
    // Appending moved the position although nothing has been applied yet. Setting it back gives
    // MoveTo the new records to redo.
    m_position = position;
    MoveTo(position + count);
    SetPositionToEnd();
    Resume(false);
    return true;
}

// count is the room in out on entry and the number copied on return, 0 on each failure. With 12
// records, position 9 and room for 4, records 9 to 11 are copied; with room for 2, nothing is.
bool CUndoBuffer::CopyRecordsAfter(int32_t position, CUndoRecord* out, int32_t& count) const
{
    const int32_t room = count;
    count = 0;
    if (!out || position < 0 || position >= GetRecordCount()) return false;
    const int32_t n = GetRecordCount() - position;
    if (n > room) return false;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = m_records[static_cast<size_t>(position + i)];
        // The copies go without their ordering blocks, so an ordering record is emptied but keeps
        // its place in the sequence. The pointer is cleared so that no copy refers to a block
        // belonging to this buffer.
        if (out[i].HasExtraBlockKind()) out[i].MakeVoid();
        out[i].extra = nullptr;
    }
    count = n;
    return true;
}

// Each record is applied right after it is appended, so the next one meets the state it was made
// for. Unlike readRecords, this does not call resolveReferences, so the ids must already be ones
// this duel knows.
void CUndoBuffer::AppendAndReplay(const CUndoRecord* records, int32_t count)
{
    if (!records || count <= 0) return;
    m_replaying = true;
    m_backwards = false;
    SetPositionToEnd();
    for (int32_t i = 0; i < count; ++i) {
        CUndoRecord& record = AppendCopy(records[i]);
        Redo(record);
        // Set after Redo, so the position counts the record as done only once it has been applied.
        m_position = GetRecordCount();
    }
    m_replaying = false;
}

// Walks forward only: a target at or before the current position moves nothing, and neither does a
// duel that is not idle. ProcessIdle runs in both cases.
void CUndoBuffer::MoveTo(int32_t position)
{
    if (!m_duel) return;
    // Clamping to the history also bounds the loop below, which ends only when StepForward has
    // brought the position to the target.
    const int32_t target = std::clamp(position, 0, GetRecordCount());
    if (target > m_position && IsDuelIdle()) {
        m_backwards = false;
        beginWalk();
        while (m_position < target) StepForward();
        endWalk();
    }
    m_duel->ProcessIdle();
}

} // namespace VOR
