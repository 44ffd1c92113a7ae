#include "engine/scene/PolyLine.h"

#include "engine/scene/ModelDraw.h"

namespace QV {

PolyLine::~PolyLine() { Clear(); }

int PolyLine::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("LINE")); // no record body follows
    return 0;
}

uint32_t PolyLine::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (auto* lists = static_cast<qvCaptureLists*>(capture))
        lists->polyLines.push_back(qvCaptureItem{lump, nullptr, nullptr, nullptr, classification});
    return 0;
}

void PolyLine::AddPoint(const qvV3& point) { points.push_back(point); }

void PolyLine::Clear() { std::vector<qvV3>().swap(points); }

} // namespace QV
