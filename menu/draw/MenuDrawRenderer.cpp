// The menu draw seam over the renderer: image quads, lines and shapes go to the 2-D queue,
// texts are laid out and drawn with their fonts (which reach the queue as glyph runs).
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleEffect2D.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextPlace.h"
#include "engine/scene/Frame.h"
#include "menu/draw/MenuDraw.h"

#include <algorithm>

namespace QV {

namespace {

qvV2f F(const qvV2& v) { return qvV2f{v.x, v.y}; }

// The menu's pixel program (the drawing part's, 0 for the queue's own choice) on what one call
// queues.
class MenuProgram {
public:
    MenuProgram() : m_program(qv_MenuPixelShader())
    {
        if (m_program) qv_Draw2D_SetProgram(m_program);
    }
    ~MenuProgram()
    {
        if (m_program) qv_Draw2D_SetProgram(0);
    }
    MenuProgram(const MenuProgram&) = delete;
    MenuProgram& operator=(const MenuProgram&) = delete;

private:
    int m_program;
};

class RendererMenuDraw final : public IMenuDraw {
public:
    void ImageQuad(const MenuImageQuad& quad) override
    {
        const MenuProgram program;
        qvImage* image = quad.texture ? quad.texture : quad.image.empty() ? nullptr
                                                                          : qv_Image_Find(quad.image.c_str());
        qvImage* mask = quad.maskTexture ? quad.maskTexture : quad.mask.empty() ? nullptr
                                                                                : qv_Image_Find(quad.mask.c_str());
        const qvV2f corners[4] = {F(quad.corners[0]), F(quad.corners[1]), F(quad.corners[2]), F(quad.corners[3])};
        const qvV2f uvs[4] = {F(quad.uvs[0]), F(quad.uvs[1]), F(quad.uvs[2]), F(quad.uvs[3])};
        const qvV2f maskUvs[4] = {F(quad.maskUvs[0]), F(quad.maskUvs[1]), F(quad.maskUvs[2]), F(quad.maskUvs[3])};
        qv_Draw2D_Polygon(corners, uvs, mask ? maskUvs : nullptr, quad.colour, image, mask, quad.blend);
    }
    void Line(const qvV2& from, const qvV2& to, uint32_t colour) override { qv_Draw2D_Line(from.x, from.y, to.x, to.y, colour); }
    // A convex outline in order, as one strip zigzagging from both ends.
    void Shape(const qvV2* vertices, int count, uint32_t colour, int32_t blend) override
    {
        const MenuProgram program;
        if (!vertices || count < 3) return;
        count = std::min(count, 16);
        qvV2f strip[16];
        int lo = 0, hi = count - 1, n = 0;
        while (lo <= hi) {
            strip[n++] = F(vertices[lo++]);
            if (lo <= hi) strip[n++] = F(vertices[hi--]);
        }
        qv_Draw2D_VertexList(strip, nullptr, n, colour, blend, nullptr);
    }
    // The queue draws a vertex list as a strip: the fan p0, p1, ... goes as p1, p0, p2, p0, p3 ...,
    // whose every other triangle is one of the fan's (p0, pi, pi+1) and the rest have no area.
    void VertexList(const qvV2* vertices, const qvV2* uvs, int count, uint32_t colour, int32_t blend, qvImage* image) override
    {
        const MenuProgram program;
        if (!vertices || count < 3) return;
        const int n = 2 * count - 3;
        m_points.resize(size_t(n));
        m_uvs.resize(uvs ? size_t(n) : 0);
        auto put = [&](int at, int from) {
            m_points[size_t(at)] = F(vertices[from]);
            if (uvs) m_uvs[size_t(at)] = F(uvs[from]);
        };
        put(0, 1);
        for (int i = 2, at = 1; i < count; ++i, at += 2) {
            put(at, 0);
            put(at + 1, i);
        }
        qv_Draw2D_VertexList(m_points.data(), uvs ? m_uvs.data() : nullptr, n, colour, blend, image);
    }
    int Bar(const MenuBarDraw& bar) override
    {
        const MenuProgram program;
        if (!bar.points || bar.count == 0) return 0;
        m_points.resize(bar.count);
        for (uint32_t i = 0; i < bar.count; ++i) m_points[i] = F(bar.points[i]);
        return qv_Draw2D_Bar(m_points.data(), bar.count, bar.width, bar.colour, bar.blend, bar.image, bar.startCap, bar.fillWidth,
                             bar.endCap, bar.fill, bar.skew);
    }
    // One shape of 16 vertices; with an effect image, whose texture the queue's shape cannot
    // carry, the nine pieces go as quads with both textures over the same coordinates (each
    // piece in the colour of its top-left vertex).
    void Grid(const MenuGridDraw& grid) override
    {
        const MenuProgram program;
        qvV2f points[16], uvs[16];
        for (int i = 0; i < 16; ++i) {
            points[i] = F(grid.points[i]);
            uvs[i] = F(grid.uvs[i]);
        }
        if (!grid.image2) {
            qv_Draw2D_Shape(points, grid.colours, uvs, grid.image, grid.blend);
            return;
        }
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const int k = row * 4 + column;
                const int strip[4] = {k, k + 1, k + 4, k + 5}; // top-left, top-right, bottom-left, bottom-right
                qvV2f corners[4], uv[4];
                for (int i = 0; i < 4; ++i) corners[i] = points[strip[i]], uv[i] = uvs[strip[i]];
                qv_Draw2D_Polygon(corners, uv, uv, grid.colours[k], grid.image, grid.image2, grid.blend);
            }
    }
    // Kill glow: what is queued writes its colour and leaves the target's alpha, which the glow
    // pass reads, as it was. The queue's colour-write mode comes back when the kill ends.
    int SetKillGlow(int value) override
    {
        const int old = IMenuDraw::SetKillGlow(value);
        if (value && !old) m_colourWrite = qv_Draw2D_SetColourWrite(0);
        else if (!value && old) qv_Draw2D_SetColourWrite(m_colourWrite);
        return old;
    }
    // Only while the display can draw: the particle renderer fills the sprite batch at once.
    void Particles(qvParticleEmitter& emitter, const float placement[6], int alpha) override
    {
        if (qv_Display_IsOpen()) qv_ParticleEffect_Render(emitter, placement, alpha);
    }
    void LumpModel(const MenuLumpDraw& m) override
    {
        if (!m.lump) return;
        if (m.orthographic) {
            qv_Draw2D_LumpOrthographic(m.x, m.y, m.scale, m.lump);
            return;
        }
        const bool ahead = m.direction.x == 0 && m.direction.y == 0 && m.direction.z == 0;
        qv_Draw2D_Lump(&m.camera, m.lump, ahead ? nullptr : &m.direction, m.fieldOfView);
    }
    void TextRun(const std::wstring& text, const qvV2& at, uint32_t colour) override
    {
        qvFont* font = qv_Font_GetDefault();
        qv_Font_SetColourAndAlpha(font, colour, float(colour >> 24) / 255.0f);
        qv_Font_DrawText(text, font, 0, at.x, at.y, 0);
    }
    qvV2 Text(const MenuTextDraw& t) override
    {
        if (!t.text) return qvV2{0, 0};
        qvFont* font = const_cast<qvFont*>(t.font);
        if (t.fontObject && font) {
            qv_TextObject_SetColour(t.fontObject, t.colour, 1.0f);
            qv_Text_ApplyFontScale(t.fontObject);
        }
        if (!font) font = qv_Font_GetDefault();
        qv_Font_SetColourAndAlpha(font, t.colour, t.alpha);
        font->blend = uint32_t(t.blend);
        qvFont* second = const_cast<qvFont*>(t.second);
        if (second) {
            if (t.secondObject) qv_Text_ApplyFontScale(t.secondObject);
            qv_Font_SetColourAndAlpha(second, t.secondColour, t.alpha);
        }
        qvTextPlacement placement;
        std::copy(t.placement, t.placement + 6, placement.m);
        const std::wstring_view text(t.text, t.length);
        static_assert(sizeof(qvFadePair) == 2 * sizeof(float), "fade pairs are two floats");
        const auto* fade = reinterpret_cast<const qvFadePair*>(t.fade);
        if (t.cache) {
            DrawKept(*t.cache, font, second, text, placement, t, fade);
        } else if (second && !fade)
            qv_Text_DrawTwoFonts(font, t.flags, second, text, placement, t.line, (t.flags & 0x1000000u) ? t.wrapWidth : 0, t.wrapWidth);
        else
            qv_Font_DrawTransformed(placement, t.flags, font, text, t.line, (t.flags & 0x1000000u) ? t.wrapWidth : 0, fade, t.fadeCount, t.wrapWidth);
        qvV2 extent;
        qv_Text_GetLastSize(&extent.x, &extent.y);
        return extent;
    }
    bool DisplaySize(float& width, float& height) const override
    {
        if (!qv_Display_IsOpen()) return false;
        width = float(qv_Display_Width());
        height = float(qv_Display_Height());
        return true;
    }

private:
    // What a kept layout was made from; a draw whose key differs lays the text out again.
    struct LayoutKey {
        const qvFont* font = nullptr;
        const qvFont* second = nullptr; // the two-font layout when set
        uint32_t flags = 0;
        float wrapWidth = 0, targetWidth = 0;
        float scales[4] = {};         // each font's scaleX, scaleY
        uint32_t corners[8] = {};     // each font's colours
        uint32_t blends[2] = {};      // and blend
        int32_t presets[2] = {};      // and colour preset
        const qvImage* pages[2] = {}; // and glyph page (a reloaded font has new ones)
        float screenScale[2] = {};    // the text's screen scale
        int display[2] = {};          // the display's size
        bool operator==(const LayoutKey&) const = default;
    };
    struct KeptLayout {
        LayoutKey key;
        std::wstring text; // the layout's characters (it views them)
        qvTextLayout layout;
        float fit = 1.0f; // the placement's scale for a text fitted to its width
        bool valid = false;
    };
    static void KeyFont(LayoutKey& key, int n, const qvFont* font)
    {
        if (!font) return;
        key.scales[2 * n] = font->scaleX;
        key.scales[2 * n + 1] = font->scaleY;
        std::copy(font->corners, font->corners + 4, key.corners + 4 * n);
        key.blends[n] = font->blend;
        key.presets[n] = font->preset;
        key.pages[n] = font->page;
    }
    // The text laid out once for the cache and placed at each draw, as the draw operations lay out
    // and place it (the same fit, the same two-font layout).
    static void DrawKept(MenuTextLayoutCache& cache, const qvFont* font, const qvFont* second, std::wstring_view text,
                         qvTextPlacement placement, const MenuTextDraw& t, const qvFadePair* fade)
    {
        const bool twoFonts = second && !fade;
        const float target = (t.flags & 0x1000000u) ? t.wrapWidth : 0.0f;
        const bool fit = (t.flags & QV_LAYOUT_FIT) && target > 0;
        LayoutKey key;
        key.font = font;
        key.second = twoFonts ? second : nullptr;
        key.flags = t.flags;
        key.wrapWidth = t.wrapWidth;
        key.targetWidth = target;
        KeyFont(key, 0, font);
        KeyFont(key, 1, key.second);
        key.screenScale[0] = qv_Text_ScreenScaleX();
        key.screenScale[1] = qv_Text_ScreenScaleY();
        key.display[0] = qv_Display_Width();
        key.display[1] = qv_Display_Height();
        qv_Text_Lock();
        if (!cache.kept) cache.kept = std::make_shared<KeptLayout>();
        KeptLayout& kept = *static_cast<KeptLayout*>(cache.kept.get());
        if (!kept.valid || !(kept.key == key) || kept.text != text) {
            kept.key = key;
            kept.text.assign(text);
            kept.layout = {};
            qvTextLayout& layout = kept.layout;
            layout.base = font, layout.flags = t.flags, layout.text = kept.text;
            layout.wrapWidth = fit ? 0 : t.wrapWidth;
            if (twoFonts) {
                layout.alternates[0] = second, layout.open[0] = L'{', layout.close[0] = L'}', layout.alternateCount = 1;
            }
            ++cache.layouts;
            kept.valid = twoFonts ? qv_TextLayout_RunMultiFont(layout) : qv_TextLayout_Run(layout);
            kept.fit = 1.0f;
            if (kept.valid && fit && layout.lineCount) {
                // One font fits its widest line, two fonts their first, as the draw operations do.
                float widest = layout.lines[0].width;
                if (!twoFonts)
                    for (int i = 1; i < layout.lineCount; ++i) widest = std::max(widest, layout.lines[size_t(i)].width);
                const float factor = widest > 0 ? target / widest : 1.0f;
                if (factor < 1.0f || (t.flags & QV_PLACE_FIT_GROW)) kept.fit = factor;
            }
        }
        if (kept.valid) {
            if (kept.fit != 1.0f) {
                placement.m[0] *= kept.fit, placement.m[1] *= kept.fit;
                if (t.flags & QV_PLACE_FIT_HEIGHT) placement.m[2] *= kept.fit, placement.m[3] *= kept.fit;
            }
            qv_TextLayout_Place(kept.layout, placement, t.line, !twoFonts, twoFonts ? nullptr : fade, twoFonts ? 0 : t.fadeCount);
        }
        qv_Text_Unlock();
    }

    std::vector<qvV2f> m_points; // kept: a vertex list or bar of the same size allocates nothing
    std::vector<qvV2f> m_uvs;
    int m_colourWrite = 1;
};

} // namespace

IMenuDraw* qv_MenuDraw_Renderer()
{
    static RendererMenuDraw draw;
    return &draw;
}

} // namespace QV
