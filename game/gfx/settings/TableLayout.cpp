/*
 * Holds the table's measurements for the four layout kinds and turns seat-relative points into
 * table points. The constructor fills in built-in values, and Load then writes over those the file
 * has. Loading again starts from the current values, not the built-in ones. SeatPoint uses a
 * seat's anchor together with its angle, so the two must agree for inward to lead to the middle.
 */
#include "game/gfx/settings/TableLayout.h"

#include "engine/data/ConfigFile.h"

#include <cmath>
#include <string>

namespace GFX {

namespace {

// Indexed by Kind, so the order must match the enum.
constexpr const char* PREFIX[TableLayout::KIND_COUNT] = {"2P", "3P", "4P", "2HG"};

// Seats on a circle of radius 4.5, seat 0 nearest the camera.
TableLayoutKind BuiltIn(int32_t kind)
{
    static constexpr int32_t ANGLES[4][4] = {{0, 180, 0, 0}, {0, 120, 240, 0}, {0, 90, 180, 270}, {0, 90, 180, 270}};
    const int32_t seats = kind == TableLayout::LAYOUT_2P ? 2 : kind == TableLayout::LAYOUT_3P ? 3
                                                                                              : 4;
    TableLayoutKind out;
    for (int32_t s = 0; s < 4; ++s) {
        // Seats beyond the kind's count get angle 0 and so share seat 0's place.
        const int32_t angle = s < seats ? ANGLES[kind][s] : 0;
        const float radians = float(angle) * 3.14159265f / 180.0f;
        out.seats[size_t(s)].cameraAngle = angle;
        // Angle 90 gives the anchor (4.5, 0, 0) and angle 180 gives (0, 0, 4.5).
        out.seats[size_t(s)].anchor = {4.5f * std::sin(radians), 0.0f, -4.5f * std::cos(radians)};
    }
    out.landRow = 0.5f;
    out.creatureRow = 2.0f;
    out.otherRow = 1.25f;
    out.slotSpacing = 0.9f;
    out.library = {6.0f, 0.0f, 0.0f};
    out.graveyard = {6.0f, 0.0f, 1.2f};
    out.exile = {7.2f, 0.0f, 1.2f};
    out.stackColumn = -6.0f;
    return out;
}

} // namespace

TableLayout::TableLayout()
{
    for (int32_t kind = 0; kind < KIND_COUNT; ++kind)
        m_kinds[size_t(kind)] = BuiltIn(kind);
}

qvV3 SeatPoint(const TableLayoutKind& layout, int32_t seat, float across, float inward, float up)
{
    // The mask wraps the index into 0 to 3, so seat 5 reads seat 1.
    const SeatLayout& at = layout.seats[size_t(seat & 3)];
    const float radians = float(at.cameraAngle) * 3.14159265f / 180.0f;
    // With the built-in seat at 90 degrees, inward 2 moves the point from x 4.5 to 2.5, and across
    // 1 adds 1 to z.
    const float c = std::cos(radians), s = std::sin(radians);
    // The turn takes +z (inward) to (-sin, 0, cos) and +x (across) to (cos, 0, sin).
    return qvV3{at.anchor.x + c * across - s * inward, at.anchor.y + up, at.anchor.z + s * across + c * inward};
}

bool TableLayout::IsKnownAngle(int32_t degrees)
{
    for (const int32_t known : {0, 60, 90, 120, 180, 240, 270, 300})
        if (degrees == known)
            return true;
    return false;
}

int32_t TableLayout::KindFor(size_t players, bool twoHeaded)
{
    // The flag wins over the player count. Without it, 0 to 2 players get the two-player layout
    // and more than 3 the four-player one.
    if (twoHeaded)
        return LAYOUT_2HG;
    return players <= 2 ? LAYOUT_2P : players == 3 ? LAYOUT_3P
                                                   : LAYOUT_4P;
}

int32_t TableLayout::Load(const QV::CConfigFile* file)
{
    if (file == nullptr)
        return 0;
    int32_t read = 0;
    auto number = [&](const std::string& key, float& out) {
        if (file->GetFloatByNarrowKey(key, out))
            ++read;
    };
    auto vector = [&](const std::string& key, qvV3& out) {
        number(key + "_X", out.x);
        number(key + "_Y", out.y);
        number(key + "_Z", out.z);
    };
    for (int32_t kind = 0; kind < KIND_COUNT; ++kind) {
        TableLayoutKind& layout = m_kinds[size_t(kind)];
        const std::string prefix = std::string(PREFIX[kind]) + "_";
        for (int32_t s = 0; s < 4; ++s) {
            // Builds keys such as 2P_SEAT_0_X and 2HG_SEAT_3_ANGLE.
            const std::string seat = prefix + "SEAT_" + std::to_string(s);
            vector(seat, layout.seats[size_t(s)].anchor);
            float angle = 0.0f;
            if (file->GetFloatByNarrowKey(seat + "_ANGLE", angle)) {
                // Counted before the angle is checked, so a complete file answers 120 (4 kinds of
                // 30 keys) even if an angle is refused.
                ++read;
                const int32_t degrees = int32_t(std::lround(angle));
                // The comparison refuses fractions: 90.4 rounds to the known 90 but does not equal
                // it, so the earlier angle stays.
                if (IsKnownAngle(degrees) && float(degrees) == angle)
                    layout.seats[size_t(s)].cameraAngle = degrees;
            }
        }
        number(prefix + "LAND_ROW", layout.landRow);
        number(prefix + "CREATURE_ROW", layout.creatureRow);
        number(prefix + "OTHER_ROW", layout.otherRow);
        number(prefix + "SLOT_SPACING", layout.slotSpacing);
        vector(prefix + "LIBRARY", layout.library);
        vector(prefix + "GRAVEYARD", layout.graveyard);
        vector(prefix + "EXILE", layout.exile);
        number(prefix + "STACK_COLUMN", layout.stackColumn);
    }
    return read;
}

} // namespace GFX
