#include "engine/dynamics/vehicle/PhysicsCar.h"
#include <gtest/gtest.h>
TEST(PhysicsCar, Placeholder) { EXPECT_EQ(qv_Handling_FindRow("NumGears"), HR_NumGears); }
