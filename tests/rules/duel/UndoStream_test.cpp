// The undo stream: its header and record bytes built from known records, the hash of the kinds,
// incremental writing, loading into a fresh duel, tails between peers, the computer opponent's
// record copies, and streams that are not what they claim.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelDigest.h"
#include "tests/rules/duel/DuelFixture.h"

#include "engine/data/ConfigFile.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Damage.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace VOR;
using duel_test::BoardBuilder;
using duel_test::DigestDiff;
using duel_test::DuelDigest;

namespace {

// One creature per seat, named so that Play can fetch each by name: bear for ash, eel for brine.
const char* const BOARD = R"(
battlefield ash   bear    types=creature power=2 toughness=2
battlefield brine eel     types=creature power=1 toughness=3
)";

// Written out here so that the expected hashes do not come from the code under test. FNV-1
// multiplies first and then mixes in the byte; the other order would be FNV-1a and give other
// values. The product wraps at 32 bits, as the hash requires.
uint32_t Fnv1(const std::vector<uint8_t>& bytes)
{
    uint32_t hash = 0x811C9DC5u;
    for (uint8_t b : bytes) hash = (hash * 0x01000193u) ^ b;
    return hash;
}

// Everything a chest holds, in key order, for comparing chests of two duels.
std::string DescribeChest(const CDataChest& chest)
{
    // The text holds ids, pool indices and plain values, not addresses, because the same chest in
    // two duels points at different objects in memory.
    std::ostringstream out;
    out << "definition " << chest.GetTargetDefinitionIndex() << ';';
    // The loop ends when GetNthKey finds no n-th key. Each key it gives belongs to a compartment
    // of this chest, which is why the result of FindCompartment is dereferenced directly.
    for (int32_t n = 0, key = 0; chest.GetNthKey(n, key); ++n) {
        const DataChestCompartment& c = *chest.FindCompartment(key);
        out << key << ": kind " << c.kind << " flags " << c.flags << " assigned " << c.assignment;
        switch (c.kind) {
        case CHEST_FLOAT: out << " = " << c.value.f; break;
        case CHEST_PLAYER: out << " = player " << UndoIdOf(c.value.player); break;
        case CHEST_TEAM: out << " = team " << UndoIdOf(c.value.team); break;
        case CHEST_CARD: out << " = object " << UndoIdOf(c.value.object); break;
        // A damage value is spelled out in full, amounts, source, both possible receivers and
        // flags, so that a reference lost in the stream shows up as a difference in the text.
        case CHEST_DAMAGE:
            out << " = damage " << c.value.damage->GetPreventableAmount() << '+' << c.value.damage->GetUnpreventableAmount()
                << " from " << UndoIdOf(c.value.damage->GetSource()) << " to " << UndoIdOf(c.value.damage->GetReceivingObject())
                << '/' << UndoIdOf(c.value.damage->GetReceivingPlayer()) << " flags " << c.value.damage->GetFlags();
            break;
        case CHEST_TARGETS:
        case CHEST_CHEST:
        // A nested chest is compared by its pool index only, with -1 for none; its own contents
        // are not described.
        case CHEST_SHARED_CHEST: out << " = chest " << (c.value.chest ? c.value.chest->GetPoolIndex() : -1); break;
        case CHEST_EMPTY: break;
        default: out << " = " << c.value.i; break;
        }
        out << ';';
    }
    return out.str();
}

class UndoStreamTest : public duel_test::DuelFixture {
protected:
    // The base fixture is set up first, since the settings below go into the shell and services it
    // provides. The shell gets a raw pointer to the configuration, so the fixture keeps the
    // ownership in fast.
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fast.get());
        shell.SetFrameSeconds(1.0f / 60.0f);
        services.events = &events;
    }
    // Gives a duel with its opening records already in the undo buffer, unlike a plain Build,
    // which leaves the buffer empty. It returns null when Build fails, so callers assert on the
    // result before using it.
    std::unique_ptr<CDuel> Started()
    {
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        if (duel) {
            duel->StartGame(false, true, 1);
            duel->SetRunning(true);
        }
        return duel;
    }
    // A short game on the board: life, counters, a draw, a shuffle, a death and some steps.
    void Play(CDuel& duel)
    {
        // An ASSERT in here leaves only Play, not the test that called it.
        BoardBuilder board(duel);
        ASSERT_TRUE(board.Build(BOARD));
        CPlayer* ash = board.Seat("ash");
        CPlayer* brine = board.Seat("brine");
        // The only life change in Play: ash goes from 20 to 17, the two numbers the layout test
        // looks for in the stream.
        ash->LoseLife(3);
        board.Get("bear")->AddCounters(7, 2);
        brine->DrawCard(true);
        // The shuffle is what puts a library ordering, with its extra block, into the history.
        // Without it the layout test would have no record longer than 80 bytes to walk over.
        brine->ShuffleLibrary(true, false);
        board.Get("eel")->SetDamage(2);
        board.Get("eel")->PutInGraveyard();
        // Carries out the zone moves that are still queued, so that the eel's death is in the
        // history before the step changes.
        PerformQueuedZoneMoves(duel);
        CTurnStructure& turn = duel.GetTurnStructure();
        turn.EnterStep(STEP_MAIN_1);
        turn.EnterStep(STEP_BEGIN_COMBAT);
    }
    std::unique_ptr<QV::CConfigFile> fast;
    duel_test::RecordingEvents events;
};

TEST_F(UndoStreamTest, TheHashIsFnv1OverTheKindsAndEmptyIsAllOnes)
{
    // Built but not started, so that the buffer is empty and the three records below are the whole
    // input of the hash.
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    ASSERT_EQ(undo.GetRecordCount(), 0);
    // With no records the limit makes no difference: -1 and 3 both give all ones, not the FNV
    // start value.
    EXPECT_EQ(undo.ComputeHash(-1), 0xFFFFFFFFu);
    EXPECT_EQ(undo.ComputeHash(3), 0xFFFFFFFFu);
    undo.RecordStartOfPlay();
    undo.RecordStepChange(0, 1);
    undo.RecordTurnBegin(0, duel->GetTeamAt(0), duel->GetTeamAt(1), 0, 0);
    // Each kind goes into the hash as four bytes, lowest first: kinds 0, 2 and 4 give these twelve
    // bytes. Nothing else of a record takes part.
    const uint32_t all = Fnv1({0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(undo.ComputeHash(-1), all);
    // A limit of 0 means no limit, just like -1, and does not mean an empty hash. A limit beyond
    // the three records, such as 9, also takes them all.
    EXPECT_EQ(undo.ComputeHash(0), all);
    EXPECT_EQ(undo.ComputeHash(9), all);
    EXPECT_EQ(undo.ComputeHash(1), Fnv1({0, 0, 0, 0}));
    EXPECT_EQ(undo.ComputeHash(2), Fnv1({0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(UndoStreamTest, HeaderAndRecordsHaveTheirLayoutAndIds)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    Play(*duel);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    uint32_t size = 0;
    int32_t count = 0;
    // The last argument picks one of the buffer's output areas. The returned pointer refers to
    // that area, so tests that need the bytes for longer copy them into a vector.
    const uint8_t* data = undo.Serialise(-1, size, count, 1);
    ASSERT_NE(data, nullptr);
    int32_t orderings = 0;
    // Counts the records that carry a block, adding each true as 1, to work out the expected size
    // independently of the writer.
    for (int32_t i = 0; i < undo.GetRecordCount(); ++i) orderings += undo.RecordAt(i)->HasExtraBlockKind();
    ASSERT_GT(orderings, 0);
    // 280 bytes of header, 80 for each record, and 2052 more for each ordering: a four-byte count
    // and 2048 bytes of slots. Ten records with one ordering would make 280 + 800 + 2052 = 3132.
    EXPECT_EQ(size, 280u + 80u * static_cast<uint32_t>(undo.GetRecordCount()) + 2052u * static_cast<uint32_t>(orderings));
    EXPECT_EQ(count, undo.GetRecordCount());
    EXPECT_EQ(std::memcmp(data, "ODNU", 4), 0);
    EXPECT_EQ(qv_Bytes_Get32(data + 4), 1u);
    EXPECT_EQ(qv_Bytes_Get32(data + 8), size);
    EXPECT_EQ(qv_Bytes_Get32(data + 12), static_cast<uint32_t>(count));
    // The position is stored apart from the count, because a history can be saved while it stands
    // before its last record. LoadStream hands it back through its saved argument.
    EXPECT_EQ(qv_Bytes_Get32(data + 16), static_cast<uint32_t>(undo.GetPosition()));
    // Zero here marks the writer's own byte order; the last test puts STREAM_OPPOSITE_ORDER in
    // this word.
    EXPECT_EQ(qv_Bytes_Get32(data + 20), 0u);
    for (size_t i = 24; i < 280; ++i) ASSERT_EQ(data[i], 0) << "reserved byte " << i;
    EXPECT_EQ(undo.GetOutputAreaCapacity(1) % CUndoBuffer::OUTPUT_AREA_STEP, 0u);

    // Walk the records: each in its place, ids where the memory has them, blocks behind 13 and 14.
    size_t at = 280;
    // The offset cannot be computed as 280 + 80 * i, since a record with a block pushes all later
    // ones back. It is therefore advanced by each record's own serialised size.
    for (int32_t i = 0; i < count; ++i) {
        const CUndoRecord& record = *undo.RecordAt(i);
        ASSERT_LE(at + 80, size);
        // The owner is a pointer in memory and would mean nothing to a reader, so its word is
        // written as zero.
        EXPECT_EQ(qv_Bytes_Get32(data + at), 0u) << "no owner in a stream";
        EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 4)), record.kind);
        EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 8)), record.actionNumber);
        // The subject is a pointer in memory too; the stream has its id instead, which a reader
        // can look up in its own duel.
        EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 12)), record.SubjectId());
        // The last word of the 80 bytes repeats the record's index.
        EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 76)), i);
        // Old value at 16 and new value at 20, for the loss of 3 life by the first seat.
        if (record.kind == UNDO_LIFE_TOTAL) {
            EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 12)), duel->GetPlayers()[0]->GetUniqueId());
            EXPECT_EQ(qv_Bytes_Get32(data + at + 16), 20u);
            EXPECT_EQ(qv_Bytes_Get32(data + at + 20), 17u);
        }
        if (record.HasExtraBlockKind()) {
            EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 80)), record.extra->count);
            // Slots past the count hold none.
            if (record.extra->count < 256) {
                EXPECT_EQ(qv_Bytes_Get32(data + at + 84 + 4 * 255), 0xFFFFFFFFu);
            }
        }
        at += static_cast<size_t>(record.SerialisedSize());
    }
    // The walk must end exactly at the total size: nothing follows the last record.
    EXPECT_EQ(at, size);
}

TEST_F(UndoStreamTest, ChestRecordsHaveTheirStreamLayoutAndReplayFromAStream)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    CObject* card = ash->GetLibrary()[0];
    // The chest comes from the duel's logged pool, so changes to it are written to the undo
    // buffer. Its pool index, kept below, is how its counterpart is found in another duel.
    CDataChest* chest = duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL);
    const int32_t index = chest->GetPoolIndex();
    const int32_t ashId = ash->GetUniqueId();
    const int32_t brineId = brine->GetUniqueId();
    const int32_t cardKey = UndoIdOf(card);
    const int32_t teamId = UndoIdOf(brine->GetTeam());
    // Filled in by the target list case when it runs. The lambdas capture by reference, so the
    // value becomes visible here afterwards.
    int32_t nestedIndex = -1;
    // The stream words are compared as integers, so a float is given by its bit pattern; a cast
    // would turn 1.5 into 1.
    const auto floatBits = [](float f) {
        int32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    // Taken after the chest was acquired but before any change, to match the state at index first,
    // to which the replay is undone later.
    const std::string before = DescribeChest(*chest);
    const int32_t first = undo.GetRecordCount();

    // Each change and the words its record must have in the stream (offset, value). A missing
    // compartment is value type 0 with a first word of 1; a damage value is flags and
    // unpreventable amount as two 16-bit values, the amount, then its three references.
    struct Case {
        const char* what;
        std::function<void()> change;
        int32_t kind;
        std::vector<std::pair<int32_t, int32_t>> words;
    };
    // The cases share one chest and must run in this order. Compartment 0 goes from missing to 7,
    // 9 and 1.5 and is then removed, and each case expects the old value its predecessor left. The
    // old value starts at 24 with its type at 64, the new one at 44 with its type at 68. For the
    // first damage record 0x00010001 is flags 1 and unpreventable amount 1, followed by amount 3.
    const Case cases[] = {
        {"a new integer", [&] { chest->SetInt(0, 7); }, UNDO_CHEST_VALUE, {{16, index}, {20, 0}, {24, 1}, {64, 0}, {44, 7}, {68, 1}}},
        {"an integer changed", [&] { chest->SetInt(0, 9); }, UNDO_CHEST_VALUE, {{24, 7}, {64, 1}, {44, 9}, {68, 1}}},
        {"a change of kind", [&] { chest->SetFloat(0, 1.5f); }, UNDO_CHEST_VALUE, {{24, 1}, {64, 0}, {44, floatBits(1.5f)}, {68, 2}}},
        {"a player", [&] { chest->SetPlayerPtr(1, brine); }, UNDO_CHEST_VALUE, {{20, 1}, {44, brineId}, {68, 3}}},
        {"a team", [&] { chest->SetTeamPtr(2, brine->GetTeam()); }, UNDO_CHEST_VALUE, {{44, teamId}, {68, 4}}},
        {"an object", [&] { chest->SetCardPtr(3, card); }, UNDO_CHEST_VALUE, {{44, cardKey}, {68, 5}}},
        {"a damage record", [&] { chest->SetDamage(4, CDamage(3, 1, card, nullptr, brine, DAMAGE_COMBAT)); }, UNDO_CHEST_VALUE, {{24, 1}, {64, 0}, {44, 0x00010001}, {48, 3}, {52, cardKey}, {56, -1}, {60, brineId}, {68, 11}}},
        {"a damage record over another", [&] { chest->SetDamage(4, CDamage(5, 0, nullptr, card, ash, 0)); }, UNDO_CHEST_VALUE, {{24, 0x00010001}, {28, 3}, {32, cardKey}, {40, brineId}, {64, 11}, {44, 0}, {48, 5}, {52, -1}, {56, cardKey}, {60, ashId}, {68, 11}}},
        {"a target list", [&] { nestedIndex = chest->MakeTargets(5)->GetPoolIndex(); }, UNDO_CHEST_VALUE, {{68, 12}}},
        {"a removal", [&] { chest->RemoveCompartment(0); }, UNDO_CHEST_VALUE, {{24, floatBits(1.5f)}, {64, 2}, {44, 1}, {68, 0}}},
        {"a target definition", [&] { chest->AttachTargetDefinition(nullptr, 2); }, UNDO_CHEST_ATTACHMENT, {{16, index}, {20, -1}, {24, 2}, {28, -1}, {32, -1}}},
        {"flags", [&] { chest->SetFlags(1, CHEST_FLAG_PROTECTED); }, UNDO_CHEST_COMPARTMENT_FLAGS, {{16, index}, {20, 1}, {24, 0}, {28, CHEST_FLAG_PROTECTED}}},
        {"an assignment", [&] { chest->SetAssignment(1, 4); }, UNDO_CHEST_COMPARTMENT_ASSIGNMENT, {{16, index}, {20, 1}, {24, 0}, {28, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Only the last record of a change is checked. That matters for the change of kind: its
        // last record starts from a missing compartment, not from the integer 9.
        ASSERT_EQ(undo.LastRecord()->kind, c.kind);
        uint32_t size = 0;
        int32_t count = 0;
        const uint8_t* data = undo.Serialise(-1, size, count, 0);
        size_t at = 280;
        // Adds up the sizes of all records but the last to find where the last one starts.
        for (int32_t i = 0; i + 1 < count; ++i) at += static_cast<size_t>(undo.RecordAt(i)->SerialisedSize());
        // A chest record is a bare 80 bytes, even for a damage value: both its old and its new
        // form fit without an extra block.
        ASSERT_EQ(at + 80, size);
        EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + 4)), c.kind);
        for (const auto& [offset, value] : c.words)
            EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(data + at + offset)), value) << "at " << offset;
    }
    // Shows that the target list case ran and got a chest from the pool.
    ASSERT_GE(nestedIndex, 0);
    const std::string after = DescribeChest(*chest);

    // The stream in a fresh duel of the same set-up: replayed, the chest is the same; undone to
    // before the changes, it is as it was; redone, the same again.
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = undo.Serialise(-1, size, count, 1);
    const std::vector<uint8_t> stream(data, data + size);
    // Not started: the opening records come from the stream, so the duel must have none of its
    // own.
    std::unique_ptr<CDuel> fresh = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(fresh, nullptr);
    fresh->SetRunning(true);
    CUndoBuffer& replay = fresh->GetUndoBuffer();
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    int32_t saved = -1;
    ASSERT_TRUE(replay.LoadStream(stream.data(), stream.size(), readOffset, readCount, nullptr, &saved))
        << replay.GetStreamError();
    // A record the loader cannot use keeps its place as UNDO_VOID and would be skipped in silence,
    // so the chest records are checked for that before anything is replayed.
    for (int32_t i = first; i < count; ++i) ASSERT_NE(replay.RecordAt(i)->kind, UNDO_VOID) << i;
    // Loading only fills the buffer. Moving to the saved position and resuming is what brings the
    // duel itself up to date.
    replay.MoveTo(saved);
    replay.Resume(true);
    const CDataChest* copy = fresh->GetLoggedChests().PeekAt(index);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DescribeChest(*copy), after);
    // Undoes exactly the records the cases wrote, since first was the record count before the
    // first of them. The same chest pointer is read again after the undo and after the redo.
    replay.MoveToIndex(first);
    EXPECT_EQ(replay.GetPosition(), first);
    EXPECT_EQ(DescribeChest(*copy), before);
    replay.MoveToIndex(replay.GetRecordCount());
    EXPECT_EQ(DescribeChest(*copy), after);
    replay.Resume(false);
    // Given back only now, because the expected texts and the stream were made while the chest was
    // in use.
    chest->Release();
}

TEST_F(UndoStreamTest, SerialiseWritesOnlyNewRecordsAndStartsAgainAfterTheHistoryShrank)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CPlayer* ash = duel->GetPlayers()[0];
    uint32_t size = 0;
    int32_t count = 0;
    // The const is cast away so that the test can plant a mark in the output area itself; a copy
    // would not show what the next call writes over.
    uint8_t* data = const_cast<uint8_t*>(undo.Serialise(-1, size, count, 0));
    const uint32_t firstSize = size;
    // A mark in the written records shows whether they are written again.
    data[280 + 8] = 0xAB;
    // The result is not needed: with nothing new to write the area stays where it was, and data
    // still points into it.
    undo.Serialise(-1, size, count, 0);
    EXPECT_EQ(size, firstSize);
    EXPECT_EQ(data[280 + 8], 0xAB) << "the same counters write nothing";
    ash->LoseLife(1);
    // The pointer is taken again here, since a longer stream may need a larger area. The mark must
    // survive that as well.
    data = const_cast<uint8_t*>(undo.Serialise(-1, size, count, 0));
    EXPECT_EQ(size, firstSize + 80);
    EXPECT_EQ(data[280 + 8], 0xAB) << "only the new record is written";
    // The new record starts where the stream ended before; its word at 16 is the old life total,
    // 20.
    EXPECT_EQ(qv_Bytes_Get32(data + firstSize + 16), 20u);
    // The header is brought up to date even when the older records are left alone.
    EXPECT_EQ(qv_Bytes_Get32(data + 12), static_cast<uint32_t>(count));

    // Shrunk below what was written: written again from offset 280.
    undo.TruncateAt(2);
    data = const_cast<uint8_t*>(undo.Serialise(-1, size, count, 0));
    // Two records without blocks: 280 + 160 = 440 bytes.
    EXPECT_EQ(size, 280u + 80u * 2);
    EXPECT_NE(data[280 + 8], 0xAB);
    // A limit writes the first records only.
    uint32_t limitedSize = 0;
    int32_t limitedCount = 0;
    // Uses the other output area, which keeps its own progress, so the limit is tested from an
    // empty start: 280 + 80 = 360.
    undo.Serialise(1, limitedSize, limitedCount, 1);
    EXPECT_EQ(limitedSize, 360u);
    EXPECT_EQ(limitedCount, 1);
    // Only areas 0 and 1 exist; another number gives null.
    EXPECT_EQ(undo.Serialise(-1, size, count, 2), nullptr);
}

TEST_F(UndoStreamTest, ALoadedStreamResumedInAFreshDuelGivesTheSameDigest)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 1);
    const std::vector<uint8_t> stream(data, data + size);

    // Same configuration as the original, so that the ids in the stream name the matching players
    // and cards here.
    std::unique_ptr<CDuel> fresh = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(fresh, nullptr);
    fresh->SetRunning(true);
    CUndoBuffer& undo = fresh->GetUndoBuffer();
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    int32_t saved = -1;
    ASSERT_TRUE(undo.LoadStream(stream.data(), stream.size(), readOffset, readCount, nullptr, &saved))
        << undo.GetStreamError();
    // Offset and count are progress values that the caller keeps: after a complete read they stand
    // at the end of the stream.
    EXPECT_EQ(readOffset, size);
    EXPECT_EQ(readCount, count);
    EXPECT_EQ(saved, original->GetUndoBuffer().GetPosition());
    EXPECT_EQ(undo.GetPosition(), 0) << "loading applies nothing";
    undo.MoveTo(saved);
    undo.Resume(true);
    EXPECT_EQ(DigestDiff(DuelDigest(*fresh), DuelDigest(*original)), "");
    EXPECT_EQ(undo.ComputeHash(-1), original->GetUndoBuffer().ComputeHash(-1));
    // Recording is held off while records are loaded and replayed, and has to be on again
    // afterwards.
    EXPECT_TRUE(undo.CanWrite());
}

TEST_F(UndoStreamTest, ACancelledLoadLeavesRecordingOn)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 0);
    const std::vector<uint8_t> stream(data, data + size);

    std::unique_ptr<CDuel> copy = Started();
    ASSERT_NE(copy, nullptr);
    CUndoBuffer& undo = copy->GetUndoBuffer();
    const int32_t before = undo.GetRecordCount();
    // The flag says that the work may go on. Starting it at false stops the load before its first
    // record.
    std::atomic<bool> working{false};
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    // Offset and count of 0 mean a fresh load, which drops the history of the receiving duel
    // before it reads.
    EXPECT_FALSE(undo.LoadStream(stream.data(), stream.size(), readOffset, readCount, &working));
    EXPECT_EQ(undo.GetRecordCount(), 0) << "a fresh load erased the history, and appended nothing";
    EXPECT_TRUE(undo.IsAtEnd());
    // The fault this guards against: a flag left set would stop every later record.
    EXPECT_TRUE(undo.CanWrite());
    // Checks that recording works in practice and not just by the CanWrite answer: the life loss
    // must arrive as the one record.
    copy->GetPlayers()[0]->LoseLife(1);
    EXPECT_EQ(undo.GetRecordCount(), 1);
    (void)before;

    working = true;
    // Back to 0 for another fresh load. The life loss recorded above is dropped, so the count ends
    // at the stream's own number and not one higher.
    readOffset = 0;
    readCount = 0;
    EXPECT_TRUE(undo.LoadStream(stream.data(), stream.size(), readOffset, readCount, &working));
    EXPECT_EQ(undo.GetRecordCount(), count);
}

// A worker reads the main duel's stream while the main thread may take the work back at any
// record: every stopped read must keep what it read, so reads always advance, and the pieces
// together must give the duel one read gives.
TEST_F(UndoStreamTest, AStreamReadInStoppedPiecesGivesTheSameDuelAsOneRead)
{
    struct Case {
        const char* what;
        int32_t slice;  // records a piece reads (-1: the rest)
        bool fromStart; // the copy has redone nothing yet (its first read)
        bool flagStops; // every other read is stopped by the work flag before its first record
    };
    const Case cases[] = {
        {"one read from the start", -1, true, false},
        {"single records from the start", 1, true, false},
        {"pieces of 3 from the start, cancelled between", 3, true, true},
        {"pieces of 5 after an earlier read was redone", 5, false, false},
        {"pieces of 16 after an earlier read was redone, cancelled between", 16, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CDuel> original = Started();
        ASSERT_NE(original, nullptr);
        std::unique_ptr<CDuel> copy = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(copy, nullptr);
        copy->SetRunning(true);
        CUndoBuffer& undo = copy->GetUndoBuffer();
        uint32_t readOffset = 0;
        int32_t readCount = 0;
        int32_t saved = -1;
        // Gives the copy a history that is already applied, so that the pieces continue behind
        // redone records instead of in an empty buffer. Offset and count are kept for the reads
        // below.
        if (!c.fromStart) {
            uint32_t size = 0;
            int32_t count = 0;
            const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 1);
            const std::vector<uint8_t> early(data, data + size);
            ASSERT_TRUE(undo.LoadStream(early.data(), early.size(), readOffset, readCount, nullptr, &saved));
            undo.MoveTo(saved);
            undo.Resume(true);
        }
        // What the copy had redone (its own records after it are taken back by the next read).
        const int32_t redoneBefore = readCount;
        Play(*original);
        uint32_t size = 0;
        int32_t count = 0;
        const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 0);
        const std::vector<uint8_t> stream(data, data + size);

        std::atomic<bool> working{true};
        int32_t reads = 0;
        bool done = false;
        while (!done) {
            // Stops the loop if reads make no progress. Single records need about count reads, and
            // a stop at every other read at most doubles that, so a working reader stays well
            // below the bound.
            ASSERT_LT(reads, 4 * count + 4) << "the reads do not advance";
            // The reads with odd numbers are stopped, so the first read always gets through and
            // each stop falls between two real pieces.
            const bool stopped = c.flagStops && reads % 2 == 1;
            working = !stopped;
            const uint32_t offsetBefore = readOffset;
            const int32_t countBefore = readCount;
            // Offset, count and the buffer carry over from call to call. The result is true only
            // when the last record is in; the end of a slice gives false just as the flag does.
            done = undo.LoadStream(stream.data(), stream.size(), readOffset, readCount, &working, &saved, c.slice);
            ++reads;
            // A false result has two meanings, which IsStreamCancelled tells apart: interrupted
            // and to be continued, or refused with an error text.
            ASSERT_TRUE(done || undo.IsStreamCancelled()) << undo.GetStreamError();
            EXPECT_EQ(undo.GetStreamError(), "");
            EXPECT_EQ(undo.GetRecordCount(), readCount) << "every record read is kept";
            EXPECT_EQ(undo.GetPosition(), redoneBefore) << "reading applies nothing";
            EXPECT_TRUE(undo.CanWrite());
            if (stopped) {
                EXPECT_EQ(readCount, countBefore);
                // A stopped read leaves the offset alone. The lower limit is the end of the
                // header, the first place where a record can begin.
                EXPECT_EQ(readOffset, std::max<uint32_t>(offsetBefore, CUndoBuffer::STREAM_HEADER_SIZE));
            } else if (!done) {
                EXPECT_GT(readCount, countBefore);
            }
        }
        EXPECT_EQ(readOffset, size);
        EXPECT_EQ(readCount, count);
        // Makes sure that the case really was read in several pieces; otherwise it would repeat
        // the single read.
        if (c.slice > 0) {
            EXPECT_GT(reads, 1);
        }
        undo.MoveTo(saved);
        undo.Resume(true);
        EXPECT_EQ(DigestDiff(DuelDigest(*copy), DuelDigest(*original)), "");
        EXPECT_EQ(undo.ComputeHash(-1), original->GetUndoBuffer().ComputeHash(-1));
    }
}

TEST_F(UndoStreamTest, ReceivedTailsConvergeTwoDuels)
{
    std::unique_ptr<CDuel> host = Started();
    std::unique_ptr<CDuel> client = Started();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    // Both duels were started in the same way, so the whole history up to here is shared. The
    // equal hashes confirm it for the kinds.
    const int32_t common = client->GetUndoBuffer().GetRecordCount();
    ASSERT_EQ(host->GetUndoBuffer().ComputeHash(common), client->GetUndoBuffer().ComputeHash(common));
    // The client went its own way after the common position; the host's tail replaces it.
    client->GetPlayers()[1]->LoseLife(7);
    Play(*host);
    CUndoBuffer& hostUndo = host->GetUndoBuffer();
    int32_t last = 0;
    // The size covers only the records from common on, without a header. The second result is the
    // size of the last record alone.
    const int32_t bytes = hostUndo.GetSerialisedSizeAfter(common, last);
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(last, hostUndo.LastRecord()->SerialisedSize());
    std::vector<uint8_t> tail(static_cast<size_t>(bytes));
    // One byte short is enough for a refusal.
    EXPECT_FALSE(hostUndo.SerialiseTail(tail.data(), tail.size() - 1, common)) << "too small a buffer";
    ASSERT_TRUE(hostUndo.SerialiseTail(tail.data(), tail.size(), common));
    // A tail carries no count or start of its own, so both are passed along with it. The client
    // first gives up its records from common on, here the loss of 7 life, and then applies the
    // host's.
    ASSERT_TRUE(client->GetUndoBuffer().ReceiveRecords(tail.data(), tail.size(), hostUndo.GetRecordCount() - common, common));
    EXPECT_EQ(DigestDiff(DuelDigest(*client), DuelDigest(*host)), "");
    EXPECT_EQ(client->GetUndoBuffer().ComputeHash(-1), hostUndo.ComputeHash(-1));
    EXPECT_TRUE(client->GetUndoBuffer().CanWrite());

    // A tail that claims more records than its bytes hold applies nothing.
    const int32_t count = client->GetUndoBuffer().GetRecordCount();
    // 100 bytes hold a single 80-byte record, while five need at least 400.
    EXPECT_FALSE(client->GetUndoBuffer().ReceiveRecords(tail.data(), 100, 5, count));
    EXPECT_EQ(client->GetUndoBuffer().GetRecordCount(), count);

    int32_t size = 0;
    // There is nothing after the last record, so the size is 0 rather than an error.
    EXPECT_EQ(hostUndo.GetSerialisedSizeAfter(hostUndo.GetRecordCount(), size), 0);
}

TEST_F(UndoStreamTest, CopiesForTheComputerOpponentVoidOrderingsAndReplayInTheCopy)
{
    std::unique_ptr<CDuel> main = Started();
    std::unique_ptr<CDuel> copy = Started();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(copy, nullptr);
    CUndoBuffer& undo = main->GetUndoBuffer();
    const int32_t from = undo.GetRecordCount();
    main->GetPlayers()[0]->LoseLife(4);
    main->GetPlayers()[1]->ShuffleLibrary(true, false);
    main->GetPlayers()[1]->DrawCard(true);

    // Deliberately too small: the life loss, the shuffle and the draw make at least three records.
    std::vector<CUndoRecord> records(2);
    // The count goes in as the room available and comes out as the number copied. A refusal sets
    // it to 0, so that a caller cannot go on with a partial copy.
    int32_t count = static_cast<int32_t>(records.size());
    EXPECT_FALSE(undo.CopyRecordsAfter(from, records.data(), count)) << "they do not fit";
    EXPECT_EQ(count, 0);
    count = 5;
    // Nothing after the last record also counts as a failure, even though there is room.
    EXPECT_FALSE(undo.CopyRecordsAfter(undo.GetRecordCount(), records.data(), count));
    records.resize(16);
    count = static_cast<int32_t>(records.size());
    ASSERT_TRUE(undo.CopyRecordsAfter(from, records.data(), count));
    // A voided ordering still takes up its place, so indices in the copy stay in step with the
    // main duel.
    ASSERT_EQ(count, undo.GetRecordCount() - from);
    bool voided = false;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_NE(records[static_cast<size_t>(i)].kind, UNDO_LIBRARY_ORDER);
        // The extra block belongs to the main duel's record. The copies must not refer to it,
        // which is why orderings are turned into UNDO_VOID.
        EXPECT_EQ(records[static_cast<size_t>(i)].extra, nullptr);
        voided = voided || records[static_cast<size_t>(i)].kind == UNDO_VOID;
    }
    EXPECT_TRUE(voided);
    // Unlike LoadStream, this applies the records at once: the copy's life total is 20 - 4 = 16
    // with no further call.
    copy->GetUndoBuffer().AppendAndReplay(records.data(), count);
    EXPECT_FALSE(copy->GetUndoBuffer().IsReplaying());
    EXPECT_TRUE(copy->GetUndoBuffer().IsAtEnd());
    EXPECT_EQ(copy->GetPlayers()[0]->GetLifeTotal(), 16);
    // Only the number of cards is compared. The shuffle was voided, so the two libraries may be in
    // different orders.
    EXPECT_EQ(copy->GetPlayers()[1]->GetHandCount(), main->GetPlayers()[1]->GetHandCount());
    // The records came with the main duel as owner and must be bound to the duel that now holds
    // them.
    EXPECT_EQ(copy->GetUndoBuffer().RecordAt(from)->owner, copy.get());
}

TEST_F(UndoStreamTest, StreamsThatAreNotWhatTheyClaimAreRefusedAndChangeNothing)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 1);
    const std::vector<uint8_t> good(data, data + size);

    // The lambdas capture nothing, so plain function pointers are enough. Each gets its own copy
    // of the good stream and spoils one thing in it.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"wrong signature", [](std::vector<uint8_t>& s) { s[0] ^= 1; }},
        {"version 2", [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 4, 2); }},
        {"shorter than its header", [](std::vector<uint8_t>& s) { s.resize(100); }},
        {"total size beyond the bytes", [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 8, static_cast<uint32_t>(s.size() + 1)); }},
        {"count beyond the bytes", [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 12, 0x7FFFFFFF); }},
        {"negative count", [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 12, 0xFFFFFFFF); }},
        {"truncated in the records", [](std::vector<uint8_t>& s) {
             // 50 is less than one record, so the cut falls inside the last one. The total size is
             // then set to the new length, so that the damage is not given away by the size in the
             // header.
             s.resize(s.size() - 50);
             qv_Bytes_Put32(s.data() + 8, static_cast<uint32_t>(s.size()));
         }},
        {"an unknown kind", [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 280 + 4, 75); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        // The duel has a history of its own, because the point is that a refusal leaves it in
        // place.
        std::unique_ptr<CDuel> duel = Started();
        ASSERT_NE(duel, nullptr);
        CUndoBuffer& undo = duel->GetUndoBuffer();
        const int32_t before = undo.GetRecordCount();
        const std::string digest = DuelDigest(*duel);
        uint32_t readOffset = 0;
        int32_t readCount = 0;
        // Offset and count of 0 ask for a fresh load, which normally drops the history. The stream
        // therefore has to be checked completely before anything is dropped, down to the kind of
        // its first record.
        EXPECT_FALSE(undo.LoadStream(bad.data(), bad.size(), readOffset, readCount)) << c.what;
        EXPECT_FALSE(undo.GetStreamError().empty()) << c.what;
        EXPECT_TRUE(undo.CanWrite()) << c.what;
        EXPECT_EQ(DigestDiff(DuelDigest(*duel), digest), "") << c.what;
        EXPECT_EQ(undo.GetRecordCount(), before) << c.what;
    }
}

TEST_F(UndoStreamTest, OldCardKeysAreRemappedAndTheOppositeByteOrderIsRead)
{
    // A key is a number shifted up by seven bits with a small value below it. Only the upper part
    // is replaced, 80949 by 1 here, and the low bits, 5, stay.
    EXPECT_EQ(CUndoBuffer::RemapRestoredKey((80949 << 7) | 5), (1 << 7) | 5);
    EXPECT_EQ(CUndoBuffer::RemapRestoredKey((115018 << 7) | 127), (20 << 7) | 127);
    // A number without a replacement comes back unchanged, and so does -1, the id for none.
    EXPECT_EQ(CUndoBuffer::RemapRestoredKey((12345 << 7) | 3), (12345 << 7) | 3);
    EXPECT_EQ(CUndoBuffer::RemapRestoredKey(-1), -1);

    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    CObject* card = original->GetPlayers()[0]->GetLibrary()[0];
    card->PutInGraveyard();
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = original->GetUndoBuffer().Serialise(-1, size, count, 1);
    std::vector<uint8_t> swapped(data, data + size);
    // A writer of the other byte order: every record word reversed, the two 16-bit values of a
    // halves word each reversed in place.
    qv_Bytes_Put32(swapped.data() + 20, CUndoBuffer::STREAM_OPPOSITE_ORDER);
    size_t at = 280;
    for (int32_t i = 0; i < count; ++i) {
        const CUndoRecord& record = *original->GetUndoBuffer().RecordAt(i);
        for (size_t w = 0; w < 80; w += 4) {
            uint8_t* p = swapped.data() + at + w;
            // These two words of a zone change hold two 16-bit values each. Reversing all four
            // bytes would also exchange the values: 01 00 02 00 must become 00 01 00 02, not 00 02
            // 00 01.
            const bool halves = (record.kind == UNDO_ZONE_CHANGE_BEGIN || record.kind == UNDO_ZONE_CHANGE_END) && (w == 52 || w == 56);
            if (halves) {
                std::swap(p[0], p[1]);
                std::swap(p[2], p[3]);
            } else {
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            }
        }
        // The fixed step of 80 is right only while no record has a block; nothing is shuffled in
        // this test.
        ASSERT_FALSE(record.HasExtraBlockKind());
        at += 80;
    }
    std::unique_ptr<CDuel> fresh = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(fresh, nullptr);
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    // The records are only compared, not applied, so this duel is not set running.
    ASSERT_TRUE(fresh->GetUndoBuffer().LoadStream(swapped.data(), swapped.size(), readOffset, readCount));
    for (int32_t i = 0; i < count; ++i) {
        const CUndoRecord& want = *original->GetUndoBuffer().RecordAt(i);
        const CUndoRecord& got = *fresh->GetUndoBuffer().RecordAt(i);
        EXPECT_EQ(got.kind, want.kind);
        // Subjects are compared by id, since each duel has its own objects.
        EXPECT_EQ(got.SubjectId(), want.SubjectId());
        // Covers the payload words from 16 to 68, the halves words among them; the owner is left
        // out because it differs by duel.
        for (int32_t offset = 16; offset <= 68; offset += 4) EXPECT_EQ(got.Int(offset), want.Int(offset)) << i << '@' << offset;
    }

    // A zone no rule knows: the record keeps its place and applies nothing.
    std::vector<uint8_t> odd(data, data + size);
    // The card's move is the last thing that happened, so its closing record is the last one. With
    // no blocks in the stream its offset is simply 280 + 80 * last.
    const int32_t last = count - 1;
    ASSERT_EQ(original->GetUndoBuffer().RecordAt(last)->kind, UNDO_ZONE_CHANGE_END);
    qv_Bytes_Put32(odd.data() + 280 + 80 * static_cast<size_t>(last) + 24, 200);
    std::unique_ptr<CDuel> other = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(other, nullptr);
    other->SetRunning(true);
    // Set back to 0, as the values from the load above would ask this one to continue at the end
    // of the stream.
    readOffset = 0;
    readCount = 0;
    ASSERT_TRUE(other->GetUndoBuffer().LoadStream(odd.data(), odd.size(), readOffset, readCount));
    // A bad value inside a known kind does not refuse the stream, unlike an unknown kind: that one
    // record is voided and the rest are kept.
    EXPECT_EQ(other->GetUndoBuffer().RecordAt(last)->kind, UNDO_VOID);
    other->GetUndoBuffer().MoveTo(count);
    other->GetUndoBuffer().Resume(true);
    // The card is looked up by its key, because the pointer belongs to the original duel. Since
    // the voided record was the one to complete the move, the card is still in the library.
    EXPECT_EQ(other->FindObjectByKey(UndoIdOf(card))->GetZone(), ZONE_LIBRARY);
}

} // namespace
