/*
 * Exposes the deck editor to Lua scripts. The method table near the end pairs script names with
 * static functions, which pop their arguments from the script stack, ask the manager, its current
 * record or a player's options, push the results and return how many they pushed. The binding
 * mainly passes on state that lives in the manager and the options, and reaches players, personas,
 * lobby slots and campaigns through hooks that may be unset. A missing hook, player or record
 * usually yields a plain default such as nil, false, 0, -1 or empty text, so that scripts still
 * get the number of results they unpack. Small helpers before the table hold the lookups that
 * several script methods share.
 */
#include "game/decks/DeckManagerCallBack.h"

#include "game/decks/DeckManager.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/Language.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Object.h"

#include <algorithm>
#include <array>

namespace {

// Set by the constructor and cleared by the destructor, without ownership. It is a plain pointer
// with no locking.
CDeckManagerCallBack* g_instance = nullptr;

// Keeps ASCII and turns any other unit into a question mark, so the result has as many characters
// as the input has units. The test for c >= 0 matters where wchar_t is signed, since a negative
// value would otherwise pass the upper bound.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Copies byte by byte without decoding, so the input has to be plain ASCII, as the text table keys
// in this file are. A multi-byte character would come out as several separate units.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Returns the count so that a script method can hand it straight back as its number of results.
int PushBools(IStack& stack, const bool* flags, int count)
{
    for (int i = 0; i < count; ++i) stack.PushBool(flags[i]);
    return count;
}

int PushFalse(IStack& stack, int count)
{
    for (int i = 0; i < count; ++i) stack.PushBool(false);
    return count;
}

// The value starts at 0, so a pop that writes nothing still yields a defined result. The unsigned
// and boolean versions below work the same way, with 0 and false.
int32_t PopS32(IStack& stack)
{
    int32_t v = 0;
    stack.PopS32(v);
    return v;
}

uint32_t PopU32(IStack& stack)
{
    uint32_t v = 0;
    stack.PopU32(v);
    return v;
}

bool PopBool(IStack& stack)
{
    bool v = false;
    stack.PopBool(v);
    return v;
}

std::wstring PopWide(IStack& stack)
{
    std::wstring v;
    // A script string or a widestr; anything else raises the parameter error.
    if (!qv_Lua_WidestrFromTextArgument(v, stack)) stack.PopWideString(v);
    return v;
}

// Entry n of a card list, -1 past its end.
int32_t EntryAt(const DeckCardVector& list, int32_t n)
{
    // The index is zero-based here. Callers that take a one-based number from the script, such as
    // BoosterCardIndex, subtract 1 first, and a script value of 0 then becomes -1 and is answered
    // with -1.
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return -1;
    return list[static_cast<size_t>(n)].card;
}

} // namespace

// The newest object becomes the one that Instance returns, even if an earlier one is still alive.
CDeckManagerCallBack::CDeckManagerCallBack(DeckManager& manager) : m_manager(manager) { g_instance = this; }

CDeckManagerCallBack::~CDeckManagerCallBack()
{
    // Clears the pointer only if it still refers to this object. If a second binding was created
    // before this one is destroyed, the second stays registered.
    if (g_instance == this) g_instance = nullptr;
}

// Null before the first binding is built and after the registered one is destroyed, so callers
// have to check.
CDeckManagerCallBack* CDeckManagerCallBack::Instance() { return g_instance; }

// ---- players and records ----------------------------------------------------------------------

UserOptions* CDeckManagerCallBack::SeatZeroOptions() const
{
    // Null when the hook is unset, when it finds no player, or when that player has no options.
    // The returned pointer is borrowed from the player and must not be kept beyond the player's
    // options.
    Player* p = m_manager.hooks.seatZeroPlayer ? m_manager.hooks.seatZeroPlayer() : nullptr;
    return p ? p->options.get() : nullptr;
}

// Same steps as SeatZeroOptions but for the active player, who need not be the one in seat zero.
// IsDeckUnlocked and CheatAddCard use this one, while the slot methods use seat zero.
UserOptions* CDeckManagerCallBack::ActiveOptions() const
{
    Player* p = m_manager.hooks.activePlayer ? m_manager.hooks.activePlayer() : nullptr;
    return p ? p->options.get() : nullptr;
}

// Goes through this binding's own hooks rather than the manager's and asks for user number 0. The
// booster lookups depend on it.
UserOptions* CDeckManagerCallBack::PrimaryOptions() const
{
    Player* p = hooks.playerByUserNumber ? hooks.playerByUserNumber(0) : nullptr;
    return p ? p->options.get() : nullptr;
}

// The record belongs to the options of seat zero, and the pointer allows changes, so the setters
// below write directly into that player's data. Null covers both a missing player and a slot
// without a record.
DeckRecord* CDeckManagerCallBack::SlotRecord(int32_t slot) const
{
    UserOptions* o = SeatZeroOptions();
    return o ? o->FindDeck(slot) : nullptr;
}

// Although const, this can rebuild the manager's list. A list that is still empty after building
// is built again on the next call, because emptiness is the only test.
void CDeckManagerCallBack::BuildListWhenEmpty() const
{
    if (m_manager.DeckList().empty()) m_manager.BuildDeckList();
}

// Searches just the manager's list, so a deck that DeckManager::FindDeckByUid can find may be
// absent here. Null entries are skipped, and the first match wins if a uid occurs twice.
std::shared_ptr<const VOR::CDeckDefinition> CDeckManagerCallBack::ListedDeck(int32_t uid) const
{
    for (const auto& d : m_manager.DeckList())
        if (d && d->GetUid() == uid) return d;
    return nullptr;
}

// ---- card parts -------------------------------------------------------------------------------

bool CDeckManagerCallBack::PushPart(IStack& stack, const DeckCardObject* card) const
{
    // One value must end up on the stack whatever happens, because callers count on it. The hook
    // therefore has to push one value when it returns true and none when it returns false, or the
    // nil would come on top of it.
    if (card && hooks.pushCardPart && hooks.pushCardPart(stack, *card)) return true;
    stack.PushNil();
    return false;
}

// Takes a one-based position, so n = 1 reads list[0] and n = list.size() reads the last entry.
// There are two results in either case: the part and the card index, or two nils outside the
// range. An entry whose part cannot be made gives nil followed by its real index.
int CDeckManagerCallBack::PushViewPart(IStack& stack, const DeckViewList& list, int32_t n) const
{
    if (n < 1 || static_cast<size_t>(n) > list.size()) {
        stack.PushNil();
        stack.PushNil();
        return 2;
    }
    const DeckViewEntry& e = list[static_cast<size_t>(n - 1)];
    PushPart(stack, e.card);
    stack.PushS32(e.cardIndex);
    return 2;
}

// Hands out the copies of a card one at a time. With two objects of card index 12, the first call
// gives one and marks it, the second gives the other, and a third gives nil.
// ResetUsedInDeckManager asks the manager to reset the marks, so a script that lays out its cards
// again should call that first.
int CDeckManagerCallBack::PushFirstUnusedPart(IStack& stack, int32_t cardIndex) const
{
    for (auto& [key, card] : m_manager.MutableCardObjects()) {
        (void)key;
        if (card.cardIndex != cardIndex || card.glowUsed) continue;
        // Marked before the part is pushed, so the copy counts as used even when the hook cannot
        // make a part and the script receives nil.
        card.glowUsed = true;
        PushPart(stack, &card);
        return 1;
    }
    stack.PushNil();
    return 1;
}

// The editor's card object behind the first argument when it is a card object's proxy; the
// argument is consumed either way.
DeckCardObject* CDeckManagerCallBack::PopCardObject(IStack& stack) const
{
    VOR::CObject* object = nullptr;
    lua_State* L = stack.GetLuaThread();
    // The proxy is a table at stack position 1, so this has to run before anything else is pushed
    // or popped. Any other type leaves the object null and goes on to the drop.
    if (L && stack.Size() > 0 && lua_type(L, 1) == LUA_TTABLE) {
        // A raw read of entry 0 fetches the binding block without running metamethods. The class
        // tag is checked before the block's pointer is cast, so a table made for another class is
        // not taken for a card object.
        lua_rawgeti(L, 1, 0);
        const qvLuaObjectBlock* block = QV::LuaBindingDetail::TaggedBlock(L, -1, QV::LuaBindingDetail::ClassTag<VOR::CObject>());
        if (block) object = static_cast<VOR::CObject*>(block->object);
        // Removes the value that lua_rawgeti pushed, so that the drop below takes the argument
        // itself.
        lua_pop(L, 1);
    }
    if (stack.Size() > 0) stack.Drop(1);
    if (!object) return nullptr;
    // Compares addresses only. A valid card proxy from elsewhere, such as one for an object the
    // editor does not hold, matches nothing and gives null.
    for (auto& [key, card] : m_manager.MutableCardObjects()) {
        (void)key;
        if (card.object.get() == object) return &card;
    }
    return nullptr;
}

// Finds the card index at one-based place n in the booster that was added last, or -1. The booster
// is worked out from the number of cards already in the chosen sealed slot, while the card itself
// is read from the current record.
int32_t CDeckManagerCallBack::BoosterCardIndex(int32_t n) const
{
    const DeckRecord* current = m_manager.CurrentRecord();
    if (!current) return -1;
    int32_t b = 0;
    if (UserOptions* o = PrimaryOptions()) {
        // The division rounds down, so b is the zero-based number of the last complete booster.
        // Two boosters' worth of cards gives 2 - 1 = 1, and less than one booster gives -1, which
        // the range check below rejects. If the slot has no record, b stays 0.
        if (const DeckRecord* r = o->FindDeck(o->Byte(OptionsAt::SEALED_SLOT))) b = (r->MainSize() + r->SideboardSize()) / DECK_BOOSTER_CARDS - 1;
    } else {
        b = 1;
    }
    // Both ends matter, because b comes from a card count and can be negative or run past the
    // array of boosters.
    if (b < 0 || b >= DECK_BOOSTERS) return -1;
    return EntryAt(current->boosters[static_cast<size_t>(b)], n - 1);
}

// ---- shared answers ---------------------------------------------------------------------------

bool CDeckManagerCallBack::IsDeckUnlockedForSlot(int32_t slot, int32_t uid) const
{
    // Decides whose collection is asked. A computer opponent may use any deck, so it is answered
    // at once, even for uid -1. A person with a local index from 0 to 7 is looked up by that
    // index, and what is still undecided falls through to the user numbers below.
    Player* player = nullptr;
    if (hooks.lobbySlot) {
        const DeckLobbySlot holder = hooks.lobbySlot(slot);
        if (holder.kind == DeckLobbySlot::COMPUTER) return true;
        if (holder.kind == DeckLobbySlot::PERSON && holder.localIndex >= 0 && holder.localIndex < 8 && hooks.playerBySlot)
            player = hooks.playerBySlot(holder.localIndex);
    }
    if (!player && hooks.playerByUserNumber) {
        // Slots 1 to 3 map to user numbers 0 to 2, so slot 3 asks user 2. Any other slot, or a
        // user number without a player, falls back to user 0.
        if (slot >= 1 && slot <= 3) player = hooks.playerByUserNumber(slot - 1);
        if (!player) player = hooks.playerByUserNumber(0);
    }
    // The value -1 stands for no deck and is rejected before the cast, which would turn it into
    // the largest unsigned number.
    if (!player || !player->options || uid == -1) return false;
    return player->options->IsDeckOwned(static_cast<uint32_t>(uid));
}

// Tells whether seat zero may use the current deck. It needs both the options and a current
// record, and the uid must be either an owned deck or the key of a record in the options.
bool CDeckManagerCallBack::IsDeckAvailable() const
{
    UserOptions* o = SeatZeroOptions();
    const DeckRecord* current = m_manager.CurrentRecord();
    if (!o || !current) return false;
    const bool owned = o->IsDeckOwned(static_cast<uint32_t>(current->uid));
    // The record's uid doubles as the key for FindDeck, so for a sealed deck this finds the stored
    // record, whose boosters are checked below.
    const DeckRecord* sealed = o->FindDeck(current->uid);
    if (!owned && !sealed) return false;
    // A sealed deck counts once all its boosters are opened. A null stored record can only get
    // here when the deck is owned, because the test above has returned otherwise.
    if (current->kind == DECK_KIND_SEALED) return !sealed || sealed->BoostersLeft() == 0;
    if (current->kind == DECK_KIND_CONSTRUCTED) return owned;
    return false;
}

// Builds text such as 2/3 followed by the translated label, for a deck of three source cards of
// which two are in the player's record. It is empty when the player, the listed deck or the extra
// record is missing.
std::wstring CDeckManagerCallBack::NumCardsUnlockedText(int32_t uid) const
{
    UserOptions* o = SeatZeroOptions();
    std::shared_ptr<const VOR::CDeckDefinition> definition = ListedDeck(uid);
    if (!o || !definition) return L"";
    const DeckRecord* record = o->FindDeckExtra(static_cast<uint32_t>(uid));
    if (!record) return L"";
    DeckCardList cards(definition.get());
    int32_t total = 0, found = 0;
    // Counts entries of the deck's source list, so a card listed twice adds two to the total and,
    // if present, two to the found count. Cards that are in neither the main deck nor the
    // sideboard raise only the total.
    for (const DeckSourceCard& c : cards.Cards()) {
        ++total;
        const auto has = [&](const DeckCardVector& list) {
            return std::any_of(list.begin(), list.end(), [&](const DeckCardEntryRef& e) { return e.card == c.index; });
        };
        if (has(record->main) || has(record->sideboard)) ++found;
    }
    return std::to_wstring(found) + L"/" + std::to_wstring(total) + L" " + qv_TextTable_Get(std::wstring_view(L"NUM_CARDS_UNLOCKED"));
}

// Looks up the text for a key and puts the values into its %s markers from left to right. With the
// text "%s of %s" and the values 12 and 60, the result is "12 of 60". Surplus values are ignored
// and surplus markers stay in the text.
std::wstring CDeckManagerCallBack::FillMarkers(const char* key, const std::vector<std::wstring>& values)
{
    std::wstring text = qv_TextTable_Get(std::wstring_view(Widen(key)));
    size_t from = 0;
    for (const std::wstring& v : values) {
        const size_t at = text.find(L"%s", from);
        if (at == std::wstring::npos) break;
        text.replace(at, 2, v);
        // Continues after the inserted value, so a deck or card name that itself contains %s is
        // not filled in by the next value.
        from = at + v.size();
    }
    return text;
}

// Gives the progress of a sealed slot in a campaign as a whole percentage, rounded down. With four
// matches, all on plane 1, and three of them won, it returns 3 * 100 / 4 = 75. Without a record or
// match data it returns 0.
uint32_t CDeckManagerCallBack::SealedCampaignProgression(int32_t slot, int32_t campaignId) const
{
    const DeckRecord* record = SlotRecord(slot);
    std::vector<DeckCampaignMatch> matches;
    if (!record || !hooks.campaignMatches || !hooks.campaignMatches(campaignId, matches)) return 0;
    uint32_t counted = 0, won = 0;
    for (const DeckCampaignMatch& m : matches) {
        if (m.plane == 1) ++counted;
        // Each match id is a bit position in matchesWon, and the shift binds tighter than the
        // mask. The range check comes first, so ids outside 0 to 7 never reach the shift.
        if (m.id >= 0 && m.id <= 7 && (record->matchesWon >> m.id & 1u) != 0) ++won;
        // Stops after the sealed boss fight has been counted, so that match is included and those
        // listed after it are not. The order of the match list therefore affects the result.
        if (m.sealedBossFight) break;
    }
    // The zero test prevents a division by zero when no match was counted.
    return counted == 0 ? 0 : won * 100 / counted;
}

// ---- the methods ------------------------------------------------------------------------------

struct DeckScriptMethods {
    using S = CDeckManagerCallBack;

    // editor life cycle
    static int onHide(S& s, IStack&)
    {
        // Only raises a flag on the manager and closes nothing itself. As in the other script
        // methods, the return value tells the binding how many results were pushed.
        s.m_manager.closeRequested = true;
        return 0;
    }
    static int OnHideCardUnlock(S& s, IStack&)
    {
        // The cards are released while the record is still current, and only then is the record
        // dropped. Swapping these steps would make the test fail and skip the release.
        if (s.m_manager.CurrentRecord()) s.m_manager.ReleaseCards();
        s.m_manager.SetCurrentRecord(nullptr);
        return 0;
    }
    static int ShowAdverts(S& s, IStack&)
    {
        UserOptions* o = s.SeatZeroOptions();
        // The promotion screen is queued only while bit 0x400 of the option flags is clear, and
        // without options nothing happens.
        if (o && (o->OptionFlagsA() & 0x400u) == 0) o->pendingPromotionScreen = 10;
        return 0;
    }
    static int load(S& s, IStack&)
    {
        s.m_manager.StartLoad();
        return 0;
    }
    static int isLoading(S& s, IStack& stack)
    {
        stack.PushBool(s.m_manager.IsLoading());
        return 1;
    }
    static int ReloadingDeckManager(S& s, IStack& stack)
    {
        s.m_manager.reloading = PopBool(stack);
        return 0;
    }
    static int SetRestorationDeck(S& s, IStack& stack)
    {
        const uint32_t uid = PopU32(stack);
        // A uid of 0 is ignored, so a script cannot use it to clear a restoration deck that was
        // set earlier.
        if (uid != 0) s.m_manager.SetRestorationDeck(uid);
        return 0;
    }
    static int SetCheatList(S& s, IStack& stack)
    {
        s.m_manager.cheatList = PopBool(stack);
        return 0;
    }
    static int SetPromoMode(S& s, IStack& stack)
    {
        s.m_manager.promoMode = PopBool(stack);
        return 0;
    }
    static int SetupSealedDeck(S& s, IStack&)
    {
        s.m_manager.SetupSealedDeck();
        return 0;
    }
    static int UpdateCards(S& s, IStack&)
    {
        s.m_manager.UpdateCardHighlights();
        return 0;
    }
    static int ResetUsedInDeckManager(S& s, IStack&)
    {
        s.m_manager.ResetGlowFlags();
        return 0;
    }
    static int CheckForAchievementsAfterBoosterUnwrap(S&, IStack&) { return 0; }
    static int RefreshPools(S& s, IStack&)
    {
        s.m_manager.Refresh();
        return 0;
    }
    static int CheatAddCard(S& s, IStack&)
    {
        if (UserOptions* o = s.ActiveOptions()) o->UnlockNextCard();
        return 0;
    }

    // deck list and definitions
    static int GetDeckCount(S& s, IStack& stack)
    {
        // Counts CurrentDeckList, which is also what GetDeckColoursByIndex indexes.
        // GetPlayerDeckUIDByIndex reads DeckList instead, so check which list an index belongs to.
        stack.PushU32(static_cast<uint32_t>(s.m_manager.CurrentDeckList().size()));
        return 1;
    }
    static int ClearPlayerDeckList(S& s, IStack&)
    {
        s.m_manager.ClearDeckList();
        return 0;
    }
    static int PopulatePlayerDeckList(S& s, IStack&)
    {
        s.m_manager.BuildDeckList();
        return 0;
    }
    static int GetPlayerDeckUIDByIndex(S& s, IStack& stack)
    {
        // The index is zero-based. The list is built on demand before the size check, and both an
        // index past the end and a null entry give -1.
        const uint32_t n = PopU32(stack);
        s.BuildListWhenEmpty();
        const auto& list = s.m_manager.DeckList();
        stack.PushS32(n < list.size() && list[n] ? list[n]->GetUid() : -1);
        return 1;
    }
    static int IsValidDeckID(S& s, IStack& stack)
    {
        const int32_t uid = static_cast<int32_t>(PopU32(stack));
        s.BuildListWhenEmpty();
        stack.PushBool(s.ListedDeck(uid) != nullptr);
        return 1;
    }
    static int SelectRandomDeck(S& s, IStack& stack)
    {
        stack.PushS32(s.m_manager.SelectRandomDeck(false));
        return 1;
    }
    static int GetCurrentDeckUID(S& s, IStack& stack)
    {
        UserOptions* o = s.SeatZeroOptions();
        // Without options the answer is 1 rather than 0 or nil.
        stack.PushU32(o ? o->U32(OptionsAt::CURRENT_DECK) : 1u);
        return 1;
    }
    static int GetDeckNameByUID(S&, IStack& stack)
    {
        // Searches all decks the manager can find and returns the translated name. GetDeckTagByUID
        // returns the untranslated name, and only for decks on the manager's list. Unknown uids
        // give empty text in both.
        auto d = DeckManager::FindDeckByUid(static_cast<int32_t>(PopU32(stack)));
        stack.PushWideStringAsWidestr(d ? qv_TextTable_Get(std::wstring_view(d->GetName())) : L"");
        return 1;
    }
    static int GetDeckTagByUID(S& s, IStack& stack)
    {
        auto d = s.ListedDeck(static_cast<int32_t>(PopU32(stack)));
        stack.PushWideStringAsWidestr(d ? d->GetName() : L"");
        return 1;
    }
    static int GetDeckInfoByUID(S&, IStack& stack)
    {
        auto d = DeckManager::FindDeckByUid(static_cast<int32_t>(PopU32(stack)));
        stack.PushWideStringAsWidestr(d ? qv_TextTable_Get(std::wstring_view(d->GetDescriptionTag())) : L"");
        return 1;
    }
    static int GetDeckNameFromChallengeID(S& s, IStack& stack)
    {
        const int32_t id = PopS32(stack);
        std::string name;
        // Negative ids never reach the hook. The name is taken only when the hook reports success,
        // and it is widened unit by unit, so it should be ASCII.
        const bool found = id >= 0 && s.hooks.challengeName && s.hooks.challengeName(id, name);
        stack.PushWideStringAsWidestr(found ? Widen(name) : L"");
        return 1;
    }
    static int GetUIDByDeckName(S&, IStack& stack)
    {
        const std::wstring name = PopWide(stack);
        auto d = VOR::CDeckTable::Instance().FindDeck(name);
        // An unknown name produces no result at all rather than -1, so the script sees a missing
        // value.
        if (!d) return 0;
        stack.PushS32(d->GetUid());
        return 1;
    }
    // Pushes five flags even for a null deck, in which case they are all false. Both colour
    // methods rely on this to keep their result count fixed.
    static int PushColours(IStack& stack, const VOR::CDeckDefinition* d)
    {
        for (int32_t c = 0; c < 5; ++c) stack.PushBool(d && d->HasColourFlag(c));
        return 5;
    }
    static int GetDeckColoursByIndex(S& s, IStack& stack)
    {
        const uint32_t n = PopU32(stack);
        const auto& list = s.m_manager.CurrentDeckList();
        return PushColours(stack, n < list.size() ? list[n].get() : nullptr);
    }
    static int GetDeckColoursByUID(S&, IStack& stack)
    {
        auto d = DeckManager::FindDeckByUid(static_cast<int32_t>(PopU32(stack)));
        return PushColours(stack, d.get());
    }
    // Reads one of the four deck statistics, or their sum when which is 4. For the values 3, 5, 2
    // and 4, index 1 gives 5 and index 4 gives 14. An unknown deck gives 0.
    static int Statistic(IStack& stack, size_t which)
    {
        auto d = DeckManager::FindDeckByUid(PopS32(stack));
        uint32_t v = 0;
        if (d) {
            const auto& st = d->GetStatistics();
            v = which < 4 ? static_cast<uint32_t>(st[which]) : static_cast<uint32_t>(st[0] + st[1] + st[2] + st[3]);
        }
        stack.PushU32(v);
        return 1;
    }
    static int GetDeckStatisticSize(S&, IStack& stack) { return Statistic(stack, 0); }
    static int GetDeckStatisticSpeed(S&, IStack& stack) { return Statistic(stack, 1); }
    static int GetDeckStatisticFlexibility(S&, IStack& stack) { return Statistic(stack, 2); }
    static int GetDeckStatisticSynergy(S&, IStack& stack) { return Statistic(stack, 3); }
    static int GetDeckStatisticTotal(S&, IStack& stack) { return Statistic(stack, 4); }
    static int IsDeckUnlocked(S& s, IStack& stack)
    {
        UserOptions* o = s.ActiveOptions();
        if (!o) {
            // The argument is removed even though it is not needed, so that only the answer is
            // left on the stack.
            if (stack.Size() > 0) stack.Drop(1);
            stack.PushBool(false);
            return 1;
        }
        const int32_t uid = PopS32(stack);
        stack.PushBool(uid != -1 && o->IsDeckOwned(static_cast<uint32_t>(uid)));
        return 1;
    }
    static int IsDeckUnlockedForSlot(S& s, IStack& stack)
    {
        // The two pops are separate statements because C++ does not fix the order in which
        // function arguments are evaluated. Written inside the call, slot and uid could be
        // swapped.
        const int32_t slot = PopS32(stack);
        const int32_t uid = PopS32(stack);
        stack.PushBool(s.IsDeckUnlockedForSlot(slot, uid));
        return 1;
    }
    static int IsDeckAvailable(S& s, IStack& stack)
    {
        stack.PushBool(s.IsDeckAvailable());
        return 1;
    }
    static int GetNumCardsUnlockedStringByUID(S& s, IStack& stack)
    {
        stack.PushWideStringAsWidestr(s.NumCardsUnlockedText(static_cast<int32_t>(PopU32(stack))));
        return 1;
    }
    static int GetAvatarFromDeckUID(S& s, IStack& stack)
    {
        const int32_t uid = PopS32(stack);
        const bool localised = PopBool(stack);
        auto d = DeckManager::FindDeckByUid(uid);
        DeckPersona persona;
        // Two strings are pushed on both paths. The flag only chooses between the two names, and
        // the avatar path is the same either way.
        if (d && s.hooks.persona && s.hooks.persona(*d, persona)) {
            stack.PushWideStringAsWidestr(persona.largeAvatar);
            stack.PushWideStringAsWidestr(localised ? persona.localisedName : persona.name);
        } else {
            stack.PushWideStringAsWidestr(L"");
            stack.PushWideStringAsWidestr(L"");
        }
        return 2;
    }

    // images
    static std::shared_ptr<const VOR::CDeckDefinition> ImageDeck(S& s, IStack& stack)
    {
        // Shared first step of the image methods: takes the uid and makes sure the deck list
        // exists before the lookup. The result may be null, which PushText turns into nil.
        const int32_t uid = static_cast<int32_t>(PopU32(stack));
        s.BuildListWhenEmpty();
        return DeckManager::FindDeckByUid(uid);
    }
    // The deck pointer decides between text and nil, not the text itself. A known deck without an
    // image therefore gives an empty string, and nil means that the deck is unknown.
    static int PushText(IStack& stack, const VOR::CDeckDefinition* d, const std::string& text)
    {
        if (d) stack.PushString(text);
        else stack.PushNil();
        return 1;
    }
    // The member pointer selects which image path of the persona is returned, so the methods below
    // differ only in that argument. If the hook is unset, a default persona is used. The path is
    // narrowed to ASCII before it is pushed.
    static int PersonaImage(S& s, IStack& stack, std::wstring DeckPersona::*field)
    {
        auto d = ImageDeck(s, stack);
        DeckPersona persona;
        if (d && s.hooks.persona) s.hooks.persona(*d, persona);
        return PushText(stack, d.get(), Narrow(persona.*field));
    }
    static int GetDeckDeckBoxImageByUID(S& s, IStack& stack)
    {
        auto d = ImageDeck(s, stack);
        return PushText(stack, d.get(), d ? DeckManager::DeckBoxImagePath(*d) : "");
    }
    static int GetCardPreviewImageByUID(S& s, IStack& stack)
    {
        auto d = ImageDeck(s, stack);
        return PushText(stack, d.get(), d ? DeckManager::PreviewImagePath(*d, qv_CurrentLanguageCode()) : "");
    }
    static int GetDeckLargeAvatarImageByUID(S& s, IStack& stack) { return PersonaImage(s, stack, &DeckPersona::largeAvatar); }
    static int GetDeckMediumAvatarImageByUID(S& s, IStack& stack) { return PersonaImage(s, stack, &DeckPersona::mediumAvatar); }
    static int GetDeckSmallAvatarImageByUID(S& s, IStack& stack) { return PersonaImage(s, stack, &DeckPersona::smallAvatar); }
    static int GetDeckLockedAvatarImageByUID(S& s, IStack& stack) { return PersonaImage(s, stack, &DeckPersona::lockedAvatar); }
    static int GetDeckLobbyImageByUID(S& s, IStack& stack) { return PersonaImage(s, stack, &DeckPersona::lobbyImage); }
    static int GetSealedDeckBoxImage(S&, IStack& stack)
    {
        stack.PushString(DeckManager::SealedDeckBoxImagePath(static_cast<int32_t>(PopU32(stack))));
        return 1;
    }
    static int PreloadLargePersonaImages(S& s, IStack& stack)
    {
        const int32_t mode = PopS32(stack);
        // An installed hook replaces the manager's own loading rather than adding to it.
        // UnloadLargePersonaImages makes the same choice with its own hook, so the two hooks
        // should be set together to keep loading and unloading on the same side.
        if (s.hooks.preloadLargePersonaImages) s.hooks.preloadLargePersonaImages(mode);
        else s.Manager().PreloadLargePersonaImages(mode);
        return 0;
    }
    static int UnloadLargePersonaImages(S& s, IStack&)
    {
        if (s.hooks.unloadLargePersonaImages) s.hooks.unloadLargePersonaImages();
        else s.Manager().UnloadLargePersonaImages();
        return 0;
    }

    // the current deck
    static int RecordInt(S& s, IStack& stack, int32_t (*read)(const DeckRecord&))
    {
        // Common path for the methods that return one number from the current record, with 0 when
        // there is none. The lambdas passed in capture nothing, which is what lets them convert to
        // a plain function pointer.
        const DeckRecord* r = s.m_manager.CurrentRecord();
        stack.PushS32(r ? read(*r) : 0);
        return 1;
    }
    static int GetDeckSize(S& s, IStack& stack)
    {
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.MainSize(); });
    }
    static int GetDeckSideSize(S& s, IStack& stack)
    {
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.SideboardSize(); });
    }
    static int GetDeckLockedSize(S& s, IStack& stack)
    {
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.LockedSize(); });
    }
    static int GetBoosterCount(S& s, IStack& stack)
    {
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.BoostersLeft(); });
    }
    static int GetCardIDFromMainByIndex(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const DeckRecord* r = s.m_manager.CurrentRecord();
        // The index is zero-based. A missing record or card leaves as -1 converted to unsigned,
        // which is 4294967295, so scripts have to compare against that value. The sideboard and
        // locked versions do the same.
        stack.PushU32(static_cast<uint32_t>(r ? EntryAt(r->main, n) : -1));
        return 1;
    }
    static int GetCardIDFromSideboardByIndex(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const DeckRecord* r = s.m_manager.CurrentRecord();
        stack.PushU32(static_cast<uint32_t>(r ? EntryAt(r->sideboard, n) : -1));
        return 1;
    }
    static int GetCardIDFromLockedByIndex(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const DeckRecord* r = s.m_manager.CurrentRecord();
        stack.PushU32(static_cast<uint32_t>(r && n >= 0 ? r->LockedCardAt(n) : -1));
        return 1;
    }
    static int GetDeckLandCount(S& s, IStack& stack)
    {
        stack.PushS32(s.m_manager.CurrentRecord() ? s.m_manager.LandCount() : 0);
        return 1;
    }
    static int GetDeckCreatureCount(S& s, IStack& stack)
    {
        stack.PushS32(s.m_manager.CreatureCount());
        return 1;
    }
    static int ColourlessCount(S& s, IStack& stack)
    {
        stack.PushS32(s.m_manager.ColourlessCount());
        return 1;
    }
    static int CountCreatures(S& s, IStack& stack)
    {
        // CountCreatures returns two numbers and only the first is used here. CalculateStats
        // pushes both.
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.CountCreatures()[0]; });
    }
    static int CountSpells(S& s, IStack& stack)
    {
        return RecordInt(s, stack, [](const DeckRecord& r) { return r.CountNonCreatureSpells(); });
    }
    static int CalculateStats(S& s, IStack& stack)
    {
        const DeckRecord* r = s.m_manager.CurrentRecord();
        // Without a record the arrays are filled with zeros, so the script still gets nine
        // numbers: seven for the mana curve, then the two creature counts.
        const std::array<int32_t, 7> curve = r ? r->ManaCurve() : std::array<int32_t, 7>{};
        const std::array<int32_t, 2> kinds = r ? r->CountCreatures() : std::array<int32_t, 2>{};
        for (int32_t v : curve) stack.PushS32(v);
        stack.PushS32(kinds[0]);
        stack.PushS32(kinds[1]);
        return 9;
    }
    static int IsMythicCard(S& s, IStack& stack)
    {
        const int32_t index = PopS32(stack);
        const DeckRecord* r = s.m_manager.CurrentRecord();
        // The range is tested before the cast, because an index such as 260 would become 4 as an
        // 8-bit value and name a different card.
        stack.PushBool(r && index >= 0 && index < DECK_NO_CARD && r->IsMythic(static_cast<uint8_t>(index)));
        return 1;
    }
    static int IsCreatureCard(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const bool main = PopBool(stack);
        // The position is zero-based, unlike in the methods that return card parts, and it refers
        // to the unfiltered sideboard list. It does not match a position in the filtered list that
        // GetSealedCustomCard_Sideboard uses.
        const DeckViewList& list = main ? s.m_manager.SealedMainViews() : s.m_manager.SealedSideboardViews();
        bool creature = false;
        if (n >= 0 && static_cast<size_t>(n) < list.size()) {
            const DeckCardObject* card = list[static_cast<size_t>(n)].card;
            creature = card && card->Spec() && DeckCardIsCreature(*card->Spec());
        }
        stack.PushBool(creature);
        return 1;
    }
    static int GetLandCounts(S& s, IStack& stack)
    {
        int32_t uid = -1;
        // A uid is read only when exactly one argument was passed. In any other case the stack is
        // emptied, so that stray arguments do not mix with the results, and -1 is passed on.
        if (stack.Size() == 1) uid = PopS32(stack);
        else stack.Clear();
        const std::array<int32_t, 5> counts = s.m_manager.GetLandCounts(uid);
        uint32_t sum = 0;
        for (int32_t c : counts) {
            stack.PushU32(static_cast<uint32_t>(c));
            sum += static_cast<uint32_t>(c);
        }
        // The sixth result is the sum of the five counts. Counts of 4, 4, 0, 0 and 9 are followed
        // by 17.
        stack.PushU32(sum);
        return 6;
    }
    static int GetDeckStrength(S& s, IStack& stack)
    {
        stack.PushScalar(s.m_manager.Strength());
        return 1;
    }
    static int CalculateDeckStrength(S& s, IStack&)
    {
        // Returns no value in either case. The refresh comes before the calculation, and the
        // script gets the number through GetDeckStrength.
        if (!s.m_manager.CurrentRecord()) return 0;
        s.m_manager.Refresh();
        s.m_manager.CalculateDeckStrength();
        return 0;
    }
    static int ValidateLand(S& s, IStack& stack)
    {
        stack.PushU32(s.m_manager.CurrentRecord() ? static_cast<uint32_t>(s.m_manager.ValidateLand()) : 0u);
        return 1;
    }
    static int GetRecommendedColours(S& s, IStack& stack)
    {
        // Five flags are pushed on both paths, all false when there is no current record.
        if (!s.m_manager.CurrentRecord()) return PushFalse(stack, 5);
        const std::array<bool, 5> flags = s.m_manager.RecommendedColours();
        return PushBools(stack, flags.data(), 5);
    }
    static int CalculateCardSynergy(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const DeckViewList& list = s.m_manager.SealedSideboardViews();
        const bool has = n >= 0 && static_cast<size_t>(n) < list.size() && list[static_cast<size_t>(n)].card &&
                         list[static_cast<size_t>(n)].card->object;
        stack.PushS32(has ? 100 : 0);
        return 1;
    }
    static int GetCardsInPoolString(S&, IStack& stack)
    {
        // The count is saved before the first pop, because popping shrinks the stack and the loop
        // below needs the original number.
        const int count = stack.Size();
        if (count < 3 || count > 5) {
            stack.Clear();
            stack.PushWideStringAsWidestr(L"");
            return 1;
        }
        const bool sealed = PopBool(stack);
        std::vector<std::wstring> numbers;
        // The first argument was the sealed flag, so the loop starts at 1 and reads the remaining
        // two to four numbers. Called with true, 40 and 60, it collects 40 and 60 for the markers
        // of the sealed text.
        for (int i = 1; i < count; ++i) numbers.push_back(std::to_wstring(PopU32(stack)));
        stack.PushWideStringAsWidestr(S::FillMarkers(sealed ? "UI_SEALED_DECK_MANAGER_CARDS_IN_DECK" : "UI_DECK_MANAGER_NUM_CARDS_IN_DECK", numbers));
        return 1;
    }
    static int GetSealedTutorialString(S&, IStack& stack)
    {
        // The arguments are read as number, name, number, name, and they fill the markers in that
        // same order.
        const uint32_t first = PopU32(stack);
        const std::wstring firstName = PopWide(stack);
        const uint32_t second = PopU32(stack);
        const std::wstring secondName = PopWide(stack);
        stack.PushWideStringAsWidestr(S::FillMarkers("UI_SEALED_DECK_TUTORIAL_09", {std::to_wstring(first), firstName, std::to_wstring(second), secondName}));
        return 1;
    }

    // editing
    static int MoveToSideboard(S& s, IStack& stack)
    {
        // The pop is an argument of the inner call, so it has finished before the result is
        // pushed. Many one-line methods below depend on this nesting.
        stack.PushBool(s.m_manager.MoveViewToSideboard(PopS32(stack)));
        return 1;
    }
    static int MoveToMainDeck(S& s, IStack& stack)
    {
        stack.PushBool(s.m_manager.MoveViewToMain(PopS32(stack)));
        return 1;
    }
    static int ResetDeck(S& s, IStack&)
    {
        s.m_manager.ResetDeck();
        return 0;
    }
    static int ResetSealedDeck(S& s, IStack&)
    {
        DeckRecord* r = s.m_manager.CurrentRecord();
        if (!r) return 0;
        // Each successful move is expected to shorten the main list, so the front entry is a new
        // one each time round. The loop also ends when a move is refused, since otherwise it would
        // retry the same card forever. The views are refreshed once at the end rather than per
        // card.
        while (!r->main.empty() && r->MoveToSideboard(r->main.front().card)) {
        }
        s.m_manager.Refresh();
        return 0;
    }
    static int SetDeckSavePoint(S& s, IStack&)
    {
        s.m_manager.SetSavePoint();
        return 0;
    }
    static int RestoreDeckSavePoint(S& s, IStack&)
    {
        s.m_manager.RestoreSavePoint();
        return 0;
    }
    static int HasSaved(S& s, IStack& stack)
    {
        const DeckRecord* r = s.m_manager.CurrentRecord();
        // True means that the record still matches its save point. Without a record the answer is
        // false, not true.
        stack.PushBool(r && !r->HasChangedSinceSavePoint());
        return 1;
    }
    static int SetLandsCounts(S& s, IStack& stack)
    {
        std::array<uint8_t, 5> counts = {};
        // Reads five counts and then the total. Each count is cut to 8 bits, so 256 would be
        // stored as 0 and scripts have to stay within 0 to 255.
        for (uint8_t& c : counts) c = static_cast<uint8_t>(PopS32(stack));
        const int32_t total = PopS32(stack);
        s.m_manager.SetLandCounts(counts, total);
        return 0;
    }
    // Whether the current record's land counts are the player's own choice (the duel adds them)
    // or worked out for its cards; false without a record. The lands screen says which.
    static int HasManualLands(S& s, IStack& stack)
    {
        const DeckRecord* r = s.m_manager.CurrentRecord();
        stack.PushBool(r && r->manualLands != 0);
        return 1;
    }
    static int SetManualOrAutoLands(S& s, IStack& stack)
    {
        const bool manual = PopBool(stack);
        std::array<uint8_t, 5> counts = {};
        // All arguments are popped before the record is checked, so the stack is left in the same
        // state whether or not there is a record.
        for (uint8_t& c : counts) c = static_cast<uint8_t>(PopS32(stack));
        DeckRecord* r = s.m_manager.CurrentRecord();
        if (!r) return 0;
        r->landCounts = counts;
        r->manualLands = manual ? 1 : 0;
        // The choice is stored twice, in manualLands and as a flag bit, and both have to change
        // together. HasManualLands reads only manualLands.
        if (manual) r->flags |= DECK_FLAG_MANUAL_LANDS;
        else r->flags &= static_cast<uint16_t>(~DECK_FLAG_MANUAL_LANDS);
        return 0;
    }

    // sorting and filters
    static int SortDeck(S& s, IStack&)
    {
        s.m_manager.CycleSort(0);
        return 0;
    }
    static int SortDeckByCost(S& s, IStack&)
    {
        s.m_manager.CycleSort(DeckSort::COST);
        return 0;
    }
    static int SortDeckByRarity(S& s, IStack&)
    {
        s.m_manager.CycleSort(DeckSort::RARITY);
        return 0;
    }
    static int ReSortDeck(S& s, IStack&)
    {
        s.m_manager.CycleSort(s.m_manager.SideboardSort());
        return 0;
    }
    static int GetDeckSort(S& s, IStack& stack)
    {
        // Translates the manager's sort key into the index the script uses: 1 for rarity, 2 for
        // cost, 3 for type and 0 for anything else.
        uint32_t index = 0;
        switch (s.m_manager.SideboardSort()) {
        case DeckSort::RARITY: index = 1; break;
        case DeckSort::COST: index = 2; break;
        case DeckSort::TYPE: index = 3; break;
        default: index = 0; break;
        }
        stack.PushU32(index);
        return 1;
    }
    static int ChangeFilterType(S& s, IStack& stack)
    {
        // Advances the filter first and then reports it, so the script receives the new type and
        // not the old one.
        s.m_manager.CycleFilterType();
        stack.PushU32(static_cast<uint32_t>(s.m_manager.FilterType()));
        return 1;
    }
    static int GetFilterType(S& s, IStack& stack)
    {
        stack.PushU32(static_cast<uint32_t>(s.m_manager.FilterType()));
        return 1;
    }
    static int SetFilterColours(S& s, IStack& stack)
    {
        std::array<bool, 6> flags = {};
        // Takes six flags in array order, the same order in which GetFilterColours returns them.
        // The full set is read before the manager sees it, so there is no half-changed filter.
        for (bool& f : flags) f = PopBool(stack);
        s.m_manager.SetFilterColours(flags);
        return 0;
    }
    static int GetFilterColours(S& s, IStack& stack) { return PushBools(stack, s.m_manager.FilterColours().data(), 6); }

    // card parts and card objects
    static int GetCardPart(S& s, IStack& stack) { return s.PushViewPart(stack, s.m_manager.ConstructedMainViews(), PopS32(stack)); }
    // Positions refer to the filtered list, so the same number can mean another card after the
    // filter changes. GetSealedCustomCard_Sideboard works the same way.
    static int GetSideboardCardPart(S& s, IStack& stack) { return s.PushViewPart(stack, s.m_manager.ConstructedFilteredViews(), PopS32(stack)); }
    static int GetSealedCustomCard_Main(S& s, IStack& stack) { return s.PushViewPart(stack, s.m_manager.SealedMainViews(), PopS32(stack)); }
    static int GetSealedCustomCard_Sideboard(S& s, IStack& stack) { return s.PushViewPart(stack, s.m_manager.SealedFilteredViews(), PopS32(stack)); }
    static int GetLockedCardPart(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const DeckViewList& list = s.m_manager.ConstructedOtherViews();
        // Also one-based, but it returns the part alone, without the card index that the methods
        // above add. Outside the range, the null pointer makes PushPart push nil.
        s.PushPart(stack, n >= 1 && static_cast<size_t>(n) <= list.size() ? list[static_cast<size_t>(n - 1)].card : nullptr);
        return 1;
    }
    // The script's card id is one higher than the card index, so id 13 looks for index 12.
    // GetPromoCardCustomPart takes the index itself, without the shift. Both mark the copy they
    // hand out as used.
    static int GetCardPartByCardId(S& s, IStack& stack) { return s.PushFirstUnusedPart(stack, PopS32(stack) - 1); }
    static int GetPromoCardCustomPart(S& s, IStack& stack) { return s.PushFirstUnusedPart(stack, PopS32(stack)); }
    static int GetBoosterCustomPart(S& s, IStack& stack)
    {
        const int32_t n = PopS32(stack);
        const int32_t index = s.BoosterCardIndex(n);
        // Without primary options this returns two nils, even though BoosterCardIndex can still
        // find an index in that case.
        if (s.PrimaryOptions() && index >= 0) {
            for (const DeckViewEntry& e : s.m_manager.SealedOtherViews()) {
                if (e.cardIndex != index) continue;
                s.PushPart(stack, e.card);
                stack.PushU32(static_cast<uint32_t>(index));
                return 2;
            }
        }
        stack.PushNil();
        stack.PushNil();
        return 2;
    }
    // Pushes the card object itself rather than its display part, and takes the first object with
    // that index without marking it as used. An index of -1 or a card that is not loaded gives
    // nil.
    static int Get_booster_card(S& s, IStack& stack)
    {
        const int32_t index = s.BoosterCardIndex(PopS32(stack));
        VOR::CObject* object = nullptr;
        if (index >= 0) {
            auto it = std::find_if(s.m_manager.CardObjects().begin(), s.m_manager.CardObjects().end(),
                                   [&](const auto& kv) { return kv.second.cardIndex == index; });
            if (it != s.m_manager.CardObjects().end()) object = it->second.object.get();
        }
        CLuaClass<VOR::CObject>::PushOrNil(stack, object);
        return 1;
    }
    static int make_card_glow(S& s, IStack& stack)
    {
        // PopCardObject removes the argument even when it is not a card of the editor, so a wrong
        // value is simply ignored.
        if (DeckCardObject* card = s.PopCardObject(stack)) s.m_manager.MakeGlow(*card);
        return 0;
    }
    static int stop_card_glow(S& s, IStack& stack)
    {
        if (DeckCardObject* card = s.PopCardObject(stack)) s.m_manager.StopGlow(*card);
        return 0;
    }

    // automatic building
    static int AutoBuild_Deck(S& s, IStack& stack)
    {
        const bool complete = PopBool(stack);
        // The menu property is set before the build starts, so it is already in place when the
        // manager begins.
        if (s.m_manager.hooks.setMenuProperty) s.m_manager.hooks.setMenuProperty("sealed_complete", complete);
        s.m_manager.StartAutoBuild();
        return 0;
    }
    static int AutoBuild_Lands(S& s, IStack&)
    {
        s.m_manager.AutoBuildLands();
        return 0;
    }
    static int ActivateFakeEnumeration(S& s, IStack& stack)
    {
        s.m_manager.ActivateFakeEnumeration(PopBool(stack));
        return 0;
    }
    static int DestroySealedThread(S& s, IStack&)
    {
        s.m_manager.DestroySealedThread();
        return 0;
    }
    static int ClearSealedAutoCompleteMain(S& s, IStack&)
    {
        s.m_manager.ClearAutoAdded();
        return 0;
    }
    static int GetSealedAddedAutomatically(S& s, IStack& stack)
    {
        stack.PushBool(s.m_manager.IsAddedAutomatically(static_cast<int32_t>(PopU32(stack))));
        return 1;
    }

    // sealed slots
    static int GetMaxNumberOfSealedSlots(S&, IStack& stack)
    {
        // The limit is a constant in this method and is not read from the player's options.
        stack.PushU32(20);
        return 1;
    }
    static int GetCurrentSlot(S& s, IStack& stack)
    {
        UserOptions* o = s.SeatZeroOptions();
        if (o) stack.PushU8(o->Byte(OptionsAt::SEALED_SLOT));
        else stack.PushNil();
        return 1;
    }
    static int SealedDeckStatus(S& s, IStack& stack)
    {
        stack.PushU32(static_cast<uint32_t>(s.m_manager.SealedDeckStatus(PopS32(stack))));
        return 1;
    }
    static int SealedDeckName(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(PopS32(stack));
        // A nil marks a slot without a record, which lets the script tell it from a deck whose
        // name is empty.
        if (r) stack.PushWideCharsAsWidestr(r->Name());
        else stack.PushNil();
        return 1;
    }
    static int SetSealedDeckName(S& s, IStack& stack)
    {
        const std::wstring name = PopWide(stack);
        // The name is the first argument and the slot the second, the reverse of the other slot
        // setters. Names are cut to one unit less than DECK_NAME_UNITS, and shorter ones pass
        // unchanged.
        if (DeckRecord* r = s.SlotRecord(PopS32(stack))) r->SetName(name.substr(0, DECK_NAME_UNITS - 1));
        return 0;
    }
    static int UnlockSealedDeck(S& s, IStack& stack)
    {
        const int32_t slot = PopS32(stack);
        if (UserOptions* o = s.SeatZeroOptions()) o->UnlockSealedDeck(slot);
        return 0;
    }
    static int OpenSealedBooster(S& s, IStack&)
    {
        UserOptions* o = s.SeatZeroOptions();
        if (!o) return 0;
        const int32_t slot = o->Byte(OptionsAt::SEALED_SLOT);
        const DeckRecord* r = o->FindDeck(slot);
        // Opens one booster in the selected slot, and only if its record exists and has a booster
        // count other than zero.
        if (r && r->boosterCount != 0) o->OpenNextBooster(slot);
        return 0;
    }
    static int GetSlotBoosterCount(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(PopS32(stack));
        stack.PushS32(r ? r->BoostersLeft() : 0);
        return 1;
    }
    static int IsDeckPlayable(S& s, IStack& stack)
    {
        stack.PushBool(s.m_manager.IsSealedDeckPlayable(static_cast<int32_t>(PopU32(stack))));
        return 1;
    }
    static int HasValidSealedDeck(S& s, IStack& stack)
    {
        stack.PushBool(s.m_manager.HasValidSealedDeck());
        return 1;
    }
    static int GetSealedDeckColourDistribution(S& s, IStack& stack)
    {
        const bool fromViews = PopBool(stack);
        // The flag picks the source: the counts from the current views or the sealed colour
        // distribution. Each of the six numbers is pushed as an 8-bit value, so it should stay
        // below 256.
        const std::array<int32_t, 6> counts = fromViews ? s.m_manager.ViewColourCounts() : s.m_manager.SealedColourDistribution();
        for (int32_t c : counts) stack.PushU8(static_cast<uint8_t>(c));
        return 6;
    }
    static int GetSealedDeckColours(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(PopS32(stack));
        // Reduces the stored counts to six yes-or-no flags. A slot without a record gives six
        // times false.
        for (size_t c = 0; c < 6; ++c) stack.PushBool(r && r->colourCounts[c] != 0);
        return 6;
    }
    static int GetSealedSlotBackgroundId(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(PopS32(stack));
        stack.PushU32(r ? static_cast<uint32_t>(r->backgroundArtId) : 0u);
        return 1;
    }
    static int ChooseSlotBackgroundId(S& s, IStack& stack)
    {
        const int32_t slot = PopS32(stack);
        UserOptions* o = s.SeatZeroOptions();
        DeckRecord* r = o ? o->FindDeck(slot) : nullptr;
        if (!r) return 0;
        std::vector<int32_t> others;
        // Collects the background ids of the other sealed decks and leaves out the slot itself, so
        // its own present picture is not among the ids passed on.
        for (const auto& [n, record] : o->SealedDecks())
            if (n != slot) others.push_back(record.backgroundArtId);
        r->ChooseBackground(others);
        return 0;
    }
    static int GetSealedDeckSize(S& s, IStack& stack)
    {
        DeckRecord* r = s.SlotRecord(PopS32(stack));
        // This getter also writes: the land counts are brought up to date before totalCards is
        // read. Reading first could return a total from before the last change.
        if (r) r->UpdateSealedLandCounts();
        stack.PushU8(r ? r->totalCards : 0);
        return 1;
    }
    static int GetSealedDeckStrength(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(PopS32(stack));
        stack.PushScalar(r ? r->strength : 0.0f);
        return 1;
    }
    static int GetSealedDeckBox(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(static_cast<int32_t>(PopU32(stack)));
        stack.PushU8(r ? r->deckBox : 0);
        return 1;
    }
    static int ChangeSealedDeckbox(S& s, IStack& stack)
    {
        const int32_t slot = static_cast<int32_t>(PopU32(stack));
        // Both arguments are popped before the slot is looked up. The value is cut to 8 bits, so
        // 256 would be stored as 0.
        const uint32_t value = PopU32(stack);
        if (DeckRecord* r = s.SlotRecord(slot)) r->deckBox = static_cast<uint8_t>(value);
        return 0;
    }
    static int GetSealedMatchCompleted(S& s, IStack& stack)
    {
        const DeckRecord* r = s.SlotRecord(static_cast<int32_t>(PopU32(stack)));
        const uint32_t match = PopU32(stack);
        // The upper bound is checked before the shift. With matchesWon equal to 5, which is binary
        // 101, matches 0 and 2 are complete and match 1 is not.
        stack.PushBool(r && match <= 7 && (r->matchesWon >> match & 1u) != 0);
        return 1;
    }
    static int GetSealedCampaignProgression(S& s, IStack& stack)
    {
        const int32_t slot = PopS32(stack);
        const int32_t campaign = PopS32(stack);
        stack.PushU32(s.SealedCampaignProgression(slot, campaign));
        return 1;
    }
};

// Uses the method's own name as its script name, so renaming a method also changes what scripts
// have to call. An entry whose two names differ must be written out by hand, as
// GetNonLocalisedDeckNameByUID is.
#define DECK_METHOD(name)                        \
    {                                            \
#name, nullptr, &DeckScriptMethods::name \
    }

// A method added to the struct above can be called from scripts only after it gets an entry here.
// The final entry with a null name ends the table and has to stay last, because MethodCount stops
// there.
const LuaMethodEntry<CDeckManagerCallBack>* CDeckManagerCallBack::LuaMethods()
{
    // Static storage keeps the returned pointer valid for the rest of the program, and the table
    // is built once.
    static const LuaMethodEntry<CDeckManagerCallBack> methods[] = {
        DECK_METHOD(onHide),
        DECK_METHOD(OnHideCardUnlock),
        DECK_METHOD(ShowAdverts),
        DECK_METHOD(load),
        DECK_METHOD(isLoading),
        DECK_METHOD(ReloadingDeckManager),
        DECK_METHOD(SetRestorationDeck),
        DECK_METHOD(SetCheatList),
        DECK_METHOD(SetPromoMode),
        DECK_METHOD(SetupSealedDeck),
        DECK_METHOD(UpdateCards),
        DECK_METHOD(ResetUsedInDeckManager),
        DECK_METHOD(CheckForAchievementsAfterBoosterUnwrap),
        DECK_METHOD(RefreshPools),
        DECK_METHOD(CheatAddCard),
        DECK_METHOD(GetDeckCount),
        DECK_METHOD(ClearPlayerDeckList),
        DECK_METHOD(PopulatePlayerDeckList),
        DECK_METHOD(GetPlayerDeckUIDByIndex),
        DECK_METHOD(IsValidDeckID),
        DECK_METHOD(SelectRandomDeck),
        DECK_METHOD(GetCurrentDeckUID),
        DECK_METHOD(GetDeckNameByUID),
        DECK_METHOD(GetDeckTagByUID),
        {"GetNonLocalisedDeckNameByUID", nullptr, &DeckScriptMethods::GetDeckTagByUID},
        DECK_METHOD(GetDeckInfoByUID),
        DECK_METHOD(GetDeckNameFromChallengeID),
        DECK_METHOD(GetUIDByDeckName),
        DECK_METHOD(GetDeckColoursByIndex),
        DECK_METHOD(GetDeckColoursByUID),
        DECK_METHOD(GetDeckStatisticSize),
        DECK_METHOD(GetDeckStatisticSpeed),
        DECK_METHOD(GetDeckStatisticFlexibility),
        DECK_METHOD(GetDeckStatisticSynergy),
        DECK_METHOD(GetDeckStatisticTotal),
        DECK_METHOD(IsDeckUnlocked),
        DECK_METHOD(IsDeckUnlockedForSlot),
        DECK_METHOD(IsDeckAvailable),
        DECK_METHOD(GetNumCardsUnlockedStringByUID),
        DECK_METHOD(GetAvatarFromDeckUID),
        DECK_METHOD(GetDeckDeckBoxImageByUID),
        DECK_METHOD(GetCardPreviewImageByUID),
        DECK_METHOD(GetDeckLargeAvatarImageByUID),
        DECK_METHOD(GetDeckMediumAvatarImageByUID),
        DECK_METHOD(GetDeckSmallAvatarImageByUID),
        DECK_METHOD(GetDeckLockedAvatarImageByUID),
        DECK_METHOD(GetDeckLobbyImageByUID),
        DECK_METHOD(GetSealedDeckBoxImage),
        DECK_METHOD(PreloadLargePersonaImages),
        DECK_METHOD(UnloadLargePersonaImages),
        DECK_METHOD(GetDeckSize),
        DECK_METHOD(GetDeckSideSize),
        DECK_METHOD(GetDeckLockedSize),
        DECK_METHOD(GetBoosterCount),
        DECK_METHOD(GetCardIDFromMainByIndex),
        DECK_METHOD(GetCardIDFromSideboardByIndex),
        DECK_METHOD(GetCardIDFromLockedByIndex),
        DECK_METHOD(GetDeckLandCount),
        DECK_METHOD(GetDeckCreatureCount),
        DECK_METHOD(ColourlessCount),
        DECK_METHOD(CountCreatures),
        DECK_METHOD(CountSpells),
        DECK_METHOD(CalculateStats),
        DECK_METHOD(IsMythicCard),
        DECK_METHOD(IsCreatureCard),
        DECK_METHOD(GetLandCounts),
        DECK_METHOD(GetDeckStrength),
        DECK_METHOD(CalculateDeckStrength),
        DECK_METHOD(ValidateLand),
        DECK_METHOD(GetRecommendedColours),
        DECK_METHOD(CalculateCardSynergy),
        DECK_METHOD(GetCardsInPoolString),
        DECK_METHOD(GetSealedTutorialString),
        DECK_METHOD(MoveToSideboard),
        DECK_METHOD(MoveToMainDeck),
        DECK_METHOD(ResetDeck),
        DECK_METHOD(ResetSealedDeck),
        DECK_METHOD(SetDeckSavePoint),
        DECK_METHOD(RestoreDeckSavePoint),
        DECK_METHOD(HasSaved),
        DECK_METHOD(SetLandsCounts),
        DECK_METHOD(SetManualOrAutoLands),
        DECK_METHOD(HasManualLands),
        DECK_METHOD(SortDeck),
        DECK_METHOD(SortDeckByCost),
        DECK_METHOD(SortDeckByRarity),
        DECK_METHOD(ReSortDeck),
        DECK_METHOD(GetDeckSort),
        DECK_METHOD(ChangeFilterType),
        DECK_METHOD(GetFilterType),
        DECK_METHOD(SetFilterColours),
        DECK_METHOD(GetFilterColours),
        DECK_METHOD(GetCardPart),
        DECK_METHOD(GetSideboardCardPart),
        DECK_METHOD(GetSealedCustomCard_Main),
        DECK_METHOD(GetSealedCustomCard_Sideboard),
        DECK_METHOD(GetLockedCardPart),
        DECK_METHOD(GetCardPartByCardId),
        DECK_METHOD(GetPromoCardCustomPart),
        DECK_METHOD(GetBoosterCustomPart),
        DECK_METHOD(Get_booster_card),
        DECK_METHOD(make_card_glow),
        DECK_METHOD(stop_card_glow),
        DECK_METHOD(AutoBuild_Deck),
        DECK_METHOD(AutoBuild_Lands),
        DECK_METHOD(ActivateFakeEnumeration),
        DECK_METHOD(DestroySealedThread),
        DECK_METHOD(ClearSealedAutoCompleteMain),
        DECK_METHOD(GetSealedAddedAutomatically),
        DECK_METHOD(GetMaxNumberOfSealedSlots),
        DECK_METHOD(GetCurrentSlot),
        DECK_METHOD(SealedDeckStatus),
        DECK_METHOD(SealedDeckName),
        DECK_METHOD(SetSealedDeckName),
        DECK_METHOD(UnlockSealedDeck),
        DECK_METHOD(OpenSealedBooster),
        DECK_METHOD(GetSlotBoosterCount),
        DECK_METHOD(IsDeckPlayable),
        DECK_METHOD(HasValidSealedDeck),
        DECK_METHOD(GetSealedDeckColourDistribution),
        DECK_METHOD(GetSealedDeckColours),
        DECK_METHOD(GetSealedSlotBackgroundId),
        DECK_METHOD(ChooseSlotBackgroundId),
        DECK_METHOD(GetSealedDeckSize),
        DECK_METHOD(GetSealedDeckStrength),
        DECK_METHOD(GetSealedDeckBox),
        DECK_METHOD(ChangeSealedDeckbox),
        DECK_METHOD(GetSealedMatchCompleted),
        DECK_METHOD(GetSealedCampaignProgression),
        {nullptr}};
    return methods;
}

#undef DECK_METHOD

// Counts the entries up to the one with a null name and leaves that one out. A second name for the
// same method counts as its own entry.
size_t CDeckManagerCallBack::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CDeckManagerCallBack>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}
