/*
 * Holds the current movie and the players' update hook in one shared state that setting, polling,
 * stopping and the frame step all go through. The hook runs before the frame step reads the slot,
 * so a movie it sets or stops counts in the same frame.
 */
#include "engine/render/Movie.h"

#include "engine/render/Display.h"
#include "engine/render/RenderLock.h"

namespace {

struct MovieState {
    std::shared_ptr<qvMovie> current;
    void (*layerUpdate)() = nullptr;
};

MovieState& M()
{
    static MovieState state;
    return state;
}

} // namespace

void qv_Movie_SetCurrent(std::shared_ptr<qvMovie> movie)
{
    M().current = std::move(movie);
}

const std::shared_ptr<qvMovie>& qv_Movie_Current()
{
    return M().current;
}

int qv_Movie_Poll()
{
    if (!M().current) return 0;
    if (M().current->Status() != 1) return 2;
    qv_Movie_Stop();
    return 3;
}

void qv_Movie_Stop()
{
    // Taken out of the slot first: the movie's destructor may reach the renderer again.
    std::shared_ptr<qvMovie> movie = std::move(M().current);
    M().current.reset();
    if (movie) movie->Stop();
}

void qv_Movie_FrameStep()
{
    if (M().layerUpdate) M().layerUpdate();
    qvDisplay& d = qv_Display();
    // A copy of the shared pointer, not a reference to the slot: the movie outlives its own
    // drawing even if the slot is emptied meanwhile.
    if (const std::shared_ptr<qvMovie> movie = M().current) {
        QV::GfxLockGuard lock;
        const float w = float(qv_Display_Width()), h = float(qv_Display_Height());
        qv_Draw_ScreenRect(nullptr, 0.0f, 0.0f, w, h, 0xFF000000);
        if (const qvImage* image = movie->Image()) qv_Draw_ScreenRect(image, 0.0f, d.movieY, w, d.movieHeight, 0xFFFFFFFF);
    }
    if (d.movieFrameCallback) d.movieFrameCallback();
}

void qv_Movie_SetLayerUpdate(void (*update)())
{
    M().layerUpdate = update;
}
