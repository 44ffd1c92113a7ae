// The duel's message boxes over our test images, and a duel of a local human against a remote
// one with those boxes and the duel's hints attached as the game's duel builder attaches them.
#pragma once

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace gfx_test {

// The duel's message boxes as the duel's builder makes them (DuelMessageBoxes), over our test
// images; attaching them to a duel is the test's.
struct TestImageBoxes {
    mb_test::Images images;
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.images = &images;
        return c;
    }();
    GFX::DuelMessageBoxes boxes{context};
};

// A started duel, the first seat a local human and the second a remote one, on the presentation
// as the duel's presentation and notices, with the duel's message boxes and hints attached;
// both detached again after the test.
class DuelHintsFixture : public duel_test::BoardFixture, protected TestImageBoxes {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN);
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        services.presentation = &presentation;
        services.notices = &presentation;
        ASSERT_TRUE(StartDuel(setup));
        boxes.Attach(*duel, presentation, settings);
        hints.Attach(*duel, presentation);
    }
    void TearDown() override
    {
        hints.Detach();
        boxes.Detach();
        BoardFixture::TearDown();
    }
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    GFX::DuelHints hints{boxes, 1920.0f, 1080.0f};
};

} // namespace gfx_test
