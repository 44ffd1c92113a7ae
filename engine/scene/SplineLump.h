// QV::Spline, the lump object carrying a spline (a path for cameras and effects), with its save
// tag 'SPLN'. Our record: the tag, a u32 format (1), a u32 flag word (bit 0 closed), a u32 point
// count and the points (three floats each), the count checked against the bytes left.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <vector>

namespace QV {

class Spline : public LumpObject {
public:
    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    const char* Name() override { return "spline"; }
    // A point on segment `segment` at t (clamped as qv_Spline_Evaluate clamps); false without points.
    bool Evaluate(int segment, float t, qvV3& out) const;

    std::vector<qvV3> points;
    uint32_t flags = 0; // 0x1 closed
};

} // namespace QV

// The 'SPLN' reader (the tag read): a new spline with its count at 0, or null with error 30.
QV::LumpObject* qv_Spline_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t tag, uint32_t version);
