// QV::Foliage, the lump object of swaying plants: it wraps a model and, for its full draw, hands
// the vertex shader one constant (c4) from which the foliage shader bends the vertices: the wind
// direction in the lump's space and a phase that runs with the engine's clock, or the global
// sway value and the clock. Its depth draws go to the model unchanged. The scene record is
// "GRAS": the model's name, the sway phase and speed, and the flags (a stored 0 reads as wind
// sway).
#pragma once

#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>

enum : uint16_t {
    QV_FOLIAGE_WIND = 0x1,        // sways along the global wind
    QV_FOLIAGE_GLOBAL_SWAY = 0x2, // sways by the global sway value
};

constexpr int QV_FOLIAGE_SWAY_REGISTER = 4;

namespace QV {

class Foliage : public LumpObject {
public:
    ~Foliage() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    Model* GetModel() override { return model; }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    // a: the qvModelDrawView, b: the qvCaptureItem (its lump is the foliage's).
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void PassDrawA(uintptr_t view, uintptr_t item) override;
    void PassDrawB(uintptr_t view, uintptr_t item) override;
    int Classify(const CullVolume* volume, Lump* lump, uint32_t* result) override;

    // The sway constant for the lump at engine time seconds; false (c4 not set) without either flag.
    bool SwayConstant(const Lump* lump, float seconds, float out[4]) const;
    // Writes c4 for the lump at the engine's time.
    void SetSwayConstant(const Lump* lump) const;

    Model* model = nullptr; // one reference
    float swaySpeed = 0;
    float swayPhase = 0;
    uint16_t flags = QV_FOLIAGE_WIND;
};

} // namespace QV

// A foliage object over model (one reference taken); null without a model.
QV::Foliage* qv_Foliage_Create(QV::Model* model, float swaySpeed, float swayPhase, uint16_t flags);
// The "GRAS" reader (installed in the lump objects' tag table): the model by name as the 'MODL'
// reader finds it; no object without a model or for a record cut short (the stream is then past
// the record or failed).
QV::LumpObject* qv_Foliage_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t tag, uint32_t version);

// The renderer's global wind direction (world space) and sway value; (1, 0, 0) and 0 at start.
void qv_Foliage_SetWind(const qvV3& direction);
qvV3 qv_Foliage_Wind();
void qv_Foliage_SetGlobalSway(float value);
float qv_Foliage_GlobalSway();
// The engine time the sway runs on: the game clock's milliseconds x 0.001 (it advances by the
// fixed step in fixed-step mode).
float qv_Foliage_Time();
