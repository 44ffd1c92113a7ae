// Text models: a text laid out and placed as the 2-D draws place it, its glyph quads turned into
// a QV::Model in world units (x times the horizontal factor, y upwards times the vertical one,
// z = 0), four vertices and two triangles a glyph, each triangle with its run's glyph-page
// material, corner texture coordinates and colours; and the lumps that carry such a model.
// Main thread (the text and render locks are taken inside).
#pragma once

#include <cstdint>
#include <string_view>

struct qvFont;
namespace QV {
class Lump;
class Model;
} // namespace QV

enum : uint32_t {
    QV_TEXT_MODEL_KEEP_GEOMETRY = 0x8000, // leave the model uncompiled, its geometry kept
};

// A new model of the text in the fonts (the first the base; alternates opened by '{' and closed
// by '}' for the second, or by the given characters), pixelWidth and pixelHeight the world size
// of one pixel (a zero one takes the other's). Compiled and its geometry freed unless flag
// 0x8000. None, with last error 262, when a font has no glyph-page material; none, with error
// 14, when the model cannot be made.
QV::Model* qv_Text_CreateModel(std::wstring_view text, const qvFont* const* fonts, int count, uint32_t flags, float pixelWidth, float pixelHeight, float targetWidth, const char* name, const wchar_t* open = nullptr, const wchar_t* close = nullptr);
QV::Model* qv_Font_CreateTextModel(std::wstring_view text, const qvFont* font, uint32_t flags, float pixelWidth, float pixelHeight, float targetWidth, const char* name);

// A new active lump at the identity carrying a model of the text at size world units a pixel;
// the single-font form names the lump after the text, the multi-font form after name. None when
// the model cannot be made.
QV::Lump* qv_Lump_CreateText(const char* name, const qvFont* font, std::wstring_view text, float size);
QV::Lump* qv_Lump_CreateTextMultiFont(const char* name, const qvFont* const* fonts, int count, std::wstring_view text, float size);
