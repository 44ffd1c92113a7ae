// Text models on the fake device: the glyph quads the 2-D draws place become four vertices and
// two triangles a glyph in world units (y upwards), with the run's page material, texture
// coordinates and colours; compiling frees the geometry; fonts without a page material and the
// lumps that carry text models.
#include "engine/scene/TextModel.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks text models against the 2-D draw itself instead of stored numbers. A run sink catches the
// vertices an ordinary draw emits, and a model built from the same text, font, flags and target
// must hold those positions scaled and flipped. The second test follows the other results:
// compiled models, refused fonts and lumps that own their model. The device, the run sink and the
// continuation switch are set through free functions and outlive a test, so the fixture sets them
// up before each test and puts them back after it.
class TextModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Text_SetContinuation(false);
    }
    void TearDown() override
    {
        // The sink's lambda refers to a local vector of the helper that installed it, so none may
        // stay installed past a test.
        qv_Text_SetRunSink(nullptr);
        qv_Text_SetContinuation(true);
        // The device is a member of the fixture, which is destroyed after TearDown, so the global
        // pointer has to be cleared here or it would dangle.
        qv_Gfx_SetDevice(nullptr);
    }
    // What the 2-D draw of the same text at the origin places.
    std::vector<qvGlyphVertex> Placed(const std::wstring& text, const qvFont* font, uint32_t flags, float target)
    {
        // The sink appends the vertices of each run, so text drawn in several runs still ends up
        // as one list in drawing order. It captures this vector by reference, which is why it is
        // taken out again before the return.
        std::vector<qvGlyphVertex> out;
        qv_Text_SetRunSink([&](const qvTextRun&, const qvGlyphVertex* v, size_t n) { out.insert(out.end(), v, v + n); });
        qv_Font_DrawTransformed(qvTextPlacement{}, flags, font, text, -1, target);
        qv_Text_SetRunSink(nullptr);
        return out;
    }
    QV::FakeGfxDevice device;
};

// Each glyph is compared corner by corner with its placed quad. Text models and the 2-D draw must
// therefore agree on glyph order as well as on positions.
TEST_F(TextModelTest, GlyphQuadsBecomeModelTriangles)
{
    const qvFont* font = qv_Font_GetDefault();
    QV::Material* material = qv_Font_GetPageMaterial(font, 0);
    ASSERT_TRUE(material);
    struct Case {
        const wchar_t* text;
        uint32_t flags;
        float pixelWidth, pixelHeight, target;
        // The factors expected from the pixel sizes, each being 1 / size: 0.25 gives 4 and 0.125
        // gives 8. Where one size is 0, both axes use the factor of the other, so 0.5 by 0 gives 2
        // and 2.
        float fx, fy;
    };
    const Case cases[] = {
        {L"AB", 0, 0.5f, 0.5f, 0, 2, 2},
        {L"Hi\nyou", 0x4, 0.25f, 1.0f, 0, 4, 1},
        {L"Fitted", QV_LAYOUT_FIT, 0, 0.125f, 20, 8, 8}, // a zero size takes the other's factor
        {L"Wide", 0, 0.5f, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        // Narrows the text one character at a time for the failure message, which is enough
        // because the cases hold plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::wstring(c.text).size()));
        const std::vector<qvGlyphVertex> placed = Placed(c.text, font, c.flags, c.target);
        ASSERT_FALSE(placed.empty());
        // The keep flag goes to the model only. Without it the geometry is freed once compiled and
        // there would be nothing to compare.
        QV::Model* model = qv_Font_CreateTextModel(c.text, font, c.flags | QV_TEXT_MODEL_KEEP_GEOMETRY, c.pixelWidth, c.pixelHeight, c.target, "words");
        ASSERT_TRUE(model && model->geometry);
        EXPECT_STREQ(model->name, "words");
        const qvModelGeometry& g = *model->geometry;
        // Counted from the placed vertices, six to a glyph, and not from the string length, so a
        // character that places no quad does not upset the count.
        const size_t glyphs = placed.size() / 6;
        ASSERT_EQ(size_t(g.vertexCount), glyphs * 4);
        ASSERT_EQ(size_t(g.faceCount), glyphs * 2);
        for (size_t i = 0; i < glyphs; ++i) {
            const qvGlyphVertex* q = &placed[i * 6];
            // The six vertices of a quad are two triangles that share an edge. Vertices 0, 1, 2
            // and 5 are taken as its four corners, while 3 and 4 are left out as the repeated
            // ones.
            const qvGlyphVertex* corners[4] = {&q[0], &q[1], &q[2], &q[5]};
            for (int k = 0; k < 4; ++k) {
                const qvV3& p = g.vertices[i * 4 + size_t(k)].position;
                EXPECT_FLOAT_EQ(p.x, corners[k]->x * c.fx);
                // The 2-D draw has y growing downwards, hence the sign: a corner placed at y = 10
                // with a factor of 2 is expected at -20.
                EXPECT_FLOAT_EQ(p.y, -corners[k]->y * c.fy);
                EXPECT_EQ(p.z, 0.0f);
            }
            for (int t = 0; t < 2; ++t) {
                const qvModelFace& f = g.faces[i * 2 + size_t(t)];
                EXPECT_EQ(f.material, material);
                const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (int k = 0; k < 3; ++k) {
                    // Corner indices count through the whole model. Glyph 1 owns vertices 4 to 7
                    // and faces 2 and 3, so its second face is 4, 6, 7.
                    EXPECT_EQ(f.corner[k], int(i * 4) + order[t][k]);
                    const qvGlyphVertex* v = corners[order[t][k]];
                    // Texture coordinates and colour are held per face corner, not per vertex, so
                    // a corner shared by both triangles is checked in each of them.
                    EXPECT_EQ(f.uv[k][0], v->u);
                    EXPECT_EQ(f.uv[k][1], v->v);
                    EXPECT_EQ(f.colour[k], v->colour);
                }
            }
        }
        model->Release();
    }
}

TEST_F(TextModelTest, CompiledModelsFontsWithoutMaterialsAndLumps)
{
    const qvFont* font = qv_Font_GetDefault();
    QV::Model* model = qv_Font_CreateTextModel(L"Card", font, 0, 1, 1, 0, "card");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->geometry, nullptr) << "compiled, its geometry freed";
    ASSERT_TRUE(model->prep);
    // Four glyphs at two triangles each. They share one page material, so they compile into a
    // single group.
    EXPECT_EQ(model->prep->triangleCount(), 8);
    ASSERT_EQ(model->prep->groupCount(), 1);
    EXPECT_EQ(model->prep->material_groups[0].material, qv_Font_GetPageMaterial(font, 0));
    model->Release();

    qvFont bare; // no glyph page, so no page material
    const qvFont* fonts[] = {&bare};
    // Cleared first, so that the code read below can only come from the refused call.
    qv_SetLastError(0);
    EXPECT_EQ(qv_Text_CreateModel(L"x", fonts, 1, 0, 1, 1, 0, "none"), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_BAD_FONT);
    const qvFont* mixed[] = {font, &bare};
    EXPECT_EQ(qv_Text_CreateModel(L"a{b}", mixed, 2, 0, 1, 1, 0, "none"), nullptr) << "every font needs one";

    // The first argument names the model and not the lump, and a null font is accepted here.
    QV::Lump* lump = qv_Lump_CreateText("label", nullptr, L"Hi", 0.5f);
    ASSERT_TRUE(lump && lump->object);
    EXPECT_STREQ(lump->name, "Hi") << "named after its text";
    EXPECT_TRUE(lump->flags & LUMP_ACTIVE);
    QV::Model* carried = lump->object->GetModel();
    ASSERT_TRUE(carried);
    EXPECT_STREQ(carried->name, "label");
    // The count leaves out the first reference: 0 means one holder, so destroying the lump also
    // lets go of the model.
    EXPECT_EQ(carried->RefCount(), 0) << "the lump holds the only reference";
    qv_Lump_Destroy(lump);

    const qvFont* two[] = {font, font};
    lump = qv_Lump_CreateTextMultiFont("multi", two, 2, L"a{b}c", 1);
    ASSERT_TRUE(lump && lump->object && lump->object->GetModel());
    // Unlike the single-font call above, this one gives the lump the name passed in and not its
    // text.
    EXPECT_STREQ(lump->name, "multi");
    EXPECT_EQ(lump->object->GetModel()->prep->triangleCount(), 6) << "three glyphs, the braces switch fonts";
    qv_Lump_Destroy(lump);
    // When no model can be made there is no lump either, so the caller gets null and has nothing
    // to destroy.
    EXPECT_EQ(qv_Lump_CreateText("x", &bare, L"x", 1), nullptr);
}

} // namespace
