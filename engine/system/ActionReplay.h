// The action replay: a recorder of per-frame events on named channels, kept in a ring of frames,
// and the state the clock, the sound system and the renderer consult to learn whether a replay
// plays back. The engine's start-up settings leave it off, so in this program it is never set
// up: channels cannot be registered, every recording call answers "not recording" (234) and
// playback is always off, which makes the clock give its live values. qv_ActionReplay_Setup
// makes it record (frames in a ring that overwrites the oldest); nothing builds a playback, so
// the playback fields only ever read "off". Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The six clock values recorded with every frame; during a playback the clock gives these.
enum qvReplayClock : int {
    QV_REPLAY_CLOCK_GAME_SECONDS = 0,
    QV_REPLAY_CLOCK_FRAME_SECONDS = 1,
    QV_REPLAY_CLOCK_GAME_MS = 2,
    QV_REPLAY_CLOCK_REAL_MS = 3,
    QV_REPLAY_CLOCK_FRAME_MS = 4,
    QV_REPLAY_CLOCK_RENDER_SECONDS = 5,
    QV_REPLAY_CLOCK_COUNT = 6,
};

enum qvReplayMode : int {
    QV_REPLAY_OFF = 0,     // not set up
    QV_REPLAY_IDLE = 1,    // set up, neither recording nor playing
    QV_REPLAY_PLAYING = 2, // with the playback flag: playing back
    QV_REPLAY_RECORDING = 3,
};

struct qvActionReplayState {
    int mode = QV_REPLAY_OFF;
    bool playback = false;  // with a mode above 1: playing back
    bool step = false;      // playback advances one frame at a time
    bool paused = false;    // a playback holds its frame (the particle step is skipped)
    float speed = 0.0f;     // playback rate; negative while running backwards
    float frameTime = 0.0f; // seconds of the replay frame
    float fraction = 0.0f;  // how far playback has come between the current frame and the next
    double clock[QV_REPLAY_CLOCK_COUNT] = {};
    double deltaFrom = 0.0, deltaTo = 0.0; // two further recorded values: their difference is the delta
    int frames = 0;                        // the frame counter
    // The frame record being played back: it opens with a 16-bit count of the 4-byte words that
    // precede it in the frame's block.
    const uint16_t* currentFrame = nullptr;
    const void* currentObject = nullptr;
    // The channel call-backs' small slots (see the call-backs below).
    const void* firstObject = nullptr;
    const void* secondObject = nullptr;
    const void* lastObject = nullptr;
    uintptr_t lastValue = 0;
    bool (*filter)(const void* object, uintptr_t value) = nullptr;
};

// The replay's state record. The replay owns it; readers treat it as read-only.
qvActionReplayState& qv_ActionReplay_State();
// A mode above 1 with the playback flag set.
bool qv_ActionReplay_IsPlayingBack();
// The playback rate: the speed while playing back, else 0.
float qv_ActionReplay_PlaybackRate();
int qv_ActionReplay_IsPlayingBackInt(); // 1 or 0
// The played-back frame fraction while playing back, else 0; the second form also gives 0 while
// playback steps frame by frame.
float qv_ActionReplay_PlaybackFraction();
float qv_ActionReplay_PlaybackFractionUnlessStepping();
// A recorded clock value of the frame being played back (0 for an index outside the table).
double qv_ActionReplay_RecordedClock(int which);
// The six recorded clock values by name, in the order of qvReplayClock.
double qv_ActionReplay_RecordedGameSeconds();
double qv_ActionReplay_RecordedFrameSeconds();
double qv_ActionReplay_RecordedGameMs();
double qv_ActionReplay_RecordedRealMs();
double qv_ActionReplay_RecordedFrameMs();
double qv_ActionReplay_RecordedRenderSeconds();
// The difference of the two further recorded values (first minus second).
double qv_ActionReplay_RecordedDelta();
// The frame record being played back (null when none) and the start of its block: the record's
// address less 4 bytes for every word its first 16-bit word counts.
const void* qv_ActionReplay_CurrentFrame();
const void* qv_ActionReplay_CurrentFrameStart();

// Updates of the replay's counters.
int qv_ActionReplay_AddFrames(int n); // adds n to the frame counter, returns n
int qv_ActionReplay_ClearCurrentObject();
int* qv_ActionReplay_AddTen(int* counter);

// Channel options.
enum : uint32_t {
    QV_REPLAY_NO_KEY = 0x2, // events carry no object reference
};

struct qvReplayChannel;
// Called once per recorded frame for a channel (may be none).
using qvReplayFrameCallback = void (*)(qvReplayChannel* channel);
// Applies one event during playback: the payload, a weight (positive playing forwards), the
// object the event belongs to.
using qvReplayApplyCallback = void (*)(const void* record, float weight, void* object);
// Applies a pair of events (before and after) with the blend weight between them.
using qvReplayApplyPairCallback = void (*)(const void* before, const void* after, float weight, void* object);

constexpr int QV_REPLAY_NAME_CHARS = 32; // with the terminator

// A channel whose payload size depends on the event: the bytes of its payload (rounded up to 4).
using qvReplaySizeCallback = uint32_t (*)(uintptr_t key, const void* record);

struct qvReplayChannel {
    int number = 0; // from 1, in registration order
    char name[QV_REPLAY_NAME_CHARS] = {};
    uint32_t payloadSize = 0; // rounded up to a multiple of 4
    uint32_t recordSize = 0;  // as registered: the bytes read from a record (0: payloadSize)
    uint32_t options = 0;
    int order = 0;
    qvReplayFrameCallback frame = nullptr;
    qvReplayApplyCallback apply = nullptr;
    qvReplayApplyPairCallback applyPair = nullptr;
    // Used only while payloadSize is 0: each event then stores its payload size (u32, rounded up
    // to 4) between its key and its payload.
    qvReplaySizeCallback size = nullptr;
};

// A channel, or none (last error 234) when the replay is not set up, or 14 when memory is short.
// A null or empty name is stored as "[anonymous]"; a longer name is cut to 31 characters.
qvReplayChannel* qv_ActionReplay_RegisterChannel(const char* name, uint32_t payloadSize,
                                                 qvReplayFrameCallback frame, qvReplayApplyCallback apply,
                                                 uint32_t options, int order,
                                                 qvReplayApplyPairCallback applyPair);

// The registered channel of that name, or none (channels go with qv_ActionReplay_Shutdown, so
// holders look theirs up rather than keep it).
qvReplayChannel* qv_ActionReplay_ChannelNamed(const char* name);

// A recording slot of this frame for the channel (from 1), or 0 when the replay does not record
// or no slot is free.
int qv_ActionReplay_FindChannel(qvReplayChannel* channel);
// Writes one event into the slot: the key (unless the channel has QV_REPLAY_NO_KEY), then the
// channel's payload from data. 0; 234 when not recording or the slot is not a taken slot; 238
// when the slot's buffer cannot hold the event; 30 for a missing payload. Only the registered
// size is read from data; the rounding bytes after it are written as zeros.
int qv_ActionReplay_Write(int slot, uint64_t key, const void* data);
// Commits the slot's events to the current frame of the ring and frees the slot. 0, or 234 as
// for Write.
int qv_ActionReplay_Commit(int slot);
// One event: find a slot, write, commit. 0; 234 when not recording; 239 when no recording slot
// is free; 30 for a missing channel; 238 when the event does not fit. Nothing is kept on failure.
int qv_ActionReplay_Record(qvReplayChannel* channel, const void* object, const void* record);
// Records a switch of a lump between absolute and relative placement. 0, 234 when not
// recording, 239 when no slot is free.
int qv_ActionReplay_RecordPlacement(const void* lump, bool absolute);

// The per-frame update: while recording, closes the current frame (with the clock values and a
// call of every channel's frame callback) and opens the next one in the ring.
void qv_ActionReplay_Update();

// Sets the recorder up to record: frames in the ring, slots per frame, bytes per slot. 0; 30 for
// a zero count or size, or when it is already set up; 14 when memory is short.
struct qvActionReplaySettings {
    int frames = 0;
    int slots = 0;
    size_t slotBytes = 0;
};
int qv_ActionReplay_Setup(const qvActionReplaySettings& settings);
// Frees every channel and frame and returns to "not set up".
void qv_ActionReplay_Shutdown();

// Calls every registered channel's frame call-back, in registration order.
void qv_ActionReplay_RunFrameCallbacks();

// Small call-backs that channels share. They take the replay's standard arguments: the channel,
// the event's key (an object reference), the record and two further words.
// The payload size: the channel's fixed one, else its size call-back's result rounded up to 4.
uint32_t qv_ActionReplay_PayloadSize(const qvReplayChannel* channel, uintptr_t key, const void* record);
// Keeps the first object it meets and the latest later one; true when the last word is 0 or more
// or a second object is held.
bool qv_ActionReplay_FirstTwoObjects(const qvReplayChannel* channel, uintptr_t key, const void* object,
                                     intptr_t value, intptr_t last);
// True when the record and the last word differ.
bool qv_ActionReplay_ObjectsDiffer(const qvReplayChannel* channel, uintptr_t key, const void* record, intptr_t value,
                                   intptr_t last);
// Applies the record through the channel's apply call-back at full weight; always false.
bool qv_ActionReplay_ApplyDefault(const qvReplayChannel* channel, uintptr_t key, const void* record);
// Asks the installed filter; unless it refuses, keeps the record as the last object and the value
// as the last value and answers true.
bool qv_ActionReplay_FilteredStore(const qvReplayChannel* channel, uintptr_t key, const void* record,
                                   uintptr_t value, intptr_t last);
// Copies the 32-bit word at the record into destination; true.
bool qv_ActionReplay_CopyWord(const qvReplayChannel* channel, uintptr_t key, const uint32_t* record, intptr_t value,
                              uint32_t* destination);
// A dispatch record: bit 0 of flags accepts any id; otherwise an id that is set must match.
struct qvReplayDispatch {
    uint32_t flags = 0;
    uint32_t id = 0;
    bool (*callback)(uintptr_t a, uint32_t id, uintptr_t b, uintptr_t c, uintptr_t extra) = nullptr;
    uintptr_t extra = 0;
};
bool qv_ActionReplay_MatchAndDispatch(uintptr_t a, uint32_t id, uintptr_t b, uintptr_t c,
                                      const qvReplayDispatch& record);
// Call-backs that do nothing, for channels that need one.
void qv_ActionReplay_NoOp(qvReplayChannel* channel);
void qv_ActionReplay_NoOpApply(const void* record, float weight, void* object);

// Recorded frames, oldest first (at most the ring's size), for inspection and saving.
struct qvReplayFrameView {
    const uint8_t* events = nullptr; // channel number (u32), event count (u32), events, repeated
    size_t bytes = 0;
    double clock[QV_REPLAY_CLOCK_COUNT] = {};
};
int qv_ActionReplay_FrameCount();
bool qv_ActionReplay_GetFrame(int index, qvReplayFrameView& out);
