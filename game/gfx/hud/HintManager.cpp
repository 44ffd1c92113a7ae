/*
 * Decides which message boxes a duel puts up for its players, fills their texts from the text
 * table and takes them down again. Rules events, queries and errors come in as calls on
 * HintManager; each kind of box has its own slot holding the texts and the box pointer, and a null
 * box pointer marks the slot as free. Closing a box also clears its texts, since many fill steps
 * fetch a text only when it is empty. In-game hints pass through a per-frame audience of local
 * readers and their profiles, and further kinds wait in the open group until the current one is
 * dismissed. DuelHints ties this to one duel: Attach resets the slots and installs the hooks,
 * Update runs every frame, Detach closes the boxes and removes the hooks.
 */
#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace GFX {

namespace {

// The manager constructed last. Not owned: the constructor sets it and the destructor clears it.
HintManager* g_hintManager = nullptr;

std::wstring Narrow(const std::string& key) { return qv_TextTable_GetNarrow(key.c_str()); }

// The name of a card as the player reads it - the title its card file gives, never
// the card's own key - with its bracketed part removed.
std::wstring CardName(const VOR::CObject* object)
{
    // No object, or an object without a spec, gives an empty name; the instruction, action and
    // badge boxes then get no title at all.
    if (!object || !object->GetSpec()) return {};
    std::wstring name = object->GetSpec()->GetTitle();
    qv_WStrStripBrackets(name);
    return name;
}

// True when at least one of the listed bits is set. The numbers are bit positions, not masks, and
// must stay below 64 for the shift to be defined.
bool HasAnyBit(uint64_t mask, std::initializer_list<int> bits)
{
    for (const int b : bits)
        if (mask & (uint64_t(1) << b)) return true;
    return false;
}

// Compares without regard to case, character by character. The size check comes first because the
// loop indexes b by a's length. Callers use it to see whether a box's text or key has changed, so
// a difference in case alone does not count as a change.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

} // namespace

// Profiles are kept by input index and made on the first request, so two calls for one seat give
// the same entry. ProfilesChanged is called only when an entry was really made. A player without
// local input has no profile and gets null.
HintProfile* IHintServices::Profile(const VOR::CPlayer* player)
{
    if (!player || !player->HasLocalInput()) return nullptr;
    const auto [at, made] = m_profiles.try_emplace(player->GetInputIndex());
    if (made) ProfilesChanged();
    return &at->second;
}

// The hand after one more mulligan is one card smaller: seven cards give 6. The clamp keeps an
// empty hand at 0 instead of -1.
int32_t IHintServices::MulliganNumber(const VOR::CPlayer& player) const
{
    return std::max(int32_t(player.GetHand().size()) - 1, 0);
}

// The answer used unless a service overrides it: whoever is not a computer counts as still
// deciding.
bool IHintServices::DecidingMulligan(const VOR::CPlayer& player) const { return player.GetKind() != VOR::PLAYER_KIND_COMPUTER; }

// Resets the slot without closing its box, so a caller that wants the box gone closes it first.
// The texts have to be cleared here because ShowErrorPages writes a page only where the text is
// empty; a leftover would appear under the next error.
void HintManager::PageSlot::Empty()
{
    for (auto& t : titles) t.clear();
    for (auto& b : bodies) b.clear();
    pageCount = 0;
    reasons = 0;
    subject = nullptr;
    box = nullptr;
}

// Records the constructing thread and makes this manager the one Get answers, in place of any
// earlier one.
HintManager::HintManager(MessageBoxManager& boxes, IHintServices& services)
    : m_boxes(boxes), m_services(services), m_thread(std::this_thread::get_id())
{
    g_hintManager = this;
}

// Clears the global only while it still names this manager, so destroying an older one does not
// unregister a newer one.
HintManager::~HintManager()
{
    if (g_hintManager == this) g_hintManager = nullptr;
}

HintManager* HintManager::Get() { return g_hintManager; }

// Returns all slots to their empty state for a new duel. Box pointers are dropped here, not
// closed, so boxes still open must be closed through Shutdown first, as DuelHints does by
// detaching before it attaches.
void HintManager::Init()
{
    AssertThread();
    for (auto& s : m_seatBoxes) {
        s = SeatBoxSlot();
    }
    for (auto& g : m_groups) g = HintGroup();
    m_duelHintMask = {};
    const std::wstring keyCopy = m_instruction.keyCopy; // the body key copy survives
    m_instruction = InstructionSlot();
    m_instruction.keyCopy = keyCopy;
    m_actionInfo.title.clear(), m_actionInfo.body.clear(), m_actionInfo.box = nullptr, m_actionInfo.subject = nullptr;
    m_damage.title.clear(), m_damage.body.clear(), m_damage.amount = -1, m_damage.box = nullptr;
    m_badge.title.clear(), m_badge.body.clear(), m_badge.subject = nullptr, m_badge.box = nullptr;
    for (auto& e : m_errors) e.Empty();
    for (auto& m : m_moreInfo) m.Empty();
    m_resultCode = 0;
    m_resultText.clear();
    m_menuPath = "";
    // The kept audiences refer to the previous duel's teams, players and member arrays and must
    // not be carried into the new one.
    NewFrame();
}

// Closes the boxes held in the slots, one kind after another. Each close also clears the slot's
// texts, so a second call finds nothing left to do.
void HintManager::Shutdown()
{
    CloseAllHintBoxes();
    CloseAllErrorBoxes(true);
    // The body is empty because the condition does the work: each call closes one box until it
    // answers false.
    while (CloseFirstMoreInfoBox()) {
    }
    // Content type 0 matches whatever box the seat shows. The player is passed by value, so
    // CloseSeatBox can null the slot's own field and still compare the remaining slots with the
    // right player.
    for (auto& s : m_seatBoxes) CloseSeatBox(s.player, 0);
    CloseInstructionBox();
    CloseActionInfoBox();
    CloseDamageAssignBox();
    CloseBadgeInfoBox();
}

// ---- helpers ------------------------------------------------------------------------------------

std::array<float, 2> HintManager::BoxPosition(const VOR::CPlayer* player, bool atAnchor) const
{
    // With split 3 each side has its own half, so the box is centred in that half: on a width of
    // 1280 the left side gives x = 320 and the right side 960. Other splits give the middle, 640.
    // Height is the duel anchor's or half the screen.
    const BoardSide side = m_services.SideOf(player);
    const float x = side.split == 3 ? (side.leftSide ? 0.25f * W() : 0.75f * W()) : 0.5f * W();
    const float y = atAnchor ? m_services.DuelAnchor()[1] : 0.5f * H();
    return {x, y};
}

namespace {
// A box can be tied to a player in two ways: by owner player or by owner seat. The seat is
// compared only for a player with local input, since the input index is meaningful only there. A
// null box matches nobody, which lets SlotOf walk over free slots without a check of its own.
bool BoxBelongsTo(const MessageBox* box, const VOR::CPlayer* player)
{
    if (!box || !player) return false;
    if (box->OwnerPlayer() == player) return true;
    return player->HasLocalInput() && box->OwnerSeat() == player->GetInputIndex();
}
} // namespace

HintManager::PageSlot* HintManager::SlotOf(std::array<PageSlot, 2>& slots, const VOR::CPlayer* player)
{
    for (auto& s : slots)
        if (BoxBelongsTo(s.box, player)) return &s;
    return nullptr;
}

const HintManager::PageSlot* HintManager::SlotOf(const std::array<PageSlot, 2>& slots, const VOR::CPlayer* player) const
{
    for (const auto& s : slots)
        if (BoxBelongsTo(s.box, player)) return &s;
    return nullptr;
}

// The slot whose open box belongs to this player, or null. The box is checked as well as the
// player, so a slot that holds no box is not taken for the player's.
HintManager::SeatBoxSlot* HintManager::SeatSlotOf(const VOR::CPlayer* player)
{
    for (auto& s : m_seatBoxes)
        if (s.box && s.player == player) return &s;
    return nullptr;
}

// Takes the pointer by reference and leaves it null in every case. The manager is asked first
// because the box may already have left it, and then the pointer must not be followed.
void HintManager::CloseBox(MessageBox*& box)
{
    if (box && m_boxes.Contains(box)) box->Close();
    box = nullptr;
}

// ---- in-game hints -------------------------------------------------------------------------------

bool HintManager::IsHintPlayer(const VOR::CPlayer* player) const { return OpenGroupOf(player) != nullptr; }

// Lets hints already shown in this duel appear again for this player. A player without a duel
// index is ignored; kinds marked as seen in the profile are untouched.
void HintManager::ClearDuelHints(const VOR::CPlayer* player)
{
    const int32_t i = DuelIndex(player);
    if (i >= 0) m_duelHintMask[size_t(i)] = 0;
}

MessageBox* HintManager::HintBoxOf(const VOR::CPlayer* player) const
{
    const HintGroup* g = OpenGroupOf(player);
    return g ? g->box : nullptr;
}

// The kind on show, or -1 when the player has no open hint group. 0 is a valid kind, so it cannot
// stand for none.
int32_t HintManager::CurrentHintKind(const VOR::CPlayer* player) const
{
    const HintGroup* g = OpenGroupOf(player);
    return g ? g->current : -1;
}

// One bit for each kind. The kind on show is included, since OpenHintGroup sets its bit too; it is
// removed when the player dismisses the box.
uint64_t HintManager::PendingHintKinds(const VOR::CPlayer* player) const
{
    const HintGroup* g = OpenGroupOf(player);
    return g ? g->pending : 0;
}

namespace {
bool IsLocalHumanKind(const VOR::CPlayer* p) { return p && p->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN; }
bool HasLocalHuman(const VOR::CTeam& team)
{
    for (const VOR::CPlayer* p : team.GetPlayers())
        if (IsLocalHumanKind(p)) return true;
    return false;
}
} // namespace

// Forgets what was learned about teams and readers during the last frame. Within a frame, a kept
// team is recognised only by the address and length of its member array, so a changed player kind,
// for instance, is noticed after the next call.
void HintManager::NewFrame()
{
    m_teamAudiences = {};
    m_uncachedAudience = {};
    m_readingDuel = nullptr;
    m_readingTeam = nullptr;
}

// Works out the part of an audience that does not depend on profiles. Null members are skipped and
// the rest moved together: for members A, null, B, C, D the first four places are looked at and
// the players become A, B, C. The test for a local human covers the whole team, not just those
// places.
void HintManager::FillTeamAudience(const VOR::CTeam& team, TeamAudience& a)
{
    const std::vector<VOR::CPlayer*>& members = team.GetPlayers();
    a = TeamAudience{};
    // The member array's address and length are the key by which HintAudienceOf finds this entry
    // again.
    a.seats = members.data(), a.seatCount = members.size();
    // The team's first four players (its seats), and whether one of them is a local human.
    HintAudience& out = a.audience;
    const size_t seats = std::min<size_t>(members.size(), out.players.size());
    for (size_t i = 0; i < seats; ++i)
        if (members[i]) out.players[size_t(out.playerCount++)] = members[i];
    a.localHuman = HasLocalHuman(team);
}

// The seats' profiles, asked for again whenever the services' profiles moved: a profile may be
// loaded or let go between two notices, and a kept pointer would outlive it. The generation is
// read after the asking (asking may make a seat's profile; it lets no other go).
void HintManager::FillAudienceProfiles(const VOR::CTeam& team, TeamAudience& a)
{
    HintAudience& out = a.audience;
    // The team stays null until a reader has been found; HintAudienceOf takes a null team to mean
    // that nobody here reads hints.
    out.team = nullptr;
    out.profiles = {};
    out.readerSeats = {};
    out.readerCount = 0;
    out.firstReader = nullptr;
    if (a.localHuman)
        for (int32_t i = 0; i < out.playerCount; ++i) {
            VOR::CPlayer* player = out.players[size_t(i)];
            HintProfile* profile = player->HasLocalInput() ? m_services.Profile(player) : nullptr;
            if (!profile) continue;
            if (!out.firstReader) out.firstReader = player;
            // Readers are packed from index 0, so profiles and readerSeats match each other but
            // not players. With a computer in players[0] and a human in players[1], the human's
            // profile is profiles[0].
            out.profiles[size_t(out.readerCount)] = profile;
            out.readerSeats[size_t(out.readerCount++)] = DuelIndex(player);
        }
    if (out.readerCount > 0) out.team = &team;
    // Set even when no reader was found, so such a team is not asked about again until the profile
    // generation moves.
    a.profilesAsked = true;
    a.profileGeneration = m_services.ProfileGeneration();
}

// The first team in duel order that has a local human, or null. The answer is kept until NewFrame,
// and a null answer is kept as well, so a duel without local humans is searched once per frame.
const VOR::CTeam* HintManager::ReadingTeamOf(const VOR::CDuel& duel)
{
    if (m_readingDuel == &duel) return m_readingTeam;
    m_readingDuel = &duel;
    m_readingTeam = nullptr;
    for (int32_t t = 0; t < duel.GetTeamCount() && !m_readingTeam; ++t)
        if (const VOR::CTeam* candidate = duel.GetTeamAt(t); candidate && HasLocalHuman(*candidate)) m_readingTeam = candidate;
    return m_readingTeam;
}

// Finds who would read a hint shown to this team, or null when hints are barred or nobody reads
// them. The result points into the kept entries: it lasts until NewFrame, and the shared fallback
// entry can be overwritten by a call for another team, so use it at once and do not store it.
[[gnu::always_inline]] inline const HintManager::HintAudience* HintManager::HintAudienceOf(const VOR::CTeam* team)
{
    if (!team) return nullptr;
    const int32_t tutorial = m_services.TutorialState();
    // These conditions are asked on each call and never kept, because they can change within a
    // frame. Tutorial state 2 bars hints; 0 lets them through subject to what the readers have
    // seen; other states show them regardless of that.
    if (m_services.DuelRewindingOrOver() || m_services.AutomationRunning() || tutorial == 2 || m_services.NetworkGame())
        return nullptr;
    const std::vector<VOR::CPlayer*>& members = team->GetPlayers();
    TeamAudience* kept = nullptr;
    for (TeamAudience& a : m_teamAudiences) {
        if (a.seats == members.data() && a.seatCount == members.size() && a.seats) {
            kept = &a;
            break;
        }
        // The first free entry is remembered, but the search goes on, since a later entry may
        // already hold this team.
        if (!a.seats && !kept) kept = &a;
    }
    if (!kept) kept = &m_uncachedAudience; // more teams than a duel seats: looked up every time
    // Fills a free entry, or the fallback when it last held another team. A team whose member
    // array has no address never matches a key and is worked out on each call.
    if (kept->seats != members.data() || kept->seatCount != members.size() || !kept->seats) FillTeamAudience(*team, *kept);
    if (!kept->profilesAsked || kept->profileGeneration != m_services.ProfileGeneration()) FillAudienceProfiles(*team, *kept);
    if (!kept->audience.team) return nullptr;
    // Written on each call, because the entry may have been filled earlier in the frame under
    // another tutorial state.
    kept->audience.tutorial = tutorial;
    return &kept->audience;
}

// Entry for hints addressed to a team. True means the hint was accepted, which includes a hint
// that waits behind the one on show; it does not promise a new box. False means the hint was
// refused, for example because a reader has already seen it.
bool HintManager::ShowInGameHint(const VOR::CTeam* team, int32_t kind, bool remember, bool atAnchor, int32_t a, int32_t b)
{
    AssertThread();
    // Card data may name any kind: only the kinds the text tables hold are shown.
    if (!team || kind < 0 || kind > LAST_HINT_KIND) return false;
    const HintAudience* audience = HintAudienceOf(team);
    return audience && ShowHintTo(*audience, kind, remember, atAnchor, a, b);
}

// Applies the readers' choices, then either queues the kind in the team's open group or opens a
// new group. OnRulesEvent calls it directly with one audience for several hints, so the kind is
// checked here as well as in ShowInGameHint; the shift by kind below relies on that range.
[[gnu::always_inline]] inline bool HintManager::ShowHintTo(const HintAudience& audience, int32_t kind, bool remember, bool atAnchor, int32_t a, int32_t b)
{
    if (!audience.team || kind < 0 || kind > LAST_HINT_KIND) return false;
    // These three kinds are refused when b is zero or negative, before any error box is closed on
    // their account.
    if ((kind == 8 || kind == 15 || kind == 16) && b <= 0) return false;
    const std::array<VOR::CPlayer*, 4>& players = audience.players;
    // A reader who has seen the kind for good or in this duel, or who switched hints off, is not
    // shown it (a tutorial that allows hints shows them all).
    if (audience.tutorial == 0) {
        // Kind 5, for instance, is bit 32. The box is shared by the team, so one reader who has
        // seen the kind or has hints switched off is enough to refuse it for all of them.
        const uint64_t bit = uint64_t(1) << kind;
        for (int32_t i = 0; i < audience.readerCount; ++i) {
            const HintProfile& profile = *audience.profiles[size_t(i)];
            const int32_t seat = audience.readerSeats[size_t(i)];
            if ((profile.seenHints & bit) || (seat >= 0 && (m_duelHintMask[size_t(seat)] & bit)) || !profile.hintsEnabled)
                return false;
        }
    }
    // A hint replaces the error boxes of the players it addresses. Callers that show both must
    // therefore deal with the hint first, as ShowError does.
    if (m_errors[0].box || m_errors[1].box)
        for (int32_t i = 0; i < audience.playerCount; ++i) CloseErrorBox(players[size_t(i)], true);

    // A hint for a team that already reads one waits in that group.
    if (HintGroup* group = OpenGroupOf(audience)) {
        // The kind already on show is not queued again. Only kind 8 uses a and b, and the group
        // has room for one pair, so a repeated kind 8 waits with the values of the latest call.
        if (group->current != kind) {
            group->pending |= uint64_t(1) << kind;
            if (kind == 8) group->a = a, group->b = b;
        }
        return true;
    }
    return OpenHintGroup(audience, kind, remember, atAnchor, a, b);
}

// Takes a free group, fills its texts and shows the box. The answer is true on every path, also
// when no group was free or the box was not made, so callers must look at the group if they need
// to know that a box is open.
bool HintManager::OpenHintGroup(const HintAudience& audience, int32_t kind, bool remember, bool atAnchor, int32_t a, int32_t b)
{
    const std::array<VOR::CPlayer*, 4>& players = audience.players;
    HintGroup* group = nullptr;
    for (auto& g : m_groups)
        if (!g.box) {
            group = &g;
            break;
        }
    if (!group) return true;

    const std::wstring number = std::to_wstring(kind);
    VOR::CPlayer* first = audience.firstReader;
    std::wstring body, extra;
    bool hasExtra = false;
    const std::wstring bodyKey = L"IN_GAME_HINT_BODY_" + number;
    // A key found as it stands has one text for all input devices. Otherwise the keyboard and
    // mouse text becomes the body and the controller text travels beside it as the extra text.
    if (qv_TextTable_Contains(bodyKey)) {
        body = qv_TextTable_Find(bodyKey);
    } else {
        qv_TextTable_GetForInput(&body, bodyKey, QV_INPUT_KEYBOARD_MOUSE);
        qv_TextTable_GetForInput(&extra, bodyKey, QV_INPUT_CONTROLLER);
        hasExtra = true;
    }
    // For a = 2 and b = 3, "%d" in the text becomes 2 and "%i" becomes 3. The value -1 stands for
    // not given and leaves both marks as they are.
    if (kind == 8 && a != -1 && b != -1) {
        qv_WStrReplaceAll(body, std::to_wstring(a), "%d");
        qv_WStrReplaceAll(body, std::to_wstring(std::max(b, 0)), "%i");
    }
    group->remember = remember;
    group->players = players;
    if (group->title.empty()) group->title = qv_TextTable_Find(L"IN_GAME_HINT_TITLE_" + number);
    if (group->body.empty()) group->body = body;
    group->a = a, group->b = b;
    const std::array<float, 2> position = {0.5f * W(), atAnchor ? m_services.DuelAnchor()[1] : 0.5f * H()};
    group->current = kind;
    // The shown kind is marked as pending too; DismissHintBox clears its bit before it looks for
    // the next kind.
    group->pending |= uint64_t(1) << kind;

    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerSeat = SEAT_EVERY;
    content.subjectSeat = SEAT_NONE;
    content.passive = true;
    content.position = position.data();
    content.titles = &group->title;
    content.bodies = &group->body;
    content.pageCount = 1;
    // The first reader, not the first player, gives the input seat: a computer may sit ahead of
    // the human in the team.
    content.inputSeat = first && first->HasLocalInput() ? first->GetInputIndex() : SEAT_NONE;
    content.hasExtraText = hasExtra;
    content.extraText = hasExtra ? &extra : nullptr;
    content.extraValue = 1;
    content.metricsValue = kind;
    group->box = m_boxes.Show(HINT_LAYOUT_HINT, content);
    // Without a box the group counts as free, so its kind, its waiting kinds and its players are
    // reset to match.
    if (!group->box) {
        group->current = -1;
        group->pending = 0;
        group->players = {};
    }
    return true;
}

// Takes the hint away without an answer from the player: nothing is marked as seen, waiting kinds
// are dropped and the player's duel mask is cleared. With no open group it returns before any of
// this, so the mask then stays as it was.
void HintManager::CloseHintBox(const VOR::CPlayer* player)
{
    AssertThread();
    HintGroup* g = OpenGroupOf(player);
    if (!g) return;
    g->title.clear(), g->body.clear();
    CloseBox(g->box);
    g->players = {};
    ClearDuelHints(player);
    g->current = -1;
    g->pending = 0;
}

// Handles the player's answer to a hint: closes the box, records the kind as seen for good or for
// this duel, then opens the lowest waiting kind. Without an open group it does nothing and plays
// no sound, which lets ShowError call it unconditionally.
void HintManager::DismissHintBox(VOR::CPlayer* player, bool dontShowAgain)
{
    AssertThread();
    HintGroup* g = OpenGroupOf(player);
    if (!g) return;
    g->title.clear(), g->body.clear();
    CloseBox(g->box);
    g->players = {};
    // Read now, because current is reset below, before the search for the next kind.
    const int32_t kind = g->current;
    if (dontShowAgain) {
        m_services.PlaySound(HINT_SOUND_DONT_SHOW);
        // Stored in this player's profile, so it outlasts the duel. Teammates' profiles are not
        // changed, but ShowHintTo refuses the kind for the whole team as long as this player is
        // among its readers.
        if (HintProfile* profile = m_services.Profile(player); profile && kind >= 0) profile->seenHints |= uint64_t(1) << kind;
    } else {
        m_services.PlaySound(HINT_SOUND_OK);
    }
    const int32_t i = DuelIndex(player);
    if (i >= 0) {
        // With remember, the kind's bit keeps it from returning in this duel. Without it the
        // player's whole mask is cleared, not just this bit, so kinds dismissed earlier may show
        // again.
        if (g->remember && kind >= 0)
            m_duelHintMask[size_t(i)] |= uint64_t(1) << kind;
        else
            m_duelHintMask[size_t(i)] = 0;
    }
    if (kind >= 0) g->pending &= ~(uint64_t(1) << kind);
    g->current = -1;
    if (g->pending == 0) return;
    // Lowest kind first. If 3 was on show and 5 and 9 wait, bit 3 is already cleared; 5 is taken,
    // rest holds 9, the group opens again with 5, and 9 is then added back to its waiting kinds.
    for (int32_t next = 0; next <= LAST_HINT_KIND; ++next) {
        if (!((g->pending >> next) & 1)) continue;
        g->pending &= ~(uint64_t(1) << next);
        const uint64_t rest = g->pending;
        // A waiting kind is stored as a bit only, so it takes over the remember setting of the
        // group that was open when it arrived.
        const bool remember = g->remember;
        // Copied before the group is opened again, since OpenHintGroup overwrites a and b with its
        // arguments. Kinds other than 8 get -1, meaning not given.
        const int32_t a = next == 8 ? g->a : -1, b = next == 8 ? g->b : -1;
        g->pending = 0;
        // The group is free again: the next kind opens it anew and keeps the rest waiting.
        if (ShowInGameHint(player ? player->GetTeam() : nullptr, next, remember, false, a, b)) {
            if (HintGroup* open = OpenGroupOf(player)) open->pending |= rest;
        }
        return;
    }
    g->pending = 0;
}

// Closes the hints of all groups and clears the duel masks of all seats, so kinds dismissed
// earlier in this duel can show again.
void HintManager::CloseAllHintBoxes()
{
    AssertThread();
    for (auto& g : m_groups) {
        g.title.clear(), g.body.clear();
        CloseBox(g.box);
        g.players = {};
        g.current = -1;
        g.pending = 0;
    }
    m_duelHintMask = {};
}

// ---- errors --------------------------------------------------------------------------------------

bool HintManager::HasErrorBoxFor(const VOR::CPlayer* player) const { return SlotOf(m_errors, player) != nullptr; }

MessageBox* HintManager::ErrorBoxOf(const VOR::CPlayer* player) const
{
    const PageSlot* s = SlotOf(m_errors, player);
    return s ? s->box : nullptr;
}

// With closeBox false only the slot is emptied, and the box itself is left to whoever ends it. The
// box is closed before Empty, which nulls the pointer.
void HintManager::CloseErrorBox(const VOR::CPlayer* player, bool closeBox)
{
    PageSlot* s = SlotOf(m_errors, player);
    if (!s) return;
    if (closeBox) CloseBox(s->box);
    s->Empty();
}

void HintManager::CloseAllErrorBoxes(bool closeBox)
{
    for (auto& s : m_errors) {
        if (!s.box) continue;
        if (closeBox) CloseBox(s.box);
        s.Empty();
    }
}

// Shows why an action was refused. A player who already has an error box keeps it: the new reasons
// are dropped, not added to it. Errors are also held back in a tutorial, under automation and on
// the end-of-duel screen.
void HintManager::ShowError(VOR::CPlayer* player, const VOR::CObject* object, uint64_t reasons, bool atAnchor)
{
    AssertThread();
    if (!player || HasErrorBoxFor(player) || m_services.TutorialState() != 0 || m_services.AutomationRunning() ||
        m_services.EndOfDuelScreen())
        return;
    // The hint must go first. Dismissing it can open the next waiting hint, and opening a hint
    // closes the team's error boxes, so in the other order the new error could disappear at once.
    DismissHintBox(player, false);
    ShowErrorPages(player, reasons, LAST_ERROR_BIT, "ERROR_TITLE_TEXT_", "ERROR_BODY_TEXT_", object, atAnchor, false);
}

// The combat counterpart of ShowError, with its own texts and reason bits. It leaves an open hint
// alone, and the combat flag makes ShowErrorPages skip the cost numbers and use the plain error
// sound.
void HintManager::ShowCombatError(VOR::CPlayer* player, uint64_t reasons)
{
    AssertThread();
    if (!player || HasErrorBoxFor(player) || m_services.TutorialState() != 0 || m_services.AutomationRunning()) return;
    ShowErrorPages(player, reasons, LAST_COMBAT_ERROR_BIT, "COMBAT_ERROR_TITLE_TEXT_", "COMBAT_ERROR_BODY_TEXT_", nullptr,
                   false, true);
}

// Turns each reason bit up to lastBit into a page and shows them in one box. For reasons 0x4002,
// bits 1 and 14 are set, so the pages use the keys ending in 1 and 14. With both slots taken
// nothing is shown.
void HintManager::ShowErrorPages(VOR::CPlayer* player, uint64_t reasons, int32_t lastBit, const char* titleKey,
                                 const char* bodyKey, const VOR::CObject* object, bool atAnchor, bool combat)
{
    PageSlot* slot = nullptr;
    for (auto& s : m_errors)
        if (!s.box) {
            slot = &s;
            break;
        }
    if (!slot) return;
    slot->pageCount = 0;
    for (int32_t n = 0; n <= lastBit; ++n) {
        if (!((reasons >> n) & 1)) continue;
        // Ten pages: the first ten reasons in rising order; the rest are not written.
        if (slot->pageCount >= PAGE_SLOTS) break;
        const size_t i = size_t(slot->pageCount);
        if (slot->titles[i].empty()) slot->titles[i] = Narrow(titleKey + std::to_string(n));
        if (slot->bodies[i].empty()) {
            slot->bodies[i] = Narrow(bodyKey + std::to_string(n));
            // These two texts name a cost. For a card costing 3, reason 14 shows 3 and reason 60
            // shows 4; without an object they show 0 and 1.
            if (!combat && (n == 14 || n == 60)) {
                int32_t cost = object ? object->GetCharacteristics().GetManaCost().GetConvertedTotal() : 0;
                cost = std::max(cost, 0) + (n == 60 ? 1 : 0);
                qv_WStrReplaceAll(slot->bodies[i], std::to_wstring(cost), "%d");
            }
        }
        ++slot->pageCount;
    }
    slot->reasons = reasons;
    // No bit within range was set. The slot has no box yet and so remains free.
    if (slot->pageCount == 0) return;
    const std::array<float, 2> position = BoxPosition(player, atAnchor);
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = player;
    content.position = position.data();
    content.titles = slot->titles.data();
    content.bodies = slot->bodies.data();
    content.pageCount = slot->pageCount;
    int32_t sound = HINT_SOUND_ERROR;
    if (!combat) {
        // The first list wins when reasons from both are present: bits 1 and 14 together give the
        // not-your-turn sound. A reason in neither list keeps the plain error sound.
        if (HasAnyBit(reasons, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 15, 16, 47}))
            sound = HINT_SOUND_NOT_PLAYER_TURN;
        else if (HasAnyBit(reasons, {14, 43, 54, 55, 60}))
            sound = HINT_SOUND_NOT_ENOUGH_MANA;
    }
    m_services.PlaySound(sound);
    slot->box = m_boxes.Show(HINT_LAYOUT_ERROR, content);
    // Empties the slot when no box came, because texts left in it would be taken for the next
    // error's.
    if (!slot->box) slot->Empty();
}

// ---- card hints ----------------------------------------------------------------------------------

int32_t IHintServices::TableMode(const VOR::CPlayer& player) const { return player.IsTwoHeadedGame() ? 3 : 0; }

// Shows the hints a card declares for a rules event. The object's spec supplies them, and each
// must pass its own conditions before the readers are looked up. True means at least one hint was
// accepted; several hints of one card can apply, and the later ones then wait behind the first.
bool HintManager::OnRulesEvent(int32_t event, VOR::CPlayer* player, VOR::CObject* object, int32_t count)
{
    AssertThread();
    constexpr int32_t LAST_EVENT = 84;
    if (event < 0 || event > LAST_EVENT) return false;
    const VOR::CCardSpec* spec = object ? object->GetSpec() : nullptr;
    if (!spec) return false;
    // Most notices name an event no hint of the card answers: the player is looked for at the
    // first hint of the event.
    bool playerKnown = false;
    bool local = false;
    // The team told is the player's own, or for a player who is not a local human the first team
    // with one; looked for only once a hint of the card applies.
    const HintAudience* audience = nullptr;
    bool teamKnown = false;
    int32_t tableMode = -1;
    bool shown = false;
    for (const VOR::CardHint& hint : spec->GetHints()) {
        if (hint.triggerEvent != event) continue;
        if (!playerKnown) {
            playerKnown = true;
            // Without a named player the object's controller stands in, then its owner. With
            // neither, there is nobody to tell and the remaining hints are not tried.
            if (!player) player = object->GetController();
            if (!player) player = object->GetOwner();
            if (!player) return false;
            local = player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN;
        }
        // 0 limits a hint to players who are not local humans, 1 to local humans; other values let
        // both through.
        if (hint.localTrigger == 0 && local) continue;
        if (hint.localTrigger == 1 && !local) continue;
        if (hint.twoHeadedGiantOnly) {
            // Asked at most once per event; -1 marks it as not asked yet.
            if (tableMode < 0) tableMode = m_services.TableMode(*player);
            if (tableMode != 3) continue;
        }
        // -1 means no threshold. Otherwise the count must be positive and reach the value: a
        // threshold of 3 skips a count of 2, and a count of 0 fails even a threshold of 0.
        if (hint.triggerValue != -1 && (count <= 0 || count < hint.triggerValue)) continue;
        if (!teamKnown) {
            teamKnown = true;
            const VOR::CTeam* team = local ? player->GetTeam() : nullptr;
            if (!local)
                if (const VOR::CDuel* duel = player->GetDuel()) team = ReadingTeamOf(*duel);
            // Who would read the hints is the same for every hint of the event.
            audience = HintAudienceOf(team);
        }
        // Readers' seen marks are read afresh for each hint, although the audience itself was
        // looked up once. Hints shown this way are remembered for the duel when dismissed.
        if (audience && ShowHintTo(*audience, hint.hintNumber, true, false, -1, -1)) shown = true;
    }
    return shown;
}

// ---- the computer's decision ---------------------------------------------------------------------

bool HintManager::ShowAIHint(const VOR::CAIDecision& decision)
{
    AssertThread();
    std::wstring title, body;
    const VOR::CPlayer* player = decision.decidingPlayer;
    // The decision's own duel is preferred; the deciding player's duel serves when it names none.
    const VOR::CDuel* duel = decision.duel ? decision.duel : (player ? player->GetDuel() : nullptr);
    const VOR::CTeam* active = duel ? duel->GetActiveTeam() : nullptr;
    const bool activeTeam = player && player->GetTeam() == active;
    switch (decision.kind) {
    case VOR::CAIDecision::PASS: title = qv_TextTable_Find(L"AI_HINT_DO_NOTHING"); break;
    case VOR::CAIDecision::PLAY_CARD: {
        const bool land = decision.object && decision.object->GetCharacteristics().GetCardType() &&
                          decision.object->GetCharacteristics().GetCardType()->HasType(VOR::CARD_TYPE_LAND);
        title = qv_TextTable_Find(land ? L"AI_HINT_PLAY" : L"AI_HINT_CAST");
        body = CardName(decision.object);
        break;
    }
    case VOR::CAIDecision::ACTIVATE_ABILITY:
        title = qv_TextTable_Find(L"AI_HINT_ACTIVATE");
        body = CardName(decision.object) + L"\n\n";
        if (decision.ability) body += qv_TextTable_Get(std::wstring_view(decision.ability->GetDeclared().textKey));
        break;
    case VOR::CAIDecision::DECLARE_ATTACKS:
        // Only the active team attacks, so for a player of another team this decision reads as
        // doing nothing. Blocks below are the mirror case: there the active team has nothing to
        // do.
        if (!activeTeam) {
            title = qv_TextTable_Find(L"AI_HINT_DO_NOTHING");
        } else {
            title = qv_TextTable_Find(L"AI_HINT_DECLARE_ATTACKERS");
            if (decision.pairings.empty()) body = qv_TextTable_Find(L"AI_HINT_DECLARE_ATTACKERS_EMPTY");
        }
        break;
    case VOR::CAIDecision::DECLARE_BLOCKS:
        if (activeTeam) {
            title = qv_TextTable_Find(L"AI_HINT_DO_NOTHING");
        } else {
            title = qv_TextTable_Find(L"AI_HINT_DECLARE_BLOCKERS");
            if (decision.pairings.empty()) body = qv_TextTable_Find(L"AI_HINT_DECLARE_BLOCKERS_EMPTY");
        }
        break;
    default: break;
    }
    const std::array<float, 2> position = {0.5f * W(), 0.5f * H()};
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = decision.decidingPlayer;
    content.subjectPlayer = decision.decidingPlayer;
    content.position = position.data();
    content.titles = &title;
    content.bodies = &body;
    content.pageCount = 1;
    // The title and body are locals of this call, so the box is asked for copies of its own. The
    // other boxes can point at texts held in their slots.
    content.copyTexts = true;
    // The box is not kept in any slot, so later calls here neither update nor close it.
    m_boxes.Show(HINT_LAYOUT_AI_HINT, content);
    return true;
}

// ---- seat boxes ----------------------------------------------------------------------------------

MessageBox* HintManager::SeatBoxOf(const VOR::CPlayer* player) const
{
    for (const auto& s : m_seatBoxes)
        if (s.box && s.player == player) return s.box;
    return nullptr;
}

// Closes the player's seat box if it has the given content type; 0 accepts any type. Passing 1
// leaves a reveal box open, because that one has type 3.
void HintManager::CloseSeatBox(const VOR::CPlayer* player, int32_t contentType)
{
    for (auto& s : m_seatBoxes) {
        if (!s.box || s.player != player || (contentType != 0 && s.contentType != contentType)) continue;
        s.title.clear(), s.body.clear(), s.titleCopy.clear(), s.bodyCopy.clear();
        CloseBox(s.box);
        s.player = nullptr;
        s.contentType = 0;
    }
}

HintManager::SeatBoxSlot* HintManager::FreeSeatSlot()
{
    for (auto& s : m_seatBoxes)
        if (!s.box) return &s;
    return nullptr;
}

// Shows a seat box whose texts the caller has already put into the slot. A null body makes a box
// with a title only. If no box comes the player is removed again, so the slot does not name an
// owner it has nothing for.
void HintManager::OpenSeatBox(SeatBoxSlot& slot, VOR::CPlayer* player, int32_t layout, const std::wstring* body)
{
    // A seat's box is passive, at the seat's place, and waits for the presentation.
    slot.player = player;
    const std::array<float, 2> position = BoxPosition(player, true);
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = player;
    content.passive = true;
    content.position = position.data();
    content.titles = &slot.title;
    content.bodies = body;
    slot.box = m_boxes.Show(layout, content);
    if (slot.box)
        slot.box->SetWaitForPresentation(true);
    else
        slot.player = nullptr;
}

// A seat holds one box at a time: if the player already has one, even a mulligan box, the reveal
// instruction is not shown.
void HintManager::ShowRevealInstruction(VOR::CPlayer* player)
{
    AssertThread();
    if (!player || !m_services.HudPositionsReported() || SeatSlotOf(player)) return;
    SeatBoxSlot* slot = FreeSeatSlot();
    if (!slot) return;
    slot->contentType = 3;
    slot->title = qv_TextTable_Find(L"REVEAL_INSTRUCTION_TITLE");
    slot->titleCopy = L"REVEAL_INSTRUCTION_TITLE";
    OpenSeatBox(*slot, player, HINT_LAYOUT_REVEAL, nullptr);
}

// Can be called repeatedly while hands are being chosen: the first call opens the box, later ones
// rewrite its texts when the deciding team or the number has changed. Until the HUD positions are
// reported there is no place to put it, and the call does nothing.
void HintManager::ShowMulligan(VOR::CPlayer* player)
{
    AssertThread();
    if (!player || !m_services.HudPositionsReported()) return;
    const VOR::CDuel* duel = player->GetDuel();
    const VOR::CTeam* active = duel ? duel->GetActiveTeam() : nullptr;
    // Another team is named as deciding only while one of its players still decides: once they
    // have all kept their hands the box asks this player alone (both sides may decide at once).
    bool othersDeciding = false;
    if (active && player->GetTeam() != active)
        for (const VOR::CPlayer* p : active->GetPlayers()) othersDeciding = othersDeciding || (p && m_services.DecidingMulligan(*p));
    std::wstring title;
    if (!othersDeciding) {
        title = qv_TextTable_GetNarrow("MULLIGAN_TITLE_TEXT_YOU");
    } else {
        for (const VOR::CPlayer* p : active->GetPlayers()) {
            // Two players A and B give "A & B", followed by the plural or singular ending chosen
            // by the team's player count.
            if (!title.empty()) title += L" & ";
            title += p->GetName();
        }
        title += qv_TextTable_GetNarrow(active->GetPlayerCount() > 1 ? "MULLIGAN_TITLE_TEXT_OTHER_PLURAL" : "MULLIGAN_TITLE_TEXT_OTHER");
    }
    std::wstring body = qv_TextTable_GetNarrow("MULLIGAN_BODY_TEXT_ONE");
    qv_WStrReplaceAll(body, std::to_wstring(m_services.MulliganNumber(*player)), "%d");

    if (SeatBoxSlot* own = SeatSlotOf(player)) {
        // The seat's box belongs to something else, such as a reveal, and is left as it is.
        if (own->contentType != 1) return;
        bool changed = false;
        // The copy is what the next call compares with; the title itself is the text handed to the
        // box. Both must change together.
        if (!SameText(own->titleCopy, title)) own->title = own->titleCopy = title, changed = true;
        if (!SameText(own->bodyCopy, body)) own->body = own->bodyCopy = body, changed = true;
        // The open box shows the new texts in place.
        if (changed) own->box->SetPageTexts(0, own->title, own->body);
        return;
    }
    SeatBoxSlot* slot = FreeSeatSlot();
    if (!slot) return;
    slot->contentType = 1;
    slot->title = slot->titleCopy = title;
    slot->body = slot->bodyCopy = body;
    OpenSeatBox(*slot, player, HINT_LAYOUT_MULLIGAN, &slot->body);
}

// ---- the instruction box -------------------------------------------------------------------------

bool HintManager::BuildQueryInstructionTexts(const VOR::CObject* source, const std::wstring& textKey,
                                             const VOR::CQueryTarget* target, int32_t chosen)
{
    // The title follows the source card; a new title alone does not rebuild the box.
    if (m_instruction.title.empty() || m_instruction.source != source) {
        m_instruction.title = CardName(source);
        m_instruction.source = source;
    }
    // Without a target the body comes straight from the text key. False tells the caller that an
    // open box still shows the right body, so it can stay; the same key with another count is a
    // change and forces a rebuild.
    if (!target) {
        if (!m_instruction.body.empty() && chosen == m_instruction.chosen && SameText(textKey, m_instruction.keyCopy))
            return false;
        m_instruction.body = textKey.empty() ? std::wstring() : qv_TextTable_Get(std::wstring_view(textKey));
        m_instruction.chosen = chosen;
        m_instruction.keyCopy = textKey;
        return true;
    }
    // The prompt of the item being chosen; "%d" counts the items still to choose.
    const int32_t n = int32_t(target->GetChoices().size());
    // The larger of the two counts is the number of items to choose. The prompt index is capped at
    // the last item: with 2 required and 2 chosen, prompt 1 is used again instead of one past the
    // end.
    const int32_t required = std::max(target->GetMaxCount(), target->GetMinCount());
    const char* prompt = target->GetPrompt(std::min(n, required - 1));
    std::wstring promptKey;
    // Widens the key byte by byte. The cast to unsigned char keeps bytes from 0x80 up from turning
    // negative where char is signed. A null prompt leaves the key empty, and with it the body.
    for (const char* c = prompt; c && *c; ++c) promptKey.push_back(wchar_t(static_cast<unsigned char>(*c)));
    if (!m_instruction.body.empty() && n == m_instruction.chosen && SameText(promptKey, m_instruction.keyCopy))
        return false;
    // With 3 required and 1 chosen the text says 2.
    int32_t number = required - n;
    std::wstring body = promptKey.empty() ? std::wstring() : qv_TextTable_Find(std::wstring_view(promptKey));
    // Choosing anew for an entry already made (the answer chest is overwritten in order): the
    // entry's flags are the number.
    if (target->HasFlag(VOR::TARGET_KEEP_EXISTING) && target->GetAnswerChest())
        if (const VOR::DataChestCompartment* entry = target->GetAnswerChest()->FindCompartment(n)) {
            body = qv_TextTable_Find(L"CARD_QUERY_CHOOSE_NEW_TARGET_FOR_ASSIGNMENT");
            number = entry->flags;
        }
    qv_WStrReplaceAll(body, std::to_wstring(number), "%d");
    m_instruction.body = std::move(body);
    m_instruction.chosen = n;
    m_instruction.keyCopy = std::move(promptKey);
    return true;
}

// Replaces the instruction box with a new one built from the texts in m_instruction. It does not
// compare anything: callers first decide whether a rebuild is needed, otherwise the box would be
// closed and reopened on each call. The new box starts without a query, so callers attach theirs
// afterwards.
MessageBox* HintManager::ShowInstructionBox(VOR::CPlayer* owner, int32_t layout, int32_t removeButtons,
                                            VOR::CQueryBase* answerTarget)
{
    CloseBox(m_instruction.box);
    const std::array<float, 2> position = {0.5f * W(), m_services.DuelAnchor()[1]};
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = owner;
    content.answerTarget = answerTarget;
    content.passive = true;
    content.position = position.data();
    content.titles = m_instruction.title.empty() ? nullptr : &m_instruction.title;
    content.bodies = &m_instruction.body;
    content.removeButtons = removeButtons;
    m_instruction.removed = removeButtons;
    m_instruction.box = m_boxes.Show(layout, content);
    if (m_instruction.box) m_instruction.box->SetWaitForPresentation(true);
    return m_instruction.box;
}

// When nothing changed, the open box stays and is only handed the new query; otherwise it is
// rebuilt without any of the four buttons named below.
void HintManager::ShowQueryInstruction(VOR::CQueryBase& query, const std::wstring& textKey, int32_t chosen,
                                       VOR::CQueryMessageBox* boxQuery)
{
    AssertThread();
    const bool changed = BuildQueryInstructionTexts(query.GetObject(), textKey, nullptr, chosen);
    if (m_instruction.box && !changed) {
        if (boxQuery) m_instruction.box->SetQuery(boxQuery);
        return;
    }
    MessageBox* box = ShowInstructionBox(query.GetPlayer(), HINT_LAYOUT_INSTRUCTION,
                                         MB_KEY_CANCEL | MB_KEY_BACK | MB_KEY_FINISH_SELECTION | MB_KEY_CONFIRM_SELECTION, nullptr);
    if (box && boxQuery) box->SetQuery(boxQuery);
}

void HintManager::ShowTargetQueryInstruction(VOR::CQueryTarget& query, VOR::CQueryMessageBox* boxQuery, bool keepPending,
                                             std::array<bool, 2> state)
{
    AssertThread();
    // The target query supplies its own prompts, so no text key is passed and the count comes from
    // its choices.
    bool changed = BuildQueryInstructionTexts(query.GetObject(), std::wstring(), &query, 0);
    if (state != m_instruction.state) {
        m_instruction.state = state;
        changed = true;
    }
    const uint32_t f = query.GetFlags();
    const bool multiSelect = (f & 0x10) != 0;
    // A different query on an unchanged text still has to reach the open box. If a single
    // selection can already be submitted, the box is rebuilt as well, because the buttons may
    // differ.
    if (m_instruction.box && m_instruction.box->Query() != boxQuery) {
        m_instruction.box->SetQuery(boxQuery);
        if (!multiSelect && query.CanSubmit()) changed = true;
    }
    if (m_instruction.box && !changed) return;
    // The buttons: CONFIRM_SELECTION once the choice may be closed, FINISH_SELECTION while the
    // player may stop choosing, CANCEL or BACK by the way the player came here.
    const bool chosen = ((f & VOR::TARGET_DISTRIBUTE) && !query.GetChoices().empty()) || (f & 0x11);
    const bool busy = m_services.HandRowBusy(query.GetPlayer());
    // The mask lists buttons to take away, so 0 leaves them all. Bit 0x10 is part of 0x11, which
    // means a multi-select query always counts as chosen and reaches the third case, losing both
    // selection buttons.
    int32_t removed = 0;
    if (!multiSelect && chosen && !busy)
        removed = MB_KEY_CONFIRM_SELECTION;
    else if (!multiSelect && chosen)
        removed = 0;
    else if (chosen)
        removed = MB_KEY_CONFIRM_SELECTION | MB_KEY_FINISH_SELECTION;
    else if (keepPending || busy)
        removed = MB_KEY_FINISH_SELECTION;
    else
        removed = MB_KEY_CONFIRM_SELECTION | MB_KEY_FINISH_SELECTION;
    // BACK and CANCEL exclude each other: with either state flag set CANCEL goes, otherwise BACK
    // goes. A cancellable single selection with nothing chosen, no pending choice, a free hand row
    // and both flags off is left with CANCEL alone.
    if (state[0] || state[1]) {
        removed |= MB_KEY_CANCEL;
    } else {
        removed |= MB_KEY_BACK;
        if (!query.IsCancellable() && !multiSelect) removed |= MB_KEY_CANCEL;
    }
    MessageBox* box = ShowInstructionBox(query.GetPlayer(), HINT_LAYOUT_INSTRUCTION, removed, nullptr);
    if (!box) return;
    box->SetQuery(boxQuery);
    box->SetTargetQuery(&query);
}

void HintManager::ShowChoiceQueryInstruction(VOR::CQueryMessageBox& query, const std::wstring& textKey)
{
    AssertThread();
    const bool changed = BuildQueryInstructionTexts(query.GetObject(), textKey, nullptr, 0);
    if (m_instruction.box && !changed) return;
    // A cancellable choice is left through BACK, so CANCEL is removed in both cases; without the
    // right to cancel, BACK goes too.
    const int32_t removed = query.IsCancellable() ? MB_KEY_CANCEL | MB_KEY_FINISH_SELECTION | MB_KEY_CONFIRM_SELECTION
                                                  : MB_KEY_CANCEL | MB_KEY_BACK | MB_KEY_FINISH_SELECTION | MB_KEY_CONFIRM_SELECTION;
    if (MessageBox* box = ShowInstructionBox(query.GetPlayer(), HINT_LAYOUT_INSTRUCTION, removed, nullptr))
        box->SetQuery(&query);
}

// For choices the player cannot leave from this box: all four buttons are removed, whatever the
// query says about cancelling.
void HintManager::ShowFixedQueryInstruction(VOR::CQueryMessageBox& query, const std::wstring& textKey)
{
    AssertThread();
    const bool changed = BuildQueryInstructionTexts(query.GetObject(), textKey, nullptr, 0);
    if (m_instruction.box && !changed) return;
    if (MessageBox* box = ShowInstructionBox(query.GetPlayer(), HINT_LAYOUT_INSTRUCTION,
                                             MB_KEY_CANCEL | MB_KEY_BACK | MB_KEY_FINISH_SELECTION | MB_KEY_CONFIRM_SELECTION, nullptr))
        box->SetQuery(&query);
}

// Shows the prompt for paying mana. The query goes to the box as its answer target, and the body
// is picked by the player's input device.
void HintManager::ShowManaTappingInstruction(VOR::CQueryMana& query)
{
    AssertThread();
    bool changed = false;
    const VOR::CObject* source = query.GetObject();
    if (m_instruction.title.empty() && m_instruction.source != source) {
        m_instruction.title = CardName(source);
        m_instruction.source = source;
        changed = true;
    }
    static const std::wstring key = L"MANA_TAPPING_INSTRUCTION_BODY";
    if (!SameText(m_instruction.keyCopy, key)) {
        std::wstring body;
        qv_TextTable_GetForInput(&body, key, m_services.InputKind(query.GetPlayer()));
        m_instruction.body = std::move(body);
        m_instruction.keyCopy = key;
        changed = true;
    }
    if (m_instruction.box && !changed) return;
    // CANCEL is the one button this layout may lose, and it stays only while the payment can be
    // cancelled.
    ShowInstructionBox(query.GetPlayer(), HINT_LAYOUT_MANA_TAPPING, query.IsCancellable() ? 0 : MB_KEY_CANCEL, &query);
}

// Does nothing without a box, so texts already prepared are then kept. Otherwise the texts,
// source, count and state are reset and the next query starts afresh.
void HintManager::CloseInstructionBox()
{
    if (!m_instruction.box) return;
    MessageBox* box = m_instruction.box;
    m_instruction.title.clear(), m_instruction.keyCopy.clear(), m_instruction.body.clear();
    // ShowInstructionBox made the box wait for the presentation; the wait is lifted before
    // closing. The manager is asked first, since the box may already be gone.
    if (m_boxes.Contains(box)) box->SetWaitForPresentation(false);
    CloseBox(m_instruction.box);
    m_instruction.source = nullptr;
    // No real count is negative, so the next count always differs from this one.
    m_instruction.chosen = -1;
    m_instruction.state = {};
}

void HintManager::CloseActionInfoBox()
{
    m_actionInfo.title.clear(), m_actionInfo.body.clear();
    m_actionInfo.subject = nullptr;
    CloseBox(m_actionInfo.box);
}

namespace {
// The name is put directly before the text, so any space between them must be in the translation.
// A null player leaves the text alone.
std::wstring NameAnd(const VOR::CPlayer* player, const char* key)
{
    return (player ? player->GetName() : std::wstring()) + qv_TextTable_GetNarrow(key);
}
} // namespace

// Sets a text when its field is empty or refill is given, and reports whether anything changed.
// Without refill the first body stays until the box is closed: a syncing notice that arrives
// during a reveal does not replace the reveal's text.
bool HintManager::FillActionInfo(const std::wstring& title, const std::wstring& body, bool refill)
{
    bool set = false;
    if ((m_actionInfo.title.empty() || refill) && m_actionInfo.title != title) m_actionInfo.title = title, set = true;
    if ((m_actionInfo.body.empty() || refill) && m_actionInfo.body != body) m_actionInfo.body = body, set = true;
    return set;
}

// Keeps an open box as it is unless rebuild asks for a new one. A pointer to a box the manager no
// longer holds is simply overwritten. Away from the anchor the box sits at 0.12 of the height,
// about 130 on a height of 1080.
void HintManager::ShowActionInfoBox(bool atAnchor, bool rebuild)
{
    AssertThread();
    if (m_actionInfo.box && m_boxes.Contains(m_actionInfo.box)) {
        if (!rebuild) return;
        CloseBox(m_actionInfo.box);
    }
    const std::array<float, 2> position = {0.5f * W(), atAnchor ? m_services.DuelAnchor()[1] : 0.12f * H()};
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.position = position.data();
    content.titles = m_actionInfo.title.empty() ? nullptr : &m_actionInfo.title;
    content.bodies = &m_actionInfo.body;
    m_actionInfo.box = m_boxes.Show(HINT_LAYOUT_INFO, content);
}

void HintManager::ShowActionInfoReveal(const VOR::CPlayer* player)
{
    FillActionInfo(std::wstring(), NameAnd(player, "ACTION_INFO_REVEAL_IN_PROGRESS_BODY"), false);
    ShowActionInfoBox(false, false);
}

void HintManager::ShowActionInfoSyncing()
{
    FillActionInfo(std::wstring(), qv_TextTable_GetNarrow("ACTION_INFO_GAME_SYNCING"), false);
    ShowActionInfoBox(false, false);
}

void HintManager::ShowActionInfoHostMigration()
{
    FillActionInfo(std::wstring(), qv_TextTable_GetNarrow("ACTION_INFO_HOST_MIGRATION"), false);
    ShowActionInfoBox(false, false);
}

void HintManager::ShowActionInfoQuery(const VOR::CQueryBase& query) { ShowActionInfoDiscard(query, false); }

// A discard has a title of its own; other queries are titled with their source card. The body
// names the player being waited for in both cases.
void HintManager::ShowActionInfoDiscard(const VOR::CQueryBase& query, bool discard)
{
    const std::wstring title = discard ? qv_TextTable_GetNarrow("ACTION_INFO_DISCARD_TITLE") : CardName(query.GetObject());
    FillActionInfo(title, NameAnd(query.GetPlayer(), "ACTION_INFO_QUERY_IN_PROGRESS_BODY"), false);
    ShowActionInfoBox(false, false);
}

void HintManager::ShowActionInfoAssignment(const VOR::CPlayer* player)
{
    FillActionInfo(qv_TextTable_GetNarrow("ACTION_INFO_ASSIGNMENT_IN_PROGRESS_TITLE"),
                   NameAnd(player, "ACTION_INFO_ASSIGNMENT_IN_PROGRESS_BODY"), false);
    ShowActionInfoBox(true, false);
}

void HintManager::ShowActionInfoMulligan(const VOR::CPlayer* player)
{
    // Another player forces the texts to be replaced although they are not empty; for the same
    // player they stay as they are.
    const bool newSubject = m_actionInfo.subject != player;
    m_actionInfo.subject = player;
    const bool set = FillActionInfo(qv_TextTable_GetNarrow("ACTION_INFO_MULLIGAN_IN_PROGRESS_TITLE"),
                                    NameAnd(player, "ACTION_INFO_MULLIGAN_IN_PROGRESS_BODY"), newSubject);
    // The open box names the new player at once.
    if (set && m_actionInfo.box && m_boxes.Contains(m_actionInfo.box))
        m_actionInfo.box->SetPageTexts(0, m_actionInfo.title, m_actionInfo.body);
    // Opens a box if none is open. With rebuild off it leaves the box just updated in place.
    ShowActionInfoBox(false, false);
}

void HintManager::ShowActionInfoSFX(const VOR::CPlayer* player)
{
    const bool newSubject = m_actionInfo.subject != player;
    m_actionInfo.subject = player;
    const bool set = FillActionInfo(qv_TextTable_GetNarrow("ACTION_INFO_SFX_IN_PROGRESS_TITLE"),
                                    NameAnd(player, "ACTION_INFO_SFX_IN_PROGRESS_BODY"), newSubject);
    // Unlike the mulligan notice, changed texts here rebuild the box instead of being written into
    // the open one.
    ShowActionInfoBox(true, set);
}

// ---- damage assignment and badges ----------------------------------------------------------------

void HintManager::ShowDamageAssignInstructions(int32_t amount)
{
    AssertThread();
    bool changed = false;
    // The title carries the amount, so it is made anew whenever the amount changes; the body is
    // fetched once and lasts until the box is closed.
    if (m_damage.title.empty() || m_damage.amount != amount) {
        m_damage.title = qv_TextTable_GetNarrow("UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_TITLE");
        qv_WStrReplaceAll(m_damage.title, std::to_wstring(amount), "%d");
        m_damage.amount = amount;
        changed = true;
    }
    if (m_damage.body.empty()) {
        m_damage.body = qv_TextTable_GetNarrow("UI_HUD_DAMAGE_ASSIGN_INSTRUCTION_BODY");
        changed = true;
    }
    if (m_damage.box && m_boxes.Contains(m_damage.box)) {
        // The open box shows the new amount at once.
        if (changed) m_damage.box->SetPageTexts(0, m_damage.title, m_damage.body);
        return;
    }
    const std::array<float, 2> position = {0.5f * W(), m_services.DuelAnchor()[1]};
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.position = position.data();
    content.titles = &m_damage.title;
    content.bodies = &m_damage.body;
    m_damage.box = m_boxes.Show(HINT_LAYOUT_DAMAGE_ASSIGN, content);
}

void HintManager::CloseDamageAssignBox()
{
    m_damage.title.clear(), m_damage.body.clear();
    m_damage.amount = -1;
    CloseBox(m_damage.box);
}

// Lists a card's modes in a badge box, one line each: two modes give the first text, a line break,
// the second text and another line break. Calling again for the same card with the box open
// changes nothing, and a null object just closes the box of the previous card.
void HintManager::ShowBadgeInfoModes(const VOR::CObject* object, const std::vector<std::wstring>* keys)
{
    AssertThread();
    if (m_badge.subject != object) CloseBadgeInfoBox();
    // After a change of card the close above has nulled the subject, so this holds and the texts
    // are made anew.
    if (m_badge.subject != object || !m_badge.box) {
        if (!object || !keys) return;
        m_badge.title = CardName(object);
        m_badge.subject = object;
        m_badge.body.clear();
        for (const std::wstring& key : *keys) m_badge.body += qv_TextTable_Get(std::wstring_view(key)) + L"\n";
    }
    ShowBadgeInfoBox();
}

// The same box for a single text key. Both calls share one slot, so for one card whichever opened
// the box first keeps its text until it is closed.
void HintManager::ShowBadgeInfoText(const VOR::CObject* object, const std::wstring& textKey)
{
    AssertThread();
    if (m_badge.subject != object) CloseBadgeInfoBox();
    if (m_badge.subject != object || !m_badge.box) {
        if (!object || textKey.empty()) return;
        m_badge.title = CardName(object);
        m_badge.subject = object;
        m_badge.body = qv_TextTable_Get(std::wstring_view(textKey));
    }
    ShowBadgeInfoBox();
}

void HintManager::ShowBadgeInfoBox()
{
    if (m_badge.box) return;
    const std::array<float, 2> position = {0.5f * W(), 0.25f * H()};
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.position = position.data();
    content.titles = m_badge.title.empty() ? nullptr : &m_badge.title;
    content.bodies = m_badge.body.empty() ? nullptr : &m_badge.body;
    m_badge.box = m_boxes.Show(HINT_LAYOUT_INFO, content);
    if (m_badge.box) m_badge.box->SetWaitForPresentation(false);
}

void HintManager::CloseBadgeInfoBox()
{
    m_badge.title.clear(), m_badge.body.clear();
    m_badge.subject = nullptr;
    CloseBox(m_badge.box);
}

// ---- the end of the duel -------------------------------------------------------------------------

void HintManager::ShowGameOver(const VOR::CTeam* first, const VOR::CTeam* second, bool won, int32_t teamGame, int32_t gameType)
{
    AssertThread();
    CloseAllErrorBoxes(true);
    CloseAllHintBoxes();
    CloseFirstMoreInfoBox();
    // Code 4 is for an ending with no teams named and goes before the won flag. 1 is a win, 3 a
    // loss in game types 1, 12 and 14, and 2 any other loss.
    if (!first && !second)
        m_resultCode = 4;
    else if (won)
        m_resultCode = 1;
    else if (gameType == 1 || gameType == 12 || gameType == 14)
        m_resultCode = 3;
    else
        m_resultCode = 2;

    const wchar_t* key = nullptr;
    std::wstring argument = m_services.LocalName();
    bool format = true;
    if (first && second) {
        if (teamGame == 1) {
            key = won ? L"UI_GAME_OVER_2HG_WIN_BODY" : L"UI_GAME_OVER_2HG_LOSS_BODY";
        } else {
            key = won ? L"UI_GAME_OVER_2P_WIN_BODY" : L"UI_GAME_OVER_2P_LOSS_BODY";
            // Names the first player of the first team after a win and of the second team after a
            // loss. OnGameOver passes winner and loser in that order, so a loss names the loser.
            const VOR::CPlayer* p = (won ? first : second)->GetFirstPlayer();
            format = p != nullptr;
            if (p) argument = p->GetName();
        }
    } else if (first || second) {
        key = L"UI_GAME_OVER_SINGLE_WIN_BODY";
    } else if (teamGame == 1) {
        key = L"UI_GAME_OVER_2HG_WIN_BODY";
    } else {
        key = L"UI_GAME_OVER_2P_WIN_BODY";
    }
    // The translation is data: only its "%s" is filled, nothing else of it is read as a format.
    m_resultText = qv_TextTable_Find(key);
    // Skipped when the team named has no first player: the "%s" then stays in the text instead of
    // being filled with the local name.
    if (format) qv_WStrReplaceAll(m_resultText, argument, "%s");
    // A loss the duel goes on after (a local team fallen while others play) can be dismissed;
    // a decided duel, won or lost, ends on the end-of-duel screen.
    m_menuPath = won || m_services.DuelOver() ? "menus.end_game.main" : "menus.end_game.dismissable_gameover";
    m_services.GameOver(m_resultCode, m_resultText, m_menuPath);
}

// ---- finished boxes ------------------------------------------------------------------------------

void HintManager::ForgetFinishedBox(const MessageBox& box)
{
    // Called for a box that has ended by itself: the slots pointing at it are reset, and Close is
    // not called. The address is only compared, never followed. Each reset must match the one in
    // that slot's own closing method, or old texts would carry over into the next box.
    for (auto* slots : {&m_errors, &m_moreInfo})
        for (auto& s : *slots)
            if (s.box == &box) s.Empty();
    for (auto& g : m_groups)
        if (g.box == &box) {
            // The group becomes free and its waiting kinds are dropped, not opened. Duel masks
            // stay as they are, unlike in CloseHintBox.
            g.box = nullptr;
            g.title.clear(), g.body.clear();
            g.players = {};
            g.current = -1;
            g.pending = 0;
        }
    for (auto& s : m_seatBoxes)
        if (s.box == &box) {
            s.box = nullptr;
            s.player = nullptr;
            s.contentType = 0;
            s.title.clear(), s.body.clear(), s.titleCopy.clear(), s.bodyCopy.clear();
        }
    if (m_instruction.box == &box) {
        m_instruction.box = nullptr;
        m_instruction.title.clear(), m_instruction.body.clear(), m_instruction.keyCopy.clear();
        m_instruction.source = nullptr;
        m_instruction.chosen = -1;
    }
    if (m_actionInfo.box == &box) {
        m_actionInfo.box = nullptr;
        m_actionInfo.title.clear(), m_actionInfo.body.clear();
        m_actionInfo.subject = nullptr;
    }
    if (m_damage.box == &box) {
        m_damage.box = nullptr;
        m_damage.title.clear(), m_damage.body.clear();
        m_damage.amount = -1;
    }
    if (m_badge.box == &box) {
        m_badge.box = nullptr;
        m_badge.title.clear(), m_badge.body.clear();
        m_badge.subject = nullptr;
    }
}

// ---- the rules' calls ----------------------------------------------------------------------------

void HintManager::OnInGameHint(const VOR::CPlayer* player, int32_t kind)
{
    if (player) ShowInGameHint(player->GetTeam(), kind, true, false);
}

void HintManager::OnCloseClosableBoxes()
{
    // Closes error, more-info, instruction and action boxes. Hint, seat, damage and badge boxes
    // stay open.
    CloseAllErrorBoxes(true);
    while (CloseFirstMoreInfoBox()) {
    }
    CloseInstructionBox();
    CloseActionInfoBox();
}

void HintManager::OnGameOver(const VOR::CTeam* winner, const VOR::CTeam* loser, bool winnerIsLocal, int32_t gameType)
{
    // Either team can tell whether the game is two-headed, so the loser serves when there is no
    // winner. With neither team it counts as an ordinary game.
    const VOR::CTeam* any = winner ? winner : loser;
    const VOR::CPlayer* p = any ? any->GetFirstPlayer() : nullptr;
    ShowGameOver(winner, loser, winnerIsLocal, p && p->IsTwoHeadedGame() ? 1 : 0, gameType);
}

void HintManager::OnClearGameOver(VOR::CDuel& duel)
{
    // Boxes tied to a player are closed player by player, the shared ones after the loop. The
    // stored result is then reset, so the code reads 0 again.
    for (int32_t t = 0; t < duel.GetTeamCount(); ++t) {
        const VOR::CTeam* team = duel.GetTeamAt(t);
        if (!team) continue;
        for (const VOR::CPlayer* p : team->GetPlayers()) {
            CloseHintBox(p);
            CloseErrorBox(p, true);
            CloseMoreInfoBox(p, true);
            CloseSeatBox(p, 0);
        }
    }
    OnCloseClosableBoxes();
    m_resultCode = 0;
    m_resultText.clear();
}

void HintManager::OnEventHint(VOR::CDuel&, int32_t event, VOR::CPlayer* player, VOR::CObject* object, int32_t amount)
{
    OnRulesEvent(event, player, object, amount);
}

// ---- the duel's own boxes -------------------------------------------------------------------------

DuelHints::DuelHints(DuelMessageBoxes& boxes, float screenWidth, float screenHeight)
    : m_boxes(boxes), m_width(screenWidth), m_height(screenHeight), m_hints(boxes.Manager(), *this), m_queries(boxes.Manager())
{
    // The callbacks below capture this object, so it must stay at its address for as long as they
    // are installed.
    m_queries.SetHints(&m_hints);
    m_queries.SetPlaySound([this](int32_t event) { PlaySound(event); });
    m_queries.SetAvatar([this](const VOR::CPlayer& player) {
        uint32_t handle = 0;
        float w = 0.0f, h = 0.0f;
        // A player without a local profile (remote, computer) has the default avatar.
        const std::string name = player.GetLocalInfo() ? player.GetLocalInfo()->GetAvatarImage() : std::string("avatar_01");
        // An image the host cannot find gives handle 0.
        return m_boxes.Host().FindImage(name, handle, w, h) ? handle : 0u;
    });
    m_queries.SetFocusHand([this](VOR::CPlayer* player) {
        if (IBoxController* controller = m_boxes.Host().Controller()) controller->FocusHand(player);
    });
}

// The hooks installed by Attach refer to this object and its members, so they have to be removed
// before those are destroyed.
DuelHints::~DuelHints() { Detach(); }

bool DuelHints::DuelRewindingOrOver() const
{
    // False without a duel, so on its own this does not hold hints back before Attach.
    return m_duel && (m_duel->GetUndoBuffer().IsRewinding() || m_duel->GetTurnStructure().IsGameOver());
}

bool DuelHints::DuelOver() const { return m_duel && m_duel->GetTurnStructure().IsGameOver(); }

// Binds the boxes to a duel. A previous duel is detached first, since Init drops box pointers
// without closing the boxes, and Init runs before the hooks are set so that the first call through
// them meets empty slots.
void DuelHints::Attach(VOR::CDuel& duel, CDuelPresentation& presentation)
{
    if (m_duel) Detach();
    m_duel = &duel;
    m_presentation = &presentation;
    m_hints.Init();
    m_boxes.Host().SetHintBoxes(&m_hints);
    m_boxes.Queries().SetQueryShower([this](VOR::CQueryBase& query) { m_queries.ShowQuery(query); });
    presentation.SetHints(&m_hints);
}

// Undoes Attach; a second call returns at once. The query shower goes first, so no query can open
// a new box through it while the others are being closed.
void DuelHints::Detach()
{
    if (!m_duel) return;
    m_boxes.Queries().SetQueryShower(nullptr);
    m_queries.Forget();
    m_hints.Shutdown();
    // Cleared only if the host still uses these boxes; another owner may have set its own since.
    if (m_boxes.Host().HintBoxes() == &m_hints) m_boxes.Host().SetHintBoxes(nullptr);
    if (m_presentation) m_presentation->SetHints(nullptr);
    m_duel = nullptr;
    m_presentation = nullptr;
}

// The per-frame step. NewFrame comes first, so readers are looked up anew before the queries can
// show anything, and it runs even when no duel is attached. Then the queries are updated for each
// local human with an input device.
void DuelHints::Update()
{
    m_hints.NewFrame();
    if (!m_duel) return;
    for (int32_t t = 0; t < m_duel->GetTeamCount(); ++t) {
        const VOR::CTeam* team = m_duel->GetTeamAt(t);
        if (!team) continue;
        for (VOR::CPlayer* player : team->GetPlayers())
            if (player && player->IsLocalHuman() && player->HasLocalInput()) m_queries.Update(*player);
    }
}

} // namespace GFX
