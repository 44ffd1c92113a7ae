/*
 * Gives scripts their methods on lump, dynamics-object and image values. Methods take their
 * arguments off the front of the script stack, and those that need the engine reach it through one
 * installed services object shared by the whole process. Lump methods raise a script error when
 * the box holds no lump, while dynamics methods treat an empty box as an object at rest and ignore
 * writes to it. The method tables near the end tie script names to these functions, and
 * registration makes the classes known to a Lua state.
 */
#include "engine/script/LuaSceneTypes.h"

#include "engine/maths/Random.h"

#include <atomic>
#include <climits>
#include <cstdint>

namespace {

constexpr float kFloatMax = 3.4028235e38f;

// Not owned here: whoever installs the services keeps the object alive while it is installed. The
// atomic pointer covers the swap only; it does not wait for calls already using the old object.
std::atomic<qvSceneScriptServices*> g_services{nullptr};

// Callers use the result without a test, because a missing object raises a script error. This
// relies on Error not returning: the pointer is dereferenced right after it.
qvSceneScriptServices& services(IStack& stack)
{
    qvSceneScriptServices* installed = g_services.load(std::memory_order_acquire);
    if (!installed) stack.Error("qvLump - the scene services are not running");
    return *installed;
}

QV::Lump* lumpOf(qvLuaLumpBox& self, IStack& stack)
{
    if (!self.value) stack.Error("qvLump - the value holds no lump");
    return self.value;
}

qvDynSimpleObject* dynamicsOfLump(qvLuaLumpBox& self, IStack& stack)
{
    qvDynSimpleObject* object = services(stack).LumpDynamics(lumpOf(self, stack));
    // GetDynamics may hand out a null object, but a force needs a real one, so here its absence
    // ends the call with an error.
    if (!object) stack.Error("qvLump - the lump has no dynamics object");
    return object;
}

bool isZero(const qvV3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// ---- lumps ----------------------------------------------------------------------------------------

int lumpGetDynamics(qvLuaLumpBox& self, IStack& stack)
{
    // A lump without dynamics gives a box with a null pointer, not nil. The dynamics methods below
    // then read zero from it and ignore writes.
    stack.PushDynObject(services(stack).LumpDynamics(lumpOf(self, stack)));
    return 1;
}

int lumpGetPos(qvLuaLumpBox& self, IStack& stack)
{
    // Pushes a reference to the position inside the lump's own matrix, so a script that changes
    // the returned vector changes the lump. The storage must therefore outlive the script's use of
    // it.
    stack.PushV3Ref(services(stack).LumpMatrix(lumpOf(self, stack))->P);
    return 1;
}

int lumpGetMatrix(qvLuaLumpBox& self, IStack& stack)
{
    stack.PushM34Ref(*services(stack).LumpMatrix(lumpOf(self, stack)));
    return 1;
}

// The script passes the vector first, then the relative point. Both are popped before the lump is
// checked, so a wrong argument is reported ahead of a missing dynamics object.
int queueForce(qvLuaLumpBox& self, IStack& stack, int kind, bool atPoint)
{
    qvScriptForce force;
    force.kind = kind;
    force.flag = 1;
    stack.PopV3(force.vector);
    qvV3 relative{};
    if (atPoint) stack.PopV3(relative);
    qvDynSimpleObject* object = dynamicsOfLump(self, stack);
    qvSceneScriptServices& scene = services(stack);
    if (atPoint) {
        qvV3 min{kFloatMax, kFloatMax, kFloatMax}, max{-kFloatMax, -kFloatMax, -kFloatMax};
        if (!scene.LumpBounds(self.value, min, max)) {
            min = qvV3{kFloatMax, kFloatMax, kFloatMax};
            max = qvV3{-kFloatMax, -kFloatMax, -kFloatMax};
        }
        // The script's point is a fraction of the bounds on each axis, not a position. With min.x
        // = -2, max.x = 6 and relative.x = 0.25 the point lies at -2 + 8 * 0.25 = 0.
        force.point = qvV3{min.x + (max.x - min.x) * relative.x, min.y + (max.y - min.y) * relative.y,
                           min.z + (max.z - min.z) * relative.z};
    }
    // An exhausted force pool queues nothing; the script is not told, as in the physics itself.
    scene.QueueForce(object, force);
    return 0;
}

int lumpAddForce(qvLuaLumpBox& self, IStack& stack) { return queueForce(self, stack, 0, false); }
int lumpAddForceAt(qvLuaLumpBox& self, IStack& stack) { return queueForce(self, stack, 2, true); }
int lumpAddImpulseAt(qvLuaLumpBox& self, IStack& stack) { return queueForce(self, stack, 3, true); }

int lumpDeterministicRandom(qvLuaLumpBox& self, IStack& stack)
{
    uint32_t count = 0;
    stack.PopU32(count);
    // For counts 2, 4 and 8 the result comes from the lump's address, so one lump keeps its number
    // for as long as it lives. Address 0x12345600 gives key 0x123456, hence 0 for count 2, 2 for 4
    // and 6 for 8.
    const uintptr_t key = reinterpret_cast<uintptr_t>(lumpOf(self, stack)) >> 8;
    int32_t result = 0;
    switch (count) {
    case 2: result = int32_t(key & 1); break;
    case 4: result = int32_t(key & 3); break;
    case 8: result = int32_t(key & 7); break;
    // Other counts draw from the random generator, so repeated calls may differ. The clamp keeps a
    // count above INT_MAX, such as a script's -1 read as unsigned, from turning negative in the
    // int parameter.
    default: result = qv_RandomInt(0, count > uint32_t(INT_MAX) ? INT_MAX : int(count)); break;
    }
    stack.PushS32(result);
    return 1;
}

// ---- dynamics objects --------------------------------------------------------------------------

qvSceneScriptServices* dynamicsServices(qvLuaDynBox& self, IStack& stack)
{
    // Null tells the caller that the box is empty, and the methods then answer zero or do nothing.
    // A box that does hold an object still raises an error when no services are installed.
    return self.value ? &services(stack) : nullptr;
}

int pushV3(IStack& stack, const qvV3& v)
{
    stack.PushV3(v);
    return 1;
}

int dynGetGlobalVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvSceneScriptServices* s = dynamicsServices(self, stack);
    return pushV3(stack, s ? s->Velocity(self.value) : qvV3{});
}

int dynSetGlobalVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvV3 v{};
    stack.PopV3(v);
    if (qvSceneScriptServices* s = dynamicsServices(self, stack)) {
        // Writing zero must not rouse a sleeping body, so only a nonzero velocity wakes it. The
        // value is stored in both cases.
        if (!isZero(v)) s->Wake(self.value);
        s->Velocity(self.value) = v;
    }
    return 0;
}

int dynGetLocalVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvSceneScriptServices* s = dynamicsServices(self, stack);
    if (!s) return pushV3(stack, qvV3{});
    qvV3 local;
    // Velocity is kept in the world frame, so it is turned into the object's frame on reading; the
    // setter below applies the opposite turn.
    qv_M33_MulV3(s->WorldMatrix(self.value), s->Velocity(self.value), local);
    return pushV3(stack, local);
}

int dynSetLocalVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvV3 v{};
    stack.PopV3(v);
    if (qvSceneScriptServices* s = dynamicsServices(self, stack)) {
        if (!isZero(v)) s->Wake(self.value);
        // The result goes straight into the stored velocity. The input is the popped local, so
        // source and target never overlap.
        qv_V3_MulRowM33(s->WorldMatrix(self.value), v, s->Velocity(self.value));
    }
    return 0;
}

int dynGetAngularVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvSceneScriptServices* s = dynamicsServices(self, stack);
    return pushV3(stack, s ? s->AngularVelocity(self.value) : qvV3{});
}

int dynSetAngularVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvV3 v{};
    stack.PopV3(v);
    if (qvSceneScriptServices* s = dynamicsServices(self, stack)) {
        if (!isZero(v)) s->Wake(self.value);
        s->AngularVelocity(self.value) = v;
    }
    return 0;
}

// The angular velocity is converted as a point (with the position row), unlike the linear one.
int dynGetGlobalAngularVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvSceneScriptServices* s = dynamicsServices(self, stack);
    if (!s) return pushV3(stack, qvV3{});
    qvV3 global;
    qv_M34_TransformPoint(s->WorldMatrix(self.value), s->AngularVelocity(self.value), global);
    return pushV3(stack, global);
}

int dynSetGlobalAngularVelocity(qvLuaDynBox& self, IStack& stack)
{
    qvV3 v{};
    stack.PopV3(v);
    if (qvSceneScriptServices* s = dynamicsServices(self, stack)) {
        if (!isZero(v)) s->Wake(self.value);
        // Takes the value back into the object's own frame, position included, to match the getter
        // above.
        qvV3InverseTransformPoint(s->WorldMatrix(self.value), v, s->AngularVelocity(self.value));
    }
    return 0;
}

// The bounds may come in either order. Equal bounds return at once and use up no random draw. For
// a = 2, b = 1 a draw of 16384 gives 1 + 1 * 16384 / 32768 = 1.5.
float factorBetween(float a, float b)
{
    if (a == b) return a;
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + (hi - lo) * float(qv_Random_Draw()) / 32768.0f;
}

struct RecursiveAdd {
    qvSceneScriptServices* services;
    qvV3 vector;
    float a, b;
    bool angular;
};

// Called once for each attached object, so each gets its own random factor. One factor serves all
// three axes, which scales the vector without bending it. The user pointer is a local of
// addRecursive and is valid only during that walk.
void addToAttached(qvDynSimpleObject* object, void* user)
{
    auto* add = static_cast<RecursiveAdd*>(user);
    const float factor = factorBetween(add->a, add->b);
    qvV3& target = add->angular ? add->services->AngularVelocity(object) : add->services->Velocity(object);
    target = qvV3{target.x + add->vector.x * factor, target.y + add->vector.y * factor, target.z + add->vector.z * factor};
}

// Pops the vector and the two factor bounds even for an empty box, so bad arguments are reported
// there too. Only the starting object is woken here, and only for a nonzero vector.
int addRecursive(qvLuaDynBox& self, IStack& stack, bool angular)
{
    RecursiveAdd add{nullptr, {}, 0.0f, 0.0f, angular};
    stack.PopV3(add.vector);
    stack.PopScalar(add.a);
    stack.PopScalar(add.b);
    add.services = dynamicsServices(self, stack);
    if (!add.services) return 0;
    if (!isZero(add.vector)) add.services->Wake(self.value);
    // The object itself gets the whole linear push and none of the angular one.
    if (!angular) {
        qvV3& v = add.services->Velocity(self.value);
        v = qvV3{v.x + add.vector.x, v.y + add.vector.y, v.z + add.vector.z};
    }
    add.services->AttachedObjects(self.value, addToAttached, &add);
    return 0;
}

int dynAddAngularVelocityRecursive(qvLuaDynBox& self, IStack& stack) { return addRecursive(self, stack, true); }
int dynAddLinearVelocityRecursive(qvLuaDynBox& self, IStack& stack) { return addRecursive(self, stack, false); }

template <class Box>
constexpr LuaMethodEntry<Box> fn(const char* name, int (*function)(Box&, IStack&))
{
    return LuaMethodEntry<Box>{name, nullptr, function};
}

} // namespace

void qv_Lua_SetSceneScriptServices(qvSceneScriptServices* services)
{
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the object fully set up.
    g_services.store(services, std::memory_order_release);
}

qvSceneScriptServices* qv_Lua_GetSceneScriptServices()
{
    return g_services.load(std::memory_order_acquire);
}

const LuaMethodEntry<qvLuaLumpBox>* LuaTypeTraits<qvLuaLumpBox>::Methods()
{
    using B = qvLuaLumpBox;
    // The entry with a null name ends the list and must stay last. AddForce and AddImpulse share
    // one function, since kind 0 stands for both.
    static const LuaMethodEntry<B> methods[] = {
        fn<B>("GetDynamics", lumpGetDynamics),
        fn<B>("GetPos", lumpGetPos),
        fn<B>("GetMatrix", lumpGetMatrix),
        fn<B>("AddForce", lumpAddForce),
        fn<B>("AddImpulse", lumpAddForce),
        fn<B>("AddForceAt", lumpAddForceAt),
        fn<B>("AddImpulseAt", lumpAddImpulseAt),
        fn<B>("GetMatrix", lumpGetMatrix),
        fn<B>("DeterministicRandom", lumpDeterministicRandom),
        LuaMethodEntry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaDynBox>* LuaTypeTraits<qvLuaDynBox>::Methods()
{
    using B = qvLuaDynBox;
    static const LuaMethodEntry<B> methods[] = {
        fn<B>("GetGlobalVelocity", dynGetGlobalVelocity),
        fn<B>("SetGlobalVelocity", dynSetGlobalVelocity),
        fn<B>("GetLocalVelocity", dynGetLocalVelocity),
        fn<B>("SetLocalVelocity", dynSetLocalVelocity),
        fn<B>("GetAngularVelocity", dynGetAngularVelocity),
        fn<B>("SetAngularVelocity", dynSetAngularVelocity),
        fn<B>("GetGlobalAngularVelocity", dynGetGlobalAngularVelocity),
        fn<B>("SetGlobalAngularVelocity", dynSetGlobalAngularVelocity),
        fn<B>("AddAngularVelocityRecursive", dynAddAngularVelocityRecursive),
        fn<B>("AddLinearVelocityRecursive", dynAddLinearVelocityRecursive),
        LuaMethodEntry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaImageBox>* LuaTypeTraits<qvLuaImageBox>::Methods()
{
    // Images are only carried between native calls.
    static const LuaMethodEntry<qvLuaImageBox> methods[] = {LuaMethodEntry<qvLuaImageBox>{nullptr}};
    return methods;
}

void qv_Lua_RegisterSceneTypes(lua_State* L)
{
    // A pushed value gets its class metatable only if one is found at that moment, so registration
    // has to come before lumps, dynamics objects or images are pushed.
    CLuaType<qvLuaLumpBox>::Register(L);
    CLuaType<qvLuaDynBox>::Register(L);
    CLuaType<qvLuaImageBox>::Register(L);
}
