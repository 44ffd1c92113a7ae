// QV::QuadBlockArray, the lump object of many small camera-facing quads drawn in one batch:
// sprites of an atlas image at points of the lump's space (sparkles, leaves, dust). It captures
// itself into the scene's sorted list, sorts its quads nearest the camera first when its sort
// flags ask, and writes every quad into one dynamic vertex buffer: six vertices of position,
// colour and texture coordinates a quad, turned by the quad's rotation and lifted by the height
// factor, each in the quad's own colour. The scene record is only the tag "QUAD"; nothing in a
// scene file makes one. Main thread.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <vector>

struct qvImage;

enum : uint32_t {
    QV_QUADS_SORT = 0x1,           // sort on every visit
    QV_QUADS_SORT_AFTER_GAP = 0x8, // sort only when not visited in the previous frame
    QV_QUADS_SPIN = 0x100,         // every quad turns by the spin angle too
};

struct qvQuadBlock {
    qvV3 position = {}; // lump space
    uint16_t frame = 0; // the atlas cell
    float width = 1, height = 1;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0; // degrees
};

// The view a draw works from: the camera's right and up axes in world space.
struct qvQuadView {
    qvV3 right = {1, 0, 0}, up = {0, 1, 0};
};

namespace QV {

class Material;

class QuadBlockArray : public LumpObject {
public:
    ~QuadBlockArray() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    // A non-zero classification appends {lump, 0, 0, this, classification} to the sorted list.
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    // a: a qvModelDrawView (its camera rows give the axes), b: the captured item.
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    int Classify(const CullVolume* volume, Lump* lump, uint32_t* result) override;
    void Detach(Lump*) override {}
    void Attach(Lump*) override {}

    // The sort a viewport asks for before its blended items are drawn: nothing for a viewport
    // that renders into an image; otherwise the blocks are ordered nearest the camera first when
    // the flags ask, and the visit is stamped with the frame.
    void Sort(const Lump* arrayLump, const Lump* cameraLump, bool renderTarget, uint32_t frame);
    // The six vertices a quad (x, y, z, colour, u, v) for axes in the lump's space.
    std::vector<float> Vertices(const qvV3& right, const qvV3& up) const;

    std::vector<qvQuadBlock> blocks;
    qvImage* image = nullptr;            // one reference
    Material* material = nullptr;        // borrowed; none draws the image plainly
    float columns = 1;                   // of the atlas
    float cellWidth = 1, cellHeight = 1; // in texture coordinates
    float heightFactor = 0;              // 0 centres a quad on its point, 0.5 stands it on it
    float radius = 0;                    // of the bounding sphere about the lump's position
    uint32_t sortFlags = 0;
    uint32_t sortedFrame = 0xFFFFFFFFu, visitedFrame = 0xFFFFFFFFu;
};

} // namespace QV

// A new array holding one reference of image.
QV::QuadBlockArray* qv_QuadBlockArray_Create(qvImage* image, float columns, float cellWidth, float cellHeight);
// The spin angle (degrees) of arrays with QV_QUADS_SPIN; 0 at start.
void qv_QuadBlocks_SetSpin(float degrees);
float qv_QuadBlocks_Spin();
