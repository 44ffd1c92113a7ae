// The rig attachment that turns a rig into a car ("DynamicsWheels"): bound, it makes a physics car
// for the rig's lump, lays the four wheels out from the wheel lumps its parameter text names
// ("wheel_names": FL, FR, RL, RR), runs the car once a dynamics step before the physics and counts
// its rest after, and publishes the car's state as rig values (the wheels' offsets and rotations,
// steer angle, gear, revs, load and speeds) for the engine sound and the graphical wheels. When
// the rig publishes "THROTTLE" (game code made it before binding), the driver's inputs come from
// the rig values "THROTTLE", "LEFT", "RIGHT", "BRAKE", "HAND_BRAKE" and "ANALOG_STEERING" each
// step; otherwise the car's own input fields are left to whoever sets them. It owns
// its wheel modules (skid marks, skid noise, tyre smoke) and hands them the car; the modules named
// in its text ("wheel_modules": class names) are made at bind, each configured from the same text.
// The rig's frame pass updates the modules, and placing the rig resets them. Main thread only.
#pragma once

#include "engine/dynamics/DynRig.h"

#include <memory>
#include <string>
#include <vector>

struct PhysicsCar;
class qvIDynWheelsModule;

constexpr float QV_WHEELS_DEFAULT_FRONT = 1.5f;
constexpr float QV_WHEELS_DEFAULT_REAR = -1.5f;
constexpr float QV_WHEELS_DEFAULT_TRACK = 1.2f;

// A wheel's rotation after one step of its spin (radians a second), in degrees in [0, 360).
float qv_Wheels_NextRotation(float degrees, float spin);
// The engine load the rig publishes: the drive reactions while the handbrake is off (0 with it
// on), against the drive in reverse, within [-1, 1].
float qv_Wheels_EngineLoad(const PhysicsCar* car);

class qvDynWheelsAttachment : public qvDynRigAttachment {
public:
    void Configure(const char* parameters) override;
    ~qvDynWheelsAttachment() override;
    void FrameUpdate() override; // the modules' UpdateWheels
    void StepBeforePhysics() override;
    void StepAfterPhysics() override;
    void Bind() override;
    void Reset() override; // the modules' ResetWheels
    int StateSize() override { return 4; }
    void WriteState(uint8_t* record) override;
    void ReadState(const uint8_t* record) override;

    // Takes the module over and attaches it to the car (at once when bound, else at Bind).
    void AddModule(std::unique_ptr<qvIDynWheelsModule> module);
    // Makes a module by class name through the registry and adds it; false for an unknown name
    // or a class that is no wheel module.
    bool AddModuleByName(qvClassRegistry& registry, const char* className, const char* parameters);

    PhysicsCar* Car() const { return m_car; }
    const std::vector<qvIDynWheelsModule*>& Modules() const { return m_modules; }

private:
    void LayOutFromLumps(const std::vector<std::string>& names);

    QV::Lump* m_lump = nullptr;
    PhysicsCar* m_car = nullptr;
    int32_t* m_wheelsOnGround = nullptr;
    float* m_throttle = nullptr;
    float* m_left = nullptr;
    float* m_right = nullptr;
    float* m_brake = nullptr;
    float* m_handBrake = nullptr;
    float* m_analogSteering = nullptr;
    float* m_offset[4]{};
    float* m_rotation[4]{};
    float* m_steerAngle = nullptr;
    float* m_revs = nullptr;
    float* m_windSpeed = nullptr;
    float* m_transmissionSpeed = nullptr;
    float* m_load = nullptr;
    int32_t* m_gear = nullptr;
    std::vector<qvIDynWheelsModule*> m_modules; // owned
    std::unique_ptr<std::string> m_parameters;  // kept from Configure until Bind
};
