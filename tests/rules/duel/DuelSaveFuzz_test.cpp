// Random damage to good saved-duel images, undo streams and peer tails: each must be refused or
// read - and a read history applied - without crashing, reading out of bounds (run this under the
// sanitizer build) or leaving the history unable to record. Runs for BRANNOC_SOAK_SECONDS
// (default 2) in all, shared by the three inputs; the seed is printed so that a failure can be
// replayed with BRANNOC_FUZZ_SEED.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include "engine/data/ConfigFile.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Player.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/TurnStructure.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace VOR;

namespace {

using Clock = std::chrono::steady_clock;

// Text that is not a number reads as 0, so unset, unreadable, zero and negative values all end in
// the default of 2 seconds.
double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

// Unlike the soak time there is no fallback for bad text: strtoul gives 0 for it, and 0 is used as
// a fixed seed. Only an unset variable draws a random one.
uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Flips, 32-bit edge values (counts, sizes, kinds, ids), cuts, insertions and copies, one to four
// at a time, mostly inside the part after keepFrom.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}
    // Gives a number from 0 to n - 1, and 0 for an empty range, so the remainder is never taken by
    // zero.
    size_t Below(size_t n) { return n ? static_cast<size_t>(m_random() % n) : 0; }
    // Takes the bytes by value, so the caller's good image survives for the next round. Each step
    // of damage works on what the step before left, which may be shorter or longer than the input.
    std::vector<uint8_t> Mutate(std::vector<uint8_t> b, size_t keepFrom)
    {
        const int rounds = 1 + static_cast<int>(Below(4));
        for (int r = 0; r < rounds; ++r) once(b, keepFrom);
        return b;
    }

private:
    void once(std::vector<uint8_t>& b, size_t keepFrom)
    {
        // A cut at exactly keepFrom leaves nothing to damage for the next step. Growing the buffer
        // by one byte and returning keeps the indexing below from running on an empty range.
        if (b.size() <= keepFrom) {
            b.push_back(static_cast<uint8_t>(m_random()));
            return;
        }
        // Aligned more often than not: the formats are made of 32-bit words.
        size_t at = keepFrom + Below(b.size() - keepFrom);
        if (Below(3) != 0) at &= ~size_t{3};
        // Rounding down to a multiple of four can step into the protected part: with keepFrom 10,
        // position 11 becomes 8 and is raised to 10 again.
        if (at < keepFrom) at = keepFrom;
        switch (Below(7)) {
        case 0: b[at] ^= static_cast<uint8_t>(1u << Below(8)); break;
        case 1: {
            static const uint32_t values[] = {0, 1, 2, 5, 6, 12, 13, 74, 75, 255, 256, 257, 0x7FFFFFFF, 0x80000000u,
                                              0xFFFFFFFFu, 0xFFFF, 0x10000, 280, 2052, 0x4445434B, 0x554E444F};
            const uint32_t v = values[Below(sizeof values / sizeof values[0])];
            // Stored low byte first, the order the formats use, and stopped at the end of the
            // buffer: 0x10000 becomes the bytes 0, 0, 1, 0, or just the first two of them when two
            // bytes are left.
            for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
            break;
        }
        case 2: b.resize(at); break;
        case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(m_random())); break;
        case 4: {
            const size_t from = keepFrom + Below(b.size() - keepFrom), length = 4 + Below(80);
            // Copies byte by byte in place. When the source starts shortly before the target,
            // bytes already written are read again, so a short run is repeated along the 4 to 83
            // bytes.
            for (size_t i = 0; i < length && from + i < b.size() && at + i < b.size(); ++i) b[at + i] = b[from + i];
            break;
        }
        case 5: b[at] = static_cast<uint8_t>(m_random()); break;
        default:
            // Removes 1 to 96 bytes, clamped to the end, so that everything behind them shifts and
            // sizes stored earlier no longer fit.
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + Below(96))));
            break;
        }
    }
    std::mt19937 m_random;
};

class Host : public CHeadlessSavedDuelHost {
public:
    explicit Host(const DuelServices& services) : m_services(services) {}
    // The host keeps ownership and hands out a plain pointer, null when the duel could not be
    // created. The duel of an earlier round is destroyed before the new one is made.
    CDuel* InitDuelPresentation(const CDuelConfig& setup) override
    {
        std::string error;
        restored.reset();
        restored = CDuel::Create(setup, m_services, error);
        if (restored) restored->SetRunning(true);
        return restored.get();
    }
    std::unique_ptr<CDuel> restored;

private:
    DuelServices m_services;
};

class DuelSaveFuzz : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fast.get());
        shell.SetFrameSeconds(1.0f / 60.0f);
        services.events = &events;
        // The host copies the services here, so the event recorder has to be set before this line,
        // and the copy does not yet name this host as the place for saves.
        host = std::make_unique<Host>(services);
        services.saves = host.get();
        seed = Seed();
        std::printf("fuzz seed %u (replay with BRANNOC_FUZZ_SEED=%u)\n", seed, seed);
        mutator = std::make_unique<Mutator>(seed);
    }
    void TearDown() override
    {
        // The host may still own a restored duel, which has to go before the fixture's own
        // teardown.
        host.reset();
        DuelFixture::TearDown();
    }
    // Plays the same short script on each call, so that the history holds several kinds of change:
    // life, counters, tapping, a draw, a shuffle, damage, a zone move and steps. The tail test
    // relies on this to get a client whose play matches the source's.
    std::unique_ptr<CDuel> Played()
    {
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        if (!duel) return nullptr;
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        duel_test::BoardBuilder board(*duel);
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a function
        // without a result.
        EXPECT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2\n"
                                "battlefield brine eel types=creature power=1 toughness=3\n"));
        board.Seat("ash")->LoseLife(3);
        board.Get("bear")->AddCounters(7, 2);
        board.Get("bear")->SetTapped(true);
        board.Seat("brine")->DrawCard(true);
        board.Seat("brine")->ShuffleLibrary(true, false);
        board.Get("eel")->SetDamage(2);
        board.Get("eel")->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        duel->GetTurnStructure().EnterStep(STEP_BEGIN_COMBAT);
        return duel;
    }
    // The shares 0.4, 0.3 and 0.3 add up to the whole soak time: with the default of 2 seconds the
    // tests get 0.8, 0.6 and 0.6 seconds. The cast is needed because the clock counts in whole
    // ticks.
    Clock::time_point Until(double share) const
    {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(SoakSeconds() * share));
    }
    std::unique_ptr<QV::CConfigFile> fast;
    duel_test::RecordingEvents events;
    std::unique_ptr<Host> host;
    uint32_t seed = 0;
    std::unique_ptr<Mutator> mutator;
};

TEST_F(DuelSaveFuzz, DamagedImagesAreRefusedOrRestored)
{
    std::unique_ptr<CDuel> original = Played();
    ASSERT_NE(original, nullptr);
    std::vector<uint8_t> good;
    original->BuildSaveBuffer(good);
    const Clock::time_point end = Until(0.4);
    int restoredCount = 0;
    // At least 20 rounds run even when the time is already up, so a slow build still tests
    // something.
    for (size_t round = 0; round < 20 || Clock::now() < end; ++round) {
        // Mostly the blocks: the fixed part is plain values.
        const std::vector<uint8_t> bad = mutator->Mutate(good, round % 4 == 0 ? 0 : CDuel::SAVE_FIXED_SIZE);
        const int32_t result = CDuel::RestoreFromSaveBuffer(bad.data(), bad.size(), *host);
        ASSERT_TRUE(result == 0 || result == -1) << "round " << round;
        // A result of 0 does not prove a restore: data without the signature also gives 0 and
        // builds nothing, so the duel itself has to be looked for.
        if (result == 0 && host->restored) {
            ++restoredCount;
            EXPECT_TRUE(host->restored->GetUndoBuffer().CanWrite()) << "round " << round;
            host->restored.reset();
        }
    }
    // Goes into the test report without being checked, since how many damaged images still restore
    // depends on the seed and the time.
    RecordProperty("restored", restoredCount);
}

TEST_F(DuelSaveFuzz, DamagedStreamsAreRefusedOrLoadedAndReplayed)
{
    std::unique_ptr<CDuel> original = Played();
    ASSERT_NE(original, nullptr);
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 1);
    // A copy of its own, so the loop does not depend on the buffer that the serialiser returned.
    const std::vector<uint8_t> good(data, data + size);
    const Clock::time_point end = Until(0.3);
    for (size_t round = 0; round < 20 || Clock::now() < end; ++round) {
        // Four rounds in five leave the header whole, so that the damage reaches the reading of
        // records instead of being stopped at the first check.
        const std::vector<uint8_t> bad = mutator->Mutate(good, round % 5 == 0 ? 0 : CUndoBuffer::STREAM_HEADER_SIZE);
        // A new duel each round keeps a damaged history from one round out of the next. It has
        // played nothing, so whatever records it holds after loading come from the stream.
        std::unique_ptr<CDuel> fresh = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(fresh, nullptr);
        fresh->SetRunning(true);
        CUndoBuffer& undo = fresh->GetUndoBuffer();
        uint32_t readOffset = 0;
        int32_t readCount = 0;
        int32_t saved = 0;
        if (undo.LoadStream(bad.data(), bad.size(), readOffset, readCount, nullptr, &saved)) {
            // The saved position comes from damaged data and is the target of the move below, so
            // it has to lie within the loaded records first.
            ASSERT_LE(saved, undo.GetRecordCount());
            undo.MoveTo(saved);
            undo.Resume(true);
            // Back to the start and forward again: undo of what was redone must hold up too.
            undo.MoveToIndex(0);
            undo.Resume(true);
        }
        // Checked for a refused stream as well: a failed load must also leave the history able to
        // record.
        EXPECT_TRUE(undo.CanWrite()) << "round " << round;
    }
}

TEST_F(DuelSaveFuzz, DamagedTailsAreRefusedOrApplied)
{
    std::unique_ptr<CDuel> host0 = Played();
    ASSERT_NE(host0, nullptr);
    CUndoBuffer& source = host0->GetUndoBuffer();
    // The tail holds what follows the first 20 records, which the client is taken to share.
    const int32_t common = 20;
    int32_t last = 0;
    std::vector<uint8_t> good(static_cast<size_t>(source.GetSerialisedSizeAfter(common, last)));
    ASSERT_TRUE(source.SerialiseTail(good.data(), good.size(), common));
    const int32_t records = source.GetRecordCount() - common;
    const Clock::time_point end = Until(0.3);
    for (size_t round = 0; round < 20 || Clock::now() < end; ++round) {
        // Nothing is protected here, so the first bytes of the tail are damaged as often as the
        // rest.
        const std::vector<uint8_t> bad = mutator->Mutate(good, 0);
        std::unique_ptr<CDuel> client = Played();
        ASSERT_NE(client, nullptr);
        // Cycles through one record too few, the true number and one too many: with 30 records in
        // the tail the claims are 29, 30 and 31.
        const int32_t claimed = records + static_cast<int32_t>(round % 3) - 1;
        // The answer is not looked at, since refusing and applying are both allowed. What counts
        // is the state of the history afterwards.
        client->GetUndoBuffer().ReceiveRecords(bad.data(), bad.size(), claimed, common);
        EXPECT_TRUE(client->GetUndoBuffer().CanWrite()) << "round " << round;
    }
}

} // namespace
