// The deck editor's card view: its world, viewport and camera, the card models the deck manager's
// load hangs in it with their looks, drawn from the view's camera under Xvfb (reference
// deck_card_view.png), and everything gone after the editor closes.
#include "game/deckview/DeckCardView.h"

#include "game/gfx/scene/BoardPicture.h"
#include "rules/duel/LoadedGameFixture.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "game/decks/DeckManagerCallBack.h"
#include "game/deckview/DeckCardPart.h"

#include "engine/maths/Random.h"
#include "engine/render/Viewport.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "menu/draw/ScreenLayout.h"
#include "menu/parts/ILubeMIPCustomCallbacks.h"
#include "rules/cards/Deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

TEST(DeckCardViewCamera, TheFieldOfViewFollowsTheScreensShape)
{
    const struct {
        float configured;
        int32_t width, height;
        float expected;
    } cases[] = {
        {45.0f, 1280, 720, 90.0f}, // 16:9 doubles the value
        {30.0f, 1920, 1080, 60.0f},
        {45.0f, 1024, 768, 2.0f * std::atan(0.75f) * 57.29578f}, // 4:3 narrower
        {45.0f, 2560, 1080, 2.0f * std::atan(2560.0f / 1080.0f / (16.0f / 9.0f)) * 57.29578f},
        {45.0f, 800, 0, 45.0f}, // no height yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_NEAR(DeckCardViewFieldOfView(c.configured, c.width, c.height), c.expected, 1e-3f);
    }
}

// A duel scene's face builder standing in the shared hook: counts what reaches it.
struct CountingBuilder : GFX::ICardFaceBuilder {
    void BuildFace(GFX::CCard&) override { ++calls; }
    void UpdateFrame(GFX::CCard&) override { ++calls; }
    void UpdatePowerToughness(GFX::CCard&) override { ++calls; }
    void UpdateTexts(GFX::CCard&) override { ++calls; }
    void UpdateRulesText(GFX::CCard&, bool) override { ++calls; }
    void UpdateLook(GFX::CCard&) override { ++calls; }
    void ReleaseFace(GFX::CCard&) override { ++calls; }
    int calls = 0;
};

class DeckCardViewGL : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
    void SetUp() override
    {
        duel_test::LoadedGameFixture::SetUp();
        std::string error;
        ASSERT_TRUE(picture.Start(error)) << error;
        DeckCardView::Options options;
        options.artRoot = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        options.cardLayoutFile = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/CARD_LAYOUT.XML").string();
        options.width = board_test::kWidth;
        options.height = board_test::kHeight;
        view = std::make_unique<DeckCardView>(options);
        sharedBefore = qv_Random_Shared().state;
        ASSERT_TRUE(view->CreateCardView(error)) << error;
        player.controllerSeat = 0;
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.activePlayer = [this] { return &player; };
        manager.SetView(view.get());
    }
    void TearDown() override
    {
        manager.Close();
        GFX::CCard::SetFaceBuilder(nullptr);
        manager.SetView(nullptr);
        view.reset();
        picture.Stop();
    }
    // The player's own copy of a shipped deck, loaded for editing.
    void LoadOwnedDeck(int32_t uid)
    {
        auto definition = VOR::CDeckTable::Instance().FindDeckByUid(uid);
        ASSERT_TRUE(definition) << "no deck " << uid;
        ASSERT_TRUE(player.options->UnlockDeck(definition.get(), false));
        player.options->SetU32(OptionsAt::CURRENT_DECK, static_cast<uint32_t>(uid));
        manager.StartLoad();
        ASSERT_TRUE(manager.WaitForWorkers(20000));
        ASSERT_FALSE(manager.IsLoading());
        ASSERT_NE(manager.CurrentRecord(), nullptr);
    }

    board_test::BoardPicture picture;
    uint32_t sharedBefore = 0; // the shared random sequence's state before the view was made
    std::unique_ptr<DeckCardView> view;
    Player player;
    DeckManager manager;
};

TEST_F(DeckCardViewGL, TheCardViewsWorldViewportAndCamera)
{
    ASSERT_NE(view->World(), nullptr);
    EXPECT_EQ(qv_Random_Shared().state, sharedBefore) << "the view's lumps draw from its own sequence";
    EXPECT_EQ(view->World()->name, DeckCardView::WORLD_NAME);
    ASSERT_NE(view->Root(), nullptr);
    EXPECT_STREQ(view->Root()->name, "DeckBrowserLump");
    EXPECT_EQ(view->Root()->parent, view->World()->root);
    qvViewport* viewport = view->Viewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->active, 0) << "hidden until a deck is shown";
    EXPECT_EQ(viewport->scene, view->Root());
    EXPECT_EQ(viewport->camera, view->CameraLump());
    EXPECT_EQ(viewport->clearColour, 0xFF000000u);
    // No "vid_far_clip" here: the far plane is the default one, never 0 (which would clip every card).
    EXPECT_FLOAT_EQ(viewport->farPlane, DeckCardView::DEFAULT_FAR_CLIP);
    EXPECT_NEAR(viewport->aspect, 1280.0f / 720.0f, 1e-4f);
    EXPECT_EQ(view->CameraLump()->matrix.P.z, -5.0f);
    EXPECT_NEAR(view->FieldOfView(), 90.0f, 1e-3f);
    view->ShowViewport(true);
    EXPECT_EQ(viewport->active, 1);
    view->ShowViewport(false);
    EXPECT_EQ(viewport->active, 0);
    // A second set-up keeps the one view.
    std::string error;
    EXPECT_TRUE(view->CreateCardView(error));
    EXPECT_EQ(view->Viewport(), viewport);
    // Taking it down (its resources go within) leaves the shared sequence active and unmoved.
    view->DestroyCardView();
    EXPECT_EQ(view->Root(), nullptr);
    EXPECT_EQ(&qv_Random_Active(), &qv_Random_Shared());
    EXPECT_EQ(qv_Random_Shared().state, sharedBefore);
}

TEST_F(DeckCardViewGL, AnEditedDecksCardsHangInTheViewWithTheirLooksAndGoAtTheClose)
{
    CountingBuilder duelFaces;
    GFX::CCard::SetFaceBuilder(&duelFaces);
    const uint32_t shared = qv_Random_Shared().state;
    LoadOwnedDeck(7102);
    EXPECT_EQ(qv_Random_Shared().state, shared) << "a duel's random sequence does not move as the editor opens";
    ASSERT_TRUE(view->ResourcesLoaded());
    EXPECT_EQ(GFX::CCard::FaceBuilder(), &duelFaces) << "the duel's builder stays in the hook";
    EXPECT_EQ(view->Viewport()->active, 1);
    ASSERT_FALSE(manager.CardObjects().empty());
    EXPECT_EQ(view->ModelCount(), manager.CardObjects().size()) << "one model per card copy";
    int32_t hung = 0;
    for (const auto& [key, card] : manager.CardObjects()) {
        (void)key;
        GFX::CCard* model = view->Model(card);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->face, nullptr) << "a face built over our art";
        hung += model->face->root->parent == view->Root();
        EXPECT_TRUE(model->Visible());
    }
    EXPECT_EQ(hung, static_cast<int32_t>(view->ModelCount()));

    // Three cards of the main deck in a row before the camera, the rest out of the picture; the
    // middle one locked, the right one glowing.
    const DeckViewList& main = manager.MainViews();
    ASSERT_GE(main.size(), 3u);
    for (const auto& [key, card] : manager.CardObjects()) {
        (void)key;
        view->SetCardPosition(card, {0.0f, 100.0f, 0.0f});
    }
    const float xs[] = {1.0f, 0.0f, -1.0f}; // right to left: the glowing card on the left
    const DeckCardObject* shown[3];
    for (size_t i = 0; i < 3; ++i) {
        shown[i] = main[i].card;
        view->SetCardPosition(*shown[i], {xs[i], 0.0f, 0.0f});
    }
    view->SetLook(*shown[1], DeckCardLook::Locked);
    manager.MakeGlow(*main[2].card);
    const GFX::CCard& locked = *view->Model(*shown[1]);
    EXPECT_LT(locked.Tint().r, 1.0f) << "a locked card is dimmed";
    EXPECT_TRUE(view->Model(*shown[2])->HoverGlow());
    EXPECT_FALSE(view->Model(*shown[0])->HoverGlow());
    manager.StopGlow(*main[2].card);
    EXPECT_FALSE(view->Model(*shown[2])->HoverGlow());
    manager.MakeGlow(*main[2].card);

    picture.world = view->World();
    qvImage* target = picture.Target("deck_card_view");
    picture.Draw(target, view->CameraLump(), view->Camera());
    picture.Compare(picture.Pixels(target), "deck_card_view");

    EXPECT_EQ(duelFaces.calls, 0) << "the editor's models never reach the duel's builder";

    // The duel's scene goes while the editor is open, as its release does: its builder leaves
    // the hook, and the editor's close puts back nothing that has gone.
    if (GFX::CCard::FaceBuilder() == &duelFaces) GFX::CCard::SetFaceBuilder(nullptr);
    manager.Close();
    EXPECT_EQ(view->ModelCount(), 0u);
    EXPECT_FALSE(view->ResourcesLoaded());
    EXPECT_EQ(GFX::CCard::FaceBuilder(), nullptr);
    EXPECT_EQ(duelFaces.calls, 0);
    EXPECT_EQ(&qv_Random_Active(), &qv_Random_Shared()) << "the shared sequence is the active one again";
    EXPECT_EQ(qv_Random_Shared().state, shared);
    EXPECT_EQ(view->Viewport()->active, 0);
    EXPECT_EQ(qv_Lump_ChildCount(view->Root()), 1) << "only the camera is left";
}

// The menus' side: the deck script object hands out a model's script part, a custom container
// takes it (the content pop of "set_content") and draws it at a box of the screen; the model then
// appears in the view's picture centred on the box and as tall as the box, the models no
// container drew leave the view at the next frame, and a part whose model has gone draws nothing.
TEST_F(DeckCardViewGL, AContainersDrawPlacesTheCardPartsModelOnItsBox)
{
    LoadOwnedDeck(7102);
    CDeckManagerCallBack callback(manager);
    callback.hooks.pushCardPart = [this](IStack& stack, const DeckCardObject& card) { return view->PushPart(stack, card); };
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    luaL_openlibs(L);
    {
        QV::CLuaStack stack(L);
        callback.Publish(stack);
    }
    auto eval = [&](const std::string& code) {
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        if (status == 0) status = lua_pcall(L, 0, 1, 0);
        std::string out = status != 0 ? "ERR:" : "";
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        out += lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return out;
    };
    const DeckViewList& main = manager.MainViews();
    ASSERT_GE(main.size(), 2u);
    // The part of the first main card: its card index as the method gives it, and the same script
    // value on a second call.
    EXPECT_EQ(eval("part, index = DeckManager:GetCardPart(1) return part:GetCardIndex() == index and part:IsValid()"), "true");
    EXPECT_EQ(eval("return rawequal(part, (DeckManager:GetCardPart(1)))"), "true");
    EXPECT_EQ(eval("return tostring(DeckManager:GetCardPart(" + std::to_string(main.size() + 1) + "))"), "nil");
    // What a container's "set_content" does with it.
    lua_settop(L, 0);
    lua_getglobal(L, "part");
    QV::CLuaStack stack(L);
    QV::ILubeMIPCustomCallbacks* content = QV::qv_LubeContent_Pop(stack);
    ASSERT_NE(content, nullptr);
    lua_settop(L, 0);
    const DeckCardObject& first = *main[0].card;
    ASSERT_EQ(view->Part(first), content);

    // A box 160 x 220 whose top-left corner is at (200, 100) on the screen, drawn at half alpha.
    QV::DrawState drawState;
    drawState.transform = qvM23{2.0f, 0.0f, 0.0f, 2.0f, 200.0f, 100.0f};
    const qvV2 size{80.0f, 110.0f};
    content->Draw(drawState, &size, 128);
    view->NewFrame();
    EXPECT_TRUE(view->InView(first));
    for (size_t i = 1; i < main.size(); ++i) EXPECT_FALSE(view->InView(*main[i].card)) << "no container drew entry " << i;
    picture.world = view->World();
    qvImage* target = picture.Target("deck_card_part");
    picture.Draw(target, view->CameraLump(), view->Camera());
    const std::vector<uint32_t> pixels = picture.Pixels(target);
    int left = board_test::kWidth, right = -1, top = board_test::kHeight, bottom = -1;
    for (int y = 0; y < board_test::kHeight; ++y)
        for (int x = 0; x < board_test::kWidth; ++x)
            if ((pixels[size_t(y) * board_test::kWidth + size_t(x)] & 0xFFFFFF) != (board_test::kBackground & 0xFFFFFF)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the card is in the picture";
    // The face is 0.63 by 0.88: as tall as the box (220), 157.5 wide, centred on (280, 210).
    EXPECT_NEAR(bottom - top + 1, 220, 4);
    EXPECT_NEAR(right - left + 1, 157.5, 4);
    EXPECT_NEAR((left + right) * 0.5, 280.0, 3);
    EXPECT_NEAR((top + bottom) * 0.5, 210.0, 3);

    // A frame without a draw takes it out; an empty box or no alpha places nothing.
    view->NewFrame();
    EXPECT_FALSE(view->InView(first));
    const qvV2 empty{0.0f, 110.0f};
    content->Draw(drawState, &empty, 255);
    content->Draw(drawState, &size, 0);
    EXPECT_FALSE(view->InView(first));
    content->Draw(drawState, &size, 255);
    EXPECT_TRUE(view->InView(first));

    // The editor closes: the part outlives its model, draws nothing and says so; the next load
    // hands it out again.
    manager.Close();
    EXPECT_EQ(eval("return part:IsValid()"), "false");
    EXPECT_EQ(eval("return part:GetCardIndex()"), "-1");
    content->Draw(drawState, &size, 255);
    manager.StartLoad();
    ASSERT_TRUE(manager.WaitForWorkers(20000));
    ASSERT_FALSE(manager.MainViews().empty());
    EXPECT_EQ(eval("return rawequal(part, (DeckManager:GetCardPart(1))) and part:IsValid()"), "true");
}

// The camera takes "FIELD_OF_VIEW_16_9" of the presentation settings it loads; a value that is
// no angle leaves the default 45 (90 in full on a 16:9 screen).
TEST_F(DeckCardViewGL, TheCameraTakesTheSettingsFieldOfView)
{
    const struct {
        const char* value;
        float expected;
    } cases[] = {{"30", 60.0f}, {"45", 90.0f}, {"0", 90.0f}, {"200", 90.0f}, {"-10", 90.0f}};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("deck_view_fov_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::filesystem::path file = folder / "CARD_LAYOUT.XML";
        {
            std::ofstream out(file);
            out << "<?xml version=\"1.0\"?>\n<CONFIG>\n  <ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\""
                << c.value << "\"/>\n</CONFIG>\n";
        }
        DeckCardView::Options options;
        options.artRoot = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        options.cardLayoutFile = file.string();
        options.width = 1280;
        options.height = 720;
        DeckCardView other(options);
        std::string error;
        ASSERT_TRUE(other.CreateCardView(error)) << error;
        other.LoadResources();
        ASSERT_TRUE(other.ResourcesLoaded());
        EXPECT_NEAR(other.FieldOfView(), c.expected, 1e-3f);
        other.Resize(1024, 768);
        EXPECT_NEAR(other.FieldOfView(), DeckCardViewFieldOfView(c.expected * 0.5f, 1024, 768), 1e-3f) << "kept on a resize";
        other.ReleaseResources();
        other.DestroyCardView();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(DeckCardViewGL, WithoutArtOrSettingsTheEditorStillLoadsAndCloses)
{
    DeckCardView::Options bare;
    bare.artRoot = "/nonexistent/data_gfx";
    bare.cardLayoutFile = "/nonexistent/CARD_LAYOUT.XML";
    DeckCardView lonely(bare); // never set up: no world, viewport or camera either
    manager.SetView(&lonely);
    LoadOwnedDeck(7102);
    EXPECT_EQ(lonely.ModelCount(), manager.CardObjects().size());
    manager.MoveViewToSideboard(0);
    manager.UpdateCardHighlights();
    manager.Close();
    EXPECT_EQ(lonely.ModelCount(), 0u);
    manager.SetView(view.get());
}

} // namespace
