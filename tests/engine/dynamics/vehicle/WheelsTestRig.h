// A vehicle rig for the attachment tests: the rig owns a box body of 1250 kg on lumps[0], standing
// on a hand-built floor of faces in world coordinates; the vehicle classes are registered in a
// registry of the test's own. Step runs one dynamics step as the world step would for a free body:
// gravity, the rig's before-physics pass, the placement moved by the velocities, the after pass.
#pragma once

#include "CarTestRig.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/DynRig.h"
#include "engine/dynamics/vehicle/VehicleClasses.h"
#include "engine/dynamics/vehicle/WheelsAttachment.h"
#include "engine/scene/Lump.h"

#include <memory>

class WheelsRigFixture : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        qv_CarList_Clear();
        qv_Vehicle_RegisterClasses(registry);
        auto object = std::make_unique<qvDynSimpleObject>();
        body = object.get();
        body->mass = 1250;
        body->inverseMass = 1.0f / 1250;
        const float m = 1250, x = 1.8f, y = 1.2f, z = 4.4f;
        body->inertia = {m / 12 * (y * y + z * z), m / 12 * (x * x + z * z), m / 12 * (x * x + y * y)};
        body->inverseInertia = {1 / body->inertia.x, 1 / body->inertia.y, 1 / body->inertia.z};
        body->collisionBox = {{-0.9f, 0.2f, -2.2f}, {0.9f, 1.4f, 2.2f}};
        lumps[0].matrix = qv_M34_Identity();
        lumps[0].matrix.P = {0, 0.45f, 0};
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), body), 0);
        body->activity = 1;
        faces = FlatFloor();
        cache.faces = faces.data();
        cache.count = int(faces.size());
        body->faceCache = &cache;
        rig = std::make_unique<qvDynRig>(std::move(object), nullptr);
    }
    void TearDown() override
    {
        DropRig();
        for (QV::Lump* l : extra) qv_Lump_Destroy(l);
        extra.clear();
        while (qv_CarList_Head()) qv_Car_Destroy(qv_CarList_Head());
        DynFixture::TearDown();
    }
    // The rig goes with its attachments and its body (the floor stays the fixture's).
    void DropRig()
    {
        if (body) body->faceCache = nullptr;
        body = nullptr;
        rig.reset();
    }
    // A named lump below parent (the rig lump unless given) at p.
    QV::Lump* AddLump(const char* name, qvV3 p, QV::Lump* parent = nullptr)
    {
        QV::Lump* l = qv_Lump_New(name);
        l->matrix.P = p;
        qv_Lump_AttachLast(l, parent ? parent : lumps[0].AsLump());
        if (!parent) extra.push_back(l);
        return l;
    }
    template <class T>
    T* AttachClass(const char* className, const char* text)
    {
        EXPECT_TRUE(rig->AttachByName(registry, className, text)) << className;
        return rig->Attachments().empty() ? nullptr : dynamic_cast<T*>(rig->Attachments().back());
    }
    void Step()
    {
        const qvV3& g = qv_Env_GravityVector();
        body->velocity = qvV3{body->velocity.x + g.x * QV_CAR_STEP, body->velocity.y + g.y * QV_CAR_STEP,
                              body->velocity.z + g.z * QV_CAR_STEP};
        for (qvDynRigAttachment* a : rig->Attachments()) a->StepBeforePhysics();
        qvM34& m = lumps[0].matrix;
        m.P = qvV3{m.P.x + body->velocity.x * QV_CAR_STEP, m.P.y + body->velocity.y * QV_CAR_STEP,
                   m.P.z + body->velocity.z * QV_CAR_STEP};
        for (qvDynRigAttachment* a : rig->Attachments()) a->StepAfterPhysics();
    }
    float Value(const char* name) { return *rig->FindOrAddFloat(name, -12345.0f); }
    int IntValue(const char* name) { return *rig->FindOrAddInt(name); }

    qvClassRegistry registry;
    std::unique_ptr<qvDynRig> rig;
    qvDynSimpleObject* body = nullptr;
    qvDynFaceCache cache;
    std::vector<qvDynFace> faces;
    std::vector<QV::Lump*> extra; // lumps below the rig lump, destroyed before it
};
