/*
 * Lists the saved duels of a folder, has the host load one, and can turn its undo history into a
 * text report. A caller or menu script enumerates first, then starts a load by index into that
 * list. The host answers through NoteLoaded, and Update, called each frame, carries an analysis
 * run through the hook and out of the duel. The state member ties these steps together and keeps a
 * second load from starting before the first is finished.
 */
#include "game/automation/UndoBufferAnalyser.h"

#include "engine/data/File.h"
#include "rules/duel/Duel.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// The analyser constructed last, not owned here; null when there is none.
UndoBufferAnalyser* g_analyser = nullptr;

bool isSavedDuel(const fs::path& path)
{
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold. Lowering the extension lets "DUEL.VKT" count as a saved duel.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".vkt";
}
} // namespace

UndoBufferAnalyser::UndoBufferAnalyser(IHost& host, Hook hook, std::string folder)
    : m_host(host), m_hook(std::move(hook)), m_folder(std::move(folder))
{
    g_analyser = this;
}

UndoBufferAnalyser::~UndoBufferAnalyser()
{
    // Cleared only if it still points here: when a second analyser was built after this one,
    // destroying this one leaves Get() on the second.
    if (g_analyser == this) g_analyser = nullptr;
}

UndoBufferAnalyser* UndoBufferAnalyser::Get() { return g_analyser; }

void UndoBufferAnalyser::EnumerateFiles()
{
    m_files.clear();
    std::error_code error;
    // The error_code forms report failure without throwing, so a missing folder gives an empty
    // list, and an error while stepping keeps the names found so far.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isSavedDuel(it->path())) m_files.push_back(it->path().filename().string());
    }
    // The listing's order is the file system's: sorted, a menu shows the same list every time.
    std::sort(m_files.begin(), m_files.end());
}

bool UndoBufferAnalyser::GetEntryAt(int32_t index, std::string& name) const
{
    // The negative test comes first, because a negative index cast to size_t would become a huge
    // number.
    if (index < 0 || size_t(index) >= m_files.size()) return false;
    name = m_files[size_t(index)];
    return true;
}

// Gives an empty string when the selected index is outside the list, as before the first listing.
std::string UndoBufferAnalyser::GetSelectedFile() const
{
    std::string name;
    GetEntryAt(m_selected, name);
    return name;
}

std::string UndoBufferAnalyser::BaseName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.vkt" becomes "a.b".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string UndoBufferAnalyser::DescribeHistory(const VOR::CUndoBuffer& undo, const std::string& baseName)
{
    std::array<int32_t, VOR::UNDO_KIND_COUNT> kinds = {};
    int32_t unknown = 0;
    for (int32_t i = 0; i < undo.GetRecordCount(); ++i) {
        const VOR::CUndoRecord* record = undo.RecordAt(i);
        // Null records and kinds outside the range are counted as unknown, which keeps the index
        // inside the array.
        if (record && record->kind >= 0 && record->kind < VOR::UNDO_KIND_COUNT) ++kinds[size_t(record->kind)];
        else ++unknown;
    }
    std::string text = "saved duel: " + baseName + "\n";
    // Holds only fixed words and numbers. The base name, whose length has no limit, is added to
    // the string directly.
    char line[128];
    std::snprintf(line, sizeof line, "records: %d (position %d, start of play %d)\n", undo.GetRecordCount(), undo.GetPosition(),
                  undo.GetStartOfPlayPosition());
    text += line;
    std::snprintf(line, sizeof line, "history hash: 0x%08X\n", undo.ComputeHash(-1));
    text += line;
    // The main events by name; their records appear again under their numbers in the list by kind.
    const std::pair<const char*, int32_t> events[] = {
        {"turns begun", VOR::UNDO_TURN_BEGIN},
        {"zone changes", VOR::UNDO_ZONE_CHANGE_BEGIN},
        {"spells cast", VOR::UNDO_SPELL_CAST},
        {"attacks declared", VOR::UNDO_ATTACK_DECLARED},
        {"blocks declared", VOR::UNDO_BLOCK_DECLARED},
        {"damage dealt", VOR::UNDO_DAMAGE_DEALT},
        {"life changes", VOR::UNDO_LIFE_TOTAL},
        {"teams won", VOR::UNDO_TEAM_WON},
    };
    for (const auto& [name, kind] : events) text += std::string(name) + ": " + std::to_string(kinds[size_t(kind)]) + "\n";
    text += "records by kind:\n";
    for (int32_t kind = 0; kind < VOR::UNDO_KIND_COUNT; ++kind) {
        if (kinds[size_t(kind)] == 0) continue;
        std::snprintf(line, sizeof line, "  %2d: %d\n", kind, kinds[size_t(kind)]);
        text += line;
    }
    if (unknown > 0) text += "  unknown: " + std::to_string(unknown) + "\n";
    return text;
}

UndoBufferAnalyser::Hook UndoBufferAnalyser::AnalysisReport(std::string folder)
{
    // The folder is moved into the closure, so the hook does not depend on the caller's string.
    return [folder = std::move(folder)](VOR::CUndoBuffer& undo, const std::string& baseName) {
        const std::string path = (fs::path(folder) / AnalysisFileName(baseName)).string();
        const std::string text = DescribeHistory(undo, baseName);
        // The hook returns nothing, so after a failed write Update still goes on to leave the
        // duel.
        if (qv_File_WriteAtomic(path, text.data(), text.size()) != 0)
            std::fprintf(stderr, "Brannoc: the analysis %s could not be written\n", path.c_str());
    };
}

bool UndoBufferAnalyser::load(int32_t index, bool loadOnly)
{
    // Ours: an index outside the list (or a load under way) is refused.
    if (index < 0 || size_t(index) >= m_files.size() || m_state != STATE_IDLE) return false;
    m_selected = index;
    m_loadOnly = loadOnly;
    // Set before the host is called, because NoteLoaded ignores an answer in any state but
    // loading, even one given during the call itself.
    m_state = STATE_LOADING;
    m_host.LoadSavedDuel((fs::path(m_folder) / m_files[size_t(index)]).string());
    return true;
}

bool UndoBufferAnalyser::StartUBA(int32_t index) { return load(index, false); }

bool UndoBufferAnalyser::LoadSelectedFile(int32_t index) { return load(index, true); }

void UndoBufferAnalyser::NoteLoaded(bool loaded)
{
    // Answers to loads that were not started here are ignored.
    if (m_state != STATE_LOADING) return;
    // Only a successful StartUBA load goes on to the analysis. A load-only request ends here with
    // the duel left running, and a failure ends here too.
    m_state = loaded && !m_loadOnly ? STATE_ANALYSE : STATE_IDLE;
}

void UndoBufferAnalyser::Update(VOR::CDuel* duel)
{
    // One step per call: the hook runs in one frame while the duel still exists, and LeaveDuel
    // follows in the next. Without a duel or a hook the analysis is skipped, but the duel is still
    // left.
    if (m_state == STATE_ANALYSE) {
        if (duel && m_hook) m_hook(duel->GetUndoBuffer(), BaseName(GetSelectedFile()));
        m_state = STATE_LEAVE;
    } else if (m_state == STATE_LEAVE) {
        m_host.LeaveDuel();
        m_state = STATE_IDLE;
    }
}

// ---- the script class ---------------------------------------------------------------------------

const LuaMethodEntry<UndoBufferAnalyser>* UndoBufferAnalyser::LuaMethods()
{
    // The null entry ends the table, so new methods must be added before it.
    static const LuaMethodEntry<UndoBufferAnalyser> methods[] = {
        {"enumerateVKTs", &UndoBufferAnalyser::luaEnumerate},
        {"getFileCount", &UndoBufferAnalyser::luaFileCount},
        {"getEntryAt", &UndoBufferAnalyser::luaEntryAt},
        {"startUBA", &UndoBufferAnalyser::luaStart},
        {"loadSelectedFile", &UndoBufferAnalyser::luaLoad},
        {nullptr}};
    return methods;
}

int UndoBufferAnalyser::luaEnumerate(IStack&)
{
    EnumerateFiles();
    return 0;
}

int UndoBufferAnalyser::luaFileCount(IStack& stack)
{
    stack.PushS32(GetFileCount());
    // The number returned tells the script how many values were pushed.
    return 1;
}

int UndoBufferAnalyser::luaEntryAt(IStack& stack)
{
    // Starts at -1, an index GetEntryAt refuses.
    int32_t index = -1;
    stack.PopS32(index);
    std::string name;
    if (GetEntryAt(index, name)) stack.PushString(name);
    else stack.PushNil();
    return 1;
}

int UndoBufferAnalyser::luaStart(IStack& stack)
{
    int32_t index = -1;
    stack.PopS32(index);
    // The outcome is not passed on: the script gets no value, whether the load started or was
    // refused.
    StartUBA(index);
    return 0;
}

int UndoBufferAnalyser::luaLoad(IStack& stack)
{
    int32_t index = -1;
    stack.PopS32(index);
    LoadSelectedFile(index);
    return 0;
}
