// Model group drawing: the code between a lump's request to draw one group of a model and the
// device. An effect material takes the group when the effect path is on; otherwise the cull mode
// and the lump colour are set and the group's material runs its passes, each drawable pass
// calling back for the geometry. The depth and shadow-map variants draw the same geometry with
// fixed shader choices. Also the flat-colour set-up. The model records themselves belong to the
// scene code; a group is described here by what the drawing reads. Under the render lock.
#pragma once

#include "engine/render/Effect.h"
#include "engine/render/MaterialPass.h"

#include <cstdint>
#include <vector>

// Draws the group's geometry for one pass (the scene code's per-pass draw); true when it drew.
using qvGroupGeometryDraw = bool (*)(void* data, int pass);

struct qvModelGroup {
    qvVertexFormat format = 0;
    uint32_t flags = 0; // bit 1: mirrored geometry
    QV::Material* material = nullptr;
    QV::Material* materialOverride = nullptr; // used with the override bit (bit 1 of overrideFlags)
    uint32_t overrideFlags = 0;
    const float* colour = nullptr;        // the group's colour record (four floats), or none
    std::vector<int> vertexShaderIndices; // entries that served this group, sorted
    qvGroupGeometryDraw draw = nullptr;
    void* drawData = nullptr;
};

struct qvDrawContext {
    uint32_t flags = 0; // bit 0 apply the lump colour, bit 6 draw both faces
    qvEffectMaterial* effect = nullptr;
    qvDrawMode mode;
};

// The effect-material path (on at start) and the console switches that skip the strip and list
// parts of an effect draw.
void qv_Model_SetEffectPath(bool on);
void qv_Model_SetDebugSkips(bool noStrips, bool noLists);

// Draw flags bit 0: both faces. True when something was drawn.
bool qv_Model_DrawGroup(qvDrawContext& context, qvModelGroup& group, uint32_t drawFlags);
// The passes of a material, each set up and drawn through the callback; the passes drawn.
int qv_Material_DrawPasses(QV::Material* material, qvVertexFormat format, const qvDrawContext& context, qvGroupGeometryDraw draw, void* data);
// Draw flags bit 0: both faces, bit 1: skinned.
bool qv_Model_DrawGroupDepth(qvModelGroup& group, const qvDrawContext& context, uint32_t drawFlags);
bool qv_Model_DrawGroupShadowMap(qvModelGroup& group, const qvDrawContext& context, uint32_t drawFlags, bool hardwareShadowMaps);
// The device ready for untextured geometry of one colour (0xAARRGGBB).
void qv_Render_SetupFlatColour(uint32_t argb);
// Draws a filled dynamic buffer of the format position, one colour and one texture set (0x2804)
// textured and blended (poly-lines and similar), once, or twice with twice set. Draw flags: bit 0
// both faces, bit 1 clamp U, bit 2 clamp V, bit 3 no depth writes. The caller has set the world
// matrix constants. Alpha only from the vertex colour asks for requirement word 0 = 2.
void qv_Render_DrawDynamicTextured(qvDynamicVB* vb, uint32_t type, uint32_t primitives, QV::GfxTexture* texture, uint32_t drawFlags, bool vertexAlphaOnly, bool twice);
