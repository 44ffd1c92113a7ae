// The tests' lump: a real scene lump (made on construction, destroyed with it) with names for the
// fields the dynamics reach (the element reference, the parent-space matrix, the physics-object
// slot and the flags word) and a record of every placement. The fixture installs the scene's
// lump layout with placements going through the record (a destroyed lump's clean-up is not routed
// to the dynamics: the fixture's bodies go before its lumps), and starts the controller and the
// link pools around each test.
#pragma once

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/Matrix.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct TestLump {
    TestLump()
        : lump(qv_Lump_New()), ref(*reinterpret_cast<QV::DynElementRef*>(&lump->dynElement)), matrix(lump->matrix), physics(reinterpret_cast<qvPhysicsObject*&>(lump->dynObject)), flags(lump->flags)
    {
        flags = 0;
        Registry().push_back(this);
    }
    ~TestLump()
    {
        std::erase(Registry(), this);
        qv_Lump_Destroy(lump);
    }
    TestLump(const TestLump&) = delete;
    TestLump& operator=(const TestLump&) = delete;

    QV::Lump* AsLump() { return lump; }
    static TestLump* Of(QV::Lump* l)
    {
        for (TestLump* t : Registry())
            if (t->lump == l) return t;
        return nullptr;
    }
    static std::vector<TestLump*>& Registry()
    {
        static std::vector<TestLump*> all;
        return all;
    }

    QV::Lump* lump;
    QV::DynElementRef& ref;
    qvM34& matrix;
    qvPhysicsObject*& physics;
    uint32_t& flags;
    std::vector<qvM34> placements; // every placement the dynamics asked for
};

inline qvDynLumpLayout TestLumpLayout()
{
    qvDynLumpLayout layout = qv_DynObject_SceneLumpLayout();
    layout.place = [](QV::Lump* lump, const qvM34& m) {
        if (TestLump* l = TestLump::Of(lump)) l->placements.push_back(m);
        lump->matrix = m;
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
