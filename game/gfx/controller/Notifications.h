// GFX::Notifications: the two on-screen notes the controller draws every frame. The perspective
// note says the camera shows another player's side (its text names the local player, pulsing
// once a second between half and full, fading as the presentation's delay rises); the reveal
// note says a card has just been revealed (2.0 s per revealed entry, fading out after 1.5 s,
// fading in with the presentation's delay). Both sit on the title-background plate 180 scaled
// pixels below the centre of the screen.
//
// What a caller must know:
// - Update takes the frame's facts and returns what to draw; Draw hands it to a canvas (the
//   program's draws with the HUD's 2-D drawing, tests record it). The reveal's clock is the
//   system's, the pulse's the game's.
// - A player name is put into the text by replacement: a name holding "%s" shows as it stands.
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct qvFont;
struct qvImage;

namespace VOR {
class CDuel;
class CPlayer;
class CQueryBase;
} // namespace VOR

namespace GFX {

class HintManager;

struct NotificationFacts {
    float systemSeconds = 0.0f; // the reveal's clock
    float gameSeconds = 0.0f;   // the pulse's clock
    float presentation = 0.0f;  // 0..1: the longest presentation delay now
    bool paused = false;
    bool endGameViewed = false;
    // The camera shows the local human's own side; the local human's team has left the game.
    bool localIsViewpoint = true;
    bool localTeamLeft = false;
    std::wstring localName;
    // The last-played display's entry when it is marked as revealed (null: none).
    const void* revealedEntry = nullptr;
    float screenWidth = 1280.0f, screenHeight = 720.0f;
};

// One note to draw: its text, alpha (0..255), the text's anchor and the plate behind it.
struct NotificationDraw {
    enum Kind : int32_t { PERSPECTIVE = 0,
                          REVEAL = 1 };
    Kind kind = PERSPECTIVE;
    std::wstring text;
    int32_t alpha = 255;
    float textX = 0.0f, textY = 0.0f;
    float plateLeft = 0.0f, plateTop = 0.0f, plateWidth = 0.0f, plateHeight = 0.0f;
    float corner = 0.0f; // the plate's corner sizes on screen
    float scale = 1.0f;  // screen height / 1080: the font's scale factors
    static constexpr float TEXTURE_BORDER = 20.0f;
    static constexpr int32_t TEXT_STYLE = 36;
};

class INotificationCanvas {
public:
    virtual ~INotificationCanvas() = default;
    virtual void Draw(const NotificationDraw& note) = 0;
};

// The notes drawn with the engine's 2-D drawing: the plate as a nine-patch of the background
// image, the text centred on its anchor in the note's font (each kind's, else the default
// font), white at the note's alpha. The font is shared: its scale, colours and blend are given
// back after each note. Images and fonts are borrowed; a missing image draws no plate, a missing
// font no text.
class NotificationPainter : public INotificationCanvas {
public:
    NotificationPainter(qvImage* plate, qvFont* perspectiveFont, qvFont* revealFont)
        : m_plate(plate), m_fonts{perspectiveFont, revealFont}
    {
    }
    void Draw(const NotificationDraw& note) override;

private:
    qvImage* m_plate = nullptr;
    qvFont* m_fonts[2] = {};
};

class Notifications {
public:
    static constexpr float PULSE_FREQUENCY = 1.0f;
    static constexpr float PULSE_LOW = 0.5f;
    static constexpr float PULSE_HIGH = 1.0f;
    static constexpr float REVEAL_SECONDS = 2.0f;
    static constexpr float REVEAL_FADE_AFTER = 1.5f;
    static constexpr float BELOW_CENTRE = 180.0f;
    static constexpr float PLATE_WIDTH = 1280.0f;
    static constexpr float PLATE_HEIGHT = 64.0f;
    static constexpr float PLATE_CORNER = 20.0f;
    static constexpr const wchar_t* PERSPECTIVE_KEY = L"PLAYER_PERSPECTIVE_NOTIFICATION";
    static constexpr const wchar_t* REVEAL_KEY = L"UI_GENERIC_REVEALED";
    static constexpr const char* PERSPECTIVE_FONT = "PLAYER_PERSPECTIVE_NOTIFICATION";
    static constexpr const char* REVEAL_FONT = "REVEAL_NOTIFICATION";

    // The texts (already localised): the perspective note's "%s" takes the player's name.
    Notifications(std::wstring perspectiveFormat, std::wstring revealText)
        : m_perspectiveFormat(std::move(perspectiveFormat)), m_revealText(std::move(revealText))
    {
    }

    // A sine between 0.5 and 1.0 once a second over the game clock.
    static float Pulse(float gameSeconds);
    // The perspective note's text with every "%s" replaced by the name.
    static std::wstring PerspectiveText(const std::wstring& format, const std::wstring& name);
    // The note's plate and anchor on a screen of that size (the text and alpha left to fill).
    static NotificationDraw Place(float screenWidth, float screenHeight);

    // The frame's notes, the perspective note first. The reveal note's state moves on here.
    std::vector<NotificationDraw> Update(const NotificationFacts& facts);
    void Draw(const NotificationFacts& facts, INotificationCanvas& canvas);

    // The reveal note's entry and its start on the system clock (-1: not running).
    const void* RevealEntry() const { return m_revealEntry; }
    float RevealStart() const { return m_revealStart; }

private:
    bool Reveal(const NotificationFacts& facts, float& fade);

    std::wstring m_perspectiveFormat;
    std::wstring m_revealText;
    const void* m_revealEntry = nullptr;
    float m_revealStart = -1.0f;
};

// ---- the action-info box ---------------------------------------------------------------------------
// The hint manager's one action-info box tells the local viewer what another player, or the
// network, is busy with. The choice is made every frame from the facts; the program's pass
// builds the facts from the duel and what it knows around the rules, and shows the box chosen.

// A player's five pending-query slots in the order their queries are read for the box: pump,
// target, choose-item, colour, message box.
enum ActionInfoSlot : int32_t { SLOT_PUMP = 0,
                                SLOT_TARGET,
                                SLOT_CHOOSE_ITEM,
                                SLOT_COLOUR,
                                SLOT_MESSAGE_BOX,
                                SLOT_COUNT };

struct ActionInfoFacts {
    // The first player of the duel (teams in order) with a pending query, and whether that one
    // answers here: of the local human's team and neither remote nor a computer.
    bool asking = false;
    bool askingHere = false;
    // The asking player's slots that hold a query.
    std::array<bool, SLOT_COUNT> askingSlots = {};
    // Who is busy elsewhere: a player of another team, or a remote one, assigning combat damage,
    // deciding its mulligan, or not done with a clash.
    bool assigningElsewhere = false;
    bool mulliganElsewhere = false;
    bool clashElsewhere = false;
    int32_t networkState = 0; // the network game's state (0 none)
    bool revealing = false;   // the in-game menu has a player flagged as revealing
};

struct ActionInfoChoice {
    enum Box : int32_t { UNCHANGED = 0, // the asking player's slots hold nothing
                         CLOSE,
                         ASSIGNMENT,
                         MULLIGAN,
                         SFX,
                         HOST_MIGRATION,
                         SYNCING,
                         REVEAL,
                         DISCARD, // discard: the choose-item form
                         QUERY };
    Box box = CLOSE;
    int32_t slot = -1;    // DISCARD and QUERY: the asking player's slot whose query is shown
    bool discard = false; // DISCARD: the discard flag
    bool operator==(const ActionInfoChoice&) const = default;
};

inline constexpr int32_t NET_STATE_HOST_MIGRATION = 7;
inline constexpr int32_t NET_STATE_SYNCING = 9;

ActionInfoChoice ChooseActionInfo(const ActionInfoFacts& facts);

// What the program knows around the rules for the box: who is busy (null: nobody), the network
// game's state and the in-game menu's reveal flag.
struct ActionInfoBusy {
    const VOR::CPlayer* assigning = nullptr; // the attacker's controller while damage is assigned
    const VOR::CPlayer* mulligan = nullptr;  // the first player whose mulligan is undecided
    const VOR::CPlayer* clash = nullptr;     // the player the network reports not done
    int32_t networkState = 0;
    bool revealing = false;
    const VOR::CPlayer* revealer = nullptr; // the player revealing, when it is known
};

// The facts for the local human from the duel: the asking player (out, null: none) is the
// first player, over the teams in order, with a query open (neither answered nor submitted) in
// one of its five slots.
ActionInfoFacts ActionInfoFactsOf(const VOR::CDuel& duel, const VOR::CPlayer& local, const ActionInfoBusy& busy,
                                  const VOR::CPlayer*& asking);
// The asking player's query in the slot (null: none).
const VOR::CQueryBase* ActionInfoQuery(const VOR::CPlayer& asking, int32_t slot);

// Shows the chosen box through the hint manager, or closes it (UNCHANGED does nothing).
void ShowActionInfo(HintManager& hints, const ActionInfoChoice& choice, const VOR::CPlayer* asking,
                    const ActionInfoBusy& busy);

} // namespace GFX
