// The undo-buffer analyser on a recording host: its file list, the two loads and their states,
// the base name the analysis hook receives, and refused indices. The challenge-automation
// callback counts the challenge list, not the encounters. A saved duel written by the
// harness's duel report restores to the same duel. Menu scripts reach both as "UBA" and
// "ChallengeAuto"; the challenge manager selects, stops and aborts its records.
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "game/automation/AutomationReport.h"
#include "game/automation/ChallengeAutomation.h"
#include "game/automation/UndoBufferAnalyser.h"
#include "game/campaign/ChallengeManager.h"
#include "game/shell/SavedDuelFile.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelDigest.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Plays the application's side by hand: the fake host only records load paths and counts leaves,
// and the tests call NoteLoaded and Update themselves, so each state change happens at a known
// step. The saved-duel tests use real duels instead, built on game data that their suite loads
// once. For the menu side, ScriptState owns a Lua state; an analyser or challenge callback is
// published into it first, and Eval then runs chunks against that global. The challenge tests fill
// a manager by hand and must call SortLists before they rely on positions.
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
        // The process id keeps test runs going on at the same time out of each other's folder;
        // clearing it first drops whatever an earlier process with the same id left behind.
        folder = fs::temp_directory_path() / ("brannoc_uba_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        analyser = std::make_unique<UndoBufferAnalyser>(
            host, [this](VOR::CUndoBuffer&, const std::string& name) { analysed.push_back(name); }, folder.string());
    }
    void TearDown() override { fs::remove_all(folder); }
    // One byte is enough: these tests look at names only, and the recording host never opens the
    // path it is given.
    void touch(const char* name) { std::ofstream(folder / name) << "x"; }

    fs::path folder;
    RecordingHost host;
    std::vector<std::string> analysed;
    // Declared last and so destroyed first, while the host and the vector its hook writes to still
    // exist.
    std::unique_ptr<UndoBufferAnalyser> analyser;
};

TEST_F(UndoBufferAnalyserTest, ListsTheSavedDuelsOfItsFolder)
{
    // A null hook will do here, since listing never reaches the analysis.
    UndoBufferAnalyser empty(host, nullptr, folder.string());
    empty.EnumerateFiles();
    EXPECT_EQ(empty.GetFileCount(), 0);
    std::string name;
    EXPECT_FALSE(empty.GetEntryAt(0, name));
    // Made in reverse order and with mixed case: a.VKT is still expected at index 0, so the list
    // is sorted and the extension matches in either case, while notes.txt is left out.
    touch("b.vkt");
    touch("a.VKT");
    touch("notes.txt");
    empty.EnumerateFiles();
    EXPECT_EQ(empty.GetFileCount(), 2);
    ASSERT_TRUE(empty.GetEntryAt(0, name));
    EXPECT_EQ(name, "a.VKT");
    // With two files the valid indices are 0 and 1, so 2 is the first one past the end.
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
    // Indices refer to the list made here, so this must come before any load: one.vkt is 0 and
    // two.vkt is 1.
    uba.EnumerateFiles();
    EXPECT_FALSE(uba.LoadSelectedFile(5)); // ours: refused
    EXPECT_TRUE(host.loads.empty());

    ASSERT_TRUE(uba.LoadSelectedFile(1));
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_LOADING);
    EXPECT_EQ(fs::path(host.loads.back()).filename(), "two.vkt");
    EXPECT_FALSE(uba.StartUBA(0)); // one load at a time
    // The same successful note ends differently by how the load began: after LoadSelectedFile it
    // returns to idle, after StartUBA it goes on to the analysis.
    uba.NoteLoaded(true);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);
    // An idle update must not touch the host, or a duel loaded just to be played would be left at
    // once.
    uba.Update(nullptr);
    EXPECT_EQ(host.leaves, 0);

    ASSERT_TRUE(uba.StartUBA(0));
    uba.NoteLoaded(true);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_ANALYSE);
    uba.Update(nullptr); // no duel: nothing to analyse, the duel is left all the same
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_LEAVE);
    EXPECT_EQ(host.leaves, 0);
    // The host is asked to leave only on this second update; the first one merely moved the state
    // from analyse to leave.
    uba.Update(nullptr);
    EXPECT_EQ(host.leaves, 1);
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);

    // Accepted again because the previous run ended in idle, the state a new load has to start
    // from.
    ASSERT_TRUE(uba.StartUBA(1));
    uba.NoteLoaded(false); // a file that did not load: back to idle
    EXPECT_EQ(uba.GetState(), UndoBufferAnalyser::STATE_IDLE);
}

// A duel of the shipped decks, played a few frames, saved by the duel report and restored.
class SavedReportDuelTest : public duel_test::LoadedGameFixture {
protected:
    // Runs once for the whole suite, so both tests below share one load of the game data.
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
};

class ScriptedDateTime : public IDateTimeSource {
public:
    // The same moment on every call, so nothing the report takes from the clock differs between
    // runs.
    AutomationDateTime Now() const override { return {2020, 1, 2, 3, 4, 5, 0}; }
};

TEST_F(SavedReportDuelTest, TheDuelReportsSaveRestoresToTheSameDuel)
{
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
    // The services keep a pointer to the shell, which is why the shell is declared before the duel
    // and outlives it.
    services.shell = &shell;
    std::string error;
    std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                           VOR::PLAYER_KIND_LOCAL_HUMAN),
        services, error);
    ASSERT_NE(duel, nullptr) << error;
    duel->StartGame(true, true, 17);
    ASSERT_TRUE(duel->WaitUntilReady());
    for (int i = 0; i < 30; ++i) duel->Update();

    const fs::path root = fs::temp_directory_path() / ("brannoc_saved_report_" + std::to_string(::getpid()));
    ScriptedDateTime clock;
    AutomationReport reports(clock, root);
    AutomationReportNames names;
    names.kind = 3;
    names.fileName = L"saved";
    const std::string report = reports.WriteDuel(names, 1.0, *duel);
    ASSERT_FALSE(report.empty());
    // The save lies beside the report and takes its name from fileName with a number added:
    // "saved" becomes saved_1.vkt.
    const fs::path save = fs::path(report).parent_path() / "saved_1.vkt";
    ASSERT_TRUE(fs::exists(save));
    std::unique_ptr<VOR::CDuel> restored = RestoreSavedDuelFile(save.string(), services, error);
    ASSERT_NE(restored, nullptr) << error;
    // The difference is compared as text, empty meaning equal, so a failure prints what differs
    // instead of a bare false.
    EXPECT_EQ(duel_test::DigestDiff(duel_test::DuelDigest(*restored), duel_test::DuelDigest(*duel)), "");
    // A fresh string, so the check that it is not empty can only be met by the message of this
    // failed restore.
    std::string missing;
    EXPECT_EQ(RestoreSavedDuelFile((root / "none.vkt").string(), services, missing), nullptr);
    EXPECT_FALSE(missing.empty());
    restored.reset();
    duel.reset();
    fs::remove_all(root);
}

// The analysis of a played history: its length and position, the events that happened since a
// point, and a folder that cannot take the write-up (reported, no file left).
TEST_F(SavedReportDuelTest, TheAnalysisCountsTheHistorysEventsAndRefusesAFolderItCannotWrite)
{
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
    VOR::CUndoBuffer& undo = duel->GetUndoBuffer();
    auto count = [](const std::string& text, const std::string& name) {
        // The leading newline ties the label to the start of a line. The number begins after that
        // newline, the label, a colon and a space, hence size plus 3: for "life changes", 12
        // characters, it is 15 past the match. An absent label gives -1.
        const size_t at = text.find("\n" + name + ": ");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 3));
    };
    // A baseline, because starting the game may already have recorded events; only the growth from
    // here on is checked.
    const std::string before = UndoBufferAnalyser::DescribeHistory(undo, "played");
    VOR::CPlayer* player = duel->GetPlayers()[0];
    // Events are counted, not amounts: gaining 3 and losing 1 add two life changes, and drawing 2
    // adds one zone change per card.
    player->GainLife(3);
    player->LoseLife(1);
    player->DrawCards(2);
    duel->ProcessIdle();
    const std::string after = UndoBufferAnalyser::DescribeHistory(undo, "played");
    // rfind with position 0 can match only at the very start, so this tests a prefix; the message
    // prints the whole text if it fails.
    EXPECT_EQ(after.rfind("saved duel: played\nrecords: " + std::to_string(undo.GetRecordCount()) + " (position " +
                              std::to_string(undo.GetPosition()) + ", start of play ",
                          0),
              0u)
        << after;
    EXPECT_EQ(count(after, "life changes"), count(before, "life changes") + 2) << after;
    EXPECT_EQ(count(after, "zone changes"), count(before, "zone changes") + 2) << after;
    EXPECT_EQ(count(after, "spells cast"), count(before, "spells cast"));

    // Two missing levels: neither the outer folder nor "inner" is ever created, so the write-up
    // has nowhere to go.
    const fs::path missing = fs::temp_directory_path() / ("brannoc_no_folder_" + std::to_string(::getpid())) / "inner";
    UndoBufferAnalyser::AnalysisReport(missing.string())(undo, "played");
    EXPECT_FALSE(fs::exists(missing / UndoBufferAnalyser::AnalysisFileName("played")));
    duel.reset();
}

// A script state of its own, as the menu system makes one: runs a chunk and gives its result.
class ScriptState {
public:
    ScriptState() : L(state.GetLuaThread()) { luaL_openlibs(L); }
    void Publish(UndoBufferAnalyser& analyser)
    {
        QV::CLuaStack stack(L);
        analyser.Publish(stack);
    }
    void Publish(ChallengeAutomationCallback& callback)
    {
        QV::CLuaStack stack(L);
        callback.Publish(stack);
    }
    // "ERR:" and the message when the chunk failed, else its result through tostring.
    std::string Eval(const std::string& code)
    {
        // An empty stack puts the chunk's single result at index 1, which the insert below relies
        // on.
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        // Exactly one result is asked for, so a chunk without a return gives nil and Eval answers
        // "nil".
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            // Moves tostring beneath the result, giving the function then argument order that
            // lua_call expects.
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    // Must stay above L: members are built in declaration order, and the constructor reads the
    // thread from this one.
    QV::CLuaState state;
    lua_State* L;
};

TEST_F(UndoBufferAnalyserTest, MenuScriptsDriveItAsUBA)
{
    touch("b.vkt");
    touch("a.vkt");
    ScriptState menu;
    menu.Publish(*analyser);
    EXPECT_EQ(menu.Eval("return UBA:getFileCount()"), "0") << "nothing listed before enumerateVKTs";
    EXPECT_EQ(menu.Eval("UBA:enumerateVKTs() return UBA:getFileCount()"), "2");
    EXPECT_EQ(menu.Eval("return UBA:getEntryAt(1)"), "b.vkt");
    EXPECT_EQ(menu.Eval("return UBA:getEntryAt(2) == nil and UBA:getEntryAt(-1) == nil"), "true");
    // In Lua "and" yields its right side when the left is true, so the answer is the type: UBA is
    // a table, not userdata.
    EXPECT_EQ(menu.Eval("return getmetatable(UBA) == getmetatable(UBA) and type(UBA)"), "table");
    EXPECT_EQ(menu.Eval("UBA:loadSelectedFile(7)"), "nil") << "an index outside the list loads nothing";
    EXPECT_TRUE(host.loads.empty());
    EXPECT_EQ(menu.Eval("UBA:startUBA(0)"), "nil");
    // Exactly one load: the refused index 7 never reached the host, and index 0 is a.vkt after
    // sorting.
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(fs::path(host.loads.back()).filename(), "a.vkt");
    EXPECT_EQ(analyser->GetState(), UndoBufferAnalyser::STATE_LOADING);
    analyser->NoteLoaded(true);
    EXPECT_EQ(analyser->GetState(), UndoBufferAnalyser::STATE_ANALYSE) << "startUBA analyses after loading";
    EXPECT_EQ(menu.Eval("return UBA:getEntryAt('x')").rfind("ERR:", 0), 0u) << "a text index is a script error";
    EXPECT_EQ(menu.Eval("return UBA.getFileCount()").rfind("ERR:", 0), 0u) << "a '.' call names no object";

    analyser.reset(); // the proxy forgets the object: a script holding it gets an error, not freed memory
    EXPECT_EQ(menu.Eval("return UBA:getFileCount()").rfind("ERR:", 0), 0u);
}

using campaign::ChallengeRecord;

// Callers pass InsertRecord the same encounter flag that the record carries.
ChallengeRecord Record(int32_t id, bool encounter = false)
{
    ChallengeRecord record;
    record.id = id;
    record.is_encounter = encounter;
    return record;
}

TEST(ChallengeAutomationTest, CountsTheChallengeListOnlyAndStartsThroughTheApplication)
{
    campaign::ChallengeManager manager;
    int32_t autoRequests = 0;
    bool loads = false;
    int32_t starts = 0;
    // As the application makes it: the count is the manager's challenge list.
    ChallengeAutomationCallback::Operations operations;
    // Reads the manager on every call, so the count goes from 0 to 3 as records arrive without the
    // callback being told.
    operations.countChallenges = [&manager] { return int32_t(manager.Challenges().size()); };
    operations.startAuto = [&] { ++autoRequests; };
    // Captures by reference, so setting loads to true later changes what the next Start returns.
    operations.startDuel = [&] {
        ++starts;
        return loads;
    };
    ChallengeAutomationCallback callback(std::move(operations));
    EXPECT_EQ(callback.GetNumChallenges(), 0);
    // Three challenges against five encounters: counting the wrong list would give 5 and counting
    // both 8, so neither can pass for 3.
    for (int32_t id : {7, -3, 2}) manager.InsertRecord(Record(id), false);
    for (int32_t id : {5, 1, 4, 0, 9}) manager.InsertRecord(Record(id, true), true);
    manager.SortLists();
    EXPECT_EQ(callback.GetNumChallenges(), 3) << "encounters are not counted";
    std::vector<int32_t> ids;
    for (const ChallengeRecord& record : manager.Challenges()) ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{-3, 2, 7})); // signed order: a negative id comes first
    ids.clear();
    for (const ChallengeRecord& record : manager.Encounters()) ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 4, 5, 9}));
    EXPECT_TRUE(campaign::ChallengeRecordIdLess(Record(-1), Record(0)));
    // Equal ids are not less than each other; a sort needs such a strict order.
    EXPECT_FALSE(campaign::ChallengeRecordIdLess(Record(3), Record(3)));

    ScriptState menu;
    menu.Publish(callback);
    EXPECT_EQ(menu.Eval("return ChallengeAuto:GetNumChallenges()"), "3");
    EXPECT_EQ(menu.Eval("ChallengeAuto:StartAuto()"), "nil");
    EXPECT_EQ(autoRequests, 1);
    EXPECT_EQ(menu.Eval("return ChallengeAuto:Start()"), "false") << "a duel that does not start loading";
    loads = true;
    EXPECT_EQ(menu.Eval("return ChallengeAuto:Start()"), "true");
    // Two Start calls, one refused and one accepted; StartAuto did not go through startDuel.
    EXPECT_EQ(starts, 2);
}

TEST(ChallengeManagerOperations, SelectStopAndAbort)
{
    campaign::ChallengeManager manager;
    manager.InsertRecord(Record(4), false);
    manager.InsertRecord(Record(4, true), true);
    manager.InsertRecord(Record(6, true), true);
    // Once sorted, encounter 4 is at index 0 and encounter 6 at index 1, as the indexed checks
    // below expect.
    manager.SortLists();

    EXPECT_FALSE(manager.Abort()) << "nothing runs: nothing changes";
    // Unlike Abort, Stop reports success even when nothing runs.
    EXPECT_TRUE(manager.Stop());
    EXPECT_FALSE(manager.IsFinished()) << "a stop with nothing running finishes nothing";

    EXPECT_FALSE(manager.Select(6, false, 1)) << "6 is an encounter, not a challenge";
    EXPECT_FALSE(manager.IsActive());
    ASSERT_TRUE(manager.Select(6, true, 1));
    EXPECT_TRUE(manager.IsEncounterRunning());
    EXPECT_TRUE(manager.Stop());
    EXPECT_TRUE(manager.IsFinished());
    EXPECT_FALSE(manager.IsActive());
    EXPECT_EQ(manager.Current(), nullptr);
    // A stop finishes the encounter without marking its record; only the abort further down sets
    // that flag.
    EXPECT_FALSE(manager.Encounters()[1].aborted);

    ASSERT_TRUE(manager.Select(4, false, 0));
    EXPECT_FALSE(manager.IsFinished()) << "a selection clears the finished flag";
    EXPECT_TRUE(manager.Abort());
    EXPECT_TRUE(manager.Challenges()[0].aborted);
    EXPECT_FALSE(manager.Encounters()[0].aborted) << "the encounter of the same id is another record";
    EXPECT_TRUE(manager.IsFinished());
    // The first abort ended the run, so a second finds nothing to abort.
    EXPECT_FALSE(manager.Abort());
}

} // namespace
