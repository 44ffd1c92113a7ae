/*
 * Brings the rules content up in stages and takes it down again through one teardown path. Mount
 * prepares the file system and the text table, LoadMounted builds the registry, loader and data
 * sets and runs the content load, and LoadDuelRuntime then adds the configuration and script
 * states. Two members carry the stage: a non-null m_table means mounted, m_loaded means the
 * content load has run. Unload reads both, so it can be called at any stage or repeatedly.
 */
#include "game/shell/GameContent.h"

#include "ai/AIPersonalityManager.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/ScriptSystem.h"

CGameContent::CGameContent() = default;

CGameContent::~CGameContent() { Unload(); }

bool CGameContent::Load(const std::string& dataRoot, std::string& error)
{
    return Mount(dataRoot, error) && LoadMounted(error);
}

bool CGameContent::Mount(const std::string& dataRoot, std::string& error)
{
    // Drops whatever an earlier Mount left, so this object can be pointed at another root.
    Unload();
    qv_FileSystem_SetDataRoot(dataRoot);
    qv_FileSystem_Reset();
    // The core content is a folder below the root, searched before the root itself.
    std::string core;
    if (!qv_FileSystem_ResolveFolder(CORE_FOLDER, "#DATA", core) || qv_FileSystem_MountFolder(core, "#DATA") != 0) {
        error = std::string("no ") + CORE_FOLDER + " folder below the data root '" + dataRoot + "'";
        qv_FileSystem_Reset();
        return false;
    }
    // Set only after the core folder is mounted, because LoadMounted takes a non-null table as
    // proof of that.
    m_table = qv_TextTable_Create();
    return true;
}

bool CGameContent::LoadMounted(std::string& error)
{
    if (!m_table || m_loaded) {
        error = m_loaded ? "the content is loaded already" : "the data root is not mounted";
        return false;
    }
    m_registry = std::make_unique<VOR::CTypeRegistry>();
    m_loader = std::make_unique<VOR::CDataLoader>();
    m_loader->BuildElementTable();
    m_sets = std::make_unique<VOR::CDataSetManager>();

    VOR::CDataLoader::ContentSteps steps;
    AIPersonalityManager::InstallContentSteps(steps);
    if (beforeCards)
        steps.loadPersonalities = [personas = steps.loadPersonalities, before = beforeCards] {
            if (personas) personas();
            before();
        };
    steps.readDecksAndUnlocks = [] {
        // Clearing first makes a repeated read start from an empty table.
        VOR::CDeckTable::Instance().Clear();
        VOR::CDeckTable::Instance().ReadAll();
    };
    steps.clearDecksAndUnlocks = [] { VOR::CDeckTable::Instance().Clear(); };
    m_loader->SetContentSteps(std::move(steps));
    m_loader->LoadContent();
    // Set before the deck check: Unload skips the loader's UnloadContent while this is false, and
    // the failure path below relies on it. That path also unmounts, so Mount must run again before
    // another LoadMounted.
    m_loaded = true;
    // A game without decks cannot set a duel up: the root holds something else.
    if (VOR::CDeckTable::Instance().GetDeckCount() == 0) {
        error = std::string("no decks in ") + CORE_FOLDER + " below the data root '" + qv_FileSystem_DataRootSetting() + "'";
        Unload();
        return false;
    }
    return true;
}

void CGameContent::Unload()
{
    // Needs the loader alive, so it comes before the resets, which run in reverse order of
    // creation.
    if (m_loaded) {
        m_loader->UnloadContent();
        m_loader->ClearLandPools();
        m_loaded = false;
    }
    m_scripts.reset();
    m_config.reset();
    m_sets.reset();
    m_loader.reset();
    m_registry.reset();
    if (m_table) {
        qv_TextTable_Destroy();
        m_table = nullptr;
        qv_FileSystem_Reset();
    }
}

CGameContent::Summary CGameContent::GetSummary() const
{
    Summary summary;
    if (!m_loaded) return summary;
    // Without a persona manager the count stays 0.
    if (const AIPersonalityManager* personas = AIPersonalityManager::Get()) summary.personas = personas->GetPersonas().size();
    summary.dataSets = m_sets->GetDataSets().size();
    summary.decks = VOR::CDeckTable::Instance().GetDeckCount();
    summary.cardTypes = m_registry->GetSupertypeCount() + m_registry->GetCardTypeCount() + m_registry->GetSubtypeCount();
    summary.residentTextFiles = m_loader->GetResidentTextFiles().size();
    return summary;
}

std::string CGameContent::Describe() const
{
    if (!m_loaded) return "No game content is loaded";
    const Summary s = GetSummary();
    return "Game content loaded: " + std::to_string(s.personas) + " personas, " + std::to_string(s.dataSets) +
           " data sets, " + std::to_string(s.cardTypes) + " card types, " + std::to_string(s.decks) + " decks, " +
           std::to_string(s.residentTextFiles) + " resident text files";
}

bool CGameContent::LoadDuelRuntime(int32_t scriptStates, std::string& error)
{
    static constexpr const char* GENERAL_CONFIG = "CONFIGS\\GENERAL_CONFIG.XML";
    // 1 << 20 is 1,048,576 bytes, the size limit handed to the file read.
    static constexpr size_t CONFIG_LIMIT = 1u << 20;
    if (!m_loaded) {
        error = "no game content is loaded";
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(qv_File_ResolvePath(GENERAL_CONFIG), bytes, CONFIG_LIMIT, why)) {
        error = std::string("the general configuration ") + GENERAL_CONFIG + " cannot be read: " + why;
        return false;
    }
    // A duel on built-in defaults would look like a duel on the shipped values: refused.
    auto config = std::make_unique<QV::CConfigFile>(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                                    GENERAL_CONFIG);
    if (!config->IsRead()) {
        error = std::string("the general configuration cannot be used: ") + config->ReadError();
        return false;
    }
    VOR::DuelSettings::Read(config.get(), VOR::GAME_TYPE_FREE_FOR_ALL);
    VOR::CScriptSystem::InstallScriptHooks();
    auto scripts = std::make_unique<VOR::CScriptSystem>(VOR::CScriptSystem::ClampStateCount(scriptStates));
    scripts->RegisterRulesClasses();
    // Starts true, so finding no function files counts as success.
    bool ran = true;
    m_loader->LoadFunctionFiles([&](const std::string& path) {
        // The scripts' own file loading reads data paths, not host ones.
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        // A path ending in "/Functions/a.x" gives "#DATA:Functions\a.x". With no separator, npos +
        // 1 wraps to 0 and the whole path is the name.
        const std::string dataPath = "#DATA:Functions\\" + name;
        // Once one file fails, the short circuit keeps later ones from running, whatever the
        // loader does with the returned false.
        ran = ran && scripts->RunFileInAllStates(dataPath.c_str()) == 0;
        return ran;
    });
    if (!ran) {
        error = "the card script functions do not run";
        return false;
    }
    // The members change only here, so a failed call leaves an earlier configuration and script
    // system in place.
    m_config = std::move(config);
    m_scripts = std::move(scripts);
    return true;
}
