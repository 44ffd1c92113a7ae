/*
 * Builds one record per row of a constant table of names and shapes, then finds records by
 * comparing names, so getters and setters share one linear search. Numeric sets copy floats into
 * storage sized at creation, while textures are kept as bare pointers. Without the block the
 * search returns null, which is how the setters become no-ops before creation and after shutdown.
 * The screen, fog, ambient and gamma setters only derive values and pass them on by name.
 */
#include "engine/render/EffectPool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Kind : uint8_t { matrix,
                            vector4,
                            vector3,
                            scalar,
                            integer,
                            texture };

// The shared parameters effect files may declare, with their shapes.
struct Declared {
    const char* name;
    Kind kind;
    // Multiplies the float count of a numeric kind; FloatsOf ignores it for textures.
    int elements;
};

// The setters below must spell these names exactly, letter case included. A mismatch makes
// qv_Effect_SetShared return false, and the named setters drop that result.
constexpr Declared kDeclared[] = {
    {"matView", Kind::matrix, 1},
    {"matViewInverse", Kind::matrix, 1},
    {"matViewProjection", Kind::matrix, 1},
    {"matProjection", Kind::matrix, 1},
    {"matProjectionInverse", Kind::matrix, 1},
    {"matWorld", Kind::matrix, 1},
    {"matWorldView", Kind::matrix, 1},
    {"matPreviousWorldView", Kind::matrix, 1},
    {"matWorldViewProjection", Kind::matrix, 1},
    {"matWorldInverse", Kind::matrix, 1},
    {"matWorldInverseTranspose", Kind::matrix, 1},
    {"matShadow", Kind::matrix, 1},
    {"texColourBuffer", Kind::texture, 1},
    {"texNormalsBuffer", Kind::texture, 1},
    {"texZBuffer", Kind::texture, 1},
    {"texReflection", Kind::texture, 1},
    {"texShadowBuffer", Kind::texture, 1},
    {"texGobo", Kind::texture, 1},
    {"vecGoboInfo", Kind::vector4, 1},
    {"vecShadowOffsets", Kind::vector4, 10},
    {"vecDynamicGamma", Kind::vector4, 1},
    {"fScreenWidth", Kind::scalar, 1},
    {"fScreenHeight", Kind::scalar, 1},
    {"fScreenWidth_recip", Kind::scalar, 1},
    {"fScreenHeight_recip", Kind::scalar, 1},
    {"vecModelEyePos", Kind::vector3, 1},
    {"vecWorldEyePos", Kind::vector3, 1},
    {"colAmbient", Kind::vector3, 1},
    {"vecLightDirModel", Kind::vector4, 4},
    {"vecLightDirWorld", Kind::vector4, 4},
    {"colLightColour", Kind::vector4, 4},
    {"vecRandomShite", Kind::vector4, 1},
    {"texCubeMap", Kind::texture, 1},
    {"fDeltaTime", Kind::scalar, 1},
    {"fOverallTime", Kind::scalar, 1},
    {"PassNum", Kind::integer, 1},
    {"numLights", Kind::integer, 1},
    {"fFogValues", Kind::vector4, 1},
    {"fFogColour", Kind::vector4, 1},
    {"iFogEnabled", Kind::integer, 1},
};

// Gives the storage size that later bounds each set: vecShadowOffsets gets 4 * 10 = 40 floats,
// vecModelEyePos gets 3, and numLights gets 1 because an integer is held as one float.
int FloatsOf(const Declared& d)
{
    switch (d.kind) {
    case Kind::matrix: return 16 * d.elements;
    case Kind::vector4: return 4 * d.elements;
    case Kind::vector3: return 3 * d.elements;
    case Kind::texture: return 0;
    default: return d.elements;
    }
}

struct Parameter {
    // Points into the constant table, so it stays valid for the life of the program.
    const Declared* declared;
    std::vector<float> values;
    QV::GfxTexture* texture = nullptr; // borrowed: the image that owns it outlives the frame
};

struct SharedBlock {
    std::vector<Parameter> parameters;
};

std::unique_ptr<SharedBlock>& Block()
{
    static std::unique_ptr<SharedBlock> block;
    return block;
}

// The result stays good until shutdown, since the list is not resized once the block is made.
Parameter* Find(const char* name)
{
    if (!Block() || !name) return nullptr;
    for (Parameter& p : Block()->parameters)
        if (std::strcmp(p.declared->name, name) == 0) return &p;
    return nullptr;
}

void SetFloat(const char* name, float v)
{
    qv_Effect_SetShared(name, &v, 1);
}

} // namespace

qvEffectParamType qv_Effect_ParameterTypeKind(uint32_t type)
{
    return type <= QV_EPT_VERTEXFRAGMENT ? qvEffectParamType(type) : QV_EPT_UNSUPPORTED;
}

void qv_Effect_CreateSharedParameters()
{
    if (Block()) return;
    auto block = std::make_unique<SharedBlock>();
    for (const Declared& d : kDeclared) block->parameters.push_back({&d, std::vector<float>(size_t(FloatsOf(d)), 0.0f)});
    Block() = std::move(block);
}

bool qv_Effect_HasSharedParameters()
{
    return Block() != nullptr;
}

void qv_Effect_Shutdown()
{
    Block().reset();
}

// Textures have an empty value list, so they give null just as unknown names do. The pointer reads
// the live storage, so later sets show through it, and it dies with the block.
const float* qv_Effect_SharedValues(const char* name)
{
    const Parameter* p = Find(name);
    return p && !p->values.empty() ? p->values.data() : nullptr;
}

QV::GfxTexture* qv_Effect_SharedTexture(const char* name)
{
    const Parameter* p = Find(name);
    return p ? p->texture : nullptr;
}

bool qv_Effect_SetShared(const char* name, const float* values, int count)
{
    Parameter* p = Find(name);
    // A partial set is allowed: 4 floats into colLightColour, which holds 16, change its first
    // element and leave the other 12 as they were.
    if (!p || p->declared->kind == Kind::texture || !values || count <= 0 || size_t(count) > p->values.size()) return false;
    std::copy(values, values + count, p->values.begin());
    return true;
}

bool qv_Effect_SetSharedTexture(const char* name, QV::GfxTexture* texture)
{
    Parameter* p = Find(name);
    if (!p || p->declared->kind != Kind::texture) return false;
    // Only the pointer is stored and no reference is taken; null is accepted and unbinds the
    // texture.
    p->texture = texture;
    return true;
}

void qv_Effect_UnsetSharedTextures()
{
    if (!Block()) return;
    for (Parameter& p : Block()->parameters) p.texture = nullptr;
}

void qv_Effect_SetScreenWidth(float width)
{
    SetFloat("fScreenWidth", width);
    // The reciprocal is stored with the size so that the two cannot disagree: a width of 1280
    // gives 0.00078125.
    SetFloat("fScreenWidth_recip", 1.0f / width);
}

void qv_Effect_SetScreenHeight(float height)
{
    SetFloat("fScreenHeight", height);
    SetFloat("fScreenHeight_recip", 1.0f / height);
}

void qv_Effect_SetFog(const float values[4], const float colour[4], bool enabled)
{
    qv_Effect_SetShared("fFogValues", values, 4);
    qv_Effect_SetShared("fFogColour", colour, 4);
    qv_Effect_SetFogEnabled(enabled);
}

void qv_Effect_SetFogEnabled(bool enabled)
{
    SetFloat("iFogEnabled", enabled ? 1.0f : 0.0f);
}

void qv_Effect_SetAmbient(const float rgb[3])
{
    qv_Effect_SetShared("colAmbient", rgb, 3);
}

void qv_Effect_SetDynamicGamma(float a, float b, float c, float d)
{
    // Only the first three are inverted: (2, 4, 1, 0.5) is stored as (0.5, 0.25, 1, 0.5).
    const float v[4] = {1.0f / a, 1.0f / b, 1.0f / c, d};
    qv_Effect_SetShared("vecDynamicGamma", v, 4);
}

void qv_Effect_ResetDynamicGamma()
{
    const float v[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    qv_Effect_SetShared("vecDynamicGamma", v, 4);
}
