#include "game/automation/UndoBufferAnalyser.h"

#include "rules/duel/Duel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
UndoBufferAnalyser* g_analyser = nullptr;

bool isSavedDuel(const fs::path& path)
{
    std::string extension = path.extension().string();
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
    if (g_analyser == this) g_analyser = nullptr;
}

UndoBufferAnalyser* UndoBufferAnalyser::Get() { return g_analyser; }

void UndoBufferAnalyser::EnumerateFiles()
{
    m_files.clear();
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isSavedDuel(it->path())) m_files.push_back(it->path().filename().string());
    }
    // The listing's order is the file system's: sorted, a menu shows the same list every time.
    std::sort(m_files.begin(), m_files.end());
}

bool UndoBufferAnalyser::GetEntryAt(int32_t index, std::string& name) const
{
    if (index < 0 || size_t(index) >= m_files.size()) return false;
    name = m_files[size_t(index)];
    return true;
}

std::string UndoBufferAnalyser::GetSelectedFile() const
{
    std::string name;
    GetEntryAt(m_selected, name);
    return name;
}

std::string UndoBufferAnalyser::BaseName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool UndoBufferAnalyser::load(int32_t index, bool loadOnly)
{
    // Ours: an index outside the list (or a load under way) is refused.
    if (index < 0 || size_t(index) >= m_files.size() || m_state != STATE_IDLE) return false;
    m_selected = index;
    m_loadOnly = loadOnly;
    m_state = STATE_LOADING;
    m_host.LoadSavedDuel((fs::path(m_folder) / m_files[size_t(index)]).string());
    return true;
}

bool UndoBufferAnalyser::StartUBA(int32_t index) { return load(index, false); }

bool UndoBufferAnalyser::LoadSelectedFile(int32_t index) { return load(index, true); }

void UndoBufferAnalyser::NoteLoaded(bool loaded)
{
    if (m_state != STATE_LOADING) return;
    m_state = loaded && !m_loadOnly ? STATE_ANALYSE : STATE_IDLE;
}

void UndoBufferAnalyser::Update(VOR::CDuel* duel)
{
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
    return 1;
}

int UndoBufferAnalyser::luaEntryAt(IStack& stack)
{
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
