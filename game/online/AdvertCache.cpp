/*
 * Runs the advert archives through a state machine, one state a call of AdvertsStep: load and
 * mount the announce archive, fetch the online list and digests, compare them with the cache
 * folder, delete, download, store and mount. Disk and signature work runs on worker threads over
 * lists of their own, which are taken back into the shared g_cache once the thread has ended.
 * Answers from the service arrive by callback and are matched by a generation number. Entries end
 * up in the mounted list, where their index gives the mount name; after a reset, UpdateAdverts
 * must be called to unmount them and let the cycle go on.
 */
#include "game/online/AdvertCache.h"

#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/MetricsText.h"
#include "game/online/OnlineInterfaces.h"
#include "game/online/ServiceEndpoints.h"

#include "engine/data/Archive.h"
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/data/Wad.h"
#include "engine/data/WadHeader.h"
#include "engine/data/Xml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace VOR::Metrics {

namespace {

// Holds the state, the entry lists and the workers. Running threads keep pointers to the lists
// inside its workers, so those must be joined before the lists are touched.
AdvertCache g_cache;
AdvertHooks g_hooks;

// Mounted behind every game source: the first tree, at orders above any the game uses.
constexpr int kMountOrderBase = 1000;

// Indexed by the state's number, so the order here must follow the states' own.
const char* const kStateNames[AdvertsStateCount] = {
    "adDisabled", "adUnchecked",
    "adLoadAnnounceWAD", "adLoadAnnounceWADInProgress",
    "adMountAnnounceWAD", "adGetOnlineAdvertsList",
    "adGetOnlineAdvertsListInProgress",
    "adGetOnlineSHAs", "adGetOnlineSHAsInProgress",
    "adGetStoredSHAs", "adGetStoredSHAsInProgress",
    "adDeleteRedundant", "adDeleteRedundantInProgress",
    "adGetOnlineWADs", "adGetOnlineWADsInProgress",
    "adGetStoredWADs", "adGetStoredWADsInProgress",
    "adStoreAdverts", "adStoreAdvertsInProgress",
    "adFinaliseWADs", "adComplete",
    "adRemoveWADs"};

// Leaves leftState alone, which is how AdvertsStep notices a change made between two of its calls,
// such as the one by onAdvertsList.
void setState(int32_t next, const char* reason)
{
    QV::NetLog(0, "Adverts: %s => %s (%s)", AdvertsStateName(g_cache.state), AdvertsStateName(next), reason);
    g_cache.state = next;
}

// A checked archive under the name it is mounted as (ADVERT_WAD_nn.WAD).
class NamedArchive final : public QV::IArchive {
public:
    // Shares ownership of the archive, so the checked archive lives as long as this wrapper does,
    // even after the cache entry it came from is cleared.
    NamedArchive(std::shared_ptr<const QV::CWadArchive> archive, std::string name)
        : m_archive(std::move(archive)), m_name(std::move(name)) {}
    const std::string& Name() const override { return m_name; }
    size_t MemberCount() const override { return m_archive->MemberCount(); }
    const QV::ArchiveMember& Member(size_t index) const override { return m_archive->Member(index); }
    bool ReadMember(size_t index, std::vector<uint8_t>& out, std::string* error) const override
    {
        return m_archive->ReadMember(index, out, error);
    }
    bool ReadStored(size_t index, std::vector<uint8_t>& out, std::string* error) const override
    {
        return m_archive->ReadStored(index, out, error);
    }
    const uint8_t* MemberData(size_t index) const override { return m_archive->MemberData(index); }

private:
    std::shared_ptr<const QV::CWadArchive> m_archive;
    std::string m_name;
};

// The file name the mount tables know an archive mounted under that name by.
std::string archiveFileName(const std::string& mountName)
{
    // A name that already ends in ".WAD", in whatever case, is returned unchanged; otherwise the
    // extension is added, so "X" becomes "X.WAD".
    return EndsWith(".WAD", ToUpper(mountName)) ? mountName : mountName + ".WAD";
}

// ---- the cache folder on disk ------------------------------------------------------------------

std::string hostPath(const std::string& cacheName, const char* extension)
{
    // Cache names may part their folders with backslashes, while the host's paths use forward
    // slashes. The cache path already ends in a slash, so the parts are simply joined.
    std::string relative = cacheName;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return GetWadCachePath() + relative + extension;
}

// The size is compared with the limit before the buffer is allocated, and the count read is
// compared with it afterwards, so a file that shrank in between fails. An empty file succeeds with
// an empty buffer, which is why callers test for 32 bytes themselves.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::size_t limit)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(in.gcount()) == out.size();
}

// The cache name of an entry, or "" when it is not a safe one.
std::string safeCacheName(const AdvertEntry& entry)
{
    // The name is derived again from the entry rather than taken from its field, so listed and
    // cached entries obey the same rule. Callers treat "" as an entry to pass over or to mark
    // failed.
    const std::string name = GetAnnounceWadName(nullptr, entry);
    return IsSafeCacheName(name) ? name : "";
}

// ---- workers -----------------------------------------------------------------------------------

void listWorker(std::vector<AdvertEntry>& list, std::string root)
{
    // A missing cache folder leaves the list empty, which is the normal state of a first cycle.
    std::error_code error;
    if (!fs::is_directory(root, error))
        return;
    // Sub-folders before a folder's own files, as the cache is laid out by the store worker.
    std::vector<fs::path> files;
    // The error-code forms do not throw: a failure ends the walk, and the files found up to then
    // are still listed.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Direct children of the root have depth 0, so whatever lies at depth 17 or below is
        // neither listed nor entered.
        if (it.depth() > 16) {
            it.disable_recursion_pending();
            continue;
        }
        // The regular-file test follows links, so a link to a file would pass it; the second test
        // leaves links out.
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(it->path());
    }
    // Directory iteration has no fixed order. Sorting by the number of path parts, deepest first,
    // and then by path gives the same list for the same folder: "A/B.SHA" comes before "C.SHA".
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const auto da = std::distance(a.begin(), a.end()), db = std::distance(b.begin(), b.end());
        return da != db ? da > db : a < b;
    });
    for (const fs::path& file : files) {
        const std::string relative = NormalisePath(file.lexically_relative(root).generic_string());
        // A cached advert is found by its digest file. An archive without one is not listed, so
        // its online entry will not count as cached and is fetched again.
        if (relative.find(".SHA") == std::string::npos)
            continue;
        AdvertEntry entry = GetAdvertFileNames(relative, "");
        if (!IsSafeCacheName(entry.name))
            continue; // not a name the cache writes: left alone
        std::vector<uint8_t> digest;
        // A short or unreadable digest does not drop the entry. Its digest field keeps its initial
        // value, and the comparison with the online digest in executeDeleteRedundant then decides.
        if (readFile(file.string(), digest, 4096) && digest.size() >= 32)
            std::memcpy(entry.digest.data(), digest.data(), 32);
        list.push_back(std::move(entry));
    }
}

// Opens and checks a cached archive for the load; a copy the check refuses is deleted.
void openCachedArchive(AdvertEntry& entry, const std::string& name, std::size_t maxArchive)
{
    // The archive reader checks the signature as it opens the file; the checked archive
    // is what gets mounted, so nothing reads the file unchecked.
    const std::string path = hostPath(name, ".WAD");
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (!error && size > 0 && size <= maxArchive) {
        std::string why;
        entry.archive = QV::CWadArchive::OpenFile(path, "ADVERT_CHECK", &why);
        if (entry.archive) {
            entry.wadState = ARS_DONE;
        } else {
            // A cached copy that fails the check is deleted; the main thread logs it.
            fs::remove(path, error);
            fs::remove(hostPath(name, ".SHA"), error);
            // With neither archive nor image left the entry has no data; together with the remove
            // flag this is what logRefusedLoads and dropRefused look for.
            entry.image.reset();
            entry.wadState = ARS_FAILED;
            entry.remove = true;
        }
    } else {
        // A copy that is empty or too large is deleted like one the check refuses; a digest
        // without its archive (a write a crash cut short) goes too, so the next cycle fetches it.
        entry.wadState = ARS_FAILED;
        // An error here means the size could not be read, as when the file is missing. The remove
        // flag then stays unset, so the entry is not logged as a refused archive;
        // executeStoreAdverts drops it later for having no data.
        if (!error) {
            fs::remove(path, error);
            entry.remove = true;
        }
        fs::remove(hostPath(name, ".SHA"), error);
    }
}

// The cached archive of that name checked ahead, or null.
std::shared_ptr<const QV::CWadArchive> checkedAheadArchive(const std::vector<AdvertEntry>& ahead, const std::string& name)
{
    for (const AdvertEntry& entry : ahead)
        if (entry.archive && entry.name == name)
            return entry.archive;
    return nullptr;
}

// The early check: every archive the cache lists, opened and checked by the archive reader.
// Nothing is deleted or logged here; one it refuses is met again, and handled, by the load.
void checkAheadWorker(std::vector<AdvertEntry>& list, const std::string& root, std::size_t maxArchive)
{
    listWorker(list, root);
    for (AdvertEntry& entry : list) {
        const std::string name = safeCacheName(entry);
        // checkedAheadArchive finds archives by the entry's own name, so one whose derived name
        // differs could be matched wrongly and is left for the load to open.
        if (name.empty() || name != entry.name)
            continue;
        const std::string path = hostPath(name, ".WAD");
        std::error_code error;
        const auto size = fs::file_size(path, error);
        // The result may be null. The load then finds nothing checked ahead under this name and
        // opens the file itself, with the deletion and logging that belong there.
        if (!error && size > 0 && size <= maxArchive)
            entry.archive = QV::CWadArchive::OpenFile(path, "ADVERT_CHECK", nullptr);
    }
}

// Works on the archive and the digest apart: a missing digest marks only shaState as failed, and
// an archive that passed its check can still be mounted. The states are set here on the worker's
// own list and reach the cache when the main thread calls end.
void loadWorker(std::vector<AdvertEntry>& list, std::size_t maxArchive, const std::vector<AdvertEntry>& ahead)
{
    for (AdvertEntry& entry : list) {
        const std::string name = safeCacheName(entry);
        if (name.empty()) {
            entry.wadState = entry.shaState = ARS_FAILED;
            continue;
        }
        qv_LoadProgressTick();
        // An archive checked ahead is the same checked archive the reader would open now.
        if (auto archive = checkedAheadArchive(ahead, name)) {
            entry.archive = std::move(archive);
            entry.wadState = ARS_DONE;
        } else {
            openCachedArchive(entry, name, maxArchive);
        }
        std::vector<uint8_t> digest;
        if (readFile(hostPath(name, ".SHA"), digest, 4096) && digest.size() >= 32) {
            std::memcpy(entry.digest.data(), digest.data(), 32);
            entry.shaState = ARS_DONE;
        } else {
            entry.shaState = ARS_FAILED;
        }
    }
}

// The load worker's body, with the size limit taken on the main thread.
auto loader(std::vector<AdvertEntry> ahead = {})
{
    // Everything is captured by value, so the worker does not read the cache's own lists. Copying
    // the entries checked ahead copies shared pointers, not archive contents.
    return [limit = ContentSettingsRef().maxArchiveBytes, ahead = std::move(ahead)](std::vector<AdvertEntry>& list) {
        loadWorker(list, limit, ahead);
    };
}

// Removal reports true only when a file was there, so a file already gone counts as failed. The
// digest goes first: if the work stops between the two, what remains is an archive without a
// digest, which listWorker does not list.
void deleteWorker(std::vector<AdvertEntry>& list)
{
    for (AdvertEntry& entry : list) {
        const std::string name = safeCacheName(entry);
        std::error_code error;
        entry.shaState = !name.empty() && fs::remove(hostPath(name, ".SHA"), error) ? ARS_DONE : ARS_FAILED;
        entry.wadState = !name.empty() && fs::remove(hostPath(name, ".WAD"), error) ? ARS_DONE : ARS_FAILED;
    }
}

// A cache file replaced through a temporary beside it and a rename, so no reader meets a copy
// half written. It is not waited onto the disk: every cached archive is checked again by each
// load, and one a crash cut short fails that check (or is missing) and is fetched again.
bool writeCacheFile(const std::string& path, const std::string& temporary, const uint8_t* data, std::size_t size)
{
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closing flushes the stream, so a write that fails late, on a full disk for example,
        // shows in the test that follows and not after the rename.
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    // The rename puts the new file in the place of an old one in a single step; on failure the old
    // file stays and only the temporary is removed.
    fs::rename(temporary, path, error);
    if (!error)
        return true;
    fs::remove(temporary, error);
    return false;
}

// Writes a download that passed its check, and then its digest, into the cache folder.
void storeEntry(AdvertEntry& entry)
{
    const std::string name = safeCacheName(entry);
    if (entry.written || name.empty() || !entry.image || entry.image->empty() || !entry.archive)
        return; // only a download that passed its check is written, and once
    std::error_code error;
    // A cache name can hold folders, so the archive's own parent is created and not just the cache
    // root.
    fs::create_directories(fs::path(hostPath(name, ".WAD")).parent_path(), error);
    // The digest follows its archive: a digest on disk names an archive written before it.
    const std::string temporary = hostPath(name, ".PART");
    // The digest is written only if the archive was. Both can use one temporary name because the
    // first has by then been renamed or removed.
    if (writeCacheFile(hostPath(name, ".WAD"), temporary, entry.image->data(), entry.image->size()))
        writeCacheFile(hostPath(name, ".SHA"), temporary, entry.digest.data(), entry.digest.size());
    entry.written = true; // a failed write is not tried again: the next cycle fetches it
}

void storeWorker(std::vector<AdvertEntry>& list)
{
    for (AdvertEntry& entry : list)
        storeEntry(entry);
}

// The signature check of a batch of downloads, on the store worker while others download; each
// archive that passes is written to the cache there and then, so the writes overlap the
// transfers still running.
void checkWorker(std::vector<AdvertEntry>& list)
{
    for (AdvertEntry& entry : list) {
        std::string why;
        // The archive is opened over the shared image. On refusal it stays null, the reason
        // travels back in the entry for the main thread to log, and the storeEntry call below
        // returns without writing.
        entry.archive = entry.image ? OpenAdvertImage(entry.image, &why) : nullptr;
        entry.wadState = entry.archive ? ARS_DONE : ARS_FAILED;
        if (!entry.archive)
            entry.refusal = entry.image ? why : "no image";
        entry.unchecked = false;
        storeEntry(entry);
    }
}

template <class Body>
bool begin(AdvertWorker& worker, const char* name, std::vector<AdvertEntry> list, Body body)
{
    // Joinable means that an earlier run has not been collected yet, even if its thread has
    // finished. Starting over it would replace a list that end has still to hand out.
    if (worker.thread.Joinable())
        return false;
    worker.list = std::move(list);
    // The thread works on the list inside the worker, not on a copy. The worker must therefore
    // stay where it is, and its list must not be touched until end or joinAll has joined the
    // thread.
    std::vector<AdvertEntry>* own = &worker.list;
    worker.thread = QV::StartThread(name, [own, body] { body(*own); });
    return worker.thread.Joinable();
}

// Hands the list to the worker's step without a thread, for a step with nothing to do on one:
// its end then answers at once, as a thread's would once ended.
bool pass(AdvertWorker& worker, std::vector<AdvertEntry> list)
{
    if (worker.thread.Joinable())
        return false;
    worker.list = std::move(list);
    return true;
}

// True once the worker's thread has ended; the list then moves to out.
bool end(AdvertWorker& worker, std::vector<AdvertEntry>& out)
{
    if (worker.thread.Joinable()) {
        if (!worker.thread.Finished())
            return false;
        worker.thread.Join();
    }
    out = std::move(worker.list);
    worker.list.clear();
    return true;
}

// Collects a finished early check into checkedAhead; false while it still runs.
bool takeCheckedAhead(AdvertCache& c)
{
    if (!c.checkingAhead)
        return true;
    std::vector<AdvertEntry> checked;
    if (!end(c.loadWorker, checked))
        return false;
    c.checkingAhead = false;
    c.checkedAhead = std::move(checked);
    return true;
}

bool downloadsPending(bool wads);

// Takes a finished batch of checks into the online entries and starts the next batch over the
// downloads that arrived meanwhile. True while downloads or checks remain.
bool checkDownloads(AdvertCache& c)
{
    if (!c.checking.empty()) {
        std::vector<AdvertEntry> checked;
        if (!end(c.storeWorker, checked))
            return true;
        // Position i of the checked list belongs to the online entry whose index is at position i
        // of checking. The two are filled in the same loop below and have to stay parallel.
        for (std::size_t i = 0; i < checked.size() && i < c.checking.size(); ++i) {
            if (c.checking[i] >= c.online.size())
                continue;
            AdvertEntry& entry = c.online[c.checking[i]];
            entry.archive = std::move(checked[i].archive);
            entry.wadState = checked[i].wadState;
            entry.unchecked = false;
            // Carried back so that executeStoreAdverts does not write an archive that the worker
            // has already stored.
            entry.written = checked[i].written;
            if (!entry.archive) {
                // Without image and archive the entry has no data, and executeStoreAdverts removes
                // it from the online list.
                entry.image.reset();
                QV::NetLog(2, "Adverts: downloaded %s refused: %s", GetAnnounceWadName(nullptr, entry).c_str(),
                           checked[i].refusal.c_str());
            }
        }
        c.checking.clear();
    }
    std::vector<AdvertEntry> batch;
    for (std::size_t i = 0; i < c.online.size(); ++i)
        if (c.online[i].unchecked) {
            batch.push_back(c.online[i]); // shares the image
            c.checking.push_back(i);
        }
    // The batch is moved into the call and is lost if no thread starts, so the fallback below
    // collects the same entries again through their indices.
    if (!batch.empty() && !begin(c.storeWorker, "AdvertCheck", std::move(batch), checkWorker)) {
        // No thread to be had: the batch is checked here.
        std::vector<AdvertEntry> here;
        for (std::size_t index : c.checking)
            here.push_back(c.online[index]);
        checkWorker(here);
        // The checked list is left in the worker without a thread, so the call below collects it
        // at once through end. That clears the unchecked marks, the next batch is empty and the
        // recursion stops.
        c.storeWorker.list = std::move(here);
        return checkDownloads(c);
    }
    return !c.checking.empty() || downloadsPending(true);
}

void logRefusedLoads(const std::vector<AdvertEntry>& list)
{
    for (const AdvertEntry& entry : list)
        if (entry.remove && !entry.HasData())
            QV::NetLog(2, "Adverts: cached %s failed the archive check and was deleted",
                       GetAnnounceWadName(nullptr, entry).c_str());
}

// Drops entries of a load the check refused.
void dropRefused(std::vector<AdvertEntry>& list)
{
    logRefusedLoads(list);
    // An entry whose archive was merely missing has no remove flag and stays for now; the filter
    // on data in executeStoreAdverts takes it out.
    list.erase(std::remove_if(list.begin(), list.end(), [](const AdvertEntry& e) { return e.remove && !e.HasData(); }),
               list.end());
}

// ---- the service ---------------------------------------------------------------------------------

class AdvertsListReader : public QV::XMLHandler<std::string> {
public:
    explicit AdvertsListReader(std::vector<AdvertEntry>& out) : m_out(out) {}
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>&) override
    {
        m_path += "/" + qName;
        m_text.clear();
        if (qName == "GetLatestAdvertResult")
            m_inResult = true;
    }
    void endElement(const std::string&, const std::string&, const std::string& qName) override
    {
        const std::string last = m_path.substr(m_path.rfind('/') + 1);
        if (last == "a:string" && m_inResult && !m_text.empty()) {
            AdvertEntry entry = GetAdvertFileNames("", m_text);
            if (IsSafeCacheName(GetAnnounceWadName(nullptr, entry)))
                m_out.push_back(std::move(entry));
            else
                QV::NetLog(2, "Adverts: listed archive %s refused: not a cache name", m_text.c_str());
        }
        m_text.clear();
        // Takes the last element off the path along with its slash: from "/A/a:string" the name is
        // found at 3 and the text is cut from 2, leaving "/A".
        const std::size_t at = m_path.rfind(qName);
        if (at != std::string::npos && at > 0)
            m_path.erase(at - 1);
        if (qName == "GetLatestAdvertResult")
            m_inResult = false;
    }
    void characters(const std::string& text) override
    {
        // Text can arrive in several pieces, so it is appended. Once 4096 characters are reached
        // no further piece is added, though the last one taken may run past that.
        if (m_text.size() < 4096)
            m_text += text;
    }

private:
    std::vector<AdvertEntry>& m_out;
    std::string m_path, m_text;
    bool m_inResult = false;
};

void markServiceDown(int32_t result)
{
    // Only a connected service is marked down; other states are left as they are.
    if (result == QV::Metrics::RESULT_TRANSFER && GetServiceState(SERVICE_ADVERTS) == SERVICE_CONNECTED)
        SetServiceState(SERVICE_ADVERTS, SERVICE_DOWN);
}

void onAdvertsList(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    markServiceDown(result);
    // The generation is compared in its low 15 bits, the same part that
    // executeGetOnlineAdvertsList sent. The state is tested too, so a second answer within a cycle
    // cannot move the machine again.
    if (static_cast<uint32_t>(user) != (g_cache.generation & 0x7FFF) || g_cache.state != adGetOnlineAdvertsListInProgress)
        return; // an answer for an earlier cycle
    if (result == QV::Metrics::RESULT_OK && values && !values->empty()) {
        AdvertsListReader reader(g_cache.online);
        const std::string& text = (*values)[0];
        if (XML2_Parse(text.c_str(), text.size(), reader, "advert list") == 0) {
            setState(adGetOnlineSHAs, "Callback_GetOnlineAdvertsList succeeded");
            // Stays false when parsing fails, and executeDeleteRedundant then deletes nothing from
            // the cache. Entries read before the break have no digest asked for, so queueDownloads
            // passes over them.
            g_cache.onlineValid = true;
            return;
        }
    }
    setState(adGetStoredSHAs, "Callback_GetOnlineAdvertsList failed");
}

// Undoes the packing in queueDownloads: the generation in the upper half, the index in the lower.
// 0x00030002 is entry 2 of generation 3. Once the generation has moved on to 4 the same answer
// finds no entry, which matters because the index could then mean another advert.
AdvertEntry* entryOf(int32_t user)
{
    const uint32_t value = static_cast<uint32_t>(user);
    if ((value >> 16) != (g_cache.generation & 0x7FFF))
        return nullptr;
    const std::size_t index = value & 0xFFFF;
    return index < g_cache.online.size() ? &g_cache.online[index] : nullptr;
}

void onSha(int32_t result, int32_t length, const uint8_t* data, int32_t user)
{
    markServiceDown(result);
    AdvertEntry* entry = entryOf(user);
    if (!entry)
        return;
    // The first 32 bytes are the digest; a shorter answer marks it failed, and the archive is then
    // not fetched.
    if (result == QV::Metrics::RESULT_OK && data && length >= 32) {
        std::memcpy(entry->digest.data(), data, 32);
        entry->shaState = ARS_DONE;
    } else {
        entry->shaState = ARS_FAILED;
    }
}

void onWad(int32_t result, int32_t length, const uint8_t* data, int32_t user)
{
    markServiceDown(result);
    AdvertEntry* entry = entryOf(user);
    if (!entry)
        return;
    // Bytes are taken only while the entry waits for them and holds no unchecked image, so an
    // image already handed to a check is not replaced.
    if (result == QV::Metrics::RESULT_OK && data && length > 0 && entry->wadState == ARS_PENDING && !entry->unchecked) {
        // Kept as it came, once: the check (off the main thread) opens its archive over these
        // same bytes, and the store worker writes them. The entry stays pending until then.
        entry->image = std::make_shared<const std::vector<uint8_t>>(data, data + length);
        entry->unchecked = true;
        return;
    }
    entry->wadState = ARS_FAILED;
}

bool queueDownloads(bool wads)
{
    bool any = false;
    // The index shares the user value with the generation and has 16 bits there, so the loop ends
    // before it could spill into the upper half.
    for (std::size_t i = 0; i < g_cache.online.size() && i < 0xFFFF; ++i) {
        AdvertEntry& entry = g_cache.online[i];
        // Without a digest there is nothing to cache the archive against: it is not fetched.
        if (wads && entry.shaState != ARS_DONE)
            continue;
        // Fifteen bits of generation keep the sign bit clear, so the value survives the trip
        // through a signed integer: generation 3 and index 2 give 0x00030002.
        const int32_t user = static_cast<int32_t>((g_cache.generation & 0x7FFF) << 16 | i);
        RequestPtr request = CreateDownloadRequest(GetAdvertUrl(entry, wads ? ".WAD" : ".SHA"));
        if (wads)
            request->maxResponseBytes = ContentSettingsRef().maxArchiveBytes;
        // An entry whose request is not queued is not marked pending. If none was queued the
        // function returns false and the caller goes on without waiting.
        if (QV::Metrics::QueueDataRequest(user, request, wads ? onWad : onSha)) {
            (wads ? entry.wadState : entry.shaState) = ARS_PENDING;
            any = true;
        }
    }
    return any;
}

bool downloadsPending(bool wads)
{
    return std::any_of(g_cache.online.begin(), g_cache.online.end(), [&](const AdvertEntry& e) {
        return (wads ? e.wadState : e.shaState) == ARS_PENDING;
    });
}

bool executeGetOnlineAdvertsList()
{
    RequestPtr request = CreateGetLatestAdvertRequest();
    // Tested before anything is changed, so a failure here leaves the generation and the online
    // list as they were.
    if (!request || QV::Metrics::ManagerAbsent())
        return false;
    // Raised before the list is cleared and the request queued, so answers still under way for the
    // old list no longer match.
    ++g_cache.generation;
    g_cache.online.clear();
    g_cache.onlineValid = false;
    const std::vector<std::string> paths = {""};
    return QV::Metrics::QueueValuesRequest(static_cast<int32_t>(g_cache.generation & 0x7FFF), onAdvertsList, paths,
                                           request);
}

void logList(const char* title, const char* item, const std::vector<AdvertEntry>& list)
{
    QV::NetLog(0, "Adverts: %s: %d entries", title, static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        QV::NetLog(0, "Adverts: %s[%d]: %s", item, static_cast<int>(i), GetAnnounceWadName(nullptr, list[i]).c_str());
}

// Sorts adverts by comparing stored with online. Say A, B and C are stored, and online has A with
// a new digest and B unchanged: A is deleted and stays online to be fetched, B stays stored and
// leaves the online list, and C, no longer offered, is deleted. The result is true only when a
// delete thread was started, so false also covers the case of nothing to delete.
bool executeDeleteRedundant()
{
    logList("Initial Stored List", "Stored List", g_cache.stored);
    logList("Initial Initial Online List", "Initial Online List", g_cache.online);
    std::vector<AdvertEntry> doomed;
    // Without a valid online list an absent advert proves nothing, so the cache is kept whole.
    if (!g_cache.stored.empty() && g_cache.onlineValid) {
        // The index moves on only when the entry is kept, because an erase shifts the next entry
        // into the same place.
        for (std::size_t s = 0; s < g_cache.stored.size();) {
            AdvertEntry& stored = g_cache.stored[s];
            auto online = std::find_if(g_cache.online.begin(), g_cache.online.end(),
                                       [&](const AdvertEntry& o) { return SameAdvert(o, stored); });
            if (online != g_cache.online.end() && online->digest != stored.digest && online->shaState == ARS_DONE) {
                doomed.push_back(stored);
                g_cache.stored.erase(g_cache.stored.begin() + static_cast<std::ptrdiff_t>(s));
            } else if (online != g_cache.online.end()) {
                // The cached copy is current (or no newer digest came): it is not fetched.
                // Online entries are found by index from here on only by this cycle's
                // answers, which have all arrived.
                g_cache.online.erase(online);
                // The announce archive has its own load and mount at the start of the machine.
                // Kept here as well, it would be appended to the mounted list again.
                if (GetAnnounceWadName(nullptr, stored) == "ANNOUNCE")
                    g_cache.stored.erase(g_cache.stored.begin() + static_cast<std::ptrdiff_t>(s));
                else
                    ++s;
            } else {
                doomed.push_back(stored);
                g_cache.stored.erase(g_cache.stored.begin() + static_cast<std::ptrdiff_t>(s));
            }
        }
    }
    logList("Delete List", "Delete List", doomed);
    // The online list's order changed: answers of this cycle's earlier downloads no longer
    // match any entry.
    ++g_cache.generation;
    const bool started = !doomed.empty() && begin(g_cache.deleteWorker, "AdvertDelete", std::move(doomed), deleteWorker);
    logList("Final Stored List", "Final List", g_cache.stored);
    logList("Final Initial Online List", "Final Online List", g_cache.online);
    return started;
}

// Drops entries without data from both lists, then passes the whole online list through the store
// worker, written entries included. That matters because the next state assigns the worker's list
// back to online, and a list of leftovers alone would lose the rest. If no thread starts, online
// still holds its entries, since the worker was given a copy.
bool executeStoreAdverts()
{
    auto empty = [](const AdvertEntry& e) { return !e.HasData(); };
    g_cache.stored.erase(std::remove_if(g_cache.stored.begin(), g_cache.stored.end(), empty), g_cache.stored.end());
    g_cache.online.erase(std::remove_if(g_cache.online.begin(), g_cache.online.end(), empty), g_cache.online.end());
    // Downloads are written as their checks pass; a thread is started only for any left.
    const bool left = std::any_of(g_cache.online.begin(), g_cache.online.end(), [](const AdvertEntry& e) {
        return !e.written && e.archive && e.image && !e.image->empty();
    });
    return left ? begin(g_cache.storeWorker, "AdvertStore", g_cache.online, storeWorker)
                : pass(g_cache.storeWorker, g_cache.online);
}

// The mounted archives' text tables, and the language they were loaded in.
void loadAdvertTexts()
{
    LoadTextTables("CONTENT\\TEXT", "ADVERT_TEXT*.XML");
    LoadTextTables("CONTENT\\TEXT_PERMANENT", "BRAND_TEXT*.XML");
    // Recorded after the tables are loaded; ReloadAdvertTextsForLanguage compares the current
    // language with this value.
    g_cache.textLanguage = qv_TextTable_GetLanguage(qv_TextTable_Instance());
}

// Moves stored and then online entries behind those already mounted, so an announce archive
// mounted earlier keeps its index and with it its mount name. The text tables and the banner scan
// come after the mounts, because they search the mounted trees. The result is true even if no
// archive could be mounted.
bool executeFinalise()
{
    // Tested before any list is touched, so the caller can stay in its state and simply try again
    // at the next step.
    if (g_hooks.contentBusy && g_hooks.contentBusy())
        return false;
    for (std::vector<AdvertEntry>* list : {&g_cache.stored, &g_cache.online}) {
        for (AdvertEntry& entry : *list)
            g_cache.mounted.push_back(std::move(entry));
        list->clear();
    }
    for (std::size_t n = 0; n < g_cache.mounted.size(); ++n) {
        const AdvertEntry& entry = g_cache.mounted[n];
        QV::NetLog(1, "Finalise - Processing WAD %d of %d: WAD=%s, Size=%d, Request=%s", static_cast<int>(n + 1),
                   static_cast<int>(g_cache.mounted.size()), GetAnnounceWadName(nullptr, entry).c_str(),
                   entry.archive ? static_cast<int>(entry.archive->SignedSize())
                                 : (entry.image ? static_cast<int>(entry.image->size()) : 0),
                   entry.wadState == ARS_DONE ? "VALID" : "INVALID");
        // The loop covers earlier entries as well; MountAdvertWad skips sources that are mounted
        // already, so repeating it does no harm.
        if (entry.wadState == ARS_DONE)
            MountAdvertWad(entry, GetAdvertWadName(static_cast<uint32_t>(n)));
    }
    loadAdvertTexts();
    ScanAdvertBanners(g_cache.banners);
    if (g_hooks.chooseLoadingScreen)
        g_hooks.chooseLoadingScreen();
    return true;
}

// Only marks the entries. The unmounting is left to UpdateAdverts, and false tells the caller
// there is nothing to wait for.
bool executeResetAdverts()
{
    if (g_cache.mounted.empty())
        return false;
    for (AdvertEntry& entry : g_cache.mounted)
        entry.remove = true;
    return true;
}

// Blocks until the threads have ended and throws their results away. The marks of the early check
// and the download check are cleared too, since the lists they refer to are gone.
void joinAll()
{
    for (AdvertWorker* worker : {&g_cache.listWorker, &g_cache.deleteWorker, &g_cache.loadWorker, &g_cache.storeWorker}) {
        if (worker->thread.Joinable())
            worker->thread.Join();
        worker->list.clear();
    }
    g_cache.checkingAhead = false;
    g_cache.checkedAhead.clear();
    g_cache.checking.clear();
}

} // namespace

AdvertCache& Adverts() { return g_cache; }
AdvertHooks& AdvertHooksRef() { return g_hooks; }

const char* AdvertsStateName(int32_t state)
{
    return state >= 0 && state < AdvertsStateCount ? kStateNames[state] : "[INVALID]";
}

// The returned value and the option are kept apart because AdvertsStep uses them differently:
// starting needs both, while a finished cycle is reset only when the call returned true and the
// option is off.
bool AdvertsEnabled(bool& optionOn)
{
    optionOn = false;
    return PlayerProfiles().PrimaryDynamicLoadingScreens(optionOn);
}

AdvertEntry GetAdvertFileNames(const std::string& name, const std::string& url)
{
    AdvertEntry entry;
    entry.urlStem = url;
    entry.name = name;
    // One extension is removed from each text, matched without regard to case, while the remaining
    // letters keep theirs: "Ad.sha" becomes "Ad".
    for (std::string* text : {&entry.urlStem, &entry.name}) {
        const std::string upper = ToUpper(*text);
        if (EndsWith(".SHA", upper) || EndsWith(".WAD", upper))
            text->resize(text->size() - 4);
    }
    return entry;
}

// Gives an advert its identity: cache files, comparison and logs go by this name. An entry without
// a name takes it from its address, as the part after the first slash that follows the first dot,
// so "a.b/C/D" yields "C/D" before normalising. A name containing "ANNOUNCE" is reduced to that
// word, and others are cut at their first dot, so differing only after a dot makes two adverts the
// same.
std::string GetAnnounceWadName(const char* suffix, const AdvertEntry& entry)
{
    std::string name = entry.name;
    if (name.empty()) {
        name = entry.urlStem;
        const std::size_t dot = name.find('.');
        const std::size_t slash = dot == std::string::npos ? std::string::npos : name.find('/', dot);
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    name = NormalisePath(name);
    if (name.find("ANNOUNCE") != std::string::npos)
        name = "ANNOUNCE";
    name = name.substr(0, name.find('.'));
    if (suffix)
        name += ToUpper(suffix);
    return name;
}

// The configured folder comes first, then the user's cache directory, and it is accepted only as
// an absolute path; the home directory is the last resort. With none of them the result is "",
// which InitialiseAdverts tests before it creates the folder.
std::string GetWadCachePath()
{
    std::string folder = ContentSettingsRef().cacheFolder;
    if (folder.empty()) {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (cache && *cache == '/')
            folder = std::string(cache) + "/Brannoc/WADCACHE";
        else if (home && *home)
            folder = std::string(home) + "/.cache/Brannoc/WADCACHE";
        else
            return "";
    }
    // hostPath appends names directly, so the slash at the end is part of what this function
    // promises. The folder cannot be empty here, which back() requires.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string GetAdvertWadName(uint32_t n) { return MakeNumberedName("ADVERT_WAD_", n); }

std::string GetAdvertUrl(const AdvertEntry& entry, const char* suffix) { return entry.urlStem + (suffix ? suffix : ""); }

bool SameAdvert(const AdvertEntry& a, const AdvertEntry& b)
{
    return GetAnnounceWadName(nullptr, a) == GetAnnounceWadName(nullptr, b);
}

std::shared_ptr<const QV::CWadArchive> OpenAdvertImage(std::shared_ptr<const std::vector<uint8_t>> image,
                                                       std::string* why)
{
    std::string error;
    auto archive = QV::CWadArchive::OpenImage(std::move(image), "ADVERT_CHECK", &error);
    if (!archive && why)
        *why = error;
    return archive;
}

std::shared_ptr<const QV::CWadArchive> OpenAdvertImage(const std::vector<uint8_t>& image, std::string* why)
{
    std::string error;
    auto archive = QV::CWadArchive::OpenImage(image.data(), image.size(), "ADVERT_CHECK", &error);
    if (!archive && why)
        *why = error;
    return archive;
}

bool CheckAdvertImage(const std::vector<uint8_t>& image, std::string* why) { return OpenAdvertImage(image, why) != nullptr; }

// Mounts one archive once for each source its header names. Sources already mounted are skipped,
// so the call can be repeated for a mounted entry; it then returns false, since true means that at
// least one new mount was made.
bool MountAdvertWad(const AdvertEntry& entry, const std::string& mountName)
{
    if (!entry.HasData())
        return false;
    std::shared_ptr<const QV::CWadArchive> archive = entry.archive;
    std::string headerText;
    if (archive) {
        if (archive->Version() < QV_WAD_VERSION || archive->HeaderText().empty())
            return false;
        headerText = archive->HeaderText();
    } else {
        // No archive was opened for this entry, so it has data only through its image. The header
        // is read from the raw bytes to learn the sources, and the full check follows in the loop,
        // before the first mount and only if something is left to mount.
        const std::vector<uint8_t>& image = *entry.image;
        // The header block: its version and length are read only inside the image.
        if (image.size() < 12)
            return false;
        const uint32_t version = image[2] | image[3] << 8;
        // Four bytes, lowest first: 2C 01 00 00 stands for 300. The last byte is widened to
        // unsigned before the shift because it can reach the sign bit.
        const uint32_t length = image[8] | image[9] << 8 | image[10] << 16 | static_cast<uint32_t>(image[11]) << 24;
        // The subtraction cannot wrap, as the image was found to hold at least 12 bytes. The
        // length must fit in what follows them, because the header text is copied from there.
        if (version < QV_WAD_VERSION || length == 0 || length > image.size() - 12)
            return false;
        headerText.assign(reinterpret_cast<const char*>(image.data() + 12), length);
    }
    FileIO::XMLWADHeaderHandler header;
    header.Parse(headerText.data(), headerText.size(), mountName);
    bool mounted = false;
    for (const FileIO::WadHeaderEntry& source : header.Entries()) {
        if (qv_FileSystem_IsWadMounted(mountName, source.source))
            continue;
        if (!archive) {
            std::string why;
            archive = OpenAdvertImage(entry.image, &why);
            if (!archive) {
                QV::NetLog(2, "Adverts: %s refused: %s", mountName.c_str(), why.c_str());
                return false;
            }
        }
        // The header's own order is limited to 0 to 1000 before it is added, so a source lands
        // between 1000 and 2000: -5 gives 1000, 30 gives 1030 and 5000 gives 2000. An archive can
        // thus not place itself ahead of the base order.
        const int order = kMountOrderBase + std::clamp(source.order, 0, 1000);
        const auto named = std::make_shared<NamedArchive>(archive, archiveFileName(mountName));
        if (qv_FileSystem_MountArchive(named, "#DATA", order, source.source, 0) == 0)
            mounted = true;
    }
    return mounted;
}

bool IsGettingAdverts()
{
    return g_cache.state != adDisabled && g_cache.state != adUnchecked && g_cache.state != adComplete;
}

bool ReloadAdvertTextsForLanguage()
{
    const AdvertCache& c = g_cache;
    // A negative language means no advert texts are loaded, as after an unmount, so there is
    // nothing to load again.
    if (c.textLanguage < 0 || c.mounted.empty() || !qv_TextTable_Instance() ||
        qv_TextTable_GetLanguage(qv_TextTable_Instance()) == c.textLanguage)
        return false;
    QV::NetLog(1, "Adverts: text tables loaded again for the new language");
    loadAdvertTexts();
    return true;
}

// Carries out at most one state a call. States that wait return without a change and are tried
// again at the next call. Where the service or a thread fails, the machine mostly moves on to a
// later state, so cached archives can still be mounted without a connection.
void AdvertsStep()
{
    AdvertCache& c = g_cache;
    ReloadAdvertTextsForLanguage();
    // The state was changed from outside since the last call, as by the answer to the list
    // request. The change is noted, and this call does nothing else.
    if (c.state != c.leftState) {
        c.leftState = c.state;
        return;
    }
    // Notes the state on leaving the function, so a change made by the switch itself counts as
    // seen and is acted on at the very next call.
    struct Leave {
        AdvertCache& cache;
        ~Leave() { cache.leftState = cache.state; }
    } leave{c};
    bool option = false;
    const bool player = AdvertsEnabled(option);
    const bool on = player && option;
    std::vector<AdvertEntry> taken;
    switch (c.state) {
    case adDisabled:
        if (on)
            setState(adLoadAnnounceWAD, "Adverts enabled");
        break;
    case adUnchecked: {
        uint8_t client[16];
        if (!on)
            setState(adDisabled, "Adverts disabled");
        else if (GetClientId(client))
            setState(adGetOnlineAdvertsList, "Delay timer expired");
        break;
    }
    case adLoadAnnounceWAD: {
        if (!takeCheckedAhead(c))
            break; // an early check of an abandoned cycle ends first
        // Results of an abandoned cycle are dropped, since the files may have changed since they
        // were checked.
        c.checkedAhead.clear();
        AdvertEntry announce;
        announce.name = "ANNOUNCE";
        if (begin(c.loadWorker, "AdvertLoad", {announce}, loader()))
            setState(adLoadAnnounceWADInProgress, "AdCache_BegLoad succeeded");
        else
            setState(adUnchecked, "AdCache_BegLoad failed");
        break;
    }
    case adLoadAnnounceWADInProgress:
        if (!end(c.loadWorker, taken))
            break;
        logRefusedLoads(taken);
        if (!taken.empty() && taken.front().HasData()) {
            c.mounted.push_back(std::move(taken.front()));
            setState(adMountAnnounceWAD, "AdCache_EndLoad succeeded");
        } else {
            // The announce archive is optional: without it the cycle goes on in adUnchecked as it
            // would after mounting it.
            setState(adUnchecked, "AdCache_EndLoad failed");
        }
        break;
    case adMountAnnounceWAD:
        if (executeFinalise())
            setState(adUnchecked, "ExecuteFinalise completed");
        break;
    case adGetOnlineAdvertsList:
        // The cached archives are checked while the service is being asked, so the later load can
        // take them ready opened. If the worker is busy or no thread starts, checkingAhead stays
        // or becomes false only as the start reports, and the load opens the files itself.
        if (!c.loadWorker.thread.Joinable()) {
            c.checkedAhead.clear();
            c.checkingAhead = begin(c.loadWorker, "AdvertLoad", {},
                                    [root = GetWadCachePath(), limit = ContentSettingsRef().maxArchiveBytes](
                                        std::vector<AdvertEntry>& list) { checkAheadWorker(list, root, limit); });
        }
        if (executeGetOnlineAdvertsList())
            setState(adGetOnlineAdvertsListInProgress, "ExecuteGetOnlineAdvertsList succeeded");
        else
            setState(adGetStoredSHAs, "ExecuteGetOnlineAdvertsList failed");
        break;
    case adGetOnlineAdvertsListInProgress:
        break; // the list's answer moves on
    case adGetOnlineSHAs:
        if (queueDownloads(false))
            setState(adGetOnlineSHAsInProgress, "ExecuteGetOnlineSHAs succeeded");
        else
            setState(adGetStoredSHAs, "ExecuteGetOnlineSHAs failed");
        break;
    case adGetOnlineSHAsInProgress:
        // Waits until no digest is pending, whether it arrived or failed; archives without a
        // digest are left out when the downloads are queued.
        if (!downloadsPending(false))
            setState(adGetStoredSHAs, "No requests pending");
        break;
    case adGetStoredSHAs:
        if (begin(c.listWorker, "AdvertList", {}, [root = GetWadCachePath()](std::vector<AdvertEntry>& list) {
                listWorker(list, root);
            }))
            setState(adGetStoredSHAsInProgress, "AdCache_BegList succeeded");
        else
            setState(adGetOnlineWADs, "AdCache_List failed");
        break;
    case adGetStoredSHAsInProgress:
        if (end(c.listWorker, c.stored))
            setState(adDeleteRedundant, "AdCache_EndList succeeded");
        break;
    case adDeleteRedundant:
        if (executeDeleteRedundant())
            setState(adDeleteRedundantInProgress, "ExecuteDeleteRedundant succeeded");
        else
            setState(adGetOnlineWADs, "ExecuteDeleteRedundant failed");
        break;
    case adDeleteRedundantInProgress:
        // Only the end of the thread matters here; the outcome of each deletion is not looked at.
        if (end(c.deleteWorker, taken))
            setState(adGetOnlineWADs, "AdCache_EndDelete succeeded");
        break;
    case adGetOnlineWADs:
        if (queueDownloads(true))
            setState(adGetOnlineWADsInProgress, "ExecuteGetOnlineWADs succeeded");
        else
            setState(adGetStoredWADs, "ExecuteGetOnlineWADs failed");
        break;
    case adGetOnlineWADsInProgress:
        // Must be called at each step in this state, as it both collects finished checks and
        // starts the next batch.
        if (!checkDownloads(c))
            setState(adGetStoredWADs, "No requests pending");
        break;
    case adGetStoredWADs:
        if (!takeCheckedAhead(c))
            break; // the early check is still running
        // Nothing cached to load (a first cycle): no thread is started for it.
        if (c.stored.empty() ? pass(c.loadWorker, {})
                             : begin(c.loadWorker, "AdvertLoad", c.stored, loader(std::move(c.checkedAhead))))
            setState(adGetStoredWADsInProgress, "AdCache_BegLoad succeeded");
        else
            setState(adStoreAdverts, "AdCache_BegLoad failed");
        break;
    case adGetStoredWADsInProgress:
        if (end(c.loadWorker, c.stored)) {
            c.checkedAhead.clear();
            // Done after the list is back on the main thread, where the refused archives are
            // logged.
            dropRefused(c.stored);
            setState(adStoreAdverts, "Callback_GetStoredWADs executed");
        }
        break;
    case adStoreAdverts:
        if (executeStoreAdverts())
            setState(adStoreAdvertsInProgress, "ExecuteStoreAdverts succeeded");
        else
            setState(adFinaliseWADs, "ExecuteStoreAdverts failed");
        break;
    case adStoreAdvertsInProgress:
        // Takes back the complete online list that executeStoreAdverts handed over, whether or not
        // a thread ran.
        if (end(c.storeWorker, c.online))
            setState(adFinaliseWADs, "AdCache_EndStore succeeded");
        break;
    case adFinaliseWADs:
        if (executeFinalise())
            setState(adComplete, "ExecuteFinalise completed");
        break;
    case adComplete:
        // Turning the option off after the adverts are mounted asks for the same reset that can be
        // requested through the flag.
        if (player && !option)
            c.resetRequested = true;
        if (c.resetRequested) {
            if (executeResetAdverts()) {
                setState(adRemoveWADs, "ExecuteResetAdverts succeeded");
            } else {
                // Nothing is mounted, so UpdateAdverts is not needed and the flag is cleared here;
                // left set, it would reset the next finished cycle as well.
                c.resetRequested = false;
                setState(adUnchecked, "Adverts reset");
            }
        }
        break;
    // Nothing happens here until UpdateAdverts has unmounted the archives and set the next state.
    case adRemoveWADs:
    default:
        break;
    }
}

// Brings the mounts in line with the mounted list: marked entries are unmounted, others are
// mounted where a source is lacking. It also completes a reset, as the one place that leads out of
// adRemoveWADs apart from ResetAdvertCache.
void UpdateAdverts()
{
    AdvertCache& c = g_cache;
    QV::NetLog(1, "Refreshing %d WADs:", static_cast<int>(c.mounted.size()));
    // Read before entries are erased, so that the banners are rebuilt even when the list ends up
    // empty.
    const bool hadMounted = !c.mounted.empty();
    for (std::size_t n = 0; n < c.mounted.size(); ++n) {
        AdvertEntry& entry = c.mounted[n];
        if (entry.remove) {
            qv_FileSystem_UnmountWad(GetAdvertWadName(static_cast<uint32_t>(n)));
            entry.Clear();
        } else {
            MountAdvertWad(entry, GetAdvertWadName(static_cast<uint32_t>(n)));
        }
    }
    // Erased only after the loop, because mount names come from the index and an earlier erase
    // would shift the entries behind it to other names.
    c.mounted.erase(std::remove_if(c.mounted.begin(), c.mounted.end(), [](const AdvertEntry& e) { return !e.HasData(); }),
                    c.mounted.end());
    if (c.state == adRemoveWADs) {
        c.online.clear();
        c.stored.clear();
        c.mounted.clear();
        c.onlineValid = false;
        c.resetRequested = false;
        setState(adUnchecked, "Content enumeration done");
        // Marks the new state as seen, so the next AdvertsStep acts on it instead of spending a
        // call on noticing it.
        c.leftState = adUnchecked;
    }
    if (hadMounted) {
        // Rebuilt from the default up, since a banner whose archive was unmounted would otherwise
        // stay listed; the scan only adds.
        c.banners.clear();
        c.banners.push_back(MakeAdvertBanner(DEFAULT_BANNER_NAME));
        ScanAdvertBanners(c.banners);
        if (g_hooks.chooseLoadingScreen)
            g_hooks.chooseLoadingScreen();
    }
}

void InitialiseAdverts()
{
    const std::string folder = GetWadCachePath();
    std::error_code error;
    if (!folder.empty())
        fs::create_directories(folder, error);
    // Appended without a test for duplicates, so a second call would list the default banner
    // twice.
    g_cache.banners.push_back(MakeAdvertBanner(DEFAULT_BANNER_NAME));
}

// Returns false, with nothing changed, while a worker of one of the listed states is still
// running, so the caller has to call again until it returns true. The state itself is left as it
// is.
bool UnmountAdverts()
{
    switch (g_cache.state) {
    case adLoadAnnounceWADInProgress:
    case adGetStoredSHAsInProgress:
    case adDeleteRedundantInProgress:
    case adGetStoredWADsInProgress:
    case adStoreAdvertsInProgress: {
        // Waits without blocking: false until the running worker has ended.
        const AdvertWorker* workers[] = {&g_cache.loadWorker, &g_cache.listWorker, &g_cache.deleteWorker,
                                         &g_cache.storeWorker};
        for (const AdvertWorker* worker : workers)
            if (worker->thread.Joinable() && !worker->thread.Finished())
                return false;
        break;
    }
    default: break;
    }
    for (std::size_t n = 0; n < g_cache.mounted.size(); ++n)
        qv_FileSystem_UnmountWad(GetAdvertWadName(static_cast<uint32_t>(n)));
    g_cache.mounted.clear();
    // Keeps ReloadAdvertTextsForLanguage from loading tables whose archives are no longer mounted.
    g_cache.textLanguage = -1;
    joinAll();
    return true;
}

void ResetAdvertCache()
{
    // Comes first, because the threads work on lists inside the cache that is emptied below.
    joinAll();
    for (std::size_t n = 0; n < g_cache.mounted.size(); ++n)
        qv_FileSystem_UnmountWad(GetAdvertWadName(static_cast<uint32_t>(n)));
    // Counts on rather than starting from zero, so answers still under way for the old lists do
    // not match the new ones.
    const uint32_t generation = g_cache.generation + 1;
    g_cache.state = adLoadAnnounceWAD;
    g_cache.online.clear();
    g_cache.stored.clear();
    g_cache.mounted.clear();
    g_cache.banners.clear();
    g_cache.onlineValid = g_cache.resetRequested = false;
    g_cache.generation = generation;
    // Set equal to the state, so the next step starts loading the announce archive without first
    // spending a call on the change.
    g_cache.leftState = adLoadAnnounceWAD;
    g_cache.textLanguage = -1;
}

std::string ChooseLoadingScreenPicture()
{
    bool option = false;
    if (!AdvertsEnabled(option) || !option)
        return "";
    std::string picture;
    // The picture for the last match is tried only once the cycle is complete. Before that, or
    // when there is none, the announce picture serves, and an empty result means that no advert
    // picture was found.
    if (g_cache.state == adComplete && GetFullscreenImage(0, picture))
        return picture;
    if (FindAdvertImage(std::string(ADVERT_FRONTEND_FOLDER) + "ANNOUNCE", picture))
        return picture;
    return "";
}

} // namespace VOR::Metrics
