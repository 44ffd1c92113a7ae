/*
 * Carries the network commands of the developer console: handlers read their arguments, call the
 * DD layer or the current provider, and print the outcome. They share s_con, which keeps the last
 * enumerated connections and sessions, so a start or join picks its target by the 1-based number
 * that the matching enumeration printed. The usual order is to list and start a connection, then
 * list sessions and join one, or create one. Searching for sessions needs run level 2, leaving and
 * player commands need 3. qv_Net_RegisterConsoleCommands hands the table kCommands to the console
 * and empties the stored lists.
 */
#include "engine/net/NetConsole.h"

#include "engine/net/DataDist.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/UdpProvider.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Utf.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

// State kept between commands. The two have... flags tell an enumeration that found nothing from
// one that was never run: after an empty one, a start or join reports a bad index instead of
// asking for the enumeration first. Both vectors hold copies, so they outlast the lists that the
// layer and the provider hand out.
struct ConsoleState {
    bool registered = false;
    bool haveConnections = false;
    std::vector<qvNALConnection> connections;
    bool haveSessions = false;
    std::vector<qvDDSessionDesc> sessions;
    int traceLevel = 3;
    int bundleDelay = 0;
    uint32_t guaranteeCounter = 0;
};
ConsoleState s_con;

void Error(int code) { qv_Console_Printf("Error: %s.\n", qv_ErrorText(code)); }

// One whole integer ("%i": decimal, or 0x hexadecimal, or 0 octal).
bool Integer(const char* text, int& value)
{
    // The extra %c catches trailing text: "12" converts one item and passes, "12x" and "12 "
    // convert two and fail, and an empty string converts none. value may already be overwritten
    // when the result is false, so callers use it only on true.
    if (!text) return false;
    char tail = 0;
    return std::sscanf(text, "%i%c", &value, &tail) == 1;
}

void EnumConnections(int, const char* const*, void*)
{
    qvNALConnection* list = nullptr;
    const int code = DDEnumerateConnections(&list, 3);
    // The list is released on the failure path too, and the stored connections stay as the last
    // good enumeration left them.
    if (code) {
        qv_NAL_FreeConnections(list);
        Error(code);
        return;
    }
    s_con.connections.clear();
    for (qvNALConnection* c = list; c; c = c->next) {
        qvNALConnection copy = *c;
        // The nodes are freed after the loop, so a copied next pointer would dangle.
        copy.next = nullptr;
        s_con.connections.push_back(copy);
    }
    qv_NAL_FreeConnections(list);
    s_con.haveConnections = true;
    if (s_con.connections.empty()) {
        qv_Console_Printf("No available connections.\n");
        return;
    }
    for (size_t i = 0; i < s_con.connections.size(); ++i) qv_Console_Printf("%i) %s\n", int(i + 1), s_con.connections[i].name);
}

void StartConnection(int argc, const char* const* argv, void*)
{
    if (!s_con.haveConnections) {
        qv_Console_Printf("Error: You must use 'EnumConnections' first.\n");
        return;
    }
    int index = 0;
    if (argc != 1 || !Integer(argv[0], index)) {
        qv_Console_Printf("Error: Invalid args.\n");
        return;
    }
    // Numbers shown to the user start at 1: with three connections 1 to 3 are accepted, and 3
    // selects element 2.
    if (index < 1 || index > int(s_con.connections.size())) {
        qv_Console_Printf("Error: Invalid connection index.\n");
        return;
    }
    const qvNALConnection& c = s_con.connections[size_t(index - 1)];
    qv_Console_Printf("Attempting to start connection: %s\n", c.name);
    if (const int code = DDStartConnection(c)) {
        Error(code);
        return;
    }
    qv_Console_Printf("Connection started.\n");
}

void StopConnection(int, const char* const*, void*)
{
    if (const int code = DDStopConnection()) {
        Error(code);
        return;
    }
    qv_Console_Printf("Connection stopped.\n");
}

void EnumSessions(int, const char* const*, void*)
{
    const qvNALProvider* provider = DDGetProvider();
    // Both a wrong run level and a provider without an EnumSessions operation end in the run level
    // error, so the pointer is never called when null.
    if (DDGetRunLevel() != 2 || !provider || !provider->EnumSessions) {
        Error(QV_DD_ERR_RUN_LEVEL);
        return;
    }
    void* head = nullptr;
    // A search spans several calls. The session layer's EnumSessions starts it on the first call
    // and answers QV_NAL_PENDING_SEARCH until its time is over; that code goes to Error like the
    // others, and the command is repeated until the list comes back.
    if (const int code = provider->EnumSessions(&head, 0, 0)) {
        Error(code);
        return;
    }
    s_con.sessions.clear();
    // The untyped head is read as a std::list of qvDDSessionDesc, so a provider must hand out
    // exactly that type. The entries are copied because the session layer empties its list when
    // the next search starts.
    if (const auto* list = static_cast<const std::list<qvDDSessionDesc>*>(head)) {
        for (const qvDDSessionDesc& d : *list) s_con.sessions.push_back(d);
    }
    s_con.haveSessions = true;
    if (s_con.sessions.empty()) {
        qv_Console_Printf("No available sessions.\n");
        return;
    }
    for (size_t i = 0; i < s_con.sessions.size(); ++i) qv_Console_Printf("%i) %s\n", int(i + 1), s_con.sessions[i].name);
}

void CreateSession(int argc, const char* const* argv, void*)
{
    int players = 0;
    if (argc != 2 || !Integer(argv[1], players)) {
        qv_Console_Printf("Invalid arguments.\n");
        return;
    }
    qvDDSessionDesc d;
    // At most 128 characters, never cut inside a sequence.
    qv_WStrToUtf8Buffer(qv_Utf8ToWStr(std::string(argv[0]).substr(0, 512)), d.name);
    // The count is clamped to what the 16-bit fields hold: -5 becomes 0 and 70000 becomes 65535.
    // The member limit follows it, which leaves room for one player on each machine.
    d.playerLimit = d.currentMaxPlayers = uint16_t(players < 0 ? 0 : players > 0xFFFF ? 0xFFFF
                                                                                      : players);
    d.memberLimit = d.playerLimit;
    if (const int code = DDHostSessionWait(d)) {
        Error(code);
        return;
    }
    qv_Console_Printf("Session created.\n");
}

void JoinSession(int argc, const char* const* argv, void*)
{
    if (!s_con.haveSessions) {
        qv_Console_Printf("Error: You must use 'EnumSessions' first.\n");
        return;
    }
    int index = 0;
    if (argc != 1 || !Integer(argv[0], index)) {
        qv_Console_Printf("Error: Invalid args.\n");
        return;
    }
    if (index < 1 || index > int(s_con.sessions.size())) {
        qv_Console_Printf("Error: Invalid connection index.\n");
        return;
    }
    // Taken by value, so the description stays whole even if s_con.sessions changes while the join
    // is waited for.
    const qvDDSessionDesc d = s_con.sessions[size_t(index - 1)];
    qv_Console_Printf("Attempting to join session: %s\n", d.name);
    if (const int code = DDJoinSessionWait(d)) {
        Error(code);
        return;
    }
    qv_Console_Printf("Session joined.\n");
}

void LeaveSession(int, const char* const*, void*)
{
    // At any run level but 3 DDLeaveSession is not called at all. On success the stored sessions
    // go too, so the next join needs a new enumeration; on failure they are kept.
    const int code = DDGetRunLevel() == 3 ? DDLeaveSession() : QV_DD_ERR_RUN_LEVEL;
    if (code) {
        Error(code);
        return;
    }
    s_con.sessions.clear();
    s_con.haveSessions = false;
    qv_Console_Printf("Left session.\n");
}

void CreatePlayer(int argc, const char* const* argv, void*)
{
    if (argc < 1) {
        qv_Console_Printf("Invalid arguments.\n");
        return;
    }
    qvNetworkPlayerDesc d;
    qv_WStrToUtf8Buffer(qv_Utf8ToWStr(std::string(argv[0]).substr(0, 512)), d.name);
    const qvNALProvider* provider = DDGetProvider();
    // The code stays at the run level error unless the provider call is really made. The null
    // handle means that the new player's id is not reported here; on a client the outcome arrives
    // later as an event.
    int code = QV_DD_ERR_RUN_LEVEL;
    if (DDGetRunLevel() == 3 && provider && provider->CreatePlayer) code = provider->CreatePlayer(&d, nullptr);
    if (code) Error(code);
}

void DestroyPlayer(int argc, const char* const* argv, void*)
{
    int handle = 0;
    if (argc != 1 || !Integer(argv[0], handle)) {
        qv_Console_Printf("Invalid arguments.\n");
        return;
    }
    qvNetworkPlayerDesc d;
    // The handle is the one field set for this request: it is the id that Net_Players prints.
    d.handle = uint8_t(handle);
    const qvNALProvider* provider = DDGetProvider();
    int code = QV_DD_ERR_RUN_LEVEL;
    if (DDGetRunLevel() == 3 && provider && provider->DestroyPlayer) code = provider->DestroyPlayer(&d);
    if (code) Error(code);
}

void Players(int, const char* const*, void*)
{
    if (DDGetRunLevel() != 3) {
        Error(QV_DD_ERR_RUN_LEVEL);
        return;
    }
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p)) {
        // A record without a member counts as not local.
        const bool local = p->member && (p->member->flags & QV_MEMBER_LOCAL);
        qv_Console_Printf("id=%i, name=\"%s\", local=%s\n", int(p->id), qv_WStrToUtf8(p->name).c_str(), local ? "yes" : "no");
    }
}

void TraceLevel(int, const char* const*, void*) {}

void DumpState(int argc, const char* const* argv, void*)
{
    if (argc == 1 && std::strcmp(argv[0], "clear") == 0) {
        DDResetClassStatistics();
        qv_Console_Printf("DD state cleared\n");
        return;
    }
    const std::string rule = "@M" + std::string(72, '-') + "\n";
    qv_Console_Printf("Message class states:\n");
    qv_Console_Printf("@M%-32s%-8s%-8s%-8s%-8s%-8s\n", "name:", "#S:", "#R:", "bS:", "bR:", "usR:");
    qv_Console_Printf("%s", rule.c_str());
    // Sums for the first four columns; the unsolicited count has no total.
    uint32_t totals[4] = {};
    for (int i = 0; i < DDGetClassCount(); ++i) {
        const qvDDClassDesc* c = DDGetClass(i);
        // The class table may have gaps: a null entry is passed over and the walk goes on.
        if (!c) continue;
        qv_Console_Printf("@M%-32s%-8u%-8u%-8u%-8u%-8u\n", DDGetClassName(i), c->sent, c->received, c->bytesSent,
                          c->bytesReceived, c->unsolicited);
        totals[0] += c->sent;
        totals[1] += c->received;
        totals[2] += c->bytesSent;
        totals[3] += c->bytesReceived;
    }
    qv_Console_Printf("%s", rule.c_str());
    qv_Console_Printf("@M%32s%-8u%-8u%-8u%-8u\n", "Totals:  ", totals[0], totals[1], totals[2], totals[3]);
    qv_Console_Printf("Member states:\n");
    qv_Console_Printf("%s", rule.c_str());
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        char text[128] = {};
        if (DDAddressToText(text, sizeof text, m->address) == 0 && text[0]) qv_Console_Printf("%s - ", text);
        std::string line;
        qvDDPlayerRecord* p = nullptr;
        // The whole player list is walked once for each member, skipping the players of others. A
        // member that owns Ann and Bob prints as (Ann,Bob): the first name brings the bracket and
        // later ones a comma. A line still empty afterwards means that the member has no players.
        for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p)) {
            if (p->member != m) continue;
            line += line.empty() ? "(" : ",";
            line += qv_WStrToUtf8(p->name);
        }
        // The names are passed through %s and not as the format, so a percent sign in a name
        // prints as it is.
        qv_Console_Printf("%s", line.empty() ? "(no players)\n" : (line + ")\n").c_str());
    }
}

void Test(int argc, const char* const* argv, void*)
{
    if (argc < 1) {
        qv_Console_Printf("Must specify at least the name of the test.\n");
        return;
    }
    int delay = 0;
    std::string name = argv[0];
    // The name is folded to lower case before the compare, so "Ignore" works too. The cast matters
    // because tolower is undefined for negative values other than EOF.
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "ignore" && argc == 2 && Integer(argv[1], delay)) {
        DDSetOption(delay, 5, 6);
        DDSetOption(1, 14, 15);
    }
}

void LostTime(int argc, const char* const* argv, void*)
{
    int ms = 0;
    if (argc == 1 && Integer(argv[0], ms)) qv_Time_AddLostTime(ms);
}

void BundleDelay(int argc, const char* const* argv, void*)
{
    int ms = 0;
    if (argc == 1) {
        // A text that is no whole number leaves the stored delay as it was, without a message. Any
        // argument count but one prints the value.
        if (Integer(argv[0], ms)) s_con.bundleDelay = ms;
        return;
    }
    qv_Console_Printf("Delay = %dms\n", s_con.bundleDelay);
}

void SyncInfo(int argc, const char* const*, void*)
{
    // This system registers no dynamics objects with the network, so there is no first object
    // whose state records could be shown.
    if (argc == 1) qv_Console_Printf("No dynamics objects.\n");
}

void GuaranteeTest(int argc, const char* const* argv, void*)
{
    int n = 0;
    if (argc != 1 || !Integer(argv[0], n) || n < 1 || n > 3) return;
    qvDDMember* remote = nullptr;
    // Takes the first member that is neither local nor removed. Without one the test ends
    // silently.
    for (qvDDMember* m = DDGetFirstMember(); m && !remote; m = DDGetNextMember(m))
        if (!(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) remote = m;
    if (!remote) return;
    int cls = -1;
    // The test class is looked up by name, since its index depends on the order in which classes
    // were registered.
    for (int i = 0; i < DDGetClassCount() && cls < 0; ++i)
        if (std::strcmp(DDGetClassName(i), "Guarantee Test") == 0) cls = i;
    if (cls < 0) return;
    // Each message is numbered after DDSend has returned, because only then is there a buffer to
    // fill. The counter moves on by 100 a run, so the first run carries 0, 1 and 2 and the second
    // 100, 101 and 102.
    for (uint32_t k = 0; k < 3; ++k) {
        qvDDSendRequest r;
        r.classId = uint16_t(cls);
        r.destination = n == 1 ? QV_DEST_ADDRESS : n == 2 ? QV_DEST_MEMBER
                                                          : QV_DEST_SESSION;
        r.member = remote;
        r.address = remote->address;
        if (DDSend(r) == 0) qv_PutU32(r.message + 4, s_con.guaranteeCounter + k);
    }
    s_con.guaranteeCounter += 100;
    qv_Console_Printf("Starting Guarantee Test\n");
}

void PortNumber(int argc, const char* const* argv, void*)
{
    int port = 0;
    if (argc == 1) {
        // A text that is no whole number changes nothing and prints nothing.
        if (Integer(argv[0], port)) qv_Udp_SetPort(uint16_t(port));
        return;
    }
    qv_Console_Printf("Port %d\n", int(qv_Udp_GetPort()));
}

void BroadcastAddress(int argc, const char* const* argv, void*)
{
    // The address is read back after the change and printed in either case, so the output shows
    // what is in force, not what was typed.
    if (argc == 1) qv_Udp_SetSearchAddress(argv[0]);
    char text[128] = {};
    qv_Udp_Provider().AddressToText(text, sizeof text, qv_Udp_SearchAddress());
    qv_Console_Printf("Address:%s\n", text);
}

void Show(int argc, const char* const* argv, void*)
{
    if (argc < 1 || !argv[0][0]) return;
    // The first letter alone decides, in either case: "Packets", "p" and "PING" all choose mode 1.
    // Any other letter leaves the mode as it is.
    switch (std::tolower(static_cast<unsigned char>(argv[0][0]))) {
    case 'o': DDSetDisplayMode(0); break;
    case 'p': DDSetDisplayMode(1); break;
    case 'd': DDSetDisplayMode(2); break;
    case 'b': DDSetDisplayMode(3); break;
    default: break;
    }
}

void RecordPacketContents(int, const char* const*, void*) { DDSetOption(1, 19, 0); }

struct Command {
    const char* name;
    const char* help;
    qvConsoleHandler handler;
};
// The bound has to equal the number of rows: one row too many does not compile, and one too few
// leaves a null name that the registration loop would pass on.
const Command kCommands[QV_NET_CONSOLE_COMMANDS] = {
    {"Net_EnumConnections", "Net_EnumConnections\nLists the available connections.", EnumConnections},
    {"Net_StartConnection", "Net_StartConnection <i>\nStart a connection.", StartConnection},
    {"Net_StopConnection", "Net_StopConnection\nStops the current connection.", StopConnection},
    {"Net_EnumSessions", "Net_EnumSessions\nLists available game sessions.", EnumSessions},
    {"Net_CreateSession", "Net_CreateSession <name> <max players>\nCreate a new session.", CreateSession},
    {"Net_JoinSession", "Net_JoinSession <i>\nJoin an enumerated session.", JoinSession},
    {"Net_LeaveSession", "Net_LeaveSession\nLeave the current session.", LeaveSession},
    {"Net_CreatePlayer", "Net_CreatePlayer <name>\nCreate a new player.", CreatePlayer},
    {"Net_DestroyPlayer", "Net_DestroyPlayer <handle>\nDestroy the player with the specified handle.", DestroyPlayer},
    {"Net_Players", "Net_Players\nList current players.", Players},
    {"Net_TraceLevel", "Net_TraceLevel <i>\nSet debug trace level (0=none, 3=max).", TraceLevel},
    {"Net_DumpState", "Net_DumpState [filename]\nDump internal DD state info.", DumpState},
    {"Net_Test", "Net_Test <name> [params]\nTrigger a test case.", Test},
    {"Net_LostTime", "Net_LostTime <time ms> \nModify the game clock.", LostTime},
    {"Net_BundleDelay", "Net_BundleDelay <time ms> \nSimulate network lag.", BundleDelay},
    {"Net_SyncInfo", "Net_SyncInfo <(bool)Local> \nShow sync info.", SyncInfo},
    {"Net_GuaranteeTest", "Net_GuaranteeTest <n> \nn=1 for address test\nn=2 for member test\nn=3 for session", GuaranteeTest},
    {"Net_PortNumber", "Net_PortNumber <n> \nSets/displays port number", PortNumber},
    {"Net_BroadcastAddress", "Net_BroadcastAddress <n> \nSets/displays net address", BroadcastAddress},
    {"Net_Show", "Net_Show <name> \nShows net info.\n<name> can be off, delay, bandwidth, packets", Show},
    {"Net_RecordPacketContents", "Net_RecordPacketContents\nSave random packets to disc", RecordPacketContents},
};

} // namespace

int qv_Net_RegisterConsoleCommands()
{
    // The lists are emptied on each call, before the registered test, so numbers from an old
    // enumeration cannot be used afterwards. bundleDelay and guaranteeCounter keep their values.
    s_con.haveConnections = s_con.haveSessions = false;
    s_con.connections.clear();
    s_con.sessions.clear();
    s_con.traceLevel = 3;
    if (s_con.registered) return 0;
    for (const Command& c : kCommands) {
        // A name that is already found is passed over. registered is set only when the loop has
        // finished, so a call after a failed one goes through the table again.
        if (qv_Console_FindVariable(c.name)) continue;
        if (const int code = qv_Console_Register(c.name, qvConsoleFlags::None, c.help, c.handler)) return code;
    }
    s_con.registered = true;
    return 0;
}

int qv_Net_BundleDelay() { return s_con.bundleDelay; }
