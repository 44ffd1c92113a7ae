// A stand-in for the scene graph's lump: the first word, the element reference right after it,
// the parent-space matrix, the physics-object slot and the flags word, with a record of every
// placement. The fixture starts the controller and the link pools around each test and installs
// the stand-in's layout.
#pragma once

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

struct TestLump {
    void* first = nullptr;
    QV::DynElementRef ref;
    qvM34 matrix = qv_M34_Identity();
    qvPhysicsObject* physics = nullptr;
    uint32_t flags = 0;
    std::vector<qvM34> placements; // every placement the dynamics asked for

    QV::Lump* AsLump() { return reinterpret_cast<QV::Lump*>(this); }
};

inline qvDynLumpLayout TestLumpLayout()
{
    qvDynLumpLayout layout;
    const auto from = [](size_t field) { return int16_t(field - offsetof(TestLump, ref)); };
    layout.matrix = from(offsetof(TestLump, matrix));
    layout.physics = from(offsetof(TestLump, physics));
    layout.flags = from(offsetof(TestLump, flags));
    layout.place = [](QV::Lump* lump, const qvM34& m) {
        auto* l = reinterpret_cast<TestLump*>(lump);
        l->placements.push_back(m);
        l->matrix = m;
    };
    return layout;
}

class DynFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_DynObject_SetLumpLayout(TestLumpLayout());
        ASSERT_EQ(qv_DynCtrl_Initialise(), 0);
        ASSERT_EQ(qv_DynLink_CreatePools(), 0);
    }
    void TearDown() override
    {
        qv_DynLink_DestroyPools();
        EXPECT_EQ(qv_DynCtrl_ShutDown(), 0);
    }
    static DynClass* Objects() { return qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS); }
    // Outlive TearDown, which destroys any element still alive.
    TestLump lumps[4];
};
