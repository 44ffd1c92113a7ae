// The "__Player" and "__PlayerCharacteristics" script methods, and the operations only card
// scripts reach: the choose-items questions, looking at a hand, copying a spell, casting from a
// script and the damage shields.
#include "rules/duel/Player.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/ScriptAmounts.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace VOR {

namespace {

// The value starts at 0, so a pop that leaves it unwritten gives 0 and not an undefined number.
int32_t popInt(IStack& stack)
{
    int32_t value = 0;
    stack.PopS32(value);
    return value;
}

// An optional integer: nil or nothing gives the fallback.
int32_t popOptionalInt(IStack& stack, int32_t fallback)
{
    // The size is tested first because with no argument left there is no position 1 to look at.
    // Position 1 is the argument the next pop would take.
    if (stack.Size() < 1) return fallback;
    if (stack.IsNil(1)) {
        // The nil has to be dropped, or the caller's next pop would meet it in place of the
        // argument that follows.
        stack.Drop(1);
        return fallback;
    }
    return popInt(stack);
}

// An optional text key: nil or nothing gives none.
bool popOptionalString(IStack& stack, std::string& out)
{
    // A false result leaves the text untouched. Callers use the result to pass a null body, which
    // keeps a missing key apart from a key that is present but empty.
    if (stack.Size() < 1) return false;
    if (stack.IsNil(1)) {
        stack.Drop(1);
        return false;
    }
    stack.PopString(out);
    return true;
}

// The object whose effect the duel is running now, which is how a script method finds the card it
// is called for. It can be null, with no duel or no running object, so callers test it before use.
CObject* runningObject(const CDuel* duel) { return duel ? duel->GetEffectContext().object : nullptr; }

// The first ability of the object whose declaration carries the resource id: its card's own in
// their order, then those granted to it.
CAbility* findResourceAbility(CObject* object, int32_t resourceId)
{
    // The first match wins: if an own and a granted ability both carry id 2, the card's own is
    // returned. The ability set keeps ownership through its unique_ptr, so the result is only
    // borrowed and must not be deleted or kept beyond the ability's life.
    if (!object) return nullptr;
    CObjectAbilities& set = object->GetAbilitySet();
    for (const auto* list : {&set.GetOwn(), &set.GetGranted()})
        for (const std::unique_ptr<CAbility>& ability : *list)
            if (ability->GetDeclared().GetResourceId() == resourceId) return ability.get();
    return nullptr;
}

// The deck belongs to the duel and not to a player, so the lookup needs no player. Counting starts
// at 0, and a missing duel or deck gives null.
CObject* nthOfDuelZone(const CDuel* duel, int32_t n)
{
    const ObjectVector* deck = duel ? duel->GetDuelZone(ZONE_PLANE_DECK) : nullptr;
    return deck ? NthObject(*deck, n) : nullptr;
}

} // namespace

// ---- choose-items questions -------------------------------------------------------------------------

std::vector<CObject*> CPlayer::choosableCards(const CFilter& filter, const CDataChest* list) const
{
    // Collects the cards a choose-items question may show, for AskChooseItems to reveal. A given
    // list replaces the filter completely; without one, only the filter's zone, player and portion
    // are used here, and its other conditions are not applied.
    std::vector<CObject*> cards;
    if (list) {
        // The walk ends at the first null, so the cards are those before the first gap in the
        // chest.
        for (int32_t n = 0; CObject* card = list->GetNthCardPtr(n); ++n) cards.push_back(card);
        return cards;
    }
    const int32_t zone = filter.GetZone();
    // Any other zone gives no cards here. AskChooseItems then reveals nothing but still asks its
    // question through the filter.
    if (zone != ZONE_HAND && zone != ZONE_LIBRARY) return cards;
    std::vector<const CPlayer*> owners;
    // A filter that names a player looks only at that player's cards. Otherwise each player in the
    // duel is visited in the duel's order, and without a duel there is nobody to visit.
    if (filter.GetZonePlayer()) owners.push_back(filter.GetZonePlayer());
    else if (m_duel)
        for (const CPlayer* player : m_duel->GetPlayers()) owners.push_back(player);
    for (const CPlayer* owner : owners) {
        const ObjectVector& cardsThere = zone == ZONE_HAND ? owner->GetHand() : owner->GetLibrary();
        // A reverse portion takes just the last card of the library, whatever number the portion
        // holds. An empty library is skipped because back() needs at least one element.
        if (zone == ZONE_LIBRARY && filter.GetReversePortion()) {
            if (!cardsThere.empty()) cards.push_back(cardsThere.back());
            continue;
        }
        size_t count = cardsThere.size();
        // The portion limits a library but not a hand. A portion of 3 over a library of 2 gives
        // min(2, 3) = 2 cards, so the copy below stays within the range. A portion of 0 means no
        // limit; without the test for a positive number the minimum would be 0 and no card would
        // be returned.
        if (zone == ZONE_LIBRARY && filter.GetPortion() > 0) count = std::min(count, size_t(filter.GetPortion()));
        cards.insert(cards.end(), cardsThere.begin(), cardsThere.begin() + std::ptrdiff_t(count));
    }
    return cards;
}

// Common path of the four ChooseItem script methods and of LookAtPlayersHand. It adjusts the
// running object's filter, reveals the candidates, then starts a target query that writes to the
// answer chest. The item count and prompts are read from the player as they stand, so callers set
// them first. With a list the question is over its cards and not over the filter. False means that
// no question was started.
bool CPlayer::AskChooseItems(CDataChest* answer, uint32_t flags, CDataChest* list)
{
    CObject* source = runningObject(m_duel);
    // These tests come before anything is changed, so a refused question leaves the answer chest
    // and the filter as they were. A target query that is still open also refuses the new one.
    if (!m_duel || !source || !answer || m_querySlots.GetTargetQuery()) return false;
    const ICardAbility* ability = m_duel->GetEffectContext().ability;

    // The answer starts without a target definition; an empty one needs no record.
    const bool heldDefinition = answer->GetTargetDefinitionIndex() != -1 || answer->GetTargetDefinitionAbility();
    // What the chest held has to be worked out before this call, since the reset wipes it. A
    // definition counts as held if its index is not -1 or it has an ability; index 0 without an
    // ability is therefore held. The argument is true when nothing was held or during a replay.
    answer->ResetTargetDefinition(!heldDefinition || isReplaying());

    // This is a reference to the source object's own filter, not a copy, so the two settings below
    // stay on that object after the question is asked.
    CFilter& filter = source->GetFilter();
    filter.SetCheckTargeting(false);
    filter.SetExcludeMoving(true);
    // Applies only to a filter over libraries, never to a given list. RevealLibrary is used when
    // one owner is named and the whole library is searched; with a portion or a reverse portion,
    // only the cards collected further down are shown.
    if (!list && filter.GetZone() == ZONE_LIBRARY) {
        CPlayer* owner = filter.GetZonePlayer();
        if (owner && filter.GetPortion() <= 0 && !filter.GetReversePortion()) owner->RevealLibrary(true, this);
        // A search with conditions may end without a choice, even if a matching card is there, so
        // the question becomes optional. A filter with an empty root keeps the flags the caller
        // gave, and so does a player whose choices are made automatically.
        if (!filter.IsRootEmpty() && !AutoChooses()) flags |= TARGET_OPTIONAL;
    }

    // What may be chosen is shown to the chooser's team first.
    const std::vector<CObject*> cards = choosableCards(filter, list);
    // In a computer copy of the duel, cards are marked as revealed only when the team the computer
    // is searching for is this player's own. In the real duel, having a team is enough.
    const bool copy = isComputerCopy();
    const bool mayReveal =
        m_team && (!copy || m_duel->GetServices().computer->GetSearchingTeam(*m_duel) == m_team);
    // Holds only the cards newly revealed by this question. Cards the team could already see are
    // skipped, so they are not presented a second time.
    std::vector<CObject*> revealed;
    if (mayReveal) {
        for (CObject* card : cards) {
            if (card->IsRevealedTo(m_team)) continue;
            card->SetRevealedTo(m_team, true, false);
            revealed.push_back(card);
        }
    }
    // The presentation belongs to the real duel, so a computer copy marks cards without showing
    // them. With nothing newly revealed there is nothing to show.
    if (!copy && !revealed.empty()) m_duel->GetServices().presentation->ShowRevealedCards(revealed, this);

    TargetQueryRequest request;
    request.source = source;
    request.ability = ability;
    // Exactly one of filter and given is set, which tells the query where its candidates come
    // from. Both the request and the vector of cards are locals of this method, so no pointer to
    // them may be kept after StartTargetQuery returns.
    request.filter = list ? nullptr : &filter;
    request.given = list ? &cards : nullptr;
    request.answer = answer;
    request.count = m_itemCount;
    request.prompts = m_itemPrompts;
    request.flags = flags;
    request.cancellable = CanCancelDecision(ability, source);
    return StartTargetQuery(request, true);
}

// Looking at a hand is a choose-items question in which nothing can be taken: the filter is
// pointed at the owner's hand and AskChooseItems does the revealing. It does nothing without a
// running object or an owner.
void CPlayer::LookAtPlayersHand(CPlayer* owner)
{
    CObject* source = runningObject(m_duel);
    if (!m_duel || !source || !owner) return;
    // The reset must come before the zone is set, or it would wipe the zone again. It also drops
    // the conditions the script had put on the running object's filter, so a script that needs
    // them afterwards has to set them again.
    source->GetFilter().Reset(m_duel);
    source->GetFilter().SetZone(ZONE_HAND, owner);
    // The chest only receives the choice of nothing, so it is a scratch chest nobody keeps.
    const CDataChestRef look = CDataChestRef::Adopt(m_duel->GetScratchChests().Acquire(CHEST_TAG_HAND_LOOK));
    // Clears the prompts of an earlier question first, because AskChooseItems passes on whatever
    // prompts the player still holds.
    ResetItemPrompts(0);
    AskChooseItems(look.get(), TARGET_LOOK_ONLY, nullptr);
}

// ---- copies of spells and casting from scripts ------------------------------------------------------

CObject* CPlayer::CopySpell(CObject* card, CDataChest* chest)
{
    // Builds a token from the card's spec, turns it into a copy of the spell and puts it in the
    // zone where the original is. Null is returned when there is no duel, card or spec, or when no
    // token could be acquired; in these cases no copy is moved and the stack is unchanged.
    if (!m_duel || !card || !card->GetSpecPtr()) return nullptr;
    CObject* copy = m_duel->AcquireToken(card->GetSpecPtr(), this, false);
    if (!copy) return nullptr;
    // The token takes on the spell's details before it moves, so whatever reacts to the move
    // already sees a finished copy.
    copy->MakeSpellCopy(chest, card);
    const ZoneNumber zone = static_cast<ZoneNumber>(card->GetZone());
    copy->MoveToZone(zone, this, -1, 0, false);
    // A copy on the stack needs a stack entry. One is pushed only if the copy really arrived
    // there, as its zone is read again after the move, and only if it has no entry yet. This way
    // the move may make the entry itself without the copy being listed twice.
    if (zone == ZONE_STACK && copy->GetZone() == ZONE_STACK && !m_duel->GetStack().FindSpellEntry(copy))
        m_duel->GetStack().PushSpell(-1, copy, CStack::POSITION_TOP);
    return copy;
}

bool CPlayer::CastForFree(CObject* card, const CAbility* castingAbility)
{
    // A null card gives false. The casting ability is null for a plain free cast; the
    // resource-cost methods pass the ability they found on the running object.
    return card && card->Play(this, true, true, true, castingAbility);
}

// ---- damage-prevention shields -----------------------------------------------------------------------

void CPlayer::AddPreventShield(int32_t amount, bool excludesCombat)
{
    // Which sources the shield covers is taken from the script running now, so this must be called
    // while that script's effect is the running one.
    m_shields.AddPreventDamage(amount, excludesCombat, CFilterShieldTest::FromRunningScript(m_duel, false));
}

void CPlayer::AddPreventNextShield(int32_t amount, bool excludesCombat, CObject* source)
{
    // A given source limits the shield to that one object. Without it the test comes from the
    // running script, as in AddPreventShield.
    m_shields.AddPreventNextDamage(amount, excludesCombat, nullptr,
                                   source ? std::make_unique<CSourceObjectShieldTest>(source)
                                          : CFilterShieldTest::FromRunningScript(m_duel, false));
}

// Takes no amount: a protection shield either covers a source or does not, and IsProtectedFrom
// gives the answer.
void CPlayer::AddProtectionShield() { m_shields.AddProtection(CFilterShieldTest::FromRunningScript(m_duel, true)); }

bool CPlayer::IsProtectedFrom(const CObject* source)
{
    // The shields need the time as well as the source. Without a duel there is no clock to read,
    // so 0 is passed.
    const float now = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    return m_shields.IsProtectedFrom(source, now);
}

int CPlayer::LuaPreventDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    // The script gives the amount first, then a number used as a yes or no: any value except 0
    // leaves combat damage out of the shield.
    stack.PopS32(amount).PopS32(flag);
    AddPreventShield(amount, flag != 0);
    return 0;
}

int CPlayer::LuaPreventNextDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    stack.PopS32(amount).PopS32(flag);
    // The optional third argument is the source. It is popped only after both integers, and nil
    // gives a shield tested by the running script's filter.
    AddPreventNextShield(amount, flag != 0, qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CPlayer::LuaProtection(IStack&)
{
    AddProtectionShield();
    return 0;
}

// ---- script class "__Player" -------------------------------------------------------------------

int CPlayer::LuaRevealHand(IStack&)
{
    RevealHand();
    return 0;
}

int CPlayer::LuaLookAtPlayersHand(IStack& stack)
{
    // A nil player is harmless here, because LookAtPlayersHand returns at once when it has no
    // owner.
    LookAtPlayersHand(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int CPlayer::LuaChooseItem(IStack& stack)
{
    std::string prompt;
    stack.PopString(prompt);
    CDataChest* answer = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    const uint32_t flags = static_cast<uint32_t>(popOptionalInt(stack, 0));
    // ChooseItem always asks for a single item, so it replaces the prompts of any earlier question
    // with its own in slot 0. This has to happen before AskChooseItems, which copies count and
    // prompts into the request.
    ResetItemPrompts(1);
    SetItemPrompt(0, prompt);
    AskChooseItems(answer, flags, nullptr);
    return 0;
}

int CPlayer::LuaChooseItems(IStack& stack)
{
    // Unlike ChooseItem this resets nothing: the count and prompts the player holds now are used.
    // The script has to prepare them beforehand, or those of an earlier question are used again.
    CDataChest* answer = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    const uint32_t flags = static_cast<uint32_t>(popOptionalInt(stack, 0));
    AskChooseItems(answer, flags, nullptr);
    return 0;
}

int CPlayer::LuaChooseItemFromDC(IStack& stack)
{
    std::string prompt;
    stack.PopString(prompt);
    // The list comes before the answer. Both are data chests, so the pops cannot notice if a
    // script or a change here swaps them: the question would then offer the answer chest's cards
    // and write into the list.
    CDataChest* list = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    CDataChest* answer = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    const uint32_t flags = static_cast<uint32_t>(popOptionalInt(stack, 0));
    ResetItemPrompts(1);
    SetItemPrompt(0, prompt);
    // Without a list the question is over the running object's filter, as ChooseItem's.
    AskChooseItems(answer, flags, list);
    return 0;
}

int CPlayer::LuaChooseItemsFromDC(IStack& stack)
{
    // Takes the list, then the answer, as ChooseItemFromDC does after its prompt. The count and
    // prompts are those already set, as with ChooseItems.
    CDataChest* list = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    CDataChest* answer = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    const uint32_t flags = static_cast<uint32_t>(popOptionalInt(stack, 0));
    AskChooseItems(answer, flags, list);
    return 0;
}

int CPlayer::LuaSetItemPrompt(IStack& stack)
{
    const int32_t index = popInt(stack);
    std::string key;
    stack.PopString(key);
    SetItemPrompt(index, key);
    return 0;
}

int CPlayer::LuaAskMultipleChoiceQuestion(IStack& stack)
{
    std::string title;
    std::string body;
    stack.PopString(title);
    // The body is optional but holds its place: a script that has a subject and no body passes
    // nil, so that the subject is not read as the body.
    const bool hasBody = popOptionalString(stack, body);
    CObject* subject = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    AskMessageBoxQuestion(hasBody ? &body : nullptr, subject, runningObject(m_duel), title, MESSAGE_KIND_CHOICE, 1, 1);
    return 0;
}

int CPlayer::LuaAddNumericalChoiceAnswer(IStack& stack)
{
    const int32_t value = popInt(stack);
    // The answer is added to the query in the message box slot, so that slot must be filled before
    // a script adds numbers. With an empty slot the number is dropped without an error.
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query) return 0;
    MessageBoxChoice choice;
    choice.value = value;
    // The number is also its own label: 3 becomes the value 3 with the text "3", so no text key is
    // needed.
    choice.text = std::to_wstring(value);
    query->CopyAnswer(choice);
    return 0;
}

int CPlayer::LuaAskNumericalChoiceQuestion(IStack& stack)
{
    std::string title;
    std::string body;
    stack.PopString(title);
    const bool hasBody = popOptionalString(stack, body);
    // Follows the same path as the multiple-choice question, but with no subject object and with
    // the kind that marks the answers as numbers.
    AskMessageBoxQuestion(hasBody ? &body : nullptr, nullptr, runningObject(m_duel), title, MESSAGE_KIND_NUMBER, 1, 1);
    return 0;
}

int CPlayer::LuaLoseLife(IStack& stack)
{
    // The script receives what LoseLife returns and not the amount it asked for, so it can go on
    // with the actual result. GainLife works the same way.
    stack.PushS32(LoseLife(PopScriptAmount(stack, "LoseLife")));
    return 1;
}

int CPlayer::LuaGainLife(IStack& stack)
{
    stack.PushS32(GainLife(PopScriptAmount(stack, "GainLife")));
    return 1;
}

int CPlayer::LuaSetLifeTotal(IStack& stack)
{
    SetLifeTotal(PopScriptAmount(stack, "SetLifeTotal"), false);
    return 0;
}

int CPlayer::LuaGetLifeTotal(IStack& stack)
{
    stack.PushS32(GetLifeTotal());
    return 1;
}

int CPlayer::LuaAddPoisonCounters(IStack& stack)
{
    const int32_t amount = PopScriptAmount(stack, "AddPoisonCounters");
    // Zero and negative amounts are ignored, so this method can't be used to take poison counters
    // away.
    if (amount > 0) AddPoisonCounters(amount);
    return 0;
}

int CPlayer::LuaGetTeam(IStack& stack)
{
    // A player without a team gives the script nil.
    CLuaClass<CTeam>::PushOrNil(stack, m_team);
    return 1;
}

int CPlayer::LuaShuffleLibrary(IStack&)
{
    ShuffleLibrary(false, true);
    return 0;
}

int CPlayer::LuaDrawCard(IStack&)
{
    DrawCard(false);
    return 0;
}

int CPlayer::LuaDrawCards(IStack& stack)
{
    // A card's draws are draws of the rules, one by one: each plays its sound and fires
    // DREW_CARD, so "whenever you draw" triggers and the log see them. (The silent DrawCards is
    // for the opening hand and mulligans.) 0 draws the opening hand size, as the silent form does.
    // Past the library's size a draw only tries an empty library again: one such try is enough.
    int32_t count = popInt(stack);
    if (count == 0) count = m_openingHandSize;
    // With 5 cards in the library and a count of 10 the loop runs min(10, 6) = 6 times: five draws
    // and one try on the empty library. A negative count passes through unchanged and the loop
    // does not run.
    count = std::min(count, static_cast<int32_t>(m_library.size()) + 1);
    for (int32_t k = 0; k < count; ++k) DrawCard(false);
    return 0;
}

int CPlayer::LuaMillCards(IStack& stack)
{
    MillCards(popInt(stack));
    return 0;
}

int CPlayer::LuaDiscardRandomCard(IStack&)
{
    // With no card to pick the result is null, and nothing is discarded.
    if (CObject* card = GetRandomHandCard(true)) card->Discard();
    return 0;
}

int CPlayer::LuaDiscardHand(IStack& stack)
{
    stack.PushS32(DiscardHand());
    return 1;
}

int CPlayer::LuaLibraryGetTop(IStack& stack)
{
    // Index 0 is the top of the library, so Library_GetNth with 0 gives the same card.
    CLuaClass<CObject>::PushOrNil(stack, GetLibraryNth(0, true));
    return 1;
}

int CPlayer::LuaLibraryGetNth(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetLibraryNth(popInt(stack), true));
    return 1;
}

int CPlayer::LuaLibraryGetBottom(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetLibraryNthFromBottom(0, true));
    return 1;
}

int CPlayer::LuaLibraryCount(IStack& stack)
{
    // Indexes start at 0, so for a count of 3 a script walks from 0 to 2. The four library methods
    // pass the same flag; keep it equal in all of them so that count and indexes describe the same
    // cards.
    stack.PushS32(GetLibraryCount(true));
    return 1;
}

int CPlayer::LuaPlaneDeckGetTop(IStack& stack)
{
    // The plane deck is shared by the whole duel, so this gives the same card whichever player the
    // script asks.
    CLuaClass<CObject>::PushOrNil(stack, nthOfDuelZone(m_duel, 0));
    return 1;
}

int CPlayer::LuaPlaneDeckGetNth(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, nthOfDuelZone(m_duel, popInt(stack)));
    return 1;
}

int CPlayer::LuaPlaneDeckGetBottom(IStack& stack)
{
    const ObjectVector* deck = m_duel ? m_duel->GetDuelZone(ZONE_PLANE_DECK) : nullptr;
    // Counts from the back, where 0 is the last card. A missing duel or deck gives nil.
    CLuaClass<CObject>::PushOrNil(stack, deck ? NthObjectFromBack(*deck, 0) : nullptr);
    return 1;
}

int CPlayer::LuaPlaneDeckCount(IStack& stack)
{
    stack.PushS32(CountObjectsInZone(ZONE_PLANE_DECK));
    return 1;
}

int CPlayer::LuaGraveyardGetNth(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetGraveyardNth(popInt(stack)));
    return 1;
}

int CPlayer::LuaGraveyardCount(IStack& stack)
{
    stack.PushS32(GetGraveyardCount());
    return 1;
}

int CPlayer::LuaHandGetRandom(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetRandomHandCard(true));
    return 1;
}

int CPlayer::LuaHandGetNth(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetHandNthCard(popInt(stack)));
    return 1;
}

int CPlayer::LuaHandCount(IStack& stack)
{
    stack.PushS32(GetHandCount(true));
    return 1;
}

int CPlayer::LuaMoveLocalZone(IStack& stack)
{
    // Each argument is popped in its own statement. C++ does not fix the order in which the
    // arguments of a call are evaluated, so pops placed inside the call could swap the two zones.
    // The position may be left out and is then 0.
    const int32_t from = popInt(stack);
    const int32_t to = popInt(stack);
    const int32_t position = popOptionalInt(stack, 0);
    MoveLocalZone(static_cast<ZoneNumber>(from), static_cast<ZoneNumber>(to), position);
    return 0;
}

int CPlayer::LuaMyTurn(IStack& stack)
{
    stack.PushBool(IsMyTurn());
    return 1;
}

int CPlayer::LuaIsAI(IStack& stack)
{
    stack.PushBool(IsAI());
    return 1;
}

int CPlayer::LuaIsHuman(IStack& stack)
{
    stack.PushBool(IsHuman());
    return 1;
}

int CPlayer::LuaGetGlobalIndex(IStack& stack)
{
    stack.PushS32(GetGlobalIndex());
    return 1;
}

int CPlayer::LuaIsSorceryTime(IStack& stack)
{
    // The duel is tested first, so the turn structure is not reached through a null pointer.
    // Sorcery timing alone is not enough: it must also be this player's turn.
    stack.PushBool(m_duel && IsMyTurn() && m_duel->GetTurnStructure().IsSorceryTiming());
    return 1;
}

int CPlayer::LuaGetCurrentCharacteristics(IStack& stack)
{
    // Pushes the address of the player's own member and not a copy, so what a script writes
    // through Bool_Set or Int_Set changes this player directly.
    CLuaClass<CPlayerCharacteristics>::PushOrNil(stack, &m_characteristics);
    return 1;
}

int CPlayer::LuaWinGame(IStack&)
{
    WinGame();
    return 0;
}

int CPlayer::LuaLoseGame(IStack&)
{
    LoseGame();
    return 0;
}

int CPlayer::LuaGetOpponent(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetOpponent());
    return 1;
}

int CPlayer::LuaGetNextPlayer(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetNextPlayerInSeating());
    return 1;
}

int CPlayer::LuaGetNextPlayerInTeam(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_nextInTeam);
    return 1;
}

int CPlayer::LuaGetPredominantColour(IStack& stack)
{
    stack.PushS32(GetPredominantColour());
    return 1;
}

int CPlayer::LuaHasLandOfColour(IStack& stack)
{
    stack.PushBool(HasLandOfColour(popInt(stack)));
    return 1;
}

int CPlayer::LuaOpponentHasLandOfColour(IStack& stack)
{
    stack.PushBool(OpponentHasLandOfColour(popInt(stack)));
    return 1;
}

int CPlayer::LuaCountBasicLandTypes(IStack& stack)
{
    stack.PushS32(CountBasicLandTypes());
    return 1;
}

int CPlayer::LuaGetUniqueID(IStack& stack)
{
    stack.PushS32(m_uniqueId);
    return 1;
}

int CPlayer::LuaCopySpell(IStack& stack)
{
    CObject* card = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    CDataChest* chest = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    // The script gets the new copy, or nil when CopySpell could not make one.
    CLuaClass<CObject>::PushOrNil(stack, CopySpell(card, chest));
    return 1;
}

int CPlayer::LuaCanCastSpellForFree(IStack& stack)
{
    CObject* card = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    // Only the plain available result counts as yes; every other answer, and a nil card, gives
    // false. The card is only checked here and not played.
    stack.PushBool(card && card->CheckPlayable(this, nullptr, true, true, true, nullptr, false) == AVAILABILITY_AVAILABLE);
    return 1;
}

int CPlayer::LuaCastSpellForFree(IStack& stack)
{
    // The result of the cast is dropped, so a script that needs to know whether the card can be
    // cast asks CanCastSpellForFree first.
    CastForFree(qv_Lua_PopTableObjectOrNil<CObject>(stack), nullptr);
    return 0;
}

int CPlayer::LuaCanCastSpellUsingResourceCost(IStack& stack)
{
    CObject* card = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    const int32_t id = popInt(stack);
    // The resource id is looked up on the running object, not on the card to be cast: the effect's
    // own card declares the cost. An unknown id finds no ability and the answer is false.
    const CAbility* ability = findResourceAbility(runningObject(m_duel), id);
    stack.PushBool(card && ability &&
                   card->CheckPlayable(this, nullptr, true, true, true, ability, false) == AVAILABILITY_AVAILABLE);
    return 1;
}

int CPlayer::LuaCastSpellUsingResourceCost(IStack& stack)
{
    CObject* card = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    const int32_t id = popInt(stack);
    // The id was popped in its own statement above, after the card, which keeps the script's
    // argument order. The ability again comes from the running object.
    CastForFree(card, findResourceAbility(runningObject(m_duel), id));
    return 0;
}

int CPlayer::LuaPlayerDataChest(IStack& stack)
{
    CLuaClass<CDataChest>::PushOrNil(stack, GetDataChest());
    return 1;
}

int CPlayer::LuaOutOfTheGame(IStack& stack)
{
    stack.PushBool(IsOutOfTheGame());
    return 1;
}

int CPlayer::LuaGetTotalMana(IStack& stack)
{
    CManaCost available;
    CCostPlan::CountAvailableMana(*this, available, false);
    // A total below 0 is reported as 0, so scripts can use the result as a count without a check.
    stack.PushS32(std::max(available.GetConvertedTotal(), 0));
    return 1;
}

int CPlayer::LuaCanPayManaCost(IStack& stack)
{
    std::string text;
    stack.PopString(text);
    CManaCost cost;
    cost.ParseAnsi(text);
    CManaCost available;
    // Compares the parsed cost with the same count of available mana that GetTotalMana uses. This
    // is only a test: nothing is paid, and PayManaCost has to follow.
    CCostPlan::CountAvailableMana(*this, available, false);
    stack.PushBool(CManaCost::CanPay(nullptr, cost, available, nullptr));
    return 1;
}

int CPlayer::LuaPayManaCost(IStack& stack)
{
    std::string text;
    stack.PopString(text);
    // The text is popped before this test, so the argument is taken from the stack even when there
    // is no duel.
    if (!m_duel) return 0;
    CManaCost cost;
    cost.ParseAnsi(text);
    const DuelEffectContext& running = m_duel->GetEffectContext();
    // The payment is queued as a decision and not made here, so the script must not count on it
    // being paid when this call returns. The running object and ability go along to say what the
    // payment is for. The cost is a local that ends with this method, so its address must not be
    // kept.
    QueueDecision(DECISION_MANA_COST, running.object, -1, running.ability, &cost, 1,
                  nullptr);
    return 0;
}

int CPlayer::LuaCanPayResourceCost(IStack& stack)
{
    const int32_t id = popInt(stack);
    CObject* object = runningObject(m_duel);
    CAbility* ability = findResourceAbility(object, id);
    bool payable = false;
    if (ability) {
        // The plan is a local used only for the question. It needs its player, object and ability
        // before the costs are added, and CanPay comes last, when the costs are in. Without a
        // matching ability no plan is built and the answer stays false.
        CCostPlan plan;
        plan.SetUp(this, object, ability, nullptr);
        plan.AddCollection(ability->GetCosts(), 1);
        payable = plan.CanPay();
    }
    stack.PushBool(payable);
    return 1;
}

int CPlayer::LuaPayResourceCost(IStack& stack)
{
    const int32_t id = popInt(stack);
    CObject* object = runningObject(m_duel);
    // Finds the ability just as CanPayResourceCost does, so both speak of the same cost. An id
    // that matches nothing queues no decision.
    if (CAbility* ability = findResourceAbility(object, id))
        QueueDecision(DECISION_RESOURCE_COST, object, -1, &ability->GetDeclared(),
                      nullptr, 1, nullptr);
    return 0;
}

int CPlayer::LuaSacrifice(IStack& stack)
{
    CObject* object = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    // False covers both a nil object and a sacrifice that did not happen; the script can't tell
    // them apart.
    stack.PushBool(object && object->Sacrifice(this));
    return 1;
}

int CPlayer::LuaChooseNewTargets(IStack& stack)
{
    // The new choice is only queued, so the targets may still be the old ones when the script goes
    // on. Nil is ignored.
    if (CObject* object = qv_Lua_PopTableObjectOrNil<CObject>(stack)) object->QueueChooseNewTargets(this);
    return 0;
}

int CPlayer::LuaDisplayMessage(IStack& stack)
{
    std::string key;
    stack.PopString(key);
    DisplayMessage(key);
    return 0;
}

int CPlayer::LuaAddBadge(IStack& stack)
{
    const int32_t id = popInt(stack);
    std::string key;
    stack.PopString(key);
    // Both arguments are popped first, so the stack is left the same in either case. A computer
    // copy adds no badge, because its moves are only tried out.
    if (!isComputerCopy()) AddBadge(id, key);
    return 0;
}

int CPlayer::LuaMarkForFilter(IStack&)
{
    // Stores the duel's present mark on the player and overwrites any earlier one. Without a duel
    // the old mark stays.
    if (m_duel) m_filterMark = m_duel->GetFilterMark();
    return 0;
}

int CPlayer::LuaFlipCoin(IStack&)
{
    // The result is not returned here; the script reads it with GetFlipResult.
    FlipCoin();
    return 0;
}

int CPlayer::LuaGetFlipResult(IStack& stack)
{
    stack.PushS32(GetFlipResult());
    return 1;
}

int CPlayer::LuaGetAlwaysUseOptionalAbilitiesSetting(IStack& stack)
{
    stack.PushBool(UsesOptionalAbilitiesAutomatically());
    return 1;
}

int CPlayer::LuaAddPlayScore(IStack& stack)
{
    const int32_t amount = popInt(stack);
    // Adding 0 changes nothing, so it is left out of the undo buffer too.
    if (amount == 0) return 0;
    // The old score must be read before the change, because the undo record holds both values:
    // adding 5 to a score of 10 records 10 and 15. A replay or a computer copy changes the score
    // but records nothing.
    const float before = m_playScore;
    AddPlayScore(static_cast<float>(amount));
    if (m_duel && !isReplaying() && !isComputerCopy()) m_duel->GetUndoBuffer().RecordPlayScore(this, before, m_playScore);
    return 0;
}

// The table is a function-local static, built on the first call and kept until the program ends,
// so the returned pointer stays valid. The entry with a null name marks the end; new methods must
// go before it, or a reader that stops there will not find them.
const LuaMethodEntry<CPlayer>* CPlayer::LuaMethods()
{
    // Card scripts call these by name; the order is the class's method order. Both choice results
    // read the same answers.
    static const LuaMethodEntry<CPlayer> methods[] = {
        {"RevealHand", &CPlayer::LuaRevealHand},
        {"LookAtPlayersHand", &CPlayer::LuaLookAtPlayersHand},
        {"ChooseItem", &CPlayer::LuaChooseItem},
        {"ChooseItems", &CPlayer::LuaChooseItems},
        {"ChooseItemFromDC", &CPlayer::LuaChooseItemFromDC},
        {"ChooseItemsFromDC", &CPlayer::LuaChooseItemsFromDC},
        {"SetItemCount", &CPlayer::LuaSetItemCount},
        {"SetItemPrompt", &CPlayer::LuaSetItemPrompt},
        {"BeginNewMultipleChoice", &CPlayer::LuaBeginNewMultipleChoice},
        {"AddMultipleChoiceAnswer", &CPlayer::LuaAddMultipleChoiceAnswer},
        {"AskMultipleChoiceQuestion", &CPlayer::LuaAskMultipleChoiceQuestion},
        {"BeginNewNumericalChoice", &CPlayer::LuaBeginNewNumericalChoice},
        {"AddNumericalChoiceAnswer", &CPlayer::LuaAddNumericalChoiceAnswer},
        {"AskNumericalChoiceQuestion", &CPlayer::LuaAskNumericalChoiceQuestion},
        {"GetMultipleChoiceResult", &CPlayer::LuaGetMultipleChoiceResult},
        {"GetNumericalChoiceResult", &CPlayer::LuaGetMultipleChoiceResult},
        {"ChooseColour", &CPlayer::LuaChooseColour},
        {"GetLifeTotal", &CPlayer::LuaGetLifeTotal},
        {"SetLifeTotal", &CPlayer::LuaSetLifeTotal},
        {"GainLife", &CPlayer::LuaGainLife},
        {"LoseLife", &CPlayer::LuaLoseLife},
        {"AddPoisonCounters", &CPlayer::LuaAddPoisonCounters},
        {"GetTeam", &CPlayer::LuaGetTeam},
        {"ShuffleLibrary", &CPlayer::LuaShuffleLibrary},
        {"DrawCard", &CPlayer::LuaDrawCard},
        {"DrawCards", &CPlayer::LuaDrawCards},
        {"MillCards", &CPlayer::LuaMillCards},
        {"DiscardRandomCard", &CPlayer::LuaDiscardRandomCard},
        {"DiscardHand", &CPlayer::LuaDiscardHand},
        {"Library_GetTop", &CPlayer::LuaLibraryGetTop},
        {"Library_GetNth", &CPlayer::LuaLibraryGetNth},
        {"Library_GetBottom", &CPlayer::LuaLibraryGetBottom},
        {"Library_Count", &CPlayer::LuaLibraryCount},
        {"PlaneDeck_GetTop", &CPlayer::LuaPlaneDeckGetTop},
        {"PlaneDeck_GetNth", &CPlayer::LuaPlaneDeckGetNth},
        {"PlaneDeck_GetBottom", &CPlayer::LuaPlaneDeckGetBottom},
        {"PlaneDeck_Count", &CPlayer::LuaPlaneDeckCount},
        {"Graveyard_GetNth", &CPlayer::LuaGraveyardGetNth},
        {"Graveyard_Count", &CPlayer::LuaGraveyardCount},
        {"Hand_GetRandom", &CPlayer::LuaHandGetRandom},
        {"Hand_GetNth", &CPlayer::LuaHandGetNth},
        {"Hand_Count", &CPlayer::LuaHandCount},
        {"MoveLocalZone", &CPlayer::LuaMoveLocalZone},
        {"Protection", &CPlayer::LuaProtection},
        {"PreventDamage", &CPlayer::LuaPreventDamage},
        {"PreventNextDamage", &CPlayer::LuaPreventNextDamage},
        {"MyTurn", &CPlayer::LuaMyTurn},
        {"IsAI", &CPlayer::LuaIsAI},
        {"IsHuman", &CPlayer::LuaIsHuman},
        {"GetGlobalIndex", &CPlayer::LuaGetGlobalIndex},
        {"IsSorceryTime", &CPlayer::LuaIsSorceryTime},
        {"GetCurrentCharacteristics", &CPlayer::LuaGetCurrentCharacteristics},
        {"WinGame", &CPlayer::LuaWinGame},
        {"LoseGame", &CPlayer::LuaLoseGame},
        {"GetOpponent", &CPlayer::LuaGetOpponent},
        {"GetNextPlayer", &CPlayer::LuaGetNextPlayer},
        {"GetNextPlayerInTeam", &CPlayer::LuaGetNextPlayerInTeam},
        {"GetPredominantColour", &CPlayer::LuaGetPredominantColour},
        {"HasLandOfColour", &CPlayer::LuaHasLandOfColour},
        {"OpponentHasLandOfColour", &CPlayer::LuaOpponentHasLandOfColour},
        {"CountBasicLandTypes", &CPlayer::LuaCountBasicLandTypes},
        {"GetUniqueID", &CPlayer::LuaGetUniqueID},
        {"CopySpell", &CPlayer::LuaCopySpell},
        {"CanCastSpellForFree", &CPlayer::LuaCanCastSpellForFree},
        {"CastSpellForFree", &CPlayer::LuaCastSpellForFree},
        {"CanCastSpellUsingResourceCost", &CPlayer::LuaCanCastSpellUsingResourceCost},
        {"CastSpellUsingResourceCost", &CPlayer::LuaCastSpellUsingResourceCost},
        {"PlayerDataChest", &CPlayer::LuaPlayerDataChest},
        {"OutOfTheGame", &CPlayer::LuaOutOfTheGame},
        {"GetTotalMana", &CPlayer::LuaGetTotalMana},
        {"CanPayManaCost", &CPlayer::LuaCanPayManaCost},
        {"PayManaCost", &CPlayer::LuaPayManaCost},
        {"CanPayResourceCost", &CPlayer::LuaCanPayResourceCost},
        {"PayResourceCost", &CPlayer::LuaPayResourceCost},
        {"Starward", &CPlayer::LuaStarward},
        {"Sacrifice", &CPlayer::LuaSacrifice},
        {"ChooseNewTargets", &CPlayer::LuaChooseNewTargets},
        {"DisplayMessage", &CPlayer::LuaDisplayMessage},
        {"AddBadge", &CPlayer::LuaAddBadge},
        {"MarkForFilter", &CPlayer::LuaMarkForFilter},
        {"SetCustomQueryInstructionValue", &CPlayer::LuaSetCustomQueryInstructionValue},
        {"SetCustomQueryInstructionCardPtr", &CPlayer::LuaSetCustomQueryInstructionCardPtr},
        {"FlipCoin", &CPlayer::LuaFlipCoin},
        {"GetFlipResult", &CPlayer::LuaGetFlipResult},
        {"GetAlwaysUseOptionalAbilitiesSetting", &CPlayer::LuaGetAlwaysUseOptionalAbilitiesSetting},
        {"AddPlayScore", &CPlayer::LuaAddPlayScore},
        {nullptr},
    };
    return methods;
}

// ---- script class "__PlayerCharacteristics" ---------------------------------------------------------

namespace {

// A "__Player" argument, or nil or nothing (clears). Another class is the script's error.
int luaSetAttackController(CPlayerCharacteristics& self, IStack& stack)
{
    self.SetAttackController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int luaSetBlockController(CPlayerCharacteristics& self, IStack& stack)
{
    self.SetBlockController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

// A slot outside the set is the script's mistake: an error naming the method and the range, not a
// silent false or 0 and a lost write.
int32_t popSlot(IStack& stack, const char* method, int32_t count)
{
    // With a count of 4, slots 0 to 3 pass, while -1 and 4 raise the error with the range 0 to 3.
    // The casts to int match the %d in the format, which a variable argument list does not check.
    const int32_t slot = popInt(stack);
    if (slot < 0 || slot >= count)
        stack.Error("%s: slot %d is out of range (0 to %d)", method, static_cast<int>(slot), static_cast<int>(count - 1));
    return slot;
}
// This helper and popIntSlot tie each kind of slot to its own limit, so that a boolean slot is not
// measured against the number of integer slots. The method name passed in appears in the script's
// error, so keep it equal to the name in the table below.
int32_t popBoolSlot(IStack& stack, const char* method)
{
    return popSlot(stack, method, CPlayerCharacteristics::BOOL_SLOTS);
}
int32_t popIntSlot(IStack& stack, const char* method)
{
    return popSlot(stack, method, CPlayerCharacteristics::INT_SLOTS);
}

int luaBoolGet(CPlayerCharacteristics& self, IStack& stack)
{
    stack.PushBool(self.GetBool(popBoolSlot(stack, "Bool_Get")));
    return 1;
}

int luaBoolSet(CPlayerCharacteristics& self, IStack& stack)
{
    // The slot is popped and checked before the value, in a statement of its own. As arguments of
    // one call the two pops could run in either order.
    const int32_t slot = popBoolSlot(stack, "Bool_Set");
    bool value = false;
    // Starts as false, which is what gets stored if the pop writes nothing.
    stack.PopBool(value);
    self.SetBool(slot, value);
    return 0;
}

int luaIntGet(CPlayerCharacteristics& self, IStack& stack)
{
    stack.PushS32(self.GetInt(popIntSlot(stack, "Int_Get")));
    return 1;
}

int luaIntSet(CPlayerCharacteristics& self, IStack& stack)
{
    const int32_t slot = popIntSlot(stack, "Int_Set");
    // One pop inside the call is fine, since the slot has already been taken and there is no
    // second pop whose order could change.
    self.SetInt(slot, popInt(stack));
    return 0;
}

int luaIntIncrement(CPlayerCharacteristics& self, IStack& stack)
{
    // Takes a slot and no amount; a script that wants to name the amount uses Int_Increase, which
    // pops it after the slot.
    self.IncrementInt(popIntSlot(stack, "Int_Increment"));
    return 0;
}

int luaIntDecrement(CPlayerCharacteristics& self, IStack& stack)
{
    self.DecrementInt(popIntSlot(stack, "Int_Decrement"));
    return 0;
}

int luaIntIncrease(CPlayerCharacteristics& self, IStack& stack)
{
    const int32_t slot = popIntSlot(stack, "Int_Increase");
    self.IncreaseInt(slot, popInt(stack));
    return 0;
}

int luaIntDecrease(CPlayerCharacteristics& self, IStack& stack)
{
    const int32_t slot = popIntSlot(stack, "Int_Decrease");
    // The amount is passed on unchecked, as only the slot has a range test. A negative amount
    // therefore reaches DecreaseInt as it is.
    self.DecreaseInt(slot, popInt(stack));
    return 0;
}

} // namespace

const LuaMethodEntry<CPlayerCharacteristics>* CPlayer::CharacteristicsLuaMethods()
{
    using C = CPlayerCharacteristics;
    // These entries leave the second field null and fill the third, because the methods are free
    // functions that take the characteristics as their first parameter, while the player's table
    // uses member functions. The null name ends this table as well.
    static const LuaMethodEntry<C> methods[] = {
        {"Bool_Get", nullptr, &luaBoolGet},
        {"Bool_Set", nullptr, &luaBoolSet},
        {"Int_Get", nullptr, &luaIntGet},
        {"Int_Set", nullptr, &luaIntSet},
        {"Int_Increment", nullptr, &luaIntIncrement},
        {"Int_Decrement", nullptr, &luaIntDecrement},
        {"Int_Increase", nullptr, &luaIntIncrease},
        {"Int_Decrease", nullptr, &luaIntDecrease},
        {"SetAttackController", nullptr, &luaSetAttackController},
        {"SetBlockController", nullptr, &luaSetBlockController},
        {nullptr},
    };
    return methods;
}

const LuaMethodEntry<CPlayerCharacteristics>* CPlayerCharacteristics::LuaMethods()
{
    // Passes on the player's table, so both functions return the same static array and a method
    // has to be added in one place only.
    return CPlayer::CharacteristicsLuaMethods();
}

} // namespace VOR
