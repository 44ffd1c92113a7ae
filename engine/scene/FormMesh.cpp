/*
 * Builds simple shapes as triangle models and wraps them in lumps for the scene. A maker asks for
 * a model of fixed vertex and face counts, writes positions, corners and texture coordinates
 * straight into its geometry, and then has the triangles coloured and the vertex buffers compiled
 * as the last step. The sphere takes a longer path: it starts from an uncompiled diamond, splits
 * its faces and pushes the points out to one radius. A returned model carries a reference that
 * belongs to the caller; the lump functions hand the model to a new lump and give that reference
 * up.
 */
#include "engine/scene/FormMesh.h"

#include "engine/maths/Angle.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kFinish = 0xFFBF;

struct CornerUV {
    float u0, v0, u1, v1;
};

// Texture coordinates belong to the corner and not to the vertex, so triangles that share a
// position can map it differently. The colours are not touched here; they are left to the
// colouring step or to the caller.
void SetFace(qvModelFace& f, int a, int b, int c, const CornerUV& ta, const CornerUV& tb, const CornerUV& tc,
             QV::Material* material = nullptr, uint16_t flags = 0)
{
    f.corner[0] = a, f.corner[1] = b, f.corner[2] = c;
    const CornerUV* t[3] = {&ta, &tb, &tc};
    for (int k = 0; k < 3; ++k) {
        f.uv[k][0] = t[k]->u0, f.uv[k][1] = t[k]->v0, f.uv[k][2] = t[k]->u1, f.uv[k][3] = t[k]->v1;
    }
    f.material = material;
    f.faceFlags = flags;
}

QV::Model* NewModel(int vertices, int faces)
{
    QV::Model* m = qv_Model_Create(vertices, faces);
    if (m && !m->geometry) {
        m->Release();
        qv_SetLastError(14);
        return nullptr;
    }
    return m;
}

QV::Model* Finish(QV::Model* m)
{
    qv_FormMesh_ColourFromMaterial(m);
    qv_Model_UpdateVertexBuffers(m, kFinish);
    return m;
}

// Takes over the caller's reference. The lump gets the model before that reference is released,
// since releasing first could destroy the model while nobody else holds it. A null model gives a
// null lump, so a maker's failure passes straight through.
QV::Lump* LumpFor(const char* name, QV::Model* model)
{
    if (!model) return nullptr;
    QV::Lump* lump = qv_Lump_New(nullptr);
    if (name) qv_Lump_SetName(lump, name);
    qv_Lump_SetObject(lump, model);
    model->Release();
    return lump;
}

// The angle in radians becomes degrees, then a share of the full turn, moved by a half so that
// -180..180 lands on 0..1: 90 degrees gives 90 / 360 + 0.5 = 0.75. Where the angle jumps from 180
// to -180 the value jumps from 1 to 0, and RepairSeam closes that gap.
float U(const qvV3& p) { return qv_ATan2(p.x, p.z) * 57.29578f / 360.0f + 0.5f; }
float V(const qvV3& p) { return qv_ATan2(p.y, p.z) * 57.29578f / 360.0f + 0.5f; }

// Corners on either side of the seam: the smaller value is lifted by 1.
void RepairSeam(float& a, float& b)
{
    // For 0.95 and 0.05 the difference is 0.9, so b becomes 1.05 and the triangle spans 0.1 of the
    // texture, not 0.9 of it backwards. Results can pass 1, which counts on a repeating texture.
    if (a - b > 0.5f) b += 1;
    if (b - a > 0.5f) a += 1;
}

// Leaves the model uncompiled so that the sphere can subdivide it first; a caller must pass the
// result on to Finish when its geometry is complete.
QV::Model* DiamondModel(const char* name, float width, float height, float depth, QV::Material* material)
{
    QV::Model* m = NewModel(6, 8);
    if (!m) return nullptr;
    const float w = width / 2, h = height / 2, d = depth / 2;
    const qvV3 p[6] = {{0, h, 0}, {-w, 0, -d}, {w, 0, -d}, {-w, 0, d}, {w, 0, d}, {0, -h, 0}};
    for (int i = 0; i < 6; ++i) m->geometry->vertices[i].position = p[i];
    // Vertex 0 is the top, 1 to 4 the waist, 5 the bottom. Corner order carries the facing: for
    // corners a, b, c the cross product (b - a) x (c - a) points out of the solid, so swapping two
    // indices turns a triangle inside out.
    const int t[8][3] = {{0, 2, 1}, {0, 4, 2}, {0, 3, 4}, {0, 1, 3}, {5, 1, 2}, {5, 2, 4}, {5, 4, 3}, {5, 3, 1}};
    for (int i = 0; i < 8; ++i)
        SetFace(m->geometry->faces[i], t[i][0], t[i][1], t[i][2], {0.5f, 0, -5, -2}, {1, 1, 5, 5}, {0, 1, 0, 5},
                material);
    qv_Model_SetName(m, name);
    return m;
}

} // namespace

void qv_FormMesh_ColourFromMaterial(QV::Model* model)
{
    if (!model || !model->geometry) return;
    const qvModelMaterialHooks& hooks = qv_Model_MaterialHooks();
    for (int f = 0; f < model->geometry->faceCount; ++f) {
        qvModelFace& face = model->geometry->faces[f];
        float rgb[3];
        // A triangle without a material, or whose material the hook declines, keeps the colour it
        // already has.
        if (!face.material || !hooks.colour || !hooks.colour(face.material, rgb)) continue;
        // Cuts instead of rounding, so 0.5 gives 127 and the colour (1, 0.5, 0) packs to
        // 0xFFFF7F00. The mask keeps the low byte and does not clamp, so components are expected
        // within 0..1.
        const auto c = [](float x) { return uint32_t(int32_t(x * 255)) & 0xFF; };
        const uint32_t colour = 0xFF000000u | c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
        for (uint32_t& k : face.colour) k = colour;
    }
}

// A first layer of 256 texels gives 0.5 / 256 = 1/512, and the same 1/512 stands in when there is
// no material, no hook or no positive size.
float qv_FormMesh_HalfTexel(const QV::Material* material)
{
    const qvModelMaterialHooks& hooks = qv_Model_MaterialHooks();
    const int size = material && hooks.firstLayerSize ? hooks.firstLayerSize(material) : 0;
    return size > 0 ? 0.5f / float(size) : 1.0f / 512.0f;
}

QV::Model* qv_FormMesh_Diamond(const char* name, float width, float height, float depth, QV::Material* material)
{
    QV::Model* m = DiamondModel(name, width, height, depth, material);
    return m ? Finish(m) : nullptr;
}

QV::Model* qv_FormMesh_Box(const char* name, const float b[6])
{
    QV::Model* m = NewModel(8, 12);
    if (!m) return nullptr;
    const qvV3 p[8] = {{b[0], b[1], b[2]}, {b[3], b[1], b[2]}, {b[3], b[4], b[2]}, {b[0], b[4], b[2]}, {b[0], b[1], b[5]}, {b[3], b[1], b[5]}, {b[3], b[4], b[5]}, {b[0], b[4], b[5]}};
    for (int i = 0; i < 8; ++i) m->geometry->vertices[i].position = p[i];
    const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {5, 7, 4}, {5, 6, 7}, {4, 3, 0}, {4, 7, 3}, {1, 6, 5}, {1, 2, 6}, {4, 1, 5}, {4, 0, 1}, {3, 6, 2}, {3, 7, 6}};
    for (int j = 0; j < 12; ++j) {
        // The two triangles of a side meet along the diagonal from (0, 0) to (1, 1), and both give
        // its ends the same coordinates, so the texture runs across unbroken. The second pair is
        // the first times 5, which repeats that layer five times over a side.
        if (j % 2 == 0) SetFace(m->geometry->faces[j], t[j][0], t[j][1], t[j][2], {0, 0, 0, 0}, {1, 1, 5, 5}, {0, 1, 0, 5});
        else SetFace(m->geometry->faces[j], t[j][0], t[j][1], t[j][2], {0, 0, 0, 0}, {1, 0, 5, 0}, {1, 1, 5, 5});
    }
    qv_Model_SetName(m, name);
    return Finish(m);
}

QV::Model* qv_FormMesh_Cube(const char* name, float size)
{
    const float h = size / 2;
    const float box[6] = {-h, -h, -h, h, h, h};
    return qv_FormMesh_Box(name, box);
}

QV::Model* qv_FormMesh_HalfSpace(float width, float height, const float t[8])
{
    QV::Model* m = NewModel(4, 2);
    if (!m) return nullptr;
    const float w = width / 2, h = height / 2;
    const qvV3 p[4] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
    for (int i = 0; i < 4; ++i) m->geometry->vertices[i].position = p[i];
    SetFace(m->geometry->faces[0], 0, 1, 2, {t[0], t[1], 0, 0}, {t[2], t[3], 5, 0}, {t[4], t[5], 5, 5});
    SetFace(m->geometry->faces[1], 0, 2, 3, {t[0], t[1], 0, 0}, {t[4], t[5], 5, 5}, {t[6], t[7], 0, 5});
    // These faces have no material, so the colouring in Finish passes over them and the white
    // stays.
    for (int f = 0; f < 2; ++f)
        for (uint32_t& c : m->geometry->faces[f].colour) c = 0xFFFFFFFF;
    qv_Model_SetName(m, "half_space");
    return Finish(m);
}

QV::Model* qv_FormMesh_HalfSpaceDefault(float width, float height)
{
    const float t[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    return qv_FormMesh_HalfSpace(width, height, t);
}

QV::Model* qv_FormMesh_Capsule(float radius, float end1, float end2)
{
    QV::Model* m = NewModel(306, 288);
    if (!m) return nullptr;
    const float lo = std::fmin(end1, end2), hi = std::fmax(end1, end2), r = radius;
    std::vector<std::pair<float, float>> uv(306);
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 8; ++j) {
            // The capsule lies along x; p turns around that axis and q leads away from the pole. i
            // = 16 stands on the same points as i = 0 but carries v = 1 instead of 0, so the
            // texture closes without running back. The caps use j from 0, the pole, to 4, the
            // widest ring at 90 degrees.
            const float p = 22.5f * float(i) * 0.017453292f, q = 22.5f * float(j) * 0.017453292f;
            const float ring = r * std::sin(q);
            const int f = 9 * i + j, s = 153 + 9 * i + j;
            m->geometry->vertices[f].position = {r * std::cos(q) + hi, ring * std::cos(p), ring * std::sin(p)};
            m->geometry->vertices[s].position = {lo - r * std::cos(q), ring * std::cos(p), ring * std::sin(p)};
            uv[size_t(f)] = {float(j) / 32, float(i) / 16};
            uv[size_t(s)] = {1 - float(j) / 32, float(i) / 16};
        }
    const auto F = [](int i, int j) { return 9 * i + j; };
    const auto S = [](int i, int j) { return 153 + 9 * i + j; };
    int n = 0;
    const auto tri = [&](int a, int b, int c) {
        qvModelFace& face = m->geometry->faces[n++];
        face.corner[0] = a, face.corner[1] = b, face.corner[2] = c;
    };
    for (int k = 0; k < 16; ++k) {
        tri(F(k + 1, 0), F(k, 1), F(k + 1, 1));
        for (int j = 1; j <= 3; ++j) {
            tri(F(k + 1, j), F(k, j), F(k, j + 1));
            tri(F(k + 1, j), F(k, j + 1), F(k + 1, j + 1));
        }
        tri(S(k, 4), S(k + 1, 4), F(k, 4));
        tri(S(k + 1, 4), F(k + 1, 4), F(k, 4));
        // This cap mirrors the other one in x, so its corners run in the opposite order to keep
        // facing outwards.
        tri(S(k + 1, 0), S(k + 1, 1), S(k, 1));
        for (int j = 1; j <= 3; ++j) {
            tri(S(k + 1, j), S(k, j + 1), S(k, j));
            tri(S(k + 1, j), S(k + 1, j + 1), S(k, j + 1));
        }
    }
    for (int f = 0; f < 288; ++f)
        for (int k = 0; k < 3; ++k) {
            const auto& t = uv[size_t(m->geometry->faces[f].corner[k])];
            m->geometry->faces[f].uv[k][0] = t.first;
            m->geometry->faces[f].uv[k][1] = t.second;
        }
    qv_Model_SetName(m, "tic_tac");
    return Finish(m);
}

// Splits a triangle into (levels + 1) squared smaller ones. Four levels make n = 5, which is 21
// points and 25 triangles per face, so a diamond of 8 faces becomes 168 vertices and 200 faces.
// Points are not shared between source faces. The new arrays are complete before the old ones are
// freed, so codes 30 (a corner index out of range) and 14 leave the model as it was.
int qv_FormMesh_Subdivide(int levels, QV::Model* model)
{
    if (!model) return 72;
    if (!model->geometry) return 76;
    if (levels <= 0) return 0;
    const qvModelGeometry& g = *model->geometry;
    const int n = levels + 1; // steps along an edge
    const int perFace = (n + 1) * (n + 2) / 2, trisPerFace = n * n;
    std::vector<qvModelVertex> vertices;
    std::vector<qvModelFace> faces;
    vertices.reserve(size_t(g.faceCount) * size_t(perFace));
    faces.reserve(size_t(g.faceCount) * size_t(trisPerFace));
    for (int f = 0; f < g.faceCount; ++f) {
        const qvModelFace& src = g.faces[f];
        for (int32_t c : src.corner)
            if (c < 0 || c >= g.vertexCount) return 30;
        const qvV3 p0 = g.vertices[src.corner[0]].position, p1 = g.vertices[src.corner[1]].position,
                   p2 = g.vertices[src.corner[2]].position;
        const int base = int(vertices.size());
        // Row r runs from corner 0 towards the edge 1-2; point (r, c) with c <= r.
        std::vector<std::array<float, 4>> uvs;
        for (int row = 0; row <= n; ++row)
            for (int col = 0; col <= row; ++col) {
                // Weights of the three corners, adding up to 1: row 0 is corner 0, and row n runs
                // from corner 1 to corner 2. With n = 5, row 2 and col 1 weigh 0.6, 0.2 and 0.2.
                const float b = float(row - col) / float(n), c = float(col) / float(n), a = 1 - b - c;
                qvModelVertex v;
                v.position = {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y,
                              a * p0.z + b * p1.z + c * p2.z};
                vertices.push_back(v);
                std::array<float, 4> t;
                for (int k = 0; k < 4; ++k) t[size_t(k)] = a * src.uv[0][k] + b * src.uv[1][k] + c * src.uv[2][k];
                uvs.push_back(t);
            }
        const auto at = [&](int row, int col) { return row * (row + 1) / 2 + col; };
        const auto emit = [&](int i0, int i1, int i2) {
            // Starting from a copy keeps the source triangle's material, flags and colours.
            qvModelFace face = src;
            const int idx[3] = {i0, i1, i2};
            for (int k = 0; k < 3; ++k) {
                face.corner[k] = base + idx[k];
                for (int q = 0; q < 4; ++q) face.uv[k][q] = uvs[size_t(idx[k])][size_t(q)];
            }
            faces.push_back(face);
        };
        for (int row = 0; row < n; ++row)
            for (int col = 0; col <= row; ++col) {
                // A row gives row + 1 upright triangles and row inverted ones between them, both
                // wound like the source; for n = 5 that is 15 + 10 = 25.
                emit(at(row, col), at(row + 1, col), at(row + 1, col + 1));
                if (col < row) emit(at(row, col), at(row + 1, col + 1), at(row, col + 1));
            }
    }
    auto* newVertices = static_cast<qvModelVertex*>(qv_Mem_Alloc(sizeof(qvModelVertex) * std::max<size_t>(vertices.size(), 1), QV_MEM_ZERO));
    auto* newFaces = static_cast<qvModelFace*>(qv_Mem_Alloc(sizeof(qvModelFace) * std::max<size_t>(faces.size(), 1), QV_MEM_ZERO));
    if (!newVertices || !newFaces) {
        qv_Mem_Free(newVertices);
        qv_Mem_Free(newFaces);
        return 14;
    }
    std::uninitialized_copy(vertices.begin(), vertices.end(), newVertices);
    std::uninitialized_copy(faces.begin(), faces.end(), newFaces);
    qvModelGeometry& w = *model->geometry;
    qv_Mem_Free(w.vertices);
    qv_Mem_Free(w.faces);
    w.vertices = newVertices;
    w.faces = newFaces;
    w.vertexCount = int32_t(vertices.size());
    w.faceCount = int32_t(faces.size());
    // The edge table has to match the new arrays. An error from it comes back after the model has
    // already changed. The vertex buffers are not rebuilt here; that is left to the caller.
    return qv_Model_BuildEdgeTable(model);
}

QV::Model* qv_FormMesh_Sphere(float radius)
{
    QV::Model* m = DiamondModel("sphere", 10, 10, 10, nullptr);
    if (!m) return nullptr;
    if (const int r = qv_FormMesh_Subdivide(4, m)) {
        m->Release();
        qv_SetLastError(r);
        return nullptr;
    }
    qvModelGeometry& g = *m->geometry;
    // Normalising puts the points at distance 1, so the diamond's size of 10 does not matter.
    // Texture coordinates are taken from these unit points before the radius is applied and so do
    // not depend on it.
    for (int v = 0; v < g.vertexCount; ++v) qv_V3_Normalise(g.vertices[v].position);
    for (int f = 0; f < g.faceCount; ++f) {
        qvModelFace& face = g.faces[f];
        face.faceFlags = 1;
        for (int k = 0; k < 3; ++k) {
            const qvV3& p = g.vertices[face.corner[k]].position;
            face.uv[k][0] = U(p);
            face.uv[k][1] = V(p);
        }
        // The closing pair 2-0 is needed: 0.05, 0.1, 0.98 first lifts 0.1 to 1.1 against 0.98, and
        // only the last pair lifts 0.05 to 1.05.
        for (int coord = 0; coord < 2; ++coord)
            for (int pair = 0; pair < 3; ++pair) RepairSeam(face.uv[pair][coord], face.uv[(pair + 1) % 3][coord]);
    }
    for (int v = 0; v < g.vertexCount; ++v) {
        qvV3& p = g.vertices[v].position;
        p = {p.x * radius, p.y * radius, p.z * radius};
    }
    return Finish(m);
}

// A ten-sided cone standing on y = 0, with the tip at vertex 0 and the centre of the base at 22.
// Rim points step by 36 degrees, so vertex 11 falls on vertex 1 and the tenth side closes the
// ring.
QV::Model* qv_FormMesh_PolyLineNode(float radius, float height, QV::Material* material)
{
    QV::Model* m = NewModel(23, 20);
    if (!m) return nullptr;
    qvModelGeometry& g = *m->geometry;
    g.vertices[0].position = {0, height, 0};
    for (int k = 1; k <= 21; ++k) {
        const float a = (360.0f - 36.0f * float(k - 1)) * 0.017453292f;
        g.vertices[k].position = {radius * std::sin(a), 0, radius * std::cos(a)};
    }
    g.vertices[22].position = {0, 0, 0};
    const float e = qv_FormMesh_HalfTexel(material);
    for (int k = 1; k <= 10; ++k) {
        qvModelFace& side = g.faces[k - 1];
        const qvV3& a = g.vertices[k + 1].position;
        const qvV3& b = g.vertices[k].position;
        // v stops half a texel short of both edges, so that filtering does not mix in texels from
        // the opposite edge.
        SetFace(side, 0, k + 1, k, {0.5f, e, 0, 0}, {U(a), 1 - e, 0, 0}, {U(b), 1 - e, 0, 0}, material, 1);
        RepairSeam(side.uv[1][0], side.uv[2][0]);
        qvModelFace& base = g.faces[10 + k - 1];
        const auto rim = [&](const qvV3& p) {
            const float len = std::sqrt(p.x * p.x + p.z * p.z);
            // A zero radius leaves no direction to divide out, and the point then maps to the
            // centre of the disc.
            const float nx = len > 0 ? p.x / len : 0, nz = len > 0 ? p.z / len : 0;
            return CornerUV{0.5f + 0.5f * nx, 0.5f + 0.5f * nz, 0, 0};
        };
        SetFace(base, 22, k, k + 1, {0.5f, 0.5f, 0, 0}, rim(b), rim(a), material, 2);
    }
    qv_Model_SetName(m, "PolyLineNode");
    return Finish(m);
}

QV::Lump* qv_FormLump_Box(const char* name, const float box[6]) { return LumpFor(name, qv_FormMesh_Box(name, box)); }
QV::Lump* qv_FormLump_Sphere(float radius) { return LumpFor("sphere", qv_FormMesh_Sphere(radius)); }
QV::Lump* qv_FormLump_HalfSpace(float width, float height)
{
    return LumpFor("half_space", qv_FormMesh_HalfSpaceDefault(width, height));
}
QV::Lump* qv_FormLump_Capsule(float radius, float end1, float end2)
{
    return LumpFor("Tic Tac", qv_FormMesh_Capsule(radius, end1, end2));
}
QV::Lump* qv_FormLump_Diamond(float width, float height, float depth, QV::Material* material)
{
    QV::Lump* lump = LumpFor("PolyLineDiamond", qv_FormMesh_Diamond("PolyLineDiamond", width, height, depth, material));
    // The lump's colour field holds the material too, with its own reference.
    if (lump && material) {
        // The reference is taken only once the lump exists, so a failed build leaves the
        // material's count alone.
        qv_Material_AddRefHook(material);
        lump->colour = reinterpret_cast<QV::ReferenceCount*>(material);
    }
    return lump;
}
QV::Lump* qv_FormLump_PolyLineNode(float radius, float height, QV::Material* material)
{
    return LumpFor("PolyLineNode", qv_FormMesh_PolyLineNode(radius, height, material));
}
