/*
 * Stores a line as a singly linked list of points and draws it in chunks of vertices, then adds
 * optional arrow and diamond markers. Points are appended at the tail, and drawing gathers them
 * into an array because chunks address points by index. The chunk planner and the marker builder
 * touch no graphics state: they return plain lists that the draw code turns into dynamic vertex
 * buffers. Marker models are shared by all lines, built on first use and kept in globals until
 * they are released explicitly.
 */
#include "engine/scene/PolyLine.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <cstring>
#include <new>

namespace QV {

// Gives back what the line owns: its point blocks and the one material reference taken at
// creation.
PolyLine::~PolyLine()
{
    qv_PolyLine_Clear(this);
    if (material) qv_Material_Release(material);
    material = nullptr;
}

int PolyLine::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("LINE"));
    return 0;
}

// Nothing is drawn here: the lump and its classification are queued in the capture's line list. A
// null capture is accepted and ignored; any other pointer must be a qvCaptureLists, since the cast
// is unchecked. The item holds a bare lump pointer, so the lump must outlive the use of the list.
uint32_t PolyLine::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (auto* lists = static_cast<qvCaptureLists*>(capture)) {
        qvCaptureItem item;
        item.lump = lump;
        item.word = classification;
        lists->polyLines.push_back(item);
    }
    return 0;
}

} // namespace QV

// The material may be null; drawing then uses the point colours or the line's flat colour.
// Otherwise the line takes its own reference, so the caller keeps the one it had.
QV::PolyLine* qv_PolyLine_Create(uint32_t flags, float size, QV::Material* material)
{
    void* block = qv_Mem_New(sizeof(QV::PolyLine), QV_MEM_ZERO);
    if (!block) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    auto* line = ::new (block) QV::PolyLine(); // freed through ClearMemory's delete

    line->flags = flags;
    line->size = size;
    if (material) {
        material->AddRef();
        line->material = material;
    }
    return line;
}

// The tail pointer makes appending constant time however long the line is. When an allocation
// fails the list and count are left as they were.
int qv_PolyLine_AddPoint(QV::PolyLine* line, const qvV3& position, uint32_t colour)
{
    if (!line) return qv_Fail(QV_ERR_INVALID_PARAM);
    void* block = qv_Mem_New(sizeof(qvPolyLinePoint), QV_MEM_ZERO);
    if (!block) return qv_Fail(QV_ERR_NO_MEMORY);
    auto* point = new (block) qvPolyLinePoint{nullptr, colour, position};
    if (line->tail) line->tail->next = point;
    else line->head = point;
    line->tail = point;
    ++line->count;
    return 0;
}

// Leaves flags, size and material alone, so the line can be filled again afterwards. Both list
// ends must be reset together: a stale tail would make the next append write into a freed block.
void qv_PolyLine_Clear(QV::PolyLine* line)
{
    if (!line) return;
    for (qvPolyLinePoint* p = line->head; p;) {
        qvPolyLinePoint* next = p->next;
        qv_Mem_Free(p);
        p = next;
    }
    line->head = line->tail = nullptr;
    line->count = 0;
}

// Splits n points into vertex runs that each fit one buffer. Fewer than two points give no chunks.
std::vector<qvPolyLineChunk> qv_PolyLine_Chunks(uint32_t n, uint32_t flags)
{
    std::vector<qvPolyLineChunk> chunks;
    if (n < 2) return chunks;
    if (flags & QV_POLYLINE_SEGMENTS) {
        // Chunks share no points here, so QV_POLYLINE_CHUNK must be even or a pair would be split
        // across two draws. The closed flag has no effect on separate segments.
        for (uint32_t start = 0; start < n; start += QV_POLYLINE_CHUNK) chunks.push_back({start, std::min<uint32_t>(QV_POLYLINE_CHUNK, n - start), false});
        return chunks;
    }
    // Strip chunks overlap by one point, otherwise the segment between two chunks would be
    // missing. With a chunk size of 4 and 10 points the runs are 0-3, 3-6 and 6-9. The loop goes
    // on only while points remain beyond the run, so the next one has at least two.
    for (uint32_t start = 0;;) {
        const uint32_t take = std::min<uint32_t>(QV_POLYLINE_CHUNK, n - start);
        chunks.push_back({start, take, false});
        if (start + take >= n) break;
        start += take - 1; // the next chunk starts at this one's last point
    }
    // The closing vertex repeats point 0 and is counted on top of the chunk's own points, so the
    // last chunk can hold QV_POLYLINE_CHUNK + 1 vertices.
    if (flags & QV_POLYLINE_CLOSED) {
        chunks.back().closes = true;
        ++chunks.back().vertices;
    }
    return chunks;
}

// ---- markers ----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kMagenta = 0xFF00FF, kYellow = 0xFFFF00, kGreen = 0x00FF00, kRed = 0xFF0000;

// Scales the rotation rows by size, turns the local transform into world space.
qvM34 Place(const qvM34& local, const qvM34& world)
{
    qvM34 out;
    qv_M34_MulInto(local, world, out);
    return out;
}

// An arrow along the segment from a to b, its centre at centre: the cone's Y axis along the
// segment, moved back by its half length; scaled by size about centre.
qvM34 ArrowAt(const qvV3& a, const qvV3& b, const qvV3& centre, float size)
{
    qvM34 m = qv_M34_Identity();
    m.P = centre;
    qv_M34_LookAtFrom(a, b, 0.0f, m);
    qv_M34_PreRotX(90.0f, m);
    qv_M34_ScaleAxes(size, size, size, m);
    // Must follow the scaling: the Y row then has length size, which is the scaled half length.
    // For size 0.5, a centre at x = 10 and a segment along +X, the origin lands at x = 9.5.
    m.P = qvV3{centre.x - m.Y.x, centre.y - m.Y.y, centre.z - m.Y.z};
    return m;
}

} // namespace

// Builds the marker list in world space without drawing it. Marker size is applied in the line's
// local space, so the world matrix's scale affects it too.
std::vector<qvPolyLineMarker> qv_PolyLine_Markers(const QV::PolyLine* line, const qvM34& world)
{
    std::vector<qvPolyLineMarker> out;
    if (!line || line->count < 2) return out;
    std::vector<qvV3> p;
    p.reserve(line->count);
    for (const qvPolyLinePoint* q = line->head; q; q = q->next) p.push_back(q->position);
    const uint32_t f = line->flags;
    const float s = line->size;
    if (f & QV_POLYLINE_DIAMONDS) {
        for (size_t i = 0; i < p.size(); ++i) {
            qvM34 local = qv_M34_Identity();
            qv_M34_ScaleAxes(s, s, s, local);
            local.P = p[i];
            uint32_t colour = kMagenta;
            if (f & QV_POLYLINE_ENDS) {
                if (i == 0) colour = kGreen;
                else if (i + 1 == p.size()) colour = kRed;
            }
            out.push_back({false, Place(local, world), colour});
        }
    }
    if (f & (QV_POLYLINE_ARROWS | QV_POLYLINE_ENDS)) {
        std::vector<std::pair<size_t, size_t>> segments;
        if (f & QV_POLYLINE_SEGMENTS) {
            // Points pair up as 0-1, 2-3 and so on; with five points the last has no partner and
            // gets no arrow.
            for (size_t i = 0; i + 1 < p.size(); i += 2) segments.push_back({i, i + 1});
        } else {
            for (size_t i = 0; i + 1 < p.size(); ++i) segments.push_back({i, i + 1});
            if (f & QV_POLYLINE_CLOSED) segments.push_back({p.size() - 1, 0});
        }
        // When diamonds are drawn they carry the end colours themselves, so the arrows then stay
        // yellow at the segment midpoints.
        const bool ends = (f & QV_POLYLINE_ENDS) && !(f & QV_POLYLINE_DIAMONDS);
        for (size_t k = 0; k < segments.size(); ++k) {
            const qvV3& a = p[segments[k].first];
            const qvV3& b = p[segments[k].second];
            qvV3 centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
            uint32_t colour = kYellow;
            if (ends && k == 0) {
                centre = a, colour = kGreen;
            } else if (ends && k + 1 == segments.size()) {
                centre = b, colour = kRed;
            } else if (ends && !(f & QV_POLYLINE_ARROWS)) {
                // With end markers but no arrows, inner segments are skipped. Four open points
                // give segments 0-1, 1-2 and 2-3: a green arrow at point 0, nothing for the middle
                // one and a red arrow at point 3.
                continue;
            }
            out.push_back({true, Place(ArrowAt(a, b, centre, s), world), colour});
        }
    }
    return out;
}

namespace {

QV::Material* g_diamondMaterial = nullptr;
QV::Material* g_arrowMaterial = nullptr;
QV::Lump* g_diamond = nullptr;
QV::Lump* g_arrow = nullptr;

// Creates the requested model on first use and returns the cached one later. If building the lump
// yields null, the next call tries again with the material already made.
QV::Lump* MarkerModel(bool arrow)
{
    if (arrow && !g_arrow) {
        if (!g_arrowMaterial) g_arrowMaterial = new QV::Material("PolyLineArrow", 0xFFFFFF00u);
        g_arrow = qv_FormLump_PolyLineNode(0.5f, 2.0f, g_arrowMaterial);
    } else if (!arrow && !g_diamond) {
        if (!g_diamondMaterial) g_diamondMaterial = new QV::Material("PolyLineDiamondMat", 0xFFFF00FFu);
        g_diamond = qv_FormLump_Diamond(1.0f, 1.0f, 1.0f, g_diamondMaterial);
    }
    return arrow ? g_arrow : g_diamond;
}

// A marker model's source triangles in one flat colour at its transform.
void DrawMarker(const qvPolyLineMarker& marker, const float* viewProjection)
{
    QV::Lump* lump = MarkerModel(marker.arrow);
    QV::Model* model = lump && lump->object ? lump->object->GetModel() : nullptr;
    if (!model || !model->geometry || model->geometry->faceCount <= 0) return;
    const qvModelGeometry& g = *model->geometry;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(QV_VF_POSITION, g.faceCount * 3);
    if (!vb) return;
    auto* out = reinterpret_cast<qvV3*>(vb->write);
    for (int f = 0; f < g.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const int c = g.faces[f].corner[k];
            // A corner index outside the vertex array becomes the origin instead of being skipped,
            // because the buffer and the draw both count exactly three vertices per face.
            out[f * 3 + k] = c >= 0 && c < g.vertexCount ? g.vertices[c].position : qvV3{};
        }
    qv_DynamicVB_Unlock(vb);
    // Marker colours are stored without alpha, so it is filled in here: 0xFFFF00 becomes
    // 0xFFFFFF00. The model's own material is not used for this draw.
    qv_Render_SetupFlatColour(0xFF000000u | marker.colour);
    qv_SetWorldMatrixConstants(&marker.transform, viewProjection);
    qv_DynamicVB_Draw(vb, QV::PT_TRIANGLELIST, 0, uint32_t(g.faceCount), 32);
}

} // namespace

// Clearing the globals lets a later draw build the models afresh, and makes a second call
// harmless.
void qv_PolyLine_ReleaseMarkers()
{
    if (g_diamond) qv_Lump_Destroy(g_diamond);
    if (g_arrow) qv_Lump_Destroy(g_arrow);
    g_diamond = g_arrow = nullptr;
    if (g_diamondMaterial) qv_Material_Release(g_diamondMaterial);
    if (g_arrowMaterial) qv_Material_Release(g_arrowMaterial);
    g_diamondMaterial = g_arrowMaterial = nullptr;
}

void qv_PolyLine_Draw(QV::PolyLine* line, QV::Lump* lump)
{
    if (!line || !lump || line->count < 2 || !qv_Gfx_Device()) return;
    // Held until the function returns, so the chunks and the markers are drawn under the same
    // lock.
    QV::GfxLockGuard lock;
    const qvM34& world = lump->worldMatrix;
    qv_Lights_SetObjectSpaceConstants(0, false, world);
    const float* viewProjection = qv_CurrentViewProjection();
    if (viewProjection) qv_SetWorldMatrixConstants(&world, viewProjection);

    const bool coloured = (line->flags & QV_POLYLINE_COLOURS) != 0;
    const qvVertexFormat format = coloured ? (QV_VF_POSITION | 1u << QV_VF_COLOURS_SHIFT) : QV_VF_POSITION;
    std::vector<const qvPolyLinePoint*> points;
    points.reserve(line->count);
    for (const qvPolyLinePoint* p = line->head; p; p = p->next) points.push_back(p);
    const bool segments = (line->flags & QV_POLYLINE_SEGMENTS) != 0;
    for (const qvPolyLineChunk& chunk : qv_PolyLine_Chunks(uint32_t(points.size()), line->flags)) {
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, int(chunk.vertices));
        // A failed allocation ends the line's remaining chunks, but the markers below are still
        // attempted.
        if (!vb) break;
        uint8_t* w = vb->write;
        // Appends one vertex and advances the write pointer; the fields must stay in the order and
        // size that the format describes, position first and then the optional colour.
        const auto put = [&](const qvPolyLinePoint* p) {
            std::memcpy(w, &p->position, sizeof(qvV3));
            w += sizeof(qvV3);
            if (coloured) {
                std::memcpy(w, &p->colour, 4);
                w += 4;
            }
        };
        // The closing vertex has no point of its own, so indexing it would run past the array. For
        // a closed line of four points in one chunk, vertices is 5: four are copied by index and
        // the fifth is point 0 again.
        const uint32_t own = chunk.closes ? chunk.vertices - 1 : chunk.vertices;
        for (uint32_t i = 0; i < own; ++i) put(points[chunk.first + i]);
        if (chunk.closes) put(points[0]);
        qv_DynamicVB_Unlock(vb);
        // A list draws one line per two vertices, so an unpaired last point is dropped; a strip
        // draws one fewer than its vertices. Five strip vertices give 4 lines, five list vertices
        // give 2.
        qvDynamicPassDraw draw{vb, segments ? uint32_t(QV::PT_LINELIST) : uint32_t(QV::PT_LINESTRIP), segments ? chunk.vertices / 2 : chunk.vertices - 1};
        if (draw.primitives == 0) continue;
        if (line->material) {
            qvModelGroup group;
            group.vertexFormat = format;
            qvDrawContext context;
            context.draw = qv_DynamicPassDraw;
            // The callback data points at a local of this loop pass, so it is valid only while the
            // material's passes are being drawn.
            context.drawData = &draw;
            qv_Material_DrawPasses(line->material, group, context);
            continue;
        }
        if (coloured) {
            qvShaderFeatures = uint16_t((qvShaderFeatures | 0x1u | 0x4u) & ~(0x2u | 0x8u | 0x40u | 0x2000u));
            qvShaderRequirements r;
            r.words[0] = 0x18u;
            qv_VertexShader_Select(0, format, qvLightLayout{}, qvTexCoordSources{}, r, false);
            qv_StateCache_SetRenderState(QV::RS_ALPHABLENDENABLE, 0);
            qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 0);
            qv_StateCache_SetDepthState(true, true, QV::CMP_LESSEQUAL);
            qv_StateCache_SetTexture(0, nullptr, false);
        } else {
            qv_Render_SetupFlatColour(line->lineColour);
        }
        qv_DynamicVB_Draw(vb, draw.type, 0, draw.primitives, 32);
    }
    for (const qvPolyLineMarker& marker : qv_PolyLine_Markers(line, world)) DrawMarker(marker, viewProjection);
}
