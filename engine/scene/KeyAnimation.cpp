/*
 * Loads key-framed animations, binds their tracks to lumps by name and poses those lumps as time
 * passes. The bytes of a file become an animation held in g_animations, and binding it puts a
 * player on the g_players list. The frame update moves each running player's time, wraps or clamps
 * it, and turns the keys around that time into lump matrices. One camera sequence can run on top,
 * driving a player by its own elapsed time and adding field of view, fade and event keys. Players
 * point at their animation, so qv_AnimPlayer_RemoveAllFor drops them before the animation itself.
 */
#include "engine/scene/KeyAnimation.h"

#include "engine/data/File.h"
#include "engine/maths/Ease.h"
#include "engine/render/PostProcess.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Clock.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Size of a name field in the file. A name of 16 characters fills it with no terminating zero,
// which reading, writing and binding all allow for.
constexpr size_t kNameBytes = 16;

// Floats per key, the time not counted; 0 marks an unknown format, which the reader refuses. A V3
// Hermite key is a value, an incoming and an outgoing tangent of 3 floats each; an attachment key
// is one word followed by a matrix of 12 floats.
int StrideOf(uint16_t format)
{
    switch (format) {
    case QV_KEYS_FLOAT_HERMITE: return 3;
    case QV_KEYS_V3_HERMITE: return 9;
    case QV_KEYS_QUAT_SPLINE: return 15;
    case QV_KEYS_ATTACHMENT: return 13;
    case QV_KEYS_LINEAR:
    case QV_KEYS_FLOAT_EVENT:
    case QV_KEYS_WORD_EVENT: return 1;
    default: return 0;
    }
}

// Carries a 32-bit word in a float slot bit for bit, so word keys can share the float array;
// qvAnimKeyList::Word takes it out again. A cast would convert the number instead.
float Bits(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct Pair {
    int a = 0, b = 0;
    float f = 0;
};

// The keys around t and the fraction between them; a and b are equal outside the keys.
Pair Around(const qvAnimKeyList& list, float t)
{
    // Needs at least one key and ascending times. qv_Animation_EvaluateKeys turns an empty list
    // away before it gets here.
    const int n = list.Count();
    Pair p;
    if (!(t >= list.times[0])) return p; // also a NaN time
    if (t >= list.times[size_t(n - 1)]) {
        p.a = p.b = n - 1;
        return p;
    }
    // Finds the first key later than t, so among keys of equal time the last one counts as
    // reached. With times 0, 1, 3 and t = 2, b is 2, a is 1 and the fraction is (2 - 1) / 2 = 0.5.
    const auto it = std::upper_bound(list.times.begin(), list.times.end(), t);
    p.b = int(it - list.times.begin());
    p.a = p.b - 1;
    const float gap = list.times[size_t(p.b)] - list.times[size_t(p.a)];
    p.f = gap > 0 ? std::clamp((t - list.times[size_t(p.a)]) / gap, 0.0f, 1.0f) : 0.0f;
    return p;
}

// The fraction runs from 0 to 1 over the gap, so tangents are changes over the whole gap, not per
// second. At 0.5 between 0 and 10 with tangents 4 and 0 the result is 0.5 * 10 + 0.125 * 4 = 5.5.
float Hermite(float f, float a, float b, float aOut, float bIn)
{
    const float f2 = f * f, f3 = f2 * f;
    const float h1 = 2 * f3 - 3 * f2 + 1, h2 = 3 * f2 - 2 * f3, h3 = f3 - 2 * f2 + f, h4 = f3 - f2;
    return h1 * a + h2 * b + h3 * aOut + h4 * bIn;
}

qvQuat QuatAt(const float* k, int offset) { return qvQuat{k[offset], k[offset + 1], k[offset + 2], k[offset + 3]}; }

std::unique_ptr<qvAnimation> Refuse(const char* name, const char* why)
{
    qv_ScriptLog_Printf("Couldn't load animation %s: %s", name ? name : "", why);
    return nullptr;
}

// Newest player first. The list owns its players, and qv_AnimPlayer_Remove frees them.
qvAnimPlayer* g_players = nullptr;
std::vector<std::unique_ptr<qvAnimation>> g_animations; // loaded or adopted, until removed

// The key lists are copies, so the caller's own may go once the sequence has started. savedFlags
// holds the camera's flags from the start, for qv_CameraSequence_Stop to put back.
struct CameraSequence {
    bool running = false;
    bool paused = false;
    qvCameraSequenceDesc desc;
    qvAnimKeyList fov, fade, events;
    bool hasFov = false, hasFade = false, hasEvents = false;
    float elapsed = 0;
    uint32_t savedFlags = 0;
};
CameraSequence g_sequence;

} // namespace

int qvAnimKeyList::Stride() const { return StrideOf(format); }

uint32_t qvAnimKeyList::Word(int i) const
{
    uint32_t w;
    std::memcpy(&w, Key(i), 4);
    return w;
}

int qv_AnimKeys_FileBytes(uint16_t format) { return StrideOf(format) * 4; }

// The table is indexed by channel type. 0 comes back for type 0 and for types past the table, and
// means that the type prescribes no format.
uint16_t qv_AnimKeys_FormatOfType(uint16_t type)
{
    static const uint16_t kFormats[] = {0, QV_KEYS_V3_HERMITE, QV_KEYS_QUAT_SPLINE, QV_KEYS_ATTACHMENT, QV_KEYS_FLOAT_HERMITE, QV_KEYS_LINEAR, QV_KEYS_WORD_EVENT};
    return type < std::size(kFormats) ? kFormats[type] : 0;
}

// The caller has already taken the type word from the stream, whereas qv_AnimKeys_Write writes
// that word itself.
bool qv_AnimKeys_Read(qvSceneStream& in, uint16_t type, qvAnimKeyList& out)
{
    out = {};
    out.type = type;
    out.format = in.ReadU16();
    const uint16_t count = in.ReadU16();
    const int stride = StrideOf(out.format);
    // Tested before the arrays are sized, so a count larger than the remaining bytes allocates
    // nothing. A V3 Hermite key, for example, takes 4 + 9 * 4 = 40 bytes.
    if (in.failed || stride == 0 || !in.Fits(count, 4 + uint64_t(stride) * 4)) {
        in.failed = true;
        return false;
    }
    out.times.resize(count);
    out.data.resize(size_t(count) * size_t(stride));
    for (int i = 0; i < count; ++i) {
        out.times[size_t(i)] = in.ReadFloat();
        float* k = out.data.data() + size_t(i) * size_t(stride);
        // The first slot of these two formats is an integer, so it is read as a word and its bits
        // are kept. The writer has to make the same distinction.
        if (out.format == QV_KEYS_ATTACHMENT || out.format == QV_KEYS_WORD_EVENT) {
            k[0] = Bits(in.ReadU32());
            for (int j = 1; j < stride; ++j) k[j] = in.ReadFloat();
        } else {
            for (int j = 0; j < stride; ++j) k[j] = in.ReadFloat();
        }
    }
    return !in.failed;
}

void qv_AnimKeys_Write(const qvAnimKeyList& list, qvSceneWriter& out)
{
    out.WriteU16(list.type);
    out.WriteU16(list.format);
    out.WriteU16(uint16_t(list.Count()));
    const int stride = list.Stride();
    for (int i = 0; i < list.Count(); ++i) {
        out.WriteFloat(list.times[size_t(i)]);
        const float* k = list.Key(i);
        if (list.format == QV_KEYS_ATTACHMENT || list.format == QV_KEYS_WORD_EVENT) {
            out.WriteU32(list.Word(i));
            for (int j = 1; j < stride; ++j) out.WriteFloat(k[j]);
        } else {
            for (int j = 0; j < stride; ++j) out.WriteFloat(k[j]);
        }
    }
}

// The sign of a negative dot product is not flipped, so the turn follows the signs of the given
// quaternions, even the long way round.
void qv_Anim_QuatSlerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out)
{
    const float d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    // These weights stay in use when the sine is too small to divide by. With d near 1 they are 1
    // - t and t. With d near -1 they are 1 + t and t, and as the second quaternion is then the
    // negated first, the sum is still the first.
    float w0 = 1 - d * t, w1 = t;
    if (1 - d > 0.00001f) {
        const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
        const float s = std::sin(theta);
        if (s > 1e-6f) {
            w0 = std::sin((1 - t) * theta) / s;
            w1 = std::sin(t * theta) / s;
        }
    }
    out = qvQuat{w0 * from.x + w1 * to.x, w0 * from.y + w1 * to.y, w0 * from.z + w1 * to.z, w0 * from.w + w1 * to.w};
}

bool qv_Animation_EvaluateKeys(const qvAnimKeyList& list, float t, qvAnimValue& out)
{
    if (list.Count() == 0 || list.Stride() == 0) return false;
    // A type that prescribes a format must agree with the list's own, or the fixed indices below
    // could run past a key. A type that prescribes none is read by the list's format.
    const uint16_t format = qv_AnimKeys_FormatOfType(list.type) ? qv_AnimKeys_FormatOfType(list.type) : list.format;
    if (format != list.format) return false; // keys of another shape than the channel reads
    const Pair p = Around(list, t);
    const float* A = list.Key(p.a);
    const float* B = list.Key(p.b);
    switch (format) {
    case QV_KEYS_FLOAT_HERMITE:
        // Exactly on a key, or after a step tangent, A's value holds until the next key. Otherwise
        // A's outgoing and B's incoming tangent shape the curve.
        out.f = (p.f == 0 || A[2] == QV_KEY_STEP_TANGENT) ? A[0] : Hermite(p.f, A[0], B[0], A[2], B[1]);
        return true;
    case QV_KEYS_V3_HERMITE:
        // The first component of the outgoing tangent decides for all three axes.
        if (p.f == 0 || A[6] == QV_KEY_STEP_TANGENT) {
            out.v = qvV3{A[0], A[1], A[2]};
        } else {
            out.v = qvV3{Hermite(p.f, A[0], B[0], A[6], B[3]), Hermite(p.f, A[1], B[1], A[7], B[4]), Hermite(p.f, A[2], B[2], A[8], B[5])};
        }
        return true;
    case QV_KEYS_LINEAR: out.f = A[0] + (B[0] - A[0]) * p.f; return true;
    case QV_KEYS_QUAT_SPLINE: {
        if (p.f == 0) {
            out.q = QuatAt(A, 1);
            return true;
        }
        // Blends the two keys and, separately, A's outgoing and B's incoming control quaternion,
        // then mixes both results by 2s(1 - s). That is 0 at either end and 0.5 in the middle, so
        // the curve passes through the keys themselves.
        const float s = qv_Ease_AccelDecel(p.f, A[14], B[13]);
        qvQuat q1, q2;
        qv_Anim_QuatSlerp(QuatAt(A, 1), QuatAt(B, 1), s, q1);
        qv_Anim_QuatSlerp(QuatAt(A, 5), QuatAt(B, 9), s, q2);
        qv_Anim_QuatSlerp(q1, q2, 2 * s * (1 - s), out.q);
        return true;
    }
    // Attachments are not blended. The index of the key in force is returned, and
    // qv_Animation_ApplyTracks reads its word and matrix.
    case QV_KEYS_ATTACHMENT: out.key = p.a; return true;
    default: return false;
    }
}

// Calls back for the event keys between two times, in list order even when time runs backwards,
// and returns their number, which is counted without a callback too.
int qv_Animation_DeliverEvents(const qvAnimKeyList& list, float from, float to, qvAnimEventCallback callback, void* user)
{
    if (list.format != QV_KEYS_FLOAT_EVENT && list.format != QV_KEYS_WORD_EVENT) return 0;
    const bool backwards = to < from;
    const float lo = std::min(from, to), hi = std::max(from, to);
    int delivered = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const float k = list.times[size_t(i)];
        // The lower end is included and the upper one is not, so steps that join deliver a key on
        // the border once. With keys at 1 and 2, the step from 1 to 2 delivers the first and the
        // step from 2 to 3 the second.
        if (!(lo <= k && k < hi)) continue;
        if (callback) callback(user, list, i, backwards);
        ++delivered;
    }
    return delivered;
}

// ---- Files ------------------------------------------------------------------------------------

std::unique_ptr<qvAnimation> qv_Animation_Read(const uint8_t* bytes, size_t size, const char* name)
{
    // Null bytes count as an empty stream, which then fails the version test.
    qvSceneStream in(bytes, bytes ? size : 0);
    if (in.ReadU16() != QV_ANIM_VERSION || in.failed) return Refuse(name, "not a version 0x300 animation");
    in.ReadU16();
    auto anim = std::make_unique<qvAnimation>();
    anim->length = in.ReadFloat();
    const uint32_t trackCount = in.ReadU32();
    // A track takes at least its end word.
    if (in.failed || !in.Fits(trackCount, 2)) return Refuse(name, "track count past the end");
    anim->tracks.resize(trackCount);
    for (qvAnimTrack& track : anim->tracks) {
        for (;;) {
            const uint16_t type = in.ReadU16();
            if (in.failed) return Refuse(name, "track cut short");
            if (type == QV_ANIM_CHANNEL_END) break;
            auto list = std::make_unique<qvAnimKeyList>();
            // Lists of channels that are not kept are still read in full, since only their format
            // and count tell where the next one begins. An unknown format therefore refuses the
            // whole file.
            if (!qv_AnimKeys_Read(in, type, *list)) return Refuse(name, "key list cut short or of an unknown format");
            // A second list for the same channel of a track replaces the first.
            std::unique_ptr<qvAnimKeyList>* slot = type == QV_ANIM_POSITION ? &track.position : type == QV_ANIM_ROTATION ? &track.rotation
                                                                                            : type == QV_ANIM_ATTACHMENT ? &track.attachment
                                                                                                                         : nullptr;
            if (!slot) continue; // other channels are not kept
            if (list->format != qv_AnimKeys_FormatOfType(type)) return Refuse(name, "key list in another format than its channel's");
            *slot = std::move(list);
        }
    }
    const uint32_t nameCount = in.ReadU32();
    if (in.failed || !in.Fits(nameCount, kNameBytes)) return Refuse(name, "name count past the end");
    for (uint32_t i = 0; i < nameCount; ++i) {
        char raw[kNameBytes];
        in.ReadBytes(raw, kNameBytes);
        // Names belong to tracks by index, so those beyond the track count are read but dropped.
        if (i < trackCount) anim->names.emplace_back(raw, strnlen(raw, kNameBytes));
    }
    return anim;
}

std::vector<uint8_t> qv_Animation_Write(const qvAnimation& animation)
{
    qvSceneWriter out;
    out.WriteU16(QV_ANIM_VERSION);
    out.WriteU16(0);
    out.WriteFloat(animation.length);
    out.WriteU32(uint32_t(animation.tracks.size()));
    for (const qvAnimTrack& track : animation.tracks) {
        // Channels without keys are left out. The reader recognises a list by its type word, so
        // nothing has to mark the gap.
        for (const auto* list : {track.position.get(), track.rotation.get(), track.attachment.get()})
            if (list) qv_AnimKeys_Write(*list, out);
        out.WriteU16(QV_ANIM_CHANNEL_END);
    }
    out.WriteU32(uint32_t(animation.names.size()));
    for (const std::string& n : animation.names) {
        char raw[kNameBytes] = {};
        // The field was zeroed first, so a short name is padded with zeros, while one over 16
        // characters is cut.
        n.copy(raw, kNameBytes);
        out.WriteBytes(raw, kNameBytes);
    }
    return out.bytes;
}

qvAnimation* qv_Animation_Adopt(std::unique_ptr<qvAnimation> animation)
{
    if (!animation) return nullptr;
    // The list holds pointers, so the address handed out stays valid when the list grows, until
    // qv_AnimPlayer_RemoveAllFor erases the entry.
    g_animations.push_back(std::move(animation));
    return g_animations.back().get();
}

qvAnimation* qv_Animation_Load(const char* name)
{
    if (!name) return nullptr;
    size_t size = 0;
    void* block = qv_File_LoadWhole(name, &size);
    if (!block) return nullptr;
    auto anim = qv_Animation_Read(static_cast<const uint8_t*>(block), size, name);
    // The block can go at once, because the animation holds its own copies of keys and names. A
    // refused file arrives as null below and returns null.
    qv_Mem_Free(block);
    return qv_Animation_Adopt(std::move(anim));
}

// ---- Players ----------------------------------------------------------------------------------

qvAnimPlayer* qv_Animation_Bind(qvAnimation* animation, QV::Lump* root)
{
    if (!animation) return nullptr;
    auto* player = new qvAnimPlayer;
    player->animation = animation;
    // One slot per track. A slot stays null when no lump under the root has the name, and that
    // track is then passed over.
    player->lumps.assign(animation->tracks.size(), nullptr);
    for (size_t i = 0; i < animation->names.size() && i < player->lumps.size(); ++i) {
        const std::string& want = animation->names[i];
        for (QV::Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) {
            // The length test keeps out a longer lump name that merely begins with the same 16
            // characters. The first match in tree order wins.
            if (l->name && std::strncmp(l->name, want.c_str(), kNameBytes) == 0 && std::strlen(l->name) <= kNameBytes) {
                player->lumps[i] = l;
                break;
            }
        }
    }
    player->next = g_players;
    g_players = player;
    return player;
}

void qv_Animation_ApplyTracks(qvAnimPlayer* player, float time)
{
    const qvAnimation& anim = *player->animation;
    const uint32_t frame = qv_Time_FrameCounter();
    for (size_t i = 0; i < anim.tracks.size() && i < player->lumps.size(); ++i) {
        QV::Lump* lump = player->lumps[i];
        if (!lump) continue;
        // Under this flag a lump moves only if it was captured in the frame just before; others
        // keep their last matrix.
        if ((player->flags & QV_ANIM_DRAWN_ONLY) && lump->captureFrame + 1 != frame) continue;
        const qvM34 before = lump->matrix;
        const qvAnimTrack& track = anim.tracks[i];
        qvAnimValue value;
        if (track.rotation && qv_Animation_EvaluateKeys(*track.rotation, time, value)) {
            // The position is set aside so that a track with rotation keys alone does not lose it
            // in the conversion.
            const qvV3 keep = lump->matrix.P;
            qv_Quat_ToM34(value.q, lump->matrix);
            lump->matrix.P = keep;
        }
        if (track.position && qv_Animation_EvaluateKeys(*track.position, time, value)) lump->matrix.P = value.v;
        // Applied last, because the key's matrix replaces rotation and position together. Its word
        // is an index into the player's lumps, so a parent is given by its track number. The
        // matrix is copied after the attach, so the key's own values are what remain.
        if (track.attachment && qv_Animation_EvaluateKeys(*track.attachment, time, value)) {
            const float* k = track.attachment->Key(value.key);
            const uint32_t index = track.attachment->Word(value.key);
            QV::Lump* parent = index < player->lumps.size() ? player->lumps[index] : nullptr;
            // A parent inside the lump's own subtree is refused by the attach and left alone.
            if (parent && lump->parent != parent) qv_Lump_Attach(lump, parent);
            std::memcpy(&lump->matrix, k + 1, sizeof(qvM34));
        }
        if (lump->flags & LUMP_ABSOLUTE) {
            lump->worldMatrix = lump->matrix;
            lump->flags |= LUMP_NEEDS_SETUP;
        }
        qv_Lump_NoteIfMoved(lump, before);
    }
}

// Returns false when a play-once animation has reached its end or the length is not above 0; a
// looping one of ordinary length keeps returning true.
bool qv_Animation_Evaluate(qvAnimPlayer* player, float time)
{
    if (!player || !player->animation) return false;
    const float length = player->animation->length;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(time)) {
        time = 0; // a zero, negative or unreadable length has nothing to wrap into
    } else if (player->flags & QV_ANIM_PLAY_ONCE) {
        time = std::clamp(time, 0.0f, length);
    } else {
        // Flooring also wraps times below zero into the range. With length 2, time 5 becomes 5 - 2
        // * 2 = 1, and -0.5 becomes -0.5 + 2 = 1.5.
        time = time - std::floor(time / length) * length;
        if (time >= length) time = 0; // rounding of a time just below a whole multiple
    }
    qv_Animation_ApplyTracks(player, time);
    player->time = time;
    return time < length;
}

bool qv_Animation_Advance(qvAnimPlayer* player, float step) { return player && qv_Animation_Evaluate(player, player->time + step); }

// The lumps keep their last pose, as nothing is evaluated here. With speed 0 the frame update
// passes the player over until it is given a speed again.
void qv_Animation_Stop(qvAnimPlayer* player)
{
    if (!player) return;
    player->time = 0;
    player->speed = 0;
}
// Time and speed are kept, so resuming goes on from the same place. The same flag is set when a
// play-once animation reaches an end.
void qv_Animation_Pause(qvAnimPlayer* player)
{
    if (player) player->flags |= QV_ANIM_STOPPED;
}
void qv_Animation_Resume(qvAnimPlayer* player)
{
    if (player) player->flags &= ~QV_ANIM_STOPPED;
}
// A negative speed plays backwards, since the frame step is multiplied by it.
void qv_Animation_SetSpeed(qvAnimPlayer* player, float speed)
{
    if (player) player->speed = speed;
}

qvAnimPlayer* qv_AnimPlayers_Head() { return g_players; }

void qv_AnimPlayer_Remove(qvAnimPlayer* player)
{
    if (!player) return;
    // Walks the links rather than the players, so removing the head needs no case of its own.
    for (qvAnimPlayer** link = &g_players; *link; link = &(*link)->next) {
        if (*link == player) {
            *link = player->next;
            break;
        }
    }
    // The sequence is dropped before the player is deleted, or its next update would use a freed
    // player.
    if (g_sequence.running && g_sequence.desc.player == player) {
        g_sequence = {};
    }
    delete player;
}

void qv_AnimPlayer_RemoveAllFor(qvAnimation* animation)
{
    if (!animation) return;
    for (qvAnimPlayer* p = g_players; p;) {
        // Taken beforehand, because removing the player frees it along with its link.
        qvAnimPlayer* next = p->next;
        if (p->animation == animation) qv_AnimPlayer_Remove(p);
        p = next;
    }
    // Erasing the entry frees the animation, so it has to come after the players that point at it
    // are gone. An animation that was never adopted is not found and stays with its owner.
    const auto it = std::find_if(g_animations.begin(), g_animations.end(), [&](const auto& a) { return a.get() == animation; });
    if (it != g_animations.end()) g_animations.erase(it);
}

void qv_Animation_UpdateAllBy(float dt)
{
    if (dt == 0) return;
    for (qvAnimPlayer* p = g_players; p; p = p->next) {
        if (p->speed == 0 || (p->flags & QV_ANIM_STOPPED)) continue;
        qv_Animation_Evaluate(p, p->time + dt * p->speed);
        // The exact comparison works because clamping returns the bounds themselves. Time 0 counts
        // as an end too, for players running backwards.
        if ((p->flags & QV_ANIM_PLAY_ONCE) && (p->time == 0 || p->time == p->animation->length)) p->flags |= QV_ANIM_STOPPED;
    }
    // Runs after the players, so the pose set by the sequence is the one that stands if its player
    // was also advanced above.
    if (g_sequence.running && !g_sequence.paused) qv_CameraSequence_Update(dt);
}

void qv_Animation_UpdateAll() { qv_Animation_UpdateAllBy(qv_GetFrameSeconds()); }

// ---- Camera sequence --------------------------------------------------------------------------

bool qv_CameraSequence_Start(const qvCameraSequenceDesc& desc)
{
    if (!desc.player || !desc.player->animation || !desc.camera) return false;
    // Comes before anything is stored, so that the old sequence gives the camera its flags back
    // before they are saved again below.
    qv_CameraSequence_Stop();
    g_sequence.running = true;
    g_sequence.desc = desc;
    g_sequence.hasFov = desc.fov != nullptr;
    g_sequence.hasFade = desc.fade != nullptr;
    g_sequence.hasEvents = desc.events != nullptr;
    if (desc.fov) g_sequence.fov = *desc.fov;
    if (desc.fade) g_sequence.fade = *desc.fade;
    if (desc.events) g_sequence.events = *desc.events;
    g_sequence.savedFlags = desc.camera->flags;
    return true;
}

bool qv_CameraSequence_Running() { return g_sequence.running; }
// The pause is honoured by qv_Animation_UpdateAllBy; a direct call of qv_CameraSequence_Update
// still moves the sequence on.
void qv_CameraSequence_Pause(bool paused) { g_sequence.paused = paused; }
float qv_CameraSequence_Elapsed() { return g_sequence.elapsed; }

// Rewinds and halts the player, puts the camera's flags back and clears the sequence with its
// copied keys. Lump matrices are left as they are.
void qv_CameraSequence_Stop()
{
    if (!g_sequence.running) return;
    if (qvAnimPlayer* p = g_sequence.desc.player) {
        p->time = 0;
        p->speed = 0;
    }
    g_sequence.desc.camera->flags = g_sequence.savedFlags;
    g_sequence = {};
}

void qv_CameraSequence_Update(float seconds)
{
    CameraSequence& s = g_sequence;
    if (!s.running) return;
    // Kept as the start of this step's event interval. It is 0 on the first update, so an event at
    // time 0 is delivered then.
    const float previous = s.elapsed;
    s.elapsed += seconds;
    qvAnimPlayer* player = s.desc.player;
    // Past the end the sequence stops before anything is evaluated, so the last pose remains.
    if (s.elapsed > player->animation->length) {
        qv_CameraSequence_Stop();
        return;
    }
    qv_Animation_Evaluate(player, s.elapsed);
    QV::Lump* camera = s.desc.camera;
    // Done after the player has been evaluated, so the camera is turned from the position its own
    // track has just given it.
    if (s.desc.target) {
        const qvM34 before = camera->matrix;
        qv_M34_LookAtFrom(camera->matrix.P, s.desc.target->worldMatrix.P, 0, camera->matrix);
        if (camera->flags & LUMP_ABSOLUTE) camera->worldMatrix = camera->matrix;
        qv_Lump_NoteIfMoved(camera, before);
    }
    qvAnimValue value;
    // Gives null when the lump carries no camera; the field of view is then left alone while the
    // rest of the sequence goes on.
    auto* cam = dynamic_cast<QV::Camera*>(camera->object);
    if (s.hasFov && cam) {
        value.f = cam->fov;
        if (qv_Animation_EvaluateKeys(s.fov, s.elapsed, value)) qv_Camera_SetFOV(cam, value.f);
    }
    if (s.hasFade && qv_Animation_EvaluateKeys(s.fade, s.elapsed, value)) qv_Display_SetFade(0xFF000000, value.f);
    // Delivered last, so a callback finds the pose, field of view and fade of this step already in
    // place.
    if (s.hasEvents) qv_Animation_DeliverEvents(s.events, previous, s.elapsed, s.desc.onEvent, s.desc.user);
}
