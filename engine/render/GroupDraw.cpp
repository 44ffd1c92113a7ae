/*
 * Draws one model group through its effect, through the passes of its material, or as a depth-only
 * or shadow map draw, and sets up state for flat-coloured and dynamic geometry. qv_Model_DrawGroup
 * tries the effect first and turns to the material passes when that drew nothing. The routes share
 * the choice of material and of index range. They also share qvShaderFeatures and the state cache,
 * which outlast a draw, so each route sets or clears the bits it cares about before it selects
 * shaders or draws.
 */
#include "engine/render/GroupDraw.h"

#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderGen.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> g_effectPath{true};
std::atomic<qvVertexLightUpload> g_vertexLights{nullptr};

void UploadVertexLights(const qvDrawContext& c, const QV::Material* m, bool effect)
{
    // Loads the pointer once, so the null test and the call see the same function even if
    // qv_Model_SetVertexLightUpload changes it in between.
    if (const qvVertexLightUpload upload = g_vertexLights.load()) upload(c, m, effect);
}

// The group's geometry for one pass: the context's own draw, or the group's runs.
bool DrawGeometry(const qvDrawContext& c, qvModelGroup& g, int pass)
{
    return c.draw ? c.draw(c.drawData, pass, qvGroupPart::whole) : qv_ModelGroup_Draw(g);
}

// The material that draws the group: the draw's own, else the group's override when the group
// says to use it, else the group's.
QV::Material* DrawnMaterial(const qvModelGroup& g, const qvDrawContext& c)
{
    // The result can be null when the group has no material either, so callers have to test it.
    if (c.record.material) return c.record.material;
    return (g.overrideFlags & QV_GROUP_USE_OVERRIDE) && g.materialOverride ? g.materialOverride : g.material;
}

void Cull(const qvModelGroup& g, const qvDrawContext& c, bool bothFaces)
{
    // A negative record.mirrored leaves the answer to the group's flag; 0 or more overrides it.
    // Mirroring reverses the winding of the triangles, so the culled side changes with it, or the
    // group would show its inside.
    const bool mirrored = c.record.mirrored >= 0 ? c.record.mirrored > 0 : (g.groupFlags & QV_GROUP_MIRRORED) != 0;
    qv_StateCache_SetRenderState(QV::RS_CULLMODE, bothFaces ? QV::CULL_NONE : mirrored ? QV::CULL_CW
                                                                                       : QV::CULL_CCW);
}

// A group with a level-of-detail choice has the part of its list run chosen for this draw, from
// the context's world matrix: every draw that reads the range chooses it first, so one lump's
// choice never stands for another lump of the same model.
void ChooseRange(qvModelGroup& g, const qvDrawContext& c)
{
    qvGroupVertexRange& range = g.range;
    // The choice is written into the group itself and stays there until the next one. Without a
    // world matrix the previous range is drawn.
    if (range.choose && c.worldMatrix) range.choose(range.data, g, *c.worldMatrix, &range.startIndex, &range.indexCount);
}

// The effect path: every pass of the effect draws the group's strip part, then its list part,
// each unless the console switches skip it (a context's own draw is told which part it draws).
bool DrawEffect(qvDrawContext& c, qvModelGroup& g)
{
    // These tests come before any state is touched, so a group without a usable effect goes to the
    // material passes with nothing to undo.
    if (!g_effectPath || !c.effect || !c.effect->effect) return false;
    if (!c.draw && !(g.prep && g.prep->vb)) return false;
    ChooseRange(g, c);
    // The technique has to be set before Begin, which reports the number of passes that the loop
    // below runs through.
    c.effect->effect->SetTechnique(c.effect->technique);
    UploadVertexLights(c, DrawnMaterial(g, c), true);
    uint32_t passes = 0;
    if (!qv_EffectMaterial_Begin(c.effect, &passes)) return false;
    const qvDeviceResources& r = qv_DeviceResources();
    bool drew = false;
    for (uint32_t p = 0; p < passes; ++p) {
        // A pass that fails to begin is skipped without an EndPass, and the remaining passes still
        // run.
        if (!qv_EffectMaterial_BeginPass(c.effect, p)) continue;
        if (c.draw) {
            if (!r.skipStrips && c.draw(c.drawData, int(p), qvGroupPart::strip)) drew = true;
            if (!r.skipLists && c.draw(c.drawData, int(p), qvGroupPart::list)) drew = true;
        } else {
            // The |= operator does not short-circuit, so the list part is drawn even when the
            // strip part has already drawn.
            drew |= qv_ModelGroup_DrawStrip(g);
            drew |= qv_ModelGroup_DrawList(g);
        }
        qv_EffectMaterial_EndPass(c.effect);
    }
    qv_EffectMaterial_End(c.effect);
    return drew;
}

// The group's remembered entries first (a sorted list), then a selection that joins the list.
bool SelectVertexShader(qvModelGroup& g, const qvShaderRequirements& requirements)
{
    const qvLightLayout none;
    const qvTexCoordSources sources;
    // Index 0 stands for no entry, both here and in the selection below.
    if (const int found = qv_VertexShaderTable_Find(g.vertexFormat, none, sources, requirements, g.vertexShaderIndices.data(), g.vertexShaderIndices.size())) {
        qv_VertexShader_Bind(found);
        return true;
    }
    const int index = qv_VertexShader_Select(0, g.vertexFormat, none, sources, requirements, false);
    if (index <= 0) return false;
    // Inserting at the lower bound keeps the list sorted: 5 added to {3, 9} gives {3, 5, 9}.
    g.vertexShaderIndices.insert(std::lower_bound(g.vertexShaderIndices.begin(), g.vertexShaderIndices.end(), index), index);
    return true;
}

// The common body of the depth and shadow map draws. It draws the geometry once, as pass 0, and
// takes only the output and depth-stencil records from the material; a group without a material is
// still drawn.
bool DrawDepthLike(qvModelGroup& g, const qvDrawContext& c, uint32_t drawFlags, int pixelShader, const qvShaderRequirements& requirements)
{
    ChooseRange(g, c);
    qv_StateCache_SetRenderState(QV::RS_ZENABLE, 1);
    qv_StateCache_SetRenderState(QV::RS_ZFUNC, QV::CMP_LESS);
    qvShaderFeatures = uint16_t((drawFlags & 0x2) ? (qvShaderFeatures | 0x20u) : (qvShaderFeatures & ~0x20u));
    Cull(g, c, (drawFlags & 0x1) || (c.flags & 0x40));
    qvShaderFeatures &= uint16_t(~(0x10u | 0x400u));
    qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 0);
    // A negative number leaves the bound pixel shader in place, as qv_Model_DrawGroupDepth wants.
    if (pixelShader >= 0) qv_PixelShader_SetBuiltIn(pixelShader);
    if (!SelectVertexShader(g, requirements)) return false;
    QV::Material* m = DrawnMaterial(g, c);
    if (m && m->passCount && m->passes[0]) {
        if (m->passes[0]->output) qv_StateCache_ApplyOutputRecord(m->passes[0]->output, 50);
        // Applied after the depth states above, so whatever the record sets takes the place of
        // those defaults.
        qv_StateCache_ApplyDepthStencilRecord(m->passes[0]->depthStencil, m->stencilRef);
    }
    return DrawGeometry(c, g, 0);
}

} // namespace

void qv_Model_SetEffectPath(bool on)
{
    g_effectPath = on;
}

void qv_Model_SetDebugSkips(bool noStrips, bool noLists)
{
    qvDeviceResources& r = qv_DeviceResources();
    r.skipStrips = noStrips;
    r.skipLists = noLists;
}

// Passing null turns the upload off; the draws then go on without it.
void qv_Model_SetVertexLightUpload(qvVertexLightUpload upload)
{
    g_vertexLights = upload;
}

// Tries three pass slots and returns how many both applied and drew. If slots 0 and 2 succeed and
// slot 1 does not apply, the result is 2. A null material gives 0.
int qv_Material_DrawPasses(QV::Material* m, qvModelGroup& g, const qvDrawContext& c)
{
    if (!m) return 0;
    ChooseRange(g, c);
    qvShaderFeatures &= uint16_t(~0x10u);
    int drawn = 0;
    for (int i = 0; i < 3; ++i) {
        if (qv_MaterialPass_Apply(m, i, g.vertexFormat, 0x1, c.mode, c.flipBookPhase) && DrawGeometry(c, g, i)) ++drawn;
        // Reset after every slot, even one that failed to apply, so the offsets of one pass do not
        // carry over into the next or into a later draw.
        qv_StateCache_SetStageOffsets(0, 0);
    }
    return drawn;
}

bool qv_Model_DrawGroup(qvDrawContext& c, qvModelGroup& g, uint32_t drawFlags)
{
    if (DrawEffect(c, g)) return true;
    Cull(g, c, (drawFlags & 0x1) || (c.flags & 0x40));
    QV::Material* m = DrawnMaterial(g, c);
    // DrawEffect may have uploaded the lights for an effect before it gave up, so they are sent
    // again for the material path.
    UploadVertexLights(c, m, false);
    qvShaderFeatures &= uint16_t(~0x400u);
    // The colour has to be in the shared draw state before the passes are applied. Without flag
    // 0x1 the colour left there by an earlier draw stays.
    if (c.flags & 0x1) {
        static const float kWhite[4] = {1, 1, 1, 1};
        const float* colour = c.record.colour ? c.record.colour : g.colour ? g.colour
                                                                           : kWhite;
        std::copy(colour, colour + 4, qv_Material_DrawState().objectColour);
    }
    return qv_Material_DrawPasses(m, g, c) > 0;
}

bool qv_Model_DrawGroupDepth(qvModelGroup& g, const qvDrawContext& c, uint32_t drawFlags)
{
    qvShaderRequirements r;
    r.words[1] = 0x2000;
    return DrawDepthLike(g, c, drawFlags, -1, r);
}

bool qv_Model_DrawGroupShadowMap(qvModelGroup& g, const qvDrawContext& c, uint32_t drawFlags, bool hardware)
{
    // The vertex requirement and the built-in pixel shader change together: 44 with no requirement
    // for hardware, 36 with 0x1000 otherwise.
    qvShaderRequirements r;
    if (!hardware) r.words[1] = 0x1000;
    return DrawDepthLike(g, c, drawFlags, hardware ? 44 : 36, r);
}

// Only sets state; the caller issues the draw afterwards. Blending is off, so the alpha of argb
// does not make the result translucent.
void qv_Render_SetupFlatColour(uint32_t argb)
{
    qvShaderFeatures = uint16_t((qvShaderFeatures | 0x8u | 0x2u) & ~(0x1u | 0x4u | 0x20u));
    qvShaderRequirements r;
    r.words[0] = 8;
    const qvLightLayout none;
    qv_VertexShader_Select(0, QV_VF_POSITION, none, qvTexCoordSources{}, r, false);
    qv_StateCache_SetRenderState(QV::RS_CULLMODE, QV::CULL_NONE);
    qv_StateCache_SetRenderState(QV::RS_ALPHABLENDENABLE, 0);
    qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 0);
    qv_StateCache_SetDepthState(true, true, QV::CMP_LESSEQUAL);
    // Reorders ARGB into red, green, blue, alpha from 0 to 1: 0x80FF0000 becomes {1, 0, 0, 0.502}.
    const float colour[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    qv_SetVertexShaderConstants(21, colour, 1);
    qv_StateCache_SetTexture(0, nullptr, false);
}

// A draw callback for qvDrawContext, whose data must point to a qvDynamicPassDraw. DrawEffect
// calls it for the strip part and then the list part, so refusing the list keeps the vertices from
// being drawn twice in a pass; a whole draw goes through.
bool qv_DynamicPassDraw(void* data, int, qvGroupPart part)
{
    if (part == qvGroupPart::list) return false;
    const auto* d = static_cast<const qvDynamicPassDraw*>(data);
    qv_DynamicVB_Draw(d->vb, d->type, 0, d->primitives, QV_DYNAMIC_VB_KEEP_PIXEL_SHADER);
    return true;
}

void qv_Render_DrawDynamicTextured(qvDynamicVB* vb, uint32_t type, uint32_t primitives, QV::GfxTexture* texture, uint32_t drawFlags, bool vertexAlphaOnly, bool twice)
{
    if (!vb) return;
    qv_StateCache_SetSamplerValue(0, QV::SAMP_ADDRESSU, (drawFlags & 0x2) ? QV::TADDRESS_CLAMP : QV::TADDRESS_WRAP);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_ADDRESSV, (drawFlags & 0x4) ? QV::TADDRESS_CLAMP : QV::TADDRESS_WRAP);
    qv_StateCache_SetRenderState(QV::RS_ALPHABLENDENABLE, 1);
    qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 1);
    qv_StateCache_SetRenderState(QV::RS_ALPHAFUNC, QV::CMP_GREATER);
    // With the greater-than test, pixels whose alpha is 0 or 1 out of 255 are dropped.
    qv_StateCache_SetRenderState(QV::RS_ALPHAREF, 1);
    qvShaderFeatures &= uint16_t(~0x40u);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MINFILTER, QV::TEXF_LINEAR);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MAGFILTER, QV::TEXF_LINEAR);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MIPFILTER, QV::TEXF_NONE);
    qv_StateCache_SetRenderState(QV::RS_FILLMODE, QV::FILL_SOLID);
    // Flag 0x8 turns off depth writes only; the depth test stays on.
    qv_StateCache_SetDepthState(true, !(drawFlags & 0x8), QV::CMP_LESSEQUAL);
    qv_StateCache_SetRenderState(QV::RS_CULLMODE, (drawFlags & 0x1) ? QV::CULL_NONE : QV::CULL_CCW);
    // Colour and alpha from vertex colour 0 alone.
    qvShaderFeatures = uint16_t((qvShaderFeatures | 0x1u | 0x4u) & ~(0x2u | 0x8u | 0x2000u));
    qvShaderRequirements r;
    r.words[0] = vertexAlphaOnly ? 2u : 0x18u;
    const qvLightLayout none;
    qv_VertexShader_Select(0, 0x2804, none, qvTexCoordSources{}, r, false);
    qv_StateCache_SetBlendOps(QV::BLENDOP_ADD, QV::BLEND_SRCALPHA, QV::BLEND_INVSRCALPHA);
    qv_StateCache_SetTexture(0, texture, false);
    // The second draw lands on equal depth, which LESSEQUAL lets through even when the first wrote
    // depth. Blending twice makes the picture denser: alpha 0.5 covers 1 - 0.5 * 0.5 = 0.75 of the
    // background.
    for (int i = 0; i < (twice ? 2 : 1); ++i) qv_DynamicVB_Draw(vb, type, 0, primitives, -1);
}
