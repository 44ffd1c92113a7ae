// The engine sound of a vehicle: looping samples recorded at several revs, cross-faded by the
// smoothed revs and weighted by the smoothed load (NO_LOAD by 1 - load, LOAD by load), looping
// wind, transmission and reverse samples driven by their speeds, and one-shot overrun and
// wastegate samples. A sample set is described by an engine-sound XML file in a folder whose
// "Samples" folder holds the sounds. The owner feeds revs, load, gear and speeds each frame and
// calls Update. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qvLump;
class qvSound;
class qvSoundChannel;

enum qvEngineSampleType : int {
    QV_ENGINE_NO_LOAD = 0,
    QV_ENGINE_LOAD = 1,
    QV_ENGINE_WIND = 2,
    QV_ENGINE_TRANSMISSION = 3,
    QV_ENGINE_REVERSE = 4,
    QV_ENGINE_OVERRUN = 5,
    QV_ENGINE_WASTEGATE = 6,
    QV_ENGINE_SAMPLE_TYPES = 7,
};

// Miles an hour per metre a second.
constexpr float QV_ENGINE_SPEED_SCALE = 2.2369399f;

struct qvEngineSample {
    qvSound* sound = nullptr;
    float revs = 0, baseSpeed = 0, volume = 1, loadThreshold = 0, fullLoadTrigger = 0, delayTime = 0;
    float minSpeed = 0, minVolume = 0, maxSpeed = 0, maxVolume = 0;
    int type = 1;
    uint8_t armed = 0;
    float fullLoadStart = 0, lastFullLoad = 0, previousLoad = 0;
    qvSoundChannel* channel = nullptr;
};

class qvIEngineSound {
public:
    virtual int Load(const char* folder, const char* fileName, bool positional) = 0;
    virtual void Start(qvLump* source) = 0;
    virtual void Stop() = 0;
    virtual void SetGear(int gear) = 0;
    virtual void SetTransmissionSpeed(float speed) = 0;
    virtual void SetTransmissionSpeedScaled(float speed) = 0;
    virtual void SetWindSpeed(float speed) = 0;
    virtual void SetWindSpeedScaled(float speed) = 0;
    virtual void SetRevs(float revs) = 0;
    virtual void SetRevsNormalised(float x) = 0;
    virtual void SetLoad(float load) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetMinRevs() = 0;
    virtual float GetMaxRevs() = 0;
    virtual void Update() = 0;
    virtual bool IsPositional() = 0;
    virtual ~qvIEngineSound() = default;
};

class qvEngineSound : public qvIEngineSound {
public:
    qvEngineSound();
    ~qvEngineSound() override;
    qvEngineSound(const qvEngineSound&) = delete;
    qvEngineSound& operator=(const qvEngineSound&) = delete;

    // Reads folder\fileName; the samples are under folder\Samples\. 0, or the XML reader's code
    // (a malformed file is reported with its file and line; the samples read before it stay).
    int Load(const char* folder, const char* fileName, bool positional) override;
    void Start(qvLump* source) override;
    void Stop() override;
    void SetGear(int gear) override { m_gear = gear; }
    void SetTransmissionSpeed(float speed) override { m_transmissionSpeed = speed; }
    void SetTransmissionSpeedScaled(float speed) override { SetTransmissionSpeed(speed * QV_ENGINE_SPEED_SCALE); }
    void SetWindSpeed(float speed) override { m_windSpeed = speed; }
    void SetWindSpeedScaled(float speed) override { SetWindSpeed(speed * QV_ENGINE_SPEED_SCALE); }
    void SetRevs(float revs) override;
    void SetRevsNormalised(float x) override { m_targetRevs = m_lowestRevs + (m_highestRevs - m_lowestRevs) * x; }
    void SetLoad(float load) override;
    void SetVolume(float volume) override { m_volume = volume; }
    float GetMinRevs() override { return m_lowestRevs; }
    float GetMaxRevs() override { return m_highestRevs; }
    void Update() override;
    bool IsPositional() override { return m_positional; }

    // The frame update with a given frame time in seconds, the game clock's time and pause.
    void UpdateWith(float dt, float now, bool quiet);

    const std::vector<qvEngineSample>& Samples(int type) const { return m_samples[type]; }
    bool Running() const { return m_running; }
    float SmoothedRevs() const { return m_revs; }
    float SmoothedLoad() const { return m_load; }
    float TargetRevs() const { return m_targetRevs; }
    float TargetLoad() const { return m_targetLoad; }
    float TransmissionSpeed() const { return m_transmissionSpeed; }
    float WindSpeed() const { return m_windSpeed; }
    int Gear() const { return m_gear; }
    // The CONFIG element's values: minimum and maximum revs, rev rise and fall, load rise and fall.
    float ConfigValue(int index) const { return m_config[index]; }
    void SetConfigValue(int index, float value) { m_config[index] = value; }
    void AddSample(const qvEngineSample& sample) { m_samples[sample.type].push_back(sample); }

private:
    void CrossFade(std::vector<qvEngineSample>& list, float revs, float weight);
    void DriveSpeed(std::vector<qvEngineSample>& list, float speed);
    void FireOneShots(std::vector<qvEngineSample>& list, float load, bool gearChange, float now);
    void PlayOneShot(qvEngineSample& sample);
    static void Mute(std::vector<qvEngineSample>& list);
    float Smooth(float previous, float target, float rise, float fall, float dt) const;

    bool m_positional = false;
    std::vector<qvEngineSample> m_samples[QV_ENGINE_SAMPLE_TYPES];
    float m_lowestRevs = 0, m_highestRevs = 0;
    int m_gear = 0, m_previousGear = 0;
    float m_previousRevs = 1000, m_previousLoad = 1;
    float m_windSpeed = 0, m_transmissionSpeed = 0;
    float m_targetRevs = 1000, m_targetLoad = 1;
    float m_revs = 1000, m_load = 1;
    float m_volume = 0;
    bool m_running = false;
    qvLump* m_source = nullptr;
    // min revs, max revs, rev rise rate, rev fall rate (negative), load rise rate, load fall rate
    // Without a CONFIG element the rates do not limit: revs and load follow their targets at once.
    float m_config[6] = {0, 0, 1e9f, -1e9f, 1e9f, -1e9f};
};
