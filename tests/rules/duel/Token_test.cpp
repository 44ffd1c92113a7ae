// Tokens on a headless board: the request and duel limits, reuse of a parked token with its key,
// a replacement that cancels the request, tokens with set power and toughness, token copies, the
// script methods, and the history taking a creation back so the next use records it again.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TokenGroup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace VOR;

// Runs token creation on a duel without a screen and reads the outcome back from the battlefield,
// the recorded events and the recorded sounds. Put asks the duel for tokens and settles their zone
// moves, TokensOnBattlefield lists what arrived, and CeaseAll sends those tokens off again so that
// their objects can be reused. The tests that call the duel directly must settle the queued moves
// themselves before they look at the battlefield. The script fixture adds the Lua state for the
// test that goes through script methods.
class TokenTest : public duel_test::DuelFixture, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The services keep plain addresses of members of this fixture, so events and sounds must
        // outlive a duel built from them.
        services.events = &events;
        sounds.SetGeneralConfig(config.get());
        services.shell = &sounds;
        sapling = CDataLoader::Instance()->GetCardByName(L"SAPLING_TOKEN", CARD_LOAD_FULL);
        ASSERT_NE(sapling, nullptr);
        NewDuel();
    }
    void NewDuel()
    {
        // The old duel is destroyed first; a plain assignment would build the new one while the
        // old one still lived.
        duel.reset();
        duel = Build(duel_test::TwoPlayerConfig());
        // A failed ASSERT leaves only this helper, but during SetUp gtest then skips the test
        // body.
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        // Both pointers belong to the current duel and are fetched again on each rebuild; players
        // or tokens of an earlier duel must not be used afterwards.
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        // Drops whatever building the duel recorded, so a test counts its own events from zero.
        events.Clear();
    }
    void TearDown() override
    {
        // The duel goes before the base fixture is taken down and before the recorders it points
        // to.
        duel.reset();
        DuelFixture::TearDown();
    }
    int32_t Put(int32_t count, CPlayer* player, CDataChest* chest = nullptr, bool tapped = false)
    {
        // The count is what the duel reports at creation; the tokens can be found on the
        // battlefield only after the queued moves below have run.
        const int32_t made = duel->PutTokens(count, sapling, player, chest, CDuel::TokenAttackTarget{}, tapped);
        PerformQueuedZoneMoves(*duel);
        return made;
    }
    std::vector<CObject*> TokensOnBattlefield() const
    {
        // Builds a separate list, so callers can move tokens out of the zone while they loop over
        // the result.
        std::vector<CObject*> tokens;
        for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
            if (object->IsToken()) tokens.push_back(object);
        return tokens;
    }
    void CeaseAll()
    {
        // Three steps in this order: the move to the graveyard, the queued moves, then the
        // state-based check, after which a token lies in ZONE_CEASED without an owner.
        for (CObject* token : TokensOnBattlefield()) token->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        duel->GetStateBasedActions().CheckStateBasedActions();
    }

    duel_test::RecordingEvents events;
    duel_test::SoundShell sounds;
    std::unique_ptr<CDuel> duel;
    CardSpecPtr sapling;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(TokenTest, RequestsStayWithinTheRequestAndDuelLimits)
{
    // liveBefore is the value written into the duel's live count, made is what the request must
    // yield under both limits.
    struct Case {
        const char* name;
        int32_t liveBefore;
        int32_t requested;
        int32_t made;
    };
    // A request is cut to 100 and the duel to 250 live tokens: with 240 live, a request of 20 has
    // room for 250 - 240 = 10.
    const Case cases[] = {
        {"a request of 120 makes 100", 0, 120, 100},
        {"with 240 live tokens a request of 20 makes 10", 240, 20, 10},
        {"with 250 live tokens nothing is made", 250, 5, 0},
        {"no count", 0, 0, 0},
        {"a negative count", 0, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new duel for each case, since the tokens of the case before would still lie on the
        // battlefield.
        NewDuel();
        // Only the counter is set; no 240 objects exist, so the battlefield holds just the newly
        // made tokens.
        duel->SetLiveTokenCount(c.liveBefore);
        EXPECT_EQ(Put(c.requested, ash), c.made);
        EXPECT_EQ(static_cast<int32_t>(TokensOnBattlefield().size()), c.made);
        EXPECT_EQ(duel->GetLiveTokenCount(), c.liveBefore + c.made);
        // A positive request fires the after-event even when the limit leaves nothing: at 250 live
        // tokens it is fired once with amount 0. A count of zero or less fires none.
        const bool asked = c.requested > 0;
        EXPECT_EQ(duel_test::RecordingEvents::Count(events.fired, EVENT_PLAYER_PUT_TOKENS_INTO_PLAY), asked ? 1 : 0);
        if (asked) {
            const auto at = std::find(events.fired.begin(), events.fired.end(), EVENT_PLAYER_PUT_TOKENS_INTO_PLAY);
            ASSERT_NE(at, events.fired.end());
            // fired and amounts run in parallel, so the position of the event in one gives its
            // amount in the other.
            EXPECT_EQ(events.amounts[static_cast<size_t>(at - events.fired.begin())], c.made)
                << "the after-event reports what was made";
        }
    }
}

TEST_F(TokenTest, AFullGroupEndsTheRequestWithTheTokensMadeSoFar)
{
    // 100 live tokens leave room for 150 more under the duel limit, so the refusal that follows
    // comes from the full group.
    ASSERT_EQ(Put(100, ash), 100);
    EXPECT_EQ(Put(1, ash), 0) << "100 objects, none free";
    CTokenGroup* group = duel->FindTokenGroup(sapling.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Size(), CTokenGroup::MAX_OBJECTS);
    EXPECT_EQ(group->CountLive(), 100);
}

TEST_F(TokenTest, ATokenThatCeasedToExistIsReusedWithItsKey)
{
    ASSERT_EQ(Put(1, ash), 1);
    CObject* first = TokensOnBattlefield().front();
    const ObjectId key = first->GetId();
    // The key is computed from the card's number and 0 for its first token, so it can be foretold
    // without looking at the object.
    EXPECT_EQ(key, CObject::MakeTokenId(sapling->GetOrreryNumber(), 0));
    EXPECT_EQ(first->GetController(), ash);
    EXPECT_EQ(first->GetCharacteristics().GetPower(), 1);

    CeaseAll();
    // The object stays readable while parked: it has no owner and is no longer counted as live,
    // but its group still holds it.
    EXPECT_EQ(first->GetZone(), ZONE_CEASED);
    EXPECT_EQ(first->GetOwner(), nullptr);
    EXPECT_EQ(duel->GetLiveTokenCount(), 0);

    // The other player asks this time, which shows that the controller is set anew while object
    // and key stay.
    ASSERT_EQ(Put(1, brine), 1);
    ASSERT_EQ(TokensOnBattlefield().size(), 1u);
    EXPECT_EQ(TokensOnBattlefield().front(), first) << "the parked object is taken again";
    EXPECT_EQ(first->GetId(), key);
    EXPECT_EQ(first->GetController(), brine);
    // Still one object in the group: the second request took the parked one instead of adding
    // another.
    EXPECT_EQ(duel->FindTokenGroup(sapling.get())->Size(), 1);
    EXPECT_EQ(duel->FindObjectByKey(static_cast<int32_t>(key)), first);
}

TEST_F(TokenTest, AReplacementThatSetsTheCountToZeroMakesNothing)
{
    // The recorder overwrites the amount of this event while it is being considered, as a
    // replacement effect would.
    events.rewriteKind = EVENT_PLAYER_PUT_TOKENS_INTO_PLAY;
    events.rewriteTo = 0;
    EXPECT_EQ(Put(3, ash), 0);
    EXPECT_TRUE(TokensOnBattlefield().empty());
    // A cancelled request has no after-event, unlike one that the duel limit cuts to nothing.
    EXPECT_FALSE(events.WasFired(EVENT_PLAYER_PUT_TOKENS_INTO_PLAY));
    EXPECT_EQ(duel->FindTokenGroup(sapling.get()), nullptr) << "no group is made for nothing";

    events.rewriteTo = 2; // a doubling of one
    EXPECT_EQ(Put(1, ash), 2);
}

TEST_F(TokenTest, TheChestListsTheTokensAndTappedTokensEnterTapped)
{
    CDataChest* chest = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
    // A leftover value under a key the two tokens do not use; it can only vanish if the chest is
    // emptied before it is filled.
    chest->SetInt(7, 99);
    ASSERT_EQ(Put(2, ash, chest, true), 2);
    EXPECT_EQ(chest->GetCompartmentKind(7), CHEST_EMPTY) << "the chest was emptied first";
    for (int32_t i = 0; i < 2; ++i) {
        // The tokens are listed under the keys 0, 1 and so on, in a chest that the caller
        // supplied.
        CObject* token = chest->GetCardPtr(i);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->GetZone(), ZONE_BATTLEFIELD);
        EXPECT_TRUE(token->IsTapped());
    }
    EXPECT_NE(chest->GetCardPtr(0), chest->GetCardPtr(1));
    // The test acquired this chest itself and so has to give it back.
    chest->Release();
    // One sound for each token, not one for the request.
    EXPECT_EQ(std::count(sounds.sounds.begin(), sounds.sounds.end(), CDuel::SOUND_TOKEN_CREATED), 2);
}

TEST_F(TokenTest, PowerAndToughnessTokensKeepTheirValuesUntilTheyCease)
{
    ASSERT_EQ(duel->PutPTTokens(nullptr, sapling, ash, 2, 4, 5), 2);
    PerformQueuedZoneMoves(*duel);
    // The set values come from continuous effects, so they show in the characteristics only after
    // this pass.
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    const std::vector<CObject*> tokens = TokensOnBattlefield();
    ASSERT_EQ(tokens.size(), 2u);
    for (CObject* token : tokens) {
        EXPECT_EQ(token->GetCharacteristics().GetPower(), 4);
        EXPECT_EQ(token->GetCharacteristics().GetToughness(), 5);
    }
    // Each token has its own effect, which makes two effects for one request.
    EXPECT_EQ(duel->GetTemporaryEffects().Count(), 2u);
    EXPECT_EQ(duel->GetTemporaryEffects().GetEffects().front()->GetKind(), TEMPORARY_EFFECT_SET_PT);

    CeaseAll();
    EXPECT_EQ(duel->GetTemporaryEffects().Count(), 0u) << "a reused token must not keep them";
    ASSERT_EQ(Put(1, ash), 1);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    // Back to the printed power of 1: the earlier 4 was tied to the token's previous life.
    EXPECT_EQ(TokensOnBattlefield().front()->GetCharacteristics().GetPower(), 1);
}

TEST_F(TokenTest, TokenCopiesTakeTheSourcesCardAndCountAsLiveTokens)
{
    duel_test::BoardBuilder board(*duel);
    // The source is brine's and the copies are made for ash, so their controller must come from
    // the request and not from the source.
    ASSERT_TRUE(board.Build("battlefield brine boar card=THORNBACK_BOAR"));
    CObject* boar = board.Get("boar");
    ASSERT_EQ(duel->PutTokenCopies(boar, 2, ash, nullptr, CDuel::TokenAttackTarget{}, false), 2);
    PerformQueuedZoneMoves(*duel);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    const std::vector<CObject*> copies = TokensOnBattlefield();
    ASSERT_EQ(copies.size(), 2u);
    // Taken from the card and not from the boar's current state, since the copies are compared
    // with printed values.
    const CCardCharacteristics& printed = boar->GetSpec()->GetCharacteristics();
    for (CObject* copy : copies) {
        EXPECT_EQ(copy->GetSpec(), boar->GetSpec());
        EXPECT_EQ(copy->GetController(), ash);
        EXPECT_EQ(copy->GetCharacteristics().GetPower(), printed.GetPower());
        EXPECT_EQ(copy->GetCharacteristics().GetToughness(), printed.GetToughness());
    }
    EXPECT_EQ(duel->GetLiveTokenCount(), 2);
    EXPECT_EQ(duel->GetTemporaryEffects().GetEffects().front()->GetKind(), TEMPORARY_EFFECT_COPY);
    // Without a source the request makes nothing and reports 0.
    EXPECT_EQ(duel->PutTokenCopies(nullptr, 2, ash, nullptr, CDuel::TokenAttackTarget{}, false), 0);
}

TEST_F(TokenTest, ScriptMethodsMakeTokensByCardName)
{
    // The script calls below find their methods through these metatables, so the three classes are
    // filled before an object is handed to Lua.
    qv_Lua_NewClassMetatable(L, "__ScriptSystem");
    CLuaClass<CDuel>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, "__Player");
    CLuaClass<CPlayer>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, "__DataChest");
    CLuaClass<CDataChest>::FillMetatable(L);
    lua_settop(L, 0);
    // Lua gets a bare pointer here; the global is usable only as long as the fixture's duel lives.
    CLuaClass<CDuel>::Push(L, duel.get());
    lua_setglobal(L, "duel");
    CLuaClass<CPlayer>::Push(L, ash);
    lua_setglobal(L, "ash");

    ASSERT_EQ(RunScript("duel:PutTokensOntoBattlefield('SAPLING_TOKEN', 2, ash)"), 0) << lastError;
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(TokensOnBattlefield().size(), 2u);
    ASSERT_EQ(RunScript("duel:PutTokensOntoBattlefieldTapped('SAPLING_TOKEN', 1, ash)"), 0) << lastError;
    ASSERT_EQ(RunScript("duel:PutPTTokensOntoBattlefield('SAPLING_TOKEN', 1, ash, 3, 3)"), 0) << lastError;
    // A name that matches no card, like the nil player below, is no script error: the call still
    // returns 0 and makes nothing.
    ASSERT_EQ(RunScript("duel:PutTokensOntoBattlefield('NO_SUCH_CARD', 2, ash)"), 0) << lastError;
    ASSERT_EQ(RunScript("duel:PutTokensOntoBattlefield('SAPLING_TOKEN', 2, nil)"), 0) << lastError;
    PerformQueuedZoneMoves(*duel);
    const std::vector<CObject*> tokens = TokensOnBattlefield();
    // 2 plain, 1 tapped and 1 with set power and toughness make 4; the tokens lie in order of
    // arrival, so the tapped one has index 2.
    ASSERT_EQ(tokens.size(), 4u) << "an unknown card and a missing player make nothing";
    EXPECT_TRUE(tokens[2]->IsTapped());
    EXPECT_EQ(duel->GetTemporaryEffects().Count(), 1u);
}

TEST_F(TokenTest, TakingACreationBackMakesTheNextUseRecordItAgain)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    // The record count before the creation is the position to which the history is taken back.
    const int32_t start = undo.GetRecordCount();
    ASSERT_EQ(Put(1, ash), 1);
    CObject* token = TokensOnBattlefield().front();
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_TOKEN_CREATED), 1);

    ASSERT_TRUE(duel->UndoToPosition(start));
    EXPECT_EQ(token->GetZone(), ZONE_CEASED);
    EXPECT_EQ(token->GetOwner(), nullptr);
    EXPECT_EQ(duel->GetLiveTokenCount(), 0);
    // The creation's own record is gone as well, so the parked object is no longer named by the
    // history.
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_TOKEN_CREATED), 0);

    ASSERT_EQ(Put(1, brine), 1);
    EXPECT_EQ(TokensOnBattlefield().front(), token);
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_TOKEN_CREATED), 1) << "the history names the token again";
}

// A computer opponent's copy of the duel makes its tokens as the main duel does - the same keys,
// so the main duel's history names them in the copy too - but plays no sound.
TEST_F(TokenTest, ACopyOfTheDuelMakesTheSameTokensWithoutSound)
{
    ASSERT_EQ(Put(2, ash), 2);
    std::vector<ObjectId> keys;
    for (CObject* token : TokensOnBattlefield()) keys.push_back(token->GetId());
    ASSERT_EQ(keys.size(), 2u);

    int32_t context = 1;
    std::string error;
    // Passing a context makes this a duel beside the main one. It shares the services, and with
    // them the sound recorder.
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &context);
    ASSERT_NE(copy, nullptr) << error;
    ASSERT_FALSE(copy->IsMainDuel());
    copy->SetRunning(true);
    // Drops the two sounds of the main duel's tokens, so what is recorded from here on could only
    // come from the copy.
    sounds.sounds.clear();
    // The copy has its own players; the main duel's ash must not be passed to it.
    CPlayer* copiedAsh = copy->GetPlayers()[0];
    ASSERT_EQ(copy->PutTokens(2, sapling, copiedAsh, nullptr, CDuel::TokenAttackTarget{}, false), 2);
    PerformQueuedZoneMoves(*copy);
    std::vector<ObjectId> copiedKeys;
    for (CObject* object : *copy->GetDuelZone(ZONE_BATTLEFIELD))
        if (object->IsToken()) copiedKeys.push_back(object->GetId());
    EXPECT_EQ(copiedKeys, keys);
    // Loops over a copy of the zone's list, since sending a token away changes the zone.
    for (CObject* object : std::vector<CObject*>(*copy->GetDuelZone(ZONE_BATTLEFIELD)))
        if (object->IsToken()) object->PutInGraveyard();
    PerformQueuedZoneMoves(*copy);
    copy->GetStateBasedActions().CheckStateBasedActions();
    EXPECT_TRUE(sounds.sounds.empty()) << "neither the new tokens nor their ceasing sound";
    EXPECT_EQ(copy->FindTokenGroup(sapling.get())->CountLive(), 0);
    copy.reset();
}

TEST_F(TokenTest, TokensThatEnterAttackingAttackTheirTarget)
{
    CDuel::TokenAttackTarget target;
    // Put passes an empty target, so this test calls the duel directly and names only the attacked
    // player.
    target.player = brine;
    ASSERT_EQ(duel->PutTokens(2, sapling, ash, nullptr, target, true), 2);
    PerformQueuedZoneMoves(*duel);
    for (CObject* token : TokensOnBattlefield()) {
        EXPECT_TRUE(token->IsTapped());
        EXPECT_TRUE(token->IsAttacking());
        EXPECT_EQ(token->GetAttackedPlayer(), brine);
    }
}

} // namespace
