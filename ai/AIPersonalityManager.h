// Every persona of the computer opponent and the difficulty table, read once when the rules
// content loads and kept until it is unloaded. One manager is reached through Get; the content
// loader makes it (Create, then Load) and drops it (Destroy).
//
// What a caller must know:
// - Persona ids are compared without regard to case. A persona file inherits every value it does
//   not set from the default persona ("\CONFIGS\Default_AI_Settings.xml"), which is not in the
//   map itself; when two files give one id, the first found stays.
// - The difficulty table has four rows of nine cells; a cell the spreadsheet lacks or that does
//   not read as its number stays 0.
// - GetDifficultyRow answers as the duel's computer-opponent service asks for a row.
// - While the manager exists it binds the personas of every duel set up (VOR::SetPersonaBinder):
//   the seat's persona, else the deck's, else "Q77_DEFAULT_PERSONALITY". Players and duels hold
//   plain pointers to the personas, so every duel must be gone before Destroy.
#pragma once

#include "ai/AIPersonality.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DuelServices.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace QV {
class XMLSSHandler;
}

class AIPersonalityManager {
public:
    static constexpr int32_t DIFFICULTY_ROWS = 4;
    static constexpr int32_t DIFFICULTY_CELLS = 9;
    static constexpr const char* DIFFICULTY_FILE = "\\CONFIGS\\Difficulty_Settings.xml";
    static constexpr const char* DEFAULT_FILE = "\\CONFIGS\\Default_AI_Settings.xml";
    static constexpr const char* PERSONA_FOLDER = "AI_Personalities";

    // ---- the one manager ----------------------------------------------------------------------
    static AIPersonalityManager* Get();
    static AIPersonalityManager& Create();
    // Frees every persona and the manager; Get answers null afterwards.
    static void Destroy();
    // The content load's persona steps: Create and Load first, Destroy when the content goes.
    static void InstallContentSteps(VOR::CDataLoader::ContentSteps& steps);

    // The difficulty table, the default persona and every persona file, in that order.
    void Load();
    // Each step alone (Load runs all three); the spreadsheet step reads a text in memory.
    bool LoadDifficultyTable(const char* path);
    bool ReadDifficultySheet(const char* text, size_t length, const char* source);
    void LoadDefaultPersona(const char* path);
    void LoadPersonaFolder(const char* folder);
    // A persona read from a file in the folder: the default persona's copy, then the file.
    AIPersonality* AddPersonaFile(const std::string& path, const std::string& fileName);

    // The persona with the id (any case), or null.
    AIPersonality* Find(std::wstring_view id) const;
    const AIPersonality& GetDefaultPersona() const { return m_default; }
    const std::map<std::wstring, std::unique_ptr<AIPersonality>>& GetPersonas() const { return m_personas; }
    // The persona a deck names, or null.
    AIPersonality* ResolveDeckPersona(std::wstring_view deckPersonaName) const;
    // A seated player's own persona: the one the seat names, else the deck's; null when neither
    // names one the data has (AIPersonality::Bind then takes the default persona).
    AIPersonality* ChoosePersona(std::wstring_view seatPersona, const VOR::CDeckDefinition* deck) const;
    // The name a seat plays under once the computer takes it over: its persona's localised name
    // (the default persona's when the seat has none of the data's), the persona's id when the
    // text tables name none; empty without a default persona.
    std::wstring TakeOverName(const VOR::CPersonaWeights* seatPersona) const;
    // Every persona's avatar image released (the front end drops its resources).
    void ReleaseImages();

    // ---- difficulty ---------------------------------------------------------------------------
    // Row 0..3; false for any other. While the override flag is 0 a non-zero override window
    // stands in for every row's default window.
    bool GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const;
    void SetDifficultyOverride(bool flag, float window)
    {
        m_overrideFlag = flag;
        m_overrideWindow = window;
    }

private:
    void readSheet(const QV::XMLSSHandler& sheet, const char* source);

    std::map<std::wstring, std::unique_ptr<AIPersonality>> m_personas;
    AIPersonality m_default;
    std::array<VOR::DifficultyRow, DIFFICULTY_ROWS> m_difficulty = {};
    bool m_overrideFlag = false;
    float m_overrideWindow = 0.0f;
};
