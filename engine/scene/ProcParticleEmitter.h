// QV::ProcParticleEmitter, the lump object of particle effects a shader makes from time values
// alone: a fixed pool of 32, each on a lump of its own named "PPEMIT", made with the display's
// first open together with the two shared random vertex streams. Every frame (and every replay
// step) advances the emitters in use; one whose time leaves [0, duration] stops and its lump
// leaves the scene. Main thread only.
#pragma once

#include "engine/scene/LumpObject.h"

#include <cstdint>

struct qvDepthRange;

namespace QV {

class ProcParticleEmitter : public LumpObject {
public:
    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override; // 'PROC' only
    void Attach(Lump* lump) override { owner = lump; }
    void Detach(Lump*) override { owner = nullptr; }
    // Files the emitter's lump in the renderer's depth buckets at its world depth.
    void FileInDepthBuckets(const qvDepthRange& range, Lump* lump);

    float frame = 0;    // 60 x time
    float progress = 0; // time / duration
    float elapsed = 0;  // a copy of time
    bool inUse = false;
    int state = 0; // 3: not advanced; 1: the three values are written each update
    Lump* owner = nullptr;
    float duration = 0;
    float time = 0;
};

} // namespace QV

constexpr int QV_PROC_EMITTER_POOL = 32;

void qv_ProcParticleEmitter_CreatePool();
bool qv_ProcParticleEmitter_PoolExists();
QV::ProcParticleEmitter* qv_ProcParticleEmitter_Get(int index);
QV::Lump* qv_ProcParticleEmitter_Lump(int index);
void qv_ProcParticleEmitter_UpdateAll(float dt);
void qv_ProcParticleEmitter_ReleaseAll();
