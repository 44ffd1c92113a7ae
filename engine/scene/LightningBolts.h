// Lightning bolts of the all-in-one emitter: each particle of a lightning emitter carries a root
// bolt, a jagged path walked from the particle towards the emitter's target that grows, lives
// and fades, branches into shorter bolts (up to three generations) and is drawn as a tube or a
// flat ribbon along its vertices. Each bolt walks with two private generators that are rewound
// to their seeds before every walk, so a bolt keeps its exact shape between reseeds. An emitter
// keeps every node it made on its own list, recycles free ones and frees them all when it goes.
// Main thread only.
#pragma once

#include "engine/maths/Random.h"
#include "engine/maths/Vector.h"

#include <cstdint>
#include <vector>

namespace QV {
class DoItAllParticleEmitter;
class Material;
} // namespace QV

struct qvBoltVertex {
    float x = 0, y = 0, z = 0;
    uint32_t colour = 0, colour2 = 0;
    float spare = 0;
    float width = 0;
};

enum : int32_t { BOLT_FREE = 0,
                 BOLT_GROWING = 1,
                 BOLT_LIVE = 2,
                 BOLT_FADING = 3 };
enum : uint32_t { BOLT_IN_USE = 0x1,
                  BOLT_UPDATED = 0x4 };

struct qvBoltNode {
    qvBoltNode* parent = nullptr;
    int32_t state = BOLT_FREE;
    float endTime = 0;
    float stateStart = 0;
    float duration = 0;
    uint32_t nodeFlags = 0;
    qvV3 end = {};
    const qvV3* start = nullptr;
    qvV3 direction = {};
    int32_t capacity = 0;
    int32_t count = 0;
    std::vector<qvBoltVertex> vertices;
    qvRandomGenerator generatorA, generatorB;
    float nextReseedA = 0, nextReseedB = 0;
    float nextBranch = 0;
    int32_t branchVertex = -1;
    int32_t generation = 1;
    float walk[5] = {}; // jitter A, jitter B, homing gain, homing limit, arrival distance squared
    float keep[2] = {};
    qvBoltNode* firstChild = nullptr;
    qvBoltNode* nextSibling = nullptr;
    qvBoltNode** backLink = nullptr;
    qvBoltNode* nextNode = nullptr; // the emitter's list
};

// The seeds of new bolts' generators come from the engine clock: the game time's bits and the
// precise counter's. A test installs a scripted time source to fix them.
uint32_t qv_Bolt_CreationSeed();

qvBoltNode* qv_Bolt_Acquire(QV::DoItAllParticleEmitter& emitter, int32_t capacity);
qvBoltNode* qv_Bolt_Start(QV::DoItAllParticleEmitter& emitter, int32_t capacity, const qvV3* direction,
                          qvBoltNode* parent, const qvV3* start, const qvV3& end, int32_t branchVertex,
                          int32_t generation, float endTime, const float walk[5], const float keep[2]);
qvBoltNode* qv_Bolt_StartRoot(QV::DoItAllParticleEmitter& emitter, const qvV3* direction, const qvV3* start);
// Advances a particle's root bolt through its states at game time t; false once it is released.
bool qv_Bolt_Advance(QV::DoItAllParticleEmitter& emitter, qvBoltNode* node, float t);
// One update of a node at fraction p of its state; false when the node was released.
bool qv_Bolt_Update(QV::DoItAllParticleEmitter& emitter, qvBoltNode* node, float p, float t);
void qv_Bolt_Release(QV::DoItAllParticleEmitter& emitter, qvBoltNode* node, bool withSiblings);
void qv_Bolt_PruneBranches(QV::DoItAllParticleEmitter& emitter, qvBoltNode* node);
void qv_Bolt_Reseed(qvBoltNode* node, QV::DoItAllParticleEmitter& emitter, float t, bool a, bool b);
// Frees every node of the emitter's list.
void qv_Bolt_FreeAll(QV::DoItAllParticleEmitter& emitter);
int qv_Bolt_ListLength(const QV::DoItAllParticleEmitter& emitter);

// Draws a tube of sides sides (-1: 8, 0: 3, 1: a flat ribbon) along the points (at most 512; none
// below 2), of the radius or, for -1, each point's width; one triangle strip a side. Returns the
// strips drawn.
int qv_DrawTube(int sides, const qvBoltVertex* points, int count, float radius, QV::Material* material,
                float textureOffset, float startAngle, float twist);
