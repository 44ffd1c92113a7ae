/*
 * Keeps one shared list of particle effect definitions and lets Lua scripts create, edit, start,
 * stop and destroy them. Acquire and Release count the users of a single global manager, which
 * exists from the first Acquire to the last Release. One definition at a time is the active one;
 * loading a name finds it in the list or adds it, makes it active and, when it is new, runs the
 * script file of that name. The method table at the end works mostly on that active definition and
 * reaches emitters and stages by index, so the right effect must be made active before its parts
 * are edited.
 */
#include "menu/draw/ParticleManager.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/script/IStack.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaModuleCache.h"
#include "engine/script/LuaState.h"
#include "engine/system/Log.h"
#include "menu/system/LubeClasses.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

// Null before the first Acquire and again after the last Release, so the functions here that reach
// it directly test it before use.
std::unique_ptr<qvParticleManager> g_manager;
// Acquire calls not yet matched by a Release; it does not go below zero.
int g_acquired = 0;

// Compares whole names without regard to case, for effects and emitters alike: "Smoke" and "smoke"
// are the same name.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Gives null both when there is no manager and when the manager has no active definition, so
// callers need one test for the two cases.
qvParticleEffectDef* Active() { return g_manager ? g_manager->active : nullptr; }

// Runs a definition script in the owner's state. The file lies outside the state's own script
// folder, so it is read here; a compiled chunk runs only from a trusted source.
void RunDefinitionScript(QV::CLua& owner, const std::string& path)
{
    std::string bytes;
    bool trusted = false;
    // An unreadable file and an empty one both end here without a log line. The empty test also
    // guarantees that bytes[0] exists for the next check.
    if (!qv_Lua_ReadScriptFile(path, bytes, trusted) || bytes.empty()) return;
    // A precompiled Lua chunk starts with the escape character, which source text does not, so the
    // first byte is enough to tell the two apart. The check comes before the loader sees any of
    // the bytes.
    if (bytes[0] == LUA_SIGNATURE[0] && !trusted) {
        qv_ScriptLog_Printf("Particle effect %s: a compiled script from an untrusted source is not run", path.c_str());
        return;
    }
    lua_State* L = owner.Thread();
    // The state belongs to the owner and may already hold values, so its height is noted here and
    // put back at the end.
    const int top = lua_gettop(L);
    // The leading "@" tells Lua that the chunk name is a file name, so its error messages quote
    // the path instead of a piece of the source.
    const std::string chunkName = "@" + path;
    // The load pushes either the compiled function or an error message, and the call is made only
    // after a good load. Both failures therefore leave their error value on top, where the log
    // line reads it. A script can raise a value that is not a string, hence the fixed text as the
    // other choice.
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName.c_str()) != 0 || qv_Lua_PCall(L, 0, 0, 0) != 0)
        qv_ScriptLog_Printf("Particle effect %s: %s", path.c_str(), lua_isstring(L, -1) ? lua_tostring(L, -1) : "script failed");
    // Drops the error value after a failure and changes nothing when the stack is already at its
    // old height.
    lua_settop(L, top);
}

} // namespace

// Only the call that builds the manager sets the owner; while the manager lives, later calls just
// raise the count and their owner is ignored. A null owner is accepted, and new definitions then
// stay without a script run.
void qv_ParticleManager_Acquire(QV::CLua* owner)
{
    ++g_acquired;
    if (!g_manager) {
        g_manager = std::make_unique<qvParticleManager>();
        g_manager->owner = owner;
    }
}

// Each call undoes one Acquire, and a call with nothing acquired is ignored. After two Acquires
// the first Release leaves the count at 1 and the manager in place; the second brings it to 0 and
// tears everything down. Definition pointers obtained earlier are invalid from then on.
void qv_ParticleManager_Release()
{
    if (g_acquired == 0) return;
    if (--g_acquired > 0) return;
    // The definitions go through their own destroy call while the list still owns them; the reset
    // afterwards frees the objects themselves.
    if (g_manager)
        for (auto& e : g_manager->effects) qv_ParticleEffectDef_Destroy(*e);
    g_manager.reset();
}

int qv_ParticleManager_AcquireCount() { return g_acquired; }
// A borrowed pointer, null while nothing is acquired; callers must not keep it past the last
// Release.
qvParticleManager* qv_ParticleManager_Get() { return g_manager.get(); }

// Adds a definition without looking for one of the same name; qv_ParticleEffectDef_Load does that
// search before it calls this. A null name is stored as an empty one.
qvParticleEffectDef* qv_ParticleManager_CreateEffect(qvParticleManager& manager, const char* name)
{
    auto def = std::make_unique<qvParticleEffectDef>();
    def->name = name ? name : "";
    // Each definition is its own heap object, so growth of the list moves only the owning pointers
    // and earlier definition pointers stay valid.
    manager.effects.push_back(std::move(def));
    manager.active = manager.effects.back().get();
    return manager.active;
}

// Returns null only when there is no manager. Otherwise the named definition is found or created
// and becomes the active one, even if no script file exists for it.
qvParticleEffectDef* qv_ParticleEffectDef_Load(const char* name)
{
    if (!g_manager) return nullptr;
    const std::string wanted = name ? name : "";
    // A name already in the list is returned as it stands and its script is not run again, so
    // edits made since then survive. This also holds for a definition left empty because its file
    // was not found: the file is looked for again only after the effect has been destroyed.
    for (auto& e : g_manager->effects)
        if (SameName(e->name, wanted)) return g_manager->active = e.get();
    // The definition must be in the list and active before its script runs: the script methods
    // edit the active definition, and a script that loads its own name finds this entry instead of
    // starting itself again.
    qvParticleEffectDef* def = qv_ParticleManager_CreateEffect(*g_manager, wanted.c_str());
    if (!g_manager->owner || wanted.empty()) return def; // no script for no name
    const qvExtensionList extensions{"LUA", "LOL"};
    std::string path;
    // The folder is mounted only when the first lookup fails, and the lookup is then tried once
    // more. After a second failure the path is emptied, because the test below takes a non-empty
    // path to mean a file was found.
    if (!qv_FileSystem_ResolvePath(wanted, "#LUBE_PARTICLE_EFFECTS", extensions, path)) {
        qv_FileSystem_MountFolder("Data_Core\\Data_All_Platforms\\Lube\\effects", "#LUBE_PARTICLE_EFFECTS", 0, 0x7);
        if (!qv_FileSystem_ResolvePath(wanted, "#LUBE_PARTICLE_EFFECTS", extensions, path)) path.clear();
    }
    // A script that cannot be found runs nothing: the new definition stays empty.
    if (!path.empty()) RunDefinitionScript(*g_manager->owner, path);
    // This is the definition created above even if its script made another effect active, so the
    // result and the manager's active effect can differ here.
    return def;
}

qvParticleEffectDef* qv_ParticleEffectDef_TryLoad(const char* name) { return g_manager ? qv_ParticleEffectDef_Load(name) : nullptr; }

// Compares addresses and does not read through def, so it can be asked about a pointer whose
// definition is already gone. A new definition may be given the same address, so a match proves
// only that something in the list lives there now.
bool qv_ParticleManager_Holds(const qvParticleEffectDef* def)
{
    if (!g_manager || !def) return false;
    for (const auto& e : g_manager->effects)
        if (e.get() == def) return true;
    return false;
}

// Removes the first definition whose name matches, without regard to case. A name that is not in
// the list changes nothing, and a null name is treated as the empty name.
void qv_ParticleManager_DestroyEffect(const char* name)
{
    if (!g_manager) return;
    const std::string wanted = name ? name : "";
    auto& list = g_manager->effects;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SameName((*it)->name, wanted)) {
            // The manager never keeps working on a destroyed definition.
            if (g_manager->active == it->get()) g_manager->active = nullptr;
            // The destroy call needs the object alive, so it comes before the erase that frees it.
            // The erase also invalidates the iterator, which is why the function returns at once
            // instead of going on with the loop.
            qv_ParticleEffectDef_Destroy(**it);
            list.erase(it);
            return;
        }
}

void qv_ParticleManager_TryDestroyEffect(const char* name) { qv_ParticleManager_DestroyEffect(name); }

// Scripts count emitters from 1: with three emitters 1, 2 and 3 are valid, while 0 and 4 give
// null. The test for values below 1 comes before the cast, so a negative index cannot turn into a
// huge unsigned one.
qvParticleEmitterDef* qv_ParticleManager_GetEmitter(int i)
{
    qvParticleEffectDef* def = Active();
    if (!def || i < 1 || size_t(i) > def->emitters.size()) return nullptr;
    return def->emitters[size_t(i) - 1].get();
}

qvParticleStage* qv_ParticleManager_GetStage(int i, int s)
{
    qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
    // Stages count from 1 as well. The unsigned cast covers both ends with one comparison: with
    // two stages, 1 and 2 become 0 and 1 and pass, 3 becomes 2 and fails, and 0 becomes 4294967295
    // and fails too.
    if (!e || uint32_t(s - 1) >= e->stages.size()) return nullptr;
    return &e->stages[size_t(s) - 1];
}

// ---- the script class -------------------------------------------------------------------------

namespace {

using QV::CLubeParticleManagerInterface;
using Self = CLubeParticleManagerInterface;

// The common ending of the setters: the script gets one boolean that tells whether the target
// existed. The returned 1 is the number of results.
int Done(IStack& s, bool ok)
{
    // Arguments still on the stack are dropped first, so that the boolean is the only value left.
    s.Clear();
    s.PushBool(ok);
    return 1;
}

void AddEmitter(qvParticleEffectDef& def, const char* name) { qv_ParticleEffectDef_AddEmitter(def, name); }

// The image's name as scripts know it: resolved under "#TEXTURE", "Content\" dropped, no
// extension, lower case; "" when it does not resolve.
std::string ImageName(const qvImage* image)
{
    // No image, an image without a name and a name that does not resolve all give the same empty
    // string.
    if (!image || image->name.empty()) return "";
    std::string path;
    if (!qv_FileSystem_ResolvePath(image->name, "#TEXTURE", qvExtensionList{"IMG", "TDX"}, path)) return "";
    // "Content\" is eight characters long. A resolved path "Content\FX\Spark.img" becomes
    // "FX\Spark.img" here, then loses its extension and ends as "fx\spark".
    const size_t at = path.find("Content\\");
    if (at == 0 || at == 1) path.erase(0, std::min<size_t>(8, path.size()));
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // The dot counts as the start of an extension only after the last slash; in "fx.old\spark" it
    // belongs to the folder and the path is left whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

// The eleven number fields of an emitter.
template <float qvParticleEmitterDef::*Field, bool Negated = false>
int SetNumber(Self&, IStack& s)
{
    int32_t i = 0;
    float v = 0;
    s.PopS32(i).PopScalar(v);
    qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
    // With Negated set, the field holds the opposite sign of the script's number: 30 from the
    // script is stored as -30. Only the emission angle uses this.
    if (e) e->*Field = Negated ? -v : v;
    return Done(s, e != nullptr);
}
// Negated must match the setter of the same field, so that a stored -30 reads back as the 30 the
// script wrote. A missing emitter reads as 0, which a script cannot tell from a real zero.
template <float qvParticleEmitterDef::*Field, bool Negated = false>
int GetNumber(Self&, IStack& s)
{
    int32_t i = 0;
    s.PopS32(i);
    s.Clear();
    qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
    s.PushScalar(e ? (Negated ? -(e->*Field) : e->*Field) : 0.0f);
    return 1;
}

// Stage pairs and numbers.
template <float (qvParticleStage::*Field)[2]>
int SetStagePair(Self&, IStack& s)
{
    int32_t i = 0, k = 0;
    float x = 0, y = 0;
    s.PopS32(i).PopS32(k).PopScalar(x).PopScalar(y);
    qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
    // Field points to a member array of two floats, so one template serves both the size and the
    // acceleration of a stage.
    if (st) (st->*Field)[0] = x, (st->*Field)[1] = y;
    return Done(s, st != nullptr);
}
template <float (qvParticleStage::*Field)[2]>
int GetStagePair(Self&, IStack& s)
{
    int32_t i = 0, k = 0;
    s.PopS32(i).PopS32(k);
    s.Clear();
    qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
    // Two numbers are pushed even when the stage does not exist, so a script that assigns two
    // variables gets a value for both.
    s.PushScalar(st ? (st->*Field)[0] : 0.0f);
    s.PushScalar(st ? (st->*Field)[1] : 0.0f);
    return 2;
}
template <float qvParticleStage::*Field>
int SetStageNumber(Self&, IStack& s)
{
    int32_t i = 0, k = 0;
    float v = 0;
    s.PopS32(i).PopS32(k).PopScalar(v);
    qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
    if (st) st->*Field = v;
    return Done(s, st != nullptr);
}
template <float qvParticleStage::*Field>
int GetStageNumber(Self&, IStack& s)
{
    int32_t i = 0, k = 0;
    s.PopS32(i).PopS32(k);
    s.Clear();
    qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
    s.PushScalar(st ? st->*Field : 0.0f);
    return 1;
}

// The effect name is optional. With one, the effect is loaded first, which may create it and run
// its script, and it stays the active effect afterwards; with no argument or nil, the current
// active effect is used.
int StartStop(IStack& s, bool stop)
{
    // The size is tested first so that the nil test looks only at an argument that is there.
    if (s.Size() > 0 && !s.IsNil(0)) {
        std::string name;
        s.PopString(name);
        if (!g_manager) return Done(s, false);
        qv_ParticleEffectDef_Load(name.c_str());
    }
    qvParticleEffectDef* def = Active();
    if (def) def->stopped = stop;
    return Done(s, def != nullptr);
}

using Entry = LuaMethodEntry<Self>;
// The body is taken as variadic arguments because the preprocessor splits at commas inside braces,
// as in "int32_t i = 0, k = 0;". The lambda captures nothing, so it can become the plain function
// pointer that the entry stores.
#define QV_PMS(name, ...)                                   \
    Entry                                                   \
    {                                                       \
        name, nullptr, [](Self& self, IStack& s) -> int { (void)self; __VA_ARGS__ } \
    }

// The strings are the names scripts call, so renaming one breaks the scripts that use it. Getters
// clear the stack before pushing, and setters leave that to Done. The last entry, with a null
// name, marks the end of the table.
const Entry kMethods[] = {
    QV_PMS("get_active_effect_name", {
        s.Clear();
        if (qvParticleEffectDef* d = Active()) s.PushString(d->name);
        else s.PushChars(nullptr);
        return 1;
    }),
    QV_PMS("set_active_effect_name", {
        std::string name;
        s.PopString(name);
        qvParticleEffectDef* d = Active();
        if (d) d->name = name;
        return Done(s, d != nullptr);
    }),
    QV_PMS("get_active_effect", {
        s.Clear();
        if (qvParticleEffectDef* d = Active()) s.PushLightUserData(d);
        else s.PushChars(nullptr);
        return 1;
    }),
    QV_PMS("set_active_effect", {
        std::string name;
        s.PopString(name);
        s.Clear();
        if (g_manager) qv_ParticleEffectDef_Load(name.c_str());
        return 0;
    }),
    QV_PMS("get_effect_debug", {
        s.Clear();
        s.PushBool(Active() && Active()->debug);
        return 1;
    }),
    QV_PMS("set_effect_debug", {
        bool on = false;
        s.PopBool(on);
        qvParticleEffectDef* d = Active();
        if (d) {
            d->debug = on;
            // The flag is copied to the emitters the effect has at this moment, while
            // get_effect_debug reads only the effect's own flag.
            for (auto& e : d->emitters) e->debug = on;
        }
        return Done(s, d != nullptr);
    }),
    QV_PMS("set_effect_stretch_factor", {
        float f = 0;
        s.PopScalar(f);
        qvParticleEffectDef* d = Active();
        if (d) {
            // Stored on the effect, which the getter reads, and copied to its present emitters.
            // The getter answers -1 when no effect is active.
            d->stretch = f;
            for (auto& e : d->emitters) e->stretch = f;
        }
        return Done(s, d != nullptr);
    }),
    QV_PMS("get_effect_stretch_factor", {
        s.Clear();
        s.PushScalar(Active() ? Active()->stretch : -1.0f);
        return 1;
    }),
    QV_PMS("set_number_of_emitters", {
        uint16_t n = 0;
        s.PopU16(n);
        qvParticleEffectDef* d = Active();
        if (d) {
            // Adds emitters only when the wanted count is above the present one; otherwise the
            // loop below removes them from the end. Going from 1 to 3 adds "Emitter 1" and
            // "Emitter 2": these names count from 0, although script indexes count from 1.
            for (size_t k = d->emitters.size(); k < n; ++k) {
                char name[32];
                // The count is 16 bits wide, so the number has at most five digits and the name
                // fits the buffer easily.
                std::snprintf(name, sizeof name, "Emitter %d", int(k));
                AddEmitter(*d, name);
            }
            while (d->emitters.size() > n) qv_ParticleEffectDef_RemoveEmitter(*d, int(d->emitters.size()) - 1);
        }
        return Done(s, d != nullptr);
    }),
    QV_PMS("get_number_of_emitters", {
        s.Clear();
        s.PushU16(Active() ? uint16_t(Active()->emitters.size()) : uint16_t(0));
        return 1;
    }),
    QV_PMS("get_emitters", {
        s.Clear();
        qvParticleEffectDef* d = Active();
        if (!d) return 0;
        for (auto& e : d->emitters) s.PushString(e->name);
        return int(d->emitters.size());
    }),
    QV_PMS("set_emitters", {
        std::vector<std::string> names;
        while (s.Size() > 0) {
            // The whole argument list is read before the effect is touched, since every name is
            // needed to decide which emitters stay.
            std::string n;
            s.PopString(n);
            names.push_back(n);
        }
        qvParticleEffectDef* d = Active();
        if (!d) return Done(s, false);
        std::vector<bool> keep(d->emitters.size(), false);
        for (size_t k = 0; k < d->emitters.size(); ++k) {
            // Each existing emitter claims at most one wanted name. With emitters A and B and the
            // names "b" and "C", A finds none and is removed, B is kept with its settings, and C
            // is added as new.
            const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, d->emitters[k]->name); });
            if (it != names.end()) {
                // The flags follow the emitters' positions before any removal. The removal loop
                // runs from the last position down, so those still to be checked do not shift.
                keep[k] = true;
                // A claimed name leaves the list, so what remains at the end is exactly what must
                // be added. Asking for "A" twice with one A present keeps that one and adds a
                // second.
                names.erase(it);
            }
        }
        for (size_t k = d->emitters.size(); k-- > 0;)
            if (!keep[k]) qv_ParticleEffectDef_RemoveEmitter(*d, int(k));
        for (const std::string& n : names) AddEmitter(*d, n.c_str());
        return Done(s, true);
    }),
    QV_PMS("get_emitter_name", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushString(e ? e->name : std::string("INVALID EMITTER"));
        return 1;
    }),
    QV_PMS("set_emitter_name", {
        int32_t i = 0;
        std::string name;
        s.PopS32(i).PopString(name);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->name = name;
        return Done(s, e != nullptr);
    }),
    QV_PMS("set_emitter_position", {
        int32_t i = 0;
        float x = 0, y = 0;
        s.PopS32(i).PopScalar(x).PopScalar(y);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->position[0] = x, e->position[1] = y;
        return Done(s, e != nullptr);
    }),
    QV_PMS("get_emitter_position", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushScalar(e ? e->position[0] : 0.0f);
        s.PushScalar(e ? e->position[1] : 0.0f);
        return 2;
    }),
    QV_PMS("set_emitter_size", {
        int32_t i = 0;
        float x = 0, y = 0;
        s.PopS32(i).PopScalar(x).PopScalar(y);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->size[0] = x, e->size[1] = y;
        return Done(s, e != nullptr);
    }),
    QV_PMS("get_emitter_size", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushScalar(e ? e->size[0] : -1.0f);
        s.PushScalar(e ? e->size[1] : -1.0f);
        return 2;
    }),
    QV_PMS("set_emitter_image", {
        int32_t i = 0;
        std::string name;
        s.PopS32(i).PopString(name);
        qvParticleEffectDef* d = Active();
        qvParticleEmitterDef* e = nullptr;
        if (d && !d->emitters.empty()) e = i == 0 ? d->emitters.back().get() : qv_ParticleManager_GetEmitter(i);
        if (!e) return Done(s, false);
        qvImage* image = qv_Image_Load(name.c_str());
        if (!image) return Done(s, false);
        qv_ParticleEmitterDef_SetImage(*e, image);
        qv_Image_Release(image); // the emitter holds its own
        return Done(s, true);
    }),
    QV_PMS("get_emitter_image", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushString(e ? ImageName(e->image) : std::string());
        return 1;
    }),
    QV_PMS("get_emitter_debug_colour", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        const uint32_t c = e ? e->debugColour : 0;
        s.PushU8(uint8_t(c >> 24)).PushU8(uint8_t(c >> 16)).PushU8(uint8_t(c >> 8)).PushU8(uint8_t(c));
        return 4;
    }),
    QV_PMS("set_emitter_debug_colour", {
        int32_t i = 0;
        uint8_t a = 0, r = 0, g = 0, b = 0;
        s.PopS32(i).PopU8(a).PopU8(r).PopU8(g).PopU8(b);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->debugColour = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        return Done(s, e != nullptr);
    }),
    QV_PMS("set_emitter_blend_mode", {
        int32_t i = 0;
        uint32_t mode = 0;
        s.PopS32(i).PopU32(mode);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->blendMode = int(mode);
        return Done(s, e != nullptr);
    }),
    QV_PMS("get_emitter_blend_mode", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushU32(e ? uint32_t(e->blendMode) : 0u);
        return 1;
    }),
    QV_PMS("set_emitter_global_space", {
        int32_t i = 0;
        bool on = false;
        s.PopS32(i).PopBool(on);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->globalSpace = on;
        return Done(s, e != nullptr);
    }),
    QV_PMS("get_emitter_global_space", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushBool(e && e->globalSpace);
        return 1;
    }),
    Entry{"set_emitter_emission_rate", nullptr, SetNumber<&qvParticleEmitterDef::emissionRate>},
    Entry{"get_emitter_emission_rate", nullptr, GetNumber<&qvParticleEmitterDef::emissionRate>},
    Entry{"set_emitter_emission_speed", nullptr, SetNumber<&qvParticleEmitterDef::emissionSpeed>},
    Entry{"get_emitter_emission_speed", nullptr, GetNumber<&qvParticleEmitterDef::emissionSpeed>},
    Entry{"set_emitter_emission_speed_spread", nullptr, SetNumber<&qvParticleEmitterDef::emissionSpeedSpread>},
    Entry{"get_emitter_emission_speed_spread", nullptr, GetNumber<&qvParticleEmitterDef::emissionSpeedSpread>},
    Entry{"set_emitter_emission_angle", nullptr, SetNumber<&qvParticleEmitterDef::emissionAngle, true>},
    Entry{"get_emitter_emission_angle", nullptr, GetNumber<&qvParticleEmitterDef::emissionAngle, true>},
    Entry{"set_emitter_emission_angle_spread", nullptr, SetNumber<&qvParticleEmitterDef::emissionAngleSpread>},
    Entry{"get_emitter_emission_angle_spread", nullptr, GetNumber<&qvParticleEmitterDef::emissionAngleSpread>},
    Entry{"set_emitter_particle_size_factor", nullptr, SetNumber<&qvParticleEmitterDef::particleSizeFactor>},
    Entry{"get_emitter_particle_size_factor", nullptr, GetNumber<&qvParticleEmitterDef::particleSizeFactor>},
    Entry{"set_emitter_particle_size_variation", nullptr, SetNumber<&qvParticleEmitterDef::particleSizeVariation>},
    Entry{"get_emitter_particle_size_variation", nullptr, GetNumber<&qvParticleEmitterDef::particleSizeVariation>},
    Entry{"set_emitter_particle_rotation", nullptr, SetNumber<&qvParticleEmitterDef::particleRotation>},
    Entry{"get_emitter_particle_rotation", nullptr, GetNumber<&qvParticleEmitterDef::particleRotation>},
    Entry{"set_emitter_particle_rotation_spread", nullptr, SetNumber<&qvParticleEmitterDef::particleRotationSpread>},
    Entry{"get_emitter_particle_rotation_spread", nullptr, GetNumber<&qvParticleEmitterDef::particleRotationSpread>},
    Entry{"set_emitter_particle_rotation_speed_factor", nullptr, SetNumber<&qvParticleEmitterDef::rotationSpeedFactor>},
    Entry{"get_emitter_particle_rotation_speed_factor", nullptr, GetNumber<&qvParticleEmitterDef::rotationSpeedFactor>},
    Entry{"set_emitter_particle_rotation_speed_spread", nullptr, SetNumber<&qvParticleEmitterDef::rotationSpeedSpread>},
    Entry{"get_emitter_particle_rotation_speed_spread", nullptr, GetNumber<&qvParticleEmitterDef::rotationSpeedSpread>},
    QV_PMS("set_emitter_number_of_stages", {
        int32_t i = 0, n = 0;
        s.PopS32(i).PopS32(n);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (!e) return Done(s, false);
        // A negative count counts as none.
        const size_t want = size_t(std::max(n, 0)) + 1;
        while (e->stages.size() > want && e->stages.size() > 1) qv_ParticleEmitterDef_RemoveStage(*e);
        while (e->stages.size() < want) qv_ParticleEmitterDef_AddStage(*e);
        return Done(s, true);
    }),
    QV_PMS("get_emitter_number_of_stages", {
        int32_t i = 0;
        s.PopS32(i);
        s.Clear();
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        s.PushU32(e && !e->stages.empty() ? uint32_t(e->stages.size() - 1) : 0u);
        return 1;
    }),
    QV_PMS("set_emitter_stage_name", {
        uint32_t i = 0, k = 0;
        std::string name;
        s.PopU32(i).PopU32(k).PopString(name);
        qvParticleStage* st = qv_ParticleManager_GetStage(int(i), int(k));
        if (st) st->name = name;
        return Done(s, st != nullptr);
    }),
    QV_PMS("get_emitter_stage_name", {
        uint32_t i = 0, k = 0;
        s.PopU32(i).PopU32(k);
        s.Clear();
        qvParticleStage* st = qv_ParticleManager_GetStage(int(i), int(k));
        s.PushString(st ? st->name : std::string());
        return 1;
    }),
    Entry{"set_emitter_stage_duration", nullptr, SetStageNumber<&qvParticleStage::duration>},
    Entry{"get_emitter_stage_duration", nullptr, GetStageNumber<&qvParticleStage::duration>},
    Entry{"set_emitter_stage_size", nullptr, SetStagePair<&qvParticleStage::size>},
    Entry{"get_emitter_stage_size", nullptr, GetStagePair<&qvParticleStage::size>},
    Entry{"set_emitter_stage_acceleration", nullptr, SetStagePair<&qvParticleStage::acceleration>},
    Entry{"get_emitter_stage_acceleration", nullptr, GetStagePair<&qvParticleStage::acceleration>},
    Entry{"set_emitter_stage_rotation_speed", nullptr, SetStageNumber<&qvParticleStage::rotationSpeed>},
    Entry{"get_emitter_stage_rotation_speed", nullptr, GetStageNumber<&qvParticleStage::rotationSpeed>},
    Entry{"set_emitter_stage_alpha", nullptr, SetStageNumber<&qvParticleStage::alpha>},
    Entry{"get_emitter_stage_alpha", nullptr, GetStageNumber<&qvParticleStage::alpha>},
    QV_PMS("set_emitter_stage_colour", {
        int32_t i = 0, k = 0;
        uint8_t a = 0, r = 0, g = 0, b = 0;
        s.PopS32(i).PopS32(k).PopU8(a).PopU8(r).PopU8(g).PopU8(b);
        qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
        if (st) {
            // Bytes are scaled to the range 0 to 1, so 255 gives 1.0 and 51 gives 0.2. This is the
            // same field that set_emitter_stage_alpha writes, so the later of the two calls wins.
            st->alpha = float(a) / 255.0f;
            // The stage keeps red, green and blue at 0, 1 and 2 of its colour array and alpha
            // apart, while scripts pass alpha first.
            st->colour[0] = float(r) / 255.0f;
            st->colour[1] = float(g) / 255.0f;
            st->colour[2] = float(b) / 255.0f;
        }
        return Done(s, st != nullptr);
    }),
    QV_PMS("get_emitter_stage_colour", {
        int32_t i = 0, k = 0;
        s.PopS32(i).PopS32(k);
        s.Clear();
        qvParticleStage* st = qv_ParticleManager_GetStage(i, k);
        const auto byte = [](float v) { return uint8_t(int32_t(v * 255.0f) & 0xFF); };
        if (!st) {
            // A missing stage still gives four values, all zero. For a stage that exists, each
            // value is multiplied by 255, loses its fraction and keeps its low eight bits, so 0.5
            // is returned as 127.
            s.PushU8(0).PushU8(0).PushU8(0).PushU8(0);
            return 4;
        }
        s.PushU8(byte(st->alpha)).PushU8(byte(st->colour[0])).PushU8(byte(st->colour[1])).PushU8(byte(st->colour[2]));
        return 4;
    }),
    QV_PMS("start_effect", { return StartStop(s, false); }),
    QV_PMS("stop_effect", { return StartStop(s, true); }),
    QV_PMS("start_emitter", {
        int32_t i = 0;
        s.PopS32(i);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->emissionBlocked = false;
        return Done(s, e != nullptr);
    }),
    QV_PMS("stop_emitter", {
        int32_t i = 0;
        s.PopS32(i);
        qvParticleEmitterDef* e = qv_ParticleManager_GetEmitter(i);
        if (e) e->emissionBlocked = true;
        return Done(s, e != nullptr);
    }),
    QV_PMS("destroy_effect", {
        std::string name;
        s.PopString(name);
        s.Clear();
        qv_ParticleManager_TryDestroyEffect(name.c_str());
        return 0;
    }),
    Entry{nullptr},
};
#undef QV_PMS

// The extra one is the closing entry with the null name. Adding or removing a method stops the
// build until the number here is changed too.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 69 + 1, "the manager's script class has 69 methods");

} // namespace

namespace QV {

// The table is a constant with the lifetime of the program, so the caller may keep the pointer and
// must not free it.
const LuaMethodEntry<CLubeParticleManagerInterface>* CLubeParticleManagerInterface::LuaMethods() { return kMethods; }

} // namespace QV
