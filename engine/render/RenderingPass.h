// The rendering passes of a material and the program records they keep. A pass states what its
// draw needs (coordinate sources, requirement words), holds its textures (one reference each) with
// their aliases and samplers, and its output and depth-stencil records. Material2 passes are filled
// from a definition file (named constants, sampler entries, hand-written code); emulation passes are
// generated from a texture-slot material's slots and keep the combiner they were made with. A
// material owns its passes and deletes them through the virtual destructor; Clone makes the copy a
// copied material owns. A program record is one (pass, draw state) combination of shaders.
#pragma once

#include "engine/render/ShaderKeys.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/system/Memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvImage;

namespace QV {

// One shader program of a pass for one draw state: the key it was made for (the draw's light
// layout key), the shaders (owned by the shader maps) and the vertex-shader table index, and the
// register table: 14 (register, size) pairs with the light layout key and the resolved
// requirement words (38 words).
struct alignas(64) qvProgramRecord {
    // What selecting and binding a program read, in one cache line: the key, the render pass
    // flags and draw-mode code it was made for, the samplers bound before the pass's own (bits
    // 0x1 occlusion, 0x2 scene depth, 0x4 local cube map, 0x8 the lights') and how many of them
    // the lights' shadow maps and projected images take, the eye-position and time registers
    // (-1: not read), and the shaders.
    uint32_t key[7] = {};
    uint16_t passFlags = 0;
    uint8_t drawMode = 0;
    uint8_t extraSamplers = 0;
    uint8_t lightSamplers = 0;
    int16_t eyeRegister = -1;
    int16_t timeRegister = -1;
    int vertexShaderIndex = 0;
    GfxShader* vertexShader = nullptr;
    GfxShader* pixelShader = nullptr;
    int32_t registers[38] = {};
};

// How one output coordinate set of a pass is made: its kind bits (1 flip-book, 2 selected frame,
// 4 scrolling, 8 matrix), the stream (input set, or a generator kind 4-7), the animation values
// and the texture index it serves.
struct qvTexCoordSourceRecord {
    bool present = false;
    uint8_t kind = 0;
    uint8_t stream = 0;
    bool flipBookOption = false;
    float value = 0.0f; // flip-book rate, or the selected frame
    const float* transform = nullptr;
    float scrollX = 0.0f, scrollY = 0.0f;
    uint8_t framesX = 0, framesY = 0;
    int textureIndex = 0; // the texture it serves (the usage hint of a definition; -1 none)
    std::string alias;    // a definition's name for it
};

class RenderingPass : public ClearMemory {
public:
    RenderingPass() = default;
    RenderingPass(const RenderingPass& other);
    RenderingPass& operator=(const RenderingPass&) = delete;
    virtual ~RenderingPass();
    virtual RenderingPass* Clone() const = 0;

    // Puts image on texture index (the array grows; a reference is taken, the old one dropped).
    void SetTexture(size_t index, qvImage* image);
    qvImage* Texture(size_t index) const { return index < textures.size() ? textures[index] : nullptr; }

    qvTexCoordSources sources;
    qvShaderRequirements requirements;
    qvTexCoordSourceRecord sourceRecords[4];
    std::vector<qvImage*> textures;
    std::vector<std::string> aliases; // one per texture index
    const qvSamplerRecord* samplers[16] = {};
    const qvOutputStateRecord* output = nullptr;
    const qvDepthStencilState* depthStencil = nullptr;
    float glowFactor = 1.0f; // a glow material's first pass: the factor of its latest draw
};

// Derives the pass's coordinate bytes and its output set count (requirement word 1 bits 28-31)
// from its source records.
void qv_RenderingPass_FinishTexCoords(RenderingPass& pass);

// A named constant of a Material2 pass: its register offset from the pass's base, its type name
// ("float", "float2" .. "float4x4") and value.
struct qvMaterialConstant {
    int32_t registerOffset = 0;
    std::string name;
    std::string typeName;
    float value[16] = {};
};

struct qvMaterialSamplerEntry {
    std::string name;
    int32_t kind = 0;
};

class Material2RenderingPass : public RenderingPass {
public:
    RenderingPass* Clone() const override;
    // The constant of that name (names match exactly), or none.
    qvMaterialConstant* FindConstant(const char* name);

    // The entry at index, the entries grown as needed.
    qvMaterialSamplerEntry& SamplerEntry(size_t index);

    std::vector<qvMaterialConstant> constants;
    std::vector<qvMaterialSamplerEntry> samplerEntries = std::vector<qvMaterialSamplerEntry>(4); // a new pass holds four empty entries
    std::string code;
    int32_t vertexAnimation = 0;
    uint16_t features = 0;
};

class EmulationMaterialRenderingPass : public RenderingPass {
public:
    RenderingPass* Clone() const override;

    qvPassCombiner combiner;
    uint16_t features = 0;
    int32_t firstSlot = 0;
};

} // namespace QV
