// The rig attachment that makes a vehicle rig audible ("DynamicsEngineSound"): it owns one engine
// sound loaded from the folder its parameter text names ("folder", "volume" 1.0 unless given),
// and each frame update feeds it the gear, speeds, revs and load the rig publishes as the
// values "GEAR", "WIND_SPEED", "TRANSMISSION_SPEED", "ENGINE_REVS" and "ENGINE_LOAD". No rig
// pass calls FrameUpdate: its owner does, once a frame.
#pragma once

#include "engine/dynamics/DynRig.h"
#include "engine/sound/EngineSound.h"

#include <memory>

class qvDynEngineSoundAttachment : public qvDynRigAttachment {
public:
    void Configure(const char* parameters) override;
    ~qvDynEngineSoundAttachment() override;
    void FrameUpdate() override;
    void Bind() override;

    qvEngineSound* EngineSound() const { return m_sound.get(); }
    float Volume() const { return m_volume; }

private:
    std::unique_ptr<qvEngineSound> m_sound;
    int32_t* m_gear = nullptr;
    float* m_windSpeed = nullptr;
    float* m_transmissionSpeed = nullptr;
    float* m_revs = nullptr;
    float* m_load = nullptr;
    float m_volume = 1.0f;
};

constexpr const char* QV_ENGINE_SOUND_CONFIG = "Engine_Sound_Config.xml";
