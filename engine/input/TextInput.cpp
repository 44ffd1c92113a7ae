/*
 * Tracks an input method's composition through SDL's text events and keeps it in one shared
 * record, s_ime, which the getters read. qv_IME_Initialise must find SDL's video subsystem
 * running; otherwise the filter lets every event through and qv_IME_Enable returns false. After
 * that qv_IME_FilterEvent drives the state: non-empty editing text opens or updates a composition,
 * its finished text goes to the callback, and empty editing text starts the countdown that closes
 * it.
 */
#include "engine/input/TextInput.h"

#include "engine/system/Language.h"
#include "engine/system/Utf.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// composing stays true through the swallow countdown, until that runs out or the layer shuts down.
// compositionActive outlasts it: it holds until qv_IME_ClearCompositionActive or a shutdown. A
// swallow of 0 means that no countdown is running.
struct ImeState {
    bool initialised = false;
    bool unavailable = false;
    bool enabled = false;
    bool composing = false;
    bool compositionActive = false;
    int swallow = 0;
    std::wstring composition;
    int cursor = 0, cursorCopy = 0;
    wchar_t indicator = L'A';
    bool vertical = false;
    qvIMETextCallback callback = nullptr;
};
ImeState s_ime;

// The first matching branch wins, so region 4 gives the Japanese indicator whatever the locale
// kind is. A current kind of 0 falls back to the system's.
void UpdateInputLocale()
{
    std::string name = qv_SystemLocaleName();
    int region = qv_GetLanguageRegion();
    int kind = qv_CurrentLocaleKind() ? qv_CurrentLocaleKind() : qv_SystemLocaleKind();
    s_ime.indicator = L'A';
    s_ime.vertical = false;
    if (region == 4 || kind == QV_LOCALE_JAPANESE) {
        s_ime.indicator = wchar_t(0x3042);
        s_ime.vertical = true;
    } else if (kind == QV_LOCALE_KOREAN) {
        s_ime.indicator = wchar_t(0xAC00);
    } else if (kind == QV_LOCALE_CHINESE || region == 7) {
        bool traditional = name.find("TW") != std::string::npos || name.find("HK") != std::string::npos || name.find("Hant") != std::string::npos;
        bool simplified = name.find("CN") != std::string::npos || name.find("SG") != std::string::npos || name.find("Hans") != std::string::npos;
        if (traditional) s_ime.indicator = wchar_t(0x7E41);
        else if (simplified) s_ime.indicator = wchar_t(0x7B80);
        // Only a simplified marker turns vertical candidates off here: a Chinese locale whose name
        // has no marker keeps the indicator "A" but is still vertical.
        s_ime.vertical = !simplified;
    }
}

void ClearComposition()
{
    s_ime.composition.clear();
    s_ime.cursor = s_ime.cursorCopy = 0;
}

void SetComposition(const char* utf8)
{
    s_ime.composition = qv_Utf8ToWStr(utf8);
    if (s_ime.composition.size() > size_t(QV_IME_COMPOSITION_MAX)) s_ime.composition.resize(QV_IME_COMPOSITION_MAX);
}

// Releases and the window's own events are never swallowed: a lost key-up would leave a key
// held, a lost close request would keep the game running.
bool MaySwallow(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP:
    case SDL_FINGERUP:
    case SDL_WINDOWEVENT:
    case SDL_QUIT: return false;
    default: return true;
    }
}

} // namespace

void qv_IME_Initialise()
{
    s_ime.initialised = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    s_ime.unavailable = !s_ime.initialised;
    UpdateInputLocale();
    s_ime.enabled = !s_ime.unavailable;
    if (s_ime.enabled) SDL_StartTextInput();
}

bool qv_IME_Enable(bool on)
{
    if (!s_ime.initialised) return false;
    if (s_ime.unavailable) on = false;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
    s_ime.enabled = on;
    return true;
}

void qv_IME_Shutdown()
{
    if (s_ime.initialised && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    // The reset puts the other fields back to their defaults; the callback is carried over, so a
    // later qv_IME_Initialise needs no new registration.
    qvIMETextCallback callback = s_ime.callback;
    s_ime = ImeState{};
    s_ime.callback = callback;
}

bool qv_IME_FilterEvent(const SDL_Event& e)
{
    if (!s_ime.initialised || s_ime.unavailable) return false;
    bool handled = false;
    if (e.type == SDL_TEXTEDITING) {
        if (e.edit.text[0] != '\0') {
            // Editing text during the countdown opens a new composition and cancels the countdown,
            // which would otherwise swallow the new one's events.
            bool starting = !s_ime.composing || s_ime.swallow > 0;
            if (starting) {
                ClearComposition();
                s_ime.composing = true;
                s_ime.swallow = 0;
            }
            s_ime.compositionActive = true;
            SetComposition(e.edit.text);
            s_ime.cursor = s_ime.cursorCopy = e.edit.start;
            if (starting) return true; // the start of a composition is not counted below
            handled = true;
        } else if (s_ime.composing && s_ime.swallow == 0) {
            ClearComposition();
            s_ime.compositionActive = true;
            // The countdown below already runs for this event, so 6 drops to 5 at once. The next
            // four events take it to 1 and may be swallowed; the fifth takes it to 0 and ends the
            // composing state without being swallowed.
            s_ime.swallow = QV_IME_SWALLOW_COUNT;
            handled = true;
        }
    } else if (e.type == SDL_TEXTINPUT && s_ime.composing) {
        // A composition's result goes to the game's text field, not to the key queue.
        SetComposition(e.text.text);
        // The pointer refers to s_ime.composition, which is cleared right after the call, so the
        // callback must copy any text it wants to keep.
        if (s_ime.callback) s_ime.callback(s_ime.composition.c_str(), int(s_ime.composition.size()));
        ClearComposition();
        s_ime.compositionActive = true;
        handled = true;
    }
    if (s_ime.composing && s_ime.swallow > 0) {
        if (--s_ime.swallow > 0) {
            if (MaySwallow(e)) handled = true;
        } else {
            s_ime.swallow = 0;
            s_ime.composing = false;
        }
    }
    return handled;
}

void qv_IME_SetTextCallback(qvIMETextCallback callback) { s_ime.callback = callback; }
const wchar_t* qv_IME_GetCompositionString() { return s_ime.composition.c_str(); }
int qv_IME_GetCompositionLength() { return int(s_ime.composition.size()); }
int qv_IME_GetCursorPosition() { return s_ime.cursor; }
bool qv_IME_IsComposing() { return s_ime.composing; }
bool qv_IME_IsCompositionActive() { return s_ime.compositionActive; }
void qv_IME_ClearCompositionActive() { s_ime.compositionActive = false; }
bool qv_IME_IsEnabled() { return s_ime.enabled; }
bool qv_IME_IsEnabledUiLess() { return s_ime.enabled && s_ime.initialised; }
int qv_IME_GetState() { return s_ime.enabled ? 1 : 0; }
int qv_IME_GetCandidateCount() { return 0; }
int qv_IME_GetCandidatePageCount() { return 0; }
int qv_IME_GetCandidateSelection() { return -1; }
const wchar_t* qv_IME_GetCandidate(int) { return L""; }
wchar_t qv_IME_GetLanguageIndicator() { return s_ime.indicator; }
bool qv_IME_VerticalCandidates() { return s_ime.vertical; }

void qv_IME_ResendComposition()
{
    if (s_ime.callback) s_ime.callback(s_ime.composition.c_str(), int(s_ime.composition.size()));
}
