// The options exchange between a player's options record and the menus' properties: the push
// writes the record and the display settings into the properties the options screens edit, the
// pull reads them back into the record and applies them (sound volumes, the display mode and
// config.cfg, the metrics opt-out, the running duel's difficulty).
//
// What a caller must know:
// - The keys, their types and fields are fixed (PlayerOptionsExchange.cpp's table); a key the
//   scripts never set reads as its type's zero and is stored so.
// - A difficulty above 1 turns "Hints" off (the property and option bit 12).
// - The display is widescreen when width / height is above 1.5 (1.5 itself is not).
// - Main thread only.
#pragma once

#include "game/frontend/FrontEndHost.h"

#include <cstdint>
#include <functional>

class UserOptions;
namespace QV {
class IProperty;
}

struct OptionsExchangeServices {
    // The menus' property of that name (made when missing); null: no menus, nothing exchanged.
    std::function<QV::IProperty*(const char* name)> property;
    // The display settings record the options read and write (null: none).
    std::function<FrontEndDisplaySettings*()> display;
    // The display settings were read back: the display mode is chosen again (config.cfg written).
    std::function<void(const FrontEndDisplaySettings&)> chooseDisplayMode;
    // The music and sound-effect volumes the game sound manager and the menus' sounds take.
    std::function<void(float music, float effects)> volumes;
    std::function<void(bool optOut)> metricsOptOut;
    // The options being applied or saved, read from the menus before they are copied into the
    // record: auto_assign_damage, ai_difficulty, Hints, Tips, simple_targeting.
    std::function<void(bool autoAssignDamage, int32_t aiDifficulty, bool hints, bool tips, bool simpleTargeting)>
        metricsOptions;
    // The duel in progress takes the difficulty (none: no duel).
    std::function<void(int32_t difficulty)> duelDifficulty;
};

// The option bit a property key maps to (-1: none of the bits).
int32_t OptionBitOfKey(const char* key);
bool OptionsWidescreen(int32_t width, int32_t height);
void PushUserOptions(const UserOptions& options, const OptionsExchangeServices& services);
void PullUserOptions(UserOptions& options, const OptionsExchangeServices& services);
