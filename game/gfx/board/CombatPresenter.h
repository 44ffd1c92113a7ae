// CombatPresenter: the combat presentation of the main duel. A local human whose attacker is
// blocked by two or more deals its damage out before the rules deal it (state 1, the rules'
// assigning fight, with the option on or off); the person's amounts go back in the fight and are
// what the rules deal. When the combat-animation option is on it takes each fight the rules offer
// (VOR::CombatFight) and shows it in timed states: the fight zooms in (2), strikes (3), shows its
// damage (4: the fight's damage is now due, the damage effects start), ticks down (5) and is done
// (6). The rules step the fight on their updates; the presenter's own Update moves the states on
// the game clock.
//
// What a caller must know:
// - The fight belongs to the rules; the presenter reads it only inside Start and Step, which
//   hand it over, and keeps copies of the objects it shows. ForgetObject drops an object whose
//   model goes.
// - The fight's damage is made due exactly once per fight: on entering state 4, or when the fight
//   ends early (skipped, done, a player left).
// - Damage orderings are left to the rules: StartOrdering answers false.
#pragma once

#include "game/gfx/board/BoardHooks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
struct CombatFight;
struct ProfileOptions;
} // namespace VOR

namespace GFX {

class CombatPresenter {
public:
    enum State : int32_t {
        STATE_IDLE = 0,
        STATE_ASSIGNING = 1, // a local human assigns its attacker's damage
        STATE_ZOOM = 2,      // the fight's cards come into view
        STATE_STRIKE = 3,
        STATE_SFX = 4,      // the damage is shown and due
        STATE_TICKDOWN = 5, // the figures count down
        STATE_DONE = 6,
    };
    static constexpr float ZOOM_SECONDS = 0.5f;
    static constexpr float STRIKE_SECONDS = 0.3f;
    static constexpr float SFX_SECONDS = 0.5f;
    static constexpr float TICKDOWN_SECONDS = 0.5f;
    static constexpr int32_t SOUND_SKIP = 37;

    // One creature the shown creature fights, with the damage assigned to it.
    struct DamageEntry {
        VOR::CObject* object = nullptr;
        int32_t amount = 0;
    };

    explicit CombatPresenter(IBoardHooks* hooks = nullptr) : m_hooks(hooks) { m_entries.reserve(8); }
    void SetHooks(IBoardHooks* hooks) { m_hooks = hooks; }
    // The combat-animation option (the player's display choice, the automation's flag).
    void SetCombatAnimations(bool on) { m_animations = on; }
    // What the option is on a drawn table: while an automation script runs, its
    // "combat_animations"; else the "combat_anim" bit of the person's profile options; off
    // without a person (the caller hands a person with no profile signed in the option's
    // default, on, as a fresh profile and the front end have it).
    static bool OptionFor(const VOR::ProfileOptions* person, bool scriptRunning, bool scriptAnimates);
    bool CombatAnimations() const { return m_animations; }
    // Whether a local human's attacker blocked by two or more waits for its player to deal the
    // damage out (a person at this machine plays the seat); off, the fight is shown as the rules
    // assigned it (a duel played for the human by the computer has nobody to deal it out).
    void SetHumanAssigns(bool on) { m_humanAssigns = on; }
    bool HumanAssigns() const { return m_humanAssigns; }
    // The tutorial: while running, Skip is refused and the hold flag never shows; a tutorial
    // step may hold the presentation against SetDone.
    void SetTutorial(bool running, bool holds)
    {
        m_tutorialRunning = running;
        m_tutorialHolds = holds;
    }
    bool TutorialRunning() const { return m_tutorialRunning; }
    bool TutorialHolds() const { return m_tutorialHolds; }

    // ---- the rules' calls ----------------------------------------------------------------------
    // Takes the fight (presenting set) and answers true; false without the option, for a fight
    // without a creature, or while another fight is shown.
    bool Start(VOR::CombatFight& fight, float now);
    // An assigning fight of a local human's attacker with two or more opponents, while a person
    // at this machine plays (SetHumanAssigns): state 1 from nothing assigned, the instructions
    // shown; false otherwise (the rules' own amounts stand).
    bool StartAssignment(VOR::CombatFight& fight, float now);
    // Damage-order choices stay with the rules.
    bool StartOrdering(VOR::CombatFight&) { return false; }
    // Reports the fight's progress: pending once when its damage is due, presenting cleared once
    // the presentation is done.
    void Step(VOR::CombatFight& fight);

    // ---- the board's and the controller's calls ------------------------------------------------
    void Update(float now);
    // True while a panel animation runs or the damage-assignment box is up.
    bool IsBusy() const { return m_state >= STATE_ASSIGNING && m_state <= STATE_TICKDOWN; }
    bool IsRunning() const { return m_running; }
    bool IsHolding() const { return m_hold && !m_tutorialRunning; }
    void SetHold(bool hold) { m_hold = hold; }
    // Ends the panel presentation (state 6) unless a tutorial step holds it.
    void SetDone();
    // Skips the running animations for a local human (not during the tutorial), stops the
    // fight's effects and plays the skip sound; false when nothing was skipped.
    bool Skip(const VOR::CPlayer* player);
    // A player left a network duel: when the shown creature or the creature after it is that
    // player's, the fight goes on without its cards and the presentation is done.
    void OnPlayerLeft(const VOR::CPlayer& player);
    // State 1: one more point of damage to entry i, or one less; false when refused (nothing
    // left to assign, nothing assigned there, not assigning).
    bool AssignDamage(size_t entry);
    bool UnassignDamage(size_t entry);
    // State 1 ends once every point is assigned (the amounts go to the rules on the next Step);
    // false while some is left.
    bool FinishAssignment(float now);
    // Puts the damage entries in the shown creature's current damage order.
    void SortDamageOrder();
    void ForgetObject(const VOR::CObject& object);

    int32_t GetState() const { return m_state; }
    VOR::CObject* Attacker() const { return m_creature; }
    // The creature it fights that is shown now (the first entry), or null.
    VOR::CObject* Blocker() const { return m_entries.empty() ? nullptr : m_entries.front().object; }
    const std::vector<DamageEntry>& DamageEntries() const { return m_entries; }
    int32_t DamageLeft() const { return m_damageLeft; }
    int32_t FightsShown() const { return m_fightsShown; }
    bool refreshEntries = false; // set when an assignment arrives (the HUD redraws the entries)
    bool refreshBox = false;

private:
    void Enter(int32_t state, float now);
    void Finish();

    IBoardHooks* m_hooks = nullptr;
    std::vector<DamageEntry> m_entries;
    VOR::CObject* m_creature = nullptr;
    const VOR::CPlayer* m_assigner = nullptr;
    float m_stateStart = 0.0f;
    float m_now = 0.0f;
    int32_t m_state = STATE_IDLE;
    int32_t m_damageLeft = 0;
    int32_t m_fightsShown = 0;
    bool m_animations = false;
    bool m_humanAssigns = true;
    bool m_running = false;
    bool m_assignOnly = false; // the fight is the rules' assigning one
    bool m_hold = false;
    bool m_damageDue = false;   // the fight's damage may be applied: pending goes to the rules
    bool m_damageGiven = false; // pending was reported for this fight
    bool m_tutorialRunning = false;
    bool m_tutorialHolds = false;
};

} // namespace GFX
