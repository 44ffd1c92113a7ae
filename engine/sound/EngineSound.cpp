#include "engine/sound/EngineSound.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The samples whose one-shot channel is playing, by channel, for the end call-back.
std::map<qvSoundChannel*, qvEngineSample*>& PlayingOneShots()
{
    static std::map<qvSoundChannel*, qvEngineSample*> playing;
    return playing;
}

void OneShotEnded(qvSoundChannel* channel)
{
    auto& playing = PlayingOneShots();
    const auto it = playing.find(channel);
    if (it == playing.end()) return;
    it->second->channel = nullptr;
    playing.erase(it);
}

void ForgetOneShot(qvEngineSample& s)
{
    auto& playing = PlayingOneShots();
    const auto it = playing.find(s.channel);
    if (it != playing.end() && it->second == &s) playing.erase(it);
}

std::string Narrow(const std::wstring& w)
{
    std::string out;
    out.reserve(w.size());
    for (wchar_t c : w) out += c >= 0 && c < 128 ? char(c) : '?';
    return out;
}

float Number(const std::wstring& w)
{
    float v = 0;
    std::sscanf(Narrow(w).c_str(), "%f", &v);
    return v;
}

const wchar_t* const kTypeNames[QV_ENGINE_SAMPLE_TYPES] = {L"NO_LOAD", L"LOAD", L"WIND", L"TRANSMISSION", L"REVERSE", L"OVERRUN", L"WASTEGATE"};

class EngineSoundReader final : public QV::XMLHandler<std::wstring> {
public:
    EngineSoundReader(qvEngineSound& owner, std::string sampleFolder) : m_owner(owner), m_folder(std::move(sampleFolder)) {}

    void startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        if (name == L"SAMPLE") ReadSample(attributes);
        else if (name == L"CONFIG") ReadConfig(attributes);
    }
    void fatalError(const QV::XMLParseError& error) override { m_error = error; }

private:
    void ReadConfig(const QV::XMLAttributes<std::wstring>& a)
    {
        const wchar_t* const keys[6] = {L"min_revs", L"max_revs", L"rev_speed_up", L"rev_speed_down", L"load_speed_up", L"load_speed_down"};
        for (int i = 0; i < a.getLength(); ++i)
            for (int k = 0; k < 6; ++k)
                if (a.getQName(i) == keys[k]) m_owner.SetConfigValue(k, Number(a.getValue(i)));
    }
    void ReadSample(const QV::XMLAttributes<std::wstring>& a)
    {
        qvEngineSample s;
        qvSoundSystem* system = qv_SoundSystem();
        for (int i = 0; i < a.getLength(); ++i) {
            const std::wstring& key = a.getQName(i);
            const std::wstring& value = a.getValue(i);
            if (key == L"filename") {
                if (s.sound && system) system->ReleaseSound(s.sound); // a second filename replaces the first
                s.sound = nullptr;
                if (!system) continue;
                const std::string path = m_folder + Narrow(value);
                const bool loop = s.type <= QV_ENGINE_REVERSE;
                const bool at = m_owner.IsPositional();
                s.sound = loop ? (at ? system->LoadLoopingSound3D(path.c_str()) : system->LoadLoopingSound(path.c_str()))
                               : (at ? system->LoadSound3D(path.c_str()) : system->LoadSound(path.c_str()));
                if (!s.sound) qv_Console_Printf("Engine sound: cannot load sample '%s'\n", path.c_str());
            } else if (key == L"type") {
                for (int t = 0; t < QV_ENGINE_SAMPLE_TYPES; ++t)
                    if (value == kTypeNames[t]) s.type = t;
            } else {
                struct Field {
                    const wchar_t* name;
                    float qvEngineSample::*field;
                };
                static const Field fields[] = {
                    {L"revs", &qvEngineSample::revs},
                    {L"base_speed", &qvEngineSample::baseSpeed},
                    {L"volume", &qvEngineSample::volume},
                    {L"load_threshold", &qvEngineSample::loadThreshold},
                    {L"full_load_trigger", &qvEngineSample::fullLoadTrigger},
                    {L"delay_time", &qvEngineSample::delayTime},
                    {L"min_speed", &qvEngineSample::minSpeed},
                    {L"min_volume", &qvEngineSample::minVolume},
                    {L"max_speed", &qvEngineSample::maxSpeed},
                    {L"max_volume", &qvEngineSample::maxVolume},
                };
                for (const Field& f : fields)
                    if (key == f.name) s.*f.field = Number(value);
            }
        }
        if (s.sound && (s.revs != 0 || s.baseSpeed != 0 || s.loadThreshold != 0)) m_owner.AddSample(s);
        else if (s.sound && system) system->ReleaseSound(s.sound);
    }

    qvEngineSound& m_owner;
    std::string m_folder;
    QV::XMLParseError m_error;
};

} // namespace

qvEngineSound::qvEngineSound()
{
    for (auto& list : m_samples) list.reserve(50);
}

qvEngineSound::~qvEngineSound()
{
    Stop();
    qvSoundSystem* system = qv_SoundSystem();
    for (auto& list : m_samples)
        for (qvEngineSample& s : list) {
            if (s.channel) {
                ForgetOneShot(s);
                s.channel->SetEndCallback(nullptr);
                s.channel->Stop();
                s.channel = nullptr;
            }
            if (s.sound && system) system->ReleaseSound(s.sound);
            s.sound = nullptr;
        }
}

int qvEngineSound::Load(const char* folder, const char* fileName, bool positional)
{
    m_positional = positional;
    const std::string base = folder ? folder : "";
    EngineSoundReader reader(*this, base + "\\Samples\\");
    const std::string path = base + "\\" + (fileName ? fileName : "");
    std::string resolved;
    if (!qv_FileSystem_ResolveDataPath(path, resolved)) resolved = path; // the reader reports it missing
    const int r = XML2_Load(resolved.c_str(), reader);
    if (r != 0) return r;
    float low[2] = {1000000.0f, 1000000.0f}, high[2] = {-1000000.0f, -1000000.0f};
    for (int t = 0; t < 2; ++t)
        for (const qvEngineSample& s : m_samples[t]) {
            low[t] = std::min(low[t], s.revs);
            high[t] = std::max(high[t], s.revs);
        }
    m_lowestRevs = std::max(low[0], low[1]);
    m_highestRevs = std::min(high[0], high[1]);
    if (m_config[0] != 0 && m_config[0] > m_lowestRevs) m_lowestRevs = m_config[0];
    if (m_config[1] != 0 && m_config[1] < m_highestRevs) m_highestRevs = m_config[1];
    return 0;
}

namespace {
const int kLoopLists[5] = {QV_ENGINE_NO_LOAD, QV_ENGINE_LOAD, QV_ENGINE_TRANSMISSION, QV_ENGINE_REVERSE, QV_ENGINE_WIND};
} // namespace

void qvEngineSound::Start(qvLump* source)
{
    m_running = true;
    m_source = m_positional ? source : nullptr;
    for (int t : kLoopLists)
        for (qvEngineSample& s : m_samples[t]) {
            if (!s.sound) continue;
            s.channel = m_source ? s.sound->PlayAttachedPaused(s.channel, m_source) : s.sound->PlayPaused(s.channel);
            if (!s.channel) continue;
            s.channel->SetMute(true);
            s.channel->SetPaused(false);
        }
}

void qvEngineSound::Stop()
{
    m_running = false;
    for (int t : kLoopLists)
        for (qvEngineSample& s : m_samples[t])
            if (s.channel) {
                s.channel->Stop();
                s.channel = nullptr;
            }
}

void qvEngineSound::SetRevs(float revs) { m_targetRevs = std::clamp(revs, std::min(m_lowestRevs, m_highestRevs), m_highestRevs); }

void qvEngineSound::SetLoad(float load)
{
    if (load >= -1.0f && load <= 1.0f) m_targetLoad = load;
}

void qvEngineSound::Update()
{
    const float dt = qv_ActionReplay_IsPlayingBack() ? float(qv_ActionReplay_RecordedFrameSeconds()) : float(qv_FrameLengthMs()) * 0.001f;
    UpdateWith(dt, qv_Time_Seconds(), qv_Time_IsPaused());
}

float qvEngineSound::Smooth(float previous, float target, float rise, float fall, float dt) const
{
    if (dt <= 0) return target;
    const float required = (target - previous) / dt;
    if (rise < required) return previous + rise * dt;
    if (fall > required) return previous + fall * dt;
    return target;
}

void qvEngineSound::UpdateWith(float dt, float now, bool quiet)
{
    if (quiet && m_running) Stop();
    else if (!quiet && !m_running) Start(m_source);
    if (!m_running) {
        m_previousGear = m_gear;
        return;
    }
    m_revs = Smooth(m_previousRevs, m_targetRevs, m_config[2], m_config[3], dt);
    if (m_targetLoad < 0) m_targetLoad = 0;
    m_load = Smooth(m_previousLoad, m_targetLoad, m_config[4], m_config[5], dt);
    m_previousRevs = m_revs;
    m_previousLoad = m_load;
    const bool gearChange = m_targetLoad == 1.0f && m_gear != m_previousGear && m_gear > 1;
    CrossFade(m_samples[QV_ENGINE_NO_LOAD], m_revs, 1.0f - m_load);
    CrossFade(m_samples[QV_ENGINE_LOAD], m_revs, m_load);
    FireOneShots(m_samples[QV_ENGINE_WASTEGATE], m_load, gearChange, now);
    FireOneShots(m_samples[QV_ENGINE_OVERRUN], m_load, false, now);
    if (m_transmissionSpeed >= 0) {
        DriveSpeed(m_samples[QV_ENGINE_TRANSMISSION], m_transmissionSpeed);
        Mute(m_samples[QV_ENGINE_REVERSE]);
    } else {
        Mute(m_samples[QV_ENGINE_TRANSMISSION]);
        DriveSpeed(m_samples[QV_ENGINE_REVERSE], m_transmissionSpeed);
    }
    DriveSpeed(m_samples[QV_ENGINE_WIND], m_windSpeed);
    m_previousGear = m_gear;
}

void qvEngineSound::CrossFade(std::vector<qvEngineSample>& list, float revs, float weight)
{
    if (list.empty()) return;
    int a = -1, b = -1;
    float fa = 0, fb = 0;
    float previous = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const float r = list[i].revs;
        if (r == revs) {
            b = int(i), fb = 1;
            break;
        }
        if (r > revs) {
            const float e = (revs - previous) / (r - previous);
            b = int(i), fb = e;
            // Below the first sample it plays alone, at the fraction revs / its revs.
            if (i > 0) a = int(i) - 1, fa = 1 - e;
            break;
        }
        previous = r;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (int(i) != a && int(i) != b && list[i].channel) list[i].channel->SetMute(true);
    const auto play = [&](int i, float fraction) {
        qvEngineSample& s = list[size_t(i)];
        if (!s.channel) return;
        s.channel->SetVolume(std::sqrt(std::max(0.0f, fraction * weight)) * s.volume * m_volume);
        s.channel->SetSpeed(revs / s.revs);
        s.channel->Unmute();
    };
    if (a >= 0) play(a, fa);
    if (b >= 0) play(b, fb);
}

void qvEngineSound::DriveSpeed(std::vector<qvEngineSample>& list, float speed)
{
    for (qvEngineSample& s : list) {
        if (!s.channel) continue;
        const float span = s.maxSpeed - s.minSpeed;
        const float volume = span != 0 ? s.minVolume + (s.maxVolume - s.minVolume) * (speed - s.minSpeed) / span : s.minVolume;
        s.channel->SetVolume(std::max(0.0f, volume * s.volume * m_volume));
        // Reverse runs on a negative speed; its sample still plays forwards, pitched by the size.
        if (s.baseSpeed != 0) s.channel->SetSpeed(std::fabs(speed) / s.baseSpeed);
        s.channel->Unmute();
    }
}

void qvEngineSound::Mute(std::vector<qvEngineSample>& list)
{
    for (qvEngineSample& s : list)
        if (s.channel) s.channel->SetMute(true);
}

void qvEngineSound::FireOneShots(std::vector<qvEngineSample>& list, float load, bool gearChange, float now)
{
    for (qvEngineSample& s : list) {
        if (gearChange) {
            PlayOneShot(s);
        } else if (load == 1.0f) {
            if (s.previousLoad != 1.0f) s.fullLoadStart = now;
            else if (now - s.fullLoadStart > s.fullLoadTrigger) s.armed = 1;
            s.lastFullLoad = now;
        } else if (load > s.previousLoad || !s.armed) {
            s.armed = 0;
        } else if (load < s.loadThreshold && now - s.lastFullLoad >= s.delayTime) {
            PlayOneShot(s);
        }
        s.previousLoad = load;
    }
}

void qvEngineSound::PlayOneShot(qvEngineSample& s)
{
    if (s.channel || !s.sound) return;
    s.channel = m_source ? s.sound->PlayAttachedPaused(nullptr, m_source) : s.sound->PlayPaused(nullptr);
    if (!s.channel) return;
    s.channel->SetVolume(m_volume * s.volume);
    PlayingOneShots()[s.channel] = &s;
    s.channel->SetEndCallback(OneShotEnded);
    s.channel->SetPaused(false);
    s.armed = 0;
}
