// Model group drawing: the code between a lump's request to draw one group of a model and the
// device. An effect material takes the group when the effect path is on; otherwise the cull mode
// and the lump colour are set and the group's material runs its passes, each drawable pass
// calling back for the geometry. The depth and shadow-map variants draw the same geometry with
// fixed shader choices. Also the flat-colour set-up. The group record is the one the scene code
// compiles models into (ModelGroup.h); the geometry is its two runs, drawn and counted in the
// frame statistics, unless the context gives a geometry draw of its own. Under the render lock.
#pragma once

#include "engine/render/DeviceResources.h"
#include "engine/render/Effect.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>
#include <vector>

// The part of a group a geometry draw is asked for: both runs (a material's passes, the depth and
// shadow-map draws), or the strip run and the list run on their own (each pass of an effect
// draws the strip part, then the list part, unless the console switches skip one of them).
enum class qvGroupPart : uint8_t { whole,
                                   strip,
                                   list };
// Stands for the group's geometry draw for one pass and part (a caller's own geometry); true when
// it drew.
using qvGroupGeometryDraw = bool (*)(void* data, int pass, qvGroupPart part);

// A filled dynamic buffer drawn as one run of one primitive type for every pass of a material,
// with the pass's own pixel shader: the geometry draw of particles, bolts, trails, poly-lines and
// quad blocks. One run has no list part: asked for it, nothing is drawn.
struct qvDynamicPassDraw {
    qvDynamicVB* vb = nullptr;
    uint32_t type = 0; // the primitive type (QV::PT_...)
    uint32_t primitives = 0;
};
// A qvGroupGeometryDraw over a qvDynamicPassDraw.
bool qv_DynamicPassDraw(void* data, int pass, qvGroupPart part);

// What one draw adds to the group record it is handed, for its own lump: the record is the
// model's and shared by every lump that draws it, so the draw's material, lump colour and mirrored
// bit travel beside it. Each left unset keeps the group's own (its override rule, its colour
// record, its mirrored bit).
struct qvGroupDrawRecord {
    QV::Material* material = nullptr; // the material that draws (no reference), or none
    const float* colour = nullptr;    // the lump colour record (four floats), or none
    int8_t mirrored = -1;             // 1 mirrored, 0 not, -1 the group's bit
};

struct qvDrawContext {
    uint32_t flags = 0; // bit 0 apply the lump colour, bit 6 draw both faces
    qvGroupDrawRecord record;
    qvEffectMaterial* effect = nullptr;
    qvDrawMode mode;
    QV::Lump* lump = nullptr;             // the drawn lump (the scene code's), or none
    const qvM34* worldMatrix = nullptr;   // the lump's world matrix, or none
    const float* flipBookPhase = nullptr; // the lump's flip-book phase, or none
    qvGroupGeometryDraw draw = nullptr;   // none: the group's own runs (qv_ModelGroup_Draw)
    void* drawData = nullptr;
};

// The scene code's upload of a lump's vertex lights into the light0_ to light3_ vertex constants,
// in the lump's model space, before a group of it is drawn (with an effect material, or with the
// material that draws). Without one nothing is uploaded.
using qvVertexLightUpload = void (*)(const qvDrawContext& context, const QV::Material* material, bool effect);
void qv_Model_SetVertexLightUpload(qvVertexLightUpload upload);

// The effect-material path (on at start) and the console switches that skip the strip and list
// parts of every group draw (the device resources' skipStrips and skipLists).
void qv_Model_SetEffectPath(bool on);
void qv_Model_SetDebugSkips(bool noStrips, bool noLists);

// Draw flags bit 0: both faces. True when something was drawn.
bool qv_Model_DrawGroup(qvDrawContext& context, qvModelGroup& group, uint32_t drawFlags);
// The passes of a material over a group, each set up and then drawn (through the context's draw
// when it has one); the passes drawn. A group whose range has a choice (a level of detail) has the
// range chosen from the context's world matrix first.
int qv_Material_DrawPasses(QV::Material* material, qvModelGroup& group, const qvDrawContext& context);
// Draw flags bit 0: both faces, bit 1: skinned. The first pass of the material that draws (the
// override when the group uses it) gives the output and depth-stencil records. The level of
// detail is chosen as for the material passes.
bool qv_Model_DrawGroupDepth(qvModelGroup& group, const qvDrawContext& context, uint32_t drawFlags);
bool qv_Model_DrawGroupShadowMap(qvModelGroup& group, const qvDrawContext& context, uint32_t drawFlags, bool hardwareShadowMaps);
// The device ready for untextured geometry of one colour (0xAARRGGBB).
void qv_Render_SetupFlatColour(uint32_t argb);
// Draws a filled dynamic buffer of the format position, one colour and one texture set (0x2804)
// textured and blended (poly-lines and similar), once, or twice with twice set. Draw flags: bit 0
// both faces, bit 1 clamp U, bit 2 clamp V, bit 3 no depth writes. The caller has set the world
// matrix constants. Alpha only from the vertex colour asks for requirement word 0 = 2.
void qv_Render_DrawDynamicTextured(qvDynamicVB* vb, uint32_t type, uint32_t primitives, QV::GfxTexture* texture, uint32_t drawFlags, bool vertexAlphaOnly, bool twice);
