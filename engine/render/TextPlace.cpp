/*
 * Turns a finished layout into glyph quads and hands them, run by run, to a sink. The draw
 * functions lay the text out, scale the matrix when the text is fitted to a width, and call
 * qv_TextLayout_Place, which walks lines and runs with a pen and has qv_TextLayout_EmitRun write
 * the vertices. The text lock is held through a placement, and the graphics lock is taken inside
 * it for each emitted run. The end and size of the last placement are shared state, so the order
 * of draw calls can decide where a text lands.
 */
#include "engine/render/TextPlace.h"

#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Guards g_sink alone and is not recursive, so it is held just long enough to copy or swap the
// sink, not while a sink runs.
std::mutex g_sinkLock;
qvTextRunSink g_sink;
// When set, a text placed at x 0 starts where the previous one ended. Read and written under the
// text lock.
bool g_continuation = true;
float g_angle = 0;
float g_lastEndX = 0, g_lastHeight = 0, g_lastWidth = 0;

// Holds the text lock for a scope, so early returns release it too. Functions here nest it freely
// because the lock is recursive.
struct TextLock {
    TextLock() { qv_Text_Lock(); }
    ~TextLock() { qv_Text_Unlock(); }
};

// Half of the font's letter spacing in screen pixels. A null font counts as no spacing, not as the
// default font's.
float HalfSpacing(const qvFont* font)
{
    return font ? font->letterSpacing * font->scaleX * qv_Text_ScreenScaleX() * 0.5f : 0.0f;
}

float Pitch(const qvTextLayout& l, bool single)
{
    const qvFont* f = single ? l.base : (l.metricsFont ? l.metricsFont : l.base);
    const float sy = qv_Text_ScreenScaleY();
    // The two forms are not interchangeable: the multi-font one applies the font's scale to the
    // line spacing alone. With line height 10, spacing 2, font scale 0.5 and screen scale 1, the
    // single form gives (14 + 2) * 0.5 = 8 and the other 14 + 1 = 15.
    return std::trunc(single ? (f->lineHeight * 1.4f + f->lineSpacing) * f->scaleY * sy : (f->lineHeight * 1.4f + f->scaleY * f->lineSpacing) * sy);
}

// The glyph's top: V is the font's vertical scale on screen, bit2 the render option that halves
// the centred placement's middle metric.
float Top(const qvFont* font, const qvGlyph& g, uint32_t flags, float V, bool bit2)
{
    const float H = font->lineHeight, M3 = font->metrics[0], M4 = font->metrics[1], M5 = font->metrics[2], M6 = font->metrics[3], Y = g.offsetY;
    float e;
    bool any = true;
    // The first match wins, so the order of the tests is the priority of the flags: with 0x8 and
    // 0x80 both set, 0x8 decides. With none of the bits in 0x7FF8 set, the glyph's own offset is
    // used as it is.
    if (flags & 0x8) e = Y - std::max(M4, M6);
    else if ((flags & 0x20) && bit2) e = Y + M5 * 0.5f - H * 0.5f;
    else if (flags & 0x20) e = Y + M5 - H * 0.5f;
    else if ((flags & 0x40) || !(flags & 0x7FF8)) e = Y;
    else if (flags & 0x800) e = Y - M4 * 0.5f;
    else if (flags & 0x80) e = Y - M3;
    else if (flags & 0x2000) e = Y - M3 * 0.5f;
    else if (flags & 0x4000) e = Y + M5 - H * 0.5f;
    else if (flags & 0x100) e = Y - M4;
    else if (flags & 0x200) e = Y - M6;
    else if (flags & 0x400) e = Y + M5;
    else if (flags & 0x1000) e = Y - M6 * 0.5f;
    else if (flags & 0x10) e = Y + M5;
    else e = 0, any = false;
    // A larger e raises the glyph, as y grows downwards. Baseline 20, e 3 and V 1.25 give 25 -
    // 3.75 = 21.25, which is floored to 21 so that tops sit on whole pixels, unless exact tops are
    // asked for.
    const float top = any ? font->baseline * V - V * e : font->baseline * V;
    return (flags & QV_PLACE_EXACT_TOPS) ? top : std::floor(top);
}

// Scales alpha by a factor that depends on how far across the wrap width the glyph's left edge
// lies. The pairs must be in ascending order of position, since the search stops at the first one
// not left of the glyph. Right of the last pair, alpha is unchanged.
uint32_t FadeAlpha(uint32_t a, float left, float wrap, const qvFadePair* fade, int count)
{
    // Without a wrap width there is nothing to fade across (the position would divide by 0).
    if (!fade || count <= 0 || wrap <= 0) return a;
    const float p = std::max(left, 0.0f) / wrap;
    for (int k = 0; k < count; ++k) {
        if (fade[k].position < p) continue;
        if (k == 0) return uint32_t(std::clamp(std::round(fade[0].factor) * float(a), 0.0f, 255.0f));
        const float span = fade[k].position - fade[k - 1].position;
        // Blends linearly between the two pairs around the glyph. Between (0.5, 1) and (1, 0), a
        // glyph at 0.75 gets 1 - 1 * 0.25 / 0.5 = 0.5, so alpha 200 becomes 100.
        const float f = span > 0 ? fade[k - 1].factor + (fade[k].factor - fade[k - 1].factor) * (p - fade[k - 1].position) / span : fade[k].factor;
        return uint32_t(std::clamp(std::round(float(a) * f), 0.0f, 255.0f));
    }
    return a;
}

} // namespace

// Returns the sink that was set before, so a caller can put it back afterwards.
qvTextRunSink qv_Text_SetRunSink(qvTextRunSink sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    std::swap(g_sink, sink);
    return sink;
}

void qv_Text_SendRun(const qvTextRun& run, const qvGlyphVertex* vertices, size_t count)
{
    qvTextRunSink sink;
    {
        // The sink is copied and then called with the lock released, so a sink may call
        // qv_Text_SetRunSink without deadlocking.
        std::lock_guard<std::mutex> guard(g_sinkLock);
        sink = g_sink;
    }
    if (!sink || !vertices || count == 0) return;
    QV::GfxLockGuard render;
    sink(run, vertices, count);
}

// Writes one run's quads from the given pen and returns how far the run advances. An index out of
// range gives width 0 and no vertices. The caller adds the returned width to its pen, as nothing
// in the layout is changed.
float qv_TextLayout_EmitRun(const qvTextPlacement& placement, const qvTextLayout& l, int runIndex, float pen, float yOffset, qvGlyphVertex* out, size_t capacity, size_t& written, const qvFadePair* fade, int fadeCount)
{
    TextLock lock;
    written = 0;
    if (runIndex < 0 || runIndex >= l.runCount) return 0;
    const qvTextRun& run = l.runs[size_t(runIndex)];
    const qvFont* font = run.font ? run.font : qv_Font_GetDefault();
    // What stays the same for the whole run is read once: a run is up to a line of glyphs.
    const float S = font->scaleX * qv_Text_ScreenScaleX(), V = font->scaleY * qv_Text_ScreenScaleY();
    const bool bit2 = (qv_Text_RenderOptions() & 4u) != 0;
    const uint32_t flags = l.flags;
    const qvImage* page = font->page;
    const float W = page ? float(page->width) : 0, Hp = page ? float(page->height) : 0;
    const float m0 = placement.m[0], m1 = placement.m[1], m2 = placement.m[2], m3 = placement.m[3], m4 = placement.m[4], m5 = placement.m[5];
    const std::wstring_view t = l.text;
    const size_t end = std::min(run.end, t.size());
    float width = 0;
    // The characters skipped here have to be those the layout pass skipped, or the pen would drift
    // away from the measured line width.
    for (size_t i = run.first; i < end;) {
        long directive = 0;
        if (t[i] == L'@') {
            directive = qv_TextLayout_DirectiveLength(t, i);
            if (directive > 0) {
                i += size_t(directive);
                continue;
            }
            // An escaped at sign: the first one is dropped and the second is laid out as a plain
            // character. The test on directive further down keeps it from being taken as a font
            // switch.
            if (directive < 0) ++i;
        }
        const uint32_t code = uint32_t(t[i++]);
        if (code == '\n' || code == '\r') continue;
        if (l.alternateCount > 0 && directive >= 0) {
            bool switchChar = false;
            for (int a = 0; a < l.alternateCount; ++a) switchChar |= code == uint32_t(l.open[a]) || code == uint32_t(l.close[a]);
            if (switchChar) continue;
        }
        const qvGlyph* g = qv_TextLayout_Glyph(font, code);
        if (!g) continue;
        const float advance = qv_TextLayout_Advance(font, *g, code, flags);
        // A null buffer or a full one drops quads but not advances, so the returned width is still
        // complete. Whole glyphs are written or none, which keeps written a multiple of six.
        if (code != ' ' && written + 6 <= capacity && out) {
            float offset = g->offsetX;
            // Centres a digit in the widest digit's cell, so columns of numbers line up: with a
            // widest digit of 12 and an advance of 8, the offset is 2 before scaling. The
            // monospace case does the same with the widest glyph.
            if ((flags & QV_LAYOUT_TABULAR) && code >= '0' && code <= '9') offset = (font->widestDigit - g->advance) * 0.5f;
            else if (flags & QV_LAYOUT_MONOSPACE) offset = (font->widestGlyph - g->advance) * 0.5f;
            const float left = pen + width + S * offset - 0.5f;
            // The quad's size comes from the texture rectangle: a u span of 0.0625 on a page 256
            // wide is 16 texels, or 24 pixels at scale 1.5.
            const float right = left + (g->uR - g->uL) * W * S;
            // Edges half a pixel above and left of pixel centres, so texel centres meet them: a
            // top on the pixel's centre samples on the texel's edge and loses the glyph's top row.
            const float rounded = Top(font, *g, flags, V, bit2) + yOffset;
            const float top = rounded - 0.5f;
            const float bottom = rounded + (g->vB - g->vT) * Hp * V - 0.5f;
            // The whole part of vT is taken off both v coordinates: 2.25 to 2.5 becomes 0.25 to
            // 0.5. Rounding vB by itself would turn a bottom edge of exactly 3 into 0 instead of
            // 1.
            const float page0 = g->vT >= 0.0f && g->vT < 1.0f ? 0.0f : std::trunc(g->vT);                // the first page needs no rounding
            uint32_t c0 = run.colours[0], c1 = run.colours[1], c2 = run.colours[2], c3 = run.colours[3]; // TL, TR, BR, BL
            if (fade) {
                // The top-left corner's alpha is faded and given to all four corners, so a fade
                // replaces any difference in alpha between them. Colour gradients are kept.
                const uint32_t alpha = FadeAlpha(c0 >> 24, left, l.wrapWidth, fade, fadeCount) << 24;
                c0 = (c0 & 0x00FFFFFFu) | alpha, c1 = (c1 & 0x00FFFFFFu) | alpha, c2 = (c2 & 0x00FFFFFFu) | alpha, c3 = (c3 & 0x00FFFFFFu) | alpha;
            }
            const float vT = g->vT - page0, vB = g->vB - page0;
            // Corners transformed once, then written field by field: a vertex built whole and
            // copied six times stalls on the copy.
            const float xl = m0 * left, xr = m0 * right, yl = m1 * left, yr = m1 * right;
            const float xt = m2 * top, xb = m2 * bottom, yt = m3 * top, yb = m3 * bottom;
            const float TLx = xl + xt + m4, TLy = yl + yt + m5, TRx = xr + xt + m4, TRy = yr + yt + m5;
            const float BRx = xr + xb + m4, BRy = yr + yb + m5, BLx = xl + xb + m4, BLy = yl + yb + m5;
            auto put = [](qvGlyphVertex& v, float x, float y, uint32_t colour, float u, float tv) {
                v.x = x, v.y = y, v.z = 0, v.colour = colour, v.u = u, v.v = tv;
            };
            // Two triangles: TL TR BR, TL BR BL.
            qvGlyphVertex* o = out + written;
            put(o[0], TLx, TLy, c0, g->uL, vT);
            put(o[1], TRx, TRy, c1, g->uR, vT);
            put(o[2], BRx, BRy, c2, g->uR, vB);
            put(o[3], TLx, TLy, c0, g->uL, vT);
            put(o[4], BRx, BRy, c2, g->uR, vB);
            put(o[5], BLx, BLy, c3, g->uL, vB);
            written += 6;
        }
        width += advance;
    }
    return width;
}

// Places the layout's lines under the matrix, or one line when lineToDraw is not negative. The
// text lock must cover the layout's fonts, the shared end position and the sink calls together, so
// it is held to the end.
void qv_TextLayout_Place(const qvTextLayout& l, const qvTextPlacement& placementIn, int lineToDraw, bool single, const qvFadePair* fade, int fadeCount, const qvTextRunSink* into)
{
    TextLock lock;
    qvTextPlacement p = placementIn;
    const float sx = qv_Text_ScreenScaleX();
    // An x of exactly 0 means carrying on from the last text. If that ended at 120 and the screen
    // scale is 2, the origin moves 60 units along the line direction. To start at 0, turn
    // continuation off or reset the last placement first.
    if (p.m[4] == 0 && g_continuation) {
        const float shift = g_lastEndX / sx;
        p.m[4] += p.m[0] * shift, p.m[5] += p.m[1] * shift;
    }
    const float pitch = Pitch(l, single);
    float total = 0;
    if (l.flags & (0x10 | 0x20)) {
        for (int i = 0; i + 1 < l.lineCount; ++i) total += pitch;
        // Lifts the block so that its last line (0x10) or its middle (0x20) sits at the given y.
        // Three lines of pitch 15 go up by 30 or by 15. The move follows the matrix's down
        // direction, so it also holds for turned text.
        const float up = (l.flags & 0x10) ? total : std::trunc(total * 0.5f);
        p.m[4] -= p.m[2] * up, p.m[5] -= p.m[3] * up;
    }
    // Chosen once, so every run of this placement goes to the same sink even if another is set
    // meanwhile. A sink passed in replaces the shared one for this call.
    qvTextRunSink sink;
    if (into) {
        sink = *into;
    } else {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        sink = g_sink;
    }
    // Reused from run to run to save allocations. The next run overwrites it, so a sink must be
    // done with the vertices, or have copied them, when it returns.
    static thread_local std::vector<qvGlyphVertex> vertices;
    total = 0;
    float pen = 0;
    for (int li = 0; li < l.lineCount; ++li) {
        const qvTextLine& line = l.lines[size_t(li)];
        const int firstRun = line.firstRun, lastRun = li + 1 < l.lineCount ? l.lines[size_t(li + 1)].firstRun : l.runCount;
        const bool draw = lineToDraw < 0 || lineToDraw == li;
        if (draw && firstRun < lastRun) {
            pen = (l.flags & 0x2) ? -line.width * sx : (l.flags & 0x4) ? -std::trunc(line.width * 0.5f * sx)
                                                                       : 0.0f;
            if (qv_Text_RenderOptions() & 2u) pen += HalfSpacing(l.runs[size_t(firstRun)].font);
            const qvFont* previous = nullptr;
            float yOffset = 0, savedPen = 0, rubyEnd = pen, baseStart = pen;
            bool inRuby = false;
            for (int r = firstRun; r < lastRun; ++r) {
                const qvTextRun& run = l.runs[size_t(r)];
                // Where the font changes, half the old font's spacing is traded for half the new
                // one's: going from spacing 4 to 6 at scale 1 moves the pen by 3 - 2 = 1.
                if (previous && run.font != previous) pen += HalfSpacing(run.font) - HalfSpacing(previous);
                previous = run.font;
                const bool rubyText = (run.flags & QV_RUN_RUBY_TEXT) != 0;
                // A ruby text is taken to annotate the run just before it, so it needs a preceding
                // run on the same line.
                if (rubyText && !inRuby && r > firstRun) {
                    const qvTextRun& base = l.runs[size_t(r - 1)];
                    const qvFont* bf = base.font ? base.font : qv_Font_GetDefault();
                    yOffset = -(bf->scaleY * bf->lineHeight * qv_Text_ScreenScaleY() * bf->rubyOffset);
                    savedPen = pen;
                    // Centres the ruby over its base: a base starting at 100 with width 40 and a
                    // ruby of width 20 give 110. The maximum keeps it from running into the
                    // previous ruby or starting left of the line.
                    pen = std::max(baseStart + (base.width - run.width) * 0.5f, rubyEnd);
                    inRuby = true;
                } else if (!rubyText && inRuby) {
                    // Going back to the saved pen means a ruby takes up no room in the line. This
                    // has to happen before baseStart is taken below, or the next base would be
                    // recorded at the ruby's end.
                    rubyEnd = pen, pen = savedPen, yOffset = 0, inRuby = false;
                }
                if (!rubyText) baseStart = pen;
                if (run.vertices > 0) {
                    vertices.resize(size_t(run.vertices) + 6);
                    size_t written = 0;
                    float width;
                    {
                        QV::GfxLockGuard render;
                        width = qv_TextLayout_EmitRun(p, l, r, pen, yOffset, vertices.data(), vertices.size(), written, fade, fadeCount);
                        if (sink && written) sink(run, vertices.data(), written);
                    }
                    pen += width;
                } else {
                    // A run without vertices still moves the pen by its spaces. The sum is
                    // truncated, not each space: three spaces of 4.5 give 13.
                    const qvFont* f = run.font ? run.font : qv_Font_GetDefault();
                    const qvGlyph* space = qv_TextLayout_Glyph(f, ' ');
                    const float adv = space ? qv_TextLayout_Advance(f, *space, ' ', l.flags) : 0;
                    size_t spaces = 0;
                    for (size_t i = run.first; i < std::min(run.end, l.text.size()); ++i) spaces += l.text[i] == L' ';
                    pen += std::trunc(adv * float(spaces));
                }
            }
            // A line that ends in a ruby ends where its base text did, so the next text carries on
            // from there.
            if (inRuby) pen = savedPen;
            pen -= HalfSpacing(l.runs[size_t(lastRun - 1)].font);
        }
        total += pitch;
        g_lastWidth = line.width * sx;
        // Undrawn lines move the origin too, so a single chosen line lands where it would in the
        // whole block.
        if (li + 1 < l.lineCount) p.m[4] += p.m[2] * pitch, p.m[5] += p.m[3] * pitch;
    }
    // The pen of the last line drawn, while the width kept above is that of the layout's last line
    // and the height counts all lines.
    g_lastEndX = pen;
    g_lastHeight = total;
}

// Lays the text out with one font and places it. The result is 0 whether or not anything was
// drawn; qv_Text_GetLastSize gives the size.
float qv_Font_DrawTransformed(const qvTextPlacement& placementIn, uint32_t flags, const qvFont* font, std::wstring_view text, int line, float targetWidth, const qvFadePair* fade, int fadeCount, float wrapWidth)
{
    TextLock lock;
    static thread_local qvTextLayout layout;
    // The record is kept per thread and reused, so it is emptied first; otherwise runs, counts and
    // pass state would carry over from the previous call.
    layout = {};
    layout.base = font, layout.flags = flags, layout.text = text, layout.wrapWidth = wrapWidth;
    qvTextPlacement p = placementIn;
    if ((flags & QV_LAYOUT_FIT) && targetWidth > 0) {
        // A fitted text is laid out unwrapped, and with wrap width 0 FadeAlpha leaves alpha alone,
        // so fade pairs have no effect on it.
        layout.wrapWidth = 0;
        if (!qv_TextLayout_Run(layout)) return 0;
        float widest = 0;
        for (int i = 0; i < layout.lineCount; ++i) widest = std::max(widest, layout.lines[size_t(i)].width);
        const float factor = widest > 0 ? targetWidth / widest : 1.0f;
        // A target of 200 for a widest line of 400 gives 0.5 and shrinks the text. A line of 100
        // gives 2, which is applied only with the grow flag. Height is scaled just when asked for.
        if (factor < 1.0f || (flags & QV_PLACE_FIT_GROW)) {
            p.m[0] *= factor, p.m[1] *= factor;
            if (flags & QV_PLACE_FIT_HEIGHT) p.m[2] *= factor, p.m[3] *= factor;
        }
    } else if (!qv_TextLayout_Run(layout)) {
        return 0;
    }
    qv_TextLayout_Place(layout, p, line, true, fade, fadeCount);
    return 0;
}

float qv_Font_DrawText(std::wstring_view text, const qvFont* font, uint32_t flags, float x, float y, float targetWidth, float wrapWidth)
{
    // The shared angle is in degrees. At 90 the line direction becomes (0, 1), so the text runs
    // along y.
    const float a = g_angle * 3.14159265358979f / 180.0f;
    qvTextPlacement p;
    p.m[0] = std::cos(a), p.m[1] = std::sin(a), p.m[2] = -std::sin(a), p.m[3] = std::cos(a), p.m[4] = x, p.m[5] = y;
    return qv_Font_DrawTransformed(p, flags, font, text, -1, targetWidth, nullptr, 0, wrapWidth);
}

float qv_Text_DrawTwoFonts(const qvFont* base, uint32_t flags, const qvFont* second, std::wstring_view text, const qvTextPlacement& placement, int line, float targetWidth, float wrapWidth)
{
    TextLock lock;
    static thread_local qvTextLayout layout;
    layout = {};
    layout.base = base, layout.flags = flags, layout.text = text, layout.wrapWidth = (flags & QV_LAYOUT_FIT) && targetWidth > 0 ? 0 : wrapWidth;
    // Text between braces uses the second font, or the default font when none is given.
    layout.alternates[0] = second ? second : qv_Font_GetDefault(), layout.open[0] = L'{', layout.close[0] = L'}', layout.alternateCount = 1;
    if (!qv_TextLayout_RunMultiFont(layout)) return 0;
    qvTextPlacement p = placement;
    if ((flags & QV_LAYOUT_FIT) && targetWidth > 0 && layout.lineCount) {
        // Only the first line's width decides the factor here, unlike the single-font path, which
        // takes the widest line.
        const float factor = layout.lines[0].width > 0 ? targetWidth / layout.lines[0].width : 1.0f;
        if (factor < 1.0f || (flags & QV_PLACE_FIT_GROW)) {
            p.m[0] *= factor, p.m[1] *= factor;
            if (flags & QV_PLACE_FIT_HEIGHT) p.m[2] *= factor, p.m[3] *= factor;
        }
    }
    qv_TextLayout_Place(layout, p, line, false);
    return 0;
}

// Sends the text to the sink through qv_Text_DrawTwoFonts, turned by the shared angle, and returns
// its 0. The size is read with qv_Text_GetLastSize.
float qv_Text_MeasureTwoFonts(const qvFont* base, const qvFont* second, std::wstring_view text, uint32_t flags, float x, float y, float targetWidth, float wrapWidth)
{
    const float a = g_angle * 3.14159265358979f / 180.0f;
    qvTextPlacement p;
    p.m[0] = std::cos(a), p.m[1] = std::sin(a), p.m[2] = -std::sin(a), p.m[3] = std::cos(a), p.m[4] = x, p.m[5] = y;
    return qv_Text_DrawTwoFonts(base, flags, second, text, p, -1, targetWidth, wrapWidth);
}

float qv_Text_DrawMultiFont(std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float x, float y, float targetWidth, int line, float wrapWidth)
{
    TextLock lock;
    static thread_local qvTextLayout layout;
    layout = {};
    layout.base = fonts && count > 0 ? fonts[0] : nullptr;
    layout.flags = flags, layout.text = text, layout.wrapWidth = (flags & QV_LAYOUT_FIT) && targetWidth > 0 ? 0 : wrapWidth;
    // Font a is switched by the characters at a - 1, since fonts[0] is the base and has none: with
    // three fonts, open[0] starts fonts[1] and open[1] starts fonts[2]. Fonts beyond the eighth
    // alternate are ignored.
    for (int a = 1; a < count && layout.alternateCount < QV_TEXT_MAX_ALTERNATES; ++a) {
        layout.alternates[layout.alternateCount] = fonts[a];
        layout.open[layout.alternateCount] = open ? open[a - 1] : 0;
        layout.close[layout.alternateCount] = close ? close[a - 1] : 0;
        ++layout.alternateCount;
    }
    if (!qv_TextLayout_RunMultiFont(layout)) return 0;
    qvTextPlacement p;
    p.m[4] = x, p.m[5] = y;
    if ((flags & QV_LAYOUT_FIT) && targetWidth > 0 && layout.lineCount) {
        const float factor = layout.lines[0].width > 0 ? targetWidth / layout.lines[0].width : 1.0f;
        if (factor < 1.0f || (flags & QV_PLACE_FIT_GROW)) {
            // The shared angle is not used here, so scaling the diagonal is enough to fit the
            // text.
            p.m[0] *= factor;
            if (flags & QV_PLACE_FIT_HEIGHT) p.m[3] *= factor;
        }
    }
    qv_TextLayout_Place(layout, p, line, false);
    return 0;
}

// Places a text into the caller's sink instead of the shared one. It still updates the last end
// and size, as any placement does. False means the layout pass failed; true does not promise that
// a run was sent.
bool qv_Text_PlaceInto(const qvTextRunSink& into, std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float targetWidth, float wrapWidth)
{
    TextLock lock;
    static thread_local qvTextLayout layout;
    layout = {};
    const bool single = count <= 1;
    const bool fit = (flags & QV_LAYOUT_FIT) && targetWidth > 0;
    layout.base = fonts && count > 0 ? fonts[0] : nullptr;
    layout.flags = flags, layout.text = text, layout.wrapWidth = fit ? 0 : wrapWidth;
    for (int a = 1; a < count && layout.alternateCount < QV_TEXT_MAX_ALTERNATES; ++a) {
        layout.alternates[layout.alternateCount] = fonts[a];
        // Without switch characters from the caller, the first alternate gets braces and the
        // others get 0.
        layout.open[layout.alternateCount] = open ? open[a - 1] : (a == 1 ? L'{' : 0);
        layout.close[layout.alternateCount] = close ? close[a - 1] : (a == 1 ? L'}' : 0);
        ++layout.alternateCount;
    }
    if (!(single ? qv_TextLayout_Run(layout) : qv_TextLayout_RunMultiFont(layout))) return false;
    qvTextPlacement p;
    if (fit && layout.lineCount) {
        const float factor = layout.lines[0].width > 0 ? targetWidth / layout.lines[0].width : 1.0f;
        if (factor < 1.0f || (flags & QV_PLACE_FIT_GROW)) {
            p.m[0] *= factor;
            if (flags & QV_PLACE_FIT_HEIGHT) p.m[3] *= factor;
        }
    }
    qv_TextLayout_Place(layout, p, -1, single, nullptr, 0, &into);
    return true;
}

float qv_Text_Draw(std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float x, float y, float targetWidth, int line, float wrapWidth)
{
    return qv_Text_DrawMultiFont(text, fonts, open, close, count, flags, x, y, targetWidth, line, wrapWidth);
}

// Width is that of the last line, not the widest; height is the line pitch times the number of
// lines. Either pointer may be null.
void qv_Text_GetLastSize(float* width, float* height)
{
    TextLock lock;
    if (width) *width = g_lastWidth;
    if (height) *height = g_lastHeight;
}

// After this, a text placed at x 0 starts at 0 even with continuation on.
void qv_Text_ResetLastPlaced()
{
    TextLock lock;
    g_lastEndX = g_lastHeight = g_lastWidth = 0;
}

void qv_Text_SetContinuation(bool on)
{
    TextLock lock;
    g_continuation = on;
}

bool qv_Text_GetContinuation()
{
    TextLock lock;
    return g_continuation;
}

// Used by qv_Font_DrawText and qv_Text_MeasureTwoFonts; the other draw functions ignore it or take
// their own matrix.
void qv_Text_SetAngle(float degrees)
{
    TextLock lock;
    g_angle = degrees;
}
