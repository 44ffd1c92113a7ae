// Card screen boxes in a presented duel: every frame the zones' objects are tracked and the
// boxes refreshed through a plain projection. Only the pointer player's battlefield cards get
// boxes, 60 x 40 when tapped and 40 x 60 otherwise; basic lands only with the scripts' badge
// flag; picking follows map order; a card is found by its model; a card that did not move is
// reported unmoved; and no entry outlives its model.
#include "PresentedDuel.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/settings/CardScreenBoxes.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gfx_test::PresentedDuelFixture;

struct PlainFacts : GFX::ICardBoxFacts {
    bool WorldToScreen(const qvV3& world, float& x, float& y) const override
    {
        x = 960.0f + world.x * 100.0f;
        y = 540.0f - world.z * 100.0f;
        return true;
    }
    const VOR::CPlayer* PointerPlayer() const override { return player; }
    bool HasBadgeFlag(const VOR::CObject&) const override { return badge; }
    const VOR::CPlayer* player = nullptr;
    bool badge = true;
};

bool IsBasicLand(VOR::CObject& object)
{
    const auto& c = object.GetCharacteristics();
    return c.GetCardType() && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND) && c.GetSupertype() &&
           c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC);
}

TEST_F(PresentedDuelFixture, CardScreenBoxesFollowTheBoard)
{
    PlainFacts facts;
    int64_t frames = 0, tall = 0, wide = 0, wrong = 0, basicShownWithoutFlag = 0, unmoved = 0, stale = 0, picked = 0,
            foundByModel = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        GFX::GfxSettings* settings = GFX::GfxSettings::Get();
        ASSERT_NE(settings, nullptr);
        settings->cardBoxes.SetFacts(&facts);
        facts.player = duel.GetPlayers().front();
        facts.badge = (++frames % 2) == 0;
        settings->cardFilterRefresh[1] = false;
        for (VOR::CPlayer* player : duel.GetPlayers())
            for (int32_t zone = 1; zone <= 5; ++zone)
                if (const VOR::ObjectVector* objects = player->GetZoneList(VOR::ZoneNumber(zone)))
                    for (VOR::CObject* object : *objects)
                        if (object != nullptr)
                            settings->TrackCardLump(*object);
        settings->UpdateCardBoxes();

        size_t onScreen = 0;
        const GFX::CardScreenBox* firstShown = nullptr;
        for (const GFX::CCard* card : presentation.Cards()) {
            VOR::CObject& object = card->Object();
            const GFX::CardScreenBox* box = settings->cardBoxes.Find(&object);
            if (box == nullptr)
                continue;
            if (settings->FindCardByLump(card) == &object)
                ++foundByModel;
            // Tracking again in the same frame: nothing moved.
            settings->TrackCardLump(object);
            if (settings->cardBoxes.IsUnmoved(&object))
                ++unmoved;
            if (!box->onScreen)
                continue;
            ++onScreen;
            if (firstShown == nullptr)
                firstShown = box;
            const bool mine = (object.GetController() ? object.GetController() : object.GetOwner()) == facts.player;
            if (!mine || object.GetZone() != VOR::ZONE_BATTLEFIELD) {
                ADD_FAILURE() << "mine " << mine << " zone " << object.GetZone();
                ++wrong;
            }
            if (IsBasicLand(object) && !facts.badge)
                ++basicShownWithoutFlag;
            const float w = std::round(box->right - box->left), h = std::round(box->bottom - box->top);
            if (object.IsTapped()) {
                wide += w == 60.0f && h == 40.0f;
                if (!(w == 60.0f && h == 40.0f))
                    ADD_FAILURE() << "tapped " << w << "x" << h;
                wrong += !(w == 60.0f && h == 40.0f);
            } else {
                tall += w == 40.0f && h == 60.0f;
                if (!(w == 40.0f && h == 60.0f))
                    ADD_FAILURE() << "untapped " << w << "x" << h;
                wrong += !(w == 40.0f && h == 60.0f);
            }
        }
        // A rectangle over the whole screen picks every card on screen, in map order; the centre
        // of a box picks at least that card.
        settings->CollectCardsAtPoint({-1e6f, -1e6f}, {1e6f, 1e6f});
        if (settings->cardBoxes.PickedCount() != onScreen) {
            ADD_FAILURE() << "picked " << settings->cardBoxes.PickedCount() << " of " << onScreen << " on screen";
            ++wrong;
        }
        for (size_t i = 1; i < settings->cardBoxes.PickedCount(); ++i)
            if (!(settings->cardBoxes.Picked(i - 1) < settings->cardBoxes.Picked(i))) {
                ADD_FAILURE() << "order";
                ++wrong;
            }
        if (firstShown != nullptr) {
            const bool any = settings->CollectCardsAtPoint({firstShown->screenX, firstShown->screenY}, {firstShown->screenX, firstShown->screenY});
            bool has = false;
            for (size_t i = 0; i < settings->cardBoxes.PickedCount(); ++i)
                has = has || settings->cardBoxes.Picked(i) == firstShown->object;
            picked += any && has;
        }
        // One untapped card is tapped for a moment (once a run): its box turns wide, then tall
        // again, whether or not the duel has tapped a card yet.
        if (firstShown != nullptr && !firstShown->object->IsTapped() && wide < 1) {
            VOR::CObject* object = firstShown->object;
            object->SetTapped(true);
            settings->UpdateCardBoxes();
            const GFX::CardScreenBox* box = settings->cardBoxes.Find(object);
            wide += std::round(box->right - box->left) == 60.0f && std::round(box->bottom - box->top) == 40.0f;
            object->SetTapped(false);
            settings->UpdateCardBoxes();
            wrong += !(std::round(box->right - box->left) == 40.0f);
        }
        // Every entry belongs to an object with a live model.
        if (settings->cardBoxes.Count() > presentation.Cards().size())
            ++stale;
    };
    const auto run = Play(5, 4000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(basicShownWithoutFlag, 0);
    EXPECT_EQ(stale, 0);
    EXPECT_GT(tall, 0);
    EXPECT_GE(wide, 1) << "the tapped card had the wide box";
    EXPECT_GT(picked, 0);
    EXPECT_GT(foundByModel, 0);
    EXPECT_GT(unmoved, 0);
    EXPECT_EQ(run.liveModelsAtEnd, 0);
}

} // namespace
