// The board's scene files as the program reads them: the dynamics' start-up installs the scene
// readers (the table's scene carries a collision tree), so this program installs them once before
// its tests, without the rest of the dynamics.
#include "engine/dynamics/Startup.h"

#include <gtest/gtest.h>

namespace {

class SceneReaders : public ::testing::Environment {
public:
    void SetUp() override { qv_Dyn_InstallSceneReaders(); }
};

[[maybe_unused]] ::testing::Environment* const g_sceneReaders = ::testing::AddGlobalTestEnvironment(new SceneReaders);

} // namespace
