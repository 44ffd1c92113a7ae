/*
 * Compiles menu animation text into the loader's binary form, and lists a binary file as text.
 * Compile gathers strings, parts, curves and section bytes in separate lists and writes them only
 * after the last line has passed, so the layout in the file is fixed however the statements are
 * mixed. A string must still come before the argument that refers to it, and an instruction must
 * stand in a section. Dump shares none of those lists: it goes through QV::AnimationDataLoader, so
 * it shows what the loader made of the file. Its listing is not source text; Compile would stop at
 * its first line, "file id".
 */
#include "LubeAnimCompiler.h"

#include "menu/motion/AnimationData.h"

#include <charconv>
#include <cstring>
#include <sstream>

namespace lubeanim {

namespace {

// Keeps the low eight bits only. Compile checks its counts and lengths while parsing, so nothing
// is cut off here.
void U8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); }
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& out, float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    U32(out, v);
}

// from_chars ignores the locale, and the whole word must be used up, so "1.5x" fails. So does an
// empty word, which is what a missing field leaves behind.
bool ParseFloat(const std::string& text, float& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// The limits are inclusive. As in ParseFloat, a missing or half-numeric word is refused, so
// callers need no separate test for absent fields.
bool ParseInt(const std::string& text, long& out, long low, long high)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= low && out <= high;
}

// The shortest digits that read back as the same double. A widened float therefore shows its exact
// neighbourhood: 0.1f prints as 0.10000000149011612.
std::string Number(double value)
{
    char buffer[64];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, p) : "?";
}

struct Part {
    std::string name;
    uint8_t id;
};
// The values are x and y in turn, so their number is even and half of it is the point count.
struct Curve {
    uint8_t id;
    std::vector<float> values;
};

} // namespace

// On failure error names the line and out keeps its old contents, since out is first touched after
// the whole source has been accepted.
bool Compile(const std::string& source, std::vector<uint8_t>& out, std::string& error)
{
    uint32_t version = 1;
    std::vector<std::string> strings{""}; // string 0 is reserved: no reference names it
    std::vector<Part> parts;
    std::vector<Curve> curves;
    std::vector<uint8_t> sections;
    bool inSection = false;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A "#" counts as a comment only as the first character after the blanks. Later in a line
        // it belongs to the statement, so a string may contain one.
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line.substr(start));
        words.imbue(std::locale::classic());
        std::string word;
        words >> word;
        long value = 0;
        if (word == "version") {
            std::string n;
            words >> n;
            if (!ParseInt(n, value, 0, 0xFFFFFFFFL)) return fail("a version is a whole number");
            version = uint32_t(value);
        } else if (word == "string") {
            // Cut from the raw line, not read as words, so blanks inside and after the text
            // survive. The 6 is the length of "string". No text at all gives an empty string,
            // which still takes a number.
            std::string text = line.substr(start + 6);
            const size_t first = text.find_first_not_of(" \t");
            text = first == std::string::npos ? "" : text.substr(first);
            // The length byte written later counts the closing zero too: 254 + 1 = 255, the most a
            // byte holds.
            if (text.size() > 254) return fail("a string is at most 254 bytes");
            // The list includes reserved string 0, so the highest number is 127 and its reference
            // byte is 0x80 + 127 = 0xFF.
            if (strings.size() >= 128) return fail("at most 127 strings");
            strings.push_back(text);
        } else if (word == "part") {
            std::string name, id;
            words >> name >> id;
            if (name.empty() || name.size() > 254 || !ParseInt(id, value, 0, 255)) return fail("part NAME ID (0-255)");
            if (parts.size() >= 255) return fail("at most 255 named parts");
            parts.push_back({name, uint8_t(value)});
        } else if (word == "curve") {
            std::string id, v;
            words >> id;
            if (!ParseInt(id, value, 0, 255)) return fail("a curve id is 0-255");
            Curve curve{uint8_t(value), {}};
            while (words >> v) {
                float f = 0;
                if (!ParseFloat(v, f)) return fail("not a number: " + v);
                curve.values.push_back(f);
            }
            if (curve.values.size() % 2 != 0 || curve.values.size() / 2 > 255) return fail("curve points come in x y pairs, at most 255");
            if (curves.size() >= 255) return fail("at most 255 curves");
            curves.push_back(curve);
        } else if (word == "section") {
            std::string n;
            words >> n;
            if (!ParseInt(n, value, 0, 255)) return fail("a section number is 0-255");
            sections.push_back(uint8_t(value));
            inSection = true;
        } else if (word == "op" || word == "end" || word == "timeline_end" || word == "halt") {
            if (!inSection) return fail("an instruction outside a section");
            if (word != "op") {
                const uint8_t code = word == "end" ? 100 : word == "timeline_end" ? 101
                                                                                  : 102;
                // An end code has the same three-byte head as any instruction, with no arguments
                // and part 0. Clearing inSection makes a following instruction need a new section
                // line.
                sections.push_back(code);
                sections.push_back(0);
                sections.push_back(0);
                inSection = false;
                continue;
            }
            std::string code, part, arg;
            words >> code >> part;
            long codeValue = 0, partValue = 0;
            if (!ParseInt(code, codeValue, 0, 127) || !ParseInt(part, partValue, 0, 255))
                return fail("op CODE (0-127) PART (0-255) ...");
            // Written as op, these codes would end a section in the file while inSection stayed
            // set here.
            if (codeValue >= 100 && codeValue <= 102) return fail("end codes are written end, timeline_end or halt");
            bool kind = false;
            std::vector<uint8_t> arguments;
            int count = 0;
            while (words >> arg) {
                // Taken once and only before the first argument. Anywhere else the word falls
                // through to ParseFloat and is refused.
                if (arg == "kind" && count == 0 && !kind) {
                    kind = true;
                    continue;
                }
                if (arg[0] == '@') {
                    // Only strings already read can be named: after two string lines the list
                    // holds three entries, so @1 and @2 pass and @3 fails.
                    if (!ParseInt(arg.substr(1), value, 1, long(strings.size()) - 1))
                        return fail("no string " + arg.substr(1) + " has been given yet");
                    arguments.push_back(uint8_t(0x80 + value));
                } else {
                    float f = 0;
                    if (!ParseFloat(arg, f)) return fail("not a number: " + arg);
                    // The zero byte announces a four-byte float. A reference is a single byte of
                    // 0x81 or more, so the first byte tells the two apart.
                    arguments.push_back(0);
                    F32(arguments, f);
                }
                ++count;
            }
            if (count > 31) return fail("at most 31 arguments");
            if (kind && count == 0) return fail("a kind needs an argument");
            // Code, count with the kind bit, part, then arguments. "op 5 2 kind 1.5 @3" gives 05
            // 82 02, then 00 00 00 C0 3F for 1.5 and 83 for the string.
            sections.push_back(uint8_t(codeValue));
            sections.push_back(uint8_t(count | (kind ? 0x80 : 0)));
            sections.push_back(uint8_t(partValue));
            sections.insert(sections.end(), arguments.begin(), arguments.end());
        } else {
            return fail("unknown statement " + word);
        }
    }
    if (inSection) {
        // The error points at the line after the last one, where the end was expected.
        ++number;
        return fail("the last section has no end");
    }
    // The smallest file, from an empty source, has 11 bytes: version 1, a zero word, string count
    // 1, and reserved string 0 as 01 00.
    out.clear();
    U32(out, version);
    U32(out, 0);
    U8(out, uint32_t(strings.size()));
    for (const std::string& s : strings) {
        U8(out, uint32_t(s.size() + 1));
        out.insert(out.end(), s.begin(), s.end());
        U8(out, 0);
    }
    // The parts and curves blocks are each led by a marker byte and left out altogether when
    // empty.
    if (!parts.empty()) {
        U8(out, QV::LUBE_ANIM_NAMED_PARTS_MARKER);
        U8(out, uint32_t(parts.size()));
        for (const Part& p : parts) {
            U8(out, uint32_t(p.name.size() + 1));
            out.insert(out.end(), p.name.begin(), p.name.end());
            U8(out, 0);
            U8(out, p.id);
        }
    }
    if (!curves.empty()) {
        U8(out, QV::LUBE_ANIM_CURVES_MARKER);
        U8(out, uint32_t(curves.size()));
        for (const Curve& c : curves) {
            U8(out, c.id);
            // Points, not floats, are counted: "curve 3 0 0 1 1" stores 03 02 and then four
            // floats.
            U8(out, uint32_t(c.values.size() / 2));
            for (float f : c.values) F32(out, f);
        }
    }
    out.insert(out.end(), sections.begin(), sections.end());
    return true;
}

bool Dump(const std::vector<uint8_t>& file, uint16_t fileId, std::string& out, std::string& error)
{
    QV::LubeAnimationData data;
    if (!QV::AnimationDataLoader::Parse(data, file.data(), file.size(), fileId, "dump", &error)) return false;
    std::ostringstream text;
    text << "file id " << fileId << "\n";
    for (size_t i = 0; i < data.StringCount(); ++i) {
        const char* s = data.GetString(i);
        text << "string " << i << " " << (s ? s : "(none)") << "\n";
    }
    for (const std::string& name : data.PartNames()) text << "part " << name << " " << data.FindPartId(name) << "\n";
    // Curve and section numbers are bytes in the file, so trying 0 to 255 covers them. The listing
    // comes out by number, not in file order.
    for (uint32_t id = 0; id < 256; ++id) {
        if (const auto* curve = dynamic_cast<const QV::Bezier*>(data.FindCurve(uint16_t(id)))) {
            text << "curve " << id;
            for (const QV::LubeCurvePoint& p : curve->Points()) text << " " << Number(p.x) << " " << Number(p.y);
            text << "\n";
        }
    }
    const std::vector<uint32_t>& words = data.Words();
    for (uint32_t section = 0; section < 256; ++section) {
        const uint32_t* start = data.FindSection(section);
        if (!start) continue;
        text << "section " << section << "\n";
        size_t i = size_t(start - words.data());
        while (i < words.size()) {
            const uint32_t header = words[i++];
            // The loader's word holds, from the low byte up, code, part, flags and an immediate
            // value. 0x00820205 is code 5, part 2, flags 0x82.
            const uint32_t code = header & 0xFF, part = (header >> 8) & 0xFF, flags = (header >> 16) & 0xFF;
            const uint32_t count = flags & QV::LUBE_ANIM_FLAG_COUNT_MASK;
            text << "  op " << code << " part " << part;
            if (flags & QV::LUBE_ANIM_FLAG_TRANSITION_KIND) text << " kind";
            // An immediate argument sits in the header's top byte, so no argument words are read
            // after it.
            if (flags & QV::LUBE_ANIM_FLAG_IMMEDIATE) {
                const uint32_t immediate = header >> 24;
                if (flags & QV::LUBE_ANIM_FLAG_IMMEDIATE_REFERENCE) text << " immediate @" << (immediate & 0x7F);
                else text << " immediate " << immediate;
            } else {
                for (uint32_t a = 0; a < count && i < words.size(); ++a) {
                    // A nonzero word is a string reference with the number in its low seven bits;
                    // a zero word says that the next word holds a float's bits. The length checks
                    // keep a short tail from being read past its end.
                    if (words[i] != 0) {
                        text << " @" << (words[i] & 0x7F);
                        ++i;
                    } else if (i + 1 < words.size()) {
                        float f = 0;
                        std::memcpy(&f, &words[i + 1], 4);
                        text << " " << Number(f);
                        i += 2;
                    } else {
                        ++i;
                    }
                }
            }
            text << "\n";
            // Without this stop the listing would run on into whatever words follow the section.
            if (code == 100 || code == 101 || code == 102) break;
        }
    }
    out = text.str();
    return true;
}

} // namespace lubeanim
