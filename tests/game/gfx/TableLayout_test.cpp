// The table layout file: ours fills every key of every layout kind, a missing file or key keeps
// the built-in layout, and an angle the table does not know is refused.
#include "game/gfx/settings/TableLayout.h"

#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string OurFile()
{
    std::ifstream in(std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core" / "CONFIGS" / "TABLE_LAYOUT.XML");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TableLayout, OurFileFillsEveryKindAndMissingKeysKeepTheBuiltIn)
{
    const GFX::TableLayout builtIn;
    const std::string text = OurFile();
    ASSERT_FALSE(text.empty());
    QV::CConfigFile config(text.c_str(), text.size(), "TABLE_LAYOUT.XML");
    GFX::TableLayout layout;
    EXPECT_EQ(layout.Load(&config), GFX::TableLayout::KIND_COUNT * GFX::TableLayout::KEYS_PER_KIND);
    for (int32_t kind = 0; kind < GFX::TableLayout::KIND_COUNT; ++kind) {
        const GFX::TableLayoutKind& read = layout.Get(kind);
        const GFX::TableLayoutKind& fixed = builtIn.Get(kind);
        for (const auto& seat : read.seats)
            EXPECT_TRUE(GFX::TableLayout::IsKnownAngle(seat.cameraAngle)) << kind;
        // Every family read: our values differ from the built-in ones.
        EXPECT_NE(read.landRow, fixed.landRow) << kind;
        EXPECT_NE(read.creatureRow, fixed.creatureRow) << kind;
        EXPECT_NE(read.otherRow, fixed.otherRow) << kind;
        EXPECT_NE(read.slotSpacing, fixed.slotSpacing) << kind;
        EXPECT_NE(read.library.y, fixed.library.y) << kind;
        EXPECT_NE(read.graveyard.z, fixed.graveyard.z) << kind;
        EXPECT_NE(read.exile.x, fixed.exile.x) << kind;
        EXPECT_NE(read.stackColumn, fixed.stackColumn) << kind;
        EXPECT_NE(read.seats[0].anchor.z, fixed.seats[0].anchor.z) << kind;
        // Rows run from the lands outward to the creatures.
        EXPECT_LT(read.landRow, read.otherRow);
        EXPECT_LT(read.otherRow, read.creatureRow);
    }
    EXPECT_EQ(layout.Get(GFX::TableLayout::LAYOUT_2P).seats[1].cameraAngle, 180);
    EXPECT_EQ(layout.Get(GFX::TableLayout::LAYOUT_2HG).seats[1].cameraAngle, 60);

    GFX::TableLayout missing;
    EXPECT_EQ(missing.Load(nullptr), 0);
    const std::string partial = "<CONFIG><ENTRY KEY=\"3P_LAND_ROW\" TYPE=\"FLOAT\" VALUE=\"0.7\"/>"
                                "<ENTRY KEY=\"4P_SEAT_2_ANGLE\" TYPE=\"FLOAT\" VALUE=\"45\"/>"
                                "<ENTRY KEY=\"4P_SEAT_3_ANGLE\" TYPE=\"FLOAT\" VALUE=\"90.5\"/></CONFIG>";
    QV::CConfigFile some(partial.c_str(), partial.size(), "TABLE_LAYOUT.XML");
    EXPECT_EQ(missing.Load(&some), 3);
    EXPECT_FLOAT_EQ(missing.Get(GFX::TableLayout::LAYOUT_3P).landRow, 0.7f);
    EXPECT_EQ(missing.Get(GFX::TableLayout::LAYOUT_3P).creatureRow, builtIn.Get(GFX::TableLayout::LAYOUT_3P).creatureRow);
    EXPECT_EQ(missing.Get(GFX::TableLayout::LAYOUT_4P).seats[2].cameraAngle, 180);
    EXPECT_EQ(missing.Get(GFX::TableLayout::LAYOUT_4P).seats[3].cameraAngle, 270);

    struct Case {
        size_t players;
        bool twoHeaded;
        int32_t kind;
    };
    for (const Case c : {Case{2, false, 0}, Case{3, false, 1}, Case{4, false, 2}, Case{4, true, 3}})
        EXPECT_EQ(GFX::TableLayout::KindFor(c.players, c.twoHeaded), c.kind) << c.players;
}

// Rows lie between a seat and the table's middle: a point inward of every seat's anchor is nearer
// the middle, and the seat's edge runs square to that, in every layout kind of our file (the side
// seats of three and four players and of two teams once had their rows laid outward).
TEST(TableLayout, EverySeatsRowsLieTowardTheMiddle)
{
    const std::string text = OurFile();
    QV::CConfigFile config(text.c_str(), text.size(), "TABLE_LAYOUT.XML");
    GFX::TableLayout layout;
    layout.Load(&config);
    const int32_t seats[] = {2, 3, 4, 4};
    for (int32_t kind = 0; kind < GFX::TableLayout::KIND_COUNT; ++kind) {
        const GFX::TableLayoutKind& k = layout.Get(kind);
        for (int32_t seat = 0; seat < seats[kind]; ++seat) {
            const qvV3& anchor = k.seats[size_t(seat)].anchor;
            const qvV3 in = GFX::SeatPoint(k, seat, 0.0f, 1.0f, 0.0f);
            const qvV3 side = GFX::SeatPoint(k, seat, 1.0f, 0.0f, 0.0f);
            const float before = std::hypot(anchor.x, anchor.z), after = std::hypot(in.x, in.z);
            EXPECT_NEAR(before - after, 1.0f, 0.02f) << kind << " seat " << seat;
            const float dot = (in.x - anchor.x) * (side.x - anchor.x) + (in.z - anchor.z) * (side.z - anchor.z);
            EXPECT_NEAR(dot, 0.0f, 1e-5f) << kind << " seat " << seat;
            EXPECT_FLOAT_EQ(GFX::SeatPoint(k, seat, 0.0f, 0.0f, 0.5f).y, anchor.y + 0.5f);
        }
    }
}

} // namespace
