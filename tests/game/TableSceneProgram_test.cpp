// The table's scene as the built program loads it: "Brannoc -duel -watch" in its window loads the
// board, whose table scene (gfxart's, in data_gfx) carries a collision tree over the felt; the
// dynamics' start-up installed the reader, so the script log names the tree read, with its model
// and faces, and no scene is refused.
#include "tests/game/XWindowDriver.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using xwindow::XWindowTest;

class TableSceneProgram : public XWindowTest {
protected:
    // The run's script log: SCRIPT_LOG.TXT below the state folder the run was given.
    std::string ScriptLog() const
    {
        const fs::path state = home / "state";
        if (!fs::exists(state)) return {};
        for (const auto& entry : fs::recursive_directory_iterator(state))
            if (entry.is_regular_file() && entry.path().filename() == "SCRIPT_LOG.TXT") return ReadAll(entry.path());
        return {};
    }
};

} // namespace

TEST_F(TableSceneProgram, TheWatchedDuelsTableIsReadWithItsCollisionTree)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
    ProgramRun run({"-duel", "-watch", "-seed", "9", "-instance", Instance("tree"), "-frames", "300"}, home, "tree");
    EXPECT_EQ(run.Wait(200), 4) << run.Output(); // its frame cap
    const std::string out = run.Output();
    EXPECT_NE(out.find("duel view loaded: "), std::string::npos) << out;
    const std::string log = ScriptLog();
    EXPECT_NE(log.find("Dynamics started"), std::string::npos) << log;
    EXPECT_NE(log.find("Collision tree of lump table_model read: 1 models, 2 faces"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("no collision reader"), std::string::npos) << log;
}
