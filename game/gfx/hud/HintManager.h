// HintManager: the message boxes the duel shows on its own account. Callers (the rules, the
// controller, the table view, the mulligan flow) name a situation - this play was refused, this
// player may take a mulligan, here is a hint - and the manager looks the texts up by key, picks
// the layout kind, the place, the owner, the buttons and the sound, shows the box and keeps it in
// a slot so that it can update, replace and close it later. It also remembers which hints a
// player has seen (in this duel and in the profile), queues hints that arrive while one shows,
// and builds the end-of-duel result text.
//
// What a caller must know:
// - The message-box manager and the services are borrowed and outlive the manager.
// - Boxes keep copies of their texts: a slot's texts are pushed into its open box when they change
//   (the mulligan box), and an instruction box is shown anew only when its text, count or key
//   changed, so builders called every frame cost comparisons while nothing changes.
// - Hint kinds outside 0..36 are refused at entry (card data may name any number).
// - An error box keeps at most ten pages: the first ten reasons in rising bit order.
// - Main thread only (the thread that made the manager; asserted).
#pragma once

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/hud/QueryPresenter.h"

#include "rules/duel/Player.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VOR {
struct CAIDecision;
class CObject;
class CPlayer;
class CQueryBase;
class CQueryMana;
class CQueryMessageBox;
class CQueryTarget;
class CTeam;
} // namespace VOR

namespace GFX {

// Sound events the manager plays.
enum HintSound : int32_t {
    HINT_SOUND_ERROR = 44,
    HINT_SOUND_MORE_INFO = 54,
    HINT_SOUND_NOT_ENOUGH_MANA = 56,
    HINT_SOUND_NOT_PLAYER_TURN = 57,
    HINT_SOUND_DONT_SHOW = 61,
    HINT_SOUND_OK = 62,
};

// Layout kinds of the manager's boxes.
enum HintLayout : int32_t {
    HINT_LAYOUT_MULLIGAN = 1,
    HINT_LAYOUT_INFO = 2,
    HINT_LAYOUT_DAMAGE_ASSIGN = 3,
    HINT_LAYOUT_ERROR = 4,
    HINT_LAYOUT_MORE_INFO = 5,
    HINT_LAYOUT_HINT = 6,
    HINT_LAYOUT_AI_HINT = 7,
    HINT_LAYOUT_INSTRUCTION = 22,
    HINT_LAYOUT_REVEAL = 28,
    HINT_LAYOUT_MANA_TAPPING = 30,
};

// What a profile keeps of the hints: bit n of the seen mask = kind n is not shown again.
struct HintProfile {
    uint64_t seenHints = 0;
    bool hintsEnabled = true;
};

// Where a player's side of the table sits (the table view's entry of the player).
struct BoardSide {
    int32_t split = 0;
    bool leftSide = false;
};

// What the manager asks of the game around it. The defaults are a local duel at 1920 x 1080 with
// no tutorial, no automation and no network, and one profile per local seat kept here (a game
// without signed-in profiles still remembers the hints a seat dismissed for good).
//
// The profiles' generation: a profile Profile gave lives while ProfileGeneration stays, so the
// manager keeps the profiles it was given and asks again only when the number moved. A store
// raises it (ProfilesChanged) whenever a profile is loaded, let go or replaced; here, when a seat's
// profile is first made and when the kept profiles are replaced by an assignment.
class IHintServices {
public:
    IHintServices() = default;
    IHintServices(const IHintServices& other) : m_profiles(other.m_profiles) {}
    IHintServices& operator=(const IHintServices& other)
    {
        if (this != &other) m_profiles = other.m_profiles;
        ProfilesChanged();
        return *this;
    }
    virtual ~IHintServices() = default;
    virtual std::array<float, 2> Screen() const { return {1920.0f, 1080.0f}; }
    // The main duel's anchor on screen; none: the screen centre.
    virtual std::array<float, 2> DuelAnchor() const
    {
        const auto s = Screen();
        return {0.5f * s[0], 0.5f * s[1]};
    }
    virtual BoardSide SideOf(const VOR::CPlayer* /*player*/) const { return {}; }
    // The main duel rewinds its undo buffer or is over.
    virtual bool DuelRewindingOrOver() const { return false; }
    // The main duel's game-over flag is set (its end decided, not a team fallen while others play).
    virtual bool DuelOver() const { return false; }
    virtual bool AutomationRunning() const { return false; }
    // 0 no tutorial; 1 a tutorial that allows in-game hints; 2 one that does not.
    virtual int32_t TutorialState() const { return 0; }
    // A network game (the network layer's run level 3).
    virtual bool NetworkGame() const { return false; }
    virtual bool EndOfDuelScreen() const { return false; }
    // The hints part of the player's local profile; null for a player without one. It lives while
    // ProfileGeneration stays.
    virtual HintProfile* Profile(const VOR::CPlayer* player);
    uint64_t ProfileGeneration() const { return m_profileGeneration; }
    virtual int32_t InputKind(const VOR::CPlayer* /*player*/) const { return 0; }
    // The player's hand row is busy (it selects or moves cards).
    virtual bool HandRowBusy(const VOR::CPlayer* /*player*/) const { return false; }
    virtual void PlaySound(int32_t /*event*/) {}
    // The HUD script has reported the players' places (seat boxes wait for it).
    virtual bool HudPositionsReported() const { return true; }
    // The number a mulligan offers: the hand size, less one unless the second-mulligan flag is set.
    virtual int32_t MulliganNumber(const VOR::CPlayer& player) const;
    // The player has not yet kept an opening hand. A computer player decides as the duel starts;
    // every other player counts as deciding unless the caller knows better.
    virtual bool DecidingMulligan(const VOR::CPlayer& player) const;
    // The table view's mode (3: the two-headed table); none known: 3 in a two-headed duel.
    virtual int32_t TableMode(const VOR::CPlayer& player) const;
    // The name of the first signed-in player slot.
    virtual std::wstring LocalName() const { return {}; }
    // The result for the end-of-duel screen.
    virtual void GameOver(int32_t /*code*/, const std::wstring& /*text*/, const char* /*menuPath*/) {}

protected:
    // A profile was loaded, let go or replaced: every profile given before may be gone.
    void ProfilesChanged() { ++m_profileGeneration; }

private:
    std::map<int32_t, HintProfile> m_profiles; // by input index
    uint64_t m_profileGeneration = 0;
};

class HintManager : public IHintBoxes, public IDuelHints {
public:
    static constexpr int32_t PAGE_SLOTS = 10;
    static constexpr int32_t LAST_HINT_KIND = 36;
    static constexpr int32_t LAST_ERROR_BIT = 60;
    static constexpr int32_t LAST_COMBAT_ERROR_BIT = 22;

    HintManager(MessageBoxManager& boxes, IHintServices& services);
    ~HintManager() override;
    HintManager(const HintManager&) = delete;
    HintManager& operator=(const HintManager&) = delete;
    static HintManager* Get();

    // Every record emptied, the duel masks cleared, no box kept.
    void Init();
    // Every box closed and forgotten.
    void Shutdown();
    // A new frame: who reads the hints is looked up afresh (once a frame, by the duel's hints).
    void NewFrame();

    // ---- in-game hints -------------------------------------------------------------------------
    bool ShowInGameHint(const VOR::CTeam* team, int32_t kind, bool remember, bool atAnchor, int32_t a = -1,
                        int32_t b = -1);
    void CloseHintBox(const VOR::CPlayer* player);
    void DismissHintBox(VOR::CPlayer* player, bool dontShowAgain) override;
    void CloseAllHintBoxes();
    bool IsHintPlayer(const VOR::CPlayer* player) const;
    bool IsDuelHintShown(const VOR::CPlayer* player, int32_t kind) const
    {
        const int32_t i = DuelIndex(player);
        if (i < 0 || kind < 0 || kind > 63) return false;
        return (m_duelHintMask[size_t(i)] >> kind) & 1;
    }
    void ClearDuelHints(const VOR::CPlayer* player);
    MessageBox* HintBoxOf(const VOR::CPlayer* player) const;
    // The hint shown in the player's group (-1 none) and the kinds waiting there.
    int32_t CurrentHintKind(const VOR::CPlayer* player) const;
    uint64_t PendingHintKinds(const VOR::CPlayer* player) const;

    // ---- errors ----------------------------------------------------------------------------------
    void ShowError(VOR::CPlayer* player, const VOR::CObject* object, uint64_t reasons, bool atAnchor);
    void ShowCombatError(VOR::CPlayer* player, uint64_t reasons);
    bool HasErrorBoxFor(const VOR::CPlayer* player) const;
    MessageBox* ErrorBoxOf(const VOR::CPlayer* player) const;
    void CloseErrorBox(const VOR::CPlayer* player, bool closeBox);
    void CloseAllErrorBoxes(bool closeBox);

    // ---- card hints ----------------------------------------------------------------------------------
    // A rules event: the hints the event object's card attaches to the event (its side, table
    // mode and least count permitting) are shown to the player's team, or to the local humans'
    // team for a player who is not one. Whether a hint was shown.
    bool OnRulesEvent(int32_t event, VOR::CPlayer* player, VOR::CObject* object, int32_t count);

    // ---- the computer's decision -----------------------------------------------------------------
    bool ShowAIHint(const VOR::CAIDecision& decision);

    // ---- seat boxes ------------------------------------------------------------------------------
    void ShowMulligan(VOR::CPlayer* player);
    void ShowRevealInstruction(VOR::CPlayer* player);
    void CloseSeatBox(const VOR::CPlayer* player, int32_t contentType);
    MessageBox* SeatBoxOf(const VOR::CPlayer* player) const;

    // ---- the instruction box ---------------------------------------------------------------------
    // One instruction box at a time, for the query being presented: the source card's name over
    // the text of the query's key, with the buttons that query may use. Builders are called every
    // frame; the box is shown anew only when the text, the count chosen, the key or the query's
    // state changed.
    //
    // Any query: every button removed; boxQuery (when given) becomes the box's question.
    void ShowQueryInstruction(VOR::CQueryBase& query, const std::wstring& textKey, int32_t chosen = 0,
                              VOR::CQueryMessageBox* boxQuery = nullptr);
    // A target query: the prompt of the item being chosen, "%d" the items still to choose. state:
    // the presenter's two marks (the whose-zone question and the creatures-or-players question
    // answered); with either set the box offers CANCEL (back to the question), else BACK.
    // keepPending: the query is chosen in the hand (FINISH_SELECTION stays).
    void ShowTargetQueryInstruction(VOR::CQueryTarget& query, VOR::CQueryMessageBox* boxQuery, bool keepPending,
                                    std::array<bool, 2> state = {});
    // A message-box question answered elsewhere (a card row): BACK stays when it may be cancelled.
    void ShowChoiceQueryInstruction(VOR::CQueryMessageBox& query, const std::wstring& textKey);
    // A question with one fixed way through: no buttons.
    void ShowFixedQueryInstruction(VOR::CQueryMessageBox& query, const std::wstring& textKey);
    // Paying a mana cost by tapping: CANCEL only when the payment may be cancelled.
    void ShowManaTappingInstruction(VOR::CQueryMana& query);
    // The buttons the instruction box was last shown without (MB_KEY_* bits).
    int32_t InstructionButtonsRemoved() const { return m_instruction.removed; }
    void CloseInstructionBox() override;
    MessageBox* InstructionBox() const { return m_instruction.box; }
    void CloseActionInfoBox() override;
    // The action-info box: what another player or the network is busy with. Texts are filled
    // only while empty (the mulligan and special-effect notices also for a new subject player);
    // the box is shown when there is none.
    void ShowActionInfoReveal(const VOR::CPlayer* player);
    void ShowActionInfoSyncing();
    void ShowActionInfoHostMigration();
    void ShowActionInfoQuery(const VOR::CQueryBase& query);
    void ShowActionInfoDiscard(const VOR::CQueryBase& query, bool discard);
    void ShowActionInfoAssignment(const VOR::CPlayer* player);
    void ShowActionInfoMulligan(const VOR::CPlayer* player);
    void ShowActionInfoSFX(const VOR::CPlayer* player);
    // atAnchor: at the duel's anchor, else near the top; rebuild: an open box is shown anew.
    void ShowActionInfoBox(bool atAnchor, bool rebuild);
    MessageBox* ActionInfoBox() const { return m_actionInfo.box; }

    // ---- damage assignment and badges ----------------------------------------------------------
    // While combat damage is assigned: the title counts the damage left ("%d"); an open box shows
    // a new amount in place.
    void ShowDamageAssignInstructions(int32_t amount);
    void CloseDamageAssignBox();
    MessageBox* DamageAssignBox() const { return m_damage.box; }
    // The card under a seat's library focus: its name over the texts of its chosen modes (one a
    // line), or over one text. Another card closes the box first; nothing to say shows nothing.
    void ShowBadgeInfoModes(const VOR::CObject* object, const std::vector<std::wstring>* keys);
    void ShowBadgeInfoText(const VOR::CObject* object, const std::wstring& textKey);
    void CloseBadgeInfoBox();
    MessageBox* BadgeInfoBox() const { return m_badge.box; }

    // ---- more info -------------------------------------------------------------------------------
    // The box explaining one card (MoreInfo.cpp).
    void ShowMoreInfo(VOR::CPlayer* player, VOR::CObject* object);
    // Whether the box would have at least one page for the card (the HUD's more-info button).
    bool CardHasMoreInfo(const VOR::CObject& object) const;
    bool HasMoreInfoFor(const VOR::CPlayer* player) const;
    bool CloseMoreInfoBox(const VOR::CPlayer* player, bool closeBox);
    bool CloseFirstMoreInfoBox();
    MessageBox* MoreInfoBoxOf(const VOR::CPlayer* player) const;

    // ---- the end of the duel ---------------------------------------------------------------------
    // first, second: the teams (either may be null); won: the local side won; teamGame 1: a team
    // game of two-headed teams.
    void ShowGameOver(const VOR::CTeam* first, const VOR::CTeam* second, bool won, int32_t teamGame, int32_t gameType);
    int32_t ResultCode() const { return m_resultCode; }
    const std::wstring& ResultText() const { return m_resultText; }
    const char* MenuPath() const { return m_menuPath; }

    // ---- IHintBoxes --------------------------------------------------------------------------------
    void ForgetFinishedBox(const MessageBox& box) override;

    // ---- IDuelHints (the rules' calls, through the duel presentation) ------------------------------
    void OnInGameHint(const VOR::CPlayer* player, int32_t kind) override;
    void OnAIHint(const VOR::CAIDecision& decision) override { ShowAIHint(decision); }
    void OnCloseHintBox(const VOR::CPlayer* player) override { CloseHintBox(player); }
    void OnCloseClosableBoxes() override;
    void OnGameOver(const VOR::CTeam* winner, const VOR::CTeam* loser, bool winnerIsLocal, int32_t gameType) override;
    void OnClearGameOver(VOR::CDuel& duel) override;
    void OnEventHint(VOR::CDuel& duel, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                     int32_t amount) override;

private:
    struct SeatBoxSlot {
        int32_t contentType = 0; // 1 mulligan, 3 reveal instruction
        std::wstring titleCopy, title, bodyCopy, body;
        VOR::CPlayer* player = nullptr;
        MessageBox* box = nullptr;
    };
    // Who reads an in-game hint shown to a team: its seats' players and their profiles, once the
    // duel-wide tests (rewinding or over, automation, a lesson without hints, a network game) and
    // the team's own (a local human, a profile) passed.
    struct HintAudience {
        const VOR::CTeam* team = nullptr;
        std::array<VOR::CPlayer*, 4> players = {}; // the team's first four seats
        int32_t playerCount = 0;                   // of them, the ones filled (players[0..playerCount))
        // The seats with a profile, in seat order, which every hint asks: their profiles and their
        // indices in the duel's hint masks (-1 none).
        std::array<HintProfile*, 4> profiles = {};
        std::array<int32_t, 4> readerSeats = {};
        int32_t readerCount = 0;
        VOR::CPlayer* firstReader = nullptr;
        int32_t tutorial = 0;
    };
    // The team's audience, or none when no one of it would read a hint. The team's part (its
    // first four seats, whether one is a local human) is looked up once a frame: the rules'
    // notices of a frame come by the hundred, and a team's seats stay. It is kept while the
    // team's list of players is the one it was made from, and forgotten at Init and NewFrame; the
    // seats' profiles are kept while the services' profile generation stays, and the duel-wide
    // tests are asked every time. The answer lives until the next call.
    // Inline (defined in HintManager.cpp, the only place that calls it), as is ShowHintTo: both
    // run for every notice that names a hint.
    inline const HintAudience* HintAudienceOf(const VOR::CTeam* team);
    struct TeamAudience {
        const void* seats = nullptr; // the team's list of players it was made from
        size_t seatCount = 0;
        bool localHuman = false;
        bool profilesAsked = false;
        uint64_t profileGeneration = 0; // the services' when the profiles were asked for
        HintAudience audience;          // its team set only when someone of it reads hints
    };
    void FillTeamAudience(const VOR::CTeam& team, TeamAudience& out);
    void FillAudienceProfiles(const VOR::CTeam& team, TeamAudience& out);
    std::array<TeamAudience, 4> m_teamAudiences;
    TeamAudience m_uncachedAudience; // a fifth team's
    // The first team of the duel with a local human (who reads the hints of other players'
    // cards), looked up once a frame.
    const VOR::CTeam* ReadingTeamOf(const VOR::CDuel& duel);
    const VOR::CDuel* m_readingDuel = nullptr;
    const VOR::CTeam* m_readingTeam = nullptr;
    // Shows the kind to the audience, or queues it in the group the audience reads: the tests every
    // notice makes are here, the opening of a group's box in OpenHintGroup.
    inline bool ShowHintTo(const HintAudience& audience, int32_t kind, bool remember, bool atAnchor, int32_t a, int32_t b);
    bool OpenHintGroup(const HintAudience& audience, int32_t kind, bool remember, bool atAnchor, int32_t a, int32_t b);
    struct HintGroup {
        std::wstring title, body;
        std::array<VOR::CPlayer*, 4> players = {};
        int32_t current = -1;
        uint64_t pending = 0;
        int32_t a = -1, b = -1;
        bool remember = false;
        MessageBox* box = nullptr;
    };
    struct PageSlot {
        std::array<std::wstring, PAGE_SLOTS> titles, bodies;
        int32_t pageCount = 0;
        uint64_t reasons = 0;
        const VOR::CObject* subject = nullptr;
        MessageBox* box = nullptr;
        void Empty();
    };
    struct InstructionSlot {
        std::wstring title, keyCopy, body;
        const VOR::CObject* source = nullptr;
        int32_t chosen = -1;
        std::array<bool, 2> state = {};
        int32_t removed = 0;
        MessageBox* box = nullptr;
    };

    // Notices come only from the main duel, on its own thread (checked in debug builds; inline, so
    // a release build's per-event paths make no call for it).
    void AssertThread() const { assert(std::this_thread::get_id() == m_thread); }
    float W() const { return m_services.Screen()[0]; }
    float H() const { return m_services.Screen()[1]; }
    std::array<float, 2> BoxPosition(const VOR::CPlayer* player, bool atAnchor) const;
    PageSlot* SlotOf(std::array<PageSlot, 2>& slots, const VOR::CPlayer* player);
    const PageSlot* SlotOf(const std::array<PageSlot, 2>& slots, const VOR::CPlayer* player) const;
    HintGroup* OpenGroupOf(const VOR::CPlayer* player) { return const_cast<HintGroup*>(std::as_const(*this).OpenGroupOf(player)); }
    const HintGroup* OpenGroupOf(const VOR::CPlayer* player) const
    {
        if (!player) return nullptr;
        for (const auto& g : m_groups) {
            if (!g.box) continue;
            for (const VOR::CPlayer* p : g.players)
                if (p == player) return &g;
        }
        return nullptr;
    }
    // The open group one of the audience's players reads (the first player's first), or none.
    HintGroup* OpenGroupOf(const HintAudience& audience)
    {
        for (int32_t i = 0; i < audience.playerCount; ++i)
            if (HintGroup* g = OpenGroupOf(audience.players[size_t(i)])) return g;
        return nullptr;
    }
    SeatBoxSlot* SeatSlotOf(const VOR::CPlayer* player);
    SeatBoxSlot* FreeSeatSlot();
    // Opens the seat's passive box in the slot from its title (and body, when given).
    void OpenSeatBox(SeatBoxSlot& slot, VOR::CPlayer* player, int32_t layout, const std::wstring* body);
    static int32_t DuelIndex(const VOR::CPlayer* player)
    {
        if (!player) return -1;
        const int32_t i = player->GetSeatIndex();
        return i >= 0 && i < 4 ? i : -1;
    }
    void CloseBox(MessageBox*& box);
    void ShowErrorPages(VOR::CPlayer* player, uint64_t reasons, int32_t lastBit, const char* titleKey,
                        const char* bodyKey, const VOR::CObject* object, bool atAnchor, bool combat);
    void BuildMoreInfoPages(PageSlot& slot, const VOR::CObject& object) const;
    // The instruction's title from the source; its body from the key (target: the prompt of the
    // item being chosen). Whether the body changed.
    bool BuildQueryInstructionTexts(const VOR::CObject* source, const std::wstring& textKey,
                                    const VOR::CQueryTarget* target, int32_t chosen);
    // Shows the instruction box (closing the old one first) with the slot's texts.
    MessageBox* ShowInstructionBox(VOR::CPlayer* owner, int32_t layout, int32_t removeButtons,
                                   VOR::CQueryBase* answerTarget);

    MessageBoxManager& m_boxes;
    IHintServices& m_services;
    std::thread::id m_thread;
    std::array<SeatBoxSlot, 2> m_seatBoxes;
    std::array<HintGroup, 2> m_groups;
    std::array<uint64_t, 4> m_duelHintMask = {};
    InstructionSlot m_instruction;
    struct {
        std::wstring title, body;
        const VOR::CPlayer* subject = nullptr;
        MessageBox* box = nullptr;
    } m_actionInfo;
    // Fills the action-info texts that are empty (all of them when refill), true when one was set.
    bool FillActionInfo(const std::wstring& title, const std::wstring& body, bool refill);
    struct {
        std::wstring title, body;
        int32_t amount = -1;
        MessageBox* box = nullptr;
    } m_damage;
    struct {
        std::wstring title, body;
        const VOR::CObject* subject = nullptr;
        MessageBox* box = nullptr;
    } m_badge;
    void ShowBadgeInfoBox();
    std::array<PageSlot, 2> m_errors;
    std::array<PageSlot, 2> m_moreInfo;
    int32_t m_resultCode = 0;
    std::wstring m_resultText;
    const char* m_menuPath = "";
};

// The duel's own boxes over its message boxes: the hint manager and the query presenter made for
// a DuelMessageBoxes, the hint manager told of every box before it goes and given the rules'
// hint calls through the duel presentation. Attach after the boxes are attached, Detach before
// they detach; Update once a frame presents the questions of the duel's local humans.
class DuelHints : public IHintServices {
public:
    DuelHints(DuelMessageBoxes& boxes, float screenWidth, float screenHeight);
    ~DuelHints() override;
    DuelHints(const DuelHints&) = delete;
    DuelHints& operator=(const DuelHints&) = delete;

    void Attach(VOR::CDuel& duel, CDuelPresentation& presentation);
    void Detach();
    void Update();

    HintManager& Hints() { return m_hints; }
    QueryPresenter& Queries() { return m_queries; }

    // What the game around the duel says that holds hints and errors back. A check left unset
    // answers no (0: no lesson). The attached duel's own state (its undo buffer rewinding, the
    // game over) is read from the duel.
    struct GameChecks {
        std::function<bool()> automationRunning; // the harness runs a script
        // 0 no lesson; 1 while the lesson forces its hint (in-game hints show); else 2 (none).
        std::function<int32_t()> lessonState;
        std::function<bool()> networkGame;     // the network layer is at run level 3
        std::function<bool()> endOfDuelScreen; // the duel is left for the end-of-duel screen
        // The name the results of a team game and of a single team's end speak to.
        std::function<std::wstring()> localName;
        // The duel's result (code 1 victory, 2 defeat, 3 failure, 4 draw), its text and the
        // end-of-duel menu to show, once the hint manager has decided them.
        std::function<void(int32_t code, const std::wstring& text, const char* menuPath)> gameOver;
        // The HUD script has told where the players' panels are (unset: no script, at once).
        std::function<bool()> hudPositionsReported;
    };
    void SetGameChecks(GameChecks checks) { m_checks = std::move(checks); }

    // ---- IHintServices -------------------------------------------------------------------------
    std::array<float, 2> Screen() const override { return {m_width, m_height}; }
    void PlaySound(int32_t event) override { m_boxes.Host().PlaySound(event, 1.0f); }
    bool DuelRewindingOrOver() const override;
    bool DuelOver() const override;
    bool AutomationRunning() const override { return m_checks.automationRunning && m_checks.automationRunning(); }
    int32_t TutorialState() const override { return m_checks.lessonState ? m_checks.lessonState() : 0; }
    bool NetworkGame() const override { return m_checks.networkGame && m_checks.networkGame(); }
    bool EndOfDuelScreen() const override { return m_checks.endOfDuelScreen && m_checks.endOfDuelScreen(); }
    std::wstring LocalName() const override { return m_checks.localName ? m_checks.localName() : std::wstring(); }
    bool HudPositionsReported() const override { return !m_checks.hudPositionsReported || m_checks.hudPositionsReported(); }
    void GameOver(int32_t code, const std::wstring& text, const char* menuPath) override
    {
        if (m_checks.gameOver) m_checks.gameOver(code, text, menuPath);
    }

private:
    DuelMessageBoxes& m_boxes;
    float m_width, m_height;
    HintManager m_hints;
    QueryPresenter m_queries;
    VOR::CDuel* m_duel = nullptr;
    CDuelPresentation* m_presentation = nullptr;
    GameChecks m_checks;
};

} // namespace GFX
