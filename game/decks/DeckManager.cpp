/*
 * Turns a deck record into card objects and sorted lists the deck editor can show, and writes the
 * editor's changes back to the record. Loading collects names on the calling thread, makes the
 * objects on a worker, and takes them over when Update sees the job done. After that the record is
 * the truth: edits change it first, and Refresh rebuilds the view lists from it. Statistics and
 * automatic building work on a pool copied from the sealed view lists, so a stale view gives a
 * stale pool. The background jobs own their data and share it through a lock and a done flag, so
 * Update must be called until it returns false.
 */
#include "game/decks/DeckManager.h"

#include "game/content/ContentManager.h"
#include "game/decks/DeckBuilder.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/maths/Random.h"
#include "engine/render/Image.h"
#include "engine/system/Log.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/ScriptSystem.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cwctype>

namespace {

// Holds the first manager constructed; later ones leave it alone while it is set, and only the
// manager stored here clears it.
std::atomic<DeckManager*> g_instance{nullptr};

constexpr const char* kDeckArt = "Art_Assets\\Textures\\Decks\\";

// One character out for each wchar_t in, with everything outside ASCII turned into '?'. The test
// against 0 matters where wchar_t is signed.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Both sides are upper-cased one character at a time before the search, so neither argument is
// changed. An empty part is found in every text.
bool ContainsNoCase(const std::wstring& text, const wchar_t* part)
{
    std::wstring a = text;
    std::wstring b = part;
    for (wchar_t& c : a) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    for (wchar_t& c : b) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return a.find(b) != std::wstring::npos;
}

// A card with no type set counts as having no type, so callers need no null check of their own.
bool HasType(const VOR::CCardSpec& card, int32_t type)
{
    const VOR::CCardType* t = card.GetCharacteristics().GetCardType();
    return t && t->HasType(type);
}

// 0 white .. 4 green by the first colour the card has, 5 without a colour.
int32_t ColourRank(const VOR::CCardSpec& card)
{
    // Bit c + 1 of the mask stands for colour c, and bit 0 is not looked at. A mask of 20 has bits
    // 2 and 4, so the loop stops at c = 1 and the card ranks as 1 although it also has colour 3.
    const uint32_t mask = DeckCardColourMask(card);
    for (int32_t c = 0; c < 5; ++c)
        if (mask >> (c + 1) & 1u) return c;
    return 5;
}

// Basic lands first, then other lands, creatures, artifacts, enchantments, instants, sorceries.
int32_t TypeRank(const VOR::CCardSpec& card)
{
    // Land is tested before the other types, so a card that is both land and artifact ranks 1 and
    // stays with the lands.
    if (HasType(card, VOR::CARD_TYPE_LAND)) {
        const VOR::CSupertype* super = card.GetCharacteristics().GetSupertype();
        return super && super->HasSupertype(VOR::SUPERTYPE_BASIC) ? 0 : 1;
    }
    // The first match wins: an artifact creature ranks 2 with the creatures, not 3 with the
    // artifacts.
    const int32_t order[] = {VOR::CARD_TYPE_CREATURE, VOR::CARD_TYPE_ARTIFACT, VOR::CARD_TYPE_ENCHANTMENT, VOR::CARD_TYPE_INSTANT, VOR::CARD_TYPE_SORCERY};
    for (int32_t i = 0; i < 5; ++i)
        if (HasType(card, order[i])) return 2 + i;
    // A card with none of the types above sorts behind the sorceries, which rank 6.
    return 7;
}

// Negative when a goes before b under one sort code.
int32_t CompareBy(int32_t code, const VOR::CCardSpec& a, const VOR::CCardSpec& b)
{
    // Rarity is the one code compared the other way round, b minus a, so higher rarity values come
    // first. Colour, cost and type go upwards. An unknown code calls all cards equal and leaves
    // the choice to the next code in the priority.
    switch (code) {
    case DeckSort::COLOUR: return ColourRank(a) - ColourRank(b);
    case DeckSort::COST: return a.GetCharacteristics().GetManaCost().GetConvertedTotal() - b.GetCharacteristics().GetManaCost().GetConvertedTotal();
    case DeckSort::TYPE: return TypeRank(a) - TypeRank(b);
    case DeckSort::RARITY: return b.GetRarity() - a.GetRarity();
    default: return 0;
    }
}

// Indexed by m_filterType. The -1 at index 0 is a placeholder: PassesFilter does no type test for
// 0, so it is never looked up as a type.
const int32_t kFilterTypes[] = {-1, VOR::CARD_TYPE_CREATURE, VOR::CARD_TYPE_INSTANT, VOR::CARD_TYPE_SORCERY, VOR::CARD_TYPE_ARTIFACT, VOR::CARD_TYPE_ENCHANTMENT};

} // namespace

// The requested code comes first and the other three break ties, so each row must name all four
// codes once. Any code not listed, 0 included, gets the cost order.
std::array<int32_t, 4> DeckSort::Priority(int32_t code)
{
    switch (code) {
    case COLOUR: return {COLOUR, COST, RARITY, TYPE};
    case TYPE: return {TYPE, COST, COLOUR, RARITY};
    case RARITY: return {RARITY, COLOUR, COST, TYPE};
    default: return {COST, TYPE, COLOUR, RARITY};
    }
}

// ---- card objects ---------------------------------------------------------------------------------

DeckCardObject::DeckCardObject() = default;
// Destructor and moves are defined here, where Object.h makes CObject complete, because the
// unique_ptr to it must be able to delete the object.
DeckCardObject::~DeckCardObject() = default;
DeckCardObject::DeckCardObject(DeckCardObject&&) noexcept = default;
DeckCardObject& DeckCardObject::operator=(DeckCardObject&&) noexcept = default;
// Null for a card whose object was never made, so callers test the result before reading
// characteristics.
const VOR::CCardSpec* DeckCardObject::Spec() const { return object ? object->GetSpec() : nullptr; }

// Records the call as text instead of drawing: a glow on the card with key 12 becomes "look 12
// glow".
void RecordingDeckView::SetLook(const DeckCardObject& card, DeckCardLook look)
{
    const char* name = look == DeckCardLook::Normal ? "normal" : look == DeckCardLook::Locked ? "locked"
                                                                                              : "glow";
    calls.push_back("look " + std::to_string(card.key) + " " + name);
}

// ---- life -----------------------------------------------------------------------------------------

DeckManager::DeckManager()
{
    DeckManager* none = nullptr;
    // The exchange succeeds only while no instance is set, so a second manager can exist without
    // replacing the first.
    g_instance.compare_exchange_strong(none, this);
}

// The threads are joined first, because only then is it settled whether the load took a use of a
// data set. That use is moved to the manager by TakeDataSet, so the ReleaseDataSet further down
// gives it back with the rest.
DeckManager::~DeckManager()
{
    if (m_loadThread.Joinable()) m_loadThread.Join();
    if (m_buildThread.Joinable()) m_buildThread.Join();
    if (m_holdsBusy && m_content) m_content->ReleaseBusy();
    if (m_load) TakeDataSet(*m_load);
    ReleaseCardObjects();
    ReleaseImages(m_deckBoxImages);
    ReleaseImages(m_personaImages);
    ReleaseDataSet();
    // Clears the pointer only if it is this manager's; the end of a second manager must not remove
    // the first.
    DeckManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

DeckManager* DeckManager::Instance() { return g_instance.load(); }

// The line is passed as an argument and not as the format, so a percent sign in a deck or image
// name is printed as it is. The log keeps every line in order.
void DeckManager::Note(std::string line)
{
    qv_DebugPrintf("%s", line.c_str());
    m_log.push_back(std::move(line));
}

void DeckManager::SetProperty(const char* name, bool value)
{
    if (hooks.setMenuProperty) hooks.setMenuProperty(name, value);
}

// Without the hook every property reads false. For StartAutoBuild this means the main cards are
// cleared before a build.
bool DeckManager::Property(const char* name) const { return hooks.menuProperty && hooks.menuProperty(name); }

void DeckManager::Event(const char* name)
{
    if (hooks.menuEvent) hooks.menuEvent(name, "user");
}

// Sends nothing without a hook or an open record. A card of -1, as ResetDeck passes, means the
// event concerns no single card, and the card name is then not looked up.
void DeckManager::Metrics(const char* kind, int32_t card)
{
    if (!hooks.metricsEvent || !m_record) return;
    DeckMetricsEvent event;
    event.kind = kind;
    event.deckUid = m_record->uid;
    event.card = card;
    if (const auto deck = FindDeckByUid(m_record->uid)) event.deckName = deck->GetName();
    // The card's name comes from the definition the record indexes (the sealed pool's for a
    // sealed deck), not from the deck of that uid.
    const auto source = m_record->Source();
    if (source && card >= 0 && card < DECK_NO_CARD) DeckCardList(source.get()).GetName(static_cast<uint8_t>(card), event.cardName);
    hooks.metricsEvent(event);
}

void DeckManager::KeepAlive()
{
    if (hooks.keepAlive) hooks.keepAlive();
}

Player* DeckManager::SeatZeroPlayer() const { return hooks.seatZeroPlayer ? hooks.seatZeroPlayer() : nullptr; }

// ---- per frame ------------------------------------------------------------------------------------

bool DeckManager::Update()
{
    // The done flag is polled without the lock, so a frame does not wait for a running load. Once
    // it is set, the join waits only for the worker to leave its function.
    if (m_load && m_load->done.load()) {
        if (m_loadThread.Joinable()) m_loadThread.Join();
        std::vector<PendingCard> cards;
        {
            std::lock_guard<std::mutex> hold(m_load->lock);
            cards.swap(m_load->cards);
        }
        // Must come before the reset, since the job is what knows whether a use of the data set
        // was taken.
        TakeDataSet(*m_load);
        m_load.reset();
        FinishLoad(cards);
    }
    if (m_build && m_build->done.load()) {
        // The job is moved out first, so m_build is already empty while the result is applied. The
        // local pointer is declared before the lock guard and so outlives it, which keeps the
        // mutex alive until it is unlocked.
        std::shared_ptr<BuildJob> job = std::move(m_build);
        std::lock_guard<std::mutex> hold(job->lock);
        FinishBuild(*job);
    }
    return m_load || m_build;
}

// Pumps Update on the calling thread, which is what finishes the jobs; merely sleeping would never
// end them. Each round has its own deadline, tested after Update, so even a timeout of 0 pumps
// once. On false the jobs go on and a later Update can still finish them.
bool DeckManager::WaitForWorkers(uint32_t timeoutMs)
{
    for (int32_t round = 0; round < 2; ++round) {
        const uint64_t end = qv_Sys_MonotonicMs() + timeoutMs;
        while (Update()) {
            if (qv_Sys_MonotonicMs() > end) return false;
            Sleep(1);
        }
    }
    return true;
}

// ---- deck list ------------------------------------------------------------------------------------

void DeckManager::BuildDeckList()
{
    m_deckList.clear();
    for (const std::shared_ptr<VOR::CDeckDefinition>& d : VOR::CDeckTable::Instance().GetDecks()) {
        // Decks with a content pack of 0 or less need no check. For the others the hook must say
        // the pack is ready, so without the hook they are left out.
        if (d->GetContentPack() > 0 && !(hooks.packReady && hooks.packReady(d->GetContentPack(), true))) continue;
        // With cheatList on, decks marked as never available are listed too, and only names
        // containing LAND_POOL are kept out. With it off, the mark alone decides.
        if (cheatList ? !ContainsNoCase(d->GetName(), L"LAND_POOL") : !d->IsNeverAvailable()) m_deckList.push_back(d);
    }
}

const std::vector<std::shared_ptr<const VOR::CDeckDefinition>>& DeckManager::DeckList()
{
    // Built on first use and then reused. A list that came out empty is built again at the next
    // call.
    if (m_deckList.empty()) BuildDeckList();
    return m_deckList;
}

std::shared_ptr<const VOR::CDeckDefinition> DeckManager::FindDeckByUid(int32_t uid) { return DeckRecord::FindDeckByUid(uid); }

// force replaces only the ownership test: never-available decks and decks whose pack is not ready
// stay out even then. Without force and without options the list is empty.
std::vector<std::shared_ptr<const VOR::CDeckDefinition>> DeckManager::CollectAvailableDecks(bool force, const UserOptions* options, int32_t excludedUid) const
{
    std::vector<std::shared_ptr<const VOR::CDeckDefinition>> list;
    for (const std::shared_ptr<VOR::CDeckDefinition>& d : VOR::CDeckTable::Instance().GetDecks()) {
        if (d->IsNeverAvailable()) continue;
        if (d->GetContentPack() > 0 && !(hooks.packReady && hooks.packReady(d->GetContentPack(), false))) continue;
        const bool available = force || (options && options->IsDeckOwned(static_cast<uint32_t>(d->GetUid())));
        if (available && d->GetUid() != excludedUid) list.push_back(d);
    }
    return list;
}

int32_t DeckManager::SelectRandomDeck(bool force)
{
    const Player* p = SeatZeroPlayer();
    // INT32_MIN stands for no excluded deck.
    const auto list = CollectAvailableDecks(force, p ? p->options.get() : nullptr, INT32_MIN);
    // 0 tells the caller that there was no deck to choose from.
    if (list.empty()) return 0;
    // A single candidate is returned without a draw, so the shared random sequence does not
    // advance.
    if (list.size() == 1) return list.front()->GetUid();
    const int64_t r = qv_Random_Draw();
    // Scales a draw of 0 to 32767 onto the list without a modulo. With 5 decks and a draw of
    // 20000, 100000 / 32768 gives index 3; a draw of 32767 gives 4, the last one. The 64-bit
    // product cannot overflow here.
    return list[static_cast<size_t>(static_cast<int64_t>(list.size()) * r / 32768)]->GetUid();
}

std::string DeckManager::DeckBoxImagePath(const VOR::CDeckDefinition& definition) { return kDeckArt + Narrow(definition.GetDeckBoxImage()); }

// The name is the language code, an underscore and the preview card. A null code gives a name that
// starts with the underscore.
std::string DeckManager::PreviewImagePath(const VOR::CDeckDefinition& definition, const char* languageCode)
{
    return std::string(kDeckArt) + (languageCode ? languageCode : "") + "_" + Narrow(definition.GetPreviewCard());
}

// Pads to three digits for numbers below 100: 7 ends in "007" and 12 in "012".
std::string DeckManager::SealedDeckBoxImagePath(int32_t number)
{
    return std::string("Art_Assets\\Textures\\personas\\deckboxes\\deckbox_persona_0") + (number < 10 ? "0" : "") + std::to_string(number);
}

qvImage* DeckManager::LoadImage(const std::string& name)
{
    return hooks.loadImage ? hooks.loadImage(name.c_str()) : qv_Image_Load(name.c_str());
}

// Images must go back the way they came: a hook that loads them needs its matching release hook,
// because LoadImage and this method each choose hook or engine separately. The list is emptied, so
// a second call does nothing.
void DeckManager::ReleaseImages(std::vector<qvImage*>& images)
{
    for (qvImage* image : images) {
        if (hooks.releaseImage) hooks.releaseImage(image);
        else qv_Image_Release(image);
    }
    images.clear();
}

void DeckManager::LoadDeckBoxImages()
{
    // A filled list counts as loaded. Images that fail to load are not stored, so if all fail the
    // next call tries again.
    if (!m_deckBoxImages.empty()) return;
    for (const std::shared_ptr<VOR::CDeckDefinition>& d : VOR::CDeckTable::Instance().GetDecks()) {
        if (d->IsNeverAvailable() || d->GetDeckBoxImage().empty()) continue;
        if (qvImage* image = LoadImage(DeckBoxImagePath(*d))) m_deckBoxImages.push_back(image);
    }
}

void DeckManager::ReleaseDeckBoxImages() { ReleaseImages(m_deckBoxImages); }

void DeckManager::PreloadLargePersonaImages(int32_t mode)
{
    // The first mode wins: a call with another mode does nothing until UnloadLargePersonaImages
    // has emptied the list.
    if (!m_personaImages.empty()) return;
    for (const std::shared_ptr<VOR::CDeckDefinition>& d : VOR::CDeckTable::Instance().GetDecks()) {
        const std::wstring& name = d->GetName();
        const bool challengeAi = name.find(L"CHALLENGE_") != std::wstring::npos && name.find(L"_AI") != std::wstring::npos;
        bool chosen = false;
        // Modes 1 and 2 take the challenge opponents, recognised by their deck names, and 3 only
        // those from a content pack. Any other mode takes all decks not marked as never available.
        if (mode == 1 || mode == 2) chosen = challengeAi;
        else if (mode == 3) chosen = challengeAi && d->GetContentPack() > 0;
        else chosen = !d->IsNeverAvailable();
        if (!chosen) continue;
        // The image name comes only from the hook, so without it nothing is preloaded.
        const std::string image = hooks.largeAvatarImage ? Narrow(hooks.largeAvatarImage(*d)) : std::string();
        if (image.empty()) continue;
        Note("DM: Preloading image, " + image);
        if (qvImage* loaded = LoadImage(image)) m_personaImages.push_back(loaded);
    }
}

void DeckManager::UnloadLargePersonaImages() { ReleaseImages(m_personaImages); }

// ---- loading and closing --------------------------------------------------------------------------

void DeckManager::StartLoad()
{
    if (m_load) return; // one load at a time
    // A load over a deck still shown starts from an empty view.
    if (!m_cards.empty()) ReleaseCardObjects();
    m_isLoading.store(true);
    if (m_record) {
        sealedMode = m_record->kind == DECK_KIND_SEALED;
        // A definition set beforehand is kept. SetupSealedDeck relies on this to load the sealed
        // pool.
        if (!m_definition) m_definition = m_record->Source();
    } else if (const Player* p = SeatZeroPlayer(); p && p->options) {
        m_definition = FindDeckByUid(static_cast<int32_t>(p->options->U32(OptionsAt::CURRENT_DECK)));
    }
    // Lets ReleaseCardObjects release the view's resources even if the load is given up before a
    // single card exists.
    m_loadInProgress = true;
    KeepAlive();
    m_view->LoadResources();
    auto job = std::make_shared<LoadJob>();
    job->dataSet = DataSetOf(m_definition.get());
    // The result is not needed here: with nothing to fill, the job carries an empty list and still
    // goes through FinishLoad, which ends the loading state.
    PrepareLoad(job->cards);
    KeepAlive();
    // Set before the thread starts, so that Update finds the job however early the worker
    // finishes. The worker captures only the shared job and never the manager.
    m_load = job;
    // The worker brings the rules scripts up to date, takes a use of the deck's data set (its
    // card files load on the first use), makes the card objects (card data through the loader's
    // lock) and hands them over.
    auto body = [job] {
        LoadRulesScripts();
        if (job->dataSet) job->acquired = VOR::CDataSet::Acquire(job->dataSet);
        // The names are swapped out under the lock, and the slow work on them runs with the lock
        // free.
        std::vector<PendingCard> cards;
        {
            std::lock_guard<std::mutex> hold(job->lock);
            cards.swap(job->cards);
        }
        for (PendingCard& c : cards) {
            std::shared_ptr<const VOR::CCardSpec> spec = DeckRecord::FindCard(c.name);
            // An entry without card data keeps a null object, which FinishLoad passes over.
            if (!spec) continue;
            c.made.object = std::make_unique<VOR::CObject>(nullptr, std::const_pointer_cast<VOR::CCardSpec>(spec), nullptr, c.made.number, true, 0, false);
        }
        std::lock_guard<std::mutex> hold(job->lock);
        job->cards.swap(cards);
        // The flag is stored after the cards are back in the job, so whoever sees it set finds the
        // finished list.
        job->done.store(true);
    };
    m_loadThread = QV::StartThread("DeckLoad", body);
    if (!m_loadThread.Joinable()) body(); // no thread to be had: the same work here
}

// The rules' script classes registered again, the function files run in every state and a
// collection pass over the states. Skipped while a duel is alive: its workers run scripts.
void DeckManager::LoadRulesScripts()
{
    VOR::CScriptSystem* scripts = VOR::CScriptSystem::Instance();
    if (!scripts || VOR::CDuel::MainDuel()) return;
    scripts->RegisterRulesClasses();
    if (VOR::CDataLoader* loader = VOR::CDataLoader::Instance()) {
        loader->LoadFunctionFiles([&](const std::string& path) {
            // Keeps what follows the last slash or backslash. With no separator, find_last_of
            // returns npos, and adding 1 wraps to 0, so the whole name is kept.
            const std::string name = path.substr(path.find_last_of("/\\") + 1);
            scripts->RunFileInAllStates(("#DATA:Functions\\" + name).c_str());
            return true; // a failing file does not keep the others out
        });
    }
    scripts->ForEachState();
}

// Null when there is no set to use: no set manager, no definition, or a definition that names
// none. StartLoad's worker then takes no use.
VOR::CDataSet* DeckManager::DataSetOf(const VOR::CDeckDefinition* definition)
{
    VOR::CDataSetManager* sets = VOR::CDataSetManager::Instance();
    if (!sets || !definition || definition->GetDataSetName().empty()) return nullptr;
    return sets->FindDataSet(definition->GetDataSetName());
}

// The use a finished (or abandoned) load took becomes the manager's: the set of the deck last
// loaded stays in use until another deck's set is, so its cards stay loaded while it is edited
// and releasing the old one never empties a set still needed. The set is kept by name: a content
// reload destroys the sets (and every use with them).
void DeckManager::TakeDataSet(LoadJob& job)
{
    if (!job.acquired) return;
    // Cleared before anything else, so handing over the same job twice cannot count its use twice.
    job.acquired = false;
    const std::wstring name = job.dataSet->GetName();
    // The new use was already taken by the worker, so the old one can go now. Reloading the same
    // deck brings the uses from 1 to 2 and this release back to 1, never through 0.
    if (VOR::CDataSetManager* sets = VOR::CDataSetManager::Instance(); sets && !m_dataSetName.empty())
        VOR::CDataSet::Release(sets->FindDataSet(m_dataSetName)); // the same set: one use is enough
    m_dataSetName = name;
}

// The set is looked up again by name instead of through a kept pointer, which a content reload
// would leave dangling. Clearing the name makes a repeated call harmless.
void DeckManager::ReleaseDataSet()
{
    if (VOR::CDataSetManager* sets = VOR::CDataSetManager::Instance(); sets && !m_dataSetName.empty())
        VOR::CDataSet::Release(sets->FindDataSet(m_dataSetName));
    m_dataSetName.clear();
}

// Runs on the calling thread and only gathers names, indexes and list kinds; the objects come from
// the worker. Kind 1 is main, 2 sideboard, 3 other, and 0 joins no list until Refresh. It also
// settles which record is edited. False means there is no deck to fill.
bool DeckManager::PrepareLoad(std::vector<PendingCard>& cards)
{
    if (!m_definition && !promoMode) {
        Note("Don't know what deck to fill");
        return false;
    }
    MainList().clear();
    SideboardList().clear();
    FilteredList().clear();
    OtherList().clear();
    auto add = [&](std::wstring name, int32_t index, int32_t kind) {
        PendingCard c;
        c.name = std::move(name);
        c.index = index;
        c.kind = kind;
        // Numbers run on across loads, so two objects made by this manager do not share one unless
        // the counter wraps. Both the object and its pool entry carry it.
        c.made.number = m_nextNumber++;
        cards.push_back(std::move(c));
    };
    if (promoMode) {
        int32_t key = 0;
        // The unlock order is the outermost loop, so all decks' cards of order 0 come before any
        // of order 1. The keys are a running count and not deck indexes, which keeps cards of
        // different decks apart.
        for (int32_t order = 0; order <= 9; ++order)
            for (const auto& d : DeckList())
                for (const VOR::DeckUnlockEntry& e : d->GetUnlockableCards())
                    if (e.gameMode == 2 && e.unlockOrder == order) add(e.name, key++, 0);
        return true;
    }
    if (!m_definition) return false;
    if (!m_record) {
        Player* p = hooks.activePlayer ? hooks.activePlayer() : nullptr;
        UserOptions* options = p ? p->options.get() : nullptr;
        if (DeckRecord* found = options ? options->FindOwnedDeckFor(m_definition.get()) : nullptr) {
            m_record = found;
            if (found->unlockedCount >= 30) options->AwardDeckAchievement(6);
        } else {
            // The player does not own this deck, so a record is made that lives until Close. While
            // m_temporary is set, the two move methods refuse to work and SetSavePoint requests no
            // profile save.
            m_temporary = std::make_unique<DeckRecord>(p);
            m_temporary->InitFromDefinition(*m_definition);
            if (options) {
                // Bit g of the option unlocks group g for groups 1 to 10. A value of 6 has bits 1
                // and 2 set and unlocks groups 1 and 2; bit 0 is ignored.
                const uint32_t groups = options->U32(OptionsAt::CARD_GROUPS);
                for (int32_t g = 1; g <= 10; ++g)
                    if (groups >> g & 1u) options->UnlockCardGroup(m_definition->GetUid(), g, m_temporary.get());
            }
            m_temporary->ResetToDefault();
            m_record = m_temporary.get();
        }
    }
    sealedMode = m_record->kind == DECK_KIND_SEALED;
    const DeckCardList list(m_definition.get());
    std::wstring name;
    // Entries for which the definition has no name get no object, but they stay in the record.
    auto addEntries = [&](const DeckCardVector& entries, int32_t kind) {
        for (const DeckCardEntryRef& e : entries)
            if (list.GetName(e.card, name)) add(name, e.card, kind);
    };
    addEntries(m_record->main, 1);
    addEntries(m_record->sideboard, 2);
    // Locked cards get objects so that they can be shown, but no list of their own;
    // UpdateCardHighlights gives them the locked look.
    for (const DeckCardVector& group : m_record->lockedGroups) addEntries(group, 0);
    // Only boosters still closed are added here, as the opened ones' cards are already in the
    // sideboard. With 2 of 6 opened, b runs from 2 to 5. The limit keeps a larger stored count
    // inside the array.
    if (sealedMode)
        for (int32_t b = m_record->OpenedBoosters(); b < std::min<int32_t>(m_record->boosterCount, DECK_BOOSTERS); ++b) addEntries(m_record->boosters[static_cast<size_t>(b)], 3);
    return true;
}

void DeckManager::FinishLoad(std::vector<PendingCard>& cards)
{
    for (PendingCard& c : cards) {
        if (!c.made.object) continue; // no card data: the entry stays in the record only
        // The deck index is the map key, so copies of one card share a key. An index of -1 leaves
        // cardIndex at its initial value.
        c.made.key = c.index;
        if (c.index != -1) c.made.cardIndex = c.index;
        // The view lists point at the card inside the map. Its elements keep their address while
        // others are added, so the pointers hold until the map is cleared.
        auto it = m_cards.emplace(c.index, std::move(c.made));
        DeckCardObject& card = it->second;
        m_view->AddCard(card);
        DeckViewList* lists[] = {nullptr, &MainList(), &SideboardList(), &OtherList()};
        if (c.kind >= 1 && c.kind <= 3) {
            // Kinds 1 to 3 become locations 0 to 2. This is only a first placing: the Refresh
            // below works out every location again from the record.
            card.location = c.kind - 1;
            lists[c.kind]->push_back({c.index, &card});
        }
    }
    if (hooks.clearInput) hooks.clearInput();
    KeepAlive();
    m_view->ShowViewport(true);
    Refresh();
    for (auto& [key, card] : m_cards) {
        (void)key;
        m_view->SetVisible(card);
    }
    CalculateDeckStrength();
    CalculateDeckStrength();
    // Cleared only after lists and strength are ready, so code that watches this flag does not see
    // a half-filled deck.
    m_isLoading.store(false);
}

// Waits for a running load, then drops its result. The data set stays in use so that opening the
// same deck again finds its cards loaded. A running automatic build is not stopped; FinishBuild
// checks whether its deck is still open.
void DeckManager::Close()
{
    if (m_loadThread.Joinable()) m_loadThread.Join();
    if (m_load) TakeDataSet(*m_load);
    m_load.reset(); // objects of an unfinished hand-over go with the job
    // A restoration uid of 0 means there is none; otherwise the player's current deck is set back
    // to it.
    if (m_restorationDeckUid != 0)
        if (Player* p = SeatZeroPlayer(); p && p->options) p->options->SetU32(OptionsAt::CURRENT_DECK, m_restorationDeckUid);
    m_view->ShowViewport(false);
    ReleaseCardObjects();
    // m_record may point at this temporary record, so both are cleared together, and only after
    // the card objects are gone.
    m_temporary.reset();
    m_record = nullptr;
    m_isLoading.store(false);
    m_filterColours = {};
    // Only the order in use goes back to rarity. The order the player last chose stays in
    // m_sideboardSort, and the next CycleSort with 0 steps on from there.
    m_sideboardSortInUse = DeckSort::RARITY;
}

void DeckManager::RequestReload()
{
    closeRequested = false;
    Close();
    // Must follow Close, which clears the flag. It then reads as loading until the next load
    // finishes, although no load is started here.
    m_isLoading.store(true);
}

void DeckManager::RenewWorkerScriptStates()
{
    VOR::CScriptSystem* scripts = VOR::CScriptSystem::Instance();
    // The states must not be released under a live duel, whose workers run scripts in them.
    // LoadRulesScripts then fills the renewed states.
    if (!scripts || VOR::CDuel::MainDuel()) return;
    scripts->ReleaseWorkerStates();
    LoadRulesScripts();
}

void DeckManager::ReleaseCardObjects()
{
    // Read before the map is cleared. With nothing loaded and no load begun, the resource release
    // and the text refresh below are skipped.
    const bool had = !m_cards.empty() || m_loadInProgress;
    for (auto& [key, card] : m_cards) {
        (void)key;
        // The view lets go of each card while the object still exists.
        m_view->RemoveCard(card);
    }
    m_cards.clear();
    // These lists hold pointers into m_cards, so none may keep an entry once the map is empty.
    // Both the sealed and the constructed lists are cleared, whichever mode was in use.
    for (DeckViewList* l : {&m_sealedSideboard, &m_sealedMain, &m_sealedFiltered, &m_sealedOther, &m_autoAdded, &m_sideboard, &m_main, &m_filtered, &m_other}) l->clear();
    if (had) {
        m_view->ReleaseResources();
        // The duel-time texts in use are read again: what the editor's card objects changed goes.
        if (VOR::CDataSetManager* sets = VOR::CDataSetManager::Instance()) sets->RefreshText();
        if (hooks.releaseWorkerScripts) hooks.releaseWorkerScripts();
    }
    m_loadInProgress = false;
}

// ---- view lists -----------------------------------------------------------------------------------

void DeckManager::UpdateLocations()
{
    // Every card starts as other, so what the record names in neither main nor sideboard, such as
    // a locked card, ends up there.
    for (auto& [key, card] : m_cards) {
        (void)key;
        card.location = DECK_LOCATION_OTHER;
    }
    if (!m_record) return;
    std::vector<int32_t> mainIdx;
    std::vector<int32_t> sideIdx;
    for (const DeckCardEntryRef& e : m_record->main) mainIdx.push_back(e.card);
    for (const DeckCardEntryRef& e : m_record->sideboard) sideIdx.push_back(e.card);
    std::sort(mainIdx.begin(), mainIdx.end());
    std::sort(sideIdx.begin(), sideIdx.end());
    // Takes one matching entry out, so each record entry claims one object. If main lists index 7
    // twice and the sideboard once, three objects with key 7 become two main and one sideboard.
    // The search needs a sorted vector, and erasing keeps it sorted.
    auto take = [](std::vector<int32_t>& from, int32_t key) {
        auto it = std::lower_bound(from.begin(), from.end(), key);
        if (it == from.end() || *it != key) return false;
        from.erase(it);
        return true;
    };
    for (auto& [key, card] : m_cards) {
        if (take(mainIdx, key)) {
            card.location = DECK_LOCATION_MAIN;
        } else if (take(sideIdx, key)) {
            card.location = DECK_LOCATION_SIDEBOARD;
            card.cardIndex = key;
        }
    }
}

void DeckManager::SortList(DeckViewList& list, int32_t code) const
{
    const std::array<int32_t, 4> codes = DeckSort::Priority(code);
    // Stable, so cards equal under all four codes keep the order they had before and copies do not
    // change places between refreshes.
    std::stable_sort(list.begin(), list.end(), [&](const DeckViewEntry& a, const DeckViewEntry& b) {
        const VOR::CCardSpec* sa = a.card->Spec();
        const VOR::CCardSpec* sb = b.card->Spec();
        // Cards without a spec go behind all others, and two of them count as equal. That keeps
        // the ordering consistent, as std::stable_sort requires.
        if (!sa || !sb) return sa != nullptr && sb == nullptr;
        for (int32_t c : codes)
            if (const int32_t d = CompareBy(c, *sa, *sb); d != 0) return d < 0;
        return false;
    });
    // Refresh fills the entries with the map key; here they take the card's own index, which the
    // move methods and BuildPool use.
    for (DeckViewEntry& e : list) e.cardIndex = e.card->cardIndex;
}

// Rebuilds the lists from the record, so positions and entry references taken before the call are
// no longer valid. Locations must be settled before the cards are handed out, and the sideboard
// sorted before ApplyFilter, which copies its order. The other list is not sorted.
void DeckManager::Refresh()
{
    MainList().clear();
    SideboardList().clear();
    OtherList().clear();
    UpdateLocations();
    for (auto& [key, card] : m_cards) {
        DeckViewList& to = card.location == DECK_LOCATION_MAIN ? MainList() : card.location == DECK_LOCATION_SIDEBOARD ? SideboardList()
                                                                                                                       : OtherList();
        to.push_back({key, &card});
    }
    SortList(MainList(), m_mainSort);
    SortList(SideboardList(), m_sideboardSortInUse);
    ApplyFilter();
    SetProperty("refresh_deck_manager", true);
}

bool DeckManager::PassesFilter(const DeckCardObject& card) const
{
    const VOR::CCardSpec* spec = card.Spec();
    if (!spec) return false;
    // 0 means every type passes; 1 to 5 pick a type from the table.
    if (m_filterType > 0 && m_filterType < 6 && !HasType(*spec, kFilterTypes[m_filterType])) return false;
    const bool anyColour = std::find(m_filterColours.begin(), m_filterColours.end(), true) != m_filterColours.end();
    if (!anyColour) return true;
    // One matching colour is enough: with only blue chosen, a blue and red card passes. The sixth
    // flag lets through cards with an empty mask, which includes lands without a colour. With no
    // flag set, colour is not tested.
    const uint32_t mask = DeckCardColourMask(*spec);
    for (int32_t c = 0; c < 5; ++c)
        if (m_filterColours[static_cast<size_t>(c)] && (mask >> (c + 1) & 1u)) return true;
    return m_filterColours[5] && mask == 0;
}

void DeckManager::ApplyFilter()
{
    DeckViewList& filtered = FilteredList();
    filtered.clear();
    for (const DeckViewEntry& e : SideboardList())
        if (PassesFilter(*e.card)) filtered.push_back(e);
}

void DeckManager::CycleSort(int32_t code)
{
    if (!m_record) return;
    // A code other than 0 is chosen directly. 0 steps round: colour, cost, rarity, type, then
    // colour again. The main list goes back to the cost order either way.
    if (code != 0) {
        m_sideboardSort = code;
    } else {
        switch (m_sideboardSort) {
        case DeckSort::COLOUR: m_sideboardSort = DeckSort::COST; break;
        case DeckSort::COST: m_sideboardSort = DeckSort::RARITY; break;
        case DeckSort::RARITY: m_sideboardSort = DeckSort::TYPE; break;
        case DeckSort::TYPE: m_sideboardSort = DeckSort::COLOUR; break;
        default: break;
        }
    }
    ResetGlowFlags();
    m_mainSort = DeckSort::COST;
    m_sideboardSortInUse = m_sideboardSort;
    Refresh();
}

void DeckManager::CycleFilterType()
{
    // Runs from 0 to 5 and then starts again at 0, where no type is filtered.
    m_filterType = m_filterType + 1 > 5 ? 0 : m_filterType + 1;
    Note("DeckManager : Filter Type = " + std::to_string(m_filterType));
    Refresh();
}

void DeckManager::SetFilterColours(const std::array<bool, 6>& flags)
{
    m_filterColours = flags;
    Refresh();
}

// ---- editing --------------------------------------------------------------------------------------

bool DeckManager::MoveViewToSideboard(int32_t n)
{
    if (m_temporary || !m_record) return false;
    const DeckViewList& list = MainList();
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return false;
    // Copied out now, because the Refresh below rebuilds the list this reference points to.
    const int32_t index = list[static_cast<size_t>(n)].cardIndex;
    // The range test also makes the cast to uint8_t below lossless.
    if (index < 0 || index >= DECK_NO_CARD) return false;
    if (!m_record->MoveToSideboard(static_cast<uint8_t>(index))) return false;
    Refresh();
    Metrics("move_to_sideboard", index);
    CalculateDeckStrength();
    m_saved = false;
    return true;
}

// n counts in the filtered list and not in the whole sideboard, because that is the list the
// player sees. A deck over its card limit takes no more cards.
bool DeckManager::MoveViewToMain(int32_t n)
{
    if (m_temporary || !m_record || m_record->IsOverCardLimit()) return false;
    const DeckViewList& list = FilteredList();
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return false;
    const int32_t index = list[static_cast<size_t>(n)].cardIndex;
    if (index < 0 || index >= DECK_NO_CARD) return false;
    if (!m_record->MoveToMain(static_cast<uint8_t>(index))) return false;
    // A constructed deck's lists stay as they are until the next Refresh.
    if (sealedMode) Refresh();
    Metrics("move_to_main", index);
    CalculateDeckStrength();
    m_saved = false;
    return true;
}

void DeckManager::ClearMain()
{
    // Changes the record only; the view lists still show the old main cards until the next
    // Refresh, and StartAutoBuild builds on that. The loop ends because each move takes the front
    // entry out of main.
    if (!m_record) return;
    while (!m_record->main.empty()) m_record->MoveToSideboard(m_record->main.front().card);
}

// Puts the default cards back, sets the land counts to zero and drops the manual-lands flag. The
// view lists are not rebuilt here, so the caller must refresh them.
void DeckManager::ResetDeck()
{
    if (!m_record) return;
    Metrics("reset", -1);
    m_record->ResetToDefault();
    m_record->SetLandCounts({}, false);
    m_record->flags = static_cast<uint16_t>(m_record->flags & ~DECK_FLAG_MANUAL_LANDS);
}

void DeckManager::SetSavePoint()
{
    if (!m_record) return;
    // The derived colour and land counts are brought up to date before the save point is taken, so
    // that it holds figures that match the cards.
    m_record->UpdateColourDistribution();
    m_record->UpdateSealedLandCounts();
    m_record->SetSavePoint();
    m_saved = true;
    if (m_record->kind == DECK_KIND_SEALED && m_record->owner && m_record->owner->options) {
        UserOptions& options = *m_record->owner->options;
        // When the edited record is a separate object from the one in the player's current sealed
        // slot, the stored one gets a copy. If they are the same object there is nothing to copy.
        DeckRecord* stored = options.FindDeck(options.Byte(OptionsAt::SEALED_SLOT));
        if (stored && stored != m_record) *stored = *m_record;
    }
    // A deck the player does not own lives only as long as the editor: nothing to keep.
    if (!m_temporary && hooks.requestProfileSave) hooks.requestProfileSave(*m_record);
}

void DeckManager::RestoreSavePoint()
{
    if (m_record) {
        m_record->RestoreSavePoint();
        // The derived counts are worked out again, because they must fit the cards just restored.
        // The view lists need a Refresh afterwards.
        m_record->UpdateColourDistribution();
        m_record->UpdateSealedLandCounts();
    }
    m_saved = true;
}

void DeckManager::SetLandCounts(const std::array<uint8_t, 5>& counts, int32_t total)
{
    char line[160];
    // The total is only written to the log; the record gets the five counts.
    std::snprintf(line, sizeof line, "Plains: %i, Island: %i, Swamp: %i, Mountain: %i, Forest: %i = Total Lands: %i.", counts[0], counts[1], counts[2], counts[3], counts[4], total);
    Note(line);
    if (m_record) m_record->SetLandCounts(counts, true);
    CalculateDeckStrength();
}

// Not a plain read: unless the lands were set by hand or main is empty, the automatic lands are
// computed into the record first. For a sealed deck the uid is ignored and the sealed pool's
// definition is used.
std::array<int32_t, 5> DeckManager::GetLandCounts(int32_t uid)
{
    std::array<int32_t, 5> out = {};
    if (!m_record) return out;
    if (!m_record->manualLands && !m_record->main.empty()) {
        const bool sealed = m_record->kind == DECK_KIND_SEALED;
        const auto source = sealed ? DeckRecord::FindSealedPoolDefinition() : FindDeckByUid(uid);
        if (source) m_record->ComputeAutomaticLands(*source, sealed ? DECK_SEALED_SIZE : DECK_CONSTRUCTED_SIZE);
    }
    for (size_t c = 0; c < 5; ++c) out[c] = m_record->landCounts[c];
    return out;
}

// ---- statistics -----------------------------------------------------------------------------------

int32_t DeckManager::LandCount() const
{
    int32_t n = 0;
    for (const DeckViewEntry& e : MainViews())
        if (e.card->Spec() && DeckCardIsLand(*e.card->Spec())) ++n;
    // Basic lands are kept as counts in the record and have no card objects, so they are added to
    // the land cards in the view.
    return n + (m_record ? m_record->LandTotal() : 0);
}

int32_t DeckManager::CreatureCount() const
{
    int32_t n = 0;
    // Counts the sealed main list whatever the mode, as ColourlessCount does.
    for (const DeckViewEntry& e : m_sealedMain)
        if (e.card->Spec() && DeckCardIsCreature(*e.card->Spec())) ++n;
    return n;
}

int32_t DeckManager::ColourlessCount() const
{
    int32_t n = 0;
    for (const DeckViewEntry& e : m_sealedMain) {
        const VOR::CCardSpec* s = e.card->Spec();
        // Lands are left out, since an empty colour mask alone would count them as colourless
        // spells.
        if (s && DeckCardColourMask(*s) == 0 && !DeckCardIsLand(*s)) ++n;
    }
    return n;
}

// Counts the sealed sideboard by first colour, so a white and blue card adds to white only. A land
// with a colour is counted there, one without is not counted at all. All six are zero outside
// sealed mode.
std::array<int32_t, 6> DeckManager::ViewColourCounts() const
{
    std::array<int32_t, 6> counts = {};
    if (!sealedMode) return counts;
    for (const DeckViewEntry& e : m_sealedSideboard) {
        const VOR::CCardSpec* s = e.card->Spec();
        if (!s) continue;
        const int32_t rank = ColourRank(*s);
        if (rank < 5) ++counts[static_cast<size_t>(rank)];
        else if (!DeckCardIsLand(*s)) ++counts[5];
    }
    return counts;
}

std::array<int32_t, 6> DeckManager::SealedColourDistribution()
{
    std::array<int32_t, 6> counts = {};
    if (!sealedMode || !m_record) return counts;
    m_record->UpdateColourDistribution();
    for (size_t c = 0; c < 6; ++c) counts[c] = m_record->colourCounts[c];
    return counts;
}

// Copies the sealed lists into a pool that no longer depends on the view, so a worker can change
// it. Main cards go in as kept, which stops the builder from taking them out. Entries without an
// object are skipped.
DeckBuildPool DeckManager::BuildPool() const
{
    DeckBuildPool pool;
    auto add = [](std::vector<DeckPoolEntry>& to, const DeckViewEntry& v, uint8_t kept) {
        if (!v.card->object) return;
        DeckPoolEntry e;
        e.card = v.card->object->GetSpecPtr();
        e.kept = kept;
        e.cardIndex = v.cardIndex;
        e.number = v.card->number;
        to.push_back(std::move(e));
    };
    for (const DeckViewEntry& v : m_sealedMain) add(pool.main, v, 1);
    for (const DeckViewEntry& v : m_sealedSideboard) add(pool.candidates, v, 0);
    if (m_record)
        for (size_t c = 0; c < 5; ++c) pool.landCounts[c] = m_record->landCounts[c];
    return pool;
}

float DeckManager::CalculateDeckStrength()
{
    DeckBuildPool pool = BuildPool();
    // Strength reads the costs prepared here, so this has to come first. It works on the local
    // pool and leaves the deck alone.
    DeckColourAnalyser::PrepareCosts(pool);
    m_strength = DeckColourAnalyser::Strength(pool);
    if (m_record) m_record->strength = m_strength;
    return m_strength;
}

int32_t DeckManager::ValidateLand()
{
    DeckBuildPool pool = BuildPool();
    return DeckColourAnalyser::ValidateLand(pool);
}

float DeckManager::ColourWeight(int32_t colour)
{
    DeckBuildPool pool = BuildPool();
    DeckColourAnalyser::PrepareCosts(pool);
    return DeckColourAnalyser::ColourWeight(pool, colour);
}

std::array<bool, 5> DeckManager::RecommendedColours()
{
    DeckBuildPool pool = BuildPool();
    DeckColourAnalyser::PrepareCosts(pool);
    return DeckColourAnalyser::RecommendedColours(pool);
}

// ---- highlights -----------------------------------------------------------------------------------

void DeckManager::UpdateCardHighlights()
{
    // Three passes, each overriding the one before: all cards locked, cards the record contains
    // normal, cards of a locked group locked again. The order decides the result for an index that
    // appears in more than one.
    if (!m_record) return;
    for (auto& [key, card] : m_cards) {
        (void)key;
        m_view->SetLook(card, DeckCardLook::Locked);
    }
    for (auto& [key, card] : m_cards)
        if (key >= 0 && key < DECK_NO_CARD && m_record->ContainsCard(static_cast<uint8_t>(key))) m_view->SetLook(card, DeckCardLook::Normal);
    for (const DeckCardVector& group : m_record->lockedGroups) {
        for (const DeckCardEntryRef& e : group) {
            // Copies share a key, so the whole range gets the look and not just the first card
            // found.
            auto [from, to] = m_cards.equal_range(e.card);
            for (auto it = from; it != to; ++it) m_view->SetLook(it->second, DeckCardLook::Locked);
        }
    }
}

void DeckManager::MakeGlow(DeckCardObject& card)
{
    m_view->SetLook(card, DeckCardLook::Glow);
    card.glowUsed = false;
}

void DeckManager::StopGlow(DeckCardObject& card)
{
    m_view->SetLook(card, DeckCardLook::Normal);
    card.glowUsed = false;
}

void DeckManager::ResetGlowFlags()
{
    for (auto& [key, card] : m_cards) {
        (void)key;
        card.glowUsed = false;
    }
}

// ---- sealed decks and automatic building ----------------------------------------------------------

void DeckManager::SetupSealedDeck()
{
    // Call this before StartLoad, which then works from this record and definition instead of
    // looking up the player's current deck. Without a player the record is null.
    Player* p = SeatZeroPlayer();
    m_record = p && p->options ? p->options->FindDeck(p->options->Byte(OptionsAt::SEALED_SLOT)) : nullptr;
    m_definition = DeckRecord::FindSealedPoolDefinition();
}

int32_t DeckManager::SealedDeckStatus(int32_t slot)
{
    Player* p = SeatZeroPlayer();
    // Without a player, slots 0 and 1 answer 0 for a new pool and all others 2 for not available.
    if (!p || !p->options) return slot >= 0 && slot <= 1 ? 0 : 2;
    return DeckBuilder::SealedDeckStatus(*p->options, slot);
}

bool DeckManager::IsSealedDeckPlayable(int32_t slot)
{
    Player* p = SeatZeroPlayer();
    return p && p->options && DeckBuilder::IsSealedDeckPlayable(*p->options, slot);
}

bool DeckManager::HasValidSealedDeck()
{
    Player* p = SeatZeroPlayer();
    return p && p->options && DeckBuilder::HasValidSealedDeck(*p->options);
}

void DeckManager::StartAutoBuild()
{
    if (m_build) return; // the last result is not in yet
    // Another task holds the content manager, so the request is dropped with no message and the
    // menu is left as it was.
    if (m_content && !m_content->TryClaimBusy()) return;
    m_holdsBusy = m_content != nullptr;
    SetProperty("currently_enumerating", true);
    Event("show_auto_building_enumeration");
    // The pool is taken from the main view list as it stands: with "sealed_complete" false the
    // record's main cards go to the sideboard, and the pool's kept cards come back in ApplyBuild.
    if (!Property("sealed_complete")) ClearMain();
    // Despite its name, this list remembers the cards that were in main before the build, so that
    // IsAddedAutomatically can tell them from the ones the builder adds.
    for (const DeckViewEntry& e : m_sealedMain) m_autoAdded.push_back(e);
    auto job = std::make_shared<BuildJob>();
    // The pointer is kept for comparison only and never followed, as the record may be gone by
    // then. Kind and uid are kept with it, because a different record may later sit at the same
    // address.
    job->record = m_record;
    if (m_record) {
        job->kind = m_record->kind;
        job->uid = m_record->uid;
    }
    job->pool = BuildPool();
    // The job gets a copy of the random state and FinishBuild brings it back, so one build
    // continues the sequence where the last one stopped.
    job->analyser.randomState = m_analyser.randomState;
    if (m_buildThread.Joinable()) m_buildThread.Join(); // the previous worker, long finished
    auto body = [job] {
        // Held for the whole build. Update asks for the lock only after done is set, so the frame
        // loop does not wait on it.
        std::lock_guard<std::mutex> hold(job->lock);
        DeckBuilder::Build(job->analyser, job->pool, false);
        job->done.store(true);
    };
    m_build = job;
    m_buildThread = QV::StartThread("DeckAutoBuild", body);
    if (!m_buildThread.Joinable()) body();
}

void DeckManager::FinishBuild(BuildJob& job)
{
    // Taken over even when the deck has changed and the result is dropped.
    m_analyser.randomState = job.analyser.randomState;
    // A build outlives a close of its deck: after the close another deck may be open, which
    // must not be given the cards of the pool built from the first.
    if (m_record && m_record == job.record && m_record->kind == job.kind && m_record->uid == job.uid) ApplyBuild(job.pool);
    else Note("DM: the automatic build's deck is no longer open: its result is dropped");
    // The property and the busy claim are given back on both paths; otherwise a dropped result
    // would leave the menu waiting and the content manager claimed.
    SetProperty("currently_enumerating", false);
    if (m_holdsBusy && m_content) m_content->ReleaseBusy();
    m_holdsBusy = false;
}

// Runs on the calling thread and with the manager's own analyser, so the random state moves on
// directly and no job, busy claim or menu event is involved.
void DeckManager::AutoBuildLands()
{
    DeckBuildPool pool = BuildPool();
    DeckBuilder::Build(m_analyser, pool, true);
    ApplyBuild(pool);
}

void DeckManager::ApplyBuild(const DeckBuildPool& pool)
{
    if (!m_record) return;
    // Main is emptied first, so every card of the pool's main list can be moved in from the
    // sideboard, the kept ones included.
    ClearMain();
    for (const DeckPoolEntry& e : pool.main)
        if (e.cardIndex >= 0 && e.cardIndex < DECK_NO_CARD) m_record->MoveToMain(static_cast<uint8_t>(e.cardIndex));
    std::array<uint8_t, 5> counts = {};
    // The pool counts in int32_t and the record in uint8_t. Clamping turns 300 into 255, where a
    // bare cast would give 44.
    for (size_t c = 0; c < 5; ++c) counts[c] = static_cast<uint8_t>(std::clamp(pool.landCounts[c], 0, 255));
    m_record->SetLandCounts(counts, true);
    // Has to come before the strength, which is worked out from the view lists and not from the
    // record.
    Refresh();
    CalculateDeckStrength();
}

// Each false answer uses up one remembered entry. If index 7 was in main once before the build,
// the first call for 7 returns false and the second true, so calling it once per copy marks the
// right number as added.
bool DeckManager::IsAddedAutomatically(int32_t cardIndex)
{
    auto it = std::find_if(m_autoAdded.begin(), m_autoAdded.end(), [&](const DeckViewEntry& e) { return e.cardIndex == cardIndex; });
    if (it == m_autoAdded.end()) return true;
    m_autoAdded.erase(it);
    return false;
}

void DeckManager::DestroySealedThread()
{
    if (!m_buildThread.Joinable()) return;
    // Joins only a thread that has finished, so this does not wait for a running build.
    if (m_buildThread.Finished()) m_buildThread.Join();
    else m_buildThread.Detach(); // it works on its own copy; the result still comes through Update
}

// Sets the same menu property as a real build but starts no job, so nothing of its own ends it:
// the caller has to call again with false.
void DeckManager::ActivateFakeEnumeration(bool on)
{
    SetProperty("currently_enumerating", on);
    if (m_content) {
        if (on) m_content->TryClaimBusy();
        else m_content->ReleaseBusy();
    }
    if (on) Event("show_fake_enumeration");
}
