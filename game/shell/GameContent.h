// CGameContent: the program's rules content, made and loaded when the game starts. It mounts the
// core content below the data root, makes the data loader (with its card-file element table),
// the card type registry, the data-set manager and the text table, and runs the loader's content
// load: the computer opponent's personas, the data sets, the card type tables, the decks and
// unlocks, the resident texts. Unload (or destruction) runs the loader's unload and lets go of
// the rest.
//
// What a caller must know:
// - One at a time per process: what it loads is process-wide (the loader and the registries
//   publish themselves, the deck table and the persona manager are singletons).
// - Nothing here needs a window, a renderer or sound, so a headless start loads the same content.
// - A data root without the core content is reported (Load answers false with the reason) and
//   leaves nothing loaded; the caller may go on without content.
// - Card files are not read here: they load on demand when a duel asks for their cards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class qvTextTable;

namespace QV {
class CConfigFile;
}

namespace VOR {
class CScriptSystem;
class CDataLoader;
class CDataSetManager;
class CTypeRegistry;
} // namespace VOR

class CGameContent {
public:
    static constexpr const char* DATA_ROOT = "data";        // below the current folder
    static constexpr const char* CORE_FOLDER = "Data_Core"; // the core content, below the root

    // What the content load brought, for the start-up report.
    struct Summary {
        size_t personas = 0;
        size_t dataSets = 0;
        size_t decks = 0;
        size_t cardTypes = 0; // supertypes, card types and subtypes together
        size_t residentTextFiles = 0;
    };

    CGameContent();
    ~CGameContent();
    CGameContent(const CGameContent&) = delete;
    CGameContent& operator=(const CGameContent&) = delete;

    // Sets the data root, mounts its core folder and loads the content. False with the reason
    // when the core content is not there or holds no deck; nothing stays loaded then.
    bool Load(const std::string& dataRoot, std::string& error);
    // Load in two halves, for a program whose other parts mount their own folders and read
    // texts while the content loads on a worker: Mount (the data root, the core folder and the
    // text table, on the main thread, before the others mount theirs), then LoadMounted (the
    // rest; it mounts and resets nothing while it succeeds).
    bool Mount(const std::string& dataRoot, std::string& error);
    bool LoadMounted(std::string& error);
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    Summary GetSummary() const;
    // One line for the console: what was loaded.
    std::string Describe() const;
    // What a duel needs beyond the content: the general configuration, read and checked, and the
    // card scripts' states (scriptStates of them: the duel's and one per search copy) with the
    // shared function files run in each. False with the reason; Unload lets go of them.
    bool LoadDuelRuntime(int32_t scriptStates, std::string& error);
    const QV::CConfigFile* GetGeneralConfig() const { return m_config.get(); }
    const VOR::CDataLoader* GetLoader() const { return m_loader.get(); }
    // Runs during LoadMounted with the data root mounted, just before the cards are read (the
    // card effects' definitions and registry are read there).
    std::function<void()> beforeCards;

private:
    std::unique_ptr<VOR::CTypeRegistry> m_registry;
    std::unique_ptr<VOR::CDataLoader> m_loader;
    std::unique_ptr<VOR::CDataSetManager> m_sets;
    qvTextTable* m_table = nullptr;
    std::unique_ptr<QV::CConfigFile> m_config;
    std::unique_ptr<VOR::CScriptSystem> m_scripts;
    bool m_loaded = false;
};
