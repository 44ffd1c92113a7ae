/*
 * Turns the tyre state of a car into sound, ground marks and smoke. A module loads its resources
 * in Configure, hangs any lumps below the car's lump in AttachToCar, and reads the car afresh in
 * UpdateWheels. Configure has to come before AttachToCar, because it makes the lumps that are
 * attached. Noise and smoke share one skid measure with a threshold each, while the marks work
 * from slide and contact data.
 */
#include "engine/dynamics/vehicle/WheelModules.h"

#include "engine/data/Params.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Random.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/SkidMarks.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

float qv_Wheels_SkidAmount(const PhysicsCar* car, int k, float threshold)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (!body || body->mass <= 0) return 0;
    const float mass = body->mass;
    // The slip work a wheel may do before it counts as skidding. For a mass of 1000 this is 5 *
    // 3750 = 18750; a wheel with a + b = 37500 then has g = 1, and at a load share of 0.5 the
    // result is 0.5.
    const float m5 = 5.0f * (mass * 15.0f * 0.25f);
    const float a = std::fabs(car->lateralTyreImpulse[k] * car->lateralSpeed[k]);
    // Slip along the rolling direction counts half as much as slip across it. Both terms are
    // absolute, so opposite signs cannot cancel out.
    const float b = std::fabs(car->longForce[k] * car->slipVelocity[k]) * 0.5f;
    const float g = (a + b - m5) / m5;
    if (g < 0) return 0;
    // Gravity points down the negative y axis, so the minus sign makes the weight positive. A
    // share of 1 below means the wheel carries just its static load.
    const float weight = -qv_Env_GravityVector().y * mass * car->loadFraction[k];
    if (weight <= 0) return 0; // no gravity or no static share: no load share to judge by
    const float share = car->load[k] / weight;
    return share > threshold ? share * g : 0;
}

// ---- Skid noise ----

void qvDynSkidNoise::Configure(const char* parameters)
{
    // A second call replaces the list. The sounds belong to the sound system, so they are dropped
    // here without a release. Names that do not load are left out, and an empty list simply keeps
    // the module silent.
    m_sounds.clear();
    std::vector<std::string> names;
    qv_Params_GetList(parameters ? parameters : "", "sounds", names);
    qvSoundSystem* system = qv_SoundSystem();
    if (!system) return;
    for (const std::string& name : names)
        if (qvSound* s = system->LoadSound3D(name.c_str())) m_sounds.push_back(s);
}

qvDynSkidNoise::~qvDynSkidNoise()
{
    // A playing channel would clear its slot in this module when it ends: stop it first.
    for (qvSoundChannel*& c : m_channels) {
        if (!c) continue;
        // The handle goes before Stop, so an end callback run by Stop has no slot to write to.
        c->SetOwnerHandle(nullptr);
        c->Stop();
        c = nullptr;
    }
    m_sounds.clear();
}

void qvDynSkidNoise::UpdateWheels(PhysicsCar* car)
{
    if (!car || qv_Time_IsPaused()) return;
    float sum = 0;
    for (int k = 0; k < 4; ++k) sum += qv_Wheels_SkidAmount(car, k, QV_SKID_NOISE_THRESHOLD);
    // The exact test works because a wheel below its limits returns a plain 0. The fade takes 0.1
    // off the volume at each update, so a channel at 0.5 is silent after five. It is not stopped,
    // and keeps its slot until it ends.
    if (sum == 0) {
        for (qvSoundChannel* c : m_channels)
            if (c) c->SetVolume(std::max(c->GetVolume() - 0.1f, 0.0f));
        return;
    }
    // Once the current sound is past its half, the other slot takes over, so a new sound starts
    // while the old one plays out. If that slot is still busy, the next test leaves without
    // starting anything.
    if (m_channels[m_current] && m_channels[m_current]->GetPositionFraction() > 0.5f) m_current ^= 1;
    // The empty list has to leave here, since the random range below would otherwise end at -1.
    if (m_channels[m_current] || m_sounds.empty()) return;
    qvSound* sound = m_sounds[qv_RandomInt(0, int(m_sounds.size()) - 1)];
    qvSoundChannel* channel = sound->PlayAttached(reinterpret_cast<qvLump*>(car->lump));
    if (!channel) return;
    m_channels[m_current] = channel;
    // The channel keeps the address of the slot and clears it at its end, which is how the slot
    // becomes free again. The module must therefore stay at the same address while a channel
    // plays.
    channel->SetOwnerHandle(&m_channels[m_current]);
    channel->SetEndCallback(qvSoundChannel::ClearOwnerHandleOnEnd);
    channel->SetFrequency(qv_RandomFloat(0.8f, 1.0f) * sound->GetDefaultFrequency());
    // Volume is set once, at the start: a sum of 1 gives 0.35, and from 2.5 upwards it stays at
    // 0.5.
    channel->SetVolume(std::min(0.1f * sum + 0.25f, 0.5f));
}

// ---- Skid marks ----

namespace {
// Wheel k's contact point in world space: its mount lowered by the probe distance.
qvV3 ContactPoint(const PhysicsCar* car, int k)
{
    const qvM34& m = car->lump->matrix;
    // The probe distance is taken off in the car's own space, before the transform, so the point
    // leans with the car.
    const qvV3 local{car->mounts[k].x, car->mounts[k].y - car->probe[k], car->mounts[k].z};
    qvV3 world;
    qv_M34_TransformPoint(m, local, world);
    return world;
}
} // namespace

void qvDynSkidMarks::Configure(const char* parameters)
{
    std::string name;
    qv_Params_GetString(parameters ? parameters : "", "image", name);
    qvImage* image = name.empty() ? nullptr : qv_Image_Load(name.c_str());
    // The marks are made even without an image.
    m_marks = qv_SkidMarks_Create(0.5f, 0.5f, image);
    if (image) qv_Image_Release(image); // the marks hold their own
    if (!m_marks) return;
    m_lump = qv_Lump_CreateWithObject("Skids", m_marks);
    m_marks->Release(); // the lump's now
    // With no lump to hold the marks, the pointer must not be kept after the Release above. A null
    // m_marks turns UpdateWheels and ResetWheels into no-ops.
    if (!m_lump) {
        m_marks = nullptr;
        return;
    }
    m_lump->matrix = qv_M34_Identity();
    m_lump->randomValue = qv_Random_Fraction();
    m_lump->flags |= 0x1;
}

qvDynSkidMarks::~qvDynSkidMarks()
{
    // The lump shows the marks: both leave the scene together.
    if (m_lump) {
        qv_Lump_Detach(m_lump);
        qv_Lump_Destroy(m_lump);
    }
    m_lump = nullptr;
    m_marks = nullptr;
}

void qvDynSkidMarks::AttachToCar(PhysicsCar* car)
{
    if (m_lump && car && car->lump) qv_Lump_Attach(m_lump, car->lump);
}

void qvDynSkidMarks::ResetWheels()
{
    if (!m_marks) return;
    for (qvSkidTrack& t : m_marks->tracks) {
        // The strip ends; the marks already laid stay on the ground.
        t.flags &= uint8_t(~QV_SKID_STRIP_ACTIVE);
        t.stripSegments = 0;
        t.last = -1;
    }
}

void qvDynSkidMarks::UpdateWheels(PhysicsCar* car)
{
    if (!m_marks || !car || !car->lump) return;
    const qvPhysicsObject* body = qv_Car_Body(car);
    qvSkidWheel wheels[4];
    for (int k = 0; k < 4; ++k) {
        qvSkidWheel& w = wheels[k];
        w.contact = car->load[k];
        // Either kind of contact puts the wheel on the ground, but only a ground face supplies a
        // plane. A wheel standing on a body alone goes on without one.
        w.currentGround = car->groundFace[k] != nullptr || car->contactRecord[k] != nullptr;
        w.surfaceIsBody = car->contactRecord[k] != nullptr;
        if (const qvDynFace* f = car->groundFace[k]) w.ground = qvPlane{f->n, f->offset};
        // How far the tyre slides across its rolling direction, as a slip ratio.
        w.slide = k < 2 ? car->slideFront : car->slideRear;
        // The slide value is shared by the two wheels of an axle. Only when it is exactly 0 does
        // the wheel's own lateral slip stand in.
        if (w.slide == 0) w.slide = car->lateralSlip[k];
        w.position = ContactPoint(car, k);
        w.width = 2.0f * car->tyreHalfWidth;
        w.velocity = body ? body->velocity : qvV3{};
    }
    m_marks->AddSegment(wheels, 4);
}

// ---- Tyre smoke ----

void qvDynTyreSmoke::Configure(const char* parameters)
{
    std::string name;
    qv_Params_GetString(parameters ? parameters : "", "image", name);
    m_image = name.empty() ? nullptr : qv_Image_Load(name.c_str());
    QV::Lump* first = qv_Lump_CreatePointEmitter(1, 1, 90, 0);
    // Without a first emitter all four slots stay null, and the other methods skip null slots.
    if (!first) return;
    auto* e = static_cast<QV::ParticleEmitter*>(first->object);
    e->flags |= PEMIT_WORLD_DIRECTIONS | PEMIT_DRAG | PEMIT_LINEAR_BLEND | PEMIT_CAMERA_ROWS;
    e->flags &= ~uint32_t(PEMIT_CONE);
    // A puff that lives 1.5 s, grows from 0.75 to 5 across, and slows under drag.
    e->life = 1.5f;
    e->sizeStart = 0.75f;
    e->sizeEnd = 5.0f;
    e->drag = 0.5f;
    e->maxSpeed = 2.0f;
    // The first texture slot of each layer loses its flag byte (the particle mark of creation
    // among it): the smoke's alpha comes from its image and colours alone.
    for (qvEmitterLayer& layer : e->layers)
        if (layer.material && !layer.material->textureSlots.empty()) layer.material->textureSlots[0].slotFlags = 0;
    m_emitters[0] = first;
    // Cloning comes after the settings above so that the copies start with them. What differs
    // between wheels, the velocity pointer, is set afterwards.
    for (int k = 1; k < 4; ++k) {
        m_emitters[k] = qv_Lump_New();
        qv_Lump_Clone(m_emitters[k], first);
    }
    // The image goes into the first texture slot of the layer materials (the clones share the
    // first emitter's), which are rebuilt once each.
    if (m_image) {
        // Remembers the materials already handled. Four emitters sharing one material meet it four
        // times, but it is rebuilt only the first time.
        std::vector<QV::Material*> done;
        for (QV::Lump* l : m_emitters) {
            auto* em = l ? static_cast<QV::ParticleEmitter*>(l->object) : nullptr;
            if (!em) continue;
            for (qvEmitterLayer& layer : em->layers) {
                QV::Material* m = layer.material;
                if (!m || std::find(done.begin(), done.end(), m) != done.end()) continue;
                done.push_back(m);
                // A material without slots gets one first, as slot 0 is indexed right after.
                if (m->textureSlots.empty()) qv_Material_SetTextureSlotCount(m, 1);
                qv_MaterialSlot_SetImage(m->textureSlots[0], m_image);
                qv_Material_Rebuild(m, 0x80);
            }
        }
    }
    for (int k = 0; k < 4; ++k)
        if (auto* em = static_cast<QV::ParticleEmitter*>(m_emitters[k]->object)) {
            // The emitter reads its velocity through a pointer into this module, so UpdateWheels
            // only has to write m_velocity. The destructor takes the pointer back before the lump
            // goes, so no emitter is left pointing into a dead module.
            em->inheritVelocity = &m_velocity[k];
            em->rate = 0;
        }
}

qvDynTyreSmoke::~qvDynTyreSmoke()
{
    for (QV::Lump*& l : m_emitters) {
        if (!l) continue;
        if (auto* em = static_cast<QV::ParticleEmitter*>(l->object)) em->inheritVelocity = nullptr;
        qv_Lump_Detach(l);
        qv_Lump_Destroy(l);
        l = nullptr;
    }
    if (m_image) qv_Image_Release(m_image);
    m_image = nullptr;
}

void qvDynTyreSmoke::AttachToCar(PhysicsCar* car)
{
    if (!car || !car->lump) return;
    for (int k = 0; k < 4; ++k) {
        if (!m_emitters[k]) continue;
        qv_Lump_Attach(m_emitters[k], car->lump);
        // The place is set once, when attaching; suspension travel does not move the emitter.
        m_emitters[k]->matrix.P = qvV3{car->mounts[k].x, 0, car->mounts[k].z};
    }
}

void qvDynTyreSmoke::UpdateWheels(PhysicsCar* car)
{
    if (!car) return;
    const qvPhysicsObject* body = qv_Car_Body(car);
    for (int k = 0; k < 4; ++k) {
        QV::Lump* l = m_emitters[k];
        auto* e = l ? static_cast<QV::ParticleEmitter*>(l->object) : nullptr;
        if (!e) continue;
        const float amount = qv_Wheels_SkidAmount(car, k, QV_TYRE_SMOKE_THRESHOLD);
        if (amount == 0 || !body) {
            e->rate = 0;
            continue;
        }
        // Full intensity is reached at an amount of 2. An amount of 1 gives 0.5 and alpha 128;
        // full intensity would give 256, which no longer fits the byte, hence the limit of 255.
        const float intensity = std::min(0.5f * amount, 1.0f);
        const uint32_t alpha = std::min(uint32_t(intensity * 256.0f), 255u);
        e->colourStart = (alpha << 24) | QV_TYRE_SMOKE_GREY;
        // The end colour has zero alpha, so a puff fades out to nothing over its life.
        e->colourEnd = QV_TYRE_SMOKE_GREY;
        e->materialParameter = intensity;
        const qvV3 p = l->matrix.P, c = body->centreOfMass;
        // The arm runs from the centre of mass to the emitter in the car's space. The cross
        // product gives the speed that the car's turning adds there, and the matrix turns it into
        // world space before it joins the body's world velocity. The random part spreads the puffs
        // sideways, and 1.5 lifts them.
        const qvV3 arm{p.x - c.x, p.y - c.y, p.z - c.z};
        qvV3 spin, world;
        qv_V3_Cross(body->angularVelocity, arm, spin);
        qv_V3_MulRowM33(car->lump->matrix, spin, world);
        m_velocity[k] = qvV3{body->velocity.x + world.x + qv_RandomFloat(-1, 1), body->velocity.y + world.y + 1.5f,
                             body->velocity.z + world.z + qv_RandomFloat(-1, 1)};
        e->speed = 0; // the puff moves with the inherited velocity alone
        e->rate = QV_TYRE_SMOKE_RATE;
    }
}
