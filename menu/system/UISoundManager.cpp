/*
 * Turns play requests from menu code and scripts into channels of the sound system. Scripts enter
 * through CLubeSoundInterface, which takes arguments off the Lua stack and calls the same
 * UISoundManager methods that C++ callers use. The manager keeps two maps: set ids to loaded
 * variants with their reference counts, and handles to the channels they started. Stop, pause and
 * resume reach a recorded channel through Live, which compares generations before the backend
 * touches it. The manager pointer, its holder count and the voice-chat pointer are file-wide
 * state; Get gives null until the first Acquire.
 */
#include "menu/system/UISoundManager.h"

#include "engine/maths/Random.h"
#include "engine/sound/SoundSystem.h"
#include "engine/sound/VoiceChat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace QV {

namespace {

UISoundManager* g_manager = nullptr;
int g_holders = 0;
// Not owned, and kept apart from the manager: it can be set before the first Acquire and stays set
// after the last Release.
IVoiceChat* g_voiceChat = nullptr;

// Sounds and channels belong to the sound system they came from: once the global system is gone
// (or another has replaced it) the old ones are never touched again, so a manager that outlives
// a sound system only forgets what it held there.
class EngineBackend final : public IUISoundBackend {
public:
    qvSound* Load(const char* path, bool stream) override
    {
        qvSoundSystem* system = Current();
        if (!system) return nullptr;
        return stream ? system->LoadStream(path) : system->LoadSound(path);
    }
    void AddReference(qvSound* sound) override
    {
        if (qvSoundSystem* system = Current()) system->AddReference(sound);
    }
    void Release(qvSound* sound) override
    {
        if (qvSoundSystem* system = Current()) system->ReleaseSound(sound);
    }
    bool IsStream(qvSound* sound) override { return Current() && sound && sound->IsStream(); }
    qvSoundChannel* PlayPaused(qvSound* sound) override { return Current() && sound ? sound->PlayPaused() : nullptr; }
    // A channel of a system that is gone reads as given to another sound.
    uint32_t Generation(qvSoundChannel* channel) override { return Current() ? channel->Generation() : 0xFFFFFFFFu; }
    // The channel calls from here to Stop do not check the system themselves. They rely on the
    // manager passing a channel that PlayPaused has just returned or that Live has just confirmed.
    void SetVolume(qvSoundChannel* channel, float volume) override { channel->SetVolume(volume); }
    void SetPan(qvSoundChannel* channel, float pan) override { channel->SetPan(pan); }
    void SetLoop(qvSoundChannel* channel, bool loop) override { channel->SetLoopMode(loop); }
    void Pause(qvSoundChannel* channel) override { channel->SetPaused(true); }
    void Resume(qvSoundChannel* channel) override { channel->Resume(); }
    void Stop(qvSoundChannel* channel) override { channel->Stop(); }
    bool AnyUnloopedPlaying() override
    {
        // Asks the global system directly instead of through Current, so this question neither
        // binds the backend to a system nor fails after a replacement.
        qvSoundSystem* system = qv_SoundSystem();
        return system && system->AnyUnloopedPlaying();
    }
    // The engine backend is one static object that outlives each manager. Forgetting the system
    // here lets a new manager bind to whichever one is global now; otherwise a replaced system
    // would leave it unable to load anything.
    void Begin() override { m_system = nullptr; }

private:
    // The global system while it is the one the backend first worked with.
    qvSoundSystem* Current()
    {
        qvSoundSystem* system = qv_SoundSystem();
        // Binds on the first call that finds a system. If none exists yet, m_system stays null and
        // a later one can still be adopted. Once bound to A, a global B or null makes this return
        // null until Begin.
        if (!m_system) m_system = system;
        return system && system == m_system ? system : nullptr;
    }
    qvSoundSystem* m_system = nullptr;
};

std::string Upper(const char* text, size_t limit)
{
    std::string out(text, std::min(std::strlen(text), limit));
    // The cast matters: toupper is undefined for negative values other than EOF, which a plain
    // char above 127 can be.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

IUISoundBackend& qv_UISound_EngineBackend()
{
    static EngineBackend backend;
    return backend;
}

// ---- the one manager -----------------------------------------------------------------------------

UISoundManager* UISoundManager::Acquire(IUISoundBackend* backend)
{
    // Only the call that creates the manager looks at the backend; later calls just add a holder.
    // Each Acquire needs its own Release.
    if (!g_manager) g_manager = new UISoundManager(backend ? *backend : qv_UISound_EngineBackend());
    ++g_holders;
    return g_manager;
}

void UISoundManager::Release()
{
    // A surplus Release is ignored, so the count cannot go below zero and a later Acquire still
    // starts from a correct count.
    if (g_holders == 0) return;
    if (--g_holders > 0) return;
    delete g_manager;
    g_manager = nullptr;
}

UISoundManager* UISoundManager::Get() { return g_manager; }
int UISoundManager::Holders() { return g_holders; }

UISoundManager::UISoundManager(IUISoundBackend& backend)
    : m_backend(backend), m_scriptObject(std::make_unique<CLubeSoundInterface>(*this))
{
    // Must run before the first load, because the backend binds to a sound system on first use.
    m_backend.Begin();
}

// Channels stop first, while their sounds are still referenced. The script object goes next, since
// it holds a plain reference to this manager. Then each variant gives back as many references as
// it counted.
UISoundManager::~UISoundManager()
{
    StopAll();
    m_scriptObject.reset();
    for (auto& [id, set] : m_sets)
        for (Variant& v : set.variants)
            for (int i = 0; i < v.references; ++i) m_backend.Release(v.sound);
    m_sets.clear();
}

// ---- loading ---------------------------------------------------------------------------------------

int32_t UISoundManager::LoadSound(const char* name, const char* path, bool stream)
{
    // 0 is also the first id handed out, so a caller cannot tell a null path from the first set by
    // the result alone.
    if (!path) return 0;
    const std::string upper = Upper(path, MAX_PATH);
    std::string setName;
    if (name) {
        setName = name;
    } else {
        // Without a name, the part after the last backslash names the set: "ui\click.wav" becomes
        // "UI\CLICK.WAV" and the set "CLICK.WAV". A path with no backslash is used whole.
        const size_t slash = upper.rfind('\\');
        setName = slash == std::string::npos ? upper : upper.substr(slash + 1);
    }
    const int32_t existing = FindSound(setName.c_str());
    // Nothing is recorded until the backend has returned a sound, so a failed first load uses up
    // no id and leaves no empty set behind.
    if (existing < 0) {
        qvSound* sound = m_backend.Load(upper.c_str(), stream);
        if (!sound) return -1;
        const int32_t id = m_nextSoundId++;
        SoundSet& set = m_sets[id];
        set.name = setName;
        set.variants.push_back(Variant{sound, upper, 1});
        return id;
    }
    SoundSet& set = m_sets[existing];
    bool known = false;
    for (const Variant& v : set.variants) known = known || v.path.find(upper) != std::string::npos;
    if (known) {
        // Loading a known path again adds a reference to every variant of the set, not just the
        // matching one, and the counts follow. With two variants at 1 each, a repeat makes both 2,
        // and unloading releases four times in all.
        for (Variant& v : set.variants) {
            m_backend.AddReference(v.sound);
            ++v.references;
        }
    } else if (qvSound* sound = m_backend.Load(upper.c_str(), stream)) {
        // A new path under an existing name becomes another variant, which Play may then pick at
        // random.
        set.variants.push_back(Variant{sound, upper, 1});
    }
    return existing;
}

// A linear search in id order, so the lowest id wins. LoadSound relies on it to decide between a
// new set and a further variant.
int32_t UISoundManager::FindSound(const char* name) const
{
    if (!name) return -1;
    for (const auto& [id, set] : m_sets)
        if (strcasecmp(set.name.c_str(), name) == 0) return id;
    return -1;
}

// Every reference the set's loads took goes back, however often its paths were loaded.
void UISoundManager::UnloadSound(int32_t id)
{
    auto it = m_sets.find(id);
    if (it == m_sets.end()) return;
    for (Variant& v : it->second.variants)
        for (int i = 0; i < v.references; ++i) m_backend.Release(v.sound);
    // Ids come from a counter that is not turned back, so the erased id is not handed to the next
    // set. Play records are left alone; only the sound references are returned.
    m_sets.erase(it);
}

size_t UISoundManager::VariantCount(int32_t id) const
{
    auto it = m_sets.find(id);
    return it == m_sets.end() ? 0 : it->second.variants.size();
}

// ---- playing ---------------------------------------------------------------------------------------

qvSoundChannel* UISoundManager::Live(const PlayRecord& record) const
{
    // A differing generation means the channel has since been given to another sound. Returning
    // null keeps an old handle from stopping or pausing that sound.
    if (!record.channel || m_backend.Generation(record.channel) != record.generation) return nullptr;
    return record.channel;
}

int32_t UISoundManager::Play(int32_t id, uint32_t flags, float pan, float volume)
{
    auto it = m_sets.find(id);
    if (it == m_sets.end() || it->second.variants.empty()) return -1;
    const std::vector<Variant>& variants = it->second.variants;
    // qv_RandomInt is called with size - 1 as its upper argument, the last valid index; a single
    // variant skips the draw.
    qvSound* sound = variants.size() == 1 ? variants[0].sound
                                          : variants[size_t(qv_RandomInt(0, int(variants.size()) - 1))].sound;
    // The mask keeps the low 16 bits: play number 65535 gets handle 65535 and number 65536 gets 0
    // again. The counter moves on even if no channel is found, so a failed play still uses up its
    // number.
    const int32_t handle = m_nextHandle & (HANDLE_COUNT - 1);
    ++m_nextHandle;
    // The old sound is stopped before the new one asks for a channel. Its record must go too, or a
    // failed PlayPaused would leave the handle pointing at the stopped play.
    if (auto old = m_channels.find(handle); old != m_channels.end()) {
        if (qvSoundChannel* channel = Live(old->second)) m_backend.Stop(channel);
        m_channels.erase(old);
    }
    // Played paused and started once set up: the loop mode reaches the source before it plays.
    qvSoundChannel* channel = m_backend.PlayPaused(sound);
    if (!channel) return -1;
    m_channels[handle] = PlayRecord{channel, m_backend.Generation(channel), m_backend.IsStream(sound)};
    // A volume of 5 gives 0.5 and 10 gives 1.0; nothing caps larger values here. 0 is a real
    // level, so only a value below it selects qv_EffectsVolume.
    m_backend.SetVolume(channel, volume >= 0.0f ? volume * 0.1f : qv_EffectsVolume);
    if (flags & PLAY_PAN) m_backend.SetPan(channel, pan);
    if (flags & PLAY_LOOP) m_backend.SetLoop(channel, true);
    m_backend.Resume(channel);
    return handle;
}

int32_t UISoundManager::PlayKind(int kind, int32_t id, bool loop, float volume)
{
    // Indexed by Kind. KIND_BACK has the same 0 as KIND_PLAIN, but it passes the range test below
    // and so sets the pan explicitly, while KIND_PLAIN leaves the channel's pan untouched.
    static const float pans[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    uint32_t flags = loop ? uint32_t(PLAY_LOOP) : 0u;
    float pan = 0.0f;
    if (kind >= KIND_LEFT && kind <= KIND_BACK) {
        flags |= PLAY_PAN;
        pan = pans[kind];
    }
    return Play(id, flags, pan, volume);
}

void UISoundManager::Stop(int32_t handle)
{
    auto it = m_channels.find(handle);
    if (it == m_channels.end()) return;
    if (qvSoundChannel* channel = Live(it->second)) m_backend.Stop(channel);
    // The record goes even when the channel was already lost, so the handle no longer counts as
    // playing. Pause and Resume keep it.
    m_channels.erase(it);
}

void UISoundManager::Pause(int32_t handle)
{
    auto it = m_channels.find(handle);
    if (it == m_channels.end()) return;
    if (qvSoundChannel* channel = Live(it->second)) m_backend.Pause(channel);
}

void UISoundManager::Resume(int32_t handle)
{
    auto it = m_channels.find(handle);
    if (it == m_channels.end()) return;
    if (qvSoundChannel* channel = Live(it->second)) m_backend.Resume(channel);
}

// Tests for a record, not for audible sound: a paused play still counts, and so does one that ran
// out, until the handle is stopped or reused.
bool UISoundManager::IsPlaying(int32_t handle) const { return m_channels.count(handle) != 0; }

void UISoundManager::StopAll()
{
    for (auto& [handle, record] : m_channels)
        if (qvSoundChannel* channel = Live(record)) m_backend.Stop(channel);
    m_channels.clear();
}

void UISoundManager::StopStreams()
{
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (!it->second.stream) {
            ++it;
            continue;
        }
        if (qvSoundChannel* channel = Live(it->second)) m_backend.Stop(channel);
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        it = m_channels.erase(it);
    }
}

void UISoundManager::PauseAll()
{
    for (auto& [handle, record] : m_channels)
        if (qvSoundChannel* channel = Live(record)) m_backend.Pause(channel);
}

void UISoundManager::PauseStreams()
{
    for (auto& [handle, record] : m_channels)
        if (record.stream)
            if (qvSoundChannel* channel = Live(record)) m_backend.Pause(channel);
}

// No record remembers who paused it, so this also resumes channels that were paused one by one
// through their handles.
void UISoundManager::ResumeAll()
{
    for (auto& [handle, record] : m_channels)
        if (qvSoundChannel* channel = Live(record)) m_backend.Resume(channel);
}

// ---- shared levels and voice -------------------------------------------------------------------

void UISoundManager::SetMusicVolume(float volume)
{
    qv_MusicVolume = std::clamp(volume, 0.0f, 1.0f);
    // clamp passes a NaN through because its comparisons are all false. NaN is the one value
    // unequal to itself, which this test uses.
    if (!(volume == volume)) qv_MusicVolume = 0.0f; // a NaN is no level
}

void UISoundManager::EnablePushToTalk()
{
    if (g_voiceChat) g_voiceChat->SetPushToTalkControl(-1, 225);
}

void UISoundManager::SetVoiceChat(IVoiceChat* chat) { g_voiceChat = chat; }

// ---- the script object -----------------------------------------------------------------------------

const LuaMethodEntry<CLubeSoundInterface>* CLubeSoundInterface::LuaMethods()
{
    using S = CLubeSoundInterface;
    // Script names bound to methods, closed by the null entry. "play_centre" shares play, so it
    // sets no pan.
    static const LuaMethodEntry<S> methods[] = {
        {"load_sound", &S::load_sound},
        {"load_stream", &S::load_stream},
        {"play", &S::play},
        {"play_panned", &S::play_panned},
        {"loop", &S::loop},
        {"play_centre", &S::play},
        {"play_left", &S::play_left},
        {"play_right", &S::play_right},
        {"play_back", &S::play_back},
        {"stop", &S::stop},
        {"pause", &S::pause},
        {"resume", &S::resume},
        {"is_playing", &S::is_playing},
        {"stop_all", &S::stop_all},
        {"stop_streams", &S::stop_streams},
        {"pause_all", &S::pause_all},
        {"pause_streams", &S::pause_streams},
        {"resume_all", &S::resume_all},
        {"dbg_report", &S::dbg_report},
        {nullptr},
    };
    return methods;
}

int CLubeSoundInterface::Load(IStack& stack, bool stream)
{
    const char* path = nullptr;
    const char* name = nullptr;
    // The path comes first and the name second; both tests look at position 1 because the first
    // pop moves the next argument there. If the first argument is not a string, both stay null and
    // the script gets 0.
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(path);
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    const int32_t id = m_manager.LoadSound(name, path, stream);
    stack.Clear();
    stack.PushS32(id);
    return 1;
}

int CLubeSoundInterface::load_sound(IStack& stack) { return Load(stack, false); }
int CLubeSoundInterface::load_stream(IStack& stack) { return Load(stack, true); }

// The sound argument: a number is the id, then (with volume) an optional whole volume; a name
// its set, its volume argument not read; NO_SET for a name no set has.
int32_t CLubeSoundInterface::PopSound(IStack& stack, float* volume)
{
    double number = 0.0;
    if (stack.PopExactNumber(number)) {
        // Converting a double outside the int32 range is undefined, so the range is checked first;
        // a NaN fails it too. Fractions are cut, 3.7 giving id 3, and -1 matches no set.
        const int32_t id = number >= -2147483648.0 && number < 2147483648.0 ? int32_t(number) : -1;
        double v = 0.0;
        // Cut to a whole number as well: 7.9 plays as 7, which Play turns into 0.7, and -0.5
        // becomes 0, not a request for the default. Values out of range become -1 and use
        // qv_EffectsVolume.
        if (volume && stack.PopExactNumber(v)) *volume = float(int32_t(v >= -2147483648.0 && v < 2147483648.0 ? v : -1.0));
        return id;
    }
    const char* name = nullptr;
    if (stack.IsString(1)) stack.PopText(name);
    const int32_t id = m_manager.FindSound(name);
    return id < 0 ? NO_SET : id;
}

// The play family's first argument: none gives false, nil true (nothing plays), a number the id
// (then an optional volume), a name its set (no volume read; an unknown name gives -1).
int CLubeSoundInterface::PlayOfKind(IStack& stack, int kind, bool loop)
{
    if (stack.Size() == 0) {
        stack.PushBool(false);
        return 1;
    }
    if (stack.IsNil(1)) {
        stack.Clear();
        stack.PushBool(true);
        return 1;
    }
    // Stays -1, the default level, unless PopSound finds a number after a numeric id.
    float volume = -1.0f;
    const int32_t id = PopSound(stack, &volume);
    stack.Clear();
    stack.PushS32(id == NO_SET ? -1 : m_manager.PlayKind(kind, id, loop, volume));
    return 1;
}

int CLubeSoundInterface::play(IStack& stack) { return PlayOfKind(stack, UISoundManager::KIND_PLAIN, false); }
int CLubeSoundInterface::loop(IStack& stack) { return PlayOfKind(stack, UISoundManager::KIND_PLAIN, true); }
int CLubeSoundInterface::play_left(IStack& stack) { return PlayOfKind(stack, UISoundManager::KIND_LEFT, false); }
int CLubeSoundInterface::play_right(IStack& stack) { return PlayOfKind(stack, UISoundManager::KIND_RIGHT, false); }
int CLubeSoundInterface::play_back(IStack& stack) { return PlayOfKind(stack, UISoundManager::KIND_BACK, false); }

int CLubeSoundInterface::play_panned(IStack& stack)
{
    if (stack.Size() == 0) {
        stack.PushBool(false);
        return 1;
    }
    if (stack.IsNil(1)) {
        stack.Clear();
        stack.PushBool(true);
        return 1;
    }
    // The null volume pointer keeps PopSound from taking the next number, which here is the pan.
    const int32_t id = PopSound(stack, nullptr);
    float pan = 0.0f, unused = 0.0f;
    if (stack.Size() > 0 && stack.IsNumber(1)) stack.PopScalar(pan);
    // A third number is accepted but has no effect; the play uses the default volume.
    if (stack.Size() > 0 && stack.IsNumber(1)) stack.PopScalar(unused);
    stack.Clear();
    stack.PushS32(id == NO_SET ? -1 : m_manager.Play(id, UISoundManager::PLAY_PAN, pan));
    return 1;
}

int CLubeSoundInterface::WithHandle(IStack& stack, void (UISoundManager::*operation)(int32_t))
{
    // Handles start at 0, so -1 finds no record and a missing or non-numeric argument makes the
    // operation do nothing.
    int32_t handle = -1;
    if (stack.Size() > 0 && stack.IsNumber(1)) stack.PopS32(handle);
    stack.Clear();
    (m_manager.*operation)(handle);
    return 0;
}

int CLubeSoundInterface::stop(IStack& stack) { return WithHandle(stack, &UISoundManager::Stop); }
int CLubeSoundInterface::pause(IStack& stack) { return WithHandle(stack, &UISoundManager::Pause); }
int CLubeSoundInterface::resume(IStack& stack) { return WithHandle(stack, &UISoundManager::Resume); }

int CLubeSoundInterface::is_playing(IStack& stack)
{
    bool playing = false;
    if (stack.Size() > 0 && stack.IsNumber(1)) {
        int32_t handle = -1;
        stack.PopS32(handle);
        playing = m_manager.IsPlaying(handle);
    } else {
        // Without a number the question goes to the whole sound system, so sounds this manager did
        // not start count as well.
        playing = m_manager.AnyUnloopedPlaying();
    }
    stack.Clear();
    stack.PushBool(playing);
    return 1;
}

int CLubeSoundInterface::stop_all(IStack& stack)
{
    stack.Clear();
    m_manager.StopAll();
    return 0;
}

int CLubeSoundInterface::stop_streams(IStack& stack)
{
    stack.Clear();
    m_manager.StopStreams();
    return 0;
}

int CLubeSoundInterface::pause_all(IStack& stack)
{
    stack.Clear();
    m_manager.PauseAll();
    return 0;
}

int CLubeSoundInterface::pause_streams(IStack& stack)
{
    stack.Clear();
    m_manager.PauseStreams();
    return 0;
}

int CLubeSoundInterface::resume_all(IStack& stack)
{
    stack.Clear();
    m_manager.ResumeAll();
    return 0;
}

int CLubeSoundInterface::dbg_report(IStack& stack)
{
    stack.Clear();
    return 0;
}

} // namespace QV
