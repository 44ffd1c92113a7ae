/*
 * Turns the compiled CPU streams of a model into device vertex and index buffers, and keeps the
 * format word, stride and memory count that describe them. A format word is worked out from the
 * materials, qv_ModelData_ApplyFormat derives the stride from it and copies both to the groups,
 * and qv_ModelData_WriteVertex then lays out each vertex by the same word. Buffers follow in a
 * fixed order: ensure the vertex buffer is large enough, fill it, then make the index buffers of
 * each group. Edits change the streams first and reach the device only at the next fill, with bits
 * in prep.state recording what is still owed.
 */
#include "engine/scene/ModelData.h"

#include "engine/render/GfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shared by all models. Any entry may be null, so test an entry before calling it, also when
// reading the table through qv_Model_MaterialHooks.
qvModelMaterialHooks g_material;

// Stores the low byte first whatever the host's byte order, and moves the caller's pointer on by
// 4. Because p is a reference, consecutive calls write consecutive fields.
void PutU32(uint8_t*& p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    p += 4;
}
// Copies the bits rather than converting the value; memcpy does this without breaking the aliasing
// rules.
void PutFloat(uint8_t*& p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(p, v);
}

// Takes one count out of the format word. For 0x4984 the readers below give 1 position, blend kind
// 0, 3 normals, 1 colour and 2 texture sets.
int Field(uint32_t format, uint32_t mask, int shift) { return int((format & mask) >> shift); }
int PositionCount(uint32_t f) { return Field(f, 0xC, 2); }
int BlendKind(uint32_t f) { return Field(f, 0x70, 4); }
int NormalCount(uint32_t f) { return Field(f, 0x180, 7); }
int ColourCount(uint32_t f) { return Field(f, 0x1800, 11); }
// The field is four bits wide and can say up to 15, but there are only three texture streams, so
// the count is capped before it is used as a loop bound or for the stride.
int TexSetCount(uint32_t f) { return std::min(Field(f, 0x1E000, 13), 3); }

} // namespace

void qv_Model_SetMaterialHooks(const qvModelMaterialHooks& hooks)
{
    g_material = hooks;
    qv_Render_NoteCapturedThingGone(); // a kept capture's materials were judged by the old hooks
}
const qvModelMaterialHooks& qv_Model_MaterialHooks() { return g_material; }
void qv_Material_AddRefHook(QV::Material* m)
{
    if (m && g_material.addRef) g_material.addRef(m);
}
void qv_Material_ReleaseHook(QV::Material* m)
{
    if (m && g_material.release) g_material.release(m);
}
// Unlike the two reference hooks, this one passes a null material on, so an installed vertexFormat
// must accept null.
uint32_t qv_Material_VertexFormatHook(const QV::Material* m)
{
    return g_material.vertexFormat ? g_material.vertexFormat(m) : QV_MODEL_DEFAULT_FORMAT;
}

// ---- Format, streams, vertices -----------------------------------------------------------------

int qv_ModelData_Stride(uint32_t f)
{
    // Worked example for 0x4984: 12 for the position, 3 * 12 for unpacked normals, 4 for the
    // colour and 2 * 8 for the texture sets make 68 bytes. Any change to a width here needs the
    // same change in qv_ModelData_WriteVertex, or vertices would no longer line up in the buffer.
    int stride = 12 * int(f & 0x3) + 12 * PositionCount(f);
    const int blend = BlendKind(f);
    // Kinds 1 and 2 share one four-byte group; kinds 3 and 4 need four bytes of weights and four
    // of bone indices. Other kinds add nothing, matching the writer's default case.
    if (blend == 1 || blend == 2) stride += 4;
    else if (blend == 3 || blend == 4) stride += 8;
    // Either packing bit shrinks a normal from three floats to one 32-bit word.
    stride += NormalCount(f) * ((f & 0x600) ? 4 : 12);
    stride += ColourCount(f) * 4;
    stride += TexSetCount(f) * ((f & 0x20000) ? 4 : 8);
    return stride;
}

uint32_t qv_PackNormalBytes(const qvV3& n)
{
    // Maps -1, 0 and 1 to 0, 127 and 254, so (0, 0, 1) packs to 0x7F7FFE. Components must stay
    // within -1 to 1: 1.02 would give 256, which the mask turns into 0.
    const auto b = [](float c) { return uint32_t(int32_t(c * 127.0f + 127.0f)) & 0xFF; };
    return b(n.x) << 16 | b(n.y) << 8 | b(n.z);
}

uint32_t qv_PackNormal111110(const qvV3& n)
{
    // The conversion truncates towards zero: 1 becomes 1023 and -1 becomes -1023, which is 0x401
    // once cut to 11 bits.
    const uint32_t x = uint32_t(int32_t(n.x * 1023.5f)), y = uint32_t(int32_t(n.y * 1023.5f));
    const uint32_t z = uint32_t(int32_t(n.z * 511.5f));
    // x and y are masked so that the sign bits of a negative value don't spill into the
    // neighbouring field. z needs no mask because the shift by 22 pushes its surplus bits out of
    // the word.
    return (z << 22) + ((y & 0x7FF) << 11) + (x & 0x7FF);
}

// Fields go out in a fixed order: positions, blend bytes, normals, colours, texture sets. A stream
// that is missing or too short for vertex i yields zeros, so the format may ask for more than the
// streams hold and the later fields still land at their proper offsets.
void qv_ModelData_WriteVertex(uint8_t* d, const qvModelData& prep, int i)
{
    const uint32_t f = prep.vertexFormat;
    const size_t at = size_t(i);
    for (int k = 0; k < PositionCount(f); ++k) {
        const qvV3 p = at < prep.positions[k].size() ? prep.positions[k][at] : qvV3{};
        PutFloat(d, p.x);
        PutFloat(d, p.y);
        PutFloat(d, p.z);
    }
    const auto w = [&](int k) { return at < prep.boneWeight[k].size() ? prep.boneWeight[k][at] : uint8_t(0); };
    const auto b = [&](int k) { return at < prep.boneIndex[k].size() ? prep.boneIndex[k][at] : uint8_t(0); };
    switch (BlendKind(f)) {
    // One bone has no weight to store, so the three spare bytes are set to 0xFF.
    case 1: d[0] = b(0), d[1] = d[2] = d[3] = 0xFF, d += 4; break;
    case 2: d[0] = w(0), d[1] = w(1), d[2] = b(0), d[3] = b(1), d += 4; break;
    case 3: // bytes 3 and 7 keep what the buffer held
        d[0] = w(0), d[1] = w(1), d[2] = w(2), d[4] = b(0), d[5] = b(1), d[6] = b(2), d += 8;
        break;
    case 4:
        for (int k = 0; k < 4; ++k) d[k] = w(k), d[4 + k] = b(k);
        d += 8;
        break;
    default: break;
    }
    for (int k = 0; k < NormalCount(f); ++k) {
        const qvV3 n = at < prep.normals[k].size() ? prep.normals[k][at] : qvV3{};
        if ((f & 0x600) == 0x200) {
            PutU32(d, qv_PackNormalBytes(n));
        } else if ((f & 0x600) == 0x400) {
            PutU32(d, qv_PackNormal111110(n));
        } else if (f & 0x600) {
            PutU32(d, qv_PackNormalBytes(n)); // both packing bits: the byte form, still 4 bytes
        } else {
            PutFloat(d, n.x);
            PutFloat(d, n.y);
            PutFloat(d, n.z);
        }
    }
    for (int k = 0; k < ColourCount(f); ++k) PutU32(d, at < prep.colours[k].size() ? prep.colours[k][at] : 0);
    for (int k = 0; k < TexSetCount(f); ++k) {
        const bool has = 2 * at + 1 < prep.texCoords[k].size();
        const float u = has ? prep.texCoords[k][2 * at] : 0, v = has ? prep.texCoords[k][2 * at + 1] : 0;
        if (f & 0x20000) {
            // 2047.9375 is 32767 / 16, so a signed 16-bit value covers coordinates from -16 to 16;
            // 1.0 becomes 2047. The mask keeps a negative u from overwriting v in the upper half.
            const uint32_t su = uint32_t(int32_t(u * 2047.9375f)) & 0xFFFF;
            const uint32_t sv = uint32_t(int32_t(v * 2047.9375f)) & 0xFFFF;
            PutU32(d, su | sv << 16);
        } else {
            PutFloat(d, u);
            PutFloat(d, v);
        }
    }
}

// Finds one format that serves all the groups, since they share a single vertex buffer. Groups
// without a material have no say, and if nothing is asked for the default format is used.
uint32_t qv_Model_MaterialVertexFormat(const qvModelData& prep)
{
    uint32_t result = 0;
    for (const qvModelGroup& g : prep.material_groups) {
        if (!g.material) continue;
        const uint32_t m = qv_Material_VertexFormatHook(g.material);
        // Each count is compared in its own field, as a plain OR would be wrong: 1 normal and 2
        // normals would combine to 3. A material wanting 3 normals and 1 texture set beside one
        // wanting 1 and 2 gives 3 and 2.
        for (uint32_t mask : {0x3u, 0xCu, 0x70u, 0x180u, 0x1800u, 0x1E000u})
            result = (result & ~mask) | std::max(result & mask, m & mask);
        // Packing bits are flags and are simply gathered. Two materials that choose different
        // normal packings set both bits, a case the writer handles with the byte form.
        result |= m & (0x600 | 0x20000);
    }
    return result ? result : QV_MODEL_DEFAULT_FORMAT;
}

// Call this after every change to prep.vertexFormat, because stride and group copies are derived
// here. It touches neither the streams nor the device buffers; callers resize or refill those
// themselves.
void qv_ModelData_ApplyFormat(qvModelData& prep)
{
    bool tangents = false;
    if (g_material.needsTangentFrame)
        for (const qvModelGroup& g : prep.material_groups)
            if (g.material && g_material.needsTangentFrame(g.material)) tangents = true;
    // A single material that needs a tangent frame raises the normal count to 3 for the whole
    // model. This must come before the stride is computed, or the extra normals would not be
    // counted.
    if (tangents) prep.vertexFormat = (prep.vertexFormat & ~0x180u) | (3u << 7);
    prep.vertexStride = qv_ModelData_Stride(prep.vertexFormat);
    for (qvModelGroup& g : prep.material_groups) {
        g.vertexFormat = prep.vertexFormat;
        g.vertexStride = prep.vertexStride;
        g.captureList.clear();
    }
}

namespace {
template <class T>
void Size(std::vector<T>& stream, bool keep, size_t count, size_t entryBytes, int32_t& memoryBytes)
{
    // Acts only when a stream appears or disappears. One that already exists keeps its contents
    // and its length, even if count is now different.
    if (keep && stream.empty() && count) {
        stream.assign(count, T{});
        memoryBytes += int32_t(count * entryBytes);
    } else if (!keep && !stream.empty()) {
        memoryBytes -= int32_t(stream.size() * entryBytes);
        // Swapping with an empty vector gives the memory back, which clear() alone would not, so
        // the drop in memoryBytes is real.
        std::vector<T>().swap(stream);
    }
}
} // namespace

void qv_Model_ResizeStreams(qvModelData& prep, int positions, int blend, int normals, int colours, int texcoords)
{
    const size_t n = size_t(std::max(prep.vertexCount, 0));
    int32_t& bytes = prep.memoryBytes;
    for (int k = 0; k < 3; ++k) Size(prep.positions[k], k < positions, n, 12, bytes);
    for (int k = 0; k < 4; ++k) Size(prep.boneIndex[k], k < blend, n, 1, bytes);
    for (int k = 0; k < 4; ++k) Size(prep.boneWeight[k], k < blend, n, 1, bytes);
    for (int k = 0; k < 3; ++k) Size(prep.normals[k], k < normals, n, 12, bytes);
    for (int k = 0; k < 3; ++k) Size(prep.colours[k], k < colours, n, 4, bytes);
    for (int k = 0; k < 3; ++k) {
        std::vector<float>& s = prep.texCoords[k];
        // Texture streams hold two floats a vertex, so they can't go through Size, which makes one
        // entry a vertex. That is 8 bytes a vertex, or 4 for each stored float.
        if (k < texcoords && s.empty() && n) {
            s.assign(2 * n, 0.0f);
            bytes += int32_t(8 * n);
        } else if (k >= texcoords && !s.empty()) {
            bytes -= int32_t(4 * s.size());
            std::vector<float>().swap(s);
        }
    }
}

// A negative blend takes all the counts from the materials; otherwise only the blend kind is
// replaced. Answers true if the format changed, and the caller must then rebuild the device
// buffers, which are left alone here.
bool qv_Model_SetVertexFormat(QV::Model* model, int blend)
{
    if (!model || !model->prep) return false;
    qvModelData& prep = *model->prep;
    const uint32_t current = prep.vertexFormat;
    const uint32_t source = blend < 0 ? qv_Model_MaterialVertexFormat(prep) : current;
    const int counts[5] = {PositionCount(source), blend < 0 ? BlendKind(source) : blend, NormalCount(source),
                           ColourCount(source), Field(source, 0x1E000, 13)};
    // Only the five counts are compared, so a difference in the packing bits alone answers false.
    if (counts[0] == PositionCount(current) && counts[1] == BlendKind(current) &&
        counts[2] == NormalCount(current) && counts[3] == ColourCount(current) &&
        counts[4] == Field(current, 0x1E000, 13))
        return false;
    // Runs before the new word is stored, so that streams the format gains exist, zero filled, and
    // those it loses are freed.
    qv_Model_ResizeStreams(prep, counts[0], counts[1], counts[2], counts[3], counts[4]);
    prep.vertexFormat = uint32_t(counts[0]) << 2 | uint32_t(counts[1]) << 4 | uint32_t(counts[2]) << 7 |
                        uint32_t(counts[3]) << 11 | uint32_t(counts[4]) << 13;
    qv_ModelData_ApplyFormat(prep);
    return true;
}

void qv_Model_UpdateFormatFromMaterials(QV::Model* model)
{
    if (!model || !model->prep) return;
    const uint32_t wanted = qv_Model_MaterialVertexFormat(*model->prep);
    // The whole word is compared here, packing bits included, since they change the bytes in the
    // buffer too.
    if (wanted == model->prep->vertexFormat) return;
    model->prep->vertexFormat = wanted;
    qv_ModelData_ApplyFormat(*model->prep);
    qv_Model_RecreateBuffers(model);
}

void qv_Model_GetVertexFormat(const QV::Model* model, int* positions, int* blend, int* normals, int* colours,
                              int* texSets)
{
    if (!model || !model->prep) return;
    const uint32_t f = model->prep->vertexFormat;
    if (positions) *positions = PositionCount(f);
    if (blend) *blend = BlendKind(f);
    if (normals) *normals = NormalCount(f);
    if (colours) *colours = ColourCount(f);
    // Reports the raw field, without the cap of three that the writer applies.
    if (texSets) *texSets = Field(f, 0x1E000, 13);
}

void qv_Model_GetVertex(const QV::Model* model, int index, qvModelVertexWords& out)
{
    // Resetting first means a bad index or an absent stream leaves the default values. A stored
    // colour of 0xFFFFFFFF also reads as -1, so that value does not prove the stream is absent.
    out = qvModelVertexWords{};
    if (!model || !model->prep || index < 0) return;
    const qvModelData& p = *model->prep;
    const size_t i = size_t(index);
    if (i < p.positions[0].size()) out.position = p.positions[0][i];
    if (i < p.normals[0].size()) out.normal = p.normals[0][i];
    if (i < p.colours[0].size()) out.colour = int32_t(p.colours[0][i]);
    for (int k = 0; k < 2; ++k)
        if (2 * i + 1 < p.texCoords[k].size()) {
            out.uv[2 * k] = p.texCoords[k][2 * i];
            out.uv[2 * k + 1] = p.texCoords[k][2 * i + 1];
        }
}

void qv_Model_SetVertex(QV::Model* model, int index, const qvModelVertexWords& in)
{
    if (!model || !model->prep || index < 0) return;
    qvModelData& p = *model->prep;
    const size_t i = size_t(index);
    if (i < p.positions[0].size()) p.positions[0][i] = in.position;
    if (i < p.normals[0].size()) p.normals[0][i] = in.normal;
    if (i < p.colours[0].size()) p.colours[0][i] = uint32_t(in.colour);
    for (int k = 0; k < 2; ++k)
        if (2 * i + 1 < p.texCoords[k].size()) {
            p.texCoords[k][2 * i] = in.uv[2 * k];
            p.texCoords[k][2 * i + 1] = in.uv[2 * k + 1];
        }
    // The device buffer still holds the old vertex after this; the bit marks it as out of date
    // until a refill such as the one in qv_Model_RefreshPositions.
    p.state |= QV_PREP_BUFFERS_TO_REFRESH;
}

bool qv_Model_GetTriangle(const QV::Model* model, int index, qvModelTriangle& out)
{
    if (!model || !model->prep || index < 0 || index >= model->prep->triangleCount()) return false;
    out = model->prep->triangles[size_t(index)];
    return true;
}

QV::Material* qv_Model_GetTriangleMaterial(const QV::Model* model, int index)
{
    if (!model || !model->prep || index < 0 || index >= model->prep->triangleCount()) return nullptr;
    const qvModelGeometry* g = model->geometry;
    // The source face is preferred, as it names the material directly. If the map is missing, too
    // short or points outside the faces, the triangle's group answers instead.
    if (g && g->faceOfTriangle && g->faces && index < g->faceOrderCount) {
        const int face = g->faceOfTriangle[index];
        if (face >= 0 && face < g->faceCount) return g->faces[face].material;
    }
    const int group = model->prep->triangles[size_t(index)].group;
    if (group < 0 || group >= model->prep->groupCount()) return nullptr;
    return model->prep->material_groups[size_t(group)].material;
}

// Box and radius are set independently: the box changes only when both corners are given, and a
// radius of 0 keeps the present one.
void qv_Model_SetBounds(QV::Model* model, const qvV3* boxMin, const qvV3* boxMax, float radius)
{
    if (!model) return;
    if (boxMin && boxMax) {
        const qvV3 old = model->centre;
        model->boxMin = *boxMin;
        model->boxMax = *boxMax;
        model->centre = {(boxMin->x + boxMax->x) * 0.5f, (boxMin->y + boxMax->y) * 0.5f,
                         (boxMin->z + boxMax->z) * 0.5f};
        // Group centres are moved by the same step as the model's centre. If the box goes from
        // -1..1 to 1..3 in x, the model centre moves from 0 to 2 and each group centre gains 2.
        if (model->prep)
            for (qvModelGroup& g : model->prep->material_groups) {
                g.centre.x += model->centre.x - old.x;
                g.centre.y += model->centre.y - old.y;
                g.centre.z += model->centre.z - old.z;
            }
    }
    if (radius != 0) model->radius = radius;
}

// Answers 30 when there is nothing to copy from or to. The destination's old form is freed first,
// which releases its material references before new ones are taken.
int qv_Model_CopyRenderData(QV::Model* destination, const QV::Model* source, bool build)
{
    if (!destination || !source || !source->prep) return 30;
    qv_Model_FreeRenderData(destination);
    auto* prep = new qvModelData(*source->prep);
    prep->model = destination;
    // The plain copy also brought along the source's buffer handles and back pointers. They are
    // dropped or redirected so that the destination makes buffers of its own and its groups lead
    // back to it.
    prep->vb.reset();
    for (qvModelGroup& g : prep->material_groups) {
        g.prep = prep;
        g.tri_strip.buffer.reset();
        g.tri_list.buffer.reset();
        // One reference for each group, balanced by the release for each group in
        // qv_Model_FreeRenderData.
        qv_Material_AddRefHook(g.material);
    }
    prep->skin = nullptr; // the skin is built again from the copied skin source
    prep->vertexFormat = qv_Model_MaterialVertexFormat(*prep);
    qv_ModelData_ApplyFormat(*prep);
    destination->prep = prep;
    return build ? qv_Model_RecreateBuffers(destination) : 0;
}

// ---- Groups and buffers ------------------------------------------------------------------------

void qv_ModelGroup_SetTriangleList(qvModelGroup& group, QV::Material* material, int firstVertex, int vertexEnd,
                                   const std::vector<int32_t>& indices, const std::vector<qvV3>& candidates)
{
    // Set the group's box before calling: centre and radius are derived from it. The reference
    // taken here is given back in qv_Model_FreeRenderData.
    qv_Material_AddRefHook(material);
    group.material = material;
    group.tri_list.firstVertex = firstVertex;
    group.tri_list.vertexCount = vertexEnd - firstVertex;
    group.tri_list.count = int32_t(indices.size());
    group.tri_list.indices.assign(indices.size(), 0);
    group.centre = {(group.boxMin.x + group.boxMax.x) * 0.5f, (group.boxMin.y + group.boxMax.y) * 0.5f,
                    (group.boxMin.z + group.boxMax.z) * 0.5f};
    // A strip made for earlier triangles no longer matches the new list, so it is emptied.
    group.tri_strip.count = group.tri_strip.vertexCount = group.tri_strip.firstVertex = 0;
    group.tri_strip.indices.clear();
    float radius = 0;
    for (size_t k = indices.size(); k-- > 0;) {
        group.tri_list.indices[k] = uint16_t(indices[k]);
        // Indices are stored relative to firstVertex, which keeps them within 16 bits, while
        // candidates is indexed from the model's first vertex. With firstVertex 100, index 5 reads
        // candidates[105].
        const size_t c = size_t(firstVertex + indices[k]);
        if (c >= candidates.size()) continue;
        const float dx = candidates[c].x - group.centre.x, dy = candidates[c].y - group.centre.y,
                    dz = candidates[c].z - group.centre.z;
        // Squared distances are enough to find the farthest vertex, so one square root at the end
        // does. The sphere is centred on the box and may be larger than the tightest one.
        const float s = dx * dx + dy * dy + dz * dz;
        if (s > radius) radius = s;
    }
    group.radius = std::sqrt(radius);
}

// Makes sure of the size only; the contents come from qv_ModelData_FillVertexBuffer. The buffer
// grows but never shrinks, so one that is already large enough is kept. 100 vertices at a stride
// of 68 need 6800 bytes.
int qv_ModelData_EnsureVertexBuffer(qvModelData& prep)
{
    QV::GfxDevice* device = qv_Gfx_Device();
    if (!device) return 0;
    QV::GfxLockGuard lock;
    const uint32_t need = uint32_t(std::max(prep.vertexCount, 0)) * uint32_t(std::max(prep.vertexStride, 0));
    if (prep.vb && prep.vb->size >= need) return 0;
    if (prep.vb) {
        // The old size has to be taken off memoryBytes before the handle is dropped, as it is read
        // from the buffer itself.
        prep.memoryBytes -= int32_t(prep.vb->size);
        prep.vb.reset();
    }
    if (need == 0) return 0;
    prep.vb = device->CreateVertexBuffer(need, QV::USAGE_WRITEONLY, QV::POOL_MANAGED);
    if (!prep.vb) return 14;
    prep.memoryBytes += int32_t(need);
    return 0;
}

// Needs a buffer of at least vertexCount * vertexStride bytes, so qv_ModelData_EnsureVertexBuffer
// must have succeeded for the current format. A missing buffer counts as nothing to do.
int qv_ModelData_FillVertexBuffer(qvModelData& prep)
{
    if (!qv_Gfx_Device() || !prep.vb) return 0;
    void* data = nullptr;
    if (prep.vb->Lock(0, 0, &data, QV::LOCK_NOSYSLOCK) < 0 || !data) return 12;
    auto* bytes = static_cast<uint8_t*>(data);
    for (int i = 0; i < prep.vertexCount; ++i)
        qv_ModelData_WriteVertex(bytes + size_t(i) * size_t(prep.vertexStride), prep, i);
    prep.vb->Unlock();
    return 0;
}

namespace {
void MakeIndexBuffer(QV::GfxDevice* device, qvModelData& prep, qvIndexRun& run)
{
    run.buffer.reset();
    // An empty run ends up with no buffer, which is the normal state of a group that has only a
    // list or only a strip.
    if (run.count == 0 || run.indices.empty()) return;
    const uint32_t size = uint32_t(run.count) * 2;
    run.buffer = device->CreateIndexBuffer(size, QV::USAGE_WRITEONLY, QV::FMT_INDEX16, QV::POOL_MANAGED);
    if (!run.buffer) return;
    prep.memoryBytes += int32_t(size);
    void* data = nullptr;
    if (run.buffer->Lock(0, 0, &data, QV::LOCK_NOSYSLOCK) < 0 || !data) return;
    auto* out = static_cast<uint8_t*>(data);
    // Both limits matter: count sets the buffer's size, and the vector may hold fewer entries than
    // count says.
    for (size_t i = 0; i < size_t(run.count) && i < run.indices.size(); ++i) {
        out[2 * i] = uint8_t(run.indices[i]);
        out[2 * i + 1] = uint8_t(run.indices[i] >> 8);
    }
    run.buffer->Unlock();
}
} // namespace

int qv_Model_RecreateBuffers(QV::Model* model)
{
    QV::GfxDevice* device = qv_Gfx_Device();
    if (!model || !model->prep || !device) return 0;
    // Held over all the steps. qv_ModelData_EnsureVertexBuffer takes the same lock again inside,
    // so it must allow nested entry by one thread.
    QV::GfxLockGuard lock;
    qvModelData& prep = *model->prep;
    // An error in either vertex step returns at once and leaves the index buffers as they were.
    if (const int r = qv_ModelData_EnsureVertexBuffer(prep)) return r;
    if (const int r = qv_ModelData_FillVertexBuffer(prep)) return r;
    for (qvModelGroup& g : prep.material_groups) {
        MakeIndexBuffer(device, prep, g.tri_strip);
        MakeIndexBuffer(device, prep, g.tri_list);
    }
    return 0;
}

// Only the device side goes. Streams and index runs stay on the CPU, so qv_Model_RecreateBuffers
// can build the buffers again.
void qv_ModelData_ReleaseBuffers(QV::Model* model)
{
    if (!model || !model->prep) return;
    QV::GfxDevice* device = qv_Gfx_Device();
    QV::GfxLockGuard lock;
    qvModelData& prep = *model->prep;
    if (device) {
        // Unbinding comes before the handles are dropped, so the device is not left with these
        // buffers as its current source.
        device->SetStreamSource(0, nullptr, 0, 0);
        if (!prep.material_groups.empty()) device->SetIndices(nullptr);
    }
    for (qvModelGroup& g : prep.material_groups) {
        g.tri_strip.buffer.reset();
        g.tri_list.buffer.reset();
    }
    prep.vb.reset();
}

void qv_Model_FreeRenderData(QV::Model* model)
{
    if (!model || !model->prep) return;
    qv_ModelData_ReleaseBuffers(model);
    // Must precede the delete, since the groups that name the materials are destroyed with the
    // compiled form. The pointer is then cleared, so a second call does nothing.
    for (qvModelGroup& g : model->prep->material_groups) qv_Material_ReleaseHook(g.material);
    delete model->prep;
    model->prep = nullptr;
}

bool qv_Model_HasStrips(const QV::Model* model)
{
    if (!model || !model->prep) return false;
    const auto& groups = model->prep->material_groups;
    for (size_t g = groups.size(); g-- > 0;)
        if (groups[g].tri_strip.count) return true;
    return false;
}

// Carries moved geometry vertices into the first position stream and on to the device. Normals and
// bounds are not recomputed.
void qv_Model_RefreshPositions(QV::Model* model)
{
    if (!model || !model->prep || !model->geometry) return;
    qvModelData& prep = *model->prep;
    prep.state |= QV_PREP_BUFFERS_TO_REFRESH;
    const qvModelGeometry& g = *model->geometry;
    if (!prep.positions[0].empty())
        for (int v = 0; v < g.vertexCount; ++v)
            for (int r = 0; r < g.vertices[v].renderVertexCount && g.vertices[v].renderVertices; ++r) {
                const int32_t rv = g.vertices[v].renderVertices[r];
                if (rv >= 0 && size_t(rv) < prep.positions[0].size()) prep.positions[0][size_t(rv)] = g.vertices[v].position;
            }
    prep.state &= ~QV_PREP_POSITIONS_UPDATING;
    // The refresh bit is cleared only if both steps answer 0, so after a failure the buffer is
    // still marked as out of date. Without a device both answer 0 and the bit is cleared as well.
    if (qv_ModelData_EnsureVertexBuffer(prep) == 0 && qv_ModelData_FillVertexBuffer(prep) == 0)
        prep.state &= ~QV_PREP_BUFFERS_TO_REFRESH;
}

void qv_ModelData_SetBlendBytes(qvModelData& prep, int vertex, int count, const int* bones, const float* weights)
{
    if (vertex < 0 || vertex >= prep.vertexCount) return;
    const size_t i = size_t(vertex);
    uint32_t sum = 0;
    for (int k = 0; k < 4; ++k) {
        const bool used = k < count;
        // The cast truncates; the extra 0.0001 keeps a product that falls just short of a whole
        // number from losing a step.
        const uint8_t w = used ? uint8_t(int32_t(weights[k] * 255.0001f)) : 0;
        const uint8_t b = used ? uint8_t(bones[k] * 2) : 0;
        if (i < prep.boneWeight[k].size()) {
            prep.boneWeight[k][i] = w;
            // Only weights that have a stream are summed, so the share of influences that don't
            // fit goes to the first bone below.
            sum += w;
        }
        if (i < prep.boneIndex[k].size()) prep.boneIndex[k][i] = b;
    }
    // The first weight takes what truncation left over: 0.5 and 0.5 give 127 and 127, corrected to
    // 128 and 127. With two streams, 0.4, 0.3, 0.2 and 0.1 store 102 and 76, and the first becomes
    // 179. A count of 0 gives the first bone the full 255.
    if ((sum & 0xFF) != 255 && !prep.boneWeight[0].empty()) prep.boneWeight[0][i] += uint8_t(255 - sum);
}
