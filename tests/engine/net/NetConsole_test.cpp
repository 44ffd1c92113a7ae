// The network console commands as a table of command lines and the exact text each prints, run
// in order over a test provider (two connections, a search that is pending once), the session
// layer and the scripted clock.
#include "NetTestKit.h"

#include "engine/net/DataDistInternal.h"
#include "engine/net/NetConsole.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/UdpProvider.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

using namespace NetTestKit;

namespace {

// Collects console output for one command line; Run clears it before each line.
std::string g_out;
// Appends rather than assigns, so a command that prints in several pieces still yields one text to
// compare. The second parameter is the user pointer, which SetUp passes as null.
void Take(const char* text, void*) { g_out += text; }

// Counts searches so that the first alone is pending. SetUp sets it back to 0, so each test meets
// the pending answer afresh.
int g_searches = 0;
// Search hands out the address of this list, so it has to outlive the call. The tests leave it
// empty, which is what leads to "No available sessions."
std::list<qvDDSessionDesc> g_found;

qvDDAddress Self() { return qv_NAL_Ipv4Address(0x7F000001u, 39999); }

// Declared ahead because Connections needs the provider's address while the provider's own set-up
// names Connections.
qvNALProvider& TestProvider();

// Adds to the caller's list in a fixed order, which is what makes "Net_StartConnection 2" start
// Fake B. Both entries point back at the test provider.
int Connections(qvNALConnection** head, int)
{
    for (const char* name : {"Fake A", "Fake B"}) {
        qvNALConnection* c = qv_NAL_AppendConnection(head);
        std::snprintf(c->name, sizeof c->name, "%s", name);
        c->provider = &TestProvider();
    }
    return 0;
}

int Search(void** head, int, int)
{
    // The pending answer leaves the caller's pointer untouched; from the second call on, the list
    // is handed over.
    if (g_searches++ == 0) return QV_NAL_PENDING_SEARCH;
    *head = &g_found;
    return 0;
}

// Built once, from a copy of FakeProvider, so the shared one keeps its own functions. The
// functions set after qv_Session_Install hold whatever that call put in the same fields.
qvNALProvider& TestProvider()
{
    static qvNALProvider p = [] {
        qvNALProvider t = FakeProvider();
        qv_Session_Install(t, Self);
        t.EnumConnections = Connections;
        t.EnumSessions = Search;
        t.StartConnection = [](const qvNALConnection&, int) { return 0; };
        t.StopConnection = [] { return 0; };
        return t;
    }();
    return p;
}

// Unlike LayerTest, this fixture starts no connection: the commands under test do that themselves,
// and several rows need the layer at a lower run level first.
class NetConsole : public ::testing::Test {
protected:
    ScriptedClock clock;
    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        Net() = FakeNet{};
        // Shutting down first makes each test start from a newly initialised layer. The session
        // layer's classes are registered after that, since they belong to the layer just started.
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        qv_Session_Reset();
        qv_Session_SetLocalAddress(Self);
        qv_NAL_InstallProvider(TestProvider());
        qv_Console_SetRedirect(Take, nullptr);
        g_searches = 0;
        g_found.clear();
    }
    void TearDown() override
    {
        // The redirect is dropped first, so nothing printed during shutdown ends up in g_out.
        qv_Console_SetRedirect(nullptr, nullptr);
        DDShutdown();
        qv_NAL_UninstallProvider(TestProvider());
        Net() = FakeNet{};
        // The clock is a member of the fixture, so the engine must let go of it before the fixture
        // is destroyed.
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }
    std::string Run(const std::string& line)
    {
        g_out.clear();
        qv_Console_Execute(line);
        return g_out;
    }
};

TEST_F(NetConsole, TheCommandsAndTheirHelp)
{
    // The array is sized by the constant: a name too many does not compile, and one too few leaves
    // a null pointer at the end.
    const char* names[QV_NET_CONSOLE_COMMANDS] = {
        "Net_EnumConnections", "Net_StartConnection", "Net_StopConnection", "Net_EnumSessions", "Net_CreateSession",
        "Net_JoinSession", "Net_LeaveSession", "Net_CreatePlayer", "Net_DestroyPlayer", "Net_Players",
        "Net_TraceLevel", "Net_DumpState", "Net_Test", "Net_LostTime", "Net_BundleDelay",
        "Net_SyncInfo", "Net_GuaranteeTest", "Net_PortNumber", "Net_BroadcastAddress", "Net_Show",
        "Net_RecordPacketContents"};
    for (const char* name : names) {
        const qvConsoleEntry* e = qv_Console_FindVariable(name);
        ASSERT_NE(e, nullptr) << name;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the help begins with the name.
        EXPECT_EQ(std::string(e->Help()).rfind(name, 0), 0u) << "the help's first line repeats the synopsis: " << name;
    }
    EXPECT_STREQ(qv_Console_FindVariable("Net_Show")->Help(),
                 "Net_Show <name> \nShows net info.\n<name> can be off, delay, bandwidth, packets");
    // The lookups above show the commands are registered already, so a further call has to return
    // 0.
    EXPECT_EQ(qv_Net_RegisterConsoleCommands(), 0) << "registered once";
}

TEST_F(NetConsole, EveryCommandPrintsItsText)
{
    // Built from the engine's own error text, so a change of wording there does not break the
    // table.
    const std::string runLevel = std::string("Error: ") + qv_ErrorText(QV_DD_ERR_RUN_LEVEL) + ".\n";
    struct Row {
        const char* line;
        std::string out;
    };
    // Order matters, as each row runs in the state left by those before it. The first two rows
    // need that nothing has been enumerated yet. Net_EnumSessions fails on the run level before a
    // connection, then is pending, then finds nothing; the pending answer coming second shows that
    // the first attempt never reached Search. A bad broadcast address prints the old one, which
    // stays in force.
    const Row rows[] = {
        {"Net_StartConnection 1", "Error: You must use 'EnumConnections' first.\n"},
        {"Net_JoinSession 1", "Error: You must use 'EnumSessions' first.\n"},
        {"Net_EnumSessions", runLevel},
        {"Net_EnumConnections", "1) Fake A\n2) Fake B\n"},
        {"Net_StartConnection", "Error: Invalid args.\n"},
        {"Net_StartConnection one", "Error: Invalid args.\n"},
        {"Net_StartConnection 1 2", "Error: Invalid args.\n"},
        {"Net_StartConnection 0", "Error: Invalid connection index.\n"},
        {"Net_StartConnection 3", "Error: Invalid connection index.\n"},
        {"Net_StartConnection 2", "Attempting to start connection: Fake B\nConnection started.\n"},
        {"Net_EnumSessions", std::string("Error: ") + qv_ErrorText(QV_NAL_PENDING_SEARCH) + ".\n"},
        {"Net_EnumSessions", "No available sessions.\n"},
        {"Net_JoinSession 1", "Error: Invalid connection index.\n"},
        {"Net_JoinSession x", "Error: Invalid args.\n"},
        {"Net_Players", runLevel},
        {"Net_CreatePlayer Ann", runLevel},
        {"Net_DestroyPlayer 0", runLevel},
        {"Net_LeaveSession", runLevel},
        {"Net_CreateSession", "Invalid arguments.\n"},
        {"Net_CreateSession Table", "Invalid arguments.\n"},
        {"Net_CreateSession Table four", "Invalid arguments.\n"},
        {"Net_CreateSession Table 4", "Session created.\n"},
        {"Net_CreatePlayer", "Invalid arguments.\n"},
        {"Net_CreatePlayer Ann", ""},
        {"Net_Players", "id=0, name=\"Ann\", local=yes\n"},
        {"Net_DestroyPlayer", "Invalid arguments.\n"},
        {"Net_DestroyPlayer x", "Invalid arguments.\n"},
        {"Net_DestroyPlayer 0", ""},
        {"Net_TraceLevel 2", ""},
        {"Net_Test", "Must specify at least the name of the test.\n"},
        {"Net_Test other 5", ""},
        {"Net_BundleDelay 250", ""},
        {"Net_BundleDelay", "Delay = 250ms\n"},
        {"Net_PortNumber 4321", ""},
        {"Net_PortNumber", "Port 4321\n"},
        {"Net_BroadcastAddress 127.0.0.1:5001", "Address:127.0.0.1:5001\n"},
        {"Net_BroadcastAddress", "Address:127.0.0.1:5001\n"},
        {"Net_BroadcastAddress nonsense", "Address:127.0.0.1:5001\n"},
        {"Net_GuaranteeTest 1", ""},
        {"Net_SyncInfo 1", "No dynamics objects.\n"},
        {"Net_DumpState clear", "DD state cleared\n"},
        {"Net_LeaveSession", "Left session.\n"},
        {"Net_LeaveSession", runLevel},
        {"Net_StopConnection", "Connection stopped.\n"},
    };
    // A failed row does not stop the loop, and later rows may fail as a consequence, so the first
    // failure is the one to read.
    for (const Row& r : rows) EXPECT_EQ(Run(r.line), r.out) << r.line;
    EXPECT_EQ(qv_Net_BundleDelay(), 250);
    // The table set the port to 4321 and TearDown does not touch it, so the default is put back
    // here for the tests that follow.
    qv_Udp_SetPort(QV_UDP_DEFAULT_PORT);
}

TEST_F(NetConsole, ShowLostTimeAndTheStateDump)
{
    struct Row {
        const char* line;
        int mode;
    };
    // Names match by first letter and without regard to case: d is delay, B is bandwidth. The row
    // for xyz must follow B, because an unknown name keeps the mode already set, here 3.
    const Row rows[] = {{"Net_Show Delay", 2}, {"Net_Show d", 2}, {"Net_Show packets", 1}, {"Net_Show B", 3}, {"Net_Show xyz", 3}, {"Net_Show off", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(Run(r.line), "") << r.line;
        EXPECT_EQ(DDDisplayMode(), r.mode) << r.line;
    }
    // Measured against a starting value, so the test does not depend on how much time was already
    // counted as lost.
    const int64_t lost = qv_Time_LostMilliseconds();
    Run("Net_LostTime 25");
    EXPECT_EQ(qv_Time_LostMilliseconds(), lost + 25);
    Run("Net_LostTime 1 2");
    EXPECT_EQ(qv_Time_LostMilliseconds(), lost + 25) << "exactly one argument";
    // Offsets the 25 milliseconds added above.
    Run("Net_LostTime -25");

    const std::string dump = Run("Net_DumpState");
    const std::string rule = "@M" + std::string(72, '-') + "\n";
    EXPECT_EQ(dump.rfind("Message class states:\n@Mname:", 0), 0u);
    EXPECT_NE(dump.find(rule), std::string::npos);
    // No message has been sent or received, so the five counters are 0. On a mismatch the first
    // 400 characters of the dump are printed.
    EXPECT_NE(dump.find("@MqvNmDdPlayercreated             0       0       0       0       0       \n"), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("Totals:  "), std::string::npos);
    // The rule also occurs elsewhere in the dump; joining it to the heading pins it to the start
    // of the member section.
    EXPECT_NE(dump.find("Member states:\n" + rule), std::string::npos);
}

} // namespace
