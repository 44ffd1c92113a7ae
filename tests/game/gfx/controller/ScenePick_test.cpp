// The mouse pointer over the drawn duel: a seeded duel of our set presented with its scene, the
// duel viewport looking through seat 0's camera. A ray through a card's projected centre picks
// that card (the table entity of a battlefield card, the hand card of the fanned hand on its
// visible strip), a library's pile its entity, the die the die, the sky nothing; the table's
// card rules as one table of cases (focus state 2 in the graveyard gives the pile, a basic land
// in state 5 nothing, a kind-5 stack shows the hovered card on top); a hot spot over a card wins
// through the pointer's own update, and the stack hover is lowered when the pointer leaves; a
// hovered card drawn near the camera is picked where it lies.
#include "game/gfx/PresentedBoard.h"

#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/DuelScene.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/ScenePickSources.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class ScenePick : public gfx_test::DeviceDuelFixture {};

// The pixel of a point in the root's space (the root is the world here).
bool Project(qvViewport* viewport, const qvV3& point, float& x, float& y)
{
    float out[4];
    if (!qv_Viewport_WorldToScreen(viewport, point, out)) return false;
    x = out[0];
    y = out[1];
    return x >= 0.0f && y >= 0.0f && x < float(kWidth) && y < float(kHeight);
}

qvV3 Apply(const qvM34& m, const qvV3& v)
{
    qvV3 out;
    qv_M34_TransformPoint(m, v, out);
    return out;
}

// The scene loaded on the presentation before a frame is drawn, until the test's check has run.
void LoadSceneBeforeEachFrame(gfx_test::PresentedDuelHooks& hooks, GFX::DuelScene& scene, const bool& checked, std::string& why)
{
    hooks.beforePresentation = [&scene, &checked, &why](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        if (!scene.Loaded() && !checked) {
            ASSERT_TRUE(scene.Load(presentation, *GFX::GfxSettings::Get(), GFX::TableLayout::LAYOUT_2P, why)) << why;
        }
    };
}

// A viewport of our size looking through the seat's camera at the scene's root; null when none
// was made.
qvViewport* SeatViewport(GFX::DuelScene& scene, int32_t seat)
{
    qvViewport* viewport = qv_Viewport_Create(7, kWidth, kHeight);
    if (viewport == nullptr) return nullptr;
    viewport->camera = scene.Board()->SeatCamera(seat);
    viewport->scene = scene.Root();
    qv_Viewport_SetClipPlanes(viewport, 0.1f, 200.0f);
    qv_Viewport_UpdateAspect(viewport);
    // The frame's capture keeps the camera's world matrix; here the root is the world.
    qv_Lump_GetRelativeMatrix(nullptr, viewport->camera, viewport->camera->worldMatrix);
    return viewport;
}

bool Drawn(const GFX::CCard& card, const QV::Lump* root)
{
    return card.face != nullptr && card.face->root != nullptr && card.face->root->parent == root &&
           (card.face->root->flags & LUMP_HIDDEN) == 0;
}

} // namespace

TEST_F(ScenePick, ARayAtACardsProjectedCentrePicksIt)
{
    GFX::DuelScene scene;
    std::string why;
    ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
    qvViewport* viewport = nullptr;
    bool checked = false;
    int64_t frames = 0;
    gfx_test::PresentedDuelHooks hooks;
    LoadSceneBeforeEachFrame(hooks, scene, checked, why);
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float now) {
        if (!scene.Loaded()) return;
        scene.Update(now);
        if (++frames == 1400) scene.Release(); // the scene goes before the presentation
        if (checked || !scene.Loaded()) return;
        QV::Lump* root = scene.Root();
        GFX::TableView& table = presentation.Table();
        const VOR::CPlayer* me = table.PlayerAtSeat(0);
        ASSERT_NE(me, nullptr);
        // Wait for a table worth picking: lands on the battlefield, a hand, a graveyard card.
        std::vector<GFX::CCard*> battlefield, hand, graveyard;
        for (GFX::CCard* card : presentation.Cards()) {
            if (!Drawn(*card, root)) continue;
            const int32_t zone = card->Object().GetZone();
            if (zone == VOR::ZONE_BATTLEFIELD && card->tableEntity != nullptr) battlefield.push_back(card);
            if (zone == VOR::ZONE_HAND && card->Object().GetOwner() == me) hand.push_back(card);
            if (zone == VOR::ZONE_GRAVEYARD) graveyard.push_back(card);
        }
        if (battlefield.size() < 4 || hand.size() < 2 || graveyard.empty()) return;
        checked = true;

        viewport = SeatViewport(scene, 0);
        ASSERT_NE(viewport, nullptr);

        GFX::ScenePickSources sources(presentation, GFX::GfxSettings::Get());
        sources.SetScene(GFX::PickSceneOf(scene, viewport));
        GFX::ScenePickSources::Seat seat;
        seat.seat = 0;
        seat.player = me;
        seat.focusArea = GFX::AREA_TABLE;
        sources.BeginFrame(seat);

        // Every battlefield card at its projected centre: its own entity (or the entity it
        // rides in); a card under another (an attachment) gives the one drawn on top.
        int32_t picked = 0, covered = 0;
        for (GFX::CCard* card : battlefield) {
            float x = 0, y = 0;
            if (!Project(viewport, card->face->root->matrix.P, x, y)) continue;
            GFX::TableEntity* entity = sources.TableEntityAt(x, y);
            GFX::CCard* top = sources.CardFromLump(sources.Cast(x, y, GFX::ScenePickSources::TABLE_MASK));
            if (top == card) {
                EXPECT_EQ(entity, card->tableEntity) << card->Object().GetId();
                ++picked;
            } else {
                ++covered;
                ASSERT_NE(top, nullptr) << "nothing under a battlefield card's centre";
            }
        }
        EXPECT_GE(picked, 4);
        EXPECT_LE(covered, picked / 2);
        // The fanned hand: each card on its own visible strip (its left part; the last whole).
        std::sort(hand.begin(), hand.end(), [&](const GFX::CCard* a, const GFX::CCard* b) {
            const auto& order = scene.Board()->Hand(0);
            return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
        });
        for (size_t i = 0; i < hand.size(); ++i) {
            const float across = i + 1 == hand.size() ? 0.0f : -0.22f;
            float x = 0, y = 0;
            ASSERT_TRUE(Project(viewport, Apply(hand[i]->face->root->matrix, {across, 0.0f, 0.0f}), x, y)) << i;
            EXPECT_EQ(sources.RowCardAt(x, y), &hand[i]->Object()) << "hand card " << i;
            EXPECT_EQ(sources.TableEntityAt(x, y), nullptr) << "a hand card is no table entity";
        }
        // The library's pile, the die, the sky above the table.
        GFX::TableEntity* library = table.FindLibraryPile(*me);
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(scene.Markers()->Library(0).Visible());
        {
            const GFX::LibraryDeckModel& pile = scene.Markers()->Library(0);
            qvM34 toRoot;
            qv_Lump_GetRelativeMatrix(root, pile.Lump(), toRoot);
            float x = 0, y = 0;
            ASSERT_TRUE(Project(viewport, Apply(toRoot, {0.0f, pile.Height() * 0.5f, 0.0f}), x, y));
            EXPECT_EQ(sources.LibraryPileFromLump(sources.Cast(x, y, GFX::ScenePickSources::TABLE_MASK)), library);
            EXPECT_EQ(sources.TableEntityAt(x, y), library);
        }
        {
            qvM34 toRoot;
            qv_Lump_GetRelativeMatrix(root, scene.Activator().Lump(), toRoot);
            float x = 0, y = 0;
            ASSERT_TRUE(Project(viewport, toRoot.P, x, y));
            EXPECT_TRUE(sources.DieAt(x, y));
            EXPECT_EQ(sources.TableEntityAt(x, y), nullptr);
        }
        EXPECT_EQ(sources.Cast(float(kWidth) * 0.5f, 2.0f, GFX::ScenePickSources::TABLE_MASK), nullptr) << "the sky";
        EXPECT_FALSE(sources.DieAt(float(kWidth) * 0.5f, 2.0f));

        // The table's card rules, one card each (a basic land: the duel may have a land that is not).
        GFX::CCard* land = nullptr;
        for (GFX::CCard* card : battlefield) {
            VOR::CCardCharacteristics& c = card->Object().GetCharacteristics();
            if (c.GetCardType() && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND) && c.GetSupertype() &&
                c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC) && card->tableEntity->kind == GFX::TableEntity::KIND_CARD)
                land = card;
        }
        ASSERT_NE(land, nullptr);
        GFX::CCard* buried = graveyard.front();
        GFX::TableEntity* graveyardPile = table.FindGraveyardPile(*buried->Object().GetOwner());
        ASSERT_NE(graveyardPile, nullptr);
        struct Case {
            const char* name;
            GFX::CCard* card;
            int32_t focusState;
            GFX::TableEntity* want;
        };
        const Case cases[] = {
            {"a battlefield card in state 0: its entity", land, 0, land->tableEntity},
            {"a basic land in state 5: nothing", land, GFX::ScenePickSources::FOCUS_STATE_BASIC_LAND, nullptr},
            {"a battlefield card in state 2: no pile", land, GFX::ScenePickSources::FOCUS_STATE_PILE, nullptr},
            {"a graveyard card in state 2: its owner's graveyard", buried, GFX::ScenePickSources::FOCUS_STATE_PILE,
             graveyardPile},
            {"a graveyard card in state 0: the pile only when it may be zoomed", buried, 0,
             graveyardPile->GetDisplayState() == GFX::TableEntity::LIBRARY_ZOOMABLE ? graveyardPile : nullptr},
        };
        for (const Case& c : cases) {
            const int32_t before = c.card->GetFocusState();
            c.card->SetFocusState(c.focusState);
            EXPECT_EQ(sources.EntityForCard(*c.card), c.want) << c.name;
            c.card->SetFocusState(before);
        }
        // A stack of kind 5 shows the hovered card on top: its card becomes the hovered one, the
        // card it held is kept, and only the hovered card is raised.
        {
            GFX::TableEntity* entity = land->tableEntity;
            GFX::CCard* other = nullptr;
            for (GFX::CCard* card : battlefield)
                if (card != land) other = card;
            const auto savedKind = entity->kind;
            GFX::CCard* savedCard = entity->card;
            entity->kind = GFX::TableEntity::KIND_STACK;
            entity->card = other;
            EXPECT_EQ(sources.EntityForCard(*land), entity);
            EXPECT_EQ(entity->card, land);
            EXPECT_EQ(entity->previousCard, other);
            EXPECT_TRUE(sources.StackHovered(*land));
            EXPECT_FALSE(sources.StackHovered(*other));
            entity->Set(savedCard, savedKind);
        }

        // Through the pointer: the card under the cursor, then a hot spot over the same point
        // wins, then the sky clears the entity and lowers the stack hover it had raised.
        {
            float x = 0, y = 0;
            ASSERT_TRUE(Project(viewport, land->face->root->matrix.P, x, y));
            GFX::MousePointer pointer;
            pointer.hasPlayer = true;
            sources.BeginFrame(seat);
            EXPECT_TRUE(pointer.Update({x, y, 0.0f}, now, false, sources));
            EXPECT_EQ(pointer.hoveredEntity, land->tableEntity);
            EXPECT_EQ(pointer.hoveredCard, nullptr);
            GFX::GfxSettings::Get()->RegisterHotspot(900, x - 4, y - 4, 8, 8, 0, 2, 2, true, nullptr);
            sources.BeginFrame(seat);
            pointer.Update({x, y + 1.0f, 0.0f}, now, false, sources);
            EXPECT_NE(pointer.hoveredHotspot, nullptr);
            EXPECT_EQ(pointer.hoveredEntity, nullptr);
            EXPECT_EQ(pointer.previousEntity, land->tableEntity);
            GFX::GfxSettings::Get()->PruneHotspots();
            // Our cursor images from the art, the pressed one current while a button is held.
            ASSERT_TRUE(pointer.LoadImages());
            EXPECT_EQ(pointer.normalImage->width, 32);
            EXPECT_EQ(pointer.currentImage, pointer.normalImage);
            pointer.SetLeftHeld(true, now);
            pointer.Update({x, y, 0.0f}, now, false, sources);
            EXPECT_EQ(pointer.currentImage, pointer.pressedImage);
            pointer.SetLeftHeld(false, now);
            pointer.Update({x, y, 0.0f}, now, false, sources);
            EXPECT_EQ(pointer.currentImage, pointer.normalImage);
        }
        qv_Viewport_Destroy(viewport);
        viewport = nullptr;
        scene.Release();
    };
    Play(5, 1500, hooks);
    EXPECT_TRUE(checked) << "the duel never showed lands, a hand and a graveyard card";
    EXPECT_FALSE(scene.Loaded());
}

// A planar duel drawn: the active plane lies face up on the plane deck before the planar
// controller, and a ray at its face picks the plane's own table entity (the one the die rolls
// for); the plane deck's cards lie face down under it and are not drawn: the deck's pile stands
// for them, and a ray at the pile picks the plane deck's entity.
TEST_F(ScenePick, TheActivePlaneOnThePlaneDeckPicksItsEntity)
{
    VOR::CDuelConfig setup =
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
    setup.gameType = VOR::GAME_TYPE_PLANAR;
    GFX::DuelScene scene;
    std::string why;
    ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
    bool checked = false;
    int64_t frames = 0;
    gfx_test::PresentedDuelHooks hooks;
    LoadSceneBeforeEachFrame(hooks, scene, checked, why);
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!scene.Loaded()) return;
        scene.Update(now);
        if (++frames == 900) scene.Release();
        if (checked || !scene.Loaded()) return;
        QV::Lump* root = scene.Root();
        GFX::TableView& table = presentation.Table();
        const VOR::CObject* active = duel.GetActivePlane();
        GFX::CCard* plane = active ? dynamic_cast<GFX::CCard*>(active->GetCardModel()) : nullptr;
        // Once the plane has come to rest on the deck.
        if (plane == nullptr || plane->tableEntity == nullptr || plane->IsAnimating() || !Drawn(*plane, root)) return;
        checked = true;
        const GFX::TableEntity* deck = table.FindPlaneDeck();
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->pileOwner, duel.GetPlanarController());
        ASSERT_FALSE(deck->cards.empty());
        for (const GFX::CCard* card : deck->cards) EXPECT_FALSE(Drawn(*card, root)) << "the plane deck lies face down";

        const int32_t seat = duel.GetPlanarController()->GetSeatIndex();
        qvViewport* viewport = SeatViewport(scene, seat);
        ASSERT_NE(viewport, nullptr);
        GFX::ScenePickSources sources(presentation, GFX::GfxSettings::Get());
        sources.SetScene(GFX::PickSceneOf(scene, viewport));
        GFX::ScenePickSources::Seat picking;
        picking.seat = seat;
        picking.player = table.PlayerAtSeat(seat);
        picking.focusArea = GFX::AREA_TABLE;
        sources.BeginFrame(picking);
        float x = 0, y = 0;
        EXPECT_TRUE(Project(viewport, plane->face->root->matrix.P, x, y)) << "the plane in the seat's view";
        EXPECT_EQ(sources.CardFromLump(sources.Cast(x, y, GFX::ScenePickSources::TABLE_MASK)), plane);
        EXPECT_EQ(sources.TableEntityAt(x, y), plane->tableEntity);
        EXPECT_EQ(plane->tableEntity, table.FindActivePlane(duel));
        // The deck's pile under the sideways plane stands out before and behind it: a ray at the
        // pile's end nearer the seat picks the plane deck's entity.
        const GFX::LibraryDeckModel& pile = scene.Markers()->PlaneDeck();
        ASSERT_TRUE(pile.Visible());
        ASSERT_NE(pile.Lump(), nullptr);
        qvM34 toRoot;
        qv_Lump_GetRelativeMatrix(root, pile.Lump(), toRoot);
        std::vector<const GFX::TableEntity*> ends;
        for (float z : {-0.38f, 0.38f}) {
            float px = 0, py = 0;
            if (Project(viewport, Apply(toRoot, {0.0f, 0.25f, z}), px, py)) ends.push_back(sources.TableEntityAt(px, py));
        }
        EXPECT_NE(std::find(ends.begin(), ends.end(), deck), ends.end()) << "one end of the pile picks the deck";
        qv_Viewport_Destroy(viewport);
        scene.Release();
    };
    Play(5, 1000, hooks, &setup);
    EXPECT_TRUE(checked) << "no active plane came to rest on the table";
    EXPECT_FALSE(scene.Loaded());
}

// A battlefield card of seat 1 the pointer rests on is drawn near seat 0's camera, over its
// neighbours: the pick still finds it where it lies, and a neighbour it now covers at that
// neighbour's own centre (the pointer moves on along the row, not off the enlarged card first).
TEST_F(ScenePick, AHoveredCardDrawnNearTheCameraIsPickedWhereItLies)
{
    GFX::DuelScene scene;
    std::string why;
    ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
    bool checked = false;
    gfx_test::PresentedDuelHooks hooks;
    LoadSceneBeforeEachFrame(hooks, scene, checked, why);
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float now) {
        if (!scene.Loaded()) return;
        scene.Update(now);
        if (checked) return;
        QV::Lump* root = scene.Root();
        std::vector<GFX::CCard*> theirs;
        for (GFX::CCard* card : presentation.Cards())
            if (Drawn(*card, root) && card->Object().GetZone() == VOR::ZONE_BATTLEFIELD && card->tableEntity != nullptr &&
                card->tableEntity->kind == GFX::TableEntity::KIND_CARD && card->Object().GetController() != nullptr &&
                card->Object().GetController()->GetSeatIndex() == 1)
                theirs.push_back(card);
        if (theirs.size() < 3) return;
        qvViewport* viewport = SeatViewport(scene, 0);
        ASSERT_NE(viewport, nullptr);
        // A card whose enlarged face covers a neighbour's centre.
        const qvM34& eye = scene.Board()->SeatCamera(0)->matrix;
        GFX::CCard *lifted = nullptr, *covered = nullptr;
        for (GFX::CCard* a : theirs) {
            const qvM34 near = GFX::BoardScene::HoverMatrix(eye, a->face->root->matrix.P, GFX::BoardScene::HOVER_DISTANCE);
            float left = 0, top = 0, right = 0, bottom = 0;
            if (!Project(viewport, Apply(near, {-0.5f * GFX::CardFace::WIDTH, 0.5f * GFX::CardFace::HEIGHT, 0.0f}), left, top) ||
                !Project(viewport, Apply(near, {0.5f * GFX::CardFace::WIDTH, -0.5f * GFX::CardFace::HEIGHT, 0.0f}), right, bottom))
                continue;
            for (GFX::CCard* b : theirs) {
                float x = 0, y = 0;
                if (b != a && Project(viewport, b->face->root->matrix.P, x, y) && x > left && x < right && y > top && y < bottom)
                    lifted = a, covered = b;
            }
            if (lifted) break;
        }
        if (lifted == nullptr) {
            qv_Viewport_Destroy(viewport);
            return;
        }
        checked = true;
        float lx = 0, ly = 0, cx = 0, cy = 0;
        ASSERT_TRUE(Project(viewport, lifted->face->root->matrix.P, lx, ly));
        ASSERT_TRUE(Project(viewport, covered->face->root->matrix.P, cx, cy));
        scene.Board()->SetHovered(0, lifted);
        ASSERT_EQ(scene.Board()->LiftedLump(), lifted->face->root);

        GFX::ScenePickSources sources(presentation, GFX::GfxSettings::Get());
        sources.SetScene(GFX::PickSceneOf(scene, viewport));
        GFX::ScenePickSources::Seat seat;
        seat.seat = 0;
        seat.player = presentation.Table().PlayerAtSeat(0);
        seat.focusArea = GFX::AREA_TABLE;
        sources.BeginFrame(seat);
        EXPECT_EQ(sources.TableEntityAt(lx, ly), lifted->tableEntity) << "at its own place";
        EXPECT_EQ(sources.TableEntityAt(cx, cy), covered->tableEntity) << "the neighbour it covers";
        qv_Viewport_Destroy(viewport);
        scene.Release();
    };
    Play(5, 3000, hooks);
    EXPECT_TRUE(checked) << "seat 1 never had three permanents, one covering another once lifted";
}
