// The advert cache: the advert service lists the current archives, each with a 32-byte digest
// beside it; the cache folder keeps the copies already fetched. A state machine advances by at
// most one transition a call (AdvertsStep, once a frame from the metrics layer): it loads the
// cached announcement, fetches the list and the digests, lists the cache, deletes outdated or
// unlisted copies, downloads what is new, reads what is current, writes the downloads back and
// mounts everything. File work runs on four kinds of worker thread (list, delete, load, store),
// at most one of a kind, each joined once its "finished" flag is up.
// Downloaded and cached archives must pass the archive signature check against the configured
// key before they are written to the cache or mounted; a refused one is deleted and logged once.
// Cache names are checked (relative, no "." or ".." parts, only [A-Z0-9_.-] and "\") before any
// file is touched. Archives are mounted into the first tree behind every game source, so they
// add pictures and texts but never shadow a game file. Main thread only, apart from the workers,
// which touch nothing but their own lists and the cache folder.
#pragma once

#include "game/online/AdvertBanner.h"

#include "engine/system/Thread.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CWadArchive;
}

namespace VOR::Metrics {

enum AdvertsState : int32_t {
    adDisabled = 0,
    adUnchecked,
    adLoadAnnounceWAD,
    adLoadAnnounceWADInProgress,
    adMountAnnounceWAD,
    adGetOnlineAdvertsList,
    adGetOnlineAdvertsListInProgress,
    adGetOnlineSHAs,
    adGetOnlineSHAsInProgress,
    adGetStoredSHAs,
    adGetStoredSHAsInProgress,
    adDeleteRedundant,
    adDeleteRedundantInProgress,
    adGetOnlineWADs,
    adGetOnlineWADsInProgress,
    adGetStoredWADs,
    adGetStoredWADsInProgress,
    adStoreAdverts,
    adStoreAdvertsInProgress,
    adFinaliseWADs,
    adComplete,
    adRemoveWADs,
    AdvertsStateCount
};
const char* AdvertsStateName(int32_t state);

enum AdvertRequestState : int32_t { ARS_NONE = 0,
                                    ARS_PENDING = 1,
                                    ARS_FAILED = 2,
                                    ARS_DONE = 3 };

struct AdvertEntry {
    std::string urlStem; // address without the extension; "" for cached entries
    std::string name;    // local name ("ANNOUNCE", or the path below the cache folder)
    int32_t shaState = ARS_NONE;
    int32_t wadState = ARS_NONE;
    std::array<uint8_t, 32> digest = {};
    std::shared_ptr<const std::vector<uint8_t>> image; // the whole archive as downloaded, or none
    // The archive once it has passed the signature check; what is mounted. A cached archive
    // is read from its file and has no image.
    std::shared_ptr<const QV::CWadArchive> archive;
    bool remove = false;
    // A download waiting for its signature check, which runs off the main thread; and why a
    // check refused it.
    bool unchecked = false;
    std::string refusal;
    // The download and its digest are written to the cache folder (by the worker that checked
    // them, while later archives still download), so the store step leaves it alone.
    bool written = false;

    bool HasData() const { return archive || (image && !image->empty()); }
    void Clear() { *this = AdvertEntry{}; }
};

struct AdvertWorker {
    std::vector<AdvertEntry> list;
    QV::Thread thread;
};

struct AdvertCache {
    int32_t state = adLoadAnnounceWAD;
    std::vector<AdvertEntry> online, stored, mounted;
    bool onlineValid = false;
    bool resetRequested = false;
    std::vector<AdvertBanner> banners;
    AdvertWorker listWorker, deleteWorker, loadWorker, storeWorker;
    uint32_t generation = 0;               // tells a download's answer from one of an earlier cycle
    int32_t leftState = adLoadAnnounceWAD; // the state the last step left: an answer that moved
                                           // on since has made this frame's transition
    // The text table's language when the mounted archives' texts were last loaded (-1: none
    // loaded). A language switch rebuilds the table from its own files only, so the step loads
    // the advert texts again when the language differs.
    int32_t textLanguage = -1;
    // While the list and the digests download, the idle load worker opens and checks every
    // cached archive ahead; the load of the kept ones then takes those archives.
    bool checkingAhead = false;
    std::vector<AdvertEntry> checkedAhead;
    // While the archives download, the store worker checks those that have arrived, a batch at
    // a time; the online entries of the batch running, by index.
    std::vector<std::size_t> checking;
};
AdvertCache& Adverts();

// What the application lends: whether content enumeration or a loading thread is running (the
// finalising step waits), and the loading-screen choice to run after a mount. Null: neither.
struct AdvertHooks {
    bool (*contentBusy)() = nullptr;
    void (*chooseLoadingScreen)() = nullptr;
};
AdvertHooks& AdvertHooksRef();

// One transition (see the state table); first the advert texts again after a language switch.
void AdvertsStep();
// The mounted archives' advert and brand texts loaded again when the text table's language is no
// longer the one they were loaded in (AdvertsStep checks it each frame; a language switch asks
// at once). True when they were loaded again.
bool ReloadAdvertTextsForLanguage();
// The picture the loading screen shows from the mounted adverts: the full-screen advert of the
// current match when the cycle is complete, else the announcement; "" when the primary player's
// option is off or neither is mounted.
std::string ChooseLoadingScreenPicture();
void UpdateAdverts();
void InitialiseAdverts();
// False (nothing done) while a worker state runs; then unmounts everything and joins every
// worker.
bool UnmountAdverts();
// Back to the program-start state: workers joined, lists and banners emptied, nothing mounted.
void ResetAdvertCache();

bool AdvertsEnabled(bool& optionOn);
AdvertEntry GetAdvertFileNames(const std::string& name, const std::string& url);
std::string GetAnnounceWadName(const char* suffix, const AdvertEntry& entry);
// The cache folder on disk, ending in "/".
std::string GetWadCachePath();
std::string GetAdvertWadName(uint32_t n);
std::string GetAdvertUrl(const AdvertEntry& entry, const char* suffix);
bool SameAdvert(const AdvertEntry& a, const AdvertEntry& b);
// The archive signature check over an image; false with the reason.
bool CheckAdvertImage(const std::vector<uint8_t>& image, std::string* why);
// The archive of an image that passes the check, or null (the reason in why).
std::shared_ptr<const QV::CWadArchive> OpenAdvertImage(const std::vector<uint8_t>& image, std::string* why);
// The same, the archive sharing the image's bytes.
std::shared_ptr<const QV::CWadArchive> OpenAdvertImage(std::shared_ptr<const std::vector<uint8_t>> image,
                                                       std::string* why);
// Mounts the entry's checked archive (an entry with only an image is checked here first) once
// for each source its header names.
bool MountAdvertWad(const AdvertEntry& entry, const std::string& mountName);
bool IsGettingAdverts();

} // namespace VOR::Metrics
