/*
 * Grows branching lightning paths for an emitter and draws point lists as tubes. Nodes sit in a
 * pooled list on the emitter: a root is started, then advanced with the time through growing, live
 * and fading, and each step walks its path again, prunes and adds branches and updates the
 * children. A branch starts at a pointer into its parent's vertices, so the parent's walk has to
 * run first. Releasing a node only marks it free for reuse; its memory goes when the whole list is
 * freed. A path's random turns repeat from stored seeds until the next reseed.
 */
#include "engine/scene/LightningBolts.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using QV::DoItAllParticleEmitter;

namespace {

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Per generation of the parent (1 or 2): branch length, lifetime and interval to the next branch.
constexpr float kBranchLength[2][2] = {{5, 20}, {3, 10}};
constexpr float kBranchLife[2][2] = {{0.1f, 0.75f}, {0.05f, 0.4f}};
constexpr float kBranchInterval[2][2] = {{0.01f, 0.25f}, {0.01f, 0.1f}};

// The stage indexes four-entry parameter rows, so a value outside 0 to 3 takes the nearest end.
int Stage(const DoItAllParticleEmitter& e) { return std::clamp(e.timelineStage, 0, 3); }

void DrawFadeFactor(DoItAllParticleEmitter& e)
{
    const int s = Stage(e);
    e.currentFadeFactor = qv_RandomFloat(e.lightning.fadeFactor[0][s], e.lightning.fadeFactor[1][s]);
}

qvV3 Scaled(const qvV3& v, float k) { return {v.x * k, v.y * k, v.z * k}; }
qvV3 Plus(const qvV3& a, const qvV3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
qvV3 Minus(const qvV3& a, const qvV3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Width and brightness along a path as two linear ramps that meet at the fraction X: front from
// the start to X, back from X to the end. Index 0 is the value where a ramp begins, index 1 where
// it ends.
struct Envelope {
    float X = 1;
    float frontW[2] = {1, 1}, frontB[2] = {1, 1};
    float backW[2] = {1, 1}, backB[2] = {1, 1};
};

// The walk from S towards E (see the header): the node's vertices, count and width factor.
void GeneratePath(DoItAllParticleEmitter& e, qvBoltNode& n, const Envelope& env, bool jitterEnds)
{
    const qvLightningParams& l = e.lightning;
    const int s = Stage(e);
    qvRandomGenerator& entry = qv_Random_Active();
    // Drawn from the generator active on entry, so the step length can change between walks even
    // when the turns repeat.
    const float step = qv_RandomFloat(l.boltStep[0][s], l.boltStep[1][s]);
    if (n.capacity <= 0 || !n.start) {
        n.count = 0;
        return;
    }
    // The jitter is added to the node's own end and direction, so it builds up over the updates
    // wherever the caller does not set them again.
    if (jitterEnds) {
        qvV3 r;
        qv_RandomUnitV3(r);
        n.end = Plus(n.end, Scaled(r, qv_RandomFloat(l.endJitter[0], l.endJitter[1])));
        qv_RandomUnitV3(r);
        n.direction = Plus(n.direction, Scaled(r, qv_RandomFloat(l.directionJitter[0], l.directionJitter[1])));
        qv_V3_Normalise(n.direction);
    }
    // Both generators return to their stored seeds, so each walk takes the same random turns until
    // Reseed stores new ones. Leave this out and the path would take a new shape at every update.
    qv_Rng_Seed(n.generatorA.seed, n.generatorA);
    qv_Rng_Seed(n.generatorB.seed, n.generatorB);
    qv_Random_Activate(n.generatorA);
    const qvV3 S = *n.start, E = n.end;
    qvV3 x = S, d = n.direction;
    qv_V3_Normalise(d);
    const qvV3 d0 = d;
    // Squared, like the distances it is compared with below.
    const float D = qv_V3_LengthSq(Minus(E, S));
    n.vertices[0] = qvBoltVertex{S.x, S.y, S.z};
    int count = 1;
    const float jitterA = n.walk[0], jitterB = n.walk[1], gain = n.walk[2], limit = n.walk[3], arrival = n.walk[4];
    // The capacity ends a walk that never arrives. The arrival value is a squared distance, so no
    // square root is needed here.
    while (count < n.capacity && qv_V3_LengthSq(Minus(E, x)) > arrival) {
        qvV3 r;
        qv_Rng_RandomUnitV3(n.generatorA, r);
        d = Plus(d, Scaled(r, jitterA));
        qv_Rng_RandomUnitV3(n.generatorB, r);
        d = Plus(d, Scaled(r, jitterB));
        qv_V3_Normalise(d);
        const qvV3 toEnd = Minus(E, x);
        const float distSq = qv_V3_LengthSq(toEnd);
        // The loop condition has just found this squared distance above the arrival value, which
        // is itself a square, so the root is not zero.
        const qvV3 eDir = Scaled(toEnd, 1.0f / std::sqrt(distSq));
        // Homing: w is the smallest cosine allowed between the heading and the direction to the
        // end, and also the weight of the correction. It tightens on the way: with a gain of 0.5
        // it is 0.5 at the start and, at half the distance, 1 - 0.5 * 0.25 = 0.875. The limit is
        // its lower bound.
        const float w = std::max(1 - gain * distSq / (D > 0 ? D : 1), limit);
        if (qv_V3_Dot(d, eDir) < w) {
            d = Plus(Scaled(d, 1 - w), Scaled(eDir, w));
            qv_V3_Normalise(d);
        }
        // A second value of 0 switches off the pull towards the first heading, and so also keeps
        // the division below from zero.
        if (n.keep[1] != 0) {
            const float k = std::max(0.0f, n.keep[0] * (n.keep[1] - std::sqrt(qv_V3_LengthSq(Minus(S, x))) / n.keep[1]));
            d = Plus(d, Scaled(d0, k));
            qv_V3_Normalise(d);
        }
        x = Plus(x, Scaled(d, step));
        n.vertices[size_t(count)] = qvBoltVertex{x.x, x.y, x.z};
        ++count;
    }
    e.currentWidthFactor = qv_RandomFloat(l.boltWidth[0], l.boltWidth[1]); // the walk's generator
    const qvParticleColour& a = e.colourKeys[0][0];
    for (int i = 0; i < count; ++i) {
        // The fraction stays below 1: four vertices give 0, 0.25, 0.5 and 0.75. With X = 1 the
        // back ramp is therefore not read.
        const float f = float(i) / float(count);
        float u, w0, w1, b0, b1;
        if (f < env.X) {
            u = env.X > 0 ? f / env.X : 0;
            w0 = env.frontW[0], w1 = env.frontW[1], b0 = env.frontB[0], b1 = env.frontB[1];
        } else {
            u = env.X < 1 ? (f - env.X) / (1 - env.X) : 0;
            w0 = env.backW[0], w1 = env.backW[1], b0 = env.backB[0], b1 = env.backB[1];
        }
        qvBoltVertex& v = n.vertices[size_t(i)];
        v.width = e.currentWidthFactor * (w0 + (w1 - w0) * u);
        const float b = b0 + (b1 - b0) * u;
        const auto channel = [&](float c) {
            // Brightness above 1 is cut off here and negative values become 0, so a channel cannot
            // spill into its neighbour in the packed colour.
            const float k = std::min(b * c, 1.0f);
            return k > 0 ? uint32_t(k * 255.0f) : 0u;
        };
        v.colour = 0xFF000000u | channel(a.r) << 16 | channel(a.g) << 8 | channel(a.b);
        v.colour2 = v.colour;
    }
    qv_Random_Deactivate(n.generatorA);
    // The generator found on entry has to be active again, or later draws would come out of this
    // node's sequence.
    if (&qv_Random_Active() != &entry) qv_Random_Activate(entry);
    n.count = count;
}

// The ramps for progress p (0 to 1) through the node's current state.
Envelope EnvelopeOf(const DoItAllParticleEmitter& e, const qvBoltNode& n, float p)
{
    const float* v = e.lightning.envelope;
    Envelope env;
    // A branch takes its width and brightness from the parent vertex it leaves, whatever its own
    // state and p. The index is clamped because the parent's count may be 0; its vertex array
    // still has an element then.
    if (n.generation > 1 && n.parent) {
        const qvBoltVertex& pv = n.parent->vertices[size_t(std::clamp(n.branchVertex, 0, std::max(0, n.parent->count - 1)))];
        const float width = e.currentWidthFactor != 0 ? pv.width / e.currentWidthFactor : 0;
        const float red = e.colourKeys[0][0].r;
        // Recovers the brightness from the packed red byte by dividing the colour key out again:
        // byte 127 with a key of 0.5 gives about 0.996. A key without red gives 0.
        const float bright = red != 0 ? float((pv.colour >> 16) & 0xFF) / 255.0f / red : 0;
        env.X = 1;
        env.frontW[0] = width * v[1];
        env.frontW[1] = width * v[2];
        env.frontB[0] = bright;
        env.frontB[1] = v[3];
        return env;
    }
    const auto set = [](float* pair, float a, float b) {
        pair[0] = a;
        pair[1] = b;
    };
    if (n.state == BOLT_GROWING) {
        // The lit part reaches out from the start while the rest stays black. With v[5] = 0.5 and
        // p = 0.25, X is 0.5 and half of the path shows; from p = 0.5 on all of it does.
        env.X = p < v[5] ? (v[5] > 0 ? p / v[5] : 1) : 1;
        set(env.frontW, 1, v[0]);
        set(env.frontB, v[3], v[3]);
        set(env.backW, 1, 1);
        set(env.backB, 0, 0);
    } else if (n.state == BOLT_LIVE) {
        // Brightness v[4] spreads outwards over v[3] until p reaches v[6]; after that v[3] spreads
        // from the start over v[4]. With v[6] = 0.25 and p = 0.125, the first change is halfway
        // along.
        if (p < v[6]) {
            const float q = v[6] > 0 ? p / v[6] : 1;
            env.X = q;
            set(env.frontW, 1, 1);
            set(env.frontB, v[4], v[4]);
            set(env.backW, 1 - (1 - v[0]) * q, v[0]);
            set(env.backB, v[3], v[3]);
        } else {
            const float r = v[6] < 1 ? (p - v[6]) / (1 - v[6]) : 1;
            env.X = r;
            set(env.frontW, 1, 1 - (1 - v[0]) * r);
            set(env.frontB, v[3], v[3]);
            set(env.backW, 1, 1);
            set(env.backB, v[4], v[4]);
        }
    } else {
        // One ramp over the whole path, its brightness falling to 0 as p reaches 1.
        env.X = 1;
        set(env.frontW, 1, v[0]);
        set(env.frontB, v[3] * (1 - p), v[3] * (1 - p));
    }
    return env;
}

} // namespace

uint32_t qv_Bolt_CreationSeed()
{
    // The bits of the clock are mixed with a microsecond count, so nodes made within the same
    // clock reading can still differ. The result is never 0.
    const uint32_t s = Bits(qv_Time_Seconds()) ^ uint32_t(uint64_t(qv_Time_PreciseSeconds() * 1e6));
    return s ? s : 1;
}

qvBoltNode* qv_Bolt_Acquire(DoItAllParticleEmitter& e, int32_t capacity)
{
    // Only a free node of exactly this capacity is reused, because the vertex array is sized once.
    // The node comes back unmarked: until the caller sets the in-use flag, a second call could
    // return it again.
    for (qvBoltNode* n = e.boltList; n; n = n->nextNode)
        if (!(n->nodeFlags & BOLT_IN_USE) && n->capacity == capacity) return n;
    auto* n = new qvBoltNode();
    n->capacity = std::max(0, capacity);
    // One element more than the capacity, so that element 0 exists even at capacity 0.
    n->vertices.resize(size_t(n->capacity) + 1);
    const uint32_t seed = qv_Bolt_CreationSeed();
    qv_Rng_Seed(seed, n->generatorA);
    qv_Rng_Seed(seed ^ 0x9E3779B9u ? seed ^ 0x9E3779B9u : 1, n->generatorB);
    n->nextNode = e.boltList;
    e.boltList = n;
    return n;
}

qvBoltNode* qv_Bolt_Start(DoItAllParticleEmitter& e, int32_t capacity, const qvV3* direction, qvBoltNode* parent,
                          const qvV3* start, const qvV3& end, int32_t branchVertex, int32_t generation, float endTime,
                          const float walk[5], const float keep[2])
{
    qvBoltNode* n = qv_Bolt_Acquire(e, capacity);
    n->nodeFlags = BOLT_IN_USE;
    // The pointer is kept, not the point: the path follows wherever it moves, and it has to stay
    // valid while the node is in use.
    n->start = start;
    if (direction) n->direction = *direction;
    else qv_RandomUnitV3(n->direction);
    n->parent = parent;
    n->branchVertex = branchVertex;
    n->generation = generation;
    std::memcpy(n->walk, walk, sizeof n->walk);
    std::memcpy(n->keep, keep, sizeof n->keep);
    n->end = end;
    const float now = qv_Time_Seconds();
    n->stateStart = now;
    n->firstChild = n->nextSibling = nullptr;
    n->backLink = nullptr;
    n->nextBranch = 0;
    n->endTime = endTime;
    n->state = BOLT_GROWING;
    // An end time of 0 means no expiry, and leaves the duration at 0.
    n->duration = endTime != 0 ? endTime - now : 0;
    n->count = 0;
    // Has to come after the end point is set, since the seeds are made from it.
    qv_Bolt_Reseed(n, e, now, true, true);
    return n;
}

qvBoltNode* qv_Bolt_StartRoot(DoItAllParticleEmitter& e, const qvV3* direction, const qvV3* start)
{
    const qvLightningParams& l = e.lightning;
    // The arrival radius is squared for the walk's comparison: 2 becomes 4. The end passed below
    // stands until the first update chooses one.
    const float walk[5] = {l.rootJitterA, l.rootJitterB, l.rootHoming, l.rootHomingLimit, l.rootArrival * l.rootArrival};
    return qv_Bolt_Start(e, l.rootVertexCount, direction, nullptr, start, qvV3{0, -5, 0}, -1, 1, 0, walk, l.rootKeepDirection);
}

// Gives generator A, B or both a new seed from the end point and the time, and draws when each is
// next due. The same end and time give the same seeds.
void qv_Bolt_Reseed(qvBoltNode* n, DoItAllParticleEmitter& e, float t, bool a, bool b)
{
    const qvLightningParams& l = e.lightning;
    for (int which = 0; which < 2; ++which) {
        if (which == 0 ? !a : !b) continue;
        qvRandomGenerator& g = which == 0 ? n->generatorA : n->generatorB;
        uint32_t seed = Bits(n->end.x) ^ Bits(n->end.y) ^ Bits(n->end.z) ^ Bits(t);
        if (which == 1) seed ^= 0x5BD1E995u; // the two generators walk apart
        qv_Rng_Seed(seed ? seed : 1, g);
        // The interval comes out of the generator being reseeded, so the surrounding random
        // sequence is not advanced.
        qv_Random_Activate(g);
        const float* range = which == 0 ? l.reseedIntervalA : l.reseedIntervalB;
        (which == 0 ? n->nextReseedA : n->nextReseedB) = t + qv_RandomFloat(range[0], range[1]);
        qv_Random_Deactivate(g);
        qv_Rng_Seed(g.seed, g); // every walk starts from the seed
    }
}

// Frees a node and all its descendants for reuse, unlinking it from its parent's child list. The
// vertices stay allocated, and the emitter gets a new fade factor at each node released.
void qv_Bolt_Release(DoItAllParticleEmitter& e, qvBoltNode* n, bool withSiblings)
{
    if (!n) return;
    if (withSiblings) {
        // The later siblings first (iteratively, so a long list does not nest).
        std::vector<qvBoltNode*> later;
        // Collected before anything is released, because a release clears the sibling link.
        for (qvBoltNode* s = n->nextSibling; s; s = s->nextSibling) later.push_back(s);
        for (auto it = later.rbegin(); it != later.rend(); ++it) qv_Bolt_Release(e, *it, false);
    }
    while (n->firstChild) qv_Bolt_Release(e, n->firstChild, false);
    // backLink is the address of the pointer that leads to this node, either the parent's
    // firstChild or the previous sibling's nextSibling. In a list A, B, C, releasing B makes A
    // point to C and C's backLink point into A. This also ends the child loop above, as each
    // released child moves firstChild on.
    if (n->backLink) {
        *n->backLink = n->nextSibling;
        if (n->nextSibling) n->nextSibling->backLink = n->backLink;
    }
    n->backLink = nullptr;
    n->nextSibling = nullptr;
    n->firstChild = nullptr;
    n->parent = nullptr;
    n->nodeFlags &= ~BOLT_IN_USE;
    n->state = BOLT_FREE;
    DrawFadeFactor(e);
}

// Releases the branches whose start vertex the latest walk no longer reached. If the count falls
// from 40 to 25, a branch at vertex 30 goes and one at 24 stays.
void qv_Bolt_PruneBranches(DoItAllParticleEmitter& e, qvBoltNode* n)
{
    for (qvBoltNode* c = n->firstChild; c;) {
        // Read first, since the release clears it.
        qvBoltNode* next = c->nextSibling;
        if (c->branchVertex >= n->count) qv_Bolt_Release(e, c, false);
        c = next;
    }
}

// Runs one step of a node and its branches at progress p and time t. False means the node has been
// released and the caller must drop it.
bool qv_Bolt_Update(DoItAllParticleEmitter& e, qvBoltNode* n, float p, float t)
{
    // 1. The end point.
    const QV::Lump* owner = e.owner;
    // A child lump or an explicit target sets the end of branches as well as of the root. With
    // neither, a branch keeps the end it was started with, plus its jitter.
    if (owner && owner->child && !e.explicitTargetSet) {
        const QV::Lump* c = owner->child;
        if (c->matrix.P.x == owner->matrix.P.x && c->matrix.P.y == owner->matrix.P.y && c->matrix.P.z == owner->matrix.P.z)
            n->end = {0, -5, 0};
        else {
            qvM34 m;
            qv_Lump_GetRelativeMatrix(nullptr, c, m);
            n->end = m.P;
        }
    } else if (e.explicitTargetSet) n->end = e.explicitTarget;
    else if (n->generation == 1) n->end = {0, -5, 0};
    // 2. An expired branch goes.
    if (n->endTime != 0 && t >= n->endTime && n->state != BOLT_FADING) {
        qv_Bolt_Release(e, n, false);
        return false;
    }
    // 3.
    n->nodeFlags |= BOLT_UPDATED;
    const bool fading = n->state == BOLT_FADING;
    // While fading, the seeds stay as they are and the ends are not jittered.
    if (!fading) qv_Bolt_Reseed(n, e, t, t >= n->nextReseedA, t >= n->nextReseedB);
    // 4, 5.
    GeneratePath(e, *n, EnvelopeOf(e, *n, p), n->generation > 1 && !fading);
    // 6.
    qv_Bolt_PruneBranches(e, n);
    // 7. Branching.
    const qvLightningParams& l = e.lightning;
    // nextBranch starts at 0, so a new node can branch at its first update. Nodes of generation 3
    // never branch, whatever maxGenerations allows.
    if (n->count > 0 && !fading && t > n->nextBranch && n->generation < 3 && n->generation < l.maxGenerations) {
        const int g = std::clamp(n->generation, 1, 2) - 1;
        // The record's percentages may be anything a file holds: the product is taken wide.
        const auto along = [&](int percent) { return int(std::clamp<int64_t>(int64_t(n->count) * percent / 100, 0, n->count)); };
        // With 40 vertices, 25 and 100 percent give the bounds 10 and 40; the clamp turns a drawn
        // 40 into the last vertex, 39.
        const int index = std::clamp(qv_RandomInt(along(l.branchStart[0]), along(l.branchStart[1])), 0, n->count - 1);
        const qvBoltVertex& v = n->vertices[size_t(index)];
        qvV3 r;
        qv_RandomUnitV3(r);
        const qvV3 from{v.x, v.y, v.z};
        const qvV3 end = Plus(from, Scaled(r, qv_RandomFloat(kBranchLength[g][0], kBranchLength[g][1])));
        const float walk[5] = {l.branchJitterA, l.branchJitterB, l.branchHoming, l.branchHomingLimit, l.branchArrival * l.branchArrival};
        // The start points straight at the coordinates of the parent's vertex, so the branch moves
        // along when the parent is walked again. This relies on x, y and z being the first
        // members, in that order, and on the parent's vertex array not being resized.
        qvBoltNode* b = qv_Bolt_Start(e, l.branchVertexCount, nullptr, n, reinterpret_cast<const qvV3*>(&v.x), end, index,
                                      n->generation + 1, t + qv_RandomFloat(kBranchLife[g][0], kBranchLife[g][1]), walk,
                                      l.branchKeepDirection);
        // Put in at the head. The old head's backLink has to move to the new node's nextSibling,
        // or releasing it later would overwrite the parent's firstChild.
        b->nextSibling = n->firstChild;
        if (b->nextSibling) b->nextSibling->backLink = &b->nextSibling;
        n->firstChild = b;
        b->backLink = &n->firstChild;
        n->nextBranch = t + qv_RandomFloat(kBranchInterval[g][0], kBranchInterval[g][1]);
    }
    // 8. The children follow.
    for (qvBoltNode* c = n->firstChild; c;) {
        // The update may release the child and clear its link, so the next one is read beforehand.
        qvBoltNode* next = c->nextSibling;
        // Set before the update, which uses the state to decide on expiry, reseeding and jitter.
        // Branches do not go through Advance: they share the parent's p and fade with it.
        c->state = fading ? BOLT_FADING : BOLT_GROWING;
        qv_Bolt_Update(e, c, p, t);
        c = next;
    }
    return true;
}

// Moves a node through its states by time and updates it once. The tests run in sequence, so a
// state of no length passes on to the next within the same call. False means the node is free.
bool qv_Bolt_Advance(DoItAllParticleEmitter& e, qvBoltNode* n, float t)
{
    const float grow = e.lightning.growFraction;
    if (n->state == BOLT_GROWING) {
        // The duration is split by the grow fraction: 2 seconds at 0.25 give 0.5 growing and 1.5
        // live.
        const float length = n->duration * grow;
        const float p = length > 0 ? (t - n->stateStart) / length : 1;
        if (grow == 0 || p >= 1) {
            n->state = BOLT_LIVE;
            n->stateStart = t;
        } else return qv_Bolt_Update(e, n, p, t);
    }
    if (n->state == BOLT_LIVE) {
        const float length = (1 - grow) * n->duration;
        const float p = length > 0 ? (t - n->stateStart) / length : 1;
        if (grow >= 1 || p >= 1) {
            n->state = BOLT_FADING;
            n->stateStart = t;
        } else return qv_Bolt_Update(e, n, p, t);
    }
    if (n->state == BOLT_FADING) {
        const float time = e.lightning.fadeTime;
        const float p = time > 0 ? (t - n->stateStart) / time : 1;
        // The factor shortens the fade, and dividing by it still takes the progress from 0 to 1. A
        // fade time of 0.4 and a factor of 0.5 last 0.2 seconds; after 0.1, p is 0.25 and 0.5 is
        // passed on.
        if (p < e.currentFadeFactor) return qv_Bolt_Update(e, n, e.currentFadeFactor > 0 ? p / e.currentFadeFactor : 1, t);
        qv_Bolt_Release(e, n, false);
        return false;
    }
    // Reached in other states, such as that of a released node, where the flag is clear.
    return n->nodeFlags & BOLT_IN_USE;
}

// Deletes the nodes in use as well as the free ones, so node pointers held elsewhere become
// invalid. A second call finds an empty list.
void qv_Bolt_FreeAll(DoItAllParticleEmitter& e)
{
    for (qvBoltNode* n = e.boltList; n;) {
        qvBoltNode* next = n->nextNode;
        delete n;
        n = next;
    }
    e.boltList = nullptr;
}

// Counts the whole pool, free nodes included.
int qv_Bolt_ListLength(const DoItAllParticleEmitter& e)
{
    int n = 0;
    for (const qvBoltNode* b = e.boltList; b; b = b->nextNode) ++n;
    return n;
}

// ---- tubes ------------------------------------------------------------------------------------

int qv_DrawTube(int sides, const qvBoltVertex* points, int count, float radius, QV::Material* material,
                float textureOffset, float startAngle, float twist)
{
    if (!points || count < 2) return 0;
    // Points past the 512th are not drawn.
    count = std::min(count, 512);
    if (sides == -1) sides = 8;
    else if (sides == 0) sides = 3;
    if (sides < 1) return 0;
    const bool ribbon = sides == 1;
    // Frames along the tube: direction, two axes across it, the length so far.
    std::vector<qvV3> across1(static_cast<size_t>(count)), across2(static_cast<size_t>(count));
    std::vector<float> along(static_cast<size_t>(count), 0.0f);
    float total = 0;
    for (int i = 0; i < count; ++i) {
        const qvV3 p{points[i].x, points[i].y, points[i].z};
        qvV3 in{0, 0, 0}, out{0, 0, 0};
        if (i > 0) {
            in = Minus(p, qvV3{points[i - 1].x, points[i - 1].y, points[i - 1].z});
            total += std::sqrt(qv_V3_LengthSq(in));
            qv_V3_Normalise(in);
        }
        along[size_t(i)] = total;
        if (i + 1 < count) {
            out = Minus(qvV3{points[i + 1].x, points[i + 1].y, points[i + 1].z}, p);
            qv_V3_Normalise(out);
        }
        // The sum of the two unit directions bisects the bend; an end point has only one of them.
        // Where the path turns straight back they cancel, and the x axis stands in.
        qvV3 d = Plus(in, out);
        if (qv_V3_LengthSq(d) < 1.0f / 70368744177664.0f) d = {1, 0, 0}; // (2^-23)^2
        qv_V3_Normalise(d);
        // The helper axis must not be parallel to the direction, or the cross product would
        // vanish: y for directions mostly along x, otherwise x.
        const qvV3 up = std::fabs(d.x) > 0.707f ? qvV3{0, 1, 0} : qvV3{1, 0, 0};
        qvV3 a, b;
        qv_V3_Cross(d, up, a);
        qv_V3_Normalise(a);
        // Needs no normalising, as d and a are perpendicular unit vectors.
        qv_V3_Cross(d, a, b);
        across1[size_t(i)] = a;
        across2[size_t(i)] = b;
    }
    const float invTotal = total > 0 ? 1.0f / total : 0;
    int strips = 0;
    for (int side = 0; side < sides; ++side) {
        // Each side is a strip of its own with two vertices a point. Without a device or a buffer,
        // the count of strips drawn so far is returned.
        qvDynamicVB* vb = qv_Gfx_Device() ? qv_DynamicVB_Alloc(0x2804, count * 2) : nullptr;
        if (!vb) return strips;
        auto* out = reinterpret_cast<float*>(vb->write);
        for (int i = 0; i < count; ++i) {
            const qvBoltVertex& v = points[i];
            // A radius of exactly -1 takes each point's own width as the radius, so a ribbon is
            // twice that wide.
            const float r = radius == -1 ? v.width : radius;
            // Twist is in degrees per unit of length: start 10, twist 2 and 5 units along give 20
            // degrees.
            const float turn = startAngle + twist * along[size_t(i)];
            for (int edge = 0; edge < 2; ++edge) {
                // A ribbon's edges lie opposite each other. On a tube, neighbouring sides share an
                // edge angle: of four sides, side 0 spans 0 to 90 and side 1 spans 90 to 180,
                // before the turn.
                const float angle = ribbon ? turn + 180.0f * float(edge) : turn + float(side + edge) * 360.0f / float(sides);
                const float rad = angle * 0.017453292519943295f;
                const float c = std::cos(rad) * r, s = std::sin(rad) * r;
                const qvV3& a = across1[size_t(i)];
                const qvV3& b = across2[size_t(i)];
                const uint32_t colour = edge ? v.colour2 : v.colour;
                float packed;
                // Copies the colour's bits unchanged into the float stream; a conversion would
                // alter them.
                std::memcpy(&packed, &colour, 4);
                *out++ = v.x + a.x * c + b.x * s;
                *out++ = v.y + a.y * c + b.y * s;
                *out++ = v.z + a.z * c + b.z * s;
                *out++ = packed;
                *out++ = textureOffset + along[size_t(i)] * invTotal;
                *out++ = float(edge);
            }
        }
        qv_DynamicVB_Unlock(vb);
        // A strip has two triangles fewer than vertices: 10 points give 20 vertices and 18
        // triangles.
        qvDynamicPassDraw strip{vb, uint32_t(QV::PT_TRIANGLESTRIP), uint32_t(count * 2 - 2)};
        if (material) {
            qvModelGroup group;
            group.vertexFormat = 0x2804;
            qvDrawContext context;
            context.draw = qv_DynamicPassDraw;
            context.drawData = &strip;
            qv_Material_DrawPasses(material, group, context);
        } else qv_DynamicVB_Draw(vb, QV::PT_TRIANGLESTRIP, 0, strip.primitives, -1);
        ++strips;
    }
    return strips;
}
