// GFX::ContextMenuSeat: the right-button menu of a person's seat. At a right press it reads the
// situation from the duel (what the pointer rested on, the seat's declarations, questions and
// rows), fills the ContextMenu with the entries ContextMenuActions gives for it (captions from
// the text table) and opens it at the pointer; a chosen entry, by the mouse or by the menu's
// own controls, runs its action code through the seat — the same hand, browser and table
// controls, HUD actions and zoom requests the keys and the HUD reach.
//
// What a caller must know:
// - The menu itself (look, fade, drawing) is borrowed and may be absent: then nothing opens.
// - The camera entries act through the seat's camera service (none: they are not offered).
// - Main thread only.
#pragma once

#include "game/gfx/controller/CameraService.h"
#include "game/gfx/controller/ContextMenuActions.h"
#include "game/gfx/controller/ControllerHooks.h"

#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class ContextMenu;
struct ContextMenuEntry;
struct Hotspot;
class PersonSeatHooks;
class TableEntity;

class ContextMenuSeat : public IContextActions {
public:
    ContextMenuSeat(PersonSeatHooks& seat, CDuelPresentation& presentation) : m_seat(seat), m_presentation(presentation) {}

    void SetMenu(ContextMenu* menu) { m_menu = menu; }
    ContextMenu* Menu() const { return m_menu; }
    bool IsOpen() const;
    // The camera the camera entries move (borrowed; null: no camera entries).
    void SetCamera(ICameraService* camera) { m_camera = camera; }
    ICameraService* Camera() const { return m_camera; }
    // The player before the local human in seat order, whom the perspective entry names (null:
    // none, or no other player).
    const VOR::CPlayer* PlayerBeforeLocal(const VOR::CPlayer& player) const;

    // What the seat may do with what the pointer rested on (card: a row card; entity: a table
    // entity; overHud: a HUD element).
    ContextSituation Situation(const VOR::CPlayer& player, VOR::CObject* card, TableEntity* entity, bool overHud) const;
    // Fills and opens the menu at the point; false (nothing open) without an enabled entry.
    bool Open(const VOR::CPlayer& player, VOR::CObject* card, TableEntity* entity, const Hotspot* spot, float x, float y);
    // The entry under the point runs and the menu closes; false when no entry is there (the
    // menu closes all the same).
    bool ChooseAt(float x, float y);
    void HighlightAt(float x, float y, bool on);
    // The menu's chosen entry (its own select control; null: none valid).
    void Run(const ContextMenuEntry* entry);
    // The codes of the menu opened last, in order (0: a separator).
    const std::vector<int32_t>& Codes() const { return m_codes; }
    // The codes run, in order (for the tools that trace a seat).
    const std::vector<int32_t>& Ran() const { return m_ran; }

    // ---- IContextActions -----------------------------------------------------------------------------
    bool PlaySelectedHandCard() override;
    bool ActivateZoomedAbility(int32_t ability) override;
    bool SelectBrowserCard() override;
    bool ActivateFocused() override;
    bool DeclareAttackerOnFocused() override;
    bool WithdrawAttacker() override;
    bool DeclareBlockerOnFocused() override;
    bool WithdrawBlocker() override;
    bool MoreInfo(int32_t code) override;
    bool LeaveBrowser() override;
    bool ToggleZoneBrowserForEntity() override;
    bool Interrupt(bool cancel) override;
    bool Continue() override;
    bool LastPlayedCard() override;
    bool MoveCameraToPlayer() override { return m_camera != nullptr && m_camera->MoveToPlayer(true); }
    bool ToggleAerialCamera() override { return m_camera != nullptr && m_camera->ToggleAerialView(); }
    bool RemoveQuerySelection() override;
    bool RemoveTableSelection() override;
    bool DismissRecentlyPlayed() override;
    bool InterruptOnRecentlyPlayed() override;
    bool ZoomOutRecentlyPlayed() override;
    bool SkipCombatPresentation() override;
    // One point of the attacker's damage more (or less) on the damage entry the menu was opened
    // on: the blocker under the pointer, else the one shown first.
    bool AssignDamage(bool assign) override;
    // The combat presenter's damage entry of the object (-1: none).
    int32_t DamageEntryOf(const VOR::CObject* object) const;
    bool FinishDeclaringAttackers() override;
    bool FinishDeclaringBlockers() override;
    void MarkActionTime() override;

private:
    bool TableFlow(int32_t control);
    bool Hud(int32_t actionId);

    PersonSeatHooks& m_seat;
    CDuelPresentation& m_presentation;
    ContextMenu* m_menu = nullptr;
    ICameraService* m_camera = nullptr;
    // What the menu was opened on.
    const VOR::CPlayer* m_player = nullptr;
    VOR::CObject* m_card = nullptr;
    TableEntity* m_entity = nullptr;
    bool m_combat = false;
    std::vector<int32_t> m_codes;
    std::vector<int32_t> m_ran;
};

} // namespace GFX
