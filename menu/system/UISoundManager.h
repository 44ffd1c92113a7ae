// The menus' own sound manager: one process-wide UISoundManager that loads sounds and streams as
// named sets of variants, numbers the sets, plays a random variant with an optional pan, loop and
// volume, and hands out play handles through which it stops, pauses and resumes what it started.
// Scripts reach it as "sound" (class "__UISoundManager"); the parts that play sounds call it
// directly. Playback goes through a small backend over the engine's sound system, which tests
// replace with a recording one.
//
// What a caller must know:
// - Handles count 0 to 65535 and wrap: a play that reuses a handle stops what it still held.
// - A handle remembers its channel's play number (qvSoundChannel::Generation): once the sound
//   system gives the channel to another sound, the handle still counts as recorded but stop,
//   pause and resume through it touch nothing.
// - Each load of a path takes one reference in the sound system; unloading the set gives back
//   every one it took.
// - The manager goes before the sound system it plays on (the menus shut down first); should the
//   global sound system be replaced meanwhile, what it held there is forgotten, never touched.
// Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class qvSound;
class qvSoundChannel;

namespace QV {

class IVoiceChat;
class UISoundManager;

// What the manager asks of a sound system. Sounds and channels are the backend's tokens: the
// manager hands them back and never looks inside.
class IUISoundBackend {
public:
    virtual ~IUISoundBackend() = default;
    virtual qvSound* Load(const char* path, bool stream) = 0; // one reference; null on failure
    virtual void AddReference(qvSound* sound) = 0;
    virtual void Release(qvSound* sound) = 0; // one reference back
    virtual bool IsStream(qvSound* sound) = 0;
    virtual qvSoundChannel* PlayPaused(qvSound* sound) = 0; // null when no channel is free
    virtual uint32_t Generation(qvSoundChannel* channel) = 0;
    virtual void SetVolume(qvSoundChannel* channel, float volume) = 0;
    virtual void SetPan(qvSoundChannel* channel, float pan) = 0;
    virtual void SetLoop(qvSoundChannel* channel, bool loop) = 0;
    virtual void Pause(qvSoundChannel* channel) = 0;
    virtual void Resume(qvSoundChannel* channel) = 0;
    virtual void Stop(qvSoundChannel* channel) = 0;
    // Whether any channel plays a sound that was not loaded to loop.
    virtual bool AnyUnloopedPlaying() = 0;
    // A new manager starts working through the backend.
    virtual void Begin() {}
};

// The backend over the global sound system (qv_SoundSystem); without one nothing loads.
IUISoundBackend& qv_UISound_EngineBackend();

// The script object "__UISoundManager".
class CLubeSoundInterface : public CLuaClass<CLubeSoundInterface> {
public:
    explicit CLubeSoundInterface(UISoundManager& manager) : m_manager(manager) {}
    static const char* LuaClassName() { return "__UISoundManager"; }
    static const LuaMethodEntry<CLubeSoundInterface>* LuaMethods();
    static const char* LuaGlobalName() { return "__UISoundManager"; }
    UISoundManager& Manager() const { return m_manager; }

    int load_sound(IStack& stack);
    int load_stream(IStack& stack);
    int play(IStack& stack);
    int play_panned(IStack& stack);
    int loop(IStack& stack);
    int play_left(IStack& stack);
    int play_right(IStack& stack);
    int play_back(IStack& stack);
    int stop(IStack& stack);
    int pause(IStack& stack);
    int resume(IStack& stack);
    int is_playing(IStack& stack);
    int stop_all(IStack& stack);
    int stop_streams(IStack& stack);
    int pause_all(IStack& stack);
    int pause_streams(IStack& stack);
    int resume_all(IStack& stack);
    int dbg_report(IStack& stack);

private:
    static constexpr int32_t NO_SET = INT32_MIN;
    int32_t PopSound(IStack& stack, float* volume);
    int Load(IStack& stack, bool stream);
    int PlayOfKind(IStack& stack, int kind, bool loop);
    int WithHandle(IStack& stack, void (UISoundManager::*operation)(int32_t));
    UISoundManager& m_manager;
};

class UISoundManager {
public:
    enum : uint32_t {
        PLAY_LOOP = 0x1, // the channel loops
        PLAY_PAN = 0x2,  // the pan argument is applied
    };
    enum Kind : int {
        KIND_PLAIN = 0,
        KIND_LEFT = 1,  // pan -1
        KIND_RIGHT = 2, // pan +1
        KIND_BACK = 3,  // pan 0
    };
    static constexpr size_t MAX_PATH = 259;
    static constexpr int32_t HANDLE_COUNT = 0x10000;

    // The manager, made by the first holder (over the backend, the engine's when null; a later
    // holder's backend is ignored); the last Release destroys it, stopping what plays and giving
    // every sound back.
    static UISoundManager* Acquire(IUISoundBackend* backend = nullptr);
    static void Release();
    static UISoundManager* Get();
    static int Holders();

    CLubeSoundInterface* GetScriptObject() { return m_scriptObject.get(); }

    // A sound id, or -1 when the path does not load; a null path loads nothing and gives 0.
    int32_t LoadSound(const char* name, const char* path, bool stream);
    int32_t FindSound(const char* name) const; // case ignored; -1 when none
    void UnloadSound(int32_t id);
    size_t SetCount() const { return m_sets.size(); }
    size_t VariantCount(int32_t id) const;

    // A handle, or -1 for an unknown id, an empty set or no free channel. A volume of 0 or more
    // is tenths (10 full); a negative one plays at qv_EffectsVolume.
    int32_t Play(int32_t id, uint32_t flags, float pan, float volume = -1.0f);
    int32_t PlayWithPan(int32_t id, float pan) { return Play(id, PLAY_PAN, pan); }
    int32_t PlayLooped(int32_t id, bool loop) { return Play(id, loop ? uint32_t(PLAY_LOOP) : 0u, 0.0f); }
    int32_t PlayByName(const char* name, float pan) { return PlayWithPan(FindSound(name), pan); }
    int32_t PlayKind(int kind, int32_t id, bool loop, float volume);

    void Stop(int32_t handle);
    void Pause(int32_t handle);
    void Resume(int32_t handle);
    bool IsPlaying(int32_t handle) const;
    void StopAll();
    void StopStreams();
    void PauseAll();
    void PauseStreams();
    void ResumeAll();
    bool AnyUnloopedPlaying() { return m_backend.AnyUnloopedPlaying(); }
    size_t RecordedHandles() const { return m_channels.size(); }

    // The shared music volume, clamped to 0..1.
    static void SetMusicVolume(float volume);
    // Push-to-talk on the voice-chat service (-1, 225), when there is one.
    static void EnablePushToTalk();
    // The voice-chat service the game runs, or null (installed by the network layer).
    static void SetVoiceChat(IVoiceChat* chat);

    ~UISoundManager();
    UISoundManager(const UISoundManager&) = delete;
    UISoundManager& operator=(const UISoundManager&) = delete;

private:
    explicit UISoundManager(IUISoundBackend& backend);

    struct Variant {
        qvSound* sound = nullptr;
        std::string path;   // upper-cased
        int references = 0; // taken in the sound system, all given back on unload
    };
    struct SoundSet {
        std::string name;
        std::vector<Variant> variants;
    };
    struct PlayRecord {
        qvSoundChannel* channel = nullptr;
        uint32_t generation = 0;
        bool stream = false;
    };
    // The channel of a record while it still carries the play the handle was given for.
    qvSoundChannel* Live(const PlayRecord& record) const;

    IUISoundBackend& m_backend;
    std::unique_ptr<CLubeSoundInterface> m_scriptObject;
    std::map<int32_t, PlayRecord> m_channels;
    int32_t m_nextHandle = 0;
    std::map<int32_t, SoundSet> m_sets;
    int32_t m_nextSoundId = 0;
};

} // namespace QV
