#include "engine/render/RenderingPass.h"

#include "engine/render/Image.h"

#include <cstring>

namespace QV {

RenderingPass::RenderingPass(const RenderingPass& other)
    : ClearMemory(other), sources(other.sources), requirements(other.requirements), textures(other.textures), aliases(other.aliases), output(other.output), depthStencil(other.depthStencil)
{
    std::memcpy(sourceRecords, other.sourceRecords, sizeof sourceRecords);
    std::memcpy(samplers, other.samplers, sizeof samplers);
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
    if (image) qv_Image_AddRef(image);
    if (textures[index]) qv_Image_Release(textures[index]);
    textures[index] = image;
}

RenderingPass* Material2RenderingPass::Clone() const
{
    return new Material2RenderingPass(*this);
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
