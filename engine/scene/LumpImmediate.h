// Drawing a lump subtree at once, outside the sorted scene lists: the renderer's scene-lump job
// draws the models of a subtree here, every material group with its material forced into one
// fixed state (opaque, depth-tested, shadow-casting, two-sided light). The walk brings the world
// matrices of the lumps it visits up to date. Under the render lock.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>

namespace QV {
class Lump;
class Material;
} // namespace QV
struct qvDrawContext;

// The job's view: the draw position, the view-projection the world constants are made with and
// the draw context the groups are drawn in (its flags, effect and mode; a geometry draw it holds
// is not used: the groups draw their own runs).
struct qvImmediateView {
    qvV3 position{};
    const float* viewProjection = nullptr; // row-major 4x4
    qvDrawContext* context = nullptr;      // null: a plain context of the drawing's own
};

// The material flag bits the drawing forces: set, clear, and the second word's bit.
enum : uint32_t {
    QV_IMMEDIATE_FLAGS_SET = 0x2100400,
    QV_IMMEDIATE_FLAGS_CLEAR = 0x4020800,
    QV_IMMEDIATE_SECOND_SET = 0x40,
};

// Forces the material into the fixed state, rebuilding it only when it was not already there.
// True when it was rebuilt.
bool qv_Material_ForceImmediateState(QV::Material* material);
// Draws the models of lump's subtree, depth first; nothing without a view. The walk ends at the
// first lump it reaches whose active bit is clear (the start lump included). The number of
// groups drawn.
int qv_Lump_DrawSubtreeImmediate(QV::Lump* lump, const qvImmediateView* view, const float* capture = nullptr);
