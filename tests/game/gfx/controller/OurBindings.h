// Our default bindings ("\Controls_general.txt" of the data folder) loaded into the control
// layer under the short names of the controls the controller tests press, at their ids; the
// devices assigned (keyboard and mouse slot 0). The data root is put back afterwards.
#pragma once

#include "game/gfx/controller/PlayerController.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"

#include <string>
#include <utility>
#include <vector>

namespace gfx_test {

// Returns false when the script cannot be opened or the mappings fail to load, so a caller should
// check the result before pressing controls. The data root is switched only for the loading, and
// the devices are assigned on either outcome.
inline bool LoadOurBindings()
{
    namespace C = GFX::Control;
    // Each pair writes its own place in the table, so their order does not matter, and an id
    // listed twice with the same string leaves the same entry.
    const std::pair<int32_t, const char*> names[] = {
        {C::GAME_A, "GAME_A"},
        {C::GAME_ZONE_BROWSER, "GAME_ZONE_BROWSER"},
        {C::GAME_ROLL_DICE, "GAME_ROLL_DICE"},
        {C::FLOW_END_DUEL, "FLOW_END_DUEL"},
        {C::GAME_B, "GAME_B"},
        {C::GAME_UP, "GAME_UP"},
        {C::GAME_DOWN, "GAME_DOWN"},
        {C::GAME_LEFT, "GAME_LEFT"},
        {C::GAME_RIGHT, "GAME_RIGHT"},
        {C::GAME_KBD_UP, "GAME_KBD_UP"},
        {C::GAME_KBD_DOWN, "GAME_KBD_DOWN"},
        {C::GAME_KBD_LEFT, "GAME_KBD_LEFT"},
        {C::GAME_KBD_RIGHT, "GAME_KBD_RIGHT"},
        {C::GAME_START, "GAME_START"},
        {C::HINT_ACTIVATE, "HINT_ACTIVATE"},
        {C::MB_UP, "MB_UP"},
        {C::MB_DOWN, "MB_DOWN"},
        {C::MB_LEFT, "MB_LEFT"},
        {C::MB_RIGHT, "MB_RIGHT"},
        {C::MB_CONFIRM, "MB_CONFIRM"},
        {C::MB_CANCEL, "MB_CANCEL"},
        {C::MB_HIDE_INFO, "MB_HIDE_INFO"},
        {C::MB_MULLIGAN, "MB_MULLIGAN"},
        {C::FLOW_PLAY, "FLOW_PLAY"},
        {C::FLOW_ZOOM_IN, "FLOW_ZOOM_IN"},
        {C::FLOW_ZOOM_OUT, "FLOW_ZOOM_OUT"},
        {C::FLOW_MORE_INFO, "FLOW_MORE_INFO"},
        {C::FLOW_FINISH_MAIN, "FLOW_FINISH_MAIN"},
        {C::FLOW_DECLARE_ATTACKER, "FLOW_DECLARE_ATTACKER"},
        {C::FLOW_DECLARE_BLOCKER, "FLOW_DECLARE_BLOCKER"},
        {C::FLOW_WITHDRAW_ATTACKER, "FLOW_WITHDRAW_ATTACKER"},
        {C::FLOW_WITHDRAW_BLOCKER, "FLOW_WITHDRAW_BLOCKER"},
        {C::FLOW_CHOOSE_ATTACKER, "FLOW_CHOOSE_ATTACKER"},
        {C::FLOW_CHOOSE_BLOCKER, "FLOW_CHOOSE_BLOCKER"},
        {C::FLOW_CANCEL_BLOCK, "FLOW_CANCEL_BLOCK"},
        {C::HAND_ROTATE_LEFT, "HAND_ROTATE_LEFT"},
        {C::HAND_ROTATE_RIGHT, "HAND_ROTATE_RIGHT"},
        {C::FLOW_MULLIGAN, "FLOW_MULLIGAN"},
        {C::FLOW_CLOSE_MULLIGAN, "FLOW_CLOSE_MULLIGAN"},
        {C::FLOW_CONTINUE, "FLOW_CONTINUE"},
        {C::FLOW_DONT_SHOW_AGAIN, "FLOW_DONT_SHOW_AGAIN"},
        {C::FLOW_ASSIGN_DAMAGE, "FLOW_ASSIGN_DAMAGE"},
        {C::FLOW_UNASSIGN_DAMAGE, "FLOW_UNASSIGN_DAMAGE"},
        {C::FLOW_END_DAMAGE_ASSIGNMENT, "FLOW_END_DAMAGE_ASSIGNMENT"},
        {C::FLOW_ATTACK_ALL, "FLOW_ATTACK_ALL"},
        {C::FLOW_WITHDRAW_ALL, "FLOW_WITHDRAW_ALL"},
        {C::FLOW_FINISHED_DECLARING_ATTACKERS, "FLOW_FINISHED_DECLARING_ATTACKERS"},
        {C::FLOW_SKIP_ATTACKING, "FLOW_SKIP_ATTACKING"},
        {C::FLOW_FINISHED_DECLARING_BLOCKERS, "FLOW_FINISHED_DECLARING_BLOCKERS"},
        {C::FLOW_SKIP_BLOCKING, "FLOW_SKIP_BLOCKING"},
        {C::FLOW_ZOOM_OUT, "FLOW_ZOOM_OUT"},
        {C::GAME_LAST_PLAYED_CARD, "GAME_LAST_PLAYED_CARD"},
        {C::GAME_ALT, "GAME_ALT"},
        {C::GAME_SHIFT, "GAME_SHIFT"},
        {C::GAME_TAB, "GAME_TAB"},
        {C::FLOW_DISMISS_CARD_RECENTLY_PLAYED, "FLOW_DISMISS_CARD_RECENTLY_PLAYED"},
        {C::FLOW_INTERRUPT, "FLOW_INTERRUPT"},
        {C::FLOW_REMOVE_SELECTION, "FLOW_REMOVE_SELECTION"},
        {C::FLOW_FINISH_SELECTION, "FLOW_FINISH_SELECTION"},
        {C::FLOW_RESET_RETICULE, "FLOW_RESET_RETICULE"},
        {C::FLOW_CLOSE_BROWSER, "FLOW_CLOSE_BROWSER"},
        {C::FLOW_END_GAME_MENU, "FLOW_END_GAME_MENU"},
    };
    // The index in this table is the control id, so each id listed above has to be below
    // CONTROL_COUNT.
    std::vector<std::string> table(GFX::ControlPrompts::CONTROL_COUNT);
    // Controls that are not listed still need their place, or the ids after them would shift; each
    // gets a filler of its own, such as UNNAMED_12 at index 12.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = "UNNAMED_" + std::to_string(i);
    // This has to follow the filler loop, which would otherwise overwrite the short names.
    for (const auto& [id, name] : names)
        table[size_t(id)] = name;
    // The setting is copied before the switch, because the next call replaces it.
    const std::string root = qv_FileSystem_DataRootSetting();
    qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data");
    qvTextScript* script = qv_Script_Open("\\Controls_general.txt");
    // The null test comes first and keeps the loader from being called without a script. A
    // negative result counts as failure, while zero still counts as loaded.
    const bool loaded = script != nullptr && qv_Control_LoadMappings(script, table) >= 0;
    // The root goes back only after the script has been read, and on failure as well. An early
    // return above this line would leave later tests reading from our data folder.
    qv_FileSystem_SetDataRoot(root);
    qv_Control_AssignDevices();
    return loaded;
}

} // namespace gfx_test
