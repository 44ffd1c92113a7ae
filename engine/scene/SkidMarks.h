// QV::SkidMarks, the lump object that lays tyre strips under the wheels of a vehicle: each of four
// wheels owns a ring of 1000 segments; a sliding wheel lays segments (fading in over the first
// ten of a strip), moves the last one while it stays close, and ends the strip when it stops
// sliding, leaves the ground or touches a moving body. Every new or changed segment is recorded
// on the action replay's "Skid" channel (36-byte records of differences) so that applying the
// records lays the same marks. The "DENT" channel records dents pressed into a model's vertices
// and presses them again when applied. Main thread.
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <vector>

struct qvImage;
struct qvReplayChannel;

constexpr int QV_SKID_TRACKS = 4;
constexpr int QV_SKID_RING = 1000;
constexpr uint32_t QV_SKID_RECORD_BYTES = 36;
constexpr float QV_SKID_FAR = 1.7014118e38f;

enum : uint8_t {
    QV_SKID_STRIP_ACTIVE = 0x1,
    QV_SKID_NO_SLIDE_TEST = 0x2, // lay marks whatever the slide value
    QV_SKID_SLIDING = 0x4,
};

enum : uint32_t {
    QV_SKIDMARKS_LAYING = 0x1, // some wheel is laying a strip
    QV_SKIDMARKS_NO_FADE = 0x8,
};

struct qvSkidSegment {
    float left[3] = {};
    uint32_t state = 0; // 1 first of a strip, 2 continuation
    float right[3] = {};
    uint32_t colour = 0; // 0xAARRGGBB; alpha 0 ends a strip
};

struct qvSkidTrack {
    std::vector<qvSkidSegment> ring; // QV_SKID_RING
    int start = 0, end = 0;          // segments in [start, end), wrapping
    int stripSegments = 0;
    int last = -1; // the segment laid or moved last, -1 for none
    float lastDistance = QV_SKID_FAR;
    float lastPosition[3] = {};
    uint8_t flags = 0;
    float strength = 0;
};

// What the wheel module gives of one wheel for an update.
struct qvSkidWheel {
    float contact = 0;               // not positive: off the ground
    bool currentGround = true;       // the contact is the current one
    bool surfaceIsBody = false;      // the contacted surface belongs to a moving body
    qvPlane ground = {{0, 1, 0}, 0}; // n . p - d = height above the ground
    float slide = 0;
    qvV3 position = {};
    float width = 0.2f;
    qvV3 velocity = {};  // of the vehicle body
    uint32_t colour = 0; // the strip's colour; 0: dark rubber at the wheel's strength
};

namespace QV {

class SkidMarks : public LumpObject {
public:
    ~SkidMarks() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void SetOwner(Lump* lump) override { owner = lump; }

    // One update of every wheel, from the last to the first.
    void AddSegment(const qvSkidWheel* wheels, int count);
    // The two triangles a pair of joined segments make (position, colour, u, v; 24 bytes a
    // vertex) for every wheel's strips, oldest first.
    std::vector<float> StripVertices() const;

    int trackCount = QV_SKID_TRACKS;
    float spacing = 0.25f; // the first creation argument, squared
    std::vector<qvSkidTrack> tracks;
    float slideThreshold = 0.5f;
    qvImage* image = nullptr; // one reference
    Lump* owner = nullptr;
    uint32_t flags = 0;
};

} // namespace QV

// The object the wheel module makes (both arguments 0.5 there); registers "Skid" once.
QV::SkidMarks* qv_SkidMarks_Create(float spacing, float slideThreshold, qvImage* image);
// Appends a segment at the wheel's ring end (dropping the oldest when the ring is full) with the
// fade-in alpha of its place in the strip, and records it.
void qv_SkidMarks_AppendSegment(QV::SkidMarks* marks, int wheel, const float left[3], const float right[3], uint32_t colour, bool continues);
// The "Skid" channel (null until the replay is set up and an object made).
qvReplayChannel* qv_SkidMarks_Channel();
// The channel's apply call-back: one record onto the object; a negative weight undoes it.
void qv_SkidMarks_ApplyRecord(const void* record, float weight, void* object);
// The number of segments in a wheel's ring.
int qv_SkidTrack_Count(const qvSkidTrack& track);

// ---- Dents ------------------------------------------------------------------------------------

// Registers "DENT" (at engine start; again after the replay is set up). True when registered.
bool qv_Dents_Register();
qvReplayChannel* qv_Dents_Channel();
// Records a dent of the model: direction x amount x weight added to render vertex i. 0 or the
// replay's error.
int qv_Dents_Record(QV::Model* model, const qvV3& direction, float amount, const std::vector<float>& weights);
// The channel's apply call-back (object: the model): the dent pressed with the factor.
void qv_Dents_Apply(const void* record, float factor, void* object);
// The payload bytes of a dent record.
uint32_t qv_Dents_RecordBytes(uintptr_t key, const void* record);
