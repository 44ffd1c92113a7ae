// The undo-buffer analyser on a recording host: its file list, the two loads and their states,
// the base name the analysis hook receives, and refused indices. The challenge-automation
// callback counts the challenge list, not the encounters. A saved duel written by the
// harness's duel report restores to the same duel.
#include "game/SavedDuelFile.h"
#include "game/automation/AutomationReport.h"
#include "game/automation/ChallengeAutomation.h"
#include "game/automation/UndoBufferAnalyser.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelDigest.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Nothing is really loaded or left here: both calls are only recorded, so a test must report the
// outcome of each load itself through NoteLoaded.
class RecordingHost : public UndoBufferAnalyser::IHost {
public:
    void LoadSavedDuel(const std::string& path) override { loads.push_back(path); }
    void LeaveDuel() override { ++leaves; }
    std::vector<std::string> loads;
    int32_t leaves = 0;
};

class UndoBufferAnalyserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder;
        // clearing it first drops files left behind by an earlier process with the same id.
        folder = fs::temp_directory_path() / ("brannoc_uba_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        analyser = std::make_unique<UndoBufferAnalyser>(
            host, [this](VOR::CUndoBuffer&, const std::string& name) { analysed.push_back(name); }, folder.string());
    }
    void TearDown() override { fs::remove_all(folder); }
    // The temporary stream is destroyed at the end of the statement, so the file is closed on disk
    // before the next line runs. Its one byte is only a filler: the recording host never opens the
    // file.
    void touch(const char* name) { std::ofstream(folder / name) << "x"; }

    fs::path folder;
    RecordingHost host;
    std::vector<std::string> analysed;
    // Declared last and so destroyed first: the hook it was given writes to analysed through this,
    // and that list must still exist for as long as the analyser does.
    std::unique_ptr<UndoBufferAnalyser> analyser;
};

TEST_F(UndoBufferAnalyserTest, ListsTheSavedDuelsOfItsFolder)
{
    UndoBufferAnalyser empty(host, nullptr, folder.string());
    empty.EnumerateFiles();
    EXPECT_EQ(empty.GetFileCount(), 0);
    std::string name;
    EXPECT_FALSE(empty.GetEntryAt(0, name));
    // Created out of order and with mixed case on purpose: the list must come back sorted by name,
    // take the extension in either case and leave out notes.txt, which gives a.VKT at 0 and b.vkt
    // at 1.
    touch("b.vkt");
    touch("a.VKT");
    touch("notes.txt");
    empty.EnumerateFiles();
    EXPECT_EQ(empty.GetFileCount(), 2);
    ASSERT_TRUE(empty.GetEntryAt(0, name));
    EXPECT_EQ(name, "a.VKT");
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(empty.GetEntryAt(2, name));
    EXPECT_FALSE(empty.GetEntryAt(-1, name));
    empty.EnumerateFiles(); // twice: the same list, not a doubled one
    EXPECT_EQ(empty.GetFileCount(), 2);
}

TEST(UndoBufferAnalyserNames, BaseNamesLoseTheirLastExtensionOnly)
{
    EXPECT_EQ(UndoBufferAnalyser::BaseName("game.vkt"), "game");
    EXPECT_EQ(UndoBufferAnalyser::BaseName("a.b.vkt"), "a.b");
    EXPECT_EQ(UndoBufferAnalyser::BaseName("nodot"), "nodot");
}

TEST_F(UndoBufferAnalyserTest, LoadingLeavesTheDuelRunningAnalysingLeavesItTwoFramesLater)
{
    touch("one.vkt");
    touch("two.vkt");
    UndoBufferAnalyser& uba = *analyser;
    uba.EnumerateFiles();
    // Only indices 0 and 1 exist. The refusal has to come before the host is asked for anything,
    // which the empty load list shows.
    EXPECT_FALSE(uba.LoadSelectedFile(5)); // ours: refused
    EXPECT_TRUE(host.loads.empty());

    // The list is sorted, so index 1 is two.vkt. The state stays at loading until NoteLoaded
    // reports the outcome.
    ASSERT_TRUE(uba.LoadSelectedFile(1));
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_LOADING);
    EXPECT_EQ(fs::path(host.loads.back()).filename(), "two.vkt");
    EXPECT_FALSE(uba.StartUBA(0)); // one load at a time
    uba.NoteLoaded(true);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);
    // A plain load ends in idle, so a further update must not make the host leave the duel.
    uba.Update(nullptr);
    EXPECT_EQ(host.leaves, 0);

    ASSERT_TRUE(uba.StartUBA(0));
    uba.NoteLoaded(true);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_ANALYSE);
    uba.Update(nullptr); // no duel: nothing to analyse, the duel is left all the same
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_LEAVE);
    EXPECT_EQ(host.leaves, 0);
    // Leaving takes an update of its own: the first one only moves from analyse to leave, and this
    // one calls the host and returns to idle.
    uba.Update(nullptr);
    EXPECT_EQ(host.leaves, 1);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);

    ASSERT_TRUE(uba.StartUBA(1));
    uba.NoteLoaded(false); // a file that did not load: back to idle
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);
}

// A duel of the shipped decks, played a few frames, saved by the duel report and restored.
class SavedReportDuelTest : public duel_test::LoadedGameFixture {
protected:
    // Run once for the whole suite, not per test, so the loaded game is shared by any tests added
    // here.
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
};

// A fixed time keeps what the report takes from its clock independent of when the test runs.
class ScriptedDateTime : public IDateTimeSource {
public:
    AutomationDateTime Now() const override { return {2020, 1, 2, 3, 4, 5, 0}; }
};

TEST_F(SavedReportDuelTest, TheDuelReportsSaveRestoresToTheSameDuel)
{
    // Services keeps a plain pointer to this shell. Locals are destroyed in reverse order, so
    // declaring it first lets it outlive both duels.
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
    services.shell = &shell;
    std::string error;
    std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                           VOR::PLAYER_KIND_LOCAL_HUMAN),
        services, error);
    ASSERT_NE(duel, nullptr) << error;
    duel->StartGame(true, true, 17);
    ASSERT_TRUE(duel->WaitUntilReady());
    // The save is taken after thirty updates, not straight after the start.
    for (int i = 0; i < 30; ++i) duel->Update();

    const fs::path root = fs::temp_directory_path() / ("brannoc_saved_report_" + std::to_string(::getpid()));
    ScriptedDateTime clock;
    AutomationReport reports(clock, root);
    AutomationReportNames names;
    names.kind = 3;
    names.fileName = L"saved";
    const std::string report = reports.WriteDuel(names, 1.0, *duel);
    ASSERT_FALSE(report.empty());
    // The save is looked for beside the report, under the file name given above with a suffix:
    // "saved" becomes saved_1.vkt.
    const fs::path save = fs::path(report).parent_path() / "saved_1.vkt";
    ASSERT_TRUE(fs::exists(save));
    std::unique_ptr<VOR::CDuel> restored = RestoreSavedDuelFile(save.string(), services, error);
    ASSERT_NE(restored, nullptr) << error;
    // The original has had no update since it was saved, so both digests describe the same moment
    // of the duel.
    EXPECT_EQ(duel_test::DigestDiff(duel_test::DuelDigest(*restored), duel_test::DuelDigest(*duel)), "");
    // A string of its own, so that the message checked below can only come from this failed
    // restore.
    std::string missing;
    EXPECT_EQ(RestoreSavedDuelFile((root / "none.vkt").string(), services, missing), nullptr);
    EXPECT_FALSE(missing.empty());
    // Both duels are released before the folder that holds the save is deleted.
    restored.reset();
    duel.reset();
    fs::remove_all(root);
}

TEST(ChallengeAutomationTest, CountsTheChallengeListOnlyAndSortsBothById)
{
    ChallengeManager manager;
    ChallengeAutomationCallback callback(manager);
    EXPECT_EQ(callback.GetNumChallenges(), 0);

    // The callback was built while the lists were empty, so a count of 3 shows that it asks the
    // manager at each call. The sizes differ, so counting the encounters (5) or both lists (8)
    // would be noticed.
    manager.SetLists({{7}, {-3}, {2}}, {{5}, {1}, {4}, {0}, {9}});
    EXPECT_EQ(callback.GetNumChallenges(), 3);
    std::vector<int32_t> ids;
    for (const ChallengeRecord& record : manager.GetChallenges()) ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{-3, 2, 7})); // signed order: a negative id comes first
    ids.clear();
    for (const ChallengeRecord& record : manager.GetEncounters()) ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 4, 5, 9}));

    // Setting the lists replaces the old ones: the three challenges are gone, and the one
    // encounter must not be counted in their place.
    manager.SetLists({}, {{1}});
    EXPECT_EQ(callback.GetNumChallenges(), 0);
    EXPECT_FALSE(callback.IsAutoRequested());
    // The request is recorded even though there are no challenges to run.
    callback.StartAuto();
    EXPECT_TRUE(callback.IsAutoRequested());
}

} // namespace
