// The data layer's start-up hook. qv_Shutdown leaves the memory manager shut down for the whole
// process, so the engine runs in a child process (EXPECT_EXIT) that reports through its status.
#include "engine/data/DataLayer.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// googletest keeps failure records in the process that made them, so a failed check ends the child
// with status 1, which the parent's ExitedWithCode(0) turns into a test failure. The parent can
// show the stderr text with it.
void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(1);
}

} // namespace

TEST(DataLayer, StartUpResetsTheMountsAndInstallsTheArchiveReader)
{
    // The folder and the missing archive are asked about both before and after start-up, so a
    // changed answer comes from start-up running the registered hooks. The block has to end in
    // _Exit(0), since a statement that runs off its end counts as a failed death test. The empty
    // pattern matches whatever is on stderr, leaving the status to decide.
    EXPECT_EXIT(
        {
            char folder[] = "/tmp/brannoc_datalayer_XXXXXX";
            Check(::mkdtemp(folder) != nullptr, "temporary folder");
            Check(qv_FileSystem_MountFolder(folder) == 0, "a folder mounts before start-up");
            Check(qv_FileSystem_IsFolderMounted(folder), "mounted before start-up");
            std::string why;
            Check(!qv_FileSystem_OpenArchive("/nonexistent/X.WAD", &why) && why == "no archive reader is installed",
                  "no archive reader before start-up");

            Check(qv_Data_RegisterEngineHooks(), "hooks register");
            Check(qv_Data_RegisterEngineHooks(), "a second registration is harmless");
            Check(qv_Startup(qvStartupSettings{}) == 0, "start-up succeeds");
            Check(!qv_FileSystem_IsFolderMounted(folder), "start-up begins from the default mounts");
            why.clear();
            Check(!qv_FileSystem_OpenArchive("/nonexistent/X.WAD", &why), "a missing archive does not open");
            Check(why != "no archive reader is installed" && !why.empty(), "the archive reader answers");
            qv_Shutdown();
            ::rmdir(folder);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
