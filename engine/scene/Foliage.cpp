/*
 * Feeds the vertex shader a sway constant for each drawn lump and otherwise passes the lump
 * object's calls on to the wrapped model. Wind direction and global sway are shared by all foliage
 * through globals, while speed, phase and flags belong to each object. Draw sets the constant
 * before the model draws, since the shader reads it during that draw.
 */
#include "engine/scene/Foliage.h"

#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <cstring>
#include <new>

namespace {

qvV3 g_wind{1, 0, 0};
float g_globalSway = 0;

} // namespace

void qv_Foliage_SetWind(const qvV3& direction) { g_wind = direction; }
qvV3 qv_Foliage_Wind() { return g_wind; }
void qv_Foliage_SetGlobalSway(float value) { g_globalSway = value; }
float qv_Foliage_GlobalSway() { return g_globalSway; }
float qv_Foliage_Time() { return float(qv_Time_Milliseconds()) * 0.001f; }

namespace QV {

Foliage::~Foliage()
{
    if (model) model->Release();
    model = nullptr;
}

int Foliage::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("GRAS"));
    // An object without a model writes an empty name, so the record keeps its layout.
    writer.WriteName(model && model->name ? model->name : "");
    // Phase goes before speed, the order in which qv_Foliage_Read takes them.
    writer.WriteFloat(swayPhase);
    writer.WriteFloat(swaySpeed);
    writer.WriteU32(flags);
    return 0;
}

uint32_t Foliage::Capture(Lump* lump, uint32_t classification, void* capture)
{
    return model ? model->Capture(lump, classification, capture) : 0;
}

bool Foliage::SwayConstant(const Lump* lump, float t, float out[4]) const
{
    // Wind is tested first, so it wins when both flags are set.
    if (flags & QV_FOLIAGE_WIND) {
        qvM34 inverse;
        // The inverse brings the world's wind into the lump's space, so plants turned differently
        // still bend the same way in the world. Without a lump the wind is used as it is.
        qv_M34_Invert(lump ? lump->worldMatrix : qv_M34_Identity(), inverse);
        qvV3 local;
        qv_V3_MulRowM33(inverse, g_wind, local);
        out[0] = local.x;
        out[1] = local.y;
        out[2] = local.z;
        // Speed 2 and phase 0.5 at 3 seconds give 6.5. Different phases keep plants of equal speed
        // out of step.
        out[3] = swaySpeed * t + swayPhase;
        return true;
    }
    if (flags & QV_FOLIAGE_GLOBAL_SWAY) {
        out[0] = g_globalSway;
        out[1] = 0;
        out[2] = 0;
        // The bare clock: the object's own speed and phase play no part in global sway.
        out[3] = t;
        return true;
    }
    return false;
}

void Foliage::SetSwayConstant(const Lump* lump) const
{
    float c[4];
    if (SwayConstant(lump, qv_Foliage_Time(), c)) qv_SetVertexShaderConstants(QV_FOLIAGE_SWAY_REGISTER, c, 1);
}

void Foliage::Draw(uintptr_t view, uintptr_t item, uintptr_t word)
{
    // The item is needed for its lump, so a draw without one is dropped.
    if (!model || !item) return;
    SetSwayConstant(reinterpret_cast<const qvCaptureItem*>(item)->lump);
    model->Draw(view, item, word);
}

void Foliage::PassDrawA(uintptr_t view, uintptr_t item)
{
    if (model) model->PassDrawA(view, item);
}

void Foliage::PassDrawB(uintptr_t view, uintptr_t item)
{
    if (model) model->PassDrawB(view, item);
}

int Foliage::Classify(const CullVolume* volume, Lump* lump, uint32_t* result)
{
    return model ? model->Classify(volume, lump, result) : 4;
}

} // namespace QV

QV::Foliage* qv_Foliage_Create(QV::Model* model, float swaySpeed, float swayPhase, uint16_t flags)
{
    if (!model) return nullptr;
    QV::Foliage* f = nullptr;
    try {
        f = new QV::Foliage();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The reference is taken only after the allocation has succeeded, so a failure leaves the
    // model's count as it was.
    model->AddRef();
    f->model = model;
    f->swaySpeed = swaySpeed;
    f->swayPhase = swayPhase;
    f->flags = flags ? flags : uint16_t(QV_FOLIAGE_WIND);
    return f;
}

QV::LumpObject* qv_Foliage_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t, uint32_t)
{
    // The name goes by a length word whatever the scene's version.
    QV::Model* model = qv_Model_ReadLumpRecord(folder, lump, stream, 0x400);
    // All three values are read before the model is checked, so a missing model still leaves the
    // stream past the record.
    const float phase = stream.ReadFloat();
    const float speed = stream.ReadFloat();
    const uint32_t flags = stream.ReadU32();
    if (!model) return nullptr;
    if (stream.failed) {
        model->Release();
        qv_SetLastError(30);
        return nullptr;
    }
    // Only the low 16 bits of the flags are kept: a stored 0x10000 becomes 0, which then turns
    // into wind sway.
    QV::Foliage* f = qv_Foliage_Create(model, speed, phase, uint16_t(flags));
    model->Release(); // the reader's reference; the foliage holds its own
    return f;
}
