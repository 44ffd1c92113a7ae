/*
 * Turns a list of small sprites into one triangle list that faces the camera. During the capture
 * walk a visible array is first sorted for the view, then adds itself to the capture; the later
 * draw brings the camera's axes into lump space, has the vertices built from them, and uploads and
 * draws them under the render lock. Sorting reorders the stored blocks themselves, so the draw
 * simply follows their order. The spin angle is one value shared by the arrays that ask for it,
 * read when vertices are built.
 */
#include "engine/scene/QuadBlockArray.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr qvVertexFormat kSpriteFormat = 0x2804; // position, one colour, one texture set: 24 bytes
float g_spin = 0;

} // namespace

void qv_QuadBlocks_SetSpin(float degrees) { g_spin = degrees; }
float qv_QuadBlocks_Spin() { return g_spin; }

QV::QuadBlockArray* qv_QuadBlockArray_Create(qvImage* image, float columns, float cellWidth, float cellHeight)
{
    QV::QuadBlockArray* a = nullptr;
    try {
        a = new QV::QuadBlockArray();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The reference is taken only after the allocation has succeeded, so the failure path has
    // nothing to give back.
    if (image) qv_Image_AddRef(image);
    a->image = image;
    a->columns = columns;
    a->cellWidth = cellWidth;
    a->cellHeight = cellHeight;
    return a;
}

namespace QV {

QuadBlockArray::~QuadBlockArray()
{
    if (image) qv_Image_Release(image);
    image = nullptr;
}

int QuadBlockArray::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("QUAD"));
    return 0;
}

uint32_t QuadBlockArray::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (!classification || !capture) return 0;
    static_cast<qvCaptureLists*>(capture)->Add(2, lump, nullptr, nullptr, this, classification);
    // Bit 2 is clear in this result, so the capture walk may go on to the lump's children.
    return 0;
}

int QuadBlockArray::Classify(const CullVolume* volume, Lump* lump, uint32_t*)
{
    // 4 is non-zero, so an array that cannot be tested is still captured.
    if (!volume || !lump) return 4;
    // The radius is used as set, not worked out from the blocks, so it must cover them or visible
    // quads are culled.
    return qv_Sphere_ClassifyPlanes(volume->planes, lump->worldMatrix.P, radius);
}

void QuadBlockArray::Sort(const Lump* arrayLump, const Lump* cameraLump, bool renderTarget, uint32_t frame)
{
    if (renderTarget || !arrayLump || !cameraLump) return;
    const bool every = (sortFlags & QV_QUADS_SORT) && !(sortFlags & QV_QUADS_SORT_AFTER_GAP);
    // Last visited in frame 7 and now in 10, the array sorts, as 7 is not 9; a second view in
    // frame 10 then finds sortedFrame at 10 and keeps that order.
    const bool afterGap = (sortFlags & QV_QUADS_SORT_AFTER_GAP) && visitedFrame != frame - 1 && sortedFrame != frame;
    if (every || afterGap) {
        qvV3 ref;
        qv_V3_Sub(cameraLump->matrix.P, arrayLump->matrix.P, ref);
        const auto distance = [&](const qvQuadBlock& b) {
            qvV3 d;
            qv_V3_Sub(b.position, ref, d);
            return qv_V3_LengthSq(d);
        };
        // Squared distances give the same order without a root, and blocks at equal distance keep
        // their places. Indices into blocks do not survive this.
        std::stable_sort(blocks.begin(), blocks.end(), [&](const qvQuadBlock& a, const qvQuadBlock& b) { return distance(a) < distance(b); });
        sortedFrame = frame;
    }
    visitedFrame = frame;
}

std::vector<float> QuadBlockArray::Vertices(const qvV3& right, const qvV3& up) const
{
    std::vector<float> out;
    out.reserve(blocks.size() * 36);
    const float cols = columns > 0 ? columns : 1;
    for (const qvQuadBlock& q : blocks) {
        // Up and Un are the offsets of the top and bottom edges from the point. Height 2 with
        // factor 0.5 gives lift 1 and hh 1, so the edges lie at 2 and 0; factor 0 gives 1 and -1.
        const float hw = q.width * 0.5f, hh = q.height * 0.5f, lift = q.height * heightFactor;
        const float angle = q.rotation + ((sortFlags & QV_QUADS_SPIN) ? g_spin : 0.0f);
        qvV3 R, Up, Un;
        if (angle == 0) {
            qv_V3_Scale(right, hw, R);
            qv_V3_Scale(up, lift + hh, Up);
            qv_V3_Scale(up, lift - hh, Un);
        } else {
            const float a = angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
            // The axes turn about the quad's point, so a lifted quad swings around it. At 90
            // degrees r becomes -up and u becomes right.
            const qvV3 r{right.x * c - up.x * s, right.y * c - up.y * s, right.z * c - up.z * s};
            const qvV3 u{up.x * c + right.x * s, up.y * c + right.y * s, up.z * c + right.z * s};
            qv_V3_Scale(r, hw, R);
            qv_V3_Scale(u, lift + hh, Up);
            qv_V3_Scale(u, lift - hh, Un);
        }
        const float frame = q.frame;
        // Cells count along the rows: with 4 columns, frame 6 is row 1, column 2, and cells 0.25
        // wide start it at u 0.5.
        const float row = std::floor(frame / cols);
        const float column = frame - cols * row;
        const float uL = column * cellWidth, uR = uL + cellWidth, vT = row * cellHeight, vB = vT + cellHeight;
        float colour;
        // The colour's bits travel unchanged in a float slot; a numeric conversion would alter
        // them.
        std::memcpy(&colour, &q.colour, 4);
        const auto put = [&](float sx, const qvV3& U, float u, float v) {
            out.insert(out.end(), {q.position.x + sx * R.x + U.x, q.position.y + sx * R.y + U.y, q.position.z + sx * R.z + U.z, colour, u, v});
        };
        // Two triangles with the same winding share the edge from top left to bottom right.
        put(-1, Up, uL, vT);
        put(1, Un, uR, vB);
        put(-1, Un, uL, vB);
        put(-1, Up, uL, vT);
        put(1, Up, uR, vT);
        put(1, Un, uR, vB);
    }
    return out;
}

void QuadBlockArray::Draw(uintptr_t view, uintptr_t item, uintptr_t)
{
    if (blocks.empty() || !item || !qv_Gfx_Device()) return;
    const Lump* lump = reinterpret_cast<const qvCaptureItem*>(item)->lump;
    if (!lump) return;
    // The camera's axes brought into the lump's space.
    qvV3 right{1, 0, 0}, up{0, 1, 0};
    if (view) {
        const qvModelDrawView& v = *reinterpret_cast<const qvModelDrawView*>(view);
        qvM34 inverse;
        // The world matrix is applied again when drawing, so the axes are taken through its
        // inverse first; otherwise a turned lump would turn its quads away from the camera.
        qv_M34_Invert(lump->worldMatrix, inverse);
        qv_V3_MulRowM33(inverse, v.camera.X, right);
        qv_V3_MulRowM33(inverse, v.camera.Y, up);
    }
    const std::vector<float> vertices = Vertices(right, up);
    // Six floats make a vertex: two quads give 72 floats, 12 vertices and 4 triangles.
    const int count = int(vertices.size() / 6);
    QV::GfxLockGuard lock;
    if (const float* vp = qv_CurrentViewProjection()) qv_SetWorldMatrixConstants(&lump->worldMatrix, vp);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(kSpriteFormat, count);
    if (!vb) return;
    std::memcpy(vb->write, vertices.data(), vertices.size() * sizeof(float));
    qv_DynamicVB_Unlock(vb);
    qvDynamicPassDraw draw{vb, uint32_t(QV::PT_TRIANGLELIST), uint32_t(count / 3)};
    if (material) {
        qvModelGroup group;
        group.vertexFormat = kSpriteFormat;
        qvDrawContext context;
        context.draw = qv_DynamicPassDraw;
        // The context points at a local, so the passes must be drawn before this returns.
        context.drawData = &draw;
        qv_Material_DrawPasses(material, group, context);
        return;
    }
    qv_Render_DrawDynamicTextured(vb, QV::PT_TRIANGLELIST, draw.primitives, image ? image->texture.get() : nullptr, 0x1 | 0x8, false, false);
}

} // namespace QV
