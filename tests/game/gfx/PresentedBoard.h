// The presented-duel set-ups the board, HUD, box and controller tests share: a scripted duel of
// our core scripts shown on the board presentation (our card layout, the presentation as the
// duel's presentation and notices, the shell's clock on frames of 1/30 s), with or without the
// duel's message boxes; HUD manager hooks that record the controls handled or draw nothing; and
// whole seeded duels (PresentedDuelFixture) with the input layer started under our bindings, or
// with a fake display device for the scene.
#pragma once

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"
#include "tests/game/gfx/DuelHintsFixture.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/rules/duel/CastingFixture.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"
#include "engine/input/InputTestSupport.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Model.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gfx_test {

// A file of our source tree (path from the tree's root, starting with '/'), whole; empty when
// it cannot be read.
inline std::string SourceFileText(const std::string& path)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string HudManagerConfigText()
{
    return SourceFileText("/data/Data_Core/CONFIGS/GFX_Config_HUDManager.xml");
}

// HUD manager hooks without a window: every image found at 32 x 64, nothing drawn, a label
// measured 8 a character.
class UndrawnHudHooks : public GFX::IHudManagerHooks {
public:
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.width = 32.0f;
        out.height = 64.0f;
        return true;
    }
    void DrawPatch(const GFX::HudImage&, float, float, float, float, const std::array<float, 4>&,
                   const std::array<float, 4>&, uint32_t, bool) override
    {
    }
    void DrawImage(const GFX::HudImage&, float, float, float, float, uint32_t) override {}
    void DrawRect(float, float, float, float, uint32_t) override {}
    float MeasureLabel(qvFont*, float, const std::wstring& text) override { return 8.0f * float(text.size()); }
    void DrawLabel(qvFont*, float, uint32_t, const std::wstring&, float, float) override {}
};

// HUD manager hooks over Base: the controls released and triggered are the test's sets, every
// control handled is recorded and taken, and every image is a 32 x 64 one.
template <class Base = GFX::IHudManagerHooks>
class RecordingHudHooks : public Base {
public:
    std::set<int32_t> released, triggered;
    std::vector<int32_t> handled;
    bool Released(int32_t c) const override { return released.count(c) > 0; }
    bool Triggered(int32_t c) const override { return triggered.count(c) > 0; }
    bool HandleControl(int32_t id) override
    {
        handled.push_back(id);
        return true;
    }
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.width = 32.0f;
        out.height = 64.0f;
        return true;
    }
};

// A scripted duel shown on the board presentation. A test's SetUp calls StartPresentedDuel (or
// PresentBoard, then StartDuel with a set-up of its own) in place of CastingFixture::SetUp and
// returns on a fatal failure.
class BoardPresentationFixture : public duel_test::CastingFixture {
protected:
    // Everything before the duel starts: the fixture's duel services with the presentation as
    // its presentation and notices, our card layout and our core scripts.
    void PresentBoard()
    {
        duel_test::DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 30.0f); // the game clock is the shell's own
        layoutFile = std::make_unique<QV::CConfigFile>("CONFIGS\\CARD_LAYOUT.XML");
        settings.Load(layoutFile.get());
        services.presentation = &presentation;
        services.notices = &presentation;
        LoadCoreScripts();
    }
    // localSeats: each seat gets a local input of its own. gameType: the set-up's (-1: the
    // two-player config's own); network: the duel's network services (null: the fixture's).
    void StartPresentedDuel(bool localSeats = false, int32_t gameType = -1, VOR::INetworkServices* network = nullptr)
    {
        PresentBoard();
        if (HasFatalFailure()) return;
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig();
        if (gameType >= 0)
            setup.gameType = gameType;
        if (network)
            services.network = network;
        if (localSeats) {
            setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
            setup.teams[1].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(1);
        }
        StartDuel(setup);
    }

    std::unique_ptr<QV::CConfigFile> layoutFile;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
};

// The board presentation's duel with a person's seat over it: a test's SetUp lays its table out
// (Board), then SeatThePerson; the seat is let go before the duel. Press sends a control as the
// keyboard sends it and runs frames after it.
class PersonSeatBoardFixture : public BoardPresentationFixture {
protected:
    // The person's seat for player, attached after ten frames of the laid-out table, then frames
    // for the cards to come to their places.
    void SeatThePerson(VOR::CPlayer& player, int settleFrames = 30)
    {
        Frames(10);
        person = std::make_unique<GFX::PersonSeat>(*duel, player.GetSeatIndex(), 0);
        person->Attach(presentation, 0);
        Frames(settleFrames);
        seat = player.GetSeatIndex() & 3;
    }
    void TearDown() override
    {
        person.reset();
        duel_test::CastingFixture::TearDown();
    }
    void Frame()
    {
        shell.AdvanceGameClock(1.0f / 30.0f);
        presentation.Update(shell.GameClockSeconds());
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // A key's press as the keyboard sends it, then frames; whether the seat took it.
    bool Press(int32_t control, int frames)
    {
        const bool took = person->Controller().OnControl(person->Hooks().OwnSeat(), control, 1.0f);
        Frames(frames);
        return took;
    }
    GFX::TableView& Table() { return presentation.Table(); }

    std::unique_ptr<GFX::PersonSeat> person;
    int32_t seat = 0;
};

// The board presentation's duel with the duel's message boxes over our test images.
class BoardBoxesFixture : public BoardPresentationFixture, protected TestImageBoxes {
protected:
    GFX::MessageBoxHost& host = boxes.Host();
    GFX::MessageBoxManager& manager = boxes.Manager();
};

// A whole presented duel with the input layer started on the dummy video driver and our
// bindings loaded; shut down again after the test.
class InputDuelFixture : public PresentedDuelFixture {
protected:
    void SetUp() override
    {
        PresentedDuelFixture::SetUp();
        inputtest::UseDummyVideo();
        ASSERT_TRUE(qv_Input_Initialise());
        ASSERT_TRUE(LoadOurBindings());
    }
    void TearDown() override
    {
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        PresentedDuelFixture::TearDown();
    }
};

// A whole presented duel drawn on a fake display device; the models are freed after the test.
class DeviceDuelFixture : public PresentedDuelFixture {
protected:
    void SetUp() override
    {
        PresentedDuelFixture::SetUp();
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
        PresentedDuelFixture::TearDown();
    }
    QV::FakeGfxDevice device;
};

} // namespace gfx_test
