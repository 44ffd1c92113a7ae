// What the renderer asks of a model through its lump-object slots: capture of its groups into
// the five scene lists by material flags, the shadow-list marks of its per-world set-up, whether
// a light reaches it, its class against a view volume (still or swept), the glow scale and the
// camera-aligned transform of its draws, and the model debug aids chosen by the console command
// "qv_ModelDebug". The group draws themselves are the renderer's.
#pragma once

#include "engine/maths/Bounds.h"

#include <cstdint>
#include <vector>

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

struct qvModelMaterialGroup;

struct qvCaptureItem {
    QV::Lump* lump = nullptr;
    qvModelMaterialGroup* group = nullptr;
    QV::Material* material = nullptr;
    void* object = nullptr;
    uint32_t word = 0;
};
struct qvCaptureLists {
    std::vector<qvCaptureItem> lists[5];
    std::vector<qvCaptureItem> polyLines; // what the poly-line draw draws
};

// The renderer's pass switch and its override: while the first is on and the second off, groups
// whose material carries 0x2000000 are not captured.
void qv_Model_SetPassSwitches(bool pass, bool override);

// The glow factor for a lump seen by a camera (matrices in world space); false: not drawn.
bool qv_Model_GlowScale(uint16_t glowWord, const qvM34& lumpWorld, const qvM34& camera, float& factor);
// The draw transform: the world matrix, or for a glow material a uniform scale by the factor
// turned like the camera at the lump's position. False when the glow says not to draw.
bool qv_Model_DrawTransform(const QV::Material* material, const qvM34& lumpWorld, const qvM34& camera, qvM34& out);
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
// Lines cut into batches of at most 1000 for the dynamic vertex buffer: the batch sizes.
std::vector<int> qv_DebugLines_Batches(size_t lineCount);
