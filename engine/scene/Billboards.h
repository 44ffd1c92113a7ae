// Immediate 3-D geometry rebuilt every frame from point lists: camera-facing billboards in 16
// slots, and the ribbons drawn behind moving points (trails, such as skid marks). Each writes its
// vertices (position, colour, one texture set: 24 bytes) into a dynamic vertex buffer and draws
// under the render lock. The billboard slots are drawn at the start of the 2-D pass, through the
// hook qv_Display_InitImageSlots installs, and are empty again after every frame. Main thread.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>
#include <vector>

struct qvImage;
namespace QV {
class Lump;
class Material;
} // namespace QV

constexpr int QV_BILLBOARD_SLOTS = 16;
constexpr int QV_BILLBOARD_CAPACITY = 1024;

struct qvBillboard {
    float x = 0, y = 0, z = 0;
    float size = 1;                                                        // the full width and height
    float rotation = 0;                                                    // degrees, about the view axis
    uint32_t colour[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}; // -,- / +,- / -,+ / +,+ corners
};

struct qvBillboardSlot {
    qvImage* image = nullptr;   // one reference held
    int count = 0;              // billboards queued this frame
    int program = 0;            // built-in pixel program; 0: the default textured one
    QV::Lump* camera = nullptr; // a lump carrying a QV::Camera: the billboards face it
    int blendMode = 0;          // index into the display's blend table
    int capacity = 0;
    std::vector<qvBillboard> buffer;
};

// (Re)creates the 16 slots, releasing their images, and installs their draw at the start of the
// 2-D pass.
void qv_Display_InitImageSlots();
// Releases every slot and takes the draw out of the 2-D pass.
void qv_Display_ReleaseImageSlots();
qvBillboardSlot* qv_Billboards_Slot(int slot);
// Sets up a slot for this frame's billboards: 0, or 30 for a slot out of range.
int qv_Billboards_SetSlot(int slot, qvImage* image, QV::Lump* camera, int blendMode, int program);
// Queues one billboard: 0, 30 for a slot out of range, 21 when the slot is full.
int qv_Billboards_Add(int slot, const qvBillboard& billboard);
// Draws every slot with billboards and a camera, then empties every slot.
void qv_Billboards_Draw();
void qv_Billboards_ResetCounts();

// The six corners (two triangles) of one billboard facing a camera whose right and up axes are
// given: position, colour, u, v each.
struct qvBillboardVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
void qv_Billboard_Corners(const qvBillboard& billboard, const qvV3& right, const qvV3& up, qvBillboardVertex out[6]);

// ---- trails ----------------------------------------------------------------------------------

struct qvTrailPoint {
    qvV3 a;           // one edge of the ribbon (u 0)
    int32_t kind = 0; // 1: a new piece of ribbon starts here
    qvV3 b;           // the other edge (u 1)
    uint32_t colour = 0xFFFFFFFF;
};
// A ring of points: first to end, both included, wrapping at the capacity (points.size()).
struct qvTrail {
    std::vector<qvTrailPoint> points;
    int first = 0, end = 0;
    qvImage* image = nullptr; // not held
};
// The ribbon's strip (vertices a, b per point, degenerate pairs at a new piece); empty for a
// trail of fewer than three points.
void qv_Trail_BuildStrip(const qvTrail& trail, std::vector<qvBillboardVertex>& out);
// Draws the ribbon with the material's passes, or textured with the trail's image without one.
// The caller has set the view's world constants. False when nothing was drawn.
bool qv_Trail_Draw(const qvTrail& trail, QV::Material* material);
int qv_Trails_Draw(const std::vector<qvTrail>& trails, QV::Material* material);
