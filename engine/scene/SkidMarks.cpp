/*
 * Lays tyre marks on the ground and dents in a model's vertices, both of them recorded in
 * action-replay channels so that they can be played back. For marks, AddSegment turns a set of
 * wheel states into segments, either moving a wheel's newest segment or appending one to its
 * fixed-size ring. Those changes go out as differences, which qv_SkidMarks_ApplyRecord adds or
 * subtracts on the same rings. StripVertices rebuilds triangles from the rings whenever Draw runs,
 * so no vertex data is kept between draws. Dents are recorded as one weight per vertex and take
 * effect when qv_Dents_Apply moves the model's positions.
 */
#include "engine/scene/SkidMarks.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/system/ActionReplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The channels are looked up by name: they go when the replay is shut down.
qvReplayChannel* SkidChannel() { return qv_ActionReplay_ChannelNamed("Skid"); }
qvReplayChannel* DentChannel() { return qv_ActionReplay_ChannelNamed("DENT"); }

// The record: left and right differences (3 floats each), colour difference (u32), wheel (u8),
// ring moves (u8: 0x1 the end advanced, 0x2 the start advanced), new state (u8), flags (u8: 0x1
// starts a strip, 0x2 the strip now active), the dropped segment's colour (u32).
struct SkidRecord {
    float dLeft[3] = {}, dRight[3] = {};
    uint32_t dColour = 0;
    uint8_t wheel = 0, moves = 0, state = 0, flags = 0;
    uint32_t dropped = 0;
};

// Writes the lowest byte first whatever the machine's byte order, and advances the caller's
// pointer so that calls can be chained.
void Put32(uint8_t*& at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
}
void PutF(uint8_t*& at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(at, v);
}
uint32_t Get32(const uint8_t*& at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(*at++) << (8 * i);
    return v;
}
float GetF(const uint8_t*& at)
{
    const uint32_t v = Get32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Fills 36 bytes: 24 of floats, 4 of colour difference, 4 single bytes and 4 of dropped colour.
// QV_SKID_RECORD_BYTES must cover this, and Decode must read in the same order.
void Encode(const SkidRecord& r, uint8_t out[QV_SKID_RECORD_BYTES])
{
    uint8_t* at = out;
    for (float f : r.dLeft) PutF(at, f);
    for (float f : r.dRight) PutF(at, f);
    Put32(at, r.dColour);
    *at++ = r.wheel;
    *at++ = r.moves;
    *at++ = r.state;
    *at++ = r.flags;
    Put32(at, r.dropped);
}

SkidRecord Decode(const uint8_t* in)
{
    SkidRecord r;
    const uint8_t* at = in;
    for (float& f : r.dLeft) f = GetF(at);
    for (float& f : r.dRight) f = GetF(at);
    r.dColour = Get32(at);
    r.wheel = *at++;
    r.moves = *at++;
    r.state = *at++;
    r.flags = *at++;
    r.dropped = Get32(at);
    return r;
}

// QV_SKID_RING - 1 is added rather than 1 subtracted, because the remainder of a negative number
// is negative in C++; index 0 gives the last slot.
int Prev(int i) { return (i + QV_SKID_RING - 1) % QV_SKID_RING; }

// The segment before the one at index i in the ring (a zero one for the first of the ring).
qvSkidSegment Before(const qvSkidTrack& t, int i)
{
    // With an empty ring, start equals end, so the first segment is recorded as its difference
    // from zero, that is, with its full values.
    return i == t.start ? qvSkidSegment{} : t.ring[size_t(Prev(i))];
}

// Without a channel the change still stands in the ring but leaves no record.
void Record(QV::SkidMarks* m, const SkidRecord& r)
{
    qvReplayChannel* channel = SkidChannel();
    if (!channel) return;
    uint8_t bytes[QV_SKID_RECORD_BYTES];
    Encode(r, bytes);
    qv_ActionReplay_Record(channel, m, bytes);
}

// The colour difference is unsigned and wraps, so adding it back gives the exact colour even when
// the new one is smaller. The state is stored as it is, not as a difference.
SkidRecord Difference(int wheel, const qvSkidSegment& from, const qvSkidSegment& to)
{
    SkidRecord r;
    r.wheel = uint8_t(wheel);
    for (int k = 0; k < 3; ++k) {
        r.dLeft[k] = to.left[k] - from.left[k];
        r.dRight[k] = to.right[k] - from.right[k];
    }
    r.dColour = to.colour - from.colour;
    r.state = uint8_t(to.state);
    return r;
}

// A segment changed in place (moved, or its alpha cleared to end the strip), recorded.
void ChangeSegment(QV::SkidMarks* m, int wheel, const qvSkidSegment& now)
{
    qvSkidTrack& t = m->tracks[size_t(wheel)];
    if (t.last < 0) return;
    qvSkidSegment& seg = t.ring[size_t(t.last)];
    // The difference has to be taken before the segment is overwritten two lines down.
    SkidRecord r = Difference(wheel, seg, now);
    r.flags = (t.flags & QV_SKID_STRIP_ACTIVE) ? 0x2 : 0;
    seg = now;
    Record(m, r);
}

// Makes the strip fade out at its end by clearing the alpha of its newest segment. With no active
// strip it just resets flags and strength and records nothing, so calling it on every update is
// harmless.
void EndStrip(QV::SkidMarks* m, int wheel)
{
    qvSkidTrack& t = m->tracks[size_t(wheel)];
    if ((t.flags & QV_SKID_STRIP_ACTIVE) && t.last >= 0) {
        qvSkidSegment seg = t.ring[size_t(t.last)];
        seg.colour &= 0x00FFFFFFu;
        // The active flag goes before ChangeSegment is called, because that copies the flag into
        // the record; playback then sees the strip end too.
        t.flags &= uint8_t(~(QV_SKID_STRIP_ACTIVE | QV_SKID_SLIDING));
        ChangeSegment(m, wheel, seg);
    }
    t.flags &= uint8_t(~(QV_SKID_STRIP_ACTIVE | QV_SKID_SLIDING));
    t.strength = 0;
}

// Ramps alpha over the first ten segments of a strip: the first is fully transparent even with
// noFade, the tenth has full alpha. With alpha 180, the fourth segment gets 180 * 3 / 9, about 60.
uint32_t FadeIn(uint32_t colour, int n, bool noFade)
{
    if (n <= 1) return colour & 0x00FFFFFFu;
    if (noFade || n > 10) return colour;
    const uint32_t alpha = colour >> 24;
    const uint32_t a = uint32_t(double(alpha) / 255.0 * double(n - 1) / 9.0 * 255.0);
    return (colour & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
}

} // namespace

// One slot stays unused, since equal start and end mean empty; the count therefore runs from 0 to
// QV_SKID_RING - 1. Adding the ring size handles an end that has wrapped below start.
int qv_SkidTrack_Count(const qvSkidTrack& t) { return (t.end - t.start + QV_SKID_RING) % QV_SKID_RING; }

qvReplayChannel* qv_SkidMarks_Channel() { return SkidChannel(); }

QV::SkidMarks* qv_SkidMarks_Create(float spacing, float slideThreshold, qvImage* image)
{
    // The channel is shared by all skid mark objects, so it is registered only when the lookup
    // finds none.
    if (!SkidChannel()) qv_ActionReplay_RegisterChannel("Skid", QV_SKID_RECORD_BYTES, nullptr, qv_SkidMarks_ApplyRecord, 0, 0, nullptr);
    QV::SkidMarks* m = nullptr;
    try {
        m = new QV::SkidMarks();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Kept squared, to be compared with squared distances in AddSegment without a square root.
    m->spacing = spacing * spacing;
    m->slideThreshold = slideThreshold;
    // This reference is given back by the destructor.
    if (image) qv_Image_AddRef(image);
    m->image = image;
    m->tracks.resize(QV_SKID_TRACKS);
    for (qvSkidTrack& t : m->tracks) {
        t.ring.assign(QV_SKID_RING, qvSkidSegment{});
        t.lastDistance = QV_SKID_FAR;
    }
    return m;
}

// Adds a segment at the ring's end. When continues is false it starts a new strip, with state 1,
// which StripVertices does not join to the segment before it. A null object or a wheel without a
// track is ignored.
void qv_SkidMarks_AppendSegment(QV::SkidMarks* m, int wheel, const float left[3], const float right[3], uint32_t colour, bool continues)
{
    if (!m || wheel < 0 || wheel >= int(m->tracks.size())) return;
    qvSkidTrack& t = m->tracks[size_t(wheel)];
    qvSkidSegment seg;
    std::memcpy(seg.left, left, sizeof seg.left);
    std::memcpy(seg.right, right, sizeof seg.right);
    seg.state = continues ? 2 : 1;
    t.stripSegments = continues ? t.stripSegments + 1 : 1;
    seg.colour = FadeIn(colour, t.stripSegments, (m->flags & QV_SKIDMARKS_NO_FADE) != 0);
    const int at = t.end;
    // Taken after the fade-in, so the record carries the faded colour and playback needs no fade
    // of its own.
    SkidRecord r = Difference(wheel, Before(t, at), seg);
    r.moves = 0x1;
    r.flags = uint8_t((continues ? 0 : 0x1) | 0x2);
    t.ring[size_t(at)] = seg;
    t.end = (t.end + 1) % QV_SKID_RING;
    if (t.end == t.start) {
        // The ring is full: the oldest goes, and the next one starts what is left of its strip.
        t.start = (t.start + 1) % QV_SKID_RING;
        qvSkidSegment& first = t.ring[size_t(t.start)];
        r.moves |= 0x2;
        // This is the colour of the segment that now becomes the oldest, saved before its alpha is
        // cleared so that backward playback can restore it.
        r.dropped = first.colour;
        first.colour &= 0x00FFFFFFu;
        first.state = 1;
    }
    t.last = at;
    t.flags |= QV_SKID_STRIP_ACTIVE;
    Record(m, r);
}

// Only the sign of weight matters: zero or more applies the whole record, less than zero takes it
// back. As records hold differences, they must be applied in recorded order, or undone in reverse
// order, on a matching ring.
void qv_SkidMarks_ApplyRecord(const void* record, float weight, void* object)
{
    auto* m = static_cast<QV::SkidMarks*>(object);
    if (!record || !m) return;
    const SkidRecord r = Decode(static_cast<const uint8_t*>(record));
    if (r.wheel >= m->tracks.size()) return;
    qvSkidTrack& t = m->tracks[r.wheel];
    const auto apply = [&](qvSkidSegment& seg, const qvSkidSegment& from, float sign) {
        for (int k = 0; k < 3; ++k) {
            seg.left[k] = from.left[k] + sign * r.dLeft[k];
            seg.right[k] = from.right[k] + sign * r.dRight[k];
        }
        seg.colour = sign > 0 ? from.colour + r.dColour : from.colour - r.dColour;
    };
    if (weight >= 0) {
        if (r.moves & 0x1) {
            const int at = t.end;
            qvSkidSegment seg;
            apply(seg, Before(t, at), 1);
            seg.state = r.state;
            t.ring[size_t(at)] = seg;
            t.end = (t.end + 1) % QV_SKID_RING;
            if (r.moves & 0x2) {
                t.start = (t.start + 1) % QV_SKID_RING;
                t.ring[size_t(t.start)].colour &= 0x00FFFFFFu;
                t.ring[size_t(t.start)].state = 1;
            }
            t.last = at;
            t.stripSegments = (r.flags & 0x1) ? 1 : t.stripSegments + 1;
        } else if (t.last >= 0) {
            qvSkidSegment& seg = t.ring[size_t(t.last)];
            // Source and target may be the same segment, because each component is read before it
            // is written.
            apply(seg, seg, 1);
        }
    } else {
        // Played backwards: the last change is taken back (a dropped oldest segment's place is
        // not, its points having been overwritten).
        if (r.moves & 0x1) {
            if (qv_SkidTrack_Count(t) == 0) return;
            if (r.moves & 0x2) {
                t.ring[size_t(t.start)].colour = r.dropped;
                t.ring[size_t(t.start)].state = 2;
                t.start = Prev(t.start);
            }
            t.end = Prev(t.end);
            // The newest remaining segment becomes the last one; -1 marks an emptied ring, and
            // later in-place changes are then skipped.
            t.last = qv_SkidTrack_Count(t) ? Prev(t.end) : -1;
            t.stripSegments = std::max(0, t.stripSegments - 1);
        } else if (t.last >= 0) {
            qvSkidSegment& seg = t.ring[size_t(t.last)];
            apply(seg, seg, -1);
        }
    }
    // Replaces the active bit alone; the track's other flags stay as they were.
    t.flags = uint8_t((t.flags & ~QV_SKID_STRIP_ACTIVE) | ((r.flags & 0x2) ? QV_SKID_STRIP_ACTIVE : 0));
}

namespace QV {

SkidMarks::~SkidMarks()
{
    if (image) qv_Image_Release(image);
    image = nullptr;
}

int SkidMarks::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    // Only the tag is written; the segments themselves are not.
    writer.WriteU32(qv_SaveTag("SKID"));
    return 0;
}

uint32_t SkidMarks::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (!(classification & 0x3) || !capture || !lump) return 0;
    // Blended over the ground: the sorted list.
    static_cast<qvCaptureLists*>(capture)->Add(2, lump, nullptr, nullptr, this, classification);
    return 0;
}

// Handles each wheel that has both an input and a track. A wheel off the ground, without ground or
// on a body ends its strip; otherwise the slide test decides, and the contact edge is then merged
// into the last segment or appended.
void SkidMarks::AddSegment(const qvSkidWheel* wheels, int count)
{
    for (int w = std::min(count, int(tracks.size())) - 1; w >= 0; --w) {
        const qvSkidWheel& in = wheels[w];
        qvSkidTrack& t = tracks[size_t(w)];
        // Written as a negated comparison so that a NaN contact also counts as no contact.
        if (!(in.contact > 0) || !in.currentGround || in.surfaceIsBody) {
            EndStrip(this, w);
            continue;
        }
        const bool active = (t.flags & QV_SKID_STRIP_ACTIVE) != 0;
        if (!(t.flags & QV_SKID_NO_SLIDE_TEST)) {
            // A running strip needs half the slide that starting one does, which stops it
            // flickering around the threshold. With a threshold of 0.5, a slide of 0.3 keeps a
            // strip going but starts none.
            const float threshold = active ? slideThreshold * 0.5f : slideThreshold;
            if (std::fabs(in.slide) > threshold) {
                t.flags |= QV_SKID_SLIDING;
            } else if (!active || t.stripSegments > 9) {
                EndStrip(this, w);
                continue;
            }
        }
        qvV3 side;
        // The cross product lies in the ground plane, at right angles to the travel. For a unit
        // normal its squared length q is the squared speed along the ground.
        qv_V3_Cross(in.velocity, in.ground.n, side);
        float q = qv_V3_LengthSq(side);
        // Almost no movement gives no usable direction, and the division by the root of q further
        // down needs a q above zero.
        if (q < 0.001f) {
            t.flags &= uint8_t(~QV_SKID_STRIP_ACTIVE);
            continue;
        }
        // Strength grows with squared speed and reaches 1 at q = 2000. A speed of 20 gives q =
        // 400, strength 0.2 and, without a wheel colour, alpha 51.
        t.strength = q < 1 ? 0.0005f : q > 2000 ? 1.0f
                                                : q * 0.0005f;
        const float height = qv_V3_Dot(in.ground.n, in.position) - in.ground.d;
        qvV3 contact;
        // Moves the wheel position along the normal to 0.01 above the plane, so the mark does not
        // coincide with the ground: at height 0.35 the shift is -0.34.
        qv_V3_Scale(in.ground.n, 0.01f - height, contact);
        qv_V3_Add(in.position, contact, contact);
        qvV3 half;
        // Dividing by the root of q makes side a unit vector, leaving a vector half the wheel's
        // width long.
        qv_V3_Scale(side, in.width * 0.5f / std::sqrt(q), half);
        const float left[3] = {contact.x + half.x, contact.y + half.y, contact.z + half.z};
        const float right[3] = {contact.x - half.x, contact.y - half.y, contact.z - half.z};
        // The clamp comes after strength and half width are computed, since both need the true
        // value; from here on q only scales the merge distance.
        q = std::clamp(q, 0.1f, 20.0f);
        const uint32_t colour = in.colour ? in.colour : (uint32_t(t.strength * 255.0f) << 24) | 0x181818u;
        // Only a continuing segment may be moved. The first of a strip, state 1, stays put to
        // anchor it, so the second contact is always appended.
        if (active && t.last >= 0 && t.ring[size_t(t.last)].state == 2) {
            const qvSkidSegment& seg = t.ring[size_t(t.last)];
            const qvV3 mid{(seg.left[0] + seg.right[0]) * 0.5f, (seg.left[1] + seg.right[1]) * 0.5f, (seg.left[2] + seg.right[2]) * 0.5f};
            qvV3 d;
            qv_V3_Sub(contact, mid, d);
            // Both sides are squared. At q = 20 or more the factor is 1 and the limit is the full
            // spacing; at q = 5 it is 0.25, which means half the spacing, so slower wheels get
            // closer segments.
            if (qv_V3_LengthSq(d) < q * 0.05f * spacing) {
                // Copying the segment keeps its colour, and with it its fade-in alpha, as well as
                // its state.
                qvSkidSegment moved = seg;
                std::memcpy(moved.left, left, sizeof left);
                std::memcpy(moved.right, right, sizeof right);
                ChangeSegment(this, w, moved);
                continue;
            }
        }
        qv_SkidMarks_AppendSegment(this, w, left, right, colour, active);
    }
    flags &= ~QV_SKIDMARKS_LAYING;
    for (const qvSkidTrack& t : tracks)
        if (t.flags & QV_SKID_STRIP_ACTIVE) flags |= QV_SKIDMARKS_LAYING;
}

// Emits two triangles, six vertices of six floats, for each segment that continues the one before
// it. A strip of four segments gives three quads, or 18 vertices. The oldest segment in the ring
// has no usable predecessor and only serves as the start of the next quad.
std::vector<float> SkidMarks::StripVertices() const
{
    std::vector<float> out;
    const auto put = [&](const float p[3], uint32_t colour, float u, float v) {
        out.insert(out.end(), {p[0], p[1], p[2]});
        float c;
        // The colour's bits are copied unchanged into the float slot; converting the number would
        // alter them.
        std::memcpy(&c, &colour, 4);
        out.insert(out.end(), {c, u, v});
    };
    for (const qvSkidTrack& t : tracks) {
        for (int i = t.start; i != t.end; i = (i + 1) % QV_SKID_RING) {
            const qvSkidSegment& b = t.ring[size_t(i)];
            if (i == t.start || b.state != 2) continue;
            const qvSkidSegment& a = t.ring[size_t(Prev(i))];
            put(a.left, a.colour, 0, 0);
            put(b.left, b.colour, 0, 1);
            put(a.right, a.colour, 1, 0);
            put(a.right, a.colour, 1, 0);
            put(b.left, b.colour, 0, 1);
            put(b.right, b.colour, 1, 1);
        }
    }
    return out;
}

void SkidMarks::Draw(uintptr_t, uintptr_t item, uintptr_t)
{
    const std::vector<float> v = StripVertices();
    if (v.empty() || !qv_Gfx_Device()) return;
    const int vertices = int(v.size() / 6);
    QV::GfxLockGuard lock;
    // Without a capture item the owner's matrix is used, and without an owner the identity.
    const Lump* lump = item ? reinterpret_cast<const qvCaptureItem*>(item)->lump : owner;
    if (const float* vp = qv_CurrentViewProjection()) qv_SetWorldMatrixConstants(lump ? &lump->worldMatrix : &qv_M34_Identity(), vp);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(0x2804, vertices);
    if (!vb) return;
    std::memcpy(vb->write, v.data(), v.size() * sizeof(float));
    qv_DynamicVB_Unlock(vb);
    qv_Render_DrawDynamicTextured(vb, QV::PT_TRIANGLELIST, uint32_t(vertices / 3), image ? image->texture.get() : nullptr, 0x1 | 0x8, false, false);
}

} // namespace QV

// ---- Dents ------------------------------------------------------------------------------------

uint32_t qv_Dents_RecordBytes(uintptr_t, const void* record)
{
    // A record is a 20-byte header (direction, amount, weight count) followed by four bytes per
    // weight; the count sits at offset 16. Three weights make 32 bytes, and a null record gives
    // the header size.
    if (!record) return 20;
    const uint8_t* at = static_cast<const uint8_t*>(record) + 16;
    return 20 + 4 * Get32(at);
}

bool qv_Dents_Register()
{
    if (DentChannel()) return true;
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("DENT", 0, nullptr, qv_Dents_Apply, 0, 0, nullptr);
    // Record lengths vary with the weight count, so the fixed size of 0 given above is replaced by
    // a function that reads the length from the record.
    if (channel) channel->size = qv_Dents_RecordBytes;
    return channel != nullptr;
}

qvReplayChannel* qv_Dents_Channel() { return DentChannel(); }

// Returns 234 when there is no model or the channel cannot be registered, otherwise the result of
// the recording call. The model's vertices are not moved here.
int qv_Dents_Record(QV::Model* model, const qvV3& direction, float amount, const std::vector<float>& weights)
{
    if (!model || !qv_Dents_Register()) return 234;
    std::vector<uint8_t> bytes(20 + 4 * weights.size());
    uint8_t* at = bytes.data();
    PutF(at, direction.x);
    PutF(at, direction.y);
    PutF(at, direction.z);
    PutF(at, amount);
    Put32(at, uint32_t(weights.size()));
    for (float w : weights) PutF(at, w);
    return qv_ActionReplay_Record(DentChannel(), model, bytes.data());
}

// Shifts each vertex along the direction by weight * amount * factor. The shift is linear in
// factor, so a negative one moves the vertices back: weight 0.5, amount 0.2 and factor -1 give
// -0.1.
void qv_Dents_Apply(const void* record, float factor, void* object)
{
    auto* model = static_cast<QV::Model*>(object);
    if (!record || !model || !model->prep) return;
    const uint8_t* at = static_cast<const uint8_t*>(record);
    // Braced initialisers are evaluated left to right, so the three reads arrive as x, y and z;
    // ordinary call arguments would not guarantee that.
    const qvV3 dir{GetF(at), GetF(at), GetF(at)};
    const float amount = GetF(at);
    const uint32_t count = Get32(at);
    qvModelData& prep = *model->prep;
    prep.state |= QV_PREP_POSITIONS_UPDATING | QV_PREP_BUFFERS_TO_REFRESH;
    std::vector<qvV3>& positions = prep.positions[0];
    // Bounds the loop by both lists: surplus weights are ignored, and vertices without a weight
    // stay where they are.
    const size_t n = std::min<size_t>(count, positions.size());
    for (size_t i = 0; i < n; ++i) {
        const float w = GetF(at) * amount * factor;
        positions[i].x += dir.x * w;
        positions[i].y += dir.y * w;
        positions[i].z += dir.z * w;
    }
    // The refresh flag is cleared only when both calls return 0; otherwise it stays set.
    if (qv_ModelData_EnsureVertexBuffer(prep) == 0 && qv_ModelData_FillVertexBuffer(prep) == 0) {
        prep.state &= ~(QV_PREP_POSITIONS_UPDATING | QV_PREP_BUFFERS_TO_REFRESH);
    } else {
        prep.state &= ~QV_PREP_POSITIONS_UPDATING; // the buffer is refreshed at its next draw
    }
}
