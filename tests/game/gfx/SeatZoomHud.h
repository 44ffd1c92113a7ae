#pragma once
// A person's seat over a presented duel with the duel HUD's zoom record wired as the window wires
// it: the record follows the seat's zoomed card, the board frame is filled for the seat, and the
// seat's HUD input reaches the record. A test's SetUp calls StartSeatedDuel, then MakeSeatZoomHud
// with the HUD hooks it wants; the test gives Frame.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/ZoomRecord.h"

#include "engine/data/ConfigFile.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gfx_test {

class SeatZoomHudFixture : public BoardPresentationFixture {
protected:
    // One frame of the test's own run.
    virtual void Frame() = 0;
    // The presented duel in ash's first main phase on the board given, ten frames run, and ash's
    // person seat attached to the presentation (gameType and network as StartPresentedDuel's).
    void StartSeatedDuel(const char* board, int32_t gameType = -1, VOR::INetworkServices* network = nullptr)
    {
        StartPresentedDuel(false, gameType, network);
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board(board));
        for (int i = 0; i < 10; ++i) Frame();
        person = std::make_unique<GFX::PersonSeat>(*duel, ash->GetSeatIndex(), 0);
        person->Attach(presentation, 0);
    }
    // The duel HUD over the hooks given, loaded from our HUD manager config, with ash's zoom record.
    void MakeSeatZoomHud(GFX::IHudManagerHooks& hooks)
    {
        hud = std::make_unique<GFX::DuelHud>(*duel, hooks, nullptr, 1280.0f, 720.0f);
        const std::string config = HudManagerConfigText();
        ASSERT_TRUE(hud->Load(QV::CConfigFile(config.data(), config.size(), "GFX_Config_HUDManager.xml")));
        hud->Source().SetPlayer(ash);
        hud->MakeZoomRecord(
            seat(), &settings, [this] { return now; }, nullptr);
        hud->SetBoardFrame([this](GFX::HudFrame& f) {
            // As the window does: the record follows the seat's zoomed card.
            bool zoomingIn = false;
            GFX::CCard* zoomed = person ? person->Hooks().ZoomedCard(&zoomingIn) : nullptr;
            if (zoomed != nullptr || !zoomingIn) hud->FollowZoomedCard(zoomed ? &zoomed->Object() : nullptr);
            GFX::BoardHudFacts facts;
            facts.record = hud->Record();
            GFX::FillBoardHudFrame(*duel, Table(), seat(), ash, facts, f);
        });
        GFX::PersonSeatHooks::HudInput input;
        input.record = [this] { return hud ? hud->Record() : nullptr; };
        person->Hooks().SetHudInput(std::move(input));
    }
    void TearDown() override
    {
        hud.reset();
        person.reset();
        duel_test::CastingFixture::TearDown();
    }
    int32_t seat() const { return ash->GetSeatIndex(); }
    GFX::TableView& Table() { return presentation.Table(); }
    GFX::ControllerSeat Controlled()
    {
        GFX::ControllerSeat s;
        s.seat = seat();
        s.player = ash;
        s.kind = ash->GetKind();
        return s;
    }
    // The seat's focus on the table's card of the object, the table zoomed on it.
    void ZoomOnTable(VOR::CObject* object)
    {
        GFX::FocusTable(Table(), *ash);
        Table().GetSeatFocus(seat()).card = presentation.FindCard(*object);
        Table().GetReticule(seat()).MoveTo(Table().FindEntityForCard(*object), now);
        Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_ZOOMED);
    }

    std::unique_ptr<GFX::PersonSeat> person;
    std::unique_ptr<GFX::DuelHud> hud;
    float now = 50.0f;
};

} // namespace gfx_test
