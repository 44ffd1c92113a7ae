// The older model-file versions: what 0x402 to 0x601 hold that 0x602 does not, read through the
// same bounded cursor as the current version.
#include "engine/data/FileSystem.h"
#include "engine/render/Material.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The limit itself is allowed: a flat file with 1024 materials is read, one with 1025 gives no
// model and error 30.
constexpr uint32_t kMaxFlatMaterials = 1024;
// Applies to version 0x509 alone. The other versions that reach the face loop give a face with a
// material index beyond the table no material and read on.
constexpr uint32_t kMaxFaceMaterial0509 = 1024;

// Three separate statements fix the read order as x, y, z. As arguments of one call, the reads
// could be evaluated in any order and swap the axes.
qvV3 ReadV3(qvSceneStream& in)
{
    qvV3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

// Lets a reader that returns bool set the error and fail in one statement. qv_Mdl_ReadGeometry
// also uses it for failed allocations, so running out of memory there reports the same error as a
// damaged section.
bool Damaged()
{
    qv_SetLastError(QV_ERR_INVALID_PARAM);
    return false;
}

std::string FileNamePart(const std::string& path)
{
    // Either separator ends the folder part, so "models/box" and "models\box" both give "box". The
    // result is cut to 255 characters.
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 255) name.resize(255);
    return name;
}

// The folder the read names as CURRENT_MDL_FOLDER (a data folder), with one trailing separator.
std::string FolderWithSlash(const std::string& folder)
{
    // An empty folder stays empty: adding the separator would turn a bare file name into a path
    // from the root of the drive.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
    return folder + "\\";
}

// Reads the bones, then one weight list per vertex. A false return sets no error itself; the
// caller does that. What was allocated by then stays attached to the geometry, so an early return
// has nothing to free.
bool ReadSkinSource(qvSceneStream& in, qvModelGeometry& g)
{
    const uint16_t bones = in.ReadU16();
    // A bone is 82 bytes: 32 of name, 2 of parent and 48 of matrix. Testing the product before
    // allocating keeps a damaged count from asking for memory the file could never fill.
    if (!in.Fits(bones, 82)) return false;
    auto* source = static_cast<qvModelSkinSource*>(qv_Mem_Alloc(sizeof(qvModelSkinSource), QV_MEM_ZERO));
    if (!source) return false;
    g.skinSource = source; // freed with the geometry from here on
    source->boneCount = int16_t(bones);
    source->bones = static_cast<qvModelBone*>(qv_Mem_Alloc(sizeof(qvModelBone) * std::max<size_t>(bones, 1), QV_MEM_ZERO));
    if (!source->bones) return false;
    for (int b = 0; b < bones; ++b) {
        qvModelBone& bone = source->bones[b];
        in.ReadBytes(bone.name, 32);
        bone.name[31] = 0;
        // Only the low byte counts and it is signed, so a stored 0xFFFF becomes -1. Negative
        // parents are accepted; one at or above the bone count fails the read.
        bone.parent = int8_t(in.ReadU16() & 0xFF);
        if (bone.parent >= int(bones)) return false;
        bone.matrix.X = ReadV3(in);
        bone.matrix.Y = ReadV3(in);
        bone.matrix.Z = ReadV3(in);
        bone.matrix.P = ReadV3(in);
    }
    const uint32_t count = in.ReadU32();
    // Each vertex needs at least its 2-byte entry count, hence the test with 2. There may be fewer
    // weight lists than vertices, but not more.
    if (!in.Fits(count, 2) || count > uint32_t(g.vertexCount)) return false;
    source->weights = static_cast<qvModelVertexWeights*>(
        qv_Mem_Alloc(sizeof(qvModelVertexWeights) * std::max<size_t>(count, 1), QV_MEM_ZERO));
    if (!source->weights) return false;
    source->weightCount = int32_t(count);
    for (uint32_t v = 0; v < count; ++v) {
        qvModelVertexWeights& w = source->weights[v];
        const uint16_t k = in.ReadU16();
        // A count above 20 carries no entries.
        const uint16_t entries = k >= 1 && k <= 20 ? k : 0;
        w.count = int16_t(entries);
        // An entry is 18 bytes: 2 for the bone, 4 for the weight and 12 for the offset. The size
        // varies per vertex, so this test has to be repeated inside the loop.
        if (!in.Fits(entries, 18)) return false;
        for (int e = 0; e < entries; ++e) {
            w.bone[e] = int16_t(in.ReadU16());
            if (w.bone[e] < 0 || w.bone[e] >= bones) return false;
            w.weight[e] = in.ReadFloat();
            w.offset[e] = ReadV3(in);
        }
    }
    return !in.failed;
}

} // namespace

// The mask clears the bit that the shift carries from each channel into the one below it, and the
// old alpha as well. For example 0x80FF4020 shifts to 0x407FA010, is masked to 0x007F2010 and ends
// as 0xFF7F2010.
uint32_t qv_Model_HalveColour(uint32_t colour) { return ((colour >> 1) & 0x007F7F7Fu) | 0xFF000000u; }

// Fills the model's geometry in file order: vertices, faces, then the optional render links and
// skin source. The cursor must stand at the geometry flags. On failure the partly filled geometry
// stays on the model, which the caller still owns and has to release.
bool qv_Mdl_ReadGeometry(qvMdlRead& read, QV::Model* model, const std::vector<QV::Material*>& table,
                         const qvMdlGeometryCounts& counts)
{
    qvSceneStream& in = read.in;
    const uint16_t version = read.version;
    const uint32_t geometryFlags = in.ReadU32();
    if (version <= 0x508) in.Skip(4);
    // The size of a stored face: 132 bytes up to the texture coordinates, one more for the flag
    // byte from 0x505, and four more for the user value from 0x508. The loop below tests this size
    // to decide which of the two to read, so size and reads must change together.
    const size_t faceBytes = version >= 0x508 ? 137 : version >= 0x505 ? 133
                                                                       : 132;
    if (!in.Fits(counts.vertices, 16)) return Damaged();
    // The product is taken in 64 bits because 0x10000000 vertices already need 2^32 bytes, which
    // would wrap to 0 in 32 bits.
    const uint64_t vertexBytes = uint64_t(counts.vertices) * 16;
    {
        // A copy of the cursor looks past the vertices to check the face count, while the real one
        // stays at the first vertex. Both counts are thus known to fit before any geometry is
        // allocated.
        qvSceneStream probe = in;
        probe.Skip(size_t(vertexBytes));
        if (!probe.Fits(counts.faces, faceBytes)) return Damaged();
    }
    if (counts.vertices > INT32_MAX || counts.faces > INT32_MAX ||
        qv_Model_AllocGeometry(model, int32_t(counts.vertices), int32_t(counts.faces)) != 0)
        return Damaged();
    qvModelGeometry& g = *model->geometry;
    g.geometryFlags = geometryFlags;
    for (int v = 0; v < g.vertexCount; ++v) {
        g.vertices[v].position = ReadV3(in);
        // Only the low 16 bits are kept, as a signed number. When a render vertex list follows,
        // these counts cut it into runs, and a negative one is refused there.
        g.vertices[v].renderVertexCount = int16_t(in.ReadU32() & 0xFFFF);
    }
    for (int f = 0; f < g.faceCount; ++f) {
        qvModelFace& face = g.faces[f];
        face.planeD = in.ReadFloat();
        face.normal = ReadV3(in);
        for (qvV3& n : face.cornerNormal) n = ReadV3(in);
        const uint32_t material = in.ReadU32();
        if (version == 0x509 && material >= kMaxFaceMaterial0509) {
            // Error 0 sets this end apart from a damaged section, which leaves error 30; both
            // return false.
            qv_SetLastError(0);
            return false; // the read ends without a model
        }
        face.material = material < table.size() ? table[material] : nullptr;
        face.smoothing = uint16_t(in.ReadU32());
        for (int32_t& c : face.corner) {
            const uint32_t corner = in.ReadU32();
            // Corners index the vertex array directly later on, so one out of range fails the
            // whole read, unlike a material index, which has null to fall back on.
            if (corner >= counts.vertices) return Damaged();
            c = int32_t(corner);
        }
        for (uint32_t& c : face.colour) c = in.ReadU32();
        for (auto& corner : face.uv)
            for (float& value : corner) value = in.ReadFloat();
        if (faceBytes >= 133) {
            const uint8_t bits = in.ReadU8();
            // The three low bits move up by five places: a stored 5 (bits 1 and 4) gives 0xA0. The
            // higher bits of the byte are dropped.
            face.faceFlags = uint16_t((bits & 1 ? 0x20 : 0) | (bits & 2 ? 0x40 : 0) | (bits & 4 ? 0x80 : 0));
        }
        if (faceBytes >= 137) face.userValue = in.ReadU32();
    }
    if (counts.renderData) {
        if (!in.Fits(counts.triangles, 4)) return Damaged();
        g.faceOrderCount = g.faceCount;
        // Both arrays get the larger of the triangle and face counts, and at least one element, so
        // an empty model still has valid pointers and null can only mean a failed allocation.
        const size_t n = std::max<size_t>(std::max<size_t>(counts.triangles, size_t(g.faceCount)), 1);
        g.faceOfTriangle = static_cast<int32_t*>(qv_Mem_Alloc(n * 4, QV_MEM_ZERO));
        g.faceOrder = static_cast<int32_t*>(qv_Mem_Alloc(n * 4, QV_MEM_ZERO));
        if (!g.faceOfTriangle || !g.faceOrder) return Damaged();
        for (uint32_t t = 0; t < counts.triangles; ++t) {
            const int32_t face = in.ReadI32();
            // -1 is the one negative value let through, for a triangle that belongs to no face.
            if (face < -1 || face >= g.faceCount) return Damaged();
            g.faceOfTriangle[t] = face;
        }
        const uint32_t m = in.ReadU32();
        if (m) {
            // The list is either absent (0) or exactly as long as the number of render vertices;
            // another length counts as damage.
            if (m != counts.renderVertices || !in.Fits(m, 4)) return Damaged();
            g.renderVertexList = static_cast<int32_t*>(qv_Mem_Alloc(size_t(m) * 4, QV_MEM_ZERO));
            if (!g.renderVertexList) return Damaged();
            for (uint32_t i = 0; i < m; ++i) {
                const int32_t r = in.ReadI32();
                if (r < 0 || uint32_t(r) >= counts.renderVertices) return Damaged();
                g.renderVertexList[i] = r;
            }
            // Each vertex's run of the list, in vertex order.
            uint64_t at = 0;
            for (int v = 0; v < g.vertexCount; ++v) {
                const int16_t run = g.vertices[v].renderVertexCount;
                // The sum is tested before the pointer is set, so no run reaches past the list.
                // With counts 2, 0, 3 and a list of 5, the runs start at 0, nowhere (null) and 2.
                // Counts that add up to less than the list are accepted.
                if (run < 0 || at + uint64_t(run) > m) return Damaged();
                g.vertices[v].renderVertices = run ? g.renderVertexList + at : nullptr;
                at += uint64_t(run);
            }
        }
    }
    if ((geometryFlags & 0x4) && version >= 0x506 && !ReadSkinSource(in, g)) return Damaged();
    if (in.failed) return Damaged();
    // Set only after the whole section has been read, so the flag never announces a skin source
    // that was cut short.
    if (g.skinSource) model->flags |= QV_MODEL_SKIN_SOURCE;
    return true;
}

// Builds a model from its stored radius and box, without faces or vertices. 0x500 and 0x501 end
// there; 0x502 goes on with material names and triangles, and the triangles are kept in the
// model's prep data.
QV::Model* qv_Mdl_ReadBoundsOnly(qvMdlRead& read)
{
    qvSceneStream& in = read.in;
    in.ReadU32(); // the counts of a geometry these versions do not carry here
    in.ReadU32();
    const float radius = in.ReadFloat();
    const qvV3 lo = ReadV3(in), hi = ReadV3(in);
    ReadV3(in); // the stored centre: the box middle replaces it
    if (in.failed) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    std::vector<QV::Material*> table;
    std::vector<qvModelTriangle> triangles;
    if (read.version == 0x502) {
        const uint16_t count = in.ReadU16();
        if (!in.Fits(count, 32)) {
            qv_SetLastError(QV_ERR_INVALID_PARAM);
            return nullptr;
        }
        const std::string folder = FolderWithSlash(read.folder);
        for (uint16_t i = 0; i < count; ++i) {
            // One byte more than the stored 32 and zeroed, so a name that fills its field still
            // ends in a zero.
            char name[33] = {};
            in.ReadBytes(name, 32);
            table.push_back(qv_Material_Load((folder + name + ".MTL").c_str()));
        }
        const uint32_t n = in.ReadU32();
        // A triangle is 30 bytes: 2 of group, 12 of indices and 16 that are skipped. The materials
        // are already loaded here, so this exit has to release them.
        if (!in.Fits(n, 30)) {
            for (QV::Material* m : table) qv_Material_ReleaseHook(m);
            qv_SetLastError(QV_ERR_INVALID_PARAM);
            return nullptr;
        }
        triangles.resize(n);
        for (qvModelTriangle& t : triangles) {
            const uint16_t group = in.ReadU16();
            t.group = int16_t(group >= 4096 ? 0 : group);
            for (int32_t& v : t.v) v = in.ReadI32();
            in.Skip(16);
        }
    }
    QV::Model* model = qv_Model_Create(0, 0);
    if (!model) return nullptr;
    qv_Model_SetName(model, FileNamePart(read.path).c_str());
    model->radius = radius;
    model->boxMin = lo;
    model->boxMax = hi;
    model->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    if (!triangles.empty()) {
        auto* prep = new qvModelData();
        prep->model = model;
        prep->memoryBytes = int32_t(sizeof(qvModelData));
        prep->triangles = std::move(triangles);
        model->prep = prep;
    }
    // No groups take the materials: the table only loaded them.
    for (QV::Material* m : table) qv_Material_ReleaseHook(m);
    return model;
}

// Reads everything into local arrays and creates the model only once the counts and corners have
// passed, so a damaged file leaves no half-built model. Faces and vertices are then filled in,
// cleaned up and compiled here, since this format's reader takes no render data from the file.
QV::Model* qv_Mdl_ReadFlat(qvMdlRead& read)
{
    qvSceneStream& in = read.in;
    const bool second = read.version == 0x403;
    const uint16_t vertexCount = in.ReadU16();
    const uint16_t faceCount = in.ReadU16();
    const uint16_t materialCount = in.ReadU16();
    const uint32_t geometryFlags = in.ReadU32();
    in.Skip(4);
    // Too many materials gives the stand-in, not an end of the program.
    if (in.failed || materialCount > kMaxFlatMaterials) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    // 0x402 stores 36 bytes per vertex: position, 12 skipped, one texture pair and 4 skipped.
    // 0x403 adds a second pair, which must be read to keep the cursor in step.
    const size_t vertexBytes = second ? 44 : 36;
    if (!in.Fits(vertexCount, vertexBytes)) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    struct FlatVertex {
        qvV3 position;
        float uv[4] = {};
    };
    std::vector<FlatVertex> vertices(vertexCount);
    for (FlatVertex& v : vertices) {
        v.position = ReadV3(in);
        in.Skip(12);
        v.uv[0] = in.ReadFloat();
        v.uv[1] = in.ReadFloat();
        if (second) {
            v.uv[2] = in.ReadFloat();
            v.uv[3] = in.ReadFloat();
        }
        in.Skip(4);
    }
    struct FlatFace {
        uint16_t corner[3];
        uint16_t material;
    };
    if (!in.Fits(faceCount, 20)) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    std::vector<FlatFace> faces(faceCount);
    for (FlatFace& f : faces) {
        for (uint16_t& c : f.corner) {
            c = in.ReadU16();
            // A bad corner only marks the cursor as failed; the test after the loop turns that
            // into the error, before any corner is used as an index.
            if (c >= vertexCount) in.failed = true;
        }
        in.Skip(12);
        f.material = in.ReadU16();
    }
    if (in.failed || !in.Fits(materialCount, 17)) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    std::string folder = FolderWithSlash(read.folder);
    std::vector<QV::Material*> table(materialCount, nullptr);
    for (QV::Material*& m : table) {
        char name[18] = {};
        in.ReadBytes(name, 17);
        name[16] = 0;
        // The stored name is passed on without an extension, whereas the 0x502 reader appends
        // ".MTL". Loading comes after the last size check, so the earlier exits have no materials
        // to release.
        m = qv_Material_Load((folder + name).c_str());
    }

    QV::Model* model = qv_Model_Create(vertexCount, faceCount);
    // Missing geometry is an error only when something was to be stored in it; a file with no
    // vertices and no faces goes on as an empty model.
    if (!model || (!model->geometry && (vertexCount || faceCount))) {
        for (QV::Material* m : table) qv_Material_ReleaseHook(m);
        if (model) model->Release();
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    qv_Model_SetName(model, FileNamePart(read.path).c_str());
    if (model->geometry) {
        qvModelGeometry& g = *model->geometry;
        g.geometryFlags = geometryFlags;
        for (int v = 0; v < vertexCount; ++v) g.vertices[v].position = vertices[size_t(v)].position;
        for (int f = 0; f < faceCount; ++f) {
            qvModelFace& face = g.faces[f];
            const FlatFace& src = faces[size_t(f)];
            face.material = src.material < table.size() ? table[src.material] : nullptr;
            for (int k = 0; k < 3; ++k) {
                face.corner[k] = src.corner[k];
                // The file keeps texture coordinates per vertex and the geometry per face corner,
                // so a vertex shared by several faces has its pair copied to each of them.
                face.uv[k][0] = vertices[src.corner[k]].uv[0];
                face.uv[k][1] = vertices[src.corner[k]].uv[1];
                face.uv[k][2] = face.uv[k][3] = 0; // the second set is not carried over
                face.colour[k] = 0xFFFFFFFFu;
            }
        }
        qv_Model_BuildEdgeTable(model);
        // The order matters: dropping faces can leave vertices that no face uses, so vertices go
        // second, and the buffers are compiled last from what remains.
        qv_Model_RemoveDegenerateFaces(model);
        qv_Model_RemoveUnusedVertices(model);
        qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    }
    for (QV::Material* m : table) qv_Material_ReleaseHook(m);
    return model;
}

// Rebuilds each group's bounds from the positions its indices reach, then halves old face colours.
// Run it once per loaded model: a second call would halve the colours again.
void qv_Mdl_PostSteps(QV::Model* model, uint16_t version)
{
    if (model->prep) {
        const qvModelData& prep = *model->prep;
        for (qvModelGroup& g : model->prep->material_groups) {
            qvV3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
            std::vector<qvV3> reached;
            for (const qvIndexRun* run : {&g.tri_strip, &g.tri_list})
                for (uint16_t i : run->indices) {
                    // Indices are relative to the run's first vertex: index 3 in a run starting at
                    // 100 means position 103. Those beyond the position array are left out of the
                    // bounds.
                    const size_t at = size_t(i) + size_t(run->firstVertex);
                    if (at >= prep.positions[0].size()) continue;
                    reached.push_back(prep.positions[0][at]);
                }
            for (const qvV3& p : reached) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            g.boxMin = lo;
            g.boxMax = hi;
            g.centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
            float largest = 0;
            for (const qvV3& p : reached) {
                const float dx = p.x - g.centre.x, dy = p.y - g.centre.y, dz = p.z - g.centre.z;
                // Squared distances are compared so that one square root is enough. The radius
                // reaches the farthest point rather than the box corner: points at 2 and -2 on the
                // x and y axes give 2, where half the box diagonal would be about 2.83.
                largest = std::max(largest, dx * dx + dy * dy + dz * dz);
            }
            // A group that reaches no position gets radius 0 and centre 0, and its box keeps the
            // starting values, with the minimum above the maximum.
            g.radius = reached.empty() ? 0 : std::sqrt(largest);
        }
    }
    if (version < 0x507 && model->geometry)
        for (int f = 0; f < model->geometry->faceCount; ++f)
            for (uint32_t& c : model->geometry->faces[f].colour) c = qv_Model_HalveColour(c);
}
