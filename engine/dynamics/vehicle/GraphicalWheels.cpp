/*
 * Turns the rig's suspension offsets, wheel rotations and steering angle into matrices on the car
 * model's wheel lumps. InitialiseWheels finds the lumps and their rest heights, Bind then caches
 * pointers to the rig floats, and FrameUpdate reads through those pointers. Its order is height,
 * spin, then steer, because the spin step overwrites a wheel's rotation. The hub variant shares
 * this path and only changes which lump takes a front wheel's height and steering. WriteState and
 * ReadState pack the wheel matrices into a fixed record, and FrameUpdate writes nothing during
 * replay playback.
 */
#include "engine/dynamics/vehicle/GraphicalWheels.h"

#include "engine/data/Params.h"
#include "engine/data/TextScript.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"
#include "engine/scene/Lump.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Log.h"
#include "engine/system/Quantise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;

// Replaces the whole rotation and leaves the position row P alone, so the angle is absolute and
// does not build up over frames. At 90 degrees Y becomes (0, 0, 1) and Z becomes (0, -1, 0).
void SetSpin(QV::Lump* wheel, float degrees)
{
    const float a = degrees * kRadiansPerDegree, s = std::sin(a), c = std::cos(a);
    wheel->matrix.X = qvV3{1, 0, 0};
    wheel->matrix.Y = qvV3{0, c, s};
    wheel->matrix.Z = qvV3{0, -s, c};
}

// Maps -1 to 0, 0 to 32767 and 1 to 65534. The even span of 65534 lets zero come back exactly:
// ReadState computes 2 * 32767 / 65534 - 1 = 0. The clamp catches components that rounding has
// pushed just past one.
uint16_t QuantiseUnit(float c)
{
    c = std::clamp(c, -1.0f, 1.0f);
    return static_cast<uint16_t>((c + 1.0f) / 2.0f * 65534.0f + 0.5f);
}
} // namespace

void qvDynSimpleGraphicalWheels::Configure(const char* parameters)
{
    m_parameters = std::make_unique<std::string>(parameters ? parameters : "");
}

qvDynSimpleGraphicalWheels::~qvDynSimpleGraphicalWheels()
{
    m_parameters.reset();
    DetachFromRig();
}

bool qvDynSimpleGraphicalWheels::InitialiseWheels(QV::Lump* lump, const char* fl, const char* fr, const char* rl,
                                                  const char* rr)
{
    if (!lump) {
        qv_ScriptLog_Printf("Error: Can not initialize wheels without a lump");
        return false;
    }
    m_root = lump;
    const char* names[4] = {fl, fr, rl, rr};
    for (int k = 0; k < 4; ++k) {
        m_wheels[k] = names[k] && *names[k] ? qv_Lump_FindByName(names[k], lump) : nullptr;
        if (names[k] && *names[k] && !m_wheels[k])
            qv_ScriptLog_Printf("Graphical wheels: no lump named \"%s\" below the car; that wheel stays still",
                                names[k]);
        // Limits go back to the default here, so both callers read their own limits after this
        // call. The rest height is the lump's present height, so a call after FrameUpdate would
        // take a raised wheel as the rest position.
        m_limits[k] = QV_GRAPHICAL_WHEEL_LIMIT;
        m_rest[k] = m_wheels[k] ? m_wheels[k]->matrix.P.y : 0;
    }
    return true;
}

bool qvDynGraphicalWheelsWithHubs::InitialiseWheels(QV::Lump* lump, const char* fl, const char* fr, const char* rl,
                                                    const char* rr)
{
    if (!qvDynSimpleGraphicalWheels::InitialiseWheels(lump, fl, fr, rl, rr)) return false;
    // The base call has to come first, because HeightLump reads the m_wheels and m_root it sets.
    // Rear wheels keep the rest height taken there.
    for (int k = 0; k < 2; ++k)
        if (QV::Lump* hub = HeightLump(k)) m_rest[k] = hub->matrix.P.y;
    return true;
}

QV::Lump* qvDynGraphicalWheelsWithHubs::HeightLump(int k) const
{
    QV::Lump* wheel = m_wheels[k];
    // A front wheel at the root itself has no hub above it: it moves on its own.
    if (k < 2 && wheel && wheel != m_root && wheel->parent) return wheel->parent;
    return wheel;
}

bool qvDynSimpleGraphicalWheels::InitialiseFromScript(QV::Lump* lump, qvTextScript* script)
{
    std::string names[4];
    if (script) {
        script->position = 0;
        if (qv_Script_FindKeyword(script, "[wheel_names]", "}"))
            for (std::string& n : names)
                if (!qv_Script_ReadName(script, n)) break;
    }
    if (!InitialiseWheels(lump, names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str())) return false;
    if (script) {
        script->position = 0;
        // A list that stops early leaves the remaining limits at their default.
        if (qv_Script_FindKeyword(script, "[graphical_wheel_limits]", "}"))
            for (float& limit : m_limits)
                if (!qv_Script_ReadFloat(script, limit)) break;
    }
    return true;
}

void qvDynSimpleGraphicalWheels::Bind()
{
    qvDynRig* rig = Rig();
    if (!rig) return;
    // The text is used once and released, so a later Bind only looks up the rig floats again. With
    // fewer than four names the wheels stay as they were, and limits of "50,60" change only the
    // front pair.
    if (m_parameters) {
        const char* text = m_parameters->c_str();
        std::vector<std::string> names;
        if (qv_Params_GetList(text, "wheel_names", names) && names.size() >= 4)
            InitialiseWheels(rig->RigLump(), names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str());
        std::string limits;
        if (qv_Params_GetString(text, "graphical_wheel_limits", limits))
            std::sscanf(limits.c_str(), "%f,%f,%f,%f", &m_limits[0], &m_limits[1], &m_limits[2], &m_limits[3]);
        m_parameters.reset();
    }
    static const char* const offsets[4] = {"WHEEL_OFFSET_FL", "WHEEL_OFFSET_FR", "WHEEL_OFFSET_RL", "WHEEL_OFFSET_RR"};
    static const char* const rotations[4] = {"WHEEL_ROTATION_FL", "WHEEL_ROTATION_FR", "WHEEL_ROTATION_RL",
                                             "WHEEL_ROTATION_RR"};
    for (int k = 0; k < 4; ++k) m_offset[k] = rig->FindOrAddFloat(offsets[k], 0);
    for (int k = 0; k < 4; ++k) m_rotation[k] = rig->FindOrAddFloat(rotations[k], 0);
    m_steerAngle = rig->FindOrAddFloat("STEER_ANGLE", 0);
}

float qvDynSimpleGraphicalWheels::Offset(int k) const { return std::min(*m_offset[k], m_limits[k]); }

void qvDynSimpleGraphicalWheels::Steer(float degrees)
{
    for (int k = 0; k < 2; ++k)
        if (m_wheels[k]) qv_M34_PreRotYExact(degrees, m_wheels[k]->matrix);
}

void qvDynGraphicalWheelsWithHubs::Steer(float degrees)
{
    const float a = degrees * kRadiansPerDegree, s = std::sin(a), c = std::cos(a);
    for (int k = 0; k < 2; ++k) {
        QV::Lump* hub = HeightLump(k);
        if (!hub || hub == m_wheels[k]) continue;
        hub->matrix.X = qvV3{c, 0, -s};
        hub->matrix.Y = qvV3{0, 1, 0};
        hub->matrix.Z = qvV3{s, 0, c};
    }
}

void qvDynSimpleGraphicalWheels::FrameUpdate()
{
    // m_steerAngle is the last pointer Bind sets, so it also tells whether the offset and rotation
    // pointers can be read.
    if (!m_steerAngle || qv_ActionReplay_IsPlayingBack()) return;
    for (int k = 0; k < 4; ++k) {
        if (!m_wheels[k]) continue;
        if (QV::Lump* h = HeightLump(k)) h->matrix.P.y = m_rest[k] + Offset(k);
        SetSpin(m_wheels[k], *m_rotation[k]);
    }
    Steer(*m_steerAngle);
}

void qvDynSimpleGraphicalWheels::WriteState(uint8_t* record)
{
    // The record advances in the loop header, so a missing wheel still takes up its 16 bytes,
    // which are left unwritten, and the later wheels keep their places.
    for (int k = 0; k < 4; ++k, record += 16) {
        const QV::Lump* wheel = m_wheels[k];
        if (!wheel) continue;
        qvQuat q;
        qv_M34_ToQuat(wheel->matrix, q);
        const uint16_t u[4] = {QuantiseUnit(q.x), QuantiseUnit(q.y), QuantiseUnit(q.z), QuantiseUnit(q.w)};
        std::memcpy(record, u, 8);
        const float p[3] = {wheel->matrix.P.x, wheel->matrix.P.y, wheel->matrix.P.z};
        const uint64_t packed = qv_QuantiseV3_8(p, -10.0f, 10.0f);
        std::memcpy(record + 8, &packed, 8);
    }
}

void qvDynSimpleGraphicalWheels::ReadState(const uint8_t* record)
{
    for (int k = 0; k < 4; ++k, record += 16) {
        QV::Lump* wheel = m_wheels[k];
        if (!wheel) continue;
        uint16_t u[4];
        std::memcpy(u, record, 8);
        qvQuat q{2.0f * u[0] / 65534.0f - 1, 2.0f * u[1] / 65534.0f - 1, 2.0f * u[2] / 65534.0f - 1,
                 2.0f * u[3] / 65534.0f - 1};
        // Rounding to 16 bits moves the quaternion slightly off unit length, which would otherwise
        // scale the wheel.
        qv_Quat_Normalise(q);
        uint64_t packed;
        std::memcpy(&packed, record + 8, 8);
        float p[3];
        qv_DequantiseV3_8(packed, -10.0f, 10.0f, p);
        qv_Quat_ToM34(q, wheel->matrix);
        wheel->matrix.P = qvV3{p[0], p[1], p[2]};
    }
}
