// The rules' questions answered by message boxes: a duel over our data whose query pool shows
// its message-box questions through MessageBoxQueryPresentation, and scripted presses of the
// asked seat. A three-choice question picking two (type 30, FINISH enabled exactly at two);
// the counter, text, kicker, multikicker and take-over layouts each answered as their type says;
// a question the player may not back out of loses CANCEL; cancelling and going back; the target
// and instructed queries an instruction box accompanies, finished and backed out of.
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/FakeQueryNetwork.h"

#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

namespace {

using GFX::MessageBox;

class QueryBoxes : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        pool = &duel->GetQueryPool();
        VOR::QueryServices qs = pool->GetServices();
        qs.presentation = &presentation;
        pool->SetServices(qs);
        ash = duel->GetPlayers()[0];
        boxes.players[0] = ash;
        boxes.players[1] = duel->GetPlayers()[1];
        mb_test::SetOurLayouts(manager);
    }
    void TearDown() override
    {
        VOR::QueryServices qs = pool->GetServices();
        qs.presentation = nullptr;
        pool->SetServices(qs);
        manager.Shutdown();
        duel.reset();
        DuelFixture::TearDown();
    }

    // A question of layout for ash with count choices (none: a number box up to most).
    VOR::CQueryMessageBox* Ask(int32_t layout, int32_t choices, int32_t minAnswers, int32_t maxAnswers, bool cancellable = false,
                               int32_t most = 5)
    {
        VOR::CQueryMessageBox* query = pool->AcquireMessageBoxQuery();
        query->Fill(*duel, nullptr, ash, nullptr, nullptr, choices == 0 ? VOR::CQueryMessageBox::KIND_AMOUNT : 0, 0);
        for (int32_t i = 0; i < choices; ++i) {
            VOR::MessageBoxChoice choice;
            choice.key = "CHOICE_" + std::to_string(i);
            choice.text = L"Answer " + std::to_wstring(i);
            query->CopyAnswer(choice, false);
        }
        if (choices == 0) {
            VOR::MessageBoxItem item;
            item.amount = most;
            query->AddItem(item, false);
        }
        query->SetAnswerRange(minAnswers, maxAnswers);
        query->SetCancellable(cancellable);
        VOR::MessageBoxLayout shown;
        shown.layout = layout;
        shown.title = L"QUESTION";
        shown.body = L"Choose.";
        query->Build(&shown);
        query->RemoveCancelChoice();
        return query;
    }
    MessageBox* BoxOf(const VOR::CQueryMessageBox& query) const { return presentation.Find(query.GetPresentationBox()); }
    void Settle(int frames = 4)
    {
        for (int i = 0; i < frames; ++i) {
            manager.Update();
            boxes.now += 0.3f;
        }
    }
    void Press(std::initializer_list<int32_t> controls)
    {
        for (int32_t control : controls) {
            manager.HandleSeatInput(0, control);
            boxes.now += 0.6f; // beyond the page-turn gate
        }
    }

    std::unique_ptr<VOR::CDuel> duel;
    VOR::CQueryPool* pool = nullptr;
    VOR::CPlayer* ash = nullptr;
    mb_test::Images images;
    mb_test::Services boxes;
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.images = &images;
        return c;
    }();
    GFX::MessageBoxManager manager{boxes, context};
    GFX::MessageBoxQueryPresentation presentation{manager};
};

TEST_F(QueryBoxes, ThreeChoicesPickTwoAndFinish)
{
    VOR::CQueryMessageBox* query = Ask(29, 3, 2, 2);
    MessageBox* box = BoxOf(*query);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Type(), 30);
    ASSERT_EQ(box->Choices().size(), 3u);
    for (const auto& c : box->Choices()) EXPECT_TRUE(c.layout.textButton);
    EXPECT_EQ(box->Choices()[2].label, L"Answer 2");
    Settle();
    auto finishEnabled = [box] {
        for (const auto& b : box->Buttons())
            if (b.layout.key == GFX::MB_KEY_FINISH_SELECTION) return b.enabled;
        return false;
    };
    Press({GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM});
    EXPECT_FALSE(finishEnabled()) << "one of two";
    Press({GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM});
    EXPECT_EQ(box->Picks(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(finishEnabled()) << "exactly two";
    Press({GFX::CONTROL_MB_CONFIRM});
    EXPECT_EQ(box->Picks(), (std::vector<int32_t>{1})) << "the selected pick undone";
    EXPECT_FALSE(finishEnabled());
    Press({GFX::CONTROL_MB_CONFIRM});
    EXPECT_FALSE(query->IsAnswered()) << "the rules see nothing before FINISH";
    Press({GFX::CONTROL_MB_FINISH_SELECTION});
    ASSERT_TRUE(query->IsAnswered());
    EXPECT_EQ(query->GetAnswers(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(box->IsClosing());
    EXPECT_EQ(box->Query(), nullptr) << "detached: never written to again";
    pool->Release(query);
}

TEST_F(QueryBoxes, EachLayoutIsAnsweredAsItsTypeSays)
{
    struct Case {
        int32_t layout;
        int32_t type;
        int32_t choices;
        std::vector<int32_t> controls;
        std::vector<int32_t> answers;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {19, 21, 0, {GFX::CONTROL_MB_UP, GFX::CONTROL_MB_UP, GFX::CONTROL_MB_UP, GFX::CONTROL_MB_CONFIRM}, {3}, {}},
        {20, 24, 3, {GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM}, {1}, {"restore-focus", "close-instruction"}},
        {24, 24, 2, {GFX::CONTROL_MB_CONFIRM}, {0}, {"restore-focus", "close-instruction"}},
        {25, 25, 0, {GFX::CONTROL_MB_UP, GFX::CONTROL_MB_UP, GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM}, {1}, {}},
        {26, 27, 2, {GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM}, {1}, {"win"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        VOR::CQueryMessageBox* query = Ask(c.layout, c.choices, 1, 1);
        MessageBox* box = BoxOf(*query);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Type(), c.type);
        Settle();
        boxes.calls.clear();
        for (int32_t control : c.controls) Press({control});
        ASSERT_TRUE(query->IsAnswered());
        EXPECT_EQ(query->GetAnswers(), c.answers);
        EXPECT_EQ(boxes.calls, c.calls);
        EXPECT_TRUE(box->IsClosing());
        if (c.type == 21) {
            ASSERT_EQ(box->Entries().size(), 1u);
            EXPECT_EQ(box->Entries()[0], (std::array<int32_t, 3>{7, 5, 3}));
        }
        pool->Release(query);
        Settle(5);
    }
}

TEST_F(QueryBoxes, CancelOnlyWhereThePlayerMayBackOut)
{
    VOR::CQueryMessageBox* fixed = Ask(29, 3, 1, 1, false);
    MessageBox* box = BoxOf(*fixed);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ButtonSet() & GFX::MB_KEY_CANCEL, 0);
    for (const auto& b : box->Buttons()) EXPECT_NE(b.layout.key, GFX::MB_KEY_CANCEL);
    pool->Release(fixed);
    EXPECT_TRUE(box->IsClosing()) << "the released query closed its box";
    Settle(5);

    VOR::CQueryMessageBox* open = Ask(29, 3, 1, 1, true);
    MessageBox* cancellable = BoxOf(*open);
    ASSERT_NE(cancellable->ButtonSet() & GFX::MB_KEY_CANCEL, 0);
    Settle();
    boxes.sounds.clear();
    Press({GFX::CONTROL_MB_CANCEL});
    EXPECT_TRUE(open->IsCancelled());
    EXPECT_TRUE(cancellable->IsClosing());
    EXPECT_EQ(boxes.sounds, (std::vector<std::pair<int32_t, float>>{{37, 1.0f}}));
    pool->Release(open);
    Settle(5);

    VOR::CQueryMessageBox* back = Ask(20, 3, 1, 1, true);
    MessageBox* backBox = BoxOf(*back);
    Settle();
    boxes.calls.clear();
    backBox->OnButton(GFX::MB_KEY_BACK, 0);
    EXPECT_TRUE(back->IsCancelled());
    EXPECT_EQ(boxes.calls, (std::vector<std::string>{"step-17"}));
    EXPECT_TRUE(backBox->IsClosing());
    pool->Release(back);
}

TEST_F(QueryBoxes, PickExactlyOneAnswersAtTheFirstPressAndAnotherSeatDoesNothing)
{
    VOR::CQueryMessageBox* query = Ask(20, 3, 1, 1);
    MessageBox* box = BoxOf(*query);
    Settle();
    boxes.sounds.clear();
    EXPECT_FALSE(manager.HandleSeatInput(1, GFX::CONTROL_MB_CONFIRM));
    EXPECT_TRUE(boxes.sounds.empty());
    EXPECT_FALSE(query->IsAnswered());
    Press({GFX::CONTROL_MB_CONFIRM});
    EXPECT_TRUE(query->IsAnswered());
    EXPECT_EQ(query->GetAnswers(), (std::vector<int32_t>{0}));
    EXPECT_TRUE(box->IsClosing());
    pool->Release(query);
}

// A target query of ash's over two cards of its library, asked on the main duel (it stays open).
VOR::CQueryTarget* AskTargets(VOR::CDuel& duel, VOR::CPlayer* ash, uint32_t flags, std::vector<VOR::CObject*>& given)
{
    given.assign(ash->GetLibrary().begin(), ash->GetLibrary().begin() + 2);
    VOR::CQueryTarget* target = duel.GetQueryPool().AcquireTargetQuery();
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.given = &given;
    request.count = 1;
    request.flags = flags;
    request.prompts = {"CHOOSE"};
    target->ChooseTarget(duel, request);
    return target;
}

// FINISH_SELECTION and CANCEL of a box that accompanies a target query (the choice box of our
// files without a question of its own): the query is finished only when it may be, the box goes
// with it and the focus returns to the hand; CANCEL answers a query that may be left empty and
// submits any other.
TEST_F(QueryBoxes, ATargetQueryIsFinishedOrBackedOutOfFromItsBox)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool choose;    // one of the two cards chosen first
        bool selecting; // the hand row is choosing cards
        int32_t key;
        bool answered;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> finished = {"close-instruction", "clear-overrides", "focus-hand"};
    const Case cases[] = {
        {"finish, nothing chosen, may be left empty", VOR::TARGET_OPTIONAL, false, false, GFX::MB_KEY_FINISH_SELECTION, true, finished},
        {"finish, nothing chosen, one required", 0, false, false, GFX::MB_KEY_FINISH_SELECTION, false, {}},
        {"finish while selecting, nothing chosen: refused", 0, false, true, GFX::MB_KEY_FINISH_SELECTION, false, {}},
        {"finish while selecting, one chosen", 0, true, true, GFX::MB_KEY_FINISH_SELECTION, true, finished},
        {"cancel, may be submitted empty", VOR::TARGET_SUBMITTABLE, false, false, GFX::MB_KEY_CANCEL, true, {"focus-hand"}},
        {"cancel, not submittable", 0, false, false, GFX::MB_KEY_CANCEL, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VOR::CObject*> given;
        VOR::CQueryTarget* target = AskTargets(*duel, ash, c.flags, given);
        ASSERT_FALSE(target->IsAnswered());
        if (c.choose) target->AddChoice(given[0]);
        MessageBox* box = mb_test::ShowChooseBox(manager, ash);
        ASSERT_NE(box, nullptr);
        box->SetTargetQuery(target);
        Settle();
        boxes.handSelecting = c.selecting;
        boxes.calls.clear();
        box->OnButton(c.key, 0);
        EXPECT_EQ(target->IsAnswered() || target->IsSubmitted(), c.answered);
        EXPECT_EQ(box->IsClosing(), c.answered);
        EXPECT_EQ(box->TargetQuery() == nullptr, c.answered) << "let go once answered";
        EXPECT_EQ(boxes.calls, c.calls);
        box->SetTargetQuery(nullptr);
        box->Close();
        pool->Release(target);
        Settle(5);
    }
    boxes.handSelecting = false;
}

// BACK on a box over a target query the asker marked to be stepped back into: the choice so far
// is dropped, the first set go-back flag cleared and the seat looks at the table again; the box
// stays. Without a flag BACK does nothing.
TEST_F(QueryBoxes, BackStepsIntoTheTargetQuerysChoice)
{
    struct Case {
        const char* name;
        bool first, second;
        bool dropped;
        bool firstAfter, secondAfter;
    };
    const Case cases[] = {
        {"no flag", false, false, false, false, false},
        {"the first flag", true, false, true, false, false},
        {"the second flag", false, true, true, false, false},
        {"both: the first goes", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VOR::CObject*> given;
        VOR::CQueryTarget* target = AskTargets(*duel, ash, 0, given);
        target->AddChoice(given[0]);
        target->SetGoBackFlag(0, c.first);
        target->SetGoBackFlag(1, c.second);
        target->SetGoBackValue(3);
        MessageBox* box = mb_test::ShowChooseBox(manager, ash);
        ASSERT_NE(box, nullptr);
        box->SetTargetQuery(target);
        Settle();
        boxes.calls.clear();
        box->OnButton(GFX::MB_KEY_BACK, 0);
        EXPECT_EQ(target->GetChoices().empty(), c.dropped);
        EXPECT_EQ(target->HasGoBackFlag(0), c.firstAfter);
        EXPECT_EQ(target->HasGoBackFlag(1), c.secondAfter);
        EXPECT_EQ(target->GetGoBackValue(), c.first ? 0 : 3) << "the first flag's value goes with it";
        EXPECT_EQ(boxes.calls, c.dropped ? std::vector<std::string>{"focus-table"} : std::vector<std::string>{});
        EXPECT_FALSE(box->IsClosing());
        EXPECT_FALSE(target->IsAnswered());
        box->SetTargetQuery(nullptr);
        box->Close();
        pool->Release(target);
        Settle(5);
    }
}

// While the hand row chooses cards for the box's target query, FINISH_SELECTION is available
// until the choice is full (for a query that may be finished early), CONFIRM_SELECTION once it is.
TEST_F(QueryBoxes, TheSelectionButtonsFollowTheTargetQuery)
{
    const std::string layout = mb_test::ReadLayoutText("GFX_MBCONFIG_MC_CHOICE.XML");
    std::string confirm = layout;
    // Our choice layout with CONFIRM_SELECTION in place of CANCEL.
    const std::string from = "VALUE=\"BUTTON_CANCEL\"";
    ASSERT_NE(confirm.find(from), std::string::npos);
    confirm.replace(confirm.find(from), from.size(), "VALUE=\"BUTTON_CONFIRM_SELECTION\"");
    mb_test::SetOurLayouts(manager, {{29, confirm}});
    std::vector<VOR::CObject*> given;
    VOR::CQueryTarget* target = AskTargets(*duel, ash, VOR::TARGET_OPTIONAL, given);
    MessageBox* box = mb_test::ShowChooseBox(manager, ash);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->ButtonSet() & GFX::MB_KEY_CONFIRM_SELECTION, 0);
    box->SetTargetQuery(target);
    auto enabled = [box](int32_t key) {
        for (const auto& b : box->Buttons())
            if (b.layout.key == key) return b.enabled;
        return false;
    };
    boxes.handSelecting = true;
    Settle();
    EXPECT_TRUE(enabled(GFX::MB_KEY_FINISH_SELECTION));
    EXPECT_FALSE(enabled(GFX::MB_KEY_CONFIRM_SELECTION));
    target->AddChoice(given[1]);
    Settle(1);
    EXPECT_FALSE(enabled(GFX::MB_KEY_FINISH_SELECTION)) << "full";
    EXPECT_TRUE(enabled(GFX::MB_KEY_CONFIRM_SELECTION));
    boxes.calls.clear();
    box->OnButton(GFX::MB_KEY_CONFIRM_SELECTION, 0);
    EXPECT_TRUE(target->IsAnswered());
    EXPECT_TRUE(box->IsClosing());
    EXPECT_EQ(boxes.calls, (std::vector<std::string>{"close-instruction", "clear-overrides", "focus-hand"}));
    boxes.handSelecting = false;
    pool->Release(target);
}

// CANCEL on an instruction box backs out of the other query it presents, where that query allows it.
TEST_F(QueryBoxes, CancelBacksOutOfTheInstructedQuery)
{
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable);
        VOR::CQueryMessageBox* other = Ask(20, 2, 1, 1, cancellable);
        MessageBox* box = mb_test::ShowChooseBox(manager, ash);
        ASSERT_NE(box, nullptr);
        box->SetInstructedQuery(other);
        Settle();
        box->OnButton(GFX::MB_KEY_CANCEL, 0);
        EXPECT_EQ(other->IsCancelled(), cancellable);
        EXPECT_EQ(box->IsClosing(), cancellable);
        EXPECT_EQ(box->InstructedQuery() == nullptr, cancellable);
        box->ForgetQuery(other);
        EXPECT_EQ(box->InstructedQuery(), nullptr);
        box->Close();
        pool->Release(other);
        Settle(5);
    }
}

// In a network game, a question backed out of through its box is counted for its player, as an
// answer sent is; outside one nothing is counted.
TEST_F(QueryBoxes, BackingOutInANetworkGameIsCountedForThePlayer)
{
    duel_test::RunningNetwork running;
    duel_test::FakeQueryNetwork network;
    for (const bool networkGame : {false, true}) {
        SCOPED_TRACE(networkGame);
        services.network = networkGame ? static_cast<VOR::INetworkServices*>(&running) : nullptr;
        std::unique_ptr<VOR::CDuel> other = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(other, nullptr);
        VOR::QueryServices qs = other->GetQueryPool().GetServices();
        qs.presentation = &presentation;
        qs.network = &network;
        other->GetQueryPool().SetServices(qs);
        VOR::CPlayer* player = other->GetPlayers()[0];
        boxes.players[0] = player;
        network.counted = 0;
        VOR::CQueryMessageBox* query = other->GetQueryPool().AcquireMessageBoxQuery();
        query->Fill(*other, nullptr, player, nullptr, nullptr, 0, 0);
        for (int i = 0; i < 2; ++i) {
            VOR::MessageBoxChoice choice;
            choice.key = "CHOICE";
            choice.text = L"Answer";
            query->CopyAnswer(choice, false);
        }
        query->SetCancellable(true);
        VOR::MessageBoxLayout shown;
        shown.layout = 20;
        shown.title = L"QUESTION";
        query->Build(&shown);
        MessageBox* box = presentation.Find(query->GetPresentationBox());
        ASSERT_NE(box, nullptr);
        Settle();
        const int32_t before = network.counted;
        box->OnButton(GFX::MB_KEY_CANCEL, 0);
        EXPECT_TRUE(query->IsCancelled());
        EXPECT_EQ(network.counted - before, networkGame ? 1 : 0);
        other->GetQueryPool().Release(query);
        Settle(5);
        qs.presentation = nullptr;
        qs.network = nullptr;
        other->GetQueryPool().SetServices(qs);
        other.reset();
    }
    services.network = nullptr;
    boxes.players[0] = ash;
}

} // namespace
