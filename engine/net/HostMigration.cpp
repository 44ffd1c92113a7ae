/*
 * Carries a session over to a new host as a state machine that DDMigrationStep advances one case
 * per call. DDStartMigration opens it, DetectHost fixes the old host's id, and ChooseHost picks
 * the successor from the member list. From there the paths split: the chosen machine notifies the
 * others and waits for their reports, while the others wait for its notice and completion under a
 * time limit. The handlers and the step share s_mig, and DDSetMigrationState passes each state on
 * to the session, which is how the host learns how far the others are. Errors meet in Fail, which
 * leaves the session; the message classes must be registered before anything is sent.
 */
#include "engine/net/HostMigration.h"

#include "engine/net/DataDistInternal.h"
#include "engine/net/SessionLayer.h"
#include "engine/system/ErrorCodes.h"

#include <cstring>
#include <functional>

namespace {

// These are offsets from the first registered class id, so their order must match the rows of
// kRows.
enum { kInitiate,
       kFailed,
       kNotify,
       kCompleted,
       kStateChange };
constexpr int kMemberleftClass = 13; // the session layer's "qvNmNalMemberleft"

struct Migration {
    bool registered = false;
    uint16_t first = 0;
    int state = QV_MSTATE_NONE;
    // Member id of the host being replaced, -1 while unknown. BeginDetection clears it and
    // DetectHost fills it in, so it changes again when a chosen host fails in turn.
    int oldHost = -1;
    // One bit per member id that has already been the old host; ids from 32 up have no bit and are
    // never chosen.
    uint32_t tried = 0;
    // markA times the new host's wait for the clients and the unresponsive state; markB times a
    // client's wait for the chosen host.
    uint32_t markA = 0, markB = 0;
    bool detecting = false;
    uint32_t detectStart = 0;
    int leaver = -1;
    qvDDHostChangedHook hook = nullptr;
    qvMigrationDropCounts drops;
};
Migration s_mig;

uint32_t Now() { return DDNow(); }
// The unsigned difference survives a wrap of the clock: mark 0xFFFFFFF0 and now 0x10 give 32 ms.
// The limit itself does not yet count as passed.
bool Since(uint32_t mark, uint32_t ms) { return uint32_t(Now() - mark) > ms; }

bool Removed(const qvDDMember* m) { return (m->flags & QV_MEMBER_REMOVED) != 0; }
bool Local(const qvDDMember* m) { return (m->flags & QV_MEMBER_LOCAL) != 0; }
bool Running() { return DDMigrationInProgress(); }

bool Registered();

// Queues one of the five classes, c being its offset. The payload is filled in after DDSend has
// succeeded, because r.message is the buffer that call provides; a failed send never runs fill.
int Send(int c, uint8_t destination, qvDDMember* member, uint32_t length, const std::function<void(uint8_t*)>& fill = nullptr)
{
    if (!Registered()) return QV_DD_ERR_CLASS;
    qvDDSendRequest r;
    r.classId = uint16_t(s_mig.first + c);
    r.destination = destination;
    r.member = member;
    if (member && destination == QV_DEST_ADDRESS) r.address = member->address;
    r.requestFlags = QV_SEND_LENGTH;
    r.length = length;
    const int code = DDSend(r);
    if (code == 0 && fill) fill(r.message);
    return code;
}

int CountCandidates(bool countSelf)
{
    const qvDDMember* host = DDGetHostMember();
    // During a migration the host member may already be the newly chosen one, so the detected old
    // host is left out instead. Outside a migration the current host is the one that would go.
    const int excluded = Running() ? s_mig.oldHost : (host ? host->id : -1);
    int n = 0;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (Removed(m) || (m->flags & QV_MEMBER_UNREACHABLE) || m->id == excluded) continue;
        if (Local(m) && !countSelf) continue;
        ++n;
    }
    return n;
}

bool Allowed(int candidates)
{
    const uint32_t flags = DDLayer().migrationFlags;
    // With only the 0x4 flag, one candidate gives false and two give true, provided DDIsClosed
    // holds. With neither flag set no migration is allowed.
    return ((flags & QV_MIGRATE_ALWAYS) || ((flags & QV_MIGRATE_TWO_CANDIDATES) && candidates >= 2)) && DDIsClosed();
}

// Compares the states stored by OnStateChange. With no other member left it is true, so a host
// that is alone does not wait.
bool EveryOtherReports(int state)
{
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (Removed(m) || Local(m)) continue;
        if (m->migrationState != state) return false;
    }
    return true;
}

void PostEnded()
{
    DDPostEvent(QV_EVT_MIGRATION_ENDED);
    DDFlush(0x7F);
    DDService();
}

// The old host's flag clears when its record goes; a host that vanished keeps it, so the wait is
// bounded (and spread over frames rather than spent in one).
void BeginDetection()
{
    s_mig.detecting = true;
    s_mig.detectStart = Now();
    s_mig.oldHost = -1;
}

void DetectHost()
{
    if (!s_mig.detecting) BeginDetection();
    bool flagged = false;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
        if (!Removed(m) && (m->flags & QV_MEMBER_HOST)) flagged = true;
    // Returning without a state change makes the next step look again, until no remaining member
    // carries the flag or the time is up.
    if (flagged && !Since(s_mig.detectStart, QV_MIGRATION_HOST_FLAG_MS)) return;
    s_mig.detecting = false;
    // Must come before the count below, since CountCandidates excludes oldHost while a migration
    // runs.
    if (const qvDDMember* host = DDGetHostMember()) s_mig.oldHost = host->id;
    DDSetMigrationState(Allowed(CountCandidates(true)) ? QV_MSTATE_START_MIGRATING : QV_MSTATE_ERROR_IN_MIGRATION);
}

void BecomeHost()
{
    // Set before the hook runs, so that a refusal by the hook can replace it with the error state.
    DDSetMigrationState(QV_MSTATE_MIGRATING);
    qvDDMember* local = DDGetLocalMember();
    if (!local) {
        DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
        return;
    }
    DDSetHostFlag();
    uint32_t mask = 0;
    // Gathers the members that take part, without the old host: ids 1, 2 and 4 give binary 10110,
    // or 0x16. Each record gets the same mask.
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
        if (!Removed(m) && m->id != s_mig.oldHost && m->id < 32) mask |= 1u << m->id;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        // Silence gathered under the old host must not count against the limit checked while
        // waiting for the migrants.
        m->silence = 0;
        m->migrationMask = mask;
    }
    if (s_mig.hook && !s_mig.hook(local, nullptr)) DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
}

// Picks the lowest id not yet tried, a rule each machine can apply to its own member list without
// a vote. With old host 0 and members 1 and 2, tried becomes binary 1 and member 1 is chosen; if 1
// then fails to answer, tried becomes binary 11 and 2 is next.
void ChooseHost()
{
    if (s_mig.oldHost >= 0 && s_mig.oldHost < 32) s_mig.tried |= 1u << s_mig.oldHost;
    qvDDMember* chosen = nullptr;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (Removed(m) || m->id == s_mig.oldHost || m->id >= 32 || ((s_mig.tried >> m->id) & 1)) continue;
        if (!chosen || m->id < chosen->id) chosen = m;
    }
    if (!chosen) {
        DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
        return;
    }
    // Read before DDSetHostMember replaces it; the drop at the end needs the former host.
    qvDDMember* previous = DDGetHostMember();
    // Clearing the flag on all records first leaves the chosen member as its sole holder, which
    // DetectHost and the unresponsive case rely on.
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) m->flags &= ~QV_MEMBER_HOST;
    chosen->flags |= QV_MEMBER_HOST;
    DDSetHostMember(chosen);
    DDSetHostAddress(chosen->address);
    if (Local(chosen)) {
        BecomeHost();
    } else {
        DDSetMigrationState(QV_MSTATE_WAITING_FOR_HOST);
        s_mig.markB = Now();
    }
    // Requested last, when the new host and its address are already in place.
    if (previous && previous != chosen && !Local(previous)) DDRequestDrop(*previous);
}

// Serves a client both before the notice and after it, in the finished state. markB is restarted
// on entering each, so each wait has its own full limit.
void HostWait()
{
    const qvDDMember* host = DDGetHostMember();
    if (!host) {
        DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
        return;
    }
    if (Since(s_mig.markB, QV_MIGRATION_ANSWER_MS) || (host->flags & QV_MEMBER_UNREACHABLE)) {
        DDSetMigrationState(QV_MSTATE_HOST_UNRESPONSIVE);
        s_mig.markA = Now();
    }
}

// Shared by the new host and the clients. Clearing leaver means a later start from that id counts
// only if it comes from the host.
void Complete()
{
    DDSetMigrationState(QV_MSTATE_MIGRATION_SUCCESSFUL);
    DDAssignPlayersToHost();
    s_mig.oldHost = -1;
    s_mig.leaver = -1;
}

// Ends the migration by leaving the session. A host first tells the others, so that they can look
// for another host, then sends each a member-left message; a client just leaves. The return value
// is that of DDLeaveSession, or 0 when the run level was not 3.
int Fail()
{
    // Taken before anything else, because the host flag is cleared further down.
    const bool wasHost = DDIsHost();
    if (wasHost) Send(kFailed, QV_DEST_SESSION, nullptr, 4);
    DDSetMigrationState(QV_MSTATE_MIGRATION_FAILED);
    s_mig.oldHost = -1;
    PostEnded();
    qvDDMember* local = DDGetLocalMember();
    if (wasHost && local && qv_Session_Registered()) {
        int32_t leave = 0;
        DDGetOption(21, leave);
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            if (Removed(m) || Local(m)) continue;
            qvDDSendRequest r;
            r.classId = uint16_t(qv_Session_FirstClass() + kMemberleftClass);
            r.destination = QV_DEST_MEMBER;
            r.member = m;
            if (DDSend(r) != 0) continue;
            // Byte 3 holds two bits: 0x1 when the local member is marked, 0x2 when option 21 is
            // nonzero. The 36 identity bytes follow from offset 4.
            r.message[3] = uint8_t(((local->flags & QV_MEMBER_MARKED) ? 0x1 : 0) | (leave ? 0x2 : 0));
            std::memcpy(r.message + 4, local->identity, 36);
            // Cleared only for members whose message was queued; a failed send skips this line and
            // keeps the bit.
            if (m->id < 32) local->migrationMask &= ~(1u << m->id);
        }
        DDFlush(0x7F);
    }
    DDClearHostFlag();
    int code = 0;
    if (DDGetRunLevel() == 3) code = DDLeaveSession();
    DDClearHostFlag();
    // The failure stays readable after the leave; only the tried ids are forgotten.
    s_mig.tried = 0;
    // Written directly, without DDSetMigrationState, so nothing is reported to the session just
    // left.
    s_mig.state = QV_MSTATE_MIGRATION_FAILED;
    return code;
}

// ---- handlers --------------------------------------------------------------------------------

bool Length(const qvDDMessageInfo& info, uint32_t n)
{
    if (info.length >= n) return true;
    ++s_mig.drops.badMessage;
    return false;
}

// The chosen host is whatever ChooseHost last set on this machine. The local member is refused, so
// a host does not act on its own notices.
bool FromChosenHost(const qvDDMessageInfo& info)
{
    const qvDDMember* host = DDGetHostMember();
    if (info.sender && host && info.sender == host && !Local(host) && Running()) return true;
    ++s_mig.drops.notFromChosenHost;
    return false;
}

int OnInitiate(const qvDDMessageInfo& info)
{
    const qvDDMember* host = DDGetHostMember();
    const bool fromHost = info.sender && host && info.sender == host && !Local(host);
    const bool fromLeaver = info.sender && s_mig.leaver >= 0 && info.sender->id == s_mig.leaver;
    if (!fromHost && !fromLeaver) {
        ++s_mig.drops.startNotFromHost;
        return 0;
    }
    // A repeated start is ignored while a migration runs; otherwise it would post the started
    // event again and reset the detection.
    if (!Running()) DDStartMigration();
    return 0;
}

// The chosen host gave up, so detection starts afresh and it becomes the old host to be replaced.
int OnFailed(const qvDDMessageInfo& info)
{
    if (!Length(info, 4) || !FromChosenHost(info)) return 0;
    BeginDetection();
    DetectHost();
    return 0;
}

int OnNotify(const qvDDMessageInfo& info)
{
    if (!Length(info, 40) || !FromChosenHost(info)) return 0;
    qvDDMember* host = DDGetHostMember();
    // The hook receives the 36 identity bytes that follow the first four, hence the required
    // length of 40. Without a hook the notice is accepted.
    const bool ok = !s_mig.hook || s_mig.hook(host, info.message + 4);
    DDSetMigrationState(ok ? QV_MSTATE_MIGRATING : QV_MSTATE_ERROR_IN_MIGRATION);
    return 0;
}

int OnCompleted(const qvDDMessageInfo& info)
{
    if (!Length(info, 4) || !FromChosenHost(info)) return 0;
    // A completion is valid only once this machine has reached the finished state. An earlier one
    // sets the error state, which the next step turns into Fail.
    if (s_mig.state != QV_MSTATE_FINISHED) {
        DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
        return 0;
    }
    Complete();
    PostEnded();
    return 0;
}

int OnStateChange(const qvDDMessageInfo& info)
{
    if (!Length(info, 6)) return 0;
    if (!info.sender || !Running()) {
        ++s_mig.drops.stateOutsideMigration;
        return 0;
    }
    // EveryOtherReports reads this value, so these reports are what lets the new host move on
    // before its time limit.
    info.sender->migrationState = qv_GetU16(info.message + 4);
    return 0;
}

struct Row {
    const char* name;
    uint16_t flags;
    uint16_t length;
    qvDDHandler handler;
};
// Registered in this order, and Send adds the enum value to the first id, so a row and its enum
// value must move together.
const Row kRows[QV_MIGRATION_CLASS_COUNT] = {
    {"InitiateHostArbitration", DDCLASS_GUARANTEED | DDCLASS_FIXED_LENGTH, 4, OnInitiate},
    {"MigrationFailed", DDCLASS_GUARANTEED, 4, OnFailed},
    {"NotifyClient", DDCLASS_GUARANTEED, 40, OnNotify},
    {"Migration Completed", DDCLASS_GUARANTEED | DDCLASS_FIXED_LENGTH, 4, OnCompleted},
    {"Migration State Change Message", DDCLASS_GUARANTEED, 6, OnStateChange},
};

bool Registered() { return DDMigrationRegistered(); }

// Indexed by state value. The extra entry makes QV_MSTATE_COUNT itself a valid index, as
// DDGetMigrationStateName allows.
const char* const kNames[QV_MSTATE_COUNT + 1] = {
    "QV_MSTATE_NONE",
    "QV_MSTATE_MIGRATION_INITIATED",
    "QV_MSTATE_START_MIGRATING",
    "QV_MSTATE_MIGRATING",
    "QV_MSTATE_HOST_NOTIFYING",
    "QV_MSTATE_CLIENT_NOTIFYING",
    "QV_MSTATE_WAITING_FOR_HOST",
    "QV_MSTATE_WATING_FOR_MIGRANTS",
    "QV_MSTATE_ERROR_IN_MIGRATION",
    "QV_MSTATE_HOST_UNRESPONSIVE",
    "QV_MSTATE_THROW_HOST",
    "QV_MSTATE_FINISHED",
    "QV_MSTATE_MIGRATION_SUCCESSFUL",
    "QV_MSTATE_MIGRATION_FAILED",
    "QV_MSTATE_COUNT",
};

} // namespace

// Clears the local state without reporting it, unlike DDClearMigration. The registration, the
// hook, the flags and the drop counts stay.
void DDMigrationForget()
{
    s_mig.state = QV_MSTATE_NONE;
    s_mig.oldHost = -1;
    s_mig.tried = 0;
    s_mig.detecting = false;
    s_mig.leaver = -1;
}

int DDRegisterMigrationMessages()
{
    // Stays false until all classes are in, so a failure partway leaves Send refusing with
    // QV_DD_ERR_CLASS.
    s_mig.registered = false;
    for (int i = 0; i < QV_MIGRATION_CLASS_COUNT; ++i) {
        qvDDClassDesc d;
        d.name = kRows[i].name;
        d.flags = kRows[i].flags;
        d.length = kRows[i].length;
        d.handler = kRows[i].handler;
        if (DDRegisterMessageClass(d) != 0) return qv_Fail(QV_DD_ERR_CLASS);
        if (i == 0) s_mig.first = d.id;
    }
    s_mig.registered = true;
    return 0;
}

// Registered, and still: a shut-down of the layer clears its classes.
bool DDMigrationRegistered() { return s_mig.registered && std::strcmp(DDGetClassName(s_mig.first), kRows[0].name) == 0; }
uint16_t DDMigrationFirstClass() { return s_mig.first; }

int DDResetMigration(uint32_t flags)
{
    if (!s_mig.registered) return qv_Fail(QV_DD_ERR_CLASS);
    DDLayer().migrationFlags = flags;
    s_mig.oldHost = -1;
    DDSetMigrationState(QV_MSTATE_NONE);
    return 0;
}

void DDClearMigration()
{
    DDSetMigrationState(QV_MSTATE_NONE);
    s_mig.tried = 0;
}

// Detection is reset before the state is set, so the first step finds a fresh start time and no
// old host.
void DDStartMigration()
{
    DDPostEvent(QV_EVT_MIGRATION_STARTED);
    DDFlush(0x7F);
    BeginDetection();
    DDSetMigrationState(QV_MSTATE_MIGRATION_INITIATED);
}

int DDSendMigrationStart()
{
    const int code = Send(kInitiate, QV_DEST_SESSION, nullptr, 4);
    DDFlush(0x7F);
    return code;
}

// Only sets the error state; the leave happens when the next DDMigrationStep runs Fail.
void DDAbortMigration() { DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION); }

bool DDIsMigrationPossible() { return Allowed(CountCandidates(false)); }
bool DDIsMigrationPossibleCountingSelf() { return Allowed(CountCandidates(true)); }

// The error state counts as in progress, so messages are still accepted and the old host stays
// excluded until Fail has run.
bool DDMigrationInProgress()
{
    return s_mig.state != QV_MSTATE_NONE && s_mig.state != QV_MSTATE_MIGRATION_SUCCESSFUL &&
           s_mig.state != QV_MSTATE_MIGRATION_FAILED;
}

const char* DDGetMigrationStateName(int state)
{
    return state >= 0 && state <= QV_MSTATE_COUNT ? kNames[state] : "MSTATE unknown";
}

int DDGetMigrationState() { return s_mig.state; }
uint32_t DDGetMigrationFlags() { return DDLayer().migrationFlags; }
int DDGetOldHostId() { return s_mig.oldHost; }
uint32_t DDGetTriedHosts() { return s_mig.tried; }
void DDSetHostChangedHook(qvDDHostChangedHook hook) { s_mig.hook = hook; }
void DDSetMigrationLeaver(int memberId) { s_mig.leaver = memberId; }
qvMigrationDropCounts DDGetMigrationDropCounts() { return s_mig.drops; }

void DDSetMigrationState(int state)
{
    // Stored first, so the state changes even when nothing can be reported, outside run level 3 or
    // before registration.
    s_mig.state = state;
    if (DDGetRunLevel() != 3 || !s_mig.registered) return;
    qvDDMember* local = DDGetLocalMember();
    // Without a local member the requested state is replaced by the error state, and that is also
    // what gets sent.
    if (!local) s_mig.state = state = QV_MSTATE_ERROR_IN_MIGRATION;
    if (local) local->migrationState = uint16_t(state);
    // Six bytes: the state sits as 16 bits at offset 4, where OnStateChange reads it. A session of
    // one has nobody to tell.
    if (DDGetSessionMemberCount() >= 2) Send(kStateChange, QV_DEST_SESSION, nullptr, 6, [state](uint8_t* m) { qv_PutU16(m + 4, uint16_t(state)); });
}

// Runs one case per call, so a state set here is acted on in the next call. The result is 0 except
// in the error state, where Fail's code is returned.
int DDMigrationStep()
{
    DDFlush(0x7F);
    DDService();
    switch (s_mig.state) {
    case QV_MSTATE_MIGRATION_INITIATED:
    case QV_MSTATE_THROW_HOST: DetectHost(); break;
    case QV_MSTATE_START_MIGRATING: ChooseHost(); break;
    case QV_MSTATE_MIGRATING:
        // Both sides pass through this state: the new host goes on to notify, a client has
        // accepted the notice and waits for the completion.
        if (DDIsHost()) {
            DDSetMigrationState(QV_MSTATE_HOST_NOTIFYING);
            s_mig.markA = Now();
        } else {
            DDSetMigrationState(QV_MSTATE_FINISHED);
            s_mig.markB = Now();
        }
        break;
    case QV_MSTATE_HOST_NOTIFYING: {
        // A client that has not yet chosen this host would drop its notice, so the host waits for
        // their reports, but no longer than the limit.
        if (!EveryOtherReports(QV_MSTATE_WAITING_FOR_HOST) && !Since(s_mig.markA, QV_MIGRATION_CLIENTS_MS)) break;
        qvDDMember* local = DDGetLocalMember();
        bool failed = false;
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            if (Removed(m) || Local(m)) continue;
            // The send is evaluated even after an earlier failure, so each remaining member is
            // tried; one failure still sends the migration to the error state.
            failed |= Send(kNotify, QV_DEST_ADDRESS, m, 40, [local](uint8_t* p) {
                          if (local) std::memcpy(p + 4, local->identity, 36);
                      }) != 0;
        }
        DDFlush(0x08);
        DDSetMigrationState(failed ? QV_MSTATE_ERROR_IN_MIGRATION : QV_MSTATE_WATING_FOR_MIGRANTS);
        s_mig.markA = Now();
        break;
    }
    case QV_MSTATE_WAITING_FOR_HOST: HostWait(); break;
    case QV_MSTATE_WATING_FOR_MIGRANTS: {
        bool marked = false;
        if (DDIsHost()) {
            for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
                // A member already being dropped is not asked again, but EveryOtherReports still
                // waits for it until its record is marked removed.
                if (Removed(m) || Local(m) || m->dropping) continue;
                if (m->silence > QV_MIGRATION_SILENCE_MS || (m->flags & QV_MEMBER_UNREACHABLE)) {
                    m->flags |= QV_MEMBER_MARKED;
                    DDRequestDrop(*m);
                    marked = true;
                }
            }
        }
        // A drop requested in this call puts off the finish to a later one.
        if (!marked && EveryOtherReports(QV_MSTATE_FINISHED)) DDSetMigrationState(QV_MSTATE_FINISHED);
        break;
    }
    case QV_MSTATE_ERROR_IN_MIGRATION: return Fail();
    // The error needs all three: another member in a different state, the time limit passed and no
    // host flag left. Otherwise detection starts over, and the silent host becomes the old host,
    // so ChooseHost passes over it.
    case QV_MSTATE_HOST_UNRESPONSIVE: {
        bool otherNot9 = false, anyHost = false;
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            if (Removed(m)) continue;
            if (m->flags & QV_MEMBER_HOST) anyHost = true;
            if (!Local(m) && m->migrationState != QV_MSTATE_HOST_UNRESPONSIVE && !(m->flags & QV_MEMBER_HOST)) otherNot9 = true;
        }
        if (otherNot9 && Since(s_mig.markA, QV_MIGRATION_ANSWER_MS) && !anyHost) {
            s_mig.markA = Now();
            DDSetMigrationState(QV_MSTATE_ERROR_IN_MIGRATION);
        } else {
            BeginDetection();
            DDSetMigrationState(QV_MSTATE_THROW_HOST);
        }
        break;
    }
    case QV_MSTATE_FINISHED:
        if (DDIsHost()) {
            // The host gets here after the others reported the finished state, which is the state
            // OnCompleted requires when the message below arrives.
            Complete();
            Send(kCompleted, QV_DEST_SESSION, nullptr, 4);
            PostEnded();
        } else {
            HostWait();
        }
        break;
    default: break;
    }
    return 0;
}
