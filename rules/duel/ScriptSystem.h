// VOR::CScriptSystem: the owner of the Lua states that card scripts run in. Every thread that
// runs a duel (the main duel, and each computer-opponent worker with its private duel copy)
// needs a state of its own: the script system makes a fixed set of states, registers the rules
// script classes in each, runs the shared script files and chunks in all of them, and hands one
// state to each duel that is built. It also carries the keyword parsers of card files
// (CScriptKeywords, so CScriptSystem::ParseZone and the like).
//
// What a caller must know:
// - One script system at a time: the constructor publishes it (Instance), the destructor
//   withdraws it. It owns its states; DestroyStates deletes them (a state handed out must no
//   longer be used then).
// - N states are used (2..8, the application's script-state count). States are handed out in
//   slot order by CreateThreadState, under a lock. The claim counter starts at -1: nothing can
//   be claimed until a main duel calls ResetClaims, after which the main duel takes slot 0 with
//   companion 1 and each worker the next slot.
// - Registration, file runs and garbage collection run on the main or loading thread while no
//   worker runs scripts; they touch every state.
// - The 21 rules classes are registered in a fixed order (RulesClassTable). A class whose script
//   face is not built yet has no fill function in the table and is skipped, so its script class
//   name has no metatable in the states until it is added there.
#pragma once

#include "engine/script/LuaClass.h"
#include "rules/cards/ScriptKeywords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

struct lua_State;

namespace QV {
class CLua;
class CLuaScriptSource;
} // namespace QV

namespace VOR {

// One row of the registration order: the script class name, the native class it comes from,
// and the function that fills the class metatable on the top of the stack (null while the class
// has no script face).
struct RulesClassEntry {
    int32_t order;
    const char* scriptName;
    const char* nativeName;
    void (*fill)(lua_State* L);
};

class CScriptSystem : public CLuaClass<CScriptSystem>, public CScriptKeywords {
public:
    static constexpr int32_t MAX_STATES = 8;
    static constexpr int32_t MIN_STATES = 2;
    static constexpr int32_t RULES_CLASS_COUNT = 21;

    // stateCount is kept within 2..8.
    explicit CScriptSystem(int32_t stateCount = DefaultStateCount());
    ~CScriptSystem() override;
    CScriptSystem(const CScriptSystem&) = delete;
    CScriptSystem& operator=(const CScriptSystem&) = delete;

    static CScriptSystem* Instance();
    // The application's count: processors less one when there are more than one, within 2..8.
    static int32_t DefaultStateCount();
    static int32_t ClampStateCount(int32_t count);
    // What the layers below the rules call back into, installed once at start-up by every
    // program that runs card scripts: the reader of "__Player" arguments that the
    // "__Characteristics" methods take, and the text-table lookup of localised pushes.
    static void InstallScriptHooks();

    int32_t StateCount() const { return m_stateCount; }
    QV::CLua* GetState(int32_t slot) const;

    // Makes the state of every used slot that has none; existing states are kept, so duels that
    // hold one are not left with a deleted state when the classes are registered again.
    void CreateStates();
    // CreateStates, then every rules class with a fill function, in table order, in every state,
    // then a full garbage collection in every state.
    void RegisterRulesClasses();
    // Full garbage collection in every state, in slot order.
    void ForEachState();
    // Runs the file (a data path) with the scripts' dofile in every state, in slot order; 0 when
    // every state ran it, else the failing state's result (engine error 20), stopping there.
    int RunFileInAllStates(const char* fileName);
    // Compiles the chunk (once) and runs it in every state that exists; 0, or the first failing
    // Lua status (the other states still run it). A null source does nothing.
    int LoadChunkInAllStates(QV::CLuaScriptSource* source);
    // Deletes every state; the claim counter goes back to -1.
    void DestroyStates();
    // Deletes the states of the slots above 0 (the computer opponent's workers'); the claim
    // counter goes back to -1. Only while no duel holds a state; CreateStates makes them again.
    void ReleaseWorkerStates();

    // ---- handing out states ----------------------------------------------------------------------
    // The main duel's construction: the counter becomes 0 so it takes slot 0.
    void ResetClaims();
    // The state of the next slot and the new counter value (its companion). False, changing
    // nothing, before ResetClaims, when all N are taken, or when that slot has no state.
    bool CreateThreadState(QV::CLua*& state, int32_t& companion);
    int32_t ClaimCounter() const;

    // ---- registration order ----------------------------------------------------------------------
    static std::span<const RulesClassEntry> RulesClassTable();
    // Whether a script class name has its class metatable in the state.
    static bool HasClassMetatable(lua_State* L, const char* scriptName);

    // ---- script class "__ScriptSystem" (the duel fills the same class afterwards) --------------
    static const char* LuaClassName() { return "__ScriptSystem"; }
    static const LuaMethodEntry<CScriptSystem>* LuaMethods();

private:
    int32_t m_stateCount;
    std::array<std::unique_ptr<QV::CLua>, MAX_STATES> m_states;
    int32_t m_claims = -1;
    mutable std::mutex m_claimLock;
};

} // namespace VOR
