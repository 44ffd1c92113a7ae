/*
 * Holds the menu's current draw target and pixel shader number, and implements a target that
 * stores each draw call as an item instead of drawing it. Items are kept in call order, each with
 * the shader number set at the time of the call.
 */
#include "menu/MenuDraw.h"

#include <algorithm>

namespace QV {

namespace {
IMenuDraw* s_draw = nullptr;
int s_pixelShader = 0;
} // namespace

// Null until a target has been set. The setter neither copies nor deletes, so whoever installs a
// target must keep it alive and unset it before destroying it.
IMenuDraw* qv_MenuDraw() { return s_draw; }
void qv_MenuDraw_Set(IMenuDraw* draw) { s_draw = draw; }
int qv_MenuPixelShader() { return s_pixelShader; }
void qv_MenuPixelShader_Set(int shader) { s_pixelShader = shader; }

void RecordingMenuDraw::ImageQuad(const MenuImageQuad& quad)
{
    Item item;
    item.kind = Kind::ImageQuad;
    // Corners and texture coordinates are copied, so the quad may go once the call returns.
    item.points.assign(quad.corners, quad.corners + 4);
    std::copy(quad.uvs, quad.uvs + 4, item.uvs);
    item.colour = quad.colour;
    item.blend = quad.blend;
    item.image = quad.image;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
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
    // At most 16 points are kept: a count of 20 stores the first 16. A null array or a count of 0
    // or less still records a shape, without points.
    if (vertices && count > 0) item.points.assign(vertices, vertices + std::min(count, 16));
    item.colour = colour;
    item.blend = blend;
    item.shader = s_pixelShader;
    items.push_back(std::move(item));
}

void RecordingMenuDraw::VertexList(const std::vector<qvV2>& vertices, uint32_t colour, int32_t blend)
{
    Item item;
    item.kind = Kind::VertexList;
    item.points = vertices;
    item.colour = colour;
    item.blend = blend;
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

bool RecordingMenuDraw::DisplaySize(float& width, float& height) const
{
    width = m_width;
    height = m_height;
    return true;
}

} // namespace QV
