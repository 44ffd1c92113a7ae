// The resynchronisation search, the undo block and the drift clocks.
#include "game/network/NetResync.h"

#include "engine/net/DataDist.h"
#include "engine/net/NAL.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetTimers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace NET {

// ---- the view --------------------------------------------------------------------------------------

int32_t CNetUndoView::Count() const { return m_undo.GetRecordCount(); }

// Two machines both give 0xFFFFFFFF at position 0, so they agree there whatever their histories
// hold. That gives the search a floor it can fall back to.
uint32_t CNetUndoView::HashAt(int32_t position) const
{
    // The history's hash reads 0 and "more than there are" as everything: here neither is.
    if (position <= 0) return 0xFFFFFFFFu;
    if (position > m_undo.GetRecordCount()) return 0;
    return m_undo.ComputeHash(position);
}

int32_t CNetUndoView::LastStepChange(int32_t position) const
{
    // A position counts records while RecordAt takes an index from 0, so the scan starts no later
    // than the last record. With 10 records and position 10 it starts at index 9, and a step
    // change at 7 gives 7. Finding none gives 0, the start of the history.
    for (int32_t i = std::min(position, m_undo.GetRecordCount() - 1); i >= 0; --i) {
        const VOR::CUndoRecord* r = m_undo.RecordAt(i);
        if (r && r->kind == VOR::UNDO_STEP_CHANGE) return i;
    }
    return 0;
}

// ---- the host's search -------------------------------------------------------------------------

NetHostStep CNetHostSearch::Ask(const INetUndoView& host, int32_t position)
{
    NetHostStep s;
    // The count goes up before the test, so NET_SEARCH_MAX_STEPS questions may be asked and the
    // next one gives up. It runs across calls, and the handlers that start or finish a search set
    // it back to 0.
    if (++m_steps > NET_SEARCH_MAX_STEPS) {
        // The search found nothing in its bound: the whole history goes.
        s.kind = NetHostStep::SEND_TAIL;
        s.at = {0, host.HashAt(0)};
        m_steps = 0;
        return s;
    }
    // The callers add and subtract freely, so the position may be below 0 in a short history or
    // one past the end. It is brought into range before its hash is taken, so the position and the
    // hash sent belong together.
    position = std::clamp(position, 0, host.Count());
    s.kind = NetHostStep::ASK;
    s.at = {position, host.HashAt(position)};
    return s;
}

NetHostStep CNetHostSearch::OnDetails(const INetUndoView& host, NetSyncReport client)
{
    const int32_t n = host.Count();
    if (client.position > n) return {}; // still ahead of the host: left alone
    if (client.position < n && host.HashAt(client.position) == client.hash) {
        // Behind, and where it stands it agrees: the records since that step change go.
        m_steps = 0;
        // Going back to a step change resends some records the client already has, so that its
        // history resumes at the start of a step. With 50 records here, a client agreeing at 40
        // and the last step change at 36, the tail starts at 36.
        const int32_t from = host.LastStepChange(client.position);
        return {NetHostStep::SEND_TAIL, {from, host.HashAt(from)}};
    }
    // The same position with another hash, or behind with another: the search starts ten back.
    m_steps = 0;
    return Ask(host, n - NET_SEARCH_FIRST_BACK);
}

NetHostStep CNetHostSearch::OnMoreInfo(const INetUndoView& host, NetSyncReport client, bool matched)
{
    // The client's report names a position and its own hash there, which is compared with this
    // history. Agreement moves the next question one forward. Disagreement moves it one back if
    // the client had matched the previous question, otherwise by the larger first stride. The
    // client adds its own moves in OnHostRequest, so the two sides close in on the split together.
    const bool agrees = host.HashAt(client.position) == client.hash;
    int32_t next = client.position;
    if (agrees) next += 1;
    else next -= matched ? 1 : NET_SEARCH_FIRST_BACK;
    return Ask(host, next);
}

NetHostStep CNetHostSearch::OnProperInfo(const INetUndoView& host, NetSyncReport client)
{
    m_steps = 0;
    // The client has settled by now, so its hash is not compared again. The position still comes
    // from a message and is clamped to this history before the tail is cut.
    const int32_t from = std::clamp(client.position, 0, host.Count());
    return {NetHostStep::SEND_TAIL, {from, host.HashAt(from)}};
}

// ---- the client's search -----------------------------------------------------------------------

NetClientAnswer CNetClientSearch::OnHostRequest(const INetUndoView& mine, NetSyncReport host)
{
    NetClientAnswer a;
    // Say both sides agree up to 37, nothing has matched yet and the host asks at 40. The client
    // answers 35, the host agrees and asks 36, the client matches and answers 37, and the host
    // asks 38. That fails, so the client answers 35, the host asks 36 again, and this test ends
    // the search there.
    if (host.position == m_lastMatched) {
        // The host asks again where this history last agreed: it settles on the step change there.
        const int32_t at = mine.LastStepChange(host.position);
        a.settled = true;
        a.at = {at, mine.HashAt(at)};
        Reset();
        return a;
    }
    int32_t next;
    if (mine.HashAt(host.position) == host.hash) {
        m_lastMatched = host.position;
        m_matchedBefore = true;
        // The next position is held to this history's own length, since HashAt gives 0 past the
        // end and that would not describe a real position.
        next = std::min(host.position + 1, mine.Count());
        a.matched = true;
    } else {
        // After an earlier match the answer drops just below it, which leads the host to ask at
        // that match again and so ends the search. Before a first match it drops five, to get
        // behind the split quickly.
        next = m_matchedBefore ? m_lastMatched - 1 : host.position - 5;
    }
    next = std::max(next, 0);
    a.at = {next, mine.HashAt(next)};
    return a;
}

// ---- the undo block ----------------------------------------------------------------------------

std::vector<uint8_t> NetBuildUndoBlock(const VOR::CUndoBuffer& undo, int32_t position)
{
    // The history's first record (the duel's start) never travels: a tail begins at 1 at the
    // earliest.
    if (position < 0) return {};
    // A host with 12 records asked for a tail from 0 therefore sends 11, and the trailer says
    // count 11, position 1.
    position = std::max(position, 1);
    const int32_t count = undo.GetRecordCount() - position;
    // With no records past the position there is nothing to send. Carry takes the empty block as a
    // reason to stop.
    if (count < 1) return {};
    int32_t last = 0;
    const int32_t size = undo.GetSerialisedSizeAfter(position, last);
    if (size <= 0) return {};
    std::vector<uint8_t> block(size_t(size) + NET_UNDO_TRAILER, 0);
    if (!undo.SerialiseTail(block.data(), size_t(size), position)) return {};
    uint8_t* t = block.data() + size;
    // The trailer follows the records: a zero byte, the record count at offset 1 and the starting
    // position at offset 5. NetReadUndoBlock reads the same offsets, so the two must change
    // together.
    t[0] = 0;
    qv_PutU32(t + 1, uint32_t(count));
    qv_PutU32(t + 5, uint32_t(position));
    return block;
}

// This checks the whole block without touching a history. The trailer argument is written at the
// very end, so after a failure the caller's value is unchanged and why holds the reason.
bool NetReadUndoBlock(const uint8_t* block, size_t length, NetUndoTrailer& trailer, std::string& why)
{
    if (!block || length <= NET_UNDO_TRAILER) {
        why = "the block is shorter than its trailer";
        return false;
    }
    // The records vary in length, so the trailer is found from the end of the block. Extra bytes
    // after it would make this read the wrong fields.
    const uint8_t* t = block + length - NET_UNDO_TRAILER;
    NetUndoTrailer r;
    r.reserved = t[0];
    r.count = int32_t(qv_GetU32(t + 1));
    r.position = int32_t(qv_GetU32(t + 5));
    // Both fields travel unsigned and are read as signed, so a value above 0x7FFFFFFF turns
    // negative and is refused here along with a count of 0.
    if (r.count < 1 || r.position < 0) {
        why = "the trailer's count or position is out of range";
        return false;
    }
    // The records as a stream of their own, for the history's check: its header names the
    // trailer's count, so a count the records do not fill (or overfill) is refused.
    const size_t records = length - NET_UNDO_TRAILER;
    std::vector<uint8_t> stream(VOR::CUndoBuffer::STREAM_HEADER_SIZE + records, 0);
    // The header is rebuilt as five 32-bit fields: signature, version, the size of the whole
    // stream with its header, and the count twice. CheckStream can then judge the records as it
    // would a complete stream.
    qv_PutU32(stream.data(), VOR::CUndoBuffer::STREAM_SIGNATURE);
    qv_PutU32(stream.data() + 4, VOR::CUndoBuffer::STREAM_VERSION);
    qv_PutU32(stream.data() + 8, uint32_t(stream.size()));
    qv_PutU32(stream.data() + 12, uint32_t(r.count));
    qv_PutU32(stream.data() + 16, uint32_t(r.count));
    std::memcpy(stream.data() + VOR::CUndoBuffer::STREAM_HEADER_SIZE, block, records);
    if (!VOR::CUndoBuffer::CheckStream(stream.data(), stream.size(), why)) return false;
    uint32_t end = 0;
    // The end of the last counted record must fall exactly on the end of the stream, which is what
    // exposes bytes left over after it.
    if (!VOR::CUndoBuffer::FindStreamOffset(stream.data(), stream.size(), r.count, end) || end != stream.size()) {
        why = "the block holds more than the trailer's count of records";
        return false;
    }
    trailer = r;
    return true;
}

bool NetApplyUndoBlock(VOR::CUndoBuffer& undo, const uint8_t* block, size_t length, std::string& why)
{
    NetUndoTrailer t;
    if (!NetReadUndoBlock(block, length, t, why)) return false;
    // A start equal to the record count is accepted and simply appends. With 36 records a block
    // from 36 fits, while one from 40 would leave a gap and is refused.
    if (t.position > undo.GetRecordCount()) {
        why = "the block starts past this history";
        return false;
    }
    // The length passed leaves out the trailer, since the count and position already travel as
    // arguments.
    if (!undo.ReceiveRecords(block, length - NET_UNDO_TRAILER, t.count, t.position)) {
        why = undo.GetStreamError().empty() ? "the history could not go back to the block's position" : undo.GetStreamError();
        return false;
    }
    return true;
}

// ---- drift ---------------------------------------------------------------------------------------

bool CNetDrift::Check(int slot, bool agrees, float now)
{
    if (slot < 0 || slot >= 4) return false;
    const size_t s = size_t(slot);
    m_last[s] = now;
    if (agrees) {
        m_agreed[s] = true;
        return false;
    }
    // The clock starts at the first disagreement after an agreement and keeps that start while the
    // disagreement lasts. One begun at 10.0 has run 3.0 by 13.0 and reports true once the time
    // exceeds m_seconds. A single agreement in between makes the next disagreement start again
    // from zero.
    if (m_agreed[s]) {
        m_since[s] = now;
        m_agreed[s] = false;
    }
    return now - m_since[s] > m_seconds;
}

void CNetDrift::Wait(int slot, float now)
{
    if (slot < 0 || slot >= 4) return;
    const size_t s = size_t(slot);
    // Moving the start forward by the time since the last call freezes the elapsed time. With a
    // start of 10 and a last call at 12, a wait at 15 moves the start to 13, so a check at 16
    // counts 3 and not 6.
    if (!m_agreed[s] && now > m_last[s]) m_since[s] += now - m_last[s];
    m_last[s] = now;
}

void CNetDrift::Reset()
{
    m_since = {};
    m_last = {};
    // Marking the slots as agreed makes the next disagreement set its own start, so the zeroed
    // times are not measured against.
    m_agreed = {true, true, true, true};
}

void CNetStates::ClearSyncInstructions()
{
    // NetResetResync calls this while it already holds the same lock, so the mutex has to stay
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(lock);
    pendingBlocks.clear();
    blockSent.clear();
}

CNetStates& NetStates()
{
    static CNetStates states;
    return states;
}

// ---- the exchange ------------------------------------------------------------------------------

namespace {

struct Inbound {
    int classIndex = -1; // -1: an undo block
    int sender = -1;
    std::vector<uint8_t> data;
};
// Incoming messages and blocks wait here until NetServiceResync takes them, so receiving one does
// not change the duel in the middle of other work. At NET_INBOX_MAX entries new arrivals are
// refused and counted.
std::vector<Inbound> g_inbox;
NetResyncCounts g_counts;
constexpr size_t NET_INBOX_MAX = 64;

void SendTo(int classIndex, int toMember, const uint8_t* payload, size_t length)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.send) return;
    // Four zero bytes are left in front for the message header. Payload offsets here are therefore
    // 4 lower than the offsets used on the receiving side.
    std::vector<uint8_t> m(4 + length, 0);
    std::memcpy(m.data() + 4, payload, length);
    link.send(classIndex, toMember, m);
}

// A flag below 0 selects the short form with position and hash alone. Zero or more adds one byte
// for it and uses the longer MORE_INFO length.
void SendReport(int classIndex, int toMember, NetSyncReport r, int flag = -1)
{
    uint8_t p[NET_LEN_MORE_INFO - 4 + 4] = {};
    qv_PutU32(p, uint32_t(r.position));
    qv_PutU32(p + 4, r.hash);
    if (flag >= 0) p[8] = uint8_t(flag);
    SendTo(classIndex, toMember, p, flag >= 0 ? NET_LEN_MORE_INFO - 4 : NET_LEN_SYNC_REPORT - 4);
}

bool ReadReport(const std::vector<uint8_t>& m, NetSyncReport& r, bool& flag)
{
    // The length alone tells the layouts apart. Byte 12 counts as the matched flag in a MORE_INFO
    // message alone, where anything above 1 is refused. A Synch has another field at that offset,
    // which is why its flag stays false.
    if (m.size() != NET_LEN_SYNC_REPORT && m.size() != NET_LEN_MORE_INFO && m.size() != NET_LEN_SYNCH) return false;
    r.position = int32_t(qv_GetU32(m.data() + 4));
    r.hash = qv_GetU32(m.data() + 8);
    flag = m.size() == NET_LEN_MORE_INFO && m[12] != 0;
    return r.position >= 0 && (m.size() != NET_LEN_MORE_INFO || m[12] <= 1);
}

// The host's step for a client, carried out.
void Carry(const NetHostStep& step, int client, const VOR::CUndoBuffer& undo)
{
    switch (step.kind) {
    case NetHostStep::ASK:
        SendReport(NET_MSG_MORE_INFO_REQUEST, client, step.at);
        ++g_counts.asked;
        break;
    case NetHostStep::SEND_TAIL: {
        const std::vector<uint8_t> block = NetBuildUndoBlock(undo, step.at.position);
        const NetRequestLink& link = NetRequestLinkTable();
        // Nothing is queued when there is no block or no way to send one, and the client then
        // hears nothing for this step.
        if (block.empty() || !link.sendBlock) break;
        CNetStates& states = NetStates();
        std::lock_guard<std::recursive_mutex> guard(states.lock);
        if (link.sendBlock(client, block)) {
            ++g_counts.blocksSent;
            states.blockSent[client] = true;
        } else {
            states.pendingBlocks[client] = block; // a newer block replaces one still waiting
        }
        break;
    }
    case NetHostStep::NOTHING: break;
    }
}

// A block the layer could not take goes again once it is free.
void RetryPendingBlocks()
{
    const NetRequestLink& link = NetRequestLinkTable();
    // While the layer still has a block in flight the waiting ones stay where they are, and the
    // next service call on the host tries again.
    if (DDDataBlockInFlight() || !link.sendBlock) return;
    CNetStates& states = NetStates();
    std::lock_guard<std::recursive_mutex> guard(states.lock);
    for (auto it = states.pendingBlocks.begin(); it != states.pendingBlocks.end();) {
        if (!link.sendBlock(it->first, it->second)) {
            ++it;
            continue;
        }
        ++g_counts.blocksSent;
        states.blockSent[it->first] = true;
        // Erasing hands back the next entry, so the loop moves on by itself here. A block that
        // fails again keeps its place and does not hold up the other clients.
        it = states.pendingBlocks.erase(it);
    }
}

// The duel has the host's records: what waited for the old history goes, and this machine's
// participants may act again.
bool g_clientSyncing = false;

void SetMode(int32_t mode)
{
    if (NetResyncLinkTable().setMode) NetResyncLinkTable().setMode(mode);
}

// This machine's participants are in step with the host again.
void InStep()
{
    // Queued actions were meant for the old history, so they go before the participants get their
    // permissions back. Net state 9 is what the host waits for in NetResyncStep.
    NetActionList().Clear();
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if (p->state) p->state->ResetPermissions();
    NetStates().clientSearch.Reset();
    if (NetResyncLinkTable().setLocalNetState) NetResyncLinkTable().setLocalNetState(9);
    // The mode goes back to playing when a Synch had changed it. A block applied outside such a
    // run leaves the mode alone, so the flag must be tested before it is cleared.
    if (g_clientSyncing) SetMode(NET_MODE_PLAYING);
    g_clientSyncing = false;
}

void Resynchronised()
{
    InStep();
    ++g_counts.blocksApplied;
}

// A Synch that waits while this client runs the host's actions it has already received (its
// history behind the host's, the list not empty), for at most NET_SYNCH_CATCH_UP_MS from its
// arrival.
uint32_t g_synchHeldSince = 0; // DDNow() of the first wait (0: none)

bool CatchingUp(const INetUndoView& mine, NetSyncReport host)
{
    if (g_clientSyncing || mine.Count() >= host.position || NetActionList().Size() == 0) return false;
    // Setting the lowest bit keeps the time from being 0, which stands for no wait, and shifts it
    // by at most 1 ms. The unsigned difference below stays right when the clock wraps.
    const uint32_t now = DDNow() | 1u;
    if (g_synchHeldSince == 0) g_synchHeldSince = now;
    return now - g_synchHeldSince < NET_SYNCH_CATCH_UP_MS;
}

// The client's answer to Synch: mode 9 with the host's random state, then its history against
// the host's position.
void TakeSynch(VOR::CDuel& duel, const std::vector<uint8_t>& m, NetSyncReport host)
{
    if (!g_clientSyncing) {
        g_clientSyncing = true;
        SetMode(NET_MODE_RESYNCHRONISING);
        // Offset 13 is payload offset 9 plus the 4 header bytes, where NetResyncStep writes the
        // random state.
        duel.SetRandomState(qv_GetU32(m.data() + 13));
        NetActionList().Clear();
        if (NetResyncLinkTable().setLocalNetState) NetResyncLinkTable().setLocalNetState(8);
    }
    VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    // A client that ran ahead first goes back to the host's position, which may be enough to bring
    // the two together without a block. A host position of 0 is left out, so the duel's start is
    // not undone.
    if (undo.GetRecordCount() > host.position && host.position > 0) duel.UndoToPosition(host.position, true);
    const CNetUndoView view(undo);
    if (view.Count() == host.position && view.HashAt(view.Count()) == host.hash) {
        InStep();
        return;
    }
    // The details start the search on the host: OnDetails answers with a tail or with its first
    // question.
    SendReport(NET_MSG_SYNC_DETAILS, NET_TO_HOST, {view.Count(), view.HashAt(view.Count())});
    ++g_counts.requested;
}

} // namespace

bool NetTakeResyncMessage(int classIndex, const uint8_t* message, size_t length, int senderMember)
{
    // The last branch also covers class indexes that do not belong here, but the test of known
    // classes below refuses those whatever their length.
    const size_t want = classIndex == NET_MSG_MORE_INFO ? NET_LEN_MORE_INFO
                        : classIndex == NET_MSG_SYNCH   ? NET_LEN_SYNCH
                                                        : NET_LEN_SYNC_REPORT;
    const bool known = classIndex == NET_MSG_SYNC_DETAILS || classIndex == NET_MSG_MORE_INFO_REQUEST ||
                       classIndex == NET_MSG_PROPER_INFO || classIndex == NET_MSG_MORE_INFO ||
                       classIndex == NET_MSG_SYNCH;
    if (!known || !message || length != want || g_inbox.size() >= NET_INBOX_MAX) {
        ++g_counts.refused;
        return false;
    }
    g_inbox.push_back({classIndex, senderMember, std::vector<uint8_t>(message, message + length)});
    return true;
}

bool NetTakeUndoBlock(std::vector<uint8_t> block, int senderMember, bool fromHost)
{
    // Only the host rewrites a history.
    if (!fromHost || block.size() <= NET_UNDO_TRAILER || g_inbox.size() >= NET_INBOX_MAX) {
        ++g_counts.refused;
        return false;
    }
    g_inbox.push_back({-1, senderMember, std::move(block)});
    return true;
}

const NetResyncCounts& NetGetResyncCounts() { return g_counts; }

void NetResetResync()
{
    // This clears the progress of a run and its counts, but leaves the link tables and handlers in
    // place, so a new session can start on the same wiring.
    g_clientSyncing = false;
    g_synchHeldSince = 0;
    g_inbox.clear();
    g_counts = NetResyncCounts{};
    CNetStates& states = NetStates();
    std::lock_guard<std::recursive_mutex> guard(states.lock);
    states.hostSearch.clear();
    states.clientSearch.Reset();
    states.drift.Reset();
    states.stuck.Reset();
    states.ClearSyncInstructions();
    states.syncStarted = false;
    states.seenSyncing.clear();
}

int NetServiceResync(VOR::CDuel& duel, bool host)
{
    VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    const CNetUndoView view(undo);
    if (!host) {
        // Something here could not follow the host: its details go, once per loss of step.
        const bool fromList = NetActionList().Counts().resyncWanted;
        NetActionList().TakeResyncWanted();
        if (NetTakeRequestResyncWanted() || fromList) {
            SendReport(NET_MSG_SYNC_DETAILS, NET_TO_HOST, {view.Count(), view.HashAt(view.Count())});
            ++g_counts.requested;
        }
    }
    if (host) RetryPendingBlocks();
    std::vector<Inbound> inbox, waiting;
    // The swap empties the shared queue before the loop, so anything queued while these entries
    // are handled waits for the next call and cannot disturb the iteration.
    inbox.swap(g_inbox);
    int handled = 0;
    CNetStates& states = NetStates();
    for (Inbound& in : inbox) {
        ++handled;
        if (in.classIndex < 0) {
            std::string why;
            // An undo block is a client's business. On the host it is refused before its contents
            // are read, and on a client a block that fails its checks is counted and dropped
            // without InStep being run.
            if (host || !NetApplyUndoBlock(undo, in.data.data(), in.data.size(), why)) {
                ++g_counts.refused;
                continue;
            }
            Resynchronised();
            continue;
        }
        NetSyncReport r;
        bool flag = false;
        if (!ReadReport(in.data, r, flag)) {
            ++g_counts.refused;
            continue;
        }
        switch (in.classIndex) {
        case NET_MSG_SYNC_DETAILS:
            // Searches are kept per sending member, so clients that fell out at different points
            // do not disturb each other's step counts.
            if (host) Carry(states.hostSearch[in.sender].OnDetails(view, r), in.sender, undo);
            break;
        case NET_MSG_MORE_INFO:
            if (host) Carry(states.hostSearch[in.sender].OnMoreInfo(view, r, flag), in.sender, undo);
            break;
        case NET_MSG_PROPER_INFO:
            if (host) Carry(states.hostSearch[in.sender].OnProperInfo(view, r), in.sender, undo);
            break;
        case NET_MSG_SYNCH:
            if (host) break;
            if (CatchingUp(view, r)) {
                // The held Synch keeps its bytes and is judged again next time against a history
                // that may have caught up. If it has, or the wait has run out, TakeSynch handles
                // it.
                waiting.push_back(std::move(in));
                break;
            }
            g_synchHeldSince = 0;
            TakeSynch(duel, in.data, r);
            break;
        case NET_MSG_MORE_INFO_REQUEST:
            if (!host) {
                const NetClientAnswer a = states.clientSearch.OnHostRequest(view, r);
                // A settled answer ends the search and asks for the tail. Otherwise the matched
                // flag goes along, since the host's OnMoreInfo uses it to choose how far to step
                // back.
                if (a.settled) SendReport(NET_MSG_PROPER_INFO, NET_TO_HOST, a.at);
                else SendReport(NET_MSG_MORE_INFO, NET_TO_HOST, a.at, a.matched ? 1 : 0);
            }
            break;
        default: break;
        }
    }
    // A Synch kept for the catch-up comes again next frame, before anything newer.
    if (!waiting.empty()) g_inbox.insert(g_inbox.begin(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    // The total includes refused messages and a Synch put back for later, so it is not a count of
    // completed work.
    return handled;
}

bool NetDuelHeldForResync()
{
    const int32_t mode = NetGetGameMode();
    return mode == NET_MODE_MIGRATING || mode == NET_MODE_NEW_HOST_WAITING || mode == NET_MODE_RESYNCHRONISING;
}

// The defaults are filled in on the first call. The table comes back by reference, so a caller can
// replace either entry, and the code here tests both before use.
NetResyncLink& NetResyncLinkTable()
{
    static NetResyncLink link = [] {
        NetResyncLink l;
        l.setMode = NetSetGameMode;
        l.setLocalNetState = [](int32_t state) {
            for (NetPlayerInfo* p : NetLocalPlayerList()) NetSetNetState(*p, state);
        };
        return l;
    }();
    return link;
}

namespace {

bool Remote(const NetPlayerInfo& p) { return p.kind == NET_REMOTE_HUMAN || p.kind == NET_REMOTE_AI; }

int MemberOf(const NetPlayerInfo& p)
{
    const qvDDMember* m = NetGetPlayerHandle(p);
    return m ? m->id : -1;
}

} // namespace

bool NetDetectDrift(VOR::CDuel& duel, float now)
{
    // The two watches measure different things: drift is for a history that disagrees with this
    // one, stuck for one that agrees but has stopped short of it. Both are kept by lobby slot, and
    // either one running out starts a resynchronisation.
    CNetStates& states = NetStates();
    const VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    const int32_t count = undo.GetRecordCount();
    bool drifted = false;
    bool waitingForAnyone = false;
    for (VOR::CPlayer* player : duel.GetPlayers()) waitingForAnyone = waitingForAnyone || player->HasDecisions();
    // A combat damage pass whose combat-finished notices are not all in holds every peer at its
    // damage: positions part there while a notice is late, which is no drift. Until the notices
    // are in, every participant counts as agreeing (its drift clock starts afresh once they are)
    // and the stuck watch's clock stands still.
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const bool clashesOpen = !NetAllPlayersFinishedClashes(NetInNetworkGame(), int32_t(turn.GetStep()), turn.GetCombatSubstep(), nullptr);
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (!Remote(*p) || !p->state || p->lobbySlot < 0 || p->lobbySlot > 3) continue;
        // The same history as far as the participant has gone agrees; ahead, or another history,
        // disagrees. While a decision is open positions part for good reason: a disagreeing
        // participant is waited for, not counted either way.
        const int32_t theirs = p->state->undoCount;
        // With 50 records here, a participant at 45 with the matching hash agrees and is behind,
        // while one at 55 disagrees because there is nothing here to compare it with. One at 0
        // agrees without a hash.
        const bool agrees = theirs <= count && (theirs <= 0 || uint32_t(p->state->undoHash) == undo.ComputeHash(theirs));
        const bool behind = agrees && theirs < count;
        if (clashesOpen) {
            if (behind) states.stuck.Wait(p->lobbySlot, now);
            else states.stuck.Check(p->lobbySlot, true, now);
            states.drift.Check(p->lobbySlot, true, now);
            continue;
        }
        // Being level, ahead or on another history resets the stuck watch. An open decision
        // freezes it instead, so time spent on a player's choice does not count as being stuck.
        if (!behind) states.stuck.Check(p->lobbySlot, true, now);
        else if (waitingForAnyone) states.stuck.Wait(p->lobbySlot, now);
        else if (states.stuck.Check(p->lobbySlot, false, now)) drifted = true;
        if (!agrees && waitingForAnyone) {
            states.drift.Wait(p->lobbySlot, now);
            continue;
        }
        if (states.drift.Check(p->lobbySlot, agrees, now)) drifted = true;
    }
    if (!drifted) return false;
    states.ClearSyncInstructions();
    // Lowering this makes the host's next NetResyncStep send a fresh Synch. The watches are reset
    // with it, so the old disagreement does not set off another run straight away.
    states.syncStarted = false;
    states.drift.Reset();
    states.stuck.Reset();
    SetMode(NET_MODE_RESYNCHRONISING);
    return true;
}

void NetSendUndoMessage(const VOR::CDuel& duel)
{
    const int32_t count = duel.GetUndoBuffer().GetRecordCount();
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if (p->state) {
            p->state->undoCount = count;
            // An empty history is stored as -1 in the local records but sent as 0 in the message
            // below.
            p->state->undoHash = count > 0 ? int32_t(duel.GetUndoBuffer().ComputeHash(count)) : -1;
        }
    std::vector<int> sent;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (IsLocalKind(p->kind)) continue;
        const int member = MemberOf(*p);
        // Several participants can belong to one member, and it gets a single message for all of
        // them. A participant without a handle has member -1 and is passed over.
        if (member < 0 || std::find(sent.begin(), sent.end(), member) != sent.end()) continue;
        sent.push_back(member);
        uint8_t m[NET_LEN_UNDO] = {};
        // The message has room for the low 16 bits of the count: 70000 travels as 4464.
        // NetTakeUndoMessage restores the upper part from its own position.
        qv_PutU16(m + 4, uint16_t(count));
        qv_PutU32(m + 6, count > 0 ? duel.GetUndoBuffer().ComputeHash(count) : 0);
        const NetRequestLink& link = NetRequestLinkTable();
        if (link.send) link.send(NET_MSG_UNDO, member, std::vector<uint8_t>(m, m + NET_LEN_UNDO));
    }
}

bool CNetUndoReport::Due(int32_t position, uint32_t nowMs)
{
    // The unsigned difference holds across a wrap of the clock. A changed position waits for the
    // shorter interval, an unchanged one is repeated at the refresh interval, and the first call
    // is due at once.
    const uint32_t since = nowMs - m_sentMs;
    const bool due = !m_any || (position != m_sent && since >= NET_UNDO_REPORT_MS) || since >= NET_UNDO_REFRESH_MS;
    if (!due) return false;
    // A true answer is recorded as a report made, so the caller has to send one then or the next
    // is delayed.
    m_any = true;
    m_sent = position;
    m_sentMs = nowMs;
    return true;
}

bool NetTakeUndoMessage(const uint8_t* message, size_t length, int senderMember, const VOR::CDuel* duel)
{
    if (!message || length != NET_LEN_UNDO) return false;
    const uint16_t low = qv_GetU16(message + 4);
    const uint32_t hash = qv_GetU32(message + 6);
    // The position nearest this machine's own with those low 16 bits.
    const int32_t own = duel ? duel->GetUndoBuffer().GetRecordCount() : 0;
    // The upper bits come from this machine's position and are corrected by 65536 when that lands
    // more than half the range away. With 65540 here and 65530 received, the first value is 131066
    // and becomes 65530. With 65530 here and 4 received, 4 becomes 65540.
    int32_t position = (own & ~0xFFFF) | low;
    if (position - own > 0x8000) position -= 0x10000;
    if (own - position > 0x8000) position += 0x10000;
    position = std::max(position, 0);
    bool any = false;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (IsLocalKind(p->kind) || !p->state || MemberOf(*p) != senderMember) continue;
        p->state->undoCount = position;
        p->state->undoHash = int32_t(hash);
        any = true;
    }
    return any;
}

bool NetResyncStep(VOR::CDuel* duel, bool host)
{
    if (!duel) return false;
    CNetStates& states = NetStates();
    // The Synch goes out once per run, carrying the host's position, hash, a pending-query byte
    // and random state. Earlier searches are dropped with it, since their step counts belong to
    // the previous run.
    if (host && !states.syncStarted) {
        VOR::CUndoBuffer& undo = duel->GetUndoBuffer();
        const CNetUndoView view(undo);
        uint8_t p[NET_LEN_SYNCH - 4] = {};
        qv_PutU32(p, uint32_t(view.Count()));
        qv_PutU32(p + 4, view.HashAt(view.Count()));
        p[8] = duel->GetQueryPool().HasPendingQueries() ? 1 : 0;
        qv_PutU32(p + 9, duel->GetRandomState());
        SendTo(NET_MSG_SYNCH, -1, p, sizeof p);
        states.syncStarted = true;
        states.hostSearch.clear();
        states.seenSyncing.clear();
    }
    NetServiceResync(*duel, host);
    // Messages are serviced before the participants are examined. A client stops after this,
    // because its own return to playing happens in InStep.
    if (!host) return true;
    // Done once every remote human has been seen out of step since the Synch and is back.
    bool done = true;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->kind != NET_REMOTE_HUMAN) continue;
        const int member = MemberOf(*p);
        // A participant may still show 9 from before the Synch, so 9 counts as back once another
        // state has been seen. With no remote human the loop leaves done true and the run ends in
        // the same call.
        if (p->netState != 9) states.seenSyncing[member] = true;
        if (!states.seenSyncing[member] || p->netState != 9) done = false;
    }
    if (done) {
        states.syncStarted = false;
        states.seenSyncing.clear();
        states.ClearSyncInstructions();
        for (NetPlayerInfo* p : NetLocalPlayerList())
            if (p->state) p->state->ResetPermissions();
        SetMode(NET_MODE_PLAYING);
    }
    return true;
}

namespace {

int OnUndoMessage(const qvDDMessageInfo& info)
{
    if (!info.sender) return 0;
    NetTakeUndoMessage(info.message, info.length, info.sender->id, nullptr);
    return 1;
}

// The class is a template argument because the handler's parameters do not pass it on, and each
// registered class needs its own length check and refusal.
template <int Class>
int OnResync(const qvDDMessageInfo& info)
{
    if (!info.sender || !NetTakeResyncMessage(Class, info.message, info.length, info.sender->id))
        return NetRefuseMessage(Class);
    return 1;
}

void OnDataBlock(uint16_t blockId, std::vector<uint8_t>&& data, uint32_t length, qvDDMember* sender, uint32_t)
{
    if (blockId != 0) return; // type 1 carries deck data
    const qvDDMember* host = DDGetHostMember();
    // The buffer is cut to the stated length before queuing, because the trailer is later read
    // from its end.
    data.resize(std::min<size_t>(data.size(), length));
    // The sender has to be known and be the same member as the current host. Otherwise the block
    // is passed on as not from the host and refused there.
    NetTakeUndoBlock(std::move(data), sender ? sender->id : -1, sender && host && sender == host);
}

bool SendBlockOverSession(int toMember, const std::vector<uint8_t>& block)
{
    qvDDMember* member = DDFindMember(toMember);
    // A result of 0 is taken as accepted. An unknown member or another result gives false, and
    // Carry then keeps the block waiting for a retry.
    return member && DDSendDataBlock(member, 0, block.data(), uint32_t(block.size())) == 0;
}

} // namespace

void NetInstallResyncHandlers()
{
    NetSetGameHandler(NET_MSG_SYNC_DETAILS, OnResync<NET_MSG_SYNC_DETAILS>);
    NetSetGameHandler(NET_MSG_MORE_INFO_REQUEST, OnResync<NET_MSG_MORE_INFO_REQUEST>);
    NetSetGameHandler(NET_MSG_PROPER_INFO, OnResync<NET_MSG_PROPER_INFO>);
    NetSetGameHandler(NET_MSG_MORE_INFO, OnResync<NET_MSG_MORE_INFO>);
    NetSetGameHandler(NET_MSG_SYNCH, OnResync<NET_MSG_SYNCH>);
    NetSetGameHandler(NET_MSG_UNDO, OnUndoMessage);
    DDSetDataBlockHandler(OnDataBlock);
    NetRequestLink& link = NetRequestLinkTable();
    // A sendBlock that was set beforehand is kept, so a replacement has to be in place before this
    // runs or be assigned over it afterwards.
    if (!link.sendBlock) link.sendBlock = SendBlockOverSession;
    NetResetResync();
}

} // namespace NET
