/*
 * Plays one voice at a time and follows it through m_channel. Play hands the channel the address
 * of that member, and the end callback clears it when the sound ends, so Playing and Stop don't
 * meet a finished channel.
 */
#include "game/tutorial/TutorialVoice.h"

#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"

namespace tutorial {

TutorialVoice::~TutorialVoice() { Stop(); }

qvSoundSystem* TutorialVoice::System() const { return m_system ? m_system : qv_SoundSystem(); }

TutorialSound TutorialVoice::Load(const std::string& path)
{
    qvSoundSystem* system = System();
    if (!system || path.empty()) return nullptr;
    return system->LoadStream(path.c_str());
}

void TutorialVoice::Release(TutorialSound sound)
{
    if (!sound) return;
    if (Playing() == sound) Stop();
    if (qvSoundSystem* system = System()) system->ReleaseSound(static_cast<qvSound*>(sound));
}

bool TutorialVoice::Play(TutorialSound sound)
{
    // Runs before the null test, so playing null still cuts the current voice.
    Stop();
    if (!sound) return false;
    qvSoundChannel* channel = static_cast<qvSound*>(sound)->Play();
    if (!channel) return false;
    m_channel = channel;
    // The channel keeps this address, so the object must stay where it is while a voice plays.
    channel->SetOwnerHandle(&m_channel);
    channel->SetEndCallback(&qvSoundChannel::ClearOwnerHandleOnEnd);
    return true;
}

void TutorialVoice::Stop()
{
    // The end callback clears m_channel.
    if (qvSoundChannel* channel = m_channel) channel->Stop();
    m_channel = nullptr;
}

TutorialSound TutorialVoice::Playing() const { return m_channel ? m_channel->GetPlayingSound() : nullptr; }

} // namespace tutorial
