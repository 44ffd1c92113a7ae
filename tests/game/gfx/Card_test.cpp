// The card model apart from a duel: what the board and the rules set on it, the hover glow the
// settings move, and the release that drops every pointer to its object.
#include "game/gfx/DuelPresentation.h"

#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The object belongs to no duel, so its zone is set by hand. It must not be 0 for a card that
// should stay presented, as the end of the first test shows.
std::unique_ptr<VOR::CObject> MakeObject(uint32_t id, int32_t zone)
{
    auto object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, id, true, 0, false);
    object->SetSnapshotZone(zone);
    return object;
}

TEST(CardModel, LooksSetByTheBoardAndTheRules)
{
    // The settings are declared first because the presentation is built on them, and locals are
    // destroyed in reverse order. For the same reason the model goes before its object.
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    auto object = MakeObject(1, 1);
    auto model = presentation.MakeCardModel(*object);
    // The factory returns the model through a more general type. The cast gives a plain pointer to
    // the card, while model keeps the ownership.
    auto* card = dynamic_cast<GFX::CCard*>(model.get());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(presentation.Cards().size(), 1u);

    card->BuildFrameName();
    VOR::CardIllustrationPaths paths{"\\Art_Assets\\illustrations\\x", "\\Art_Assets\\illustrations\\0001"};
    card->SetupLumps(paths);
    EXPECT_EQ(card->LumpName(), "card");
    EXPECT_EQ(card->FrameName(), "C");
    EXPECT_EQ(card->IllustrationPath(), paths.illustration);
    EXPECT_TRUE(card->HasRenderData());
    card->ReleaseRenderData();
    EXPECT_FALSE(card->HasRenderData());
    EXPECT_EQ(card->GetDisplayKind(), GFX::CCard::DISPLAY_ORDINARY);

    // Four different values, so a mix-up of the channels would show.
    card->SetTint(0.5f, 0.25f, 1.0f, 0.75f);
    EXPECT_FLOAT_EQ(card->Tint().g, 0.25f);
    EXPECT_FLOAT_EQ(card->Tint().a, 0.75f);
    card->SetHighlighted(true, 2);
    EXPECT_TRUE(card->Highlighted());
    EXPECT_EQ(card->HighlightSeat(), 2);
    // Called through the interface, which passes no seat. Switching the highlight off also puts
    // the seat back to -1.
    static_cast<VOR::ICardModel*>(card)->SetHighlighted(false);
    EXPECT_FALSE(card->Highlighted());
    EXPECT_EQ(card->HighlightSeat(), -1);
    card->SetExileShader(true);
    EXPECT_TRUE(card->ExileShader());

    EXPECT_FALSE(card->HasFocus());
    // Focus is read from the zoom placement's flag, so setting the flag directly is enough.
    card->placements[GFX::CCard::ZOOM_PLACEMENT].set = true;
    EXPECT_TRUE(card->HasFocus());

    card->MoveTo(qvV3{1.0f, 2.0f, 3.0f}, 0.5f);
    EXPECT_TRUE(card->IsAnimating());
    EXPECT_TRUE(presentation.IsBusy());
    card->Update(0.0f);
    // 0.25 of a 0.5 second move is halfway, so x has gone from 0 to 0.5 on its way to 1.
    card->Update(0.25f);
    EXPECT_FLOAT_EQ(card->Position().x, 0.5f);
    // This step brings the total to 0.75 seconds, past the move's 0.5. The card must stop exactly
    // on the target and not run beyond it.
    card->Update(0.5f);
    EXPECT_FALSE(card->IsAnimating());
    EXPECT_FLOAT_EQ(card->Position().z, 3.0f);
    card->MoveTo(qvV3{0.0f, 0.0f, 0.0f}, 5.0f);
    // Ends the five second move at once, with no Update in between.
    card->SnapToTarget();
    EXPECT_FALSE(card->IsAnimating());
    EXPECT_FLOAT_EQ(card->Position().y, 0.0f);
    // A model of an object in no zone is no longer presented.
    object->SetSnapshotZone(0);
    EXPECT_FALSE(card->Update(1.0f));
    EXPECT_EQ(card->GetTablePlayer(), nullptr);
}

TEST(CardModel, TheHoverGlowMovesAndAReleaseDropsEveryPointer)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    auto first = MakeObject(1, 1);
    auto second = MakeObject(2, 4);
    // Objects outside a duel ask the stand-alone services for their models.
    VOR::DuelServices services;
    services.presentation = &presentation;
    VOR::SetStandaloneServices(services);
    first->CreateCardModel();
    second->CreateCardModel();
    // The services hold a pointer to this test's local presentation, so they are replaced with
    // empty ones once the models exist. Otherwise later tests would find a dangling pointer.
    VOR::SetStandaloneServices(VOR::DuelServices{});
    // Both are borrowed pointers. The models go with their objects, so b must not be used after
    // second is reset.
    auto* a = presentation.FindCard(*first);
    auto* b = presentation.FindCard(*second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    settings.SetHoveredCard(first.get());
    EXPECT_TRUE(a->HoverGlow());
    // Hovering the same card again must leave its glow on, not toggle it.
    settings.SetHoveredCard(first.get());
    EXPECT_TRUE(a->HoverGlow());
    settings.SetHoveredCard(second.get());
    EXPECT_FALSE(a->HoverGlow());
    EXPECT_TRUE(b->HoverGlow());
    settings.SetHoveredCard(nullptr);
    // Clearing twice checks that the call copes with no card being hovered.
    settings.SetHoveredCard(nullptr);
    EXPECT_FALSE(b->HoverGlow());
    EXPECT_EQ(settings.hoveredCard, nullptr);

    // The shared state and the ring hold the object; its release drops it everywhere.
    settings.SetHoveredCard(second.get());
    settings.dragCard = second.get();
    settings.dragHeld = true;
    settings.presentedCard[0] = second.get();
    settings.computerShownCard[1] = second.get();
    // Three plays are recorded, two of them for the second object, so its release has to remove
    // both entries and leave only the first object's.
    presentation.RecordPlayedCard(first.get(), nullptr, 0);
    presentation.RecordPlayedCard(second.get(), nullptr, 1);
    presentation.RecordPlayedCard(second.get(), nullptr, 0);
    // This list holds the model, while the fields above hold the object, so the release has to
    // clear both kinds of pointer.
    settings.AddBusyEntity(b, 1);
    settings.busyFlag = true;
    // The object itself is still alive here. Only what the presentation and the settings keep
    // about it is dropped.
    presentation.ReleaseObjectPresentation(*second, nullptr);
    EXPECT_EQ(settings.hoveredCard, nullptr);
    EXPECT_EQ(settings.dragCard, nullptr);
    EXPECT_FALSE(settings.dragHeld);
    EXPECT_EQ(settings.GetPresentedCard(0), nullptr);
    EXPECT_FALSE(settings.IsShowingComputerCard());
    ASSERT_EQ(settings.playedCards.Entries().size(), 1u);
    EXPECT_EQ(settings.playedCards.Entries().front().card, first.get());
    EXPECT_TRUE(settings.busyEntities.empty());
    EXPECT_FALSE(settings.busyFlag);
    EXPECT_EQ(presentation.ReleasedModels(), 1);

    // A model that goes unregisters itself.
    second.reset();
    // The one model left is the first object's.
    EXPECT_EQ(presentation.Cards().size(), 1u);
}

} // namespace
