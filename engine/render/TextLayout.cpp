/*
 * Breaks wide text into lines and runs inside the caller's qvTextLayout, in one left-to-right walk
 * that also adds up widths and vertex counts. Pass::Run drives it: Markup reads the at-sign
 * directives and changes the selected font and colours, each visible glyph is then added to the
 * current run and line, and Wrap decides afterwards whether that glyph was one too many. The font
 * and colour stacks are shared by all passes, so a pass holds the text lock from start to end. The
 * measuring and counting functions fill a per-thread layout, run the same pass and read the result
 * from it.
 */
#include "engine/render/TextLayout.h"

#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextObject.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Recursive because a thread that holds it through qv_Text_Lock may still start a pass, which
// locks it again; a plain mutex would deadlock there.
std::recursive_mutex g_textLock;
std::atomic<bool> g_japanese{false};
// All bits start set, so advances keep their fractions until a caller clears bit 0.
std::atomic<uint32_t> g_renderOptions{0xFFFFFFFFu};
float g_screenX = 1.0f, g_screenY = 1.0f;

// What PUSH_COL puts away and POP_COL brings back. The colours are in run order (top-left,
// top-right, bottom-right, bottom-left), so they are copied back without reordering.
struct SavedColours {
    uint32_t colours[4];
    uint32_t blend;
};
// Shared by every layout and emptied at each start (under the text lock).
std::vector<const qvFont*> g_fontStack;
std::vector<SavedColours> g_colourStack;

// Codes that may not begin a line; kNoEnd holds those that may not end one. Some, such as 0x2014,
// are in both, so no break is taken on either side of them. A new code must go in at its sorted
// place, and the count asserted below must change with it.
constexpr uint32_t kNoStart[] = {'!', ')', ',', '.', ':', ';', '?', ']', '}', 0xBB, 0x2010, 0x2013, 0x2014, 0x2019, 0x201D, 0x2025, 0x2026, 0x203C, 0x2047, 0x2048, 0x2049, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301C, 0x301F, 0x3033, 0x3034, 0x3035, 0x303B, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A0, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0x31F0, 0x31F1, 0x31F2, 0x31F3, 0x31F4, 0x31F5, 0x31F6, 0x31F7, 0x31F8, 0x31F9, 0x31FA, 0x31FB, 0x31FC, 0x31FD, 0x31FE, 0x31FF, 0xFF5D, 0xFF60};
constexpr uint32_t kNoEnd[] = {'(', '[', '{', 0xAB, 0x2014, 0x2018, 0x201C, 0x2025, 0x2026, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301D, 0x3033, 0x3034, 0x3035, 0xFF5B, 0xFF5F};
static_assert(sizeof kNoStart / sizeof kNoStart[0] == 85 && sizeof kNoEnd / sizeof kNoEnd[0] == 23);
static_assert(std::is_sorted(std::begin(kNoStart), std::end(kNoStart)) && std::is_sorted(std::begin(kNoEnd), std::end(kNoEnd)), "the tables are searched by bisection");

bool InTable(const uint32_t* table, size_t n, uint32_t code)
{
    return std::binary_search(table, table + n, code);
}

// A font is drawn through its first page's material (made on demand in its current set).
bool HasMaterial(const qvFont* font)
{
    return font && qv_Font_GetPageMaterial(font, 0) != nullptr;
}

const qvFont* Use(const qvFont* font)
{
    return font ? font : qv_Font_GetDefault();
}

// The tabular width wins over monospace for digits: with widestDigit 9.5, letterSpacing 0.5 and
// both scales 1, '1' and '8' each advance 10. Without bit 0 of the render options every glyph is
// cut to whole pixels by itself (7.8 gives 7), so a line's width is a sum of cut values. Wrap
// subtracts through this same function to get back the same numbers.
float Advance(const qvFont* font, const qvGlyph& g, uint32_t code, uint32_t flags)
{
    float a;
    if ((flags & QV_LAYOUT_TABULAR) && code >= '0' && code <= '9') a = font->widestDigit + font->letterSpacing;
    else if (flags & QV_LAYOUT_MONOSPACE) a = font->widestGlyph + font->letterSpacing;
    else a = g.advance + font->letterSpacing;
    a *= font->scaleX * g_screenX;
    if (!(g_renderOptions & 1u)) a = std::trunc(a);
    return a;
}

// A coded font's glyph of a code, or the first present of the fallbacks.
[[gnu::noinline]] const qvGlyph* CodedGlyph(const qvFont* font, uint32_t code)
{
    // A space is accepted even when its cell is blank, since only its advance matters.
    if (const qvGlyph* g = qv_Font_FindGlyph(font, code); g && (g->Present() || code == ' ')) return g;
    for (uint32_t fallback : {0x2022u, 0xA4u, uint32_t('M'), uint32_t('0'), uint32_t('m')})
        if (const qvGlyph* g = qv_Font_FindGlyph(font, fallback); g && g->Present()) return g;
    // Nothing was present: the blank glyph, if the font has one, still comes back and takes its
    // advance, while null makes the pass skip the character.
    return qv_Font_FindGlyph(font, code);
}

// The glyph of a code. A fixed table is indexed by the code, here, in every pass over every
// glyph, so it is kept small enough to be inlined; a blank cell is skipped.
inline const qvGlyph* Glyph(const qvFont* font, uint32_t code)
{
    if (font->kind == QV_FONT_CODED) return CodedGlyph(font, code);
    if (code >= 256 || !font->glyphs || code >= font->glyphs->size()) return nullptr;
    const qvGlyph* g = &(*font->glyphs)[code];
    return g->Present() || code == ' ' ? g : nullptr;
}

// The whole part of vT is the page number: 2.25 means two steps along nextFrame from the first
// page. The result is null if the chain ends sooner.
const qvImage* PageOf(const qvFont* font, const qvGlyph& g)
{
    const qvImage* page = font->page;
    // Most glyphs are on the first page: no rounding for them (it is most of the pass's time).
    if (!(g.vT >= 1.0f)) return page;
    for (int n = int(std::floor(g.vT)); n > 0 && page; --n) page = page->nextFrame;
    return page;
}

// One walk over one layout, which it holds by reference. While it runs, vertexTotal covers the
// closed runs only; the current run's vertices are added when it is closed by NewRun or at the end
// of Run.
class Pass {
public:
    Pass(qvTextLayout& l, bool multi) : m(l), multi(multi) {}
    void Run();

private:
    qvTextLayout& m;
    bool multi;
    // The latest place where the current line may break: index is the first character of the next
    // line, pen the line's width if it ends here, and run and vertices the current run and its
    // count at that moment.
    struct Candidate {
        bool valid = false;
        int line = 0, run = 0;
        size_t index = 0;
        float pen = 0;
        int vertices = 0;
    } cand;

    // Needs at least one run, as Line() needs at least one line; with a count of 0 the index would
    // lie far outside the array. Hence the tests of lineCount before Line() is used.
    qvTextRun& Cur() { return m.runs[size_t(m.runCount - 1)]; }
    qvTextLine& Line() { return m.lines[size_t(m.lineCount - 1)]; }

    // Makes a font current with its own colours and blend, or those of its preset if it has one.
    // This replaces colours set by a directive. It changes the selection only: the current run
    // shows it after a Fill, or the next run when it is opened. A line's height only grows, so the
    // tallest font selected on it counts.
    void Select(const qvFont* font)
    {
        m.current = font;
        const int preset = font->preset;
        const uint32_t* corners = preset >= 0 ? qv_Font_Preset(preset).corners : font->corners;
        // Runs keep the corners top-left, top-right, bottom-right, bottom-left.
        m.colours[0] = corners[0], m.colours[1] = corners[1], m.colours[2] = corners[3], m.colours[3] = corners[2];
        m.blend = preset >= 0 ? qv_Font_Preset(preset).blend : font->blend;
        if (m.lineCount) Line().height = std::max(Line().height, font->metrics[1]);
    }
    // Closes the current run at the given index and opens one with the present selection. An empty
    // run that already starts there is refilled instead, as when the first glyph after a wrap lies
    // on another page, so no slot is wasted.
    bool NewRun(size_t at)
    {
        if (m.runCount > 0) {
            qvTextRun& r = Cur();
            if (r.first == at && r.vertices == 0) {
                Fill(r, at, r.flags);
                return true;
            }
            r.end = at;
            m.vertexTotal += r.vertices;
        }
        if (m.runCount == QV_TEXT_MAX_RUNS) return Stop();
        // Ruby text may change page or colour midway; carrying the flag over keeps the later runs
        // part of it until the closing directive.
        const uint16_t ruby = m.runCount ? uint16_t(Cur().flags & QV_RUN_RUBY_TEXT) : 0;
        qvTextRun& r = m.runs[size_t(m.runCount++)];
        r = {};
        Fill(r, at, ruby);
        return true;
    }
    void Fill(qvTextRun& r, size_t at, uint16_t flags)
    {
        r.first = r.end = at;
        r.font = m.current;
        std::copy(std::begin(m.colours), std::end(m.colours), r.colours);
        r.blend = m.blend;
        // Assumes the first page; Run sets the real one when the glyph lies elsewhere.
        r.page = m.current->page;
        r.flags = flags;
        r.alternate = m.alternateActive;
    }
    // The run is opened first so that firstRun can point at it. The break candidate is cleared
    // because its run and pen belong to the line just ended.
    bool NewLine(size_t at)
    {
        if (m.lineCount == QV_TEXT_MAX_LINES) return Stop();
        if (!NewRun(at)) return false;
        qvTextLine& l = m.lines[size_t(m.lineCount++)];
        l = {};
        l.firstRun = m.runCount - 1;
        l.firstChar = at;
        l.height = m.current->metrics[1];
        cand = {};
        return true;
    }
    bool Stop()
    {
        m.stopped = true;
        return false;
    }
    // Reads a directive at text[i] == '@'; the characters consumed (0: the at sign is a glyph;
    // -1: the next at sign is a glyph and this one is dropped).
    long Markup(size_t i);
    void Ruby();
    bool Wrap(size_t& i, float advance, const qvFont* font);
};

// The run opened for a directive starts at the at sign, so the directive's characters lie within
// the run's range but add no vertices. qv_TextLayout_DirectiveLength reads the same grammar and
// must be kept in step with this.
long Pass::Markup(size_t i)
{
    const std::wstring_view t = m.text;
    if (i + 1 >= t.size()) return 0;
    const wchar_t c = t[i + 1];
    // "@@(" shows as "@(": the first at sign is dropped and the second drawn, so the bracket opens
    // no directive.
    if (c == L'@' && i + 2 < t.size() && t[i + 2] == L'(') return -1;
    if (c == L'C' && i + 4 < t.size() && t[i + 2] == L'(' && t[i + 3] >= L'0' && t[i + 3] <= L'9' && t[i + 4] == L')') {
        if (!NewRun(i)) return 0;
        const qvFontPreset& p = qv_Font_Preset(int(t[i + 3] - L'0'));
        m.colours[0] = p.corners[0], m.colours[1] = p.corners[1], m.colours[2] = p.corners[3], m.colours[3] = p.corners[2];
        std::copy(std::begin(m.colours), std::end(m.colours), Cur().colours);
        return 5;
    }
    if (c != L'(' || t.size() < 4 || m.runCount >= QV_TEXT_MAX_RUNS) return 0;
    // Both strings drop the same characters and stay equally long, so an index found in group also
    // fits written. Keywords thus match in any case while a font name keeps its own.
    std::string group, written; // the directive words upper-cased, and as written
    size_t close = i + 1;
    for (; close < t.size() && t[close] != L')'; ++close) {
        if (t[close] >= 256) continue;
        written.push_back(char(t[close]));
        group.push_back(char(std::toupper(static_cast<unsigned char>(t[close]))));
        if (group.size() >= 1023) return 0;
    }
    // An unclosed directive is given up before any run is opened, so it leaves no trace and its at
    // sign is drawn.
    if (close >= t.size()) return 0;
    if (!NewRun(i)) return 0;
    // One directive may hold several words. They are carried out in the order of these tests, not
    // as written: PUSH_FONT, POP_FONT, PUSH_COL, POP_COL, RUBY.
    size_t at;
    if ((at = group.find("PUSH_FONT[")) != std::string::npos) {
        std::string name;
        for (size_t k = at + 10; k < group.size() && group[k] != ']'; ++k)
            if (group[k] != ' ' && group[k] != '\t' && group[k] != '\r' && group[k] != '\n') name.push_back(written[k]);
        // A font registered under that name (exactly) first, then a loaded font file of that name.
        const qvTextObject* registered = qv_Font_FindByName(name.c_str());
        const qvFont* font = registered && registered->font ? registered->font : qv_Font_Find(name.c_str());
        if (font) {
            // Pushed only when the font was found, so an unknown name leaves both the stack and
            // the selection alone.
            g_fontStack.push_back(m.current);
            Select(font);
            // The run was opened before the new font was known, so it is filled again with the new
            // selection.
            Fill(Cur(), Cur().first, Cur().flags);
        }
    }
    if (group.find("POP_FONT") != std::string::npos && !g_fontStack.empty()) {
        Select(g_fontStack.back());
        g_fontStack.pop_back();
        Fill(Cur(), Cur().first, Cur().flags);
    }
    if ((at = group.find("PUSH_COL[")) != std::string::npos) {
        int v[3];
        int read = 0;
        size_t k = at + 9;
        for (; read < 3; ++read) {
            while (k < group.size() && group[k] == ' ') ++k;
            size_t start = k;
            if (k < group.size() && (group[k] == '-' || group[k] == '+')) ++k;
            while (k < group.size() && std::isdigit(static_cast<unsigned char>(group[k]))) ++k;
            if (k == start || !std::isdigit(static_cast<unsigned char>(group[k - 1]))) break;
            // At most nine characters go to stoi, which keeps the value within an int: a longer
            // number is cut, then clamped to 255 like any large one. A sign without digits has
            // already ended the loop.
            v[read] = std::clamp(std::stoi(group.substr(start, std::min<size_t>(k - start, 9))), -1, 255);
            while (k < group.size() && group[k] == ' ') ++k;
            // A missing comma leaves read below 3, so "PUSH_COL[10,20]" changes nothing and pushes
            // nothing.
            if (read < 2 && (k >= group.size() || group[k++] != ',')) {
                ++read;
                break;
            }
        }
        if (read == 3) {
            g_colourStack.push_back({{m.colours[0], m.colours[1], m.colours[2], m.colours[3]}, m.blend});
            // Opaque, with red highest: 255,128,0 gives 0xFFFF8000. Negative values count as 0.
            const uint32_t colour = 0xFF000000u + uint32_t(std::max(v[0], 0)) * 65536u + uint32_t(std::max(v[1], 0)) * 256u + uint32_t(std::max(v[2], 0));
            std::fill(std::begin(m.colours), std::end(m.colours), colour);
            std::copy(std::begin(m.colours), std::end(m.colours), Cur().colours);
        }
    }
    if (group.find("POP_COL") != std::string::npos && !g_colourStack.empty()) {
        std::copy(std::begin(g_colourStack.back().colours), std::end(g_colourStack.back().colours), m.colours);
        // The blend comes back too, since a font selected after the push may have changed it.
        m.blend = g_colourStack.back().blend;
        g_colourStack.pop_back();
        std::copy(std::begin(m.colours), std::end(m.colours), Cur().colours);
        Cur().blend = m.blend;
    }
    if (group.find("RUBY") != std::string::npos) Ruby();
    return long(close + 1 - i);
}

// Toggles ruby text: the first directive starts it and the next ends it. Markup has just opened a
// run at the directive, and NewRun carried the ruby flag into it, so that flag tells which of the
// two this is.
void Pass::Ruby()
{
    qvTextRun& cur = Cur();
    if (!(cur.flags & QV_RUN_RUBY_TEXT)) {
        // The base is the last character before the directive; it gets a run of its own.
        if (m.runCount >= 2) {
            qvTextRun& before = m.runs[size_t(m.runCount - 2)];
            // Kept because the base's run is about to overwrite the slot that cur refers to.
            const size_t directive = cur.first;
            // For "ABC" before the directive, the run of 18 vertices becomes "AB" with 12 and "C"
            // with 6, and the ruby text moves to a third run. The sum is the same, so vertexTotal,
            // which already has the 18, stays right. A run of one character is marked as the base
            // whole.
            if (before.end - before.first > 1 && before.vertices >= 6 && m.runCount < QV_TEXT_MAX_RUNS) {
                qvTextRun base = before;
                base.first = before.end - 1;
                base.vertices = 6;
                before.end = base.first;
                before.vertices -= 6;
                m.runs[size_t(m.runCount - 1)] = base;
                m.runs[size_t(m.runCount - 1)].end = directive;
                qvTextRun& text = m.runs[size_t(m.runCount++)];
                text = {};
                Fill(text, directive, 0);
            }
            m.runs[size_t(m.runCount - 2)].flags |= QV_RUN_RUBY_BASE;
        }
        qvTextRun& text = Cur();
        text.flags |= QV_RUN_RUBY_TEXT;
        // Remembered so that the closing directive can measure the ruby text and then take its
        // width off the line again.
        m.rubyPen = m.lineCount ? Line().width : 0;
        m.saved = m.current;
        // Without a ruby font the ruby text keeps the base font.
        if (m.current->rubyFont) {
            Select(m.current->rubyFont);
            text.font = m.current;
            text.page = m.current->page;
        }
        return;
    }
    const qvFont* restored = m.saved ? m.saved : m.base;
    Select(restored);
    cur.flags = uint16_t(cur.flags & ~QV_RUN_RUBY_TEXT);
    cur.font = restored;
    cur.page = restored->page;
    const float pen = m.lineCount ? Line().width : 0;
    // With rubyPen 30, the pen now at 54 and a rubyFactor of 0.5, each run of the ruby text gets
    // the width 12. The walk goes back until a run without the flag, which is the base or earlier
    // text.
    for (int r = m.runCount - 2; r >= 0 && (m.runs[size_t(r)].flags & QV_RUN_RUBY_TEXT); --r) m.runs[size_t(r)].width = std::floor((pen - m.rubyPen) * restored->rubyFactor);
    // The pen returns to where the ruby text began, so the text after it follows the base
    // directly.
    if (m.lineCount) Line().width = m.rubyPen;
}

// Called once glyph i is already counted in the line and the run. On true a new line has been
// opened and i is where the walk resumes, perhaps further back. False means either that the line
// stands or that a limit stopped the pass, so the caller looks at m.stopped.
bool Pass::Wrap(size_t& i, float advance, const qvFont* font)
{
    qvTextLine& line = Line();
    const bool noWrap = (m.flags & QV_LAYOUT_FIT) || (!multi && (m.flags & QV_LAYOUT_NO_WRAP));
    // The last test keeps a glyph wider than wrapWidth on the line when it is alone there.
    // Otherwise it would be moved to a new line again and again until the lines ran out.
    if (m.wrapWidth == 0 || noWrap || (!multi && (Cur().flags & QV_RUN_RUBY_TEXT)) || line.width <= m.wrapWidth || advance >= line.width) return false;
    Candidate c = cand;
    if (g_japanese) {
        // Any character above 255, or after one, may start the next line too.
        for (size_t k = i; k > line.firstChar; --k)
            if (m.text[k] > 255 || m.text[k - 1] > 255) {
                // Only a later break than the last space is better; an earlier one would shorten
                // the line for nothing.
                if (!c.valid || k > c.index) {
                    // The pen before k: the line up to i less the advances of k .. i - 1.
                    float pen = line.width - advance;
                    for (size_t q = k; q < i; ++q)
                        if (const qvGlyph* g = Glyph(font, m.text[q])) pen -= Advance(font, *g, m.text[q], m.flags);
                    c = {true, m.lineCount - 1, m.runCount - 1, k, pen, Cur().vertices - int(i - k) * 6};
                }
                break;
            }
    }
    if (g_japanese && c.valid) {
        // Never a no-line-start character first on the next line, nor a no-line-end one last on
        // this: the break steps back over them.
        while (c.index > line.firstChar && (qv_Text_NoLineStart(m.text[c.index]) || qv_Text_NoLineEnd(m.text[c.index - 1]))) {
            --c.index;
            if (const qvGlyph* g = Glyph(font, m.text[c.index])) c.pen -= Advance(font, *g, m.text[c.index], m.flags);
            c.vertices -= 6;
            if (c.run > line.firstRun && m.runs[size_t(c.run)].first > c.index) {
                --c.run;
                c.vertices = m.runs[size_t(c.run)].vertices - 6;
            }
        }
    }
    // No usable break, as in one long word: the glyph is taken back and starts the next line. With
    // a wrapWidth of 100, a line at 96 and an advance of 9, the line ends at 96.
    if (!c.valid || c.index <= line.firstChar) {
        line.width -= advance;
        Cur().vertices -= 6;
        return NewLine(i);
    }
    // Runs after the candidate's are dropped and the line ends at the candidate. Runs already
    // closed (all but the current one) gave their vertices to the total: they are taken back,
    // the candidate's too, which is closed again with its count at the break.
    for (int r = c.run; r < m.runCount - 1; ++r) m.vertexTotal -= m.runs[size_t(r)].vertices;
    m.runCount = c.run + 1;
    Cur().vertices = std::max(c.vertices, 0);
    // The pen before the spaces at the break, so they do not count in the width used for
    // measuring.
    line.width = c.pen;
    i = c.index;
    const qvTextRun& from = Cur();
    // Later directives may have changed the font; the text from the break on is walked again, so
    // it starts in the font of the break's run.
    if (from.font) m.current = from.font;
    if (g_japanese && from.alternate) Select(m.base), m.alternateActive = false;
    return NewLine(i);
}

void Pass::Run()
{
    std::lock_guard<std::recursive_mutex> guard(g_textLock);
    g_fontStack.clear();
    g_colourStack.clear();
    // Zeroed before Select, which would otherwise raise the height of a line left from an earlier
    // pass.
    m.runCount = m.lineCount = m.vertexTotal = 0;
    m.stopped = false;
    m.alternateActive = false;
    m.base = Use(m.base);
    Select(m.base);
    const std::wstring_view t = m.text;
    wchar_t lastBreak = 0;
    bool previousSpace = false;
    size_t i = 0;
    for (; i < t.size() && t[i] != 0 && !m.stopped;) {
        const wchar_t c = t[i];
        if (c == L'\n' || c == L'\r') {
            // "\r\n" and "\n\r" make one line break in the single-font pass.
            const bool pair = !multi && lastBreak && lastBreak != c && i > 0 && (t[i - 1] == L'\n' || t[i - 1] == L'\r');
            lastBreak = pair ? 0 : c;
            ++i;
            if (pair) continue;
            // Text that begins with a break has no line yet, so an empty first line is opened:
            // "\nA" makes two lines.
            if (!m.lineCount && !NewLine(i - 1)) break;
            if (!NewLine(i)) break;
            // Right after a break an opening mark is taken even while an alternate font is active,
            // which the general test further down would not do.
            if (multi && i < t.size())
                for (int a = 0; a < m.alternateCount; ++a)
                    if (t[i] == m.open[a] && m.alternates[a]) {
                        Select(m.alternates[a]), m.alternateActive = true, ++i;
                        break;
                    }
            previousSpace = false;
            continue;
        }
        lastBreak = 0;
        bool literalAt = false;
        if (c == L'@') {
            const long used = Markup(i);
            if (used > 0) {
                i += size_t(used);
                continue;
            }
            if (used < 0) ++i, literalAt = true;
        }
        if (multi && !literalAt) {
            bool switched = false;
            for (int a = 0; a < m.alternateCount && !switched; ++a) {
                // The marks themselves are not drawn. No run is opened here: the next visible
                // glyph sees that its run has the other alternate state and opens one. An opening
                // mark whose font is null is drawn as an ordinary character.
                if (!m.alternateActive && t[i] == m.open[a] && m.alternates[a]) Select(m.alternates[a]), m.alternateActive = true, switched = true;
                else if (m.alternateActive && t[i] == m.close[a]) Select(m.base), m.alternateActive = false, switched = true;
            }
            if (switched) {
                ++i;
                continue;
            }
        }
        const uint32_t code = uint32_t(t[i]);
        const qvFont* font = m.current;
        const qvGlyph* g = Glyph(font, code);
        if (!g) {
            ++i;
            continue;
        }
        // The first line is opened only by a glyph or a break, so empty text, or text of
        // directives alone, ends with no lines.
        if (!m.lineCount && !NewLine(i)) break;
        const float advance = Advance(font, *g, code, m.flags);
        if (code == ' ') {
            if (m.lineCount > 1 && Cur().first == i && Cur().vertices == 0) {
                Cur().first = Cur().end = ++i; // a line after the first never starts with a space
                continue;
            }
            // In a row of spaces the index moves on but the pen stays before the first. For "ab
            // cd" with advances of 5, the candidate ends with pen 10 and index 4, so the next line
            // starts at "c".
            cand = {true, m.lineCount - 1, m.runCount - 1, i + 1, previousSpace && cand.valid ? cand.pen : Line().width, Cur().vertices};
            Line().width += advance;
            previousSpace = true;
            ++i;
            continue;
        }
        previousSpace = false;
        const qvImage* page = PageOf(font, *g);
        // A run has one page and one alternate state, so a change of either needs a new run.
        if (page != Cur().page || m.alternateActive != Cur().alternate) {
            if (!NewRun(i)) break;
            Cur().page = page;
        }
        Line().width += advance;
        Cur().vertices += 6;
        // The last glyph's advance, not the run's sum. A ruby base split off by Ruby copies it and
        // so has the width of its one character.
        if (!multi) Cur().width = advance;
        size_t at = i;
        if (Wrap(at, advance, font)) {
            i = at;
            continue;
        }
        if (m.stopped) break;
        ++i;
    }
    if (m.runCount) {
        // The last run has no successor to close it, so its end is set and its vertices are added
        // here.
        Cur().end = std::max(Cur().first, std::min(i, t.size()));
        m.vertexTotal += Cur().vertices;
    }
    m.metricsFont = m.base;
    // The font with the greatest scaled line height wins, and the base keeps a tie. A base of (20
    // + 2) * 1 = 22 loses to an alternate of (16 + 2) * 1.5 = 27.
    if (multi)
        for (int a = 0; a < m.alternateCount; ++a)
            if (m.alternates[a] && (m.alternates[a]->lineHeight + m.alternates[a]->lineSpacing) * m.alternates[a]->scaleY > (m.metricsFont->lineHeight + m.metricsFont->lineSpacing) * m.metricsFont->scaleY) m.metricsFont = m.alternates[a];
}

// Runs before the pass, so on failure the layout is left as it was and the error is set. A null
// alternate is allowed, as the pass ignores it.
bool Check(const qvTextLayout& l, bool multi)
{
    if (!HasMaterial(Use(l.base))) return qv_Fail(QV_ERR_BAD_FONT), false;
    if (multi)
        for (int a = 0; a < l.alternateCount; ++a)
            if (l.alternates[a] && !HasMaterial(l.alternates[a])) return qv_Fail(QV_ERR_BAD_FONT), false;
    return true;
}

} // namespace

// False means only that a font has no material. A pass that ran out of lines or runs still returns
// true, with layout.stopped set.
bool qv_TextLayout_Run(qvTextLayout& layout)
{
    if (!Check(layout, false)) return false;
    Pass(layout, false).Run();
    return true;
}

bool qv_TextLayout_RunMultiFont(qvTextLayout& layout)
{
    if (!Check(layout, true)) return false;
    Pass(layout, true).Run();
    return true;
}

// The width of the first line only, so text after a line break is not measured. The wrap width of
// 500 has no effect, since the single-font pass obeys the no-wrap flag.
float qv_Font_MeasureText(const qvFont* font, uint32_t flags, std::wstring_view text)
{
    static thread_local qvTextLayout layout;
    layout = {};
    layout.base = font, layout.flags = flags | QV_LAYOUT_NO_WRAP, layout.wrapWidth = 500, layout.text = text;
    if (!qv_TextLayout_Run(layout) || layout.lineCount == 0) return 0;
    return layout.lines[0].width;
}

// Empty text gives 0, and a break at the end opens one more line: "a\n" gives 2.
int qv_Font_CountLines(const qvFont* font, uint32_t flags, std::wstring_view text, float wrapWidth)
{
    static thread_local qvTextLayout layout;
    layout = {};
    layout.base = font, layout.flags = flags, layout.wrapWidth = wrapWidth, layout.text = text;
    return qv_TextLayout_Run(layout) ? layout.lineCount : 0;
}

// Lays out text in which {...} is set in the second font, or in the default font if that is null.
// The result is a single layout per thread, overwritten by the next call, so the callers take
// their number from it at once.
static qvTextLayout& Braced(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth, bool& ok)
{
    static thread_local qvTextLayout layout;
    layout = {};
    layout.base = base, layout.flags = flags, layout.wrapWidth = wrapWidth, layout.text = text;
    layout.alternates[0] = Use(second), layout.open[0] = L'{', layout.close[0] = L'}', layout.alternateCount = 1;
    ok = qv_TextLayout_RunMultiFont(layout);
    return layout;
}

float qv_Text_MeasureWidth(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth)
{
    bool ok;
    const qvTextLayout& l = Braced(base, second, flags, text, wrapWidth, ok);
    return ok && l.lineCount ? l.lines[0].width : 0;
}

// The height of the first line only: the largest metrics[1] among the fonts selected on it.
float qv_Text_MeasureHeight(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth)
{
    bool ok;
    const qvTextLayout& l = Braced(base, second, flags, text, wrapWidth, ok);
    return ok && l.lineCount ? l.lines[0].height : 0;
}

int qv_Text_CountLines(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth)
{
    bool ok;
    const qvTextLayout& l = Braced(base, second, flags, text, wrapWidth, ok);
    return ok ? l.lineCount : 0;
}

float qv_Font_GetGlyphAdvance(const qvFont* font, wchar_t c, uint32_t flags)
{
    font = Use(font);
    const qvGlyph* g = Glyph(font, uint32_t(c));
    return g ? Advance(font, *g, uint32_t(c), flags) : 0;
}

// With lineHeight 20, lineSpacing 2 and scales of 1 the pitch is 20 * 1.4 + 2 = 30, while
// qv_Font_GetHeight gives 20.
float qv_Font_GetLinePitch(const qvFont* font)
{
    font = Use(font);
    return (font->lineHeight * 1.4f + font->lineSpacing) * font->scaleY * g_screenY;
}

float qv_Font_GetHeight(const qvFont* font)
{
    font = Use(font);
    return font->lineHeight * font->scaleY * g_screenY;
}

float qv_Text_VerticalScale() { return g_screenY; }

static qvControlMarkerHook g_controlMarkerHook = nullptr;
void qv_Text_SetControlMarkerHook(qvControlMarkerHook hook) { g_controlMarkerHook = hook; }
qvControlMarkerHook qv_Text_ControlMarkerHook() { return g_controlMarkerHook; }

// Takes no lock, like the render options, so a pass already running on another thread sees the
// change at its next read.
void qv_Text_SetJapaneseBreaking(bool on) { g_japanese = on; }
bool qv_Text_GetJapaneseBreaking() { return g_japanese; }
void qv_Text_SetRenderOptions(uint32_t options) { g_renderOptions = options; }
void qv_Text_SetScreenScale(float x, float y)
{
    // Waits for a running pass to finish, so that all advances of one layout use the same scale.
    std::lock_guard<std::recursive_mutex> guard(g_textLock);
    g_screenX = x, g_screenY = y;
}
bool qv_Text_NoLineStart(uint32_t code) { return InTable(kNoStart, sizeof kNoStart / sizeof kNoStart[0], code); }
bool qv_Text_NoLineEnd(uint32_t code) { return InTable(kNoEnd, sizeof kNoEnd / sizeof kNoEnd[0], code); }

const qvGlyph* qv_TextLayout_Glyph(const qvFont* font, uint32_t code)
{
    return Glyph(Use(font), code);
}

float qv_TextLayout_Advance(const qvFont* font, const qvGlyph& glyph, uint32_t code, uint32_t flags)
{
    return Advance(Use(font), glyph, code, flags);
}

// Measures a directive without carrying it out, with the return values of Markup: "@(RUBY)" gives
// 7, "@C(3)" gives 5, "@@(" gives -1, and an unclosed or overlong one gives 0.
long qv_TextLayout_DirectiveLength(std::wstring_view t, size_t i)
{
    if (i >= t.size() || t[i] != L'@' || i + 1 >= t.size()) return 0;
    const wchar_t c = t[i + 1];
    if (c == L'@' && i + 2 < t.size() && t[i + 2] == L'(') return -1;
    if (c == L'C' && i + 4 < t.size() && t[i + 2] == L'(' && t[i + 3] >= L'0' && t[i + 3] <= L'9' && t[i + 4] == L')') return 5;
    if (c != L'(' || t.size() < 4) return 0;
    size_t collected = 0;
    for (size_t close = i + 1; close < t.size(); ++close) {
        if (t[close] == L')') return long(close + 1 - i);
        if (t[close] < 256 && ++collected >= 1023) return 0;
    }
    return 0;
}

uint32_t qv_Text_RenderOptions() { return g_renderOptions; }
float qv_Text_ScreenScaleX() { return g_screenX; }
float qv_Text_ScreenScaleY() { return g_screenY; }
// Lets a caller keep other threads' passes and scale changes out over several calls. Each lock
// needs its own unlock on the same thread.
void qv_Text_Lock() { g_textLock.lock(); }
void qv_Text_Unlock() { g_textLock.unlock(); }
