// Generated pixel shaders: the HLSL text of one material pass's pixel program from its key (the
// pass's coordinate sources, requirement words and combiner, the draw's light layout and the
// render pass flags), compiled once under its name (the key's FNV-1 hash continued over the
// requirement words and the shadow form) through the pixel-shader map. The
// text folds up to four textures with the combiner's operations, then applies the alpha test,
// vertex specular, alpha fog and fog, and writes one colour or three G-buffer targets. The
// constant registers are assigned in a fixed slot order (qv_PixelShader_AssignConstants), which
// the pass code uses to upload them. Per-pixel lighting lights the result with up to four lights of
// the draw, their shadow maps and gobos.
#pragma once

#include "engine/render/ShaderKeys.h"
#include "engine/render/VertexShaderTable.h"

#include <cstdint>
#include <string>

// Constant slots in the order registers are assigned (the pass code's register table).
enum qvPixelConstantSlot : int {
    QV_PCS_VIEWPORT = 0,
    QV_PCS_LIGHTS = 1,
    QV_PCS_MODEL_TO_WORLD = 2,
    QV_PCS_EYE_POS = 3,
    QV_PCS_FOG_COLOUR = 4,
    QV_PCS_FOG_VALUES = 5,
    QV_PCS_OBJECT_COLOUR = 6,
    QV_PCS_AMBIENT = 7,
    QV_PCS_TIME = 8,
    QV_PCS_NAMED = 9,
    QV_PCS_SOFT_CLIP = 10,
    QV_PCS_EMISSIVE = 11,
    QV_PCS_SPECULAR = 12,
    QV_PCS_LAYER_ALPHA = 13,
    QV_PCS_COUNT = 14,
};

struct qvPixelConstants {
    int reg[QV_PCS_COUNT];  // first register, -1 when absent
    int size[QV_PCS_COUNT]; // registers taken
    int lightRegister[4];   // each light's structure
    int total = 0;
};

// The shadow settings of the device that choose the shadow-map sampling form.
struct qvShadowSettings {
    bool hardware = false;
    bool fetch4 = false;
    bool noEpsilon = false;
};

struct qvPixelShaderInput {
    qvTexCoordSources sources;
    qvShaderRequirements requirements;
    const uint8_t* layout = nullptr; // 28 key bytes
    qvPassCombiner combiner;
    uint8_t passFlags = 0;
};

// The device's shadow sampling form (the shadow-map code sets it from the device's abilities).
void qv_PixelShader_SetShadowSettings(const qvShadowSettings& settings);
const qvShadowSettings& qv_PixelShader_ShadowSettings();

qvPixelConstants qv_PixelShader_AssignConstants(const qvShaderRequirements& requirements, const uint8_t* layout);
// The text of the key; false (one log line naming the key) for a key that is not generated.
bool qv_PixelShader_GenerateText(const qvPixelShaderInput& input, std::string& out);
// The same text without ps_main: the header and support functions that hand-written pass code
// follows.
bool qv_PixelShader_HeaderText(const qvPixelShaderInput& input, std::string& out);
// The name a generated shader is kept under in the pixel-shader map and the cache folder: the
// key's hash continued over what else its text depends on, the requirement words (a pass lit per
// vertex and one lit per pixel may share a combiner and a light layout) and the shadow sampling
// form.
uint64_t qv_PixelShader_Name(const qvPixelShaderKey& key, const qvShaderRequirements& requirements);
// The shader of the input from the pixel-shader map, generated and compiled on a miss; none when
// refused or when the text does not compile.
QV::GfxShader* qv_PixelShader_Generate(const qvPixelShaderInput& input);
