/*
 * Walks a shape's linked forms once, totalling forms and points, and reports a single reason for
 * refusal, which ends the walk at the form that caused it.
 */
#include "engine/physics/PhysShape.h"

#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"

int qv_PhysShape_FormPointCount(const qvForm& form)
{
    switch (form.kind) {
    case QV_FORM_SPHERE: return 1;
    case QV_FORM_TICTAC: return 2;
    // Kinds that cannot collide land here too; the check below never compares their count, because
    // it already has a reason by then.
    default: return form.hull.vertexCount;
    }
}

int qv_PhysShape_CheckCollidable(const qvShape& shape)
{
    int forms = 0, points = 0;
    const char* reason = nullptr;
    for (const qvForm* f = shape.first; f && !reason; f = f->next) {
        ++forms;
        points += qv_PhysShape_FormPointCount(*f);
        switch (f->kind) {
        case QV_FORM_NULL:
        case QV_FORM_CUBOID:
        case QV_FORM_ALIGNED_HALF_SPACE:
        case QV_FORM_HALF_SPACE: reason = "a form kind that cannot collide"; break;
        case QV_FORM_POLYHEDRON:
        case QV_FORM_POLYGON:
        case QV_FORM_ROUNDED_POLYHEDRON:
            if (f->hull.faceCount <= 0 || f->hull.edgeCount <= 0) reason = "a hull without faces";
            // Wire frames enter below this test, so one without faces passes, yet both groups
            // share the size limits.
            [[fallthrough]];
        case QV_FORM_WIRE_FRAME:
            if (f->hull.faceCount > QV_PHYS_HULL_MAX_PLANES) reason = "a hull of more than 380 planes";
            if (f->hull.edgeCount > QV_PHYS_HULL_MAX_EDGES) reason = "a hull of more than 570 edges";
            break;
        default: break;
        }
    }
    // Totals are complete only when no form was refused. Limits are inclusive: 32 hulls of 8
    // points make 256 and pass.
    if (!reason && forms > QV_PHYS_SHAPE_MAX_FORMS) reason = "more than 32 forms";
    if (!reason && points > QV_PHYS_SHAPE_MAX_VERTICES) reason = "more than 256 points";
    if (!reason) return QV_OK;
    qv_Console_Printf("physics: shape refused: %s\n", reason);
    return qv_Fail(194);
}
