// PowerToughnessShortcut: the continuous actions that only add to a power and toughness. An
// equipment's or aura's "+2/+0" is the whole script AddPowerToughness(EffectSource():GetParent(),
// 2, 0), and the continuous-effect pass runs it on every pass, hundreds of thousands of times in
// a searched game. Read once from the action's text when the ability is built, such an action is
// carried out by the duel itself (CDuel::RunPowerToughnessShortcut) with what the script would
// do: nothing without the object, else the two non-zero amounts added to its characteristics.
// Any other text, comments and numbers other than whole ones included, is no shortcut and runs
// as a script.
#pragma once

#include <cstdint>
#include <string_view>

namespace VOR {

struct PowerToughnessShortcut {
    bool present = false;
    bool ofParent = false; // EffectSource():GetParent(), else EffectSource() itself
    int32_t power = 0;
    int32_t toughness = 0;
};

// The shortcut the script text is, or one not present.
PowerToughnessShortcut ReadPowerToughnessShortcut(std::string_view text);

} // namespace VOR
