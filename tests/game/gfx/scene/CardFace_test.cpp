// The card faces the board's scene builds over the card models: the parts under the card lump,
// the rules text wrapped to its box and laid out only when the rules ask, the text window's
// scrolling, the back shown to a player who may not look, the look (tint, highlight, hover
// glow, visibility) and the release of every face. Our art from data_gfx, the engine's default
// font, on the device without a GPU.
#include "game/gfx/board/ActivatorModel.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"

#include "game/gfx/DuelPresentation.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextLayout.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

constexpr uint32_t HIDDEN = 0x10000000;

const std::wstring LONG_TEXT =
    L"When this creature enters the battlefield, you may return target card from your graveyard to your "
    L"hand.\nAt the beginning of your upkeep, each opponent loses one life for each creature you control "
    L"with a counter on it.\nWhenever another creature you control dies, put a charge counter on this "
    L"creature. Then if it has three or more charge counters on it, draw two cards and lose two life.";

class CardFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
        std::ifstream in(std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
        layout.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        config = std::make_unique<QV::CConfigFile>(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
        settings = std::make_unique<GFX::GfxSettings>(&resources);
        settings->Load(config.get());
        faces = std::make_unique<GFX::CardFaces>(resources, *settings, qv_Font_GetDefault());
        faces->rulesTextOf = [this](const GFX::CCard&) { return rulesText; };
        GFX::CCard::SetFaceBuilder(faces.get());
        presentation = std::make_unique<GFX::CDuelPresentation>(*settings);
        object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 1, true, 0, false);
        object->SetSnapshotZone(1);
    }
    void TearDown() override
    {
        model.reset();
        GFX::CCard::SetFaceBuilder(nullptr);
        faces.reset();
        presentation.reset();
        settings.reset();
        resources.ReleaseAll();
        GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    GFX::CCard& Make()
    {
        model = presentation->MakeCardModel(*object);
        auto* card = dynamic_cast<GFX::CCard*>(model.get());
        card->BuildFrameName();
        card->SetupLumps({"\\Art_Assets\\illustrations\\7037", "\\Art_Assets\\illustrations\\0037"});
        return *card;
    }
    static bool Hidden(const QV::Lump* lump) { return (lump->flags & HIDDEN) != 0; }

    QV::FakeGfxDevice device;
    std::string root, layout;
    std::unique_ptr<QV::CConfigFile> config;
    GFX::BoardResources resources;
    std::unique_ptr<GFX::GfxSettings> settings;
    std::unique_ptr<GFX::CardFaces> faces;
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    std::unique_ptr<VOR::CObject> object;
    std::unique_ptr<VOR::ICardModel> model;
    std::wstring rulesText = L"Fliers can't block it.";
};

} // namespace

TEST_F(CardFaces, AFaceIsItsPartsUnderTheCardLumpShownOnceVisible)
{
    GFX::CCard& card = Make();
    ASSERT_NE(card.face, nullptr);
    const GFX::CardFace& face = *card.face;
    ASSERT_NE(face.root, nullptr);
    EXPECT_STREQ(face.root->name, "card");
    for (QV::Lump* part : {face.frameHolder, face.back, face.name, face.type, face.rules, face.highlight, face.glow}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parent, face.root) << part->name;
    }
    for (QV::Lump* part : {face.frame, face.illustration}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parent, face.frameHolder) << part->name;
    }
    // The frame and illustration are textured from our art; the art is behind the frame.
    for (QV::Lump* part : {face.frame, face.illustration, face.back}) {
        ASSERT_NE(part->object, nullptr) << part->name;
        QV::Model* m = part->object->GetModel();
        ASSERT_TRUE(m && m->prep && m->prep->groupCount() == 1) << part->name;
    }
    EXPECT_GT(face.illustration->matrix.P.z, face.frame->matrix.P.z);
    EXPECT_EQ(resources.Missing().size(), 0u);
    // Hidden until the rules show the model; the highlight and glow only when asked.
    EXPECT_TRUE(Hidden(face.frame));
    card.SetVisible();
    EXPECT_FALSE(Hidden(face.root));
    EXPECT_FALSE(Hidden(face.frame));
    EXPECT_TRUE(Hidden(face.highlight));
    EXPECT_TRUE(Hidden(face.glow));
    card.SetHighlighted(true, -1);
    card.SetHoverGlow(true);
    EXPECT_FALSE(Hidden(face.highlight));
    EXPECT_FALSE(Hidden(face.glow));
    EXPECT_GT(face.highlightColour.a, 0.0f);
    card.SetHoverGlow(false);
    EXPECT_TRUE(Hidden(face.glow));
    // The tint is the face's own colour on its lumps.
    card.SetTint(0.5f, 0.25f, 1.0f, 0.75f);
    EXPECT_EQ(face.frame->colour, &face.tint);
    EXPECT_FLOAT_EQ(face.tint.g, 0.25f);
    EXPECT_FLOAT_EQ(face.tint.a, 0.75f);
    // No power and toughness box on a card that is no creature.
    EXPECT_EQ(face.ptBox, nullptr);
    EXPECT_TRUE(face.ptString.empty());
    // A frame laid out again (the rules set it up anew, a look changes) is still drawn before the
    // texts in front of it, which would otherwise vanish behind it.
    for (int again = 0; again < 2; ++again) {
        if (again == 0) card.SetWatermarkLook(true);
        else card.SetFoilLook(true);
        int frameAt = -1, nameAt = -1, at = 0;
        for (QV::Lump* l = face.root; l != nullptr; l = qv_Lump_NextInTree(l, face.root), ++at) {
            if (l == face.frame) frameAt = at;
            if (l == face.name) nameAt = at;
        }
        ASSERT_GE(frameAt, 0);
        EXPECT_LT(frameAt, nameAt) << again;
    }
}

// A creature's power and toughness box lights each figure on its own, behind that figure's half
// of the box in the highlight colour; the plates stay lit when the box is laid out again.
TEST_F(CardFaces, EachFigureOfThePowerAndToughnessBoxLightsOnItsOwn)
{
    auto creature = std::make_unique<VOR::CCardType>();
    creature->AddType(VOR::CARD_TYPE_CREATURE);
    object->GetCharacteristics().AdoptCardType(std::move(creature));
    GFX::CCard& card = Make();
    card.power = 2;
    card.toughness = 3;
    faces->UpdatePowerToughness(card);
    card.SetVisible();
    const GFX::CardFace& face = *card.face;
    ASSERT_NE(face.ptBox, nullptr);
    ASSERT_NE(face.powerHighlight, nullptr);
    ASSERT_NE(face.toughnessHighlight, nullptr);
    EXPECT_LT(face.powerHighlight->matrix.P.x, face.toughnessHighlight->matrix.P.x) << "power on the left";
    EXPECT_EQ(face.powerHighlight->colour, &face.highlightColour);
    struct Case {
        int32_t figure;
        bool on, power, toughness;
    };
    for (const Case& c : {Case{-1, false, false, false}, Case{GFX::CCard::FIGURE_POWER, true, true, false},
                          Case{GFX::CCard::FIGURE_TOUGHNESS, true, true, true}, Case{GFX::CCard::FIGURE_POWER, false, false, true},
                          Case{7, true, false, true}, Case{GFX::CCard::FIGURE_TOUGHNESS, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.figure << (c.on ? " on" : " off"));
        if (c.figure != -1)
            card.SetFigureHighlighted(c.figure, c.on);
        EXPECT_EQ(card.FigureHighlighted(GFX::CCard::FIGURE_POWER), c.power);
        EXPECT_EQ(card.FigureHighlighted(GFX::CCard::FIGURE_TOUGHNESS), c.toughness);
        EXPECT_EQ(Hidden(face.powerHighlight), !c.power);
        EXPECT_EQ(Hidden(face.toughnessHighlight), !c.toughness);
        EXPECT_FALSE(Hidden(face.ptText));
    }
    card.SetFigureHighlighted(GFX::CCard::FIGURE_TOUGHNESS, true);
    card.toughness = 4;
    faces->UpdatePowerToughness(card);
    EXPECT_EQ(face.ptString, L"2/4");
    EXPECT_TRUE(Hidden(face.powerHighlight));
    EXPECT_FALSE(Hidden(face.toughnessHighlight));
    EXPECT_TRUE(Hidden(face.highlight)) << "the card's own highlight is another";
}

TEST_F(CardFaces, RulesTextIsWrappedToItsBoxAndLaidOutOnlyWhenAsked)
{
    rulesText = LONG_TEXT;
    GFX::CCard& card = Make();
    GFX::CardFace& face = *card.face;
    const qvFont* font = qv_Font_GetDefault();
    ASSERT_GE(face.lines.size(), 6u);
    ASSERT_EQ(face.rulesLines.size(), face.lines.size());
    const float pixel = face.pixel;
    ASSERT_GT(pixel, 0.0f);
    for (const std::wstring& line : face.lines)
        EXPECT_LE(qv_Font_MeasureText(font, 0, line) * pixel, GFX::CardFace::RULES_WIDTH + 1e-4f) << line.size();
    // Each paragraph starts a line.
    EXPECT_EQ(face.lines[0].rfind(L"When this creature", 0), 0u);
    EXPECT_TRUE(std::any_of(face.lines.begin(), face.lines.end(),
                            [](const std::wstring& l) { return l.rfind(L"At the beginning", 0) == 0; }));
    const int32_t layouts = face.rulesLayouts;
    QV::Lump* lines = face.rules;
    card.BuildRulesText(false); // nothing changed: nothing laid out again
    EXPECT_EQ(face.rulesLayouts, layouts);
    EXPECT_EQ(face.rules, lines);
    card.BuildRulesText(true);
    EXPECT_EQ(face.rulesLayouts, layouts + 1);
    // A changed text is laid out again even when the rules ask for a refresh only.
    rulesText = L"Short now.";
    card.BuildRulesText(false);
    EXPECT_EQ(face.rulesLayouts, layouts + 2);
    ASSERT_EQ(face.lines.size(), 1u);
    EXPECT_EQ(face.lines[0], L"Short now.");
    EXPECT_FALSE(GFX::CardFaces::CanScrollText(card));
    EXPECT_FALSE(GFX::CardFaces::ScrollTextStepDown(card, true));
}

TEST_F(CardFaces, TheTextWindowScrollsByItsStepsAndShowsOnlyItsLines)
{
    rulesText = LONG_TEXT + L"\n" + LONG_TEXT;
    GFX::CCard& card = Make();
    card.SetVisible();
    GFX::CardFace& face = *card.face;
    ASSERT_TRUE(GFX::CardFaces::CanScrollText(card));
    auto shown = [&] {
        int n = 0;
        for (QV::Lump* line : face.rulesLines)
            n += Hidden(line) ? 0 : 1;
        return n;
    };
    const int window = int(GFX::CardFace::RULES_VISIBLE_HEIGHT / face.lineHeight + 1e-4f);
    EXPECT_EQ(shown(), window);
    EXPECT_TRUE(Hidden(face.rulesLines.back()));
    const struct {
        bool fast;
        float step;
    } steps[] = {{true, 0.04f}, {false, 0.005f}};
    for (const auto& s : steps) {
        const float before = face.scroll;
        EXPECT_TRUE(GFX::CardFaces::ScrollTextStepDown(card, s.fast));
        EXPECT_NEAR(face.scroll - before, s.step, 1e-6f);
    }
    EXPECT_NEAR(face.rulesLines[0]->matrix.P.y, face.scroll - face.ascent, 1e-6f); // the lines move up with it
    int downs = 0;
    while (GFX::CardFaces::ScrollTextStepDown(card, true))
        ++downs;
    EXPECT_GT(downs, 0);
    EXPECT_NEAR(face.scroll, face.textHeight - GFX::CardFace::RULES_VISIBLE_HEIGHT, 1e-5f);
    EXPECT_FALSE(Hidden(face.rulesLines.back()));
    EXPECT_TRUE(Hidden(face.rulesLines.front()));
    while (GFX::CardFaces::ScrollTextStepUp(card, true)) {
    }
    EXPECT_EQ(face.scroll, 0.0f);
    EXPECT_FALSE(GFX::CardFaces::ScrollTextStepUp(card, false));
    EXPECT_FALSE(Hidden(face.rulesLines.front()));
}

// Each paragraph of the rules text is a text entry with its place on the card as last placed:
// the entries follow one another down the rules box, centred across it, moved with the card's
// lump; scrolled away an entry is not shown; no such entry, or the back shown, gives none.
TEST_F(CardFaces, EachTextEntryHasItsPlaceOnTheCard)
{
    rulesText = LONG_TEXT + L"\n" + LONG_TEXT;
    GFX::CCard& card = Make();
    card.SetVisible();
    GFX::CardFace& face = *card.face;
    ASSERT_EQ(face.entryStarts.size(), 6u);
    EXPECT_EQ(face.entryStarts[0], 0);
    face.root->matrix.P = {2.0f, 0.5f, -1.0f};
    const qvV3 rules = face.rules->matrix.P;
    GFX::CardFaces::EntryPlace place[3];
    for (int32_t e = 0; e < 3; ++e)
        ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, e, place[e])) << e;
    for (int32_t e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const int32_t first = face.entryStarts[size_t(e)];
        const int32_t last = face.entryStarts[size_t(e) + 1];
        ASSERT_GT(last, first);
        EXPECT_NEAR(place[e].centre.x, 2.0f + rules.x + 0.5f * GFX::CardFace::RULES_WIDTH, 1e-5f);
        EXPECT_NEAR(place[e].right.x, 2.0f + rules.x + GFX::CardFace::RULES_WIDTH, 1e-5f);
        EXPECT_NEAR(place[e].top.y, 0.5f + rules.y - float(first) * face.lineHeight, 1e-5f);
        EXPECT_NEAR(place[e].top.y - place[e].centre.y, 0.5f * float(last - first) * face.lineHeight, 1e-5f);
        EXPECT_NEAR(place[e].centre.z, -1.0f, 1e-5f);
    }
    EXPECT_TRUE(place[0].shown);
    GFX::CardFaces::EntryPlace none;
    EXPECT_FALSE(GFX::CardFaces::RulesEntryPlace(card, 6, none));
    EXPECT_FALSE(GFX::CardFaces::RulesEntryPlace(card, -1, none));
    // Scrolled to its end, the first entry has left the window and the last shows.
    while (GFX::CardFaces::ScrollTextStepDown(card, true)) {
    }
    ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, 0, place[0]));
    GFX::CardFaces::EntryPlace end;
    ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, 5, end));
    EXPECT_FALSE(place[0].shown);
    EXPECT_TRUE(end.shown);
    EXPECT_NEAR(end.top.y, 0.5f + rules.y - (float(face.entryStarts[5]) * face.lineHeight - face.scroll), 1e-5f);
    // Scrolled to an entry: its first line at the window's top, the last as far as the end
    // allows; back to the start; an entry that does not exist moves nothing.
    const float last = face.textHeight - GFX::CardFace::RULES_VISIBLE_HEIGHT;
    const struct {
        int32_t entry;
        bool moves;
        float scroll;
    } to[] = {
        {1, true, float(face.entryStarts[1]) * face.lineHeight},
        {1, false, float(face.entryStarts[1]) * face.lineHeight},
        {5, true, std::min(last, float(face.entryStarts[5]) * face.lineHeight)},
        {6, false, std::min(last, float(face.entryStarts[5]) * face.lineHeight)},
        {-1, false, std::min(last, float(face.entryStarts[5]) * face.lineHeight)},
        {0, true, 0.0f},
    };
    for (const auto& t : to) {
        SCOPED_TRACE(t.entry);
        EXPECT_EQ(GFX::CardFaces::ScrollTextTo(card, t.entry), t.moves);
        EXPECT_NEAR(face.scroll, t.scroll, 1e-5f);
        if (t.entry >= 0 && t.entry < 6) {
            GFX::CardFaces::EntryPlace at;
            ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, t.entry, at));
            EXPECT_TRUE(at.shown);
        }
    }
    ASSERT_TRUE(GFX::CardFaces::ScrollTextTo(card, 2));
    EXPECT_TRUE(GFX::CardFaces::ScrollTextToTop(card));
    EXPECT_EQ(face.scroll, 0.0f);
    EXPECT_FALSE(GFX::CardFaces::ScrollTextToTop(card));
}

// The zoom record's activator from our art: parked under the table until placed; on a card it
// stands just left of the selected text entry, as tall as the entry and in the record's colour,
// moving with the card and its scroll; an entry the face lacks, no card, or no placement parks it.
TEST_F(CardFaces, TheRecordsActivatorStandsBesideTheSelectedText)
{
    rulesText = LONG_TEXT + L"\n" + LONG_TEXT;
    GFX::CCard& card = Make();
    card.SetVisible();
    GFX::CardFace& face = *card.face;
    ASSERT_EQ(face.entryStarts.size(), 6u);
    QV::Lump* scene = qv_Lump_New("board");
    GFX::ZoomActivator activator;
    std::string why;
    ASSERT_TRUE(activator.Load(resources, scene, why)) << why;
    ASSERT_NE(activator.Lump(), nullptr);
    EXPECT_STREQ(activator.Lump()->name, GFX::ZoomActivator::LUMP_NAME);
    EXPECT_EQ(activator.Lump()->parent, scene);
    EXPECT_FALSE(activator.OnCard());
    EXPECT_EQ(activator.Lump()->matrix.P.y, -5.0f);
    for (QV::Lump* l = activator.Lump(); l; l = qv_Lump_NextInTree(l, activator.Lump()))
        EXPECT_EQ(l->colour, &activator.Colour());
    // The board's tree is tracked: each move of the gem is told (a kept capture of the board
    // would otherwise draw it where it was), a placement where it already stands is not.
    qv_Lump_TrackChanges(scene, true);
    auto told = [&](auto follow) {
        const uint64_t before = qv_Lump_TreeStamp(scene, nullptr);
        follow();
        return qv_Lump_TreeStamp(scene, nullptr) != before;
    };

    face.root->matrix.P = {1.0f, 0.25f, -2.0f};
    for (int32_t entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(told([&] { activator.Follow(true, &card, entry, 0.2f, 0.4f, 0.6f); }));
        EXPECT_FALSE(told([&] { activator.Follow(true, &card, entry, 0.2f, 0.4f, 0.6f); }));
        ASSERT_TRUE(activator.OnCard());
        GFX::CardFaces::EntryPlace place;
        ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, entry, place));
        const qvM34& m = activator.Lump()->matrix;
        // Left of the text box at the entry's height, on the face's plane.
        EXPECT_LT(m.P.x, place.centre.x - 0.5f * GFX::CardFace::RULES_WIDTH);
        EXPECT_GT(m.P.x, place.centre.x - 0.5f * GFX::CardFace::RULES_WIDTH - 0.1f);
        EXPECT_NEAR(m.P.y, place.centre.y, 1e-5f);
        EXPECT_NEAR(m.P.z, place.centre.z, 1e-5f);
        // The model's z (its side) stretched over the entry's lines.
        const size_t next = size_t(entry) + 1;
        const int32_t end = next < face.entryStarts.size() ? face.entryStarts[next] : int32_t(face.lines.size());
        const float lines = float(end - face.entryStarts[size_t(entry)]);
        EXPECT_NEAR(qv_V3_Length(m.Z) * GFX::ZoomActivator::MODEL_SIZE, lines * face.lineHeight, 1e-4f);
        EXPECT_FLOAT_EQ(activator.Colour().g, 0.4f);
        EXPECT_FLOAT_EQ(activator.Colour().a, 1.0f);
    }
    // The text scrolled: the gem follows its entry.
    activator.Follow(true, &card, 1, 1.0f, 1.0f, 1.0f);
    const float before = activator.Lump()->matrix.P.y;
    ASSERT_TRUE(GFX::CardFaces::ScrollTextStepDown(card, true));
    EXPECT_TRUE(told([&] { activator.Follow(true, &card, 1, 1.0f, 1.0f, 1.0f); }));
    EXPECT_NEAR(activator.Lump()->matrix.P.y - before, 0.04f, 1e-5f);
    // Parked: no entry of that number, no card, nothing placed.
    const struct {
        bool onCard;
        const GFX::CCard* card;
        int32_t entry;
    } parked[] = {{true, &card, 40}, {true, nullptr, 0}, {false, &card, 0}, {true, &card, -1}};
    for (const auto& p : parked) {
        activator.Follow(true, &card, 0, 1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(activator.OnCard());
        EXPECT_TRUE(told([&] { activator.Follow(p.onCard, p.card, p.entry, 0.0f, 0.0f, 0.0f); })) << p.entry;
        EXPECT_FALSE(told([&] { activator.Follow(p.onCard, p.card, p.entry, 0.0f, 0.0f, 0.0f); })) << p.entry << " (parked again)";
        EXPECT_FALSE(activator.OnCard()) << p.entry;
        EXPECT_EQ(activator.Lump()->matrix.P.y, -5.0f);
    }
    activator.Unload();
    EXPECT_EQ(activator.Lump(), nullptr);
    qv_Lump_TrackChanges(scene, false);
    qv_Lump_Destroy(scene);
}

TEST_F(CardFaces, AFaceDownCardShowsItsBackToWhoMayNotLook)
{
    object->SetStatus(VOR::STATUS_FACE_DOWN, true);
    GFX::CCard& card = Make();
    card.SetVisible();
    GFX::CardFace& face = *card.face;
    EXPECT_TRUE(face.showingBack);
    EXPECT_TRUE(Hidden(face.illustration));
    EXPECT_TRUE(face.nameText.empty());
    EXPECT_TRUE(face.lines.empty());
    EXPECT_TRUE(face.cost.empty());
    // Its controller may look: the same card shows its face once the frame is set up again.
    faces->mayLook = [](const GFX::CCard&) { return true; };
    static_cast<VOR::ICardModel&>(card).SetupFrame({"\\Art_Assets\\illustrations\\7037", ""});
    card.BuildTextLumps();
    card.BuildRulesText(true);
    EXPECT_FALSE(face.showingBack);
    EXPECT_FALSE(Hidden(face.illustration));
    EXPECT_EQ(face.lines.size(), 1u);
}

TEST_F(CardFaces, ReleasingRenderDataFreesTheFaceAndTheBuilderFreesTheRest)
{
    GFX::CCard& card = Make();
    EXPECT_EQ(faces->FaceCount(), 1u);
    card.ReleaseRenderData();
    EXPECT_EQ(card.face, nullptr);
    EXPECT_EQ(faces->FaceCount(), 0u);
    card.SetupLumps({"\\Art_Assets\\illustrations\\7037", ""});
    card.SetupLumps({"\\Art_Assets\\illustrations\\7038", ""}); // built again: the old face goes
    EXPECT_EQ(faces->FaceCount(), 1u);
    model.reset(); // a model that goes frees its face
    EXPECT_EQ(faces->FaceCount(), 0u);
    Make();
    faces.reset(); // the builder frees every face left
    GFX::CCard::SetFaceBuilder(nullptr);
    EXPECT_EQ(dynamic_cast<GFX::CCard*>(model.get())->face, nullptr);
}

TEST_F(CardFaces, ACardLiesFlatTurnedToItsSeatAndAQuarterTurnWhenTapped)
{
    GFX::CCard& card = Make();
    GFX::TableLayoutKind layout;
    layout.seats[1].cameraAngle = 180;
    card.MoveTo(qvV3{1.0f, 0.0f, -2.0f}, 0.0f);
    card.FinishMoveTransitions();
    const struct {
        int32_t seat;
        bool tapped;
        qvV3 top; // where the face's top points on the table
    } cases[] = {{0, false, {0, 0, 1}}, {1, false, {0, 0, -1}}, {0, true, {1, 0, 0}}, {1, true, {-1, 0, 0}}};
    for (const auto& c : cases) {
        card.placements[GFX::CCard::TABLE_PLACEMENT].seat = c.seat;
        object->SetTapped(c.tapped);
        const qvM34 m = GFX::BoardScene::CardMatrix(card, layout);
        SCOPED_TRACE(std::to_string(c.seat) + (c.tapped ? " tapped" : ""));
        EXPECT_NEAR(m.Y.x, c.top.x, 1e-5f);
        EXPECT_NEAR(m.Y.z, c.top.z, 1e-5f);
        EXPECT_NEAR(m.Y.y, 0.0f, 1e-5f);
        EXPECT_NEAR(m.Z.y, -1.0f, 1e-5f); // the face, which looks along -Z, looks up
        EXPECT_NEAR(m.P.x, 1.0f, 1e-6f);
        EXPECT_NEAR(m.P.y, GFX::BoardScene::CARD_LIFT, 1e-6f);
        EXPECT_NEAR(m.P.z, -2.0f, 1e-6f);
    }
    // An attacker stands nearer the middle: along its seat's inward direction.
    object->SetTapped(false);
    object->SetCombatState(1);
    for (const auto& [seat, inward] : {std::pair{0, 1.0f}, std::pair{1, -1.0f}}) {
        card.placements[GFX::CCard::TABLE_PLACEMENT].seat = seat;
        const qvM34 m = GFX::BoardScene::CardMatrix(card, layout);
        EXPECT_NEAR(m.P.z, -2.0f + inward * GFX::BoardScene::ATTACK_FORWARD, 1e-5f) << seat;
        EXPECT_NEAR(m.P.x, 1.0f, 1e-5f) << seat;
    }
}

TEST_F(CardFaces, EverySeatsCameraLooksDownTowardsTheMiddleInEachLayout)
{
    std::ifstream in(std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/TABLE_LAYOUT.XML");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QV::CConfigFile file(text.c_str(), text.size(), "TABLE_LAYOUT.XML");
    GFX::TableLayout layouts;
    layouts.Load(&file);
    for (const int32_t kind : {GFX::TableLayout::LAYOUT_2P, GFX::TableLayout::LAYOUT_3P, GFX::TableLayout::LAYOUT_4P,
                               GFX::TableLayout::LAYOUT_2HG}) {
        const GFX::TableLayoutKind& layout = layouts.Get(kind);
        GFX::BoardScene scene(resources, layout);
        std::string why;
        ASSERT_TRUE(scene.Load(why)) << why;
        ASSERT_NE(scene.Table(), nullptr);
        EXPECT_EQ(scene.Table()->parent, scene.Root());
        for (int32_t seat = 0; seat < 4; ++seat) {
            const qvM34& eye = scene.SeatCamera(seat)->matrix;
            const qvV3& anchor = layout.seats[size_t(seat)].anchor;
            SCOPED_TRACE(std::to_string(kind) + " seat " + std::to_string(seat));
            EXPECT_GT(eye.P.y, 3.0f);                                   // above the table
            EXPECT_LT(eye.Z.y, -0.5f);                                  // looking down
            EXPECT_GT(eye.Z.x * -anchor.x + eye.Z.z * -anchor.z, 0.0f); // towards the middle
            // Behind its seat: farther from the middle than the anchor.
            EXPECT_GT(eye.P.x * eye.P.x + eye.P.z * eye.P.z, anchor.x * anchor.x + anchor.z * anchor.z);
        }
    }
}

// The seats' cameras take the card layout's FIELD_OF_VIEW_16_9; none given (0) or a value no
// camera can have keeps the scene's own.
TEST_F(CardFaces, TheSeatCamerasTakeTheCardLayoutsFieldOfView)
{
    GFX::TableLayoutKind layout;
    const struct {
        float given, want;
    } cases[] = {{38.0f, 38.0f},
                 {45.0f, 45.0f},
                 {0.0f, GFX::BoardScene::CAMERA_FIELD_OF_VIEW},
                 {-5.0f, GFX::BoardScene::CAMERA_FIELD_OF_VIEW},
                 {180.0f, GFX::BoardScene::CAMERA_FIELD_OF_VIEW},
                 {std::nanf(""), GFX::BoardScene::CAMERA_FIELD_OF_VIEW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        GFX::BoardScene scene(resources, layout);
        scene.SetFieldOfView(c.given);
        std::string why;
        ASSERT_TRUE(scene.Load(why)) << why;
        for (int32_t seat = 0; seat < 4; ++seat) {
            ASSERT_NE(scene.SeatCameraObject(seat), nullptr);
            EXPECT_FLOAT_EQ(scene.SeatCameraObject(seat)->fov, c.want) << seat;
        }
    }
}

TEST_F(CardFaces, ADeviceResetKeepsEachFaceShownOrHiddenAsItWas)
{
    // A face the rules have not shown (a card in its library) and one they have: after the
    // faces are built again, no lump of the first is drawn, the second shows its lines again.
    GFX::CCard& hidden = Make();
    std::unique_ptr<VOR::ICardModel> keep = std::move(model);
    auto other = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 2, true, 0, false);
    other->SetSnapshotZone(1);
    std::unique_ptr<VOR::ICardModel> shownModel = presentation->MakeCardModel(*other);
    auto& shown = dynamic_cast<GFX::CCard&>(*shownModel);
    shown.BuildFrameName();
    shown.SetupLumps({"\\Art_Assets\\illustrations\\7037", "\\Art_Assets\\illustrations\\0037"});
    shown.SetVisible();
    faces->RebuildFaces();
    ASSERT_NE(hidden.face, nullptr);
    ASSERT_NE(shown.face, nullptr);
    ASSERT_FALSE(hidden.face->rulesLines.empty());
    for (QV::Lump* l = hidden.face->root; l != nullptr; l = qv_Lump_NextInTree(l, hidden.face->root))
        EXPECT_TRUE(Hidden(l)) << (l->name ? l->name : "");
    EXPECT_FALSE(Hidden(shown.face->root));
    EXPECT_FALSE(Hidden(shown.face->rulesLines.front()));
    shownModel.reset();
    other.reset();
    model = std::move(keep);
}

// A plane and a phenomenon lie landscape, other cards upright: the landscape face is the
// upright one's height wide and its width high, its back the card back turned a quarter turn,
// its parts and texts in their places across the wider face, its rules wrapped to the wider and
// lower box in the plane card style, and its window scrolls by its own height.
TEST_F(CardFaces, APlaneIsLaidOutLandscape)
{
    const struct {
        int32_t type;
        bool landscape;
    } rows[] = {{VOR::CARD_TYPE_CREATURE, false},
                {VOR::CARD_TYPE_LAND, false},
                {VOR::CARD_TYPE_PLANE, true},
                {VOR::CARD_TYPE_PHENOMENON, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        model.reset();
        object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 1, true, 0, false);
        object->SetSnapshotZone(1);
        auto types = std::make_unique<VOR::CCardType>();
        types->AddType(row.type);
        object->GetCharacteristics().AdoptCardType(std::move(types));
        rulesText = LONG_TEXT;
        GFX::CCard& card = Make();
        card.SetVisible();
        ASSERT_NE(card.face, nullptr);
        const GFX::CardFace& face = *card.face;
        EXPECT_EQ(GFX::CardFaces::IsLandscape(card), row.landscape);
        EXPECT_EQ(face.landscape, row.landscape);
        if (!row.landscape) {
            EXPECT_FLOAT_EQ(face.width, GFX::CardFace::WIDTH);
            EXPECT_FLOAT_EQ(face.rulesWidth, GFX::CardFace::RULES_WIDTH);
            EXPECT_FLOAT_EQ(face.rulesVisible, GFX::CardFace::RULES_VISIBLE_HEIGHT);
            EXPECT_FLOAT_EQ(face.back->matrix.X.x, -1.0f) << "turned to face +Z";
            continue;
        }
        EXPECT_FLOAT_EQ(face.width, GFX::CardFace::HEIGHT);
        EXPECT_FLOAT_EQ(face.height, GFX::CardFace::WIDTH);
        EXPECT_GT(face.rulesWidth, GFX::CardFace::RULES_WIDTH);
        EXPECT_LT(face.rulesVisible, GFX::CardFace::RULES_VISIBLE_HEIGHT);
        EXPECT_LT(face.rulesWidth, face.width);
        // The back: its width along the face's height, still facing +Z (a right-handed turn).
        const qvM34& back = face.back->matrix;
        EXPECT_FLOAT_EQ(std::fabs(back.X.y), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(back.Y.x), 1.0f);
        EXPECT_FLOAT_EQ(back.Z.z, -1.0f);
        EXPECT_FLOAT_EQ(back.X.x * back.Y.y - back.X.y * back.Y.x, back.Z.z);
        // The name and the rules start left of where an upright face ends, within the wide one;
        // the rules box lies inside the face and its window above the face's foot.
        EXPECT_LT(face.name->matrix.P.x, -0.5f * GFX::CardFace::WIDTH);
        EXPECT_GT(face.name->matrix.P.x, -0.5f * face.width);
        EXPECT_LT(face.name->matrix.P.y, 0.5f * face.height);
        const qvV3 rules = face.rules->matrix.P;
        EXPECT_LE(rules.x + face.rulesWidth, 0.5f * face.width + 1e-5f);
        EXPECT_GE(rules.y - face.rulesVisible, -0.5f * face.height - 1e-5f);
        EXPECT_LT(face.type->matrix.P.y, face.name->matrix.P.y);
        EXPECT_GT(face.type->matrix.P.y, rules.y);
        // The plane card style's lines, each within the wider box, and fewer of them than the
        // upright box would need.
        const qvFont* font = qv_Font_GetDefault();
        const float fontLine = font->lineSpacing > 0.0f ? font->lineSpacing : font->lineHeight;
        EXPECT_NEAR(face.pixel, settings->cardTextStyles[GFX::GfxSettings::STYLE_PLANE_RULE0].scaling * 0.018f / fontLine,
                    1e-4f * face.pixel);
        bool wider = false;
        for (const std::wstring& line : face.lines) {
            const float width = qv_Font_MeasureText(font, 0, line) * face.pixel;
            EXPECT_LE(width, face.rulesWidth + 1e-4f);
            wider = wider || width > GFX::CardFace::RULES_WIDTH;
        }
        EXPECT_TRUE(wider) << "some line uses the wider box";
        // The window: the lines shown fit its height; scrolled to the end, the text's end meets it.
        for (size_t i = 0; i < face.rulesLines.size(); ++i) {
            const float top = float(i) * face.lineHeight - face.scroll;
            EXPECT_EQ(Hidden(face.rulesLines[i]), top + face.lineHeight > face.rulesVisible + 1e-4f) << i;
        }
        ASSERT_TRUE(GFX::CardFaces::CanScrollText(card));
        while (GFX::CardFaces::ScrollTextStepDown(card, true)) {
        }
        EXPECT_NEAR(face.scroll, face.textHeight - face.rulesVisible, 1e-5f);
        GFX::CardFaces::EntryPlace place;
        ASSERT_TRUE(GFX::CardFaces::RulesEntryPlace(card, 0, place));
        EXPECT_NEAR(place.right.x - place.centre.x, 0.5f * face.rulesWidth, 1e-5f);
    }
}
