// A seat's reticule: moving onto an entity or off the table, colour states, letting go of an
// entity that goes, and a declaration clearing what waited.
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"

#include <gtest/gtest.h>

namespace {

// Three separate entities take turns in the reticule's slots (current, previous, pending,
// blocker), so a check on one slot can't pass by accident on another.
TEST(Reticule, MovesDetachesAndClears)
{
    GFX::TableEntity a, b, c;
    GFX::Reticule reticule(2);
    EXPECT_FALSE(reticule.Shown());
    reticule.MoveTo(&a, 1.0f);
    EXPECT_TRUE(reticule.Shown());
    EXPECT_EQ(reticule.Current(), &a);
    reticule.SetPending(&c);
    EXPECT_TRUE(reticule.MovePending());
    // The pending entity is c, so a move to b leaves the wait standing; only the slots for current
    // and previous shift.
    reticule.MoveTo(&b, 2.0f);
    EXPECT_EQ(reticule.Previous(), &a);
    EXPECT_EQ(reticule.Current(), &b);
    EXPECT_FLOAT_EQ(reticule.LastMoveTime(), 2.0f);
    EXPECT_EQ(reticule.Pending(), &c);
    reticule.MoveTo(&c, 3.0f); // reaching the pending entity ends the wait
    EXPECT_EQ(reticule.Pending(), nullptr);
    EXPECT_FALSE(reticule.MovePending());

    // After this move current is a and previous is c, while b is about to fill both pending slots.
    // Each Detach below can then be seen to empty the slots of its own entity and leave the
    // others.
    reticule.MoveTo(&a, 4.0f);
    reticule.SetPending(&b);
    reticule.SetPendingBlocker(&b);
    reticule.Detach(&c); // the previous one
    EXPECT_EQ(reticule.Previous(), nullptr);
    // One Detach has to empty both slots that hold b, or a pointer to an entity that is gone would
    // stay behind.
    reticule.Detach(&b);
    EXPECT_EQ(reticule.Pending(), nullptr);
    EXPECT_EQ(reticule.PendingBlocker(), nullptr);
    EXPECT_EQ(reticule.Current(), &a);
    reticule.Detach(&a);
    EXPECT_EQ(reticule.Current(), nullptr);
    EXPECT_FALSE(reticule.Shown());

    reticule.SetPending(&a);
    reticule.SetPendingBlocker(&b);
    reticule.ClearPending();
    EXPECT_EQ(reticule.Pending(), nullptr);
    EXPECT_EQ(reticule.PendingBlocker(), nullptr);
    reticule.MoveTo(nullptr, 5.0f);
    EXPECT_FALSE(reticule.Shown());
}

TEST(Reticule, ColourStatesKeepTheOneBefore)
{
    GFX::Reticule reticule(0);
    // The third state repeats the second. Setting a state again must not shift the history: at
    // index 2 the state before is still COLOUR_NORMAL_SELECT, not COLOUR_TARGET_PERMANENT.
    const int32_t states[] = {GFX::Reticule::COLOUR_NORMAL_SELECT, GFX::Reticule::COLOUR_TARGET_PERMANENT,
                              GFX::Reticule::COLOUR_TARGET_PERMANENT, GFX::Reticule::COLOUR_WAITING_RESPONSE};
    const int32_t previous[] = {GFX::Reticule::COLOUR_OFF, GFX::Reticule::COLOUR_NORMAL_SELECT,
                                GFX::Reticule::COLOUR_NORMAL_SELECT, GFX::Reticule::COLOUR_TARGET_PERMANENT};
    for (size_t i = 0; i < 4; ++i) {
        reticule.SetColourState(states[i]);
        EXPECT_EQ(reticule.ColourState(), states[i]) << i;
        EXPECT_EQ(reticule.PreviousColourState(), previous[i]) << i;
    }
}

TEST(TableEntity, LibraryDisplayStatesAndPiles)
{
    GFX::TableEntity library;
    library.SetPile(nullptr, GFX::TableEntity::PILE_LIBRARY, GFX::TableEntity::KIND_LIBRARY);
    EXPECT_EQ(library.GetDisplayState(), GFX::TableEntity::LIBRARY_SHOWN);
    // The flag is written directly, with no call to announce it, and the next GetDisplayState must
    // already reflect it.
    library.zoomable = true;
    EXPECT_EQ(library.GetDisplayState(), GFX::TableEntity::LIBRARY_ZOOMABLE);
    EXPECT_EQ(library.GetPlayer(), nullptr);
    GFX::TableEntity graveyard;
    graveyard.SetPile(nullptr, GFX::TableEntity::PILE_GRAVEYARD, GFX::TableEntity::KIND_BROWSER_PILE);
    EXPECT_EQ(graveyard.pileKind, 8);
    EXPECT_EQ(graveyard.GetDisplayState(), 0);
}

} // namespace
