// QV::PolyLine, the lump object standing for a line through a list of points: it takes part in
// the scene capture so that the poly-line draw finds it, and saves as the bare tag 'LINE'
// (scene files never hold one: the tag reader refuses it). Points are kept in order.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <vector>

namespace QV {

class PolyLine : public LumpObject {
public:
    ~PolyLine() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;

    void AddPoint(const qvV3& point);
    int PointCount() const { return int(points.size()); }
    const std::vector<qvV3>& Points() const { return points; }
    void Clear();

private:
    std::vector<qvV3> points;
};

} // namespace QV
