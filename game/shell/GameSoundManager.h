// GameSoundManager: the game's music, voice-over and volumes over the engine's sound system.
// One music track plays at a time, looping unless asked otherwise; SwitchMusic moves to the next
// track of the play list. A voice-over plays as a stream and is released when it ends or the next
// starts. The volumes are the player's options, clamped to 0..1: the music volume goes to the
// music channel (and qv_MusicVolume), the effects volume to qv_EffectsVolume, which every sound
// without an explicit volume plays at, and the voice-over volume to the voice channel. Without a
// sound system (headless, or no device) every call keeps the state and plays nothing.
// Main thread only.
#pragma once

#include "engine/sound/SoundSystem.h" // qv_MusicVolume, qv_EffectsVolume

#include <map>
#include <string>
#include <vector>

class qvSound;
class qvSoundChannel;
class qvSoundSystem;

class GameSoundManager {
public:
    explicit GameSoundManager(qvSoundSystem* system);
    ~GameSoundManager();
    GameSoundManager(const GameSoundManager&) = delete;
    GameSoundManager& operator=(const GameSoundManager&) = delete;
    // The one manager while it lives, else null.
    static GameSoundManager* Get();

    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetVoiceOverVolume(float volume);
    float MusicVolume() const { return m_musicVolume; }
    float EffectsVolume() const { return m_effectsVolume; }
    float VoiceOverVolume() const { return m_voiceOverVolume; }
    // Applies the three volumes to the channels and the program-wide values.
    void ApplyVolumes();

    // Plays a track (a name under "#AUDIO"); the current one stops. False when it cannot be
    // loaded or played (the request stays: music requested is set), or while music is disabled.
    bool PlayMusic(const std::string& name, bool loop = true);
    // The next track of the play list after the current one (the first when none plays).
    bool SwitchMusic();
    void StopMusic();
    void SetPlayList(std::vector<std::string> tracks) { m_playList = std::move(tracks); }
    const std::string& CurrentMusic() const { return m_musicName; }
    bool IsMusicPlaying() const { return m_music != nullptr; }

    bool PlayVoiceOver(const std::string& name);
    void ReleaseVoiceOver();
    // Plays a sound once at the effects volume; false when it cannot. A pitch other than 1
    // multiplies the sound's playback frequency.
    bool PlaySound(const std::string& name);
    bool PlaySound(const std::string& name, float pitch);
    // The numbered sound events (our table): 1 the volume indicator, 2 a choice made, 3 back,
    // 4 a move between items, 5 a refusal; the message boxes' 35 (a click taken), 36 (click),
    // 37 (cancel), 44 (error), 51 (keep hand), 52 (mulligan), 53 (a counter's step), 54 (more
    // information), 55 (hide or close); the sound's name under "#AUDIO", null for a number the
    // table does not hold.
    static const char* SoundEventName(int32_t event);
    // Plays sound event n once at the effects volume (and pitch); false for an unknown number or
    // a sound that cannot play.
    bool PlaySoundEvent(int32_t event);
    bool PlaySoundEvent(int32_t event, float pitch);

    // Once a frame: the music follows qv_MusicVolume when the menus changed it.
    void Update();

    bool musicRequested = false;
    bool voiceOverPlaying = false;
    bool musicDisabled = false;
    bool endGameMusicDisabled = false;
    bool frontEndMusic = false; // the front end's own music plays (the automation runner clears it)

private:
    static void channelEnded(qvSoundChannel* channel);
    void releaseMusic();

    qvSoundSystem* m_system;
    float m_musicVolume = 0.5f, m_effectsVolume = 1.0f, m_voiceOverVolume = 1.0f;
    std::vector<std::string> m_playList;
    std::string m_musicName;
    qvSound* m_musicSound = nullptr;
    qvSoundChannel* m_music = nullptr;
    qvSound* m_voiceSound = nullptr;
    qvSoundChannel* m_voice = nullptr;
    std::map<std::string, qvSound*> m_effects; // one-shot sounds, loaded once
};
