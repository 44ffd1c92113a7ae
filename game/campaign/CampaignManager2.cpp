/*
 * Links the loaded campaigns to the progress bytes in a player's options: queries find a match's
 * campaign by id, take the options and reach the record through Progress. StartMatch checks
 * availability and remembers the chosen match as playing; ApplyMatchRewards later reads that
 * pointer to write the result and the awards. Ordinary matches keep their results in the campaign
 * record, sealed ones in the deck record of the current sealed slot. Loading, adding and
 * reordering campaigns raise the generation, which tells script handles that their positions are
 * out of date.
 */
#include "game/campaign/CampaignManager2.h"

#include "game/campaign/ChallengeManager.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"
#include "game/tutorial/TutorialManager.h"

#include "engine/data/FileSystem.h"
#include "engine/maths/Random.h"
#include "rules/cards/Deck.h"

#include <algorithm>

namespace {

CampaignManager2* g_manager = nullptr;

constexpr int32_t kFirstCampaign = 1;
constexpr int32_t kLastCampaign = 10;
constexpr int32_t kLastFlagId = 23; // byte 29 + 23 is the record's last byte

bool IsSealed(int32_t type) { return type == MATCH_SEALED_DUEL || type == MATCH_SEALED_MINI_DUEL; }

// The record's fields, as signed bytes where they are.
int8_t Result(const uint8_t* r, int32_t n) { return static_cast<int8_t>(r[4 + n]); }
// The upper bound matters: for id 24 the index would be 53, which is already byte 0 of the next
// campaign's record.
bool Unlocked(const uint8_t* r, int32_t n) { return n >= 1 && n <= kLastFlagId && r[29 + n] != 0; }

} // namespace

// Compares the whole word, case included. An unknown word gives the same 0 as no promo, and
// ApplyMatchRewards then leaves the pending promo as it is.
int32_t CampaignPromoCode(const std::wstring& promo)
{
    static const std::pair<const wchar_t*, int32_t> kPromos[] = {
        {L"sealed_market_final", 3}, {L"expansion_e_promo", 4}, {L"expansion_f_promo", 5}, {L"intro_pack_promo", 6}, {L"jxw_standard_1_promo", 7}, {L"jxw_standard_2_promo", 8}, {L"jxw_standard_3_promo", 9}, {L"deckbuilder_promo", 10}, {L"campaign_piece_1", 11}, {L"campaign_piece_2", 12}, {L"campaign_piece_3", 13}, {L"campaign_piece_4", 14}, {L"campaign_piece_5", 15}, {L"campaign_piece_6", 16}, {L"campaign_piece_7", 17}, {L"credits", 19}};
    for (const auto& [word, code] : kPromos)
        if (promo == word) return code;
    return 0;
}

// The manager built last becomes the instance that scripts reach.
CampaignManager2::CampaignManager2() { g_manager = this; }

CampaignManager2::~CampaignManager2()
{
    // An older manager that is destroyed late must not unregister the newer one that replaced it.
    if (g_manager == this) g_manager = nullptr;
}

CampaignManager2* CampaignManager2::Instance() { return g_manager; }

void CampaignManager2::LoadCampaigns()
{
    // Both matches point into the list that goes now.
    m_current = nullptr;
    m_playing = nullptr;
    m_campaigns.clear();
    // Script handles store places in the list, not pointers, so the new number is what makes the
    // old ones fail.
    ++m_generation;
    qv_FileSystem_FindDataFiles("Campaign", "*.xml", [this](const std::string& path, const std::string&) { m_campaigns.push_back(ReadCampaignFile(path)); });
}

void CampaignManager2::AddCampaign(Campaign2 campaign)
{
    m_current = nullptr;
    m_playing = nullptr;
    // push_back may move the campaigns to new storage, so a Campaign2 pointer from FindCampaign
    // must not be kept across this call either.
    ++m_generation;
    m_campaigns.push_back(std::move(campaign));
}

// With duplicate ids the one loaded first answers.
const Campaign2* CampaignManager2::FindCampaign(int32_t id) const
{
    for (const Campaign2& c : m_campaigns)
        if (c.id == id) return &c;
    return nullptr;
}

Campaign2* CampaignManager2::FindCampaign(int32_t id)
{
    for (Campaign2& c : m_campaigns)
        if (c.id == id) return &c;
    return nullptr;
}

// State 0 means the record was never set up: id, match count and state are filled in on the first
// request. Later calls only lift state 1 (locked) to 3 (open) once the file's lock and the content
// pack allow it; an open record is never closed again here. Campaign 3, for example, starts 53 * 2
// = 106 bytes after CAMPAIGNS.
uint8_t* CampaignManager2::GetCampaignProgress(UserOptions& options, const Campaign2& campaign, const std::function<bool(int32_t)>& packInstalled)
{
    if (campaign.id < kFirstCampaign || campaign.id > kLastCampaign) return nullptr;
    const size_t at = OptionsAt::CAMPAIGNS + CampaignAt::RECORD_SIZE * static_cast<size_t>(campaign.id - 1);
    uint8_t* r = options.BlockAt(at);
    // Pack 0 needs no pack. For another pack an unset hook counts as not installed, so the
    // campaign starts locked.
    const bool packHolds = campaign.content_pack == 0 || (packInstalled && packInstalled(campaign.content_pack));
    if (r[1] == 0) {
        r[0] = static_cast<uint8_t>(campaign.id);
        r[3] = static_cast<uint8_t>(std::min<size_t>(campaign.matches.size(), CAMPAIGN_MAX_MATCHES));
        r[1] = !campaign.locked && packHolds ? 3 : 1;
    } else if (r[1] == 1 && !campaign.locked && packHolds) {
        r[1] = 3;
    }
    return r;
}

uint8_t* CampaignManager2::Progress(UserOptions& options, const Campaign2& campaign) const
{
    return GetCampaignProgress(options, campaign, hooks.packInstalled);
}

// Null when the hook is unset, no player sits there or the player has no options; callers must
// test for it.
UserOptions* CampaignManager2::SeatZeroOptions() const
{
    Player* p = hooks.seatZeroPlayer ? hooks.seatZeroPlayer() : nullptr;
    return p ? p->options.get() : nullptr;
}

DeckRecord* CampaignManager2::CurrentSealedDeck(UserOptions& options) const { return options.FindDeck(options.Byte(OptionsAt::SEALED_SLOT)); }

// The seed fixes both the match order and the opponent draw of a sealed slot. A slot above 39 or a
// stored seed of 0 gives 1, so the generator is never seeded with 0.
uint32_t CampaignManager2::SealedSeed(UserOptions& options) const
{
    const int32_t slot = options.Byte(OptionsAt::SEALED_SLOT);
    const uint32_t seed = slot <= 39 ? options.Seed(slot) : 0;
    return seed != 0 ? seed : 1;
}

void CampaignManager2::SaveProfiles()
{
    if (hooks.requestProfileSave) hooks.requestProfileSave();
}

// Gives -1 both for a match not yet won and for one without a record, so a caller cannot tell
// these apart by the value. A result of 0 or more is the level of the best win.
int32_t CampaignManager2::GetMatchState(const CampaignMatch2& match) const
{
    const Campaign2* c = FindCampaign(match.campaign_id);
    UserOptions* o = SeatZeroOptions();
    if (!c || !o) return -1;
    const uint8_t* r = Progress(*o, *c);
    if (!r || match.id < 1 || match.id > r[3]) return -1;
    return Result(r, match.id);
}

// All prerequisites that are not optional must hold. Where they are looked up depends on the kind:
// an unlock flag, the sealed deck's wins or the campaign record. A match without prerequisites is
// open as soon as the campaign is.
bool CampaignManager2::IsMatchAvailable(const CampaignMatch2& match) const
{
    const Campaign2* c = FindCampaign(match.campaign_id);
    UserOptions* o = SeatZeroOptions();
    if (!c || !o) return false;
    // Comes before the record is read, so such a match can be played even in a locked campaign.
    if (match.always_available) return true;
    const uint8_t* r = Progress(*o, *c);
    if (!r) return false;
    if (r[1] == 1 && !IsSealed(match.type)) return false;
    for (const CampaignMatch2Prereq& p : match.prereqs) {
        if (p.optional) continue;
        if (p.unlock) {
            // The flag tested belongs to this match, not to the id the prerequisite names;
            // SpendUnlock and the next_plane reward set it.
            if (!Unlocked(r, match.id)) return false;
            continue;
        }
        if (IsSealed(match.type)) {
            const DeckRecord* deck = CurrentSealedDeck(*o);
            // matchesWon is a bit mask by match id: with id 3 and a mask of 8, 8 >> 3 & 1 is 1 and
            // the prerequisite holds. Ids outside 0 to 7 count as not won.
            if (!deck || p.id < 0 || p.id > 7 || (deck->matchesWon >> p.id & 1u) == 0) return false;
            continue;
        }
        // An id the record has no result for cannot block the match.
        if (p.id <= 0 || p.id > r[3]) continue;
        if (Result(r, p.id) == -1) return false;
    }
    return true;
}

void CampaignManager2::SelectMatch(CampaignMatch2* match)
{
    m_current = match;
    // A snapshot from the moment of selection; a later win does not update it.
    if (match) match->state = GetMatchState(*match);
    m_playing = match;
}

// With start set the shell is told to launch the match; without it a challenge or encounter is
// only selected. On a failed setup the playing match is cleared, so no rewards can follow, while
// the current match stays selected. A type without its own case gets no setup here and still
// succeeds.
bool CampaignManager2::StartMatch(int32_t campaignId, int32_t matchId, bool start)
{
    Campaign2* c = FindCampaign(campaignId);
    if (!c) return false;
    auto it = std::find_if(c->matches.begin(), c->matches.end(), [matchId](const CampaignMatch2& m) { return m.id == matchId; });
    if (it == c->matches.end() || !IsMatchAvailable(*it)) return false;
    CampaignMatch2& m = *it;
    SelectMatch(&m);
    const int32_t seatSlot = hooks.seatZeroSlot ? hooks.seatZeroSlot() : 0;
    switch (m.type) {
    case MATCH_TUTORIAL:
        if (!tutorials || !tutorials->SelectTutorial(m.data)) {
            m_playing = nullptr;
            return false;
        }
        if (start && hooks.setGameType) hooks.setGameType(0);
        break;
    case MATCH_TWO_PLAYER_DUEL:
    case MATCH_2HG_DUEL_SPECIAL:
    case MATCH_RIFTWALK:
    case MATCH_SEALED_DUEL:
        // The match type's number is handed on unchanged as the shell's game type, so the enum
        // values must not be renumbered.
        if (start && hooks.setGameType) hooks.setGameType(m.type);
        break;
    case MATCH_CHALLENGE:
        if (start) {
            if (!hooks.startDuelLoading || !hooks.startDuelLoading(m.data)) {
                m_playing = nullptr;
                return false;
            }
        } else {
            if (hooks.setApplicationRecord) hooks.setApplicationRecord(1, m.data);
            // data is a place in the challenge list, but Select takes a challenge id, so it is
            // translated first. A place outside the list is tried as the id itself.
            int32_t id = m.data;
            if (challenges && m.data >= 0 && static_cast<size_t>(m.data) < challenges->Challenges().size())
                id = challenges->Challenges()[static_cast<size_t>(m.data)].id;
            if (!challenges || !challenges->Select(id, false, seatSlot)) {
                m_playing = nullptr;
                return false;
            }
        }
        break;
    case MATCH_MINI_DUEL:
    case MATCH_SEALED_MINI_DUEL:
        if (start) {
            if (hooks.startEncounter) hooks.startEncounter(m.mini_duel_id, m.type == MATCH_SEALED_MINI_DUEL);
        } else {
            if (hooks.setApplicationRecord) hooks.setApplicationRecord(-1, m.mini_duel_id);
            if (challenges) challenges->Select(m.mini_duel_id, true, seatSlot); // a missing encounter still starts
        }
        break;
    default: break;
    }
    if (hooks.selectPlane) hooks.selectPlane();
    return true;
}

// Works on the playing match, so it must run before that pointer is cleared. Availability is
// judged by the seat-0 player's progress, but the results and awards go into the options of the
// player passed in.
void CampaignManager2::ApplyMatchRewards(Player* player)
{
    CampaignMatch2* match = m_playing;
    if (!match || !player) return;
    if (!match->always_available && !IsMatchAvailable(*match)) return;
    Campaign2* c = FindCampaign(match->campaign_id);
    if (!c || !player->options) return;
    UserOptions& o = *player->options;
    uint8_t* r = Progress(o, *c);
    const int32_t n = match->id;
    const int32_t count = r ? r[3] : 0;
    if (hooks.metricsMatch) hooks.metricsMatch(n, count, match->name_tag);
    const bool inRecord = r && n >= 1 && n <= count;
    // Must be read before the result is written below, otherwise a first win would look like a
    // repeat and unlock no plane.
    const bool wonBefore = inRecord && Result(r, n) != -1;
    if (match->unlock_plane >= 1 && !wonBefore) o.SetByte(CampaignAt::PLANE_JUST_UNLOCKED, static_cast<uint8_t>(match->unlock_plane));
    // Opens one match per first win: the first in list order on another plane that has an unlock
    // prerequisite and whose flag is still clear. Its plane is then noted as just unlocked.
    if (match->next_plane && !wonBefore && r) {
        for (const CampaignMatch2& other : c->matches) {
            if (other.plane == match->plane) continue;
            const bool hasUnlock = std::any_of(other.prereqs.begin(), other.prereqs.end(), [](const CampaignMatch2Prereq& p) { return p.unlock; });
            if (!hasUnlock || other.id < 1 || other.id > kLastFlagId || r[29 + other.id] != 0) continue;
            r[29 + other.id] = 1;
            o.SetByte(CampaignAt::PLANE_JUST_UNLOCKED, static_cast<uint8_t>(other.plane));
            break;
        }
    }
    if (inRecord) {
        if (IsSealed(match->type)) {
            o.RecordSealedWin(o.Byte(OptionsAt::SEALED_SLOT), n, match->slot_sealed_booster);
        } else {
            int32_t level = hooks.aiDifficulty ? hooks.aiDifficulty() : 0;
            // These types count as won at level 2 whatever the AI difficulty, so they cannot hold
            // back the campaign's completion.
            if (match->type == MATCH_TUTORIAL || match->type == MATCH_CHALLENGE || match->type == MATCH_MINI_DUEL) level = 2;
            // A result only rises: after a win at 1, a win at 0 changes nothing and a win at 2
            // writes 2.
            if (level > Result(r, n)) {
                r[4 + n] = static_cast<uint8_t>(static_cast<int8_t>(level));
                // Completion is the lowest result of all matches, at most 2: results 2, 1, 2 give
                // 1, and a single unwon match gives -1.
                int8_t completion = 2;
                for (int32_t k = 1; k <= count; ++k) completion = std::min(completion, Result(r, k));
                r[2] = static_cast<uint8_t>(completion);
            }
        }
    }
    if (match->unlock_campaign >= 1) {
        if (const Campaign2* unlocked = FindCampaign(match->unlock_campaign)) {
            uint8_t* u = Progress(o, *unlocked);
            // Progress has just opened the campaign if its lock and pack allowed it, so state 1
            // here means it needs this reward. The state stays 3 afterwards.
            if (u && u[1] == 1) {
                u[1] = 3;
                o.SetByte(CampaignAt::CAMPAIGN_JUST_UNLOCKED, static_cast<uint8_t>(match->unlock_campaign));
            }
        }
    }
    if (!match->unlock_deck.empty()) {
        if (auto deck = VOR::CDeckTable::Instance().FindDeck(match->unlock_deck)) o.UnlockDeck(deck.get(), false);
    }
    if (!match->promo.empty()) {
        const int32_t code = CampaignPromoCode(match->promo);
        if (code != 0 && !o.IsRewardAwarded(code)) {
            o.SetByte(CampaignAt::PENDING_PROMO, static_cast<uint8_t>(code));
            // The field is 16 bits wide; the codes fit in the low byte, so the high one is
            // cleared.
            o.SetByte(CampaignAt::PENDING_PROMO + 1, 0);
        }
    }
    if (match->achievement != -1) Awards::AwardAchievement(player, match->achievement);
    // Relies on the completion byte updated above, so the win that completes the campaign already
    // counts.
    if (match->type == MATCH_CHALLENGE && r && r[2] == 2) Awards::AwardAchievement(player, c->content_pack != 0 ? 33 : 13);
    if (match->avatar != -1) Awards::AwardAvatar(player, match->avatar);
    if (match->title != -1) Awards::AwardTitle(player, match->title);
    if (match->starwarden_unlock >= 1) {
        if (const Campaign2* s = FindCampaign(match->starwarden_unlock)) {
            // Adds an unspent unlock to the named campaign's record, to be used through
            // SpendUnlock.
            if (uint8_t* sr = Progress(o, *s)) ++sr[4];
        }
    }
    SaveProfiles();
}

// Gives the same order for the same seed however often it runs, because it sorts by id before
// shuffling. The first boss match and all after it keep their places at the end. Old prerequisites
// are replaced by a chain in the new order.
void CampaignManager2::RandomiseCampaign(Campaign2& campaign)
{
    UserOptions* o = SeatZeroOptions();
    if (!o) return;
    qv_Random_Seed(SealedSeed(*o));
    std::vector<CampaignMatch2> sorted = campaign.matches;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CampaignMatch2& a, const CampaignMatch2& b) { return a.id < b.id; });
    std::vector<CampaignMatch2> list;
    size_t boss = sorted.size();
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i].slot_sealed_booster = sorted[i].sealed_booster;
        if (sorted[i].sealed_boss_fight) {
            boss = i;
            break;
        }
        list.push_back(sorted[i]);
    }
    for (size_t k = 1; k < list.size(); ++k) {
        // Draws once per place, and d % (k + 1) picks a place from 0 to k: at k = 2 a draw of 7
        // swaps places 2 and 1. Another number of draws would change the order existing seeds
        // give.
        const size_t d = static_cast<size_t>(qv_Random_Draw());
        std::swap(list[k], list[d % (k + 1)]);
    }
    for (size_t i = boss; i < sorted.size(); ++i) list.push_back(sorted[i]);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].prereqs.clear();
        // Order 3, 1, 2 makes match 1 require 3 and match 2 require 1. A sealed mini duel requires
        // nothing itself but can still be what the next match requires.
        if (i > 0 && list[i].type != MATCH_SEALED_MINI_DUEL) {
            CampaignMatch2Prereq p;
            p.id = list[i - 1].id;
            list[i].prereqs.push_back(p);
        }
        // The booster belongs to the place, not the match: place i takes the value of the i-th
        // match by id. This is why the list was filled with copies and sorted left intact.
        list[i].slot_sealed_booster = sorted[i].slot_sealed_booster;
    }
    // Only the managed campaign holds the matches these pointers refer to; reordering a separate
    // copy leaves them valid.
    if (&campaign == FindCampaign(campaign.id)) {
        m_current = nullptr;
        m_playing = nullptr;
    }
    campaign.matches = std::move(list);
    ++m_generation;
}

// Draws once and stores the place, counted from 0, in the sealed deck, so later calls return the
// same opponent until the field is -1 again. Uses the primary player's options, not those of seat
// 0. Gives -1 without a deck or opponents.
int32_t CampaignManager2::GetRandomOpponent(const CampaignMatch2& match)
{
    Player* p = hooks.primaryPlayer ? hooks.primaryPlayer() : nullptr;
    if (!p || !p->options) return -1;
    DeckRecord* deck = CurrentSealedDeck(*p->options);
    if (!deck) return -1;
    if (deck->opponentIndex != -1) return deck->opponentIndex;
    if (match.opponents.empty()) return -1;
    qv_Random_Seed(SealedSeed(*p->options));
    deck->opponentIndex = qv_RandomInt(0, static_cast<int>(match.opponents.size()) - 1);
    return deck->opponentIndex;
}

uint8_t CampaignManager2::GetUnspentUnlocks(const CampaignMatch2& match) const
{
    const Campaign2* c = FindCampaign(match.campaign_id);
    UserOptions* o = SeatZeroOptions();
    const uint8_t* r = c && o ? Progress(*o, *c) : nullptr;
    return r ? r[4] : 0;
}

// Takes one unlock from the campaign's record and sets the match's flag, which IsMatchAvailable
// reads for unlock prerequisites. A match already unlocked is refused, so it cannot cost a second
// unlock.
bool CampaignManager2::SpendUnlock(const CampaignMatch2& match)
{
    const Campaign2* c = FindCampaign(match.campaign_id);
    UserOptions* o = SeatZeroOptions();
    uint8_t* r = c && o ? Progress(*o, *c) : nullptr;
    if (!r || r[4] == 0 || match.id < 1 || match.id > kLastFlagId || r[29 + match.id] != 0) return false;
    r[29 + match.id] = 1;
    --r[4];
    SaveProfiles();
    return true;
}
