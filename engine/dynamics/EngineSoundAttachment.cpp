#include "engine/dynamics/EngineSoundAttachment.h"

#include "engine/data/Params.h"

#include <cstring>
#include <string>

void qvDynEngineSoundAttachment::Configure(const char* parameters)
{
    const char* text = parameters ? parameters : "";
    std::string folder;
    qv_Params_GetString(text, "folder", folder);
    m_sound = std::make_unique<qvEngineSound>();
    m_sound->Load(folder.c_str(), QV_ENGINE_SOUND_CONFIG, true);
    qv_Params_GetFloat(text, "volume", m_volume);
}

qvDynEngineSoundAttachment::~qvDynEngineSoundAttachment()
{
    if (m_sound) {
        m_sound->Stop();
        m_sound.reset();
    }
    DetachFromRig();
}

void qvDynEngineSoundAttachment::Bind()
{
    qvDynRig* rig = Rig();
    if (!rig) return;
    // The gear is an integer value; the rig keeps each value in the same four bytes.
    m_gear = reinterpret_cast<int32_t*>(rig->FindOrAddFloat("GEAR", 0.0f));
    m_windSpeed = rig->FindOrAddFloat("WIND_SPEED", 0.0f);
    m_transmissionSpeed = rig->FindOrAddFloat("TRANSMISSION_SPEED", 0.0f);
    m_revs = rig->FindOrAddFloat("ENGINE_REVS", 0.0f);
    m_load = rig->FindOrAddFloat("ENGINE_LOAD", 0.0f);
    // The sound layer takes the scene's lump as its position source.
    if (m_sound) m_sound->Start(reinterpret_cast<qvLump*>(rig->RigLump()));
}

void qvDynEngineSoundAttachment::FrameUpdate()
{
    if (!m_sound || !m_gear) return; // not bound or not configured
    int32_t gear;
    std::memcpy(&gear, m_gear, sizeof gear);
    m_sound->SetGear(gear);
    m_sound->SetTransmissionSpeedScaled(*m_transmissionSpeed);
    m_sound->SetWindSpeedScaled(*m_windSpeed);
    m_sound->SetRevsNormalised(*m_revs);
    m_sound->SetLoad(*m_load);
    m_sound->SetVolume(m_volume);
    m_sound->Update();
}
