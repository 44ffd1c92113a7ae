// The recorder keeps its channels, the recording slots of the frame being built and the ring of
// closed frames in one record. Events are packed little-endian as the frame view describes, so a
// saved replay reads the same on every peer.
#include "engine/system/ActionReplay.h"

#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// This is 1 MiB and a multiple of 4, so a size that passes the check at registration can't be
// rounded up beyond it. Setup allows a slot's buffer up to 16 times this.
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr const char* kAnonymous = "[anonymous]";

// Setup sizes the buffer once, and used is the write position inside it. Write packs events one
// after another and Commit copies only the used bytes out.
struct Slot {
    bool taken = false;
    qvReplayChannel* channel = nullptr;
    std::vector<uint8_t> buffer;
    size_t used = 0;
    uint32_t events = 0;
};

struct Frame {
    std::vector<uint8_t> events;
    double clock[QV_REPLAY_CLOCK_COUNT] = {};
};

// Channels are held by pointer, so the addresses given out by RegisterChannel and kept in slots
// stay valid when the vector grows.
struct Replay {
    qvActionReplayState state;
    std::vector<std::unique_ptr<qvReplayChannel>> channels;
    std::vector<Slot> slots;
    std::vector<Frame> ring;
    int head = 0;   // the frame being built
    int closed = 0; // closed frames in the ring
    qvReplayChannel* placement = nullptr;
};

Replay& TheReplay()
{
    static Replay replay;
    return replay;
}

// Besides the mode, this demands a slot and a ring entry, so code behind this check may index the
// ring at head and divide by its size.
bool IsRecording()
{
    const Replay& r = TheReplay();
    return r.state.mode > QV_REPLAY_PLAYING && !r.state.playback && !r.slots.empty() && !r.ring.empty();
}

// Slot numbers start at 1 so that 0 can mean "no slot": slot 3 is slots[2]. A slot that was
// committed or released gives null, so a stale number can't write until the slot is taken again.
Slot* TakenSlot(int slot)
{
    Replay& r = TheReplay();
    if (!IsRecording() || slot < 1 || slot > int(r.slots.size())) return nullptr;
    Slot& s = r.slots[size_t(slot - 1)];
    return s.taken ? &s : nullptr;
}

// The buffer keeps its size and its old bytes. The next user starts writing again at offset 0.
void Release(Slot& s)
{
    s.taken = false;
    s.channel = nullptr;
    s.used = 0;
    s.events = 0;
}

// The lowest byte goes first whatever the machine's byte order: 0x01020304 is appended as 04 03 02
// 01.
void AppendWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The caller must have made sure that 8 bytes are free at this address.
void StoreKey(uint8_t* at, uint64_t key)
{
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(key >> (8 * i));
}

void CopyName(char (&field)[QV_REPLAY_NAME_CHARS], const char* name)
{
    const char* text = (name && *name) ? name : kAnonymous;
    // strncpy does not terminate a name that fills its limit, so the last character is set
    // separately.
    std::strncpy(field, text, QV_REPLAY_NAME_CHARS - 1);
    field[QV_REPLAY_NAME_CHARS - 1] = '\0';
}

void StoreClock(double (&clock)[QV_REPLAY_CLOCK_COUNT])
{
    clock[QV_REPLAY_CLOCK_GAME_SECONDS] = qv_Time_Seconds();
    clock[QV_REPLAY_CLOCK_FRAME_SECONDS] = qv_Time_FrameSeconds();
    clock[QV_REPLAY_CLOCK_GAME_MS] = qv_Time_Milliseconds();
    clock[QV_REPLAY_CLOCK_REAL_MS] = qv_Time_RealMilliseconds();
    clock[QV_REPLAY_CLOCK_FRAME_MS] = qv_Time_FrameMilliseconds();
    clock[QV_REPLAY_CLOCK_RENDER_SECONDS] = qv_Time_FrameSecondsB();
}

} // namespace

qvActionReplayState& qv_ActionReplay_State() { return TheReplay().state; }

// The recording mode combined with the playback flag also counts as playing back. IsRecording
// requires the flag to be clear, so the two are never true together.
bool qv_ActionReplay_IsPlayingBack()
{
    const qvActionReplayState& s = TheReplay().state;
    return s.mode > QV_REPLAY_IDLE && s.playback;
}

float qv_ActionReplay_PlaybackRate()
{
    return qv_ActionReplay_IsPlayingBack() ? TheReplay().state.speed : 0.0f;
}

// The value comes from the state record, not from the ring, and it is given whether or not a
// playback is on.
double qv_ActionReplay_RecordedClock(int which)
{
    if (which < 0 || which >= QV_REPLAY_CLOCK_COUNT) return 0.0;
    return TheReplay().state.clock[which];
}

int qv_ActionReplay_IsPlayingBackInt() { return qv_ActionReplay_IsPlayingBack() ? 1 : 0; }

float qv_ActionReplay_PlaybackFraction()
{
    return qv_ActionReplay_IsPlayingBack() ? TheReplay().state.fraction : 0.0f;
}

float qv_ActionReplay_PlaybackFractionUnlessStepping()
{
    return TheReplay().state.step ? 0.0f : qv_ActionReplay_PlaybackFraction();
}

double qv_ActionReplay_RecordedGameSeconds() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_GAME_SECONDS); }
double qv_ActionReplay_RecordedFrameSeconds() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_SECONDS); }
double qv_ActionReplay_RecordedGameMs() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_GAME_MS); }
double qv_ActionReplay_RecordedRealMs() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_REAL_MS); }
double qv_ActionReplay_RecordedFrameMs() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_MS); }
double qv_ActionReplay_RecordedRenderSeconds() { return qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_RENDER_SECONDS); }

double qv_ActionReplay_RecordedDelta()
{
    const qvActionReplayState& s = TheReplay().state;
    return s.deltaFrom - s.deltaTo;
}

const void* qv_ActionReplay_CurrentFrame() { return TheReplay().state.currentFrame; }

const void* qv_ActionReplay_CurrentFrameStart()
{
    const uint16_t* frame = TheReplay().state.currentFrame;
    if (!frame) return nullptr;
    // The count is in 4-byte words while the subtraction is in bytes, hence the cast: with a count
    // of 5 the block starts 20 bytes before the record.
    return reinterpret_cast<const uint8_t*>(frame) - 4 * size_t(*frame);
}

int qv_ActionReplay_AddFrames(int n)
{
    TheReplay().state.frames += n;
    return n;
}

int qv_ActionReplay_ClearCurrentObject()
{
    TheReplay().state.currentObject = nullptr;
    return 0;
}

int* qv_ActionReplay_AddTen(int* counter)
{
    if (counter) *counter += 10;
    return counter;
}

// A call-back may record events, which go to the frame being built. It must not register channels
// or shut the replay down, because either one changes the vector this loop walks.
void qv_ActionReplay_RunFrameCallbacks()
{
    for (const auto& channel : TheReplay().channels)
        if (channel->frame) channel->frame(channel.get());
}

uint32_t qv_ActionReplay_PayloadSize(const qvReplayChannel* channel, uintptr_t key, const void* record)
{
    if (!channel) return 0;
    if (channel->payloadSize) return channel->payloadSize;
    // Rounds up to the next multiple of 4: a result of 5 becomes 8, and 8 stays 8.
    if (channel->size) return (channel->size(key, record) + 3u) & ~3u;
    return 0;
}

// Objects are not compared, so meeting A, B and C leaves A first and C second, and meeting A twice
// puts it in both places. Both are emptied only when the whole state is reset by Setup or
// Shutdown.
bool qv_ActionReplay_FirstTwoObjects(const qvReplayChannel*, uintptr_t, const void* object, intptr_t, intptr_t last)
{
    qvActionReplayState& s = TheReplay().state;
    if (!s.firstObject) s.firstObject = object;
    else s.secondObject = object;
    return last >= 0 || s.secondObject != nullptr;
}

// Compares the record's address with the word, not the contents it points to.
bool qv_ActionReplay_ObjectsDiffer(const qvReplayChannel*, uintptr_t, const void* record, intptr_t, intptr_t last)
{
    return reinterpret_cast<intptr_t>(record) != last;
}

bool qv_ActionReplay_ApplyDefault(const qvReplayChannel* channel, uintptr_t key, const void* record)
{
    if (channel && channel->apply) channel->apply(record, 1.0f, reinterpret_cast<void*>(key));
    return false;
}

bool qv_ActionReplay_FilteredStore(const qvReplayChannel*, uintptr_t, const void* record, uintptr_t value, intptr_t)
{
    qvActionReplayState& s = TheReplay().state;
    // A refusal leaves the last object and value as they were. Without a filter every record is
    // accepted.
    if (s.filter && !s.filter(record, value)) return false;
    s.lastObject = record;
    s.lastValue = value;
    return true;
}

bool qv_ActionReplay_CopyWord(const qvReplayChannel*, uintptr_t, const uint32_t* record, intptr_t,
                              uint32_t* destination)
{
    if (record && destination) *destination = *record;
    return true;
}

// A record with id 7 and flags 0 refuses id 9 without calling anything, while a record with id 0
// takes any id. A match without a call-back counts as handled and gives true.
bool qv_ActionReplay_MatchAndDispatch(uintptr_t a, uint32_t id, uintptr_t b, uintptr_t c,
                                      const qvReplayDispatch& record)
{
    if (!(record.flags & 1u) && record.id != 0 && record.id != id) return false;
    return record.callback ? record.callback(a, id, b, c, record.extra) : true;
}

void qv_ActionReplay_NoOp(qvReplayChannel*) {}
void qv_ActionReplay_NoOpApply(const void*, float, void*) {}

// Names need not be unique; ChannelNamed finds the earliest. There is no parameter for the size
// call-back: a channel sized per event is registered with payload size 0, and its holder then sets
// size on the returned channel.
qvReplayChannel* qv_ActionReplay_RegisterChannel(const char* name, uint32_t payloadSize,
                                                 qvReplayFrameCallback frame, qvReplayApplyCallback apply,
                                                 uint32_t options, int order,
                                                 qvReplayApplyPairCallback applyPair)
{
    Replay& r = TheReplay();
    if (r.state.mode == QV_REPLAY_OFF) {
        qv_SetLastError(QV_ERR_REPLAY_NOT_RECORDING);
        return nullptr;
    }
    if (payloadSize > kMaxPayload) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    try {
        auto channel = std::make_unique<qvReplayChannel>();
        // Channels are only removed all together, so the count plus one is unique until Shutdown.
        channel->number = int(r.channels.size()) + 1;
        CopyName(channel->name, name);
        // A size of 10 gives a payload size of 12 and a record size of 10: Write then reads 10
        // bytes and adds 2 zeros.
        channel->payloadSize = (payloadSize + 3u) & ~3u;
        channel->recordSize = payloadSize;
        channel->options = options;
        channel->order = order;
        channel->frame = frame;
        channel->apply = apply;
        channel->applyPair = applyPair;
        r.channels.push_back(std::move(channel));
    } catch (const std::bad_alloc&) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    return r.channels.back().get();
}

// The search runs against the stored name. A name of more than 31 characters therefore matches
// nothing, because the stored copy ends where the longer name goes on.
qvReplayChannel* qv_ActionReplay_ChannelNamed(const char* name)
{
    if (!name) return nullptr;
    for (const auto& channel : TheReplay().channels)
        if (std::strncmp(channel->name, name, QV_REPLAY_NAME_CHARS) == 0) return channel.get();
    return nullptr;
}

// Takes the first free slot. One channel may hold several slots at once, and each stays taken
// until Commit or the end of the frame.
int qv_ActionReplay_FindChannel(qvReplayChannel* channel)
{
    if (!IsRecording() || !channel) return 0;
    std::vector<Slot>& slots = TheReplay().slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].taken) continue;
        Release(slots[i]);
        slots[i].taken = true;
        slots[i].channel = channel;
        return int(i) + 1;
    }
    return 0;
}

int qv_ActionReplay_Write(int slot, uint64_t key, const void* data)
{
    Slot* s = TakenSlot(slot);
    if (!s) return qv_Fail(QV_ERR_REPLAY_NOT_RECORDING);
    const qvReplayChannel& channel = *s->channel;
    // A channel sized by its call-back stores each event's size before its payload.
    const bool sized = channel.payloadSize == 0 && channel.size;
    const uint32_t payload =
        sized ? qv_ActionReplay_PayloadSize(&channel, uintptr_t(key), data) : channel.payloadSize;
    // A registered fixed size was already bounded, but the size call-back's answer is known only
    // here.
    if (payload > kMaxPayload) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (payload && !data) return qv_Fail(QV_ERR_INVALID_PARAM);
    const bool keyed = !(channel.options & QV_REPLAY_NO_KEY);
    const size_t bytes = (keyed ? 8u : 0u) + (sized ? 4u : 0u) + payload;
    // The used count never passes the buffer's size, so the subtraction can't wrap. Nothing has
    // been written yet, so a refused event leaves the slot's earlier events intact. For example, a
    // keyed event whose call-back gives 5 needs 8 + 4 + 8 = 20 bytes.
    if (bytes > s->buffer.size() - s->used) return qv_Fail(QV_ERR_REPLAY_SLOT_FULL);
    uint8_t* at = s->buffer.data() + s->used;
    if (keyed) {
        StoreKey(at, key);
        at += 8;
    }
    if (sized) {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(payload >> (8 * i));
        at += 4;
    }
    // The caller's record holds the registered size only; reading the rounding would run past it.
    // A channel not made by RegisterChannel has no record size: its payload size is the record's.
    // A sized channel's record is the size its call-back gave before the rounding.
    const uint32_t registered = sized ? channel.size(uintptr_t(key), data) : channel.recordSize;
    const uint32_t record = registered ? std::min(registered, payload) : payload;
    if (record) std::memcpy(at, data, record);
    // The buffer is reused, so without this the rounding bytes would carry remains of earlier
    // events into the frame.
    std::memset(at + record, 0, payload - record);
    s->used += bytes;
    ++s->events;
    return QV_OK;
}

// A slot without events adds nothing to the frame but is still freed. Otherwise the slot becomes
// one block: one keyed event with a 4-byte payload takes 8 + 12 = 20 bytes.
int qv_ActionReplay_Commit(int slot)
{
    Slot* s = TakenSlot(slot);
    if (!s) return qv_Fail(QV_ERR_REPLAY_NOT_RECORDING);
    Replay& r = TheReplay();
    std::vector<uint8_t>& out = r.ring[size_t(r.head)].events;
    int code = QV_OK;
    try {
        if (s->events) {
            // Growing first means that memory can run out only before the first byte is appended,
            // so the frame never holds half a block.
            out.reserve(out.size() + 8 + s->used);
            AppendWord(out, uint32_t(s->channel->number));
            AppendWord(out, s->events);
            out.insert(out.end(), s->buffer.begin(), s->buffer.begin() + std::ptrdiff_t(s->used));
        }
    } catch (const std::bad_alloc&) {
        code = qv_Fail(QV_ERR_NO_MEMORY);
    }
    // Runs on failure too, so events that could not be stored are dropped, not retried.
    Release(*s);
    return code;
}

int qv_ActionReplay_Record(qvReplayChannel* channel, const void* object, const void* record)
{
    if (!IsRecording()) return qv_Fail(QV_ERR_REPLAY_NOT_RECORDING);
    if (!channel) return qv_Fail(QV_ERR_INVALID_PARAM);
    const int slot = qv_ActionReplay_FindChannel(channel);
    if (slot == 0) return qv_Fail(QV_ERR_REPLAY_NO_SLOT);
    const int code = qv_ActionReplay_Write(slot, uint64_t(reinterpret_cast<uintptr_t>(object)), record);
    if (code != QV_OK) {
        // Without this a refused event would keep its slot taken until the next Update.
        Release(TheReplay().slots[size_t(slot - 1)]);
        return code;
    }
    return qv_ActionReplay_Commit(slot);
}

int qv_ActionReplay_RecordPlacement(const void* lump, bool absolute)
{
    if (!IsRecording()) return qv_Fail(QV_ERR_REPLAY_NOT_RECORDING);
    const uint32_t word = absolute ? 1u : 0u;
    return qv_ActionReplay_Record(TheReplay().placement, lump, &word);
}

void qv_ActionReplay_Update()
{
    if (!IsRecording()) return;
    Replay& r = TheReplay();
    // The call-backs run before the slots are released and head moves, so what they record and
    // commit belongs to the frame being closed.
    qv_ActionReplay_RunFrameCallbacks();
    // A slot left open at the frame's end was never committed: its events are dropped.
    for (Slot& s : r.slots) Release(s);
    Frame& frame = r.ring[size_t(r.head)];
    StoreClock(frame.clock);
    const int size = int(r.ring.size());
    r.head = (r.head + 1) % size;
    // One ring entry is always the frame being built, so the count stops at one below the ring's
    // size: with 3 frames kept the ring has 4 entries and closed stays at 3.
    r.closed = std::min(r.closed + 1, size - 1);
    // Once the ring has wrapped, this drops the oldest frame. The vector keeps its capacity for
    // the new events.
    r.ring[size_t(r.head)].events.clear();
}

int qv_ActionReplay_Setup(const qvActionReplaySettings& settings)
{
    Replay& r = TheReplay();
    if (r.state.mode != QV_REPLAY_OFF || settings.frames <= 0 || settings.frames > (1 << 20) || settings.slots <= 0 ||
        settings.slotBytes == 0 || settings.slotBytes > kMaxPayload * 16)
        return qv_Fail(QV_ERR_INVALID_PARAM);
    try {
        // One entry more than the frames kept: the frame being built has its own.
        r.ring.resize(size_t(settings.frames) + 1);
        r.slots.resize(size_t(settings.slots));
        for (Slot& s : r.slots) s.buffer.resize(settings.slotBytes);
    } catch (const std::bad_alloc&) {
        qv_ActionReplay_Shutdown();
        return qv_Fail(QV_ERR_NO_MEMORY);
    }
    r.head = 0;
    r.closed = 0;
    // Resets the whole record, so a filter installed before Setup is lost.
    r.state = qvActionReplayState{};
    // Must come before the registration below, which is refused while the mode is off.
    r.state.mode = QV_REPLAY_RECORDING;
    r.placement = qv_ActionReplay_RegisterChannel("Lump Placement", 4, nullptr, nullptr, 0, 0, nullptr);
    if (!r.placement) {
        qv_ActionReplay_Shutdown();
        return qv_Fail(QV_ERR_NO_MEMORY);
    }
    return QV_OK;
}

// Every channel pointer handed out and every frame view ends here. It also clears up a Setup that
// failed halfway, so it must work on partly filled vectors.
void qv_ActionReplay_Shutdown()
{
    Replay& r = TheReplay();
    r.channels.clear();
    r.channels.shrink_to_fit();
    r.slots.clear();
    r.slots.shrink_to_fit();
    r.ring.clear();
    r.ring.shrink_to_fit();
    r.head = 0;
    r.closed = 0;
    r.placement = nullptr;
    r.state = qvActionReplayState{};
}

int qv_ActionReplay_FrameCount() { return TheReplay().closed; }

// The view points into the ring without copying the events, so it holds only until Update reuses
// that entry or Shutdown frees it. On false, out is left untouched.
bool qv_ActionReplay_GetFrame(int index, qvReplayFrameView& out)
{
    const Replay& r = TheReplay();
    if (index < 0 || index >= r.closed) return false;
    const int size = int(r.ring.size());
    // Adding size keeps the sum from going negative. With 4 entries, after five updates head is 1
    // and closed is 3, so index 0 gives (1 - 3 + 0 + 4) % 4 = 2, the oldest frame, and index 2
    // gives entry 0, the newest.
    const Frame& frame = r.ring[size_t((r.head - r.closed + index + size) % size)];
    out.events = frame.events.data();
    out.bytes = frame.events.size();
    std::copy(std::begin(frame.clock), std::end(frame.clock), std::begin(out.clock));
    return true;
}
