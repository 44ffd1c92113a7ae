/*
 * Holds the program-wide drawing target and the current menu shader, and implements the target
 * that records draws instead of showing them. Each draw call turns its arguments into one Item,
 * stamps it with the shader set at that moment and appends it to items, so the list keeps the draw
 * order. Log then turns the list into text without changing it. Nothing here empties items, so
 * whoever owns the recorder clears it between recordings.
 */
#include "menu/draw/MenuDraw.h"

#include "engine/render/Image.h"
#include "engine/render/ParticleEffect2D.h"

#include <algorithm>
#include <cstdio>

namespace QV {

namespace {
// Not owned: the setter only stores the address, so the object must stay alive until another one
// or null is set.
IMenuDraw* s_draw = nullptr;
int s_pixelShader = 0;
} // namespace

IMenuDraw* qv_MenuDraw() { return s_draw; }
void qv_MenuDraw_Set(IMenuDraw* draw) { s_draw = draw; }
int qv_MenuPixelShader() { return s_pixelShader; }
void qv_MenuPixelShader_Set(int shader) { s_pixelShader = shader; }

// A texture's own name wins over the name given in the quad. Names are copied, so the log can
// still be written after the images have gone. The mask's coordinates are not recorded.
void RecordingMenuDraw::ImageQuad(const MenuImageQuad& quad)
{
    Item item;
    item.kind = Kind::ImageQuad;
    item.points.assign(quad.corners, quad.corners + 4);
    std::copy(quad.uvs, quad.uvs + 4, item.uvs);
    item.colour = quad.colour;
    item.blend = quad.blend;
    item.image = quad.texture ? quad.texture->name : quad.image;
    item.mask = quad.maskTexture ? quad.maskTexture->name : quad.mask;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

// Nothing is measured: the answer is the public extent field, which a test sets beforehand to
// steer the caller's layout.
qvV2 RecordingMenuDraw::Text(const MenuTextDraw& text)
{
    Item item;
    item.kind = Kind::Text;
    item.points = {qvV2{text.placement[4], text.placement[5]}};
    item.colour = text.colour;
    item.blend = text.blend;
    // The length decides how much is copied, not a terminator. Null text is recorded as empty
    // whatever length came with it.
    item.text.assign(text.text ? text.text : L"", text.text ? text.length : 0);
    item.shader = s_pixelShader;
    item.flags = text.flags;
    item.line = text.line;
    item.wrapWidth = text.wrapWidth;
    item.fadeCount = text.fadeCount;
    item.font = text.font;
    item.second = text.second;
    items.push_back(std::move(item));
    return extent;
}

void RecordingMenuDraw::Line(const qvV2& from, const qvV2& to, uint32_t colour)
{
    Item item;
    item.kind = Kind::Line;
    item.points = {from, to};
    item.colour = colour;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::Shape(const qvV2* vertices, int count, uint32_t colour, int32_t blend)
{
    Item item;
    item.kind = Kind::Shape;
    // Keeps to the seam's limit of 16 vertices: of 20 given, the first 16 are recorded. Null or a
    // count of 0 or less records a shape without points.
    if (vertices && count > 0) item.points.assign(vertices, vertices + std::min(count, 16));
    item.colour = colour;
    item.blend = blend;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::VertexList(const qvV2* vertices, const qvV2* uvs, int count, uint32_t colour, int32_t blend,
                                   qvImage* image)
{
    Item item;
    item.kind = Kind::VertexList;
    if (vertices && count > 0) item.points.assign(vertices, vertices + count);
    if (uvs && count > 0) item.texcoords.assign(uvs, uvs + count);
    item.colour = colour;
    item.blend = blend;
    if (image) item.image = image->name;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

int RecordingMenuDraw::Bar(const MenuBarDraw& bar)
{
    Item item;
    item.kind = Kind::Bar;
    if (bar.points && bar.count > 0) item.points.assign(bar.points, bar.points + bar.count);
    item.colour = bar.colour;
    item.blend = bar.blend;
    if (bar.image) item.image = bar.image->name;
    // The order here is the one Log reads back by index. The whole-number caps travel as floats
    // and are cast back to int there.
    const float measures[6] = {bar.width, float(bar.startCap), float(bar.fillWidth), float(bar.endCap), bar.fill, bar.skew};
    std::copy(measures, measures + 6, item.bar);
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
    return 0;
}

void RecordingMenuDraw::Grid(const MenuGridDraw& grid)
{
    Item item;
    item.kind = Kind::Grid;
    item.points.assign(grid.points, grid.points + 16);
    item.texcoords.assign(grid.uvs, grid.uvs + 16);
    item.colours.assign(grid.colours, grid.colours + 16);
    // The log's single colour is the top-left vertex's; the other fifteen are kept in colours but
    // not printed.
    item.colour = grid.colours[0];
    item.blend = grid.blend;
    if (grid.image) item.image = grid.image->name;
    if (grid.image2) item.mask = grid.image2->name;
    item.killGlow = KillGlow();
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::Particles(qvParticleEmitter& emitter, const float placement[6], int alpha)
{
    Item item;
    item.kind = Kind::Particles;
    item.points = {qvV2{placement[4], placement[5]}};
    // The alpha goes into the top byte of 0xAARRGGBB with the colour left at zero: 128 gives
    // 80000000 in the log. It must stay within 0..255 to fit.
    item.colour = uint32_t(alpha) << 24;
    item.flags = uint32_t(emitter.live);
    if (emitter.def) item.image = emitter.def->name;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::LumpModel(const MenuLumpDraw& model)
{
    Item item;
    item.kind = Kind::Lump;
    // Copies the parameters but only the pointer to the lump, so a recorded item does not keep the
    // lump alive.
    item.model = model;
    item.points = {qvV2{model.camera.x, model.camera.y}};
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::TextRun(const std::wstring& text, const qvV2& at, uint32_t colour)
{
    Item item;
    item.kind = Kind::TextRun;
    item.points = {at};
    item.text = text;
    item.colour = colour;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

namespace {

// The format must take exactly two doubles. Output beyond 63 characters is cut off rather than
// overrunning the buffer.
void Append(std::string& out, const char* format, double a, double b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    out += text;
}

} // namespace

std::string RecordingMenuDraw::Log() const
{
    // Indexed by Kind, so the order must match the enum, and a new kind needs its word at the same
    // position. TextRun is written as "text" and Text as "layout".
    static const char* const kinds[] = {"quad", "line", "shape", "vertices", "text", "layout", "bar", "grid", "particles", "lump"};
    std::string out;
    for (const Item& item : items) {
        char head[128];
        std::snprintf(head, sizeof head, "%s shader=%d blend=%d colour=%08X", kinds[int(item.kind)], item.shader, int(item.blend),
                      unsigned(item.colour));
        out += head;
        if (!item.image.empty()) out += " image=" + item.image;
        if (!item.mask.empty()) out += (item.kind == Kind::Grid ? " image2=" : " mask=") + item.mask;
        if (item.kind == Kind::Grid) out += item.killGlow ? " killglow=1" : " killglow=0";
        for (const qvV2& p : item.points) Append(out, " (%.3f,%.3f)", p.x, p.y);
        if (item.kind == Kind::ImageQuad) {
            out += " uv";
            for (const qvV2& uv : item.uvs) Append(out, " (%.3f,%.3f)", uv.x, uv.y);
        }
        if (!item.texcoords.empty()) {
            out += " uv";
            for (const qvV2& uv : item.texcoords) Append(out, " (%.3f,%.3f)", uv.x, uv.y);
        }
        if (item.kind == Kind::Bar) {
            char extra[160];
            std::snprintf(extra, sizeof extra, " width=%.3f caps=%d/%d/%d fill=%.3f skew=%.3f", item.bar[0], int(item.bar[1]),
                          int(item.bar[2]), int(item.bar[3]), item.bar[4], item.bar[5]);
            out += extra;
        }
        if (item.kind == Kind::Text) {
            char extra[96];
            std::snprintf(extra, sizeof extra, " flags=%X line=%d wrap=%.3f fade=%d", unsigned(item.flags), item.line,
                          item.wrapWidth, item.fadeCount);
            out += extra;
        }
        if (item.kind == Kind::TextRun || item.kind == Kind::Text) {
            out += " \"";
            for (wchar_t c : item.text) {
                if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
                    out += char(c);
                } else {
                    char code[16];
                    std::snprintf(code, sizeof code, "\\u{%X}", unsigned(c));
                    out += code;
                }
            }
            out += '"';
        }
        out += '\n';
    }
    return out;
}

// Always reports a display, 1280 x 720 unless SetDisplaySize changed it, so code that needs a size
// runs without a real screen.
bool RecordingMenuDraw::DisplaySize(float& width, float& height) const
{
    width = m_width;
    height = m_height;
    return true;
}

} // namespace QV
