/*
 * Saves a spline's points and flags and reads them back, leaving the curve itself to
 * qv_Spline_Evaluate; WriteTagged and qv_Spline_Read must agree on field order and on format 1, as
 * the reader refuses other formats.
 */
#include "engine/scene/SplineLump.h"

#include "engine/maths/Spline.h"
#include "engine/system/ErrorCodes.h"

#include <new>

namespace QV {

int Spline::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("SPLN"));
    writer.WriteU32(1);
    writer.WriteU32(flags);
    writer.WriteU32(uint32_t(points.size()));
    for (const qvV3& p : points) {
        writer.WriteFloat(p.x);
        writer.WriteFloat(p.y);
        writer.WriteFloat(p.z);
    }
    return 0;
}

bool Spline::Evaluate(int segment, float t, qvV3& out) const
{
    return qv_Spline_Evaluate(points.data(), points.size(), segment, t, out);
}

} // namespace QV

QV::LumpObject* qv_Spline_Read(qvSceneStream& stream, const char*, QV::Lump*, uint32_t, uint32_t)
{
    const uint32_t format = stream.ReadU32();
    const uint32_t flags = stream.ReadU32();
    const uint32_t count = stream.ReadU32();
    // The count is held against the stream before resize uses it, so a damaged count cannot ask
    // for a huge array. At 12 bytes a point, 10 points need 120 bytes.
    if (stream.failed || format != 1 || !stream.Fits(count, 12)) {
        qv_SetLastError(30);
        return nullptr;
    }
    QV::Spline* spline = nullptr;
    try {
        spline = new QV::Spline();
    } catch (const std::bad_alloc&) {
        qv_SetLastError(14);
        return nullptr;
    }
    spline->flags = flags;
    spline->points.resize(count);
    for (qvV3& p : spline->points) {
        p.x = stream.ReadFloat();
        p.y = stream.ReadFloat();
        p.z = stream.ReadFloat();
    }
    return spline;
}
