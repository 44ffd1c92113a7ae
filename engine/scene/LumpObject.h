// The things a lump carries: models, cameras, lights, emitters. QV::LumpObject is the shared
// base with nineteen virtual operations whose base forms do nothing (or share the object on
// clone); classes override what they need. Objects are reference-counted and may be carried by
// several lumps at once. Scene files name each class by a four-character save tag:
// qv_LumpObject_AllocateUsingSaveType turns a tag into a new object through one table of readers,
// to which the classes built later add theirs. Localised effects (particle emitters) also sit on
// one global chain, guarded by its own lock, that the frame advances.
#pragma once

#include "engine/scene/SceneStream.h"
#include "engine/system/Memory.h"

#include <cstdint>

namespace QV {

class Lump;
class Model;
struct CullVolume;

class LumpObject : public ClearMemory, public ReferenceCount {
public:
    ~LumpObject() override;

    // Writes the save tag and the class's record; the base writes 'NULL'. 0 or an engine error.
    virtual int WriteTagged(uint32_t userWord, qvSceneWriter& writer);
    virtual Model* GetModel() { return nullptr; }
    virtual void DebugDraw(Lump* /*lump*/, uint32_t /*word*/) {}
    // Offers the object to a capture's scene lists; a result with the 2 bit stops the descent.
    virtual uint32_t Capture(Lump* /*lump*/, uint32_t /*classification*/, void* /*capture*/) { return 0; }
    virtual void Draw(uintptr_t /*a*/, uintptr_t /*b*/, uintptr_t /*c*/) {}
    virtual void PassDrawA(uintptr_t /*a*/, uintptr_t /*b*/) {} // shadow and scene jobs
    virtual void PassDrawB(uintptr_t /*a*/, uintptr_t /*b*/) {} // scene capture
    virtual void SetOwner(Lump* /*lump*/) {}
    // Runs when the lump's world matrix changed (LUMP_NEEDS_SETUP).
    virtual void SetupForWorld(void* /*worldContext*/, Lump* /*lump*/) {}
    // The object a cloned lump carries: the base shares this one, one reference more.
    virtual LumpObject* ShareOrClone()
    {
        AddRef();
        return this;
    }
    virtual bool IsLitBy(Lump* /*lightLump*/, Lump* /*lump*/) { return false; }
    virtual const char* Name() { return "unknown"; }
    virtual void CollectLights(void* /*lightList*/, Lump* /*lump*/) {}
    // 4: neither the 1 (outside) nor the 2 (inside) bit; the result word is left alone.
    virtual int Classify(const CullVolume* /*volume*/, Lump* /*lump*/, uint32_t* /*result*/) { return 4; }
    virtual int ClassifySwept(const CullVolume* /*volume*/, const CullVolume* /*planes*/, Lump* /*lump*/,
                              uint32_t* /*result*/)
    {
        return 4;
    }
    virtual void Detach(Lump* /*lump*/) {}
    virtual void Attach(Lump* /*lump*/) {}
    // True when what Classify and Capture give depends only on the carrying lump (its matrices,
    // flags, colour), on what a kept capture compares of the object itself (a model's bounds,
    // groups and materials) and on the view: a view whose lumps all carry such objects, or none,
    // may draw the capture it kept while nothing of that has changed.
    virtual bool SteadyCapture() const { return false; }
};

// Wraps one object and forwards to it the record, the model, the drawing, the set-up, the light
// collection and the classification; sharing, the lit-by test, the name, attach and detach stay
// the base's. Holds one reference of the wrapped object.
class LumpObjectAdapter : public LumpObject {
public:
    explicit LumpObjectAdapter(LumpObject* wrapped = nullptr) : object(wrapped) {}
    ~LumpObjectAdapter() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    Model* GetModel() override;
    void DebugDraw(Lump* lump, uint32_t word) override;
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    void Draw(uintptr_t a, uintptr_t b, uintptr_t c) override;
    void PassDrawA(uintptr_t a, uintptr_t b) override;
    void PassDrawB(uintptr_t a, uintptr_t b) override;
    void SetOwner(Lump* lump) override;
    void SetupForWorld(void* worldContext, Lump* lump) override;
    void CollectLights(void* lightList, Lump* lump) override;
    int Classify(const CullVolume* volume, Lump* lump, uint32_t* result) override;
    int ClassifySwept(const CullVolume* volume, const CullVolume* planes, Lump* lump, uint32_t* result) override;

    LumpObject* object = nullptr;
};

// A model drawn turned towards the camera: the record is 'ALN1' then the wrapped object's own.
class ModelCameraAligned : public LumpObjectAdapter {
public:
    using LumpObjectAdapter::LumpObjectAdapter;
    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    // The camera-aligned draws: the full draw, and the shadow-map draw for both pass draws.
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void PassDrawA(uintptr_t view, uintptr_t item) override;
    void PassDrawB(uintptr_t view, uintptr_t item) override;
};

// One link of the global chain of localised effects (the two particle emitters derive from it).
class LocalisedEffect : public LumpObject {
public:
    ~LocalisedEffect() override;
    // Once a frame while on the chain: advance by the frame time in seconds.
    virtual void UpdateEffect(float seconds) { (void)seconds; }
    // Give back particle resources (the device is going, or the effects are all being dropped).
    virtual void ReleaseParticleResources() {}
    LocalisedEffect* chainNext = nullptr;
    LocalisedEffect* chainPrev = nullptr;
    bool onChain = false;
};

} // namespace QV

// ---- Save tags --------------------------------------------------------------------------------

// A reader of one tagged record; the tag has been read. Returns the object with its count at 0
// (the carrying lump's reference), or null with the engine error set.
using qvLumpObjectReader = QV::LumpObject* (*)(qvSceneStream& stream, const char* folder, QV::Lump* lump,
                                               uint32_t tag, uint32_t version);

// Installs (or, with null, removes) the reader of a tag; the classes add theirs at start-up.
void qv_LumpObject_SetReader(uint32_t tag, qvLumpObjectReader reader);
qvLumpObjectReader qv_LumpObject_GetReader(uint32_t tag);
// The object of a tag read from a scene stream. 'NULL' gives null with error 0. A tag that
// names a class without a reader, a class scene files never hold ('LOD_', 'BNDS', 'SHAD',
// 'LINE') or no class at all gives null, engine error 30 and a script-log line naming the tag.
QV::LumpObject* qv_LumpObject_AllocateUsingSaveType(qvSceneStream& stream, const char* folder, uint32_t tag,
                                                    QV::Lump* lump, uint32_t version);

// The 'ALN1' reader: the nested tag and object, then the wrapper (null when the nested is null).
QV::LumpObject* qv_ModelCameraAligned_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump,
                                           uint32_t version);

// ---- Localised effects ------------------------------------------------------------------------

// Puts the effect at the head of the chain unless it is on it already.
void qv_LocalisedEffect_Register(QV::LocalisedEffect* effect);
void qv_LocalisedEffect_Unregister(QV::LocalisedEffect* effect);
// Calls fn on every effect of the chain, head first, under the chain's lock.
void qv_LocalisedEffect_ForEach(void (*fn)(QV::LocalisedEffect* effect, void* user), void* user);
QV::LocalisedEffect* qv_LocalisedEffect_Head();
QV::LocalisedEffect* qv_LocalisedEffect_Tail();
// The frame's pass: every effect of the chain advanced by seconds, under the chain's lock, each
// effect's successor read before its call so that an effect may leave the chain. Nothing moves
// while the shell shows its loading screen.
void qv_LocalisedEffect_UpdateAll(float seconds);
// Every effect of the chain gives back its particle resources, in the same way.
void qv_LocalisedEffect_ReleaseAll();
// The shell's loading-screen flag (clear at start): set while the loading screen is shown.
void qv_LocalisedEffect_SetLoadingScreen(bool shown);
bool qv_LocalisedEffect_LoadingScreen();
