/*
 * Supplies the fallbacks for objects that lumps carry, builds such objects from tagged scene
 * records and keeps the linked chain of localised effects. Loading goes from a tag through a
 * locked map to a reader function; an aligned record takes the same path a second time for the
 * object nested in it. Saving mirrors this, as a wrapper writes its own tag and then hands over to
 * the object inside. The chain is separate state under a recursive lock: effects unlink themselves
 * when destroyed, and the frame's update walks the chain before queued lumps are destroyed.
 */
#include "engine/scene/LumpObject.h"

#include "engine/scene/Camera.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Foliage.h"
#include "engine/scene/Light.h"
#include "engine/scene/Model.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/SplineLump.h"
#include "engine/scene/SteadyCapture.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <atomic>
#include <map>
#include <mutex>

namespace QV {

LumpObject::~LumpObject()
{
    qv_Steady_Forget(this); // kept captures that list it are dropped
}

// Reading this tag back gives a null object with error 0, so a lump that carried only a base
// object is loaded with none.
int LumpObject::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("NULL"));
    return 0;
}

// The constructor adds no reference. A reader hands its object over with the count at 0, which
// already stands for the holder's reference, and this Release gives that one up. Code that wraps
// an object also held elsewhere must add a reference first.
LumpObjectAdapter::~LumpObjectAdapter()
{
    if (object) object->Release();
}

int LumpObjectAdapter::WriteTagged(uint32_t userWord, qvSceneWriter& writer)
{
    return object ? object->WriteTagged(userWord, writer) : LumpObject::WriteTagged(userWord, writer);
}
Model* LumpObjectAdapter::GetModel() { return object ? object->GetModel() : nullptr; }
void LumpObjectAdapter::DebugDraw(Lump* lump, uint32_t word)
{
    if (object) object->DebugDraw(lump, word);
}
// With nothing wrapped the result is 0, whose clear 2 bit lets the descent go on.
uint32_t LumpObjectAdapter::Capture(Lump* lump, uint32_t classification, void* capture)
{
    return object ? object->Capture(lump, classification, capture) : 0;
}
void LumpObjectAdapter::Draw(uintptr_t a, uintptr_t b, uintptr_t c)
{
    if (object) object->Draw(a, b, c);
}
void LumpObjectAdapter::PassDrawA(uintptr_t a, uintptr_t b)
{
    if (object) object->PassDrawA(a, b);
}
void LumpObjectAdapter::PassDrawB(uintptr_t a, uintptr_t b)
{
    if (object) object->PassDrawB(a, b);
}
void LumpObjectAdapter::SetOwner(Lump* lump)
{
    if (object) object->SetOwner(lump);
}
void LumpObjectAdapter::SetupForWorld(void* worldContext, Lump* lump)
{
    if (object) object->SetupForWorld(worldContext, lump);
}
void LumpObjectAdapter::CollectLights(void* lightList, Lump* lump)
{
    if (object) object->CollectLights(lightList, lump);
}
// With nothing wrapped, *result is not written, so a caller that reads it must have set it
// beforehand.
int LumpObjectAdapter::Classify(const CullVolume* volume, Lump* lump, uint32_t* result)
{
    return object ? object->Classify(volume, lump, result) : 4;
}
int LumpObjectAdapter::ClassifySwept(const CullVolume* volume, const CullVolume* planes, Lump* lump,
                                     uint32_t* result)
{
    return object ? object->ClassifySwept(volume, planes, lump, result) : 4;
}

// The outer tag must come first: it selects the reader, which takes the next word as the nested
// tag. An empty wrapper writes ALN1 then NULL, and that pair loads as null with error 0, without a
// wrapper.
int ModelCameraAligned::WriteTagged(uint32_t userWord, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("ALN1"));
    return LumpObjectAdapter::WriteTagged(userWord, writer);
}

LocalisedEffect::~LocalisedEffect() { qv_LocalisedEffect_Unregister(this); }

} // namespace QV

// ---- The tag table ----------------------------------------------------------------------------

namespace {

QV::LumpObject* ReadModelRecord(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t,
                                uint32_t version)
{
    return qv_Model_ReadLumpRecord(folder, lump, stream, version);
}

QV::LumpObject* ReadAligned(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t, uint32_t version)
{
    return qv_ModelCameraAligned_Read(stream, folder, lump, version);
}

QV::LumpObject* ReadCamera(qvSceneStream& stream, const char*, QV::Lump*, uint32_t, uint32_t)
{
    return qv_Camera_ReadRecord(stream);
}

// Six tags share this reader, so the tag is passed on to tell which of them was read.
QV::LumpObject* ReadLight(qvSceneStream& stream, const char*, QV::Lump* lump, uint32_t tag, uint32_t)
{
    return qv_Light_ReadRecord(lump, stream, tag);
}

struct ReaderTable {
    std::mutex lock; // loading threads read scene files
    std::map<uint32_t, qvLumpObjectReader> readers;
    ReaderTable()
    {
        readers[qv_SaveTag("MODL")] = ReadModelRecord;
        readers[qv_SaveTag("ALN1")] = ReadAligned;
        readers[qv_SaveTag("CAML")] = ReadCamera;
        for (uint32_t light : {qv_SaveTag("LITa"), qv_SaveTag("LITd"), qv_SaveTag("LITf"), qv_SaveTag("LITg"), qv_SaveTag("LITp"), qv_SaveTag("LITs")}) readers[light] = ReadLight;
        readers[qv_SaveTag("SKIN")] = qv_SkinnedModel_Read;
        readers[qv_SaveTag("SPLN")] = qv_Spline_Read;
        readers[qv_SaveTag("GRAS")] = qv_Foliage_Read;
        readers[qv_SaveTag("EMT2")] = qv_DoItAllParticleEmitter_Read;
        readers[qv_SaveTag("EMIT")] = qv_ParticleEmitter_ReadTagged;
    }
};

// Built on first use, so a class that installs its reader during static start-up finds the
// built-in entries in place and its own entry is not overwritten by them later.
ReaderTable& Table()
{
    static ReaderTable table;
    return table;
}

// Classes whose tags scene files may hold but whose readers come with their own classes.
bool AwaitsReader(uint32_t tag)
{
    // The table starts with a reader for every tag listed here, so a match after a failed lookup
    // means the entry was taken out, as qv_LumpObject_SetReader does when given null.
    static const uint32_t tags[] = {qv_SaveTag("SKIN"), qv_SaveTag("LITa"), qv_SaveTag("LITd"),
                                    qv_SaveTag("LITf"), qv_SaveTag("LITg"), qv_SaveTag("LITp"), qv_SaveTag("LITs"),
                                    qv_SaveTag("EMIT"), qv_SaveTag("EMT2"), qv_SaveTag("GRAS"), qv_SaveTag("SPLN")};
    for (uint32_t t : tags)
        if (t == tag) return true;
    return false;
}

bool NeverInScenes(uint32_t tag)
{
    return tag == qv_SaveTag("LOD_") || tag == qv_SaveTag("BNDS") || tag == qv_SaveTag("SHAD") ||
           tag == qv_SaveTag("LINE");
}

} // namespace

void qv_LumpObject_SetReader(uint32_t tag, qvLumpObjectReader reader)
{
    ReaderTable& table = Table();
    std::lock_guard guard(table.lock);
    if (reader) table.readers[tag] = reader;
    else table.readers.erase(tag);
}

// The pointer is copied out and the lock dropped before the reader runs. This matters because the
// ALN1 reader looks up its nested tag in turn, and a std::mutex must not be locked twice by one
// thread.
qvLumpObjectReader qv_LumpObject_GetReader(uint32_t tag)
{
    ReaderTable& table = Table();
    std::lock_guard guard(table.lock);
    const auto it = table.readers.find(tag);
    return it == table.readers.end() ? nullptr : it->second;
}

// A tag without a reader ends loading of that object with an error rather than the process: a
// scene file from a newer tool, or a damaged one, must not take the game down.
QV::LumpObject* qv_LumpObject_AllocateUsingSaveType(qvSceneStream& stream, const char* folder, uint32_t tag,
                                                    QV::Lump* lump, uint32_t version)
{
    // Tested before the table, so a reader installed for this tag is not called. Null alone does
    // not mean failure: callers tell an empty record from a bad one by the last error, 0 here and
    // 30 below.
    if (tag == qv_SaveTag("NULL")) {
        qv_SetLastError(0);
        return nullptr;
    }
    if (const qvLumpObjectReader reader = qv_LumpObject_GetReader(tag))
        return reader(stream, folder, lump, tag, version);
    const std::string name = qv_SaveTagText(tag);
    // The choice affects only the log line; all three cases end with the same error and a null
    // object.
    if (AwaitsReader(tag))
        qv_ScriptLog_Printf("LumpObject FindOrLoad: no reader for lump type '%s'", name.c_str());
    else if (NeverInScenes(tag))
        qv_ScriptLog_Printf("LumpObject FindOrLoad: Unhandled Lump Type '%s'", name.c_str());
    else
        qv_ScriptLog_Printf("AllocateUsingSaveType: Invalid lump type '%s'", name.c_str());
    qv_SetLastError(30);
    return nullptr;
}

QV::LumpObject* qv_ModelCameraAligned_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump,
                                           uint32_t version)
{
    const uint32_t tag = stream.ReadU32();
    // Checked before the tag is used, since a failed read leaves no meaningful tag to look up.
    if (stream.failed) {
        qv_SetLastError(30);
        return nullptr;
    }
    QV::LumpObject* nested = qv_LumpObject_AllocateUsingSaveType(stream, folder, tag, lump, version);
    // The last error stays as the nested read left it, so an empty nested record is still no
    // error.
    if (!nested) return nullptr;
    return new QV::ModelCameraAligned(nested);
}

// ---- Localised effects ------------------------------------------------------------------------

namespace {
struct EffectChain {
    // Recursive because a walk holds it while calling out, and the effect called may register,
    // unregister or be destroyed on the same thread.
    std::recursive_mutex lock;
    QV::LocalisedEffect* head = nullptr;
    QV::LocalisedEffect* tail = nullptr;
};
EffectChain& Chain()
{
    static EffectChain chain;
    return chain;
}
// Kept apart from the chain's lock, so setting it does not wait for a walk; a walk already under
// way runs to its end.
std::atomic<bool> g_loadingScreen{false};
} // namespace

void qv_LocalisedEffect_Register(QV::LocalisedEffect* effect)
{
    if (!effect) return;
    EffectChain& chain = Chain();
    std::lock_guard guard(chain.lock);
    // Linking an effect twice would overwrite its neighbours' links. Registering A and then B
    // gives head B and tail A, so the newest is visited first.
    if (effect->onChain) return;
    effect->chainPrev = nullptr;
    effect->chainNext = chain.head;
    if (chain.head) chain.head->chainPrev = effect;
    else chain.tail = effect;
    chain.head = effect;
    effect->onChain = true;
}

void qv_LocalisedEffect_Unregister(QV::LocalisedEffect* effect)
{
    if (!effect) return;
    EffectChain& chain = Chain();
    std::lock_guard guard(chain.lock);
    if (!effect->onChain) return;
    // Either neighbour may be absent, and then the chain's own end moves instead. Taking B out of
    // C, B, A joins C to A and leaves both ends alone; taking out a lone effect leaves both null.
    if (effect->chainPrev) effect->chainPrev->chainNext = effect->chainNext;
    else chain.head = effect->chainNext;
    if (effect->chainNext) effect->chainNext->chainPrev = effect->chainPrev;
    else chain.tail = effect->chainPrev;
    effect->chainNext = nullptr;
    effect->chainPrev = nullptr;
    // Lets the effect be registered again, and makes the destructor's later call do nothing.
    effect->onChain = false;
}

void qv_LocalisedEffect_ForEach(void (*fn)(QV::LocalisedEffect* effect, void* user), void* user)
{
    EffectChain& chain = Chain();
    std::lock_guard guard(chain.lock);
    for (QV::LocalisedEffect* e = chain.head; e;) {
        // Read first because fn may unlink or destroy e. The callback must leave this next effect
        // on the chain, as the walk goes there directly. Effects registered during the walk go in
        // at the head and are not visited until the next one.
        QV::LocalisedEffect* next = e->chainNext;
        fn(e, user);
        e = next;
    }
}

QV::LocalisedEffect* qv_LocalisedEffect_Head()
{
    std::lock_guard guard(Chain().lock);
    return Chain().head;
}
QV::LocalisedEffect* qv_LocalisedEffect_Tail()
{
    std::lock_guard guard(Chain().lock);
    return Chain().tail;
}

void qv_LocalisedEffect_UpdateAll(float seconds)
{
    // Returning here also puts off the destruction of queued lumps until the first update after
    // the loading screen goes.
    if (g_loadingScreen.load(std::memory_order_acquire)) return;
    qv_LocalisedEffect_ForEach([](QV::LocalisedEffect* e, void* user) { e->UpdateEffect(*static_cast<float*>(user)); }, &seconds);
    // Lumps that finished emitters gave up go now, outside the walk.
    qv_LocalisedEffect_DestroyQueuedLumps();
}

// Not held back by the loading-screen flag. The effects stay on the chain unless their own release
// takes them off.
void qv_LocalisedEffect_ReleaseAll()
{
    qv_LocalisedEffect_ForEach([](QV::LocalisedEffect* e, void*) { e->ReleaseParticleResources(); }, nullptr);
}

void qv_LocalisedEffect_SetLoadingScreen(bool shown) { g_loadingScreen.store(shown, std::memory_order_release); }
bool qv_LocalisedEffect_LoadingScreen() { return g_loadingScreen.load(std::memory_order_acquire); }
