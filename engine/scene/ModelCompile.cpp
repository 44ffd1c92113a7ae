// Turning a model's source geometry into its compiled form: face planes, smoothed corner
// normals, bounds, the build of render vertices and material groups, tangents, triangle strips
// and their reverse, and the checksum the model writer stores.
#include "engine/scene/ModelCompile.h"

#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <meshoptimizer.h>
#include <numeric>
#include <unordered_map>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kTolerance = 0.0001f;
constexpr int kMaxGroupIndices = 16383;

qvV3 Sub(const qvV3& a, const qvV3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const qvV3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool Near(float a, float b) { return std::fabs(a - b) <= kTolerance; }

uint32_t FormatOf(const QV::Material* material) { return qv_Material_VertexFormatHook(material); }

// A stable least-significant-first radix sort over 32-bit words, word 0 the least significant.
// Compare-based sorts of float keys spend most of their time on mispredicted branches; a byte
// that every record shares costs one counting pass and no move.
template <class T, class WordOf>
void RadixSort(std::vector<T>& items, int words, WordOf wordOf)
{
    // Every byte's counts in one read of the records.
    std::vector<std::array<size_t, 256>> count(size_t(words) * 4);
    for (const T& item : items)
        for (int w = 0; w < words; ++w) {
            const uint32_t word = wordOf(item, w);
            for (int b = 0; b < 4; ++b) ++count[size_t(w * 4 + b)][(word >> (8 * b)) & 0xFF];
        }
    std::vector<T> other;
    for (int w = 0; w < words; ++w)
        for (int b = 0; b < 4; ++b) {
            std::array<size_t, 256>& c = count[size_t(w * 4 + b)];
            if (std::find(c.begin(), c.end(), items.size()) != c.end()) continue;
            size_t sum = 0;
            for (size_t& n : c) sum += std::exchange(n, sum);
            other.resize(items.size());
            for (const T& item : items) other[c[(wordOf(item, w) >> (8 * b)) & 0xFF]++] = item;
            items.swap(other);
        }
}

// An unsigned key in the order of the float's value, with -0 and 0 one key.
uint32_t OrderedBits(float v)
{
    if (v == 0) v = 0;
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// Each (x, y, z) divided by its length, the same operations in the same order as one at a time;
// kept[i] says whether the length was above zero (else the entry is the caller's to replace).
// Room for three more entries in each array.
void NormaliseSums(float* x, float* y, float* z, uint8_t* kept, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (; i < n; i += 4) {
        const __m128 vx = _mm_loadu_ps(x + i), vy = _mm_loadu_ps(y + i), vz = _mm_loadu_ps(z + i);
        const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
        const int bits = _mm_movemask_ps(_mm_cmpgt_ps(len, zero));
        for (int b = 0; b < 4; ++b) kept[i + size_t(b)] = uint8_t((bits >> b) & 1);
        _mm_storeu_ps(x + i, _mm_div_ps(vx, len));
        _mm_storeu_ps(y + i, _mm_div_ps(vy, len));
        _mm_storeu_ps(z + i, _mm_div_ps(vz, len));
    }
#endif
    for (; i < n; ++i) {
        const float len = Length({x[i], y[i], z[i]});
        kept[i] = len > 0;
        if (kept[i]) {
            x[i] /= len;
            y[i] /= len;
            z[i] /= len;
        }
    }
}

} // namespace

// ---- Planes, normals, bounds --------------------------------------------------------------------

int qv_Model_ComputeFacePlanes(QV::Model* model)
{
    if (!model || !model->geometry) return 0;
    qvModelGeometry& g = *model->geometry;
    for (int f = 0; f < g.faceCount; ++f) {
        qvModelFace& face = g.faces[f];
        const int32_t ia = face.corner[0], ib = face.corner[1], ic = face.corner[2];
        if (ia < 0 || ib < 0 || ic < 0 || ia >= g.vertexCount || ib >= g.vertexCount || ic >= g.vertexCount) {
            face.degenerate = 1;
            face.normal = {0, 0, 1};
            continue;
        }
        const qvV3& a = g.vertices[ia].position;
        if (ia == ib || ia == ic) {
            face.normal = ib == ic ? face.cornerNormal[0] : ia == ic ? face.cornerNormal[1]
                                                                     : face.cornerNormal[2];
        } else if (ib == ic) {
            face.normal = face.cornerNormal[0];
        } else {
            const qvV3& b = g.vertices[ib].position;
            const qvV3& c = g.vertices[ic].position;
            qvV3 n{(a.y - b.y) * (a.z - c.z) - (a.y - c.y) * (a.z - b.z),
                   (a.z - b.z) * (a.x - c.x) - (a.z - c.z) * (a.x - b.x),
                   (a.y - c.y) * (a.x - b.x) - (a.y - b.y) * (a.x - c.x)};
            const float len = Length(n);
            if (len <= 1.1920929e-7f) {
                face.degenerate = 1;
                face.normal = {0, 0, 1};
            } else {
                face.degenerate = 0;
                face.normal = {n.x / len, n.y / len, n.z / len};
            }
        }
        face.planeD = qv_V3_Dot(face.normal, a);
    }
    return 0;
}

namespace {

// The smoothing step over every corner's own record: the form for positions that are not
// numbers, which weld with everything and so cannot be welded once per vertex.
int SmoothNormalsByCorners(QV::Model* model)
{
    qvModelGeometry& g = *model->geometry;
    const auto vertexOf = [&](int32_t i) -> const qvV3& {
        static const qvV3 zero{};
        return i >= 0 && i < g.vertexCount ? g.vertices[i].position : zero;
    };
    // Small records sorted and summed on their own; the faces are written once at the end.
    struct Corner {
        uint32_t key[4]; // mask, then z, y and x as ordered bits
        int32_t index;   // face * 3 + corner
    };
    std::vector<Corner> corners;
    corners.reserve(size_t(g.faceCount) * 3);
    for (int f = 0; f < g.faceCount; ++f) {
        const qvModelFace& face = g.faces[f];
        const uint32_t mask = (g.geometryFlags & 0x1) ? 1u : face.smoothing;
        for (int k = 0; k < 3; ++k) {
            const qvV3& p = vertexOf(face.corner[k]);
            corners.push_back({{mask, OrderedBits(p.z), OrderedBits(p.y), OrderedBits(p.x)}, 3 * f + k});
        }
    }
    // Exact order first: a tolerant comparison is no strict weak ordering. Each corner then
    // joins the earliest position within the tolerance, so copies that differ by rounding meet
    // even with other positions sorted between them. Corners start in face order and the
    // stable passes keep ties in it.
    RadixSort(corners, 4, [](const Corner& c, int w) { return c.key[w]; });
    std::vector<qvV3> sorted, faceNormals, sums;
    sorted.reserve(corners.size());
    faceNormals.reserve(corners.size());
    for (const Corner& k : corners) {
        const qvModelFace& face = g.faces[k.index / 3];
        sorted.push_back(vertexOf(face.corner[k.index % 3]));
        faceNormals.push_back(face.normal);
    }
    sums = faceNormals;
    std::vector<qvV3> places;
    const std::vector<int32_t> group = qv_Vertex_GroupSorted(sorted, &places);
    // Members of each position in one flat array, in sorted order within a position.
    std::vector<size_t> start(places.size() + 1, 0), members(corners.size());
    for (int32_t gi : group) ++start[size_t(gi) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    {
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < corners.size(); ++i) members[fill[size_t(group[i])]++] = i;
    }
    for (size_t p = 0; p < places.size(); ++p)
        for (size_t a = start[p]; a < start[p + 1]; ++a)
            for (size_t b = start[p]; b < start[p + 1]; ++b) {
                const size_t l = members[a], k = members[b];
                if (k == l || !(corners[k].key[0] & corners[l].key[0])) continue;
                corners[l].key[0] |= corners[k].key[0];
                qvV3& n = sums[l];
                n = {n.x + faceNormals[k].x, n.y + faceNormals[k].y, n.z + faceNormals[k].z};
            }
    for (size_t i = 0; i < corners.size(); ++i) {
        const qvV3& n = sums[i];
        const float len = Length(n);
        g.faces[corners[i].index / 3].cornerNormal[corners[i].index % 3] =
            len > 0 ? qvV3{n.x / len, n.y / len, n.z / len} : faceNormals[i];
    }
    return 0;
}

} // namespace

int qv_Model_SmoothNormals(QV::Model* model)
{
    if (!model || !model->geometry) return 0;
    qvModelGeometry& g = *model->geometry;
    const auto vertexOf = [&](int32_t i) -> const qvV3& {
        static const qvV3 zero{};
        return i >= 0 && i < g.vertexCount ? g.vertices[i].position : zero;
    };
    if (model->flags & QV_MODEL_NORMALS_FROM_POSITIONS) {
        for (int f = 0; f < g.faceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                const qvV3& p = vertexOf(g.faces[f].corner[k]);
                const float len = Length(p);
                g.faces[f].cornerNormal[k] = len > 0 ? qvV3{p.x / len, p.y / len, p.z / len} : g.faces[f].normal;
            }
        return 0;
    }
    // Positions are sorted and welded once per geometry vertex that a corner uses (with one more
    // slot, at the origin, for corners past the table); the corners then gather under their
    // welded position. Within a position they keep the order of (position, mask, corner), the
    // order the sums are taken in, so the rounding is the same whatever the vertex count.
    const size_t cornerCount = size_t(g.faceCount) * 3, slotCount = size_t(g.vertexCount) + 1;
    const auto slotOf = [&](int32_t i) { return i >= 0 && i < g.vertexCount ? size_t(i) : slotCount - 1; };
    // Corners of each slot, in corner order, with their masks; the face normals read in one pass.
    struct Member {
        uint32_t mask, corner;
    };
    std::vector<uint32_t> slotStart(slotCount + 1, 0);
    std::vector<Member> slotCorners(cornerCount);
    std::vector<qvV3> faceNormals(size_t(g.faceCount));
    std::vector<uint32_t> cornerSlot(cornerCount), faceMask(size_t(g.faceCount));
    for (int f = 0; f < g.faceCount; ++f) {
        const qvModelFace& face = g.faces[f];
        faceNormals[size_t(f)] = face.normal;
        faceMask[size_t(f)] = (g.geometryFlags & 0x1) ? 1u : face.smoothing;
        for (int k = 0; k < 3; ++k) {
            const uint32_t slot = uint32_t(slotOf(face.corner[k]));
            cornerSlot[size_t(3 * f + k)] = slot;
            ++slotStart[size_t(slot) + 1];
        }
    }
    std::partial_sum(slotStart.begin(), slotStart.end(), slotStart.begin());
    {
        std::vector<uint32_t> fill(slotStart.begin(), slotStart.end() - 1);
        for (size_t c = 0; c < cornerCount; ++c) slotCorners[fill[cornerSlot[c]]++] = {faceMask[c / 3], uint32_t(c)};
    }
    struct Slot {
        uint32_t key[3]; // z, y and x as ordered bits
        uint32_t slot;
    };
    std::vector<Slot> slots;
    slots.reserve(slotCount);
    for (size_t v = 0; v < slotCount; ++v) {
        if (slotStart[v] == slotStart[v + 1]) continue;
        const qvV3& p = v + 1 < slotCount ? g.vertices[v].position : qvV3{};
        if (p.x != p.x || p.y != p.y || p.z != p.z) return SmoothNormalsByCorners(model);
        slots.push_back({{OrderedBits(p.z), OrderedBits(p.y), OrderedBits(p.x)}, uint32_t(v)});
    }
    // Exact order first: a tolerant comparison is no strict weak ordering. Each position then
    // joins the earliest position within the tolerance, so copies that differ by rounding meet
    // even with other positions sorted between them.
    RadixSort(slots, 3, [](const Slot& s, int w) { return s.key[w]; });
    std::vector<qvV3> sorted(slots.size()), places;
    for (size_t i = 0; i < slots.size(); ++i)
        sorted[i] = slots[i].slot + 1 < slotCount ? g.vertices[slots[i].slot].position : qvV3{};
    const std::vector<int32_t> placeOf = qv_Vertex_GroupSorted(sorted, &places);
    std::vector<uint32_t> start(places.size() + 1, 0);
    for (size_t i = 0; i < slots.size(); ++i)
        start[size_t(placeOf[i]) + 1] += slotStart[slots[i].slot + 1] - slotStart[slots[i].slot];
    std::partial_sum(start.begin(), start.end(), start.begin());
    // Each place's corners: runs of one exact position in sorted order, each run by mask, then
    // by corner.
    std::vector<Member> members(cornerCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < slots.size();) {
            size_t j = i + 1;
            while (j < slots.size() && std::memcmp(slots[j].key, slots[i].key, sizeof slots[i].key) == 0) ++j;
            uint32_t& at = fill[size_t(placeOf[i])];
            const uint32_t first = at;
            for (size_t s = i; s < j; ++s)
                for (uint32_t c = slotStart[slots[s].slot]; c < slotStart[slots[s].slot + 1]; ++c)
                    members[at++] = slotCorners[c];
            // Usually one slot of one mask: already in order.
            const auto before = [](const Member& a, const Member& b) {
                return a.mask != b.mask ? a.mask < b.mask : a.corner < b.corner;
            };
            if (!std::is_sorted(members.begin() + first, members.begin() + at, before))
                std::sort(members.begin() + first, members.begin() + at, before);
            i = j;
        }
    }
    const auto faceNormal = [&](uint32_t corner) -> const qvV3& { return faceNormals[corner / 3]; };
    // Sums by corner, one array a component, normalised four at a time afterwards.
    std::vector<float> sx(cornerCount + 3), sy(cornerCount + 3), sz(cornerCount + 3);
    for (size_t p = 0; p < places.size(); ++p)
        for (uint32_t a = start[p]; a < start[p + 1]; ++a) {
            Member& l = members[a];
            qvV3 n = faceNormal(l.corner);
            for (uint32_t b = start[p]; b < start[p + 1]; ++b) {
                const Member& k = members[b];
                if (b == a || !(k.mask & l.mask)) continue;
                l.mask |= k.mask;
                const qvV3& kn = faceNormal(k.corner);
                n = {n.x + kn.x, n.y + kn.y, n.z + kn.z};
            }
            sx[l.corner] = n.x;
            sy[l.corner] = n.y;
            sz[l.corner] = n.z;
        }
    std::vector<uint8_t> kept(cornerCount + 3);
    NormaliseSums(sx.data(), sy.data(), sz.data(), kept.data(), cornerCount);
    for (int f = 0; f < g.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const size_t c = size_t(3 * f + k);
            // A zero sum keeps the face's own normal.
            g.faces[f].cornerNormal[k] = kept[c] ? qvV3{sx[c], sy[c], sz[c]} : faceNormals[size_t(f)];
        }
    return 0;
}

int qv_Model_ComputeBounds(QV::Model* model)
{
    if (!model || !model->geometry || model->geometry->vertexCount <= 0) return 30;
    const qvModelGeometry& g = *model->geometry;
    const qvV3 p0 = g.vertices[0].position;
    qvV3 lo{p0.x - 0.001f, p0.y - 0.001f, p0.z - 0.001f}, hi{p0.x + 0.001f, p0.y + 0.001f, p0.z + 0.001f};
    for (int i = 0; i < g.vertexCount; ++i) {
        const qvV3& p = g.vertices[i].position;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    model->boxMin = lo;
    model->boxMax = hi;
    model->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float radius = 0;
    for (int i = 0; i < g.vertexCount; ++i) radius = std::max(radius, Length(Sub(g.vertices[i].position, model->centre)));
    model->radius = radius;
    return 0;
}

// ---- The build ----------------------------------------------------------------------------------

namespace {

struct Candidate {
    qvV3 position, normal;
    uint32_t colour = 0;
    float uv[4] = {};
    int32_t geometryVertex = 0;
    int32_t previous = -1; // the previous render vertex of the same geometry vertex in the group
};

struct OpenGroup {
    QV::Material* material = nullptr;
    qvV3 boxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    qvV3 boxMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    int32_t firstVertex = 0, vertexEnd = 0;
    std::vector<int32_t> indices;
};

bool Matches(const Candidate& c, const qvModelFace& face, int k, uint32_t format)
{
    const uint32_t normals = (format >> 7) & 3, sets = (format >> 13) & 0xF, colours = (format >> 11) & 3;
    const qvV3& n = face.cornerNormal[k];
    if (normals && !(Near(c.normal.x, n.x) && Near(c.normal.y, n.y) && Near(c.normal.z, n.z))) return false;
    if (sets >= 1 && !(Near(c.uv[0], face.uv[k][0]) && Near(c.uv[1], face.uv[k][1]))) return false;
    if (sets >= 2 && !(Near(c.uv[2], face.uv[k][2]) && Near(c.uv[3], face.uv[k][3]))) return false;
    if (colours && c.colour != face.colour[k]) return false;
    return true;
}

void FillStreams(QV::Model* model, qvModelData& prep, const std::vector<Candidate>& candidates)
{
    prep.vertexCount = int32_t(candidates.size());
    prep.vertexFormat = qv_Model_MaterialVertexFormat(prep);
    qv_ModelData_ApplyFormat(prep);
    const uint32_t f = prep.vertexFormat;
    int normals = int((f >> 7) & 3);
    if ((model->flags & QV_MODEL_TANGENT_FRAME) || normals == 3) {
        model->flags |= QV_MODEL_TANGENT_FRAME;
        normals = 3;
        prep.vertexFormat = (prep.vertexFormat & ~0x180u) | (3u << 7);
        qv_ModelData_ApplyFormat(prep);
    }
    qv_Model_ResizeStreams(prep, int((f >> 2) & 3), int((f >> 4) & 7), normals, int((f >> 11) & 3),
                           int((f >> 13) & 0xF));
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (!prep.positions[0].empty()) prep.positions[0][i] = c.position;
        if (!prep.normals[0].empty()) prep.normals[0][i] = c.normal;
        if (!prep.colours[0].empty()) prep.colours[0][i] = c.colour;
        for (int s = 0; s < 2; ++s)
            if (!prep.texCoords[s].empty()) {
                prep.texCoords[s][2 * i] = c.uv[2 * s];
                prep.texCoords[s][2 * i + 1] = c.uv[2 * s + 1];
            }
    }
    if (normals == 3) qv_ModelData_ComputeTangents(prep);
}

// Each group's triangles ordered for the post-transform vertex cache, then for overdraw (a
// threshold of 1.05: at most 5 % more cache misses for it), and its vertices renumbered in the
// order the triangles first fetch them, all by meshoptimizer. A group's vertices are its own
// range of the candidates, so the renumbering stays inside it; the model's triangles follow.
void OptimiseGroups(std::vector<OpenGroup>& groups, std::vector<Candidate>& candidates, std::vector<qvModelTriangle>& triangles,
                    bool strips)
{
    std::vector<unsigned int> in, out, remap;
    std::vector<Candidate> moved;
    std::vector<int32_t> newIndex(candidates.size());
    std::iota(newIndex.begin(), newIndex.end(), 0);
    for (OpenGroup& group : groups) {
        const size_t first = size_t(group.firstVertex), count = size_t(group.vertexEnd - group.firstVertex);
        const size_t n = group.indices.size() - group.indices.size() % 3;
        if (n < 3 || count == 0) continue;
        in.assign(group.indices.begin(), group.indices.begin() + long(n));
        out.resize(n);
        // Groups that become strips take the order made for strips (longer runs, fewer joins).
        if (strips) meshopt_optimizeVertexCacheStrip(out.data(), in.data(), n, count);
        else meshopt_optimizeVertexCache(out.data(), in.data(), n, count);
        meshopt_optimizeOverdraw(in.data(), out.data(), n, &candidates[first].position.x, count, sizeof(Candidate), 1.05f);
        remap.resize(count);
        const size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), in.data(), n, count);
        // Every candidate was made for a corner, so each one is fetched; any that is not keeps a
        // place after the fetched ones.
        size_t next = used;
        for (unsigned int& r : remap)
            if (r == ~0u) r = unsigned(next++);
        moved.assign(candidates.begin() + long(first), candidates.begin() + long(first + count));
        for (size_t v = 0; v < count; ++v) {
            candidates[first + remap[v]] = moved[v];
            newIndex[first + v] = int32_t(first + remap[v]);
        }
        for (size_t i = 0; i < n; ++i) group.indices[i] = int32_t(remap[in[i]]);
    }
    for (qvModelTriangle& t : triangles)
        for (int32_t& v : t.v) v = newIndex[size_t(v)];
}

} // namespace

int qv_Model_BuildRenderData(QV::Model* model)
{
    if (!model || !model->geometry) return qv_Fail(30);
    qvModelGeometry& g = *model->geometry;
    qv_Mem_Free(g.renderVertexList);
    g.renderVertexList = nullptr;
    for (int v = 0; v < g.vertexCount; ++v) {
        g.vertices[v].renderVertexCount = 0;
        g.vertices[v].renderVertices = nullptr;
    }
    if (!g.faceOrder || !g.faceOfTriangle || g.faceOrderCount != g.faceCount) {
        qv_Mem_Free(g.faceOrder);
        qv_Mem_Free(g.faceOfTriangle);
        const size_t n = size_t(std::max(g.faceCount, 1));
        g.faceOrder = static_cast<int32_t*>(qv_Mem_Alloc(n * 4, QV_MEM_ZERO));
        g.faceOfTriangle = static_cast<int32_t*>(qv_Mem_Alloc(n * 4, QV_MEM_ZERO));
        if (!g.faceOrder || !g.faceOfTriangle) return qv_Fail(14);
        g.faceOrderCount = g.faceCount;
    }
    std::iota(g.faceOrder, g.faceOrder + g.faceCount, 0);
    if (g.faceCount > 1) {
        // Sort keys live in this build only: the groups' order when recompiling, else first use.
        std::unordered_map<const QV::Material*, int> key;
        if (model->prep) {
            for (int i = 0; i < model->prep->groupCount(); ++i)
                if (QV::Material* m = model->prep->material_groups[size_t(i)].material) key[m] = i + 1;
        }
        int next = int(key.size()) + 1;
        std::vector<int> keyOf(size_t(g.faceCount));
        bool sorted = true;
        const QV::Material* last = nullptr;
        int lastKey = 0;
        for (int f = 0; f < g.faceCount; ++f) {
            const QV::Material* m = g.faces[f].material;
            if (m != last) { // runs of one material are looked up once
                last = m;
                lastKey = m ? key.try_emplace(m, next).first->second : 0;
                if (lastKey == next) ++next;
            }
            keyOf[size_t(f)] = lastKey;
            sorted = sorted && (f == 0 || keyOf[size_t(f - 1)] <= keyOf[size_t(f)]);
        }
        if (!sorted)
            std::stable_sort(g.faceOrder, g.faceOrder + g.faceCount,
                             [&](int a, int b) { return keyOf[size_t(a)] < keyOf[size_t(b)]; });
    }

    std::vector<Candidate> candidates;
    std::vector<int32_t> latest(size_t(g.vertexCount), -1);
    std::vector<int32_t> latestGroup(size_t(g.vertexCount), -1);
    std::vector<OpenGroup> groups;
    std::vector<qvModelTriangle> triangles;
    std::vector<int32_t> triangleFaces;
    candidates.reserve(size_t(g.vertexCount));
    triangles.reserve(size_t(g.faceCount));
    triangleFaces.reserve(size_t(g.faceCount));
    OpenGroup open;
    int groupNumber = 0;
    const auto close = [&] {
        if (open.indices.empty()) return;
        open.vertexEnd = int32_t(candidates.size());
        groups.push_back(std::move(open));
        open = OpenGroup{};
        ++groupNumber;
    };
    bool first = true;
    for (int o = 0; o < g.faceCount; ++o) {
        const int fi = g.faceOrder[o];
        const qvModelFace& face = g.faces[fi];
        if ((face.faceFlags & 0x1) || face.degenerate) continue;
        bool bad = false;
        for (int32_t c : face.corner) bad |= c < 0 || c >= g.vertexCount;
        if (bad) continue;
        if (first || face.material != open.material || int(open.indices.size()) + 3 > kMaxGroupIndices) {
            close();
            open.material = face.material;
            open.firstVertex = int32_t(candidates.size());
            first = false;
        }
        const uint32_t format = FormatOf(face.material);
        qvModelTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const int32_t gv = face.corner[k];
            int32_t found = -1;
            if (latestGroup[size_t(gv)] == groupNumber)
                for (int32_t r = latest[size_t(gv)]; r >= 0; r = candidates[size_t(r)].previous)
                    if (Matches(candidates[size_t(r)], face, k, format)) {
                        found = r;
                        break;
                    }
            if (found < 0) {
                Candidate c;
                c.position = g.vertices[gv].position;
                c.normal = face.cornerNormal[k];
                c.colour = face.colour[k];
                std::memcpy(c.uv, face.uv[k], sizeof c.uv);
                c.geometryVertex = gv;
                c.previous = latestGroup[size_t(gv)] == groupNumber ? latest[size_t(gv)] : -1;
                found = int32_t(candidates.size());
                candidates.push_back(c);
                latest[size_t(gv)] = found;
                latestGroup[size_t(gv)] = groupNumber;
                ++g.vertices[gv].renderVertexCount;
            }
            const qvV3& p = candidates[size_t(found)].position;
            open.boxMin = {std::min(open.boxMin.x, p.x), std::min(open.boxMin.y, p.y), std::min(open.boxMin.z, p.z)};
            open.boxMax = {std::max(open.boxMax.x, p.x), std::max(open.boxMax.y, p.y), std::max(open.boxMax.z, p.z)};
            open.indices.push_back(found - open.firstVertex);
            tri.v[k] = found;
        }
        tri.group = int16_t(groupNumber);
        tri.faceFlags = face.faceFlags;
        triangles.push_back(tri);
        triangleFaces.push_back(fi);
    }
    close();
    OptimiseGroups(groups, candidates, triangles, !(g.geometryFlags & 0x2));

    qv_Model_FreeRenderData(model);
    auto* prep = new qvModelData();
    prep->model = model;
    prep->memoryBytes = int32_t(sizeof(qvModelData));
    std::vector<qvV3> positions(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) positions[i] = candidates[i].position;
    prep->material_groups.resize(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        qvModelGroup& group = prep->material_groups[i];
        group.prep = prep;
        group.boxMin = groups[i].boxMin;
        group.boxMax = groups[i].boxMax;
        qv_ModelGroup_SetTriangleList(group, groups[i].material, groups[i].firstVertex, groups[i].vertexEnd,
                                      groups[i].indices, positions);
        prep->memoryBytes += int32_t(2 * groups[i].indices.size());
    }
    model->prep = prep;
    FillStreams(model, *prep, candidates);
    prep->triangles = std::move(triangles);
    for (size_t t = 0; t < triangleFaces.size() && t < size_t(g.faceCount); ++t) g.faceOfTriangle[t] = triangleFaces[t];

    // Each geometry vertex's render vertices, in creation order, one run per vertex.
    g.renderVertexList = static_cast<int32_t*>(qv_Mem_Alloc(std::max<size_t>(candidates.size(), 1) * 4, QV_MEM_ZERO));
    if (!g.renderVertexList) return qv_Fail(14);
    std::vector<int32_t> offset(size_t(g.vertexCount) + 1, 0);
    for (int v = 0; v < g.vertexCount; ++v) offset[size_t(v) + 1] = offset[size_t(v)] + g.vertices[v].renderVertexCount;
    std::vector<int32_t> fill(offset.begin(), offset.end() - 1);
    for (size_t r = 0; r < candidates.size(); ++r)
        g.renderVertexList[fill[size_t(candidates[r].geometryVertex)]++] = int32_t(r);
    for (int v = 0; v < g.vertexCount; ++v)
        g.vertices[v].renderVertices = g.vertices[v].renderVertexCount ? g.renderVertexList + offset[size_t(v)] : nullptr;

    if (!(g.geometryFlags & 0x2)) qv_Model_BuildStrips(model);
    qv_Model_RecreateBuffers(model); // a failed buffer leaves vb null; the build stands
    return 0;
}

namespace {

// The tangent sums of every triangle added into s and t (the tangent and binormal streams, zero
// on entry), per corner in triangle order.
// The streams never overlap: saying so lets the compiler keep a triangle's positions and texture
// steps in registers across its six sums instead of reading them again after each store.
template <bool Uvs>
void AddTriangleTangents(const qvModelData& prep, size_t n, qvV3* __restrict s, qvV3* __restrict t)
{
    const qvV3* __restrict pos = prep.positions[0].data();
    const float* __restrict uv = Uvs ? prep.texCoords[0].data() : nullptr;
    for (const qvModelTriangle& tri : prep.triangles) {
        const size_t a = size_t(tri.v[0]), b = size_t(tri.v[1]), c = size_t(tri.v[2]);
        if (a >= n || b >= n || c >= n) continue;
        const qvV3 e1 = Sub(pos[b], pos[a]);
        const qvV3 e2 = Sub(pos[c], pos[a]);
        float ds1 = 0, ds2 = 0, dt1 = 0, dt2 = 0; // no texture set: no direction
        if constexpr (Uvs) {
            ds1 = uv[2 * b] - uv[2 * a], ds2 = uv[2 * c] - uv[2 * a];
            dt1 = uv[2 * b + 1] - uv[2 * a + 1], dt2 = uv[2 * c + 1] - uv[2 * a + 1];
        }
        const float det = ds1 * dt2 - ds2 * dt1;
        // A determinant so small that its inverse overflows gives no direction, as 0 does.
        const float r = det == 0 || !std::isfinite(1 / det) ? 0 : 1 / det;
        const qvV3 sdir{r * (dt2 * e1.x - dt1 * e2.x), r * (dt2 * e1.y - dt1 * e2.y), r * (dt2 * e1.z - dt1 * e2.z)};
        const qvV3 tdir{r * (ds1 * e2.x - ds2 * e1.x), r * (ds1 * e2.y - ds2 * e1.y), r * (ds1 * e2.z - ds2 * e1.z)};
        const auto add = [](qvV3& sum, const qvV3& d) {
            sum.x += d.x;
            sum.y += d.y;
            sum.z += d.z;
        };
        add(s[a], sdir), add(t[a], tdir);
        add(s[b], sdir), add(t[b], tdir);
        add(s[c], sdir), add(t[c], tdir);
    }
}

qvV3 NormaliseTangent(qvV3 v)
{
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq > 1.1920929e-7f) {
        const float len = std::sqrt(sq);
        v = {v.x / len, v.y / len, v.z / len};
    }
    return v;
}

#if defined(__SSE2__)
// Four vectors at once, each lane the same operations in the same order as NormaliseTangent (a
// lane it leaves alone is divided by 1, which changes nothing).
void NormaliseTangents4(__m128& x, __m128& y, __m128& z)
{
    const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 keep = _mm_cmpgt_ps(sq, _mm_set1_ps(1.1920929e-7f));
    const __m128 len = _mm_sqrt_ps(_mm_or_ps(_mm_and_ps(keep, sq), _mm_andnot_ps(keep, _mm_set1_ps(1.0f))));
    x = _mm_div_ps(x, len);
    y = _mm_div_ps(y, len);
    z = _mm_div_ps(z, len);
}

void Load4(const qvV3* p, __m128& x, __m128& y, __m128& z)
{
    x = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
    y = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
    z = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
}

void Store4(qvV3* p, __m128 x, __m128 y, __m128 z)
{
    alignas(16) float fx[4], fy[4], fz[4];
    _mm_store_ps(fx, x);
    _mm_store_ps(fy, y);
    _mm_store_ps(fz, z);
    for (int i = 0; i < 4; ++i) p[i] = {fx[i], fy[i], fz[i]};
}
#endif

} // namespace

// The sums go straight into the tangent and binormal streams (no scratch arrays to allocate and
// fault in), and the finishing pass runs four vertices at a time: the results are those of one
// vertex at a time, to the bit.
void qv_ModelData_ComputeTangents(qvModelData& prep)
{
    if (((prep.vertexFormat >> 7) & 3) != 3 || prep.triangles.empty()) return;
    const size_t n = size_t(prep.vertexCount);
    if (prep.normals[0].size() < n || prep.normals[1].size() < n || prep.normals[2].size() < n ||
        prep.positions[0].size() < n)
        return;
    std::fill(prep.normals[1].begin(), prep.normals[1].end(), qvV3{});
    std::fill(prep.normals[2].begin(), prep.normals[2].end(), qvV3{});
    qvV3* s = prep.normals[1].data();
    qvV3* t = prep.normals[2].data();
    if (prep.texCoords[0].size() >= 2 * n) AddTriangleTangents<true>(prep, n, s, t);
    else AddTriangleTangents<false>(prep, n, s, t);
    // The tangent made square to the normal, both normalised.
    const qvV3* normal = prep.normals[0].data();
    size_t v = 0;
#if defined(__SSE2__)
    for (; v + 4 <= n; v += 4) {
        __m128 nx, ny, nz, sx, sy, sz, tx, ty, tz;
        Load4(normal + v, nx, ny, nz);
        Load4(s + v, sx, sy, sz);
        Load4(t + v, tx, ty, tz);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, sx), _mm_mul_ps(ny, sy)), _mm_mul_ps(nz, sz));
        sx = _mm_sub_ps(sx, _mm_mul_ps(nx, d));
        sy = _mm_sub_ps(sy, _mm_mul_ps(ny, d));
        sz = _mm_sub_ps(sz, _mm_mul_ps(nz, d));
        NormaliseTangents4(sx, sy, sz);
        NormaliseTangents4(tx, ty, tz);
        Store4(s + v, sx, sy, sz);
        Store4(t + v, tx, ty, tz);
    }
#endif
    for (; v < n; ++v) {
        const qvV3 nn = normal[v], sv = s[v];
        const float d = qv_V3_Dot(nn, sv);
        s[v] = NormaliseTangent({sv.x - nn.x * d, sv.y - nn.y * d, sv.z - nn.z * d});
        t[v] = NormaliseTangent(t[v]);
    }
    // Sums that overflowed (triangles of huge extent against tiny texture steps) leave no
    // direction rather than NaNs that the lighting would spread over the model.
    const auto finite = [](const qvV3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); };
    for (size_t i = 0; i < n; ++i) {
        if (!finite(s[i])) s[i] = {};
        if (!finite(t[i])) t[i] = {};
    }
}

// ---- Strips -------------------------------------------------------------------------------------

namespace {

using Tri = std::array<int32_t, 3>;

// The triangle a strip makes at position j (its winding alternates).
Tri StripTriangle(const std::vector<int32_t>& s, size_t j)
{
    return (j % 2 == 0) ? Tri{s[j], s[j + 1], s[j + 2]} : Tri{s[j + 1], s[j], s[j + 2]};
}

void StoreRun(qvIndexRun& run, const std::vector<int32_t>& absolute)
{
    run.indices.clear();
    run.count = run.vertexCount = run.firstVertex = 0;
    if (absolute.empty()) return;
    const auto [lo, hi] = std::minmax_element(absolute.begin(), absolute.end());
    run.firstVertex = *lo;
    run.vertexCount = *hi - *lo + 1;
    run.count = int32_t(absolute.size());
    run.indices.reserve(absolute.size());
    for (int32_t i : absolute) run.indices.push_back(uint16_t(i - *lo));
}

std::vector<int32_t> Absolute(const qvIndexRun& run)
{
    std::vector<int32_t> out;
    out.reserve(run.indices.size());
    for (uint16_t i : run.indices) out.push_back(int32_t(i) + run.firstVertex);
    return out;
}

// The group's list made strips by meshoptimizer. Its strips of more than one triangle are joined
// into one by degenerate triangles (keeping each strip's winding); a triangle that joins no other
// stays in the list, where it costs three indices rather than the join's four or five.
void StripGroup(qvModelGroup& group, int32_t& memoryBytes)
{
    const size_t n = group.tri_list.indices.size() - group.tri_list.indices.size() % 3;
    if (n == 0) return;
    memoryBytes -= int32_t(2 * (group.tri_list.indices.size() + group.tri_strip.indices.size()));
    std::vector<unsigned int> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = unsigned(group.tri_list.indices[i]);
    std::vector<unsigned int> strips(meshopt_stripifyBound(n));
    strips.resize(meshopt_stripify(strips.data(), in.data(), n, size_t(group.tri_list.vertexCount), ~0u));
    const int32_t base = group.tri_list.firstVertex;
    std::vector<int32_t> joined, rest;
    joined.reserve(strips.size() + strips.size() / 2);
    for (size_t at = 0; at < strips.size();) {
        size_t end = at;
        while (end < strips.size() && strips[end] != ~0u) ++end;
        if (end - at == 3) {
            for (size_t k = at; k < end; ++k) rest.push_back(int32_t(strips[k]) + base);
        } else if (end - at > 3) {
            if (!joined.empty()) {
                joined.push_back(joined.back());
                if ((joined.size() - 1) % 2 == 1) joined.push_back(joined.back()); // keep the next strip's winding
                joined.push_back(int32_t(strips[at]) + base);
            }
            for (size_t k = at; k < end; ++k) joined.push_back(int32_t(strips[k]) + base);
        }
        at = end + 1;
    }
    StoreRun(group.tri_strip, joined);
    StoreRun(group.tri_list, rest);
    memoryBytes += int32_t(2 * (group.tri_list.indices.size() + group.tri_strip.indices.size()));
}

} // namespace

int qv_Model_BuildStrips(QV::Model* model)
{
    if (!model || !model->prep) return 0;
    for (qvModelGroup& g : model->prep->material_groups) StripGroup(g, model->prep->memoryBytes);
    return 0;
}

int qv_Model_UnstripGroups(QV::Model* model)
{
    if (!model || !model->prep) return 0;
    for (qvModelGroup& g : model->prep->material_groups) {
        if (!g.tri_strip.count) continue;
        const std::vector<int32_t> s = Absolute(g.tri_strip);
        std::vector<int32_t> list;
        for (size_t j = 2; j < s.size(); ++j) {
            const Tri t = StripTriangle(s, j - 2);
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
            list.insert(list.end(), t.begin(), t.end());
        }
        const std::vector<int32_t> old = Absolute(g.tri_list);
        list.insert(list.end(), old.begin(), old.end());
        StoreRun(g.tri_list, list);
        StoreRun(g.tri_strip, {});
    }
    return qv_Model_RecreateBuffers(model);
}

uint32_t qv_Model_Checksum(QV::Model* model, bool includeTriangles, bool rotate)
{
    if (!model || !model->prep) return 0;
    qvModelData& prep = *model->prep;
    prep.state |= QV_PREP_POSITIONS_UPDATING;
    uint32_t sum = uint32_t(prep.vertexCount);
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (int i = 0; i < prep.vertexCount; ++i) {
        const qvV3 p = size_t(i) < prep.positions[0].size() ? prep.positions[0][size_t(i)] : qvV3{};
        sum ^= bits(p.x) ^ bits(p.y) ^ bits(p.z);
        if (rotate) sum = std::rotl(sum, 1);
    }
    if (includeTriangles) {
        sum ^= uint32_t(prep.triangleCount());
        for (const qvModelTriangle& t : prep.triangles) {
            sum ^= (uint32_t(t.v[2]) << 16) ^ (uint32_t(t.v[1]) << 8) ^ uint32_t(t.v[0]);
            if (rotate) sum = std::rotl(sum, 1);
        }
    }
    prep.state &= ~(QV_PREP_POSITIONS_UPDATING | QV_PREP_BUFFERS_TO_REFRESH);
    return sum;
}

int qv_Model_UpdateVertexBuffers(QV::Model* model, uint32_t flags)
{
    if (!model || !model->geometry) return qv_Fail(30);
    bool full = false;
    if (flags & (0x04 | 0x08)) {
        if (const int r = qv_Model_ComputeFacePlanes(model)) return r;
        full = true;
    }
    if (flags & (0x04 | 0x10)) {
        qv_Model_SmoothNormals(model);
        full = true;
    }
    if ((flags & 0x20) && model->geometry->vertexCount > 0) qv_Model_ComputeBounds(model);
    if (flags & (0x01 | 0x80 | 0x100)) full = true;
    if ((flags & 0x400) && !full && model->prep) {
        model->prep->state |= QV_PREP_BUFFERS_TO_REFRESH;
        if (qv_Model_SetVertexFormat(model, -1)) full = true;
        model->prep->state &= ~(QV_PREP_POSITIONS_UPDATING | QV_PREP_BUFFERS_TO_REFRESH);
    }
    if (!model->prep || full) {
        if (const int r = qv_Model_BuildRenderData(model)) return r;
    } else if (flags & 0x02) {
        qv_Model_RefreshPositions(model);
    }
    if ((flags & 0x800) || (full && model->geometry->skinSource)) return qv_Model_BuildSkin(model);
    return 0;
}
