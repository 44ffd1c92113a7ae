// The blocking operations' waiting screen.
#include "game/network/NetWaitingScreen.h"

#include "engine/data/TextTable.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/TextDraw.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace NET {

namespace {

// The one context that callers fill in and NetWaitingScreenFrame reads; its callbacks may be left
// unset.
NetWaitingScreenContext g_screen;

// Rounds the clamped opacity into the top byte and masks the colour to 24 bits, so stray high bits
// in rgb cannot alter the alpha.
uint32_t Argb(float alpha01, uint32_t rgb)
{
    const float a = std::clamp(alpha01, 0.0f, 1.0f) * 255.0f;
    return uint32_t(std::lround(a)) << 24 | (rgb & 0xFFFFFF);
}

} // namespace

NetWaitingScreenContext& NetWaitingScreen() { return g_screen; }

const char* NetWaitingScreenFont(const std::string& language)
{
    if (language == "ja") return "Art_Assets\\fonts\\MaruGothic_22";
    if (language == "ko") return "Art_Assets\\fonts\\HYgo_Thic_22";
    if (language == "ru") return "Art_Assets\\fonts\\Minion_pro_cond_48pt";
    return "Art_Assets\\fonts\\Museo_8pt";
}

float NetWaitingScreenTextScale(const std::string& language, float screenHeight)
{
    const float k = screenHeight / NET_WAIT_REFERENCE_LINES;
    // Russian and Japanese use fonts of their own and get an extra factor; Korean has its own font
    // too but keeps the plain screen scale.
    if (language == "ru") return k * 1.25f;
    if (language == "ja") return k * 1.75f;
    return k;
}

NetWaitingScreenLayout NetWaitingScreenLayoutFor(float width, float height, float usableHeight, float fade, float pulse,
                                                 const std::string& language, float backgroundHeight)
{
    NetWaitingScreenLayout l;
    const float k = height / NET_WAIT_REFERENCE_LINES;
    fade = std::clamp(fade, 0.0f, 1.0f);
    if (backgroundHeight > 0) {
        l.background = true;
        l.backgroundX = width / 2;
        l.backgroundY = height / 2;
        // Fits the background to the screen height, with the width following in proportion: a
        // picture 720 high on 1080 lines is scaled by 1.5. A height of 0 means there is no
        // background.
        l.backgroundScale = height / backgroundHeight;
    }
    l.panelW = NET_WAIT_PANEL_WIDTH * k;
    l.panelH = NET_WAIT_PANEL_HEIGHT * k;
    // The panel sits slightly left of centre: one 100 wide starts 52 left of the middle, so its
    // own centre lies 2 to the left.
    l.panelX = width / 2 - 0.52f * l.panelW;
    // This is the panel's centre line, not its top: Panel subtracts half the height, and the text
    // is centred on the same line. It is measured up from the usable height, while all sizes
    // follow the full height.
    l.panelY = usableHeight - NET_WAIT_TEXT_RISE * k;
    l.corner = NET_WAIT_CORNER * k;
    l.panelColour = Argb(1.0f - fade, 0xFFFFFF);
    l.textX = width / 2;
    l.textY = l.panelY;
    l.textScale = NetWaitingScreenTextScale(language, height);
    l.textColour = Argb(pulse * (1.0f - fade), NET_WAIT_TEXT_RGB);
    return l;
}

// Returns false when the wait should end. The quit question is asked before drawing and again
// after the present; the metrics are shut down only once a quit is confirmed.
bool NetWaitingScreenFrame(const char* textKey)
{
    NetWaitingScreenContext& s = g_screen;
    auto quit = [&s] {
        if (!s.quitAsked || !s.quitAsked()) return false;
        if (s.shutMetricsDown) s.shutMetricsDown();
        return true;
    };
    if (quit()) return false;
    // Without a sink nothing is drawn, but the wait goes on and a quit is still noticed.
    if (!s.sink) return true;
    const float fade = s.fade ? s.fade() : 0.0f;
    const float pulse = s.pulse ? s.pulse() : qv_Time_Pulse(1.0f, 0.5f, 1.0f, 0.0f);
    const NetWaitingScreenLayout l =
        NetWaitingScreenLayoutFor(s.width, s.height, s.usableHeight, fade, pulse, s.language, s.backgroundHeight);
    if (l.background) s.sink->Background(l.backgroundX, l.backgroundY, l.backgroundScale);
    if (s.panelAndFont) {
        s.sink->Panel(l.panelX, l.panelY, l.panelW, l.panelH, l.corner, l.panelColour);
        std::wstring text;
        if (textKey) {
            // Widens the key one char at a time, which holds for plain ASCII keys. A key the table
            // has no text for is shown itself, and a null key gives an empty text.
            const std::wstring key(textKey, textKey + std::char_traits<char>::length(textKey));
            text = qv_TextTable_Get(key);
            if (text.empty()) text = key;
        }
        s.sink->Text(text, NetWaitingScreenFont(s.language), l.textX, l.textY, l.textScale, l.textColour);
    }
    s.sink->Present();
    // The present pumps the window's events: a close it brings ends the wait now.
    return !quit();
}

namespace {

// The panel image's frame: this many pixels on each side stay unstretched.
constexpr float kPanelFramePixels = 20.0f;

} // namespace

CNetWaitingScreenDraw::~CNetWaitingScreenDraw() { Release(); }

void CNetWaitingScreenDraw::Load(const std::string& language, float screenWidth, float screenHeight)
{
    // Gives back what an earlier Load took, so loading again, for another language say, loses no
    // references.
    Release();
    // Loaded at once, so that the first waiting frame already has them and knows their size.
    qv_ImageLoader_PushSync();
    m_background = qv_Image_Load("\\Art_Assets\\Frontend\\q77_blue_background");
    m_panel = qv_Image_Load("\\Art_Assets\\Frontend\\title_background");
    qv_ImageLoader_PopSync();
    m_font = qv_Font_Load(NetWaitingScreenFont(language));
    // Without the language's own font the message is set in a copy of the default font, which
    // takes this screen's blend mode and scale while the default keeps its own.
    if (!m_font) m_font = qv_Font_Clone(nullptr, -1);
    m_owned = true;
    if (m_font) {
        qv_Font_SetBlendMode(m_font, 0);
        // Half the average of the width and height ratios. It is the font's standing scale; Text
        // sets its own for each print and then returns to this one.
        qv_Font_SetScale(m_font, (screenWidth / 1440.0f + screenHeight / NET_WAIT_REFERENCE_LINES) * 0.5f * 0.5f);
    }
}

void CNetWaitingScreenDraw::Release()
{
    // Images and font from Load are released, those given through Use only dropped. A context that
    // Install filled still points here afterwards.
    if (m_owned) {
        if (m_background) qv_Image_Release(m_background);
        if (m_panel) qv_Image_Release(m_panel);
        if (m_font) qv_Font_Release(m_font);
    }
    m_background = m_panel = nullptr;
    m_font = nullptr;
    m_owned = false;
}

void CNetWaitingScreenDraw::Use(qvImage* background, qvImage* panel, qvFont* font)
{
    Release();
    m_background = background;
    m_panel = panel;
    m_font = font;
}

// Load or Use has to come first, because the background height and the panel-and-font switch are
// read from what is held now. The context keeps a plain pointer to this object, which therefore
// must outlive its use as the sink.
void CNetWaitingScreenDraw::Install(NetWaitingScreenContext& context, const std::string& language, float screenWidth,
                                    float screenHeight)
{
    context.sink = this;
    context.language = language;
    context.width = screenWidth;
    context.height = context.usableHeight = screenHeight;
    context.backgroundHeight = m_background && m_background->height > 0 ? float(m_background->height) : 0.0f;
    context.panelAndFont = m_panel && m_font;
}

void CNetWaitingScreenDraw::Background(float x, float y, float scale)
{
    if (!m_background) return;
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The position given is the picture's centre, so half the scaled size is taken off to reach
    // the top left corner.
    const float w = float(m_background->width) * scale, h = float(m_background->height) * scale;
    qv_Draw2D_Image(white, m_background, x - w / 2, y - h / 2, w, h, 0);
}

void CNetWaitingScreenDraw::Panel(float left, float centreY, float w, float h, float corner, uint32_t colour)
{
    if (!m_panel) return;
    qv_Draw2D_NinePatch(left, centreY - h / 2, w, h, m_panel, corner, corner, corner, corner, kPanelFramePixels,
                        kPanelFramePixels, kPanelFramePixels, kPanelFramePixels, colour);
}

// The font name is ignored: the font was already chosen by Load or Use.
void CNetWaitingScreenDraw::Text(const std::wstring& text, const char*, float x, float y, float scale, uint32_t colour)
{
    if (!m_font || text.empty()) return;
    // A font given by a test may be shared: its scale and colours are given back.
    const float sx = m_font->scaleX, sy = m_font->scaleY;
    uint32_t corners[4];
    std::copy(std::begin(m_font->corners), std::end(m_font->corners), corners);
    qv_Font_SetScale(m_font, scale);
    // Splits the packed colour again: 0x80 in the top byte becomes 128 / 255, about 0.5.
    qv_Font_SetColourAndAlpha(m_font, colour & 0xFFFFFFu, float(colour >> 24) / 255.0f);
    qv_Font_Print(m_font, QV_TEXT_CENTRE | QV_TEXT_MIDDLE, x, y, qv_WStrToUtf8(text));
    m_font->scaleX = sx;
    m_font->scaleY = sy;
    std::copy(std::begin(corners), std::end(corners), m_font->corners);
}

void CNetWaitingScreenDraw::Present()
{
    // Presenting is optional; without a function set here the queued drawing is simply left as it
    // is.
    if (present) present();
}

} // namespace NET
