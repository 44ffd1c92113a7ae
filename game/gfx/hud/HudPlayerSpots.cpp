/*
 * Keeps one screen point per seat and offers it to the settings object as a square hot spot while
 * the seat has an owner. SetSpot must run before Update for a spot to leave (0, 0), since the
 * defaults are never copied in here. Effect parking and the quadrant lookup are independent of the
 * spots.
 */
#include "game/gfx/hud/HudPlayerSpots.h"

#include "game/gfx/settings/GfxSettings.h"

namespace GFX {

HudPlayerSpots::HudPlayerSpots(float screenWidth, float screenHeight) : m_scale(screenHeight / 1080.0f)
{
    // Offsets are in 1440 x 1080 units from the centre, each axis scaled on its own. At 1920 x
    // 1080 the first spot is x = 960 + 592 * 1.333 = 1749.3, y = 540 + 360 = 900.
    const float w = screenWidth / 1440.0f, h = screenHeight / 1080.0f;
    const float cx = screenWidth * 0.5f, cy = screenHeight * 0.5f;
    // Four seats at the corners, then six along the top and bottom edges.
    const float offsets[DEFAULT_SPOTS][2] = {
        {592.0f, 360.0f},
        {-592.0f, 360.0f},
        {-592.0f, -320.0f},
        {592.0f, -320.0f},
        {552.0f, 440.0f},
        {0.0f, 440.0f},
        {-552.0f, 440.0f},
        {552.0f, -380.0f},
        {0.0f, -380.0f},
        {-552.0f, -380.0f},
    };
    for (size_t i = 0; i < m_defaults.size(); ++i)
        m_defaults[i] = {cx + offsets[i][0] * w, cy + offsets[i][1] * h};
}

void HudPlayerSpots::SetSpot(int32_t seat, float x, float y)
{
    if (seat < 0 || seat >= SEATS)
        return;
    m_spots[size_t(seat)] = {x, y};
    // A report of (0, 0) is stored but does not count as reported; once set, the flag stays set.
    if (x != 0.0f || y != 0.0f)
        m_reported = true;
}

const qvV2* HudPlayerSpots::GetSpot(int32_t seat) const
{
    return seat >= 0 && seat < SEATS ? &m_spots[size_t(seat)] : nullptr;
}

void HudPlayerSpots::Update(GfxSettings& settings, const std::array<const void*, SEATS>& owners, bool smallSpots,
                            bool active) const
{
    const float size = (smallSpots ? 100.0f : 200.0f) * m_scale;
    for (size_t seat = 0; seat < owners.size(); ++seat) {
        if (!owners[seat])
            continue;
        const qvV2& at = m_spots[seat];
        settings.RegisterHotspot(HOTSPOT_ID, at.x, at.y, size, size, HOTSPOT_KIND_PLAYER, HOTSPOT_ALIGN_CENTRE,
                                 HOTSPOT_ALIGN_CENTRE, active, owners[seat]);
    }
}

void HudPlayerSpots::ParkEffects(const std::function<void(int32_t, const qvV3&)>& place)
{
    for (int32_t group = 0; group < EFFECT_GROUPS; ++group) {
        if (m_effectParked[size_t(group)])
            continue;
        if (place)
            place(group, PARK_POINT);
        // Set even when place is empty, so a later call with a real callback skips this group.
        m_effectParked[size_t(group)] = true;
    }
}

int32_t GetSeatPosition(const SeatPositionQuery& q)
{
    switch (q.layoutKind) {
    case 0:
        return q.local ? 1 : 3;
    case 1:
        if (q.local)
            return 0;
        return q.previousLocal ? 2 : q.nextLocal ? 3
                                                 : 0;
    case 2:
        if (q.local)
            return 0;
        return q.previousLocal ? 1 : q.nextLocal   ? 3
                                 : q.opposingLocal ? 2
                                                   : 0;
    case 3:
        if (q.local)
            return q.playerIndex == 1 || q.playerIndex == 3 ? 1 : 0;
        // With layout 3, local players 0 to 3 get 0, 1, 0, 1 and the others get 2, 3, 2, 3.
        return q.playerIndex == 0 || q.playerIndex == 2 ? 2 : 3;
    default:
        return 0;
    }
}

} // namespace GFX
