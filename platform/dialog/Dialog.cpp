// SDL's own message box: it starts the video subsystem it needs for the box alone, so it works
// whether or not the program has set SDL up.
#include "platform/dialog/Dialog.h"

#include <SDL.h>

#include <cstdlib>

bool qv_Dialog_DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

bool qv_Dialog_ShowError(const char* title, const char* text)
{
    if (!qv_Dialog_DisplayAvailable()) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "", nullptr) == 0;
}
