/*
 * Turns laid-out text into a model: a sink copies each run of placed glyphs, the runs then get
 * their page materials, and every glyph becomes a quad of four vertices and two faces. The glyph
 * total counted in the sink sizes the geometry, so the copying and the filling must agree on six
 * layout vertices a glyph. The finished model is either compiled and stripped of its geometry or
 * left as built. The lump functions hand it, with its creation reference, to a new active lump.
 */
#include "engine/scene/TextModel.h"

#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextPlace.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/system/ErrorCodes.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCompileStreams = 0xFFBF;

// One run copied out of the layout so that it outlasts the sink call; material stays null until
// the layout is done.
struct PlacedRun {
    const qvFont* font = nullptr;
    int page = 0;
    QV::Material* material = nullptr;
    std::vector<qvGlyphVertex> vertices;
};

// Counts along the font's nextFrame chain from its first page, so the third page gives 2. A page
// that is not on the chain gives 0, the same as the first.
int PageNumber(const qvFont* font, const qvImage* page)
{
    int n = 0;
    for (const qvImage* p = font->page; p; p = p->nextFrame, ++n)
        if (p == page) return n;
    return 0;
}

// Encodes each wchar_t on its own, by its range: 0xE9 takes the two-byte case and comes out as
// 0xC3 0xA9.
std::string Utf8(std::wstring_view text)
{
    std::string out;
    for (wchar_t w : text) {
        const auto c = uint32_t(w);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6)), out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12)), out.push_back(char(0x80 | (c >> 6 & 0x3F))), out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18 & 0x07))), out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F))), out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

QV::Model* qv_Text_CreateModel(std::wstring_view text, const qvFont* const* fonts, int count, uint32_t flags, float pixelWidth, float pixelHeight, float targetWidth, const char* name, const wchar_t* open, const wchar_t* close)
{
    const qvFont* fallback = nullptr;
    // Without fonts the layout is given a list of one null font; a run that comes back with no
    // font takes the default one in the sink.
    if (!fonts || count < 1) fonts = &fallback, count = 1;
    qv_Text_ResetLastPlaced();
    // The sizes divide the layout's coordinates: at 32, a corner at x = 16 lands at 0.5. When both
    // are zero, both factors stay 0 and every vertex falls on the origin.
    float fx = pixelWidth != 0 ? 1.0f / pixelWidth : 0.0f, fy = pixelHeight != 0 ? 1.0f / pixelHeight : 0.0f;
    if (pixelWidth == 0) fx = fy;
    if (pixelHeight == 0) fy = fx;

    std::vector<PlacedRun> runs;
    size_t glyphs = 0;
    const qvTextRunSink collect = [&](const qvTextRun& run, const qvGlyphVertex* v, size_t n) {
        const qvFont* font = run.font ? run.font : qv_Font_GetDefault();
        PlacedRun placed;
        placed.font = font, placed.page = PageNumber(font, run.page);
        // Only whole glyphs are kept: 14 vertices leave 12, which is two glyphs.
        placed.vertices.assign(v, v + n - n % 6);
        glyphs += placed.vertices.size() / 6;
        runs.push_back(std::move(placed));
    };
    // Only the positions matter here: the continuation after the text drawn last does not apply.
    const bool continuation = qv_Text_GetContinuation();
    qv_Text_SetContinuation(false);
    const bool laidOut = qv_Text_PlaceInto(collect, text, fonts, open, close, count, flags, targetWidth);
    // Put back before the result is looked at, so a failed layout also leaves the setting as it
    // was.
    qv_Text_SetContinuation(continuation);
    if (!laidOut) return nullptr;
    // The sink runs under the render lock; the page materials (which may be made now, under the
    // font lock) are asked for after it, so the font lock is never taken inside the render lock.
    for (PlacedRun& run : runs) run.material = qv_Font_GetPageMaterial(run.font, run.page);

    QV::Model* model = qv_Model_Create(0, 0);
    if (!model) return nullptr;
    if (qv_Model_AllocGeometry(model, int(glyphs * 4), int(glyphs * 2)) != 0 || !model->geometry) {
        model->Release();
        qv_SetLastError(14);
        return nullptr;
    }
    qv_Model_SetName(model, name);
    qvModelGeometry& g = *model->geometry;
    int vertex = 0, face = 0;
    for (const PlacedRun& run : runs) {
        for (size_t i = 0; i + 6 <= run.vertices.size(); i += 6) {
            // The glyph's six vertices are (top-left, top-right, bottom-right) and (top-left,
            // bottom-right, bottom-left): four corners, two triangles.
            const qvGlyphVertex* q = &run.vertices[i];
            // q[3] and q[4] repeat the top-left and bottom-right corners, so the fourth corner
            // comes from q[5].
            const qvGlyphVertex* corners[4] = {&q[0], &q[1], &q[2], &q[5]};
            for (int c = 0; c < 4; ++c) g.vertices[vertex + c].position = {corners[c]->x * fx, -corners[c]->y * fy, 0.0f};
            const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : triangles) {
                qvModelFace& f = g.faces[face++];
                for (int k = 0; k < 3; ++k) {
                    // Indices count through the whole model, not the run: the second glyph starts
                    // at vertex 4 and its faces are 4, 5, 6 and 4, 6, 7.
                    f.corner[k] = vertex + t[k];
                    f.uv[k][0] = corners[t[k]]->u, f.uv[k][1] = corners[t[k]]->v;
                    f.colour[k] = corners[t[k]]->colour;
                }
                f.material = run.material;
            }
            vertex += 4;
        }
    }
    // A text without glyphs is never compiled; its model is returned as allocated, whatever the
    // flag says.
    if (!(flags & QV_TEXT_MODEL_KEEP_GEOMETRY) && glyphs > 0) {
        qv_Model_UpdateVertexBuffers(model, kCompileStreams);
        qv_Model_FreeGeometry(model);
    }
    return model;
}

QV::Model* qv_Font_CreateTextModel(std::wstring_view text, const qvFont* font, uint32_t flags, float pixelWidth, float pixelHeight, float targetWidth, const char* name)
{
    return qv_Text_CreateModel(text, &font, 1, flags, pixelWidth, pixelHeight, targetWidth, name);
}

namespace {

// Takes over the model's creation reference, so the caller must not release it as well. A null
// model, from a creation that failed, makes no lump.
QV::Lump* CarryModel(const char* lumpName, QV::Model* model)
{
    if (!model) return nullptr;
    QV::Lump* lump = qv_Lump_New(lumpName);
    lump->flags |= LUMP_ACTIVE;
    qv_Lump_SetObject(lump, model); // the lump's own reference
    model->Release();               // the creation reference
    return lump;
}

} // namespace

QV::Lump* qv_Lump_CreateText(const char* name, const qvFont* font, std::wstring_view text, float size)
{
    const std::string lumpName = Utf8(text);
    return CarryModel(lumpName.c_str(), qv_Font_CreateTextModel(text, font, 0, size, size, 0, name));
}

QV::Lump* qv_Lump_CreateTextMultiFont(const char* name, const qvFont* const* fonts, int count, std::wstring_view text, float size)
{
    return CarryModel(name, qv_Text_CreateModel(text, fonts, count, 0, size, size, 0, name));
}
