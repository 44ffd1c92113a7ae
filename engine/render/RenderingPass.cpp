/*
 * Keeps the texture references of a pass balanced through copying, replacement and destruction,
 * and derives the coordinate summary from its source records. Clone goes through the copy
 * constructor, so a cloned pass holds its own references. The summary is not refreshed by
 * SetTexture, so it has to be derived again after textures or records change.
 */
#include "engine/render/RenderingPass.h"

#include "engine/render/Image.h"

#include <cstring>

namespace QV {

RenderingPass::RenderingPass(const RenderingPass& other)
    : ClearMemory(other), sources(other.sources), requirements(other.requirements), textures(other.textures), aliases(other.aliases), output(other.output), depthStencil(other.depthStencil), glowFactor(other.glowFactor)
{
    for (int i = 0; i < 4; ++i) sourceRecords[i] = other.sourceRecords[i];
    std::memcpy(samplers, other.samplers, sizeof samplers);
    // The vector copied bare pointers; each filled slot needs its own reference, as the destructor
    // releases per slot.
    for (qvImage* image : textures)
        if (image) qv_Image_AddRef(image);
}

RenderingPass::~RenderingPass()
{
    for (qvImage* image : textures)
        if (image) qv_Image_Release(image);
}

void RenderingPass::SetTexture(size_t index, qvImage* image)
{
    if (index >= textures.size()) textures.resize(index + 1, nullptr);
    // Taking the new reference first keeps an image alive when it is set again on its own slot.
    if (image) qv_Image_AddRef(image);
    if (textures[index]) qv_Image_Release(textures[index]);
    textures[index] = image;
}

void qv_RenderingPass_FinishTexCoords(RenderingPass& pass)
{
    pass.sources = {};
    pass.requirements.words[1] &= 0x0FFFFFFFu;
    uint32_t generated = 0;
    int largest = -1;
    for (int i = 0; i < 4; ++i) {
        qvTexCoordSourceRecord& r = pass.sourceRecords[i];
        if (!r.present) continue;
        const qvImage* image = r.textureIndex >= 0 ? pass.Texture(size_t(r.textureIndex)) : nullptr;
        if (image && (image->flags4 & QV_IMG4_KEEP_10)) r.kind |= 8;
        // Stream 1 with scrolling (kind 4) gives 0x41.
        uint8_t b = r.stream & 7;
        if (r.kind & 4) b |= 0x40;
        if (r.kind & 8) b |= 0x08;
        if (r.kind & 3) b |= 0x10;
        pass.sources.bytes[i] = b;
        // Generators count one each, input sets up to the highest used: streams 0, 2 and 5 give 1
        // + 3 = 4.
        if ((r.stream & 7) > 3) ++generated;
        else if (int(r.stream & 7) > largest) largest = int(r.stream & 7);
    }
    uint32_t total = generated + uint32_t(largest + 1);
    if (total > 14) total = 14;
    pass.requirements.words[1] |= total << 28;
}

RenderingPass* Material2RenderingPass::Clone() const
{
    return new Material2RenderingPass(*this);
}

qvMaterialSamplerEntry& Material2RenderingPass::SamplerEntry(size_t index)
{
    // Growing may move the entries, so references returned earlier become invalid.
    if (samplerEntries.size() < index + 1) samplerEntries.resize(index + 1);
    return samplerEntries[index];
}

qvMaterialConstant* Material2RenderingPass::FindConstant(const char* name)
{
    if (!name) return nullptr;
    for (qvMaterialConstant& c : constants)
        if (c.name == name) return &c;
    return nullptr;
}

RenderingPass* EmulationMaterialRenderingPass::Clone() const
{
    return new EmulationMaterialRenderingPass(*this);
}

} // namespace QV
