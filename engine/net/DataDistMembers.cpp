// Run levels, the connection and the session, the member and player records, the link timers
// and the layer's own events. Events are posted to this machine's loopback queue and carry the
// record's id and generation; the record is found again when the event is delivered, so an
// event for a record that has gone since is dropped rather than followed.
#include "engine/net/DataDistInternal.h"

#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cstring>

namespace {

// Levels as this code sets them: 1 without a connection, 2 once DDStartConnection has succeeded, 3
// while in a session. The session values are read behind this test, because session_ is empty
// until the first host or join and DDLeaveSession does not clear it afterwards.
bool RunLevel3() { return DDLayer().runLevel == 3; }

// holdBytes is the account of what both lists hold, so it must go to zero together with them.
void FreeHolds(qvDDMember& m)
{
    m.holds[0].clear();
    m.holds[1].clear();
    m.holdBytes = 0;
}

// removedToo is for event delivery, which must still reach a record already flagged as removed.
// The other callers pass false and treat such a record as gone.
qvDDPlayerRecord* FindPlayerRecord(int id, bool removedToo)
{
    for (auto& p : DDLayer().players)
        if (p->id == id && (removedToo || !(p->flags & QV_PLAYER_REMOVED))) return p.get();
    return nullptr;
}

// A session starts (or ends) with no migration and the flags its description names.
void ResetMigrationState()
{
    qvDDLayer& l = DDLayer();
    l.migrationFlags = l.session_ ? l.session_->migrationFlags : 0;
    DDMigrationForget();
}

// The new copy is built before the old one is freed, so the description may be the current session
// itself. Pointers taken earlier from DDGetSession are invalid afterwards.
void CopySession(const qvDDSessionDesc& description)
{
    qvDDLayer& l = DDLayer();
    l.session_ = std::make_unique<qvDDSessionDesc>(description);
    // The counts start at zero because DDAddMember and DDCreatePlayer count up from here as
    // records are made.
    l.session_->memberCount = 0;
    l.session_->playerCount = 0;
    l.session_->name[sizeof l.session_->name - 1] = 0;
    // Keeps limit minus reserved from going negative, which DDSetPlayersInGame uses as its lower
    // bound. With a limit of 8 and 12 reserved, 8 are reserved.
    if (l.session_->reservedPlayers > l.session_->playerLimit) l.session_->reservedPlayers = l.session_->playerLimit;
}

} // namespace

// ---- Run levels ------------------------------------------------------------------------------
int DDEnumerateConnections(qvNALConnection** list, int protocolMask)
{
    if (!list) return qv_Fail(QV_ERR_INVALID_PARAM);
    // The incoming list is freed before it is replaced, so the caller must pass an initialised
    // pointer and not use the old entries again.
    qv_NAL_FreeConnections(*list);
    *list = nullptr;
    // A provider that fails does not stop the ones after it. The last failure is what is returned,
    // so a non-zero result can come with a list that holds other providers' connections.
    int result = 0;
    for (qvNALProvider* p = qv_NAL_FirstProvider(); p; p = p->next) {
        if (p->disabled) continue;
        int code = p->Initialise ? p->Initialise() : 0;
        if (!code && p->EnumConnections) code = p->EnumConnections(list, protocolMask);
        if (code) result = code;
    }
    return result;
}

int DDStartConnection(const qvNALConnection& connection)
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel != 1) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    if (!connection.provider) return qv_Fail(QV_NAL_ERR_INVALID_SERVICE);
    // The layer works on its own copy of the provider, so the connection list may be freed later.
    // The copy stands alone, hence no next.
    l.provider = *connection.provider;
    l.provider.next = nullptr;
    l.haveProvider = true;
    // Provider operations are optional: a missing one counts as success, here and in most calls
    // below.
    int code = l.provider.Initialise ? l.provider.Initialise() : 0;
    if (!code && l.provider.StartConnection) code = l.provider.StartConnection(connection, 0);
    // A failed start leaves the level at 1 with a blank provider, so another connection can be
    // tried at once.
    if (code) {
        l.provider = qvNALProvider{};
        l.haveProvider = false;
        return qv_Fail(code);
    }
    l.receiveLimit = l.maxDatagram;
    l.runLevel = 2;
    return 0;
}

// Takes everything down in order: the session while the provider still runs, then the provider,
// then the bundles, guarantees, blocks and records. A failing step does not stop the rest; only
// the provider's stop code is reported, and the level ends at 1 either way.
int DDStopConnection()
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel < 1) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    int result = 0;
    if (l.runLevel == 3) DDLeaveSession();
    // The level is read again here: a successful leave has just lowered it from 3 to 2, and the
    // provider must still be stopped.
    if (l.runLevel >= 2 && l.haveProvider && l.provider.StopConnection) result = l.provider.StopConnection();
    DDReleaseAllBundles();
    DDClearGuaranteed();
    DDBlocksReset();
    // A session closed under this machine announces its members and players as gone with
    // events of the layer's own; a connection stopped before they are serviced (the game's
    // leave on the host's end) never delivers them. A stopped connection keeps no member or
    // player of any session: the next session's record of this machine would be refused as one
    // already there.
    DDRemoveAllMembersAndPlayers();
    l.provider = qvNALProvider{};
    l.haveProvider = false;
    l.runLevel = 1;
    ++l.connectionSerial;
    return result ? qv_Fail(result) : 0;
}

int DDHostSession(const qvDDSessionDesc& description)
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel != 2) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    // The host flag, the level and the description are in place before the provider is called, so
    // whatever it calls back during creation already sees a hosted session.
    l.sessionFlags = QV_SESSION_HOST;
    l.runLevel = 3;
    CopySession(description);
    // Without a session operation in the provider the session is this machine's alone until
    // the session layer announces members.
    const int code = l.provider.CreateSession ? l.provider.CreateSession(*l.session_) : 0;
    // A pending creation keeps level 3 and the host flag although the return value is not zero:
    // the caller goes on by calling the provider again, as DDHostSessionWait does. Other failures
    // are undone here.
    if (code != 0 && code != QV_NAL_PENDING_CREATE) {
        l.runLevel = 2;
        l.sessionFlags = 0;
    }
    return code ? qv_Fail(code) : 0;
}

int DDHostSessionWait(const qvDDSessionDesc& description)
{
    int code = DDHostSession(description);
    const uint32_t until = DDNow() + QV_DD_WAIT_LIMIT_MS;
    // The signed difference keeps the limit right when the millisecond clock wraps. With until at
    // 0x10 and the clock at 0xFFFFFFF8 the difference is -24, so the wait goes on. If time runs
    // out, the pending code is what the caller gets.
    while (code == QV_NAL_PENDING_CREATE && int32_t(DDNow() - until) < 0) {
        qv_Time_Wait(QV_DD_WAIT_STEP_MS);
        // The provider is called directly because DDHostSession would refuse level 3. The
        // operation must exist, since only it can have returned the pending code.
        code = DDLayer().provider.CreateSession(*DDLayer().session_);
    }
    if (code == 0) {
        ResetMigrationState();
    } else {
        DDLayer().runLevel = 2;
        DDLayer().sessionFlags = 0;
    }
    return code ? qv_Fail(code) : 0;
}

int DDJoinSession(const qvDDSessionDesc& description)
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel != 2) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    DDTakeGuaranteeCounter(description.text.c_str());
    CopySession(description);
    const int code = l.provider.JoinSession ? l.provider.JoinSession(*l.session_) : 0;
    // Unlike hosting, joining raises the level only on success. While the hand-shake is pending
    // the level stays 2 and DDGetSession returns null, but session_ already holds the copy that
    // later attempts use.
    if (code == QV_NAL_PENDING_JOIN) return qv_Fail(code);
    if (code) return qv_Fail(code);
    l.sessionFlags &= ~QV_SESSION_HOST;
    l.runLevel = 3;
    return 0;
}

int DDJoinSessionWait(const qvDDSessionDesc& description)
{
    qvDDLayer& l = DDLayer();
    int code = DDJoinSession(description);
    // The provider's hand-shake steps read the engine clock: each pass pumps the layer so the
    // host's answers arrive, then waits a step, so its limits run out in time, not in passes.
    const uint32_t until = DDNow() + QV_DD_WAIT_LIMIT_MS;
    while (code == QV_NAL_PENDING_JOIN && int32_t(DDNow() - until) < 0) {
        // A flush that fails ends the wait at once with its own code, and the session is not
        // entered.
        if (const int flush = DDFlush(0x7F)) return flush;
        DDService();
        code = l.provider.JoinSession(*l.session_);
        if (code == QV_NAL_PENDING_JOIN) qv_Time_Wait(QV_DD_WAIT_STEP_MS);
    }
    // Later attempts go straight to the provider and bypass the end of DDJoinSession, so its last
    // steps are repeated here. After a join that succeeded at the first call they change nothing.
    if (code == 0) {
        ResetMigrationState();
        l.sessionFlags &= ~QV_SESSION_HOST;
        l.runLevel = 3;
    }
    return code ? qv_Fail(code) : 0;
}

int DDLeaveSession()
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel != 3) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    int code = 0;
    // A provider with a leave operation is relied on to empty the member and player lists itself.
    if (l.provider.LeaveSession) {
        code = l.provider.LeaveSession(0);
    } else {
        // The session layer's leave empties the lists; without one the layer does it itself.
        DDClearGuaranteed();
        // DDRemoveAllMembersAndPlayers frees the records without looking at their bundles, which
        // belong to the layer's pool, so they are handed back first. The guaranteed nodes, which
        // may point at members, are already cleared.
        for (auto& m : l.members) {
            DDReleaseBundle(m->bundle);
            m->bundle = nullptr;
        }
        DDRemoveAllMembersAndPlayers();
    }
    // A leave the provider refuses changes nothing here: the level stays 3 and the host flag is
    // kept. DDStopConnection carries on regardless.
    if (code) return qv_Fail(code);
    l.sessionFlags &= ~QV_SESSION_HOST;
    l.runLevel = 2;
    ResetMigrationState();
    return 0;
}

uint8_t DDGetRunLevel() { return DDLayer().runLevel; }
bool DDIsHost() { return DDLayer().sessionFlags & QV_SESSION_HOST; }
bool DDIsClosed() { return DDLayer().sessionFlags & QV_SESSION_CLOSED; }
void DDSetHostFlag() { DDLayer().sessionFlags |= QV_SESSION_HOST; }
void DDClearHostFlag() { DDLayer().sessionFlags &= ~QV_SESSION_HOST; }
qvDDSessionDesc* DDGetSession() { return RunLevel3() ? DDLayer().session_.get() : nullptr; }
const qvNALProvider* DDGetProvider() { return DDLayer().haveProvider ? &DDLayer().provider : nullptr; }
qvDDDropCounts DDGetDropCounts() { return DDLayer().drops; }

// A snapshot of the counters and flags, except for the session: that is a pointer to the live
// description and is replaced by the next host or join.
void DDGetState(qvDDState& out)
{
    qvDDLayer& l = DDLayer();
    out = l.stats;
    out.runLevel = l.runLevel;
    out.sessionFlags = l.sessionFlags;
    out.session = l.session_.get();
}

// ---- Members ---------------------------------------------------------------------------------
int DDAddMember(qvDDMember** out, const uint8_t identity[36], uint16_t flags, int id)
{
    qvDDLayer& l = DDLayer();
    if (out) *out = nullptr;
    // The identity search also sees records flagged as removed, so a machine that comes back is
    // refused until the event of its departure has freed the old record.
    if (identity && DDFindMemberByIdentity(identity)) return qv_Fail(QV_NAL_ERR_GENERIC);
    if (id >= 0 && (id >= QV_DD_MAX_MEMBERS || DDFindMember(id))) return qv_Fail(QV_DD_ERR_MEMBER);
    // A negative id asks for the lowest free one: with 0, 1 and 3 taken the new member gets 2.
    // Records flagged as removed do not occupy their id, so two records can share one for a while.
    if (id < 0) {
        for (id = 0; id < QV_DD_MAX_MEMBERS && DDFindMember(id); ++id) {
        }
        if (id == QV_DD_MAX_MEMBERS) return qv_Fail(QV_DD_ERR_FULL);
    }
    auto m = std::make_unique<qvDDMember>();
    if (identity) std::memcpy(m->identity, identity, 36);
    m->flags = flags;
    m->id = uint8_t(id);
    // One 16-bit counter serves members and players. It tells a new record from an older one with
    // the same id when an event is delivered.
    m->generation = ++l.generation;
    qvDDMember* record = m.get();
    // Adding at the front leaves list iterators valid, so the remembered place in DDGetNextMember
    // survives and memberSerial need not move.
    l.members.push_front(std::move(m));
    if (l.session_) ++l.session_->memberCount;
    // Only the second 18 bytes of the identity decide. A host identity whose half is all zero
    // matches nobody, so members with blank identities are not taken for the host.
    const bool hostByIdentity = l.session_ && identity && std::memcmp(identity + 18, l.session_->hostIdentity + 18, 18) == 0 &&
                                std::any_of(l.session_->hostIdentity + 18, l.session_->hostIdentity + 36, [](uint8_t b) { return b != 0; });
    // The local member is not made hostMember here, even when it carries the host flag;
    // DDSetHostMember can still do that.
    if (!(flags & QV_MEMBER_LOCAL) && ((flags & QV_MEMBER_HOST) || hostByIdentity)) {
        record->flags |= QV_MEMBER_HOST;
        l.hostMember = record;
    }
    if (out) *out = record;
    return 0;
}

int DDRemoveMember(const qvDDAddress& address, bool free)
{
    qvDDMember* m = DDFindMemberByAddress(address);
    if (!m) return qv_Fail(QV_DD_ERR_GENERIC);
    DDRemoveMemberRecord(*m, free);
    return 0;
}

// Removal has two stages. With free false the record is flagged and hidden from the id and address
// searches but stays in the list, so the queued departure event can find it; that event then calls
// again with free true. The clean-up steps therefore run twice for one member. After free true the
// reference is dead.
void DDRemoveMemberRecord(qvDDMember& record, bool free)
{
    qvDDLayer& l = DDLayer();
    qvDDMember* m = &record;
    // What is already in the member's bundle goes out before its guarantees are forgotten.
    if (m->bundle) DDSendBundle(m->bundle);
    DDForgetMemberGuarantees(*m);
    DDDetachSenderSlots(*m);
    // The mask has a bit for ids 0 to 31 only; a larger id clears nothing, since shifting by 32 or
    // more is undefined. Id 3 clears the bit of value 8.
    for (auto& other : l.members) other->migrationMask &= ~(m->id < 32 ? 1u << m->id : 0u);
    FreeHolds(*m);
    DDBlocksMemberGone(*m);
    if (!free) {
        m->flags |= QV_MEMBER_REMOVED;
        return;
    }
    // The member's players live on without an owner until DDAssignPlayersToHost or an event deals
    // with them.
    for (auto& p : l.players)
        if (p->member == m) p->member = nullptr;
    if (l.hostMember == m) l.hostMember = nullptr;
    l.members.remove_if([m](const std::unique_ptr<qvDDMember>& owned) { return owned.get() == m; });
    // The remembered walk place may be the node just erased; moving the serial keeps
    // DDGetNextMember from touching it.
    ++l.memberSerial;
    // The count falls only when the record is freed, not when it is flagged. The test stops it
    // from wrapping below zero, as CopySession may have reset it while records existed.
    if (l.session_ && l.session_->memberCount) --l.session_->memberCount;
}

// Compares pointers without reading through the argument, so it can be asked about a record that
// may have been freed. A new record at the same address also answers true.
bool DDMemberExists(const qvDDMember* member)
{
    for (auto& owned : DDLayer().members)
        if (owned.get() == member) return true;
    return false;
}

qvDDMember* DDFindMember(int id)
{
    for (auto& m : DDLayer().members)
        if (m->id == id && !(m->flags & QV_MEMBER_REMOVED)) return m.get();
    return nullptr;
}

qvDDMember* DDFindMemberByAddress(const qvDDAddress& address)
{
    const qvDDLayer& l = DDLayer();
    for (auto& m : l.members) {
        if (m->flags & QV_MEMBER_REMOVED) continue;
        const bool same = l.haveProvider && l.provider.CompareAddresses ? l.provider.CompareAddresses(m->address, address) : qv_NAL_SameAddress(m->address, address);
        if (same) return m.get();
    }
    return nullptr;
}

qvDDMember* DDFindMemberByIdentity(const uint8_t identity[36])
{
    for (auto& m : DDLayer().members)
        if (std::memcmp(m->identity, identity, 36) == 0) return m.get();
    return nullptr;
}

qvDDMember* DDGetFirstMember() { return DDGetNextMember(nullptr); }

// Null starts at the front. Flagged records are skipped as answers but may be the point to go on
// from. If the given member has been freed, the search runs to the end and the walk stops with
// null, so fetch the next member before freeing the current one.
qvDDMember* DDGetNextMember(const qvDDMember* member)
{
    qvDDLayer& l = DDLayer();
    auto& list = l.members;
    auto it = list.begin();
    if (member) {
        // No record was freed since the last answer (new ones go to the front): its place holds.
        if (l.walkKnown && l.walkSerial == l.memberSerial && it != list.end() && l.walkAt->get() == member) {
            // The serial is compared before walkAt is read, because an iterator to an erased node
            // must not be dereferenced.
            it = l.walkAt;
        } else {
            while (it != list.end() && it->get() != member) ++it;
        }
        if (it != list.end()) ++it;
    }
    for (; it != list.end(); ++it)
        if (!((*it)->flags & QV_MEMBER_REMOVED)) {
            l.walkAt = it;
            l.walkSerial = l.memberSerial;
            l.walkKnown = true;
            return it->get();
        }
    return nullptr;
}

qvDDMember* DDGetLocalMember()
{
    for (auto& m : DDLayer().members)
        if (m->flags & QV_MEMBER_LOCAL) return m.get();
    return nullptr;
}

qvDDMember* DDGetHostMember() { return DDLayer().hostMember; }

void DDSetHostMember(qvDDMember* member)
{
    qvDDLayer& l = DDLayer();
    if (member) member->flags |= QV_MEMBER_HOST;
    l.hostMember = member;
}

int DDGetSessionMemberCount() { return RunLevel3() && DDLayer().session_ ? DDLayer().session_->memberCount : 0; }

// Only marks the member, so it can be called while the list is being walked or a message of this
// member is handled. The held messages go at once, the rest in DDFinishDrops.
void DDRequestDrop(qvDDMember& member)
{
    member.dropping = true;
    FreeHolds(member);
}

void DDFinishDrops()
{
    qvDDLayer& l = DDLayer();
    // The walk starts again after each drop, because the provider, the event and the removal may
    // change the list under the iterator. It ends because dropping is cleared before the restart.
    for (bool again = true; again;) {
        again = false;
        for (auto& m : l.members) {
            if (!m->dropping) continue;
            // The provider announces the departure where it can; the record goes either way.
            if (l.haveProvider && l.provider.DropMember) l.provider.DropMember(*m);
            // The event takes the id and generation from the record, and the removal below only
            // flags it, so the record is still there when the event is delivered and frees it.
            DDPostMemberEvent(QV_EVT_MEMBER_LEFT, *m);
            m->dropping = false;
            DDRemoveMemberRecord(*m, false);
            again = true;
            break;
        }
    }
}

void DDUpdateLinkTimers()
{
    qvDDLayer& l = DDLayer();
    const uint32_t now = DDNow();
    // The first service has nothing to measure from and counts no time. A clock that steps back
    // gives a negative step, which adds nothing below.
    const int32_t step = l.serviced ? int32_t(now - l.lastService) : 0;
    l.lastService = now;
    l.serviced = true;
    for (auto& m : l.members) {
        if (m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED)) continue;
        // Silence grows by the time between services: after services at 1000 and 1250 it is 250 ms
        // larger. The flags below are set here but not cleared here.
        m->silence += std::max(step, 0);
        // Zero means nothing has been received from this member yet, so it is not judged silent or
        // stalled.
        if (!m->lastReceive) continue;
        if (int32_t(now - (m->lastReceive + QV_DD_SILENT_MS)) > 0) m->flags |= QV_MEMBER_SILENT;
        if ((m->flags & QV_MEMBER_MONITORED) && m->silence > QV_DD_STALL_MS) m->flags |= QV_MEMBER_STALLED;
    }
}

// ---- Players ---------------------------------------------------------------------------------
void DDSetPlayerFactory(qvDDPlayerFactory factory) { DDLayer().factory = factory; }

int DDCreatePlayer(qvDDPlayerRecord** out, int id)
{
    qvDDLayer& l = DDLayer();
    if (out) *out = nullptr;
    // The upper bound is tested before the shift, which must stay within the 32 bits of
    // playerMask; QV_DD_MAX_PLAYERS can therefore not exceed 32.
    if (id >= QV_DD_MAX_PLAYERS || (id >= 0 && (l.playerMask >> id) & 1)) return qv_Fail(QV_DD_ERR_GENERIC);
    if (id < 0) {
        // Takes the lowest clear bit: a mask of binary 1011 gives id 2.
        for (id = 0; id < QV_DD_MAX_PLAYERS && ((l.playerMask >> id) & 1); ++id) {
        }
        if (id == QV_DD_MAX_PLAYERS) return qv_Fail(QV_DD_ERR_GENERIC);
    }
    auto p = std::make_unique<qvDDPlayerRecord>();
    // The factory may be unset or return null. The plain object then stands in, so the event code
    // can call p->object without a test.
    p->object = l.factory ? l.factory() : nullptr;
    if (!p->object) p->object = std::make_unique<QV::NetworkPlayer>();
    p->id = uint8_t(id);
    p->object->handle = uint8_t(id);
    p->generation = ++l.generation;
    l.playerMask |= 1u << id;
    qvDDPlayerRecord* record = p.get();
    l.players.push_front(std::move(p));
    if (l.session_) ++l.session_->playerCount;
    // The provider is told last, when the record is already listed and counted and can be found by
    // its id.
    if (l.haveProvider && l.provider.OnPlayerAdded) l.provider.OnPlayerAdded(*record);
    if (out) *out = record;
    return 0;
}

// Frees the record at once and posts no event; pointers to it are dead on return. A record flagged
// as removed is not found, which is why the destroyed event clears that flag first.
int DDDestroyPlayer(int id)
{
    qvDDLayer& l = DDLayer();
    qvDDPlayerRecord* p = FindPlayerRecord(id, false);
    if (!p) return qv_Fail(QV_ERR_INVALID_HANDLE);
    p->flags |= QV_PLAYER_REMOVED;
    l.playerMask &= ~(1u << p->id);
    l.players.remove_if([p](const std::unique_ptr<qvDDPlayerRecord>& owned) { return owned.get() == p; });
    if (l.session_ && l.session_->playerCount) --l.session_->playerCount;
    return 0;
}

int DDFindPlayer(qvDDPlayerRecord** out, int id)
{
    qvDDPlayerRecord* p = FindPlayerRecord(id, false);
    if (out) *out = p;
    return p ? 0 : qv_Fail(QV_ERR_INVALID_HANDLE);
}

int DDGetFirstPlayer(qvDDPlayerRecord** out)
{
    if (!out) return qv_Fail(QV_ERR_INVALID_PARAM);
    *out = nullptr;
    if (!RunLevel3()) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    // No player is not an error: the result is 0 and the pointer stays null.
    for (auto& p : DDLayer().players)
        if (!(p->flags & QV_PLAYER_REMOVED)) {
            *out = p.get();
            break;
        }
    return 0;
}

// Goes on from the record passed in. Null or a record no longer listed matches nothing and gives
// the end of the walk, so unlike DDGetNextMember null does not start one.
int DDGetNextPlayer(qvDDPlayerRecord** inOut)
{
    if (!inOut) return qv_Fail(QV_ERR_INVALID_PARAM);
    const qvDDPlayerRecord* current = *inOut;
    *inOut = nullptr;
    if (!RunLevel3()) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    auto& list = DDLayer().players;
    auto it = list.begin();
    while (it != list.end() && it->get() != current) ++it;
    if (it != list.end()) ++it;
    for (; it != list.end(); ++it)
        if (!((*it)->flags & QV_PLAYER_REMOVED)) {
            *inOut = it->get();
            break;
        }
    return 0;
}

std::wstring DDGetPlayerName(const qvDDMember* member)
{
    // The newest player of the member decides. A null member matches a player without an owner.
    for (auto& p : DDLayer().players)
        if (p->member == member && !(p->flags & QV_PLAYER_REMOVED)) return p->name;
    return L"Unknown";
}

void DDAssignPlayersToHost()
{
    qvDDLayer& l = DDLayer();
    for (auto& p : l.players) {
        if (!p->member) p->member = l.hostMember;
        // The first test matters when there is no host: an ownerless player would otherwise equal
        // the null host and be flagged.
        if (p->member && p->member == l.hostMember) p->flags |= QV_PLAYER_HOST_OWNED;
    }
}

int DDTransferPlayer(int id)
{
    qvDDLayer& l = DDLayer();
    qvDDPlayerRecord* p = FindPlayerRecord(id, false);
    if (!p) return qv_Fail(QV_ERR_INVALID_HANDLE);
    // A toggle: a player of the host loses its owner, and any other goes to the host, or to nobody
    // when there is no host.
    p->member = p->member && p->member == l.hostMember ? nullptr : l.hostMember;
    return 0;
}

// ---- Session values --------------------------------------------------------------------------
int DDGetMemberLimit() { return RunLevel3() ? DDLayer().session_->memberLimit : 0; }
void DDSetMemberLimit(int n)
{
    // Clamped before the cast, as 70000 would otherwise become 4464. Zero and negative limits are
    // ignored.
    if (RunLevel3() && n > 0) DDLayer().session_->memberLimit = uint16_t(std::min(n, 0xFFFF));
}
int DDGetPlayerLimit() { return RunLevel3() ? DDLayer().session_->playerLimit : 0; }
int DDGetReservedPlayers() { return RunLevel3() ? DDLayer().session_->reservedPlayers : 0; }
void DDSetReservedPlayers(int n)
{
    if (RunLevel3() && n > 0 && n <= DDLayer().session_->playerLimit) DDLayer().session_->reservedPlayers = uint16_t(n);
}
int DDGetPlayersInGame() { return RunLevel3() ? DDLayer().session_->playersInGame : 0; }
void DDSetPlayersInGame(int n)
{
    qvDDLayer& l = DDLayer();
    if (!RunLevel3()) return;
    const int limit = l.session_->playerLimit, reserved = l.session_->reservedPlayers;
    // Only the reserved places may be left out: with a limit of 16 and 4 reserved, 12 to 16 are
    // accepted and other values are ignored.
    if (n < limit - reserved || n > limit) return;
    l.session_->playersInGame = uint16_t(n);
    if (l.provider.SetOption) l.provider.SetOption(qvNALOption{23, n});
}
void DDSetJoinable(bool yes) { DDSetOption(yes ? 1 : 0, 20, 21); }
void DDSetHostAddress(const qvDDAddress& address)
{
    if (RunLevel3()) DDLayer().session_->hostAddress = address;
}

// ---- Events ----------------------------------------------------------------------------------
namespace {

// Sends first and returns the room for the body, which the callers fill in afterwards. They must
// do so before the loopback queue is serviced.
uint8_t* PostRecordEvent(uint16_t symbolicId)
{
    qvDDSendRequest r;
    r.classId = symbolicId;
    r.destination = QV_DEST_LOOPBACK;
    return DDSend(r) == 0 ? r.message : nullptr;
}

} // namespace

int DDPostPlayerEvent(uint16_t symbolicId, const qvDDPlayerRecord& player, uint8_t byte3)
{
    uint8_t* m = PostRecordEvent(symbolicId);
    // The fallback makes sure a failed post does not return 0 when no error was recorded.
    if (!m) return qv_GetLastError() ? qv_GetLastError() : QV_DD_ERR_CLASS;
    const uint32_t length = uint32_t(DDGetClass(DDResolveEventClass(symbolicId))->length);
    // The class's length decides which fields fit: byte 3 from a length of 4, then the id in byte
    // 4 and the generation in bytes 6 and 7 from a length of 8. DDHandleLayerEvent reads the same
    // places.
    if (length > 3) m[3] = byte3;
    if (length >= 8) {
        m[4] = player.id;
        qv_PutU16(m + 6, player.generation);
    }
    return 0;
}

int DDPostMemberEvent(uint16_t symbolicId, const qvDDMember& member)
{
    uint8_t* m = PostRecordEvent(symbolicId);
    if (!m) return qv_GetLastError() ? qv_GetLastError() : QV_DD_ERR_CLASS;
    const uint32_t length = uint32_t(DDGetClass(DDResolveEventClass(symbolicId))->length);
    if (length >= 8) {
        m[4] = member.id;
        qv_PutU16(m + 6, member.generation);
    }
    return 0;
}

int DDPostEvent(uint16_t symbolicId) { return PostRecordEvent(symbolicId) ? 0 : qv_Fail(QV_DD_ERR_CLASS); }

// Stops at the first failure, and events already posted stay posted. Records flagged as removed
// get an event too; if one is already queued, the second finds the record gone and counts as
// stale.
int DDPostMembersLeft()
{
    for (auto& m : DDLayer().members)
        if (const int code = DDPostMemberEvent(QV_EVT_MEMBER_LEFT, *m)) return code;
    return 0;
}

int DDPostPlayersDestroyed()
{
    for (auto& p : DDLayer().players)
        if (const int code = DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *p)) return code;
    return 0;
}

// The layer's own part of an event, after the game's handler saw it.
int DDHandleLayerEvent(const qvDDClassDesc& desc, const qvDDMessageInfo& info)
{
    qvDDLayer& l = DDLayer();
    // Finds flagged records as well. An event too short to carry an id gives null without counting
    // as stale.
    auto player = [&]() -> qvDDPlayerRecord* {
        if (info.length < 8) return nullptr;
        qvDDPlayerRecord* p = FindPlayerRecord(info.message[4], true);
        if (!p || p->generation != qv_GetU16(info.message + 6)) {
            ++l.drops.staleEvents;
            return nullptr;
        }
        return p;
    };
    // Id and generation are tested together because a flagged record and its successor can share
    // an id: with generations 7 and 9 under id 2, an event carrying 7 reaches the older record.
    auto member = [&]() -> qvDDMember* {
        if (info.length < 8) return nullptr;
        for (auto& m : l.members)
            if (m->id == info.message[4] && m->generation == qv_GetU16(info.message + 6)) return m.get();
        ++l.drops.staleEvents;
        return nullptr;
    };
    switch (desc.id) {
    case QV_CLASS_PLAYER_CREATED:
        if (qvDDPlayerRecord* p = player()) p->object->OnCreated();
        break;
    case QV_CLASS_PLAYER_DESTROYED:
        if (qvDDPlayerRecord* p = player()) {
            // The id is kept because DDDestroyPlayer frees the record. OnDestroyed runs while it
            // still exists, and the flag is cleared so that the search by id finds it.
            const int id = p->id;
            p->object->OnDestroyed();
            p->flags &= ~QV_PLAYER_REMOVED;
            DDDestroyPlayer(id);
        }
        break;
    case QV_CLASS_PLAYER_TRANSFERRED:
        if (qvDDPlayerRecord* p = player()) DDTransferPlayer(p->id);
        break;
    case QV_CLASS_SESSION_CLOSED:
        // The records are only announced as gone here; they are freed when these events are
        // delivered, by which time the level is already 2.
        DDPostPlayersDestroyed();
        DDPostMembersLeft();
        if (l.session_) {
            l.session_->memberLimit = 0;
            l.session_->hostAddress.kind = 0;
        }
        // Lowers the level only from 3, so an event delivered after the connection stopped cannot
        // raise it from 1.
        if (l.runLevel == 3) l.runLevel = 2;
        l.sessionFlags = 0;
        break;
    case QV_CLASS_MEMBER_LEFT:
        if (qvDDMember* m = member()) DDRemoveMemberRecord(*m, true);
        break;
    case QV_CLASS_PLAYER_LEAVING:
        if (qvDDPlayerRecord* p = player()) {
            // Byte 3 can be read because player() has already required a length of at least 8.
            const bool transfer = info.message[3] != 0;
            p->flags |= QV_PLAYER_LEAVING;
            p->object->OnLeaving(transfer);
            if (l.haveProvider && l.provider.DropMember && l.provider.PostPlayerRemoved) l.provider.PostPlayerRemoved(*p, transfer);
        }
        break;
    default: break;
    }
    return 0;
}

// Empties both lists without the per-member steps of DDRemoveMemberRecord. Callers must first deal
// with the bundles and the guaranteed nodes that refer to members. The session's counts are left
// as they are.
void DDRemoveAllMembersAndPlayers()
{
    qvDDLayer& l = DDLayer();
    l.players.clear();
    l.playerMask = 0;
    l.members.clear();
    l.hostMember = nullptr;
    ++l.memberSerial;
}
