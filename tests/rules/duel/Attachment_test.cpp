// Attachments on a headless board: which attachment may sit on which object or player, the attach
// operations doing nothing when it may not, and an attachment that became illegal coming off in
// the state-based actions (an Aura then going to the graveyard).
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

const char* const BOARD = R"(
battlefield ash   maul    card=IRONBOUND_MAUL
hand        ash   mantle  card=WARDENS_MANTLE
battlefield ash   fort    types=artifact subtypes=2
battlefield ash   bear    types=creature power=2 toughness=2
battlefield ash   land    card=FOREST
battlefield ash   plain   types=artifact subtypes=none
graveyard   brine dead    types=creature power=1 toughness=1
)";

class AttachmentTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(BOARD));
        // An Aura reaches the battlefield only attached to something.
        CObject* mantle = board->Get("mantle");
        mantle->AttachTo(board->Get("bear"));
        mantle->PutOntoBattlefield(board->Seat("ash"));
        PerformQueuedZoneMoves(*duel);
        ASSERT_EQ(mantle->GetZone(), ZONE_BATTLEFIELD);
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
};

TEST_F(AttachmentTest, WhatMayBeAttachedToWhat)
{
    struct Case {
        const char* attachment;
        const char* target; // an object label, or "" for the player brine
        bool legal;
    };
    const Case cases[] = {
        {"maul", "bear", true},
        {"maul", "land", false},
        {"maul", "dead", false},
        {"maul", "maul", false},
        {"maul", "", false},
        {"fort", "land", true},
        {"fort", "bear", false},
        {"mantle", "bear", true},
        {"mantle", "dead", false},
        {"mantle", "", false},
        {"plain", "bear", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attachment) + " on " + (*c.target ? c.target : "a player"));
        CObject* attachment = board->Get(c.attachment);
        CObject* target = *c.target ? board->Get(c.target) : nullptr;
        CPlayer* player = *c.target ? nullptr : board->Seat("brine");
        EXPECT_EQ(attachment->CanBeAttachedTo(target, player), c.legal);
        if (target) attachment->AttachWhenLegal(target);
        else attachment->AttachToPlayerWhenLegal(player);
        EXPECT_EQ(attachment->GetParentObject() == target && attachment->GetParentPlayer() == player, c.legal);
        attachment->Detach();
    }
    EXPECT_FALSE(board->Get("maul")->CanBeAttachedTo(nullptr, nullptr));
}

TEST_F(AttachmentTest, AnAttachmentThatBecameIllegalComesOffAndAnAuraGoesToTheGraveyard)
{
    CObject* bear = board->Get("bear");
    CObject* maul = board->Get("maul");
    CObject* mantle = board->Get("mantle");
    maul->AttachWhenLegal(bear);
    mantle->AttachWhenLegal(bear);
    ASSERT_EQ(maul->GetParentObject(), bear);
    ASSERT_EQ(mantle->GetParentObject(), bear);
    // The bear stops being a creature: Equipment may no longer sit on it.
    CCardType* types = bear->GetCharacteristics().GetWritableCardType();
    types->Clear();
    types->AddType(CARD_TYPE_ARTIFACT);
    duel->GetStateBasedActions().CheckStateBasedActions();
    EXPECT_EQ(maul->GetParentObject(), nullptr);
    EXPECT_EQ(maul->GetZone(), ZONE_BATTLEFIELD) << "Equipment stays, unattached";
    EXPECT_EQ(mantle->GetParentObject(), bear) << "the Aura may enchant any permanent";

    bear->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    for (int pass = 0; pass < 3; ++pass) {
        duel->GetStateBasedActions().CheckStateBasedActions();
        PerformQueuedZoneMoves(*duel);
    }
    EXPECT_EQ(mantle->GetZone(), ZONE_GRAVEYARD);
}

} // namespace
