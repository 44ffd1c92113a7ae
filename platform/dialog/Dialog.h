// Message boxes over SDL2, for reports made when the program cannot go on. The box is modal and
// has no parent window, so it can be shown before a window exists or after it is gone; the call
// returns once the user has closed it. A box needs a display (DISPLAY or WAYLAND_DISPLAY): without
// one nothing is shown and the call says so, so the caller can fall back to standard error.
// Nothing here uses the rest of the program; the program hands qv_Dialog_ShowError to the fatal
// report at start-up.
#pragma once

// True when a box can be tried: a display is named in the environment.
bool qv_Dialog_DisplayAvailable();

// Shows an error box with one button; true when it was shown and closed. Null texts are empty.
bool qv_Dialog_ShowError(const char* title, const char* text);
