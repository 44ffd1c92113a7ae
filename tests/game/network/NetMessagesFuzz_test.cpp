// Random damage to recorded game messages of a network duel - plays, abilities, declarations,
// answers in pieces, passes, gates, blocking orders, mulligans, failures, the resynchronisation's
// reports and undo blocks - taken in as the handlers take them, as host and as client, then run
// on a real duel through the action list and the resynchronisation's frame. Nothing may crash or
// read past a message (each sits in a buffer of exactly its size; run this under the sanitizer
// build). Runs for BRANNOC_SOAK_SECONDS (default 2); the seed is printed so a failure can be
// replayed with BRANNOC_FUZZ_SEED.
#include "game/network/NetActionList.h"
#include "game/network/NetActions.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetGame.h"
#include "game/network/NetMessages.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetResync.h"
#include "rules/duel/CastingFixture.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace NET;

// atof yields 0 for text it cannot parse, so an unset, unreadable, zero or negative setting all
// end at 2.0 seconds, while "0.5" gives half a second.
double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

// Text that is not a number becomes seed 0, not a random one. The seed fixes the choices drawn in
// the test, but the loop stops by the clock, so a replay needs a soak long enough to reach the
// failing message.
uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

using Queue = bool (*)(CNetActionList&, const uint8_t*, size_t, int, uint32_t);

// One recorded message: how it is taken in, and its good bytes (a payload from byte 4, or a whole
// message where the kind travels whole).
struct Recorded {
    // Null for the kinds that need another entry point; the test tries this field first and then
    // the ones below, so each recording sets just one of them.
    Queue queue = nullptr;
    // -1 means not of this kind; otherwise the NET_MSG_ number that is handed to the handler along
    // with the bytes.
    int failureClass = -1, resyncClass = -1;
    bool blockingOrder = false, mulligan = false, undoBlock = false;
    std::vector<uint8_t> bytes;
};

// Holds one duel for the whole run. The request link, action list, answers and resynchronisation
// state are reached through free functions and outlive the fixture, so SetUp and TearDown have to
// bring them to a known state around it.
class NetMessagesFuzz : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the board would be laid on a duel that was not set up.
        if (HasFatalFailure()) return;
        // Record looks up boar, forest2 and sentry by these names, and relies on ash owning the
        // first two and brine the sentry.
        ASSERT_TRUE(Board("hand        ash forest1 card=FOREST\n"
                          "hand        ash boar    card=THORNBACK_BOAR\n"
                          "battlefield ash forest2 card=FOREST\n"
                          "battlefield ash forest3 card=FOREST\n"
                          "battlefield brine sentry card=GATEWATCH_SENTRY\n"));
        NetRequestLink& link = NetRequestLinkTable();
        // Copied before the lines below change it: link is a reference, so each assignment alters
        // the shared table itself.
        saved = link;
        // Outgoing messages are discarded and blocks report success, so replies provoked by the
        // damaged input need no connection.
        link.send = [](int, int, const std::vector<uint8_t>&) {};
        link.sendBlock = [](int, const std::vector<uint8_t>&) { return true; };
        // Stamps count 1, 2, 3 and so on. The lambda holds this fixture's address, so it must be
        // out of the table before the fixture is destroyed.
        link.nextStamp = [this] { return ++stamp; };
        NetResetRequestCounts();
        NetResetAnswers();
        NetResetResync();
    }
    void TearDown() override
    {
        // Putting back the whole saved link also removes the lambda that points into this fixture.
        NetRequestLinkTable() = saved;
        NetActionList().Clear();
        NetResetResync();
        NetResetAnswers();
        CastingFixture::TearDown();
    }

    // Builds the good messages once, with the game's own writers and with ids, step and undo
    // position read from the live duel, so that undamaged copies refer to things that exist. The
    // values are not refreshed later, so they can fall behind as applied messages change the duel.
    std::vector<Recorded> Record()
    {
        const uint32_t player = uint32_t(ash->GetUniqueId()), card = uint32_t(Get("boar")->GetId());
        const uint32_t position = uint32_t(duel->GetUndoBuffer().GetRecordCount());
        std::vector<Recorded> out;
        // The buffer is zeroed and sized before write fills it in place, so size has to be the
        // full length that the writer for that kind expects.
        const auto add = [&](Queue q, size_t size, auto write) {
            Recorded r;
            r.queue = q;
            r.bytes.assign(size, 0);
            write(r.bytes.data());
            out.push_back(std::move(r));
        };
        add(NetQueuePlay, NET_LEN_PLAY, [&](uint8_t* p) {
            NetPlayRecord r;
            r.undoPosition = position;
            r.playerId = player;
            r.objectId = card;
            r.zone = uint8_t(Get("boar")->GetZone());
            NetWritePlay(p, r);
        });
        add(NetQueueAbility, NET_LEN_ABILITY, [&](uint8_t* p) {
            NetAbilityRecord r;
            r.undoPosition = position;
            r.playerId = player;
            r.objectId = uint32_t(Get("forest2")->GetId());
            r.activations = 1;
            NetWriteAbility(p, r);
        });
        // The blocker is brine's sentry, so brine is the declaring player here and ash's id is the
        // target.
        add(NetQueueDeclaration, NET_LEN_ATTACK_BLOCK, [&](uint8_t* p) {
            NetAttackBlockRecord r;
            r.objectId = uint32_t(Get("sentry")->GetId());
            r.playerId = uint32_t(brine->GetUniqueId());
            r.target = player;
            r.kind = NET_DECLARE_BLOCK;
            r.step = uint8_t(duel->GetTurnStructure().GetStep());
            NetWriteAttackBlock(p, r);
        });
        NetTargetAnswerSet targets;
        targets.head.playerId = player;
        // Even entries name the player ash and odd ones the sentry card, so both target kinds
        // occur in the one answer.
        for (uint32_t i = 0; i < 12; ++i) {
            NetTargetRecord t;
            t.targetId = i % 2 ? uint32_t(Get("sentry")->GetId()) : player;
            t.kind = i % 2 ? NET_TARGET_CARD : NET_TARGET_PLAYER;
            targets.targets.push_back(t);
        }
        // Each piece becomes a recording of its own. The test picks recordings at random, so
        // pieces arrive repeated, out of order or without the others.
        for (std::vector<uint8_t>& piece : NetBuildTargetAnswer(targets)) {
            Recorded r;
            r.queue = NetQueueTargetAnswer;
            r.bytes = std::move(piece);
            out.push_back(std::move(r));
        }
        add(NetQueueColourAnswer, NET_LEN_COLOUR_ANSWER, [&](uint8_t* p) {
            NetColourAnswer r;
            r.playerId = player;
            r.colour = 2;
            NetWriteColourAnswer(p, r);
        });
        add(NetQueueMultiAnswer, NET_LEN_MULTI_ANSWER, [&](uint8_t* p) {
            NetMultiAnswer r;
            r.playerId = player;
            r.count = 2;
            r.choices = {0, 1};
            NetWriteMultiAnswer(p, r);
        });
        add(NetQueuePumpAnswer, NET_LEN_PUMP_ANSWER, [&](uint8_t* p) {
            NetPumpAnswer r;
            r.playerId = player;
            r.amount = 3;
            NetWritePumpAnswer(p, r);
        });
        add(NetQueueManaAnswer, NET_LEN_MANA_ANSWER, [&](uint8_t* p) {
            NetManaAnswer r;
            r.playerId = player;
            r.value = 1;
            NetWriteManaAnswer(p, r);
        });
        add(NetQueueInterrupt, NET_LEN_INTERRUPT, [&](uint8_t* p) {
            NetInterruptRecord r;
            r.undoPosition = position;
            r.playerId = player;
            r.start = 1;
            r.step = uint8_t(duel->GetTurnStructure().GetStep());
            NetWriteInterrupt(p, r);
        });
        add(NetQueueContinue, NET_LEN_CONTINUE, [&](uint8_t* p) {
            NetContinueRecord r;
            r.playerId = player;
            r.turn = uint16_t(duel->GetTurnStructure().GetTurnNumber());
            r.step = uint16_t(duel->GetTurnStructure().GetStep());
            NetWriteContinue(p, r);
        });
        add(NetQueueGate, NET_LEN_GATE, [&](uint8_t* p) {
            NetGateRecord r;
            r.turn = uint16_t(duel->GetTurnStructure().GetTurnNumber());
            r.step = uint16_t(duel->GetTurnStructure().GetStep());
            NetWriteGate(p, r);
        });
        add(NetQueueDieRoll, NET_LEN_DIE_ROLL, [&](uint8_t* p) {
            NetDieRollRecord r;
            r.undoPosition = position;
            r.playerId = player;
            NetWriteDieRoll(p, r);
        });
        add(NetQueueCombatGate, NET_LEN_COMBAT_GATE, [&](uint8_t* p) {
            NetCombatGateRecord r;
            r.playerId = player;
            r.flags = NET_COMBAT_NORMAL_DONE;
            NetWriteCombatGate(p, r);
        });
        std::vector<uint8_t> order;
        // Gives 11, 10, down to 0: a full reversal in which each index occurs once.
        for (uint8_t i = 0; i < 12; ++i) order.push_back(uint8_t(11 - i));
        for (std::vector<uint8_t>& m : NetBuildBlockingOrder(1, uint32_t(Get("boar")->GetId()), order)) {
            Recorded r;
            r.blockingOrder = true;
            r.bytes = std::move(m);
            out.push_back(std::move(r));
        }
        {
            Recorded r;
            r.mulligan = true;
            r.bytes.assign(NET_LEN_MULLIGAN_HOST, 0);
            NetMulliganRecord m;
            m.playerIndex = 1;
            m.decided = 1;
            NetWriteMulligan(r.bytes.data(), m, true);
            out.push_back(std::move(r));
        }
        // The ability failure has its own length and writer because it carries the card as well as
        // the player; the other three carry the player alone.
        for (int c : {NET_MSG_PLAY_FAILED, NET_MSG_ABILITY_FAILED, NET_MSG_INTERRUPT_FAILED, NET_MSG_COLOUR_FAILED}) {
            Recorded r;
            r.failureClass = c;
            r.bytes.assign(c == NET_MSG_ABILITY_FAILED ? NET_LEN_ABILITY_FAILED : NET_LEN_FAILED, 0);
            if (c == NET_MSG_ABILITY_FAILED) NetWriteAbilityFailed(r.bytes.data(), card, player);
            else NetWriteFailed(r.bytes.data(), player);
            out.push_back(std::move(r));
        }
        // These stay zero apart from byte 4, which takes the low eight bits of a position three
        // records back: 300 gives 297, stored as 41.
        for (int c : {NET_MSG_SYNC_DETAILS, NET_MSG_MORE_INFO_REQUEST, NET_MSG_PROPER_INFO, NET_MSG_MORE_INFO}) {
            Recorded r;
            r.resyncClass = c;
            r.bytes.assign(c == NET_MSG_MORE_INFO ? NET_LEN_MORE_INFO : NET_LEN_SYNC_REPORT, 0);
            r.bytes[4] = uint8_t(position - 3);
            out.push_back(std::move(r));
        }
        // An undo block of the last records of this duel.
        const int32_t from = std::max(1, duel->GetUndoBuffer().GetRecordCount() - 6);
        // The start is held at 1 or above: 10 records start the block at 4, while 4 records would
        // give -2 and start it at 1.
        Recorded block;
        block.undoBlock = true;
        block.bytes = NetBuildUndoBlock(duel->GetUndoBuffer(), from);
        // When no block could be built it is left out, so the number of recordings may differ by
        // one.
        if (!block.bytes.empty()) out.push_back(std::move(block));
        return out;
    }

    NetRequestLink saved;
    uint32_t stamp = 0;
};

// Each round damages a copy of one recording, gives it to its handler in a randomly chosen role,
// then runs the list and services the resynchronisation. The duel and the list are not reset
// between rounds, so effects pile up and a failure may depend on earlier messages.
TEST_F(NetMessagesFuzz, DamagedMessagesAreDroppedOrApplyWithoutHarm)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const std::vector<Recorded> recorded = Record();
    // Also keeps the pick in the loop valid, since below returns 0 for an empty list and that
    // index would not exist.
    ASSERT_GT(recorded.size(), 20u);
    // Returns 0 to n - 1; the test for zero avoids a division by zero when n is 0.
    const auto below = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    uint64_t messages = 0, taken = 0;
    uint32_t nowMs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    while (std::chrono::steady_clock::now() < end) {
        const Recorded& r = recorded[below(recorded.size())];
        std::vector<uint8_t> bytes = r.bytes;
        switch (below(5)) {
        case 0: break; // whole, as recorded
        // Cuts or extends: a 40-byte message ends up with 0 to 47 bytes, any added ones being
        // zero.
        case 1: bytes.resize(below(bytes.size() + 8)); break;
        case 2:
            // One to four hits. The XOR value is 1 to 255, never 0, so each hit really changes its
            // byte, though two on the same byte can cancel out.
            for (size_t i = 0, n = 1 + below(4); i < n && !bytes.empty(); ++i) bytes[below(bytes.size())] ^= uint8_t(1 + below(255));
            break;
        case 3:
            // Puts one byte at an extreme, 0xFF, or at a small value from 0 to 11.
            if (!bytes.empty()) bytes[below(bytes.size())] = uint8_t(below(2) ? 0xFF : below(12));
            break;
        default:
            for (size_t i = 0, n = 1 + below(16); i < n && !bytes.empty(); ++i) bytes[below(bytes.size())] = uint8_t(random());
            break;
        }
        // Exactly its size, so that a read past it is the sanitizer's to see.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        // An empty message goes in as a null pointer with size 0; the single byte allocated for it
        // is never handed over.
        const uint8_t* data = bytes.empty() ? nullptr : exact.get();
        // The local member is 1 as host and 2 as client, and the sender is always the other one.
        // The role may change every round while the list stays the same.
        const bool host = below(2) != 0;
        NetRequestLinkTable().host = host;
        NetRequestLinkTable().localMember = host ? 1 : 2;
        const int sender = host ? 2 : 1;
        // Time is simulated at 16 ms a message, so what the list sees of it depends on the round
        // and not on the machine's speed.
        nowMs += 16;
        bool ok = false;
        if (r.queue) ok = r.queue(NetActionList(), data, bytes.size(), sender, nowMs);
        else if (r.blockingOrder) ok = NetQueueBlockingOrder(NetActionList(), data, bytes.size(), sender, nowMs);
        else if (r.mulligan) ok = NetTakeMulligan(data, bytes.size(), sender);
        else if (r.failureClass >= 0) ok = NetTakeFailure(r.failureClass, data, bytes.size());
        else if (r.resyncClass >= 0) ok = NetTakeResyncMessage(r.resyncClass, data, bytes.size(), sender);
        else if (r.undoBlock) {
            NetUndoTrailer t;
            std::string why;
            ok = NetReadUndoBlock(data, bytes.size(), t, why);
            // NetTakeUndoBlock stands before the || so that it runs even when the read above
            // refused the block; the other order would skip it after a successful read.
            if (!host) ok = NetTakeUndoBlock(bytes, 1, true) || ok;
        }
        // Counts what the handlers accepted, which is separate from the applied and failed counts
        // printed at the end.
        taken += ok ? 1 : 0;
        ++messages;
        CNetDuelMoves moves(*duel);
        NetActionList().Run(moves, nowMs, !host);
        NetServiceResync(*duel, host);
        if (messages % 64 == 0) Settle(4);
    }
    std::printf("%llu messages, %llu taken; %u applied, %u failed; list dropped %u; resync refused %u, blocks applied %u\n",
                static_cast<unsigned long long>(messages), static_cast<unsigned long long>(taken),
                NetGetRequestCounts().applied, NetGetRequestCounts().failed, NetActionList().Counts().dropped,
                NetGetResyncCounts().refused, NetGetResyncCounts().blocksApplied);
    EXPECT_GT(messages, 0u);
    // The loop never clears the list itself, so this checks that the limit held under everything
    // that was queued.
    EXPECT_LE(NetActionList().Size(), NET_ACTION_LIST_MAX);
}

} // namespace
