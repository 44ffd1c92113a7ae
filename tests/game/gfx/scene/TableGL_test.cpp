// The table on screen: a seeded duel of two computer seats of our set, the presentation moving
// the card models and the board's scene placing their faces on the felt, drawn from seat 0's
// duel camera at 1280 x 720 under Xvfb and llvmpipe and compared with our references at a few
// frames: the felt, lands, creatures and other permanents in both seats' rows, seat 0's hand fanned
// before its camera, the libraries' piles and the graveyards' top cards, the reticule on a
// creature, the stack's spells with the board's arrows (to cards and to a player's spot),
// counters with their badges; a full hand of seven, a tapped creature and an attacker; the
// four-seat and two-headed tables from above; a planar duel's plane deck pile under its sideways plane; a card moving from its row to its graveyard at 0, 50 and 100 %;
// the recently played card flying to seat 0 and held before its camera; a hovered card's glow
// through the frame's post-process chain; the zoom record's activator
// beside a permanent's rules text, seen close from above; a far card hovered and zoomed.
#include "BoardPicture.h"
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/ActivatorModel.h"

#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/settings/TargetingArrows.h"

#include "engine/render/Font.h"
#include "engine/system/Memory.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Stack.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr uint32_t STACK_SEED = 3;

class TableGL : public gfx_test::PresentedDuelFixture {
protected:
    void SetUp() override
    {
        gfx_test::PresentedDuelFixture::SetUp();
        std::string error;
        ASSERT_TRUE(picture.Start(error)) << error;
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        ASSERT_TRUE(GFX::MountBoardArt(root, error)) << error;
        font = qv_Font_Load("\\Art_Assets\\fonts\\card_sans");
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        GFX::CCard::SetFaceBuilder(nullptr);
        if (font)
            qv_Font_Release(font);
        picture.Stop();
        qv_Model_FreeAll();
        GFX::UnmountBoardArt(root);
        gfx_test::PresentedDuelFixture::TearDown();
    }
    // The board of one watched duel: the faces' builder, the scene and its markers over the
    // presentation, and the board's arrow pool, made on the duel's first frame and hung under the
    // picture's world.
    struct Board {
        GFX::BoardResources resources;
        std::unique_ptr<GFX::GfxSettings> settings;
        std::unique_ptr<GFX::CardFaces> faces;
        std::unique_ptr<GFX::BoardScene> scene;
        std::unique_ptr<GFX::BoardMarkers> markers;
        std::unique_ptr<GFX::TargetingArrows> arrows;
        QV::FloatColour arrowColour{1.0f, 1.0f, 1.0f, 1.0f};
        Board() { arrowColour.AddRef(); }
        ~Board()
        {
            if (scene && scene->Root() && scene->Root()->parent)
                qv_Lump_Detach(scene->Root());
            if (faces)
                faces->faceLeaving = nullptr;
            arrows.reset();
            markers.reset();
            scene.reset();
            GFX::CCard::SetFaceBuilder(nullptr);
            faces.reset();
        }
    };
    void MakeFaces(Board& board)
    {
        const std::string layout = CardLayoutText();
        QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
        board.settings = std::make_unique<GFX::GfxSettings>(&board.resources);
        board.settings->Load(&config);
        board.faces = std::make_unique<GFX::CardFaces>(board.resources, *board.settings, font);
        GFX::CCard::SetFaceBuilder(board.faces.get());
    }
    // The scene at the presentation's layout, on the first call; then the frame's placing.
    void Place(Board& board, VOR::CDuel* duel, GFX::CDuelPresentation& presentation, float now)
    {
        if (!board.scene) {
            board.scene = std::make_unique<GFX::BoardScene>(
                board.resources, presentation.GetTableLayout().Get(presentation.LayoutKind()));
            std::string why;
            ASSERT_TRUE(board.scene->Load(why)) << why;
            board.markers = std::make_unique<GFX::BoardMarkers>(board.resources, *board.scene, *board.settings);
            ASSERT_TRUE(board.markers->Load(why)) << why;
            qv_Lump_Attach(board.scene->Root(), picture.world->root);
            // The board's pool as the window's duel makes it: the markers' arrow model in the
            // settings' colour, freed from a card before its face goes.
            board.arrows = std::make_unique<GFX::TargetingArrows>(GFX::TargetingArrows::Kind::BOARD);
            GFX::BoardMarkers* markers = board.markers.get();
            board.arrows->Create([markers] { return markers->MakeArrow(); }, board.settings->boardArrows[0].colour);
            const GFX::SettingsColour& c = board.settings->boardArrows[0].colour;
            board.arrowColour.Set(c.r, c.g, c.b, c.a > 0.0f ? c.a : 1.0f);
            GFX::TargetingArrows* pool = board.arrows.get();
            board.faces->faceLeaving = [pool](const GFX::CCard& card) { pool->RemoveArrowsOf(&card.Object()); };
        }
        board.scene->Update(presentation);
        board.markers->Update(presentation, now);
        GFX::BoardMarkers* markers = board.markers.get();
        const int32_t count = GFX::SetStackArrows(*board.arrows, *duel, {}, [markers](const VOR::CPlayer* player) {
            return player ? markers->PlayerSpotOf(*player) : nullptr;
        });
        board.arrows->Update(count - 1);
        for (int32_t i = 0; i < GFX::TargetingArrows::SLOT_COUNT; ++i)
            if (QV::Lump* lump = board.arrows->Slot(i).arrowLump)
                qv_Lump_SetColourRecursive(lump, &board.arrowColour);
    }
    // The markers as the state asks: the reticule on seat 0's creature, an arrow per target of
    // the stack's spells, a counter and a badge per counter type, each pile its library's height.
    // Answers the targets and the counters seen.
    std::pair<size_t, size_t> CheckMarkers(Board& board, VOR::CDuel& duel, GFX::CDuelPresentation& presentation,
                                           GFX::CCard* creature)
    {
        GFX::BoardMarkers& markers = *board.markers;
        EXPECT_EQ(markers.ReticuleShown(0), creature != nullptr);
        if (creature != nullptr) {
            const qvV3 at = markers.ReticuleLump(0)->matrix.P, card = creature->face->root->matrix.P;
            EXPECT_NEAR(at.x, card.x, 1e-4f);
            EXPECT_NEAR(at.z, card.z, 1e-4f);
            EXPECT_GT(at.y, card.y);
        }
        EXPECT_FALSE(markers.ReticuleShown(1));
        // One board arrow a target of the stack's entries (up to the pool's ten), each hanging
        // under its source's card and aimed at the target's card or its player's spot.
        size_t targets = 0;
        std::vector<std::pair<const VOR::CObject*, QV::Lump*>> wanted;
        for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
            const VOR::CDataChest* chest = entry.GetDataChest();
            const GFX::CCard* source = entry.GetObject() ? presentation.FindCard(*entry.GetObject()) : nullptr;
            if (chest == nullptr || source == nullptr || source->face == nullptr)
                continue;
            for (int32_t n = 0; const VOR::CDataChest* list = chest->GetNthTargets(n); ++n) {
                for (int32_t k = 0; const VOR::CObject* o = list->GetNthCardPtr(k); ++k)
                    if (const GFX::CCard* target = presentation.FindCard(*o);
                        target != nullptr && target->face != nullptr && o != entry.GetObject())
                        wanted.emplace_back(entry.GetObject(), target->face->root);
                for (int32_t k = 0; const VOR::CPlayer* p = list->GetNthPlayerPtr(k); ++k)
                    wanted.emplace_back(entry.GetObject(), markers.PlayerSpotOf(*p));
            }
        }
        targets = std::min(wanted.size(), size_t(GFX::TargetingArrows::SLOT_COUNT));
        EXPECT_EQ(size_t(board.arrows->ShownCount()), targets);
        for (size_t i = 0; i < targets; ++i) {
            const GFX::TargetArrow& slot = board.arrows->Slot(int32_t(i));
            EXPECT_EQ(slot.source, wanted[i].first);
            EXPECT_EQ(slot.targetLump, wanted[i].second);
            EXPECT_TRUE(slot.arrowLump != nullptr &&
                        slot.arrowLump->parent == presentation.FindCard(*wanted[i].first)->face->root)
                << "arrow " << i << " hangs under its source's card";
        }
        size_t counters = 0;
        for (GFX::CCard* card : presentation.Cards())
            if (card->Object().GetZone() == VOR::ZONE_BATTLEFIELD)
                for (const auto& [type, count] : card->Object().GetCounters())
                    counters += count > 0 ? 1 : 0;
        EXPECT_EQ(markers.CountersShown(), counters);
        EXPECT_EQ(markers.BadgesShown(), counters);
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            const size_t library = player->GetZoneList(VOR::ZONE_LIBRARY)->size();
            GFX::LibraryDeckModel& pile = markers.Library(player->GetGlobalIndex());
            EXPECT_EQ(pile.Visible(), library > 0);
            if (library > 0) {
                EXPECT_FLOAT_EQ(pile.Height(), std::max(GFX::LibraryDeckModel::MIN_HEIGHT,
                                                        GFX::LibraryDeckModel::CARD_HEIGHT * float(library)));
            }
        }
        return {targets, counters};
    }
    // The drawn frame, after its comparison with the reference.
    std::vector<uint32_t> Shoot(const char* name, QV::Lump* eye, QV::Camera* camera)
    {
        qvImage* target = picture.Target(name);
        picture.Draw(target, eye, camera);
        std::vector<uint32_t> pixels = picture.Pixels(target);
        picture.Compare(pixels, name);
        return pixels;
    }
    board_test::BoardPicture picture;
    std::string root;
    qvFont* font = nullptr;
};

// A camera high over the middle of the table looking straight down, seat 0 at the bottom.
struct Overhead {
    explicit Overhead(QV::Lump* world)
    {
        eye = qv_Lump_New("overhead");
        camera = qv_Camera_CreateObject(45.0f);
        qv_Lump_SetObject(eye, camera);
        qv_Camera_SetNearFar(camera, 1.0f, 80.0f);
        eye->matrix = qv_M34_Identity();
        eye->matrix.Y = {0.0f, 0.0f, 1.0f};
        eye->matrix.Z = {0.0f, -1.0f, 0.0f};
        eye->matrix.P = {0.0f, 15.5f, 0.0f};
        qv_Lump_AttachLast(eye, world); // the frame's walk gives it its world matrix
    }
    ~Overhead()
    {
        qv_Lump_Detach(eye);
        qv_Lump_Destroy(eye);
    }
    QV::Lump* eye = nullptr;
    QV::Camera* camera = nullptr;
};

// The first creature (or any permanent) of a seat's player on the battlefield, or null.
GFX::CCard* FirstPermanent(GFX::CDuelPresentation& presentation, int32_t seat, bool creature = true)
{
    GFX::CCard* best = nullptr;
    for (GFX::CCard* card : presentation.Cards()) {
        const VOR::CObject& o = card->Object();
        if (o.GetZone() == VOR::ZONE_BATTLEFIELD && o.GetController() != nullptr &&
            o.GetController()->GetGlobalIndex() == seat && o.GetCharacteristics().GetCardType() != nullptr &&
            (!creature || o.GetCharacteristics().GetCardType()->HasType(VOR::CARD_TYPE_CREATURE)) &&
            card->tableEntity != nullptr &&
            (best == nullptr || o.GetId() < best->Object().GetId()))
            best = card;
    }
    return best;
}

// How tall a card lump at this matrix is drawn through a camera lump (both in the board root's
// space) at 720 rows, and the row of its middle.
struct OnScreen {
    float height = 0.0f;
    float row = 0.0f;
};
OnScreen ProjectCard(const qvM34& card, const qvM34& eye, float fieldOfView)
{
    qvM34 toEye;
    qv_M34_Invert(eye, toEye);
    const float scale = 360.0f / std::tan(fieldOfView * 0.5f * 3.14159265f / 180.0f);
    auto rowOf = [&](float y) {
        const qvV3 local = {0.0f, y, 0.0f};
        qvV3 world, seen;
        qv_M34_TransformPoint(card, local, world);
        qv_M34_TransformPoint(toEye, world, seen);
        return 360.0f - scale * seen.y / seen.z;
    };
    const float top = rowOf(0.5f * GFX::CardFace::HEIGHT), bottom = rowOf(-0.5f * GFX::CardFace::HEIGHT);
    return {std::fabs(bottom - top), rowOf(0.0f)};
}

} // namespace

// Reading the far side: the opponent's permanent lies too small to read from seat 0's camera;
// hovered, the same frame draws it near the camera on the line through its place (so it stays
// under the pointer) large enough to read, over everything, and the next frame keeps it there;
// hovering nothing puts it back exactly; a hand card is not lifted, the hand's selected card is
// raised (held up when zoomed). Zoomed for seat 0, it is
// held before the camera, larger still, and goes back to its place once the zoom ends.
TEST_F(TableGL, AFarCardHoveredOrZoomedIsDrawnLargeEnoughToRead)
{
    Board board;
    MakeFaces(board);
    constexpr int64_t AT = 1800;
    int64_t frame = 0;
    bool done = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation&, float) { ++frame; };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        Place(board, &duel, presentation, now);
        if (frame < AT || done)
            return;
        done = true;
        GFX::BoardScene& scene = *board.scene;
        const qvM34& eye = scene.SeatCamera(0)->matrix;
        GFX::CCard* theirs = FirstPermanent(presentation, 1, false);
        ASSERT_NE(theirs, nullptr) << "seat 1 has no permanent at frame " << AT;
        QV::Lump* lump = theirs->face->root;
        const qvM34 lying = lump->matrix;
        const OnScreen far = ProjectCard(lying, eye, scene.FieldOfView());
        EXPECT_LT(far.height, 60.0f) << "where it lies it cannot be read";
        auto lastChild = [&] {
            QV::Lump* last = scene.Root()->child;
            while (last != nullptr && last->next != nullptr)
                last = last->next;
            return last;
        };

        scene.SetHovered(0, theirs);
        const OnScreen hovered = ProjectCard(lump->matrix, eye, scene.FieldOfView());
        EXPECT_GT(hovered.height, 200.0f) << "its name reads at once, as a hand card's does";
        EXPECT_NEAR(hovered.row, far.row, 1.0f) << "still under the pointer";
        EXPECT_EQ(lastChild(), lump) << "drawn over everything";
        EXPECT_EQ(scene.LiftedLump(), lump);
        Shoot("table_2p_far_card_hovered", scene.SeatCamera(0), scene.SeatCameraObject(0));
        scene.Update(presentation);
        EXPECT_NEAR(ProjectCard(lump->matrix, eye, scene.FieldOfView()).height, hovered.height, 0.5f)
            << "the next frame keeps it lifted";
        scene.SetHovered(0, nullptr);
        EXPECT_EQ(scene.LiftedLump(), nullptr);
        for (const auto& [got, want] : {std::pair{lump->matrix.P, lying.P}, {lump->matrix.Y, lying.Y}}) {
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.z, want.z);
        }
        const std::vector<GFX::CCard*>& hand = scene.Hand(0);
        ASSERT_FALSE(hand.empty());
        const qvV3 fanned = hand.front()->face->root->matrix.P;
        scene.SetHovered(0, hand.front());
        EXPECT_EQ(scene.LiftedLump(), nullptr) << "a hand card is read in its fan";
        EXPECT_FLOAT_EQ(hand.front()->face->root->matrix.P.z, fanned.z);
        scene.SetHovered(0, nullptr);

        // The selected hand card stands out of the fan, drawn over its neighbours; zoomed, it is
        // held where a zoomed table card is; unselected, back in the fan.
        ASSERT_GE(hand.size(), 2u);
        GFX::CCard* chosen = hand[1];
        const OnScreen inFan = ProjectCard(chosen->face->root->matrix, eye, scene.FieldOfView());
        scene.SetSelectedInHand(0, chosen, false);
        scene.Update(presentation);
        const OnScreen raised = ProjectCard(chosen->face->root->matrix, eye, scene.FieldOfView());
        EXPECT_LT(raised.row, inFan.row - 40.0f) << "raised";
        EXPECT_GT(raised.height, inFan.height) << "and nearer";
        EXPECT_EQ(lastChild(), chosen->face->root) << "over the fan";
        scene.SetSelectedInHand(0, chosen, true);
        scene.Update(presentation);
        EXPECT_GT(ProjectCard(chosen->face->root->matrix, eye, scene.FieldOfView()).height, 330.0f);
        scene.SetSelectedInHand(0, nullptr, false);
        scene.Update(presentation);
        EXPECT_NEAR(ProjectCard(chosen->face->root->matrix, eye, scene.FieldOfView()).row, inFan.row, 0.5f);

        // Zoomed for seat 0 (as the zoom request places it) while the pointer rests on it.
        theirs->placements[GFX::CCard::ZOOM_PLACEMENT] = GFX::CardPlacement{0, true, 0, nullptr};
        scene.SetHovered(0, theirs);
        scene.Update(presentation);
        EXPECT_EQ(scene.LiftedLump(), nullptr) << "a zoomed card is not lifted as well";
        const qvM34 held = GFX::BoardScene::ZoomMatrix(eye);
        EXPECT_NEAR(lump->matrix.P.x, held.P.x, 1e-4f);
        EXPECT_NEAR(lump->matrix.P.y, held.P.y, 1e-4f);
        EXPECT_NEAR(lump->matrix.P.z, held.P.z, 1e-4f);
        EXPECT_GT(ProjectCard(lump->matrix, eye, scene.FieldOfView()).height, 330.0f);
        EXPECT_EQ(lump->parent, scene.Root());
        Shoot("table_2p_far_card_zoomed", scene.SeatCamera(0), scene.SeatCameraObject(0));
        theirs->placements[GFX::CCard::ZOOM_PLACEMENT] = GFX::CardPlacement{};
        scene.SetHovered(0, nullptr);
        scene.Update(presentation);
        EXPECT_NEAR(lump->matrix.P.x, lying.P.x, 1e-4f) << "back in its row";
        EXPECT_NEAR(lump->matrix.P.z, lying.P.z, 1e-4f);
    };
    Play(STACK_SEED + 4, AT + 1, hooks);
    EXPECT_TRUE(done);
}

// Seat 0's view at two frames of a seeded duel, its reticule on a creature. On every frame the
// markers follow the state: the reticule stands on its entity, each pile is as high as its
// library, one arrow a target, a counter icon and a badge per counter type.
TEST_F(TableGL, TwoSeatsAtTheirRows)
{
    Board board;
    MakeFaces(board);
    const struct {
        int64_t frame;
        const char* name;
    } shots[] = {{600, "table_2p_early"}, {1800, "table_2p_later"}};
    int64_t frame = 0;
    size_t next = 0;
    size_t checkedFrames = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        ++frame;
        // Seat 0 looks at a creature (its own first, else its opponent's), in the colour of a
        // normal selection.
        GFX::Reticule& reticule = presentation.Table().GetReticule(0);
        GFX::CCard* creature = FirstPermanent(presentation, 0);
        if (creature == nullptr)
            creature = FirstPermanent(presentation, 1);
        reticule.MoveTo(creature != nullptr ? creature->tableEntity : nullptr, now);
        reticule.SetColourState(GFX::Reticule::COLOUR_NORMAL_SELECT);
        Place(board, &duel, presentation, now);
        if (HasFatalFailure())
            return;
        const auto [targets, counters] = CheckMarkers(board, duel, presentation, creature);
        ++checkedFrames;
        if (next < std::size(shots) && frame == shots[next].frame) {
            Shoot(shots[next].name, board.scene->SeatCamera(0), board.scene->SeatCameraObject(0));
            ++next;
        }
        (void)targets;
        (void)counters;
    };
    const auto run = Play(3, 1800, hooks);
    EXPECT_EQ(next, std::size(shots)) << run.result.frames << " frames";
    EXPECT_EQ(checkedFrames, size_t(frame));
}

// Spells on the stack and counters, which a computer duel keeps only within a frame: at a frame of
// a seeded duel, before the presentation's update, seat 0's first permanent takes three +1/+1
// counters and one of a type the layout file does not name, and two of seat 0's hand cards go to
// the stack, the later one targeting seat 1's first permanent and seat 1's player: two board
// arrows from it, one to the permanent and one to seat 1's player spot. Seat 0's reticule is on
// that permanent. Seen from seat 0's camera once the moves have ended.
TEST_F(TableGL, SpellsOnTheStackAndCounters)
{
    Board board;
    MakeFaces(board);
    constexpr int64_t AT = 600;
    int64_t frame = 0;
    bool shot = false;
    VOR::CObject* creature = nullptr;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (++frame != AT)
            return;
        VOR::CPlayer* me = duel.GetPlayers()[0];
        VOR::CPlayer* them = duel.GetPlayers()[1];
        std::vector<VOR::CObject*> hand(me->GetZoneList(VOR::ZONE_HAND)->begin(),
                                        me->GetZoneList(VOR::ZONE_HAND)->end());
        ASSERT_GE(hand.size(), 2u);
        // A creature when the table has one (a computer seat of this seed plays few), else a land.
        GFX::CCard* on = FirstPermanent(presentation, 1);
        if (on == nullptr)
            on = FirstPermanent(presentation, 1, false);
        ASSERT_NE(on, nullptr);
        creature = &on->Object();
        GFX::CCard* mine = FirstPermanent(presentation, 0, false);
        ASSERT_NE(mine, nullptr);
        mine->Object().AddCounters(int32_t(duel.GetCounterTypes().PlusOnePlusOne()), 3);
        mine->Object().AddCounters(int32_t(duel.GetCounterTypes().GetId("brannoc_test_glimmer", true)), 1);
        hand[0]->MoveToZone(VOR::ZONE_STACK, me, 0, 0, false);
        hand[1]->MoveToZone(VOR::ZONE_STACK, me, 0, 0, false);
        ASSERT_EQ(hand[1]->GetZone(), VOR::ZONE_STACK);
        VOR::CDataChestRef chest = VOR::CDataChestRef::Adopt(duel.GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        VOR::CDataChest* targets = chest->MakeTargets(0);
        targets->SetCardPtr(0, creature);
        targets->SetPlayerPtr(1, them);
        hand[1]->SetDataChest(chest);
        // The rules' stack holds them as spells: the board's arrows come from its entries.
        for (VOR::CObject* spell : {hand[0], hand[1]})
            if (duel.GetStack().FindSpellEntry(spell) == nullptr) {
                ASSERT_TRUE(duel.GetStack().PushSpell(-1, spell, VOR::CStack::POSITION_TOP));
            }
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (frame == AT && creature != nullptr) {
            for (GFX::CCard* card : presentation.Cards())
                card->FinishMoveTransitions();
            presentation.Table().Refresh(&duel, presentation.Cards());
            GFX::CCard* model = presentation.FindCard(*creature);
            ASSERT_NE(model, nullptr);
            ASSERT_NE(model->tableEntity, nullptr);
            GFX::Reticule& reticule = presentation.Table().GetReticule(0);
            reticule.MoveTo(model->tableEntity, now);
            reticule.SetColourState(GFX::Reticule::COLOUR_TARGET_PERMANENT);
        }
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || frame != AT)
            return;
        const auto [targets, counters] =
            CheckMarkers(board, duel, presentation, creature ? presentation.FindCard(*creature) : nullptr);
        EXPECT_EQ(board.scene->Stack().size(), 2u);
        EXPECT_EQ(targets, 2u);
        EXPECT_EQ(counters, 2u);
        const GFX::SettingsColour& want = board.settings->reticuleColours[GFX::Reticule::COLOUR_TARGET_PERMANENT];
        EXPECT_FLOAT_EQ(board.markers->ReticuleColour(0).r, want.r);
        EXPECT_FLOAT_EQ(board.markers->ReticuleColour(0).g, want.g);
        const std::vector<uint32_t> pixels = Shoot("table_2p_stack", board.scene->SeatCamera(0), board.scene->SeatCameraObject(0));
        shot = true;
        {
            // The arrows take the settings' colour (our layout's orange), not their picture's
            // white: the stretch of felt they cross holds warm pixels.
            int warm = 0;
            for (int y = 110; y < 230; ++y)
                for (int x = 320; x < 760; ++x) {
                    const uint32_t c = pixels[size_t(y) * size_t(board_test::kWidth) + size_t(x)];
                    const int r = int((c >> 16) & 0xff), g = int((c >> 8) & 0xff), b = int(c & 0xff);
                    warm += r > 120 && r > g + 30 && g > b + 30;
                }
            EXPECT_GT(warm, 200) << "the board's arrows ignore their colour";
        }
        // A steady frame of the scene and its markers (nothing changed since the last) allocates
        // nothing: the scratch lists and the marker pools are kept.
        const uint64_t before = qv_Mem_ThreadNewCount();
        board.scene->Update(presentation);
        board.markers->Update(presentation, now);
        EXPECT_EQ(qv_Mem_ThreadNewCount() - before, 0u);
    };
    Play(STACK_SEED, AT, hooks);
    EXPECT_TRUE(shot);
}

// The two-seat table with a full hand, a tapped creature and an attacker: at a frame of a seeded
// duel, before the presentation's update, seat 0's hand is filled to seven from its library, its
// first creature attacks and seat 1's first untapped creature is tapped; seen from seat 0's camera once
// the moves have ended: seven cards fanned before the camera, the attacker half a unit nearer
// the middle than its row with the reticule on it, the tapped creature turned a quarter.
TEST_F(TableGL, AFullHandFannedATappedCreatureAndAnAttacker)
{
    Board board;
    MakeFaces(board);
    constexpr int64_t AT = 1800;
    int64_t frame = 0;
    bool shot = false;
    VOR::CObject* attacker = nullptr;
    VOR::CObject* tapped = nullptr;
    qvV3 rowPoint = {};
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (++frame != AT)
            return;
        VOR::CPlayer* me = duel.GetPlayers()[0];
        while (me->GetZoneList(VOR::ZONE_HAND)->size() < 7 && !me->GetZoneList(VOR::ZONE_LIBRARY)->empty())
            (*me->GetZoneList(VOR::ZONE_LIBRARY)->begin())->MoveToZone(VOR::ZONE_HAND, me, 0, 0, false);
        ASSERT_EQ(me->GetZoneList(VOR::ZONE_HAND)->size(), 7u);
        GFX::CCard* mine = FirstPermanent(presentation, 0);
        GFX::CCard* theirs = nullptr; // seat 1's first untapped creature, so that the tap shows
        for (GFX::CCard* card : presentation.Cards()) {
            const VOR::CObject& o = card->Object();
            if (o.GetZone() == VOR::ZONE_BATTLEFIELD && !o.IsTapped() && o.GetController() != nullptr &&
                o.GetController()->GetGlobalIndex() == 1 && o.GetCharacteristics().GetCardType() != nullptr &&
                o.GetCharacteristics().GetCardType()->HasType(VOR::CARD_TYPE_CREATURE) && card->tableEntity != nullptr &&
                (theirs == nullptr || o.GetId() < theirs->Object().GetId()))
                theirs = card;
        }
        ASSERT_NE(mine, nullptr) << "seat 0 has no creature at frame " << AT;
        ASSERT_NE(theirs, nullptr) << "seat 1 has no untapped creature at frame " << AT;
        attacker = &mine->Object();
        tapped = &theirs->Object();
        attacker->SetCombatState(1);
        tapped->SetTapped(true);
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (frame == AT && attacker != nullptr) {
            for (GFX::CCard* card : presentation.Cards())
                card->FinishMoveTransitions();
            presentation.Table().Refresh(&duel, presentation.Cards());
            GFX::CCard* model = presentation.FindCard(*attacker);
            ASSERT_NE(model, nullptr);
            ASSERT_NE(model->tableEntity, nullptr);
            rowPoint = model->Position(); // its place in its row
            GFX::Reticule& reticule = presentation.Table().GetReticule(0);
            reticule.MoveTo(model->tableEntity, now);
            reticule.SetColourState(GFX::Reticule::COLOUR_NORMAL_SELECT);
        }
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || frame != AT || attacker == nullptr)
            return;
        CheckMarkers(board, duel, presentation, presentation.FindCard(*attacker));
        EXPECT_EQ(board.scene->Hand(0).size(), 7u);
        // The attacker stands forward of its row, towards the middle; the tapped card lies across.
        const qvM34& forward = presentation.FindCard(*attacker)->face->root->matrix;
        const float dx = forward.P.x - rowPoint.x, dz = forward.P.z - rowPoint.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), GFX::BoardScene::ATTACK_FORWARD, 0.02f);
        EXPECT_LT(forward.P.x * forward.P.x + forward.P.z * forward.P.z,
                  rowPoint.x * rowPoint.x + rowPoint.z * rowPoint.z);
        const qvM34& across = presentation.FindCard(*tapped)->face->root->matrix;
        EXPECT_NEAR(std::fabs(across.Y.x), 1.0f, 1e-4f);
        EXPECT_NEAR(across.Y.z, 0.0f, 1e-4f);
        Shoot("table_2p_full_hand", board.scene->SeatCamera(0), board.scene->SeatCameraObject(0));
        shot = true;
    };
    Play(STACK_SEED, AT, hooks);
    EXPECT_TRUE(shot);
}

// Four seats in a free-for-all and two teams of two, seen from above: every seat's rows, hand
// and piles face the middle; seat 0's hand fans before its own camera, out of this view.
TEST_F(TableGL, FourSeatsAndTwoHeadedFromAbove)
{
    VOR::CDuelConfig four = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER,
                                               VOR::PLAYER_KIND_COMPUTER);
    four.teamCount = 4;
    four.teamSizes = {1, 1, 1, 1};
    four.teams[2] = four.teams[0];
    four.teams[2].name = L"Sunward";
    four.teams[2].turnFlag = 0;
    four.teams[2].slots[0].name = L"Gale";
    four.teams[2].slots[0].deckName = L"BRANNOC_SUNWARD";
    four.teams[3] = four.teams[1];
    four.teams[3].name = L"Grove";
    four.teams[3].turnFlag = 0;
    four.teams[3].slots[0].name = L"Moss";
    four.teams[3].slots[0].deckName = L"BRANNOC_EMBERGROVE";
    VOR::CDuelConfig twoHeaded = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                    VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
    twoHeaded.gameType = VOR::GAME_TYPE_TWO_HEADED;
    twoHeaded.teamSizes = {2, 2, 0, 0};
    twoHeaded.teams[0].slots[1] = twoHeaded.teams[0].slots[0];
    twoHeaded.teams[0].slots[1].name = L"Cinder";
    twoHeaded.teams[1].slots[1] = twoHeaded.teams[1].slots[0];
    twoHeaded.teams[1].slots[1].name = L"Tide";
    const struct {
        const VOR::CDuelConfig* setup;
        int32_t layout;
        const char* name;
    } cases[] = {{&four, GFX::TableLayout::LAYOUT_4P, "table_4p"}, {&twoHeaded, GFX::TableLayout::LAYOUT_2HG, "table_2hg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        MakeFaces(board);
        Overhead above(picture.world->root);
        int64_t frame = 0;
        bool shot = false;
        gfx_test::PresentedDuelHooks hooks;
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
            Place(board, &duel, presentation, now);
            if (HasFatalFailure() || ++frame != 900)
                return;
            EXPECT_EQ(presentation.LayoutKind(), c.layout);
            EXPECT_EQ(duel.GetPlayers().size(), 4u);
            for (VOR::CPlayer* player : duel.GetPlayers())
                EXPECT_TRUE(board.markers->Library(player->GetGlobalIndex()).Visible());
            Shoot(c.name, above.eye, above.camera);
            shot = true;
        };
        const auto run = Play(5, 900, hooks, c.setup);
        EXPECT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_TRUE(shot) << run.result.frames << " frames";
    }
}

// A planar duel of two computer seats seen from above: the plane deck is a face-down pile before
// the planar controller, as high as the planes in it, the active plane lies face up and sideways
// (a landscape card) on top of it, and a reticule on the deck's entity stands on the pile's top.
TEST_F(TableGL, ThePlaneDeckIsAPileUnderTheSidewaysPlane)
{
    VOR::CDuelConfig planar = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER,
                                                 VOR::PLAYER_KIND_COMPUTER);
    planar.gameType = VOR::GAME_TYPE_PLANAR;
    Board board;
    MakeFaces(board);
    Overhead above(picture.world->root);
    constexpr int64_t SHOT = 300;
    int64_t frame = 0;
    bool shot = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        GFX::TableView& table = presentation.Table();
        GFX::TableEntity* deck = table.FindPlaneDeck();
        // The reticule on the deck until the frame before the picture, off it for the picture.
        ++frame;
        table.GetReticule(0).MoveTo(frame < SHOT ? deck : nullptr, now);
        table.GetReticule(0).SetColourState(GFX::Reticule::COLOUR_NORMAL_SELECT);
        Place(board, &duel, presentation, now);
        if (HasFatalFailure())
            return;
        if (frame == SHOT - 1) {
            // The reticule on the deck stands on the pile's top.
            const GFX::LibraryDeckModel& pile = board.markers->PlaneDeck();
            ASSERT_TRUE(board.markers->ReticuleShown(0));
            const qvV3 ring = board.markers->ReticuleLump(0)->matrix.P, at = pile.Lump()->matrix.P;
            EXPECT_NEAR(ring.x, at.x, 1e-4f);
            EXPECT_NEAR(ring.z, at.z, 1e-4f);
            EXPECT_GT(ring.y, at.y + 0.5f * pile.Height());
        }
        if (frame != SHOT)
            return;
        ASSERT_NE(deck, nullptr);
        ASSERT_NE(duel.GetActivePlane(), nullptr);
        const VOR::CPlayer* controller = duel.GetPlanarController();
        ASSERT_NE(controller, nullptr);
        const GFX::LibraryDeckModel& pile = board.markers->PlaneDeck();
        ASSERT_FALSE(deck->cards.empty());
        EXPECT_TRUE(pile.Visible());
        EXPECT_FLOAT_EQ(pile.Height(), GFX::LibraryDeckModel::HeightFor(deck->cards.size()));
        ASSERT_NE(pile.Lump(), nullptr);
        EXPECT_EQ(pile.Lump()->parent, board.scene->Overlay());
        // None of the deck's faces is drawn: the pile stands for them.
        for (const GFX::CCard* card : deck->cards)
            EXPECT_TRUE(card->face == nullptr || card->face->root->parent != board.scene->Root());
        // The plane on top of the pile, where the pile stands, sideways to an upright card of its
        // seat: its face is laid out landscape and lies as its seat's cards do, so its long side
        // runs across the seat's view.
        GFX::CCard* plane = presentation.FindCard(*duel.GetActivePlane());
        ASSERT_TRUE(plane != nullptr && plane->face != nullptr);
        const qvM34& face = plane->face->root->matrix;
        const qvV3& at = pile.Lump()->matrix.P;
        EXPECT_NEAR(face.P.x, at.x, 1e-4f);
        EXPECT_NEAR(face.P.z, at.z, 1e-4f);
        EXPECT_GT(face.P.y, at.y + 0.5f * pile.Height());
        const float radians = float(board.scene->Layout().seats[size_t(controller->GetGlobalIndex() & 3)].cameraAngle) *
                              3.14159265f / 180.0f;
        const float acrossX = std::cos(radians), acrossZ = std::sin(radians);
        ASSERT_TRUE(plane->face->landscape);
        EXPECT_GT(plane->face->width, plane->face->height);
        EXPECT_NEAR(std::fabs(face.X.x * acrossX + face.X.z * acrossZ), 1.0f, 1e-4f) << "the plane lies sideways";
        // Seen from close above the pile.
        above.eye->matrix.P = {at.x, at.y + 2.6f, at.z};
        Shoot("table_planar", above.eye, above.camera);
        // Held up to be read (a zoom placement) the plane stands upright as every card does, its
        // landscape face the right way up.
        plane->placements[GFX::CCard::ZOOM_PLACEMENT].set = true;
        board.scene->Update(presentation);
        const qvM34& held = plane->face->root->matrix;
        EXPECT_NEAR(std::fabs(held.X.x * acrossX + held.X.z * acrossZ), 1.0f, 1e-4f) << "upright while held";
        plane->placements[GFX::CCard::ZOOM_PLACEMENT].set = false;
        board.scene->Update(presentation);
        shot = true;
    };
    const auto run = Play(5, SHOT, hooks, &planar);
    EXPECT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(shot) << run.result.frames << " frames";
}

// A permanent of seat 0 goes from its row to its owner's graveyard: the face at 0, 50 and 100 %
// of the move, from seat 0's camera. Halfway it stands halfway.
TEST_F(TableGL, ZoneMoveAtItsStartMiddleAndEnd)
{
    Board board;
    MakeFaces(board);
    int64_t frame = 0;
    bool shot = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || shot || ++frame < 600)
            return;
        GFX::CCard* creature = FirstPermanent(presentation, 0, false);
        if (creature == nullptr || creature->IsAnimating())
            return;
        shot = true;
        const qvV3 from = creature->Position();
        const GFX::TableLayoutKind& layout = board.scene->Layout();
        const qvV3 to = GFX::SeatPoint(layout, 0, layout.graveyard.x, layout.graveyard.z, layout.graveyard.y + 0.5f);
        constexpr float seconds = 1.0f;
        creature->MoveTo(to, seconds);
        creature->Update(now); // the move's first update only takes its start time
        const struct {
            float at;
            const char* name;
        } steps[] = {{0.0f, "zone_move_0"}, {0.5f, "zone_move_50"}, {1.0f, "zone_move_100"}};
        for (const auto& step : steps) {
            if (step.at > 0.0f)
                creature->Update(now + step.at * seconds);
            const qvV3 p = creature->Position();
            const qvV3 want = {from.x + (to.x - from.x) * step.at, from.y + (to.y - from.y) * step.at,
                               from.z + (to.z - from.z) * step.at};
            EXPECT_NEAR(p.x, want.x, 0.02f) << step.name;
            EXPECT_NEAR(p.z, want.z, 0.02f) << step.name;
            board.scene->Update(presentation);
            board.markers->Update(presentation, now);
            EXPECT_NEAR(creature->face->root->matrix.P.x, p.x, 1e-4f);
            Shoot(step.name, board.scene->SeatCamera(0), board.scene->SeatCameraObject(0));
        }
    };
    const auto run = Play(3, 1200, hooks);
    EXPECT_TRUE(shot) << "no resting permanent of seat 0 by frame " << run.result.frames;
}

// The hover glow through the frame's post-process chain, as the window draws a duel: with the
// renderer's glow mode on, a table without a glowing card reaches the screen as drawn; a card
// whose hover glow is on blooms into the felt around it (its plate marks the scene's alpha),
// where the same frame without the glow mode shows the bare plate; far from the card nothing
// changes.
TEST_F(TableGL, AHoveredCardGlowsThroughTheFramesBloom)
{
    Board board;
    MakeFaces(board);
    int64_t frame = 0;
    bool shot = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || shot || ++frame < 600)
            return;
        GFX::CCard* card = FirstPermanent(presentation, 0, false);
        if (card == nullptr || card->IsAnimating())
            return;
        shot = true;
        QV::Lump* eye = board.scene->SeatCamera(0);
        QV::Camera* camera = board.scene->SeatCameraObject(0);
        qvImage* scene = picture.Target("glow_scene");
        picture.Draw(scene, eye, camera);
        const std::vector<uint32_t> drawn = picture.Pixels(scene);
        std::vector<uint32_t> opaque = drawn;
        for (uint32_t& p : opaque)
            p |= 0xFF000000u;
        qvtest::PictureRule same;
        same.tolerance = 8;
        same.windowLimit = 64;
        same.totalPerMille = 5;
        same.compareAlpha = false;
        const qvtest::PictureResult unmarked = qvtest::ComparePicture(picture.ThroughTheChain(scene, true), opaque,
                                                                      board_test::kWidth, board_test::kHeight, same,
                                                                      "glow_unmarked");
        EXPECT_TRUE(unmarked.passed) << unmarked.message;

        card->SetHoverGlow(true);
        picture.Draw(scene, eye, camera);
        size_t marked = 0;
        for (uint32_t p : picture.Pixels(scene))
            marked += (p >> 24) < 8 ? 1 : 0;
        EXPECT_GT(marked, 1000u) << "the glow plate clears the scene's alpha under the card";
        const std::vector<uint32_t> plate = picture.ThroughTheChain(scene, false);
        const std::vector<uint32_t> glowing = picture.ThroughTheChain(scene, true);
        card->SetHoverGlow(false);
        picture.Compare(glowing, "card_glow");
        // Lighter than the bare plate: only near the card, and there in many pixels.
        auto light = [](uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
        int left = board_test::kWidth, right = -1, top = board_test::kHeight, bottom = -1;
        size_t lighter = 0, darker = 0;
        for (int y = 0; y < board_test::kHeight; ++y)
            for (int x = 0; x < board_test::kWidth; ++x) {
                const size_t i = size_t(y * board_test::kWidth + x);
                if (light(glowing[i]) > light(plate[i]) + 24) {
                    ++lighter;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
                darker += light(glowing[i]) + 6 < light(plate[i]) ? 1 : 0;
            }
        EXPECT_GT(lighter, 2000u);
        EXPECT_EQ(darker, 0u) << "the bloom only adds light";
        EXPECT_LT(size_t(right - left + 1) * size_t(bottom - top + 1), size_t(board_test::kWidth) * board_test::kHeight / 8)
            << "the bloom spreads from the card, not over the table: " << left << ".." << right << " x " << top << ".."
            << bottom;
    };
    const auto run = Play(3, 1200, hooks);
    EXPECT_TRUE(shot) << "no resting permanent of seat 0 by frame " << run.result.frames;
}

// The zoom record's activator on a resting permanent of seat 0 with a rules text: the gem in the
// layout's selection colour just left of the text's first entry, as tall as the entry, seen from
// a camera close above the card; each frame it follows the card.
TEST_F(TableGL, TheRecordsActivatorStandsBesideACardsText)
{
    Board board;
    MakeFaces(board);
    GFX::ZoomActivator activator;
    int64_t frame = 0;
    bool shot = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || shot)
            return;
        if (activator.Lump() == nullptr) {
            std::string why;
            ASSERT_TRUE(activator.Load(board.resources, board.scene->Overlay(), why, board.scene.get())) << why;
        }
        if (++frame < 600)
            return;
        GFX::CCard* card = nullptr;
        for (GFX::CCard* c : presentation.Cards()) {
            const VOR::CObject& o = c->Object();
            if (o.GetZone() == VOR::ZONE_BATTLEFIELD && o.GetController() && o.GetController()->GetGlobalIndex() == 0 &&
                c->face && !c->face->entryStarts.empty() && !c->IsAnimating() &&
                (card == nullptr || o.GetId() < card->Object().GetId()))
                card = c;
        }
        if (card == nullptr)
            return;
        shot = true;
        const GFX::SettingsColour& c = board.settings->activatorColours[1];
        activator.Follow(true, card, 0, c.r, c.g, c.b);
        ASSERT_TRUE(activator.OnCard());
        GFX::CardFaces::EntryPlace place;
        ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(*card, 0, place));
        // A camera 2.5 above the entry looking straight down, the card's top up the picture.
        Overhead close(picture.world->root);
        close.eye->matrix.P = {place.centre.x, place.centre.y + 2.5f, place.centre.z};
        Shoot("table_activator", close.eye, close.camera);
        // Parked, it is gone from the card.
        activator.Follow(false, card, 0, c.r, c.g, c.b);
        EXPECT_EQ(activator.Lump()->matrix.P.y, GFX::ZoomActivator::Parked().y);
    };
    const auto run = Play(3, 1800, hooks);
    EXPECT_TRUE(shot) << "no resting permanent of seat 0 with a rules text by frame " << run.result.frames;
}

// A card of seat 0's fanned hand put into its graveyard: over the frames of its move it is drawn
// first where the fan drew it, then ever nearer the pile, with no frame's step a jump, and at the
// move's end exactly at its place, lying flat.
TEST_F(TableGL, ACardLeavingTheFanSlidesFromWhereItIsDrawn)
{
    Board board;
    MakeFaces(board);
    constexpr int64_t AT = 600;
    int64_t frame = 0;
    VOR::CObject* leaving = nullptr;
    qvV3 fanned = {};
    std::vector<qvV3> drawn;
    bool ended = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
        if (++frame != AT)
            return;
        VOR::CPlayer* me = duel.GetPlayers()[0];
        ASSERT_FALSE(me->GetZoneList(VOR::ZONE_HAND)->empty());
        const std::vector<GFX::CCard*>& fan = board.scene->Hand(0);
        ASSERT_FALSE(fan.empty());
        leaving = &fan.back()->Object();
        fanned = fan.back()->face->root->matrix.P;
        leaving->MoveToZone(VOR::ZONE_GRAVEYARD, me, 0, 0, false);
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        Place(board, &duel, presentation, now);
        if (HasFatalFailure() || leaving == nullptr || ended)
            return;
        GFX::CCard* card = presentation.FindCard(*leaving);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->face, nullptr);
        if (leaving->GetZone() == VOR::ZONE_HAND) {
            // The move is the rules' to carry out; the fan still draws the card meanwhile.
            ASSERT_LT(frame, AT + 30) << "the card never left the hand";
            fanned = card->face->root->matrix.P;
            return;
        }
        EXPECT_EQ(std::find(board.scene->Hand(0).begin(), board.scene->Hand(0).end(), card), board.scene->Hand(0).end());
        drawn.push_back(card->face->root->matrix.P);
        if (card->IsMoving())
            return;
        ended = true;
        const qvM34 place = GFX::BoardScene::CardMatrix(*card, board.scene->Layout());
        const qvV3 last = card->face->root->matrix.P;
        EXPECT_NEAR(last.x, place.P.x, 1e-4f);
        EXPECT_NEAR(last.y, place.P.y, 1e-4f);
        EXPECT_NEAR(last.z, place.P.z, 1e-4f);
        EXPECT_NEAR(card->face->root->matrix.Y.y, place.Y.y, 1e-3f) << "lying flat at the end";
    };
    Play(3, AT + 120, hooks);
    ASSERT_TRUE(ended) << drawn.size() << " frames of the move";
    ASSERT_GE(drawn.size(), 4u);
    auto distance = [](const qvV3& a, const qvV3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    const qvV3 end = drawn.back();
    const float way = distance(fanned, end);
    ASSERT_GT(way, 0.5f);
    EXPECT_LT(distance(drawn.front(), fanned), 0.25f * way) << "the first frame is drawn at the fan";
    for (size_t i = 1; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(distance(drawn[i], end), distance(drawn[i - 1], end) + 1e-4f) << "always nearer its place";
        EXPECT_LT(distance(drawn[i], drawn[i - 1]), 0.4f * way) << "no jump";
    }
}

// The recently played card: at a frame of a seeded duel, before the presentation's update, a
// card of seat 1's hand goes onto the stack as a spell and is shown to seat 0 (the settings'
// presentedCard, as the person's seat sets it). Frame by frame on the game clock it flies from
// its place in seat 1's row, over an arc, to seat 0's recently-played place before the camera,
// with no frame's step a jump, drawn over everything; held there it is seen from seat 0's camera
// (table_2p_recently_played). Let go, it flies back and ends exactly where the stack draws it.
TEST_F(TableGL, TheRecentlyPlayedCardFliesToTheSeatAndBack)
{
    Board board;
    MakeFaces(board);
    constexpr int64_t AT = 600;
    constexpr float DT = 1.0f / 30.0f;
    int64_t frame = 0;
    bool done = false;
    VOR::CObject* spell = nullptr;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
        if (++frame != AT)
            return;
        VOR::CPlayer* them = duel.GetPlayers()[1];
        std::vector<VOR::CObject*> hand(them->GetZoneList(VOR::ZONE_HAND)->begin(),
                                        them->GetZoneList(VOR::ZONE_HAND)->end());
        std::sort(hand.begin(), hand.end(), [](const VOR::CObject* a, const VOR::CObject* b) { return a->GetId() < b->GetId(); });
        for (VOR::CObject* card : hand)
            if (!card->HasCardType(VOR::CARD_TYPE_LAND)) {
                spell = card;
                break;
            }
        ASSERT_NE(spell, nullptr) << "seat 1 holds no spell at frame " << AT;
        spell->MoveToZone(VOR::ZONE_STACK, them, 0, 0, false);
        ASSERT_EQ(spell->GetZone(), VOR::ZONE_STACK);
        if (duel.GetStack().FindSpellEntry(spell) == nullptr) {
            ASSERT_TRUE(duel.GetStack().PushSpell(-1, spell, VOR::CStack::POSITION_TOP));
        }
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (frame < AT || spell == nullptr || done) {
            Place(board, &duel, presentation, now);
            return;
        }
        done = true;
        GFX::CCard* card = presentation.FindCard(*spell);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->face, nullptr);
        const qvV3 played = card->face->root->matrix.P; // where the board drew it last: its row
        presentation.Settings().presentedCard[0] = spell;
        GFX::BoardScene& scene = *board.scene;
        const qvM34 seatPlace = GFX::BoardScene::RecentlyPlayedMatrix(scene.SeatCamera(0)->matrix);
        auto distance = [](const qvV3& a, const qvV3& b) {
            return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        };
        // The frames from here on, the duel held: every model steps on the clock, then the board.
        float clock = now;
        std::vector<qvV3> drawn;
        auto step = [&] {
            board.scene->Update(presentation);
            board.markers->Update(presentation, clock);
            drawn.push_back(card->face->root->matrix.P);
            clock += DT;
            for (GFX::CCard* c : presentation.Cards())
                c->Update(clock);
        };
        step();
        EXPECT_TRUE(card->RecentlyPlayed().shown);
        EXPECT_EQ(card->RecentlyPlayed().seat, 0);
        EXPECT_LT(distance(drawn.front(), played), 1e-4f) << "it sets out where it was played";
        EXPECT_EQ(card->face->root->parent, scene.Root());
        QV::Lump* last = scene.Root()->child;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        EXPECT_EQ(last, card->face->root) << "drawn over everything";
        for (int32_t i = 0; i < 30 && card->IsFlying(); ++i)
            step();
        step();
        ASSERT_FALSE(card->IsFlying());
        EXPECT_LT(distance(drawn.back(), seatPlace.P), 1e-4f) << "held at the seat's place";
        const float way = distance(played, seatPlace.P);
        ASSERT_GT(way, 1.0f);
        float highest = -1.0f;
        for (size_t i = 1; i < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(distance(drawn[i], drawn[i - 1]), 0.25f * way) << "no jump";
            highest = std::max(highest, drawn[i].y - (played.y + (seatPlace.P.y - played.y) * 0.5f));
        }
        EXPECT_GT(highest, 0.5f * GFX::BoardScene::FLIGHT_ARC) << "it rises over the straight way";
        // 15 frames of the leg, the start frame and the one that ends it.
        EXPECT_NEAR(float(drawn.size()), GFX::CCard::FLIGHT_SECONDS / DT + 3.0f, 1.5f);
        Shoot("table_2p_recently_played", scene.SeatCamera(0), scene.SeatCameraObject(0));

        // Let go: back to its place on the stack.
        presentation.Settings().presentedCard[0] = nullptr;
        drawn.clear();
        step();
        EXPECT_TRUE(card->RecentlyPlayed().leaving);
        for (int32_t i = 0; i < 30 && card->RecentlyPlayed().shown; ++i)
            step();
        step();
        EXPECT_FALSE(card->RecentlyPlayed().shown);
        const std::vector<GFX::CCard*>& stack = scene.Stack();
        const auto it = std::find(stack.begin(), stack.end(), card);
        ASSERT_NE(it, stack.end());
        const qvM34 onStack = GFX::BoardScene::StackMatrix(int32_t(it - stack.begin()),
                                                           card->placements[GFX::CCard::TABLE_PLACEMENT].seat, scene.Layout());
        EXPECT_LT(distance(drawn.back(), onStack.P), 1e-4f) << "back on the stack";
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_LT(distance(drawn[i], drawn[i - 1]), 0.25f * way) << "no jump at " << i;
    };
    Play(STACK_SEED, AT + 1, hooks);
    EXPECT_TRUE(done);
}
