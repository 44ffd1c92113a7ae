/*
 * Exercises the questions a duel puts to its players, from being taken out of the pool to being
 * released. A test acquires a query from the duel's CQueryPool, fills or asks it, which puts it on
 * the pending list, and then lets someone answer: the test itself, a recording presentation, an
 * automation, a search decision or the network timer. An answer does not end a query. It stays
 * pending, and keeps the duel busy, until Release. The fakes are handed to the pool through
 * QueryServices, while the computer opponent and the network services go into the fixture's
 * services before the duel is built.
 */
#include "rules/duel/Query.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/FakeQueryNetwork.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::FakeQueryNetwork;
using duel_test::TwoPlayerConfig;

namespace {

// A presentation that records what it is shown; the test writes the answers.
class TestAnswerer : public IQueryPresentation {
public:
    QueryBoxHandle OpenMessageBox(CQueryMessageBox& query, const MessageBoxLayout& layout) override
    {
        opened.push_back(&query);
        lastLayout = layout;
        // Handles count up from 1, so 0 stays free to mean that no box is open, which is how the
        // tests read GetPresentationBox.
        return ++nextBox;
    }
    void UpdateMessageBoxItem(QueryBoxHandle, int32_t, const MessageBoxChoice&) override { ++updates; }
    void SelectMessageBoxItem(QueryBoxHandle, int32_t index) override { selected = index; }
    void SetMessageBoxItemAmount(QueryBoxHandle, int32_t, int32_t, int32_t, int32_t) override {}
    void TrimMessageBox(QueryBoxHandle, int32_t count) override { trimmedTo = count; }
    void CloseMessageBox(QueryBoxHandle box) override { closed.push_back(box); }
    void CloseQueryBoxes() override { ++queryBoxesClosed; }
    void ShowQuery(CQueryBase& query) override { shown.push_back(&query); }

    std::vector<CQueryMessageBox*> opened;
    std::vector<CQueryBase*> shown;
    std::vector<QueryBoxHandle> closed;
    MessageBoxLayout lastLayout;
    QueryBoxHandle nextBox = 0;
    int32_t updates = 0;
    // The value -1 tells "never called" apart from a call with index or count 0.
    int32_t selected = -1;
    int32_t trimmedTo = -1;
    int32_t queryBoxesClosed = 0;
};

// Holds a finished two-player duel for the tests that need no special services at build time. Both
// seats keep the configuration's default kinds.
class QueryTest : public DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
        duel = Build(TwoPlayerConfig());
        // A fatal failure in SetUp keeps the test body from running, so the tests use pool, ash
        // and brine without checking them.
        ASSERT_NE(duel, nullptr);
        pool = &duel->GetQueryPool();
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
    }

    // A filled message box for the player with count choices, those in disabledMask disabled.
    CQueryMessageBox* Box(CPlayer* player, int32_t count, uint32_t disabledMask, int32_t minAnswers = 1,
                          int32_t maxAnswers = 1)
    {
        // Fill comes first because it ties the box to the duel and the player and puts it on the
        // pending list. The caller has to release the box, or the duel stays busy.
        CQueryMessageBox* box = pool->AcquireMessageBoxQuery();
        box->Fill(*duel, nullptr, player, nullptr, nullptr, CQueryMessageBox::KIND_OPTIONAL, 0);
        for (int32_t i = 0; i < count; ++i) {
            MessageBoxChoice choice;
            choice.key = "CHOICE_" + std::to_string(i);
            // Bit i of the mask disables choice i: 0b0100 disables choice 2 alone.
            choice.enabled = ((disabledMask >> i) & 1u) == 0;
            // Adding is expected to succeed, so count must not go above MAX_CHOICES. A test of the
            // refusal adds its extra choice itself.
            EXPECT_TRUE(box->CopyAnswer(choice));
        }
        box->SetAnswerRange(minAnswers, maxAnswers);
        return box;
    }

    // The duel owns the pool and both players, so the three raw pointers below are dangling once
    // it is reset. As a member of the derived fixture it is destroyed before the base fixture's
    // own members.
    std::unique_ptr<CDuel> duel;
    CQueryPool* pool = nullptr;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

// ---- message-box answer masks ------------------------------------------------------------------

TEST_F(QueryTest, DefaultAnswerIsTheLowestValidMask)
{
    // An answer is a bit mask over the choices, and the default is found by trying masks upward
    // from 0. With choice 0 of three disabled and exactly two answers wanted, 3 and 5 contain
    // choice 0, so 6 is the first that fits, giving {1, 2}. When no mask fits the answer list is
    // empty, but a box with no choices at all answers index 0.
    struct Case {
        const char* what;
        int32_t choices;
        uint32_t disabled;
        int32_t minAnswers, maxAnswers;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"choice 0 disabled: choice 1", 3, 0b001, 1, 1, {1}},
        {"all enabled: choice 0", 3, 0, 1, 1, {0}},
        {"all disabled: nothing", 3, 0b111, 1, 1, {}},
        {"two of three, choice 0 disabled", 3, 0b001, 2, 2, {1, 2}},
        {"none allowed: the empty mask", 3, 0, 0, 1, {}},
        {"no choices: index 0", 0, 0, 1, 1, {0}},
        {"the last of 16 choices", 16, 0x7FFF, 1, 1, {15}},
    };
    for (const Case& c : cases) {
        CQueryMessageBox* box = Box(ash, c.choices, c.disabled, c.minAnswers, c.maxAnswers);
        box->SetDefaultAnswer();
        EXPECT_EQ(box->GetAnswers(), c.expected) << c.what;
        // Released inside the loop, so each case starts from a box without the previous choices.
        pool->Release(box);
    }
}

TEST_F(QueryTest, ValidAnswersAndTheLastOne)
{
    // Four choices give the masks 0 to 15. Valid ones have one or two bits set and leave bit 2
    // clear.
    CQueryMessageBox* box = Box(ash, 4, 0b0100, 1, 2); // choice 2 disabled, one or two answers
    struct Case {
        uint32_t mask;
        bool valid;
        bool last;
    };
    const Case cases[] = {
        {0b0000, false, false}, // too few
        {0b0001, true, false},
        {0b0011, true, false},
        {0b0100, false, false}, // disabled
        {0b0111, false, false}, // too many
        {0b1001, true, false},
        {0b1010, true, true}, // 0b1011..0b1111: too many or disabled
        {0b1000, true, false},
        {0x10, false, true}, // a choice that does not exist
        {0x80000000u, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box->IsValidAnswer(c.mask), c.valid) << c.mask;
        // A mask is the last one when no higher mask is valid, whether or not it is valid itself.
        // That is why 0x10 counts as last but 0b1000 does not: 0b1001 still follows it.
        EXPECT_EQ(box->IsLastValidAnswer(c.mask), c.last) << c.mask;
        // The first mask with a bit past the four choices is 1 << 4, or 0x10. This check looks at
        // the bits alone and ignores disabled choices and the answer range.
        EXPECT_EQ(box->HasChoiceBeyond(c.mask), c.mask >= 0x10) << c.mask;
    }
}

TEST_F(QueryTest, CountAnswersFollowsTheEstimateWithoutOverflow)
{
    // The estimate adds (n-k)^k / (k+1)^k for each allowed size k, cutting every term down to a
    // whole number. For 5 choices and sizes 1 to 2 that is 4/2 + 9/9 = 3. For 16 choices, size 3
    // gives 2197/64, which counts as 34. It is not the true number of combinations, so the
    // expected values must not be "corrected" to binomials.
    struct Case {
        const char* what;
        int32_t choices;
        int32_t minAnswers, maxAnswers;
        int32_t amount;
        int32_t expected;
    };
    // The largest int32_t as the upper size shows that the loop is bounded by the choice count:
    // counting up to it would take very long, and stepping past it would overflow.
    const int32_t huge = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"3 choose 1", 3, 1, 1, 0, 1},      // 2^1 / 2^1
        {"5 choose 1 or 2", 5, 1, 2, 0, 3}, // 4/2 + 9/9
        {"min above max", 5, 3, 2, 0, 0},
        {"no choices: the first item's amount", 0, 1, 1, 7, 7},
        {"no choices and no items", 0, 1, 1, -1, 0},
        {"sizes above the choices add nothing", 3, 4, 40, 0, 0},
        // k = 0..7 give 1, 7, 21, 34, 33, 20, 8, 2 and every larger k truncates to 0; the loop
        // stops at the choice count instead of walking to the maximum.
        {"16 choices, any number", 16, 0, huge, 0, 126},
        {"negative sizes choose nothing", 3, -5, 0, 0, 1},
    };
    for (const Case& c : cases) {
        CQueryMessageBox* box = Box(ash, c.choices, 0, c.minAnswers, c.maxAnswers);
        // An amount of -1 means the box gets no item. With no choices, the count comes from the
        // first item's amount, 7 here, and is 0 without an item.
        if (c.amount >= 0) box->AddItem({1, c.amount, 0, 0});
        EXPECT_EQ(box->CountAnswers(), c.expected) << c.what;
        pool->Release(box);
    }
}

TEST_F(QueryTest, ChoicesBeyondTheBoundAreRefused)
{
    // The box is full from the start and accepts any number of answers from 0 to 16, so every mask
    // of 16 bits is valid.
    CQueryMessageBox* box = Box(ash, CQueryMessageBox::MAX_CHOICES, 0, 0, CQueryMessageBox::MAX_CHOICES);
    MessageBoxChoice extra;
    extra.key = "ONE_TOO_MANY";
    // A refused choice is reported by the return value and leaves the box as it was, which the
    // count below confirms.
    EXPECT_FALSE(box->CopyAnswer(extra));
    EXPECT_EQ(box->GetChoiceCount(), CQueryMessageBox::MAX_CHOICES);
    // Every subset of the 16 is walked at most once: the full mask is the last valid one.
    EXPECT_TRUE(box->IsValidAnswer(0xFFFF));
    EXPECT_TRUE(box->IsLastValidAnswer(0xFFFF));
    EXPECT_FALSE(box->IsLastValidAnswer(0));
    // Bit 16 names a seventeenth choice, which cannot exist. The mask is refused for that, not for
    // its number of answers.
    EXPECT_FALSE(box->IsValidAnswer(0x10000));
    // With only the top choice enabled the default walk goes all the way up and finds it.
    for (int32_t i = 0; i < 15; ++i) box->GetChoices()[static_cast<size_t>(i)].enabled = false;
    // The range has to be narrowed before the default is asked for. With a minimum of 0 the empty
    // mask would win at once, whereas now the walk must reach 0x8000, the one mask holding only
    // choice 15.
    box->SetAnswerRange(1, 1);
    box->SetDefaultAnswer();
    EXPECT_EQ(box->GetAnswers(), std::vector<int32_t>({15}));
    pool->Release(box);
}

// ---- pools and the pending list -----------------------------------------------------------------

TEST_F(QueryTest, PoolsGrowByAppendingAndReuseReleasedQueries)
{
    // Capacity is there from the beginning, while size counts the queries made so far. That is why
    // the other pools report room but a size of 0.
    EXPECT_EQ(pool->GetPoolCapacity(QUERY_TARGET), CQueryPool::TARGET_CAPACITY);
    for (QueryKind kind : {QUERY_PUMP, QUERY_MESSAGE_BOX, QUERY_COLOUR, QUERY_MANA}) {
        EXPECT_EQ(pool->GetPoolCapacity(kind), CQueryPool::OTHER_CAPACITY);
        EXPECT_EQ(pool->GetPoolSize(kind), 0u);
    }
    std::vector<CQueryMessageBox*> taken;
    for (int32_t i = 0; i < 6; ++i) taken.push_back(pool->AcquireMessageBoxQuery());
    for (int32_t i = 0; i < 6; ++i) {
        // The pool index counts from 1 and the plain index from 0, so the first box has 1 and 0.
        EXPECT_EQ(taken[static_cast<size_t>(i)]->GetPoolIndex(), i + 1);
        EXPECT_EQ(taken[static_cast<size_t>(i)]->GetIndex(), i);
        EXPECT_TRUE(taken[static_cast<size_t>(i)]->IsInUse());
    }
    EXPECT_EQ(pool->GetPoolSize(QUERY_MESSAGE_BOX), 6u);
    EXPECT_EQ(pool->GetPoolSize(QUERY_PUMP), 0u);

    // A released query is the next one handed out; the pool does not grow.
    pool->Release(taken[2]);
    EXPECT_FALSE(taken[2]->IsInUse());
    // Coming back as the same pointer shows that released queries are reused before new ones are
    // made. Code that keeps a pointer past Release may therefore be looking at someone else's
    // question.
    EXPECT_EQ(pool->AcquireMessageBoxQuery(), taken[2]);
    EXPECT_EQ(pool->GetPoolSize(QUERY_MESSAGE_BOX), 6u);
    // All six are in use again, so this request has to append a seventh.
    EXPECT_EQ(pool->AcquireMessageBoxQuery()->GetPoolIndex(), 7);

    // A query no pool holds is deleted by its release (the sanitizer build checks it).
    CQueryMessageBox* loose = new CQueryMessageBox();
    // Filling is what makes a query pending, not acquiring it: the seven pooled boxes are in use,
    // yet none of them is on the list. That also lets the last check expect an empty list while
    // they are still taken.
    loose->Fill(*duel, nullptr, ash, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(pool->HasPendingQueries());
    pool->Release(loose);
    EXPECT_FALSE(pool->HasPendingQueries());
}

TEST_F(QueryTest, PendingListHoldsTheDuelUntilRelease)
{
    // The clock moves before anything is asked, so the 12.5 found in the list entry can only be
    // the time of asking.
    shell.AdvanceGameClock(12.5f);
    EXPECT_FALSE(pool->HasPendingQueries());
    CQueryMessageBox* box = Box(ash, 2, 0);
    // A second Fill must not add a second entry, or a single Release would leave the duel busy for
    // good.
    box->Fill(*duel, nullptr, ash, nullptr, nullptr, 0, 0); // asked again: still one entry
    CQueryPump* pump = pool->AcquirePumpQuery();
    QueryValueRecord record;
    record.maximum = 3;
    pump->Ask(record, 0, brine, *duel, nullptr, nullptr);

    // Entries stand in the order of asking: the box in front, the pump at the back.
    ASSERT_EQ(pool->GetPending().size(), 2u);
    EXPECT_EQ(pool->GetPending().front().kind, QUERY_MESSAGE_BOX);
    EXPECT_EQ(pool->GetPending().front().query, box);
    EXPECT_FLOAT_EQ(pool->GetPending().front().time, 12.5f);
    EXPECT_EQ(pool->GetPending().back().kind, QUERY_PUMP);
    EXPECT_TRUE(pool->HasPendingQueryOf(ash));
    EXPECT_TRUE(pool->HasPendingQueryOf(brine));
    EXPECT_TRUE(duel->IsBusyAny());

    pool->Release(box);
    EXPECT_FALSE(pool->HasPendingQueryOf(ash));
    // The pointer may still be read because the pool keeps the object. Release has cut it off from
    // the duel and emptied its choices, so the next user starts clean.
    EXPECT_EQ(box->GetDuel(), nullptr);
    EXPECT_EQ(box->GetChoiceCount(), 0);
    pool->Release(pump);
    EXPECT_FALSE(pool->HasPendingQueries());
    EXPECT_FALSE(duel->IsBusyAny());
}

// ---- answer paths --------------------------------------------------------------------------------

TEST_F(QueryTest, TestAnswererAnswerReachesTheAskerOnItsNextUpdate)
{
    TestAnswerer answerer;
    QueryServices services;
    services.presentation = &answerer;
    // The services are set before Build, since that is when the box looks for someone to show it
    // to.
    pool->SetServices(services);

    // The asker: keeps the query in the player's slot and reads it on each of its updates.
    struct Asker {
        CQueryPool* pool;
        CPlayer* player;
        int32_t answer = -1;
        void Update()
        {
            CQueryMessageBox* box = player->GetQuerySlots().GetMessageBoxQuery();
            // Both exits are normal: no box in the slot means nothing is being asked, and an
            // unanswered box means trying again on the next update.
            if (!box || !box->IsAnswered()) return;
            // The answer is copied out before Release, because the box goes back to the pool
            // there. Taking the front is valid because this box demands at least one answer.
            answer = box->GetAnswers().front();
            pool->Release(box);
        }
    } asker{pool, ash};

    CQueryMessageBox* box = Box(ash, 3, 0b001);
    // The slot is how the asker finds its box again. Release empties it, which is checked further
    // down.
    ash->GetQuerySlots().SetMessageBoxQuery(box);
    box->Build();
    ASSERT_EQ(answerer.opened.size(), 1u);
    EXPECT_EQ(answerer.opened[0], box);
    EXPECT_TRUE(answerer.lastLayout.choiceBox);
    EXPECT_FLOAT_EQ(answerer.lastLayout.y, 0.5f);
    // The presentation is told the number of choices, all three of them, with the disabled one
    // counted.
    EXPECT_EQ(answerer.trimmedTo, 3);
    EXPECT_NE(box->GetPresentationBox(), 0u);

    asker.Update();
    EXPECT_EQ(asker.answer, -1);
    EXPECT_TRUE(duel->IsBusyAny());

    // A refused mask changes nothing. The box stays unanswered and open, so the player can try
    // again with another one.
    EXPECT_FALSE(box->AnswerMask(0b001)) << "a disabled choice cannot be confirmed";
    EXPECT_FALSE(box->AnswerMask(0b110)) << "one answer only";
    EXPECT_FALSE(box->IsAnswered());
    EXPECT_TRUE(box->AnswerMask(0b100));
    EXPECT_EQ(asker.answer, -1) << "nothing is read before the asker's update";

    asker.Update();
    // Mask 0b100 has only bit 2 set, so the asker reads choice index 2.
    EXPECT_EQ(asker.answer, 2);
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr);
    EXPECT_FALSE(ash->GetQuerySlots().HasOpenQuery());
    EXPECT_FALSE(duel->IsBusyAny());
    ASSERT_EQ(answerer.closed.size(), 1u) << "the released box leaves the screen";
}

// A duel going away closes its players' open boxes first, while the players still exist.
TEST_F(QueryTest, DestroyingTheDuelClosesOpenQueriesWhileThePlayersExist)
{
    // Notes how many players the duel still has at the moment a box is closed, which cannot be
    // found out after the destruction.
    class CountingAnswerer : public TestAnswerer {
    public:
        void CloseMessageBox(QueryBoxHandle box) override
        {
            TestAnswerer::CloseMessageBox(box);
            // Asks for the main duel instead of using the fixture's pointer, because
            // unique_ptr::reset clears that pointer before the destructor runs.
            playersAtClose.push_back(CDuel::MainDuel() ? CDuel::MainDuel()->GetPlayers().size() : 0u);
        }
        std::vector<size_t> playersAtClose;
    } answerer;
    QueryServices services;
    services.presentation = &answerer;
    pool->SetServices(services);
    CQueryMessageBox* box = Box(brine, 2, 0);
    brine->GetQuerySlots().SetMessageBoxQuery(box);
    box->Build();
    ASSERT_NE(box->GetPresentationBox(), 0u);
    duel.reset();
    ASSERT_EQ(answerer.closed.size(), 1u);
    // A single entry of 2 proves both halves: the box was closed exactly once, and neither player
    // was gone by then.
    EXPECT_EQ(answerer.playersAtClose, (std::vector<size_t>{2u}));
}

TEST_F(QueryTest, HeadlessPresentationLeavesTheQueryPending)
{
    // No services are set in this test. Build then opens nothing and invents no answer, so the
    // query waits until someone releases it.
    CQueryMessageBox* box = Box(ash, 2, 0);
    box->Build();
    EXPECT_FALSE(box->IsAnswered());
    EXPECT_TRUE(pool->HasPendingQueries());
    EXPECT_EQ(box->GetPresentationBox(), 0u);
    pool->Release(box);
}

TEST_F(QueryTest, PumpWithNothingToChooseIsAnsweredAtOnce)
{
    struct Case {
        int32_t maximum;
        bool atOnce;
        int32_t answer;
    };
    // A maximum of 0 or 1 leaves nothing to ask, and the maximum itself becomes the answer. From 2
    // upward the player has to choose, and the answer reads 0 in the meantime.
    const Case cases[] = {{1, true, 1}, {0, true, 0}, {2, false, 0}};
    for (const Case& c : cases) {
        CQueryPump* pump = pool->AcquirePumpQuery();
        QueryValueRecord record;
        record.maximum = c.maximum;
        // A leftover value that no case expects, so the checks below fail if Ask does not
        // overwrite it.
        record.answer = 99;
        pump->Ask(record, 5, ash, *duel, nullptr, nullptr);
        EXPECT_EQ(pump->IsAnswered(), c.atOnce) << c.maximum;
        EXPECT_EQ(record.answer, c.answer) << c.maximum;
        EXPECT_EQ(record.answerCopy, c.answer) << c.maximum;
        EXPECT_EQ(record.parameter, 5);
        EXPECT_EQ(record.player, ash);
        EXPECT_TRUE(pool->HasPendingQueries()) << "answered or not, it waits for its release";
        if (!c.atOnce) {
            EXPECT_FALSE(pump->AnswerNumber(3)) << "above the maximum";
            EXPECT_TRUE(pump->AnswerNumber(2));
            // The pump writes into the caller's record, not a copy of it, so the record has to
            // live as long as the pump can still be answered.
            EXPECT_EQ(record.answer, 2);
        }
        pool->Release(pump);
    }
    EXPECT_FALSE(pool->HasPendingQueries());
}

TEST_F(QueryTest, ColourDefaultsToThePredominantLandColour)
{
    // The chest receives the colour answer, so the reference is held for the whole test, past the
    // release of the query.
    CDataChestRef chestRef = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CDataChest& chest = *chestRef.get();
    CQueryColour* colour = pool->AcquireColourQuery();
    colour->Ask(*duel, &chest, nullptr, "CHOOSE_A_COLOUR", ash, nullptr, false);
    const int32_t predominant = ash->GetPredominantColour();
    // The default is already in the chest while the question is open. It is stored as a bit, not
    // as a colour number: colour 2 would be stored as 4.
    EXPECT_EQ(static_cast<uint32_t>(chest.GetColour(CHEST_KEY_COLOUR_ANSWER)), 1u << predominant);
    EXPECT_FALSE(colour->IsAnswered()) << "a local human chooses";
    // An index outside the colours is refused and leaves the query open for the valid answer that
    // follows.
    EXPECT_FALSE(colour->AnswerColour(6));
    EXPECT_TRUE(colour->AnswerColour(COLOUR_BLUE));
    EXPECT_EQ(colour->GetAnswerMask(), 1u << COLOUR_BLUE);
    pool->Release(colour);
    EXPECT_FALSE(pool->HasPendingQueries());
}

TEST_F(QueryTest, ManaQueryWaitsOnlyWhenThePlayerHasAChoice)
{
    // Nothing on the battlefield: no cost can be paid, so the query is over at once, unpaid.
    CQueryMana* mana = pool->AcquireManaQuery();
    mana->Ask(*duel, nullptr, ash, nullptr, CManaCost(L"{1}{R}"), true);
    EXPECT_TRUE(mana->IsAnswered());
    EXPECT_FALSE(mana->IsPaid());
    // Being over is not the same as being released: even a query that was settled inside Ask keeps
    // its entry.
    EXPECT_TRUE(pool->HasPendingQueries());
    pool->Release(mana);

    // Put two lands of different colours into play: a generic cost leaves the player a choice.
    // (A creature that makes mana would not do: it cannot tap in the turn it came.)
    std::vector<CObject*> sources;
    std::vector<std::string> names;
    // Walks a copy of the library, so the loop does not depend on the library staying unchanged.
    for (CObject* card : std::vector<CObject*>(ash->GetLibrary().begin(), ash->GetLibrary().end())) {
        if (sources.size() == 2 || !card->GetSpec() || !card->HasCardType(CARD_TYPE_LAND)) continue;
        const std::string& name = card->GetSpec()->GetCardName();
        // Two lands of one name would not count as two kinds, so a name that was already taken is
        // skipped.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        sources.push_back(card);
    }
    ASSERT_EQ(sources.size(), 2u) << "the shipped deck has lands of two kinds";
    for (CObject* source : sources) source->PutOntoBattlefield(ash);
    // Carries out the queued moves. It has to happen before the mana is counted, which then finds
    // one for each of the two lands.
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(CQueryMana::CountAvailableMana(*ash).GetConvertedTotal(), 2);

    mana = pool->AcquireManaQuery();
    mana->Ask(*duel, nullptr, ash, nullptr, CManaCost(L"{1}"), true);
    // Either land could pay the cost of one, so the query stays open until it is told that the
    // player has paid.
    EXPECT_FALSE(mana->IsAnswered());
    EXPECT_TRUE(mana->AnswerPaid(true));
    EXPECT_TRUE(mana->IsPaid());
    pool->Release(mana);

    // A cost of three is beyond two sources.
    mana = pool->AcquireManaQuery();
    // Two available against a cost of three: the query ends at once and unpaid, as it did with an
    // empty battlefield.
    mana->Ask(*duel, nullptr, ash, nullptr, CManaCost(L"{3}"), true);
    EXPECT_TRUE(mana->IsAnswered());
    EXPECT_FALSE(mana->IsPaid());
    pool->Release(mana);
}

// ---- the neighbours: computer seats, automation, duel copies, network ----------------------------

class FakeAutomation : public IQueryAutomation {
public:
    // Only the driven seat has a command. For the others -1 says there is none, and their queries
    // take the ordinary way.
    int32_t CurrentCommand(int32_t seat) const override { return seat == drivenSeat ? command : -1; }
    int32_t AnswerIndex(int32_t, int32_t) override { return index; }
    int32_t AnswerColour(int32_t) override { return colour; }
    int32_t AnswerNumber(int32_t, int32_t) override { return number; }
    void ConsumeCommand(int32_t) override { ++consumed; }
    // Seat 0 is the first player's. The answers differ from the usual defaults: index 1 where the
    // default would be choice 0, and number 4 for the pump.
    int32_t drivenSeat = 0, command = COMMAND_ANSWER, index = 1, colour = COLOUR_RED, number = 4, consumed = 0;
};

TEST_F(QueryTest, AutomationAnswersForTheSeatItDrives)
{
    FakeAutomation automation;
    TestAnswerer answerer;
    QueryServices services;
    services.presentation = &answerer;
    services.automation = &automation;
    pool->SetServices(services);

    CQueryMessageBox* box = Box(ash, 3, 0);
    box->Build();
    EXPECT_TRUE(box->IsAnswered());
    EXPECT_EQ(box->GetAnswers(), std::vector<int32_t>({1}));
    // The automation is asked before the presentation, so nothing appears on screen for a seat it
    // drives.
    EXPECT_TRUE(answerer.opened.empty());
    pool->Release(box);

    QueryValueRecord record;
    record.maximum = 10;
    CQueryPump* pump = pool->AcquirePumpQuery();
    pump->Ask(record, 0, ash, *duel, nullptr, nullptr);
    EXPECT_TRUE(pump->IsAnswered());
    EXPECT_EQ(record.answer, 4);
    pool->Release(pump);

    CDataChestRef chestRef = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CDataChest& chest = *chestRef.get();
    // A colour query is answered under a command of its own, so the command changes before the
    // question is put.
    automation.command = IQueryAutomation::COMMAND_COLOUR;
    CQueryColour* colour = pool->AcquireColourQuery();
    colour->Ask(*duel, &chest, nullptr, "", ash, nullptr, false);
    EXPECT_TRUE(colour->IsAnswered());
    EXPECT_EQ(colour->GetAnswerMask(), 1u << COLOUR_RED);
    // Three queries have been answered by now but only one command was used up.
    EXPECT_EQ(automation.consumed, 1);
    pool->Release(colour);

    // Brine's seat is not driven: its box goes to the presentation.
    CQueryMessageBox* other = Box(brine, 2, 0);
    // Both services are still set, so only the seat decides where this box goes.
    other->Build();
    EXPECT_FALSE(other->IsAnswered());
    EXPECT_EQ(answerer.opened.size(), 1u);
    pool->Release(other);
}

// Builds no duel in SetUp. Each test first puts its own computer opponent or network into services
// and builds afterwards, because the duel is created with them.
class ComputerQueryTest : public DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
    }
};

TEST_F(ComputerQueryTest, ComputerQuestionsAreQueuedWithTheirReference)
{
    duel_test::FakeComputerOpponent computer;
    // Must be set before Build, since the configuration asks for a computer seat.
    services.computer = &computer;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    ASSERT_NE(duel, nullptr);
    CPlayer* bot = nullptr;
    for (CPlayer* player : duel->GetPlayers())
        if (player->IsComputer()) bot = player;
    ASSERT_NE(bot, nullptr);
    CQueryPool& pool = duel->GetQueryPool();
    shell.AdvanceGameClock(3.0f);

    CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
    const QueryChestRef chest{41, 42};
    box->Fill(*duel, nullptr, bot, nullptr, &chest, CQueryMessageBox::KIND_OPTIONAL, 0);
    box->Build();
    // Unlike the colour query below, a message box gets no immediate default. It waits in the
    // bot's queue until the opponent gets to it.
    EXPECT_FALSE(box->IsAnswered());
    ASSERT_EQ(bot->GetQuerySlots().GetQueuedQuestions().size(), 1u);
    EXPECT_EQ(bot->GetQuerySlots().GetQueuedQuestions()[0], box);
    // The reference identifies the question without a pointer. It carries the seat, the team and
    // the chest pair 41 and 42 given to Fill, and its leading 2 is the kind that the search test
    // also finds for a message box.
    const QuestionReference expected = {2, 0, bot->GetSeatIndex(), bot->GetTeam()->GetUniqueId(), 0, 41, 42, 1};
    EXPECT_EQ(box->GetQueuedReference(), expected);
    EXPECT_FLOAT_EQ(box->GetQueuedTime(), shell.GameClockSeconds());

    // A computer's colour query takes the default at once.
    CDataChestRef answerRef = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CDataChest& answer = *answerRef.get();
    CQueryColour* colour = pool.AcquireColourQuery();
    colour->Ask(*duel, &answer, nullptr, "", bot, nullptr, false);
    EXPECT_TRUE(colour->IsAnswered());
    EXPECT_NE(colour->GetAnswerMask(), 0u);

    pool.Release(box);
    pool.Release(colour);
    // Release takes the box out of the bot's queue too, so no pointer to a recycled box stays
    // behind there.
    EXPECT_TRUE(bot->GetQuerySlots().GetQueuedQuestions().empty());
    EXPECT_FALSE(pool.HasPendingQueries());
}

// Stands in for the search. It gives out the same decision each time and records which question it
// was asked and how often a decision was returned.
class FakeChooser : public IQueryChooser {
public:
    int32_t SearchState(const CDuel&) const override { return state; }
    int32_t ReplayDepth(const CDuel&) const override { return 0; }
    bool IsCarryingOutDecision(const CDuel&) const override { return false; }
    QueryDecision* Choose(CDuel&, const QuestionReference& question, CQueryBase&) override
    {
        asked = question;
        // Hands out its own member, so the query writes its step counter and chosen answers
        // straight into it and the test can read them there afterwards.
        return &decision;
    }
    void HandBack(CDuel&, QueryDecision*) override { ++handedBack; }
    void Restart(CDuel&) override { ++restarts; }
    int32_t state = 0;
    QueryDecision decision;
    QuestionReference asked = {};
    int32_t handedBack = 0;
    int32_t restarts = 0;
};

TEST_F(ComputerQueryTest, DuelCopyTakesTheSearchDecision)
{
    int searchContext = 0;
    std::string error;
    // Passing a search context is what makes this a copy and not the main duel, which is asserted
    // below before anything relies on it.
    std::unique_ptr<CDuel> copy = CDuel::Create(TwoPlayerConfig(), services, error, &searchContext);
    ASSERT_NE(copy, nullptr) << error;
    ASSERT_FALSE(copy->IsMainDuel());
    FakeChooser chooser;
    QueryServices neighbours;
    neighbours.chooser = &chooser;
    CQueryPool& pool = copy->GetQueryPool();
    pool.SetServices(neighbours);
    CPlayer* player = copy->GetPlayers()[0];

    // Alternative n starts at mask n - 1, and the counter tells how many masks were stepped over
    // to reach a valid one. Alternative 3 starts at mask 2, which is disabled, passes 3, which has
    // two answers, and stops at 4, giving choice 2 and a counter of 2. Alternative 9 starts at
    // mask 8, beyond the masks 0 to 7 of three choices, so the decision is handed back.
    struct Case {
        int32_t alternative;
        uint32_t disabled;
        std::vector<int32_t> answers;
        int32_t counter;
        int32_t handedBack;
    };
    const Case cases[] = {
        {2, 0, {0}, 0, 0},     // mask 1: choice 0
        {1, 0, {0}, 1, 0},     // mask 0 is too few: one step to mask 1
        {3, 0b010, {2}, 2, 0}, // mask 2 disabled, mask 3 too many, mask 4
        {9, 0, {}, 0, 1},      // past the last mask: nothing, handed back
    };
    for (const Case& c : cases) {
        // Each case gets a fresh decision with the counter at 0 and nothing chosen, because the
        // query changes the object it is given.
        chooser.decision = QueryDecision{c.alternative, 0, {}};
        chooser.handedBack = 0;
        CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
        // No answer range is set, so the box keeps the one from Fill, which takes exactly one
        // answer. The expected counters depend on that.
        box->Fill(*copy, nullptr, player, nullptr, nullptr, 0, 0);
        for (int32_t i = 0; i < 3; ++i) {
            MessageBoxChoice choice;
            choice.enabled = ((c.disabled >> i) & 1u) == 0;
            box->CopyAnswer(choice);
        }
        // In a copy the search answers during Build, so the box is settled as soon as the call
        // returns, even when the decision yields nothing.
        box->Build();
        EXPECT_TRUE(box->IsAnswered()) << c.alternative;
        EXPECT_EQ(box->GetAnswers(), c.answers) << c.alternative;
        EXPECT_EQ(chooser.decision.counter, c.counter) << c.alternative;
        EXPECT_EQ(chooser.handedBack, c.handedBack) << c.alternative;
        // A decision that was handed back is no longer the query's to fill, so its chosen list is
        // compared only when it was kept.
        if (c.handedBack == 0) {
            EXPECT_EQ(chooser.decision.chosen, c.answers);
        }
        EXPECT_EQ(chooser.asked[QUESTION_KIND], 2);
        pool.Release(box);
    }
    EXPECT_EQ(chooser.restarts, 0) << "a copy never restarts the search";
}

TEST_F(ComputerQueryTest, NetworkDefaultsAnswerOnTheQueryTimer)
{
    duel_test::RunningNetwork networkServices;
    // The duel has to know that it is in a network game from the start. The pool's own network
    // neighbour is a separate object and is set later.
    services.network = &networkServices;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    FakeQueryNetwork network;
    TestAnswerer answerer;
    QueryServices neighbours;
    neighbours.network = &network;
    neighbours.presentation = &answerer;
    CQueryPool& pool = duel->GetQueryPool();
    pool.SetServices(neighbours);
    CPlayer* active = duel->GetPlayers()[0];
    CPlayer* other = duel->GetPlayers()[1];
    ASSERT_TRUE(active->IsMyTurn());

    CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
    box->Fill(*duel, nullptr, other, nullptr, nullptr, 0, 0);
    // Choice 0 is disabled and choice 1 enabled, so the default answer is recognisable as {1}.
    for (bool enabled : {false, true}) {
        MessageBoxChoice choice;
        choice.enabled = enabled;
        box->CopyAnswer(choice);
    }
    box->Build();
    EXPECT_EQ(network.pauses, 1) << "a player outside the active side answers";
    QueryValueRecord record;
    record.maximum = 5;
    CQueryPump* pump = pool.AcquirePumpQuery();
    pump->Ask(record, 0, active, *duel, nullptr, nullptr);
    // Each question restarts the timer, so there are two by now. The pause count stays at 1
    // because the pump's player is on the active side.
    EXPECT_EQ(network.restarts, 2);
    EXPECT_EQ(network.pauses, 1);

    shell.AdvanceGameClock(10.0f);
    // Ten seconds are within the timer's thirty, so nothing is answered yet.
    EXPECT_EQ(pool.AnswerTimedOutQueries(), 0);
    EXPECT_FALSE(box->IsAnswered());
    shell.AdvanceGameClock(25.0f);
    // The clock now stands 35 seconds after the questions, and the return value counts the queries
    // that were given a default: the box and the pump.
    EXPECT_EQ(pool.AnswerTimedOutQueries(), 2);
    EXPECT_EQ(box->GetAnswers(), std::vector<int32_t>({1}));
    EXPECT_EQ(record.answer, 1);
    EXPECT_EQ(answerer.closed.size(), 1u);
    // The message box is closed by its handle and the pump through the general call, so each of
    // the two counters moves once.
    EXPECT_EQ(answerer.queryBoxesClosed, 1);
    EXPECT_EQ(box->GetPresentationBox(), 0u);

    pool.MarkAllSubmitted();
    // Submitting works on queries that are answered but not released, so it has to come before the
    // two Release calls.
    EXPECT_TRUE(box->IsSubmitted());
    EXPECT_TRUE(pump->IsSubmitted());
    EXPECT_EQ(network.counted, 2);

    pool.Release(box);
    pool.Release(pump);
    // There are two resumes against one pause, so resuming is not paired with pausing and has to
    // be harmless when nothing is paused.
    EXPECT_EQ(network.resumes, 2);
    EXPECT_FALSE(pool.HasPendingQueries());
}

// In a network game another machine's player's query waits for that machine's answer: neither
// waiting actions nor the query timer give it a default here, while this machine's own player
// takes the network default either way.
TEST_F(ComputerQueryTest, OnlyThisMachinesPlayerTakesTheNetworkDefault)
{
    duel_test::RunningNetwork networkServices;
    services.network = &networkServices;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    ASSERT_NE(duel, nullptr);
    FakeQueryNetwork network;
    TestAnswerer answerer;
    QueryServices neighbours;
    neighbours.network = &network;
    neighbours.presentation = &answerer;
    CQueryPool& pool = duel->GetQueryPool();
    pool.SetServices(neighbours);
    CPlayer* local = duel->GetPlayers()[0];
    CPlayer* remote = duel->GetPlayers()[1];
    // The cases rest on this difference alone, so it is checked before the loop.
    ASSERT_TRUE(local->IsLocal());
    ASSERT_FALSE(remote->IsLocal());

    struct Case {
        const char* what;
        bool remotePlayer;
        int32_t actions; // waiting network actions
        float wait;      // game seconds after asking (the query timer runs 30)
        bool answered;
    };
    const Case cases[] = {
        {"local, actions waiting", false, 1, 0.0f, true},
        {"local, the timer run out", false, 0, 31.0f, true},
        {"local, neither", false, 0, 5.0f, false},
        {"remote, actions waiting", true, 1, 0.0f, false},
        {"remote, the timer run out", true, 0, 31.0f, false},
    };
    for (const Case& c : cases) {
        // No actions may be waiting while the box is built, so that it starts out unanswered. The
        // case's own number is set afterwards.
        network.actions = 0;
        CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
        box->Fill(*duel, nullptr, c.remotePlayer ? remote : local, nullptr, nullptr, 0, 0);
        for (int32_t i = 0; i < 2; ++i) box->CopyAnswer(MessageBoxChoice{});
        box->Build();
        EXPECT_FALSE(box->IsAnswered()) << c.what;
        network.actions = c.actions;
        shell.AdvanceGameClock(c.wait);
        // Both triggers, waiting actions and the expired timer, are acted on in this call. Its
        // return value is not needed because the box shows the result.
        pool.AnswerTimedOutQueries();
        EXPECT_EQ(box->IsAnswered(), c.answered) << c.what;
        // Without the release an old box would still be pending, and a later case's call could
        // answer it as well.
        pool.Release(box);
    }
}

// A network whose lobby seats the test sets (the slot kind of each player's unique id).
class SeatedNetwork : public duel_test::RunningNetwork {
public:
    int32_t GetSlotKind(int32_t uniqueId) const override
    {
        const auto it = slots.find(uniqueId);
        // A player without a lobby seat gets -1, the same value the case table uses for "none".
        return it == slots.end() ? -1 : it->second;
    }
    std::map<int32_t, int32_t> slots;
};

// The rules decide unasked for a seat the same way on every peer: by the lobby's seat in a network
// game (a human seat its machine hands to the computer opponent still asks), by the player's own
// kind elsewhere or without a seat.
TEST_F(ComputerQueryTest, TheLobbysSeatSaysWhetherTheRulesDecideUnasked)
{
    // In the table, slots 0 and 1 are human seats and 2 and 3 computer seats. Handing a human over
    // makes the rules decide unasked in a local duel but not in a network game, where the other
    // machines cannot see it from the lobby's seat.
    struct Case {
        const char* what;
        bool network;
        int32_t kind;    // the player's kind on this machine
        int32_t slot;    // its lobby seat's kind (-1: none)
        bool handedOver; // this machine hands the seat to the computer opponent
        bool unasked;
    };
    const Case cases[] = {
        {"a local duel's computer", false, PLAYER_KIND_COMPUTER, -1, false, true},
        {"a local duel's human", false, PLAYER_KIND_LOCAL_HUMAN, -1, false, false},
        {"a local duel's human handed over", false, PLAYER_KIND_LOCAL_HUMAN, -1, true, true},
        {"this machine's computer seat", true, PLAYER_KIND_COMPUTER, 2, false, true},
        {"another machine's computer seat", true, PLAYER_KIND_REMOTE_HUMAN, 3, false, true},
        {"a human seat handed over here", true, PLAYER_KIND_LOCAL_HUMAN, 0, true, false},
        {"another machine's human seat", true, PLAYER_KIND_REMOTE_HUMAN, 1, false, false},
        {"a network player without a seat", true, PLAYER_KIND_COMPUTER, -1, false, true},
    };
    duel_test::FakeComputerOpponent computer;
    services.computer = &computer;
    SeatedNetwork seated;
    CHeadlessNetwork none;
    for (const Case& c : cases) {
        // The network object is shared by the cases, so the seat from the previous one has to go
        // before the next duel is built.
        seated.slots.clear();
        // The cast gives both branches one interface pointer type. A case without a network gets
        // the headless one, not null.
        services.network = c.network ? static_cast<INetworkServices*>(&seated) : &none;
        std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(c.kind, c.kind));
        ASSERT_NE(duel, nullptr) << c.what;
        CPlayer* player = duel->GetPlayers()[1];
        // The seat is entered only now because the player's unique id is known only once the duel
        // exists. The answer is therefore looked up when asked, not fixed at build time.
        if (c.slot >= 0) seated.slots[player->GetUniqueId()] = c.slot;
        if (c.handedOver) player->HandOverToAI(true);
        EXPECT_EQ(player->DecidesUnasked(), c.unasked) << c.what;
        // Destroyed here so that the old duel is gone before the next case changes the services.
        duel.reset();
    }
    // The computer and both networks are locals of this test, while services belongs to the
    // fixture and outlives them. Clearing the pointers keeps the teardown from reaching destroyed
    // objects.
    services.computer = nullptr;
    services.network = nullptr;
}

} // namespace
