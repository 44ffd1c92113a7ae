// The object tooltip of a person's seat as the window wires it, over a presented duel: what the
// tooltip reads of the seat's mouse pointer (the hovered card's model, on the battlefield or
// not), the hover timer's raise on a battlefield card, its stages by the game clock one a frame
// with the rules' texts, a card off the battlefield refused, and the fade once the pointer leaves.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/duelscreen/DuelHudWiring.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DuelTooltipTest : public gfx_test::BoardPresentationFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready\n"
                          "hand        ash   volley card=EMBERLASH_VOLLEY"));
        for (int i = 0; i < 10; ++i) Frame();
        person = std::make_unique<GFX::PersonSeat>(*duel, ash->GetSeatIndex(), 0);
        person->Attach(presentation, 0);
        tooltip = std::make_unique<GAME::DuelTooltip>(*person, presentation, nullptr, 1280.0f, 720.0f, [this] { return now; });
        const std::string config = gfx_test::SourceFileText("/data/Data_Core/CONFIGS/GFX_Config_ObjectTooltip.xml");
        ASSERT_TRUE(tooltip->Load(QV::CConfigFile(config.data(), config.size(), "GFX_Config_ObjectTooltip.xml")));
        Pointer().active = true;
        Pointer().position[0] = 400.0f;
        Pointer().position[1] = 300.0f;
    }
    void TearDown() override
    {
        tooltip.reset();
        person.reset();
        duel_test::CastingFixture::TearDown();
    }
    GFX::MousePointer& Pointer() { return person->Controller().Pointer(); }
    void Frame()
    {
        now += 1.0f / 30.0f;
        shell.AdvanceGameClock(1.0f / 30.0f);
        presentation.Update(shell.GameClockSeconds());
        if (tooltip) tooltip->Render();
    }

    std::unique_ptr<GFX::PersonSeat> person;
    std::unique_ptr<GAME::DuelTooltip> tooltip;
    float now = 100.0f;
};

// The pointer as the tooltip reads it: the hovered object's card model, else the hovered table
// entity's card, with whether it lies on the battlefield; nothing hovered gives no card.
TEST_F(DuelTooltipTest, WhatTheTooltipReadsOfThePointer)
{
    VOR::CObject* shaman = Get("shaman");
    VOR::CObject* volley = Get("volley");
    GFX::CCard* shamanCard = presentation.FindCard(*shaman);
    ASSERT_NE(shamanCard, nullptr);
    GFX::TableEntity* entity = presentation.Table().FindEntityForCard(*shaman);
    ASSERT_NE(entity, nullptr);
    const struct {
        const char* what;
        VOR::CObject* hovered;
        GFX::TableEntity* entity;
        const GFX::CCard* card;
        bool onBattlefield;
    } cases[] = {
        {"nothing", nullptr, nullptr, nullptr, false},
        {"the shaman", shaman, nullptr, shamanCard, true},
        {"the shaman's entity", nullptr, entity, shamanCard, true},
        {"a hand card", volley, nullptr, presentation.FindCard(*volley), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pointer().hoveredCard = c.hovered;
        Pointer().hoveredEntity = c.entity;
        const GFX::TooltipPointer read = GAME::TooltipPointerOf(Pointer(), ash, presentation);
        EXPECT_EQ(read.card, c.card);
        EXPECT_EQ(read.cardOnBattlefield, c.onBattlefield);
        EXPECT_TRUE(read.active);
        EXPECT_FLOAT_EQ(read.x, 400.0f);
        EXPECT_FLOAT_EQ(read.y, 300.0f);
        EXPECT_EQ(read.text, nullptr);
    }
}

// Raised on the shaman: its name at once, then the cost, the type line and its one rules line,
// a stage a frame once 3.5 s have passed; the pointer leaves and the panel fades out. A hand card
// is refused.
TEST_F(DuelTooltipTest, RaisedOnABattlefieldCardItGrowsAndFadesWhenThePointerLeaves)
{
    Pointer().hoveredCard = Get("volley");
    EXPECT_FALSE(tooltip->Raise(false)) << "a card in the hand has no tooltip";

    Pointer().hoveredCard = Get("shaman");
    ASSERT_TRUE(tooltip->Raise(false));
    EXPECT_TRUE(tooltip->Shown());
    EXPECT_EQ(tooltip->Panel().Stage(), 0);
    EXPECT_EQ(tooltip->Panel().Name(), L"Sparkwright Shaman");
    EXPECT_EQ(tooltip->Panel().LineCount(), 1u) << "the tap ability's text";
    EXPECT_FLOAT_EQ(tooltip->Panel().X(), 400.0f + 16.0f * 720.0f / 1080.0f);
    now += 3.5f;
    for (int32_t stage : {1, 2, 3}) {
        Frame();
        EXPECT_EQ(tooltip->Panel().Stage(), stage);
    }
    EXPECT_GT(tooltip->Panel().StageHeight(3), tooltip->Panel().StageHeight(2));

    Pointer().hoveredCard = nullptr;
    Frame();
    EXPECT_TRUE(tooltip->Panel().IsHiding());
    EXPECT_FALSE(tooltip->Shown());
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(tooltip->Panel().IsVisible());
}

} // namespace
