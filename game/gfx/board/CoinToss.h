// CoinToss: the coin the table shows when the rules toss one. The record holds the coin's
// position, angles and colour, the three transitions that move them and the coin's model lump;
// each frame Update places the model in front of the duel camera from these fields, colours it
// and shows or hides it.
//
// What a caller must know:
// - Load once per playfield before Start (AttachModel hands it the loaded coin scene); Update
//   once a frame with the game clock, after camera points at this frame's duel camera matrix.
// - The record owns the model lump and the transitions: Release (or the destructor) frees them.
// - The colour lives in the record: the record keeps a reference of its own on it, so the
//   releases of the lumps that take it never delete it.
// - Start takes results 0 and 1 only; any other value does nothing.
// - The start side of the flip comes from the engine's active random generator.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}

namespace GFX {

class CoinToss {
public:
    static constexpr float FADE_SECONDS = 1.5f;
    static constexpr float FLIP_SECONDS = 2.5f;
    static constexpr float FLIP_DELAY = 0.85f;
    static constexpr float MODEL_SCALE = 1.3f;
    static constexpr uint32_t MODEL_HIDDEN = 0x10000000;
    static constexpr uint32_t MODEL_NO_PICK = 0x40000;

    CoinToss();
    ~CoinToss();
    CoinToss(const CoinToss&) = delete;
    CoinToss& operator=(const CoinToss&) = delete;

    // The coin placed above the table, hidden and transparent, its transitions made and idle.
    void Load();
    // The loaded coin scene ("coin1", the model its first child) under the scene root, hidden and
    // out of ray casts; the record owns it from now on (a previous one is destroyed).
    void AttachModel(QV::Lump* coin, QV::Lump* sceneRoot);
    void Start(int32_t result);
    // Ends a running fade at once, then fades the coin out.
    void FadeOut();
    // One frame; true while any transition runs.
    bool Update(float now);
    // The model's matrix from angles (X, then Y, then Z), position and the scale.
    void PlaceModel();
    // The model's matrix carried into the duel camera's frame.
    void ApplyCameraTransform();
    // visible onto the model's hidden flag, on the model and every lump below it, when it changed.
    void ApplyVisibility();
    // Destroys the model and frees the transitions.
    void Release();

    qvV3 position = {0.0f, 0.0f, 0.0f};
    qvV3 angles = {0.0f, 0.0f, 0.0f};
    qvV3 startAngles = {1170.0f, 0.0f, 180.0f};
    qvV3 endAngles = {0.0f, 0.0f, 180.0f};
    QV::FloatColour colour{0.0f, 0.0f, 0.0f, 0.0f};
    bool loaded = false;
    bool visible = false;
    bool appliedVisible = false;
    QV::Lump* model = nullptr;     // owned
    const qvM34* camera = nullptr; // the duel camera's matrix this frame; none: the table's frame
    bool reportedNoChild = false;
    std::unique_ptr<QVVector3TransitionHelper> angleTransition;
    std::unique_ptr<QVVector3TransitionHelper> positionTransition;
    std::unique_ptr<FloatTransitionHelper> fadeTransition;
};

} // namespace GFX
