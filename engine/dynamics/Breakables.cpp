/*
 * Decides when a body breaks under contact impulses and what happens to it then. The physics asks
 * ShouldBreak, which works out the share of the impulse that carries the body's weight and hands
 * it to JudgeStep, where a record per owner sums the hits of successive steps. Once the limit is
 * passed, Break moves the body far down and stills it; the replacing kind first creates an
 * accessory at its place and throws the pieces outwards. The reference count is zero for a single
 * owner, so sharing has to raise it before a second body may release.
 */
#include "engine/dynamics/Breakables.h"

#include "engine/data/Params.h"
#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysRows.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/system/Log.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kDrop = 100000.0f;
constexpr uint32_t kForcedRest = 0x100000;
constexpr uint16_t kBroken = 0x200;

QV::Lump* OwnerLump(const void* owner) { return const_cast<QV::Lump*>(static_cast<const QV::Lump*>(owner)); }

} // namespace

// A missing key counts as success and leaves out untouched, so a default or a value from an
// earlier Configure stays.
bool qvDynBreakableDisappear::ReadNumber(const char* parameters, const char* key, float& out)
{
    std::string text;
    if (!qv_Params_GetString(parameters, key, text)) return true;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The number must use up the whole text: "12x" stops strtof at the x, end falls short of the
    // text's end and the value is refused.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || std::fabs(value) > 1e12f) {
        m_fault = std::string(key) + ": \"" + text + "\" is not a finite number";
        return false;
    }
    out = value;
    return true;
}

void qvDynBreakableDisappear::Configure(const char* parameters)
{
    m_fault.clear();
    ReadNumber(parameters, "break_impulse", m_breakImpulse);
}

float qvDynBreakableDisappear::ContactImpulse(const void* owner) const
{
    for (const Contact& c : m_contacts)
        if (c.owner == owner) return c.before + c.now;
    return 0;
}

bool qvDynBreakableDisappear::JudgeStep(const void* owner, float impulse, float load, uint32_t step, float& fraction)
{
    // A negative break impulse is no threshold: such a body never breaks (it would otherwise
    // break at the lightest touch and hand back a negative impulse scale).
    if (!(m_breakImpulse >= 0.0f) || !std::isfinite(impulse)) return false;
    Contact* c = nullptr;
    for (Contact& k : m_contacts)
        if (k.owner == owner) c = &k;
    if (!c) {
        m_contacts.push_back(Contact{owner, step, 0, 0});
        c = &m_contacts.back();
    } else if (step == c->step + 1) {
        c->before += c->now; // the contact goes on
    } else if (step != c->step) {
        c->before = 0; // a new contact after a gap
    }
    c->step = step;
    // The part of the step's impulse beyond what holds the body up; a step that only carries the
    // weight (give or take the solver's few per cent) ends the hit.
    const float hit = impulse - std::fmax(load, 0.0f);
    if (!(hit > 0.05f * std::fmax(load, 0.0f)) || !(hit > 0)) {
        c->before = 0;
        c->now = 0;
        return false;
    }
    // Judging the same step again takes neither branch above, so now is replaced and before is not
    // counted twice. With a limit of 100, a load of 10 and two steps of 70, the first stores now =
    // 60; the second moves that to before, adds a hit of 60 and breaks with the fraction (100 - 60
    // + 10) / 70, about 0.71.
    c->now = hit;
    if (!(m_breakImpulse < c->before + hit)) return false;
    // The share of this step's impulse that brings the contact to the limit.
    fraction = std::fmin(1.0f, std::fmax(0.0f, (m_breakImpulse - c->before + std::fmax(load, 0.0f)) / impulse));
    return true;
}

bool qvDynBreakableDisappear::ShouldBreak(const void* owner, float impulse, qvPhysConstraintRow* rows, int count,
                                          float& fraction)
{
    // The body the rows push: the one its owner record names. Its weight share is what the
    // applied forces of the step (gravity) gave it, which the contacts take back.
    const qvPhysicsObject* body = nullptr;
    for (int i = 0; rows && i < count && !body; ++i) {
        if (rows[i].bodyA && rows[i].bodyA->owner == owner) body = rows[i].bodyA;
        else if (rows[i].bodyB && rows[i].bodyB->owner == owner) body = rows[i].bodyB;
    }
    float load = 0;
    if (body && body->mass > 0 && std::isfinite(body->mass)) {
        // The force step's change of velocity, else the environment's gravity over one step.
        qvV3 a = body->appliedVelocity;
        if (a.x == 0 && a.y == 0 && a.z == 0) {
            const qvV3& g = body->gravityForce;
            a = qvV3{g.x * QV_PHYS_STEP, g.y * QV_PHYS_STEP, g.z * QV_PHYS_STEP};
        }
        // Mass times the step's change of velocity is an impulse, so load can be taken from the
        // contact's impulse directly. A body not found in the rows, or one of zero or infinite
        // mass, keeps a load of 0.
        load = body->mass * std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }
    return JudgeStep(owner, impulse, load, qv_Dyn_PhysicsStepNumber(), fraction);
}

void qvDynBreakableDisappear::Vanish(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    body->start.P.y -= kDrop;
    if (body->sceneMatrix) body->sceneMatrix->P.y -= kDrop;
    // Only the maxima go down, which puts them below the minima of a body less than 100000 high,
    // so its boxes overlap nothing.
    body->box.max.y -= kDrop;
    body->swept.max.y -= kDrop;
    body->pairCount = 0;
    body->resting = 1;
    body->flags |= kForcedRest;
    lump->dynFlags |= kBroken;
    body->velocity = qvV3{};
    body->angularVelocity = qvV3{};
    body->startAngularVelocity = qvV3{};
}

void qvDynBreakableDisappear::Break(const void* owner) { Vanish(OwnerLump(owner)); }

void qvDynBreakableDisappear::Release()
{
    // Two bodies sharing a behaviour hold a count of 1: the first Release lowers it to 0 and the
    // second destroys the object, so the pointer is dead once the last share is given back.
    if (m_refs <= 0) delete this;
    else --m_refs;
}

void qvDynBreakableReplace::Configure(const char* parameters)
{
    m_fault.clear();
    if (!ReadNumber(parameters, "break_impulse", m_breakImpulse)) return;
    qv_Params_GetString(parameters, "replace", m_replace);
    if (!ReadNumber(parameters, "explode_force", m_explodeForce)) return;
    // The old pieces go only after both numbers have been read, so a refused number leaves the
    // earlier accessory in place.
    delete m_type;
    m_type = new qvDynAccessoryType;
    if (m_type->LoadFromFolder(nullptr, m_replace.c_str()) == 0) return;
    // The second try splits at the last backslash: "props\crate" loads "crate" from the folder
    // "props".
    const size_t cut = m_replace.rfind('\\');
    if (cut != std::string::npos &&
        m_type->LoadFromFolder(m_replace.substr(cut + 1).c_str(), m_replace.substr(0, cut).c_str()) == 0)
        return;
    qv_ScriptLog_Printf("Breakable: no pieces \"%s\"; the body only vanishes", m_replace.c_str());
    delete m_type;
    m_type = nullptr;
}

qvDynBreakableReplace::~qvDynBreakableReplace() { delete m_type; }

void qvDynBreakableReplace::SetPieces(qvDynAccessoryType* type)
{
    // Handing back the type already held must not delete it.
    if (type == m_type) return;
    delete m_type;
    m_type = type;
}

namespace {

qvV3 FormCentre(const qvPhysicsObject* body, const qvM34& m)
{
    if (!body || !body->shape || !body->shape->first) return qvV3{};
    const qvBox& b = body->shape->first->box;
    const qvV3 local{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
    qvV3 out;
    qv_M34_TransformPoint(m, local, out);
    return out;
}

// The particle emitters below a piece take its velocity as what their particles inherit.
void FollowPiece(QV::Lump* lump, const qvV3* velocity)
{
    for (QV::Lump* l = lump; l; l = l->next) {
        // The emitter keeps the pointer and not a copy, so the piece's body has to outlive the
        // emitter's use of it.
        if (auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object)) emitter->inheritedVelocity = velocity;
        FollowPiece(l->child, velocity);
    }
}

// Visits siblings and descends through lumps without a body; below a piece only the emitters are
// touched. The force acts as an impulse: 50 on a piece of mass 5 adds a speed of 10, away from the
// centre, to the broken body's velocity. A piece centred exactly there has no direction and keeps
// the velocity it has.
void Blast(QV::Lump* lump, uint32_t word, const qvPhysicsObject& broken, const qvV3& centre, float force)
{
    for (QV::Lump* l = lump; l; l = l->next) {
        l->userWord = word;
        qvPhysicsObject* piece = qv_DynLump_Physics(l);
        if (!piece) {
            Blast(l->child, word, broken, centre, force);
            continue;
        }
        piece->resting = 0;
        const qvV3 at = FormCentre(piece, piece->physicsMatrix);
        const qvV3 d{at.x - centre.x, at.y - centre.y, at.z - centre.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0 && piece->mass > 0) {
            const float k = force / piece->mass / length;
            piece->velocity = qvV3{broken.velocity.x + d.x * k, broken.velocity.y + d.y * k, broken.velocity.z + d.z * k};
            qv_DynObject_Wake(l);
        }
        FollowPiece(l->child, &piece->velocity);
    }
}

} // namespace

QV::Lump* qvDynBreakableReplace::Replace(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!m_type || !body) return nullptr;
    if (body->activity & 0x40000) m_type->AddPoolFlags(0x40000);
    const qvM34 at = body->physicsMatrix;
    QV::Lump* pieces = m_type->CreateBoundInstance(&at);
    if (!pieces) return nullptr;
    pieces->userWord = lump->userWord;
    // With no force a moving body still goes through Blast, where k is 0 and the pieces just take
    // over its velocity; a resting one has nothing to pass on.
    if (m_explodeForce == 0 && body->resting) return pieces;
    const qvV3 centre = FormCentre(body, at);
    QV::Lump* first = pieces;
    Blast(first, lump->userWord, *body, centre, m_explodeForce);
    return pieces;
}

void qvDynBreakableReplace::Break(const void* owner)
{
    // The pieces come first, because Vanish clears the velocity and sets the resting mark that
    // Replace reads.
    Replace(OwnerLump(owner));
    Vanish(OwnerLump(owner));
}

void qv_DynObject_ShareBreakable(qvPhysicsObject* body, qvDynBreakableDisappear* breakable)
{
    // Setting the same behaviour again must not move the count; null only gives the present share
    // back.
    if (!body || body->breakable == breakable) return;
    if (breakable) breakable->AddRef();
    if (body->breakable) body->breakable->Release();
    body->breakable = breakable;
}
