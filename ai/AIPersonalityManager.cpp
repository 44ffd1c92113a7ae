/*
 * Loads the computer opponents' personas and the difficulty table and hands them to the duel code.
 * The content steps create the one manager and run Load, in which a persona file starts as a copy
 * of the default persona read just before. Creating the manager also registers bindPersona,
 * through which a duel's request for a seat reaches ChoosePersona and then AIPersonality::Bind.
 * Lookups go through a map keyed by the upper-cased id, so storing and finding must fold case the
 * same way.
 */
#include "ai/AIPersonalityManager.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlSpreadsheet.h"
#include "engine/system/Console.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"
#include "rules/duel/PersonaBinding.h"

#include <charconv>
#include <cstring>
#include <cwctype>

namespace {

// Empty until Create and again after Destroy. It owns the manager, and through it the personas
// that callers hold plain pointers to.
std::unique_ptr<AIPersonalityManager> g_manager;

// Cells 1 and 6 are whole numbers, the others floats.
constexpr bool CELL_IS_INT[AIPersonalityManager::DIFFICULTY_CELLS] = {true, false, false, false, false,
                                                                      true, false, false, false};

// Folds an id to the form used as map key. AddPersonaFile and Find both go through it, which is
// what makes ids match in any case.
std::wstring upper(std::wstring_view text)
{
    std::wstring out(text);
    qv_WStrUpper(out);
    return out;
}

// The number a cell starts with, as the spreadsheet's "%d" and "%f" read it: leading blanks
// skipped, trailing text ignored. False when the cell does not start with one.
bool parseCell(const std::wstring& cell, bool integer, int32_t& word)
{
    std::string text = qv_WStrToUtf8(cell);
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    // std::from_chars accepts no leading plus sign, so it is stepped over here.
    if (start < text.size() && text[start] == '+') ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (integer) {
        int32_t value = 0;
        // Reading stops at the first character that does not fit, so "3.9" gives 3 in a
        // whole-number cell, while a value outside int32_t fails. The word is written only on
        // success.
        if (std::from_chars(first, last, value).ec != std::errc()) return false;
        word = value;
        return true;
    }
    float value = 0.0f;
    if (std::from_chars(first, last, value).ec != std::errc()) return false;
    // A table row keeps floats as raw bits in the same 32-bit words as its whole numbers, so the
    // bits are copied and not converted: 1.0f is stored as 0x3F800000.
    std::memcpy(&word, &value, sizeof word);
    return true;
}

} // namespace

AIPersonalityManager* AIPersonalityManager::Get() { return g_manager.get(); }

namespace {

const VOR::CPersonaWeights* bindPersona(const VOR::PersonaRequest& request)
{
    const AIPersonalityManager* manager = AIPersonalityManager::Get();
    if (!manager) return nullptr;
    AIPersonalityBinding binding;
    // A null from ChoosePersona is passed on as it is, since Bind is where the default persona is
    // taken.
    AIPersonality::Bind(manager->ChoosePersona(request.seatPersona, request.deck), request.duel, binding, request.player);
    return binding.persona;
}

} // namespace

AIPersonalityManager& AIPersonalityManager::Create()
{
    if (!g_manager) {
        g_manager = std::make_unique<AIPersonalityManager>();
        VOR::SetPersonaBinder(bindPersona);
    }
    return *g_manager;
}

void AIPersonalityManager::Destroy()
{
    // The binder is removed first, so a duel set up from here on is not sent to personas that are
    // being freed.
    if (g_manager) VOR::SetPersonaBinder(nullptr);
    g_manager.reset();
}

void AIPersonalityManager::InstallContentSteps(VOR::CDataLoader::ContentSteps& steps)
{
    steps.loadPersonalities = [] { Create().Load(); };
    steps.unloadPersonalities = [] { Destroy(); };
}

void AIPersonalityManager::Load()
{
    LoadDifficultyTable(DIFFICULTY_FILE);
    // Must come before the folder: AddPersonaFile copies m_default as it is at that moment.
    LoadDefaultPersona(DEFAULT_FILE);
    LoadPersonaFolder(PERSONA_FOLDER);
    // With the flag set GetDifficultyRow reports an override time of 0, until
    // SetDifficultyOverride clears the flag and gives a window.
    m_overrideFlag = true;
    m_overrideWindow = 0.0f;
}

bool AIPersonalityManager::LoadDifficultyTable(const char* path)
{
    QV::XMLSSHandler sheet;
    if (XML2_Load(path, sheet) != 0) {
        qv_Console_PrintError("The difficulty table %s cannot be read", path);
        return false;
    }
    readSheet(sheet, path);
    return true;
}

bool AIPersonalityManager::ReadDifficultySheet(const char* text, size_t length, const char* source)
{
    QV::XMLSSHandler sheet;
    if (XML2_Parse(text, length, sheet, source) != 0) {
        qv_Console_PrintError("The difficulty table %s cannot be read", source);
        return false;
    }
    readSheet(sheet, source);
    return true;
}

void AIPersonalityManager::readSheet(const QV::XMLSSHandler& sheet, const char* source)
{
    for (int32_t row = 0; row < DIFFICULTY_ROWS; ++row) {
        // The first row is the header, the first cell of each row its label.
        const QV::XMLSSRow& cells = sheet.Row(static_cast<size_t>(row + 1));
        for (int32_t cell = 0; cell < DIFFICULTY_CELLS; ++cell) {
            const std::wstring& text = cells.Cell(static_cast<size_t>(cell + 1));
            if (text.empty()) continue;
            int32_t& word = m_difficulty[static_cast<size_t>(row)].words[static_cast<size_t>(cell)];
            if (!parseCell(text, CELL_IS_INT[cell], word)) {
                // Both indexes start at 0 behind the header and the label, so adding 2 gives the
                // place counted from 1 in the sheet: row 0, cell 0 is reported as row 2, cell 2.
                qv_Console_PrintError("%s: row %d cell %d \"%s\" is not a number", source, row + 2, cell + 2,
                                      qv_WStrToUtf8(text).c_str());
            }
        }
    }
}

void AIPersonalityManager::LoadDefaultPersona(const char* path)
{
    // A missing file leaves the default zero-filled; the reader has reported it.
    m_default.Read(path);
}

void AIPersonalityManager::LoadPersonaFolder(const char* folder)
{
    qv_FileSystem_FindDataFiles(folder, "*.xml",
                                [this](const std::string& path, const std::string& name) { AddPersonaFile(path, name); });
}

AIPersonality* AIPersonalityManager::AddPersonaFile(const std::string& path, const std::string& fileName)
{
    // The last dot ends the id: "A.B.xml" gives "A.B", and ".xml" gives an empty id, which is
    // refused below.
    const size_t dot = fileName.rfind('.');
    const std::wstring id = qv_Utf8ToWStr(dot == std::string::npos ? fileName : fileName.substr(0, dot));
    const std::wstring key = upper(id);
    if (key.empty()) return nullptr;
    if (m_personas.count(key)) {
        qv_Console_PrintError("The persona %s repeats the id of one read before it and is left out", path.c_str());
        return nullptr;
    }
    auto persona = std::make_unique<AIPersonality>(m_default);
    // The copy brings the default persona's identity along, so id, source file, localised name and
    // favoured deck are set anew before the file is read over them.
    persona->SetId(id);
    persona->SetSourceFile(path);
    persona->ForgetLocalisedName();
    persona->SetFavouredDeck(AIPersonality::DEFAULT_FAVOURED_DECK);
    if (!persona->Read(path.c_str())) {
        qv_Console_PrintError("The persona %s cannot be read", path.c_str());
        return nullptr;
    }
    AIPersonality* added = persona.get();
    // Stored only after a good read, so a file that fails leaves its id free for a later one.
    m_personas.emplace(key, std::move(persona));
    return added;
}

AIPersonality* AIPersonalityManager::Find(std::wstring_view id) const
{
    const auto found = m_personas.find(upper(id));
    return found == m_personas.end() ? nullptr : found->second.get();
}

std::wstring AIPersonalityManager::TakeOverName(const VOR::CPersonaWeights* seatPersona) const
{
    AIPersonality* persona = nullptr;
    // Matched by address and not by id, so null or a persona this manager does not own finds
    // nothing and falls to DEFAULT_ID. That id has to be in the map itself, because m_default is
    // not searched.
    for (const auto& [id, candidate] : m_personas)
        if (candidate.get() == seatPersona) persona = candidate.get();
    if (!persona) persona = Find(AIPersonality::DEFAULT_ID);
    if (!persona) return {};
    const std::wstring& name = persona->GetLocalisedName();
    return name.empty() ? persona->GetId() : name;
}

AIPersonality* AIPersonalityManager::ResolveDeckPersona(std::wstring_view deckPersonaName) const
{
    return deckPersonaName.empty() ? nullptr : Find(deckPersonaName);
}

AIPersonality* AIPersonalityManager::ChoosePersona(std::wstring_view seatPersona, const VOR::CDeckDefinition* deck) const
{
    // A seat that names an unknown id is treated like one that names none: the deck's persona is
    // tried next.
    AIPersonality* persona = seatPersona.empty() ? nullptr : Find(seatPersona);
    if (!persona && deck) persona = ResolveDeckPersona(deck->GetPersonalityName());
    return persona;
}

void AIPersonalityManager::ReleaseImages()
{
    m_default.ReleaseImage();
    for (auto& [key, persona] : m_personas) persona->ReleaseImage();
}

bool AIPersonalityManager::GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const
{
    if (row < 0 || row >= DIFFICULTY_ROWS) return false;
    out = m_difficulty[static_cast<size_t>(row)];
    overrideTime = !m_overrideFlag ? m_overrideWindow : 0.0f;
    return true;
}
