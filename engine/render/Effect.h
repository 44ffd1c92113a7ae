// Effects and effect materials. An effect file is XML of our own: the HLSL source of its shaders,
// its parameters (type, shape, the constant registers or sampler they are bound to, an optional
// semantic, and whether the value comes from the shared-parameter block), and its techniques
// with annotations and passes (vertex and pixel entry, render states). Creating an effect
// compiles every pass, so a created effect is a valid one. An effect material names an effect
// file and carries user parameter values as text; binding picks the "PC_DX9" technique (and
// "PC_DX9_DEPTH" when present), loading parses the changed values and records them in a
// parameter block that Begin applies. Drawing needs the shared-parameter block (EffectPool.h).
// Everything here runs under the render lock, on the thread that draws.
#pragma once

#include "engine/render/EffectPool.h"
#include "engine/render/GfxDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvImage;

namespace QV {

// The effect's description of one parameter.
struct qvEffectParamDesc {
    qvEffectParamType type = QV_EPT_FLOAT;
    uint32_t rows = 1, columns = 1, elements = 0;
    uint32_t bytes = 4;
    uint32_t Values() const { return rows * columns * (elements ? elements : 1); }
};

struct qvEffectParameter {
    std::string name;
    std::string semantic;
    qvEffectParamDesc desc;
    bool shared = false;       // read from the shared-parameter block at each pass
    int vertexRegister = -1;   // first vertex constant register, or none
    int pixelRegister = -1;    // first pixel constant register, or none
    int sampler = -1;          // sampler of a texture parameter, or none
    std::vector<float> values; // Values() floats
    GfxTexture* texture = nullptr;
};

struct qvEffectPass {
    std::string name;
    GfxShaderPtr vertexShader, pixelShader;
    std::vector<std::pair<uint32_t, uint32_t>> states; // render state, value
};

struct qvEffectTechnique {
    std::string name;
    std::vector<std::pair<std::string, std::string>> annotations;
    std::vector<qvEffectPass> passes;
    const std::string* Annotation(const char* name) const;
};

class Effect {
public:
    // Reads and compiles an effect file's text; none with the reason in error.
    static std::unique_ptr<Effect> Create(const char* text, size_t length, const char* sourceName, std::string& error);

    int FindTechnique(const char* name) const; // -1 for none
    int FindParameter(const char* name) const;
    qvEffectParameter* Parameter(int handle);
    const qvEffectTechnique* Technique(int handle) const;
    bool SetTechnique(int handle);
    int CurrentTechnique() const { return m_technique; }

    bool SetValue(int parameter, const float* values, uint32_t count);
    bool SetTexture(int parameter, GfxTexture* texture);

    // A parameter block records the sets between Begin and End; applying replays them.
    void BeginParameterBlock();
    int EndParameterBlock(); // the block's handle
    bool ApplyParameterBlock(int block);
    void DeleteParameterBlock(int block);

    // Begin gives the current technique's pass count; a pass binds its shaders, states,
    // constants and textures.
    bool Begin(uint32_t* passes);
    bool BeginPass(uint32_t pass);
    bool EndPass();
    bool End();

    // A lost and reset device need nothing of an OpenGL effect: both are counted only.
    void OnLostDevice() { ++lostCalls; }
    void OnResetDevice() { ++resetCalls; }
    int lostCalls = 0, resetCalls = 0;

    std::string source; // the HLSL text
    std::vector<qvEffectParameter> parameters;
    std::vector<qvEffectTechnique> techniques;

private:
    struct BlockEntry {
        int parameter;
        std::vector<float> values;
        GfxTexture* texture;
        bool isTexture;
    };
    void Upload(const qvEffectParameter& p);
    int m_technique = 0;
    bool m_begun = false;
    int m_pass = -1;
    bool m_recording = false;
    std::vector<BlockEntry> m_recorded;
    std::vector<std::vector<BlockEntry>> m_blocks; // slot handle - 1; an empty slot is deleted
};

} // namespace QV

// The standard parameter names an effect material may declare, in bit order.
constexpr int QV_EFFECT_STANDARD_PARAMETERS = 32;
const char* qv_Effect_StandardParameterName(int bit);

struct qvEffectUserParameter {
    qvEffectUserParameter() = default;
    qvEffectUserParameter(const qvEffectUserParameter& other);
    qvEffectUserParameter& operator=(const qvEffectUserParameter& other);
    ~qvEffectUserParameter();

    std::string name;
    std::string value;
    bool changed = true;
    int handle = -1;
    QV::qvEffectParamDesc desc;
    std::vector<float> buffer;
    qvImage* image = nullptr; // one reference
};

struct qvEffectMaterial {
    qvEffectMaterial() = default;
    qvEffectMaterial(const qvEffectMaterial&) = delete;
    qvEffectMaterial& operator=(const qvEffectMaterial&) = delete;

    std::string fileName;
    std::unique_ptr<QV::Effect> effect;
    int technique = -1, depthTechnique = -1;
    int block = 0; // 0: none
    bool valid = false;
    bool needsTangentFrame = false;
    uint32_t standardParameters = 0; // bit i: the effect declares standard name i
    std::vector<qvEffectUserParameter> parameters;
};

// Reads the file through the file layer and creates its effect; none when it cannot be read or
// does not compile (the reason is logged with the file name).
std::unique_ptr<QV::Effect> qv_Effect_Create(const char* fileName);
bool qv_Effect_Bind(qvEffectMaterial* material);
bool qv_Effect_LoadParameters(qvEffectMaterial* material);
void qv_Effect_BuildParameterBlock(qvEffectMaterial* material);
bool qv_EffectMaterial_Begin(qvEffectMaterial* material, uint32_t* passes);
bool qv_EffectMaterial_BeginPass(qvEffectMaterial* material, uint32_t pass);
bool qv_EffectMaterial_EndPass(qvEffectMaterial* material);
bool qv_EffectMaterial_End(qvEffectMaterial* material);
void qv_Effect_Release(qvEffectMaterial* material);
