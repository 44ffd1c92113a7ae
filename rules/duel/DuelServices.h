// What the duel asks of its neighbours - the shell and game flow, the presentation, the tutorial,
// the network, the automation harness, the player data and challenges, the computer opponent and
// the trigger store - each as a small interface in the rules' own terms. The real subsystems
// implement them; the headless implementations here answer as an idle neighbour does (nothing
// holds the duel, no network game, no automation script, no computer opponent), so a duel runs
// without a presentation: in tests, tools and servers.
//
// What a caller must know:
// - A duel is given one DuelServices bundle; a null member means "headless" and is replaced by
//   the shared headless implementation (DuelServices::Resolved).
// - The headless shell holds the general configuration it is given (none by default) and treats
//   the thread that made it as the main thread (random numbers advance only there and on the
//   loader thread).
// - The headless computer opponent is absent: Available() is false, so a computer-controlled seat
//   is refused at set-up. Every wait on the computer opponent takes a time-out.
// - The headless event sink never overrides a consider event and drops real events.
#pragma once

#include "rules/duel/AIDecision.h"
#include "rules/duel/CardModel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace QV {
class CConfigFile;
}

namespace VOR {

class ISavedDuelHost;

class CAbility;
class CDamage;
class CDeckDefinition;
class CDuel;
class CObject;
class CPlayer;
class CTeam;
struct AIPairing;
struct DeckLandChoice;
struct CAIDecision;

// Trigger-event kinds: the numbering the card scripts and the trigger store share.
enum DuelEventKind : int32_t {
    EVENT_BEGINNING_OF_STEP = 0,
    EVENT_BEGINNING_OF_PLAYERS_STEP = 1,
    EVENT_BEGINNING_OF_TURN = 2,
    EVENT_BEGINNING_OF_PLAYERS_TURN = 3,
    EVENT_ATTACKERS_DECLARED = 4,
    EVENT_BLOCKERS_DECLARED = 5,
    EVENT_ACTIVATED_ABILITY_PLAYED = 6,
    EVENT_PLAYER_LOST_LIFE = 7,
    EVENT_PLAYER_GAINED_LIFE = 8,
    EVENT_PLAYER_LIFE_CHANGED = 9,
    EVENT_ATTACKING_AND_ISNT_BLOCKED = 10,
    EVENT_ATTACKING = 11,
    EVENT_AURA_ATTACHED = 12,
    EVENT_EQUIPMENT_ATTACHED = 13,
    EVENT_ATTACKING_ALONE = 14,
    EVENT_BECAME_TAPPED = 15,
    EVENT_BECAME_TAPPED_FOR_MANA = 16,
    EVENT_BECAME_TARGET_OF_SPELL = 17,
    EVENT_BECAME_TARGET_OF_ABILITY = 18,
    EVENT_BECAME_UNTAPPED = 19,
    EVENT_BLOCKING = 20,
    EVENT_CHAMPIONED = 21,
    EVENT_CLASH = 22,
    EVENT_CONTROLLER_CHANGED = 23,
    EVENT_COUNTERS_CHANGED = 24,
    EVENT_CYCLED = 25,
    EVENT_DESTROYED = 26,
    EVENT_DISCARD = 27,
    EVENT_DREW_CARD = 28,
    EVENT_KICKER_PAID = 29,
    EVENT_LOST_CLASH = 30,
    EVENT_PAY_CUMULATIVE_UPKEEP = 31,
    EVENT_PAY_ECHO = 32,
    EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE = 33,
    EVENT_STATE_BASED_EFFECTS = 34,
    EVENT_TARGETS_CHOSEN = 35,
    EVENT_TURNED_FACE_UP = 36,
    EVENT_UNATTACHED_FROM_CREATURE = 37,
    EVENT_WAS_BLOCKED_BY_A_CREATURE = 38,
    EVENT_BLOCKS_A_CREATURE = 39,
    EVENT_WON_CLASH = 40,
    EVENT_ZONECHANGE_CONSIDERED = 41,
    EVENT_ZONECHANGE_BEGIN = 42,
    EVENT_ZONECHANGE_TRANSITION = 43,
    EVENT_ZONECHANGE_END = 44,
    EVENT_SACRIFICE = 45,
    EVENT_SPELL_PLAYED = 46,
    EVENT_SPELL_RESOLVED = 47,
    EVENT_ABILITY_PLAYED = 48,
    EVENT_ABILITY_RESOLVED = 49,
    EVENT_LAND_PLAYED = 50,
    EVENT_WAS_BLOCKED = 51,
    EVENT_CARD_CONSIDERED_FOR_TARGETTING = 52,
    EVENT_PLAYER_CONSIDERED_FOR_TARGETTING = 53,
    EVENT_SPELL_BEING_COUNTERED = 54,
    EVENT_STACK_PUSHED = 55,
    EVENT_STACK_POPPED = 56,
    EVENT_SET_IN_MOTION = 57,
    EVENT_ABANDONED = 58,
    EVENT_PLAYER_LOSES_GAME = 59,
    EVENT_ROLLED_CHAOS = 60,
    EVENT_ROLLED_STARWARD = 61,
    EVENT_PHENOMENON_ENCOUNTERED = 62,
    EVENT_STARWARD_AWAY_FROM = 63,
    EVENT_STARWARD_TO = 64,
    EVENT_PLANAR_DIE_ROLLED = 65,
    EVENT_SOURCE_DEALS_DAMAGE = 66,
    EVENT_OBJECT_TAKES_DAMAGE = 67,
    EVENT_PLAYER_TAKES_DAMAGE = 68,
    EVENT_SOURCE_DEALS_DAMAGE_TO_OBJECT = 69,
    EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER = 70,
    EVENT_PLAYER_POISON_CHANGED = 71,
    EVENT_PLAYER_GAIN_POISON = 72,
    EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE = 73,
    EVENT_PLAYER_PUT_TOKENS_INTO_PLAY = 74,
    EVENT_CANT_ATTACK_TEST = 75,
    EVENT_CANT_BLOCK_TEST = 76,
    EVENT_CANT_ATTACK_PLAYER_TEST = 77,
    EVENT_EVASION_TEST = 78,
    EVENT_SPELL_ABOUT_TO_RESOLVE = 79,
    EVENT_ABILITY_ABOUT_TO_RESOLVE = 80,
    EVENT_FINALISE_STACK_OBJECT = 81,
    EVENT_COMBAT_DAMAGE_PUSHED = 82,
    EVENT_CONSIDERED_FOR_CAST = 83,
    EVENT_CONSIDERED_FOR_ACTIVATION = 84,
    EVENT_KIND_COUNT = 85,
};

// Which values of a DuelEvent are meaningful.
enum DuelEventFlags : uint32_t {
    DUEL_EVENT_OBJECT = 0x1,
    DUEL_EVENT_SECOND_OBJECT = 0x4,
    DUEL_EVENT_PLAYER = 0x8,
    DUEL_EVENT_SECOND_PLAYER = 0x10,
    DUEL_EVENT_TARGET = 0x20,
    DUEL_EVENT_AMOUNT = 0x40,
    DUEL_EVENT_VALUE = 0x80,
    DUEL_EVENT_STACK_ENTRY = 0x100,
    DUEL_EVENT_DAMAGE = 0x200,
    DUEL_EVENT_ZONES = 0x400,
};

struct DuelEvent {
    int32_t kind = EVENT_KIND_COUNT;
    uint32_t flags = 0;
    CPlayer* player = nullptr;
    CObject* object = nullptr;
    CObject* secondObject = nullptr;
    int32_t* amount = nullptr; // by reference: a consider event's listeners may change it
    int32_t fromZone = 0;
    int32_t toZone = 0;
    CPlayer* secondPlayer = nullptr;
    CObject* target = nullptr;
    CDamage* damage = nullptr; // by reference, as the amount
    int32_t value = 0;
    int32_t stackEntry = -1; // the id of the stack entry the event is about

    // An event of a kind about an object and a player (either may be null: the flags say which
    // are there), with an amount its listeners may change.
    static DuelEvent Of(int32_t kind, CObject* object = nullptr, CPlayer* player = nullptr, int32_t* amount = nullptr)
    {
        DuelEvent event;
        event.kind = kind;
        event.flags = (object ? DUEL_EVENT_OBJECT : 0u) | (player ? DUEL_EVENT_PLAYER : 0u) |
                      (amount ? DUEL_EVENT_AMOUNT : 0u);
        event.object = object;
        event.player = player;
        event.amount = amount;
        return event;
    }
};

// The trigger store as the duel's other parts see it. Consider: true means a listener forbade or
// replaced the change and the caller stops. Fire: the change happened.
class IDuelEvents {
public:
    virtual ~IDuelEvents() = default;
    virtual bool Consider(CDuel& duel, const DuelEvent& event) = 0;
    virtual void Fire(CDuel& duel, const DuelEvent& event) = 0;
    // Triggers collected and not yet put on the stack (a sink without a trigger store has none).
    virtual bool HasPendingTriggers(const CDuel&) const { return false; }
    // Puts the collected triggers on the stack; true when any went on.
    virtual bool PutPendingTriggersOnStack(CDuel&) { return false; }
    // The state-based actions' trigger check: delayed and state triggers whose time has come
    // are collected; true when any was.
    virtual bool CheckPendingTriggers(CDuel&) { return false; }
    // End of turn: registrations whose objects left their abilities' zones are dropped.
    virtual void PurgeOutOfZoneTriggers(CDuel&) {}
    // A player left the game: the triggers waiting for that player are dropped.
    virtual void RemovePlayerTriggers(CDuel&, CPlayer&) {}

    // Whether an event of the kind can reach anything: false only when considering or firing it
    // would do nothing. The busiest callers ask before they make the event, so an event nobody
    // hears costs a load; a sink that keeps no answer per kind says yes to every kind.
    bool Reaches(int32_t kind) const
    {
        return m_reachesAll || (kind >= 0 && kind < EVENT_KIND_COUNT && m_reaches[size_t(kind)]);
    }

protected:
    bool m_reachesAll = true;
    std::array<bool, EVENT_KIND_COUNT> m_reaches = {};
};

// What the rest of the game is told of the main duel's events (never of a search copy's, nor
// while the history replays): the statistics and achievements of every event, considered or
// real; the hint tied to a real event's number; the cards' special effects of each real event
// while the duel runs, and of every stack pop. Called on the thread that runs the main duel.
class IEventNotices {
public:
    virtual ~IEventNotices() = default;
    virtual void NoteStatisticsEvent(CDuel& duel, bool real, const DuelEvent& event) = 0;
    virtual void ShowEventHint(CDuel& duel, int32_t event, CPlayer* player, CObject* object, int32_t amount) = 0;
    // entry is the id of the stack entry the event is about (-1 none); target the event's target
    // object, which no chest is told of.
    virtual void NoteSpecialEffectEvent(CDuel& duel, int32_t entry, int32_t event, CPlayer* player, CObject* object,
                                        CObject* target, int32_t toZone) = 0;
    virtual void NoteStackPopped(CDuel& duel, int32_t entry, bool real) = 0;
    // The main duel went idle (the outer pass, not while rewinding); nothing by default.
    virtual void NoteDuelIdle(CDuel& /*duel*/) {}
};

// Sound events the rules ask for.
enum DuelSound : int32_t {
    SOUND_LIFE_GAIN = 26,
    SOUND_LIFE_LOST = 27,
};

// The application shell and the game flow.
class IShellServices {
public:
    virtual ~IShellServices() = default;
    // "CONFIGS\GENERAL_CONFIG.XML"; null when the application has none.
    virtual const QV::CConfigFile* GetGeneralConfig() const = 0;
    // The main or the loader thread: the two threads that may advance the random numbers.
    virtual bool IsRulesThread() const = 0;
    virtual bool IsLoadingThreadRunning() const = 0;
    virtual bool IsDuelInProgress() const = 0; // the game flow's duel flag
    virtual bool IsHoldingDuel() const = 0;
    virtual int32_t GameFlowType() const = 0;
    // The game flow's state: 0 while a duel is played here, GAME_FLOW_NETWORK_PLAYING while a
    // network duel is; only then do this machine's operations go to the peers.
    static constexpr int32_t GAME_FLOW_NETWORK_PLAYING = 6;
    virtual int32_t GameFlowState() const { return 0; }
    virtual bool IsStartingUp() const = 0; // the start-up flag (difficulty reads 0)
    virtual bool LimitsOpeningHandRecords() const = 0;
    virtual bool IsRestoringSavedDuel() const = 0;
    virtual bool NeverEndGame() const = 0; // the debug switch
    // A saved duel is being loaded or analysed for its history: the game's end shows no box.
    virtual bool IsAnalysingSavedDuel() const { return false; }
    virtual bool IgnoresTurnLimits() const = 0; // the application's turn-limit switch
    virtual void PlaySound(int32_t event, float volume) = 0;
    // The game's named sound events ("TURN_CHANGE", "INTERRUPT" ...), whether game sounds are on,
    // and stopping the sounds of the duel's sound source.
    virtual void PlayNamedSound(const char* event, float volume) = 0;
    virtual bool GameSoundsOn() const = 0;
    virtual void StopGameSounds() = 0;
    // Seconds of the calendar clock (for seeding).
    virtual int64_t CalendarSeconds() const = 0;
    // The length of the current frame and the game clock, in seconds: the windows and the
    // presentation pauses run on them.
    virtual float FrameSeconds() const = 0;
    virtual float GameClockSeconds() const = 0;
    // The end of a duel: the application is told, and keeps the result sound state (9 after a
    // local team's win, 10 after any other end).
    virtual void NoteDuelEnded(CDuel& duel) = 0;
    virtual void SetResultSoundState(int32_t state) = 0;
    virtual void StopMusic() = 0;
    // The application's deck mode; DECK_MODE_LIMITED plays 40-card decks.
    static constexpr int32_t DECK_MODE_LIMITED = 10;
    virtual int32_t DeckMode() const = 0;
};

// A fight of combat the presentation orders or shows: the creature whose damage it is about and
// the creatures it fights. The presentation reports back through the flags, which the combat
// reads on its next update.
struct CombatFight {
    CObject* creature = nullptr;
    std::vector<CObject*> opponents; // in damage order; an ordering leaves the chosen order here
    bool presenting = false;         // the presentation is busy with the fight
    bool pending = false;            // the fight's damage is due to be applied
    bool ordering = false;           // a damage-order choice rather than a fight being shown
    // The creature's controller deals its damage out among the opponents before it is dealt:
    // amounts holds each opponent's share (the rules' own to begin with; the presentation leaves
    // the person's there).
    bool assigning = false;
    std::vector<int32_t> amounts;
};

// The duel presentation (board, HUD and message boxes, controller).
class IPresentationServices {
public:
    virtual ~IPresentationServices() = default;
    virtual bool IsHoldingFirstUpdate() const = 0;
    virtual bool IsPlayerPresentationBusy(const CPlayer* player) const = 0;
    virtual bool IsInGameMenuOpen() const = 0;
    // The combat presentation (attacks and blocks being shown) is running.
    virtual bool IsCombatPresentationRunning() const { return false; }
    virtual void HighlightCard(CObject* object) = 0;
    // The end-of-game box: a winner (null for none), the loser of a two-team game (null
    // otherwise), whether the winner is a local team, the set-up's game type.
    virtual void ShowGameOver(const CTeam* winner, const CTeam* loser, bool winnerIsLocal, int32_t gameType) = 0;
    // Closes the boxes of the local teams' players and every closable message box.
    virtual void ClearGameOverPresentation(CDuel& duel) = 0;
    // The presentation's part of a pause: the coin toss starts and ends, the duel effect plays.
    virtual void StartCoinToss(int32_t result) = 0;
    virtual void EndCoinToss() = 0;
    virtual void TriggerDuelEffect(bool coinToss, int32_t result) = 0;
    // An in-game hint for a local player (1 a land could have been played, 3 flying, 4 fear,
    // 5 unblockable, 6 summoning sickness, 17 first strike, 20 interrupt).
    virtual void ShowInGameHint(const CPlayer* player, int32_t hint) = 0;
    // The hint that shows what the computer opponent decided (or played for a human).
    virtual void ShowAIHint(const CAIDecision& decision) = 0;
    virtual void CloseHintBox(const CPlayer* player) = 0;
    virtual void CloseClosableMessageBoxes() = 0;
    // A card revealed to every player goes to the reveal queue, which shows it in turn.
    virtual void QueueRevealedCard(CObject*) {}
    // Cards a choose-items question made visible to the chooser's team.
    virtual void ShowRevealedCards(const std::vector<CObject*>&, const CPlayer*) {}
    // A card for the recently-played display (the player may be null).
    virtual void RecordPlayedCard(CObject*, const CPlayer*, int32_t) {}
    // The planar die shows the face rolled (0 blank, 1 chaos, 2 Riftwalk) for the player.
    virtual void ShowPlanarDie(const CPlayer*, int32_t) {}
    // A card became the active plane: the table refreshes it and refocuses the HUD on it.
    virtual void ShowNewPlane(CObject*) {}
    // The board's avatar seats: the planar controller takes the first seat no player holds, and
    // gives it up when the plane deck passes to another player.
    virtual void TakeAvatarSeat(CPlayer&) {}
    virtual void ReleaseAvatarSeat(const CPlayer&) {}
    // The combat presentation of the main duel. Starting sets the fight's presenting flag and
    // answers true; a presentation that does not take the fight (headless, combat not shown, the
    // local player not allowed to see it) answers false and the rules settle the fight at once.
    // Ordering: the controller of a creature with several partners chooses its damage order; for
    // a remote human the order is the one its peer reports.
    virtual bool StartCombatOrdering(CombatFight&) { return false; }
    // Assigning: a local human whose attacker several creatures block deals its damage out among
    // them (the fight's amounts) before the pass's damage is dealt; presenting stays set until
    // the person is done.
    virtual bool StartCombatAssignment(CombatFight&) { return false; }
    // Showing: the fight's damage is shown; the presentation sets pending when it is to be applied.
    virtual bool StartCombatPresentation(CombatFight&) { return false; }
    // Advances the fight; clears presenting once done.
    virtual void StepCombatPresentation(CombatFight& fight) { fight.presenting = false; }
    // After the damage order is settled every card view is refreshed.
    virtual void RefreshCardViews() {}
    // The computer opponent's suggested attacks (attacks set) or blocks for a team whose
    // declaration a local human makes; each suggestion replaces the team's last one.
    virtual void ShowCombatSuggestion(const CTeam&, bool /*attacks*/, const std::vector<AIPairing>&) {}

    // ---- card models (CardModel.h) ----------------------------------------------------------
    // A new model for the object; null when the application runs without card models.
    virtual std::unique_ptr<ICardModel> MakeCardModel(CObject&) { return nullptr; }
    // The path records the models' illustrations are read from.
    virtual CIllustrationPathTable& IllustrationPaths() = 0;
    // One more card model of the loading screen's count is made.
    virtual void TickLoadProgress() {}
    // The object's model is about to go: its special effects end, or move into effects when
    // given; the effects and resources forget it; every targeting reticule lets go of it; its
    // table entity is refreshed.
    virtual void ReleaseObjectPresentation(CObject&, CardModelEffectList*) {}
    // The effects collected from a replaced model run on the object's new one.
    virtual void AttachObjectEffects(CObject&, CardModelEffectList&) {}
    // The game flow's alternative basic-land art (off without one).
    virtual const AlternativeLandArt& GetAlternativeLandArt() const;
};

class ITutorialServices {
public:
    virtual ~ITutorialServices() = default;
    virtual bool IsHolding() const = 0;
    virtual void TriggerEvent(int32_t event) = 0;
    // The lesson's lock-step: while on, no step's window of the main duel runs out by itself; the
    // duel leaves a step only when the turn structure is asked to (its advance request).
    virtual bool HoldsWindows() const { return false; }
    // Whether a tutorial lesson is being played (it takes priority decisions out of the user's hands).
    virtual bool IsRunning() const = 0;
    // Whether the lesson lets the creature attack or block now (any creature outside a lesson).
    virtual bool AllowsAttack(const CObject&) const { return true; }
    virtual bool AllowsBlock(const CObject&) const { return true; }
    // Whether the lesson lets a player begin an interrupt now, or end the one it holds (any time
    // outside a lesson).
    virtual bool AllowsInterrupt() const { return true; }
    virtual bool AllowsCancelInterrupt() const { return true; }
    // Whether the response window of the stack's top entry stands still for the lesson.
    virtual bool IsStackTimerPaused() const { return false; }
    // Whether the lesson, not the computer opponent's searches, decides what the computer players
    // do; then GetAiDirective gives the one decision the lesson wants now (null: none, the
    // computer players wait).
    virtual bool DirectsComputer() const { return false; }
    virtual bool HasAiDirective() const { return false; }
    virtual const CAIDecision* GetAiDirective() { return nullptr; }
    // While the lesson has a computer player cast a card at a target the lesson named: that
    // target (null: none), answered to the computer's target question in place of a choice of its
    // own; OnAiPlay2TargetTaken tells the lesson once it is.
    virtual const CObject* GetAiPlay2Target() const { return nullptr; }
    virtual void OnAiPlay2TargetTaken() {}
    // What happened in the main duel that a lesson may wait for: a player began an interrupt, a
    // player passed on from a main phase, the top entry of the stack begins to resolve (its
    // object), an object begins to leave the battlefield.
    virtual void TriggerInterrupt() {}
    virtual void TriggerCancelInterrupt() {}
    virtual void OnFinishMain() {}
    // The main duel has entered a step (before the step asks who may declare in it).
    virtual void OnStepEntered(int32_t /*step*/) {}
    // A player finished a combat declaration: the lesson's paged prompt turns a page.
    virtual void PageMessageBox(int32_t /*delta*/) {}
    // The main duel was restored from a saved image: the lesson's lock-step ends.
    virtual void OnDuelRestored() {}
    virtual void OnItemResolved(const CObject&) {}
    virtual void OnObjectLeavingBattlefield(const CObject&) {}
};

// The deck a remote participant sent for its seat: positions into the named deck's main cards
// (in the deck's order), and the basic lands it chose when the list carries them.
struct ParticipantDeck {
    static constexpr int32_t STATE_WHOLE_DECK = 3; // the participant plays the named deck whole
    int32_t state = 0;
    std::vector<int32_t> cardPositions;
    bool hasLands = false;
    std::array<int32_t, 5> lands = {};
};

class INetworkServices {
public:
    virtual ~INetworkServices() = default;
    static constexpr int32_t RUN_LEVEL_IN_GAME = 3;
    virtual int32_t RunLevel() const = 0;
    bool IsNetworkGame() const { return RunLevel() == RUN_LEVEL_IN_GAME; }
    // The seed received from the host, taken once; false when none was received.
    virtual bool TakeHostSeed(uint32_t& seed) = 0;
    // The kind of the network slot whose participant has that player unique id (2 and 3 are
    // computer-driven slots), or -1 when no slot has it.
    virtual int32_t GetSlotKind(int32_t uniqueId) const = 0;
    // The flags of that slot (0 without one); SLOT_AUTO_OPTIONAL: its user lets optional abilities
    // be used without asking.
    static constexpr uint32_t SLOT_AUTO_OPTIONAL = 0x80;
    virtual uint32_t GetSlotFlags(int32_t uniqueId) const = 0;
    // The deck received from the participant of that seat (global index); false without one.
    virtual bool GetParticipantDeck(int32_t globalIndex, ParticipantDeck& out) const = 0;
    // A planar die roll made on this machine goes to the peers with its outcome.
    virtual void SendPlanarRoll(const CPlayer&, int32_t) {}
    // A roll of the planar die by a player of this machine in the main duel of a network game,
    // told before it pays or changes anything, with the undo position it starts at: the host
    // instructs the peers, a client requests it (and, as HoldsBackMoves says, rolls nothing).
    virtual void NoteDieRoll(const CPlayer& /*player*/, int32_t /*undoPosition*/) {}
    // Whether the deck the participant with that player unique id plays carries the highlight
    // mark, as its peer's flags said.
    virtual bool IsParticipantDeckHighlighted(int32_t /*uniqueId*/) const { return false; }
    // Step timers of a session: 2 the attack declaration, 4 the block declaration, 5 a general
    // step. True outside a session (nothing waits for a timer there).
    static constexpr int32_t TIMER_ATTACKS = 2;
    static constexpr int32_t TIMER_BLOCKS = 4;
    static constexpr int32_t TIMER_STEP = 5;
    virtual bool TimerHasExpired(int32_t /*timer*/) const { return true; }
    // A Continue for the current turn and step, sent for a local player.
    virtual void SendContinue(int32_t /*turn*/, int32_t /*step*/, const CPlayer& /*player*/, bool /*flag*/) {}
    // A player's own play of a card (not one an effect makes) or activation of an activated
    // ability in the main duel of a network game, told before it changes anything: the undo
    // position it starts at and the zone the card is in. The host passes its own on to the peers.
    virtual void NotePlay(const CObject& /*card*/, const CPlayer& /*player*/, int32_t /*undoPosition*/,
                          int32_t /*zone*/, const CAbility* /*casting*/)
    {
    }
    virtual void NoteActivation(const CAbility& /*ability*/, const CPlayer& /*player*/, int32_t /*undoPosition*/,
                                int32_t /*count*/)
    {
    }
    // A computer-driven player's own combat declaration in the main duel of a network game, just
    // before it is made: kind 0 an attack on the player of that unique id, 2 a block of the attacker of
    // that id, 4 an attacker withdrawn, 5 a blocker withdrawn (from the attacker of that id, or
    // from every one for 0). The host passes its own on to the peers.
    virtual void NoteDeclaration(const CObject& /*creature*/, int32_t /*kind*/, int32_t /*target*/) {}
    // On a client: the local player declared and waits for the host's Continue.
    virtual void SetAwaitingAttackContinue(const CPlayer& /*player*/, bool /*awaiting*/) {}
    virtual void SetAwaitingBlockContinue(const CPlayer& /*player*/, bool /*awaiting*/) {}
    // On a client of a network game the host leads: this machine's players' own plays,
    // activations and combat declarations, once told (NotePlay, NoteActivation, NoteDeclaration),
    // go to the host as requests and are not applied here; the host's instruction applies them.
    // False on the host, outside a network game and while a received move is applied.
    virtual bool HoldsBackMoves() const { return false; }
    // On a client (FollowsHost) the main duel leaves a point of the turn (the top of the stack
    // resolves, or the step ends) only once the host has left the same point (MayLeavePoint),
    // and then at once: its own windows do not end it there. MayLeavePoint is true on the host
    // and outside a network game.
    virtual bool FollowsHost() const { return false; }
    virtual bool MayLeavePoint(const CDuel& /*duel*/) const { return true; }
    // The main duel leaves a point of the turn: the host tells the peers they may too.
    virtual void NoteLeavingPoint(const CDuel& /*duel*/) {}
    // The combat damage step of the main duel of a network game, for each of its damage passes
    // (first strike, then regular): EnterCombatDamage as the pass starts (nobody has finished
    // it yet); FinishedCombatDamage once this machine has shown the pass's damage: tells the
    // peers this machine's players are done and answers whether every human participant is, the
    // step holding its window until then. True outside a network game.
    virtual void EnterCombatDamage(const CDuel& /*duel*/) {}
    virtual bool FinishedCombatDamage(const CDuel& /*duel*/) { return true; }
};

class IAutomationServices {
public:
    virtual ~IAutomationServices() = default;
    virtual bool IsRunning() const = 0;
    virtual bool IsPlayerAutomated(int32_t seat) const = 0;
    // The kind of the harness's own running script, or -1 when it runs none (kind 2 plays
    // games that never end).
    virtual int32_t RunningScriptKind() const = 0;
    // The end of a game under the harness's own script: it records the run and writes its report.
    virtual void FinishGame(CDuel& duel, const CTeam* winner) = 0;
    // The difficulty the harness plays at (the application's automation difficulty), or -1
    // when it plays at the duel's own.
    virtual int32_t OwnDifficulty() const = 0;
    // The team index the harness's challenge solver works on while it is active, else -1: the
    // solver makes that team's decisions itself, so the computer opponent's search leaves them.
    // Read from the search workers' threads.
    virtual int32_t ChallengeSolverTeam() const = 0;
    // The harness holds the turn: response windows close at once. The shell may set it outside
    // a script run too (a reloaded quick save), so the rules read it without IsRunning.
    virtual bool HoldsTurn() const { return false; }
    // Whether the cleanup step discards down to the hand size while players are automated.
    virtual bool CleanupAllowed() const { return true; }
    // The debug switch "No Hand Limit": the cleanup step discards nothing.
    virtual bool NoHandLimit() const { return false; }
    // A challenge_solve game reached a win that the rules took back: the solver decides on it.
    virtual void NoteUndoneWin(CDuel& /*duel*/, const CTeam* /*winner*/) {}
};

// What a signed-in profile chose in the options menu.
struct ProfileOptions {
    static constexpr uint32_t HOLD_PRIORITY = 0x2;
    static constexpr uint32_t BROWSE_ENTIRE_LIBRARY = 0x40;
    static constexpr uint32_t COMBAT_ANIM = 0x80;
    static constexpr uint32_t AUTO_ASSIGN_DAMAGE = 0x100;
    static constexpr uint32_t SIMPLE_TARGETING = 0x200;
    static constexpr uint32_t ZOOM_PLAYED_CARDS = 0x400;
    static constexpr uint32_t ALWAYS_USE_OPTIONAL_ABILITIES = 1u << 30;
    uint32_t word = 0;      // the option bits above
    int32_t firstSort = 0;  // "first_sort"
    int32_t secondSort = 2; // "second_sort"
};

// Player profiles, challenges and the tutorial's campaign side.
class IPlayerDataServices {
public:
    virtual ~IPlayerDataServices() = default;
    // The primary local player's difficulty, or -1 without a slot or options record.
    virtual int32_t PrimaryDifficulty() const = 0;
    virtual bool ChallengeSetsUpHand() const = 0;
    virtual bool ChallengeFillsTo60() const = 0;
    virtual bool ChallengeKeepsHistory() const = 0;
    virtual void ClearDuelStatistics(CPlayer& player) = 0;
    virtual void NoteTeamLost(CTeam& team) = 0;
    // Whether the local controller (its controller index) has a profile signed in.
    virtual bool HasProfile(int32_t controllerIndex) const = 0;
    // The options of the profile signed in on that controller; false (options untouched) when
    // none is signed in.
    virtual bool GetProfileOptions(int32_t controllerIndex, ProfileOptions& options) const = 0;
    // The option bits (ProfileOptions' word) the person at this machine chose without a profile,
    // and which of them they chose; false when they chose none. Read only while no profile is
    // signed in: each bit not chosen keeps its neutral value.
    virtual bool GetOptionsWithoutProfile(uint32_t& word, uint32_t& chosen) const
    {
        word = chosen = 0;
        return false;
    }
    // Whether the running challenge's record forbids using optional abilities without asking.
    virtual bool ChallengeForbidsOptionalAbilities() const = 0;
    // Whether a challenge of the campaign is being played.
    virtual bool IsChallengeActive() const = 0;
    // The running challenge's turn limit (-1 for none) and the phase whose start counts a turn;
    // false when no challenge runs.
    virtual bool GetChallengeTurnLimit(int32_t& limit, int32_t& countingPhase) const = 0;
    // The result statistics of a finished duel (counters, achievements, campaign rewards).
    virtual void RecordGameResult(CDuel& duel, const CTeam* winner) = 0;
    // The profile's saved form of a deck (the cards its owner chose for it), looked up by the
    // deck's id (the profile's current deck id for decks of more than 100 cards); null when the
    // profile keeps none.
    virtual std::shared_ptr<const CDeckDefinition> FindProfileDeck(int32_t controllerIndex,
                                                                   const CDeckDefinition& deck) const = 0;
    // The basic lands (white, blue, black, red, green) the profile picked for the deck; false
    // when it picked none and the deck's own counts stand.
    virtual bool GetProfileLandChoice(int32_t controllerIndex, const CDeckDefinition& deck,
                                      std::array<int32_t, 5>& counts) const = 0;
    // The basic lands of the profile's record of the deck (the record FindProfileDeck reads): its
    // five counts, whether the player chose them by hand (else they are worked out for the deck's
    // cards) and its flags; false when the profile keeps no record of the deck.
    virtual bool GetProfileDeckLands(int32_t /*controllerIndex*/, const CDeckDefinition& /*deck*/,
                                     DeckLandChoice& /*lands*/) const
    {
        return false;
    }
    // Whether the profile on that controller marked the deck for highlighting on the table.
    virtual bool IsDeckHighlighted(int32_t /*controllerIndex*/, const CDeckDefinition& /*deck*/) const { return false; }
    // The games the profile on that controller has won, summed over its win counters (statistics
    // 1 to 21); 0 without a profile, which plays as a newcomer.
    virtual int32_t ProfileCounterTotal(int32_t /*controllerIndex*/) const { return 0; }
};

// One row of the difficulty table: nine fields, integers or floats by position.
struct DifficultyRow {
    std::array<int32_t, 9> words = {};
    int32_t Int(int32_t field) const { return field >= 0 && field < 9 ? words[static_cast<size_t>(field)] : 0; }
    float Float(int32_t field) const;
};

// The computer opponent. Without one a duel cannot seat a computer player.
class IComputerOpponent {
public:
    virtual ~IComputerOpponent() = default;
    virtual bool Available() const = 0;
    // Builds the main duel's context; false when none can be made.
    virtual bool CreateContext(CDuel& duel) = 0;
    virtual void DestroyContext(CDuel& duel) = 0;
    // Waits at most timeoutMs for the workers to go idle; false when they did not.
    virtual bool WaitForWorkersIdle(CDuel& duel, int32_t timeoutMs) = 0;
    // The opening-hand decision of a computer player (may mulligan).
    virtual void DecideOpeningMulligan(CPlayer& player) = 0;
    // In a network session, each frame for a computer player of the main duel: moves its flow on
    // once the session's step timers say so.
    virtual void AdvanceNetworkStep(CPlayer& /*player*/) {}
    // One frame of the computer opponent on the main duel (its workers think in the background).
    virtual void Update(CDuel& duel) = 0;
    // Seconds since the current decision started; the progress of it (0..1).
    virtual float ElapsedThinkSeconds(const CDuel& duel) const = 0;
    // Whether the duel's searches run on the thread of its update (a single-threaded run): the
    // rules' own combat searches then stop on the search's work clock, so the run repeats.
    virtual bool SearchesOnOneThread(const CDuel& /*duel*/) const { return false; }
    virtual float GetProgress(const CDuel& duel, float& detail) const = 0;
    // Whether the turn structure must wait for the opponent (it is neither idle nor waiting).
    virtual bool IsThinking(const CDuel& duel) const = 0;
    virtual void BeginThinking(CDuel& duel) = 0;
    virtual void StartDecisionTimer(CDuel& duel) = 0;
    // After a roll-back or a hand-over: think again from the duel's current action count.
    virtual void Restart(CDuel& duel, int32_t seenActionCount) = 0;
    // The main duel's undo history was cut back: the workers read the undo stream again from
    // its start.
    virtual void NoteHistoryCutBack(CDuel& /*duel*/) {}
    // The main duel's side state the undo records do not carry (the players' decisions and costs
    // in progress, the stack) changed: the opponent takes a fresh view of it for its copies. The
    // rules call it before the steps of a decision and before resolution-time actions run.
    virtual void RefreshDuelView(CDuel& /*duel*/) {}
    // Whether the opponent declares the attacks and blocks of the duel's computer players
    // itself; without it they declare none.
    virtual bool DeclaresCombat(const CDuel& /*duel*/) const { return false; }
    // Whether the opponent searches for the answers of its players' waiting questions in the
    // duel (a waiting question then holds until the difficulty row's time-out for them), and
    // whether it waits for the duel to change (a waiting question may then restart its thinking).
    // Without such a search a waiting question takes its default answer at once.
    virtual bool SearchesQuestions(const CDuel& /*duel*/) const { return false; }
    virtual bool IsWaiting(const CDuel& /*duel*/) const { return false; }
    // Carries out a taken decision on the main duel; false when it could not be.
    virtual bool ExecuteDecision(CDuel& duel, const CAIDecision& decision) = 0;
    virtual void StopAllWorkers(CDuel& duel) = 0;
    // Bookkeeping of a search in the opponent's copy of a duel: a player changed (it lost) or was
    // affected (it lost life).
    virtual void NotePlayerChanged(CDuel& copy, CPlayer& player) = 0;
    virtual void NotePlayerAffected(CDuel& copy, CPlayer& player) = 0;
    // Whether the search in this copy of a duel notes changed objects now, and an object whose
    // characteristics changed while it does (CDuel::RefreshObjectChecksums tells it).
    virtual bool IsNotingChanges(const CDuel& /*copy*/) const { return false; }
    virtual void NoteObjectChanged(CDuel& /*copy*/, CObject& /*object*/) {}
    // The difficulty table's row; false without a table or for a row it does not hold.
    virtual bool GetDifficultyRow(int32_t row, DifficultyRow& out, float& overrideTime) const = 0;
    // The team of the player whose search runs in this copy of a duel: the copy knows only
    // what that team has seen. Null when no search runs there.
    virtual const CTeam* GetSearchingTeam(const CDuel&) const { return nullptr; }
    // The first player of the search's player list in this copy (null when none or no search),
    // and the stamp of the search position the copy stands at (0 outside a search).
    virtual CPlayer* GetSearchPerspective(const CDuel&) const { return nullptr; }
    virtual int32_t GetSearchStamp(const CDuel&) const { return 0; }
    // The worth of a planar die roll to the persona the player's search plays with; false when
    // the player has no persona. By default the persona bound to the player at set-up.
    virtual bool GetPersonaPlanarRollValue(const CDuel& duel, const CPlayer& player, float& value) const;
};

// The computer opponent's combat searches as the rules use them in the main duel: the minimal
// legal attacks or blocks of a team whose declaration must be repaired without a search of its
// own (an automatic finish), and the check of a team's current declaration against the best legal
// one. Null in the bundle: the rules repair and check with their own requirement rules.
class ICombatSearches {
public:
    virtual ~ICombatSearches() = default;
    // The minimal legal attacks (blocks) of the team as pairings; false when no search can run.
    virtual bool MinimalAttacks(CDuel& duel, CTeam& team, std::vector<AIPairing>& pairings) = 0;
    virtual bool MinimalBlocks(CDuel& duel, CTeam& team, std::vector<AIPairing>& pairings) = 0;
    // The best attacks (blocks) the search finds for the team as its suggestion, and whether the
    // team's current declaration leaves no more requirements unmet than the best legal one;
    // false when no search can tell.
    virtual bool SuggestAttacks(CDuel& duel, CTeam& team, std::vector<AIPairing>& suggestion, bool& stands) = 0;
    virtual bool SuggestBlocks(CDuel& duel, CTeam& team, std::vector<AIPairing>& suggestion, bool& stands) = 0;
};

// The bundle a duel is built with. Null members take the headless implementation.
struct DuelServices {
    IShellServices* shell = nullptr;
    IPresentationServices* presentation = nullptr;
    ITutorialServices* tutorial = nullptr;
    INetworkServices* network = nullptr;
    IAutomationServices* automation = nullptr;
    IPlayerDataServices* playerData = nullptr;
    IComputerOpponent* computer = nullptr;
    IDuelEvents* events = nullptr;
    ISavedDuelHost* saves = nullptr;
    ICombatSearches* combat = nullptr; // stays null without the computer opponent's searches
    IEventNotices* notices = nullptr;  // stays null when nothing outside the rules follows the events

    // Every null member replaced by the shared headless implementation (combat and notices excepted).
    DuelServices Resolved() const;
};

// ---- headless implementations -------------------------------------------------------------------

class CHeadlessShell : public IShellServices {
public:
    CHeadlessShell() : m_mainThread(std::this_thread::get_id()) {}
    void SetGeneralConfig(const QV::CConfigFile* config) { m_config = config; }
    void SetRulesThread(std::thread::id id) { m_mainThread = id; }
    void SetLoaderThread(std::thread::id id) { m_loaderThread = id; }
    // A fixed calendar time for repeatable seeds; negative: the real clock.
    void SetCalendarSeconds(int64_t seconds) { m_calendar = seconds; }
    // A scripted frame clock (tools, tests): every frame lasts that long and the game clock is
    // what AdvanceGameClock made of it. Negative: the engine's clocks.
    void SetFrameSeconds(float seconds) { m_frameSeconds = seconds; }
    void AdvanceGameClock(float seconds) { m_gameClock += seconds; }

    const QV::CConfigFile* GetGeneralConfig() const override { return m_config; }
    bool IsRulesThread() const override;
    bool IsLoadingThreadRunning() const override { return false; }
    bool IsDuelInProgress() const override { return true; }
    bool IsHoldingDuel() const override { return false; }
    int32_t GameFlowType() const override { return 0; }
    int32_t GameFlowState() const override { return m_flowState; }
    void SetGameFlowState(int32_t state) { m_flowState = state; }
    bool IsStartingUp() const override { return false; }
    bool LimitsOpeningHandRecords() const override { return false; }
    bool IsRestoringSavedDuel() const override { return false; }
    bool NeverEndGame() const override { return false; }
    bool IgnoresTurnLimits() const override { return false; }
    void PlaySound(int32_t, float) override {}
    void PlayNamedSound(const char*, float) override {}
    bool GameSoundsOn() const override { return true; }
    void StopGameSounds() override {}
    int64_t CalendarSeconds() const override;
    void NoteDuelEnded(CDuel&) override { ++m_duelsEnded; }
    void SetResultSoundState(int32_t state) override { m_resultSoundState = state; }
    void StopMusic() override {}
    int32_t DeckMode() const override { return 0; }
    int32_t GetDuelsEnded() const { return m_duelsEnded; }
    int32_t GetResultSoundState() const { return m_resultSoundState; }
    float FrameSeconds() const override;
    float GameClockSeconds() const override;

private:
    float m_frameSeconds = -1.0f;
    float m_gameClock = 0.0f;
    const QV::CConfigFile* m_config = nullptr;
    std::thread::id m_mainThread;
    std::thread::id m_loaderThread;
    int64_t m_calendar = -1;
    int32_t m_flowState = 0;
    int32_t m_duelsEnded = 0;
    int32_t m_resultSoundState = 0;
};

class CHeadlessPresentation : public IPresentationServices {
public:
    bool IsHoldingFirstUpdate() const override { return false; }
    bool IsPlayerPresentationBusy(const CPlayer*) const override { return false; }
    bool IsInGameMenuOpen() const override { return false; }
    void HighlightCard(CObject*) override {}
    void ShowGameOver(const CTeam*, const CTeam*, bool, int32_t) override {}
    void ClearGameOverPresentation(CDuel&) override {}
    void StartCoinToss(int32_t) override {}
    void EndCoinToss() override {}
    void TriggerDuelEffect(bool, int32_t) override {}
    void ShowInGameHint(const CPlayer*, int32_t) override {}
    void ShowAIHint(const CAIDecision&) override {}
    void CloseHintBox(const CPlayer*) override {}
    void CloseClosableMessageBoxes() override {}
    CIllustrationPathTable& IllustrationPaths() override { return m_paths; }
    // A headless game has no board to show a suggestion on: the last one is kept for whoever
    // drives the game (tools, tests).
    struct CombatSuggestion {
        const CTeam* team = nullptr;
        bool attacks = false;
        std::vector<AIPairing> pairings;
        int32_t shown = 0; // suggestions given so far
    };
    void ShowCombatSuggestion(const CTeam& team, bool attacks, const std::vector<AIPairing>& pairings) override
    {
        m_suggestion = {&team, attacks, pairings, m_suggestion.shown + 1};
    }
    const CombatSuggestion& GetLastCombatSuggestion() const { return m_suggestion; }

private:
    CIllustrationPathTable m_paths;
    CombatSuggestion m_suggestion;
};

class CHeadlessTutorial : public ITutorialServices {
public:
    bool IsHolding() const override { return false; }
    void TriggerEvent(int32_t) override {}
    bool IsRunning() const override { return false; }
};

// Notices counted by kind and event, for a tool or a test that wants to tell what the rules
// reported without statistics, hints or special effects behind them.
class CHeadlessEventNotices : public IEventNotices {
public:
    enum Notice : int32_t { STATISTICS_CONSIDERED,
                            STATISTICS_REAL,
                            HINT,
                            SPECIAL_EFFECT,
                            STACK_POPPED,
                            NOTICE_KINDS };
    static constexpr int32_t EVENTS = 88;
    void NoteStatisticsEvent(CDuel&, bool real, const DuelEvent& event) override
    {
        count(real ? STATISTICS_REAL : STATISTICS_CONSIDERED, event.kind);
    }
    void ShowEventHint(CDuel&, int32_t event, CPlayer*, CObject*, int32_t) override { count(HINT, event); }
    void NoteSpecialEffectEvent(CDuel&, int32_t, int32_t event, CPlayer*, CObject*, CObject*, int32_t) override
    {
        count(SPECIAL_EFFECT, event);
    }
    void NoteStackPopped(CDuel&, int32_t, bool real) override { count(STACK_POPPED, real ? 1 : 0); }
    // How many notices of the kind came for the event (STACK_POPPED: 1 real, 0 considered).
    int32_t Count(Notice notice, int32_t event) const
    {
        if (notice < 0 || notice >= NOTICE_KINDS || event < 0 || event >= EVENTS) return 0;
        return m_counts[size_t(notice)][size_t(event)].load(std::memory_order_relaxed);
    }
    void Reset()
    {
        for (auto& row : m_counts)
            for (auto& cell : row) cell.store(0, std::memory_order_relaxed);
    }

private:
    void count(Notice notice, int32_t event)
    {
        if (event >= 0 && event < EVENTS) m_counts[size_t(notice)][size_t(event)].fetch_add(1, std::memory_order_relaxed);
    }
    std::array<std::array<std::atomic<int32_t>, EVENTS>, NOTICE_KINDS> m_counts = {};
};

class CHeadlessNetwork : public INetworkServices {
public:
    int32_t RunLevel() const override { return 0; }
    bool TakeHostSeed(uint32_t&) override { return false; }
    int32_t GetSlotKind(int32_t) const override { return -1; }
    uint32_t GetSlotFlags(int32_t) const override { return 0; }
    bool GetParticipantDeck(int32_t, ParticipantDeck&) const override { return false; }
};

class CHeadlessAutomation : public IAutomationServices {
public:
    bool IsRunning() const override { return false; }
    bool IsPlayerAutomated(int32_t) const override { return false; }
    int32_t RunningScriptKind() const override { return -1; }
    void FinishGame(CDuel&, const CTeam*) override {}
    int32_t OwnDifficulty() const override { return -1; }
    int32_t ChallengeSolverTeam() const override { return -1; } // no harness, no solver
};

class CHeadlessPlayerData : public IPlayerDataServices {
public:
    int32_t PrimaryDifficulty() const override { return -1; }
    bool ChallengeSetsUpHand() const override { return false; }
    bool ChallengeFillsTo60() const override { return false; }
    bool ChallengeKeepsHistory() const override { return false; }
    void ClearDuelStatistics(CPlayer&) override {}
    void NoteTeamLost(CTeam&) override {}
    bool HasProfile(int32_t) const override { return false; }
    bool GetProfileOptions(int32_t, ProfileOptions&) const override { return false; }
    bool ChallengeForbidsOptionalAbilities() const override { return false; }
    bool IsChallengeActive() const override { return false; }
    bool GetChallengeTurnLimit(int32_t&, int32_t&) const override { return false; }
    void RecordGameResult(CDuel&, const CTeam*) override {}
    std::shared_ptr<const CDeckDefinition> FindProfileDeck(int32_t, const CDeckDefinition&) const override
    {
        return nullptr;
    }
    bool GetProfileLandChoice(int32_t, const CDeckDefinition&, std::array<int32_t, 5>&) const override
    {
        return false;
    }
};

class CHeadlessComputerOpponent : public IComputerOpponent {
public:
    bool Available() const override { return false; }
    bool CreateContext(CDuel&) override { return false; }
    void DestroyContext(CDuel&) override {}
    bool WaitForWorkersIdle(CDuel&, int32_t) override { return true; }
    void DecideOpeningMulligan(CPlayer&) override {}
    void Update(CDuel&) override {}
    float ElapsedThinkSeconds(const CDuel&) const override { return 0.0f; }
    float GetProgress(const CDuel&, float& detail) const override
    {
        detail = 0.0f;
        return 0.0f;
    }
    bool IsThinking(const CDuel&) const override { return false; }
    void BeginThinking(CDuel&) override {}
    void StartDecisionTimer(CDuel&) override {}
    void Restart(CDuel&, int32_t) override {}
    bool ExecuteDecision(CDuel&, const CAIDecision&) override { return false; }
    void StopAllWorkers(CDuel&) override {}
    void NotePlayerChanged(CDuel&, CPlayer&) override {}
    void NotePlayerAffected(CDuel&, CPlayer&) override {}
    bool GetDifficultyRow(int32_t, DifficultyRow&, float&) const override { return false; }
};

class CHeadlessEvents : public IDuelEvents {
public:
    bool Consider(CDuel&, const DuelEvent&) override { return false; }
    void Fire(CDuel&, const DuelEvent&) override {}
};

// The shared headless implementations (one each per process).
CHeadlessShell& HeadlessShell();

// The services of objects made outside any duel (a card shown by the deck builder or a menu): the
// application sets them at start-up; until then, and for null members, the headless ones.
void SetStandaloneServices(const DuelServices& services);
const DuelServices& StandaloneServices();

} // namespace VOR
