// Options, statistics and the debug aids. The loss draws use the layer's own generator (the
// engine's formula), so simulated loss never moves the duel's random sequence that peers compare.
// Dumps and sync logs go to the diagnostics folder below the user's state folder, never beside
// the program, and the debug aids act only when switched on and only for members.
#include "engine/net/DataDistInternal.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"
#include "engine/system/UserFolders.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// DDSetOption fills these and DDGetOption reads some of them back. The loss fields are percentages
// from 0 to 100, and 0 switches that loss off.
struct Options {
    uint8_t sendLoss = 0, receiveLoss = 0;
    int32_t option2 = 0;
    uint8_t option3 = 0;
    int32_t trace = 0;
    uint8_t option15 = 0;
    uint8_t dumps = 0;
    uint8_t leave = 0;
};
Options s_options;
uint32_t s_random = 1;
int s_display = 0;
int s_traceLine = 0;
int s_dumpNumber = 0;
qvDDBandwidth s_band;
std::string s_lines[16];
bool s_debugAids = false;
std::string s_diagnostics;
std::string s_persona = "Player";
qvDDGuaranteeTestState s_test;
uint8_t s_seen[100] = {}; // 800 bits: test numbers 0..799

// A linear congruential step; unsigned overflow wraps, which the formula relies on. The result is
// bits 16 to 30 of the state, so it lies in 0..32767. From state 1 the new state is 2745024 and
// the draw is 41.
int Draw()
{
    s_random = s_random * 214013u + 2531011u;
    return int((s_random >> 16) & 0x7FFF);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(hi, v)); }

// With no provider, or one without SetOption, the value is dropped silently and DDSetOption still
// returns 0.
void PassToProvider(int id, int value)
{
    const qvDDLayer& l = DDLayer();
    if (l.haveProvider && l.provider.SetOption) l.provider.SetOption(qvNALOption{id, value});
}

// A loopback message counts as a member's even when it has no sender record.
bool FromMember(const qvDDMessageInfo& info) { return info.sender || info.address.kind == QV_ADDR_LOOPBACK; }

// Keeps letters, digits, '-' and '_' of a name, at most 32 of them, so a persona cannot lead
// the file anywhere but into the folder.
std::string Sanitised(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (out.size() >= 32) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
    }
    return out.empty() ? "Player" : out;
}

// An empty result means the folder is unknown or could not be made. Callers must test for it
// before opening anything: a dump is then skipped, and the log writers return QV_DD_ERR_GENERIC.
std::string InFolder(const std::string& name)
{
    const std::string folder = DDGetDiagnosticsFolder();
    std::string error;
    if (folder.empty() || !qv_UserFolder_Make(folder, error)) return std::string();
    return folder + "/" + name;
}

} // namespace

void DDResetOptionsForInit()
{
    // Just these three go back to zero. Receive loss, trace, option15, dumps and leave keep their
    // values across a new start of the layer.
    s_options.sendLoss = 0;
    s_options.option2 = 0;
    s_options.option3 = 0;
}

int DDSetOption(int32_t value, int option, int providerOption)
{
    qvDDLayer& l = DDLayer();
    switch (option) {
    case 0: s_options.sendLoss = uint8_t(Clamp(value, 0, 100)); break;
    case 1: s_options.receiveLoss = uint8_t(Clamp(value, 0, 100)); break;
    case 2: s_options.option2 = Clamp(value, 0, 1000); break;
    case 3: s_options.option3 = uint8_t(Clamp(value, 0, 100)); break;
    case 5: PassToProvider(providerOption, value); break;
    case 12: s_options.trace = Clamp(value, 0, 3); break;
    // Both arguments are ignored here: the provider gets id 15 with value 1.
    case 14: PassToProvider(15, 1); break;
    case 15: s_options.option15 = value != 0; break;
    case 19: s_options.dumps = uint8_t(value); break;
    case 20:
        // Zero closes the session and any other value opens it again; the provider is told in both
        // cases, after the layer's own flag has changed.
        if (value == 0) {
            l.sessionFlags |= QV_SESSION_CLOSED;
            PassToProvider(providerOption, 0);
        } else {
            l.sessionFlags &= ~QV_SESSION_CLOSED;
            PassToProvider(providerOption, value);
        }
        break;
    case 21: s_options.leave = value != 0; break;
    case 22: PassToProvider(providerOption, value); break;
    default: break;
    }
    return 0;
}

int DDGetOption(int option, int32_t& value)
{
    const qvDDLayer& l = DDLayer();
    auto ask = [&](int id) {
        // The caller's value goes in with the request, so it comes back unchanged when there is no
        // provider to answer. The ids used here differ from the layer's own: option 13 asks for
        // 14, 17 for 18 and 18 for 19.
        qvNALOption o{id, value};
        if (l.haveProvider && l.provider.GetOption) l.provider.GetOption(o);
        value = o.value;
    };
    switch (option) {
    case 0: value = s_options.sendLoss; break;
    case 1: value = s_options.receiveLoss; break;
    case 2: value = s_options.option2; break;
    case 3: value = s_options.option3; break;
    case 12: value = s_options.trace; break;
    case 21: value = s_options.leave; break;
    case 13: ask(14); break;
    case 17: ask(18); break;
    case 18: ask(19); break;
    case 16:
        for (const auto& m : l.members)
            if (!(m->flags & QV_MEMBER_REMOVED)) value += int32_t(m->lostDatagrams);
        break;
    default: break;
    }
    return 0;
}

// The loss draws, the choice of dumps and the debug break ids share this one state, so switching
// dumps on shifts the loss pattern that a given seed produces.
void DDSeedLossDraw(uint32_t seed) { s_random = seed; }
// Scales a 15-bit draw to 0..101: 16384 gives 51 and 32767 gives 101. Callers lose a datagram when
// the draw is below the percentage, so a loss of 100 still lets draws 100 and 101 through.
int DDLossDraw() { return (Draw() * 102) >> 15; }
uint8_t DDSendLoss() { return s_options.sendLoss; }
uint8_t DDReceiveLoss() { return s_options.receiveLoss; }
void DDSetDisplayMode(int mode) { s_display = Clamp(mode, 0, 3); }
int DDDisplayMode() { return s_display; }
qvDDBandwidth DDGetBandwidth() { return s_band; }

void DDDebugLine(int line, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_lines[line & 15] = text;
    qv_PrintToMemory(line, "%s", text);
}

std::string DDGetDebugLine(int line) { return line >= 0 && line < 16 ? s_lines[line] : std::string(); }

// Counts one datagram once for each machine it goes to. A session datagram without built targets
// counts for the members other than this one: with 4 members, 100 used bytes add 300. DDSendBundle
// calls this after the loss draw, so a datagram held back is counted when it really goes out.
void DDCountSent(const qvDDBundle& bundle)
{
    if (s_display != 3) return;
    uint32_t m = 1;
    if (!bundle.targetsBuilt) {
        if (bundle.destination.kind == QV_ADDR_SESSION) {
            const int members = DDGetSessionMemberCount();
            m = members > 1 ? uint32_t(members - 1) : 0;
        } else if (bundle.destination.kind == QV_ADDR_LOOPBACK) {
            m = 0;
        }
    }
    s_band.sums[0] += bundle.used * m;
    s_band.sums[1] += DDGetWireBytes(bundle.used) * m;
}

void DDCountReceived(const qvNALReceiveRecord& record)
{
    // DDService calls this before the datagram has been checked, so the length is tested here
    // before the bytes at 12 and 13 are read.
    if (s_display == 1 && record.length >= 2) {
        const int k = s_traceLine++;
        const unsigned word = record.length >= 14 ? qv_GetU16(record.datagram + 12) : 0;
        DDDebugLine(k, "s=%5d, t=%5d", int(record.length), int(word));
        if (s_traceLine > 15) s_traceLine = 0;
        DDDebugLine(s_traceLine, "-----------");
    }
    // Traffic from a local member is left out; a datagram without a sender record is counted.
    if (s_display == 3 && record.length && !(record.sender && (record.sender->flags & QV_MEMBER_LOCAL))) {
        s_band.sums[2] += record.length;
        s_band.sums[3] += DDGetWireBytes(record.length);
    }
}

void DDUpdateBandwidth()
{
    if (s_display != 3) return;
    const uint32_t now = DDNow();
    // A lastUpdate of 0 stands for no window yet. The unsigned difference stays right when the
    // clock wraps.
    if (s_band.lastUpdate && now - s_band.lastUpdate <= 1000) {
        const float delta = float(now - s_band.lastUpdate);
        // Too short a window to measure: the sums and the start time are kept, and bytes go on
        // gathering until more than 200 ms have passed.
        if (delta <= 200) return;
        const float a = -(delta / 1000.0f) * 0.6931472f;
        // The first four terms of the series for e^a, so the old rate loses about half its weight
        // in a second. For 500 ms, a is -0.347 and c about 0.707: the new rate weighs 0.293. With
        // 25000 bytes in that window the new rate is 50000 bytes a second.
        float c = 1.0f + a + a * a / 2.0f + a * a * a / 6.0f;
        if (!(c > 0)) c = 0;
        const float d = 1.0f - c;
        float* rates[4] = {&s_band.sentPayload, &s_band.sentWire, &s_band.receivedPayload, &s_band.receivedWire};
        for (int i = 0; i < 4; ++i) *rates[i] = d * float(s_band.sums[i]) * 1000.0f / delta + c * *rates[i];
        DDDebugLine(0, "Rec %4.1f(%4.1f)kbs Sent %4.1f(%4.1f)kbs", double(s_band.receivedWire * 8 / 1000),
                    double(s_band.receivedPayload * 8 / 1000), double(s_band.sentWire * 8 / 1000), double(s_band.sentPayload * 8 / 1000));
    } else {
        s_band.receivedPayload = 0;
        s_band.sentPayload = 0;
    }
    // Reached by a finished window and by a restart alike. After a gap of more than a second the
    // gathered bytes are thrown away, not averaged.
    for (uint32_t& s : s_band.sums) s = 0;
    s_band.lastUpdate = now;
}

void DDMaybeDump(const qvDDBundle& bundle)
{
    if (!s_options.dumps) return;
    // Draws 0 to 327 pass, about one in a hundred. The draw comes before the priority test, so it
    // is used up even for a bundle whose priority is below 100.
    if (Draw() * 100 >= 32767 || bundle.priority < 100) return;
    char name[256];
    // Numbering starts at 0 with each run of the program, and "wb" replaces a file of the same
    // name left by an earlier run.
    std::snprintf(name, sizeof name, "Bundle%d", s_dumpNumber++);
    const std::string path = InFolder(name);
    if (path.empty()) return;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bundle.buffer.data(), 1, bundle.used, f);
        std::fclose(f);
    }
}

void DDSetDebugAids(bool on) { s_debugAids = on; }
bool DDDebugAidsOn() { return s_debugAids; }
void DDSetDiagnosticsFolder(const std::string& folder) { s_diagnostics = folder; }

std::string DDGetDiagnosticsFolder()
{
    // A folder set by the program wins over the default below the state folder.
    if (!s_diagnostics.empty()) return s_diagnostics;
    const std::string state = qv_UserFolder_State();
    return state.empty() ? std::string() : state + "/diagnostics";
}

void DDSetPersonaName(const std::string& persona) { s_persona = persona; }

std::string DDSyncLogName(uint16_t id)
{
    // The id is written as four base-26 letters, lowest digit first: 703 is 1 + 1*26 + 1*676 and
    // gives "syncBBBA". Four letters cover more than 65535 values, so no two ids share a name. The
    // persona and "_host" tell apart the logs that peers write for the same id.
    std::string name = "sync";
    name += char('A' + id % 26);
    name += char('A' + (id / 26) % 26);
    name += char('A' + (id / 676) % 26);
    name += char('A' + (id / 17576) % 26);
    name += '_';
    name += Sanitised(s_persona);
    if (DDIsHost()) name += "_host";
    name += ".TXT";
    return name;
}

int DDWriteSyncLog(uint16_t id)
{
    const std::string path = InFolder(DDSyncLogName(id));
    if (path.empty()) return QV_DD_ERR_GENERIC;
    return qv_PrintToMemory_DumpTo(path.c_str()) < 0 ? QV_DD_ERR_GENERIC : 0;
}

// The log for a break with id 0: it has one fixed name, without letters or persona.
static int WriteMemoryLog()
{
    const std::string path = InFolder(QV_PRINTTOMEMORY_DEFAULT_NAME);
    if (path.empty()) return QV_DD_ERR_GENERIC;
    return qv_PrintToMemory_DumpTo(path.c_str()) < 0 ? QV_DD_ERR_GENERIC : 0;
}

int DDSendDebugBreakToMember(qvDDMember* member)
{
    qvDDSendRequest r;
    r.classId = QV_CLASS_DEBUG_BREAK;
    r.destination = QV_DEST_MEMBER;
    r.member = member;
    if (const int code = DDSend(r)) return code;
    int id = 0;
    while (id == 0) id = Draw();
    // The id follows the header word and must be written before DDFlush, which hands the datagram
    // to the provider. This machine then writes its own log under the same id, so the two can be
    // paired.
    qv_PutU16(r.message + 2, uint16_t(id));
    DDFlush(0x7F);
    return DDWriteSyncLog(uint16_t(id));
}

int DDSendDebugBreakToSession()
{
    qvDDSendRequest r;
    r.classId = QV_CLASS_DEBUG_BREAK;
    r.destination = QV_DEST_SESSION;
    if (const int code = DDSend(r)) return code;
    // A zero id makes receivers, like this machine, write the memory log under its fixed name.
    qv_PutU16(r.message + 2, 0);
    DDFlush(0x7F);
    return WriteMemoryLog();
}

int DDOnDebugBreak(const qvDDMessageInfo& info)
{
    // Any machine could otherwise make every peer write files.
    if (!s_debugAids || !FromMember(info)) return 0;
    const uint16_t id = qv_GetU16(info.message + 2);
    return id ? DDWriteSyncLog(id) : WriteMemoryLog();
}

int DDOnObservers(const qvDDMessageInfo& info)
{
    // Six bytes are the header word and the four observer values; a shorter message changes
    // nothing.
    if (info.sender && info.length >= 6)
        for (int i = 0; i < 4; ++i) info.sender->observers[i] = info.message[2 + i];
    return 0;
}

// Sends the next numbered test message. A member takes precedence over an address, and with
// neither it goes to the session. A limit of 0 keeps the one already set, which is how the
// delivered callback continues a run. Without a registered, named class it returns 0 and sends
// nothing.
int DDGuaranteeTestSend(qvDDMember* member, uint32_t limit, const qvDDAddress* address)
{
    const qvDDClassDesc* c = DDGetClass(QV_CLASS_GUARANTEE_TEST);
    if (!c || !c->name) return 0;
    if (limit) s_test.limit = limit;
    qvDDSendRequest r;
    r.classId = QV_CLASS_GUARANTEE_TEST;
    // Makes DDSend take classFlags from this request in place of the flags of the class.
    r.requestFlags = QV_SEND_FLAGS;
    r.classFlags = DDCLASS_GUARANTEED | DDCLASS_RELAYABLE;
    if (member) {
        r.destination = QV_DEST_MEMBER;
        r.member = member;
    } else if (address) {
        r.destination = QV_DEST_ADDRESS;
        r.address = *address;
    } else {
        r.destination = QV_DEST_SESSION;
    }
    if (const int code = DDSend(r)) return code;
    // The number is taken after DDSend has succeeded, so a refused send leaves no gap in the
    // sequence.
    qv_PutU32(r.message + 4, s_test.next++);
    return 0;
}

int DDOnGuaranteeTest(const qvDDMessageInfo& info)
{
    if (!s_debugAids || !info.sender || info.length < 8) return 0;
    const uint32_t n = qv_GetU32(info.message + 4);
    // The map has one bit for each number below 800: 13 is bit 5 of byte 1. Higher numbers must
    // not index it; they count as received, even when repeated.
    const bool tracked = n < 800;
    if (tracked && ((s_seen[n >> 3] >> (n & 7)) & 1)) {
        qv_Console_Printf("GT Duplicate %d\n", int(n));
        ++s_test.duplicates;
    } else {
        qv_Console_Printf("GT Rec %d\n", int(n));
        if (++s_test.received % 100 == 0) qv_Console_Printf("GT Received %d with %d duplicates\n", int(s_test.received), int(s_test.duplicates));
    }
    if (tracked) s_seen[n >> 3] = uint8_t(s_seen[n >> 3] | (1u << (n & 7)));
    return 0;
}

int DDOnGuaranteeTestDelivered(const qvDDMessageInfo& info)
{
    if (info.length < 8) return 0;
    qv_Console_Printf("GT Done %d\n", int(qv_GetU32(info.message + 4)));
    ++s_test.delivered;
    // Each delivery triggers the next send, so the acknowledgements pace the run. With a limit of
    // 3, numbers 0, 1 and 2 go out and the delivery of 2 ends it.
    if (s_test.next >= s_test.limit) return 0;
    switch (info.destinationKind) {
    case QV_DEST_PLAYER:
    case QV_DEST_MEMBER:
        if (info.destination) DDGuaranteeTestSend(info.destination, 0, nullptr);
        break;
    case QV_DEST_SESSION: DDGuaranteeTestSend(nullptr, 0, nullptr); break;
    case QV_DEST_HOST:
        // The host is looked up again for each message, so the run follows a change of host.
        if (DDGetHostMember()) DDGuaranteeTestSend(DDGetHostMember(), 0, nullptr);
        break;
    case QV_DEST_ADDRESS: DDGuaranteeTestSend(nullptr, 0, &info.address); break;
    default: break;
    }
    return 0;
}

int DDOnGuaranteeTestFailed(const qvDDMessageInfo& info)
{
    if (info.length >= 8) qv_Console_Printf("GT Failed %d\n", int(qv_GetU32(info.message + 4)));
    // A failure sends no further message, so the chain that this message would have continued ends
    // here.
    ++s_test.failed;
    return 0;
}

qvDDGuaranteeTestState DDGetGuaranteeTest() { return s_test; }
