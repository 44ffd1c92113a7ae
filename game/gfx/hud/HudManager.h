// HudManager: the in-duel 2-D layer the program draws itself beside the scripts' HUD. This file
// holds its state side: the state words (normal, hidden, highlighted, pressed) of every HUD
// button keyed by HUD action id, which the zoom-card panel and the HUD scripts both read; the
// list of HUD items registered each frame, over which a controller moves a highlight and presses
// one; the pointer's hover and press states; the game-control (continue) and timer button
// states; and the action ids of the zoom-card panel's buttons.
//
// What a caller must know:
// - Every press ends as a HUD action id handed to the controller (IHudManagerHooks::HandleControl);
//   this class decides which id a button yields, never what the id does.
// - The questions about the duel arrive as small query records the caller fills; the
//   declaration check (the team's suggestion of attackers or blockers) is re-run only when the
//   player's declared count changes. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct qvFont;
struct qvImage;

namespace QV {
class CConfigFile;
} // namespace QV

namespace GFX {

// An image of the HUD's look: its handle and size in texels; loaded false when it did not load.
struct HudImage {
    qvImage* image = nullptr;
    bool loaded = false;
    float width = 0.0f, height = 0.0f;
};

// The colours of one layer by state: normal, highlight, pressed, inactive, then (game controls)
// interrupted, interrupted highlight, interrupted pressed.
using HudStateColours = std::array<uint32_t, 7>;

struct HudButtonStyle {
    HudImage background, selected, pressed;
    float width = 0.0f, height = 0.0f;
    float padX = 0.0f, padY = 0.0f;
    std::array<float, 4> borders = {}, bordersRead = {}; // left, top, right, bottom
    HudStateColours colours = {}, addColours = {};
    HudImage arrow;
    float arrowWidth = 0.0f, arrowHeight = 0.0f;
    HudStateColours arrowColours = {};
    HudImage ability;
    float abilityWidth = 0.0f, abilityHeight = 0.0f, abilityPadX = 0.0f, abilityPadY = 0.0f;
    HudStateColours abilityColours = {};
    HudImage abilityAdd;
    float abilityAddWidth = 0.0f, abilityAddHeight = 0.0f;
    HudStateColours abilityAddColours = {};
    qvFont* font = nullptr;
    float fontScaling = 0.0f;
    int32_t blendMode = 0;
    float fontMaxWidth = 0.0f;
    uint32_t alignment = 0x24;
    HudStateColours fontColours = {};
};

struct HudSelectionBoxStyle {
    HudImage image; // none: a flat rectangle
    std::array<float, 4> borders = {}, bordersRead = {};
    uint32_t colour = 0;
};

struct HudScrollBar {
    HudImage track, up, down, thumb;
    float trackWidth = 0.0f, trackHeight = 0.0f;
    float arrowWidth = 0.0f, arrowHeight = 0.0f;
    float thumbWidth = 0.0f, thumbHeight = 0.0f;
};

struct HudItem {
    int32_t* state = nullptr;
    int32_t id = -1;
    int32_t kind = 0;
    int32_t extra = -1; // an ability button's text entry on the card
};

class IHudManagerHooks {
public:
    virtual ~IHudManagerHooks() = default;
    virtual bool Released(int32_t control) const = 0;
    virtual bool Triggered(int32_t control) const = 0;
    virtual bool FreeLook() const { return false; }
    virtual bool HandleControl(int32_t actionId) = 0;
    // Scrolls the text of the card of the mouse player's zoom record to a text entry.
    virtual void ScrollTextTo(int32_t /*badge*/) {}
    // ---- loading -------------------------------------------------------------------------------
    virtual bool FindImage(const std::string& /*name*/, HudImage& /*out*/) { return false; }
    virtual qvFont* FindFont(const std::wstring& /*name*/) { return nullptr; }
    // A text-table entry ("[KEY]" when missing).
    virtual std::wstring Text(const std::string& key) const { return L"[" + std::wstring(key.begin(), key.end()) + L"]"; }
    virtual void Report(const std::string& /*message*/) {}
    // ---- the frame -----------------------------------------------------------------------------
    // A drawn button's pickable rectangle (kind 9) under its action id; active when it may be
    // picked now (the rows have slid in and the button is not inactive).
    virtual void RegisterHotspot(int32_t /*id*/, float /*x*/, float /*y*/, float /*w*/, float /*h*/, bool /*active*/) {}
    // One text step of the zoomed card (down or up); false when the text did not move.
    virtual bool ScrollTextStep(bool /*down*/) { return false; }
    // Drawing, through the 2-D queue by default.
    virtual void DrawPatch(const HudImage& image, float x, float y, float w, float h, const std::array<float, 4>& borders,
                           const std::array<float, 4>& texels, uint32_t colour, bool additive);
    virtual void DrawImage(const HudImage& image, float x, float y, float w, float h, uint32_t colour);
    virtual void DrawRect(float x, float y, float w, float h, uint32_t colour);
    virtual float MeasureLabel(qvFont* font, float scale, const std::wstring& text);
    virtual void DrawLabel(qvFont* font, float scale, uint32_t colour, const std::wstring& text, float cx, float cy);
};

// The facts the game-control state reads for one player.
struct GameControlQuery {
    bool duelOver = false;
    int32_t step = -1; // 5 declare attackers, 6 declare blockers
    bool outOfGame = false;
    bool activeTeam = false;
    bool actionWindowOpen = false;
    bool presentedCard = false;
    bool canDeclare = true;    // the player can attack (blockers: block) at all
    int32_t declaredCount = 0; // attackers (blockers) the player declared
};

// The facts the panel's action ids read for one seat.
struct PanelQuery {
    bool handRowNormal = true;
    int32_t handRowState = 0;
    bool handHasSelected = false;
    int32_t handSelectedFocus = 0;
    bool tutorialAcceptsCard = true;
    bool browserRowNormal = true;
    bool queryCardOrAnswering = false;
    int32_t browserSelectedFocus = -1;
    int32_t focusArea = 0;
    int32_t tableViewCode = 0;
    bool lastPlayedBySeat = false;
    bool reticuleCard = false;
    bool reticuleIsLibrary = false;
    int32_t reticuleCardFocus = -1;
    bool queryCardSet = false;
    bool targetAlreadyChosen = false;
    bool tutorialPromptShown = false;
    int32_t tablePlacementKind = 0;
    bool planeBit = false;
};

// One ability of the zoomed card for the ability buttons.
struct HudAbility {
    int32_t kind = 0;
    bool hasText = false;
    bool available = false; // the availability check answered 13
    bool badgeExists = false, badgeShown = false;
};

// One ability of the zoomed card as the frame sees it: its kind, availability, badge and the
// anchored place of its text on screen.
struct HudAbilityFrame {
    int32_t kind = 0;
    bool hasText = true;    // a text key and no no-text flag
    bool available = false; // the availability check answered 13
    bool badgeExists = true, badgeShown = true;
    bool anchored = false;    // its text entry has a text object on the card model
    float x = 0.0f, y = 0.0f; // the projected centre of its text entry
    float textHeight = 0.0f;  // the entry's height in 1080-line pixels
};

// What one frame of the HUD manager reads: the mouse pointer, the HUD player's panel facts, the
// zoomed card's abilities and text. The caller fills it from the duel and the controller.
struct HudFrame {
    float screenWidth = 0.0f, screenHeight = 0.0f;
    // the mouse pointer
    bool pointerActive = false;
    int32_t hoveredKind = -1, hoveredId = -1;
    bool leftHeld = false;
    int32_t dragMode = 0; // 3: a selection drag
    float pressX = 0.0f, pressY = 0.0f, pointerX = 0.0f, pointerY = 0.0f;
    // the HUD player and its panel
    bool hudPlayer = false;
    bool panelBlocked = false; // a box or mana query open, the presentation not ready, the duel over
    bool zoomedCard = false;
    bool scriptPlacement = false; // table or zoom placement kind 3 or 4: the scripts' panel
    bool gamepad = false;         // input kind 1: no fixed buttons, no ability backgrounds or labels
    bool handOpen = false;        // the looked-at hand row open (or unzooming from half-zoomed)
    PanelQuery panel;
    bool moreInfoOffered = false; // face up, not hidden, with more-info pages
    bool rollDieOffered = false;  // a plane the player could roll for now
    bool hideInfoBox = false;     // a live box offers the hide-info button
    float slide = 1.0f;           // the rows' slide factor f
    // the zoomed card's abilities and text
    bool hasZoomRecord = false;
    bool abilitiesBlocked = false; // a pending query, or the combat rule forbids abilities
    std::array<HudAbilityFrame, 15> abilities = {};
    int32_t abilityCount = 0;
    int32_t selectedAbility = -1; // the zoom record's selection (its ordinal)
    float cardTextWidth = 0.0f;   // the card-text style's width (1080-line pixels)
    bool textKind0 = false;       // the card's display kind is 0
    float textHeight = 0.0f, visibleHeight = 0.0f, textScroll = 0.0f;
};

// A scroll-thumb drag: the pointer's travel turned into text scroll steps.
struct HudThumbDrag {
    bool dragging = false;
    float startY = 0.0f;
    float accumulated = 0.0f;
};

// The scroll bar's thumb for a text of height t shown in v: its length and its offset along the
// free track.
struct HudThumb {
    float length = 0.0f, offset = 0.0f;
};

class HudManager {
public:
    static constexpr int32_t MAX_ITEMS = 15;
    static constexpr int32_t ABILITY_SLOTS = 15;
    static constexpr int32_t ABILITY_IDS = 10; // ids 62..71 (add-ons 72..81)
    static constexpr int32_t ITEM_KIND = 9;
    static constexpr int32_t CONTROL_GAME_A = 38, CONTROL_GAME_KBD_UP = 50, CONTROL_GAME_KBD_DOWN = 51;
    static constexpr int32_t ID_TIMER = 38, ID_CONTINUE = 39, ID_ABILITY = 62, ID_ABILITY_ADDON = 72;
    enum ButtonState : int32_t { BUTTON_NORMAL = 0,
                                 BUTTON_HIDDEN = 1,
                                 BUTTON_HIGHLIGHTED = 2,
                                 BUTTON_PRESSED = 3 };

    static constexpr const char* CONFIG_PATH = "\\CONFIGS\\GFX_Config_HUDManager.xml";
    static constexpr int32_t LABEL_COUNT = 23;
    static const char* const LABEL_KEYS[LABEL_COUNT];
    static const char* const SCROLL_BAR_IMAGES[4];

    explicit HudManager(IHudManagerHooks& hooks);
    ~HudManager();
    HudManager(const HudManager&) = delete;
    HudManager& operator=(const HudManager&) = delete;
    static HudManager* Get() { return s_instance; }

    // The labels, then the selection-box, game-control and zoom-card families, each stopping at
    // its first missing required key (the next family is then not read), then the scroll-bar
    // images (a missing one leaves the bar undrawn and is reported). s: screen height / 1080;
    // k: the horizontal factor. True when all three families were read.
    bool LoadConfig(const QV::CConfigFile& file, float s, float k);
    bool IsLoaded() const { return m_loaded; }
    const HudSelectionBoxStyle& SelectionBoxStyle() const { return m_selectionBox; }
    const HudButtonStyle& GameControlStyle() const { return m_gameControl; }
    const HudButtonStyle& ZoomCardStyle() const { return m_zoomCard; }
    const HudScrollBar& ScrollBar() const { return m_scrollBar; }
    const std::wstring& Label(int32_t i) const { return m_labels[size_t(i)]; }
    // The hooks the HUD draws and registers its pickable rectangles through (the stand-in's too).
    IHudManagerHooks& Hooks() { return m_hooks; }
    // Which families were read: 1 the selection box, 2 the game controls, 3 the zoom card.
    int32_t FamiliesRead() const { return m_familiesRead; }

    // ---- state words and items ------------------------------------------------------------------
    int32_t* GetButtonState(int32_t actionId);
    void ClearItems();
    bool RegisterItem(int32_t* state, int32_t id, int32_t extra);
    int32_t ItemCount() const;
    const HudItem& Item(int32_t i) const { return m_items[size_t(i)]; }
    // The pointer's frame: active, the hovered hot spot's kind and id, the left button held.
    void UpdatePointerStates(bool active, int32_t hoveredKind, int32_t hoveredId, bool leftHeld);
    bool OnButtonControl();
    bool HasHighlightedItem() const;
    bool HasItems() const { return ItemCount() > 0; }

    // ---- the scripts' buttons -------------------------------------------------------------------
    // 0..7; suggest runs the team's declaration check (true: the declaration stands).
    int32_t GetGameControlState(const GameControlQuery& q, const std::function<bool()>& suggest);
    // canInterrupt: the player may start an interrupt now (or, without a player, the window is
    // open); clockStopped: a player stopped the clock.
    static int32_t GetTimerButtonState(bool canInterrupt, bool clockStopped);

    // ---- the zoom-card panel's ids -------------------------------------------------------------
    static int32_t GetPlayCardControl(const PanelQuery& q);
    static int32_t GetZoomOutControl(const PanelQuery& q);
    static int32_t GetMoreInfoControl(const PanelQuery& q);
    // 62 + n for the n-th activatable ability when it is available with its badge shown; n stops
    // at 9, so an add-on id (72..81) is never given. blocked: no abilities now (no player or zoom
    // record, a pending query, a half-zoomed hand, a script-drawn card, the combat rule).
    static int32_t ActivateAbilityButton(const HudAbility* abilities, int32_t count, int32_t n, bool blocked);
    // The label's font scale: the style's scaling, then 95 %, 93 %, 91 % ... of it until the
    // label fits the button less 30·s (bounded: it never goes below 1 % of the scaling).
    static float FitLabelScale(const std::function<float(float)>& measure, float scaling, float buttonWidth, float s);

    // ---- the scroll bar and the selection box -----------------------------------------------------
    static constexpr float THUMB_FACTOR = 1228.0f;
    static constexpr float THUMB_STEP = 6.14f;
    // scroll: the text's current scroll offset; textHeight and visible in the card's units.
    static HudThumb ThumbFor(float freeLength, float textHeight, float visible, float scroll);
    // One frame of a thumb drag: onThumb while hot spot 41 is hovered with the left button held.
    // step(down) scrolls one text step and says whether it moved.
    static void UpdateThumbDrag(HudThumbDrag& drag, bool onThumb, float pointerY, float freeLength, float thumbLength,
                                float textHeight, float visible, const std::function<bool(bool)>& step);
    // The drag rectangle from the press point to the pointer, with a positive size; false when empty.
    static bool SelectionRect(float pressX, float pressY, float x, float y, float& left, float& top, float& w,
                              float& h);
    HudThumbDrag& ThumbDrag() { return m_thumbDrag; }

    // ---- the frame ------------------------------------------------------------------------------
    // The pointer's button states; on the render pass (drawPass false) also the items cleared
    // and rebuilt, the ability anchors laid out, the zoom-card panel and the selection box
    // drawn. Nothing while the configuration did not load.
    void Update(bool drawPass, const HudFrame& frame);
    // Whether the zoom-card panel's buttons are drawn and picked here; off where the duel
    // screen's HUD script draws them (the layout, the items the pad walks and the scroll bar stay
    // here). On until set.
    void SetPanelDrawn(bool drawn) { m_drawsPanel = drawn; }
    bool PanelDrawn() const { return m_drawsPanel; }
    // The panel's buttons as the frame offers them, for a script that draws them: the label of
    // the play button (kind PANEL_PLAY), the zoom-out or close button (PANEL_ZOOM_OUT), the
    // more-info button (PANEL_MORE_INFO) or ability button n (PANEL_ABILITY); empty when the
    // panel offers no such button now (no zoomed card, a box over it, the pad's turn, a card the
    // scripts place). left: the column stands left of the card (the looked-at hand row is
    // open, or its half-zoomed card is closed by the button).
    enum PanelButton : int32_t { PANEL_PLAY = 0,
                                 PANEL_ZOOM_OUT = 1,
                                 PANEL_MORE_INFO = 2,
                                 PANEL_ABILITY = 3 };
    std::wstring PanelLabel(const HudFrame& f, int32_t button, int32_t n, bool& left) const;
    // Whether the walk of the items (the keys' or the pad's) has its highlight on that panel
    // button (or presses it) this frame: its state word highlighted or pressed while the button is
    // one of the registered items. A script that draws the buttons lights it.
    bool PanelButtonHighlighted(int32_t button, int32_t n) const;
    float DefaultArrowX() const { return m_arrowX; }
    float DefaultArrowY() const { return m_arrowY; }
    // The layout of ability slot n this frame (x, y, width, height).
    std::array<float, 4> AbilityRect(int32_t n) const { return m_abilityRects[size_t(n)]; }
    // The scroll bar's rectangles this frame (track, up, down, thumb), zero when not drawn.
    const std::array<std::array<float, 4>, 4>& ScrollBarRects() const { return m_scrollRects; }
    int32_t PanelButtonsDrawn() const { return m_panelDrawn; }

    int32_t CachedAttackerCount() const { return m_cachedAttackers; }
    int32_t CachedBlockerCount() const { return m_cachedBlockers; }

private:
    int32_t Group(int32_t id) const;
    void MoveHighlight(bool down);

    void LayOutAbilities(const HudFrame& f);
    void DrawPanel(const HudFrame& f);
    void DrawPanelButton(const HudFrame& f, const std::wstring& label, int32_t id, int32_t* state, float x, float y,
                         bool flagged, int32_t extra = -1);
    void DrawAbilityButtons(const HudFrame& f, float& y);
    void DrawScrollBar(const HudFrame& f);
    void DrawSelectionBox(const HudFrame& f);

    bool LoadSelectionBox(const QV::CConfigFile& file, float s);
    bool LoadGameControl(const QV::CConfigFile& file, float s);
    bool LoadZoomCard(const QV::CConfigFile& file, float s);
    void LoadScrollBar(float s);

    static HudManager* s_instance;
    IHudManagerHooks& m_hooks;
    bool m_loaded = false;
    float m_aspect = 1.0f;
    int32_t m_familiesRead = 0;
    std::vector<std::wstring> m_labels;
    HudSelectionBoxStyle m_selectionBox;
    HudButtonStyle m_gameControl, m_zoomCard;
    HudScrollBar m_scrollBar;
    HudThumbDrag m_thumbDrag;
    std::array<HudItem, MAX_ITEMS> m_items = {};
    int32_t m_timerState = 0, m_continueState = 0;
    int32_t m_primaryState = 0, m_zoomOutState = 0, m_moreInfoState = 0, m_rollDieState = 0;
    std::array<int32_t, ABILITY_SLOTS> m_abilityStates = {};
    int32_t m_cachedAttackers = -1, m_cachedBlockers = -1;
    bool m_cachedCheck = true;
    float m_s = 1.0f;
    float m_arrowX = -1.0f, m_arrowY = -1.0f;
    std::array<std::array<float, 4>, ABILITY_SLOTS> m_abilityRects = {};
    std::array<std::array<float, 4>, 4> m_scrollRects = {};
    int32_t m_panelDrawn = 0;
    bool m_drawsPanel = true;
};

} // namespace GFX
