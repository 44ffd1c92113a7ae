// The blocking operations' waiting screen.
#include "game/network/NetWaitingScreen.h"

#include "engine/data/TextTable.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cmath>

namespace NET {

namespace {

NetWaitingScreenContext g_screen;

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
        l.backgroundScale = height / backgroundHeight;
    }
    l.panelW = NET_WAIT_PANEL_WIDTH * k;
    l.panelH = NET_WAIT_PANEL_HEIGHT * k;
    l.panelX = width / 2 - 0.52f * l.panelW;
    l.panelY = usableHeight - NET_WAIT_TEXT_RISE * k;
    l.corner = NET_WAIT_CORNER * k;
    l.panelColour = Argb(1.0f - fade, 0xFFFFFF);
    l.textX = width / 2;
    l.textY = l.panelY;
    l.textScale = NetWaitingScreenTextScale(language, height);
    l.textColour = Argb(pulse * (1.0f - fade), NET_WAIT_TEXT_RGB);
    return l;
}

bool NetWaitingScreenFrame(const char* textKey)
{
    NetWaitingScreenContext& s = g_screen;
    if (s.quitAsked && s.quitAsked()) {
        if (s.shutMetricsDown) s.shutMetricsDown();
        return false;
    }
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
            const std::wstring key(textKey, textKey + std::char_traits<char>::length(textKey));
            text = qv_TextTable_Get(key);
            if (text.empty()) text = key;
        }
        s.sink->Text(text, NetWaitingScreenFont(s.language), l.textX, l.textY, l.textScale, l.textColour);
    }
    s.sink->Present();
    return true;
}

} // namespace NET
