// Material pass programs and drawing: before a mesh group is drawn, each pass of its material is
// applied. A pass keeps one program record per (render pass flags, draw mode, light layout) it
// was drawn with: the vertex and pixel shaders made for that state and the constant registers
// they read. Applying a pass selects or builds its program, binds its textures and samplers,
// writes its texture matrices, animation and per-draw constants, then its output and
// depth-stencil state, everything through the state cache. Also the Material2 rebuild and the
// text of Material2 pixel shaders. Under the render lock, on the drawing thread.
#pragma once

#include "engine/render/Material.h"
#include "engine/render/PixelShaderGen.h"

#include <cstdint>
#include <string>

// How the draw is made (the scene code fills it): two switches and a count that give the draw-mode
// code of the requirement words, the light layout of the draw and its lights, in the layout's
// order, as the installed light writer reads them.
struct qvDrawMode {
    bool first = false;
    bool second = false;
    uint32_t count = 0;
    const qvLightLayout* lights = nullptr;
    const void* lightList = nullptr;
    int Code() const { return first ? 1 : second ? 2
                                      : count    ? 3
                                                 : 4; }
};

// What the frame gives every pass's constants (the viewport and scene code set it).
struct qvMaterialDrawState {
    float ambient[4] = {0, 0, 0, 1};
    float viewport[8] = {};      // width, height, near, far, then their reciprocals
    float modelToWorld[12] = {}; // three rows
    float eyePosition[4] = {};
    float objectColour[4] = {1, 1, 1, 1};
    float fogColour[4] = {};
    float fogValues[4] = {};
};
qvMaterialDrawState& qv_Material_DrawState();

// The lights' own code (installed by the scene code): writes the light structures of the draw's
// lights from the first pixel constant register given, in the layout's order, and binds their
// shadow maps and projected images from the first sampler given. A program that reads lights and
// is drawn with a light list calls it after its other extra samplers are bound.
using qvPassLightWriter = void (*)(const void* lightList, int firstSampler, int firstRegister);
void qv_MaterialPass_SetLightWriter(qvPassLightWriter writer);
// The samplers a light layout's shadow maps and projected images take (a split-map light four).
int qv_LightLayout_SamplerCount(const uint8_t* layout);

// The closure of the requirement words: the bits that others imply.
void qv_ShaderRequirements_Resolve(qvShaderRequirements& requirements, const qvDrawMode& mode, const uint8_t* layout);
// The further bits of an emulation pass, from its lighting, fogs and combiner; runs the closure.
void qv_Emulation_ResolveRequirements(qvShaderRequirements& requirements, const qvDrawMode& mode, const uint8_t* layout, const qvPassCombiner& combiner);
// 14 (register, size) pairs in the pixel constant slot order, the 28 light layout bytes and the
// two requirement words.
void qv_RegisterTable_Assign(int32_t table[38], const qvShaderRequirements& requirements, const uint8_t* layout);

// With the prewarm switch on (off at start), a pass that builds a program also builds those of the
// six preset light layouts.
constexpr int QV_PREWARM_KEYS = 6;
void qv_MaterialPass_SetPrewarm(bool on);
const qvLightLayout& qv_MaterialPass_PrewarmLayout(int index);

QV::qvProgramRecord* qv_MaterialPass_BuildProgram(int pass, const uint32_t key[7], const qvDrawMode& mode, QV::Material* material, qvVertexFormat format);
QV::qvProgramRecord* qv_MaterialPass_SelectProgram(QV::Material* material, int pass, const qvDrawMode& mode, const uint32_t key[7], qvVertexFormat format);
// Option bit 1: the skinning feature follows the vertex format's bones. The flip-book phase is the
// drawn lump's (0 without one). False when the pass is skipped for this draw.
bool qv_MaterialPass_Apply(QV::Material* material, int pass, qvVertexFormat format, uint32_t options, const qvDrawMode& mode, const float* flipBookPhase = nullptr);
void qv_MaterialPass_WriteTexMatrices(const QV::RenderingPass& pass, const float* flipBookPhase);

// The shadow pass for a depth-type draw: its program from its own list (by render pass flags and
// the draw's key) or built with the depth pixel shader text, its textures and samplers bound.
// False for a texture-slot material (it has none) or when no program can be made.
bool qv_Material_ApplyShadowPass(QV::Material* material, const qvDrawMode& mode, qvVertexFormat format);
// The depth pixel shader text of a pass: requirement word 1 bit 0x4000 added and, for versions
// above 0x10000, the hand-written code inside a body that returns the depth ratio.
void qv_MaterialPass_BuildDepthPixelShaderText(const QV::Material* material, std::string& out, const QV::Material2RenderingPass& pass, const qvShaderRequirements& resolved,
                                               const int32_t table[38], const uint8_t* layout);

int qv_Material2_Rebuild(QV::Material* material);
// The pixel shader text of a Material2 pass for the resolved requirements and register table.
void qv_Material2_BuildPixelShaderText(const QV::Material* material, std::string& out, const QV::Material2RenderingPass& pass, const qvShaderRequirements& resolved, const int32_t table[38],
                                       const uint8_t* layout);
