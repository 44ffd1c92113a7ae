// MessageBox: one in-duel 2-D dialog - a framed panel with a title, a paged and scrollable body,
// an optional picture, a row of buttons and an optional list of choices. A box asks a rules
// question (it carries a VOR::CQueryMessageBox and writes the player's answer into it), informs
// (hints, errors, action notices, tutorial texts) or hosts a counter. Its look is its layout file
// (MessageBoxLayout.h); its type is the file's MB_TYPE, and every type rule below tests the type.
//
// What a caller must know:
// - Boxes are made only by MessageBoxManager::Show, which configures and opens them, updates and
//   draws them once a frame and destroys them once they finished closing.
// - Everything a box needs of the rest of the presentation (the clock, sounds, the seats' input
//   devices, the controller, the hint manager, the metrics, the pointer, the hot-spot registry)
//   goes through IMessageBoxServices; the default answers are those of a duel without these
//   neighbours (no device, no pointer, nothing to tell). MessageBoxHost serves a running duel.
// - An instruction box may accompany a target query or another presented query (set after
//   Show): FINISH_SELECTION and CONFIRM_SELECTION end the target query's choice, CANCEL backs
//   out of them; a query that goes back to its pool is forgotten with ForgetQuery.
// - A box never owns its players, queries or layout file; it owns its buttons, choices, text
//   copies and picture reference. A query is detached once answered or cancelled and is never
//   written to again.
// - Main thread only.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"
#include "game/gfx/hud/MessageBoxLayout.h"

#include "engine/render/TextLayout.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvFont;
struct qvImage;

namespace VOR {
class CObject;
class CPlayer;
class CQueryBase;
class CQueryMessageBox;
class CQueryTarget;
} // namespace VOR

namespace GFX {

class HotspotRegistry;

// Button keys, one bit each.
enum MessageBoxButtonKey : int32_t {
    MB_KEY_OK = 1,
    MB_KEY_CONFIRM = 2,
    MB_KEY_KEEP_HAND = 4,
    MB_KEY_MULLIGAN = 8,
    MB_KEY_CANCEL = 16,
    MB_KEY_BACK = 32,
    MB_KEY_HIDE_INFO = 64,
    MB_KEY_CLOSE = 128,
    MB_KEY_DONT_SHOW_AGAIN = 256,
    MB_KEY_RESTART = 512,
    MB_KEY_FINISH_SELECTION = 1024,
    MB_KEY_VIEW_CARD = 2048,
    MB_KEY_CONFIRM_SELECTION = 4096,
};

// The controls a box reacts to.
enum MessageBoxControl : int32_t {
    CONTROL_HINT_ACTIVATE = 109,
    CONTROL_MB_UP = 111,
    CONTROL_MB_DOWN = 112,
    CONTROL_MB_LEFT = 113,
    CONTROL_MB_RIGHT = 114,
    CONTROL_MB_CONFIRM = 115,
    CONTROL_MB_CANCEL = 116,
    CONTROL_MB_BACK = 117,
    CONTROL_MB_HIDE_INFO = 118,
    CONTROL_MB_MULLIGAN = 119,
    CONTROL_MB_FINISH_SELECTION = 120,
    CONTROL_MB_MWHEEL_UP = 121,
    CONTROL_MB_MWHEEL_DOWN = 122,
    CONTROL_FLOW_MORE_INFO_PAGE_UP = 143,
    CONTROL_FLOW_MORE_INFO_PAGE_DOWN = 144,
    CONTROL_MB_VIEW_CARD = 226,
    CONTROL_MB_CONFIRM_SELECTION = 227,
};

// Sound events a box plays.
enum MessageBoxSound : int32_t {
    MB_SOUND_ACCEPT_CLICK = 35,
    MB_SOUND_CLICK = 36,
    MB_SOUND_CANCEL = 37,
    MB_SOUND_KEEP_HAND = 51,
    MB_SOUND_MULLIGAN = 52,
    MB_SOUND_COUNT_STEP = 53,
    MB_SOUND_CLOSE_INFO = 55,
};

constexpr int32_t SEAT_NONE = -3;  // no seat
constexpr int32_t SEAT_EVERY = -1; // every seat

// Type sets.
bool IsListType(int32_t type);
bool IsFocusableType(int32_t type);
bool IsTitleType(int32_t type);
bool IsBodyType(int32_t type);
bool IsTextButtonChoiceType(int32_t type);
bool IsImageChoiceType(int32_t type);
// Glyph style of an input device kind (-1 none): 0 and 1 give -1, 2 gives 0, 3 gives 2, else 1.
int32_t GlyphStyleForDeviceKind(int32_t kind);

// The pointer as the type-10 scroll drag reads it.
struct MessageBoxPointer {
    bool present = false;
    int32_t seat = SEAT_NONE;
    bool held = false;
    float y = 0.0f;
    int32_t hotspotId = -1; // the id of the hot spot under it, -1 none
};

// What a box asks of the presentation around it. Every answer has a neutral default.
class IMessageBoxServices {
public:
    virtual ~IMessageBoxServices() = default;
    virtual float Now() const { return 0.0f; }
    virtual void PlaySound(int32_t /*event*/, float /*pitch*/) {}
    // The kind of the input device a seat uses, -1 when the seat names none.
    virtual int32_t DeviceKind(int32_t /*seat*/) const { return -1; }
    virtual int32_t SeatOf(const VOR::CPlayer* player) const;
    virtual VOR::CPlayer* PlayerOfSeat(int32_t /*seat*/) const { return nullptr; }
    // The longest remaining presentation delay of the players' views, seconds.
    virtual float LongestPresentationDelay() const { return 0.0f; }
    virtual bool IsJapanese() const { return false; }
    virtual void KeepHand(VOR::CPlayer* /*player*/) {}
    virtual void TakeMulligan(VOR::CPlayer* /*player*/) {}
    virtual void DismissHintBox(VOR::CPlayer* /*player*/, bool /*remember*/) {}
    virtual void ResetHeldControls(int32_t /*seat*/) {}
    virtual void CloseInstructionBox() {}
    virtual void RequestRestart() {}
    virtual void RecordHintClosed(int32_t /*metricsValue*/, bool /*dontShowAgain*/) {}
    virtual void RecordBoxShown() {}
    virtual void TutorialBoxClosed() {}
    virtual void RestoreFocusAfterQuery(VOR::CPlayer* /*player*/, VOR::CObject* /*object*/) {}
    virtual void FocusHand(VOR::CPlayer* /*player*/) {}
    // The controller zooms to the card a player's pending question is about (onRequest: the
    // player asked with VIEW_CARD; else the box opened).
    virtual void ZoomCard(VOR::CPlayer* /*player*/, VOR::CObject* /*card*/, bool /*onRequest*/) {}
    virtual void ReturnFocusToTable(VOR::CPlayer* /*player*/) {}
    // The player controller's two acting-player overrides go.
    virtual void ClearActingPlayerOverrides() {}
    // The player's hand row is choosing cards for a query (its requests set, not held).
    virtual bool IsHandSelecting(VOR::CPlayer* /*player*/) const { return false; }
    virtual void OpenInGameMenu(VOR::CPlayer* /*player*/) {}
    virtual void CloseActionInfoBox() {}
    // The owner's team wins and the duel looks for the game's end (the take-over box).
    virtual void WinGame(VOR::CPlayer* /*player*/) {}
    // The duel's rewind request, applied (type 26); false when none was set or the history
    // could not be rewound.
    virtual bool ApplyRewind() { return false; }
    // A query backed out of with BACK: its step goes to state 17.
    virtual void StepBack(VOR::CQueryBase& /*query*/) {}
    // The asking player's pending message value, taken and cleared (the "%d" of a title).
    virtual int32_t TakePendingValue(VOR::CPlayer& /*player*/) { return 0; }
    virtual MessageBoxPointer Pointer() const { return {}; }
    virtual HotspotRegistry* Hotspots() const { return nullptr; }
    virtual qvImage* Image(uint32_t /*handle*/) const { return nullptr; }
    // The main viewport's visible area in pixels (left, top, right, bottom).
    virtual std::array<float, 4> VisibleArea() const { return {0.0f, 0.0f, 1920.0f, 1080.0f}; }
};

// The neutral services, shared by boxes given none.
IMessageBoxServices& DefaultMessageBoxServices();

class MessageBox;

// The record every shower fills for MessageBoxManager::Show.
struct MessageBoxContent {
    VOR::CPlayer* ownerPlayer = nullptr;
    int32_t ownerSeat = SEAT_NONE;
    VOR::CPlayer* subjectPlayer = nullptr;
    int32_t subjectSeat = SEAT_NONE;
    VOR::CQueryMessageBox* query = nullptr;
    VOR::CQueryBase* answerTarget = nullptr;
    bool passive = false;
    const float* position = nullptr; // pixels; none: the screen centre
    const std::wstring* titles = nullptr;
    const std::wstring* bodies = nullptr;
    int32_t pageCount = 1;
    bool copyTexts = false;
    int32_t removeButtons = 0;
    uint32_t image = 0; // an image handle (IMessageBoxServices::Image), 0 none
    float imageWidth = 0.0f, imageHeight = 0.0f;
    float imageInsetX = 0.0f, imageInsetY = 0.0f;
    int32_t inputSeat = SEAT_NONE;
    bool hasExtraText = false;
    const std::wstring* extraText = nullptr;
    int32_t extraValue = 1;
    int32_t metricsValue = 0;
};

// Sets the record's defaults.
void MessageBoxContent_Init(MessageBoxContent& content);

// Writes a box's finished answer into its query: the picked indices as the answer mask, or a
// counter's entry (7, maximum, count) with the count as the amount. False when the query refused.
bool AnswerQueryFromBox(const MessageBox& box, VOR::CQueryMessageBox& query);

struct MessageBoxButton {
    LayoutButton layout;
    bool visible = true, enabled = true;
    int32_t index = 0;
    bool pressed = false, focused = false;
    std::wstring label, markedLabel;
    float labelWidth = 0.0f, labelHeight = 0.0f, markedWidth = 0.0f, markedHeight = 0.0f;
    float labelScale = 1.0f; // the fitted scale of the label
    float fittedFor = -1.0f; // the max width the fitted scale was computed for
    float focusScale = 1.0f, focusScale2 = 1.0f;
    // Placed each frame.
    float anchorX = 0.0f, anchorY = 0.0f, imageX = 0.0f, imageY = 0.0f, labelX = 0.0f, labelY = 0.0f;
    // The label's plate: its top-left corner and size. The label is centred on it.
    float plateX = 0.0f, plateY = 0.0f, plateWidth = 0.0f, plateHeight = 0.0f;
    float plateFittedFor = -1.0f; // the plate width the label was last fitted into
    int32_t labelAlignment = 36;
    std::array<uint32_t, 13> colours = {};
    uint32_t labelBg = 0, labelBgColour = 0, labelBgAddColour = 0;
};

struct MessageBoxChoice {
    LayoutChoice layout;
    bool picked = false, pressed = false, highlighted = false;
    int32_t number = 0;
    int32_t value[3] = {};
    int32_t counterMax = 0, counterValue = 0;
    std::wstring label;
    float labelWidth = 0.0f, labelHeight = 0.0f, labelMaxWidth = 0.0f;
    int32_t labelLines = 0;
    bool enabled = true, shortened = false, visible = true;
    uint32_t picture = 0;
    float focusScale = 1.0f;
    // The focus scale, and the label and picture colours as blends from normal (0) to highlight (1).
    float labelBlend = 0.0f, pictureBlend = 0.0f;
    struct Transitions {
        FloatTransitionHelper focus, label, picture;
    };
    std::unique_ptr<Transitions> transitions = std::make_unique<Transitions>();
    uint32_t labelColour = 0, backgroundColour = 0, pictureColour = 0;
    uint32_t stateImage = 0;
    // Placed each frame.
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, labelX = 0.0f, labelY = 0.0f;
    bool IsCounter() const { return layout.counter21 || layout.counter25; }
};

class MessageBox {
public:
    static constexpr float OPEN_SECONDS = 0.5f;
    static constexpr float PAGE_TURN_GATE = 0.5f;
    static constexpr float CLOSE_SECONDS = 0.5f;
    static constexpr int32_t LABEL_CUT = 20;
    static constexpr float LIFT_HEIGHT = 410.0f;

    explicit MessageBox(IMessageBoxServices* services = nullptr);
    ~MessageBox();
    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    // ---- lifetime ------------------------------------------------------------------------------
    // K the box's layout file, D the default one; false when the layout or the first page fails.
    bool Configure(const QV::CConfigFile* K, const QV::CConfigFile* D, const LayoutContext& context,
                   const MessageBoxContent& content);
    void Open();
    void Update();
    void Draw();
    void Close();

    // ---- input ---------------------------------------------------------------------------------
    bool HandleInput(int32_t control, int32_t seat);
    void OnButton(int32_t key, int32_t seat);
    bool AcceptsClickFrom(int32_t seat);
    void ToggleFocus();
    // Zooms to the card of the player's pending question, when it has one.
    void ZoomCard(VOR::CPlayer* player, bool onRequest);

    // ---- items ---------------------------------------------------------------------------------
    void RemoveItemsWithKey(int32_t key);
    void SetButtonsEnabled(bool enabled, int32_t key);
    int32_t CountEnabledButtons() const;
    void SetSelection(int32_t index, bool flag);
    void SelectPreviousChoice();
    void SelectNextChoice();
    void FocusPreviousButton();
    void FocusNextButton();
    bool ScrollUp(int32_t lines);
    bool ScrollDown(int32_t lines);
    bool PageUp();
    bool PageDown();
    void PagePrev();
    void PageNext();
    bool CanCancel() const;
    bool CanFinish() const;
    bool SetChoiceText(int32_t index, const std::wstring& text, uint32_t image, int32_t value, bool replace);
    // Choices from count on go (the query trimmed its answers).
    void TrimChoices(int32_t count);
    void SetChoiceCounter(int32_t index, int32_t maximum, int32_t value);
    bool IncrementFirstChoice();
    bool DecrementFirstChoice();
    bool ShowPage(int32_t page);
    // Replaces a page's texts (its shower's texts changed); the page on show is laid out again.
    void SetPageTexts(int32_t page, const std::wstring& title, const std::wstring& body);

    // ---- sizing and drawing ----------------------------------------------------------------------
    void ComputeSize(bool arrange);
    void FitTextWidths();
    void PlaceElements();
    void UpdateColours();
    void DragScroll();
    void ClampToScreen();
    void PlaceButton(MessageBoxButton& button);
    void PlaceChoice(MessageBoxChoice& choice);
    // Shrinks a label to 0.66 of max width when wider; the button's measured sizes follow.
    static void FitLabel(MessageBoxButton& button, float maxWidth);
    // Shrinks a label wider than the inside of its plate (the plate less its side borders) to
    // that width, so that no label spills over its plate.
    static void FitLabelToPlate(MessageBoxButton& button);
    // The plate the button is drawn on for this box's input seat: the keyboard-and-mouse plate
    // (true) or the gamepad plate.
    bool UsesLabelPlate() const;
    // The layout file's name, for the log line of a broken layout.
    void SetFileName(const char* name) { m_fileName = name ? name : ""; }

    // ---- state -----------------------------------------------------------------------------------
    int32_t Type() const { return m_layout.type; }
    const MessageBoxLayout& Layout() const { return m_layout; }
    MessageBoxLayout& Layout() { return m_layout; }
    bool IsVisible() const { return m_visible; }
    bool IsClosing() const { return m_closing; }
    bool IsAnimating() const { return m_animating; }
    bool IsPassive() const { return m_passive; }
    bool IsFocused() const { return m_focused; }
    bool IsDimmed() const { return m_waitForPresentation && m_dim > 0.0f; }
    bool IsInteractive() const { return m_visible && !m_closing && !IsDimmed(); }
    // Whether a screen point lies on the box as last drawn: its frame or one of its button
    // plates. A box not shown, or closing, covers nothing.
    bool Covers(float x, float y) const;
    bool IsListMode() const { return m_listMode; }
    int32_t OwnerSeat() const { return m_ownerSeat; }
    VOR::CPlayer* OwnerPlayer() const { return m_ownerPlayer; }
    VOR::CQueryMessageBox* Query() const { return m_query; }
    VOR::CQueryBase* AnswerTarget() const { return m_answerTarget; }
    void SetQuery(VOR::CQueryMessageBox* query) { m_query = query; }
    void SetAnswerTarget(VOR::CQueryBase* target) { m_answerTarget = target; }
    // The queries an instruction box accompanies (set by its shower after Show): the target
    // query whose choice FINISH and CONFIRM_SELECTION end and CANCEL backs out of, the pump
    // query, and another query being presented that CANCEL backs out of.
    VOR::CQueryTarget* TargetQuery() const { return m_targetQuery; }
    VOR::CQueryBase* PumpQuery() const { return m_pumpQuery; }
    VOR::CQueryBase* InstructedQuery() const { return m_instructedQuery; }
    void SetTargetQuery(VOR::CQueryTarget* query) { m_targetQuery = query; }
    void SetPumpQuery(VOR::CQueryBase* query) { m_pumpQuery = query; }
    void SetInstructedQuery(VOR::CQueryBase* query) { m_instructedQuery = query; }
    // Drops every reference to a query (it goes back to its pool).
    void ForgetQuery(const VOR::CQueryBase* query);
    void SetWaitForPresentation(bool on) { m_waitForPresentation = on; }
    float Dim() const { return m_dim; }
    float Opacity() const { return m_opacity; }
    float TextOpacity() const { return m_textOpacity; }
    int32_t ButtonSet() const { return m_layout.buttonSet; }
    std::vector<MessageBoxButton>& Buttons() { return m_buttons; }
    std::vector<MessageBoxChoice>& Choices() { return m_choices; }
    const std::vector<int32_t>& Picks() const { return m_picks; }
    const std::vector<std::array<int32_t, 3>>& Entries() const { return m_entries; }
    int32_t SelectedChoice() const { return m_selected; }
    int32_t FocusedButton() const { return m_focusedButton; }
    int32_t CurrentPage() const { return m_page; }
    int32_t PageCount() const { return m_pageCount; }
    int32_t FirstLine() const { return m_firstLine; }
    int32_t TotalLines() const { return m_totalLines; }
    int32_t LinesPerPage() const { return m_linesPerPage; }
    float ScrollOffset() const { return m_scrollOffset; }
    float LineHeight() const { return m_lineHeight; }
    float PositionX() const { return m_x; }
    float PositionY() const { return m_y; }
    void SetPosition(float x, float y) { m_x = x, m_y = y; }
    // The anchor the parts are placed around (the position, lifted for tall boxes).
    float AnchorY() const { return m_anchorY; }
    const std::wstring& Title() const { return m_titleText; }
    const std::wstring& Body() const { return m_bodyText; }
    const std::wstring& PageText() const { return m_pageText; }
    const std::wstring& LeftTitle() const { return m_leftTitle; }
    const std::wstring& RightTitle() const { return m_rightTitle; }
    const std::wstring& BottomText() const { return m_bottomText; }
    // Type 16: the measured size of each page's body (every page is shown at once).
    const std::vector<std::array<float, 2>>& PageBodySizes() const { return m_pageBodySizes; }
    float TitleWidth() const { return m_titleW; }
    float TitleHeight() const { return m_titleH; }
    float BodyWidth() const { return m_bodyW; }
    float BodyHeight() const { return m_bodyH; }
    int32_t GlyphStyle() const { return m_glyphStyle; }
    int32_t LastPressedKey() const { return m_lastKey; }
    // Texts laid out since the box was made (a steady frame lays out none).
    int32_t LayoutCount() const { return m_layoutCount; }
    // For tests and the hint boxes: the display-time stamp, the last page turn.
    float ShownAt() const { return m_shownAt; }
    void SetLastPageTurn(float t) { m_lastPageTurn = t; }

private:
    IMessageBoxServices& S() const { return *m_services; }
    float Now() const { return S().Now(); }
    void Click() { S().PlaySound(MB_SOUND_CLICK, 1.0f); }
    int32_t GlyphStyleOfSeat(int32_t seat) const;
    void BuildItems();
    void SetupButtonLabel(MessageBoxButton& button);
    void SetupChoice(MessageBoxChoice& choice);
    void MeasureChoiceLabel(MessageBoxChoice& choice);
    void SizeChoice(MessageBoxChoice& choice) const;
    void CacheLineStarts(float wrapWidth);
    void MeasurePageBodies();
    void SplitTitle();
    void SplitBody();
    void FillTitleNumber();
    void FillBodyNumber();
    void UpdateMultikickerText();
    void UpdatePageText();
    void RefreshButtonsForDevice();
    void RefreshBodyForDevice();
    void UpdateSelectionButtons();
    void AnswerWithOk(int32_t seat);
    void Cancel();
    void GoBack();
    void Finish(int32_t key);
    void FinishTargetQuery();
    bool HandSelecting() const;
    // The owner's or else the input player.
    VOR::CPlayer* SelectingPlayer() const;
    void DetachQuery();
    void WritePicks();
    void Unpick(int32_t index);
    void SetHighlighted(MessageBoxChoice& choice, bool highlighted);
    void UpdateChoice(MessageBoxChoice& choice);
    void SetMarkupFonts(const MessageBoxTextStyle* base, const MessageBoxTextStyle* symbol,
                        const MessageBoxTextStyle* second, const MessageBoxTextStyle* italic);
    // Measures a text with the font set: width of the first line, height, line height, lines.
    void LayoutText(const std::wstring& text, float maxWidth, float minHeight, float maxHeight, float& width,
                    float& height, float& lineHeight, int32_t& lines);
    void Register(int32_t id, float x, float y, float w, float h, int32_t kind, int32_t ha, int32_t va,
                  const void* owner);
    void DrawParts();
    void DrawButtons();
    void DrawChoices();
    void DrawText(const std::wstring& text, const MessageBoxTextStyle& style, float x, float y, int32_t line);
    void NinePatch(float x, float y, float w, float h, const LayoutImage& image, const Borders& borders,
                   uint32_t colour);

    IMessageBoxServices* m_services;
    std::string m_fileName;
    MessageBoxLayout m_layout;
    std::vector<MessageBoxButton> m_buttons;
    std::vector<MessageBoxChoice> m_choices;
    FloatTransitionHelper m_moveX, m_moveY, m_fade, m_textFade;
    bool m_visible = false, m_closing = false, m_animating = false, m_reported = false;
    float m_dim = 0.0f;
    bool m_waitForPresentation = false;
    float m_opacity = 0.0f, m_textOpacity = 0.0f, m_scale = 1.0f;
    VOR::CPlayer *m_ownerPlayer = nullptr, *m_subjectPlayer = nullptr, *m_inputPlayer = nullptr;
    int32_t m_ownerSeat = SEAT_NONE, m_subjectSeat = SEAT_NONE, m_inputSeat = SEAT_NONE;
    int32_t m_glyphStyle = 1;
    bool m_passive = false, m_initialPassive = false;
    float m_shownAt = 0.0f;
    float m_x = 0.0f, m_y = 0.0f, m_prevX = 0.0f, m_prevY = 0.0f, m_anchorY = 0.0f;
    int32_t m_anchorH = 0, m_anchorV = 0;
    std::vector<std::wstring> m_titles, m_bodies; // the pages
    std::wstring m_titleText, m_bodyText, m_bodyTemplate, m_extraText;
    std::wstring m_leftTitle, m_rightTitle, m_bottomText, m_pageText;
    bool m_hasExtraText = false, m_extraShown = false;
    int32_t m_extraValue = 1, m_metricsValue = 0;
    uint32_t m_picture = 0;
    float m_pictureW = 0.0f, m_pictureH = 0.0f, m_insetX = 0.0f, m_insetY = 0.0f;
    int32_t m_pageCount = 1, m_page = 0;
    bool m_instant = false;
    float m_lastPageTurn = -1000.0f;
    int32_t m_linesPerPage = 8, m_totalLines = 1, m_firstLine = 0;
    float m_scrollOffset = 0.0f, m_lineHeight = 0.0f;
    bool m_listMode = false, m_focused = false, m_buttonsPressed = false, m_selectionFlag = false;
    int32_t m_selected = 0, m_focusedButton = -1, m_lastKey = 0;
    VOR::CQueryMessageBox* m_query = nullptr;
    VOR::CQueryBase* m_answerTarget = nullptr;
    VOR::CQueryTarget* m_targetQuery = nullptr;
    VOR::CQueryBase* m_pumpQuery = nullptr;
    VOR::CQueryBase* m_instructedQuery = nullptr;
    std::vector<int32_t> m_picks;
    std::vector<std::array<int32_t, 3>> m_entries;
    float m_titleW = 0.0f, m_titleH = 0.0f, m_rightW = 0.0f, m_rightH = 0.0f;
    float m_bodyW = 0.0f, m_bodyH = 0.0f, m_bottomW = 0.0f, m_bottomH = 0.0f;
    // Font set.
    std::array<const qvFont*, 4> m_fonts = {};
    std::array<wchar_t, 4> m_open = {}, m_close = {};
    int32_t m_fontCount = 0;
    int32_t m_layoutCount = 0;
    int32_t m_filledCount = -1; // the count the body's "%d" was last filled with
    // Scroll drag (type 10).
    int32_t m_heldId = -1, m_dragging = 0, m_dragStartLine = -1;
    float m_lastPointerY = 0.0f, m_startPointerY = 0.0f, m_remainder = 0.0f;
    float m_pipY = 0.0f, m_pipLength = 0.0f;
    // Placed each frame.
    float m_top = 0.0f, m_left = 0.0f, m_titleX = 0.0f, m_titleY = 0.0f, m_bodyX = 0.0f, m_bodyY = 0.0f;
    float m_bottomX = 0.0f, m_bottomY = 0.0f;
    // Colours of this frame.
    uint32_t m_bgColour = 0;
    float m_screenW = 1920.0f, m_screenH = 1080.0f;
    bool m_narrowDuel = false;
    std::vector<size_t> m_lineStarts; // the paged body's line starts, laid out once a page
    // Type 16: each page body's measured width and height (all pages are shown at once), and
    // where the picture goes under the last.
    std::vector<std::array<float, 2>> m_pageBodySizes;
    float m_pictureTop = 0.0f;
    qvTextLayout m_scratch; // measuring, kept to spare its size on the stack
};

} // namespace GFX
