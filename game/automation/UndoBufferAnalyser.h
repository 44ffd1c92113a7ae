// UndoBufferAnalyser: lists the saved duels (".vkt") of its folder, loads one as the current duel,
// or loads one, hands its undo history and the file's base name to the analysis hook and leaves
// the duel again two frames after loading. States: 0 idle, 1 loading, 2 analyse, 3 leave.
//
// What a caller must know:
// - The host tears the current duel down and loads the file on its loading thread (game flow
//   type -1 meanwhile), then calls NoteLoaded on the main thread; Update runs once a frame.
// - Indices outside the list are refused (GetEntryAt gives nothing, the loads do nothing).
// - The game's analysis (AnalysisReport) writes "<base name>_analysis.txt" beside the saved
//   duel: the history's length, position, turns, main events and records by kind.
// - Menu scripts reach it as the global "UBA" (class "_UBA") once Publish has put it into the
//   menu script state: enumerateVKTs, getFileCount, getEntryAt (nil outside the list), startUBA
//   and loadSelectedFile. Destroying the analyser forgets its proxy there.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
class CUndoBuffer;
} // namespace VOR

class UndoBufferAnalyser : public CLuaClass<UndoBufferAnalyser> {
public:
    enum State : int32_t { STATE_IDLE = 0,
                           STATE_LOADING = 1,
                           STATE_ANALYSE = 2,
                           STATE_LEAVE = 3 };

    class IHost {
    public:
        virtual ~IHost() = default;
        // Tears the duel down and loads the file on the loading thread; NoteLoaded follows.
        virtual void LoadSavedDuel(const std::string& path) = 0;
        virtual void LeaveDuel() = 0;
    };
    using Hook = std::function<void(VOR::CUndoBuffer& undo, const std::string& baseName)>;

    UndoBufferAnalyser(IHost& host, Hook hook, std::string folder = ".");
    ~UndoBufferAnalyser();
    static UndoBufferAnalyser* Get();

    void EnumerateFiles();
    int32_t GetFileCount() const { return int32_t(m_files.size()); }
    // False (nothing given) for an index outside the list.
    bool GetEntryAt(int32_t index, std::string& name) const;
    bool StartUBA(int32_t index);
    bool LoadSelectedFile(int32_t index);
    // The host's load completed (or failed: back to idle).
    void NoteLoaded(bool loaded);
    void Update(VOR::CDuel* duel);

    State GetState() const { return m_state; }
    std::string GetSelectedFile() const;
    // The name without its extension: cut at the last ".", a name without one unchanged.
    static std::string BaseName(const std::string& name);
    // The analysis of a history as text (see AnalysisReport).
    static std::string DescribeHistory(const VOR::CUndoBuffer& undo, const std::string& baseName);
    // A hook that writes the analysis of each history as "<base name>_analysis.txt" into the
    // folder; one that cannot be written is reported on stderr and leaves no partial file.
    static Hook AnalysisReport(std::string folder);
    static std::string AnalysisFileName(const std::string& baseName) { return baseName + "_analysis.txt"; }
    const std::string& Folder() const { return m_folder; }

    // The script class: publishes the analyser as "UBA" in the state of an empty stack.
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_UBA"; }
    static const char* LuaGlobalName() { return "UBA"; }
    static const LuaMethodEntry<UndoBufferAnalyser>* LuaMethods();

private:
    int luaEnumerate(IStack& stack);
    int luaFileCount(IStack& stack);
    int luaEntryAt(IStack& stack);
    int luaStart(IStack& stack);
    int luaLoad(IStack& stack);

    bool load(int32_t index, bool loadOnly);

    IHost& m_host;
    Hook m_hook;
    std::string m_folder;
    State m_state = STATE_IDLE;
    int32_t m_selected = 0;
    bool m_loadOnly = false;
    std::vector<std::string> m_files;
};
