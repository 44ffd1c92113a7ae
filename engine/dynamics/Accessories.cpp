#include "engine/dynamics/Accessories.h"

#include "engine/data/TextScript.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynIO.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/Startup.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Lump.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

constexpr uint16_t kPart = 0x100, kJointedParent = 0x40;
constexpr uint16_t kOutOfOctree = 0x8200; // broken, or kept out of its octree

struct AccessoryState {
    qvDynAccessoryType* byPool[QV_DYN_POOL_SLOTS + 1] = {};
    int bound = 0;
    std::vector<qvDynAnimatedAccessoryInstance*> animated;
};

AccessoryState& A()
{
    static AccessoryState s;
    return s;
}

qvDynAccessoryType* TypeOfLump(QV::Lump* lump) { return lump ? qv_DynAccessory_TypeOfPool(lump->poolNumber) : nullptr; }

void PoolExhausted(int, QV::Lump* lump)
{
    if (qvDynAccessoryType* t = TypeOfLump(lump); t && t->CustomType()) t->CustomType()->OnPoolExhausted(lump);
}

void PoolBound(QV::Lump* lump, QV::Lump* binder)
{
    ++A().bound;
    if (qvDynAccessoryType* t = TypeOfLump(lump)) t->OnBound(lump, binder);
}

void PoolUnbound(QV::Lump* lump)
{
    if (qvDynAccessoryType* t = TypeOfLump(lump)) t->OnUnbound(lump);
}

// The value lines after a keyword's class name, joined by line feeds.
bool ReadKeyword(qvTextScript* s, const char* keyword, std::string& className, std::string& parameters)
{
    const size_t start = s->position;
    const std::string tag = std::string("<") + keyword + ">";
    if (!qv_Script_FindKeyword(s, tag.c_str(), "[}")) {
        s->position = start;
        return false;
    }
    if (!qv_Script_ReadName(s, className)) {
        s->position = start;
        return false;
    }
    std::vector<std::string> lines;
    while (const char* line = qv_Script_ReadRaw(s)) lines.emplace_back(line);
    parameters = qv_ClassParameters_Join(lines.data(), lines.size());
    s->position = start;
    return true;
}

void MoveTree(QV::Lump* lump, const qvM34& by)
{
    for (QV::Lump* c = lump->child; c; c = c->next) {
        if (c->flags & LUMP_ABSOLUTE) {
            qvM34 m;
            qv_M34_MulInto(c->matrix, by, m);
            c->matrix = m;
        }
        MoveTree(c, by);
    }
}

// A lump's octree member goes into its octree's leaves once.
bool InOctree(const qvCollisionOctreeMember* m) { return m->leaves || m->outsidePrev; }

void PutInOctree(QV::Lump* lump)
{
    qvCollisionOctreeMember* m = qv_CollisionOctree_MemberOf(lump);
    if (m && !InOctree(m)) qv_CollisionOctree_InsertMember(m);
}

// The pooled accessory parts of a new instance's tree join the octree above them at their matrices.
void RegisterParts(QV::Lump* lump)
{
    for (QV::Lump* c = lump->child; c; c = c->next) {
        if ((c->dynFlags & kPart) && c->poolNumber) {
            qv_CollisionOctree_AddMember(c, nullptr, &c->matrix);
            PutInOctree(c);
        }
        RegisterParts(c);
    }
}

} // namespace

// ---- Types -------------------------------------------------------------------------------------

qvDynAccessoryType::~qvDynAccessoryType()
{
    for (uint16_t pool : m_pools) {
        qv_DynPool_Delete(pool);
        A().byPool[pool] = nullptr;
    }
    if (m_lump) qv_Lump_Destroy(m_lump);
    delete m_animated;
}

int qvDynAccessoryType::LoadFromFolder(const char* name, const char* folder)
{
    const std::string base = std::string(folder ? folder : "") + "\\" + (name ? name : "accessory");
    if (base.size() + 4 > 511) return qv_Fail(QV_ERR_INVALID_PARAM);
    QV::Lump* lump = qv_Lump_Create(base.c_str());
    if (!lump) return qv_Fail(QV_ERR_NO_MEMORY);
    qvTextScript* script = qv_Script_Open((base + ".txt").c_str());
    const int r = LoadFrom(lump, script);
    if (script) qv_Script_Close(script);
    return r;
}

int qvDynAccessoryType::LoadFrom(QV::Lump* lump, qvTextScript* script)
{
    if (!lump) return qv_Fail(QV_ERR_NO_MEMORY);
    if (m_lump && m_lump != lump) qv_Lump_Destroy(m_lump);
    m_lump = lump;
    if (script) Load(script);
    return 0;
}

void qvDynAccessoryType::Load(qvTextScript* s)
{
    std::string section;
    while (qv_Script_ReadSection(s, section)) {
        if (strcasecmp(section.c_str(), "DYNAMICS") != 0) continue;
        QV::Lump* part = qv_DynIO_ReadObject(s, m_lump);
        qvPhysicsObject* body = qv_DynLump_Physics(part);
        if (!body) continue;
        part->dynFlags |= kPart;
        const bool immovable = (body->flags & (QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE)) == (QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE);
        const uint32_t flags = immovable ? 0x17E07u : 0x1FE07u;
        if (body->jointToParent && body->jointToParent->kind != 0 && part->parent) part->parent->dynFlags |= kJointedParent;
        qv_Lump_SetAbsolute(part);
        if (!(body->behaviourOptions & 0x40)) {
            const int pool = qv_DynPool_Create(part, flags);
            if (pool && qv_DynPool_AssignLump(pool, part) == 0) {
                qvDynObjectPool* p = qv_DynPool_Get(pool);
                p->callbacks.exhausted = PoolExhausted;
                p->callbacks.bound = PoolBound;
                p->callbacks.unbound = PoolUnbound;
                m_pools.push_back(uint16_t(pool));
                A().byPool[pool] = this;
            } else if (pool) {
                qv_DynPool_Delete(pool);
                qv_ScriptLog_Printf("Accessory part %s: no object group to pool it", part->name ? part->name : "");
            }
        }
        qv_Env_Leave(part);
    }
    // The application data.
    s->position = 0;
    while (qv_Script_ReadSection(s, section)) {
        if (strcasecmp(section.c_str(), "APP_DATA") != 0) continue;
        qvClassRegistry* registry = qvClassRegistry::Instance();
        std::string cls, params;
        if (ReadKeyword(s, "CustomAccessoryType", cls, params) && registry) {
            qvDynCustomAccessoryType* made = nullptr;
            if (registry->CreateAs(cls.c_str(), &made, params.c_str())) {
                m_custom = made;
                made->InitialiseType(this, params.c_str());
            }
        }
        if (ReadKeyword(s, "AnimatedAccessoryDelegate", cls, params) && registry) {
            qvIDynAnimatedAccessoryDelegate* made = nullptr;
            if (registry->CreateAs(cls.c_str(), &made, params.c_str())) {
                delete m_animated;
                m_animated = made;
            }
        }
        if (ReadKeyword(s, "AccessoryInstance", cls, params)) {
            m_instanceClass = cls;
            m_instanceParameters = params;
        }
        LoadAppData(s);
    }
}

void qvDynAccessoryType::RemoveFromPool(QV::Lump* lump)
{
    if (lump && lump->poolNumber) qv_DynPool_AssignLump(0, lump);
}

void qvDynAccessoryType::OnBound(QV::Lump* lump, QV::Lump*)
{
    if (boundHook && m_hookState == 1) {
        boundHook(this, lump);
        m_hookState = 0;
    }
    // A bound part moves with its body: it leaves the octree until it is unbound.
    if (octreeOption)
        if (qvCollisionOctreeMember* m = qv_CollisionOctree_MemberOf(lump); m && InOctree(m))
            qv_CollisionOctree_RemoveMember(m);
}

void qvDynAccessoryType::OnUnbound(QV::Lump* lump)
{
    if (unboundHook && m_hookState == 0) {
        unboundHook(this, lump);
        m_hookState = 1;
    }
    --A().bound;
    if (!(lump->dynFlags & kOutOfOctree)) PutInOctree(lump); // a broken part stays out
}

void qvDynAccessoryType::AddPoolFlags(uint32_t flags)
{
    for (uint16_t pool : m_pools)
        if (qvDynObjectPool* p = qv_DynPool_Get(pool)) p->objectFlags |= flags;
}

QV::Lump* qvDynAccessoryType::CreateInstance(const qvM34* placement)
{
    if (!m_lump) return nullptr;
    QV::Lump* lump = nullptr;
    if ((m_lump->flags & LUMP_HAS_COLLISION) && m_lump->collisionTree) {
        // An octree accessory is instanced once: the template itself moves below the instance.
        if (m_lump->parent) {
            qv_ScriptLog_Printf("qvDynAccessoryType::CreateInstance: Can't duplicate octree accessories yet");
            return nullptr;
        }
        lump = qv_Lump_New(m_lump->name);
        lump->flags = m_lump->flags & ~LUMP_HAS_COLLISION;
        qv_Lump_AttachLast(m_lump, lump);
    } else {
        lump = qv_Lump_New(nullptr);
        qv_Lump_Clone(lump, m_lump);
        // Pooled parts of the clone join their template's pool.
        const auto join = [](auto&& self, QV::Lump* copy, QV::Lump* from) -> void {
            if (from->poolNumber) qv_DynPool_AssignLump(from->poolNumber, copy);
            copy->dynFlags = from->dynFlags;
            for (QV::Lump *c = copy->child, *f = from->child; c && f; c = c->next, f = f->next) self(self, c, f);
        };
        join(join, lump, m_lump);
    }
    if (placement) {
        qvM34 inverse, by;
        qv_M34_Invert(lump->matrix, inverse);
        lump->matrix = *placement;
        lump->flags |= LUMP_ABSOLUTE;
        qv_M34_MulInto(inverse, *placement, by);
        MoveTree(lump, by);
        RegisterParts(lump);
    }
    if (m_custom) {
        m_custom->OnInstanceCreated(lump, this);
    } else if (m_animated) {
        new qvDynAnimatedAccessoryInstance(lump, this, m_animated);
    } else if (!m_instanceClass.empty()) {
        qvIDynInstance* made = nullptr;
        if (qvClassRegistry* r = qvClassRegistry::Instance();
            r && r->CreateAs(m_instanceClass.c_str(), &made, m_instanceParameters.c_str())) {
            lump->dynAttachment = made;
            made->Attach(lump, this);
        }
    }
    return lump;
}

QV::Lump* qvDynAccessoryType::CreateBoundInstance(const qvM34* placement)
{
    QV::Lump* lump = CreateInstance(placement);
    if (!lump) return nullptr;
    bool bound = qv_DynPool_Bind(lump, nullptr) == QV_POOL_BOUND;
    for (QV::Lump* c = lump->child; c && !bound; c = c->next) bound = qv_DynPool_Bind(c, nullptr) == QV_POOL_BOUND;
    if (bound) return lump;
    qv_Lump_Destroy(lump);
    return nullptr;
}

// ---- Animated instances -----------------------------------------------------------------------------

qvDynAnimatedAccessoryInstance::qvDynAnimatedAccessoryInstance(QV::Lump* lump, qvDynAccessoryType* type,
                                                               qvIDynAnimatedAccessoryDelegate* delegate)
    : m_delegate(delegate)
{
    A().animated.push_back(this);
    Attach(lump, type);
    RefreshAnimation();
}

void qvDynAnimatedAccessoryInstance::RefreshAnimation()
{
    if (!m_delegate || !m_lump) return;
    m_delegate->PrepareInstance(this);
    m_delegate->GetOctreeState(this, octreeMatrix, octreeVector);
    const qvV3 h{std::fabs(octreeVector.x), std::fabs(octreeVector.y), std::fabs(octreeVector.z)};
    octreeBox = qvBox{{-h.x, -h.y, -h.z}, h};
    if (qv_CollisionOctree_MemberOf(m_lump)) qv_CollisionOctree_MoveMember(m_lump, &octreeBox, &octreeMatrix);
}

qvDynAnimatedAccessoryInstance::~qvDynAnimatedAccessoryInstance()
{
    auto& list = A().animated;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_lump) {
        // The member must not keep pointing into this record: it stays registered, out of the
        // queries, until its lump moves it again.
        if (qvCollisionOctreeMember* m = qv_CollisionOctree_MemberOf(m_lump); m && m->box == &octreeBox)
            qv_CollisionOctree_MoveMember(m_lump, nullptr, nullptr);
        if (qvPhysicsObject* body = qv_DynLump_Physics(m_lump); body && body->delegate == this) body->delegate = nullptr;
        if (m_lump->dynAttachment == static_cast<qvIDynInstance*>(this)) m_lump->dynAttachment = nullptr;
    }
}

void qvDynAnimatedAccessoryInstance::Attach(QV::Lump* lump, qvDynAccessoryType* type)
{
    m_type = type;
    m_lump = lump;
    lump->dynAttachment = static_cast<qvIDynInstance*>(this);
    m_hold = true;
    maxSpin = 30.0f;
}

void qvDynAnimatedAccessoryInstance::OnLumpBound(QV::Lump* lump, QV::Lump*)
{
    if (qvPhysicsObject* body = qv_DynLump_Physics(lump)) body->delegate = this;
}

void qvDynAnimatedAccessoryInstance::OnWheelContact(QV::Lump* lump, void*)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body || body->state == 2 || !m_delegate) return;
    m_delegate->AnimateLump(this, lump->matrix, qv_Dyn_GetTimeMs() + 40);
    qv_DynForce_FollowLumpMatrix(lump);
}

void qvDynAnimatedAccessoryInstance::OnLumpReleased(QV::Lump*)
{
    m_lump = nullptr;
    delete this;
}

void qvDynAnimatedAccessoryInstance::StepAnimation()
{
    if (!m_lump || !m_delegate) return;
    qvPhysicsObject* body = qv_DynLump_Physics(m_lump);
    if (!body) {
        m_delegate->AnimateLump(this, m_lump->matrix, qv_Dyn_GetTimeMs());
        return;
    }
    body->state = 2;
    body->resting = 0;
    m_delegate->AnimateLump(this, m_lump->matrix, qv_Dyn_GetTimeMs() + 40);
    body->flags |= 0x10000000;
    if (m_hold) {
        body->velocity = qvV3{};
        body->angularVelocity = qvV3{};
        body->startAngularVelocity = qvV3{};
        return;
    }
    qv_DynForce_FollowLumpMatrix(m_lump);
    const qvV3& w = body->angularVelocity;
    const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (length > maxSpin) {
        const float k = maxSpin / length;
        body->angularVelocity = qvV3{w.x * k, w.y * k, w.z * k};
        qv_DynObject_Wake(m_lump);
    } else {
        m_hold = true;
    }
}

void qvDynAnimatedAccessoryInstance::AnimateRealTime()
{
    if (!m_lump || !m_delegate) return;
    if (!qv_DynLump_Physics(m_lump) || m_hold) m_delegate->AnimateLump(this, m_lump->matrix, uint32_t(qv_Time_RealMilliseconds()));
}

int qvDynAnimatedAccessoryInstance::OnContact(qvPhysicsObject* body, qvPhysicsObject*)
{
    // A contact hands the body from the animation to the physics.
    body->flags &= ~0x10000000u;
    m_hold = false;
    body->startAngularVelocity = body->angularVelocity;
    return QV_PHYS_DEFAULT;
}

// ---- Tables -------------------------------------------------------------------------------------------

qvDynAccessoryType* qv_DynAccessory_TypeOfPool(int pool)
{
    return pool >= 1 && pool <= QV_DYN_POOL_SLOTS ? A().byPool[pool] : nullptr;
}
qvDynAccessoryType* qv_DynAccessory_TypeOf(const QV::Lump* lump) { return lump ? qv_DynAccessory_TypeOfPool(lump->poolNumber) : nullptr; }
int qv_DynAccessory_BoundCount() { return A().bound; }
bool qv_DynAccessory_IsPart(const QV::Lump* lump) { return lump && (lump->dynFlags & kPart); }
void qv_DynAccessory_MarkPart(QV::Lump* lump)
{
    if (lump) lump->dynFlags |= kPart;
}
qvIDynInstance* qv_DynAccessory_Instance(const QV::Lump* lump)
{
    return lump ? static_cast<qvIDynInstance*>(lump->dynAttachment) : nullptr;
}

void qv_DynAccessory_StepAnimations()
{
    const std::vector<qvDynAnimatedAccessoryInstance*> list = A().animated; // one may go while stepping
    for (qvDynAnimatedAccessoryInstance* i : list) i->StepAnimation();
}

int qv_DynAccessory_AnimatedCount() { return int(A().animated.size()); }

void qv_DynAccessory_LumpReleased(QV::Lump* lump)
{
    if (qvIDynInstance* i = qv_DynAccessory_Instance(lump)) {
        lump->dynAttachment = nullptr;
        i->OnLumpReleased(lump);
    }
}

void qv_DynAccessory_InstanceBound(QV::Lump* lump, QV::Lump* binder)
{
    if (qvIDynInstance* i = qv_DynAccessory_Instance(lump)) i->OnLumpBound(lump, binder);
}

void qv_DynAccessory_InstanceUnbound(QV::Lump* lump)
{
    if (qvIDynInstance* i = qv_DynAccessory_Instance(lump); i && !qv_ActionReplay_IsPlayingBack()) i->OnLumpUnbound(lump);
}

void qv_DynAccessory_Shutdown()
{
    AccessoryState& s = A();
    for (auto*& t : s.byPool) t = nullptr;
    s.bound = 0;
    // Instances that outlive the dynamics are stepped no more: the next start-up must not step
    // one whose delegate went with the run before.
    s.animated.clear();
}
