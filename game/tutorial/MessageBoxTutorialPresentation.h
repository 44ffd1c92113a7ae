// MessageBoxTutorialPresentation: a lesson's boxes as the duel's message boxes. Each box request
// becomes a box of the message-box manager with the layout kind, default position and seat of
// the hint manager's tutorial boxes; closes, paging, the button's state and key removal act on
// that box, and a box the player closes is told to the lesson (Update, once a frame). The forced
// card look makes the card's board model glow, the in-game hints, the menu events and the
// libraries' pulses and showing go to the sinks the game sets; the other requests (the figure
// highlights, overlay fades) are kept as RecordingTutorialPresentation keeps them.
//
// What a caller must know:
// - The manager is borrowed and must outlive this object; boxes this object opened and that are
//   still live are closed when it goes.
// - Keys are looked up in the text tables when the box is made: a title key's text, a body key's
//   text or else its variant for the tutorial seat's input kind, else the key itself.
// - Main thread only.
#pragma once

#include "game/tutorial/TutorialPresentation.h"

#include <functional>
#include <map>

namespace GFX {
class MessageBox;
class MessageBoxManager;
} // namespace GFX

namespace VOR {
class CPlayer;
} // namespace VOR

namespace tutorial {

class MessageBoxTutorialPresentation : public RecordingTutorialPresentation {
public:
    // tutorialSeat: the input seat of the lesson's player (GFX::SEAT_NONE when it has none);
    // inputKind: that seat's input kind for the body variants.
    MessageBoxTutorialPresentation(GFX::MessageBoxManager& manager, std::function<int32_t()> tutorialSeat,
                                   std::function<int32_t()> inputKind = nullptr);
    ~MessageBoxTutorialPresentation() override;
    MessageBoxTutorialPresentation(const MessageBoxTutorialPresentation&) = delete;
    MessageBoxTutorialPresentation& operator=(const MessageBoxTutorialPresentation&) = delete;

    void SetCloseListener(CloseListener listener) override { m_listener = std::move(listener); }
    int32_t ShowBox(const TutorialBoxRequest& request) override;
    void CloseBox(int32_t box) override;
    bool IsOpen(int32_t box) const override;
    bool IsClosing(int32_t box) const override;
    void SetBoxInput(int32_t box, bool input) override;
    void RemoveItemsWithKey(int32_t box, int32_t key) override;
    void SetFirstItemEnabled(int32_t box, bool enabled) override;
    void PageBox(int32_t box, int32_t delta) override;
    // The forced hint's card glows on its board model (a card without one only in the record).
    void SetForcedCardLook(const void* card, bool on) override;
    // The highlighted figure lights on the object's board model (an object without one only in
    // the record).
    void HighlightFigure(const void* object, int32_t figure) override;
    void ClearFigureHighlights(const std::vector<const void*>& objects) override;
    // The in-game hint goes to the table's hints when a sink is set (seat: the lesson's player).
    void ShowInGameHint(int32_t hint, const void* seat) override;
    std::function<void(const VOR::CPlayer* player, int32_t hint)> inGameHint;
    // The menu-script event of category "user" goes to the menus when a sink is set.
    void RaiseMenuEvent(const std::string& name) override;
    std::function<void(const std::string& name)> menuEvent;
    // The libraries' piles: a seat's pulse (seat: the lesson's player, null: every seat) and
    // whether they show, to the table when the sinks are set.
    void PulseLibrary(const void* seat, bool on) override;
    void ShowLibraries(bool shown) override;
    std::function<void(const VOR::CPlayer* player, bool on)> libraryPulse;
    std::function<void(bool shown)> librariesShown;

    // Told of each box shown on screen, with its request (the keys are the text tables').
    std::function<void(int32_t box, const TutorialBoxRequest& request)> onShown;

    // Tells the lesson of every box that began to close or went since the last call.
    void Update();
    // The live message box of an id (null once it went).
    GFX::MessageBox* Find(int32_t box) const;
    // The layout kind a request's layout is shown with (-1: none), and its default position on
    // a screen of that size.
    static int32_t KindOf(const TutorialBoxRequest& request);
    static void DefaultPosition(const TutorialBoxRequest& request, float width, float height, float& x, float& y);

private:
    std::wstring Text(const std::wstring& key, bool body) const;
    void closed(int32_t box);

    GFX::MessageBoxManager& m_manager;
    std::function<int32_t()> m_seat;
    std::function<int32_t()> m_inputKind;
    CloseListener m_listener;
    std::map<int32_t, GFX::MessageBox*> m_boxes; // open boxes by id
    int32_t m_nextId = 1;
};

} // namespace tutorial
