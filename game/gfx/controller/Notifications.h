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

#include <cstdint>
#include <string>
#include <vector>

struct qvFont;
struct qvImage;

namespace GFX {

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

} // namespace GFX
