// The message boxes' host wired to what lies above the duel presentation: the seats' device
// kinds from the game's controls (CInput), the boxes' sounds through the game's sound manager
// (its numbered events; one it has no sound for plays nothing, and the pitch is not applied),
// and the online metrics' message-box events (3 when an info box opens, 2 when a hint box
// closes). The duel builder calls WireMessageBoxHost once when it makes the host; the metrics
// object lives as long as the host.
// The target that calls this links game_gfx_hud, game_input, game_online and game_shell.
#pragma once

#include "game/GameSoundManager.h"
#include "game/Input.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/online/GameMetrics.h"

#include <cstdint>

namespace GAME {

class MessageBoxMetrics : public GFX::IBoxMetrics {
public:
    // The game flow's game type the events are filed under.
    void SetFlowGameType(int32_t type) { m_flowGameType = type; }
    void BoxShown(const VOR::CPlayer& primary, const VOR::CCardSpec* focused) override
    {
        VOR::Metrics::RecordMessageBoxShown(primary, focused, m_flowGameType);
    }
    void HintClosed(const VOR::CPlayer& primary, const VOR::CCardSpec* focused, int32_t metricsValue, int32_t button) override
    {
        VOR::Metrics::RecordMessageBoxClosed(11, primary, focused, metricsValue, button, m_flowGameType);
    }

private:
    int32_t m_flowGameType = 0;
};

inline void WireMessageBoxHost(GFX::MessageBoxHost& host, MessageBoxMetrics& metrics)
{
    host.SetDeviceKinds([](int32_t seat) {
        const CInput* input = CInput::Get();
        return input ? input->SeatDeviceKind(seat) : -1;
    });
    host.SetSoundOutput([](int32_t event, float pitch) {
        if (GameSoundManager* sounds = GameSoundManager::Get()) sounds->PlaySoundEvent(event, pitch);
    });
    host.SetMetrics(&metrics);
}

} // namespace GAME
