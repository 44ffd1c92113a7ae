// Wheel modules: small effects a wheels attachment owns and feeds with its car every update. Skid
// marks paint tracks under the wheels (a "Skids" lump below the car); skid noise ("SkidNoise")
// plays its sounds on two alternating channels while the wheels skid; tyre smoke ("TyreSmoke")
// emits from one point emitter per wheel. Skid noise and smoke judge a wheel's skid with the same
// measure (qv_Wheels_SkidAmount). Main thread only.
#pragma once

#include "engine/dynamics/ClassFactory.h"

#include "engine/maths/Vector.h"

#include <array>
#include <cstdint>
#include <vector>

struct PhysicsCar;
namespace QV {
class Lump;
class SkidMarks;
} // namespace QV
class qvSound;
class qvSoundChannel;
struct qvImage;

constexpr uint32_t QV_TYRE_SMOKE_GREY = 0x808080;
constexpr float QV_TYRE_SMOKE_RATE = 10.0f;

class qvIDynWheelsModule : public qvIClassFactoryBase {
public:
    virtual void UpdateWheels(PhysicsCar* car) = 0;
    virtual void AttachToCar(PhysicsCar* car) = 0;
    virtual void ResetWheels() = 0;
};

constexpr float QV_SKID_NOISE_THRESHOLD = 0.2f;
constexpr float QV_TYRE_SMOKE_THRESHOLD = 0.1f;

// How hard wheel k skids: 0 when it does not (its load share not above the threshold), else its
// load share times the excess of its slip work over five times a quarter of fifteen times the mass.
float qv_Wheels_SkidAmount(const PhysicsCar* car, int k, float threshold);

class qvDynSkidNoise : public qvIDynWheelsModule {
public:
    void Configure(const char* parameters) override; // "sounds": names, blanks, tabs or commas between
    ~qvDynSkidNoise() override;
    void UpdateWheels(PhysicsCar* car) override;
    void AttachToCar(PhysicsCar*) override {}
    void ResetWheels() override {}

    const std::vector<qvSound*>& Sounds() const { return m_sounds; }
    qvSoundChannel* Channel(int slot) const { return m_channels[slot]; }
    int Current() const { return m_current; }

private:
    std::vector<qvSound*> m_sounds; // the sound system's
    std::array<qvSoundChannel*, 2> m_channels{};
    int m_current = 0;
};

// Skid marks under the wheels: "image" names the marks' image. The module makes the "Skids" lump
// that shows them and puts it below the car's lump when attached; destroyed, it takes the lump
// out of the scene with its marks.
class qvDynSkidMarks : public qvIDynWheelsModule {
public:
    void Configure(const char* parameters) override;
    ~qvDynSkidMarks() override;
    void UpdateWheels(PhysicsCar* car) override;
    void AttachToCar(PhysicsCar* car) override;
    void ResetWheels() override; // every track closed

    QV::SkidMarks* Marks() const { return m_marks; }
    QV::Lump* Lump() const { return m_lump; }

private:
    QV::SkidMarks* m_marks = nullptr; // held by the lump while it shows them
    QV::Lump* m_lump = nullptr;       // owned
};

// Tyre smoke: one point emitter a wheel (FL, FR, RL, RR) below the car's lump, at the wheel's
// mount on the ground plane of the car; "image" names the smoke's image. A skidding wheel's
// emitter puffs grey smoke (alpha by how hard it skids) carried with the wheel's ground velocity;
// the others are quiet. The module owns its emitter lumps.
class qvDynTyreSmoke : public qvIDynWheelsModule {
public:
    void Configure(const char* parameters) override;
    ~qvDynTyreSmoke() override;
    void UpdateWheels(PhysicsCar* car) override;
    void AttachToCar(PhysicsCar* car) override;
    void ResetWheels() override {}

    QV::Lump* Emitter(int k) const { return m_emitters[k]; }
    const qvV3& EmitterVelocity(int k) const { return m_velocity[k]; }

private:
    qvImage* m_image = nullptr;
    std::array<QV::Lump*, 4> m_emitters{};
    std::array<qvV3, 4> m_velocity{}; // the emitters' inherited velocities (world)
};
