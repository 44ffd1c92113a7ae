// DeckManager: the front end's deck editor. Keeps the deck definitions a player may pick from,
// loads one deck for editing (one card object per copy of a card), keeps the card objects in the
// view lists the menus page through (main deck, sideboard, filtered sideboard, locked or unopened
// cards), sorts and filters them, moves cards between main deck and sideboard in the current
// DeckRecord, keeps a save point, answers the deck statistics and runs automatic building.
//
// What a caller must know:
// - Everything runs on the main thread but two workers. StartLoad makes the card objects on a
//   loading thread and Update (each frame) takes them over under a lock, fills the view lists and
//   clears isLoading. StartAutoBuild climbs a copy of the pool on a worker; Update puts the result
//   into the record and the view lists (ApplyBuild) and clears "currently_enumerating" and the
//   content manager's busy flag. Neither worker touches the manager's fields.
// - The 3-D side (card models under "DeckBrowserLump", the card view's viewport, looks and glow)
//   goes through IDeckView; RecordingDeckView stands in until the card models are drawn.
// - Menu properties, events, metrics and the players come through Hooks; unset hooks read false
//   or null and send nothing.
// - Moves refuse while a temporary record (a deck the player does not own) is loaded, and a move
//   to the main deck refuses when the deck would be over 99 cards.
#pragma once

#include "game/decks/DeckAnalysis.h"
#include "game/player/DeckRecord.h"

#include "engine/system/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VOR {
class CObject;
class CDeckDefinition;
class CDataSet;
} // namespace VOR

struct qvImage;

class ContentManager;
class UserOptions;
struct Player;

// Sort codes of the card lists.
namespace DeckSort {
constexpr int32_t COLOUR = 8;
constexpr int32_t COST = 16;
constexpr int32_t TYPE = 32;
constexpr int32_t RARITY = 0x4000;
// The four codes a list is compared by, for the code in use.
std::array<int32_t, 4> Priority(int32_t code);
} // namespace DeckSort

// Where a card object shows: its list.
enum DeckLocation : int32_t { DECK_LOCATION_MAIN = 0,
                              DECK_LOCATION_SIDEBOARD = 1,
                              DECK_LOCATION_OTHER = 2 };

// One card copy loaded for editing: a rules object made outside any duel and the three fields its
// card model carries for the editor.
struct DeckCardObject {
    std::unique_ptr<VOR::CObject> object;
    int32_t key = -1;       // the card index it is kept under
    int32_t cardIndex = -1; // the model's card index (-1 unset)
    int32_t location = DECK_LOCATION_OTHER;
    bool glowUsed = false;
    uint32_t number = 0; // running number of the load

    DeckCardObject();
    ~DeckCardObject();
    DeckCardObject(DeckCardObject&&) noexcept;
    DeckCardObject& operator=(DeckCardObject&&) noexcept;
    const VOR::CCardSpec* Spec() const;
};

struct DeckViewEntry {
    int32_t cardIndex = -1;
    DeckCardObject* card = nullptr;
};
using DeckViewList = std::vector<DeckViewEntry>;

enum class DeckCardLook { Normal,
                          Locked,
                          Glow };

// The deck editor's 3-D side.
class IDeckView {
public:
    virtual ~IDeckView() = default;
    // Card models and the presentation settings before a load; released after the close.
    virtual void LoadResources() = 0;
    virtual void ReleaseResources() = 0;
    virtual void ShowViewport(bool shown) = 0;
    // The card's model hung under the card view's root, turned 270 degrees about its axis.
    virtual void AddCard(const DeckCardObject& card) = 0;
    virtual void RemoveCard(const DeckCardObject& card) = 0;
    virtual void SetVisible(const DeckCardObject& card) = 0;
    // The normal, locked or glow colours of the presentation settings; a glow also restarts the
    // glow effects of the model's two glow sub-models when they run.
    virtual void SetLook(const DeckCardObject& card, DeckCardLook look) = 0;
};

// Keeps every call as a line ("add 3", "look 3 locked", "viewport shown").
class RecordingDeckView : public IDeckView {
public:
    void LoadResources() override { calls.push_back("resources loaded"); }
    void ReleaseResources() override { calls.push_back("resources released"); }
    void ShowViewport(bool shown) override { calls.push_back(shown ? "viewport shown" : "viewport hidden"); }
    void AddCard(const DeckCardObject& card) override { calls.push_back("add " + std::to_string(card.key)); }
    void RemoveCard(const DeckCardObject& card) override { calls.push_back("remove " + std::to_string(card.key)); }
    void SetVisible(const DeckCardObject& card) override { calls.push_back("visible " + std::to_string(card.key)); }
    void SetLook(const DeckCardObject& card, DeckCardLook look) override;
    std::vector<std::string> calls;
};

// One editing step reported to the metrics: the deck and the card by uid, index and name.
struct DeckMetricsEvent {
    const char* kind = ""; // "move_to_main", "move_to_sideboard" or "reset"
    int32_t deckUid = 0;   // the record's uid
    int32_t card = -1;     // the card index (-1 for a reset)
    std::wstring deckName; // the definition's name ("" when the uid names none)
    std::wstring cardName; // the card's name in that definition ("" for none)
};

// What the manager asks of the shell.
struct DeckManagerHooks {
    std::function<bool(const char* name)> menuProperty;
    std::function<void(const char* name, bool value)> setMenuProperty;
    std::function<void(const char* event, const char* category)> menuEvent;
    std::function<void(const DeckMetricsEvent& event)> metricsEvent;
    std::function<Player*()> seatZeroPlayer; // the player of controller seat 0
    std::function<Player*()> activePlayer;   // the player of the active slot
    // A content pack with this id is listed with state 1; deckContent: and brings decks.
    std::function<bool(int32_t pack, bool deckContent)> packReady;
    // Heartbeats to the network peers between the steps of a load (long local work).
    std::function<void()> keepAlive;
    // The input devices' state cleared once the deck's cards are made.
    std::function<void()> clearInput;
    // The rules script states of the computer opponent's workers released after a close (the
    // game's is DeckManager::RenewWorkerScriptStates).
    std::function<void()> releaseWorkerScripts;
    // The large avatar image name of a deck's computer persona ("" for none).
    std::function<std::wstring(const VOR::CDeckDefinition& deck)> largeAvatarImage;
    // Image loads and releases; unset: the engine's images by name (qv_Image_Load, qv_Image_Release).
    std::function<qvImage*(const char* name)> loadImage;
    std::function<void(qvImage* image)> releaseImage;
    // A save point of a deck the player owns was taken: the profile holding the record is to be
    // written by the frame's save step.
    std::function<void(DeckRecord& record)> requestProfileSave;
};

class DeckManager {
public:
    DeckManager();
    ~DeckManager();
    DeckManager(const DeckManager&) = delete;
    DeckManager& operator=(const DeckManager&) = delete;

    // The one manager, or null.
    static DeckManager* Instance();

    DeckManagerHooks hooks;
    void SetView(IDeckView* view) { m_view = view ? view : &m_recording; }
    IDeckView& View() { return *m_view; }
    // The content manager whose busy flag automatic building shares (null: none).
    void SetContentManager(ContentManager* content) { m_content = content; }
    DeckColourAnalyser& Analyser() { return m_analyser; }

    // ---- per frame -------------------------------------------------------------------------
    // Takes over a finished load and a finished build. True while either worker runs.
    bool Update();
    bool IsLoading() const { return m_isLoading.load(); }
    bool IsBuilding() const { return m_build != nullptr; }
    // Waits for the workers and takes their results (shut-down, tests); bounded by timeoutMs each.
    bool WaitForWorkers(uint32_t timeoutMs);

    // ---- deck list -------------------------------------------------------------------------
    void BuildDeckList();
    const std::vector<std::shared_ptr<const VOR::CDeckDefinition>>& DeckList();
    // The list as it stands, never built here.
    const std::vector<std::shared_ptr<const VOR::CDeckDefinition>>& CurrentDeckList() const { return m_deckList; }
    void ClearDeckList() { m_deckList.clear(); }
    static std::shared_ptr<const VOR::CDeckDefinition> FindDeckByUid(int32_t uid);
    std::vector<std::shared_ptr<const VOR::CDeckDefinition>> CollectAvailableDecks(bool force, const UserOptions* options, int32_t excludedUid) const;
    // 0 when no deck is available.
    int32_t SelectRandomDeck(bool force);
    static std::string DeckBoxImagePath(const VOR::CDeckDefinition& definition);
    static std::string PreviewImagePath(const VOR::CDeckDefinition& definition, const char* languageCode);
    static std::string SealedDeckBoxImagePath(int32_t number);
    // The deck box of every definition not marked never available, once (nothing while some are
    // kept); names without an image are skipped.
    void LoadDeckBoxImages();
    void ReleaseDeckBoxImages();
    // The large avatars of the decks the mode chooses, once: mode 1 or 2 "CHALLENGE_" and "_AI"
    // decks, 3 those of a content pack, any other every deck not marked never available.
    void PreloadLargePersonaImages(int32_t mode);
    void UnloadLargePersonaImages();
    size_t DeckBoxImageCount() const { return m_deckBoxImages.size(); }
    size_t PersonaImageCount() const { return m_personaImages.size(); }
    // The data set the manager holds a use of ("" none); ReleaseDataSet gives it back.
    const std::wstring& HeldDataSet() const { return m_dataSetName; }
    void ReleaseDataSet();
    bool cheatList = false;
    bool promoMode = false;

    // ---- loading and closing ---------------------------------------------------------------
    // Starts the load of the current record or, without one, of the seat-0 player's current deck.
    void StartLoad();
    void Close();
    void RequestReload();
    void SetRestorationDeck(uint32_t uid) { m_restorationDeckUid = uid; }
    bool closeRequested = false;
    bool reloading = false;

    // ---- view lists ------------------------------------------------------------------------
    const DeckViewList& MainViews() const { return sealedMode ? m_sealedMain : m_main; }
    const DeckViewList& SideboardViews() const { return sealedMode ? m_sealedSideboard : m_sideboard; }
    const DeckViewList& FilteredViews() const { return sealedMode ? m_sealedFiltered : m_filtered; }
    const DeckViewList& OtherViews() const { return sealedMode ? m_sealedOther : m_other; }
    const std::multimap<int32_t, DeckCardObject>& CardObjects() const { return m_cards; }
    std::multimap<int32_t, DeckCardObject>& MutableCardObjects() { return m_cards; }
    // The lists of one mode whatever mode is shown (the script methods name them).
    const DeckViewList& ConstructedMainViews() const { return m_main; }
    const DeckViewList& ConstructedFilteredViews() const { return m_filtered; }
    const DeckViewList& ConstructedOtherViews() const { return m_other; }
    const DeckViewList& SealedMainViews() const { return m_sealedMain; }
    const DeckViewList& SealedSideboardViews() const { return m_sealedSideboard; }
    const DeckViewList& SealedFilteredViews() const { return m_sealedFiltered; }
    const DeckViewList& SealedOtherViews() const { return m_sealedOther; }
    const std::array<bool, 6>& FilterColours() const { return m_filterColours; }
    // Releases the card objects of the view shown (the unlock screen hides).
    void ReleaseCards() { ReleaseCardObjects(); }
    void UpdateLocations();
    void Refresh();
    void ApplyFilter();
    void CycleSort(int32_t code);
    void CycleFilterType();
    void SetFilterType(int32_t type) { m_filterType = type; }
    int32_t FilterType() const { return m_filterType; }
    void SetFilterColours(const std::array<bool, 6>& flags);
    int32_t SideboardSort() const { return m_sideboardSort; }
    int32_t MainSort() const { return m_mainSort; }

    // ---- editing ---------------------------------------------------------------------------
    bool MoveViewToSideboard(int32_t n);
    bool MoveViewToMain(int32_t n);
    void ClearMain();
    void ResetDeck();
    void SetSavePoint();
    void RestoreSavePoint();
    bool IsSaved() const { return m_saved; }
    // total: the script's sixth value, logged only.
    void SetLandCounts(const std::array<uint8_t, 5>& counts, int32_t total);
    std::array<int32_t, 5> GetLandCounts(int32_t uid);

    // ---- statistics ------------------------------------------------------------------------
    int32_t LandCount() const;
    int32_t CreatureCount() const;
    int32_t ColourlessCount() const;
    std::array<int32_t, 6> ViewColourCounts() const;
    std::array<int32_t, 6> SealedColourDistribution();
    float CalculateDeckStrength();
    float Strength() const { return m_strength; }
    int32_t ValidateLand();
    float ColourWeight(int32_t colour);
    std::array<bool, 5> RecommendedColours();
    DeckBuildPool BuildPool() const;

    // ---- highlights ------------------------------------------------------------------------
    void UpdateCardHighlights();
    void MakeGlow(DeckCardObject& card);
    void StopGlow(DeckCardObject& card);
    void ResetGlowFlags();

    // ---- sealed decks and automatic building -----------------------------------------------
    void SetupSealedDeck();
    int32_t SealedDeckStatus(int32_t slot);
    bool IsSealedDeckPlayable(int32_t slot);
    bool HasValidSealedDeck();
    // Nothing while the content manager is busy; else the build runs on a worker thread.
    void StartAutoBuild();
    void AutoBuildLands();
    void ApplyBuild(const DeckBuildPool& pool);
    bool IsAddedAutomatically(int32_t cardIndex);
    void ClearAutoAdded() { m_autoAdded.clear(); }
    // Forgets the last worker's handle without waiting; its result still arrives through Update.
    void DestroySealedThread();
    void ActivateFakeEnumeration(bool on);
    bool HasBuildThread() const { return m_buildThread.Joinable(); }

    // ---- the record --------------------------------------------------------------------------
    // Makes a record current (constructed decks: null, and the player's current deck uid names it).
    void SetCurrentRecord(DeckRecord* record) { m_record = record; }
    DeckRecord* CurrentRecord() const { return m_record; }
    const VOR::CDeckDefinition* CurrentDefinition() const { return m_definition.get(); }
    bool IsTemporaryRecord() const { return m_temporary != nullptr; }
    bool sealedMode = false;
    const std::vector<std::string>& Log() const { return m_log; }

    // The computer opponent's workers' script states made afresh: deleted, then made again with
    // the rules classes and the function files (every state runs those again). Nothing while a
    // duel is alive (its workers hold states), or without a script system.
    static void RenewWorkerScriptStates();

private:
    struct PendingCard {
        std::wstring name;
        int32_t index = -1;
        int32_t kind = 0; // 0 no list, 1 main, 2 sideboard, 3 other
        DeckCardObject made;
    };
    struct LoadJob {
        std::mutex lock;
        std::vector<PendingCard> cards;   // the names in; the objects out, under the lock
        VOR::CDataSet* dataSet = nullptr; // the deck's set, chosen before the worker starts
        bool acquired = false;            // the worker took a use of it (read after done)
        std::atomic<bool> done{false};
    };
    struct BuildJob {
        std::mutex lock;
        // The record the pool was taken from: the result goes into that record only.
        const DeckRecord* record = nullptr;
        int32_t kind = 0, uid = -1;
        DeckBuildPool pool;
        DeckColourAnalyser analyser;
        std::atomic<bool> done{false};
    };

    bool PrepareLoad(std::vector<PendingCard>& cards);
    static void LoadRulesScripts();
    static VOR::CDataSet* DataSetOf(const VOR::CDeckDefinition* definition);
    void TakeDataSet(LoadJob& job);
    void KeepAlive();
    qvImage* LoadImage(const std::string& name);
    void ReleaseImages(std::vector<qvImage*>& images);
    void FinishLoad(std::vector<PendingCard>& cards);
    void FinishBuild(BuildJob& job);
    void ReleaseCardObjects();
    DeckViewList& MainList() { return sealedMode ? m_sealedMain : m_main; }
    DeckViewList& SideboardList() { return sealedMode ? m_sealedSideboard : m_sideboard; }
    DeckViewList& FilteredList() { return sealedMode ? m_sealedFiltered : m_filtered; }
    DeckViewList& OtherList() { return sealedMode ? m_sealedOther : m_other; }
    void SortList(DeckViewList& list, int32_t code) const;
    bool PassesFilter(const DeckCardObject& card) const;
    void Metrics(const char* kind, int32_t card);
    void SetProperty(const char* name, bool value);
    bool Property(const char* name) const;
    void Event(const char* name);
    Player* SeatZeroPlayer() const;
    void Note(std::string line);

    RecordingDeckView m_recording;
    IDeckView* m_view = &m_recording;
    ContentManager* m_content = nullptr;
    DeckColourAnalyser m_analyser;

    std::shared_ptr<const VOR::CDeckDefinition> m_definition;
    std::unique_ptr<DeckRecord> m_temporary;
    DeckRecord* m_record = nullptr;
    std::multimap<int32_t, DeckCardObject> m_cards;
    uint32_t m_restorationDeckUid = 0;
    bool m_saved = true;
    bool m_loadInProgress = false;
    std::vector<std::shared_ptr<const VOR::CDeckDefinition>> m_deckList;
    int32_t m_sideboardSort = DeckSort::RARITY;
    std::atomic<bool> m_isLoading{false};
    DeckViewList m_sealedSideboard, m_sealedMain, m_sealedFiltered, m_sealedOther;
    DeckViewList m_autoAdded;
    DeckViewList m_sideboard, m_main, m_filtered, m_other;
    int32_t m_mainSort = DeckSort::COST;
    int32_t m_sideboardSortInUse = DeckSort::RARITY;
    float m_strength = 0.0f;
    int32_t m_filterType = 0;
    std::array<bool, 6> m_filterColours = {};
    uint32_t m_nextNumber = 0;

    std::shared_ptr<LoadJob> m_load;
    QV::Thread m_loadThread;
    std::shared_ptr<BuildJob> m_build;
    QV::Thread m_buildThread;
    bool m_holdsBusy = false;
    std::vector<std::string> m_log;
    std::vector<qvImage*> m_deckBoxImages;
    std::vector<qvImage*> m_personaImages;
    std::wstring m_dataSetName; // the set of the deck last loaded, one use held ("" none)
};
