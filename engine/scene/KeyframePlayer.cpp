/*
 * Steps the listed players in time and writes their sampled tracks into lump matrices. The frame
 * update turns the step into a new player time; the advance clamps or wraps it, then poses the
 * player's lumps, whose tracks are sampled through one shared key search. Scale and position are
 * evaluated axis by axis, while rotation blends two quaternions built from the angles of the
 * surrounding keys. The list links players through their own next field, so a player may be on it
 * only once.
 */
#include "engine/scene/KeyframePlayer.h"

#include "engine/maths/Quaternion.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"

#include <algorithm>
#include <cmath>

namespace {

qvKeyPlayer* g_players = nullptr;
bool (*g_drawn)(const QV::Lump*) = nullptr;

// A handle's weight is the key gap over the handle's own time span, and stands where a Bezier
// curve has its factor 3. With keys at 0 and 3 and the out handle at 1, u is 3 / 1 = 3, the plain
// Bezier case. A handle lying before its key gives a negative ratio, which is raised to 0.01.
float Cubic(const qvKeyTrack& t, int a, int b, float f)
{
    const float g = 1.0f - f;
    const float d = t.times[size_t(b)] - t.times[size_t(a)];
    const float outSpan = t.out[size_t(a)].time - t.times[size_t(a)];
    const float inSpan = t.times[size_t(b)] - t.in[size_t(b)].time;
    // A handle at its key's own time has no span: the weight is as large as it may be.
    const float u = qv_KeyTrack_ClampWeight(outSpan != 0 ? d / outSpan : 100.0f);
    const float v = qv_KeyTrack_ClampWeight(inSpan != 0 ? d / inSpan : 100.0f);
    return g * g * g * t.values[size_t(a)] + f * g * g * u * t.out[size_t(a)].value +
           f * f * g * v * t.in[size_t(b)].value + f * f * f * t.values[size_t(b)];
}

bool Usable(const qvKeyTrack* t) { return t && t->Count() > 0 && t->values.size() >= t->times.size(); }

// Row 0 gets the angles of the key before x, row 1 those of the key after it; an axis without a
// usable track is 0 in both. One fraction serves all axes, the last usable track's, so a lump's
// rotation tracks are expected to share key times. Key kinds play no part in rotation.
void Pose(const qvKeyTrack* const tracks[3], float x, float angles[2][3], float& fraction, bool& any)
{
    for (int k = 0; k < 3; ++k) {
        angles[0][k] = angles[1][k] = 0;
        if (!Usable(tracks[k])) continue;
        int a = 0, b = 0;
        qv_KeyTrack_Find(*tracks[k], x, a, b, fraction);
        angles[0][k] = tracks[k]->values[size_t(a)];
        angles[1][k] = tracks[k]->values[size_t(b)];
        any = true;
    }
}

void PoseLump(QV::Lump* lump, const qvLumpTracks& tracks, float x)
{
    float scale[3];
    for (int k = 0; k < 3; ++k) scale[k] = Usable(tracks.scale[k]) ? qv_KeyTrack_Evaluate(*tracks.scale[k], x) : 1.0f;
    float angles[2][3];
    float fraction = 0;
    bool any = false;
    Pose(tracks.rotation, x, angles, fraction, any);
    qvQuat qa, qb, q;
    qv_Quat_FromEuler(0, qvV3{angles[0][0], angles[0][1], angles[0][2]}, QV_EULER_XYZ, qa);
    qv_Quat_FromEuler(0, qvV3{angles[1][0], angles[1][1], angles[1][2]}, QV_EULER_XYZ, qb);
    qv_Quat_Slerp(qa, qb, fraction, q);
    qvM34 m;
    qv_Quat_ToM34(q, m);
    const qvM34 before = lump->matrix;
    // The axes are rebuilt from nothing, so without rotation and scale tracks they become the
    // identity. Position is kept instead and replaced only on axes that have a track.
    const qvV3 position = lump->matrix.P;
    lump->matrix.X = qvV3{m.X.x * scale[0], m.X.y * scale[0], m.X.z * scale[0]};
    lump->matrix.Y = qvV3{m.Y.x * scale[1], m.Y.y * scale[1], m.Y.z * scale[1]};
    lump->matrix.Z = qvV3{m.Z.x * scale[2], m.Z.y * scale[2], m.Z.z * scale[2]};
    lump->matrix.P = position;
    for (int k = 0; k < 3; ++k)
        if (Usable(tracks.position[k])) (&lump->matrix.P.x)[k] = qv_KeyTrack_Evaluate(*tracks.position[k], x);
    qv_Lump_NoteIfMoved(lump, before);
}

} // namespace

void qv_KeyTrack_Find(const qvKeyTrack& t, float x, int& a, int& b, float& fraction)
{
    const int n = t.Count();
    fraction = 0;
    if (n == 0) {
        a = b = 0;
        return;
    }
    if (x <= t.times[0]) {
        a = b = 0;
        return;
    }
    if (x >= t.times[size_t(n - 1)]) {
        a = b = n - 1;
        return;
    }
    // Here x lies strictly inside the track, and upper_bound finds a key later than x, so the
    // divisor is above 0 even with repeated times. Times 0, 10, 20 and x = 15 give b = 2, a = 1,
    // fraction 0.5.
    b = int(std::upper_bound(t.times.begin(), t.times.end(), x) - t.times.begin());
    a = b - 1;
    fraction = (x - t.times[size_t(a)]) / (t.times[size_t(b)] - t.times[size_t(a)]);
}

float qv_KeyTrack_ClampWeight(float weight)
{
    if (std::min(weight, 100.0f) < 0.01f) return 0.01f;
    if (weight > 100.0f) return 100.0f;
    return weight;
}

float qv_KeyTrack_Evaluate(const qvKeyTrack& t, float x)
{
    if (!Usable(&t)) return 0;
    int a = 0, b = 0;
    float f = 0;
    qv_KeyTrack_Find(t, x, a, b, f);
    const uint8_t kind = size_t(a) < t.kinds.size() ? t.kinds[size_t(a)] : uint8_t(QV_KEY_LINEAR);
    switch (kind) {
    case QV_KEY_LINEAR: return t.values[size_t(a)] + (t.values[size_t(b)] - t.values[size_t(a)]) * f;
    case QV_KEY_CUBIC:
        if (a == b || t.out.size() <= size_t(a) || t.in.size() <= size_t(b)) return t.values[size_t(a)];
        return Cubic(t, a, b, f);
    default: return t.values[size_t(a)];
    }
}

void qv_KeyPlayer_SetDrawnQuery(bool (*drawn)(const QV::Lump*)) { g_drawn = drawn; }

bool qv_KeyPlayer_Advance(qvKeyPlayer& p, float x)
{
    const float d = p.animation ? p.animation->duration : 0;
    // Floor brings negative times into the loop as well: with d = 2, x = -0.5 becomes 1.5 and x =
    // 5 becomes 1.
    if (p.flags & QV_PLAYER_CLAMP) {
        x = std::clamp(x, 0.0f, std::max(d, 0.0f));
    } else if (d > 0) {
        // Whole durations come off below: a time past the middle of a loop stays in it.
        x -= d * std::floor(x / d);
    }
    if (p.animation) {
        const size_t n = std::min(p.animation->lumps.size(), p.lumps.size());
        for (size_t i = 0; i < n; ++i) {
            QV::Lump* lump = p.lumps[i];
            if (!lump) continue;
            if ((p.flags & QV_PLAYER_DRAWN_ONLY) && g_drawn && !g_drawn(lump)) continue;
            PoseLump(lump, p.animation->lumps[i], x);
        }
    }
    p.time = x;
    return x < d;
}

qvKeyPlayer*& qv_KeyPlayers() { return g_players; }

void qv_KeyPlayers_Add(qvKeyPlayer* player)
{
    if (!player) return;
    player->next = g_players;
    g_players = player;
}

void qv_KeyPlayers_Remove(qvKeyPlayer* player)
{
    for (qvKeyPlayer** link = &g_players; *link; link = &(*link)->next)
        if (*link == player) {
            *link = player->next;
            player->next = nullptr;
            return;
        }
}

void qv_KeyPlayers_Update(float frameMilliseconds, bool replayPlaying, float replayFrameTime)
{
    const float step = replayPlaying ? replayFrameTime : frameMilliseconds * 0.001f;
    if (step == 0) return;
    for (qvKeyPlayer* p = g_players; p; p = p->next) {
        if (p->speed == 0 || (p->flags & QV_PLAYER_FINISHED)) continue;
        qv_KeyPlayer_Advance(*p, p->time + step * p->speed);
        const float d = p->animation ? p->animation->duration : 0;
        // The clamp assigns 0 or d itself, so the exact comparison finds an end. Testing after the
        // advance lets a player start at 0 without finishing at once.
        if ((p->flags & (QV_PLAYER_CLAMP | QV_PLAYER_DETACH)) && (p->time == 0 || p->time == d)) {
            p->flags |= QV_PLAYER_FINISHED;
            // The walk continues through p->next, so the detach must leave p alive and linked.
            if ((p->flags & QV_PLAYER_DETACH) && p->root) qv_Lump_Detach(p->root);
        }
    }
}
