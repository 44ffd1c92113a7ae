// Card faces on screen, 1280 x 720 under Xvfb and llvmpipe, against our reference pictures
// (PictureCheck.h; BRANNOC_UPDATE_REFERENCES=1 rewrites them), one picture a kind: a creature of
// our set with its cost symbols, type line, three lines of wrapped rules text and its power and
// toughness box, a basic land, an instant, an artifact, a plane, a face-down card that shows its
// back, and a rules text laid out again after a change. The cards are our set's, from the loaded
// content; the art and the card font (DejaVu Sans, baked by fontbake) are data_gfx's.
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/CardFace.h"

#include "game/gfx/DuelPresentation.h"
#include "rules/duel/LoadedGameFixture.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/Display.h"
#include "engine/render/Font.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace QV;

namespace {

// Makes card models, has the registered builder give them faces, draws the world's tree into an
// off-screen image and checks the pixels read back. A test sets the rules text source, calls Place
// to build a face and hang it under the world root, then Draw, Pixels and Compare; some tests
// compare two draws with each other instead. The list of attached roots ties these steps together:
// it must be emptied whenever the faces behind it are detached or replaced. SetUp registers the
// face builder before a card can be placed, and TearDown takes everything apart in dependency
// order.
constexpr int kWidth = 1280, kHeight = 720;
// Also serves as a mask: tests treat a pixel whose low 24 bits differ from this colour as part of
// a card.
constexpr uint32_t kBackground = 0xFF203428;

class CardFaceGL : public duel_test::LoadedGameFixture {
protected:
    // The card data is loaded once for the whole suite; the graphics objects are made anew for
    // each test in SetUp.
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
    void SetUp() override
    {
        duel_test::LoadedGameFixture::SetUp();
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = kWidth;
        params.height = kHeight;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        world = qv_World_Find("DefaultWorld");
        ASSERT_NE(world, nullptr);
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
        std::ifstream in(std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
        layout.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Built from a pointer into layout, a member declared before config, so the text outlives
        // the parser whether or not it keeps the pointer.
        config = std::make_unique<CConfigFile>(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
        settings = std::make_unique<GFX::GfxSettings>(&resources);
        settings->Load(config.get());
        font = qv_Font_Load("\\Art_Assets\\fonts\\card_sans");
        ASSERT_NE(font, nullptr) << "no card font in data_gfx";
        faces = std::make_unique<GFX::CardFaces>(resources, *settings, font);
        // The builder is registered as a plain pointer shared by all CCard objects. It must be in
        // place before Place sets up lumps, and is cleared in TearDown before faces is destroyed.
        GFX::CCard::SetFaceBuilder(faces.get());
        presentation = std::make_unique<GFX::CDuelPresentation>(*settings);
    }
    void TearDown() override
    {
        // Must come before models.clear(): placed holds bare pointers to face roots, and a model
        // that goes frees its face.
        for (Lump* card : placed)
            qv_Lump_Detach(card);
        // Models go before the objects they were made from.
        models.clear();
        objects.clear();
        GFX::CCard::SetFaceBuilder(nullptr);
        faces.reset();
        presentation.reset();
        settings.reset();
        resources.ReleaseAll();
        // googletest runs TearDown even when an ASSERT ended SetUp early, so font can still be
        // null here. The eye is null too if the test never drew.
        if (font)
            qv_Font_Release(font);
        if (eye)
            qv_Lump_Destroy(eye);
        for (qvImage* i : images)
            qv_Image_Release(i);
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        qv_Model_FreeAll();
        GFX::UnmountBoardArt(root);
    }

    // A card of our set by its file name, face set up and shown, at x across the row.
    GFX::CCard& Place(const wchar_t* name, float x, bool faceDown = false)
    {
        VOR::CardSpecPtr spec = VOR::CDataLoader::Instance()->GetCard(name, VOR::CARD_LOAD_FULL);
        EXPECT_TRUE(spec);
        // The check above is an EXPECT because ASSERT needs a function returning void, so a
        // missing card carries on to here and must not be dereferenced.
        const int32_t artId = spec ? spec->GetArtNumber() : 0;
        // Ids count from 1: the first card gets 1, the second 2. They stay unique within a test
        // because objects only grows until TearDown, even when placed is cleared.
        auto object = std::make_unique<VOR::CObject>(nullptr, spec, nullptr, VOR::ObjectId(objects.size() + 1), true,
                                                     0, false);
        object->SetSnapshotZone(1);
        // Set before the lumps are built, so the first build already chooses the back.
        if (faceDown)
            object->SetStatus(VOR::STATUS_FACE_DOWN, true);
        auto model = presentation->MakeCardModel(*object);
        auto* card = dynamic_cast<GFX::CCard*>(model.get());
        card->BuildFrameName();
        // The art path comes from the card's art number without padding: 7037 gives
        // \Art_Assets\illustrations\7037.
        card->SetupLumps({"\\Art_Assets\\illustrations\\" + std::to_string(artId), ""});
        // A new face starts hidden, and Draw skips hidden lumps, so without this call the picture
        // would show only the background.
        card->SetVisible();
        card->face->root->matrix.P = {x, 0.0f, 0.0f};
        qv_Lump_Attach(card->face->root, world->root);
        placed.push_back(card->face->root);
        // The vectors hold unique_ptrs, so growing them moves no object or model, and the returned
        // reference stays valid until TearDown clears models.
        objects.push_back(std::move(object));
        models.push_back(std::move(model));
        return *card;
    }

    // Draws one frame in two stages: the tree walk updates matrices and captures what is visible
    // into lists, then the lists are drawn to the target. It can be called repeatedly in a test;
    // the eye and the depth surface are made on the first call and reused.
    void Draw(qvImage* target)
    {
        if (!eye) {
            eye = qv_Lump_New("Eye");
            camera = qv_Camera_CreateObject(40.0f);
            qv_Lump_SetObject(eye, camera);
            qv_Camera_SetNearFar(camera, 0.1f, 50.0f);
            eye->matrix.P = {0.0f, 0.0f, -1.3f}; // the face fills most of the picture's height
            qv_Lump_Attach(eye, world->root);
        }
        qv_World_Prepare(world);
        const qvLumpPass pass{qv_World_PassStamp(), world->root, false};
        qvModelSetupContext setup;
        setup.world = world;
        qvCaptureLists lists;
        for (Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root)) {
            // Done before the skip test below, so that lumps without an object also get a current
            // world matrix.
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
            // Skips lumps with nothing to draw, inactive ones, and those with the hidden bit
            // 0x10000000, which SetVisible clears on a face.
            if (!l->object || !(l->flags & LUMP_ACTIVE) || (l->flags & 0x10000000))
                continue;
            // Setup has to precede Capture. Clearing the flag keeps a later Draw from repeating it
            // unless something sets the flag again.
            if (l->flags & LUMP_NEEDS_SETUP) {
                l->object->SetupForWorld(&setup, l);
                l->flags &= ~LUMP_NEEDS_SETUP;
            }
            l->object->Capture(l, 1, &lists);
        }
        // One depth surface serves every target, since Target makes them all kWidth x kHeight.
        if (!depth)
            depth = device->CreateDepthStencilSurface(kWidth, kHeight, FMT_D24S8, 0, 0);
        qv_Render_SetTargets(&target, 1, depth.get());
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBackground, 1.0f, 0);
        qv_Shader_SetFrameConstants(2.0f);
        // No lights on the faces: full ambient shows their pictures as drawn.
        const float ambient[4] = {1, 1, 1, 1};
        // The ambient colour is written to two places, the shader constant and the material draw
        // state; keep them equal when changing it.
        qv_SetVertexShaderConstants(19, ambient, 1);
        std::memcpy(qv_Material_DrawState().ambient, ambient, sizeof ambient);
        // The casts matter: 1280 / 720 in integers is 1, not 1.78.
        const float aspect = float(kWidth) / float(kHeight);
        qv_Camera_SetAspect(camera, aspect);
        qvModelDrawView view;
        view.view = qv_Camera_GetViewMatrix(camera);
        qvM44 viewProjection;
        qv_Camera_GetViewProjectionForAspect(camera, viewProjection, aspect);
        std::memcpy(view.viewProjection, &viewProjection.m[0][0], sizeof view.viewProjection);
        // Current because the eye hangs under the world root and the walk above has just updated
        // it.
        view.camera = eye->worldMatrix;
        // Items are drawn list by list in the order captured, so tree order counts: a frame must
        // come before the texts in front of it.
        for (const auto& list : lists.lists)
            for (const qvCaptureItem& item : list)
                item.lump->object->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
    }

    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        // Copied row by row because the image's pitch may be larger than the 1280 * 4 = 5120 bytes
        // of a row; out is tightly packed, so row 1 starts at index 1280.
        for (int y = 0; y < image->height; ++y)
            std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    // Returns void so that ASSERT and GTEST_SKIP can be used. Both leave only this function: the
    // calling test carries on, so one update run can write every picture of a loop.
    void Compare(const std::vector<uint32_t>& got, const char* name)
    {
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/gfx/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, kWidth, kHeight, false));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        // The sizes are checked first because ComparePicture takes a single width and height for
        // both pictures.
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        // Per channel within 8, at most 0.5 % of the pixels outside it, wherever they fall.
        qvtest::PictureRule rule;
        rule.tolerance = 8;
        rule.windowLimit = 64;
        // Five per mille of 1280 * 720 = 921600 pixels allows 4608 outside the tolerance.
        rule.totalPerMille = 5;
        rule.compareAlpha = false;
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, kWidth, kHeight, rule, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    // Each call makes a new image, kept in images until TearDown releases it.
    qvImage* Target(const char* name)
    {
        qvImage* image = qv_Image_Create(name, kWidth, kHeight, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        images.push_back(image);
        return image;
    }

    // ctx, device and world are borrowed and not released by the fixture; eye, font and images are
    // released in TearDown.
    qvtest::GLContext* ctx = nullptr;
    GfxDevice* device = nullptr;
    qvWorld* world = nullptr;
    Lump* eye = nullptr;
    Camera* camera = nullptr;
    GfxSurfacePtr depth;
    std::vector<qvImage*> images;
    qvFont* font = nullptr;
    std::string root, layout;
    std::unique_ptr<CConfigFile> config;
    GFX::BoardResources resources;
    std::unique_ptr<GFX::GfxSettings> settings;
    std::unique_ptr<GFX::CardFaces> faces;
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    std::vector<std::unique_ptr<VOR::CObject>> objects;
    std::vector<std::unique_ptr<VOR::ICardModel>> models;
    // Does not own the roots; the models' faces do. Detach and clear before faces are rebuilt, or
    // TearDown would detach stale pointers.
    std::vector<Lump*> placed;
};

} // namespace

TEST_F(CardFaceGL, EachKindOfFace)
{
    const std::wstring threeLines = L"When this creature attacks, it gets +1/+0 until end of turn for each other "
                                    L"attacking creature you control and each Warrior you control.";
    const struct {
        const char* picture;
        const wchar_t* card;
        bool faceDown;
        bool rules;
    } kinds[] = {{"card_face_creature", L"ASHGROVE_SKIRMISHER", false, true},
                 {"card_face_basic_land", L"FOREST", false, false},
                 {"card_face_instant", L"BANISHING_TIDE", false, true},
                 {"card_face_artifact", L"BRASSWORK_SENTINEL", false, false},
                 {"card_face_plane", L"CINDERGLASS_WASTES", false, false},
                 {"card_face_face_down", L"BRAMBLEHEART_SPROUT", true, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.picture);
        // Set before Place, which lays out the rules text while building the face.
        faces->rulesTextOf = [&](const GFX::CCard&) { return kind.rules ? threeLines : std::wstring(); };
        // Earlier cards leave the tree, so each picture shows one card, but their models live on
        // until TearDown.
        for (Lump* card : placed)
            qv_Lump_Detach(card);
        placed.clear();
        GFX::CCard& card = Place(kind.card, 0.0f, kind.faceDown);
        if (std::wstring(kind.card) == L"ASHGROVE_SKIRMISHER") {
            EXPECT_EQ(card.face->lines.size(), 3u);
            EXPECT_EQ(card.face->cost.size(), 2u);
            EXPECT_EQ(card.face->ptString, L"2/2");
        }
        qvImage* target = Target(kind.picture);
        Draw(target);
        Compare(Pixels(target), kind.picture);
    }
}

TEST_F(CardFaceGL, RulesTextLaidOutAgainAfterAChange)
{
    std::wstring text = L"Short.";
    // Captures text by reference, so the assignment after Place is what BuildRulesText reads.
    faces->rulesTextOf = [&](const GFX::CCard&) { return text; };
    GFX::CCard& card = Place(L"ASHGROVE_SKIRMISHER", 0.0f);
    text = L"Whenever another creature you control dies, put a charge counter on this creature. Then draw a card.";
    card.BuildRulesText(true);
    qvImage* target = Target("card_face_relaid");
    Draw(target);
    Compare(Pixels(target), "card_face_relaid");
}

TEST_F(CardFaceGL, FacesReleasedAndBuiltAgainDrawTheSameFrame)
{
    faces->rulesTextOf = [](const GFX::CCard&) {
        return std::wstring(L"When this creature attacks, it gets +1/+0 until end of turn.");
    };
    GFX::CCard& creature = Place(L"ASHGROVE_SKIRMISHER", -0.4f);
    Place(L"BANISHING_TIDE", 0.4f);
    qvImage* before = Target("before_reset");
    Draw(before);
    const std::vector<uint32_t> first = Pixels(before);
    // The old roots must leave the tree and the list before RebuildFaces replaces them.
    for (Lump* card : placed)
        qv_Lump_Detach(card);
    placed.clear();
    faces->RebuildFaces(); // what a display device reset does to the faces
    EXPECT_EQ(faces->FaceCount(), 2u);
    EXPECT_NE(creature.face, nullptr);
    // New roots have neither place nor parent, so both are set again with the same x values as
    // before. Visibility is kept by the rebuild, so SetVisible is not needed.
    for (const auto& model : models) {
        auto* card = dynamic_cast<GFX::CCard*>(model.get());
        card->face->root->matrix.P = {card == &creature ? -0.4f : 0.4f, 0.0f, 0.0f};
        qv_Lump_Attach(card->face->root, world->root);
        placed.push_back(card->face->root);
    }
    qvImage* after = Target("after_reset");
    Draw(after);
    const std::vector<uint32_t> second = Pixels(after);
    ASSERT_EQ(first.size(), second.size());
    size_t different = 0;
    // Compares exactly, ignoring alpha: both frames come from the same device in the same run, so
    // no tolerance is needed.
    for (size_t i = 0; i < first.size(); ++i)
        different += (first[i] & 0xFFFFFF) != (second[i] & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(different, 0u);
    // Both cards are in the picture, not only the background.
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint32_t p) { return (p & 0xFFFFFF) != (kBackground & 0xFFFFFF); }),
              100000);
}

// The debug looks on screen: the watermark look draws the frame's watermark mask and the
// expansion's mark behind the rules text (a creature, left); the foil look lays the rare foil map
// over the whole face (a rare, right). Both come off again when turned off.
TEST_F(CardFaceGL, FoilAndWatermarkLooks)
{
    faces->rulesTextOf = [](const GFX::CCard&) { return std::wstring(L"Whenever this creature attacks, draw a card."); };
    GFX::CCard& marked = Place(L"ASHGROVE_SKIRMISHER", -0.4f);
    GFX::CCard& foil = Place(L"VESSA_GROVE_WARDEN", 0.4f);
    EXPECT_FALSE(foil.FoilLook()) << "not foil in its deck";
    EXPECT_EQ(marked.face->watermark, nullptr);
    EXPECT_EQ(foil.face->foil, nullptr);
    marked.SetWatermarkLook(true);
    foil.SetFoilLook(true);
    ASSERT_NE(marked.face->watermark, nullptr);
    ASSERT_NE(foil.face->foil, nullptr);
    // Each look must touch only the card it was set on.
    EXPECT_EQ(marked.face->foil, nullptr);
    EXPECT_EQ(foil.face->watermark, nullptr);
    qvImage* target = Target("card_face_looks");
    Draw(target);
    Compare(Pixels(target), "card_face_looks");

    // Reached even if Compare skipped or failed, since that returns only from Compare.
    marked.SetWatermarkLook(false);
    foil.SetFoilLook(false);
    EXPECT_EQ(marked.face->watermark, nullptr);
    EXPECT_EQ(foil.face->foil, nullptr);
}

// The model's tint colours the whole face (a dimmed card of the deck editor, a card the duel
// tints) and the highlight plate shows in the hint colour: the right card of a pair drawn again
// with a dark tint keeps the left card as it was and darkens its own pixels by about the tint,
// then the pair with the left card highlighted against the reference picture.
TEST_F(CardFaceGL, TheTintAndTheHighlightColourShowOnTheFace)
{
    faces->rulesTextOf = [](const GFX::CCard&) { return std::wstring(L"Whenever this creature attacks, draw a card."); };
    GFX::CCard& left = Place(L"ASHGROVE_SKIRMISHER", -0.4f);
    GFX::CCard& right = Place(L"ASHGROVE_SKIRMISHER", 0.4f);
    qvImage* plain = Target("untinted");
    Draw(plain);
    const std::vector<uint32_t> before = Pixels(plain);
    constexpr float kDim = 0.35f;
    right.SetTint(kDim, kDim, kDim, 1.0f);
    qvImage* dimmed = Target("tinted");
    Draw(dimmed);
    const std::vector<uint32_t> after = Pixels(dimmed);
    ASSERT_EQ(before.size(), after.size());
    // Sums the three colour channels, 0 for black to 765 for white.
    auto light = [](uint32_t p) { return double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF); };
    double leftBefore = 0, leftAfter = 0, rightBefore = 0, rightAfter = 0;
    size_t rightCard = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            // The untinted picture masks both sums, so they cover the same pixels before and
            // after.
            if ((before[i] & 0xFFFFFF) == (kBackground & 0xFFFFFF))
                continue;
            if (x < kWidth / 2) {
                leftBefore += light(before[i]);
                leftAfter += light(after[i]);
            } else {
                rightBefore += light(before[i]);
                rightAfter += light(after[i]);
                ++rightCard;
            }
        }
    ASSERT_GT(rightCard, 50000u) << "the card is in the picture";
    EXPECT_NEAR(leftAfter / leftBefore, 1.0, 0.01) << "the untinted card is unchanged";
    // A pixel sum of 600 dimmed by 0.35 becomes 210; the bounds 0.2 and 0.5 leave room around that
    // ratio.
    EXPECT_LT(rightAfter / rightBefore, 0.5) << "the tint darkens the face";
    EXPECT_GT(rightAfter / rightBefore, 0.2);

    // The right card keeps its dark tint, so the reference picture shows both effects.
    left.SetHighlighted(true);
    qvImage* target = Target("card_face_tint_and_highlight");
    Draw(target);
    Compare(Pixels(target), "card_face_tint_and_highlight");
}
