/*
 * Turns snapshots of the screen into lines of JSON and writes them to a file as they change. Due
 * compares a snapshot with m_last, the last one written; Write formats it, keeps it as the new
 * m_last and notes the frame, so changes and movement are measured from the last line and not from
 * the last frame. Beat keeps its own frame count and repeats the current sequence number. Nothing
 * is written until Open has succeeded, and the one file handle is closed by the next Open or by
 * the destructor.
 */
#include "game/shell/ScreenObserver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::string number(double value)
{
    // to_chars ignores the locale, so the decimal sign is a point, as JSON needs: 1.5 gives
    // "1.500".
    char text[32];
    const auto done = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 3);
    return std::string(text, done.ptr);
}

std::string pixels(float value)
{
    // JSON has no word for NaN or infinity, and lround has no defined result for them.
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<long long>(std::lround(value)));
}

// The first choice with the id, or null. The pointer is into the screen's own vector and holds
// only while that is unchanged.
const ObservedChoice* findChoice(const ObservedScreen& screen, const std::string& id)
{
    for (const ObservedChoice& c : screen.choices)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

ScreenObserver::~ScreenObserver()
{
    if (m_file) std::fclose(m_file);
}

bool ScreenObserver::Open(const std::string& path, std::string& error)
{
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "the observe file " + path + " cannot be written: " + std::strerror(errno);
        return false;
    }
    // With m_written false the next screen is written whatever m_last still holds from an earlier
    // file, and its line has sequence number 1.
    m_written = false;
    m_lines = m_sequence = 0;
    return true;
}

std::string ScreenObserver::Quote(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // control characters below; unsigned, it is kept as it is.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char code[8];
                std::snprintf(code, sizeof(code), "\\u%04x", unsigned(c));
                out += code;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string ScreenObserver::QuestionLine(int64_t frame, double seconds, int64_t sequence, const ObservedScreen& screen,
                                         bool movedOnly)
{
    std::string line = std::string("{\"type\":\"") + (movedOnly ? "moved" : "question") + "\",\"seq\":" + std::to_string(sequence) +
                       ",\"frame\":" + std::to_string(frame) +
                       ",\"t\":" + number(seconds) + ",\"screen\":" + Quote(screen.screen) +
                       ",\"prompt\":{\"kind\":" + Quote(screen.promptKind) + ",\"text\":" + Quote(screen.promptText) + "}";
    line += ",\"facts\":{";
    for (size_t i = 0; i < screen.facts.size(); ++i)
        line += (i ? "," : "") + Quote(screen.facts[i].first) + ":" + Quote(screen.facts[i].second);
    line += "},\"focus\":";
    // The first focused choice is named. With none, the bare word null stands here, not a quoted
    // string.
    std::string focus = "null";
    for (const ObservedChoice& c : screen.choices)
        if (c.focused) {
            focus = Quote(c.id);
            break;
        }
    line += focus + ",\"choices\":[";
    for (size_t i = 0; i < screen.choices.size(); ++i) {
        const ObservedChoice& c = screen.choices[i];
        line += std::string(i ? "," : "") + "{\"kind\":" + Quote(c.kind) + ",\"id\":" + Quote(c.id) + ",\"label\":" + Quote(c.label) +
                ",\"x\":" + pixels(c.x) + ",\"y\":" + pixels(c.y) + ",\"w\":" + pixels(c.w) + ",\"h\":" + pixels(c.h);
        // From here on a member is written only when it has something to say, so a reader takes a
        // missing "focused" as false and a missing list as empty.
        if (c.hasPoint) line += ",\"at\":[" + pixels(c.atX) + "," + pixels(c.atY) + "]";
        if (!c.points.empty()) {
            line += ",\"pts\":[";
            for (size_t k = 0; k < c.points.size(); ++k)
                line += std::string(k ? "," : "") + "[" + pixels(c.points[k].first) + "," + pixels(c.points[k].second) + "]";
            line += "]";
        }
        if (c.focused) line += ",\"focused\":true";
        if (!c.zone.empty()) line += ",\"zone\":" + Quote(c.zone);
        if (!c.side.empty()) line += ",\"side\":" + Quote(c.side);
        if (!c.flags.empty()) {
            line += ",\"flags\":[";
            for (size_t f = 0; f < c.flags.size(); ++f) line += (f ? "," : "") + Quote(c.flags[f]);
            line += "]";
        }
        line += "}";
    }
    line += "],\"texts\":[";
    for (size_t i = 0; i < screen.texts.size(); ++i) line += (i ? "," : "") + Quote(screen.texts[i]);
    return line + "]}";
}

bool ScreenObserver::QuestionChanged(const ObservedScreen& a, const ObservedScreen& b)
{
    if (a.screen != b.screen || a.promptKind != b.promptKind || a.promptText != b.promptText || a.facts != b.facts ||
        a.texts != b.texts)
        return true;
    if (a.choices.size() != b.choices.size()) return true;
    // Choices are compared place by place, so the same choices in another order count as a change.
    for (size_t i = 0; i < a.choices.size(); ++i) {
        const ObservedChoice &x = a.choices[i], &y = b.choices[i];
        if (x.kind != y.kind || x.id != y.id || x.label != y.label || x.focused != y.focused || x.zone != y.zone ||
            x.side != y.side || x.flags != y.flags)
            return true;
    }
    return false;
}

float ScreenObserver::Moved(const ObservedScreen& a, const ObservedScreen& b)
{
    float most = 0.0f;
    for (const ObservedChoice& now : b.choices) {
        // Matched by id and not by place; a choice that is new in b has nothing to be measured
        // against and is passed over.
        const ObservedChoice* before = findChoice(a, now.id);
        if (!before) continue;
        // All four edges are compared, so growth counts too: x from 10 to 13 with w from 50 to 55
        // moves the right edge by 8.
        most = std::max({most, std::fabs(now.x - before->x), std::fabs(now.y - before->y),
                         std::fabs(now.x + now.w - before->x - before->w), std::fabs(now.y + now.h - before->y - before->h)});
    }
    return most;
}

void ScreenObserver::write(const std::string& line)
{
    if (!m_file) return;
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
    ++m_lines;
}

bool ScreenObserver::Due(int64_t frame, const ObservedScreen& screen) const
{
    if (!m_file) return false;
    if (!m_written || QuestionChanged(m_last, screen)) return true;
    // Both limits must be met: after a line at frame 100, a choice 6 pixels off at frame 104 waits
    // until frame 110.
    return frame - m_lastWriteFrame >= MOVE_FRAMES && Moved(m_last, screen) >= MOVE_PIXELS;
}

void ScreenObserver::Write(int64_t frame, double seconds, const ObservedScreen& screen)
{
    if (!m_file) return;
    // Must be worked out before m_last is replaced below; afterwards the screen would be compared
    // with itself.
    const bool movedOnly = m_written && !QuestionChanged(m_last, screen);
    write(QuestionLine(frame, seconds, ++m_sequence, screen, movedOnly));
    m_last = screen;
    m_written = true;
    m_lastWriteFrame = frame;
}

void ScreenObserver::Beat(int64_t frame, double seconds)
{
    if (!m_file || frame - m_lastBeat < BEAT_FRAMES) return;
    m_lastBeat = frame;
    // The number of the latest question line, 0 before the first, so a reader can tell whether it
    // has missed one.
    write("{\"type\":\"beat\",\"frame\":" + std::to_string(frame) + ",\"t\":" + number(seconds) + ",\"seq\":" +
          std::to_string(m_sequence) + "}");
}
