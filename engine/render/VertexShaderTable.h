// The table of generated vertex shaders: one entry per distinct key (texture-coordinate sources,
// the vertex light list, the feature word, the light layout, the pass's requirement words, the
// vertex format and the render pass flags) with its compiled shader and vertex declaration.
// Entry 0 is empty and index 0 means "no shader"; indices stay valid for the table's life, so a
// drawn object may remember the index that served it last and look the table up only when its
// key changed. The shader objects belong to the shader maps (ShaderCache.h); the table only points
// at them. Used by the thread that holds the render lock; the shader set-up empties it.
#pragma once

#include "engine/render/GfxDevice.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>
#include <vector>

namespace QV {
class Light;
} // namespace QV

// The output texture-coordinate sets of a pass: one byte each (input set or generator kind in
// bits 0-2, then transform, animation, frame animation, scroll and colour-1 bits).
struct qvTexCoordSources {
    uint8_t bytes[8] = {};
    bool operator==(const qvTexCoordSources&) const = default;
};

// What a pass's pixel program reads, as two words read together as one 64-bit mask.
struct qvShaderRequirements {
    uint32_t words[2] = {};
    bool operator==(const qvShaderRequirements&) const = default;
};

// The lights of one draw: 28 key bytes (the total, the count of each of five kinds, four flag
// bytes per kind and two further bytes), then the lights themselves, which are not key data.
struct qvLightLayout {
    uint8_t key[28] = {};
    std::vector<QV::Light*> lights;
};

// The lights evaluated per vertex: a count and one kind byte per light.
struct qvVertexLightList {
    uint32_t count = 0;
    uint8_t kinds[8] = {};
};

struct qvVertexShaderEntry {
    qvTexCoordSources sources;
    uint32_t vertexLightCount = 0;
    uint8_t vertexLightKinds[8] = {};
    uint16_t features = 0;
    uint8_t lightLayout[28] = {};
    qvShaderRequirements requirements;
    qvVertexFormat format = 0;
    QV::GfxShader* shader = nullptr; // owned by the vertex-shader map
    int declaration = 0;             // declaration number (VertexFormat.h), 0 none
    uint8_t passFlags = 0;
};

// The global light list and pass flags that are part of every vertex-shader key.
extern qvVertexLightList qvVertexLights;
extern uint8_t qvRenderPassFlags;

// Empties the table and seeds the empty entry 0.
void qv_VertexShaderTable_Reset();
// Appends a zero-filled entry (key cleared, no shader) and returns its index.
int qv_VertexShaderTable_Append();
size_t qv_VertexShaderTable_Count();
// The entry at index, or none for index 0 and any index at or beyond the count.
qvVertexShaderEntry* qv_VertexShaderTable_Entry(int index);
// Fills an entry's key from the arguments and the current feature word, vertex light list and
// pass flags.
void qv_VertexShaderEntry_SetKey(qvVertexShaderEntry& entry, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements);
// Whether the entry's key is the one these arguments and the current globals make.
bool qv_VertexShaderEntry_Matches(const qvVertexShaderEntry& entry, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements);
// The index of the first entry with that key, searching the whole table, or only the given
// indices (in their order; indices outside the table are passed over); 0 when none matches.
int qv_VertexShaderTable_Find(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements);
int qv_VertexShaderTable_Find(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements, const int* indices, size_t count);
// Binds an entry's declaration, then its shader, through the state cache. Index 0, an index out of
// range, or an entry without a shader or a declaration binds nothing.
void qv_VertexShader_Bind(int index);
// Device shut-down: the current vertex shader is unset and the table emptied (the shaders
// themselves are released with the shader maps).
void qv_VertexShaderTable_Release();
