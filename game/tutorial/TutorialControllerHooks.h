// TutorialControllerHooks: the player controller's hooks of the person's seat in a duel a lesson
// runs in. They are the person seat's hooks (GFX::PersonSeatHooks) with the lesson's word added
// where the controller asks for it: the finish presses (the main phase, an interrupt held open,
// the attack and block declarations), a play of the hand row's selected card, the camera's move
// to the next player and the attacker the person declared last. Outside a running lesson every answer is the plain hooks' one.
//
// What a caller must know:
// - The duel, the table view and the lesson's hooks are borrowed and must outlive this object.
// - The lesson deals the opening hands: the seat has no opening hand to decide.
// - The box controls reach the live message boxes by the seat as well as by the player.
// - Main thread only.
#pragma once

#include "game/gfx/controller/PersonSeat.h"
#include "game/tutorial/TutorialHooks.h"

namespace tutorial {

class TutorialControllerHooks : public GFX::PersonSeatHooks {
public:
    TutorialControllerHooks(VOR::CDuel& duel, GFX::TableView* table, TutorialHooks& lesson, int32_t seat = 0,
                            int32_t inputIndex = 0)
        : PersonSeatHooks(duel, table, seat, inputIndex), m_lesson(lesson), m_tableView(table)
    {
        DecideOpeningHand();
    }

    // A finish press: during the attack declaration the lesson's attack check (its error box
    // shows when it refuses), during the block declaration its block check, with an interrupt
    // held open whether it may end, else whether the main phase may end.
    bool TutorialAllows(int32_t actionId, const GFX::ControllerSeat& seat) const override;
    // A play press asks the lesson about the selected card first; a refused card is not played.
    bool HandControl(const GFX::ControllerSeat& seat, int32_t control, float value) override;
    // A move of the camera to the next player is told to the lesson (its change-of-view action);
    // the creature an attacker declaration makes attack becomes the lesson's withdraw candidate.
    bool TableControl(const GFX::ControllerSeat& seat, int32_t control, float value) override;
    // The lesson's boxes belong to the seat, not to its player's input slot (a lesson's player
    // has none of its own): a box control the player's boxes do not take goes to the seat's.
    bool MessageBoxInput(int32_t control, const GFX::ControllerSeat& seat) override;
    // The zoom requests ask the lesson (its zoom switch).
    bool LessonAllowsZoom() const override { return m_lesson.CanZoom(); }
    // The seat's zooms that succeeded reach the lesson's zoom, unzoom and last-played waits.
    void LessonCardZoomed(const VOR::CObject& object) override { m_lesson.ZoomCard(object); }
    void LessonZoomEnded() override { m_lesson.UnZoomCard(); }
    void LessonLastPlayedShown() override { m_lesson.OnLastPlayedCard(); }

private:
    TutorialHooks& m_lesson;
    GFX::TableView* m_tableView = nullptr;
};

} // namespace tutorial
