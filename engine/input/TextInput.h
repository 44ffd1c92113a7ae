// The text input method: players of Chinese, Japanese and Korean type through the system's input
// method, whose composition SDL reports as text-editing events. The game draws the composition in
// its own text fields, so this layer keeps the composition string and its cursor as plain state
// and hands finished text to the game's callback; plain typing outside a composition goes to the
// keyboard's character queue instead. After a composition ends, the next four events are
// swallowed (the input method's own key traffic), except releases and window events, which would
// otherwise be lost. SDL shows no candidate list of its own to read: the candidate count is 0.
// The window's event handler consults qv_IME_FilterEvent for every event. Main thread only.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

constexpr int QV_IME_COMPOSITION_MAX = 256; // wide characters
constexpr int QV_IME_SWALLOW_COUNT = 6;

// The result of a composition, at most 256 wide characters.
using qvIMETextCallback = void (*)(const wchar_t* text, int length);

void qv_IME_Initialise();
// Switches text input on or off; false when the layer is not initialised.
bool qv_IME_Enable(bool on);
void qv_IME_Shutdown();
// True when the event was handled here and needs nothing more.
bool qv_IME_FilterEvent(const SDL_Event& event);

void qv_IME_SetTextCallback(qvIMETextCallback callback);
const wchar_t* qv_IME_GetCompositionString();
int qv_IME_GetCompositionLength();
int qv_IME_GetCursorPosition();
bool qv_IME_IsComposing();
bool qv_IME_IsCompositionActive();
void qv_IME_ClearCompositionActive();
bool qv_IME_IsEnabled();
bool qv_IME_IsEnabledUiLess(); // enabled, with the composition drawn by the game
int qv_IME_GetState();         // 0 off, 1 on
int qv_IME_GetCandidateCount();
int qv_IME_GetCandidatePageCount();
int qv_IME_GetCandidateSelection(); // -1: none
const wchar_t* qv_IME_GetCandidate(int index);
// One wide character: "A", U+7E41 traditional Chinese, U+7B80 simplified, U+3042 Japanese,
// U+AC00 Korean; from the user's locale.
wchar_t qv_IME_GetLanguageIndicator();
bool qv_IME_VerticalCandidates();
void qv_IME_ResendComposition();
