// ITutorialPresentation: what a lesson asks of the screen - its boxes (messages, prompts, combat
// prompts, hints, infographics, error boxes), their paging and buttons, the glow of a hand card,
// the library pulses, the power and toughness highlights, the menu events and the fading of the
// infographic overlays. RecordingTutorialPresentation keeps every request in order for a game
// without a screen and lets its player (a test, a scripted seat) press a box's button.
//
// What a caller must know:
// - Box ids are positive; 0 means "no box" (ShowBox answers 0 when it makes none).
// - CloseBox of an open box that is not closing calls the close listener with the box's id
//   before it answers, as a box on screen tells the lesson when it closes; a closed or unknown id
//   does nothing.
// - Card and seat handles are the duel's objects and players, opaque here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tutorial {

// The layouts of the lesson's boxes.
enum TutorialBoxLayout : int32_t {
    BOX_MESSAGE = 8,
    BOX_PROMPT = 9,
    BOX_WIDE_PROMPT = 11,
    BOX_COMBAT_PROMPT = 12,
    BOX_WIDE_COMBAT_PROMPT = 13,
    BOX_HINT = 27,
    BOX_INFOGRAPHIC = 100, // the infographic box of its own kind
    BOX_ERROR = 101,       // the plain box of a refusal
};

struct TutorialBoxRequest {
    int32_t layout = BOX_MESSAGE;
    std::wstring title;
    std::wstring text;
    float x = -1, y = -1; // -1: the layout's own place
    bool mouse = false;
    // A paged box: its pages' titles and texts and how many pages it has left.
    bool paged = false;
    std::array<std::wstring, 3> pageTitles;
    std::array<std::wstring, 3> pageTexts;
    int32_t pagesLeft = 0;
    // An infographic: its image and paddings.
    std::string image;
    float verticalPadding = 0, horizontalPadding = 0;
};

class ITutorialPresentation {
public:
    virtual ~ITutorialPresentation() = default;
    using CloseListener = std::function<void(int32_t box)>;
    virtual void SetCloseListener(CloseListener listener) = 0;

    virtual int32_t ShowBox(const TutorialBoxRequest& request) = 0;
    virtual void CloseBox(int32_t box) = 0;
    virtual bool IsOpen(int32_t box) const = 0;
    virtual bool IsClosing(int32_t box) const = 0;
    // Whether the box takes the player's input; its items of a key removed; its first item's
    // glyph and whether that item (the box's button) may be pressed.
    virtual void SetBoxInput(int32_t box, bool input) = 0;
    virtual void RemoveItemsWithKey(int32_t box, int32_t key) = 0;
    virtual void ExpandControlGlyph(int32_t box, const std::wstring& control) = 0;
    virtual void SetFirstItemEnabled(int32_t box, bool enabled) = 0;
    // Pages forward (delta > 0) or back (delta < 0) that many times.
    virtual void PageBox(int32_t box, int32_t delta) = 0;
    // The flag byte an attack prompt carries while its error box shows.
    virtual void SetBoxFlag(int32_t box, bool on) = 0;

    // The forced card hint: the card glows red with frame style 14 (on), or loses that look.
    virtual void SetForcedCardLook(const void* card, bool on) = 0;
    // Each seat's library model: shown or hidden; its pulse on or off (seat null: every seat).
    virtual void ShowLibraries(bool shown) = 0;
    virtual void PulseLibrary(const void* seat, bool on) = 0;
    // figure 0 power, 1 toughness of the object's power and toughness box; the clear takes both
    // off every object given (the battlefield's).
    virtual void HighlightFigure(const void* object, int32_t figure) = 0;
    virtual void ClearFigureHighlights(const std::vector<const void*>& objects) = 0;
    // A menu-script event of category "user".
    virtual void RaiseMenuEvent(const std::string& name) = 0;
    // The in-game hint of that number for the seat's team.
    virtual void ShowInGameHint(int32_t hint, const void* seat) = 0;
    // Every infographic overlay of that name (empty: every overlay) fades out over the time.
    virtual void FadeOverlays(const std::wstring& name, float seconds) = 0;
    // The combat presentation's clash state; the name of the hand card the player has selected
    // (empty when none).
    virtual int32_t ClashState() const = 0;
    virtual std::wstring SelectedHandCard() const = 0;
    // Hints the hint manager clears and its reveal box (the end of a paged prompt).
    virtual void ClearActionInfo() = 0;
};

class RecordingTutorialPresentation : public ITutorialPresentation {
public:
    struct Box {
        int32_t id = 0;
        TutorialBoxRequest request;
        bool open = true;
        bool input = true;
        bool flag = false;
        bool firstItemEnabled = true;
        int32_t page = 0;
        std::wstring glyph;
    };

    void SetCloseListener(CloseListener listener) override { m_listener = std::move(listener); }
    int32_t ShowBox(const TutorialBoxRequest& request) override;
    void CloseBox(int32_t box) override;
    bool IsOpen(int32_t box) const override;
    bool IsClosing(int32_t) const override { return false; }
    void SetBoxInput(int32_t box, bool input) override;
    void RemoveItemsWithKey(int32_t box, int32_t key) override;
    void ExpandControlGlyph(int32_t box, const std::wstring& control) override;
    void SetFirstItemEnabled(int32_t box, bool enabled) override;
    void PageBox(int32_t box, int32_t delta) override;
    void SetBoxFlag(int32_t box, bool on) override;
    void SetForcedCardLook(const void* card, bool on) override;
    void ShowLibraries(bool shown) override;
    void PulseLibrary(const void* seat, bool on) override;
    void HighlightFigure(const void* object, int32_t figure) override;
    void ClearFigureHighlights(const std::vector<const void*>& objects) override;
    void RaiseMenuEvent(const std::string& name) override;
    void ShowInGameHint(int32_t hint, const void* seat) override;
    void FadeOverlays(const std::wstring& name, float seconds) override;
    int32_t ClashState() const override { return clashState; }
    std::wstring SelectedHandCard() const override { return selectedCard; }
    void ClearActionInfo() override;

    // The player presses the box's button: false when the box is not open or its button is
    // disabled. Closes it as a press on screen would.
    bool Press(int32_t box);
    // The open box made last (0 when none is open).
    int32_t LastOpenBox() const;
    const Box* Find(int32_t box) const;
    const std::vector<Box>& Boxes() const { return m_boxes; }
    // Every request, one line each, in order ("show 8 TITLE|TEXT", "close 3", "glow on", ...).
    const std::vector<std::string>& Requests() const { return m_requests; }
    // The card that glows now (null when none).
    const void* glowingCard = nullptr;
    int32_t clashState = 0;
    std::wstring selectedCard;

private:
    Box* find(int32_t box);
    void record(std::string line) { m_requests.push_back(std::move(line)); }

    CloseListener m_listener;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_requests;
};

} // namespace tutorial
