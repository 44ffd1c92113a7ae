// TableLayout: where the board puts things, per table layout kind (two players, three, four, two
// teams of two): each seat's anchor and camera angle, the rows of lands, creatures and other
// permanents (distances from the seat's anchor toward the table's middle), the slot spacing,
// the three piles (offsets from the anchor) and the stack column. Read from
// \CONFIGS\TABLE_LAYOUT.XML through CConfigFile.
//
// What a caller must know:
// - A key the file lacks (or a missing file) keeps the built-in value; Load answers how many
//   keys it read, so a caller can tell a complete file from a partial one.
// - Camera angles are whole degrees from the set the table knows (0, 60, 90, 120, 180, 240,
//   270, 300); any other value in the file keeps the built-in angle.
#pragma once

#include "engine/maths/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace QV {
class CConfigFile;
}

namespace GFX {

struct SeatLayout {
    qvV3 anchor = {0.0f, 0.0f, 0.0f};
    int32_t cameraAngle = 0;
};

struct TableLayoutKind {
    std::array<SeatLayout, 4> seats = {};
    float landRow = 0.0f;
    float creatureRow = 0.0f;
    float otherRow = 0.0f;
    float slotSpacing = 0.0f;
    qvV3 library = {0.0f, 0.0f, 0.0f};
    qvV3 graveyard = {0.0f, 0.0f, 0.0f};
    qvV3 exile = {0.0f, 0.0f, 0.0f};
    float stackColumn = 0.0f;
};

class TableLayout {
public:
    enum Kind : int32_t { LAYOUT_2P = 0,
                          LAYOUT_3P = 1,
                          LAYOUT_4P = 2,
                          LAYOUT_2HG = 3,
                          KIND_COUNT = 4 };
    // The number of keys one kind has in the file.
    static constexpr int32_t KEYS_PER_KIND = 4 * 4 + 4 + 9 + 1;

    TableLayout(); // the built-in layouts
    int32_t Load(const QV::CConfigFile* file);
    const TableLayoutKind& Get(int32_t kind) const { return m_kinds[size_t(kind & 3)]; }
    // The layout kind of a duel of this many players (two teams of two with the flag).
    static int32_t KindFor(size_t players, bool twoHeaded);
    static bool IsKnownAngle(int32_t degrees);

private:
    std::array<TableLayoutKind, KIND_COUNT> m_kinds;
};

// A point given in a seat's own frame, on the table: `across` along the seat's edge, `inward`
// toward the table's middle, `up` above the cloth. Seat 0 (angle 0) looks along +z with +x across;
// a seat's camera angle turns that frame about the vertical, so every seat's inward points at the
// middle of the table whatever its angle.
qvV3 SeatPoint(const TableLayoutKind& layout, int32_t seat, float across, float inward, float up);

} // namespace GFX
