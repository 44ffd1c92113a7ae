/*
 * Reads a menu animation image into a LubeAnimationData record and answers lookups on it. Load
 * finds and reads the file, and Parse walks it once through a bounds-checked Cursor: strings,
 * named parts, curves, then sections, which CompileInstruction turns into words in one shared
 * array. Sections are kept as offsets into that array, and curves are evaluated on request. Parse
 * clears the record first, so pointers obtained from it earlier do not survive a reload.
 */
#include "menu/motion/AnimationData.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/system/Log.h"

#include <cstring>

namespace QV {

namespace {

// The largest animation data file the loader reads: far beyond any authored one.
constexpr size_t kMaxFileSize = size_t{64} << 20;

// Reads forward through a borrowed buffer, which must outlive it. The position never passes size,
// so Left cannot wrap below zero. A single read that fails consumes nothing.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    size_t Left() const { return size - position; }
    bool U8(uint8_t& out)
    {
        if (Left() < 1) return false;
        out = data[position++];
        return true;
    }
    bool U32(uint32_t& out)
    {
        if (Left() < 4) return false;
        // Built byte by byte, so neither the machine's byte order nor the alignment of data
        // matters: 01 02 00 00 gives 513.
        out = uint32_t(data[position]) | uint32_t(data[position + 1]) << 8 | uint32_t(data[position + 2]) << 16 |
              uint32_t(data[position + 3]) << 24;
        position += 4;
        return true;
    }
    bool F32(float& out)
    {
        uint32_t bits = 0;
        if (!U32(bits)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool Bytes(size_t count, std::string& out)
    {
        if (Left() < count) return false;
        out.assign(reinterpret_cast<const char*>(data + position), count);
        position += count;
        return true;
    }
};

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A stored text without the terminating zero the file counts in its length.
std::string Terminated(const std::string& bytes)
{
    // Cuts at the first zero, so bytes after an embedded zero are dropped too.
    const size_t zero = bytes.find('\0');
    return zero == std::string::npos ? bytes : bytes.substr(0, zero);
}

// These codes close a section in Parse. The closing instruction is itself compiled, so a reader of
// the words meets it as the stop mark.
bool IsEndCode(uint8_t code)
{
    return code == LUBE_ANIM_CONTENT_END || code == LUBE_ANIM_TIMELINE_END || code == LUBE_ANIM_TIMELINE_HALT;
}

// One instruction into words; false when the image ends inside it.
bool CompileInstruction(Cursor& in, std::vector<uint32_t>& words, uint16_t fileId, uint8_t& code)
{
    uint8_t flags = 0, part = 0;
    if (!in.U8(code) || !in.U8(flags) || !in.U8(part)) return false;
    // Bits 5 and 6 belong to the compiled form.
    uint32_t outFlags = flags & (LUBE_ANIM_FLAG_COUNT_MASK | LUBE_ANIM_FLAG_TRANSITION_KIND);
    const unsigned count = flags & LUBE_ANIM_FLAG_COUNT_MASK;
    uint32_t immediate = 0;
    // The header's flags and immediate depend on the first argument, so its place is reserved now
    // and filled below. An index stays valid even if the vector reallocates.
    const size_t header = words.size();
    words.push_back(0);
    unsigned first = 0;
    if (count == 1) {
        const size_t mark = in.position;
        uint8_t tag = 0;
        if (!in.U8(tag)) return false;
        if (tag != 0) {
            outFlags |= LUBE_ANIM_FLAG_IMMEDIATE_REFERENCE | LUBE_ANIM_FLAG_IMMEDIATE;
            // The header byte keeps the low seven bits of the tag, with the reference flag telling
            // it from a number: tag 0x85 becomes immediate 5. Tags stored as argument words
            // further down keep all eight bits.
            immediate = tag & 0x7F;
            first = 1;
        } else {
            float value = 0.0f;
            if (!in.F32(value)) return false;
            // Only whole numbers from 0 to 255 fit the header's top byte: 12 does, 0.5 and 300 do
            // not. The range test comes first because converting an out-of-range float to an
            // integer is undefined.
            if (value >= 0.0f && value <= 255.0f && value == float(uint32_t(value))) {
                outFlags |= LUBE_ANIM_FLAG_IMMEDIATE;
                immediate = uint32_t(value);
                first = 1;
            } else {
                in.position = mark; // read again below as an argument word pair
            }
        }
    }
    // Code 5, part 2 and one argument of 12 give flags 0x41 and the single word 0x0C410205.
    words[header] = uint32_t(code) | uint32_t(part) << 8 | outFlags << 16 | immediate << 24;
    if (outFlags & LUBE_ANIM_FLAG_IMMEDIATE) return true;
    for (unsigned i = first; i < count; ++i) {
        uint8_t tag = 0;
        if (!in.U8(tag)) return false;
        if (tag != 0) {
            words.push_back(tag);
            continue;
        }
        float value = 0.0f;
        if (!in.F32(value)) return false;
        // Only the last argument can be the kind, and the upper bound keeps the conversion to
        // uint32_t defined. With file id 3, kind 70 becomes 3 * 65536 + 70 = 196678.
        if ((flags & LUBE_ANIM_FLAG_TRANSITION_KIND) && i + 1 == count && value >= 64.0f && value < 4294967296.0f) {
            // A custom kind carries its file's id in the high half.
            const uint32_t kind = uint32_t(value);
            value = float((uint32_t(fileId) << 16) + kind);
        }
        words.push_back(0);
        words.push_back(FloatBits(value));
    }
    return true;
}

// Returns false so that a caller can record the reason and leave in one statement; why may be
// null.
bool Fail(std::string* why, const char* reason)
{
    if (why) *why = reason;
    return false;
}

} // namespace

float Bezier::Evaluate(float x) const
{
    const size_t n = m_points.size();
    if (n == 0) return 0.0f;
    size_t segment = 0;
    // Stops at the last key that lies before x. With keys at x 0, 0.5 and 1 (points 0, 3 and 6),
    // 0.7 selects segment 3, while 1.2 runs on to 6, where no whole segment is left.
    for (size_t key = 0; key < n && x > m_points[key].x; key += 3) segment = key;
    if (segment + 3 >= n) {
        // Beyond the last key: the last whole segment's end (a key at 3 or later here); a curve
        // without a whole segment gives its last point.
        return n < 4 ? m_points[n - 1].y : m_points[segment].y;
    }
    const LubeCurvePoint& p0 = m_points[segment];
    const LubeCurvePoint& p1 = m_points[segment + 1];
    const LubeCurvePoint& p2 = m_points[segment + 2];
    const LubeCurvePoint& p3 = m_points[segment + 3];
    const float span = p3.x - p0.x;
    // Keys that share one x would divide by zero below.
    if (!(span != 0.0f)) return p3.y;
    if (x > p3.x) return p3.y;
    // The control points' x values play no part; only their y values shape the curve. For y values
    // 0, 0, 1, 1, u 0.25 gives 0.15625 and u 0.5 gives 0.5.
    const float u = (x - p0.x) / span;
    const float v = 1.0f - u;
    return v * v * v * p0.y + 3.0f * u * v * v * p1.y + 3.0f * u * u * v * p2.y + u * u * u * p3.y;
}

// The texture folder is deliberately absent from this list: it is a setting, not file content, and
// stays in force through a Parse. The reference count does go back to 0, so references have to be
// counted after loading.
void LubeAnimationData::Clear()
{
    m_name.clear();
    m_strings.clear();
    m_stringPresent.clear();
    m_partNames.clear();
    m_imagePaths.clear();
    m_curves.clear();
    m_words.clear();
    m_sections.clear();
    m_namedParts.clear();
    m_fileId = 0;
    referenceCount = 0;
}

const char* LubeAnimationData::GetString(size_t index)
{
    // An entry can be present and still have no text, when its stored bytes begin with a zero;
    // that gives null as well.
    if (index >= m_strings.size() || !m_stringPresent[index] || m_strings[index].empty()) return nullptr;
    const std::string& entry = m_strings[index];
    if (entry.size() < 2 || entry[0] != 'i' || entry[1] != ':') return entry.c_str();
    auto cached = m_imagePaths.find(index);
    if (cached == m_imagePaths.end()) {
        // With the default folder, "i:logo" gives "animationTextures\logo". The folder in force at
        // the first request stays in the cached path until Clear. Map entries do not move, so
        // returned pointers outlast later insertions.
        std::string path = m_textureFolder.empty() ? entry.substr(2) : m_textureFolder + "\\" + entry.substr(2);
        cached = m_imagePaths.emplace(index, std::move(path)).first;
    }
    return cached->second.c_str();
}

int LubeAnimationData::FindPartId(const std::string& name) const
{
    auto found = m_namedParts.find(name);
    return found == m_namedParts.end() ? -1 : found->second;
}

// The pointer leads into the shared word array and is good until the record is cleared or parsed
// again. No length comes with it: the section runs to its end code.
const uint32_t* LubeAnimationData::FindSection(uint32_t section) const
{
    auto found = m_sections.find(section);
    if (found == m_sections.end() || found->second >= m_words.size()) return nullptr;
    return m_words.data() + found->second;
}

const ILubeTransition* LubeAnimationData::FindCurve(uint16_t id) const
{
    auto found = m_curves.find(id);
    return found == m_curves.end() ? nullptr : found->second.get();
}

std::vector<std::string> LubeAnimationData::DumpLines() const
{
    std::vector<std::string> lines{"file : " + m_name};
    if (!m_strings.empty()) {
        lines.emplace_back("strings : ");
        // Strings are numbered from 128, so index 5 is printed as 133.
        for (size_t i = 0; i < m_strings.size(); ++i)
            lines.push_back(std::to_string(int32_t(i + 0x80)) + "\t" + (m_stringPresent[i] ? m_strings[i] : ""));
    }
    if (!m_partNames.empty()) {
        lines.emplace_back("named parts : ");
        for (size_t i = 0; i < m_partNames.size(); ++i) lines.push_back(std::to_string(i) + "\t" + m_partNames[i]);
    }
    return lines;
}

// The blocks are taken in a fixed order, and the two optional ones are recognised by peeking at a
// marker byte, which stays unread when it does not match. Every table or instruction that is cut
// short clears the record, so no partial content remains.
bool AnimationDataLoader::Parse(LubeAnimationData& record, const uint8_t* image, size_t size, uint16_t fileId,
                                const std::string& name, std::string* why)
{
    record.Clear();
    record.m_fileId = fileId;
    if (!image) return Fail(why, "no data");
    Cursor in{image, size};
    uint32_t version = 0, unused = 0;
    if (!in.U32(version) || !in.U32(unused)) return Fail(why, "the header is cut short");
    // A low version is only logged; parsing goes on.
    if (version < 1) qv_ScriptLog_Printf("The versionNumber of %s is below that which is supported.", name.c_str());

    bool ok = true;
    uint8_t count = 0;
    ok = in.U8(count);
    for (unsigned i = 0; ok && i < count; ++i) {
        uint8_t length = 0;
        std::string bytes;
        ok = in.U8(length) && in.Bytes(length, bytes);
        // An entry of length 0 still takes a place in both vectors, so later strings keep their
        // index.
        record.m_strings.push_back(Terminated(bytes));
        record.m_stringPresent.push_back(length > 0);
    }
    if (!ok) {
        record.Clear();
        return Fail(why, "the string table is cut short");
    }
    if (in.Left() > 0 && in.data[in.position] == LUBE_ANIM_NAMED_PARTS_MARKER) {
        ++in.position;
        ok = in.U8(count);
        for (unsigned i = 0; ok && i < count; ++i) {
            uint8_t length = 0, id = 0;
            std::string bytes;
            ok = in.U8(length) && in.Bytes(length, bytes) && in.U8(id);
            if (!ok) break;
            record.m_partNames.push_back(Terminated(bytes));
            // For a repeated name the first id stays, although m_partNames lists both entries.
            record.m_namedParts.emplace(record.m_partNames.back(), id);
        }
        if (!ok) {
            record.Clear();
            return Fail(why, "the named parts are cut short");
        }
    }
    if (in.Left() > 0 && in.data[in.position] == LUBE_ANIM_CURVES_MARKER) {
        ++in.position;
        ok = in.U8(count);
        for (unsigned i = 0; ok && i < count; ++i) {
            uint8_t id = 0, points = 0;
            ok = in.U8(id) && in.U8(points);
            std::vector<LubeCurvePoint> curve;
            for (unsigned p = 0; ok && p < points; ++p) {
                LubeCurvePoint point;
                ok = in.F32(point.x) && in.F32(point.y);
                curve.push_back(point);
            }
            // Of two curves of one id the first stays.
            if (ok && !record.m_curves.count(id)) record.m_curves.emplace(id, std::make_unique<Bezier>(std::move(curve)));
        }
        if (!ok) {
            record.Clear();
            return Fail(why, "the curves are cut short");
        }
    }
    // No instruction gives more than one word for each of its bytes.
    record.m_words.reserve(in.Left());
    // A section needs its number and at least one more byte, so a single leftover byte is ignored.
    while (in.Left() > 1) {
        uint8_t section = 0;
        in.U8(section);
        // A later section of the same number replaces the earlier one.
        record.m_sections[section] = record.m_words.size();
        uint8_t code = 0;
        do {
            if (in.Left() == 0) {
                // The file ends after a whole instruction but before the section's end: closed here.
                record.m_words.push_back(LUBE_ANIM_CONTENT_END);
                break;
            }
            if (!CompileInstruction(in, record.m_words, fileId, code)) {
                record.Clear();
                return Fail(why, "an instruction is cut short");
            }
        } while (!IsEndCode(code));
    }
    return true;
}

// Tries the animation folder first, then the data folder. Until Parse runs the record is
// untouched, so a missing, unreadable or empty file leaves the earlier content in place, whereas a
// malformed one empties it.
bool AnimationDataLoader::Load(const char* name, LubeAnimationData& record, uint16_t fileId)
{
    if (!name || !*name) return false;
    std::string path;
    if (!qv_FileSystem_ResolvePathDefaultExt("#LUBE_ANIMATION", path, "BIN", name) &&
        !qv_FileSystem_ResolvePath(name, "#DATA", path)) {
        qv_ScriptLog_Printf("animation data %s: not found", name);
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(path, bytes, kMaxFileSize, why)) {
        qv_ScriptLog_Printf("animation data %s: %s", name, why.c_str());
        return false;
    }
    if (bytes.empty()) {
        qv_ScriptLog_Printf("animation data %s: the file is empty", name);
        return false;
    }
    if (!Parse(record, bytes.data(), bytes.size(), fileId, name, &why)) {
        qv_ScriptLog_Printf("animation data %s: %s", name, why.c_str());
        return false;
    }
    // Has to follow Parse, which clears the name.
    record.SetName(name);
    return true;
}

} // namespace QV
