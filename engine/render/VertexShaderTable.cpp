/*
 * Keeps generated vertex shaders in one vector and finds them again by key. Part of a key comes
 * from the arguments and part from globals (the feature word, the vertex light list and the pass
 * flags), so those globals must already be set for the draw when a key is stored or compared. A
 * new entry starts blank, is given its key, and can be bound once its shader and declaration are
 * filled in. Searches are linear and pass over index 0, which leaves 0 free to mean no match.
 */
#include "engine/render/VertexShaderTable.h"

#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <cstring>

qvVertexLightList qvVertexLights;
uint8_t qvRenderPassFlags = 0;

namespace {

std::vector<qvVertexShaderEntry>& Table()
{
    // The vector is built with its blank entry 0 on first use, so lookups work even before a
    // reset.
    static std::vector<qvVertexShaderEntry> table(1);
    return table;
}

} // namespace

void qv_VertexShaderTable_Reset()
{
    Table().assign(1, qvVertexShaderEntry{});
}

int qv_VertexShaderTable_Append()
{
    // Growth may move the whole vector, so entry pointers and references taken earlier must not be
    // used after this call; hold the index instead.
    Table().emplace_back();
    return int(Table().size() - 1);
}

size_t qv_VertexShaderTable_Count()
{
    return Table().size();
}

qvVertexShaderEntry* qv_VertexShaderTable_Entry(int index)
{
    if (index <= 0 || size_t(index) >= Table().size()) return nullptr;
    return &Table()[size_t(index)];
}

void qv_VertexShaderEntry_SetKey(qvVertexShaderEntry& e, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements)
{
    e.sources = sources;
    e.vertexLightCount = qvVertexLights.count;
    // All eight kind bytes are copied and later compared, whatever the count, so bytes past the
    // count also decide whether two keys are equal.
    std::memcpy(e.vertexLightKinds, qvVertexLights.kinds, sizeof e.vertexLightKinds);
    e.features = qvShaderFeatures;
    std::memcpy(e.lightLayout, layout.key, sizeof e.lightLayout);
    e.requirements = requirements;
    e.format = format;
    e.passFlags = qvRenderPassFlags;
}

// The cheap 16-bit feature word first: it tells most keys apart.
bool qv_VertexShaderEntry_Matches(const qvVertexShaderEntry& e, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements)
{
    return e.features == qvShaderFeatures && e.sources == sources && e.vertexLightCount == qvVertexLights.count &&
           std::memcmp(e.vertexLightKinds, qvVertexLights.kinds, sizeof e.vertexLightKinds) == 0 && e.format == format && e.passFlags == qvRenderPassFlags &&
           e.requirements == requirements && std::memcmp(e.lightLayout, layout.key, sizeof e.lightLayout) == 0;
}

int qv_VertexShaderTable_Find(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements)
{
    const std::vector<qvVertexShaderEntry>& table = Table();
    for (size_t i = 1; i < table.size(); ++i)
        if (qv_VertexShaderEntry_Matches(table[i], format, layout, sources, requirements)) return int(i);
    return 0;
}

int qv_VertexShaderTable_Find(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements, const int* indices, size_t count)
{
    // A null list counts as empty and gives 0.
    for (size_t i = 0; indices && i < count; ++i) {
        const qvVertexShaderEntry* e = qv_VertexShaderTable_Entry(indices[i]);
        if (e && qv_VertexShaderEntry_Matches(*e, format, layout, sources, requirements)) return indices[i];
    }
    return 0;
}

void qv_VertexShader_Bind(int index)
{
    const qvVertexShaderEntry* e = qv_VertexShaderTable_Entry(index);
    if (!e || !e->shader || !e->declaration) return;
    qv_StateCache_SetDeclaration(e->declaration);
    qv_StateCache_SetVertexShader(e->shader);
}

void qv_VertexShaderTable_Release()
{
    qv_StateCache_SetVertexShader(nullptr);
    qv_VertexShaderTable_Reset();
}
