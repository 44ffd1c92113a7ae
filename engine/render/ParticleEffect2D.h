// The menus' 2-D particle effects: definitions (emitters with their key-frame stages), running
// effects with one instance per emitter, the simulation of each instance's ring of particles
// (emission at a rate, stages crossed in time, death at the last stage) and the drawing of the
// particles as a sprite batch of the 2-D queue, with the emission area as debug lines. The menu
// layer's particle manager edits the definitions; the menu part that shows an effect updates and
// draws it. Random numbers come from the engine's shared generator. Main thread only.
#pragma once

#include "engine/render/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvParticleStage {
    float duration = 1.0f;
    float invDuration = 1.0f; // refreshed by every update
    float size[2] = {10.0f, 1.0f};
    float acceleration[2] = {};
    float colour[3] = {1.0f, 1.0f, 1.0f}; // 0 to 1
    float alpha = 0.0f;                   // 0 to 1
    float rotationSpeed = 0.0f;           // degrees a second
    std::string name;
};

struct qvParticleEmitterDef {
    qvImage* image = nullptr; // one reference held
    std::vector<qvParticleStage> stages = std::vector<qvParticleStage>(2);
    int blendMode = 0;
    float size[2] = {}; // the emission ellipse
    float position[2] = {};
    float stretch = 1.0f;
    float emissionRate = 1.0f; // particles a second
    float particleSizeFactor = 1.0f;
    float particleSizeVariation = 0.0f;
    float emissionAngle = 0.0f; // degrees, stored negated
    float emissionAngleSpread = 0.0f;
    float emissionSpeed = 100.0f;
    float emissionSpeedSpread = 0.0f;
    float particleRotation = 0.0f;
    float particleRotationSpread = 360.0f;
    float rotationSpeedFactor = 0.0f;
    float rotationSpeedSpread = 0.0f;
    int maxParticles = 500;
    bool globalSpace = false;
    uint16_t frameCount = 0; // frames side by side across the image; 0: the whole image
    bool emissionBlocked = false;
    bool debug = false;
    uint32_t debugColour = 0xFFFFFFFF;
    std::string name = "<untitled>";
};

struct qvParticleEffectDef {
    std::vector<std::unique_ptr<qvParticleEmitterDef>> emitters;
    bool debug = false;
    bool stopped = false; // the manager's start_effect and stop_effect
    float stretch = 1.0f;
    std::string name;
};

struct qvParticle {
    float t = 0.0f;
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float sizeX = 1.0f, sizeY = 1.0f;
    float rotation = 0.0f;
    float rotationSpeed = 0.0f;
    uint16_t frame = 0;
};

struct qvParticleEmitter {
    qvParticleEmitterDef* def = nullptr; // its stages cache their reciprocal durations
    struct Slot {
        qvParticleStage* stage = nullptr;
        int count = 0;
    };
    std::vector<Slot> slots;
    std::vector<qvParticle> ring;
    int live = 0;
    int start = 0;
    float transform[6] = {1, 0, 0, 1, 0, 0}; // rows (a b) (c d) (tx ty)
    bool emitting = true;
    bool frozen = false;
    float emissionTime = 0.0f;
    uint16_t lastFrame = 0;
};

struct qvParticleEffect {
    qvParticleEffectDef* def = nullptr;
    std::vector<std::unique_ptr<qvParticleEmitter>> emitters;
    bool emittingDefault = true;
    bool frozenDefault = false;
};

// ---- definitions ----------------------------------------------------------------------------------
qvParticleEmitterDef* qv_ParticleEffectDef_AddEmitter(qvParticleEffectDef& def, const char* name);
qvParticleEmitterDef* qv_ParticleEffectDef_GetEmitter(qvParticleEffectDef& def, int index);
void qv_ParticleEffectDef_RemoveEmitter(qvParticleEffectDef& def, int index);
void qv_ParticleEmitterDef_AddStage(qvParticleEmitterDef& emitter);
void qv_ParticleEmitterDef_RemoveStage(qvParticleEmitterDef& emitter);
void qv_ParticleEmitterDef_SetImage(qvParticleEmitterDef& emitter, qvImage* image);
void qv_ParticleEffectDef_Destroy(qvParticleEffectDef& def);

// ---- running effects ------------------------------------------------------------------------------
void qv_ParticleEffect_Update(qvParticleEffect& effect, float seconds);
void qv_ParticleEmitter_Update(qvParticleEmitter& emitter, float dt);
void qv_ParticleEmitter_Emit(qvParticleEmitter& emitter, float dt);
void qv_ParticleEmitter_Spawn(qvParticleEmitter& emitter, qvParticle& particle);
void qv_ParticleEmitter_AdvanceParticle(qvParticleEmitter& emitter, qvParticle& particle, int stage, float dt);
// The size (width, height), colour 0xAARRGGBB, of a particle in a stage at an instance alpha.
void qv_ParticleEmitter_Evaluate(const qvParticleEmitter& emitter, const qvParticle& particle, int stage, int alpha, float& width, float& height, uint32_t& colour);
// The global switch of particle drawing (on at start).
void qv_ParticleEffect_SetDrawing(bool on);
// placement: a 2x3 transform (null: identity).
void qv_ParticleEffect_RenderAll(qvParticleEffect& effect, const float* placement);
void qv_ParticleEffect_Render(qvParticleEmitter& emitter, const float* placement, int alpha);
void qv_ParticleEffectDef_Clear(qvParticleEffect& effect);
