// SFXEmitters: what one emitter of a running effect does once it starts - where it goes (the
// placement by its flags, with a copy per further target slot or opponent), the seat points it
// plays at, the target slots it pulls towards, how hard its attractors pull, when it finishes,
// its sound's volume fade and which pads rumble.
//
// What a caller must know:
// - These are the decisions alone, on plain facts; the manager applies them to lumps, particle
//   emitters, sound channels and pads.
// - There are 30 target slots; a placement on slot 30 or above is dropped, and filling stops
//   when the slots are full (the count never exceeds 30).
// - A seat index outside 0..3 has no seat point of its own: it reads seat 0's current point.
#pragma once

#include "engine/maths/Vector.h"
#include "game/gfx/board/TransitionHelpers.h"
#include "game/gfx/sfx/SFXDefinitions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace VOR {
class CObject;
}

namespace GFX {

constexpr int SFX_TARGET_SLOTS = 30;
constexpr int SFX_SEATS = 4;
constexpr float SFX_SEAT_DEPTH = 2.0f;
constexpr float SFX_RAISED_HEIGHT = 0.3f;
constexpr float SFX_FADE_SECONDS = 0.4f;

// The strength of an attractor at squared distance d from its point: 8 beyond 160, 4 beyond 80,
// 2.5 beyond 9; nearer it keeps its current strength.
float SFXAttractorStrength(float distanceSq, float current);

// ---- seat points ------------------------------------------------------------------------------
// From a screen anchor and a depth to a world point (the main viewport's screen-to-world).
using SFXScreenToWorld = std::function<qvV3(float x, float y, float depth)>;

class SFXSeatPoints {
public:
    // The seat's point at the depth from its screen anchor; a seat outside 0..3 changes nothing.
    void Update(int seat, float anchorX, float anchorY, float depth, const SFXScreenToWorld& toWorld);
    // The raised point: the seat point at the table's distance from the camera, then along the
    // line from the camera through it, the point at the table centre's height plus 0.3. When the
    // camera and the seat point are level nothing is stored (false).
    bool UpdateRaised(int seat, float anchorX, float anchorY, const qvV3& camera, const qvV3& tableCentre,
                      const SFXScreenToWorld& toWorld);
    const qvV3& Seat(int seat) const { return m_seat[Index(seat)]; }
    const qvV3& Raised(int seat) const { return m_raised[Index(seat)]; }
    void Clear() { *this = SFXSeatPoints{}; }

private:
    static size_t Index(int seat) { return seat >= 0 && seat < SFX_SEATS ? static_cast<size_t>(seat) : 0; }
    std::array<qvV3, SFX_SEATS> m_seat{};
    std::array<qvV3, SFX_SEATS> m_raised{};
};

// ---- target slots -----------------------------------------------------------------------------
struct SFXTarget {
    const VOR::CObject* object = nullptr; // null: a player
    void* lump = nullptr;                 // the object's card model lump
    int seat = -1;                        // a player's seat
    bool excluded = false;                // an object that is never an effect target
    bool facing = false;                  // a seat point the particles are turned to face there
};

struct SFXTargetList {
    bool chosen = false; // the list's flag: its targets count
    std::vector<SFXTarget> targets;
};

struct SFXTargetSlots {
    std::array<const VOR::CObject*, SFX_TARGET_SLOTS> objects{};
    std::array<void*, SFX_TARGET_SLOTS> lumps{};
    std::array<qvV3, SFX_TARGET_SLOTS> points{};
    std::array<bool, SFX_TARGET_SLOTS> facing{}; // placed at its point, the particles turn to face it
    int count = 0;

    // Refilled from the lists in order: an object target takes its card lump, a player target
    // its seat point; excluded objects take no slot.
    void Fill(const std::vector<SFXTargetList>& lists, const SFXSeatPoints& seats);
};

// ---- placement --------------------------------------------------------------------------------
enum class SFXParent {
    LandArea,      // a player's land area (player = its index in the duel)
    Caster,        // the caster's board lump
    CombatPartner, // the card that fights the object
    TargetSlot,    // the lump of a target slot (or the world root when it has none)
    ViewerCard,    // the viewer's second card
    ObjectCard,    // the card model of the effect's object
    WorldRoot,
};

struct SFXPlacement {
    SFXParent parent = SFXParent::WorldRoot;
    int targetSlot = 0;  // the slot this emitter (or copy) plays on
    int player = -1;     // LandArea: the player served
    bool copy = false;   // a copy of the emitter (all but the first)
    bool follow = false; // the lump follows the card it hangs under
    bool keepVisible = true;
    bool placeAtSeat1 = false; // the viewer's locations 1 and 3: placed at seat 1's point first
};

struct SFXPlacementFacts {
    uint32_t flags = 0;
    int targetSlot = 0; // the emitter's own slot
    bool hasObject = false;
    bool objectVisible = true;
    bool hasCaster = false;
    bool hasCombatPartner = false;
    uint32_t code = 85;
    int targetCount = 0;
    std::vector<int> playersNotLocal; // the duel's players that are not local human players
    bool viewerActive = false;
    bool viewerHasSecondCard = false;
    int viewerLocation = 0;
};

// Where the emitter and its copies start, first in the list the emitter itself. Empty: nothing
// starts (no caster, or no targets and no viewer).
std::vector<SFXPlacement> SFXPlanPlacement(const SFXPlacementFacts& facts);

// ---- finishing ----------------------------------------------------------------------------------
struct SFXFinishFacts {
    uint32_t flags = 0;
    float finishTime = 0;
    bool entryOnStack = false;  // the effect's stack entry is on the stack
    float responseProgress = 1; // its response progress while it is there
    bool particlesStopped = false;
    int liveParticles = 0;
    bool viewerActive = false;
    bool viewerTimerOut = false;
};

// Whether a running emitter has finished this frame.
bool SFXEmitterFinished(const SFXFinishFacts& facts);

// How much sooner than its run-out time an emitter timed by the clock counts as run out: the
// rounding of the game clock's readings, far less than a frame.
constexpr float SFX_CLOCK_SLACK_SECONDS = 0.001f;
// Whether an emitter timed by the game clock from start has run out at now. The clock is a float
// of seconds since the program started, so the difference of two readings is off by their
// rounding, which depends on how long the program ran before: a run-out of a whole number of
// frames is reached at that frame, whatever the start.
bool SFXRunOutReached(float now, float start, float runOutSeconds);

// ---- sound ------------------------------------------------------------------------------------
// The volume of an emitter's sound, faded over 0.4 s on a sine ease-out.
class SFXVolumeFade {
public:
    // Starts a fade from one volume to another; a fade under way first ends at its end value.
    void FadeTo(float from, float to);
    // One frame: steps the fade; the channel's volume is effectsVolume * Volume().
    void Update(float now);
    bool Fading() const { return m_fading; }
    float Volume() const { return m_volume; }
    void SetVolume(float volume) { m_volume = volume; }
    // The fade has brought the sound to nothing: its channel stops.
    bool Silent() const { return m_volume <= 0.0f; }

private:
    float m_volume = 1.0f;
    bool m_fading = false;
    FloatTransitionHelper m_fade;
};

// ---- rumble -----------------------------------------------------------------------------------
enum : int { SFX_INPUT_PAD = 1 };

struct SFXRumblePlayer {
    bool localHuman = false;
    bool vibrationOn = false;
    int inputType = 0;
    int pad = -1; // its input index
};

struct SFXRumbleFacts {
    SFXRumbleTarget target = SFXRumbleTarget::None;
    std::vector<SFXRumblePlayer> players;
    int caster = -1;   // index into players: the controller (or owner) of the effect's object
    int attacker = -1; // the controller of the attacking card shown in combat
    int victim = -1;   // the controller of its blocker, or the player it attacks
};

// The pads that rumble, each once, in player order.
std::vector<int> SFXRumblePads(const SFXRumbleFacts& facts);

} // namespace GFX
