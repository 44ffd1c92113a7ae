// ContentManager: the content packs beside the game data - folders "Data_DLC_*" and signed
// archives "Data_DLC_*.WAD", each with a "Header.xml" (for an archive: its header block) that
// gives the pack's id, its name in seven languages, the kinds of content it brings, its
// matchmaking data and the data sources to mount.
//
// What a caller must know:
// - Enumerate scans, mounts and swaps the list on the calling thread. StartEnumeration parses
//   the headers (and checks the archives' signatures) on a worker thread; the mounting and the
//   list swap happen on the main thread in CloseEnumerationThread, once the worker is done.
// - A folder and an archive of one base name give one pack, from the folder. A pack without a
//   UID, with a UID outside 0..127, or an archive whose signature or header is refused, is not
//   listed and is reported (Reports()).
// - PendingFlags gathers the content kinds of the packs that appeared, changed or went away,
//   over scans, until the game clears them.
// - The pack mask holds the ids of the packs with deck content that may matchmake, and the ids
//   they carry data for.
#pragma once

#include "engine/data/Archive.h"
#include "engine/data/WadHeader.h"
#include "engine/script/LuaClass.h"
#include "engine/system/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ContentKind {
constexpr uint32_t DECK = 0x1;
constexpr uint32_t CAMPAIGN = 0x2;
constexpr uint32_t GLOSSARY = 0x4;
constexpr uint32_t UNLOCK = 0x8;
constexpr uint32_t PLAYFIELD = 0x10;
constexpr uint32_t BACKGROUND = 0x20;
constexpr uint32_t AVATAR = 0x40;
constexpr uint32_t FOIL = 0x80;
constexpr uint32_t LOADING_SCREEN = 0x100;
constexpr uint32_t FONT = 0x200;
constexpr uint32_t ALL = 0x3FF;
constexpr uint32_t RELOAD_ALL_WORD2 = 0x80000000u; // bit 31 of the second word
} // namespace ContentKind

constexpr int32_t CONTENT_PACK_ID_LIMIT = 128; // the mask's bits

// One listed pack; scripts read it as "__ContentPack" (id, name, state and the content kinds'
// keys as booleans).
class ContentPack : public CLuaClass<ContentPack> {
public:
    int32_t id = -1;
    std::wstring name;
    int32_t state = 0;
    std::array<uint32_t, 2> contentFlags = {};
    std::string mountName;
    std::string baseName;
    uint8_t canMatchmake = 1;
    std::vector<int32_t> hasInfoFor;
    int32_t deckId = -1;
    // What mounting this pack added, for the next scan's unmount.
    std::vector<std::string> mountedFolders;
    std::vector<std::string> mountedWads;

    static const char* LuaClassName() { return "__ContentPack"; }
    static const char* LuaGlobalName() { return "__ContentPack"; }
    static const LuaMethodEntry<ContentPack>* LuaMethods();
    int LuaIndex(IStack& stack);
};

class ContentManager;

// The scripts' view of the pack list ("__ContentPackList"): its length, and packs by id.
class ContentPackList : public CLuaClass<ContentPackList> {
public:
    explicit ContentPackList(ContentManager& owner) : m_owner(owner) {}
    static const char* LuaClassName() { return "__ContentPackList"; }
    static const char* LuaGlobalName() { return "__ContentPackList"; }
    static const LuaMethodEntry<ContentPackList>* LuaMethods();
    int LuaLength(IStack& stack);
    int LuaIndex(IStack& stack);
    int LuaNewIndex(IStack& stack);
    int LuaCollect(IStack& stack);

private:
    ContentManager& m_owner;
};

class ContentManager : public CLuaClass<ContentManager> {
public:
    // root: the host folder the packs sit in (empty: the current folder).
    explicit ContentManager(std::string root = {});
    ~ContentManager();
    ContentManager(const ContentManager&) = delete;
    ContentManager& operator=(const ContentManager&) = delete;

    // The one manager, or null.
    static ContentManager* Instance();

    // The shell's steps: the file system reset and front-end mounts of a remounting scan, the
    // card image archives' re-indexing, and the menu properties a threaded scan reads and sets.
    struct Hooks {
        std::function<void()> remountFrontEnd;
        std::function<void()> reindexCardImages;
        std::function<bool(const char* name)> menuProperty;
        std::function<void(const char* name, bool value)> setMenuProperty;
        std::function<void(const char* event, const char* category)> menuEvent;
        std::function<int32_t()> gameState;
    };
    Hooks hooks;

    const std::vector<ContentPack>& Packs() const { return m_packs; }
    const ContentPack* FindPack(int32_t id) const;
    void GetPackMask(std::array<uint32_t, 4>& mask) const;
    void Enumerate(bool remount);
    // False when a scan already runs.
    bool StartEnumeration();
    bool IsBusy() const { return m_busy.load(); }
    // Automatic deck building shares the busy flag: false when a scan or a build holds it.
    bool TryClaimBusy()
    {
        bool expected = false;
        if (!m_busy.compare_exchange_strong(expected, true)) return false;
        m_claimed.store(true);
        return true;
    }
    // Clears the flag when TryClaimBusy set it; a scan's own flag is left alone.
    void ReleaseBusy()
    {
        if (m_claimed.exchange(false)) m_busy.store(false);
    }
    bool FullRefresh() const { return m_fullRefresh.load(); }
    // Once the worker is done: joins it, mounts and swaps in what it found. True when it did.
    bool CloseEnumerationThread();
    std::array<uint32_t, 2> PendingFlags() const { return m_pendingFlags; }
    void ClearPendingFlags() { m_pendingFlags = {}; }
    // The refusals of the last scan (file and reason).
    const std::vector<std::string>& Reports() const { return m_reports; }

    // Reads a header text into pack and the data sources it names. The language index is the
    // engine's text language (0 English, 1 French, 2 Italian, 3 German, 4 Spanish, 5 Japanese,
    // 6 Korean). False with the reason when the text is not XML; ids are checked by the scan.
    static bool ReadHeader(const char* text, size_t size, const std::string& source, int languageIndex,
                           ContentPack& pack, std::vector<FileIO::WadHeaderEntry>& entries, std::string& why);

    // Publishes the manager as the script global "contentmanager" with its three classes.
    void RegisterScript(IStack& stack);
    static const char* LuaClassName() { return "contentmanager"; }
    static const char* LuaGlobalName() { return "contentmanager"; }
    static const LuaMethodEntry<ContentManager>* LuaMethods();
    int LuaIndex(IStack& stack);

private:
    struct Found {
        ContentPack pack;
        std::vector<FileIO::WadHeaderEntry> entries;
        bool archive = false;
        // The pack's archive as the scan opened and checked it: mounted as it is when its header
        // names it, so that it is not read and checked a second time.
        QV::ArchivePtr opened;
    };
    struct ScanResult {
        std::vector<Found> found;
        std::vector<std::string> reports;
    };
    ScanResult Scan() const;
    void Apply(ScanResult result);

    std::string m_root;
    ContentPackList m_list{*this};
    std::vector<ContentPack> m_packs;
    std::array<uint32_t, 2> m_pendingFlags = {};
    std::vector<std::string> m_reports;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_claimed{false}; // the busy flag is held through TryClaimBusy
    std::atomic<bool> m_fullRefresh{false};
    QV::Thread m_thread;
    std::unique_ptr<ScanResult> m_threadResult; // written by the worker before busy clears
};
