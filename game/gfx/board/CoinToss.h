// CoinToss: the coin the table shows when the rules toss one. The record holds the coin's
// position, angles and colour and the three transitions that move them; the board's scene draws
// it from these fields (no model is loaded here).
//
// What a caller must know:
// - Load once per playfield before Start; Update once a frame with the game clock.
// - Start takes results 0 and 1 only; any other value does nothing.
// - The start side of the flip comes from the engine's active random generator.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Vector.h"

#include <cstdint>

namespace GFX {

class CoinToss {
public:
    static constexpr float FADE_SECONDS = 1.5f;
    static constexpr float FLIP_SECONDS = 2.5f;
    static constexpr float FLIP_DELAY = 0.85f;

    CoinToss();

    // The coin placed above the table, hidden and transparent, its transitions made and idle.
    void Load();
    void Start(int32_t result);
    // Ends a running fade at once, then fades the coin out.
    void FadeOut();
    // One frame; true while any transition runs.
    bool Update(float now);

    qvV3 position = {0.0f, 0.0f, 0.0f};
    qvV3 angles = {0.0f, 0.0f, 0.0f};
    qvV3 startAngles = {1170.0f, 0.0f, 180.0f};
    qvV3 endAngles = {0.0f, 0.0f, 180.0f};
    QV::FloatColour colour{0.0f, 0.0f, 0.0f, 0.0f};
    bool loaded = false;
    bool visible = false;
    bool appliedVisible = false;
    std::unique_ptr<QVVector3TransitionHelper> angleTransition;
    std::unique_ptr<QVVector3TransitionHelper> positionTransition;
    std::unique_ptr<FloatTransitionHelper> fadeTransition;
};

} // namespace GFX
