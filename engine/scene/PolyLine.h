// QV::PolyLine, the lump object of a line through a list of points (debug and editor lines),
// and its draw: connected strips or separate segments, optionally closed, with per-point colours,
// diamond markers at the points and arrows on the segments. Points are drawn in chunks of at most
// 2000; a longer line joins its chunks (each starts at the last point of the one before), and a
// closed one returns to its first point once, at the end. Scene files never hold a poly-line
// (its save tag 'LINE' is written with no record after it). Main thread, under the render lock.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/scene/LumpObject.h"

#include <vector>

namespace QV {
class Material;
}

enum : uint32_t {
    QV_POLYLINE_SEGMENTS = 0x1, // pairs of points are separate segments, else one strip
    QV_POLYLINE_CLOSED = 0x2,   // the strip returns to its first point
    QV_POLYLINE_COLOURS = 0x4,  // each point's own colour
    QV_POLYLINE_DIAMONDS = 0x8, // a diamond at every point
    QV_POLYLINE_ARROWS = 0x10,  // an arrow on every segment
    QV_POLYLINE_ENDS = 0x20,    // the first point green, the last red
};
constexpr int QV_POLYLINE_CHUNK = 2000;

// One point: an engine memory block whose first word links the next.
struct qvPolyLinePoint {
    qvPolyLinePoint* next = nullptr;
    uint32_t colour = 0xFFFFFFFF;
    qvV3 position;
};

namespace QV {

class PolyLine : public LumpObject {
public:
    ~PolyLine() override;
    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    // Appends {lump, 0, 0, 0, classification} to the capture's poly-line list (a qvCaptureLists).
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    const char* Name() override { return "PolyLine"; }
    // The class's own operation after the shared ones: the kind word of a poly-line, 2.
    virtual uint32_t LineKind() const { return 2; }

    uint32_t count = 0;
    qvPolyLinePoint* head = nullptr;
    qvPolyLinePoint* tail = nullptr;
    uint32_t flags = 0;
    float size = 1.0f;                // the markers' scale
    Material* material = nullptr;     // one reference held; null: drawn in the line colour
    uint32_t lineColour = 0xFFFFFFFF; // without per-point colours or a material
};

} // namespace QV

// A new poly-line with no points (its count at 0: the carrying lump's reference); null with
// engine error 14 when memory runs out.
QV::PolyLine* qv_PolyLine_Create(uint32_t flags, float size, QV::Material* material);
// 0, 30 for a null line, 14 when the point cannot be allocated.
int qv_PolyLine_AddPoint(QV::PolyLine* line, const qvV3& position, uint32_t colour);
void qv_PolyLine_Clear(QV::PolyLine* line);

// The vertex runs of a draw: each chunk's first point (an index into the list) and its vertex
// count, and whether it ends with the line's first point again.
struct qvPolyLineChunk {
    uint32_t first = 0, vertices = 0;
    bool closes = false;
};
std::vector<qvPolyLineChunk> qv_PolyLine_Chunks(uint32_t pointCount, uint32_t flags);

// A marker of a draw: the model's world transform and its colour (0xRRGGBB).
struct qvPolyLineMarker {
    bool arrow = false;
    qvM34 transform;
    uint32_t colour = 0;
};
// The diamonds and arrows of a line drawn at world matrix (the lump's).
std::vector<qvPolyLineMarker> qv_PolyLine_Markers(const QV::PolyLine* line, const qvM34& world);

// Draws the line at the lump's world matrix with the current view (qv_CurrentViewProjection):
// nothing for fewer than two points.
void qv_PolyLine_Draw(QV::PolyLine* line, QV::Lump* lump);
// The marker models (made on first use) and their materials released.
void qv_PolyLine_ReleaseMarkers();
