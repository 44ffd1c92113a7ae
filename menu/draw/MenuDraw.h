// The menu layer's drawing seam: everything a menu draws goes through one IMenuDraw, set
// program-wide. RecordingMenuDraw keeps what it is given, for tests and golden draw logs; the
// display device's 2-D queue implements the same seam for real pictures.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvImage;
struct qvFont;
struct qvTextObject;
struct qvParticleEmitter;
namespace QV {
class Lump;
}

namespace QV {

struct MenuImageQuad {
    qvV2 corners[4]; // top-left, top-right, bottom-left, bottom-right
    qvV2 uvs[4];
    qvV2 maskUvs[4];
    uint32_t colour = 0xFFFFFFFFu; // 0xAARRGGBB
    int32_t blend = 0;
    std::string image; // by name (a recording's log shows it) ...
    std::string mask;
    qvImage* texture = nullptr; // ... or the image itself, which the log shows by its name
    qvImage* maskTexture = nullptr;
};

// A layout kept between draws for one drawer (a text part): the seam lays the text out again
// only when what the layout reads has changed - the text, the fonts with their size, colours
// and blend, the flags, the wrap width, the display and its text scale - and otherwise only
// places the kept one. layouts counts the passes it made.
struct MenuTextLayoutCache {
    std::shared_ptr<void> kept; // the seam's own record
    uint32_t layouts = 0;
    void Forget() { kept.reset(); }
};

// One text layout drawn with a font at a 2-D placement: the whole text (line -1) or one line of
// it, wrapped at wrapWidth with the layout flags, faded by the fade table when it has one.
struct MenuTextDraw {
    float placement[6] = {1, 0, 0, 1, 0, 0}; // a, b, c, d, tx, ty: already at the anchor
    uint32_t flags = 0;
    qvTextObject* fontObject = nullptr; // the registered font (its size scaling applied), or none
    const qvFont* font = nullptr;       // null: the engine's default font
    qvTextObject* secondObject = nullptr;
    const qvFont* second = nullptr; // the two-font layout when set
    const wchar_t* text = nullptr;
    size_t length = 0;
    int line = -1;
    float wrapWidth = 0;
    const float* fade = nullptr; // pairs (position, factor)
    int fadeCount = 0;
    uint32_t colour = 0xFFFFFFFFu;       // the main font's colour
    uint32_t secondColour = 0xFFFFFFFFu; // the second font's
    float alpha = 1.0f;                  // the fonts' alpha factor
    int32_t blend = 0;
    MenuTextLayoutCache* cache = nullptr; // none: laid out at every draw
};

// An image stretched as a band along a path of points: its start cap, middle and end cap are
// widths in image pixels; fill (0..1) is how much of the path the band covers.
struct MenuBarDraw {
    const qvV2* points = nullptr;
    uint32_t count = 0;
    float width = 0;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t blend = 0;
    qvImage* image = nullptr;
    int32_t startCap = 0;
    int32_t fillWidth = 0;
    int32_t endCap = 0;
    float fill = 0;
    float skew = 0;
};

// A 4 x 4 grid of vertices, row by row from the top, each row left to right: one shape of nine
// quads (a nine-slice box) with a texture and a second texture over the same coordinates.
struct MenuGridDraw {
    qvV2 points[16];
    qvV2 uvs[16];
    uint32_t colours[16] = {};
    qvImage* image = nullptr;
    qvImage* image2 = nullptr;
    int32_t blend = 0;
};

// A lump tree drawn in 3-D where the 2-D queue is drawn: in perspective from a camera looking
// along a direction (none: straight ahead) with a field of view, or orthographically at a
// screen point with a scale.
struct MenuLumpDraw {
    Lump* lump = nullptr;
    bool orthographic = false;
    qvV3 camera{0, 0, 0};
    qvV3 direction{0, 0, 0}; // (0, 0, 0): straight ahead
    float fieldOfView = 45.0f;
    float x = 0, y = 0, scale = 1;
};

class IMenuDraw {
public:
    virtual ~IMenuDraw() = default;
    virtual void ImageQuad(const MenuImageQuad& quad) = 0;
    virtual void Line(const qvV2& from, const qvV2& to, uint32_t colour) = 0;
    // A filled shape of up to 16 vertices, in order.
    virtual void Shape(const qvV2* vertices, int count, uint32_t colour, int32_t blend) = 0;
    // A triangle fan in order (a triangle when count is 3); uvs (one a vertex) and image may be
    // null.
    virtual void VertexList(const qvV2* vertices, const qvV2* uvs, int count, uint32_t colour, int32_t blend,
                            qvImage* image) = 0;
    // A band of the image along a path; the 2-D queue's answer (0 when queued or nothing to draw).
    virtual int Bar(const MenuBarDraw& bar) = 0;
    virtual void Grid(const MenuGridDraw& grid) = 0;
    // One emitter of a particle effect through the particle renderer, placed by a 2x3 transform
    // (a, b, c, d, tx, ty) at an alpha of 0..255.
    virtual void Particles(qvParticleEmitter& emitter, const float placement[6], int alpha) = 0;
    virtual void LumpModel(const MenuLumpDraw& model) = 0;
    // The queue's glow-kill state for what is queued next (1: the glow pass leaves it out);
    // gives the state it had.
    virtual int SetKillGlow(int value)
    {
        const int old = m_killGlow;
        m_killGlow = value;
        return old;
    }
    int KillGlow() const { return m_killGlow; }
    virtual void TextRun(const std::wstring& text, const qvV2& at, uint32_t colour) = 0;
    // Lays out and draws a text; gives the extent the layout reported (0, 0 when nothing was laid
    // out).
    virtual qvV2 Text(const MenuTextDraw& text) = 0;
    // The size of the display drawn on; false when there is none.
    virtual bool DisplaySize(float& width, float& height) const = 0;

private:
    int m_killGlow = 0;
};

// The seam the menu system draws through (null: nothing is drawn and nothing is on screen).
IMenuDraw* qv_MenuDraw();
void qv_MenuDraw_Set(IMenuDraw* draw);
// The seam over the renderer's 2-D queue, images and fonts (one for the program).
IMenuDraw* qv_MenuDraw_Renderer();
// The menu pixel shader in effect while a part draws.
int qv_MenuPixelShader();
void qv_MenuPixelShader_Set(int shader);

class RecordingMenuDraw : public IMenuDraw {
public:
    enum class Kind { ImageQuad,
                      Line,
                      Shape,
                      VertexList,
                      TextRun,
                      Text,
                      Bar,
                      Grid,
                      Particles,
                      Lump };
    struct Item {
        Kind kind = Kind::ImageQuad;
        std::vector<qvV2> points;    // corners, line ends or vertices
        std::vector<qvV2> texcoords; // a vertex list's, one a vertex
        float bar[6] = {};           // a bar's width, start cap, fill width, end cap, fill, skew
        qvV2 uvs[4] = {};
        uint32_t colour = 0;
        int32_t blend = 0;
        std::string image;
        std::string mask;              // a quad's mask, a grid's second texture
        std::vector<uint32_t> colours; // a grid's, one a vertex
        int killGlow = 0;              // the glow-kill state when the item came
        MenuLumpDraw model;            // a lump's draw
        std::wstring text;
        int shader = 0;     // the menu pixel shader when the item came
        uint32_t flags = 0; // a text layout's flags, line and wrap width
        int line = -1;
        float wrapWidth = 0;
        int fadeCount = 0;
        const qvFont* font = nullptr;
        const qvFont* second = nullptr;
    };

    void ImageQuad(const MenuImageQuad& quad) override;
    void Line(const qvV2& from, const qvV2& to, uint32_t colour) override;
    void Shape(const qvV2* vertices, int count, uint32_t colour, int32_t blend) override;
    void VertexList(const qvV2* vertices, const qvV2* uvs, int count, uint32_t colour, int32_t blend,
                    qvImage* image) override;
    int Bar(const MenuBarDraw& bar) override;
    void Grid(const MenuGridDraw& grid) override;
    // Recorded with the placement's origin as its one point and the live particles as its flags.
    void Particles(qvParticleEmitter& emitter, const float placement[6], int alpha) override;
    void LumpModel(const MenuLumpDraw& model) override;
    void TextRun(const std::wstring& text, const qvV2& at, uint32_t colour) override;
    // Recorded with the placement's origin as its one point; the extent given is extent below.
    qvV2 Text(const MenuTextDraw& text) override;
    bool DisplaySize(float& width, float& height) const override;
    void SetDisplaySize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }

    // The items as text, one line each: the kind, the shader, the blend, the colour, the image,
    // then the points (and a quad's or a vertex list's texture coordinates, a bar's measures)
    // with three decimals; a text run's
    // characters outside printable ASCII as \u{hex}. Golden draw logs compare this text.
    std::string Log() const;

    std::vector<Item> items;
    qvV2 extent{0, 0};

private:
    float m_width = 1280.0f;
    float m_height = 720.0f;
};

} // namespace QV
