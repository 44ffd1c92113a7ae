/*
 * Brings the game's content up from a data root and takes it down again. Load first unloads,
 * mounts the core folder, creates the text table, registry, loader and data sets, and then lets
 * the loader run with the persona and deck steps installed. The m_loaded flag marks that
 * LoadContent has run; Unload and the summaries go by it. The file system, text table and deck
 * table are program-wide, so they are cleared explicitly and do not go away with this object's
 * members.
 */
#include "game/GameContent.h"

#include "ai/AIPersonalityManager.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"

CGameContent::CGameContent() = default;

CGameContent::~CGameContent() { Unload(); }

bool CGameContent::Load(const std::string& dataRoot, std::string& error)
{
    Unload();
    qv_FileSystem_SetDataRoot(dataRoot);
    qv_FileSystem_Reset();
    // The core content is a folder below the root, searched before the root itself.
    std::string core;
    // Mounting is tried only once the folder is resolved, and 0 is its success value. On failure
    // none of the tables exist yet, so resetting the file system is enough.
    if (!qv_FileSystem_ResolveFolder(CORE_FOLDER, "#DATA", core) || qv_FileSystem_MountFolder(core, "#DATA") != 0) {
        error = std::string("no ") + CORE_FOLDER + " folder below the data root '" + dataRoot + "'";
        qv_FileSystem_Reset();
        return false;
    }
    m_table = qv_TextTable_Create();
    m_registry = std::make_unique<VOR::CTypeRegistry>();
    m_loader = std::make_unique<VOR::CDataLoader>();
    m_loader->BuildElementTable();
    m_sets = std::make_unique<VOR::CDataSetManager>();

    VOR::CDataLoader::ContentSteps steps;
    AIPersonalityManager::InstallContentSteps(steps);
    // The table is emptied before reading, so decks of an earlier load are not kept beside the new
    // ones.
    steps.readDecksAndUnlocks = [] {
        VOR::CDeckTable::Instance().Clear();
        VOR::CDeckTable::Instance().ReadAll();
    };
    steps.clearDecksAndUnlocks = [] { VOR::CDeckTable::Instance().Clear(); };
    m_loader->SetContentSteps(std::move(steps));
    m_loader->LoadContent();
    // Set before the deck check, because Unload skips UnloadContent and ClearLandPools while the
    // flag is false.
    m_loaded = true;
    // A game without decks cannot set a duel up: the root holds something else.
    if (VOR::CDeckTable::Instance().GetDeckCount() == 0) {
        error = std::string("no decks in ") + CORE_FOLDER + " below the data root '" + dataRoot + "'";
        Unload();
        return false;
    }
    return true;
}

// Can be called at any point, also twice or after a failed load: the flag and the null pointers
// make the repeated steps do nothing.
void CGameContent::Unload()
{
    if (m_loaded) {
        m_loader->UnloadContent();
        m_loader->ClearLandPools();
        m_loaded = false;
    }
    // Released in the reverse of the order in which Load created them, after the loader has
    // unloaded its content.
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
    // Without loaded content the pointers used below may be null, so the default summary is
    // returned.
    if (!m_loaded) return summary;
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
