// TutorialVoice: the lessons' voice channel over the sound system. A voice-over file loads as a
// stream (found under "#AUDIO" as the sound system finds any sound), plays on one channel at a
// time, and stops when the driver cuts it; the handles are the TutorialManager's TutorialSound.
//
// What a caller must know:
// - Without a sound system (none started, or a device that did not open) every load answers
//   null and nothing plays: a lesson runs silent, never fails for want of sound.
// - Play stops the voice that plays before it starts the next one; the channel is dropped by the
//   sound system's end callback, so a voice that ended on its own is never stopped twice.
// - Release of a sound that plays stops it first. Main thread only, as the sound system.
#pragma once

#include "game/tutorial/TutorialManager.h"

#include <string>

class qvSoundSystem;
class qvSoundChannel;

namespace tutorial {

class TutorialVoice {
public:
    // system: null reads the program's sound system at each load.
    explicit TutorialVoice(qvSoundSystem* system = nullptr) : m_system(system) {}
    ~TutorialVoice();
    TutorialVoice(const TutorialVoice&) = delete;
    TutorialVoice& operator=(const TutorialVoice&) = delete;

    TutorialSound Load(const std::string& path);
    void Release(TutorialSound sound);
    // False when the sound is null or no channel was free.
    bool Play(TutorialSound sound);
    void Stop();
    // The sound on the voice channel, or null once it ended or was stopped.
    TutorialSound Playing() const;

private:
    qvSoundSystem* System() const;

    qvSoundSystem* m_system;
    qvSoundChannel* m_channel = nullptr;
};

} // namespace tutorial
