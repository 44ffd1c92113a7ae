// The screen a blocking network operation (creating, joining, searching for a session) shows,
// one frame a pass of its loop: the blue background scaled to the screen's height, a framed
// panel 800 by 64 units for every 1080 lines, and the operation's text in 0xCCCCCC pulsing in
// alpha, in the font of the language. A quit asked for meanwhile shuts the metrics down first.
// The frame goes to a 2-D sink: the renderer's (CNetWaitingScreenDraw, the 2-D draw queue) when
// a display exists; none headless (tests use a recording one). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct qvImage;
struct qvFont;

namespace NET {

constexpr float NET_WAIT_PANEL_WIDTH = 800.0f;
constexpr float NET_WAIT_PANEL_HEIGHT = 64.0f;
constexpr float NET_WAIT_REFERENCE_LINES = 1080.0f;
constexpr float NET_WAIT_TEXT_RISE = 200.0f; // the panel's centre above the usable height's end
constexpr float NET_WAIT_CORNER = 20.0f;
constexpr uint32_t NET_WAIT_TEXT_RGB = 0xCCCCCC;

struct NetWaitingScreenLayout {
    bool background = false;
    float backgroundX = 0, backgroundY = 0, backgroundScale = 0;
    float panelX = 0, panelY = 0, panelW = 0, panelH = 0; // left edge, vertical centre, size
    float corner = 0;                                     // screen units (20 pixels in the image)
    uint32_t panelColour = 0;                             // ARGB
    float textX = 0, textY = 0, textScale = 0;
    uint32_t textColour = 0; // ARGB
};

// The font the waiting screen writes in for a language code ("ja", "ko", "ru"; any other the
// default), and the scale its base size takes for the screen's height (k; Russian 1.25 k,
// Japanese 1.75 k).
const char* NetWaitingScreenFont(const std::string& language);
float NetWaitingScreenTextScale(const std::string& language, float screenHeight);

// The frame's layout: the screen, its usable height, the application's fade (0-1), the pulse
// (0.5-1) and the background image's height (0: none loaded).
NetWaitingScreenLayout NetWaitingScreenLayoutFor(float width, float height, float usableHeight, float fade, float pulse,
                                                 const std::string& language, float backgroundHeight);

// Where a frame goes.
class INetWaitingScreenSink {
public:
    virtual ~INetWaitingScreenSink() = default;
    virtual void Background(float x, float y, float scale) = 0;
    virtual void Panel(float left, float centreY, float w, float h, float corner, uint32_t colour) = 0;
    virtual void Text(const std::wstring& text, const char* font, float x, float y, float scale, uint32_t colour) = 0;
    virtual void Present() = 0; // backdrop, engine frame, input and idle step
};

struct NetWaitingScreenContext {
    INetWaitingScreenSink* sink = nullptr; // none: nothing is drawn
    std::string language;
    float width = 1920, height = 1080, usableHeight = 1080;
    float backgroundHeight = 0;      // 0: no background loaded
    bool panelAndFont = false;       // both loaded
    std::function<float()> fade;     // the application's fade level; empty 0
    std::function<float()> pulse;    // empty: the engine's pulse of 1 s between 0.5 and 1
    std::function<bool()> quitAsked; // a quit request is pending
    std::function<void()> shutMetricsDown;
};
NetWaitingScreenContext& NetWaitingScreen();

// The renderer's sink: the background, the framed panel and the text go on the 2-D draw queue,
// and the present hook runs the frame that draws them (the backdrop, the engine's frame, input
// and the idle step: the shell's).
class CNetWaitingScreenDraw : public INetWaitingScreenSink {
public:
    ~CNetWaitingScreenDraw() override;
    // The blue background ("\Art_Assets\Frontend\q77_blue_background"), the panel
    // ("\Art_Assets\Frontend\title_background") and the language's font, in blend mode 0 and
    // at its base size times s = (width / 1440 + height / 1080) / 4. What cannot be loaded stays
    // out: the frame then goes without it.
    void Load(const std::string& language, float screenWidth, float screenHeight);
    void Release();
    // Tests and tools: the images and font to draw with (none taken over).
    void Use(qvImage* background, qvImage* panel, qvFont* font);
    // The context's sink, screen, language and loaded parts become this sink's.
    void Install(NetWaitingScreenContext& context, const std::string& language, float screenWidth, float screenHeight);

    void Background(float x, float y, float scale) override;
    void Panel(float left, float centreY, float w, float h, float corner, uint32_t colour) override;
    void Text(const std::wstring& text, const char* font, float x, float y, float scale, uint32_t colour) override;
    void Present() override;

    std::function<void()> present;

private:
    qvImage* m_background = nullptr;
    qvImage* m_panel = nullptr;
    qvFont* m_font = nullptr;
    bool m_owned = false;
};

// One frame with the text of the key (its table text; the key itself when the tables lack it).
// False when a quit was asked for, before the frame or by the events its present pumped: the
// metrics were shut down and the caller's loop ends.
bool NetWaitingScreenFrame(const char* textKey);

} // namespace NET
