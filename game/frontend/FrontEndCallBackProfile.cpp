// The "frontend" methods about the player's profile (achievements, the advert and promotion
// flags, deck progress, the social posting status), the card and deck names, the store results,
// the brand archive test and the full-screen movies.
#include "game/frontend/FrontEndCallBack.h"

#include "game/frontend/FrontEndManager.h"
#include "game/frontend/TextCallBacks.h"
#include "game/player/Awards.h"
#include "game/player/DeckRecord.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/data/Wad.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/storefront/SteamAchievements.h"
#include "engine/system/Memory.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"

#include <cstdio>
#include <cstring>

namespace {

// Where the options record keeps the flags the front end asks about.
constexpr size_t ADVERT_TO_SEE_AT = 1039; // byte: an advert waits to be seen
constexpr int32_t SOCIAL_STATUS_BIT = 38; // option flag: post to the social network
constexpr int32_t PROMO_SCREEN_LAST = 9;  // promo screens 1..9 (bits of the seen mask)
constexpr int32_t PROMO_CARD_LAST = 10;   // promo cards 1..10 (bits of the earned mask)

// The first of the eight slots, in slot order, that exists and holds profile position 0.
Player* primaryProfile(FrontEndManager& manager)
{
    CPlayerSlots* slots = manager.Host().PlayerSlots();
    if (!slots) return nullptr;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && p->userNumber == 0) return p;
    return nullptr;
}

UserOptions* primaryOptions(FrontEndManager& manager)
{
    Player* player = primaryProfile(manager);
    return player ? player->options.get() : nullptr;
}

bool hasPromo(const std::vector<int32_t>& promos, int32_t id)
{
    for (int32_t p : promos)
        if (p == id) return true;
    return false;
}

} // namespace

// ---- movies -------------------------------------------------------------------------------------------

std::string FrontEndMoviePath(const std::string& name, bool subtitles, int32_t language)
{
    static const struct {
        const char* name;
        const char* file;
    } movies[] = {
        {"CORVANE_LOGO_MOVIE", "CORVANE_MOVIE"},
        {"TDGL_LOGO_MOVIE", "TDGL_MOVIE"},
        {"ALIENWARE_LOGO_MOVIE", "ALIENWARE_MOVIE"},
        {"TAVIKA_INTRO", "TAVIKA_INTRO"},
        {"TAVIKA_OUTRO", "TAVIKA_OUTRO"},
        {"DOVRIN_INTRO", "DOVRIN_INTRO"},
        {"DOVRIN_OUTRO", "DOVRIN_OUTRO"},
        {"EXPANSION_INTRO", "EXPANSION_INTRO"},
        {"INTRO_MOVIE", "INTRO_EN"},
        {"HOLMVAR_BIOS", "HOLMVAR_BIOS_EN"},
        {"SERADEL_BIOS", "SERADEL_BIOS_EN"},
        {"OWYNN_BIOS", "OWYNN_BIOS_EN"},
        {"TORVAL_BIOS", "TORVAL_BIOS_EN"},
        {"TAVIKA_BIOS", "TAVIKA_BIOS_EN"},
    };
    for (const auto& m : movies) {
        if (name != m.name) continue;
        if (!subtitles) return std::string("MOVIES\\") + m.file + ".bik";
        const char* suffix = "_EN";
        switch (language) {
        case 2: suffix = "_FR"; break;
        case 3: suffix = "_DE"; break;
        case 4: suffix = "_ES"; break;
        case 5: suffix = "_IT"; break;
        case 8: suffix = "_JP"; break;
        case 10: suffix = "_KR"; break;
        case 11: suffix = "_RU"; break;
        case 12: suffix = "_PT"; break;
        default: break;
        }
        return std::string("MOVIES\\SUBTITLES\\") + m.file + suffix + ".xml";
    }
    return {};
}

// True when the movie could not be opened (the scripts test it so); false when it plays.
int CFrontEndCallBack::playMovie(IStack& stack)
{
    std::string name;
    bool withoutLanguageTrack = false;
    if (stack.Size() == 0) {
        stack.PushBool(false);
        return 1;
    }
    stack.PopString(name);
    if (stack.Size() > 0) stack.PopBool(withoutLanguageTrack);
    const std::string path = FrontEndMoviePath(name, false, m_manager.Host().Language());
    if (path.empty()) {
        stack.PushBool(false);
        return 1;
    }
    // The language's sound track is its "languageDefines" number; track 0 takes the first.
    const int track = withoutLanguageTrack ? 0 : int(m_manager.Host().Language());
    // The movie is a data file: found through the data alias like every other.
    std::string resolved;
    if (!qv_FileSystem_ResolveDataPath(path, resolved)) resolved = path;
    std::shared_ptr<QV::MovieDecoder::IMovie> movie = qv_Movie_Open(resolved, track);
    const auto* decoded = dynamic_cast<const QV::MovieDecoder::AVMovie*>(movie.get());
    const bool failed = !movie || (decoded && !decoded->Error().empty()) || movie->Frames() <= 0;
    if (failed) {
        std::fprintf(stderr, "Brannoc: frontend:playMovie could not open \"%s\"%s%s\n", path.c_str(),
                     decoded && !decoded->Error().empty() ? ": " : (movie ? "" : " (no movie player)"),
                     decoded ? decoded->Error().c_str() : "");
        stack.PushBool(true);
        return 1;
    }
    movie->Play(0);
    qv_Movie_SetCurrent(movie);
    stack.PushBool(false);
    return 1;
}

int CFrontEndCallBack::isMoviePlaying(IStack& stack)
{
    // A finished movie is stopped and let go here (the poll does both).
    stack.PushBool(qv_Movie_Poll() == 2);
    return 1;
}

int CFrontEndCallBack::stopMovie(IStack&)
{
    qv_Movie_Stop();
    return 0;
}

// ---- the developer views ------------------------------------------------------------------------------

// The effect viewer on its saved duel, in place of the menus; when it cannot start the request
// is logged and the front end stays as it is.
int CFrontEndCallBack::loadSFXViewer(IStack&)
{
    if (!m_manager.Host().LoadSFXViewer()) std::fprintf(stderr, "Brannoc: frontend:loadSFXViewer: the effect viewer did not start\n");
    return 0;
}

// The game loads its graphical test scene behind the loading screen; when it cannot, the request
// is logged and the main menu shows again.
int CFrontEndCallBack::loadGraphicalTestScene(IStack&)
{
    std::string error;
    if (m_manager.Host().LoadGraphicalTestScene(error)) return 0;
    std::fprintf(stderr, "Brannoc: frontend:loadGraphicalTestScene: %s\n", error.c_str());
    m_manager.ShowMainMenu(1);
    return 0;
}

// ---- the brand archive test ----------------------------------------------------------------------------

int CFrontEndCallBack::TestBrandWad(IStack& stack)
{
    std::string path;
    stack.PopString(path);
    std::string why;
    if (!::TestBrandWad(path, why))
        std::fprintf(stderr, "Brannoc: frontend:TestBrandWad: \"%s\": %s\n", path.c_str(), why.c_str());
    return 0;
}

// ---- card and deck names, store results -----------------------------------------------------------------

// The card of that deck-entry number in the seat-0 player's duel deck; empty when there is no
// duel or no such card.
int CFrontEndCallBack::GetCardDisplayName(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    std::wstring name;
    if (const VOR::CDeckDefinition* deck = m_manager.Host().SeatZeroDeck()) {
        const VOR::DeckCardEntry* found = nullptr;
        for (const auto* list : {&deck->GetMainCards(), &deck->GetListedCards()}) {
            for (const auto& [key, entry] : *list)
                if (entry.number == id) {
                    found = &entry;
                    break;
                }
            if (found) break;
        }
        if (found) {
            const std::wstring base = VOR::ParseCardNameMarkers(found->name).baseName;
            std::shared_ptr<const VOR::CCardSpec> card = DeckRecord::FindCard(base);
            name = card ? card->GetTitle() : base;
        }
    }
    stack.PushWideStringAsWidestr(name);
    return 1;
}

// Empty for a deck the deck table does not hold.
int CFrontEndCallBack::GetDeckDisplayName(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushWideStringAsWidestr(Awards::GetDeckDisplayNameText(id));
    return 1;
}

int CFrontEndCallBack::GetNumPageResults(IStack& stack)
{
    int32_t page = 0;
    stack.PopS32(page);
    stack.PushWideStringAsWidestr(StorePageText(std::max(0, m_manager.Host().StoreResultCount()), page));
    return 1;
}

// ---- achievements -------------------------------------------------------------------------------------

int CFrontEndCallBack::GetAchievementDisplayName(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushWideStringAsWidestr(Awards::GetAchievementNameText(id));
    return 1;
}

int CFrontEndCallBack::GetAchievementDisplayDesc(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushWideStringAsWidestr(Awards::GetAchievementDescText(id));
    return 1;
}

int CFrontEndCallBack::GetAchievementDisplayHowTo(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushWideStringAsWidestr(Awards::GetAchievementHowToText(id));
    return 1;
}

int CFrontEndCallBack::GetIsAchievementUnlocked(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushBool(Awards::GetAchievementState(id));
    return 1;
}

int CFrontEndCallBack::GetNumAchievements(IStack& stack)
{
    QV::IAchievementsAndStats* storefront = m_manager.Host().Achievements();
    stack.PushS32(storefront ? int32_t(storefront->GetNumAchievements()) : m_manager.Host().StoredAchievementCount());
    return 1;
}

int CFrontEndCallBack::GetNumAchievementsUnlocked(IStack& stack)
{
    int32_t unlocked = 0;
    if (QV::IAchievementsAndStats* storefront = m_manager.Host().Achievements()) {
        const int n = storefront->GetNumAchievements();
        for (int i = 0; i < n; ++i)
            if (storefront->IsAchievementUnlocked(i)) ++unlocked;
    } else if (const Player* primary = primaryProfile(m_manager)) {
        unlocked = Awards::CountAchievedEntries(primary);
    }
    stack.PushS32(unlocked);
    return 1;
}

int CFrontEndCallBack::GetDoesAchievementExistByIndex(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.PushBool(AchievementExistsByIndex(index, m_manager.Host().ContentPackCount()));
    return 1;
}

// ---- the player's advert, promotion, deck and social flags ----------------------------------------------

int CFrontEndCallBack::GetDoWeHaveALovelyAdvertToSee(IStack& stack)
{
    const UserOptions* options = primaryOptions(m_manager);
    stack.PushBool(options && options->Byte(ADVERT_TO_SEE_AT) != 0);
    return 1;
}

int CFrontEndCallBack::SetDoWeHaveALovelyAdvertToSee(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    if (UserOptions* options = primaryOptions(m_manager)) options->SetByte(ADVERT_TO_SEE_AT, on ? 1 : 0);
    return 0;
}

int CFrontEndCallBack::GetDoWeHavePromoCardScreensToSee(IStack& stack)
{
    bool answer = false;
    if (Player* primary = primaryProfile(m_manager)) {
        const std::vector<int32_t> promos = m_manager.Host().PromoIds();
        const UserOptions* options = primary->options.get();
        for (int32_t n = 1; n <= PROMO_SCREEN_LAST; ++n)
            if (hasPromo(promos, n)) answer = options && !options->IsMask1024(n);
    }
    stack.PushBool(answer);
    return 1;
}

int CFrontEndCallBack::SetSeenAllCurrentPromoScreens(IStack& stack)
{
    bool seen = false;
    stack.PopBool(seen);
    UserOptions* options = primaryOptions(m_manager);
    if (!options) return 0;
    const std::vector<int32_t> promos = m_manager.Host().PromoIds();
    for (int32_t n = 1; n <= PROMO_SCREEN_LAST; ++n)
        if (hasPromo(promos, n)) options->SetMask1024(n, seen);
    return 0;
}

// 10 less the promo records and the earned promo cards that have no record; never below 0 (a
// promo list longer than ten would otherwise wrap round to four thousand million).
int CFrontEndCallBack::NumUnavailablePromoCards(IStack& stack)
{
    const std::vector<int32_t> promos = m_manager.Host().PromoIds();
    int32_t earnedWithoutRecord = 0;
    if (const UserOptions* options = primaryOptions(m_manager))
        for (int32_t n = 1; n <= PROMO_CARD_LAST; ++n)
            if (options->IsMask1026(n) && !hasPromo(promos, n)) ++earnedWithoutRecord;
    const int64_t unavailable = int64_t(PROMO_CARD_LAST) - int64_t(promos.size()) - earnedWithoutRecord;
    stack.PushU32(uint32_t(std::max<int64_t>(0, unavailable)));
    return 1;
}

int CFrontEndCallBack::IsDeckCardsUnlocked(IStack& stack)
{
    int32_t deck = 0;
    stack.PopS32(deck);
    bool unlocked = false;
    if (const UserOptions* options = primaryOptions(m_manager)) {
        const auto& decks = options->OwnedDecks();
        if (auto it = decks.find(uint32_t(deck)); it != decks.end()) {
            const DeckRecord& record = it->second;
            unlocked = record.MainSize() + record.SideboardSize() + record.LockedSize() <= 10;
        }
    }
    stack.PushBool(unlocked);
    return 1;
}

int CFrontEndCallBack::GetFacebookStatus(IStack& stack)
{
    const UserOptions* options = primaryOptions(m_manager);
    stack.PushBool(options && options->IsOptionFlag(SOCIAL_STATUS_BIT));
    return 1;
}

int CFrontEndCallBack::SetFacebookStatus(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    if (UserOptions* options = primaryOptions(m_manager)) options->SetOptionFlag(SOCIAL_STATUS_BIT, on);
    return 0;
}
