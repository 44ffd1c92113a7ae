// HudPlayerSpots: the screen spots where the HUD scripts draw the players' portraits, registered
// every frame as pickable player hot spots, and the parked flags of the HUD's special-effect
// groups. GetSeatPosition says which quadrant of the screen a player sits in for the HUD.
//
// What a caller must know:
// - The scripts report spots with SetSpot; until they do, the spot reads (0, 0) and the default
//   spots (computed for the screen at construction) are there for them to use.
// - Update registers one hot spot a frame per seated player with the presentation settings: id 0,
//   kind 10 (a player), owned by the player.
// - ParkEffects moves each group's running effects far off screen once; the flags stay set until
//   the record is rebuilt. Main thread only.
#pragma once

#include "engine/maths/Vector.h"

#include <array>
#include <cstdint>
#include <functional>

namespace GFX {

class GfxSettings;

class HudPlayerSpots {
public:
    static constexpr int32_t SEATS = 4;
    static constexpr int32_t DEFAULT_SPOTS = 10;
    static constexpr int32_t EFFECT_GROUPS = 9;
    static constexpr int32_t HOTSPOT_ID = 0;
    static constexpr int32_t HOTSPOT_KIND_PLAYER = 10;
    static constexpr qvV3 PARK_POINT = {5000.0f, 5000.0f, 5000.0f};

    HudPlayerSpots(float screenWidth, float screenHeight);

    void SetSpot(int32_t seat, float x, float y);
    // Null outside seats 0 to 3.
    const qvV2* GetSpot(int32_t seat) const;
    const qvV2& DefaultSpot(int32_t index) const { return m_defaults[size_t(index)]; }
    bool Reported() const { return m_reported; }

    // The frame's player hot spots: owners[seat] is the seat's player (null: no player there);
    // active while the board holds busy entities or the mouse player's reticule chooses a player.
    void Update(GfxSettings& settings, const std::array<const void*, SEATS>& owners, bool smallSpots,
                bool active) const;
    // place(group, point) moves one group's running effects; each group is parked once.
    void ParkEffects(const std::function<void(int32_t, const qvV3&)>& place);
    bool EffectParked(int32_t group) const { return m_effectParked[size_t(group)]; }

private:
    float m_scale;
    bool m_reported = false;
    std::array<qvV2, SEATS> m_spots = {};
    std::array<qvV2, DEFAULT_SPOTS> m_defaults = {};
    std::array<bool, EFFECT_GROUPS> m_effectParked = {};
};

// The quadrant the HUD gives a player (0 to 3) from the table layout kind, whether the player
// and its neighbours in seat order belong to the local human team, and the player's index.
struct SeatPositionQuery {
    int32_t layoutKind = 0;
    int32_t playerIndex = 0;
    bool local = false;
    bool previousLocal = false; // the previous player in seat order
    bool nextLocal = false;
    bool opposingLocal = false;
};
int32_t GetSeatPosition(const SeatPositionQuery& query);

} // namespace GFX
