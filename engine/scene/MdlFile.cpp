/*
 * Reads, shares and writes MDL model files. A read starts in qv_Model_Load or qv_Model_ReadMDL
 * under one recursive lock, passes through ReadImage for the header and ReadVersion for the choice
 * of reader, and for compiled versions ends in ReadBody, which takes the materials, the triangles,
 * vertices and groups, then the skin and the geometry. Later parts are checked against counts that
 * earlier parts set, so the order matters. A refused body leaves a reason kept per thread, and
 * ReadVersion answers with a substitute cube. qv_Model_WriteMDL lays out the same sequence in
 * memory, and qv_Model_SaveMDL stores it.
 */
#include "engine/scene/MdlFile.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Hash.h"
#include "engine/system/NameRegistry.h"
#include "engine/system/Quantise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Limit for stored material and library names, and the length at which FileNamePart cuts a model's
// name.
constexpr uint32_t kMaxName = 255;

std::mutex g_libraryLock;
// Library names are kept beside the materials, keyed by the material's address; a material without
// an entry has no library name.
std::map<const QV::Material*, std::string> g_libraryNames; // guarded by g_libraryLock

// Three separate statements fix the order of the stream reads as x, y, z, the order in which
// WriteV3 writes them.
qvV3 ReadV3(qvSceneStream& in)
{
    qvV3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

void WriteV3(qvSceneWriter& out, const qvV3& v)
{
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

// A material group's bounding sphere and box, as every current version stores them.
void WriteGroupBounds(qvSceneWriter& out, const qvModelGroup& g)
{
    WriteV3(out, g.centre);
    out.WriteFloat(g.radius);
    WriteV3(out, g.boxMin);
    WriteV3(out, g.boxMax);
}

// Turns a 16-bit step back into a value between lo and hi. The sum is done in double and narrowed
// once; q = 0 gives exactly lo.
float Decode(uint16_t q, float lo, float hi)
{
    return float(double(lo) + double(q) * QV_MDL_QUANT_STEP * (double(hi) - double(lo)));
}

// The inverse of Decode: lo becomes 0 and hi becomes 65534, rounded to the nearest step. With a
// range of 0 to 10, the value 2.5 gives 0.25 * 65534 + 0.5 = 16384.
uint16_t Encode(float value, float lo, float hi)
{
    // A range of no width, or one with a NaN bound, would divide by zero or spread the NaN; 0 is
    // stored instead, which Decode turns back into lo.
    if (!(hi > lo)) return 0;
    const float v = std::clamp(value, lo, hi);
    return uint16_t(int32_t(double((v - lo) / (hi - lo)) * 65534.0 + 0.5));
}

// The file-name part of a path: no folder, no extension.
std::string FileNamePart(const std::string& path)
{
    // Either kind of separator ends the folder, and a path with neither is taken whole.
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > kMaxName) name.resize(kMaxName);
    return name;
}

// Releases what a failed read made and gives the substitute's null.
// What made the read in progress give up, when a check said it ("triangle 3 vertex index 70
// (40 vertices)"); printed with the file's name when the model is abandoned.
thread_local std::string t_refusal;

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format. It returns false, so that a check can end with "return
// Refuse(...)".
bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Refuse(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The first reason stays. ReadRun may say which index is wrong, and the callers' broader
    // "material groups" that follows on the way out then changes nothing.
    if (t_refusal.empty()) t_refusal = text;
    return false;
}

bool Finite(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Coordinates past these are no model of ours: a hundred kilometres across, texture repeats of a
// million, normals of length far past 1. The bounds and the tangents would overflow on them.
constexpr float kMaxCoordinate = 1e5f, kMaxTexture = 1e6f, kMaxNormal = 16.0f;

bool Within(const qvV3& v, float limit)
{
    return Finite(v) && std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// Within's answer in three comparisons: a NaN fails each, an infinity is past any limit.
inline bool InRange(const qvV3& v, float limit)
{
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// Common exit of a failed body read. The table holds just the references that no group has taken
// yet, as ReadGroups nulls the entries it hands over, so releasing the table and then the model
// gives each reference back once. Without a read the failure is not printed.
QV::Model* Abandon(QV::Model* model, std::vector<QV::Material*>& materials, const qvMdlRead* read = nullptr)
{
    if (read) {
        std::fprintf(stderr, "model %s refused: %s\n", read->path.c_str(), t_refusal.empty() ? "damaged" : t_refusal.c_str());
        // Cleared once printed, so that the reason does not stick to the next model read on this
        // thread.
        t_refusal.clear();
    }
    for (QV::Material*& m : materials)
        qv_Material_ReleaseHook(m), m = nullptr;
    if (model) model->Release();
    // Set after the releases, so that this is the error left for the caller whatever the releases
    // did.
    qv_SetLastError(QV_ERR_INVALID_PARAM);
    return nullptr;
}

// Loads one material per entry into the table, whose order is the group order of the model. On
// false the table may be partly filled, and the caller releases it through Abandon.
bool ReadMaterials(qvMdlRead& read, std::vector<QV::Material*>& table)
{
    qvSceneStream& in = read.in;
    const uint16_t count = in.ReadU16();
    // Names are 32-byte fields before 0x600 and length-prefixed from then on; from 0x601 a library
    // name follows each of them.
    const bool stored = read.version >= 0x600, library = read.version >= 0x601;
    // The count is held against the bytes left, at the smallest size an entry can have (4 for a
    // length word, 32 for a fixed field), before the table is sized by it.
    if (!in.Fits(count, stored ? 4 : 32)) return false;
    table.assign(count, nullptr);
    std::string name, libraryName;
    for (uint16_t i = 0; i < count; ++i) {
        if (stored) {
            if (!in.ReadName(name, kMaxName)) return false;
        } else {
            // One byte more than the field and zeroed, so that a name filling all 32 bytes still
            // ends in a terminator.
            char fixed[33] = {};
            in.ReadBytes(fixed, 32);
            name = fixed;
        }
        // "Default" in any letter case stands for no material and leaves a null in the table; the
        // entry keeps its place, since groups and faces refer to materials by position.
        const bool none = strcasecmp(name.c_str(), "DEFAULT") == 0;
        if (!none) table[i] = qv_Material_Load(name.c_str());
        if (!library) continue;
        // Read even when the entry has no material to give it to, because the next entry starts
        // after it.
        if (!in.ReadName(libraryName, kMaxName)) return false;
        if (none && !libraryName.empty()) return false; // a "Default" entry carries a zero length only
        QV::Material* m = table[i];
        // A material that already has a library name keeps it: an earlier model's entry is not
        // replaced by a later one's, and the material is not rebuilt again.
        if (libraryName.empty() || !m || !qv_Model_MaterialLibraryName(m).empty()) continue;
        qv_Model_SetMaterialLibraryName(m, libraryName);
        // The name is recorded whether or not the library can be loaded, so it survives a later
        // save; the rebuild needs the library itself.
        if (qv_MaterialLibrary_Load(libraryName.c_str())) qv_Material_Rebuild(m, 0xFFFFFFEF);
    }
    return !in.failed;
}

// Reads the triangle records in one of three layouts: 30-byte records before 0x504, packed
// differences, or plain 16-byte records. Group and vertex numbers are not checked against the
// model here, as the vertices come later in the file; ReadRecords does that.
bool ReadTriangles(qvSceneStream& in, qvModelData& prep, bool compact, uint16_t version)
{
    const uint32_t count = in.ReadU32();
    const bool wide = version < 0x504; // 30-byte records
    if (!in.Fits(count, wide ? 30 : 16)) return false;
    prep.triangles.assign(count, qvModelTriangle{});
    if (wide) {
        for (qvModelTriangle& t : prep.triangles) {
            const uint16_t group = in.ReadU16();
            // In this layout a group number of 4096 or more falls back to group 0 instead of
            // failing the read.
            t.group = int16_t(group >= 4096 ? 0 : group);
            for (int32_t& v : t.v) v = in.ReadI32();
            // The record is 2 bytes of group and 12 of indices; the 16 bytes after them have no
            // place in qvModelTriangle and are passed over to reach the next record.
            in.Skip(16);
        }
    } else if (compact) {
        const uint8_t* p = in.cursor; // 16 bytes a triangle are there (checked above)
        const auto word = [](const uint8_t* b) {
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        };
        // Each stored word is the difference from the index before it, running on across
        // triangles. The words 0, 1, 1, 0, -1, 2 give the triangles 0 1 2 and 2 1 3. The sum is
        // kept in 64 bits and tested after each step, so a damaged difference is seen before it is
        // narrowed to 32 bits.
        int64_t sum = 0;
        for (qvModelTriangle& t : prep.triangles)
            for (int32_t& v : t.v) {
                sum += int32_t(word(p));
                p += 4;
                if (sum < INT32_MIN || sum > INT32_MAX) return false;
                v = int32_t(sum);
            }
        // The groups and flags follow after the indices of all triangles, so p simply carries on:
        // 12 bytes of differences and 4 of group and flags make up the 16 bytes a triangle checked
        // above.
        for (qvModelTriangle& t : prep.triangles) {
            t.group = int16_t(p[0] | p[1] << 8);
            t.faceFlags = uint16_t(p[2] | p[3] << 8);
            p += 4;
        }
        // The records were read through p, which leaves the stream where it was; this moves it
        // past them.
        in.Skip(size_t(count) * 16);
    } else {
        for (qvModelTriangle& t : prep.triangles) {
            t.group = int16_t(in.ReadU16());
            t.faceFlags = in.ReadU16();
            for (int32_t& v : t.v) v = in.ReadI32();
        }
    }
    return !in.failed;
}

// Gives the vertices as words in one common form whichever layout the file has. A plain record
// takes 44 bytes (position 12, normal 12, texture 16, colour 4), a compact one 21 (position 6,
// normal 3, texture 8, colour 4).
bool ReadVertices(qvSceneStream& in, std::vector<qvModelVertexWords>& words, bool compact, uint16_t version)
{
    const uint32_t count = in.ReadU32();
    if (!in.Fits(count, compact ? 21 : 44)) return false;
    words.assign(count, qvModelVertexWords{});
    if (!compact) {
        for (qvModelVertexWords& w : words) {
            w.position = ReadV3(in);
            w.normal = ReadV3(in);
            for (float& f : w.uv) f = in.ReadFloat();
            w.colour = in.ReadI32();
            // Files of 0x503 to 0x506 have their colours passed through the halving as they are
            // read, so the rest of the code sees one colour scale.
            if (version >= 0x503 && version <= 0x506) w.colour = int32_t(qv_Model_HalveColour(uint32_t(w.colour)));
        }
        return !in.failed;
    }
    qvV3 lo, hi;
    float texLo = 0, texHi = 1;
    if (version == 0x601) { // one range for x, y and z; texture coordinates over 0 to 1
        const float a = in.ReadFloat(), b = in.ReadFloat();
        lo = {a, a, a};
        hi = {b, b, b};
    } else {
        lo = ReadV3(in);
        hi = ReadV3(in);
        texLo = in.ReadFloat();
        texHi = in.ReadFloat();
    }
    // Asked a second time because the range values just read came out of the same bytes that the
    // first check counted.
    if (!in.Fits(count, 21)) return false;
    // The whole run is known to be there: decoded straight from the image.
    const uint8_t* p = in.cursor;
    const auto u16 = [](const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); };
    // Flat faces repeat their packed normals: a small direct-mapped memo of the exact unpacking
    // saves most of its trigonometry.
    struct Unpacked {
        // A packed normal has 24 bits, so this starting key matches none of them and a slot not
        // yet used is a miss.
        uint32_t key = 0xFFFFFFFF;
        float n[3];
    };
    std::vector<Unpacked> memo(4096);
    for (qvModelVertexWords& w : words) {
        w.position.x = Decode(u16(p), lo.x, hi.x);
        w.position.y = Decode(u16(p + 2), lo.y, hi.y);
        w.position.z = Decode(u16(p + 4), lo.z, hi.z);
        const uint32_t key = uint32_t(p[6]) | uint32_t(p[7]) << 8 | uint32_t(p[8]) << 16;
        // The upper 12 bits of the key are folded onto the lower 12 to choose a slot: 0x123456
        // gives 0x456 ^ 0x123 = 0x575. Two normals may share a slot, so the full key is compared
        // and the newer one takes the slot over.
        Unpacked& slot = memo[(key ^ (key >> 12)) & 4095];
        if (slot.key != key) {
            slot.key = key;
            qv_UnpackNormal(slot.n, p + 6);
        }
        w.normal = {slot.n[0], slot.n[1], slot.n[2]};
        // All four texture values share one range, unlike the position, which has a range for each
        // axis.
        for (int k = 0; k < 4; ++k) w.uv[k] = Decode(u16(p + 9 + 2 * k), texLo, texHi);
        w.colour = int32_t(uint32_t(p[17]) | uint32_t(p[18]) << 8 | uint32_t(p[19]) << 16 | uint32_t(p[20]) << 24);
        p += 21;
    }
    return in.Skip(size_t(count) * 21);
}

// Whether every one of count 16-bit indices is below limit: their largest, eight at a time
// (SSE2's signed maximum on the indices moved by half their range).
bool IndicesBelow(const uint16_t* indices, size_t count, int32_t limit)
{
    size_t i = 0;
    int top = 0;
#if defined(__SSE2__)
    // SSE2 has a maximum for signed 16-bit lanes but not for unsigned ones. Flipping the top bit
    // keeps the order while moving it into the signed range: 0 becomes -32768, 40000 becomes 7232
    // and 65535 becomes 32767. The flip is undone before the lanes are compared as plain numbers.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i most = _mm_set1_epi16(int16_t(0x8000)); // index 0 moved
    for (; i + 8 <= count; i += 8)
        most = _mm_max_epi16(most, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(most, flip));
    for (uint16_t lane : lanes) top = std::max(top, int(lane));
#endif
    // Takes the last zero to seven indices after the blocks of eight, or the whole run where SSE2
    // is not there.
    for (; i < count; ++i) top = std::max(top, int(indices[i]));
    // An empty run leaves top at 0 and so passes for a limit of 1 or more; ReadRun asks only about
    // runs that have indices.
    return top < limit;
}

// A run's indices: 32-bit words of which the low half counts (0x602 and older), or the 16-bit
// indices themselves padded to four bytes (0x603).
bool ReadRun(qvSceneStream& in, qvIndexRun& run, int32_t vertexCount, bool narrow)
{
    run.firstVertex = in.ReadI32();
    run.vertexCount = in.ReadI32();
    const uint32_t count = in.ReadU32();
    if (!in.Fits(count, narrow ? 2 : 4)) return false;
    // The end of the span is worked out in 64 bits, since two large 32-bit values could wrap round
    // and appear to be inside.
    if (run.firstVertex < 0 || run.vertexCount < 0 || int64_t(run.firstVertex) + run.vertexCount > vertexCount)
        return Refuse("index run of vertices %d to %lld (%d vertices)", run.firstVertex,
                      static_cast<long long>(int64_t(run.firstVertex) + run.vertexCount), vertexCount);
    run.count = int32_t(count);
    if (narrow) {
        const uint16_t* first = reinterpret_cast<const uint16_t*>(in.cursor);
        // The image may start at any address, and a uint16_t may be read in place only where the
        // address is even; otherwise the bytes are copied.
        if (reinterpret_cast<uintptr_t>(first) % alignof(uint16_t) == 0) {
            run.indices.assign(first, first + count);
        } else {
            run.indices.resize(count);
            if (count) std::memcpy(run.indices.data(), in.cursor, size_t(count) * 2);
        }
        // Indices are held below the run's own vertexCount, not the model's: a run of 40 vertices
        // may use 0 to 39 wherever its first vertex lies.
        if (count && !IndicesBelow(run.indices.data(), count, run.vertexCount)) {
            // Only a run already known to be bad is searched, to name the first index at fault in
            // the message.
            const auto at = std::find_if(run.indices.begin(), run.indices.end(), [&](uint16_t i) { return i >= run.vertexCount; });
            return Refuse("index %u of a run of %d vertices", unsigned(*at), run.vertexCount);
        }
        // An odd count is followed by two bytes of padding: 5 indices take 10 bytes and the next
        // field starts after 12.
        return in.Skip(size_t(count) * 2 + (count & 1) * 2);
    }
    run.indices.resize(count);
    // The whole run is known to be there: decoded straight from the image.
    const uint8_t* p = in.cursor;
    // Taking the low half also drops the mark that WriteRun puts in bit 31 of a strip's words.
    for (uint16_t& i : run.indices) {
        i = uint16_t(p[0] | p[1] << 8); // the low 16 bits of each 32-bit index
        p += 4;
        if (i >= run.vertexCount) return Refuse("index %u of a run of %d vertices", unsigned(i), run.vertexCount);
    }
    return in.Skip(size_t(count) * 4);
}

// Reads the bounds and the two index runs of each group and gives it its material.
// prep.vertexCount has to be set already, because the runs are checked against it.
bool ReadGroups(qvSceneStream& in, qvModelData& prep, std::vector<QV::Material*>& table, uint16_t version)
{
    const uint16_t count = in.ReadU16();
    const bool bounds = version >= 0x509;
    // Groups and materials pair up by position, so their counts must agree. A group takes at least
    // 36 bytes, 12 for the centre and 12 for the head of each run; the radius and box add 28,
    // which makes 64.
    if (in.failed || count != table.size() || !in.Fits(count, bounds ? 64 : 36)) return false;
    prep.material_groups.resize(count);
    for (size_t i = 0; i < count; ++i) {
        qvModelGroup& g = prep.material_groups[i];
        g.prep = &prep;
        g.material = table[i]; // the table's reference passes to the group
        // Nulled at once, so that a failure further on finds this reference held by the group
        // alone and the later ones still by the table.
        table[i] = nullptr;
        g.centre = ReadV3(in);
        if (bounds) {
            g.radius = in.ReadFloat();
            g.boxMin = ReadV3(in);
            g.boxMax = ReadV3(in);
        }
        // Checked apart from the range below only so that the message can tell a value that is no
        // number from one that is too large.
        if (!Finite(g.centre) || !std::isfinite(g.radius) || !Finite(g.boxMin) || !Finite(g.boxMax))
            return Refuse("material group %zu centre, radius or box not a number", i);
        if (!Within(g.centre, kMaxCoordinate) || std::fabs(g.radius) > 2 * kMaxCoordinate || !Within(g.boxMin, kMaxCoordinate) ||
            !Within(g.boxMax, kMaxCoordinate))
            return Refuse("material group %zu centre, radius or box out of range", i);
        const bool narrow = version >= QV_MDL_DRAWN_VERSION;
        // The strip comes before the list in the file, and both runs are stored in the same index
        // width.
        if (!ReadRun(in, g.tri_strip, prep.vertexCount, narrow) || !ReadRun(in, g.tri_list, prep.vertexCount, narrow))
            return false;
        prep.memoryBytes += int32_t(2 * (g.tri_strip.indices.size() + g.tri_list.indices.size()));
    }
    return true;
}

// Spreads the vertex records over the separate streams that the materials ask for. The groups must
// have their materials by now, since the vertex format is worked out from them.
void FillStreams(QV::Model* model, qvModelData& prep, const std::vector<qvModelVertexWords>& words)
{
    prep.vertexCount = int32_t(words.size());
    prep.vertexFormat = qv_Model_MaterialVertexFormat(prep);
    // These two bits fill the normals field of the format with 3: normal, tangent and binormal.
    if (model->flags & QV_MODEL_TANGENT_FRAME) prep.vertexFormat |= 0x180;
    qv_ModelData_ApplyFormat(prep);
    const uint32_t f = prep.vertexFormat;
    const int normals = int((f >> 7) & 3);
    // Stream counts are packed into the format: positions in bits 2 and 3, blend in 4 to 6,
    // normals in 7 and 8, colours in 11 and 12, texture sets in 13 to 16.
    qv_Model_ResizeStreams(prep, int((f >> 2) & 3), int((f >> 4) & 7), normals, int((f >> 11) & 3),
                           int((f >> 13) & 0xF));
    const auto fill = [](auto& stream, size_t i, const auto& value) {
        // A stream the format does not ask for is empty, so its value is dropped here without a
        // test for each kind of stream.
        if (i < stream.size()) stream[i] = value;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const qvModelVertexWords& w = words[i];
        fill(prep.positions[0], i, w.position);
        fill(prep.normals[0], i, w.normal);
        fill(prep.colours[0], i, uint32_t(w.colour));
        // A record carries two texture sets, uv[0] and uv[1] for the first and uv[2] and uv[3] for
        // the second. Each stream holds two floats a vertex, so vertex i has its pair at 2i and 2i
        // + 1.
        for (int k = 0; k < 2; ++k)
            if (2 * i + 1 < prep.texCoords[k].size()) {
                prep.texCoords[k][2 * i] = w.uv[2 * k];
                prep.texCoords[k][2 * i + 1] = w.uv[2 * k + 1];
            }
    }
    // Comes last because the tangent frame is worked out from the positions, normals, texture
    // coordinates and triangles, which are all filled by now.
    if (normals == 3) qv_ModelData_ComputeTangents(prep);
}

// ---- 0x603: the streams as drawn ----------------------------------------------------------------

static_assert(sizeof(qvV3) == 12 && sizeof(qvModelTriangle) == 16, "the drawn layout is the memory layout");
static_assert(std::endian::native == std::endian::little, "the drawn layout is little-endian");

// The first value of count floats whose magnitude is past limit or that is no number; count when
// every one is within. Blocks of 64 are scanned without a branch a value.
size_t FirstOutOfRange(const float* values, size_t count, float limit)
{
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        int bad = 0;
        // Written as "not within" rather than "past the limit", because a NaN fails each
        // comparison and would slip through the other form. The results are or-ed together, so the
        // loop has no early exit to stop it being vectorised.
        for (size_t k = 0; k < 64; ++k) bad |= !(std::fabs(values[i + k]) <= limit);
        // Leaves i at the start of the bad block for the loop below to find the exact value. With
        // the first fault at 70, block 0 to 63 passes, the block from 64 stops the scan and the
        // loop returns 70.
        if (bad) break;
    }
    for (; i < count; ++i)
        if (!(std::fabs(values[i]) <= limit)) return i;
    return count;
}

// Whether every triangle's three vertices are below vertices and its group below groups (both
// at least 1). Four lanes a triangle: the vertex words as signed, the group sign-extended from
// its half word, each held against its lane's limit and below zero; one test at the end.
bool TrianglesInside(const qvModelTriangle* triangles, size_t count, uint32_t vertices, size_t groups)
{
    size_t i = 0;
    bool inside = true;
#if defined(__SSE2__)
    // The compare is a strict "greater than", so the lanes hold the largest allowed value, one
    // below each count. The group limit is capped at 0x8000 - 1, the largest value the 16-bit
    // group can have. Lanes are listed from the highest down, which puts the group's limit over
    // the record's last four bytes.
    const __m128i limit = _mm_set_epi32(int32_t(std::min<size_t>(groups, 0x8000) - 1), int32_t(vertices - 1),
                                        int32_t(vertices - 1), int32_t(vertices - 1));
    // Selects the top lane alone, where group and face flags share one word.
    const __m128i last = _mm_set_epi32(-1, 0, 0, 0), zero = _mm_setzero_si128();
    __m128i bad = zero;
    for (; i < count; ++i) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triangles + i));
        // The group is the low half of its word. Shifting it up drops the flags above it, and the
        // arithmetic shift down brings the sign back, so a group of 0xFFFF becomes -1 and fails
        // the test against zero.
        const __m128i group = _mm_srai_epi32(_mm_slli_epi32(t, 16), 16);
        const __m128i x = _mm_or_si128(_mm_andnot_si128(last, t), _mm_and_si128(last, group));
        // Faults are gathered over all triangles instead of leaving at the first. A vertex word
        // with its top bit set reads as negative and is caught by the second compare.
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(x, limit), _mm_cmpgt_epi32(zero, x)));
    }
    inside = _mm_movemask_epi8(bad) == 0;
#endif
    // Does the whole check where SSE2 is not there. The casts to unsigned turn a negative index
    // into a very large one, so one comparison covers both ends.
    for (; i < count && inside; ++i) {
        const qvModelTriangle& t = triangles[i];
        inside = uint32_t(t.v[0]) < vertices && uint32_t(t.v[1]) < vertices && uint32_t(t.v[2]) < vertices &&
                 t.group >= 0 && size_t(t.group) < groups;
    }
    return inside;
}

// Stream bytes straight from the image into the model: one copy where the image is aligned
// for the type, else a zeroed stream and a byte copy.
template <class T>
void TakeStream(std::vector<T>& stream, const uint8_t* bytes, size_t count)
{
    const T* first = reinterpret_cast<const T*>(bytes);
    if (reinterpret_cast<uintptr_t>(first) % alignof(T) == 0) {
        // Assigning from the range builds the elements from the image directly, without clearing
        // them first.
        stream.assign(first, first + count);
    } else {
        stream.assign(count, T{});
        if (count) std::memcpy(stream.data(), bytes, count * sizeof(T));
    }
}

// What the head of a drawn file says about its streams, and where they begin. The bytes stay in
// the image until TakeDrawnStreams knows which of them the materials use.
struct DrawnStreams {
    uint32_t vertices = 0;
    int positions = 0, normals = 0, colours = 0, texSets = 0;
    const uint8_t* bytes = nullptr; // the first stream in the image

    // Bytes a vertex takes over all streams together. One position, three normals, one colour and
    // one texture set make 12 + 36 + 4 + 8 = 60.
    size_t VertexBytes() const { return size_t(12 * positions + 12 * normals + 4 * colours + 8 * texSets); }
};

// The streams the materials ask for, taken from the file where it has them (each value checked),
// zeroed where it has not; the tangent frame computed only when the file does not carry it.
bool TakeDrawnStreams(QV::Model* model, qvModelData& prep, const DrawnStreams& file)
{
    prep.vertexFormat = qv_Model_MaterialVertexFormat(prep);
    if (model->flags & QV_MODEL_TANGENT_FRAME) prep.vertexFormat |= 0x180;
    qv_ModelData_ApplyFormat(prep);
    const uint32_t f = prep.vertexFormat;
    const int positions = int((f >> 2) & 3), blend = int((f >> 4) & 7), normals = int((f >> 7) & 3),
              colours = int((f >> 11) & 3), texSets = int((f >> 13) & 0xF);
    const size_t n = file.vertices;
    const uint8_t* p = file.bytes;
    // Runs the quick scan and, on a fault, turns the place of the value into a vertex number:
    // value 7 of a position stream, at three values a vertex, belongs to vertex 2.
    const auto check = [&](const float* values, size_t count, int perVertex, float limit, const char* field) {
        const size_t bad = FirstOutOfRange(values, count, limit);
        if (bad == count) return true;
        return Refuse("vertex %zu %s %s", bad / size_t(perVertex), field,
                      std::isfinite(values[bad]) ? "out of range" : "not a number");
    };
    for (int k = 0; k < file.positions; ++k, p += 12 * n) {
        // A stream the file has and the materials do not use is stepped over, as the loop header
        // still moves p past it. Its values are not looked at, since nothing takes them into the
        // model.
        if (k >= positions) continue;
        TakeStream(prep.positions[k], p, n);
        prep.memoryBytes += int32_t(12 * n);
        // The vectors are scanned as one run of 3n floats, which the size check on qvV3 above
        // makes possible.
        if (!check(&prep.positions[k].data()->x, 3 * n, 3, kMaxCoordinate, "position")) return false;
    }
    static const char* const kNormalField[3] = {"normal", "tangent", "binormal"};
    for (int k = 0; k < file.normals; ++k, p += 12 * n) {
        if (k >= normals) continue;
        TakeStream(prep.normals[k], p, n);
        prep.memoryBytes += int32_t(12 * n);
        if (!check(&prep.normals[k].data()->x, 3 * n, 3, kMaxNormal, kNormalField[k])) return false;
    }
    // Colours are plain 32-bit words with no range to hold them to, so they are taken without a
    // check.
    for (int k = 0; k < file.colours; ++k, p += 4 * n) {
        if (k >= colours) continue;
        TakeStream(prep.colours[k], p, n);
        prep.memoryBytes += int32_t(4 * n);
    }
    for (int k = 0; k < file.texSets; ++k, p += 8 * n) {
        if (k >= texSets) continue;
        TakeStream(prep.texCoords[k], p, 2 * n);
        prep.memoryBytes += int32_t(8 * n);
        if (!check(prep.texCoords[k].data(), 2 * n, 2, kMaxTexture, "texture coordinate")) return false;
    }
    // What the file lacks (blend bytes, which the skin fills; streams a material asks for more).
    qv_Model_ResizeStreams(prep, positions, blend, normals, colours, texSets);
    if (normals == 3 && file.normals < 3) qv_ModelData_ComputeTangents(prep);
    return true;
}

// The compiled form of a 0x603 file: stream counts, vertex and triangle counts, the streams, the
// triangles, then the groups with their 16-bit runs.
bool ReadDrawn(qvSceneStream& in, QV::Model* model, qvModelData& prep, std::vector<QV::Material*>& table, uint16_t version)
{
    DrawnStreams file;
    file.vertices = in.ReadU32();
    const uint32_t triangles = in.ReadU32();
    file.positions = in.ReadU8();
    file.normals = in.ReadU8();
    file.colours = in.ReadU8();
    file.texSets = in.ReadU8();
    const uint8_t pad = in.ReadU8(); // up to the streams' alignment
    if (in.failed) return Refuse("vertex stream counts cut short");
    // The writer pads to a multiple of 16, so 15 is the largest count that can come from it.
    if (pad >= 16) return Refuse("vertex stream padding of %u bytes", unsigned(pad));
    in.Skip(pad);
    // A drawn model needs a position stream; normals, colours and texture sets may be missing.
    // More than three of a kind is refused, which keeps the stream loops within their arrays.
    if (file.positions < 1 || file.positions > 3 || file.normals > 3 || file.colours > 3 || file.texSets > 3)
        return Refuse("vertex streams %d positions, %d normals, %d colours, %d texture sets", file.positions,
                      file.normals, file.colours, file.texSets);
    // The count is kept as a signed 32-bit number from here on and compared as signed lanes in
    // TrianglesInside, so it must not pass INT32_MAX.
    if (file.vertices > uint32_t(INT32_MAX) || !in.Fits(file.vertices, file.VertexBytes()))
        return Refuse("%u vertices past the file's end", file.vertices);
    // Only the place is noted and the stream moved on; the image stays in memory for the whole
    // read, so the pointer still holds when TakeDrawnStreams uses it.
    file.bytes = in.cursor;
    in.Skip(size_t(file.vertices) * file.VertexBytes());
    if (!in.Fits(triangles, 16)) return Refuse("%u triangles past the file's end", triangles);
    TakeStream(prep.triangles, in.cursor, triangles);
    in.Skip(size_t(triangles) * 16);
    // Set before ReadGroups, which checks the index runs against it.
    prep.vertexCount = int32_t(file.vertices);
    // TrianglesInside works with counts less one, so it is asked only when there is at least one
    // vertex and one material.
    const bool inside = file.vertices && !table.empty() &&
                        TrianglesInside(prep.triangles.data(), prep.triangles.size(), file.vertices, table.size());
    // Runs only if the quick test did not pass, to name the first triangle at fault. A model with
    // no vertices and no triangles also comes here, finds nothing to refuse and goes on.
    for (size_t i = 0; i < prep.triangles.size() && !inside; ++i) {
        const qvModelTriangle& t = prep.triangles[i];
        if (t.group < 0 || size_t(t.group) >= table.size())
            return Refuse("triangle %zu material group %d (%zu groups)", i, int(t.group), table.size());
        for (int32_t v : t.v)
            if (v < 0 || v >= prep.vertexCount) return Refuse("triangle %zu vertex index %d (%d vertices)", i, v, prep.vertexCount);
    }
    if (!ReadGroups(in, prep, table, version)) return Refuse("material groups");
    return TakeDrawnStreams(model, prep, file);
}

// Writes the drawn form in the order in which ReadDrawn takes it: counts, padding, streams,
// triangles, groups.
void WriteDrawn(qvSceneWriter& out, const qvModelData& prep)
{
    const size_t n = size_t(std::max(prep.vertexCount, 0));
    // A stream is stored when it holds every vertex; the counts are of the leading ones.
    const auto leading = [](const auto& streams, size_t count) {
        // Counts streams from the first up to one that is empty or of another length. Sizes n, 0,
        // n give 1, as the file stores just a count and cannot say that one in the middle is
        // absent.
        int k = 0;
        while (k < 3 && !streams[k].empty() && streams[k].size() == count) ++k;
        return k;
    };
    const int positions = leading(prep.positions, n), colours = leading(prep.colours, n),
              texSets = leading(prep.texCoords, 2 * n);
    // The tangent frame is stored whenever there are normals: it is worked out here as a read of
    // the records would work it out (from the first position, normal and texture streams and the
    // triangles in their order; no texture stream reads as zeros), since the model's own frame
    // streams may never have been filled.
    const int normals = leading(prep.normals, n) ? 3 : 0;
    // A scratch model holding what the tangent computation needs, so that the model being saved is
    // not altered by it.
    qvModelData frame;
    if (normals) {
        frame.vertexFormat = 3u << 7;
        frame.vertexCount = int32_t(n);
        frame.triangles = prep.triangles;
        frame.positions[0] = positions ? prep.positions[0] : std::vector<qvV3>(n);
        frame.normals[0] = prep.normals[0];
        frame.normals[1].resize(n);
        frame.normals[2].resize(n);
        frame.texCoords[0] = texSets ? prep.texCoords[0] : std::vector<float>(2 * n);
        qv_ModelData_ComputeTangents(frame);
    }
    out.WriteU32(uint32_t(n));
    out.WriteU32(uint32_t(prep.triangles.size()));
    const uint8_t counts[4] = {uint8_t(positions), uint8_t(normals), uint8_t(colours), uint8_t(texSets)};
    out.WriteBytes(counts, 4);
    // The padding byte itself is counted too. At offset 100 the streams could begin at 101, which
    // is 5 past a multiple of 16, so 11 zeros follow and they begin at 112. The outer remainder
    // turns 16 into 0 where no padding is needed.
    const uint8_t pad = uint8_t((16 - (out.bytes.size() + 1) % 16) % 16);
    const uint8_t zeros[16] = {};
    out.WriteBytes(&pad, 1);
    out.WriteBytes(zeros, pad);
    for (int k = 0; k < positions; ++k) out.WriteBytes(prep.positions[k].data(), 12 * n);
    // Taken from the scratch frame, whose first stream is a copy of the model's normals and whose
    // other two were just worked out.
    for (int k = 0; k < normals; ++k) out.WriteBytes(frame.normals[k].data(), 12 * n);
    for (int k = 0; k < colours; ++k) out.WriteBytes(prep.colours[k].data(), 4 * n);
    for (int k = 0; k < texSets; ++k) out.WriteBytes(prep.texCoords[k].data(), 8 * n);
    out.WriteBytes(prep.triangles.data(), 16 * prep.triangles.size());
    out.WriteU16(uint16_t(prep.groupCount()));
    for (const qvModelGroup& g : prep.material_groups) {
        WriteGroupBounds(out, g);
        for (const qvIndexRun* run : {&g.tri_strip, &g.tri_list}) {
            // The smaller of the stated count and the indices held, so that the count in the file
            // matches the bytes that follow it.
            const size_t count = std::min(size_t(std::max(run->count, 0)), run->indices.size());
            out.WriteU32(uint32_t(run->firstVertex));
            out.WriteU32(uint32_t(run->vertexCount));
            out.WriteU32(uint32_t(count));
            out.WriteBytes(run->indices.data(), 2 * count);
            // Two zero bytes after an odd number of indices, as ReadRun expects for this version.
            out.WriteBytes(zeros, (count & 1) * 2);
        }
    }
}

// Reads the bones, the bind pose and the vertex influences into a new skin. The model's compiled
// data must be attached with its vertex count set, because the file has one influence run for each
// vertex and does not repeat the count.
bool ReadSkin(qvSceneStream& in, QV::Model* model)
{
    qvModelData& prep = *model->prep;
    auto skin = std::make_shared<qvModelSkin>();
    const uint16_t bones = in.ReadU16();
    skin->maxInfluences = int16_t(in.ReadU16());
    const uint16_t root = in.ReadU16();
    // More bones than the constant file holds from c75 cannot be drawn; such skeletons are refused.
    if (in.failed || bones == 0 || bones > QV_SKIN_MAX_BONES) return false;
    if (skin->maxInfluences < 0 || skin->maxInfluences > QV_SKIN_MAX_INFLUENCES) return false;
    // 0xFFFF stands for no root bone and becomes -1 when stored as a signed number below; any
    // other value must name a bone.
    if (root != 0xFFFF && root >= bones) return false;
    skin->boneCount = int16_t(bones);
    skin->rootBone = int16_t(root);
    // A record starts with four link bytes and then the name from byte 4. Zeroing them all
    // beforehand fills the rest of a short name with terminators.
    skin->hierarchy.assign(size_t(bones) * QV_SKIN_HIERARCHY_BYTES, 0);
    for (int b = 0; b < bones; ++b) {
        const auto* start = reinterpret_cast<const char*>(in.cursor);
        // The search for the terminator stops at the end of the image, so a name without one is
        // noticed rather than read past.
        const size_t length = strnlen(start, in.Left());
        if (length == in.Left()) return false; // no terminator before the end
        // At most 32 characters go into the record, while the stream moves past the whole name, so
        // a longer name does not shift what follows.
        std::memcpy(skin->BoneRecord(b) + 4, start, std::min<size_t>(length, 32));
        in.Skip(length + 1);
    }
    // Box and offset take 36 bytes a bone and the links 3.
    if (!in.Fits(bones, 39)) return false;
    skin->boneBox.resize(size_t(bones) * 2);
    skin->boneOffset.resize(bones);
    for (int b = 0; b < bones; ++b) {
        skin->boneBox[size_t(2 * b)] = ReadV3(in);
        skin->boneBox[size_t(2 * b + 1)] = ReadV3(in);
        skin->boneOffset[size_t(b)] = ReadV3(in);
        uint8_t* record = skin->BoneRecord(b);
        in.ReadBytes(record, 3);
        // A link is a bone number or 0xFF for none. The first of the three may also be any other
        // value with its top bit set, which reads as negative; the other two may not.
        for (int k = 0; k < 3; ++k)
            if (record[k] != 0xFF && record[k] >= bones && !(k == 0 && int8_t(record[k]) < 0)) return false;
        // The fourth link byte is not in the file and starts as none for each bone.
        record[3] = 0xFF;
    }
    // Done once names and links are both in the records, since both are handed over here: the
    // names from byte 4 of the first record, one record length apart.
    skin->boneNameSet = qv_NameSet_Register(skin->hierarchy.data() + 4, bones, QV_SKIN_HIERARCHY_BYTES,
                                            skin->hierarchy.data());
    if (!in.Fits(bones, 32)) return false;
    // Eight floats are kept for each bone, of which the file fills seven; the last stays 0 and its
    // four bytes in the file are skipped.
    skin->bindPose.assign(size_t(bones) * 8, 0.0f);
    for (int b = 0; b < bones; ++b) {
        for (int k = 0; k < 7; ++k) skin->bindPose[size_t(8 * b + k)] = in.ReadFloat();
        in.Skip(4);
    }
    if (!in.Fits(uint64_t(prep.vertexCount), 8)) return false;
    skin->vertexInfluences.resize(size_t(prep.vertexCount));
    for (qvSkinInfluenceRun& run : skin->vertexInfluences) {
        run.count = int16_t(in.ReadU16());
        in.Skip(2);
        run.first = in.ReadI32();
    }
    const uint32_t n = in.ReadU32();
    if (!in.Fits(n, 6)) return false;
    // A second pass, because the number of influences is stored after the runs that refer to it.
    // The end of a run is summed in 64 bits so that it cannot wrap round and pass.
    for (const qvSkinInfluenceRun& run : skin->vertexInfluences)
        if (run.count < 0 || run.first < 0 || uint64_t(run.first) + uint64_t(run.count) > n) return false;
    skin->influenceBone.resize(n);
    skin->influenceWeight.resize(n);
    // The bones of all influences come first and then all the weights, not in pairs, so there are
    // two loops.
    for (int16_t& b : skin->influenceBone) {
        b = int16_t(in.ReadU16());
        if (b < 0 || b >= bones) return false;
    }
    for (float& w : skin->influenceWeight) w = in.ReadFloat();
    if (in.failed) return false;
    // Attached only when everything has been read and checked, so a refused skin is not left on
    // the model; the refresh after it works on the attached skin.
    prep.skin = std::move(skin);
    qv_Model_RefreshSkinBytes(model);
    return true;
}

// The compiled form of 0x503 to 0x602: triangle and vertex records, the groups, the streams
// filled from the records (the tangent frame computed here).
bool ReadRecords(qvMdlRead& read, QV::Model* model, qvModelData& prep, std::vector<QV::Material*>& table)
{
    qvSceneStream& in = read.in;
    const uint16_t version = read.version;
    const bool compact = version >= 0x601 && version <= 0x602 && (read.flags & QV_MDL_COMPACT);
    std::vector<qvModelVertexWords> words;
    if (!ReadTriangles(in, prep, compact, version))
        return Refuse("triangle records");
    if (!ReadVertices(in, words, compact, version))
        return Refuse("vertex records");
    // Set this early for the checks on triangles and index runs; FillStreams sets it again from
    // the same words.
    prep.vertexCount = int32_t(words.size());
    for (size_t i = 0; i < prep.triangles.size(); ++i) {
        const qvModelTriangle& t = prep.triangles[i];
        if (t.group < 0 || size_t(t.group) >= table.size())
            return Refuse("triangle %zu material group %d (%zu groups)", i, int(t.group), table.size());
        for (int32_t v : t.v)
            if (v < 0 || v >= prep.vertexCount)
                return Refuse("triangle %zu vertex index %d (%d vertices)", i, v, prep.vertexCount);
    }
    // A position, normal or texture coordinate that is no number would spread into the bounds,
    // the culling and every picture the model is in. One comparison a value finds the vertices
    // at fault (a NaN or an infinity fails it as a value out of range does); only those are
    // looked at again to say which field and why.
    for (size_t i = 0; i < words.size(); ++i) {
        const qvModelVertexWords& w = words[i];
        if (InRange(w.position, kMaxCoordinate) && InRange(w.normal, kMaxNormal) &&
            std::fabs(w.uv[0]) <= kMaxTexture && std::fabs(w.uv[1]) <= kMaxTexture &&
            std::fabs(w.uv[2]) <= kMaxTexture && std::fabs(w.uv[3]) <= kMaxTexture)
            continue;
        // The first two tests look for NaN and infinity over all fields before any range is
        // considered, so both are reported as not a number and the range message is left for
        // ordinary values.
        const char* field = !Finite(w.position) ? "position" : !Finite(w.normal) ? "normal"
                                                                                 : nullptr;
        for (int k = 0; k < 4 && !field; ++k)
            if (!std::isfinite(w.uv[k])) field = "texture coordinate";
        if (field)
            return Refuse("vertex %zu %s not a number", i, field);
        field = !Within(w.position, kMaxCoordinate) ? "position" : !Within(w.normal, kMaxNormal) ? "normal"
                                                                                                 : nullptr;
        for (int k = 0; k < 4 && !field; ++k)
            if (std::fabs(w.uv[k]) > kMaxTexture) field = "texture coordinate";
        if (field)
            return Refuse("vertex %zu %s out of range", i, field);
    }
    if (!ReadGroups(in, prep, table, version))
        return Refuse("material groups");
    FillStreams(model, prep, words);
    return true;
}

// The body of versions 0x503 to 0x603, from the counts on. Null when the file holds no model or
// is damaged (error 30).
QV::Model* ReadBody(qvMdlRead& read)
{
    qvSceneStream& in = read.in;
    // A reason left from an earlier read on this thread would otherwise be kept in place of this
    // one's, as Refuse does not overwrite.
    t_refusal.clear();
    const uint16_t version = read.version;
    const uint32_t faceCount = in.ReadU32();
    const uint32_t vertexCount = in.ReadU32();
    // Files before 0x506 have no such word and are taken to hold compiled data.
    const uint32_t hasRenderData = version >= 0x506 ? in.ReadU32() : 1;
    if (in.failed) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    // With neither geometry wanted nor compiled data present there is nothing to build a model
    // from.
    if (!read.readGeometry && !hasRenderData) return nullptr;
    QV::Model* model = qv_Model_Create(0, 0);
    if (!model) return nullptr;
    std::vector<QV::Material*> table;
    // From 0x509 on, these model flags travel in the header's flag word; qv_Model_WriteMDL stores
    // the same bits there.
    if (version >= 0x509) model->flags = uint8_t(model->flags | (read.flags & 0x1E));
    const bool compact = version >= 0x601 && version <= 0x602 && (read.flags & QV_MDL_COMPACT);
    // Remembers that the file was packed, so that saving the model as records packs it again.
    if (compact) model->flags2 |= 0x01;
    qv_Model_SetName(model, FileNamePart(read.path).c_str());
    if (hasRenderData) {
        model->radius = in.ReadFloat();
        model->boxMin = ReadV3(in);
        model->boxMax = ReadV3(in);
        model->centre = ReadV3(in);
        if (!std::isfinite(model->radius) || !Finite(model->boxMin) || !Finite(model->boxMax) || !Finite(model->centre)) {
            Refuse("radius or bounding box not a number");
            return Abandon(model, table, &read);
        }
        if (std::fabs(model->radius) > 2 * kMaxCoordinate || !Within(model->boxMin, kMaxCoordinate) ||
            !Within(model->boxMax, kMaxCoordinate) || !Within(model->centre, kMaxCoordinate)) {
            Refuse("radius or bounding box out of range");
            return Abandon(model, table, &read);
        }
        float* lo[3] = {&model->boxMin.x, &model->boxMin.y, &model->boxMin.z};
        float* hi[3] = {&model->boxMax.x, &model->boxMax.y, &model->boxMax.z};
        // A pair of bounds stored the wrong way round is exchanged and reported, not refused: a
        // minimum of 4 and a maximum of -2 become -2 and 4. The tests above have already turned
        // away values that are no numbers.
        for (int a = 0; a < 3; ++a)
            if (*hi[a] < *lo[a]) {
                std::swap(*hi[a], *lo[a]);
                std::printf("model has invalid %c bounding box, auto fixing! %s\n", "XYZ"[a], read.path.c_str());
            }
        // The stored centre has to be read and checked, but the midpoint of the possibly corrected
        // box replaces it.
        model->centre = {(model->boxMin.x + model->boxMax.x) * 0.5f, (model->boxMin.y + model->boxMax.y) * 0.5f,
                         (model->boxMin.z + model->boxMax.z) * 0.5f};
    }
    model->flags2 &= uint8_t(~0x02);
    // Marks a model whose radius is more than three times one of its box sides. A radius of 10
    // with a box of 20 by 20 by 2 is marked, as 10 > 6. The mark is worked out afresh here rather
    // than taken from the file's flags.
    if (version >= QV_MDL_VERSION &&
        (model->radius > 3.0f * (model->boxMax.x - model->boxMin.x) ||
         model->radius > 3.0f * (model->boxMax.y - model->boxMin.y) ||
         model->radius > 3.0f * (model->boxMax.z - model->boxMin.z)))
        model->flags2 |= 0x02;
    if (!ReadMaterials(read, table)) return Abandon(model, table);
    const std::vector<QV::Material*> byIndex = table; // the faces' view; the groups take the references
    uint32_t triangleCount = 0;
    if (hasRenderData) {
        auto* prep = new qvModelData();
        // The data is linked to the model before anything is read into it, as ReadSkin and the
        // format functions reach it from either side.
        prep->model = model;
        prep->memoryBytes = int32_t(sizeof(qvModelData));
        model->prep = prep;
        // The drawn version has its own body; all the others that come here store triangle and
        // vertex records.
        if (version == QV_MDL_DRAWN_VERSION) {
            if (!ReadDrawn(in, model, *prep, table, version)) return Abandon(model, table, &read);
        } else if (!ReadRecords(read, model, *prep, table)) {
            return Abandon(model, table, &read);
        }
        if (version >= 0x509 && (read.flags & QV_MDL_HAS_SKIN) && !ReadSkin(in, model)) {
            Refuse("skin");
            return Abandon(model, table, &read);
        }
        // After the skin, so that the buffers are made from complete data.
        qv_Model_RecreateBuffers(model);
        triangleCount = uint32_t(prep->triangleCount());
    }
    if (read.readGeometry) {
        const qvMdlGeometryCounts counts{faceCount, vertexCount, hasRenderData != 0, triangleCount,
                                         model->prep ? uint32_t(model->prep->vertexCount) : 0};
        if (!qv_Mdl_ReadGeometry(read, model, byIndex, counts)) {
            // Damage found in the geometry ends like any other damage; another error keeps its own
            // number, which Abandon would overwrite.
            if (qv_GetLastError() == QV_ERR_INVALID_PARAM) return Abandon(model, table);
            for (QV::Material* m : table) qv_Material_ReleaseHook(m);
            model->Release();
            return nullptr; // an abort of the reader: the substitute follows, its error stands
        }
        // A file that has geometry only gets its drawable data compiled from it here.
        if (!hasRenderData && model->geometry) qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    }
    if (version >= 0x509) qv_Model_FreeGeometry(model);
    // Entries that went to groups are null by now. Where no compiled data was read, the table
    // still holds its references and gives them back here.
    for (QV::Material* m : table) qv_Material_ReleaseHook(m);
    return model;
}

// Chooses the reader for the version and does what all of them have in common afterwards. When a
// reader gives no model, the caller gets a substitute, with the error number still telling that
// something went wrong.
QV::Model* ReadVersion(qvMdlRead& read, uint32_t pathKey)
{
    const uint16_t v = read.version;
    const bool known = v == 0x402 || v == 0x403 || (v >= 0x500 && v <= 0x509) || (v >= 0x600 && v <= 0x603);
    QV::Model* model = nullptr;
    if (!known) {
        qv_SetLastError(59);
    } else if (v == 0x402 || v == 0x403) {
        model = qv_Mdl_ReadFlat(read);
    } else if (v <= 0x502) {
        model = qv_Mdl_ReadBoundsOnly(read);
    } else {
        // Versions that kept geometry read it; 0x509 files are walked through for their face
        // materials only.
        read.readGeometry = v <= 0x509 && (read.flags & QV_MDL_HAS_GEOMETRY);
        model = ReadBody(read);
    }
    if (model && v < 0x509) qv_Mdl_PostSteps(model, v);
    // Returned before the path key is set, so the substitute does not carry the key of the file
    // that failed.
    if (!model) return qv_Model_CreateSubstitute();
    model->pathKey = pathKey;
    // Versions up to 0x506 have no hash in the header and get a stamp of 0.
    model->fileStamp = v > 0x506 ? read.positionHash : 0;
    // The geometry brought weights but the file had no compiled skin, so it is made from them.
    if (model->geometry && model->geometry->skinSource && model->prep && !model->prep->skin)
        qv_Model_UpdateVertexBuffers(model, 0x800);
    return model;
}

// Reads the header in either of its two forms. A file that is not a model, or has an empty body,
// gives null, while one cut inside its header gives the substitute.
QV::Model* ReadImage(qvMdlRead& read, size_t size, uint32_t pathKey)
{
    qvSceneStream& in = read.in;
    // Set before the body is read, because the materials loaded there are looked up beside the
    // model.
    qv_FileSystem_SetCurrentModelFolder(read.folder);
    const uint16_t identifier = in.ReadU16();
    read.version = in.ReadU16();
    if (identifier == QV_MDL_WRAPPER) {
        // The sub-version word ends the header; the body follows it, with no flags.
        if (read.version > 0x506) read.positionHash = in.ReadU32();
        in.Skip(2);
        const uint16_t sub = in.ReadU16();
        if (in.failed || sub != 1) {
            qv_SetLastError(53);
            return nullptr;
        }
        read.flags = 0;
        return ReadVersion(read, pathKey);
    }
    if (in.failed || identifier != QV_MDL_IDENTIFIER) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    if (read.version > 0x506) read.positionHash = in.ReadU32();
    read.flags = in.ReadU32();
    // Up to 0x508 the word is used as a plain yes or no: any value but 0 means that geometry is
    // present, and no other flag is taken from it.
    if (read.version <= 0x508 && read.flags) read.flags = QV_MDL_HAS_GEOMETRY;
    uint32_t bodySize = in.ReadU32();
    // With geometry the stored size is replaced by the image size less 12, held at 0 for a shorter
    // image and capped at 32 bits: 5012 bytes give 5000. The result serves only the test for an
    // empty body below.
    if (read.flags & QV_MDL_HAS_GEOMETRY) bodySize = uint32_t(std::min<size_t>(size - std::min<size_t>(size, 12), UINT32_MAX));
    if (in.failed) { // a model file cut inside its header
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return qv_Model_CreateSubstitute();
    }
    if (bodySize == 0) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    if (read.version == 0x402 || read.version == 0x403) in.Skip(4);
    return ReadVersion(read, pathKey);
}

} // namespace

namespace {

void WriteRun(qvSceneWriter& out, const qvIndexRun& run, bool strip)
{
    out.WriteU32(uint32_t(run.firstVertex));
    out.WriteU32(uint32_t(run.vertexCount));
    out.WriteU32(uint32_t(run.count));
    for (size_t k = 0; k < size_t(run.count); ++k) {
        const uint16_t i = k < run.indices.size() ? run.indices[k] : 0;
        uint32_t word = i;
        // From the third index on, each index of a strip closes a triangle with the two before it.
        // If two of the three are equal the triangle has no area and its word is marked in bit 31:
        // the strip 4, 5, 5 ends in 0x80000005.
        if (strip && k >= 2) {
            const uint16_t a = run.indices[k - 2], b = run.indices[k - 1];
            if (a == b || b == i || a == i) word |= 0x80000000u;
        }
        out.WriteU32(word);
    }
}

// Writes the vertex records in the plain or the packed layout that ReadVertices understands.
void WriteVertices(qvSceneWriter& out, QV::Model* model, bool compact)
{
    const qvModelData& prep = *model->prep;
    const int n = prep.vertexCount;
    out.WriteU32(uint32_t(n));
    std::vector<qvModelVertexWords> words(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        qv_Model_GetVertex(model, i, words[size_t(i)]);
        // A model without a colour stream stores 0, whatever the lookup put in the record.
        if (prep.colours[0].empty()) words[size_t(i)].colour = 0;
    }
    if (!compact) {
        for (const qvModelVertexWords& w : words) {
            WriteV3(out, w.position);
            WriteV3(out, w.normal);
            for (float f : w.uv) out.WriteFloat(f);
            out.WriteU32(uint32_t(w.colour));
        }
        return;
    }
    qvV3 lo{}, hi{};
    float texLo = 0, texHi = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const qvModelVertexWords& w = words[i];
        const float p[3] = {w.position.x, w.position.y, w.position.z};
        float* l[3] = {&lo.x, &lo.y, &lo.z};
        float* h[3] = {&hi.x, &hi.y, &hi.z};
        // The first vertex starts the range and the others widen it. Starting from zero would
        // stretch the range of a model that lies away from the origin and waste steps of the
        // 16-bit values.
        for (int a = 0; a < 3; ++a) {
            *l[a] = i ? std::min(*l[a], p[a]) : p[a];
            *h[a] = i ? std::max(*h[a], p[a]) : p[a];
        }
        for (int k = 0; k < 4; ++k) {
            // Started by the very first texture value, then widened by all four values of each
            // vertex, as they share one range.
            texLo = (i || k) ? std::min(texLo, w.uv[k]) : w.uv[k];
            texHi = (i || k) ? std::max(texHi, w.uv[k]) : w.uv[k];
        }
    }
    // The ranges go ahead of the vertices, since the reader needs them to decode the first one.
    WriteV3(out, lo);
    WriteV3(out, hi);
    out.WriteFloat(texLo);
    out.WriteFloat(texHi);
    for (const qvModelVertexWords& w : words) {
        out.WriteU16(Encode(w.position.x, lo.x, hi.x));
        out.WriteU16(Encode(w.position.y, lo.y, hi.y));
        out.WriteU16(Encode(w.position.z, lo.z, hi.z));
        const float d[3] = {w.normal.x, w.normal.y, w.normal.z};
        uint8_t packed[3];
        qv_PackDirection(d, packed);
        out.WriteBytes(packed, 3);
        for (float f : w.uv) out.WriteU16(Encode(f, texLo, texHi));
        out.WriteU32(uint32_t(w.colour));
    }
}

// Writes the skin in the order and with the filler bytes that ReadSkin expects. Arrays shorter
// than the bone or vertex count are made up with zeros, as the reader counts on a full set.
void WriteSkin(qvSceneWriter& out, const qvModelData& prep)
{
    const qvModelSkin& skin = *prep.skin;
    out.WriteU16(uint16_t(skin.boneCount));
    out.WriteU16(uint16_t(skin.maxInfluences));
    out.WriteU16(uint16_t(skin.rootBone));
    for (int b = 0; b < skin.boneCount; ++b) {
        // The registered name is preferred because the record keeps no more than 32 characters. A
        // name that fills those has no terminator there, hence the bounded length.
        const char* name = qv_NameSet_RowName(skin.boneNameSet, b);
        std::string text = name ? name : std::string(skin.BoneName(b), strnlen(skin.BoneName(b), 32));
        // One more than the length, to include the terminator by which the reader finds the end.
        out.WriteBytes(text.c_str(), text.size() + 1);
    }
    for (int b = 0; b < skin.boneCount; ++b) {
        const size_t i = size_t(b);
        WriteV3(out, 2 * i < skin.boneBox.size() ? skin.boneBox[2 * i] : qvV3{});
        WriteV3(out, 2 * i + 1 < skin.boneBox.size() ? skin.boneBox[2 * i + 1] : qvV3{});
        WriteV3(out, i < skin.boneOffset.size() ? skin.boneOffset[i] : qvV3{});
        // The fourth link byte is left out; the reader sets it itself.
        out.WriteBytes(skin.BoneRecord(b), 3);
    }
    for (int b = 0; b < skin.boneCount; ++b) {
        for (int k = 0; k < 7; ++k) out.WriteFloat(skin.bindPose[size_t(8 * b + k)]);
        out.WriteU32(0);
    }
    for (int v = 0; v < prep.vertexCount; ++v) {
        const qvSkinInfluenceRun run =
            size_t(v) < skin.vertexInfluences.size() ? skin.vertexInfluences[size_t(v)] : qvSkinInfluenceRun{};
        out.WriteU16(uint16_t(run.count));
        out.WriteU16(0);
        out.WriteU32(uint32_t(run.first));
    }
    out.WriteU32(uint32_t(skin.influenceBone.size()));
    for (int16_t b : skin.influenceBone) out.WriteU16(uint16_t(b));
    for (size_t k = 0; k < skin.influenceBone.size(); ++k)
        out.WriteFloat(k < skin.influenceWeight.size() ? skin.influenceWeight[k] : 0.0f);
}

// Writes the editable geometry: vertices, faces, the links to the compiled data if that is written
// too, and the bone source. The positions map turns a face's material into its group number.
void WriteGeometry(qvSceneWriter& out, const QV::Model* model, bool renderData,
                   const std::map<const QV::Material*, uint32_t>& positions, uint32_t noMaterial)
{
    const qvModelGeometry& g = *model->geometry;
    // Bit 0x2 describes the model's state in memory, on which qv_Model_WriteMDL acts after
    // writing, and is kept out of the file.
    out.WriteU32(g.geometryFlags & ~0x2u);
    for (int v = 0; v < g.vertexCount; ++v) {
        WriteV3(out, g.vertices[v].position);
        out.WriteU32(uint32_t(int32_t(g.vertices[v].renderVertexCount)));
    }
    for (int f = 0; f < g.faceCount; ++f) {
        const qvModelFace& face = g.faces[f];
        out.WriteFloat(face.planeD);
        WriteV3(out, face.normal);
        for (const qvV3& n : face.cornerNormal) WriteV3(out, n);
        // A face without a material, or with one that no group uses, is given the number of the
        // group that has none, or 0 if there is no such group.
        const auto found = face.material ? positions.find(face.material) : positions.end();
        out.WriteU32(found != positions.end() ? found->second : noMaterial);
        out.WriteU32(face.smoothing);
        for (int32_t c : face.corner) out.WriteU32(uint32_t(c) & 0xFFFF);
        for (uint32_t c : face.colour) out.WriteU32(c);
        for (const auto& corner : face.uv)
            for (float f4 : corner) out.WriteFloat(f4);
        // Three face flags are gathered into the low bits of one byte: 0x20, 0x40 and 0x80 become
        // 1, 2 and 4, so 0xA0 is stored as 5.
        const uint8_t bits = uint8_t((face.faceFlags & 0x20 ? 1 : 0) | (face.faceFlags & 0x40 ? 2 : 0) |
                                     (face.faceFlags & 0x80 ? 4 : 0));
        out.WriteBytes(&bits, 1);
        out.WriteU32(face.userValue);
    }
    if (renderData) {
        const qvModelData& prep = *model->prep;
        // One face number for each compiled triangle; those the order table does not reach are
        // written as face 0.
        for (int t = 0; t < prep.triangleCount(); ++t)
            out.WriteU32(uint32_t(g.faceOfTriangle && t < g.faceOrderCount ? g.faceOfTriangle[t] : 0));
        if (!g.renderVertexList) {
            // A count of 0 tells that there is no vertex list, so the field is present either way.
            out.WriteU32(0);
        } else {
            out.WriteU32(uint32_t(prep.vertexCount));
            for (int v = 0; v < prep.vertexCount; ++v) out.WriteU32(uint32_t(g.renderVertexList[v]));
        }
    }
    if ((g.geometryFlags & 0x4) && g.skinSource) {
        const qvModelSkinSource& s = *g.skinSource;
        out.WriteU16(uint16_t(s.boneCount));
        for (int b = 0; b < s.boneCount; ++b) {
            const qvModelBone& bone = s.bones[b];
            out.WriteBytes(bone.name, 32);
            out.WriteU16(uint16_t(int16_t(bone.parent)));
            // The matrix is written as twelve floats in a row, starting from its first component.
            const float* m = &bone.matrix.X.x;
            for (int k = 0; k < 12; ++k) out.WriteFloat(m[k]);
        }
        out.WriteU32(uint32_t(s.weightCount));
        for (int v = 0; v < s.weightCount; ++v) {
            const qvModelVertexWeights& w = s.weights[v];
            out.WriteU16(uint16_t(w.count));
            for (int k = 0; k < w.count && k < 20; ++k) {
                out.WriteU16(uint16_t(w.bone[k]));
                out.WriteFloat(w.weight[k]);
                WriteV3(out, w.offset[k]);
            }
        }
    }
}

} // namespace

// Held for a whole load or read, since the model folder set in ReadImage is shared. It is
// recursive so that a thread already inside a load can enter another one. Being local to the
// function, it is created on first use.
std::recursive_mutex& qv_SceneFile_LoadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QV::Model* qv_Model_CreateSubstitute() { return qv_FormMesh_Cube("Box", 1.0f); }

// Returns a copy made under the lock, so the caller's string does not depend on later changes to
// the table.
std::string qv_Model_MaterialLibraryName(const QV::Material* material)
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    const auto found = g_libraryNames.find(material);
    return found == g_libraryNames.end() ? std::string() : found->second;
}

void qv_Model_SetMaterialLibraryName(const QV::Material* material, const std::string& library)
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    // An empty name removes the entry, so that having no entry and having no library mean the
    // same.
    if (library.empty()) g_libraryNames.erase(material);
    else g_libraryNames[material] = library;
}

// Reads a model from bytes already in memory. It does not look for a shared model first, unlike
// qv_Model_Load. Null bytes become a stream of length 0, so the header read fails instead of
// following the pointer.
QV::Model* qv_Model_ReadMDL(const char* path, const uint8_t* bytes, size_t size, uint32_t pathKey)
{
    std::lock_guard<std::recursive_mutex> guard(qv_SceneFile_LoadLock());
    qvMdlRead read;
    read.in = qvSceneStream(bytes, bytes ? size : 0);
    read.path = path ? path : "";
    const size_t slash = read.path.rfind('\\');
    read.folder = slash == std::string::npos ? read.path : read.path.substr(0, slash);
    return ReadImage(read, size, pathKey);
}

// Returns a model with a reference for the caller, either one already loaded from the same path or
// a new one read from disk. Null means that the name was not found, the file could not be read or
// it was not a model.
QV::Model* qv_Model_Load(const char* name)
{
    if (!name) return nullptr;
    // Covers the search as well as the read, so that two threads asking for the same model do not
    // both load it.
    std::lock_guard<std::recursive_mutex> guard(qv_SceneFile_LoadLock());
    std::string resolved;
    if (!qv_FileSystem_ResolvePath(name, "#MODEL", qvExtensionList{"MDL"}, resolved)) return nullptr;
    std::string stem = resolved;
    // The separators are in the set so that a dot in a folder name is not taken for the extension:
    // "a.b\box" stays whole, while "a\box.MDL" becomes "a\box".
    const size_t dot = stem.find_last_of(".\\/>");
    if (dot != std::string::npos && stem[dot] == '.') stem.resize(dot);
    const uint32_t key = qv_HashFileName(stem);
    const std::string fileName = FileNamePart(stem);
    // Found by name and by the hash of the whole stem, so equal names in different folders stay
    // apart. A model marked as not shared is read anew.
    if (QV::Model* found = qv_Model_Find(fileName.c_str(), key); found && !(found->flags & QV_MODEL_NEVER_SHARED)) {
        found->AddRef();
        return found;
    }
    std::vector<uint8_t> image;
    std::string why;
    if (!qv_File_ReadAll(resolved, image, QV_FILE_LOAD_MAX, why)) {
        // An error already set by the file layer says more than "not found" and is left alone.
        if (qv_GetLastError() == 0) qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    // The folder variable names a data folder, so materials beside the model resolve through the
    // file layer: the name's own folder, under the model alias unless it names one.
    std::string folder(name);
    // A leading variable in brackets is replaced by its value, and the rest of the name is kept
    // behind it. If it has no closing bracket or is not defined, the name stays as it was.
    if (folder[0] == '[') {
        const size_t close = folder.find(']');
        std::string value;
        if (close != std::string::npos && qv_FileSystem_GetVariable(folder.substr(0, close + 1), value))
            folder = value + folder.substr(close + 1);
    }
    const size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    // "props\crate" gives "#MODEL:props", and a bare "crate" gives "#MODEL:"; a folder that
    // already starts with an alias is used as it is.
    if (folder.empty() || (folder[0] != '#')) folder = "#MODEL:" + folder;
    qvMdlRead read;
    read.in = qvSceneStream(image.data(), image.size());
    // The stem rather than the resolved path, so that the model's own name has no extension.
    read.path = stem;
    read.folder = folder;
    QV::Model* model = ReadImage(read, image.size(), key);
    qv_FileSystem_FindEntry("CURRENT_MDL_FOLDER");
    return model;
}

// Appends the whole file to the writer: header, bounds, materials, compiled data, then geometry.
// The model is not quite untouched: strips may be built, its file stamp is renewed and its groups
// may be unstripped at the end.
int qv_Model_WriteMDL(qvSceneWriter& out, QV::Model* model, bool writeGeometry, bool writeRenderData, qvMdlLayout layout)
{
    if (!model || !model->prep) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvModelData& prep = *model->prep;
    // The index runs are part of the compiled data, so they have to exist before anything is
    // written.
    if (writeRenderData && !qv_Model_HasStrips(model)) qv_Model_BuildStrips(model);
    if (!model->geometry) writeGeometry = false;
    const bool skin = writeRenderData && (model->flags & QV_MODEL_SKIN_SOURCE) && prep.skin;
    const bool drawn = layout == qvMdlLayout::AsDrawn;
    // Packing belongs to the record layout; the drawn layout stores its streams in full.
    const bool compact = !drawn && (model->flags2 & 0x01);
    out.WriteU16(QV_MDL_IDENTIFIER);
    out.WriteU16(drawn ? QV_MDL_DRAWN_VERSION : QV_MDL_VERSION);
    model->fileStamp = qv_Model_Checksum(model, false, true);
    out.WriteU32(model->fileStamp);
    out.WriteU32((writeGeometry ? QV_MDL_HAS_GEOMETRY : 0) | (model->flags & 0x1Eu) | (skin ? QV_MDL_HAS_SKIN : 0) |
                 (compact ? QV_MDL_COMPACT : 0) | (model->flags2 & 0x02 ? QV_MDL_WIDE_RADIUS : 0));
    const size_t sizeAt = out.bytes.size();
    // The size of the body is not known yet. This word holds its place and is filled in at the end
    // with the bytes counted from just after it.
    out.WriteU32(0);
    const uint32_t counted = out.byteCount;
    out.WriteU32(model->geometry ? uint32_t(model->geometry->faceCount) & 0xFFFF : 0);
    out.WriteU32(model->geometry ? uint32_t(model->geometry->vertexCount) & 0xFFFF : 0);
    out.WriteU32(writeRenderData ? 1 : 0);
    if (writeRenderData) {
        out.WriteFloat(model->radius);
        WriteV3(out, model->boxMin);
        WriteV3(out, model->boxMax);
        WriteV3(out, model->centre);
    }
    out.WriteU16(uint16_t(prep.groupCount()));
    std::map<const QV::Material*, uint32_t> positions;
    uint32_t noMaterial = 0;
    for (int i = 0; i < prep.groupCount(); ++i) {
        const QV::Material* m = prep.material_groups[size_t(i)].material;
        if (m) {
            out.WriteName(m->hasName && !m->name.empty() ? m->name.c_str() : "Default");
            out.WriteName(qv_Model_MaterialLibraryName(m).c_str());
            // Remembers the group number for WriteGeometry. A material used by two groups keeps
            // the number of the later one.
            positions[m] = uint32_t(i);
        } else {
            out.WriteName("Default");
            // A zero length for the library name, the only one ReadMaterials accepts after
            // "Default".
            out.WriteU32(0);
            noMaterial = uint32_t(i);
        }
    }
    if (writeRenderData && drawn) {
        WriteDrawn(out, prep);
        if (skin) WriteSkin(out, prep);
    } else if (writeRenderData) {
        out.WriteU32(uint32_t(prep.triangleCount()));
        if (compact) {
            // The counterpart of the running sum in ReadTriangles: it starts from 0 and goes on
            // across triangles. The indices 0, 1, 2, 2, 1, 3 are written as 0, 1, 1, 0, -1, 2.
            int32_t previous = 0;
            for (const qvModelTriangle& t : prep.triangles)
                for (int32_t v : t.v) {
                    out.WriteU32(uint32_t(v - previous));
                    previous = v;
                }
            // A loop of its own, since the packed layout puts the groups and flags after the
            // indices of all triangles.
            for (const qvModelTriangle& t : prep.triangles) {
                out.WriteU16(uint16_t(t.group));
                out.WriteU16(t.faceFlags);
            }
        } else {
            for (const qvModelTriangle& t : prep.triangles) {
                out.WriteU16(uint16_t(t.group));
                out.WriteU16(t.faceFlags);
                for (int32_t v : t.v) out.WriteU32(uint32_t(v));
            }
        }
        WriteVertices(out, model, compact);
        // The group count is written a second time, ahead of the groups; ReadGroups compares it
        // with the number of materials.
        out.WriteU16(uint16_t(prep.groupCount()));
        for (const qvModelGroup& g : prep.material_groups) {
            WriteGroupBounds(out, g);
            WriteRun(out, g.tri_strip, true);
            WriteRun(out, g.tri_list, false);
        }
        if (skin) WriteSkin(out, prep);
    }
    if (writeGeometry) WriteGeometry(out, model, writeRenderData, positions, noMaterial);
    out.PutU32At(sizeAt, out.byteCount - counted);
    if (model->geometry && (model->geometry->geometryFlags & 0x2)) qv_Model_UnstripGroups(model);
    return 0;
}

// Builds the complete file in memory first, so a model that cannot be written leaves the file on
// disk as it was. The path comes without an extension, which is added here.
int qv_Model_SaveMDL(const char* path, QV::Model* model, bool writeGeometry, bool writeRenderData, qvMdlLayout layout)
{
    if (!path) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvSceneWriter out;
    if (const int r = qv_Model_WriteMDL(out, model, writeGeometry, writeRenderData, layout)) return r;
    if (qv_File_WriteAtomic(std::string(path) + ".MDL", out.bytes.data(), out.bytes.size()) != 0)
        return qv_Fail(QV_ERR_NOT_FOUND);
    return 0;
}

namespace {
std::mutex g_outputLock;
std::string g_outputFolder; // guarded by g_outputLock
} // namespace

void qv_Model_SetOutputFolder(const char* folder)
{
    std::lock_guard<std::mutex> guard(g_outputLock);
    g_outputFolder = folder ? folder : "";
    // The folder is cut to 511 characters without an error.
    if (g_outputFolder.size() > 511) g_outputFolder.resize(511);
}

// Saves the model of a lump under the object's name in the output folder. Objects other than plain
// and skinned models are refused.
int qv_Lump_SaveModel(QV::Lump* lump, uint32_t options)
{
    QV::LumpObject* object = lump ? lump->object : nullptr;
    if (!object || (!dynamic_cast<QV::Model*>(object) && !dynamic_cast<QV::SkinnedModel*>(object)))
        return qv_Fail(QV_ERR_INVALID_PARAM);
    QV::Model* model = object->GetModel();
    if (!model) return qv_Fail(QV_ERR_INVALID_PARAM);
    // The lump's own material, used for faces that have none, unless flag 0x400 rules it out or
    // the lump's colour is not a material.
    QV::Material* own = (lump->flags & 0x400) ? nullptr : dynamic_cast<QV::Material*>(lump->colour);
    std::vector<int> borrowed;
    if (own && model->geometry)
        for (int f = 0; f < model->geometry->faceCount; ++f)
            if (!model->geometry->faces[f].material) {
                // Lent for the length of the save and without a reference. The face numbers are
                // noted so that just these faces are set back afterwards.
                model->geometry->faces[f].material = own;
                borrowed.push_back(f);
            }
    std::string path;
    {
        // The folder is copied in a short block of its own, so the lock is not held while the file
        // is written.
        std::lock_guard<std::mutex> guard(g_outputLock);
        path = g_outputFolder;
    }
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += object->Name();
    // The low 16 bits of options ask for geometry and anything above them for compiled data: 0x1
    // saves geometry alone, 0x10000 compiled data alone and 0x10001 both.
    const int result = qv_Model_SaveMDL(path.c_str(), model, (options & 0xFFFF) != 0, options > 0xFFFF);
    // Done before the result is returned, so the faces are set back after a failed save as well.
    for (int f : borrowed) model->geometry->faces[f].material = nullptr;
    return result;
}
