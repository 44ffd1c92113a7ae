/*
 * Steps one car for its rig and trades values with the rig through pointers to its named
 * variables. Configure only keeps the text; the first Bind with a rig uses it to make the car,
 * place the wheels and load the modules, and each such Bind fetches the pointers.
 * StepBeforePhysics then copies inputs in, steps the car and publishes the results, while
 * FrameUpdate hands the car to the modules. WriteState and ReadState carry gear, revs and wheel
 * contact through a compact record.
 */
#include "engine/dynamics/vehicle/WheelsAttachment.h"

#include "engine/data/Params.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/dynamics/vehicle/WheelModules.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/Quantise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMaxRevsOfRecord = 10000.0f;
} // namespace

float qv_Wheels_NextRotation(float degrees, float spin)
{
    // Spin is in radians a second and the angle in degrees. The floor wraps both ways: 370 becomes
    // 10, and -10 becomes 350.
    const float r = degrees + spin * kDegreesPerRadian * QV_CAR_STEP;
    const float wrapped = r - 360.0f * std::floor(r / 360.0f);
    return wrapped >= 360.0f ? 0.0f : wrapped; // a tiny negative angle rounds up to 360
}

float qv_Wheels_EngineLoad(const PhysicsCar* car)
{
    // Any handbrake at all makes the load 0. Otherwise a driveReaction2 of 3000 with a
    // driveReaction of 0.25 gives 0.75, or -0.75 in a reverse gear.
    float load = car->handbrake == 0 ? car->driveReaction2 / 6000.0f + car->driveReaction : 0;
    if (car->engine->gear < 0) load = -load;
    return std::clamp(load, -1.0f, 1.0f);
}

void qvDynWheelsAttachment::Configure(const char* parameters)
{
    // A null text is stored as an empty one, so the pointer is set either way and Bind still makes
    // a car with the default layout.
    m_parameters = std::make_unique<std::string>(parameters ? parameters : "");
}

qvDynWheelsAttachment::~qvDynWheelsAttachment()
{
    // The attachment owns its modules through raw pointers, so it deletes them itself, before the
    // car they were attached to.
    for (qvIDynWheelsModule* m : m_modules) delete m;
    m_modules.clear();
    if (m_car) qv_Car_Destroy(m_car);
    m_car = nullptr;
    m_parameters.reset();
    DetachFromRig();
}

void qvDynWheelsAttachment::AddModule(std::unique_ptr<qvIDynWheelsModule> module)
{
    if (!module) return;
    qvIDynWheelsModule* m = module.release();
    m_modules.push_back(m);
    // A module added before the car exists is attached later by Bind, so modules can be added at
    // any time.
    if (m_car) m->AttachToCar(m_car);
}

bool qvDynWheelsAttachment::AddModuleByName(qvClassRegistry& registry, const char* className, const char* parameters)
{
    qvIDynWheelsModule* made = nullptr;
    if (!registry.CreateAs(className, &made, parameters)) return false;
    AddModule(std::unique_ptr<qvIDynWheelsModule>(made));
    return true;
}

// Needs at least four names, in the order FL, FR, RL, RR, and a car already made; Bind checks
// both.
void qvDynWheelsAttachment::LayOutFromLumps(const std::vector<std::string>& names)
{
    QV::Lump* fl = nullptr;
    for (int k = 0; k < 4; ++k) {
        QV::Lump* wheel = qv_Lump_FindByName(names[k].c_str(), m_lump);
        if (k == 0) fl = wheel;
        if (!wheel) continue; // that wheel keeps the default layout
        qvM34 relative;
        qv_Lump_GetRelativeMatrix(m_lump, wheel, relative);
        qvBox box;
        qvV3 centre{0, 0, 0};
        // Without bounds the box is empty and the centre is the wheel lump's origin.
        if (qv_Lump_GetBoundingBox(wheel, box, nullptr) == 0)
            centre = qvV3{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
        qvV3 mount;
        qv_M34_TransformPoint(relative, centre, mount);
        // Only x and z come from the model. The height is the car's rest offset, as in the default
        // layout.
        mount.y = m_car->restOffset;
        m_car->mounts[k] = mount;
    }
    // A wheel without bounds has no width to take: the car keeps its tyre half-width.
    qvBox box;
    if (fl && qv_Lump_GetBoundingBox(fl, box, nullptr) == 0) m_car->tyreHalfWidth = 0.8f * (box.max.x - box.min.x);
}

void qvDynWheelsAttachment::Bind()
{
    qvDynRig* rig = Rig();
    if (!rig) return;
    // The stored text doubles as the mark of a first Bind. It is dropped below even when no car
    // could be made, so a later Bind only fetches the pointers again.
    if (m_parameters) {
        m_lump = rig->RigLump();
        m_car = m_car ? m_car : qv_Car_Create(m_lump);
        if (m_car) {
            m_car->options |= QV_CAR_ANALOG_THROTTLE | QV_CAR_INSTANT_BRAKES;
            const float h = m_car->restOffset, half = QV_WHEELS_DEFAULT_TRACK * 0.5f;
            // The defaults go in first, because LayOutFromLumps overwrites only the wheels whose
            // lumps it finds.
            m_car->mounts[0] = qvV3{-half, h, QV_WHEELS_DEFAULT_FRONT};
            m_car->mounts[1] = qvV3{half, h, QV_WHEELS_DEFAULT_FRONT};
            m_car->mounts[2] = qvV3{-half, h, QV_WHEELS_DEFAULT_REAR};
            m_car->mounts[3] = qvV3{half, h, QV_WHEELS_DEFAULT_REAR};
            m_car->handling->dirty = 1;
            std::vector<std::string> names;
            if (qv_Params_GetList(m_parameters->c_str(), "wheel_names", names) && names.size() >= 4)
                LayOutFromLumps(names);
            // Runs before the named modules are made. AddModule attaches those itself now that the
            // car exists, so no module is attached twice.
            for (qvIDynWheelsModule* m : m_modules) m->AttachToCar(m_car);
            // Modules named in the text ("wheel_modules SkidNoise, TyreSmoke"), each configured
            // from the same text; an unknown name is logged by the registry and left out.
            std::vector<std::string> modules;
            qvClassRegistry* registry = qvClassRegistry::Instance();
            if (registry && qv_Params_GetList(m_parameters->c_str(), "wheel_modules", modules))
                for (const std::string& name : modules) AddModuleByName(*registry, name.c_str(), m_parameters->c_str());
        }
        m_parameters.reset();
    }
    m_wheelsOnGround = rig->FindOrAddInt("NUM_WHEELS_ON_GROUND");
    // These four are looked up and not added, so they may be null, and StepBeforePhysics tests
    // each before use. The variables fetched with FindOrAdd are used there without a test.
    m_throttle = rig->FindFloat("THROTTLE");
    m_left = rig->FindFloat("LEFT");
    m_right = rig->FindFloat("RIGHT");
    m_brake = rig->FindFloat("BRAKE");
    m_handBrake = rig->FindOrAddFloat("HAND_BRAKE", 0);
    m_analogSteering = rig->FindOrAddFloat("ANALOG_STEERING", 0);
    static const char* const offsets[4] = {"WHEEL_OFFSET_FL", "WHEEL_OFFSET_FR", "WHEEL_OFFSET_RL", "WHEEL_OFFSET_RR"};
    static const char* const rotations[4] = {"WHEEL_ROTATION_FL", "WHEEL_ROTATION_FR", "WHEEL_ROTATION_RL",
                                             "WHEEL_ROTATION_RR"};
    for (int k = 0; k < 4; ++k) m_offset[k] = rig->FindOrAddFloat(offsets[k], 0);
    for (int k = 0; k < 4; ++k) m_rotation[k] = rig->FindOrAddFloat(rotations[k], 0);
    m_steerAngle = rig->FindOrAddFloat("STEER_ANGLE", 0);
    m_windSpeed = rig->FindOrAddFloat("WIND_SPEED", 0);
    m_transmissionSpeed = rig->FindOrAddFloat("TRANSMISSION_SPEED", 0);
    m_revs = rig->FindOrAddFloat("ENGINE_REVS", 0);
    m_load = rig->FindOrAddFloat("ENGINE_LOAD", 0);
    m_gear = rig->FindOrAddInt("GEAR");
}

void qvDynWheelsAttachment::FrameUpdate()
{
    if (!m_car) return;
    for (qvIDynWheelsModule* m : m_modules) m->UpdateWheels(m_car);
}

void qvDynWheelsAttachment::Reset()
{
    for (qvIDynWheelsModule* m : m_modules) m->ResetWheels();
}

void qvDynWheelsAttachment::StepBeforePhysics()
{
    PhysicsCar* car = m_car;
    // m_gear is the last pointer Bind fetches, so once it is set the others have been fetched too.
    if (!car || !m_gear) return;
    // A rig that publishes the driver's inputs drives its car through them.
    if (m_throttle) {
        car->throttle = *m_throttle;
        if (m_left) car->steerLeft = *m_left;
        if (m_right) car->steerRight = *m_right;
        if (m_brake) car->brake = *m_brake;
        // A handbrake already on keeps its value, so holding the input does not restart the
        // build-up.
        if (*m_handBrake == 0)
            car->handbrake = 0;
        else if (car->handbrake == 0)
            car->handbrake = 1.1920929e-7f; // marked on: the car's input builds the force up
        if (*m_analogSteering != 0)
            car->options |= QV_CAR_ANALOG_STEERING;
        else
            car->options &= ~uint32_t(QV_CAR_ANALOG_STEERING);
    }
    // The inputs must be in the car before this call, and the values published below are those
    // after the step.
    qv_Car_PrepareAndStep(car);
    *m_wheelsOnGround = car->wheelsOnGround;
    if (car->throttle >= 0.1f || car->brake >= 0.1f) car->sleepCounter = 0;
    // The wheel follows the probe but hangs no lower than the give allows. With a rest offset of
    // 0.5 and a give of 0.1, a probe of 0.3 gives 0.2, and a probe of 0.7 gives -0.1 instead of
    // -0.2.
    for (int k = 0; k < 4; ++k) *m_offset[k] = std::max(car->restOffset - car->probe[k], -car->give[k]);
    *m_steerAngle = std::atan((car->mounts[0].z - car->rearCentre.z) * car->curvature) * kDegreesPerRadian;
    *m_gear = car->engine->gear;
    for (int k = 0; k < 4; ++k) *m_rotation[k] = qv_Wheels_NextRotation(*m_rotation[k], car->spin[k]);
    *m_revs = car->engine->maxRevs != 0 ? car->engine->rpm / car->engine->maxRevs : 0;
    *m_transmissionSpeed = car->shaftSpeed;
    // The factor 3600 / 1600 is 2.25, so a body speed of 40 is published as 90.
    const qvPhysicsObject* body = qv_Car_Body(car);
    *m_windSpeed = body ? qv_V3_Length(body->velocity) * 3600.0f / 1600.0f : 0;
    *m_load = qv_Wheels_EngineLoad(car);
}

void qvDynWheelsAttachment::StepAfterPhysics()
{
    if (m_car) qv_Car_CountStationary(m_car);
}

// Fills bytes 0, 1 and 3 and leaves byte 2 alone. Without a car the record is not touched.
void qvDynWheelsAttachment::WriteState(uint8_t* record)
{
    if (!m_car) return;
    record[0] = static_cast<uint8_t>(m_car->engine->gear & 0xFF);
    record[1] = qv_QuantiseFloat7(m_car->engine->rpm, 0, kMaxRevsOfRecord);
    record[3] = static_cast<uint8_t>(m_car->wheelsOnGround & 0xFF);
}

void qvDynWheelsAttachment::ReadState(const uint8_t* record)
{
    if (!m_car) return;
    // The signed cast brings reverse gears back: -1 is written as 255 and read as -1 again.
    m_car->engine->gear = static_cast<int8_t>(record[0]);
    // The revs come back in steps of about 79, so a byte of 63 gives 5000. The angular speed is
    // derived from the same value, to keep the two in agreement.
    m_car->engine->rpm = record[1] * kMaxRevsOfRecord / 126.0f;
    m_car->engine->w = m_car->engine->rpm * 0.10471976f; // radians a second
    m_car->wheelsOnGround = record[3];
}
