// Menu animation data files: a string table, optional named parts, optional Bezier curves and
// numbered sections of instructions, each a recorded call of a part's script method. The loader
// reads a file into a LubeAnimationData record and compiles its sections into 32-bit words that
// the data player steps through without parsing bytes.
//
// What a caller must know:
// - Files are little-endian and come from outside: every read is checked against the bytes left.
//   A file that ends inside a table or an instruction is refused (false, one log line, the record
//   left empty); a last section without an end code is closed at the end of the file.
// - Compiled instruction: a header word (byte by byte from the lowest: code, part id, flags,
//   immediate), then its argument words unless flags bit 6 (immediate present) is set. Flags:
//   bits 0-4 argument count, bit 5 the immediate is a reference, bit 6 immediate present, bit 7
//   the last argument is a transition kind. A reference argument is one non-zero word (its tag),
//   a number two words: 0, then the float's bits.
// - A transition kind of 64 or more is stored as (file id << 16 | kind), so the timed value
//   transitions find the curve through the file id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {

constexpr uint8_t LUBE_ANIM_NAMED_PARTS_MARKER = 0x01;
constexpr uint8_t LUBE_ANIM_CURVES_MARKER = 0x99;
constexpr uint8_t LUBE_ANIM_CONTENT_END = 100;
constexpr uint8_t LUBE_ANIM_TIMELINE_END = 101;
constexpr uint8_t LUBE_ANIM_TIMELINE_HALT = 102;
constexpr uint32_t LUBE_ANIM_FLAG_COUNT_MASK = 0x1F;
constexpr uint32_t LUBE_ANIM_FLAG_IMMEDIATE_REFERENCE = 0x20;
constexpr uint32_t LUBE_ANIM_FLAG_IMMEDIATE = 0x40;
constexpr uint32_t LUBE_ANIM_FLAG_TRANSITION_KIND = 0x80;
constexpr const char* LUBE_ANIM_DEFAULT_TEXTURE_FOLDER = "animationTextures";

// A transition curve: progress in, value out.
class ILubeTransition {
public:
    virtual ~ILubeTransition() = default;
    virtual float Evaluate(float x) const = 0;
};

struct LubeCurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Key points at 0, 3, 6 ..., the two control points of each segment between them. The curve
// parameter is the linear position of x between the segment's keys. Beyond the last key, on a
// segment whose keys share one x, or on a curve too short for a segment the value is the last
// reachable point's y (a curve of no points gives 0).
class Bezier : public ILubeTransition {
public:
    explicit Bezier(std::vector<LubeCurvePoint> points) : m_points(std::move(points)) {}
    float Evaluate(float x) const override;
    const std::vector<LubeCurvePoint>& Points() const { return m_points; }

private:
    std::vector<LubeCurvePoint> m_points;
};

class LubeAnimationData {
public:
    int32_t referenceCount = 0;

    void Clear();
    void SetName(const std::string& name) { m_name = name; }
    const std::string& Name() const { return m_name; }
    uint16_t FileId() const { return m_fileId; }

    // Null past the table or for an empty entry (no text); an "i:" entry gives its image path under the
    // texture folder (cached on the first request).
    const char* GetString(size_t index);
    size_t StringCount() const { return m_strings.size(); }
    // The entry as stored ("i:" not resolved); null past the table or for an empty entry.
    const std::string* RawString(size_t index) const
    {
        return index < m_strings.size() && m_stringPresent[index] ? &m_strings[index] : nullptr;
    }
    const std::vector<std::string>& PartNames() const { return m_partNames; }
    const std::map<std::string, uint8_t>& NamedParts() const { return m_namedParts; }
    // The part id of a named part, or -1.
    int FindPartId(const std::string& name) const;
    // The first header word of the section, or null.
    const uint32_t* FindSection(uint32_t section) const;
    const ILubeTransition* FindCurve(uint16_t id) const;
    const std::vector<uint32_t>& Words() const { return m_words; }
    size_t CurveCount() const { return m_curves.size(); }
    size_t SectionCount() const { return m_sections.size(); }
    // The folder "i:" entries resolve under (the data manager's); empty: the text alone.
    void SetTextureFolder(const std::string& folder) { m_textureFolder = folder; }
    // The lines the script dump prints.
    std::vector<std::string> DumpLines() const;

private:
    friend class AnimationDataLoader;
    std::string m_name;
    std::vector<std::string> m_strings;
    std::vector<bool> m_stringPresent; // an entry of length 0 is no string
    std::vector<std::string> m_partNames;
    std::map<size_t, std::string> m_imagePaths;
    std::map<uint16_t, std::unique_ptr<ILubeTransition>> m_curves;
    std::vector<uint32_t> m_words;
    std::map<uint32_t, size_t> m_sections;
    uint16_t m_fileId = 0;
    std::map<std::string, uint8_t> m_namedParts;
    std::string m_textureFolder = LUBE_ANIM_DEFAULT_TEXTURE_FOLDER;
};

class AnimationDataLoader {
public:
    // Finds the file under "#LUBE_ANIMATION" (default extension "BIN"), else "#DATA", and parses
    // it. False when it is missing, empty, unreadable or malformed.
    static bool Load(const char* name, LubeAnimationData& record, uint16_t fileId);
    // Clears the record and fills it from an image in memory; false (record cleared, reason in
    // why) for a malformed image.
    static bool Parse(LubeAnimationData& record, const uint8_t* image, size_t size, uint16_t fileId,
                      const std::string& name, std::string* why = nullptr);
};

} // namespace QV
