// The collision shape of a car body made from its model: a twelve-point side profile (boot, roof,
// bonnet) swept across the car's width, rounded by a radius from the wheels' rest offset.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/maths/Form.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Shape.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"

#include <algorithm>
#include <cfloat>

namespace {

// Carried through the lump walk as its user pointer. The boundaries and roofHeight are inputs set
// before the walk; roofStart, roofEnd, frontHeight and rearHeight are running extremes, so their
// starting values must not beat a real vertex.
struct BodySearch {
    QV::Lump* root = nullptr;
    float roofStart, roofEnd, roofHeight, frontHeight, frontBoundary, rearHeight, rearBoundary;
    float lowMinX = FLT_MAX, lowMaxX = -FLT_MAX, lowMinZ = FLT_MAX, lowMaxZ = -FLT_MAX;
};

bool IsBodyLump(QV::Lump* lump) { return qv_Car_IsBodyPart(lump->name); }

QV::Lump* Visit(QV::Lump* lump, void* user)
{
    auto& r = *static_cast<BodySearch*>(user);
    // The same name test picks the parts whose bounds made the box, so the heights and the box
    // describe the same geometry. Returning null only passes over this lump.
    if (!IsBodyLump(lump) || !lump->object) return nullptr;
    const QV::Model* model = lump->object->GetModel();
    if (!model || !model->geometry || model->geometry->vertexCount <= 0) return nullptr;
    // The vertices in the car's own space, where the box was taken.
    qvM34 m;
    qv_Lump_GetRelativeMatrix(r.root, lump, m);
    for (int v = 0; v < model->geometry->vertexCount; ++v) {
        qvV3 p;
        qv_M34_TransformPoint(m, model->geometry->vertices[v].position, p);
        if (p.y < r.roofHeight) {
            r.lowMinX = std::min(r.lowMinX, p.x), r.lowMaxX = std::max(r.lowMaxX, p.x);
            r.lowMinZ = std::min(r.lowMinZ, p.z), r.lowMaxZ = std::max(r.lowMaxZ, p.z);
        }
        // The end zones are tested first, so a high vertex in the first or last 5% of the length
        // raises that end's height and does not stretch the roof. With z from -2 to 2 the
        // boundaries are -1.8 and 1.8.
        if (p.z > r.frontBoundary)
            r.frontHeight = std::max(r.frontHeight, p.y);
        else if (p.z < r.rearBoundary)
            r.rearHeight = std::max(r.rearHeight, p.y);
        else if (p.y > r.roofHeight)
            r.roofStart = std::min(r.roofStart, p.z), r.roofEnd = std::max(r.roofEnd, p.z);
    }
    return nullptr; // the walk never stops early
}

} // namespace

qvForm* qv_Car_BodyForm(const qvBox& box, float roofStart, float roofEnd, float front, float rear, float r)
{
    const qvV3& n = box.min;
    const qvV3& x = box.max;
    // Pairs of height and z, going round the side view from the rear top edge. Heights and ends
    // are pulled in by r because the rounding adds it back; the roof's two z values are used as
    // found. The front edge is kept at least 0.5 above the floor, before r is taken off.
    const float profile[6][2] = {
        {rear - r, n.z + r},
        {x.y - r, roofStart},
        {x.y - r, roofEnd},
        {std::max(front, n.y + 0.5f) - r, x.z - r},
        {n.y + r, x.z - r},
        {n.y + r, n.z + r},
    };
    qvV3 points[12];
    // Points 0 to 5 lie on the low x side, and 6 to 11 repeat the profile on the high x side.
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 6; ++k)
            points[side * 6 + k] = qvV3{side == 0 ? n.x + r : x.x - r, profile[k][0], profile[k][1]};
    qvFormDesc desc;
    desc.kind = r != 0 ? QV_FORM_ROUNDED_POLYHEDRON : QV_FORM_POLYHEDRON;
    desc.points = points;
    desc.pointCount = 12;
    desc.radius = r;
    qvForm* form = nullptr;
    // A failed creation can still leave a form behind, which is destroyed here so that the caller
    // gets null.
    if (qv_Form_Create(desc, form) != 0 && form) {
        qv_Form_Destroy(form);
        return nullptr;
    }
    return form;
}

qvForm* qv_Car_BodyFormFromModel(QV::Lump* lump, float restOffset)
{
    if (!lump) return nullptr;
    qvBox box;
    if (qv_Lump_GetBoundingBox(lump, box, IsBodyLump) != 0) return nullptr; // no part with bounds
    const float length = box.max.z - box.min.z, height = box.max.y - box.min.y;
    const float t = std::min(0.04f * length, 0.1f);
    BodySearch r;
    r.root = lump;
    r.roofStart = box.max.z;
    r.roofEnd = box.min.z;
    // The roof is what lies in the top tenth: for heights 0 to 1.5 the line is at 1.35.
    r.roofHeight = box.min.y + 0.9f * height;
    r.frontHeight = box.min.x;
    r.frontBoundary = box.min.z + 0.95f * length;
    r.rearHeight = box.max.x;
    r.rearBoundary = box.min.z + 0.05f * length;
    qv_Lump_FindFirst(lump, Visit, &r);
    // roofStart still at its starting value means that no vertex qualified. In the example the top
    // drops to 1.35 and the line to 1.215; the top must be copied before the line moves.
    if (r.roofStart == box.max.z) {
        // Nothing stood above the roof line: take the roof lower and look again.
        box.max.y = r.roofHeight;
        r.roofHeight = box.min.y + 0.9f * (r.roofHeight - box.min.y);
        qv_Lump_FindFirst(lump, Visit, &r);
    }
    box.min.y = std::max(box.min.y, restOffset);
    // The radius is at most 0.2. A 4 long car with a rest offset of 0.2 gets min(0.15, 0.2) =
    // 0.15.
    const float radius = std::min(0.75f * restOffset, 2 * t);
    return qv_Car_BodyForm(box, r.roofStart, r.roofEnd, r.frontHeight, r.rearHeight, radius);
}

qvShape* qv_Car_BodyShape(QV::Lump* lump, float restOffset)
{
    qvForm* form = qv_Car_BodyFormFromModel(lump, restOffset);
    if (!form) return nullptr;
    auto* shape = new qvShape;
    shape->AddForm(form);
    return shape;
}
