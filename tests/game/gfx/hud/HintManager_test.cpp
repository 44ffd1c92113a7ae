// The hint manager over a real message-box manager (our layout files) and a rules duel: what each
// builder shows (layout kind, owner, passivity, place, texts, buttons, sound), what it keeps, and
// how hints are suppressed, queued and remembered.
#include "tests/game/gfx/DuelHintsFixture.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/FakeQueryNetwork.h"
#include "tests/rules/duel/TestCard.h"

#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/QueryPresenter.h"
#include "rules/duel/Filter.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/TargetQuery.h"

#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "game/gfx/settings/GfxSettings.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <string>

namespace {

using GFX::HintManager;
using GFX::MessageBox;

// Each call asks qv_TextTable_Create for the table instead of keeping one, and lookups such as
// qv_TextTable_ContainsNarrow name no table, so the texts land in one shared table. Adding a key
// that is already there replaces its text: the fixture's SetUp stores a plain body for hint 8 and
// then overwrites it with "%d of %i", which the hint box test reads back as "3 of 2".
void Text(const std::wstring& key, const std::wstring& text) { qv_TextTable_AddText(qv_TextTable_Create(), key, text); }

// Answers the hint manager's questions about the game from plain fields. The defaults hold nothing
// back, so a test flips just the field it is about; sounds and game-over calls are recorded in
// order instead of being carried out. The manager asks again on each call, so a changed field
// counts from the next hint on.
struct HintServices : GFX::IHintServices {
    std::array<float, 2> Screen() const override { return {1920.0f, 1080.0f}; }
    // The height of 700 differs from the middle of the 1080-high screen (540), so a box placed
    // here can be told from one placed at the screen's middle.
    std::array<float, 2> DuelAnchor() const override { return {960.0f, 700.0f}; }
    GFX::BoardSide SideOf(const VOR::CPlayer* player) const override
    {
        return player == leftPlayer ? GFX::BoardSide{3, true} : GFX::BoardSide{};
    }
    bool DuelRewindingOrOver() const override { return rewinding; }
    bool AutomationRunning() const override { return automation; }
    int32_t TutorialState() const override { return tutorial; }
    bool NetworkGame() const override { return network; }
    bool EndOfDuelScreen() const override { return endScreen; }
    void PlaySound(int32_t event) override { sounds.push_back(event); }
    bool HandRowBusy(const VOR::CPlayer*) const override { return handBusy; }
    int32_t InputKind(const VOR::CPlayer*) const override { return inputKind; }
    std::wstring LocalName() const override { return L"Rowan"; }
    int32_t MulliganNumber(const VOR::CPlayer&) const override { return mulligan; }
    // A player counts as still deciding until a test puts them into decided. This replaces the
    // interface's own rule, which goes by the player's kind and is tested separately on a plain
    // IHintServices.
    bool DecidingMulligan(const VOR::CPlayer& player) const override { return !decided.count(&player); }
    std::set<const VOR::CPlayer*> decided;
    // A store of its own for one seat, whose profile a test loads, lets go and replaces; the other
    // seats have none while it is used.
    GFX::HintProfile* Profile(const VOR::CPlayer* player) override
    {
        // With no ownSeat set, the interface's built-in profiles are used. Once it is set, the
        // seats other than ownSeat get a null profile, and ownSeat gets null too while own is
        // empty, which is how a profile not loaded yet looks.
        if (!ownSeat) return IHintServices::Profile(player);
        return player == ownSeat ? own.get() : nullptr;
    }
    // The new profile is made before the old one goes, so it never takes the old one's place.
    void SetOwnProfile(const std::optional<GFX::HintProfile>& profile)
    {
        std::shared_ptr<GFX::HintProfile> fresh = profile ? std::make_shared<GFX::HintProfile>(*profile) : nullptr;
        // The move drops the last reference to the old profile, so a raw pointer handed out
        // earlier by Profile is dead from here on. ProfilesChanged is called after the swap, so
        // whoever looks the profile up again on that notice finds the new one or null.
        own = std::move(fresh);
        ProfilesChanged();
    }
    const VOR::CPlayer* ownSeat = nullptr;
    std::shared_ptr<GFX::HintProfile> own;
    void GameOver(int32_t code, const std::wstring& text, const char* path) override
    {
        gameOver.push_back({code, text, path});
    }
    struct Result {
        int32_t code;
        std::wstring text;
        std::string path;
    };
    // The automation, network, rewinding, tutorial and endScreen fields hold boxes back; handBusy
    // and inputKind instead change which buttons or which text an instruction box gets.
    bool rewinding = false, automation = false, network = false, endScreen = false, handBusy = false;
    int32_t tutorial = 0, inputKind = 0;
    // The number the mulligan body puts in its "%d": "Draw %d?" becomes "Draw 6?" until a test
    // lowers it.
    int32_t mulligan = 6;
    // The one player placed on a side of the board. While it is null, real players get a default
    // BoardSide.
    const VOR::CPlayer* leftPlayer = nullptr;
    std::vector<int32_t> sounds;
    std::vector<Result> gameOver;
};

// Counts the boxes shown per layout kind (a box shown anew is a Show).
class HintManagerTest : public duel_test::BoardFixture {
protected:
    // Starts the duel first, because the players the box services need come from it, then prepares
    // layouts, the finished-box hook, the hint manager and numbered texts. An ASSERT that fails
    // here leaves just this function, so SetUps built on it have to check HasFatalFailure before
    // they touch the duel.
    void SetUp() override
    {
        BoardFixture::SetUp();
        VOR::CDuelConfig setup = Config();
        // The local info numbers the seats: the first player of team 0 is seat 0 and, in a
        // two-headed duel, the second is seat 1. Tests later press controls by these seat numbers.
        // The team size is checked because the plain duel has no second slot in use.
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        if (setup.teamSizes[0] > 1) setup.teams[0].slots[1].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(1);
        // StartDuel has to come after the local infos are set, since the players are made from
        // this configuration.
        ASSERT_TRUE(StartDuel(setup));
        ash = duel->GetTeamAt(0)->GetPlayerAt(0);
        brine = duel->GetTeamAt(1)->GetPlayerAt(0);
        boxServices.players[0] = ash;
        if (VOR::CPlayer* second = duel->GetTeamAt(0)->GetPlayerAt(1)) boxServices.players[1] = second;
        mb_test::SetOurLayouts(boxes);
        // The box manager owns the boxes while the hint manager remembers pointers to them. The
        // hook passes each finished box on, so accessors such as ErrorBoxOf do not keep handing
        // out a box that is gone.
        boxes.SetBoxFinishedHook([this](MessageBox& box) { hints.ForgetFinishedBox(box); });
        hints.Init();
        // The numbers match the reason bits: bit 14 leads to ERROR_TITLE_TEXT_14 and its body.
        // Bodies 14 and 60 carry a "%d" for a mana amount, so a card costing 4 gives "Why 14: 4"
        // and "Why 60: 5".
        for (int n = 0; n <= 60; ++n) {
            Text(L"ERROR_TITLE_TEXT_" + std::to_wstring(n), L"Error " + std::to_wstring(n));
            Text(L"ERROR_BODY_TEXT_" + std::to_wstring(n), L"Why " + std::to_wstring(n) + (n == 14 || n == 60 ? L": %d" : L""));
        }
        // Combat reasons have a key family of their own, ending at 22. A test sets bit 23 as well
        // to show that it brings no page.
        for (int n = 0; n <= 22; ++n) {
            Text(L"COMBAT_ERROR_TITLE_TEXT_" + std::to_wstring(n), L"Combat " + std::to_wstring(n));
            Text(L"COMBAT_ERROR_BODY_TEXT_" + std::to_wstring(n), L"Combat why " + std::to_wstring(n));
        }
        // The kinds with texts run from 0 to 36; the suppression test asks for 37 and gets no box.
        for (int n = 0; n <= 36; ++n) {
            Text(L"IN_GAME_HINT_TITLE_" + std::to_wstring(n), L"Hint " + std::to_wstring(n));
            Text(L"IN_GAME_HINT_BODY_" + std::to_wstring(n), L"Hint body " + std::to_wstring(n));
        }
        // Must follow the loop above, which gave body 8 its plain text. The two markers take the
        // two numbers of ShowInGameHint in order, so 3 and 2 read "3 of 2".
        Text(L"IN_GAME_HINT_BODY_8", L"%d of %i");
    }
    // The hint manager lets go first, then the boxes are destroyed, and the duel goes last. Boxes
    // point at players of the duel as their owners and the hint manager points at boxes, so each
    // user goes before what it points at.
    void TearDown() override
    {
        hints.Shutdown();
        boxes.DestroyBoxes();
        BoardFixture::TearDown();
    }
    // Team 0 holds the local human ash and team 1 the remote human brine. SetUp calls this as an
    // ordinary virtual call, so a derived fixture changes the duel by overriding it alone.
    virtual VOR::CDuelConfig Config() { return duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN); }

    // Frames of the message-box manager until the closed boxes went.
    void Frames(int n = 6)
    {
        for (int i = 0; i < n; ++i) {
            boxes.Update();
            boxServices.now += 0.3f;
        }
    }
    // Reads the titles by turning the pages, so the box is left on its last page. Callers that
    // look at the body afterwards have to go back to page 0 first.
    std::vector<std::wstring> PageTitles(MessageBox& box)
    {
        std::vector<std::wstring> titles;
        for (int32_t i = 0; i < box.PageCount(); ++i) {
            box.ShowPage(i);
            titles.push_back(box.Title());
        }
        return titles;
    }
    const VOR::CTeam* Team(const VOR::CPlayer* p) { return p->GetTeam(); }

    mb_test::Images images;
    mb_test::Services boxServices;
    // The lambda runs while the fixture is being constructed and takes the address of images, so
    // images has to be declared above it. The size repeats the one HintServices::Screen gives,
    // which keeps box positions and hint positions in the same coordinates.
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.screenWidth = 1920.0f;
        c.screenHeight = 1080.0f;
        c.images = &images;
        return c;
    }();
    // The declaration order matters here: the box manager is built from the two members above it,
    // and the hint manager below from this one and services. Members are destroyed in reverse, so
    // the users go before what they use.
    GFX::MessageBoxManager boxes{boxServices, context};
    HintServices services;
    HintManager hints{boxes, services};
    VOR::CPlayer* ash = nullptr;
    VOR::CPlayer* brine = nullptr;
};

// Gives the first library card with that converted cost, or null when there is none, so callers
// have to check before using the card.
VOR::CObject* CardCosting(VOR::CPlayer* player, int32_t cost)
{
    for (VOR::CObject* o : player->GetLibrary())
        if (o->GetCharacteristics().GetManaCost().GetConvertedTotal() == cost) return o;
    return nullptr;
}

TEST_F(HintManagerTest, ErrorBoxesShowTheirReasonsAsPages)
{
    VOR::CObject* four = CardCosting(ash, 4);
    ASSERT_NE(four, nullptr) << "a card costing 4 in the first deck";
    struct Case {
        const char* name;
        // A mask with one bit per reason. It is 64 bits wide because the reasons go up to bit 60,
        // which is also why the shifts below start from a uint64_t one instead of a plain int.
        uint64_t reasons;
        std::vector<std::wstring> titles;
        std::wstring firstBody;
        int32_t sound;
    };
    const uint64_t one = 1;
    // Sets bits 20 to 31, twelve reasons with texts of their own. The box is expected to keep the
    // ten lowest, pages 20 to 29, and to drop 30 and 31.
    uint64_t twelve = 0;
    for (int n = 20; n < 32; ++n) twelve |= one << n;
    // Pages come in ascending bit order. The sound depends on which reasons are present: bit 3
    // gives 57 even when bit 14 is set too, the mana bits without it give 56, and the other rows
    // give 44.
    const std::vector<Case> cases = {
        {"mana: 14 and 60", (one << 14) | (one << 60), {L"Error 14", L"Error 60"}, L"Why 14: 4", 56},
        {"not your turn", one << 3, {L"Error 3"}, L"Why 3", 57},
        {"turn wins over mana", (one << 3) | (one << 14), {L"Error 3", L"Error 14"}, L"Why 3", 57},
        {"anything else", one << 20, {L"Error 20"}, L"Why 20", 44},
        {"twelve reasons keep the first ten", twelve, {L"Error 20", L"Error 21", L"Error 22", L"Error 23", L"Error 24", L"Error 25", L"Error 26", L"Error 27", L"Error 28", L"Error 29"}, L"Why 20", 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.sounds.clear();
        hints.ShowError(ash, four, c.reasons, false);
        MessageBox* box = hints.ErrorBoxOf(ash);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->OwnerPlayer(), ash);
        EXPECT_EQ(PageTitles(*box), c.titles);
        // PageTitles left the box on its last page, and the expected body belongs to the first.
        box->ShowPage(0);
        EXPECT_EQ(box->Body(), c.firstBody);
        EXPECT_EQ(services.sounds, std::vector<int32_t>{c.sound});
        // Half of the 1920-wide screen. The last argument of ShowError was false here;
        // ErrorBoxSitsOnThePlayersSide passes true and gets a place on the player's side instead.
        EXPECT_FLOAT_EQ(box->PositionX(), 960.0f);
        hints.CloseErrorBox(ash, true);
        // The player counts as having no error box as soon as it is closed, before the closing box
        // itself is gone. The Frames call after it clears that box away before the next row.
        EXPECT_FALSE(hints.HasErrorBoxFor(ash));
        Frames();
    }
    // Bit 60 asks for one more than the cost.
    hints.ShowError(ash, four, one << 60, false);
    ASSERT_NE(hints.ErrorBoxOf(ash), nullptr);
    EXPECT_EQ(hints.ErrorBoxOf(ash)->Body(), L"Why 60: 5");
}

// Goes through the cases where ShowError opens nothing (no reasons, a box already open,
// automation, the end screen, a tutorial), then how an error takes the place of an open hint, and
// last the combat errors with their own texts and sound.
TEST_F(HintManagerTest, ErrorBoxRefusalsAndOrder)
{
    hints.ShowError(ash, nullptr, 0, false);
    EXPECT_FALSE(hints.HasErrorBoxFor(ash)) << "no reasons, no box";
    EXPECT_TRUE(services.sounds.empty());

    hints.ShowError(ash, nullptr, 1u << 20, false);
    MessageBox* first = hints.ErrorBoxOf(ash);
    ASSERT_NE(first, nullptr);
    hints.ShowError(ash, nullptr, 1u << 21, false);
    EXPECT_EQ(hints.ErrorBoxOf(ash), first) << "a second error while one is open is ignored";
    // The page list proves that the second call was dropped entirely: reason 21 was not added as a
    // page to the open box either.
    EXPECT_EQ(PageTitles(*first), std::vector<std::wstring>{L"Error 20"});
    hints.CloseErrorBox(ash, true);
    Frames();

    // Walks over pointers to members so that each switch is tried alone. It is set back before the
    // next one, otherwise a later refusal could come from the earlier switch.
    for (auto flag : {&HintServices::automation, &HintServices::endScreen}) {
        services.*flag = true;
        hints.ShowError(ash, nullptr, 1u << 20, false);
        EXPECT_FALSE(hints.HasErrorBoxFor(ash));
        services.*flag = false;
    }
    services.tutorial = 1;
    hints.ShowError(ash, nullptr, 1u << 20, false);
    EXPECT_FALSE(hints.HasErrorBoxFor(ash)) << "no error box while the tutorial runs";
    services.tutorial = 0;

    // An open hint is dismissed first, with its OK sound.
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 5, true, false));
    ASSERT_NE(hints.HintBoxOf(ash), nullptr);
    services.sounds.clear();
    hints.ShowError(ash, nullptr, 1u << 3, false);
    EXPECT_EQ(hints.HintBoxOf(ash), nullptr);
    // The order is part of the check: 62 comes from dismissing the hint, then 57 from the error
    // box with bit 3. The sounds were cleared after the hint opened, so its own opening is not in
    // the list.
    EXPECT_EQ(services.sounds, (std::vector<int32_t>{62, 57}));

    // Combat errors: their own keys, always sound 44, at the middle of the screen.
    hints.CloseErrorBox(ash, true);
    Frames();
    services.sounds.clear();
    // Bit 3 would give sound 57 through ShowError, but the combat path keeps to 44. Bits 3 and 22
    // give a page each, and bit 23, past the last combat text, gives none.
    hints.ShowCombatError(ash, (1u << 3) | (1u << 22) | (uint64_t(1) << 23));
    ASSERT_NE(hints.ErrorBoxOf(ash), nullptr);
    EXPECT_EQ(PageTitles(*hints.ErrorBoxOf(ash)), (std::vector<std::wstring>{L"Combat 3", L"Combat 22"}));
    EXPECT_EQ(services.sounds, std::vector<int32_t>{44});
}

// With ash on a side and the last argument true, the box is centred a quarter of the way across:
// 0.25 x 1920 = 480, instead of 960.
TEST_F(HintManagerTest, ErrorBoxSitsOnThePlayersSide)
{
    services.leftPlayer = ash;
    hints.ShowError(ash, nullptr, 1u << 20, true);
    ASSERT_NE(hints.ErrorBoxOf(ash), nullptr);
    EXPECT_FLOAT_EQ(hints.ErrorBoxOf(ash)->PositionX(), 0.25f * 1920.0f);
}

// Each row arranges one reason to hold a hint back, asks for the hint, and checks both the
// returned result and whether a box opened. The state is put back after each row, so the rows do
// not depend on each other's order.
TEST_F(HintManagerTest, HintSuppression)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t kind;
        // The second of the two numbers a hint may carry; the first is 1 in each row. The value -1
        // is used for kinds that need no second number.
        int32_t b;
        bool shown; // a box opened
        bool result;
    };
    // The two numbers matter for some kinds only: kind 8 is refused with a second number of 0 and
    // kind 15 with -2, while kind 16 shows with 1. Kinds are also bit numbers in 64-bit masks such
    // as seenHints, where a shift by 64 or by -1 is undefined in C++, so kinds out of range have
    // to be refused before they reach a mask.
    const std::vector<Case> cases = {
        {"shown", [] {}, 5, -1, true, true},
        {"rewinding or over", [this] { services.rewinding = true; }, 5, -1, false, false},
        {"automation", [this] { services.automation = true; }, 5, -1, false, false},
        {"tutorial without hints", [this] { services.tutorial = 2; }, 5, -1, false, false},
        {"network game", [this] { services.network = true; }, 5, -1, false, false},
        {"kind 8 without a second number", [] {}, 8, 0, false, false},
        {"kind 15 with a negative number", [] {}, 15, -2, false, false},
        {"kind 16 with a number", [] {}, 16, 1, true, true},
        {"kind 37", [] {}, 37, -1, false, false},
        {"kind -1", [] {}, -1, -1, false, false},
        {"kind 64 from card data", [] {}, 64, -1, false, false},
        {"seen in the profile", [this] { services.Profile(ash)->seenHints |= uint64_t(1) << 5; }, 5, -1, false, false},
        {"hints switched off", [this] { services.Profile(ash)->hintsEnabled = false; }, 5, -1, false, false},
        {"the tutorial allows hints and skips the profile", [this] {
             // Tutorial state 1 lets the hint through although the profile has hints switched off,
             // while state 2 in an earlier row refuses the same kind with an untouched profile.
             services.tutorial = 1;
             services.Profile(ash)->hintsEnabled = false;
         },
         5, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(hints.ShowInGameHint(Team(ash), c.kind, true, false, 1, c.b), c.result);
        EXPECT_EQ(hints.HintBoxOf(ash) != nullptr, c.shown);
        hints.CloseHintBox(ash);
        Frames();
        // Assigning fresh values keeps the same object, so the reference the hint manager holds
        // stays good. The profile is changed through a pointer by some rows, and the next line
        // puts it back explicitly.
        services = HintServices();
        *services.Profile(ash) = GFX::HintProfile();
    }
    // brine is a remote human, so on that team nobody sits at this machine to read the hint, and
    // the call returns false.
    EXPECT_FALSE(hints.ShowInGameHint(Team(brine), 5, true, false)) << "a team without a local human";
}

// Within one frame a seat's profile is loaded, let go or replaced between two hints: the second
// hint goes by the profile there is now, and nothing reads the one let go.
TEST_F(HintManagerTest, AProfileChangedWithinAFrameIsTheOneAsked)
{
    struct Case {
        const char* name;
        // An empty optional means that the seat has no profile at that moment; before is the state
        // for the first hint of the frame and after the state for the second.
        std::optional<GFX::HintProfile> before, after;
        bool shown;
    };
    const GFX::HintProfile fresh;
    // The fields are the mask of kinds seen and the switch for hints. This one has hints on but
    // has already seen kind 5, the kind asked for second.
    const GFX::HintProfile seenFive{uint64_t(1) << 5, true};
    const GFX::HintProfile hintsOff{0, false};
    const std::vector<Case> cases = {
        {"loaded", std::nullopt, fresh, true},
        {"let go", fresh, std::nullopt, false},
        {"replaced by one that has seen the kind", fresh, seenFive, false},
        {"replaced by one with hints off", fresh, hintsOff, false},
        {"replaced by a fresh one", seenFive, fresh, true},
    };
    // From here on ash's profile comes from own alone, and the interface's built-in profile no
    // longer plays a part.
    services.ownSeat = ash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one new frame of the row. What the manager looks up for the first hint may be kept
        // until the next NewFrame, so both hints below have to fall within the same frame for the
        // row to test anything.
        hints.NewFrame();
        services.SetOwnProfile(c.before);
        // Kind 6 is used because none of the profiles has seen it, so the result depends only on
        // whether a profile exists. In the last row the first profile has seen kind 5, and kind 6
        // still shows.
        EXPECT_EQ(hints.ShowInGameHint(Team(ash), 6, true, false), c.before.has_value()) << "the first hint of the frame";
        // The first hint has to be closed before the second is asked for, otherwise the second
        // would be queued behind it and its result would say nothing about the profile.
        hints.CloseHintBox(ash);
        Frames();
        // Swaps the profile with no NewFrame in between. For "replaced by a fresh one" the mask
        // goes from bit 5 to empty and kind 5 shows; for "let go" there is no profile left to ask,
        // and it does not.
        services.SetOwnProfile(c.after);
        EXPECT_EQ(hints.ShowInGameHint(Team(ash), 5, true, false), c.shown);
        EXPECT_EQ(hints.HintBoxOf(ash) != nullptr, c.shown);
        hints.CloseHintBox(ash);
        Frames();
    }
}

// Checks how the two numbers reach the text, that the box is passive and belongs to every seat,
// where it sits, and that a new hint removes an open error box.
TEST_F(HintManagerTest, HintBoxContentAndNumbers)
{
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 8, true, true, 3, 2));
    MessageBox* box = hints.HintBoxOf(ash);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Title(), L"Hint 8");
    EXPECT_EQ(box->Body(), L"3 of 2");
    EXPECT_TRUE(box->IsPassive());
    EXPECT_EQ(box->OwnerSeat(), GFX::SEAT_EVERY);
    EXPECT_FLOAT_EQ(box->PositionX(), 960.0f);
    EXPECT_FLOAT_EQ(box->PositionY(), 700.0f) << "at the duel's anchor";
    // The player counts as a hint player through their team's open box, and brine's team has none.
    EXPECT_TRUE(hints.IsHintPlayer(ash));
    EXPECT_FALSE(hints.IsHintPlayer(brine));
    // Showing a hint closes the team's error boxes.
    hints.CloseHintBox(ash);
    Frames();
    hints.ShowError(ash, nullptr, 1u << 20, false);
    ASSERT_TRUE(hints.HasErrorBoxFor(ash));
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 5, true, false));
    EXPECT_FALSE(hints.HasErrorBoxFor(ash));
}

// Follows one player's queue step by step. The pending mask includes the hint on show; a dismissal
// takes its bit out and shows the lowest one left, while a quiet close drops the lot.
TEST_F(HintManagerTest, HintQueueAndDismissal)
{
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 20, true, false));
    EXPECT_TRUE(hints.ShowInGameHint(Team(ash), 9, true, false)) << "queued";
    EXPECT_TRUE(hints.ShowInGameHint(Team(ash), 4, true, false));
    EXPECT_TRUE(hints.ShowInGameHint(Team(ash), 20, true, false)) << "the current kind is not queued again";
    EXPECT_EQ(hints.CurrentHintKind(ash), 20);
    // The mask holds no order of arrival. Kind 9 was asked for before kind 4, yet after the first
    // dismissal 4 comes up, because the lowest bit goes first.
    EXPECT_EQ(hints.PendingHintKinds(ash), (uint64_t(1) << 20) | (uint64_t(1) << 9) | (uint64_t(1) << 4));

    // OK: the lowest pending kind shows next; the dismissed one is remembered for the duel.
    services.sounds.clear();
    // The false stands for a plain OK: the kind is remembered for this duel and the profile is
    // left alone. With true, further down, the kind goes into the profile's seenHints and outlives
    // the duel's memory.
    hints.DismissHintBox(ash, false);
    EXPECT_EQ(services.sounds, std::vector<int32_t>{62});
    EXPECT_EQ(hints.CurrentHintKind(ash), 4);
    ASSERT_NE(hints.HintBoxOf(ash), nullptr);
    EXPECT_EQ(hints.HintBoxOf(ash)->Title(), L"Hint 4");
    EXPECT_TRUE(hints.IsDuelHintShown(ash, 20));

    // Don't show again: the profile keeps the kind, sound 61; the next pending kind follows.
    services.sounds.clear();
    hints.DismissHintBox(ash, true);
    EXPECT_EQ(services.sounds, std::vector<int32_t>{61});
    EXPECT_TRUE((services.Profile(ash)->seenHints >> 4) & 1);
    EXPECT_EQ(hints.CurrentHintKind(ash), 9);
    Frames();
    // A quiet close drops the queue and the duel's memory.
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 11, true, false));
    hints.CloseHintBox(ash);
    EXPECT_EQ(hints.HintBoxOf(ash), nullptr);
    EXPECT_EQ(hints.PendingHintKinds(ash), 0u);
    EXPECT_FALSE(hints.IsDuelHintShown(ash, 20));
    Frames();
    // The two memories come apart here: kind 4 is refused by the profile, which the quiet close
    // did not touch, while kind 20 was remembered only for the duel and may show again.
    EXPECT_FALSE(hints.ShowInGameHint(Team(ash), 4, true, false)) << "seen for good";
    EXPECT_TRUE(hints.ShowInGameHint(Team(ash), 20, true, false)) << "the duel's memory went with the quiet close";

    // Dismissing a hint without the remember flag clears the player's whole duel mask.
    hints.DismissHintBox(ash, false);
    EXPECT_TRUE(hints.IsDuelHintShown(ash, 20));
    Frames();
    // The third argument is the remember flag, false here. Dismissing kind 12 then empties the
    // mask, so kind 20, remembered a moment ago, is forgotten, and 12 itself is not entered.
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 12, false, false));
    hints.DismissHintBox(ash, false);
    EXPECT_FALSE(hints.IsDuelHintShown(ash, 20));
    EXPECT_FALSE(hints.IsDuelHintShown(ash, 12));
}

// Checks how the two teams, the outcome, the team-game flag and the game type turn into a result
// code, a text and a screen path, handed over in exactly one GameOver call.
TEST_F(HintManagerTest, GameOverResults)
{
    Text(L"UI_GAME_OVER_2P_WIN_BODY", L"%s wins.");
    // The "%d" and "%n" have to come through untouched. Only the name marker is replaced, so the
    // text must not be run through a printf-style formatter, which would look for arguments that
    // are not there.
    Text(L"UI_GAME_OVER_2P_LOSS_BODY", L"%s won; %d %n left as written.");
    Text(L"UI_GAME_OVER_2HG_WIN_BODY", L"Team of %s wins.");
    Text(L"UI_GAME_OVER_2HG_LOSS_BODY", L"Team of %s lost.");
    Text(L"UI_GAME_OVER_SINGLE_WIN_BODY", L"Over for %s.");
    const VOR::CTeam* a = Team(ash);
    const VOR::CTeam* b = Team(brine);
    struct Case {
        const char* name;
        const VOR::CTeam *first, *second;
        bool won;
        int32_t teamGame, gameType;
        int32_t code;
        std::wstring text;
        std::string path;
    };
    const std::wstring ashName = ash->GetName(), brineName = brine->GetName();
    // Code 1 is a win and 2 a loss, 3 a loss in game types 1, 12 and 14, and 4 a draw with no
    // teams given. In a two-player game the winner is named, so a defeat shows brine's name; team
    // games, one-team results and draws use LocalName, "Rowan". Wins lead to the main end screen,
    // the rest to the dismissable one.
    const std::vector<Case> cases = {
        {"victory", a, b, true, 0, 0, 1, ashName + L" wins.", "menus.end_game.main"},
        {"defeat", a, b, false, 0, 0, 2, brineName + L" won; %d %n left as written.", "menus.end_game.dismissable_gameover"},
        {"failure, game type 1", a, b, false, 0, 1, 3, brineName + L" won; %d %n left as written.", "menus.end_game.dismissable_gameover"},
        {"failure, game type 12", a, b, false, 0, 12, 3, brineName + L" won; %d %n left as written.", "menus.end_game.dismissable_gameover"},
        {"failure, game type 14", a, b, false, 0, 14, 3, brineName + L" won; %d %n left as written.", "menus.end_game.dismissable_gameover"},
        {"team game won", a, b, true, 1, 0, 1, L"Team of Rowan wins.", "menus.end_game.main"},
        {"team game lost", a, b, false, 1, 0, 2, L"Team of Rowan lost.", "menus.end_game.dismissable_gameover"},
        {"one team, lost", a, nullptr, false, 0, 0, 2, L"Over for Rowan.", "menus.end_game.dismissable_gameover"},
        {"one team, won", nullptr, b, true, 0, 0, 1, L"Over for Rowan.", "menus.end_game.main"},
        {"draw", nullptr, nullptr, false, 0, 0, 4, L"Rowan wins.", "menus.end_game.dismissable_gameover"},
        {"draw, team game", nullptr, nullptr, false, 1, 0, 4, L"Team of Rowan wins.", "menus.end_game.dismissable_gameover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row so that the size check below proves one call for this row, not one in
        // total.
        services.gameOver.clear();
        hints.ShowGameOver(c.first, c.second, c.won, c.teamGame, c.gameType);
        ASSERT_EQ(services.gameOver.size(), 1u);
        EXPECT_EQ(services.gameOver[0].code, c.code);
        EXPECT_EQ(services.gameOver[0].text, c.text);
        EXPECT_EQ(services.gameOver[0].path, c.path);
    }
    // The end of the duel closes errors and hints.
    hints.ShowError(ash, nullptr, 1u << 20, false);
    hints.ShowGameOver(a, b, true, 0, 0);
    EXPECT_FALSE(hints.HasErrorBoxFor(ash));
}

// Checks which title and body a computer decision gets. A decision about a card is worded by
// whether the card is a land; attacks and blocks are worded by whether it is the deciding player's
// turn.
TEST_F(HintManagerTest, ComputerDecisionHints)
{
    Text(L"AI_HINT_DO_NOTHING", L"Passes");
    Text(L"AI_HINT_CAST", L"Casts");
    Text(L"AI_HINT_PLAY", L"Plays");
    Text(L"AI_HINT_ACTIVATE", L"Activates");
    Text(L"AI_HINT_DECLARE_ATTACKERS", L"Attacks");
    Text(L"AI_HINT_DECLARE_ATTACKERS_EMPTY", L"No attackers");
    Text(L"AI_HINT_DECLARE_BLOCKERS", L"Blocks");
    Text(L"AI_HINT_DECLARE_BLOCKERS_EMPTY", L"No blockers");
    VOR::CObject* land = nullptr;
    VOR::CObject* spell = nullptr;
    // Takes the first land and the first card that is not one. A card without a type object counts
    // as not a land.
    for (VOR::CObject* o : brine->GetLibrary()) {
        const auto* t = o->GetCharacteristics().GetCardType();
        const bool isLand = t && t->HasType(VOR::CARD_TYPE_LAND);
        if (isLand && !land) land = o;
        if (!isLand && !spell) spell = o;
    }
    ASSERT_TRUE(land && spell);
    // A card's name is its title, never its key in brackets.
    std::wstring spellName = spell->GetSpec()->GetTitle();
    qv_WStrStripBrackets(spellName);
    ASSERT_FALSE(spellName.empty());
    ASSERT_NE(spellName.front(), L'[');
    // The test does not fix which team begins, so the attack and block rows work out their
    // expected texts. With brine active an empty attack reads "Attacks" and "No attackers" and a
    // block reads "Passes"; with ash active it is the other way round.
    const bool brineActive = duel->GetActiveTeam() == Team(brine);
    struct Case {
        const char* name;
        int32_t kind;
        VOR::CObject* object;
        std::wstring title, body;
    };
    const std::vector<Case> cases = {
        {"pass", 1, nullptr, L"Passes", L""},
        {"play a land", 2, land, L"Plays", L""},
        {"cast", 2, spell, L"Casts", spellName},
        {"attack", 4, nullptr, brineActive ? L"Attacks" : L"Passes", brineActive ? L"No attackers" : L""},
        {"block", 5, nullptr, brineActive ? L"Passes" : L"Blocks", brineActive ? L"" : L"No blockers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VOR::CAIDecision d;
        d.Reset(brine, duel.get(), c.kind, VOR::CAIDecision::STATE_NEW);
        d.object = c.object;
        // The hint box has no accessor in use here, so it is found as the newest box in the
        // manager. The count is taken first and has to grow by exactly one, otherwise back() could
        // be an older box.
        const size_t before = boxes.Boxes().size();
        EXPECT_TRUE(hints.ShowAIHint(d));
        ASSERT_EQ(boxes.Boxes().size(), before + 1);
        MessageBox& box = *boxes.Boxes().back();
        EXPECT_EQ(box.Title(), c.title);
        // The body for playing a land is left unchecked; for casting it has to be the spell's
        // name.
        if (c.kind != 2 || c.object == spell) {
            EXPECT_EQ(box.Body(), c.body);
        }
        EXPECT_EQ(box.OwnerPlayer(), brine);
        box.Close();
        Frames();
    }
}

// The seat box is kept across calls and only its texts change. Comparing the pointer and the
// number of boxes proves that no new box was made.
TEST_F(HintManagerTest, MulliganTextChangesInPlace)
{
    Text(L"MULLIGAN_TITLE_TEXT_YOU", L"Your hand");
    Text(L"MULLIGAN_TITLE_TEXT_OTHER", L" is deciding");
    Text(L"MULLIGAN_BODY_TEXT_ONE", L"Draw %d?");
    const bool ashActive = duel->GetActiveTeam() == Team(ash);
    // The text for the other player starts with a space because the name is put directly in front
    // of it, giving the name followed by " is deciding".
    const std::wstring title = ashActive ? L"Your hand" : brine->GetName() + L" is deciding";
    hints.ShowMulligan(ash);
    MessageBox* box = hints.SeatBoxOf(ash);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsPassive());
    EXPECT_EQ(box->OwnerPlayer(), ash);
    EXPECT_EQ(box->Title(), title);
    EXPECT_EQ(box->Body(), L"Draw 6?");
    // A smaller hand: the same box shows the new number.
    const size_t count = boxes.Boxes().size();
    services.mulligan = 5;
    hints.ShowMulligan(ash);
    EXPECT_EQ(hints.SeatBoxOf(ash), box);
    EXPECT_EQ(boxes.Boxes().size(), count) << "no second box";
    EXPECT_EQ(box->Body(), L"Draw 5?");
    EXPECT_EQ(box->Title(), title);
    // A reveal instruction waits while the player's seat box is taken.
    hints.ShowRevealInstruction(ash);
    EXPECT_EQ(boxes.Boxes().size(), count);
    hints.CloseSeatBox(ash, 1);
    EXPECT_EQ(hints.SeatBoxOf(ash), nullptr);
}

// The player of the team not active sees the active team named as deciding only while one of
// its players has not kept a hand; once they all have, the same box asks this player, its title
// changed in place. By default a computer player has decided (it keeps as the duel starts).
TEST_F(HintManagerTest, TheMulliganTitleNamesTheOtherTeamOnlyWhileItDecides)
{
    Text(L"MULLIGAN_TITLE_TEXT_YOU", L"Your hand");
    Text(L"MULLIGAN_TITLE_TEXT_OTHER", L" is deciding");
    Text(L"MULLIGAN_BODY_TEXT_ONE", L"Draw %d?");
    // Picks the two roles by whose turn it is, so the test holds whichever team begins.
    VOR::CPlayer* waiting = duel->GetActiveTeam() == Team(ash) ? brine : ash;
    VOR::CPlayer* active = waiting == ash ? brine : ash;
    hints.ShowMulligan(waiting);
    MessageBox* box = hints.SeatBoxOf(waiting);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Title(), active->GetName() + L" is deciding");
    const size_t count = boxes.Boxes().size();
    // Marks the active player as having kept a hand. The next call then finds nobody on that team
    // still deciding and turns the question to the waiting player.
    services.decided.insert(active);
    hints.ShowMulligan(waiting);
    EXPECT_EQ(hints.SeatBoxOf(waiting), box);
    EXPECT_EQ(boxes.Boxes().size(), count) << "no second box";
    EXPECT_EQ(box->Title(), L"Your hand");
    EXPECT_EQ(box->Body(), L"Draw 6?");
    hints.CloseSeatBox(waiting, 1);

    // The interface can be used on its own, and its built-in rule goes by the player's kind: a
    // remote or local human is still deciding, and the same player turned into a computer has
    // decided.
    GFX::IHintServices plain;
    EXPECT_TRUE(plain.DecidingMulligan(*active));
    active->SetKind(VOR::PLAYER_KIND_COMPUTER);
    EXPECT_FALSE(plain.DecidingMulligan(*active));
}

// The instruction is asked for on each frame, so the manager has to notice when nothing changed.
// Query, key and count of chosen items together decide; a new box appears when the key or the
// count differs.
TEST_F(HintManagerTest, InstructionBoxIsRebuiltOnlyOnChange)
{
    Text(L"PICK_ONE", L"Pick one");
    Text(L"PICK_TWO", L"Pick two");
    VOR::CQueryColour query;
    query.SetContext(duel.get(), ash, nullptr, nullptr);
    size_t shown = 0;
    // Counts a new box by a changed pointer. No frames are run in this test, so closed boxes are
    // not cleared away between the calls.
    auto show = [&](const wchar_t* key, int32_t chosen) {
        MessageBox* before = hints.InstructionBox();
        hints.ShowQueryInstruction(query, key, chosen);
        if (hints.InstructionBox() != before) ++shown;
    };
    show(L"PICK_ONE", 0);
    EXPECT_EQ(shown, 1u);
    ASSERT_NE(hints.InstructionBox(), nullptr);
    EXPECT_EQ(hints.InstructionBox()->Body(), L"Pick one");
    for (int i = 0; i < 5; ++i) show(L"PICK_ONE", 0);
    show(L"pick_one", 0); // keys compare without regard to case
    EXPECT_EQ(shown, 1u) << "a steady frame rebuilds nothing";
    show(L"PICK_ONE", 1);
    EXPECT_EQ(shown, 2u) << "the count changed";
    show(L"PICK_TWO", 1);
    EXPECT_EQ(shown, 3u) << "the key changed";
    EXPECT_EQ(hints.InstructionBox()->Body(), L"Pick two");
    hints.CloseInstructionBox();
    EXPECT_EQ(hints.InstructionBox(), nullptr);
}

// The target query's instruction: its prompt by the item being chosen, the items still to choose
// in "%d", and the buttons by what the query allows and how the player came here.
TEST_F(HintManagerTest, TargetInstructionButtonsAndPrompts)
{
    Text(L"PICK_FIRST", L"First of %d");
    Text(L"PICK_SECOND", L"Second, %d left");
    struct Case {
        const char* name;
        uint32_t flags;
        bool cancellable, keepPending, busy;
        // Two marks for how the player came to this choice: the first for having named whose zone,
        // the second for having passed the creatures-or-players panel. Either one brings the BACK
        // button.
        std::array<bool, 2> state;
        int32_t removed;
    };
    using namespace GFX;
    // One letter per button, so that the masks in the table below stay readable. The expected mask
    // names the buttons taken away, not those shown.
    const int32_t C = MB_KEY_CANCEL, B = MB_KEY_BACK, F = MB_KEY_FINISH_SELECTION, K = MB_KEY_CONFIRM_SELECTION;
    // Reading the masks backwards, CANCEL stays for a cancellable or submittable query, FINISH for
    // an optional one, CONFIRM when something is chosen in the hand or the hand row is busy, and
    // BACK when one of the two marks is set. So "optional, hand busy" removes only B | C and
    // leaves CONFIRM and FINISH.
    const Case cases[] = {
        {"nothing chosen, no way out", 0, false, false, false, {}, K | F | B | C},
        {"nothing chosen, cancellable", 0, true, false, false, {}, K | F | B},
        {"chosen in the hand", 0, false, true, false, {}, F | B | C},
        {"hand row busy", 0, true, false, true, {}, F | B},
        {"optional, hand free", VOR::TARGET_OPTIONAL, false, false, false, {}, K | B | C},
        {"optional, hand busy", VOR::TARGET_OPTIONAL, false, false, true, {}, B | C},
        {"submittable", VOR::TARGET_SUBMITTABLE, false, false, false, {}, K | F | B},
        {"after the whose-zone question", 0, false, false, false, {true, false}, K | F | C},
        {"after the creatures-or-players panel", 0, false, false, false, {false, true}, K | F | C},
    };
    // The first three library cards are the ones to choose from, one more than the two asked for,
    // so the question does not answer itself for lack of a choice. The library has to hold at
    // least three cards.
    std::vector<VOR::CObject*> given(ash->GetLibrary().begin(), ash->GetLibrary().begin() + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VOR::CQueryTarget* target = duel->GetQueryPool().AcquireTargetQuery();
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.given = &given;
        request.count = 2;
        request.flags = c.flags;
        request.cancellable = c.cancellable;
        // One prompt per item: the first is shown while nothing is chosen, the second once one
        // item is. The "%d" is what is still to choose, so with a count of 2 it reads "First of 2"
        // and then "Second, 1 left".
        request.prompts = {"PICK_FIRST", "PICK_SECOND"};
        target->ChooseTarget(*duel, request);
        ASSERT_FALSE(target->IsAnswered());
        services.handBusy = c.busy;
        hints.ShowTargetQueryInstruction(*target, nullptr, c.keepPending, c.state);
        ASSERT_NE(hints.InstructionBox(), nullptr);
        EXPECT_EQ(hints.InstructionButtonsRemoved(), c.removed);
        EXPECT_EQ(hints.InstructionBox()->TargetQuery(), target);
        EXPECT_EQ(hints.InstructionBox()->Body(), L"First of 2");
        // A steady frame keeps the box; one chosen item moves on to the second prompt.
        MessageBox* box = hints.InstructionBox();
        hints.ShowTargetQueryInstruction(*target, nullptr, c.keepPending, c.state);
        EXPECT_EQ(hints.InstructionBox(), box);
        target->AddChoice(given[0]);
        hints.ShowTargetQueryInstruction(*target, nullptr, c.keepPending, c.state);
        EXPECT_NE(hints.InstructionBox(), box);
        EXPECT_EQ(hints.InstructionBox()->Body(), L"Second, 1 left");
        // A changed mark alone shows the box anew.
        box = hints.InstructionBox();
        // Query, prompt and chosen items are the same as before and only the first mark is
        // flipped, so the new box can come from the mark alone.
        hints.ShowTargetQueryInstruction(*target, nullptr, c.keepPending, {!c.state[0], c.state[1]});
        EXPECT_NE(hints.InstructionBox(), box);
        // The box points at the query, so it is closed before the query's choices are cleared and
        // the query goes back to the pool for the next row.
        hints.CloseInstructionBox();
        target->ClearChoices();
        duel->GetQueryPool().Release(target);
    }
    services.handBusy = false;
}

// The message-box, fixed and mana-tapping instructions: their buttons, layout and question.
TEST_F(HintManagerTest, ChoiceFixedAndManaInstructions)
{
    using namespace GFX;
    Text(L"PICK_ROW", L"Pick from the row");
    Text(L"MANA_TAPPING_INSTRUCTION_BODY_KEYBMOUSE", L"Click lands");
    Text(L"MANA_TAPPING_INSTRUCTION_BODY_CONTROLLER", L"Press on lands");
    // The four buttons an instruction box can have. A message-box question keeps none of them
    // unless it may be cancelled, and then only BACK, while the fixed instruction keeps none in
    // either case.
    const int32_t all = MB_KEY_CANCEL | MB_KEY_BACK | MB_KEY_FINISH_SELECTION | MB_KEY_CONFIRM_SELECTION;
    VOR::CQueryMessageBox question;
    question.SetContext(duel.get(), ash, nullptr, nullptr);
    for (const bool cancellable : {false, true}) {
        question.SetCancellable(cancellable);
        hints.ShowChoiceQueryInstruction(question, L"PICK_ROW");
        ASSERT_NE(hints.InstructionBox(), nullptr);
        EXPECT_EQ(hints.InstructionButtonsRemoved(), cancellable ? all & ~MB_KEY_BACK : all);
        EXPECT_EQ(hints.InstructionBox()->Query(), &question);
        EXPECT_EQ(hints.InstructionBox()->Body(), L"Pick from the row");
        hints.CloseInstructionBox();
    }
    hints.ShowFixedQueryInstruction(question, L"PICK_ROW");
    EXPECT_EQ(hints.InstructionButtonsRemoved(), all);
    EXPECT_EQ(hints.InstructionBox()->Query(), &question);
    hints.CloseInstructionBox();

    // Mana tapping treats its buttons differently from the questions above: a payment that may be
    // cancelled keeps all four, and one that may not loses only CANCEL.
    VOR::CQueryMana mana;
    mana.SetContext(duel.get(), ash, nullptr, nullptr);
    for (const bool cancellable : {false, true}) {
        mana.SetCancellable(cancellable);
        // The input kind changes together with the cancellable flag, so two passes cover both
        // texts: kind 0 reads "Click lands" and kind 1 "Press on lands".
        services.inputKind = cancellable ? 1 : 0;
        hints.ShowManaTappingInstruction(mana);
        MessageBox* box = hints.InstructionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(hints.InstructionButtonsRemoved(), cancellable ? 0 : MB_KEY_CANCEL);
        EXPECT_EQ(box->AnswerTarget(), &mana);
        EXPECT_EQ(box->Body(), cancellable ? L"Press on lands" : L"Click lands");
        hints.ShowManaTappingInstruction(mana);
        EXPECT_EQ(hints.InstructionBox(), box) << "nothing changed";
        hints.CloseInstructionBox();
    }
    // The box of a card's payment is titled with the card's name, not its key.
    ASSERT_FALSE(ash->GetLibrary().empty());
    VOR::CObject* card = ash->GetLibrary().front();
    VOR::CQueryMana paying;
    paying.SetContext(duel.get(), ash, card, nullptr);
    // Puts a known text under this card's title key, so the box title can be compared with a fixed
    // name. A box titled with the raw key would fail.
    Text(card->GetSpec()->GetTitleKey(), L"Saltmarsh Scout");
    hints.ShowManaTappingInstruction(paying);
    ASSERT_NE(hints.InstructionBox(), nullptr);
    EXPECT_EQ(hints.InstructionBox()->Title(), L"Saltmarsh Scout");
    // The query is a local object, so its box is closed before the query goes out of scope.
    hints.CloseInstructionBox();
    services.inputKind = 0;
}

// The damage-assignment box counts down in place; the badge box follows the card under focus.
TEST_F(HintManagerTest, DamageAssignmentAndBadgeBoxes)
{
    // The damage box shows its title as two parts around the colon.
    Text(L"UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_TITLE", L"Damage to assign: %d");
    Text(L"UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_BODY", L"Pick blockers");
    hints.ShowDamageAssignInstructions(5);
    MessageBox* damage = hints.DamageAssignBox();
    ASSERT_NE(damage, nullptr);
    EXPECT_EQ(damage->Title(), L"Damage to assign: 5");
    EXPECT_EQ(damage->Body(), L"Pick blockers");
    const size_t count = boxes.Boxes().size();
    // The same number again changes nothing, and 3 rewrites the title of the same box. The count
    // of boxes shows that neither call opened another.
    hints.ShowDamageAssignInstructions(5);
    hints.ShowDamageAssignInstructions(3);
    EXPECT_EQ(hints.DamageAssignBox(), damage) << "updated in place";
    EXPECT_EQ(boxes.Boxes().size(), count);
    EXPECT_EQ(damage->Title(), L"Damage to assign: 3");
    hints.CloseDamageAssignBox();
    EXPECT_EQ(hints.DamageAssignBox(), nullptr);

    Text(L"MODE_ONE", L"Draw a card");
    Text(L"MODE_TWO", L"Gain 2 life");
    ASSERT_GE(ash->GetLibrary().size(), 2u);
    VOR::CObject* first = ash->GetLibrary()[0];
    VOR::CObject* second = ash->GetLibrary()[1];
    const std::vector<std::wstring> keys = {L"MODE_ONE", L"MODE_TWO"};
    hints.ShowBadgeInfoModes(nullptr, &keys);
    EXPECT_EQ(hints.BadgeInfoBox(), nullptr) << "no card, no box";
    // A card without modes gives nothing to list. Together with the call above it covers both
    // missing halves, the card and the texts.
    hints.ShowBadgeInfoModes(first, nullptr);
    EXPECT_EQ(hints.BadgeInfoBox(), nullptr) << "nothing to say, no box";
    hints.ShowBadgeInfoModes(first, &keys);
    MessageBox* badge = hints.BadgeInfoBox();
    ASSERT_NE(badge, nullptr);
    // Each mode's text is followed by a line break, the last one included, while the single text
    // shown further down has none.
    EXPECT_EQ(badge->Body(), L"Draw a card\nGain 2 life\n");
    EXPECT_FALSE(badge->IsDimmed());
    hints.ShowBadgeInfoModes(first, &keys);
    EXPECT_EQ(hints.BadgeInfoBox(), badge) << "the same card keeps its box";
    hints.ShowBadgeInfoText(second, L"MODE_TWO");
    ASSERT_NE(hints.BadgeInfoBox(), nullptr);
    EXPECT_NE(hints.BadgeInfoBox(), badge) << "another card: a box of its own";
    // The first card's box is on its way out but still exists, because no frames have run since;
    // that is why its pointer can still be asked here.
    EXPECT_TRUE(badge->IsClosing());
    EXPECT_EQ(hints.BadgeInfoBox()->Body(), L"Gain 2 life");
    hints.CloseBadgeInfoBox();
    EXPECT_EQ(hints.BadgeInfoBox(), nullptr);
}

// The action-info notices: each builder's title and body, texts kept while the box is open, and
// a new subject player for the mulligan and effect notices.
TEST_F(HintManagerTest, ActionInfoNotices)
{
    for (const char* key : {"ACTION_INFO_REVEAL_IN_PROGRESS_BODY", "ACTION_INFO_GAME_SYNCING", "ACTION_INFO_HOST_MIGRATION",
                            "ACTION_INFO_QUERY_IN_PROGRESS_BODY", "ACTION_INFO_DISCARD_TITLE", "ACTION_INFO_ASSIGNMENT_IN_PROGRESS_TITLE",
                            "ACTION_INFO_ASSIGNMENT_IN_PROGRESS_BODY", "ACTION_INFO_MULLIGAN_IN_PROGRESS_TITLE",
                            "ACTION_INFO_MULLIGAN_IN_PROGRESS_BODY", "ACTION_INFO_SFX_IN_PROGRESS_TITLE", "ACTION_INFO_SFX_IN_PROGRESS_BODY"}) {
        // Each text is made from its own key by cutting the 12 characters of "ACTION_INFO_" and
        // adding angle brackets, so "ACTION_INFO_GAME_SYNCING" reads "<GAME_SYNCING>" and a body
        // built from the wrong key shows at once.
        std::wstring k(key, key + std::strlen(key));
        Text(k, L"<" + k.substr(12) + L">");
    }
    VOR::CQueryColour query;
    query.SetContext(duel.get(), brine, nullptr, nullptr);
    const std::wstring b = brine->GetName();
    struct Case {
        const char* name;
        std::function<void()> show;
        std::wstring title, body;
    };
    // The notices about a player put the name directly before the text, with nothing between.
    // Syncing and host migration name nobody, and four of the rows leave the title empty.
    const Case cases[] = {
        {"reveal", [&] { hints.ShowActionInfoReveal(brine); }, L"", b + L"<REVEAL_IN_PROGRESS_BODY>"},
        {"syncing", [&] { hints.ShowActionInfoSyncing(); }, L"", L"<GAME_SYNCING>"},
        {"host migration", [&] { hints.ShowActionInfoHostMigration(); }, L"", L"<HOST_MIGRATION>"},
        {"query without a source card", [&] { hints.ShowActionInfoQuery(query); }, L"", b + L"<QUERY_IN_PROGRESS_BODY>"},
        {"discard", [&] { hints.ShowActionInfoDiscard(query, true); }, L"<DISCARD_TITLE>", b + L"<QUERY_IN_PROGRESS_BODY>"},
        {"assignment", [&] { hints.ShowActionInfoAssignment(brine); }, L"<ASSIGNMENT_IN_PROGRESS_TITLE>",
         b + L"<ASSIGNMENT_IN_PROGRESS_BODY>"},
        {"mulligan", [&] { hints.ShowActionInfoMulligan(brine); }, L"<MULLIGAN_IN_PROGRESS_TITLE>", b + L"<MULLIGAN_IN_PROGRESS_BODY>"},
        {"effect", [&] { hints.ShowActionInfoSFX(brine); }, L"<SFX_IN_PROGRESS_TITLE>", b + L"<SFX_IN_PROGRESS_BODY>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        MessageBox* box = hints.ActionInfoBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Title(), c.title);
        EXPECT_EQ(box->Body(), c.body);
        c.show();
        EXPECT_EQ(hints.ActionInfoBox(), box) << "a steady frame keeps the box";
        // Another notice while this one shows keeps the texts it has.
        hints.ShowActionInfoSyncing();
        EXPECT_EQ(hints.ActionInfoBox(), box);
        EXPECT_EQ(box->Body(), c.body);
        hints.CloseActionInfoBox();
        EXPECT_EQ(hints.ActionInfoBox(), nullptr);
    }
    // The mulligan notice names the next player in place; the effect notice is shown anew.
    hints.ShowActionInfoMulligan(brine);
    MessageBox* box = hints.ActionInfoBox();
    hints.ShowActionInfoMulligan(ash);
    EXPECT_EQ(hints.ActionInfoBox(), box);
    EXPECT_EQ(box->Body(), ash->GetName() + L"<MULLIGAN_IN_PROGRESS_BODY>");
    hints.CloseActionInfoBox();
    hints.ShowActionInfoSFX(brine);
    box = hints.ActionInfoBox();
    hints.ShowActionInfoSFX(ash);
    EXPECT_NE(hints.ActionInfoBox(), box);
    EXPECT_EQ(hints.ActionInfoBox()->Body(), ash->GetName() + L"<SFX_IN_PROGRESS_BODY>");
    hints.CloseActionInfoBox();
}

// Runs with a two-headed duel, in which the inherited SetUp gives both players of the first team
// local info, so two people share this machine's team.
class HintManagerTeamTest : public HintManagerTest {
protected:
    VOR::CDuelConfig Config() override { return duel_test::TwoHeadedConfig(); }
};

// Hints are kept per team: both players see the same box and the same queue, and what one of them
// has seen counts for both.
TEST_F(HintManagerTeamTest, TwoLocalPlayersShareOneHintGroup)
{
    VOR::CPlayer* cinder = duel->GetTeamAt(0)->GetPlayerAt(1);
    ASSERT_NE(cinder, nullptr);
    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 6, true, false));
    EXPECT_EQ(hints.HintBoxOf(ash), hints.HintBoxOf(cinder));
    EXPECT_TRUE(hints.ShowInGameHint(Team(cinder), 7, true, false));
    // The shift binds tighter than the mask, so this reads bit 7 of the pending kinds. The hint
    // was asked for through cinder while the box from ash's call was open, so it waits.
    EXPECT_EQ(hints.PendingHintKinds(cinder) >> 7 & 1, 1u) << "the team's second hint waits";
    // A kind seen by either profile is not shown to the team.
    hints.CloseAllHintBoxes();
    Frames();
    // Only cinder's profile has seen kind 9, and ash is the one asked through, so the refusal
    // shows that both profiles are looked at.
    services.Profile(cinder)->seenHints |= uint64_t(1) << 9;
    EXPECT_FALSE(hints.ShowInGameHint(Team(ash), 9, true, false));
}

} // namespace

namespace {

// The more-info box: one row per card, its page titles in order. Each title text is its key
// without the "MORE_INFO_" head and the "_TITLE" tail.
class MoreInfoTest : public HintManagerTest {
protected:
    // Adds the more-info texts and looks for a card to build the boards from. The base SetUp may
    // have stopped on a failed ASSERT without a duel, so the check comes before the library is
    // read.
    void SetUp() override
    {
        HintManagerTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* key :
             {"TYPE_LAND", "POWER_INCREASED_TOUGHNESS_INCREASED", "POWER_DECREASED_TOUGHNESS_INCREASED",
              "POWER_INCREASED_TOUGHNESS_DECREASED", "POWER_DECREASED_TOUGHNESS_DECREASED", "11_COUNTER",
              "SUMMONING_SICKNESS", "TYPE_ARTIFACT_CREATURE", "TYPE_ARTIFACT", "TYPE_CREATURE", "TYPE_INSTANT",
              "TOKEN", "TYPE_LEGENDARY", "REGENERATED", "TYPE_ENCHANTMENT", "TYPE_SORCERY"}) {
            const std::string k = std::string("MORE_INFO_") + key;
            Text(std::wstring(k.begin(), k.end()) + L"_TITLE", std::wstring(key, key + std::strlen(key)));
            Text(std::wstring(k.begin(), k.end()) + L"_BODY", L"body");
        }
        Text(L"MORE_INFO_BADGE_TITLE_3", L"Flying");
        Text(L"MORE_INFO_BADGE_BODY_3", L"It flies.");
        // Badges 3 and 4 differ only in the case of their titles. A card with both is expected to
        // get one "Flying" page, since titles are compared without regard to case.
        Text(L"MORE_INFO_BADGE_TITLE_4", L"flying"); // the same title in another case
        Text(L"MORE_INFO_BADGE_BODY_4", L"It flies too.");
        Text(L"MORE_INFO_BADGE_TITLE_0", L"Badge zero");
        Text(L"MORE_INFO_BADGE_BODY_0", L"zero");
        Text(L"MORE_INFO_BADGE_TITLE_2", L"Badge two");
        Text(L"MORE_INFO_BADGE_BODY_2", L"two");
        for (VOR::CObject* o : ash->GetLibrary()) {
            const VOR::CCardSpec* s = o->GetSpec();
            const auto* t = o->GetCharacteristics().GetCardType();
            // Goes by the printed numbers in the card's spec, because the more-info pages compare
            // a card's current numbers with them. If the deck has no such card, bear stays empty,
            // and the tests check for that first.
            if (s && t && t->HasType(VOR::CARD_TYPE_CREATURE) && s->GetPower() == 2 && s->GetToughness() == 2) {
                bear = s->GetCardName();
                break;
            }
        }
    }

    // Closes an open box first, because ShowMoreInfo does nothing while one is open and the titles
    // would then be those of the earlier card. An empty list means that no box opened.
    std::vector<std::wstring> Titles(VOR::CObject* object)
    {
        hints.CloseMoreInfoBox(ash, true);
        Frames();
        hints.ShowMoreInfo(ash, object);
        MessageBox* box = hints.MoreInfoBoxOf(ash);
        return box ? PageTitles(*box) : std::vector<std::wstring>{};
    }

    std::string bear; // a creature printed 2/2
};

TEST_F(MoreInfoTest, PagesPerCard)
{
    ASSERT_FALSE(bear.empty()) << "a 2/2 creature in the first deck";
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    // The same 2/2 card appears in several states, one per label. Entries without "ready" keep
    // their summoning sickness, which is what the last label is for.
    ASSERT_TRUE(board->Build("battlefield ash big card=" + bear + " power=3 toughness=3 ready\n" +
                             "battlefield ash tall card=" + bear + " power=1 toughness=3 ready\n" +
                             "battlefield ash wide card=" + bear + " power=3 toughness=2 ready\n" +
                             "battlefield ash swap card=" + bear + " power=1 toughness=3 keywords=59 ready\n" +
                             "battlefield ash grown card=" + bear + " counters=" +
                             std::to_string(duel->GetCounterTypes().PlusOnePlusOne()) + ":1 ready\n" +
                             "battlefield ash flier card=" + bear + " ready\n" +
                             "battlefield ash zero card=" + bear + " ready\n" +
                             "hand ash inhand card=" + bear + "\n" +
                             "battlefield ash relic card=" + bear + " types=artifact,creature ready\n" +
                             "battlefield ash hero card=" + bear + " supertypes=legendary ready\n" +
                             "battlefield ash sick card=" + bear + "\n"));
    // Badges are set after the board is built, straight on the characteristics. The card in hand
    // gets one too, to show that badges explain nothing there.
    board->Get("flier")->GetCharacteristics().SetBadge(3);
    board->Get("flier")->GetCharacteristics().SetBadge(4);
    board->Get("zero")->GetCharacteristics().SetBadge(0);
    board->Get("zero")->GetCharacteristics().SetBadge(2);
    board->Get("inhand")->GetCharacteristics().SetBadge(3);
    struct Case {
        const char* label;
        std::vector<std::wstring> titles;
    };
    // A page about power and toughness needs both to differ from the printed 2/2: 3/3 and 1/3 get
    // one, while 3/2 gets only its type. With keyword 59 the 1/3 card counts its toughness of 3 as
    // power, so both read as increased. The card with a +1/+1 counter gets the counter's page
    // instead.
    const std::vector<Case> cases = {
        {"big", {L"POWER_INCREASED_TOUGHNESS_INCREASED", L"TYPE_CREATURE"}},
        {"tall", {L"POWER_DECREASED_TOUGHNESS_INCREASED", L"TYPE_CREATURE"}},
        {"wide", {L"TYPE_CREATURE"}},
        {"swap", {L"POWER_INCREASED_TOUGHNESS_INCREASED", L"TYPE_CREATURE"}}, // toughness read as power
        {"grown", {L"11_COUNTER", L"TYPE_CREATURE"}},
        {"flier", {L"Flying", L"TYPE_CREATURE"}},
        {"zero", {L"Badge two", L"TYPE_CREATURE"}},
        {"inhand", {L"TYPE_CREATURE"}},
        {"relic", {L"TYPE_ARTIFACT_CREATURE"}},
        {"hero", {L"TYPE_CREATURE", L"TYPE_LEGENDARY"}},
        {"sick", {L"SUMMONING_SICKNESS", L"TYPE_CREATURE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Titles(board->Get(c.label)), c.titles);
        EXPECT_TRUE(hints.CardHasMoreInfo(*board->Get(c.label))) << "the HUD offers more info";
    }
}

TEST_F(MoreInfoTest, BoxRulesAndSound)
{
    ASSERT_FALSE(bear.empty());
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    // A card without types has no type page and, with no other changes, no pages at all. That
    // gives one card with nothing to explain beside an ordinary one.
    ASSERT_TRUE(board->Build("battlefield ash bear card=" + bear + " ready\nbattlefield ash plain card=" + bear +
                             " types=none ready\n"));
    services.sounds.clear();
    EXPECT_FALSE(hints.CardHasMoreInfo(*board->Get("plain"))) << "no more-info button either";
    EXPECT_TRUE(hints.CardHasMoreInfo(*board->Get("bear")));
    hints.ShowMoreInfo(ash, board->Get("plain"));
    EXPECT_FALSE(hints.HasMoreInfoFor(ash)) << "nothing to explain, no box";
    // The sound answers the request itself, so it plays even though no box follows.
    EXPECT_EQ(services.sounds, std::vector<int32_t>{54});

    ASSERT_TRUE(hints.ShowInGameHint(Team(ash), 5, true, false));
    services.sounds.clear();
    hints.ShowMoreInfo(ash, board->Get("bear"));
    MessageBox* box = hints.MoreInfoBoxOf(ash);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(hints.HintBoxOf(ash), nullptr) << "the hint box closes first";
    EXPECT_EQ(services.sounds, std::vector<int32_t>{54});
    // An offset of 250 is scaled from a width of 1440 to 1920, 250 x 1920 / 1440 = 333.3, so the
    // box sits at about 626.7, left of the middle.
    EXPECT_FLOAT_EQ(box->PositionX(), 960.0f - 250.0f * 1920.0f / 1440.0f);
    services.sounds.clear();
    hints.ShowMoreInfo(ash, board->Get("bear"));
    EXPECT_EQ(hints.MoreInfoBoxOf(ash), box);
    EXPECT_TRUE(services.sounds.empty()) << "a second request while the box is open does nothing";

    // Ten pages at most: the first ten in group order.
    hints.CloseMoreInfoBox(ash, true);
    Frames();
    VOR::CObject* bear2 = board->Get("bear");
    // Sets 42 badges with distinct titles, replacing the "Flying" texts from SetUp so that badges
    // 3 and 4 no longer fall together. Badge 0 drops out because badge 2 is there, so the ten
    // pages are badges 1 to 10, and the type page no longer fits.
    for (int i = 0; i <= 41; ++i) {
        Text(L"MORE_INFO_BADGE_TITLE_" + std::to_wstring(i), L"Badge " + std::to_wstring(i));
        Text(L"MORE_INFO_BADGE_BODY_" + std::to_wstring(i), L"b");
        bear2->GetCharacteristics().SetBadge(i);
    }
    const std::vector<std::wstring> titles = Titles(bear2);
    ASSERT_EQ(titles.size(), 10u);
    EXPECT_EQ(titles.front(), L"Badge 1") << "badge 0 gives way to badge 2";
    EXPECT_EQ(titles.back(), L"Badge 10");
}

// The rules' calls reach the hint manager through the duel presentation.
TEST_F(HintManagerTest, DuelPresentationForwardsTheRulesCalls)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    // The presentation starts without a hint manager; the calls below reach one only after this.
    // It is taken off again at the end of the test.
    presentation.SetHints(&hints);
    // The calls go through the rules' interface, which names a player for hints where the manager
    // takes a team, so the translation between them is tested too.
    VOR::IPresentationServices& rules = presentation;
    rules.ShowInGameHint(ash, 5);
    EXPECT_NE(hints.HintBoxOf(ash), nullptr);
    rules.CloseHintBox(ash);
    EXPECT_EQ(hints.HintBoxOf(ash), nullptr);
    hints.ShowError(ash, nullptr, 1u << 20, false);
    rules.CloseClosableMessageBoxes();
    EXPECT_FALSE(hints.HasErrorBoxFor(ash));
    VOR::CAIDecision pass;
    pass.Reset(brine, duel.get(), VOR::CAIDecision::PASS, VOR::CAIDecision::STATE_NEW);
    const size_t before = boxes.Boxes().size();
    rules.ShowAIHint(pass);
    EXPECT_EQ(boxes.Boxes().size(), before + 1);
    rules.ShowGameOver(Team(ash), Team(brine), true, 0);
    ASSERT_EQ(services.gameOver.size(), 1u);
    EXPECT_EQ(services.gameOver[0].code, 1);
    EXPECT_TRUE(presentation.GameOverShown());
    rules.ClearGameOverPresentation(*duel);
    // Clearing the presentation also resets the manager's result code, so the code 1 of the win
    // above does not linger.
    EXPECT_EQ(hints.ResultCode(), 0);
    presentation.SetHints(nullptr);
}

} // namespace

namespace {

// Number and colour questions of local humans, answered through their boxes.
class QueryPresenterTest : public HintManagerTest {
protected:
    // Connects the presenter to the hints and records who gets the hand focus back. The source
    // card for the questions is the first of ash's library.
    void SetUp() override
    {
        HintManagerTest::SetUp();
        if (HasFatalFailure()) return;
        presenter.SetHints(&hints);
        presenter.SetFocusHand([this](VOR::CPlayer* p) { focused.push_back(p); });
        source = ash->GetLibrary().empty() ? nullptr : ash->GetLibrary().front();
        ASSERT_NE(source, nullptr);
    }
    // The presenter forgets its boxes first, because the base TearDown destroys them along with
    // the duel's questions.
    void TearDown() override
    {
        presenter.Forget();
        HintManagerTest::TearDown();
    }
    // Each control is followed by one frame, so a press is fully handled by the box before the
    // next arrives. Seat 0 is ash and seat 1, in a two-headed duel, is cinder.
    void Press(int32_t seat, std::initializer_list<int32_t> controls)
    {
        for (const int32_t c : controls) {
            boxes.HandleSeatInput(seat, c);
            Frames(1);
        }
    }

    GFX::QueryPresenter presenter{boxes};
    VOR::CObject* source = nullptr;
    std::vector<VOR::CPlayer*> focused;
};

TEST_F(QueryPresenterTest, PumpQueryIsAnsweredThroughItsBox)
{
    ASSERT_TRUE(ash->StartPumpQuery(source, nullptr, 3, 0));
    VOR::CQueryPump* pump = ash->GetQuerySlots().GetPumpQuery();
    ASSERT_NE(pump, nullptr);
    ASSERT_FALSE(pump->IsAnswered());
    // Update returns -1 when it opens a box, while it waits, and in the call that takes a number.
    // Other tests see 0 for a cancelled question and 1 when the table should take the focus.
    EXPECT_EQ(presenter.Update(*ash), -1);
    MessageBox* box = presenter.BoxOf(ash);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Type(), 21) << "a counter box";
    EXPECT_EQ(box->OwnerPlayer(), ash);
    Frames();
    EXPECT_EQ(presenter.Update(*ash), -1) << "waiting";
    // Shows and dismisses a hint so that the duel remembers kind 5. The answer below is expected
    // to clear that memory, which could not be seen if it were empty.
    hints.ShowInGameHint(Team(ash), 5, true, false);
    hints.DismissHintBox(ash, false);
    ASSERT_TRUE(hints.IsDuelHintShown(ash, 5));
    // The counter starts at 0, so two steps up and a confirm make 2, within the limit of 3. The
    // box only collects this; the question is answered by the next Update.
    Press(0, {GFX::CONTROL_MB_UP, GFX::CONTROL_MB_UP, GFX::CONTROL_MB_CONFIRM});
    EXPECT_EQ(presenter.Update(*ash), -1);
    EXPECT_TRUE(pump->IsAnswered());
    EXPECT_EQ(ash->GetPumpRecord().answer, 2);
    EXPECT_EQ(focused, std::vector<VOR::CPlayer*>{ash}) << "the hand gets the focus back";
    EXPECT_FALSE(hints.IsDuelHintShown(ash, 5)) << "hints may show again after a number";
    EXPECT_EQ(presenter.BoxOf(ash), nullptr);
}

TEST_F(QueryPresenterTest, ColourQueryBoxAndCancel)
{
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable ? "may be cancelled" : "may not be cancelled");
        ASSERT_TRUE(ash->StartColourQuery("", nullptr, source, nullptr, false));
        VOR::CQueryColour* colour = ash->GetQuerySlots().GetColourQuery();
        ASSERT_NE(colour, nullptr);
        // Set before the first Update, because the box gets its buttons when it is opened.
        colour->SetCancellable(cancellable);
        presenter.Update(*ash);
        MessageBox* box = presenter.BoxOf(ash);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Choices().size(), 5u);
        bool hasCancel = false;
        for (const auto& b : box->Buttons()) hasCancel = hasCancel || (b.layout.key == GFX::MB_KEY_CANCEL && b.visible);
        EXPECT_EQ(hasCancel, cancellable) << "CANCEL only where the question allows it";
        Frames();
        if (cancellable) {
            // CANCEL: the player backed out of a question that allows it.
            Press(0, {GFX::CONTROL_MB_CANCEL});
            // Backing out returns 0, unlike the -1 of an answered or waiting question, and the
            // question is marked as cancelled.
            EXPECT_EQ(presenter.Update(*ash), 0);
            EXPECT_TRUE(colour->IsCancelled());
        } else {
            Press(0, {GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM});
            presenter.Update(*ash);
            EXPECT_TRUE(colour->IsAnswered());
        }
        EXPECT_EQ(presenter.BoxOf(ash), nullptr);
        Frames();
        // Empties the slot so that the next round asks a fresh question instead of meeting the
        // finished one.
        ash->GetQuerySlots().SetColourQuery(nullptr);
    }
}

// The same questions in a network game: a colour or number question the player backs out of
// through its box counts as the player's answer (the peers keep the same count).
class QueryPresenterNetworkTest : public QueryPresenterTest {
protected:
    void SetUp() override
    {
        // The fixture's name is needed because HintManagerTest has a services member of its own
        // that hides this one. The network has to be in place before the base SetUp, which starts
        // the duel.
        DuelFixture::services.network = &running;
        QueryPresenterTest::SetUp();
        if (HasFatalFailure()) return;
        // The pool hands out its services as a whole, so they are fetched, given the counting
        // network and put back. This waits until the duel exists, since the pool belongs to it.
        VOR::QueryServices qs = duel->GetQueryPool().GetServices();
        qs.network = &network;
        duel->GetQueryPool().SetServices(qs);
    }
    // Undoes SetUp in reverse: the presenter lets go while the network is still connected, the
    // pool is cut off before the duel ends, and the fixture's shared pointer to running is cleared
    // last, before that member dies.
    void TearDown() override
    {
        presenter.Forget();
        VOR::QueryServices qs = duel->GetQueryPool().GetServices();
        qs.network = nullptr;
        duel->GetQueryPool().SetServices(qs);
        QueryPresenterTest::TearDown();
        DuelFixture::services.network = nullptr;
    }
    duel_test::RunningNetwork running;
    duel_test::FakeQueryNetwork network;
};

// Runs both kinds of question through both ways out. For each the count has to grow by exactly 1,
// so a cancel may be neither lost nor counted twice, once by the box and once by the closing.
TEST_F(QueryPresenterNetworkTest, BackingOutCountsForThePlayer)
{
    for (const bool pump : {false, true}) {
        SCOPED_TRACE(pump ? "number" : "colour");
        VOR::CQueryBase* query = nullptr;
        if (pump) {
            ASSERT_TRUE(ash->StartPumpQuery(source, nullptr, 3, 0));
            query = ash->GetQuerySlots().GetPumpQuery();
        } else {
            ASSERT_TRUE(ash->StartColourQuery("", nullptr, source, nullptr, false));
            query = ash->GetQuerySlots().GetColourQuery();
        }
        ASSERT_NE(query, nullptr);
        query->SetCancellable(true);
        EXPECT_EQ(presenter.Update(*ash), -1);
        ASSERT_NE(presenter.BoxOf(ash), nullptr);
        Frames();
        // Backed out by CANCEL, or by the box going without an answer: counted once either way.
        for (const bool byCancel : {true, false}) {
            SCOPED_TRACE(byCancel ? "CANCEL" : "closed");
            // The count runs on through the whole test, so each way out is measured against its
            // own starting value.
            const int32_t before = network.counted;
            if (byCancel)
                Press(0, {GFX::CONTROL_MB_CANCEL});
            else
                presenter.BoxOf(ash)->Close();
            presenter.Update(*ash);
            EXPECT_TRUE(query->IsCancelled());
            EXPECT_EQ(network.counted - before, 1);
            EXPECT_EQ(presenter.BoxOf(ash), nullptr);
            Frames();
            // The first way out used up the question, so the same kind is asked again for the
            // second. After the second, the slot is emptied below the inner loop instead.
            if (byCancel) {
                // The same kind of question again, for the second way out.
                if (pump)
                    ash->GetQuerySlots().SetPumpQuery(nullptr);
                else
                    ash->GetQuerySlots().SetColourQuery(nullptr);
                if (pump) {
                    ASSERT_TRUE(ash->StartPumpQuery(source, nullptr, 3, 0));
                    query = ash->GetQuerySlots().GetPumpQuery();
                } else {
                    ASSERT_TRUE(ash->StartColourQuery("", nullptr, source, nullptr, false));
                    query = ash->GetQuerySlots().GetColourQuery();
                }
                query->SetCancellable(true);
                presenter.Update(*ash);
                ASSERT_NE(presenter.BoxOf(ash), nullptr);
                Frames();
            }
        }
        if (pump)
            ash->GetQuerySlots().SetPumpQuery(nullptr);
        else
            ash->GetQuerySlots().SetColourQuery(nullptr);
    }
}

TEST_F(QueryPresenterTest, AnswerInTransitOpensNoBox)
{
    // Pretends that an answer is on its way for each question asked about, so the presenter must
    // wait without opening a box that could take a second answer.
    presenter.SetAnswerInTransit([](const VOR::CQueryBase&) { return true; });
    ASSERT_TRUE(ash->StartPumpQuery(source, nullptr, 3, 0));
    EXPECT_EQ(presenter.Update(*ash), -1);
    EXPECT_EQ(presenter.BoxOf(ash), nullptr);
    // Answered over the network while the box is open: the box closes.
    presenter.SetAnswerInTransit(nullptr);
    presenter.Update(*ash);
    ASSERT_NE(presenter.BoxOf(ash), nullptr);
    // Answers the question directly, past the open box, as an answer from elsewhere would. The
    // next presentation finds it answered, reports so and closes the box.
    ASSERT_TRUE(ash->GetQuerySlots().GetPumpQuery()->AnswerNumber(1));
    EXPECT_EQ(presenter.PresentPumpQuery(*ash->GetQuerySlots().GetPumpQuery()), GFX::QueryPresenter::ANSWERED);
    EXPECT_EQ(presenter.BoxOf(ash), nullptr);
}

class QueryPresenterTeamTest : public QueryPresenterTest {
protected:
    VOR::CDuelConfig Config() override { return duel_test::TwoHeadedConfig(); }
};

TEST_F(QueryPresenterTeamTest, TwoLocalHumansEachGetTheirOwnBox)
{
    VOR::CPlayer* cinder = duel->GetTeamAt(0)->GetPlayerAt(1);
    ASSERT_NE(cinder, nullptr);
    // Both questions are open at once, one in each player's slots, so each needs its own Update
    // and gets its own box.
    ASSERT_TRUE(ash->StartPumpQuery(source, nullptr, 3, 0));
    ASSERT_TRUE(cinder->StartPumpQuery(source, nullptr, 3, 0));
    presenter.Update(*ash);
    presenter.Update(*cinder);
    MessageBox* a = presenter.BoxOf(ash);
    MessageBox* c = presenter.BoxOf(cinder);
    ASSERT_TRUE(a && c);
    EXPECT_NE(a, c);
    Frames();
    // The second seat answers its own question; the first one's stays open.
    Press(1, {GFX::CONTROL_MB_UP, GFX::CONTROL_MB_CONFIRM});
    presenter.Update(*ash);
    presenter.Update(*cinder);
    EXPECT_TRUE(cinder->GetQuerySlots().GetPumpQuery()->IsAnswered());
    EXPECT_EQ(cinder->GetPumpRecord().answer, 1);
    EXPECT_FALSE(ash->GetQuerySlots().GetPumpQuery()->IsAnswered());
    EXPECT_EQ(presenter.BoxOf(ash), a);
}

} // namespace

namespace {

// The duel's own boxes as the duel's builder attaches them: the rules' hint call opens a box in
// the duel's message boxes, and a local human's number question is presented every frame.
class DuelHintsTest : public gfx_test::DuelHintsFixture {
protected:
    void SetUp() override
    {
        DuelHintsFixture::SetUp();
        if (HasFatalFailure()) return;
        Text(L"IN_GAME_HINT_TITLE_5", L"Unblockable");
        Text(L"IN_GAME_HINT_BODY_5", L"Nothing can block it.");
    }
};

TEST_F(DuelHintsTest, RulesHintsAndQuestionsReachTheBoxes)
{
    VOR::CPlayer* ash = duel->GetTeamAt(0)->GetPlayerAt(0);
    VOR::IPresentationServices& rules = presentation;
    rules.ShowInGameHint(ash, 5);
    MessageBox* hint = hints.Hints().HintBoxOf(ash);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(boxes.Manager().Contains(hint));
    EXPECT_EQ(hint->Title(), L"Unblockable");

    ASSERT_FALSE(ash->GetLibrary().empty());
    ASSERT_TRUE(ash->StartPumpQuery(ash->GetLibrary().front(), nullptr, 3, 0));
    // The bundle's per-frame call. It presents the open question, which the rules' call alone did
    // not do.
    hints.Update();
    MessageBox* pumpBox = hints.Queries().BoxOf(ash);
    EXPECT_NE(pumpBox, nullptr);
    // The rules announce ash's next question (a target): the box of the earlier one goes at once.
    VOR::CFilter filter(duel.get());
    filter.SetFilterType(VOR::FILTER_TYPE_PLAYERS);
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.filter = &filter;
    request.cancellable = true;
    // No Update runs between this call and the check below, so the old box must be closed by the
    // announcement itself. The old box is still closing and has not been destroyed, so its pointer
    // can be asked.
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    EXPECT_EQ(hints.Queries().BoxOf(ash), nullptr);
    EXPECT_TRUE(pumpBox->IsClosing());
    // The number question was never answered, so it is taken out of its slot before the next
    // Update looks for what to present.
    ash->GetQuerySlots().SetPumpQuery(nullptr);
    hints.Update();
    EXPECT_NE(hints.Queries().BoxOf(ash), nullptr) << "the target question is presented";
    // Detaching takes every box with it and leaves the presentation without hints.
    hints.Detach();
    EXPECT_EQ(hints.Queries().BoxOf(ash), nullptr);
    // The presentation has no hint manager after Detach, so the same call that opened a box at the
    // start now passes without effect.
    rules.ShowInGameHint(ash, 5);
    EXPECT_EQ(hints.Hints().HintBoxOf(ash), nullptr);
}

// What the game around the duel says holds the duel's hints and errors back: the harness running,
// a lesson (its forced hint aside), a network duel, the duel being left for its end, and the duel's
// own rewind and game over. One row a situation: whether a rules hint, a refused play's error and a
// refused attack's error each open their box.
TEST_F(DuelHintsTest, TheGameAndTheDuelHoldHintsAndErrorsBack)
{
    VOR::CPlayer* ash = duel->GetTeamAt(0)->GetPlayerAt(0);
    VOR::IPresentationServices& rules = presentation;
    Text(L"ERROR_TITLE_TEXT_20", L"Error 20");
    Text(L"ERROR_BODY_TEXT_20", L"Why 20");
    Text(L"COMBAT_ERROR_TITLE_TEXT_3", L"Combat 3");
    Text(L"COMBAT_ERROR_BODY_TEXT_3", L"Why combat 3");
    bool automation = false, network = false, leaving = false;
    int32_t lesson = 0;
    // The checks are small functions asked at the moment of each call, here reading the locals
    // above, so a row changes an answer simply by setting a variable.
    GFX::DuelHints::GameChecks checks;
    checks.automationRunning = [&] { return automation; };
    checks.lessonState = [&] { return lesson; };
    checks.networkGame = [&] { return network; };
    checks.endOfDuelScreen = [&] { return leaving; };
    hints.SetGameChecks(std::move(checks));
    VOR::CUndoBuffer& undo = duel->GetUndoBuffer();
    VOR::CTurnStructure& turn = duel->GetTurnStructure();

    struct Case {
        const char* name;
        std::function<void()> set, clear;
        bool hint, error, combatError;
    };
    // Hints and errors follow different rules: a network duel, a rewind and a finished duel stop
    // hints but not errors, and a forced lesson hint shows while errors stay away. Leaving the
    // duel holds back the play error alone and lets the combat error through.
    const std::vector<Case> cases = {
        {"nothing holds them back", [] {}, [] {}, true, true, true},
        {"the harness runs", [&] { automation = true; }, [&] { automation = false; }, false, false, false},
        {"a lesson runs", [&] { lesson = 2; }, [&] { lesson = 0; }, false, false, false},
        {"the lesson forces its hint", [&] { lesson = 1; }, [&] { lesson = 0; }, true, false, false},
        {"a network duel", [&] { network = true; }, [&] { network = false; }, false, true, true},
        {"the duel is left for its end", [&] { leaving = true; }, [&] { leaving = false; }, true, false, true},
        {"the duel is over", [&] { turn.SetGameOver(true); }, [&] { turn.SetGameOver(false); }, false, true, true},
        {"the undo buffer rewinds",
         [&] { ASSERT_TRUE(undo.IsDuelIdle() && undo.IsRewinding()) << "the idle duel starts a walk"; },
         [&] { undo.Resume(false); }, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // The hint is checked before an error is shown, because an error box dismisses an open
        // hint.
        rules.ShowInGameHint(ash, 5);
        EXPECT_EQ(hints.Hints().HintBoxOf(ash) != nullptr, c.hint);
        hints.Hints().ShowError(ash, nullptr, 1u << 20, false);
        EXPECT_EQ(hints.Hints().HasErrorBoxFor(ash), c.error);
        // Without this close the combat check below would find the box of the first error and pass
        // in rows where a combat error is refused.
        hints.Hints().CloseErrorBox(ash, true);
        hints.Hints().ShowCombatError(ash, 1u << 3);
        EXPECT_EQ(hints.Hints().HasErrorBoxFor(ash), c.combatError);
        c.clear();
        hints.Hints().CloseErrorBox(ash, true);
        hints.Hints().CloseHintBox(ash);
        // A kind remembered for the duel does not show again, so the memory is dropped to let the
        // next row ask for kind 5 afresh.
        hints.Hints().ClearDuelHints(ash);
        for (int i = 0; i < 6; ++i) boxes.Update();
    }
    EXPECT_FALSE(undo.IsRewinding());
}

} // namespace

namespace {

// Every key the duel's own boxes look up is in our English duel-time texts.
TEST(HintTexts, EveryKeyTheBoxesUseExists)
{
    // Read in binary so that the loader gets the file's bytes unchanged, and from the source tree,
    // so the test covers the shipped texts instead of the ones the other tests make up.
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    qvTextTable* table = qv_TextTable_Create();
    ASSERT_EQ(qv_TextTable_LoadBuffer(table, data.data(), data.size(), "BRANNOC_CORE"), 0);
    // The keys are listed exactly as the code looks them up, odd spellings included, because a
    // text under a corrected spelling would not be found.
    std::vector<std::string> keys = {"MULLIGAN_TITLE_TEXT_YOU", "MULLIGAN_TITLE_TEXT_OTHER", "MULLIGAN_TITLE_TEXT_OTHER_PLURAL",
                                     "MULLIGAN_BODY_TEXT_ONE", "REVEAL_INSTRUCTION_TITLE", "AI_HINT_DO_NOTHING", "AI_HINT_CAST",
                                     "AI_HINT_PLAY", "AI_HINT_ACTIVATE", "AI_HINT_DECLARE_ATTACKERS",
                                     "AI_HINT_DECLARE_ATTACKERS_EMPTY", "AI_HINT_DECLARE_BLOCKERS",
                                     "AI_HINT_DECLARE_BLOCKERS_EMPTY", "UI_GAME_OVER_2P_WIN_BODY", "UI_GAME_OVER_2P_LOSS_BODY",
                                     "UI_GAME_OVER_2HG_WIN_BODY", "UI_GAME_OVER_2HG_LOSS_BODY", "UI_GAME_OVER_SINGLE_WIN_BODY",
                                     "NUM_PUMPS", "OUT_OF_PUMPS", "CHOOSE_MESSAGE", "CHOOSE_CREAUTRES_PLAYERS", "MCQ_CREATURES",
                                     "MCQ_PLAYERS", "CARD_QUERY_CHOOSE_NEW_TARGET_FOR_ASSIGNMENT",
                                     "MANA_TAPPING_INSTRUCTION_BODY_KEYBMOUSE", "MANA_TAPPING_INSTRUCTION_BODY_CONTROLLER",
                                     "MANA_TAPPING_INSTRUCTION_BODY_TOUCHSCREEN", "UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_TITLE",
                                     "UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_BODY", "ACTION_INFO_REVEAL_IN_PROGRESS_BODY",
                                     "ACTION_INFO_GAME_SYNCING", "ACTION_INFO_HOST_MIGRATION", "ACTION_INFO_QUERY_IN_PROGRESS_BODY",
                                     "ACTION_INFO_DISCARD_TITLE", "ACTION_INFO_ASSIGNMENT_IN_PROGRESS_TITLE",
                                     "ACTION_INFO_ASSIGNMENT_IN_PROGRESS_BODY", "ACTION_INFO_MULLIGAN_IN_PROGRESS_TITLE",
                                     "ACTION_INFO_MULLIGAN_IN_PROGRESS_BODY", "ACTION_INFO_SFX_IN_PROGRESS_TITLE",
                                     "ACTION_INFO_SFX_IN_PROGRESS_BODY"};
    // The ranges are the ones the fixture uses for errors, combat errors and hints: 0 to 60, 0 to
    // 22 and 0 to 36. The comma joins two calls into one loop body, so each number adds a title
    // and a body.
    for (int n = 0; n <= 60; ++n) keys.push_back("ERROR_TITLE_TEXT_" + std::to_string(n)), keys.push_back("ERROR_BODY_TEXT_" + std::to_string(n));
    for (int n = 0; n <= 22; ++n)
        keys.push_back("COMBAT_ERROR_TITLE_TEXT_" + std::to_string(n)), keys.push_back("COMBAT_ERROR_BODY_TEXT_" + std::to_string(n));
    for (int n = 0; n <= 36; ++n) keys.push_back("IN_GAME_HINT_TITLE_" + std::to_string(n)), keys.push_back("IN_GAME_HINT_BODY_" + std::to_string(n));
    for (const char* k : {"TYPE_LAND", "11_COUNTER", "PREVENTION", "REGENERATED", "SUMMONING_SICKNESS", "TOKEN", "TYPE_LEGENDARY",
                          "PROTECTION_WHITE", "PROTECTION_BLUE", "PROTECTION_BLACK", "PROTECTION_RED", "PROTECTION_GREEN",
                          "POWER_INCREASED_TOUGHNESS_INCREASED", "POWER_INCREASED_TOUGHNESS_DECREASED",
                          "POWER_DECREASED_TOUGHNESS_INCREASED", "POWER_DECREASED_TOUGHNESS_DECREASED",
                          "TYPE_ARTIFACT_CREATURE", "TYPE_TRIBAL_ARTIFACT_EQUIPMENT", "TYPE_ARTIFACT_EQUIPMENT",
                          "TYPE_TRIBAL_ARTIFACT_FORTIFICATION", "TYPE_ARTIFACT_FORTIFICATION", "TYPE_TRIBAL_ARTIFACT",
                          "TYPE_ARTIFACT", "TYPE_TRIBAL_ENCHANTMENT_AURA", "TYPE_ENCHANTMENT_AURA", "TYPE_TRIBAL_ENCHANTMENT",
                          "TYPE_ENCHANTMENT", "TYPE_TRIBAL_SORCERY", "TYPE_SORCERY", "TYPE_TRIBAL_INSTANT", "TYPE_INSTANT",
                          "TYPE_STARWARDEN", "TYPE_CREATURE"}) {
        keys.push_back(std::string("MORE_INFO_") + k + "_TITLE");
        keys.push_back(std::string("MORE_INFO_") + k + "_BODY");
    }
    for (const std::string& key : keys) EXPECT_TRUE(qv_TextTable_ContainsNarrow(key.c_str())) << key;
    // The numbered texts keep the markers the builders fill.
    EXPECT_NE(qv_TextTable_GetNarrow("ERROR_BODY_TEXT_14").find(L"%d"), std::wstring::npos);
    EXPECT_NE(qv_TextTable_GetNarrow("IN_GAME_HINT_BODY_8").find(L"%i"), std::wstring::npos);
}

} // namespace

namespace {

// Target questions: the creatures-or-players panel and the players list.
class TargetPresenterTest : public QueryPresenterTest {
protected:
    // Asks ash to choose among what the filter type allows and gives the open question, or null if
    // the board or the question could not be set up. The board is built once per test, with one
    // creature for brine, so that creatures are among the candidates.
    VOR::CQueryTarget* Ask(int32_t filterType, int32_t count, bool cancellable)
    {
        if (!board) {
            board = std::make_unique<duel_test::BoardBuilder>(*duel);
            if (!board->Build("battlefield brine beast types=creature power=2 toughness=2\n")) return nullptr;
        }
        // The request only points at the filter, so it lives in the fixture while the question is
        // open. Making a new one destroys the last, so an earlier question has to be released
        // before the next call.
        filter = std::make_unique<VOR::CFilter>(duel.get());
        filter->SetFilterType(filterType);
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.source = source;
        request.filter = filter.get();
        request.count = count;
        request.cancellable = cancellable;
        if (!ash->StartTargetQuery(request, true)) return nullptr;
        return ash->GetQuerySlots().GetTargetQuery();
    }
    std::unique_ptr<VOR::CFilter> filter;
};

TEST_F(TargetPresenterTest, CreaturesOrPlayersThenThePlayersList)
{
    VOR::CQueryTarget* target = Ask(VOR::FILTER_TYPE_OBJECTS | VOR::FILTER_TYPE_PLAYERS, 1, true);
    ASSERT_NE(target, nullptr);
    bool objects = false, players = false;
    // The comma keeps both updates inside the loop. The panel only makes sense when both kinds are
    // really there, so this is checked before the panel is expected.
    for (const auto& c : target->GetCandidates()) objects = objects || c.item.object, players = players || c.item.player;
    ASSERT_TRUE(objects && players) << "creatures and players to choose from";
    EXPECT_EQ(presenter.Update(*ash), -1);
    MessageBox* panel = presenter.BoxOf(ash);
    ASSERT_NE(panel, nullptr);
    // Type 7 is the panel that asks which kind, and type 6, further down, the list of players.
    EXPECT_EQ(panel->Type(), 7);
    ASSERT_EQ(panel->Choices().size(), 2u);
    EXPECT_TRUE(panel->Choices()[0].enabled);
    EXPECT_TRUE(panel->Choices()[1].enabled);
    Frames();
    // Players: the list of the duel's players follows.
    panel->SetSelection(1, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    // One call both takes the panel's answer and opens the next box, so there is no frame in which
    // the question stands without one.
    EXPECT_EQ(presenter.Update(*ash), -1);
    MessageBox* list = presenter.BoxOf(ash);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list, panel);
    EXPECT_EQ(list->Type(), 6);
    ASSERT_EQ(list->Choices().size(), 2u);
    EXPECT_EQ(list->Choices()[0].label, ash->GetName());
    EXPECT_EQ(list->Choices()[1].label, brine->GetName());
    Frames();
    list->SetSelection(1, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    presenter.Update(*ash);
    EXPECT_TRUE(target->IsAnswered());
    EXPECT_EQ(presenter.BoxOf(ash), nullptr);
}

TEST_F(TargetPresenterTest, CreaturesGoToTheTableAndTwoPlayersTakeTwoPicks)
{
    VOR::CQueryTarget* target = Ask(VOR::FILTER_TYPE_OBJECTS | VOR::FILTER_TYPE_PLAYERS, 1, false);
    ASSERT_NE(target, nullptr);
    presenter.Update(*ash);
    MessageBox* panel = presenter.BoxOf(ash);
    ASSERT_NE(panel, nullptr);
    bool hasCancel = false;
    for (const auto& b : panel->Buttons()) hasCancel = hasCancel || (b.layout.key == GFX::MB_KEY_CANCEL && b.visible);
    EXPECT_FALSE(hasCancel) << "a question that may not be cancelled";
    Frames();
    panel->SetSelection(0, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    // The value 1 means that no box is left to answer and the choice is made on the table. It is
    // returned again on the next frame, and the question stays open meanwhile.
    EXPECT_EQ(presenter.Update(*ash), 1) << "the table takes the focus";
    EXPECT_EQ(presenter.Update(*ash), 1);
    EXPECT_FALSE(target->IsAnswered());
    // The choice on the table may be stepped back out of: BACK clears the flag, the panel again.
    EXPECT_TRUE(target->HasGoBackFlag(1));
    EXPECT_FALSE(target->HasGoBackFlag(0));
    ASSERT_TRUE(target->GoBack());
    EXPECT_EQ(presenter.Update(*ash), -1);
    MessageBox* again = presenter.BoxOf(ash);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Type(), 7) << "which kind, again";
    Frames();
    again->SetSelection(0, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    EXPECT_EQ(presenter.Update(*ash), 1) << "creatures again: the table";
    EXPECT_TRUE(target->HasGoBackFlag(1));
    // The presenter lets go of the question before it is released, and only then does the next Ask
    // replace the filter that this question used.
    presenter.Forget();
    ash->ReleaseTargetQuery();
    Frames();

    VOR::CQueryTarget* two = Ask(VOR::FILTER_TYPE_PLAYERS, 2, true);
    ASSERT_NE(two, nullptr);
    presenter.Update(*ash);
    MessageBox* list = presenter.BoxOf(ash);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Type(), 6) << "players only: the list at once";
    Frames();
    list->SetSelection(0, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    presenter.Update(*ash);
    EXPECT_FALSE(two->IsAnswered()) << "one pick of two";
    // The same list serves both picks: the pointer is not fetched again. The question counts as
    // answered when the second pick completes the two asked for.
    list->SetSelection(1, false);
    Press(0, {GFX::CONTROL_MB_CONFIRM});
    presenter.Update(*ash);
    EXPECT_TRUE(two->IsAnswered()) << "two picks answer it";
}

// Whose graveyard or library: the list of players (one whose zone holds nothing the query takes
// disabled), then the browser row on the chosen player's zone with the zone's sound.
TEST_F(TargetPresenterTest, WhoseZoneListThenTheBrowserRow)
{
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    // Only ash's graveyard gets a card. brine's stays empty, which is what leaves that entry
    // disabled in the first row.
    ASSERT_TRUE(board->Build("graveyard ash relic types=artifact\n"));
    struct Opened {
        VOR::CPlayer* player;
        int32_t zone;
        VOR::CPlayer* zonePlayer;
    };
    std::vector<Opened> opened;
    std::vector<int32_t> sounds;
    bool canBegin = true;
    // Opening the browser may be refused, so the callback reports whether it began. Nothing is
    // recorded on a refusal, which lets the test tell an attempt from a row that opened.
    presenter.SetOpenBrowser([&](VOR::CPlayer* p, int32_t zone, VOR::CPlayer* zp) {
        if (!canBegin) return false;
        opened.push_back({p, zone, zp});
        return true;
    });
    presenter.SetPlaySound([&](int32_t event) { sounds.push_back(event); });
    std::vector<VOR::CPlayer*> closed;
    presenter.SetCloseBrowser([&](VOR::CPlayer* p) { closed.push_back(p); });
    struct Case {
        const char* name;
        int32_t zone;
        bool ashEnabled, brineEnabled;
        int32_t pick, sound;
    };
    const Case cases[] = {
        {"graveyard: only ash's holds a card", VOR::ZONE_GRAVEYARD, true, false, 0, 17},
        {"library: both", VOR::ZONE_LIBRARY, true, true, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear(), sounds.clear(), closed.clear();
        filter = std::make_unique<VOR::CFilter>(duel.get());
        filter->SetFilterType(VOR::FILTER_TYPE_OBJECTS);
        // A null player leaves open whose zone is meant, and that is why a list of players has to
        // come first. The last part of the test names a player and gets no list.
        filter->SetZone(c.zone, nullptr);
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.filter = filter.get();
        request.cancellable = true;
        ASSERT_TRUE(ash->StartTargetQuery(request, true));
        VOR::CQueryTarget* target = ash->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(target, nullptr);
        ASSERT_FALSE(target->IsAnswered());
        EXPECT_EQ(presenter.Update(*ash), -1);
        MessageBox* list = presenter.BoxOf(ash);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Choices().size(), 2u);
        EXPECT_EQ(list->Choices()[0].enabled, c.ashEnabled);
        EXPECT_EQ(list->Choices()[1].enabled, c.brineEnabled);
        EXPECT_EQ(list->SelectedChoice(), 0);
        Frames();
        list->SetSelection(c.pick, false);
        // The row cannot begin yet: the question waits and tries again.
        canBegin = false;
        Press(0, {GFX::CONTROL_MB_CONFIRM});
        EXPECT_EQ(presenter.Update(*ash), -1);
        EXPECT_TRUE(opened.empty());
        canBegin = true;
        EXPECT_EQ(presenter.Update(*ash), -1);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].player, ash);
        EXPECT_EQ(opened[0].zone, c.zone);
        EXPECT_EQ(opened[0].zonePlayer, c.pick == 0 ? ash : brine);
        EXPECT_EQ(presenter.ChosenZonePlayer(ash), c.pick == 0 ? ash : brine);
        // Exactly one sound over both attempts, so the refused one made none: 17 for a graveyard
        // and 15 for a library.
        EXPECT_EQ(sounds, std::vector<int32_t>{c.sound});
        EXPECT_EQ(presenter.Update(*ash), -1) << "the row is browsed";
        EXPECT_EQ(opened.size(), 1u) << "opened once";
        EXPECT_TRUE(closed.empty()) << "the row stays while it is browsed";
        // The named zone may be stepped back out of: the flag carries the listed place; BACK
        // clears it, the row on that zone closes and the list comes again.
        EXPECT_TRUE(target->HasGoBackFlag(0));
        // The value is the chosen place in the list, 0 for ash and 1 for brine. After GoBack it is
        // 0 again, so on its own a 0 does not tell the first player from no choice; the flag does.
        EXPECT_EQ(target->GetGoBackValue(), c.pick);
        ASSERT_TRUE(target->GoBack());
        EXPECT_EQ(target->GetGoBackValue(), 0);
        EXPECT_EQ(presenter.Update(*ash), -1);
        EXPECT_EQ(closed, std::vector<VOR::CPlayer*>{ash}) << "the old zone's row closes";
        MessageBox* again = presenter.BoxOf(ash);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Choices().size(), 2u) << "whose zone, again";
        // The other player named this time: that player's zone is browsed.
        Frames();
        // In the graveyard row the other player is disabled, so this part runs only for the
        // library, where the first pick was 1 and the second is ash's entry 0.
        if (again->Choices()[size_t(1 - c.pick)].enabled) {
            again->SetSelection(1 - c.pick, false);
            Press(0, {GFX::CONTROL_MB_CONFIRM});
            EXPECT_EQ(presenter.Update(*ash), -1);
            ASSERT_EQ(opened.size(), 2u);
            EXPECT_EQ(opened[1].zonePlayer, c.pick == 0 ? brine : ash);
        }
        presenter.Forget();
        ash->ReleaseTargetQuery();
        Frames();
    }
    // A named player's graveyard needs no list: the row opens at once.
    opened.clear(), sounds.clear();
    filter = std::make_unique<VOR::CFilter>(duel.get());
    filter->SetFilterType(VOR::FILTER_TYPE_OBJECTS);
    // The filter names ash's graveyard, so the question whose zone is already settled: one Update
    // opens the row, with its sound and without a box.
    filter->SetZone(VOR::ZONE_GRAVEYARD, ash);
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.filter = filter.get();
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    ASSERT_FALSE(ash->GetQuerySlots().GetTargetQuery()->IsAnswered());
    EXPECT_EQ(presenter.Update(*ash), -1);
    EXPECT_EQ(presenter.BoxOf(ash), nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].zonePlayer, ash);
    EXPECT_EQ(sounds, std::vector<int32_t>{17});
    presenter.Forget();
    ash->ReleaseTargetQuery();
}

// The players list tests each player anew: one who left the game after the question was asked is
// listed disabled, and the selection starts on the first candidate that may still be picked.
TEST_F(TargetPresenterTest, PlayersListTestsEachPlayerAnew)
{
    struct Case {
        const char* name;
        bool ashOut, brineOut;
        bool ashEnabled, brineEnabled;
    };
    const Case cases[] = {
        {"both in the game", false, false, true, true},
        {"the opponent left", false, true, true, false},
        {"the asker left", true, false, false, true},
    };
    // Each item pictures its player's avatar.
    presenter.SetAvatar([this](const VOR::CPlayer& p) { return &p == ash ? 11u : 12u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The question is asked while both players are still in the game, so both are candidates.
        // Only then do they leave, and the list has to notice it when it opens.
        VOR::CQueryTarget* target = Ask(VOR::FILTER_TYPE_PLAYERS, 1, true);
        ASSERT_NE(target, nullptr);
        ash->SetOutOfTheGame(c.ashOut);
        brine->SetOutOfTheGame(c.brineOut);
        presenter.Update(*ash);
        MessageBox* list = presenter.BoxOf(ash);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Choices().size(), 2u);
        EXPECT_EQ(list->Choices()[0].enabled, c.ashEnabled);
        EXPECT_EQ(list->Choices()[1].enabled, c.brineEnabled);
        EXPECT_EQ(list->Choices()[0].picture, 11u);
        EXPECT_EQ(list->Choices()[1].picture, 12u);
        // The first candidate player that is enabled.
        int32_t expected = -1;
        // The start of the selection follows the order of the query's candidates, not the order of
        // the list, so the expected place is worked out by walking them: the first candidate still
        // enabled wins, and its place in the list is 0 for ash and 1 for brine.
        for (const auto& candidate : target->GetCandidates()) {
            if (candidate.item.player == ash && c.ashEnabled) expected = 0;
            if (candidate.item.player == brine && c.brineEnabled) expected = 1;
            if (expected >= 0) break;
        }
        EXPECT_EQ(list->SelectedChoice(), expected);
        // Both players are put back before the next row, since its question has to be asked with
        // both of them in the game.
        ash->SetOutOfTheGame(false);
        brine->SetOutOfTheGame(false);
        presenter.Forget();
        ash->ReleaseTargetQuery();
        Frames();
    }
}

} // namespace

namespace {

// A made-up 2/2 creature with explanations and hints of its own. One help entry counts anywhere,
// one only on the battlefield and one, with the zone reversed, everywhere but there. Of the hints,
// 17 has no condition, 20 wants a count of 3, and 21 is for a player who is not local.
const char* const HELPFUL = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_HELPFUL_BEAST"/><TITLE/><ORRERYID value="9181"/>
  <TYPE metaname="Creature"/><POWER value="2"/><TOUGHNESS value="2"/>
  <HELP title="HELP_ANYWHERE_TITLE" body="HELP_ANYWHERE_BODY"/>
  <HELP title="HELP_IN_PLAY_TITLE" body="HELP_IN_PLAY_BODY" zone="ZONE_BATTLEFIELD"/>
  <HELP title="HELP_ELSEWHERE_TITLE" body="HELP_ELSEWHERE_BODY" zone="ZONE_BATTLEFIELD" zone_reverse="1"/>
  <HINT hint_number="17" trigger="BEGINNING_OF_STEP"/>
  <HINT hint_number="20" trigger="BEGINNING_OF_STEP" trigger_value="3"/>
  <HINT hint_number="21" trigger="BEGINNING_OF_STEP" local_trigger="0"/>
</Card_V2>
)";

// A card's own explanations head its more-info pages, by zone; its hints answer rules events.
TEST_F(MoreInfoTest, CardHelpEntriesAndCardHints)
{
    // A static, so the card is loaded once even if the test runs several times in one process.
    static const bool loaded = duel_test::LoadTestCard("TEST_HELPFUL_BEAST", HELPFUL) != nullptr;
    ASSERT_TRUE(loaded);
    for (const char* k : {"HELP_ANYWHERE", "HELP_IN_PLAY", "HELP_ELSEWHERE"}) {
        const std::string key(k);
        Text(std::wstring(key.begin(), key.end()) + L"_TITLE", std::wstring(key.begin(), key.end()));
        Text(std::wstring(key.begin(), key.end()) + L"_BODY", L"body");
    }
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    ASSERT_TRUE(board->Build("battlefield ash out card=TEST_HELPFUL_BEAST ready\nhand ash held card=TEST_HELPFUL_BEAST\n"));
    ASSERT_FALSE(board->Get("out")->GetSpec()->GetHelpEntries().empty());
    // The entries without a zone or with a fitting one come before the pages for the card's type.
    // The copy in play gets the battlefield entry and the copy in hand gets the reversed one.
    EXPECT_EQ(Titles(board->Get("out")), (std::vector<std::wstring>{L"HELP_ANYWHERE", L"HELP_IN_PLAY", L"TYPE_CREATURE"}));
    EXPECT_EQ(Titles(board->Get("held")), (std::vector<std::wstring>{L"HELP_ANYWHERE", L"HELP_ELSEWHERE", L"TYPE_CREATURE"}));
    hints.CloseMoreInfoBox(ash, true);
    Frames();

    // Card hints: event 0 for ash's card shows 17 (any count) and, with a count of 3, 20 as well
    // (queued behind the first); 21 is for a player who is not a local human.
    VOR::CObject* out = board->Get("out");
    EXPECT_FALSE(hints.OnRulesEvent(85, ash, out, 3)) << "no such event";
    EXPECT_FALSE(hints.OnRulesEvent(1, ash, out, 3)) << "no hint for that event";
    // Event 0 is the card's BEGINNING_OF_STEP. Without a player, the controller of the card, ash,
    // is used, and a count of 3 meets the condition of hint 20 as well.
    EXPECT_TRUE(hints.OnRulesEvent(0, nullptr, out, 3)) << "the object's controller stands in for the player";
    EXPECT_EQ(hints.CurrentHintKind(ash), 17);
    EXPECT_EQ(hints.PendingHintKinds(ash), (uint64_t(1) << 17) | (uint64_t(1) << 20));
    hints.CloseHintBox(ash);
    Frames();
    EXPECT_TRUE(hints.OnRulesEvent(0, ash, out, 0));
    EXPECT_EQ(hints.PendingHintKinds(ash), uint64_t(1) << 17) << "a least count of 3 needs a count of 3";
    hints.CloseHintBox(ash);
    Frames();
    // For the remote player: hint 21 (and 17) go to the local humans' team.
    EXPECT_TRUE(hints.OnRulesEvent(0, brine, out, 0));
    // The count is 0, so hint 20 stays out and the mask holds 17 and 21. The event was brine's,
    // but the hints wait with ash, because that team has someone here to read them.
    EXPECT_EQ(hints.PendingHintKinds(ash), (uint64_t(1) << 17) | (uint64_t(1) << 21));

    // Who reads a team's hints is looked up once a frame, the duel-wide tests on every notice: a
    // rewind, a lesson without hints or an automation run that begins between two notices of one
    // frame holds the second back; a new frame (and a new duel) looks the seats up again.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> tests = {
        {"rewinding or over", [this](bool on) { services.rewinding = on; }},
        {"tutorial without hints", [this](bool on) { services.tutorial = on ? 2 : 0; }},
        {"automation", [this](bool on) { services.automation = on; }},
        {"network game", [this](bool on) { services.network = on; }},
    };
    for (const auto& [name, set] : tests) {
        SCOPED_TRACE(name);
        hints.CloseHintBox(ash);
        Frames();
        // This first notice makes the manager look up the audience for the frame. Without it, the
        // refusals below could come from a fresh lookup and would not show that the conditions are
        // tested on each notice.
        ASSERT_TRUE(hints.OnRulesEvent(0, brine, out, 0)) << "the team's audience is kept for the frame";
        hints.CloseHintBox(ash);
        Frames();
        set(true);
        EXPECT_FALSE(hints.OnRulesEvent(0, brine, out, 0));
        EXPECT_FALSE(hints.OnRulesEvent(0, ash, out, 0));
        EXPECT_EQ(hints.HintBoxOf(ash), nullptr);
        set(false);
        // Starts a frame with the condition cleared, and the notice after it shows that the
        // refusal left nothing behind that would hold later hints back.
        hints.NewFrame();
        EXPECT_TRUE(hints.OnRulesEvent(0, ash, out, 0));
    }
}

} // namespace
