/*
 * Turns scene lights into shader inputs. qv_World_PackLights gathers up to four active lights into
 * g_table, and qv_Lights_SetObjectSpaceConstants turns that table into object-space vertex
 * registers for a draw, so packing comes first. For pixel shading, qv_LightLayout_Build sorts a
 * draw's lights and describes them in a key, and qv_Lights_LoadPixelConstants writes registers and
 * samplers in that same order, reached through the hooks qv_Lights_UseWithRenderer installs.
 * qv_Lights_LoadConstants feeds vertex shader constants instead and keeps its own sampler cache,
 * which needs a reset with a new device. The last part keeps two shared vertex streams of random
 * values.
 */
#include "engine/scene/LightConstants.h"

#include "engine/maths/Random.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShadowSupport.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds plain light pointers without owning them, so it has to be packed again before use once a
// light in it is gone.
qvLightTable g_table;
qvV4 g_firstDirection{};
// One entry per table slot. A slot that the latest draw did not write keeps the value of an
// earlier one.
qvV4 g_lastVector[4]{};

// Mirrors what Bind last sent for each sampler; textures set through qv_StateCache_SetTexture do
// not pass through it. uses counts texture changes, not draws.
struct SamplerCache {
    QV::GfxTexture* texture[16] = {};
    uint32_t state[16][16] = {};
    int uses[16] = {};
} g_samplers;

std::unique_ptr<qvVertexStream> g_shared[2];

// A range of zero or less gives 0.001, the same as a range of 1000, so nothing divides by zero.
float InverseRange(float range) { return range > 0 ? 1 / range : 0.001f; }

void SetConstant(int reg, float x, float y, float z, float w)
{
    if (QV::GfxDevice* d = qv_Gfx_Device()) {
        const float v[4] = {x, y, z, w};
        d->SetVertexShaderConstantF(uint32_t(reg), v, 1);
    }
}

void SetSamplerState(int sampler, uint32_t state, uint32_t value)
{
    // The state number indexes a row of sixteen, so it must stay below 16. The value is recorded
    // even with no device, which is why qv_Lights_ResetSamplers has to run when one appears.
    uint32_t& cached = g_samplers.state[sampler][state];
    if (cached == value) return;
    cached = value;
    if (QV::GfxDevice* d = qv_Gfx_Device()) d->SetSamplerState(uint32_t(sampler), state, value);
}

enum class SamplerUse { shadowMap,
                        projection };

// Binds a texture and the states its use needs, each sent only when it differs from the cache.
// Shadow maps are read texel by texel and clamped; projected textures filtered and clamped.
// These samplers sit before the material's own, which the material code leaves alone.
void Bind(int sampler, QV::GfxTexture* texture, SamplerUse use)
{
    if (sampler < 0 || sampler >= 16) return;
    if (g_samplers.texture[sampler] != texture) {
        g_samplers.texture[sampler] = texture;
        ++g_samplers.uses[sampler];
        if (QV::GfxDevice* d = qv_Gfx_Device()) d->SetTexture(uint32_t(sampler), texture);
    }
    const uint32_t filter = use == SamplerUse::shadowMap ? QV::TEXF_POINT : QV::TEXF_LINEAR;
    SetSamplerState(sampler, QV::SAMP_ADDRESSU, QV::TADDRESS_CLAMP);
    SetSamplerState(sampler, QV::SAMP_ADDRESSV, QV::TADDRESS_CLAMP);
    SetSamplerState(sampler, QV::SAMP_MINFILTER, filter);
    SetSamplerState(sampler, QV::SAMP_MAGFILTER, filter);
    SetSamplerState(sampler, QV::SAMP_MIPFILTER, QV::TEXF_NONE);
}

// One null map makes the whole set unready. The light is then written without shadow registers or
// shadow samplers, rather than with a hole among its maps.
bool MapsReady(const qvSceneLightParams& p)
{
    if (!p.shadows || p.shadowMaps.empty()) return false;
    for (QV::GfxTexture* t : p.shadowMaps)
        if (!t) return false;
    return true;
}

// Has to agree with what qv_Lights_LoadConstants binds. A directional light with four ready split
// maps and a projected texture takes 4 + 1 = 5; a light with a single ready map and no projection
// takes 1.
int SamplersOf(const QV::SceneLight& light)
{
    const qvSceneLightParams& p = light.Params();
    int n = 0;
    if (MapsReady(p)) n += (light.LightKind() == 1 && p.cascades && p.shadowMaps.size() > 1) ? int(p.shadowMaps.size()) : 1;
    if (p.projected && p.projectedTexture) ++n;
    return n;
}

qvV3 ToObject(const qvM34& m, const qvV3& v) { return {qv_V3_Dot(v, m.X), qv_V3_Dot(v, m.Y), qv_V3_Dot(v, m.Z)}; }

} // namespace

qvLightTable& qv_Lights_Table() { return g_table; }

// Rebuilds the table from nothing, so a null world leaves it empty. Lights are taken in the order
// of the world's entries; those past the fourth accepted one are dropped.
void qv_World_PackLights(qvWorld* world)
{
    QV::GfxLockGuard lock;
    g_table = qvLightTable{};
    if (!world) return;
    for (const qvWorldLightEntry& e : world->lightEntries) {
        if (g_table.count >= 4) break;
        auto* light = e.lump ? dynamic_cast<QV::SceneLight*>(e.lump->object) : nullptr;
        // Entries rejected here use up no slot, so a hidden or disabled light does not push a
        // later one out of the four.
        if (!light || !(e.lump->flags & LUMP_ACTIVE) || light->LightKind() == 3 || !light->Params().enabled) continue;
        // The packed numbering differs from LightKind: 0 (point) becomes 1, 1 (directional)
        // becomes 0, 2 stays 2 and 4 becomes 3. Kind 3 was skipped above, so its -1 is never
        // stored.
        static const int packed[5] = {1, 0, 2, -1, 3};
        const int kind = light->LightKind();
        if (kind < 0 || kind > 4) continue;
        qvPackedLight& out = g_table.lights[g_table.count++];
        out.kind = packed[kind];
        qvV3 dir = e.lump->worldMatrix.Z;
        // The world matrix may carry scale, which must not change the length of the direction.
        qv_V3_Normalise(dir);
        const float inv = InverseRange(light->Range());
        out.direction = {dir.x, dir.y, dir.z, inv};
        const qvV3& p = e.lump->worldMatrix.P;
        out.position = {p.x, p.y, p.z, inv};
        out.light = light;
    }
}

// The two pointers are cursors, read at the start and moved past what was written; a null one
// starts at 0. A spot light with a single ready map and a projected texture takes five registers
// (colour, position, direction, shadow, projection) and two samplers. Values that do not apply are
// left out, so later registers move up and the shader must be built for the same set of lights.
void qv_Lights_LoadConstants(const std::vector<QV::SceneLight*>& lights, int* sampler, int* constantRegister)
{
    int s = sampler ? *sampler : 0, r = constantRegister ? *constantRegister : 0;
    for (size_t i = 0; i < lights.size() && i < 4; ++i) {
        const QV::SceneLight* light = lights[i];
        // A null entry writes nothing but still counts as one of the four places, here and in
        // qv_Lights_CountSamplers.
        if (!light) continue;
        const qvSceneLightParams& p = light->Params();
        const int kind = light->LightKind();
        SetConstant(r++, p.colour[0] * p.intensity, p.colour[1] * p.intensity, p.colour[2] * p.intensity,
                    InverseRange(light->Range()));
        const QV::Lump* owner = light->ownerLump;
        const qvM34& w = owner ? owner->worldMatrix : qv_M34_Identity();
        if (kind == 0 || kind == 2) SetConstant(r++, w.P.x, w.P.y, w.P.z, p.positionParam);
        if (kind == 1 || kind == 2) SetConstant(r++, w.Z.x, w.Z.y, w.Z.z, p.directionParam);
        if (MapsReady(p)) {
            SetConstant(r++, p.shadowParams[0], p.shadowParams[1], p.shadowParams[2], p.shadowParams[3]);
            if (kind == 1 && p.cascades && p.shadowMaps.size() > 1) {
                for (QV::GfxTexture* t : p.shadowMaps) Bind(s++, t, SamplerUse::shadowMap);
                // Splits the light does not have stay 0, and splits past the fourth are not sent.
                float split[4] = {};
                for (int k = 0; k < 4 && k < p.splitCount; ++k) split[k] = p.splits[k];
                SetConstant(r++, split[0], split[1], split[2], split[3]);
            } else {
                Bind(s++, p.shadowMaps[0], SamplerUse::shadowMap);
            }
        }
        if (p.projected && p.projectedTexture) {
            SetConstant(r++, p.projectionParams[0], p.projectionParams[1], p.projectionParams[2], p.projectionParams[3]);
            Bind(s++, p.projectedTexture, SamplerUse::projection);
        }
    }
    if (sampler) *sampler = s;
    if (constantRegister) *constantRegister = r;
}

int qv_Lights_CountSamplers(const std::vector<QV::SceneLight*>& lights)
{
    int n = 0;
    for (size_t i = 0; i < lights.size() && i < 4; ++i)
        if (lights[i]) n += SamplersOf(*lights[i]);
    return n;
}

void qv_Lights_ResetSamplers()
{
    // Shadow maps of later lights reach samplers 8 to 15: a new or reset device has none of our
    // textures or states on any of the sixteen, so every cached state there becomes unknown.
    QV::GfxDevice* d = qv_Gfx_Device();
    for (int s = 0; s < 16; ++s) {
        if (d) d->SetTexture(uint32_t(s), nullptr);
        g_samplers.texture[s] = nullptr;
        // A sampler state cannot be unset as a texture can, so the marker makes the next
        // SetSamplerState differ from the cache and reach the device.
        for (uint32_t& state : g_samplers.state[s]) state = QV_SAMPLER_STATE_UNKNOWN;
        g_samplers.uses[s] = 0;
    }
}

// Answers 0 for an index out of range, which a caller cannot tell from a cached 0.
uint32_t qv_Lights_CachedSamplerState(int sampler, int state)
{
    return sampler >= 0 && sampler < 16 && state >= 0 && state < 16 ? g_samplers.state[sampler][state] : 0;
}

// Either bit makes UploadVertexLights ask for the registers of the whole table. No material or no
// current program answers false.
bool qv_Lights_PerLightProgram(const QV::Material* material)
{
    const QV::qvProgramRecord* program = material ? material->currentProgram[0] : nullptr;
    return program && ((uint32_t(program->registers[35]) & 0x8000u) || (uint32_t(program->registers[36]) & 0x4u));
}

bool qv_Lights_VertexLitProgram(const QV::Material* material)
{
    const QV::qvProgramRecord* program = material ? material->currentProgram[0] : nullptr;
    return program && (uint32_t(program->registers[35]) & (0x2000u | 0x4000u));
}

// Works from the table as last packed; m is the world matrix of the object being drawn. Each light
// has three registers from 32 on, so light 3 starts at 41. The third of each group is not written
// here; for light 3 that would be 43, where qv_Lights_SetShadowMatrices begins.
void qv_Lights_SetObjectSpaceConstants(uint32_t materialFlags, bool perLightProgram, const qvM34& m)
{
    if (g_table.count > 0) {
        const qvPackedLight& first = g_table.lights[0];
        const qvV3 d0 = ToObject(m, {first.direction.x, first.direction.y, first.direction.z});
        g_firstDirection = {d0.x, d0.y, d0.z, 1};
        // The shortcut sends one direction and leaves the other registers and g_lastVector as they
        // were, so it must not be taken for a program that reads more lights.
        if ((materialFlags & 0x2) && !perLightProgram) {
            SetConstant(32, d0.x, d0.y, d0.z, 1);
            return;
        }
    }
    for (int i = 0; i < g_table.count; ++i) {
        const qvPackedLight& l = g_table.lights[i];
        const int r = 32 + 3 * i;
        // These are packed kinds: 0 is a directional light, while 1 and 3 come from light kinds 0
        // and 4.
        if (l.kind == 0) {
            const qvV3 d = ToObject(m, {l.direction.x, l.direction.y, l.direction.z});
            SetConstant(r, d.x, d.y, d.z, 1);
            const qvV3 z = ToObject(m, {0, 0, 1});
            // Halfway between the light direction and the world's z axis. The 1.001 keeps the sum
            // from vanishing when the two are opposite: -1.001 + 1 = -0.001, whose square of about
            // 1e-6 is far above the 2^-46 limit. A world matrix with zero axes gives 0 and takes
            // the fixed x axis instead of dividing by zero.
            qvV3 h{1.001f * d.x + z.x, 1.001f * d.y + z.y, 1.001f * d.z + z.z};
            const float sq = qv_V3_LengthSq(h);
            if (sq <= std::ldexp(1.0f, -46)) h = {1, 0, 0};
            else h = {h.x / std::sqrt(sq), h.y / std::sqrt(sq), h.z / std::sqrt(sq)};
            SetConstant(r + 1, h.x, h.y, h.z, 0);
            g_lastVector[i] = {d.x, d.y, d.z, 1};
        } else if (l.kind == 1 || l.kind == 3) {
            // Subtracting the object's position first is needed because ToObject only rotates. The
            // w carried along is the inverse range.
            const qvV3 q{l.position.x - m.P.x, l.position.y - m.P.y, l.position.z - m.P.z};
            const qvV3 p = ToObject(m, q);
            SetConstant(r, p.x, p.y, p.z, l.position.w);
            g_lastVector[i] = {p.x, p.y, p.z, l.position.w};
        }
    }
}

// Writes four registers per matrix from 43 on, packed light after light; a light that is skipped
// takes none, so the next one moves into its place.
void qv_Lights_SetShadowMatrices(const std::vector<QV::SceneLight*>& lights)
{
    int k = 43;
    QV::GfxDevice* device = qv_Gfx_Device();
    for (const QV::SceneLight* light : lights) {
        if (!light) continue;
        const qvSceneLightParams& p = light->Params();
        const bool cascaded = light->LightKind() == 1 && p.cascades && !p.shadowMaps.empty();
        // A projection and a single shadow map share one slot, while split maps come after the
        // projection. A projecting light with four split maps gets 1 + 4 = 5 slots, registers 43
        // to 62, and the next light starts at 63. The matrix arrays must hold that many entries.
        int n = (p.projected || (p.shadows && !cascaded)) ? 1 : 0;
        if (p.shadows && cascaded) n += int(p.shadowMaps.size());
        if (n == 0) continue;
        bool listReady = p.shadowMatrices && p.shadowMatricesSecond && !p.shadowMaps.empty();
        for (QV::GfxTexture* t : p.shadowMaps) listReady &= t != nullptr;
        // A projecting light goes on without ready maps, since its first slot needs only
        // shadowMatrices.
        if (!p.projected && !listReady) continue;
        if (!p.shadowMatrices) continue; // nothing to write from
        // The vertex shader makes map coordinates as mul(v, M) on registers that hold M's columns:
        // a shadow map's slot takes its texture matrix, kept transposed; a projected texture's
        // slot the light's view-projection, transposed here (the pixel shader maps it to 0 to 1).
        const auto* texture = static_cast<const qvM44*>(p.shadowMatricesSecond);
        for (int i = 0; i < n; ++i) {
            qvM44 columns;
            if ((p.projected && i == 0) || !texture) qv_M44_TransposeInto(p.shadowMatrices[i], columns);
            else columns = texture[i];
            if (device) device->SetVertexShaderConstantF(uint32_t(k + 4 * i), &columns.m[0][0], 4);
        }
        k += 4 * n;
    }
}

// ---- Lights of a material pass's draw ----------------------------------------------------------

namespace {

// One map is enough to count as split. Null maps are not looked for here; LayoutFlags does that
// through MapsReady.
bool SplitMaps(const QV::SceneLight& light)
{
    const qvSceneLightParams& p = light.Params();
    return light.LightKind() == 1 && p.shadows && p.cascades && !p.shadowMaps.empty();
}

bool Projects(const qvSceneLightParams& p)
{
    return p.projected && p.projectedTexture;
}

// Sort key: the kind weighs most, then split maps, projection and shadows. A directional light
// with split shadows gives 1024 + 2 + 16 = 1042, and a spot light with shadows and projection 2048
// + 2 + 4 = 2054, so it sorts later.
uint32_t LayoutKey(const QV::SceneLight& light)
{
    const qvSceneLightParams& p = light.Params();
    return uint32_t(light.LightKind()) * 1024 + (p.shadows ? 2 : 0) + (p.projected ? 4 : 0) + (SplitMaps(light) ? 16 : 0);
}

// One byte says what the pixel shader reads for a light: 0x80 ready maps, 0x40 a projected
// texture, 0x10 split maps, and the map count in the low three bits, hence the cap of 7. Four
// split maps with a projection give 0xD4.
uint8_t LayoutFlags(const QV::SceneLight& light)
{
    const qvSceneLightParams& p = light.Params();
    uint8_t f = 0;
    if (MapsReady(p)) {
        f |= uint8_t(0x80 | std::min<size_t>(p.shadowMaps.size(), 7));
        if (SplitMaps(light)) f |= 0x10;
    }
    if (Projects(p)) f |= 0x40;
    return f;
}

void SetPixelConstant(int reg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    qv_SetPixelShaderConstants(reg, v, 1);
}

// Goes through the renderer's state cache, unlike Bind. When no sampler record comes back, the
// texture is set but the sampler's states are left alone.
void BindWith(int sampler, QV::GfxTexture* texture, const QV::qvSamplerDesc& d)
{
    if (sampler < 0 || sampler >= 16) return;
    qv_StateCache_SetTexture(sampler, texture, false);
    if (const QV::qvSamplerRecord* r = qv_Intern_Sampler(d)) qv_StateCache_ApplySamplerRecord(sampler, r);
}

// A shadow map is read with the four-sample fetch when the device has no D24S8 depth textures
// (the fetch exists only with DF24 ones; without them this does nothing).
void BindShadowMap(int sampler, QV::GfxTexture* texture, const QV::qvSamplerDesc& d)
{
    BindWith(sampler, texture, d);
    if (sampler >= 0 && sampler < 16 && !qv_Display_SupportsD24S8Texture()) qv_Display_EnableFetch4(sampler + qv_StateCache_SamplerOffset());
}

// A light's own samplers (QV::Light keeps them); other lights clamp, and filter shadow maps
// linearly for hardware shadow maps, else by point.
void SamplersOf(const QV::SceneLight& light, QV::qvSamplerDesc& shadow, QV::qvSamplerDesc& projector)
{
    if (const auto* l = dynamic_cast<const QV::Light*>(&light)) {
        shadow = l->shadowSampler;
        projector = l->projectorSampler;
        return;
    }
    shadow = projector = QV::qvSamplerDesc{};
    shadow.addressU = shadow.addressV = shadow.addressW = QV::TADDRESS_CLAMP;
    projector.addressU = projector.addressV = projector.addressW = QV::TADDRESS_CLAMP;
    shadow.minFilter = shadow.magFilter = qv_PixelShader_ShadowSettings().hardware ? QV::TEXF_LINEAR : QV::TEXF_POINT;
    shadow.mipFilter = projector.mipFilter = QV::TEXF_NONE;
}

// The cursors are local copies, so the advanced positions are dropped. The list must point to a
// qvDrawLights; null writes nothing.
void WriteLights(const void* list, int sampler, int reg)
{
    if (const auto* draw = static_cast<const qvDrawLights*>(list)) qv_Lights_LoadPixelConstants(draw->lights, &sampler, &reg);
}

void UploadVertexLights(const qvDrawContext& c, const QV::Material* m, bool effect)
{
    if (!c.worldMatrix) return;
    // An effect draws with no program record of the material's, so a group material with flag 0x2
    // under an effect takes only the first light's direction. A vertex-lit program reads every
    // light's registers: given only the first, lights 1 to 3 would light with whatever another
    // draw left there.
    const bool allLights = !effect && (qv_Lights_PerLightProgram(m) || qv_Lights_VertexLitProgram(m));
    // With no material the flags are 0, so the single-direction shortcut is not taken.
    qv_Lights_SetObjectSpaceConstants(m ? m->drawFlags : 0u, allLights, *c.worldMatrix);
}

} // namespace

// Sorting first makes the key independent of the order in which kinds of light were handed in.
// out.lights keeps the sorted order, which is the order qv_Lights_LoadPixelConstants must walk for
// its registers to match the key.
void qv_LightLayout_Build(const std::vector<QV::SceneLight*>& lights, qvDrawLights& out)
{
    out.layout = qvLightLayout{};
    out.lights.clear();
    std::vector<QV::SceneLight*> sorted;
    for (QV::SceneLight* l : lights)
        if (l) sorted.push_back(l);
    std::stable_sort(sorted.begin(), sorted.end(), [](const QV::SceneLight* a, const QV::SceneLight* b) {
        const uint32_t ka = LayoutKey(*a), kb = LayoutKey(*b);
        // Equal keys fall back to the address, through std::less because a plain < on unrelated
        // pointers has no guaranteed order.
        return ka != kb ? ka < kb : std::less<const QV::SceneLight*>()(a, b);
    });
    uint8_t* key = out.layout.key;
    for (QV::SceneLight* l : sorted) {
        if (out.lights.size() >= 4) break;
        const int kind = l->LightKind();
        if ((kind < 0 || kind > 2) && kind != 4) continue;
        if (l->Params().shadowMaps.size() > 15) continue;
        // Byte 0 counts all lights, bytes 1 to 5 count them per kind, and from byte 6 each kind
        // has four flag bytes. One directional and two spot lights fill bytes 10, 14 and 15. The
        // limit of four lights keeps a kind inside its own four, and the highest index is 25.
        key[6 + 4 * kind + key[1 + kind]] = LayoutFlags(*l);
        ++key[1 + kind];
        ++key[0];
        out.lights.push_back(l);
    }
}

void qv_Lights_LoadPixelConstants(const std::vector<QV::SceneLight*>& lights, int* sampler, int* constantRegister)
{
    int s = sampler ? *sampler : 0, r = constantRegister ? *constantRegister : 0;
    for (size_t i = 0; i < lights.size() && i < 4; ++i) {
        const QV::SceneLight* light = lights[i];
        if (!light) continue;
        const qvSceneLightParams& p = light->Params();
        const int kind = light->LightKind();
        // The same flags that went into the layout key decide what is written, so constants and
        // shader stay in step. With 0x80 set there is at least one map, which makes shadowMaps[0]
        // valid below.
        const uint8_t flags = LayoutFlags(*light);
        QV::qvSamplerDesc shadowSampler, projectorSampler;
        SamplersOf(*light, shadowSampler, projectorSampler);
        SetPixelConstant(r++, p.colour[0] * p.intensity, p.colour[1] * p.intensity, p.colour[2] * p.intensity, InverseRange(light->Range()));
        const QV::Lump* owner = light->ownerLump;
        const qvM34& w = owner ? owner->worldMatrix : qv_M34_Identity();
        if (kind == 0 || kind == 2) SetPixelConstant(r++, w.P.x, w.P.y, w.P.z, p.positionParam);
        if (kind == 1 || kind == 2) SetPixelConstant(r++, w.Z.x, w.Z.y, w.Z.z, p.directionParam);
        if (flags & 0x80) {
            SetPixelConstant(r++, p.shadowParams[0], p.shadowParams[1], p.shadowParams[2], p.shadowParams[3]);
            if (flags & 0x10) {
                float split[4] = {};
                for (int k = 0; k < 4 && k < p.splitCount; ++k) split[k] = p.splits[k];
                SetPixelConstant(r++, split[0], split[1], split[2], split[3]);
                // The pixel shader reads four split maps whatever the count.
                for (int m = 0; m < QV_SPLIT_SHADOW_MAPS; ++m) BindShadowMap(s + m, size_t(m) < p.shadowMaps.size() ? p.shadowMaps[size_t(m)] : nullptr, shadowSampler);
                // Advances by the fixed number, not by the light's own count: with two maps from
                // sampler 0, samplers 2 and 3 get null and whatever follows starts at 4.
                s += QV_SPLIT_SHADOW_MAPS;
            } else {
                BindShadowMap(s++, p.shadowMaps[0], shadowSampler);
            }
        }
        if (flags & 0x40) {
            SetPixelConstant(r++, p.projectionParams[0], p.projectionParams[1], p.projectionParams[2], p.projectionParams[3]);
            BindWith(s++, p.projectedTexture, projectorSampler);
        }
    }
    if (sampler) *sampler = s;
    if (constantRegister) *constantRegister = r;
}

// The two writers are local to this file and run only through these hooks, so this must be called
// before draws that need lights.
void qv_Lights_UseWithRenderer()
{
    qv_MaterialPass_SetLightWriter(WriteLights);
    qv_Model_SetVertexLightUpload(UploadVertexLights);
}

const qvV4& qv_Lights_FirstObjectDirection() { return g_firstDirection; }
// The index is clamped, so 7 reads slot 3.
const qvV4& qv_Lights_LastObjectVector(int light) { return g_lastVector[std::clamp(light, 0, 3)]; }

// ---- Vertex streams -------------------------------------------------------------------------------

std::unique_ptr<qvVertexStream> qv_VertexStream_Create(int count, uint32_t format)
{
    auto stream = std::make_unique<qvVertexStream>();
    stream->format = format;
    stream->stride = qv_VertexFormat_Stride(format);
    // The result is never null, but it has no buffer when the format has no stride or there is no
    // device, so callers have to check buffer.
    if (stream->stride <= 0) return stream;
    // A count of zero or less means as many vertices as fit in 0x4000 bytes; a stride of 8 gives
    // 2048.
    stream->vertexCount = count > 0 ? count : 0x4000 / stream->stride;
    if (QV::GfxDevice* d = qv_Gfx_Device()) {
        QV::GfxLockGuard lock;
        stream->buffer = d->CreateVertexBuffer(uint32_t(stream->vertexCount * stream->stride), QV::USAGE_WRITEONLY,
                                               QV::POOL_MANAGED);
    }
    return stream;
}

// The buffer is freed while the lock is held, and the caller's pointer ends up null. An empty
// pointer is allowed.
void qv_ReleaseUnderRenderLock(std::unique_ptr<qvVertexStream>& stream)
{
    QV::GfxLockGuard lock;
    if (stream) stream->buffer.reset();
    stream.reset();
}

namespace {
float Fraction() { return qv_Random_Fraction(); }

// Both layouts write eight bytes per vertex, so the stride must be at least 8. A failed lock
// leaves the contents as they were.
void FillShared(qvVertexStream& s, int which)
{
    if (!s.buffer) return;
    void* data = nullptr;
    if (s.buffer->Lock(0, 0, &data, 0) < 0 || !data) return;
    auto* b = static_cast<uint8_t*>(data);
    for (int v = 0; v < s.vertexCount; ++v) {
        uint8_t* p = b + size_t(v) * size_t(s.stride);
        if (which == 0) {
            // For fractions from 0 to 1 these bytes run from 63 to 190, centred on 127. The index
            // order decides which random draw lands in which byte, so changing it changes the data
            // for a given random sequence.
            for (int i : {2, 1, 0}) p[i] = uint8_t(int(127.0f + 127.0f * (Fraction() - 0.5f)));
            for (int i : {3, 6, 5, 4}) p[i] = uint8_t(int(Fraction() * 255.0f));
            p[7] = 0;
        } else {
            // A braced list is evaluated left to right, so the four draws happen in the written
            // order. The middle two cover -1 to 1.
            const float values[4] = {Fraction(), Fraction() * 2 - 1, Fraction() * 2 - 1, Fraction()};
            for (int i = 0; i < 4; ++i) {
                // Stored as signed 16-bit, low byte first: 0.5 becomes 16383, or 0x3FFF, written
                // as FF then 3F.
                const int16_t w = int16_t(values[i] * 32767.0f);
                p[2 * i] = uint8_t(uint16_t(w));
                p[2 * i + 1] = uint8_t(uint16_t(w) >> 8);
            }
        }
    }
    s.buffer->Unlock();
}
} // namespace

void qv_VertexStreams_CreateShared()
{
    if (!qv_Gfx_Device()) return;
    g_shared[0] = qv_VertexStream_Create(0, 0x1000);
    g_shared[1] = qv_VertexStream_Create(0, 0x100000);
    // Held across both fills, since they lock and write device buffers.
    QV::GfxLockGuard lock;
    FillShared(*g_shared[0], 0);
    FillShared(*g_shared[1], 1);
}

void qv_VertexStreams_ReleaseShared()
{
    qv_ReleaseUnderRenderLock(g_shared[0]);
    qv_ReleaseUnderRenderLock(g_shared[1]);
}

// The pointer stays owned here and dies with qv_VertexStreams_ReleaseShared; it is null before
// creation and for any other index.
qvVertexStream* qv_VertexStreams_Shared(int which) { return which == 0 || which == 1 ? g_shared[which].get() : nullptr; }
