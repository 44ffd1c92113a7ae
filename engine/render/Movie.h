// The full-screen movie the frame draws over everything (logos, intros): the renderer holds at
// most one, through a shared pointer, and each frame updates the movie players, covers the screen
// in black and draws the movie's picture across the screen width. The movie objects themselves
// (decoders and their players) belong to the scene assets, which implement qvMovie and install
// the per-frame update of the players with qv_Movie_SetLayerUpdate. Main thread only.
#pragma once

#include <memory>

struct qvImage;

class qvMovie {
public:
    virtual ~qvMovie() = default;
    virtual void Stop() = 0;            // back to its start, stopped
    virtual int Status() = 0;           // 1 once it has ended
    virtual const qvImage* Image() = 0; // the picture it decodes into, or none
    virtual int Frame() const = 0;      // the number of the frame shown now (timed subtitles)
};

// The movie drawn over the frame (none to have none).
void qv_Movie_SetCurrent(std::shared_ptr<qvMovie> movie);
const std::shared_ptr<qvMovie>& qv_Movie_Current();
// 0 without a movie; 2 while it has not ended; 3 when it had ended, after it was stopped and
// released (so a second poll answers 0).
int qv_Movie_Poll();
// Stops the movie and lets it go (it is destroyed with its last reference).
void qv_Movie_Stop();
// The frame's movie step: the players are updated; with a movie, an opaque black rectangle over
// the whole screen and then its picture, untinted, across the screen width at the display's movie
// position and height; then the display's movie frame callback, when one is set.
void qv_Movie_FrameStep();
// The scene assets' per-frame update of the movie players (none until they install it).
void qv_Movie_SetLayerUpdate(void (*update)());
