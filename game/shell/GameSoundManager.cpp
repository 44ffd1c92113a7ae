/*
 * Plays music, voice-over and one-shot effects through the engine's sound system, keeping at most
 * one music channel and one voice channel. Streams start paused, get their end callback and
 * volume, and are then resumed. The end callback is a plain static function, so it finds the
 * manager through a file-level pointer and clears the matching channel. Effects are cached by name
 * and read their volume when they start, while music and voice also take volume changes as they
 * play.
 */
#include "game/shell/GameSoundManager.h"

#include "engine/sound/SoundSystem.h"

#include <algorithm>

namespace {

GameSoundManager* g_manager = nullptr;

// NaN fails the first comparison and so becomes 0; 1.7 becomes 1 and -0.2 becomes 0.
float clampVolume(float volume) { return volume > 0.0f ? (volume < 1.0f ? volume : 1.0f) : 0.0f; }

} // namespace

// A system that is not initialised is stored as null, so one null test on m_system covers both
// cases everywhere else.
GameSoundManager::GameSoundManager(qvSoundSystem* system) : m_system(system && system->Initialised() ? system : nullptr)
{
    g_manager = this;
    m_musicVolume = clampVolume(qv_MusicVolume);
    m_effectsVolume = clampVolume(qv_EffectsVolume);
}

GameSoundManager::~GameSoundManager()
{
    ReleaseVoiceOver();
    releaseMusic();
    if (m_system)
        for (auto& [name, sound] : m_effects) m_system->ReleaseSound(sound);
    // A manager constructed later has taken over the pointer, and destroying an older one must not
    // clear it.
    if (g_manager == this) g_manager = nullptr;
}

GameSoundManager* GameSoundManager::Get() { return g_manager; }

void GameSoundManager::SetMusicVolume(float volume)
{
    m_musicVolume = clampVolume(volume);
    ApplyVolumes();
}

void GameSoundManager::SetEffectsVolume(float volume)
{
    m_effectsVolume = clampVolume(volume);
    ApplyVolumes();
}

void GameSoundManager::SetVoiceOverVolume(float volume)
{
    m_voiceOverVolume = clampVolume(volume);
    ApplyVolumes();
}

// Effects already playing keep the volume they started with, since their channels are not stored.
void GameSoundManager::ApplyVolumes()
{
    qv_MusicVolume = m_musicVolume;
    qv_EffectsVolume = m_effectsVolume;
    if (m_music) m_music->SetVolume(m_musicVolume);
    if (m_voice) m_voice->SetVolume(m_voiceOverVolume);
}

void GameSoundManager::channelEnded(qvSoundChannel* channel)
{
    GameSoundManager* manager = g_manager;
    if (!manager) return;
    // Only the channel is forgotten: m_musicName stays, so SwitchMusic can still advance from the
    // track that just ended.
    if (channel == manager->m_music) manager->m_music = nullptr;
    if (channel == manager->m_voice) {
        manager->m_voice = nullptr;
        manager->voiceOverPlaying = false;
    }
}

void GameSoundManager::releaseMusic()
{
    if (m_music) {
        qvSoundChannel* channel = m_music;
        // The member is cleared and the callback detached before Stop, so stopping cannot re-enter
        // channelEnded for this channel.
        m_music = nullptr;
        channel->SetEndCallback(nullptr);
        channel->Stop();
    }
    if (m_musicSound && m_system) m_system->ReleaseSound(m_musicSound);
    m_musicSound = nullptr;
}

bool GameSoundManager::PlayMusic(const std::string& name, bool loop)
{
    musicRequested = true;
    // The request is recorded first; while music is disabled, the current track and its name are
    // left untouched.
    if (musicDisabled) return false;
    releaseMusic();
    m_musicName = name;
    if (!m_system || name.empty()) return false;
    m_musicSound = loop ? m_system->LoadLoopingStream(name.c_str()) : m_system->LoadStream(name.c_str());
    if (!m_musicSound) return false;
    m_music = m_musicSound->PlayPaused();
    if (!m_music) return false;
    // The channel is still paused here, so the callback and volume are in place before anything is
    // heard.
    m_music->SetEndCallback(channelEnded);
    m_music->SetVolume(m_musicVolume);
    m_music->Resume();
    return true;
}

bool GameSoundManager::SwitchMusic()
{
    if (m_playList.empty()) return false;
    const auto current = std::find(m_playList.begin(), m_playList.end(), m_musicName);
    // With three tracks and the last one current, (2 + 1) % 3 gives 0, wrapping to the first. An
    // unknown or empty current name also gives 0.
    const size_t next = current == m_playList.end() ? 0 : size_t(current - m_playList.begin() + 1) % m_playList.size();
    return PlayMusic(m_playList[next], true);
}

void GameSoundManager::StopMusic()
{
    musicRequested = false;
    releaseMusic();
    // With the name cleared, the next SwitchMusic starts from the head of the play list.
    m_musicName.clear();
}

bool GameSoundManager::PlayVoiceOver(const std::string& name)
{
    ReleaseVoiceOver();
    if (!m_system || name.empty()) return false;
    m_voiceSound = m_system->LoadStream(name.c_str());
    if (!m_voiceSound) return false;
    m_voice = m_voiceSound->PlayPaused();
    if (!m_voice) return false;
    m_voice->SetEndCallback(channelEnded);
    m_voice->SetVolume(m_voiceOverVolume);
    m_voice->Resume();
    voiceOverPlaying = true;
    return true;
}

void GameSoundManager::ReleaseVoiceOver()
{
    if (m_voice) {
        qvSoundChannel* channel = m_voice;
        m_voice = nullptr;
        channel->SetEndCallback(nullptr);
        channel->Stop();
    }
    if (m_voiceSound && m_system) m_system->ReleaseSound(m_voiceSound);
    m_voiceSound = nullptr;
    voiceOverPlaying = false;
}

bool GameSoundManager::PlaySound(const std::string& name) { return PlaySound(name, 1.0f); }

bool GameSoundManager::PlaySound(const std::string& name, float pitch)
{
    if (!m_system || name.empty()) return false;
    // The reference points into the map, so the loaded pointer is cached by assigning to it; a new
    // name begins as null.
    qvSound*& sound = m_effects[name];
    if (!sound) sound = m_system->LoadSound(name.c_str());
    if (!sound) {
        // Dropping the empty entry keeps null sounds out of the destructor's release loop; a later
        // call tries the load again.
        m_effects.erase(name);
        return false;
    }
    qvSoundChannel* channel = sound->PlayPaused();
    if (channel) {
        channel->SetVolume(m_effectsVolume);
        // The pitch multiplies the sound's own playback frequency (a factor of 1 leaves it).
        if (pitch > 0.0f && pitch != 1.0f) channel->SetFrequency(sound->GetDefaultFrequency() * pitch);
        channel->Resume();
    }
    // Kept loaded (releasing would stop it) until the manager goes.
    return channel != nullptr;
}

const char* GameSoundManager::SoundEventName(int32_t event)
{
    static const char* const names[] = {nullptr, "click", "click", "back", "move", "error"};
    // Index 0 is a placeholder that lets events 1 to 5 index directly; 6 falls through to the
    // switch and yields null.
    if (event >= 1 && event < int32_t(sizeof names / sizeof names[0])) return names[event];
    // The message boxes' events.
    switch (event) {
    case 35: return "box_accept";   // a click a box takes
    case 36: return "click";        // a click
    case 37: return "back";         // cancel
    case 44: return "error";        // an error box
    case 51: return "box_keep";     // keep the hand
    case 52: return "box_mulligan"; // take a mulligan
    case 53: return "box_step";     // a counter's step (played at a pitch by the count)
    case 54: return "box_open";     // more information opens
    case 55: return "box_close";    // a box hidden or closed
    default: return nullptr;
    }
}

bool GameSoundManager::PlaySoundEvent(int32_t event) { return PlaySoundEvent(event, 1.0f); }

bool GameSoundManager::PlaySoundEvent(int32_t event, float pitch)
{
    const char* name = SoundEventName(event);
    // The null test must come first, because building a std::string from a null pointer is
    // undefined.
    return name && PlaySound(name, pitch);
}

void GameSoundManager::Update()
{
    const float music = clampVolume(qv_MusicVolume);
    const float effects = clampVolume(qv_EffectsVolume);
    // Comparing clamped values means the channels are touched only when an option has really
    // changed.
    if (music != m_musicVolume || effects != m_effectsVolume) {
        m_musicVolume = music;
        m_effectsVolume = effects;
        ApplyVolumes();
    }
}
