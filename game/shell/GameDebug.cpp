// The debug menu's reach into the game: the card the person points at, the card highlight, and
// the computer opponent's switches.
#include "game/shell/Game.h"

#include "game/automation/DebugMenuDevices.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/settings/GfxSettings.h"
#include "rules/duel/Object.h"

VOR::CObject* CGame::PointedCard() const
{
    if (!m_duel) return nullptr;
    // The person's reticule on the table first: what the controls act on (the seat's own table,
    // and only a card of this duel).
    if (m_personSeat && m_personSeat->Attached()) {
        VOR::CObject* focused = GFX::FocusedObject(m_personSeat->Presentation()->Table(), m_personSeat->Hooks().Seat());
        if (focused && focused->GetDuel() == m_duel.get()) return focused;
    }
    // Else the card under the mouse pointer, when it is one of this duel's.
    const GFX::GfxSettings* settings = GFX::GfxSettings::Get();
    VOR::CObject* hovered = settings ? settings->hoveredCard : nullptr;
    return hovered && hovered->GetDuel() == m_duel.get() ? hovered : nullptr;
}

bool CGame::DebugToggleCardHighlight(VOR::CObject* object)
{
    auto* model = object ? dynamic_cast<GFX::CCard*>(object->GetCardModel()) : nullptr;
    if (!model) return false;
    model->SetHighlighted(!model->Highlighted());
    return true;
}

bool CGame::DebugToggleCardFoil(VOR::CObject* object)
{
    auto* model = object ? dynamic_cast<GFX::CCard*>(object->GetCardModel()) : nullptr;
    if (!model) return false;
    model->SetFoilLook(!model->FoilLook());
    return true;
}

bool CGame::DebugToggleCardWatermark(VOR::CObject* object)
{
    auto* model = object ? dynamic_cast<GFX::CCard*>(object->GetCardModel()) : nullptr;
    if (!model) return false;
    model->SetWatermarkLook(!model->WatermarkLook());
    return true;
}

void CGame::bindDebugMenuServices(DebugMenuServices& services)
{
    services.pointedCard = [this] { return PointedCard(); };
    services.toggleHighlight = [](VOR::CObject& card) { return DebugToggleCardHighlight(&card); };
    services.toggleFoil = [](VOR::CObject& card) { return DebugToggleCardFoil(&card); };
    services.toggleWatermark = [](VOR::CObject& card) { return DebugToggleCardWatermark(&card); };
    BindComputerSwitches(services, [this] { return m_computer.get(); });
}
