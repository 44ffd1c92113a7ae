/*
 * Prints byte text with at-sign codes in a font and measures it. qv_Font_Print hands two font
 * kinds to the wide-text layout engine and walks the text itself for the rest, once more
 * beforehand when a shadow is asked for. That walk turns glyphs into quads, which go to the
 * installed emitter or gather in a per-thread run for the run sink. The measuring functions read
 * the same codes through ReadCode and take widths from qv_Font_GetCharAdvance, so a change to
 * either moves alignment and wrapping along with drawing.
 */
#include "engine/render/TextDraw.h"

#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextPlace.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Guards g_emitter, which may be swapped on one thread while another prints.
std::mutex g_emitterLock;
qvGlyphEmitter g_emitter;

// Lets the public functions take a null font. Helpers such as PrintOnce and Emit read the font
// unchecked, so they need one already resolved here.
const qvFont* Use(const qvFont* font)
{
    return font ? font : qv_Font_GetDefault();
}

// An at-sign code at text[i]: its letter, its argument and its length; none for an ordinary
// character (an at sign not followed by a letter, '(' and a closing ')').
struct Code {
    char letter = 0;
    std::string_view argument;
    size_t length = 0;
};

// Needs i inside the text. Length 0 means an ordinary character; a doubled at sign gives letter
// '@' and length 2, which callers draw as one at sign. "@c(3)" gives letter 'C', argument "3" and
// length 5.
Code ReadCode(std::string_view text, size_t i)
{
    Code c;
    if (text[i] != '@' || i + 1 >= text.size()) return c;
    if (text[i + 1] == '@') {
        c.letter = '@', c.length = 2;
        return c;
    }
    if (i + 2 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 2] != '(') return c;
    // The first closing bracket ends the argument, so it cannot hold one itself. An empty argument
    // still makes a code: "@J()" has length 4 and is skipped without effect, as Number refuses it.
    const size_t close = text.find(')', i + 3);
    if (close == std::string_view::npos) return c;
    c.letter = char(std::toupper(static_cast<unsigned char>(text[i + 1])));
    c.argument = text.substr(i + 3, close - (i + 3));
    c.length = close + 1 - i;
    return c;
}

// True only when the whole text is a decimal number that fits an int; "12a" and an empty argument
// fail. from_chars takes a minus but no plus, hence the plus is skipped by hand. Use out only on
// success, since "12a" has already written 12 to it.
bool Number(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    const char* start = text.data();
    if (start != end && *start == '+') ++start;
    const auto r = std::from_chars(start, end, out);
    return r.ec == std::errc() && r.ptr == end && start != end;
}

float TabWidth(const qvFont* font, uint32_t flags)
{
    return 4 * qv_Font_GetCharAdvance(font, ' ', flags);
}

// Gives the first stop strictly past x, so a tab standing on a stop still moves: with start 10 and
// tab 32, x 10 goes to 42 and x 42 to 74. A font without a space width leaves x alone instead of
// dividing by zero.
float NextTab(float start, float x, float tab)
{
    if (tab <= 0) return x;
    return start + (std::floor((x - start) / tab) + 1) * tab;
}

struct Colour {
    // Order: top-left, top-right, bottom-left, bottom-right, as Queue reads them.
    uint32_t corners[4];
};

// A negative preset number selects the font's own corner colours, for the shadow pass too.
Colour FontColours(const qvFont* font, bool shadow)
{
    Colour c;
    const int preset = shadow ? font->alternatePreset : font->preset;
    if (preset >= 0) std::copy(std::begin(qv_Font_Preset(preset).corners), std::end(qv_Font_Preset(preset).corners), c.corners);
    else std::copy(std::begin(font->corners), std::end(font->corners), c.corners);
    return c;
}

// Finds the quad's top edge. The tests run in priority order and the first matching bit wins, so
// reordering them changes the result of combined flags. With y 100, scaleY 2, baseline 10 and
// offsetY 3, flag 0x40 gives 100 - 0.5 - 6 + 20 = 113.5; adding 0x8 gives 119.5. The height counts
// only for 0x10, and only when no earlier bit matched.
float PlacementTop(const qvFont* font, const qvGlyph& g, uint32_t flags, float y, float height)
{
    const float sy = font->scaleY, B = font->baseline * sy, s8 = g.offsetY;
    const float* M = font->metrics;
    const uint32_t place = flags & QV_TEXT_PLACE_MASK;
    if (place == 0 || (flags & 0x8) || (flags & 0x20)) return y - 0.5f + B;
    if (flags & 0x40) return y - 0.5f - s8 * sy + B;
    if (flags & 0x800) return y - 0.5f - sy * (s8 - M[1] / 2) + B;
    if (flags & 0x80) return y - 0.5f - (s8 - M[0]) * sy + B;
    if (flags & 0x2000) return y - 0.5f - sy * (s8 - M[0] / 2) + B;
    if (flags & 0x4000) return y - 0.5f - sy * font->lineHeight / 2 + B;
    if (flags & 0x100) return y - 0.5f - (s8 - M[1]) * sy + B;
    if (flags & 0x200) return y - 0.5f - (s8 - M[3]) * sy + B;
    if (flags & 0x400) return y - 0.5f - (s8 + M[2]) * sy + B;
    if (flags & 0x1000) return y - 0.5f - sy * (s8 - M[3] / 2) + B;
    return y - 0.5f + B - ((flags & 0x10) ? height : 0);
}

// Without an installed emitter the glyphs of one font and page gather into a run, which goes to
// the run sink (the 2-D queue's text items once the display is open) when the page or font
// changes and when the print ends.
struct PendingRun {
    const qvFont* font = nullptr;
    const qvImage* page = nullptr;
    std::vector<qvGlyphVertex> vertices;
};
// One per thread, so prints running at the same time do not mix their vertices.
thread_local PendingRun t_pending;

// Sends what has gathered, then forgets font and page even if nothing was sent, so no pointer to
// either is kept from one print to the next.
void FlushPending()
{
    PendingRun& p = t_pending;
    if (!p.vertices.empty()) {
        qvTextRun run;
        run.font = p.font, run.page = p.page, run.blend = p.font ? p.font->blend : 0;
        run.vertices = int(p.vertices.size());
        qv_Text_SendRun(run, p.vertices.data(), p.vertices.size());
        p.vertices.clear();
    }
    p.font = nullptr, p.page = nullptr;
}

void Queue(const qvFont* font, const qvTextQuad& q)
{
    PendingRun& p = t_pending;
    if (p.page != q.page || p.font != font) {
        // Flushing comes first: it sends the old vertices under the old font and page and then
        // clears both, so the new pair has to be stored after it.
        FlushPending();
        p.font = font, p.page = q.page;
    }
    // Corners top-left, top-right, bottom-right; top-left, bottom-right, bottom-left.
    const qvGlyphVertex tl{q.left, q.top, 0, q.colours[0], q.u0, q.v0}, tr{q.right, q.top, 0, q.colours[1], q.u1, q.v0};
    const qvGlyphVertex bl{q.left, q.bottom, 0, q.colours[2], q.u0, q.v1}, br{q.right, q.bottom, 0, q.colours[3], q.u1, q.v1};
    p.vertices.insert(p.vertices.end(), {tl, tr, br, tl, br, bl});
}

// Returns a copy so that the emitter runs outside the lock; an emitter that calls
// qv_Text_SetEmitter would otherwise deadlock.
qvGlyphEmitter CurrentEmitter()
{
    std::lock_guard<std::mutex> guard(g_emitterLock);
    return g_emitter;
}

// Builds one glyph's quad. The whole part of the glyph's v coordinate is its page: vT 2.25 follows
// nextFrame twice and leaves v0 at 0.25. A glyph whose page chain ends too early is not drawn.
void Emit(const qvFont* font, const qvGlyph& g, uint32_t code, uint32_t flags, float x, float y, const Colour& colour, const qvGlyphEmitter& emitter)
{
    if (!g.Present()) return;
    const qvImage* page = font->page;
    const int pageNumber = int(std::floor(g.vT));
    for (int i = 0; i < pageNumber && page; ++i) page = page->nextFrame;
    if (!page) return;
    const float W = float(page->width), H = float(page->height);
    float offset = g.offsetX * font->scaleX;
    const float advance = g.advance;
    // Digits take the tabular case even when the monospace flag is also set.
    // qv_Font_GetCharAdvance tests in the same order, and the two must stay in step.
    if ((flags & QV_TEXT_TABULAR) && code >= '0' && code <= '9') offset = (font->widestDigit - advance) / 2;
    else if (flags & QV_TEXT_MONOSPACE) offset = (font->widestGlyph - advance) / 2;
    qvTextQuad q;
    q.left = x + offset - 0.5f;
    // The size comes from the texture area: u from 0.25 to 0.3125 on a page 256 wide makes 16
    // pixels before scaling.
    q.right = q.left + W * (g.uR - g.uL) * font->scaleX;
    const float height = H * (g.vB - g.vT) * font->scaleY;
    q.top = PlacementTop(font, g, flags, y, height);
    q.bottom = q.top + height;
    q.u0 = g.uL, q.u1 = g.uR;
    q.v0 = g.vT - float(pageNumber), q.v1 = g.vB - float(pageNumber);
    std::copy(std::begin(colour.corners), std::end(colour.corners), q.colours);
    q.page = page;
    q.secondEmitter = (flags & QV_TEXT_SECOND_EMITTER) != 0;
    if (emitter) emitter(q);
    else Queue(font, q);
}

// Draws the text in one pass and returns the rounded y one line height of the starting font below
// the last line.
int PrintOnce(const qvFont* font, uint32_t flags, float x, float y, std::string_view text, float wrap, bool shadow)
{
    const float startX = x;
    if (wrap <= 0) {
        const float width = qv_Font_MeasureMarkedText(font, text);
        if (flags & QV_TEXT_RIGHT) x -= width;
        else if (flags & QV_TEXT_CENTRE) x -= std::round(width / 2);
    }
    // Counts newline characters only; lines made by wrapping do not enter the block height.
    int lines = 1;
    for (char c : text) lines += c == '\n';
    const float blockHeight = font->scaleY * font->lineHeight * float(lines);
    if (flags & QV_TEXT_BOTTOM) y -= blockHeight;
    else if (flags & QV_TEXT_MIDDLE) y -= std::round(blockHeight / 2);
    const float lineStart = x;
    // Taken once, so an emitter swapped during the print takes effect with the next one.
    const qvGlyphEmitter emitter = CurrentEmitter();
    Colour colour = FontColours(font, shadow);
    const qvFont* current = font;
    for (size_t i = 0; i < text.size();) {
        const Code code = ReadCode(text, i);
        if (code.length && code.letter != '@') {
            int n = 0;
            const bool number = Number(code.argument, n);
            // Colour codes need exactly one digit, and the shadow pass ignores them so that the
            // shadow keeps its own colours.
            if (code.letter == 'C' && number && n >= 0 && n <= 9 && code.argument.size() == 1 && !shadow) {
                std::copy(std::begin(qv_Font_Preset(n).corners), std::end(qv_Font_Preset(n).corners), colour.corners);
            } else if (code.letter == 'F' && number) {
                // A number without a font keeps the current one.
                if (const qvFont* next = qv_Font_ByNumber(n)) current = next;
            } else if (code.letter == 'J' && number) {
                // The jump is measured from the line start, not from the pen. When wrapping, if
                // the word after the code does not fit from there, it goes to the start of the
                // next line instead.
                x = lineStart + float(n);
                if (wrap > 0 && !qv_Font_TextFits(current, text.substr(i + code.length), wrap, x - startX)) x = lineStart, y += current->scaleY * current->lineHeight;
            } else if (code.letter == 'Y' && number) {
                y += float(n);
            }
            // Codes with an unknown letter or a bad argument are skipped here as well, so they do
            // not show up in the text.
            i += code.length;
            continue;
        }
        // The cast through unsigned char keeps bytes above 127 at 128 to 255 instead of turning
        // them into huge codes.
        const uint32_t c = code.letter == '@' ? uint32_t('@') : uint32_t(static_cast<unsigned char>(text[i]));
        i += code.length ? code.length : 1;
        if (c == '\n') {
            x = lineStart, y += current->scaleY * current->lineHeight;
            continue;
        }
        if (c == '\t') {
            x = NextTab(lineStart, x, TabWidth(current, flags));
            continue;
        }
        if (c == ' ' && wrap > 0) {
            // Looks ahead at the next word before placing the space. With wrap 100, the pen at 70,
            // a space of 5 and a word of 30, 105 is too wide, so the line breaks and the space is
            // dropped. A word longer than the wrap width is not split.
            const float after = x + qv_Font_GetCharAdvance(current, ' ', flags);
            if (!qv_Font_TextFits(current, text.substr(i), wrap, after - startX)) {
                x = lineStart, y += current->scaleY * current->lineHeight;
                continue;
            }
        }
        const qvGlyph* g = qv_Font_FindGlyph(current, c);
        const float advance = qv_Font_GetCharAdvance(current, c, flags);
        if (g && advance > 0) Emit(current, *g, c, flags, x, y, colour, emitter);
        // The pen moves in whole pixels: an advance of 7.4 moves it by 7.
        x += std::round(advance);
    }
    FlushPending();
    return int(std::lround(y + font->scaleY * font->lineHeight));
}

} // namespace

// Returns the previous emitter so the caller can put it back; an empty one sends glyphs to the run
// sink again.
qvGlyphEmitter qv_Text_SetEmitter(qvGlyphEmitter emitter)
{
    std::lock_guard<std::mutex> guard(g_emitterLock);
    std::swap(g_emitter, emitter);
    return emitter;
}

float qv_Font_GetCharWidth(const qvFont* font, uint32_t code)
{
    font = Use(font);
    const qvGlyph* g = qv_Font_FindGlyph(font, code);
    if (!g) return 0; // codes past the table draw nothing
    // Strongly negative letter spacing is held at 0, so a character cannot pull the pen backwards.
    return std::max((g->advance + font->letterSpacing) * font->scaleX, 0.0f);
}

// A code without a glyph gives 0 even under the monospace flag. With widestDigit 10, spacing 1 and
// scaleX 1.5, the tabular flag makes both '1' and '8' advance 16.5.
float qv_Font_GetCharAdvance(const qvFont* font, uint32_t code, uint32_t flags)
{
    font = Use(font);
    const qvGlyph* g = qv_Font_FindGlyph(font, code);
    if (!g) return 0;
    float advance = g->advance;
    if ((flags & QV_TEXT_TABULAR) && code >= '0' && code <= '9') advance = font->widestDigit;
    else if (flags & QV_TEXT_MONOSPACE) advance = font->widestGlyph;
    return std::max((advance + font->letterSpacing) * font->scaleX, 0.0f);
}

// Returns the width of the widest line, counted from 0, so a J code sets x directly to its number.
float qv_Font_MeasureMarkedText(const qvFont* font, std::string_view text)
{
    font = Use(font);
    float widest = 0, x = 0;
    for (size_t i = 0; i < text.size();) {
        const Code code = ReadCode(text, i);
        if (code.length && code.letter != '@') {
            int n = 0;
            const bool number = Number(code.argument, n);
            // The font switches here only for a one-digit number (a code of five characters).
            if (code.letter == 'F' && number && code.length == 5) {
                if (const qvFont* next = qv_Font_ByNumber(n)) font = next;
            } else if (code.letter == 'J' && number) {
                x = float(n);
            }
            i += code.length;
            continue;
        }
        const uint32_t c = code.letter == '@' ? uint32_t('@') : uint32_t(static_cast<unsigned char>(text[i]));
        i += code.length ? code.length : 1;
        if (c == '\n') {
            widest = std::max(widest, x), x = 0;
            continue;
        }
        if (c == '\t') {
            x = NextTab(0, x, TabWidth(font, 0));
            continue;
        }
        x += qv_Font_GetCharAdvance(font, c, 0);
    }
    // The last line has no newline to record it, so it is compared here.
    return std::max(widest, x);
}

// Tests only the first word, starting at x: a space or any lower code ends it. Ending exactly at
// width still fits, and a width of 0 or less means no limit. Font codes within the word switch the
// font for this test only.
bool qv_Font_TextFits(const qvFont* font, std::string_view text, float width, float x)
{
    if (width <= 0) return true;
    font = Use(font);
    for (size_t i = 0; i < text.size();) {
        const Code code = ReadCode(text, i);
        if (code.length && code.letter != '@') {
            int n = 0;
            if (code.letter == 'F' && Number(code.argument, n))
                if (const qvFont* next = qv_Font_ByNumber(n)) font = next;
            i += code.length;
            continue;
        }
        const uint32_t c = code.letter == '@' ? uint32_t('@') : uint32_t(static_cast<unsigned char>(text[i]));
        if (c <= ' ') break;
        i += code.length ? code.length : 1;
        x += qv_Font_GetCharAdvance(font, c, 0);
        if (x > width) return false;
    }
    return true;
}

namespace {

// Fonts of versions 6 to 8 are laid out by the wide-text engine; its glyph triangles come back
// here as quads for the glyph emitter.
int PrintThroughLayout(const qvFont* font, uint32_t flags, float x, float y, std::string_view text, float wrapWidth)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(wchar_t(static_cast<unsigned char>(c)));
    const qvGlyphEmitter emitter = CurrentEmitter();
    const bool collect = static_cast<bool>(emitter);
    // The temporary sink captures this function's locals by reference, so the previous sink must
    // be back in place before returning.
    qvTextRunSink previous;
    // An installed emitter gets the quads back; otherwise the runs go to the run sink as placed.
    if (collect) previous = qv_Text_SetRunSink([&](const qvTextRun& run, const qvGlyphVertex* v, size_t n) {
                     // Six vertices make one quad, in the order Queue writes them: 0 top-left, 1
                     // top-right, 2 bottom-right, 5 bottom-left. An incomplete group at the end is
                     // ignored.
                     for (size_t i = 0; emitter && i + 6 <= n; i += 6) {
                         qvTextQuad q;
                         q.left = v[i].x, q.top = v[i].y, q.right = v[i + 1].x, q.bottom = v[i + 2].y;
                         q.u0 = v[i].u, q.v0 = v[i].v, q.u1 = v[i + 2].u, q.v1 = v[i + 2].v;
                         q.colours[0] = v[i].colour, q.colours[1] = v[i + 1].colour, q.colours[2] = v[i + 5].colour, q.colours[3] = v[i + 2].colour;
                         q.page = run.page;
                         q.secondEmitter = (flags & QV_TEXT_SECOND_EMITTER) != 0;
                         emitter(q);
                     }
                 });
    // Continuation is switched off for this one call, and the caller's setting is restored after
    // it.
    const bool continuation = qv_Text_GetContinuation();
    qv_Text_SetContinuation(false);
    // The second-emitter flag is removed here because the sink above already passes it on in each
    // quad.
    qv_Font_DrawText(wide, font, flags & ~uint32_t(QV_TEXT_SHADOW | QV_TEXT_SECOND_EMITTER), x, y, 0, wrapWidth);
    qv_Text_SetContinuation(continuation);
    if (collect) qv_Text_SetRunSink(std::move(previous));
    float height = 0;
    qv_Text_GetLastSize(nullptr, &height);
    return int(std::lround(y + height));
}

} // namespace

int qv_Font_Print(qvFont* font, uint32_t flags, float x, float y, std::string_view text, float wrapWidth)
{
    const qvFont* f = Use(font);
    if (f->kind == QV_FONT_V6 || f->kind == QV_FONT_CODED) return PrintThroughLayout(f, flags, x, y, text, wrapWidth);
    // The shadow is drawn first so that the text lies over it; its offset does not affect the
    // returned y.
    if (flags & QV_TEXT_SHADOW) PrintOnce(f, flags, x + float(f->shadowX), y + float(f->shadowY), text, wrapWidth, true);
    return PrintOnce(f, flags, x, y, text, wrapWidth, false);
}
