// What the renderer asks of a model through its lump-object slots: capture of its groups into
// the five scene lists by material flags, the shadow-list marks of its per-world set-up, whether
// a light reaches it, its class against a view volume (still or swept), the glow scale and the
// camera-aligned transform of its draws, and the model debug aids chosen by the console command
// "qv_ModelDebug". The group draws themselves are the renderer's: a model's draw slots work out
// the transform, load the world and camera-row constants, and hand the renderer the compiled
// group record with a per-draw record beside it (the lump's mirrored bit, colour and material),
// the transform (the renderer loads the lights' object-space constants in its space and chooses
// the group's level of detail from it) and a geometry call-back that binds the model's buffers
// and draws the part of the group the renderer asks for: its strip, its list or both. Draws run
// under the render lock.
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"

#include <cstdint>
#include <vector>

struct qvEffectMaterial;
struct qvLumpLightList;
struct qvWorld;

namespace QV {
class Lump;
class Material;
struct qvCaptureItemTag;

// Six planes (n, w): a point p is inside each when n . p - w >= 0. A swept classification takes
// the sweep vector as a one-plane volume whose n holds the vector.
struct CullVolume {
    qvPlane planes[6];
};
} // namespace QV

struct qvModelGroup;

struct qvCaptureItem {
    QV::Lump* lump = nullptr;
    qvModelGroup* group = nullptr;
    QV::Material* material = nullptr;
    void* object = nullptr;
    uint32_t word = 0;
};
struct qvCaptureLists {
    std::vector<qvCaptureItem> lists[5];
    std::vector<qvCaptureItem> polyLines; // {lump, 0, 0, 0, the capture's argument}

    // One item at the end of list n, written in place: a record built first and copied in is
    // read back wider than it was written, which stalls on every item of every frame.
    void Add(int n, QV::Lump* lump, qvModelGroup* group, QV::Material* material, void* object, uint32_t word)
    {
        qvCaptureItem& item = lists[n].emplace_back();
        item.lump = lump;
        item.group = group;
        item.material = material;
        item.object = object;
        item.word = word;
    }
};

// What a draw slot is given of its view (the first argument of slots 5 to 7; the second is the
// captured item): the view matrix, the view-projection as a row-major 4x4, the camera's world
// matrix, the draw-context flags (bit 6 both faces), the effect material a full draw goes
// through when the renderer's effect path is on (none: the group's material draws), and the
// renderer switches that decide the camera rows of camera-aligned draws and the shadow-map kind.
struct qvModelDrawView {
    qvM34 view = qv_M34_Identity();
    float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qvM34 camera = qv_M34_Identity();
    uint32_t contextFlags = 0;
    qvEffectMaterial* effect = nullptr;
    bool rowsFor0x20000 = false;   // camera rows for materials with 0x20000
    bool rowsFor0x4000000 = false; // camera rows for materials with 0x4000000
    bool hardwareShadowMaps = false;
};

enum qvModelDrawKind {
    QV_MODEL_DRAW_FULL = 0,       // slot 5: the group with its material's passes
    QV_MODEL_DRAW_SHADOW_MAP = 1, // slot 6
    QV_MODEL_DRAW_DEPTH = 2,      // slot 7
};
// One captured group drawn: false when nothing was drawn (no transform, no geometry, no device).
// Camera-aligned draws use the camera's rotation and draw their depth kinds as shadow maps.
bool qv_Model_DrawItem(const qvModelDrawView& view, const qvCaptureItem& item, qvModelDrawKind kind, bool cameraAligned);

// The world context of a per-world set-up: the world's light entries, or, when every lump shares
// one light set, that set to copy.
struct qvModelSetupContext {
    qvWorld* world = nullptr;
    bool sharedLightSet = false;
    const qvLumpLightList* shared = nullptr;
};
// Orders a lump's collected lights and chooses those used, filling the seven words. The light
// code installs its own (null: the built-in one, which keeps the first four lights of kinds 0,
// 1, 2 and 4 in collection order, groups them by kind and writes the counts and per-light flags:
// 0x80 shadow maps ready, 0x10 split maps, 0x40 a projected texture).
void qv_LightList_SetCompletion(void (*complete)(qvLumpLightList& list));
void qv_LightList_Complete(qvLumpLightList& list);

// The renderer's pass switch and its override: while the first is on and the second off, groups
// whose material carries 0x2000000 are not captured.
void qv_Model_SetPassSwitches(bool pass, bool override);
void qv_Model_GetPassSwitches(bool& pass, bool& override);

// The glow factor for a lump seen by a camera (matrices in world space); false: not drawn.
bool qv_Model_GlowScale(uint16_t glowWord, const qvM34& lumpWorld, const qvM34& camera, float& factor);
// The draw transform: the world matrix, or for a glow material a uniform scale by the factor
// turned like the camera at the lump's position (the factor through glowFactor, 0 for any other
// material). False when the glow says not to draw.
bool qv_Model_DrawTransform(const QV::Material* material, const qvM34& lumpWorld, const qvM34& camera, qvM34& out,
                            float* glowFactor = nullptr);
// The camera-aligned form: the camera's rotation rows at the lump's world position.
void qv_Model_CameraAlignedTransform(const qvM34& lumpWorld, const qvM34& camera, qvM34& out);
// The view matrix times the transform as three rows (vertex-shader constants 16 to 18).
void qv_Model_ViewRows(const qvM34& view, const qvM34& transform, float rows[12]);

// ---- Debug aids ---------------------------------------------------------------------------------

enum : uint16_t {
    QV_MODELDEBUG_CENTRE = 0x1,
    QV_MODELDEBUG_BOX = 0x2,
    QV_MODELDEBUG_WORLD_BOX = 0x4,
    QV_MODELDEBUG_FACE_NORMALS = 0x8,
    QV_MODELDEBUG_VERTEX_NORMALS = 0x10,
    QV_MODELDEBUG_GROUP_BOXES = 0x80,
    QV_MODELDEBUG_GROUP_SPHERES = 0x100,
    QV_MODELDEBUG_SPHERE = 0x400,
    QV_MODELDEBUG_TICKS = 0x800,
};
// The debugFlags the words ask for; -1 (and the usage text printed) for a word it does not know.
int qv_ModelDebug_Parse(int argc, const char* const* argv);
// Sets debugFlags on every lump of the subtree.
void qv_ModelDebug_Apply(QV::Lump* root, uint16_t flags);
// Registers "qv_ModelDebug"; the roots it acts on come from the function given (the scene lumps
// of the active viewports).
int qv_ModelDebug_Register(std::vector<QV::Lump*> (*roots)());

struct qvDebugLine {
    qvV3 a, b;
    uint32_t colour = 0xFFFFFFFF;
};
// The lines of the model aids of the lump's debugFlags, in world space.
void qv_Model_DebugLines(QV::Lump* lump, std::vector<qvDebugLine>& out);
// The points of the ticks aid (0x800), in world space: the geometry vertices in two colours by
// their marked word, or, without geometry, the render positions in opaque red.
struct qvDebugPoint {
    qvV3 p;
    uint32_t colour = 0xFFFF0000;
};
void qv_Model_DebugPoints(QV::Lump* lump, std::vector<qvDebugPoint>& out);
// Lines cut into batches of at most 1000 for the dynamic vertex buffer: the batch sizes.
std::vector<int> qv_DebugLines_Batches(size_t lineCount);
// Draws the aids of the lump's debugFlags through the dynamic vertex buffer, in batches of at
// most 1000 lines or points, with the view-projection given; the batches drawn.
int qv_Model_DrawDebugAids(QV::Lump* lump, const float viewProjection[16]);
// The view-projection that slot 3 (debug draw) uses; each model draw also leaves its own.
void qv_ModelDebug_SetViewProjection(const float viewProjection[16]);
