// ActivatorModel and PlanarDie: the planar die on the table. The activator is the die's model
// lump (named "die") the player picks to roll; its highlight shows when the die may be rolled
// and the payment preview reads whether it is on. PlanarDie shows a roll's result: the die
// tumbles for a second and lands with the result's face up (the rules' numbers: 0 blank,
// 1 chaos, 2 the rift). The rules do not wait for it.
//
// What a caller must know:
// - Load hangs the model under the given parent (the board's overlay: drawn after the table's
//   cards, so the table never hides it), painted with our art by the board's scene when one is
//   given; the model owns its lump and destroys it, so Unload before the parent goes.
// - The highlight colours are the card layout's activator colours; the colour lives in the model
//   with its own reference, so the lump's releases never free it.
// - Update once a frame with the game clock while a roll shows.
#pragma once

#include "game/gfx/board/PlanarDieView.h"
#include "game/gfx/board/TransitionHelpers.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Vector.h"

#include <cstdint>
#include <string>

namespace QV {
class Lump;
}

namespace GFX {

class BoardResources;
class BoardScene;
class GfxSettings;

class ActivatorModel {
public:
    static constexpr const char* LUMP_NAME = "die";

    ActivatorModel();
    ~ActivatorModel();
    ActivatorModel(const ActivatorModel&) = delete;
    ActivatorModel& operator=(const ActivatorModel&) = delete;

    static constexpr const char* MODEL = "\\Art_Assets\\Models\\die\\die";
    static constexpr const char* FOLDER = "\\Art_Assets\\Models\\die";

    // The die's model from our art under parent at a place on the table; false with the reason.
    bool Load(BoardResources& resources, const GfxSettings& settings, QV::Lump* parent, const qvV3& at,
              std::string& why, BoardScene* painter = nullptr);
    // The lump destroyed and the highlight off.
    void Unload();
    // Drawn and picked only in a duel with a planar die (a duel without planes has none).
    void SetShown(bool shown);
    bool IsShown() const { return m_shown; }
    void SetHighlight(bool on);
    bool IsHighlighted() const { return m_highlighted; }
    QV::Lump* Lump() const { return m_lump; }
    const QV::FloatColour& Colour() const { return m_colour; }

private:
    void ApplyColour();

    const GfxSettings* m_settings = nullptr;
    QV::Lump* m_lump = nullptr;
    QV::FloatColour m_colour;
    bool m_highlighted = false;
    bool m_shown = true;
};

class CCard;

// ZoomActivator: the zoom record's activator in the scene — a small gem that sits on the zoomed
// card model beside its selected ability's text (on the left of the text entry, standing over
// its lines) in the record's colour; while nothing is selected it waits under the table.
//
// What a caller must know:
// - Load hangs the model under the board's overlay, parked; the object owns its lump.
// - Follow once a frame after the cards are placed: it reads the card model's text entry as last
//   placed. A card without that entry (no face, its back shown) parks the gem.
class ZoomActivator {
public:
    static constexpr const char* MODEL = "\\Art_Assets\\Models\\activator\\activator";
    static constexpr const char* LUMP_NAME = "activator";
    static constexpr float WIDTH = 0.06f;                             // across the card, and out of its face
    static constexpr float MODEL_SIZE = 0.3f, MODEL_THICKNESS = 0.1f; // our art's box

    ZoomActivator();
    ~ZoomActivator();
    ZoomActivator(const ZoomActivator&) = delete;
    ZoomActivator& operator=(const ZoomActivator&) = delete;

    // Hung under parent (the board's overlay: drawn after the table's cards), painted with our
    // art by the board's scene when one is given.
    bool Load(BoardResources& resources, QV::Lump* parent, std::string& why, BoardScene* painter = nullptr);
    void Unload();
    // The record's placement: on the card at its text entry, else parked; its colour either way.
    void Follow(bool onCard, const CCard* card, int32_t entry, float r, float g, float b);
    bool OnCard() const { return m_onCard; }
    QV::Lump* Lump() const { return m_lump; }
    const QV::FloatColour& Colour() const { return m_colour; }
    static qvV3 Parked() { return {0.0f, -5.0f, 0.0f}; }

private:
    void Park();

    QV::Lump* m_lump = nullptr;
    QV::FloatColour m_colour;
    bool m_onCard = false;
};

class PlanarDie : public IPlanarDieView {
public:
    // As the rules number a roll's outcome.
    enum Result : int32_t { RESULT_BLANK = 0,
                            RESULT_CHAOS = 1,
                            RESULT_RIFT = 2 };
    static constexpr float ROLL_SECONDS = 1.0f;

    explicit PlanarDie(ActivatorModel& model) : m_model(model) {}
    // Starts the roll that lands on the result; any other value does nothing.
    void ShowResult(int32_t result) override;
    // One frame; true while the die tumbles.
    bool Update(float now);
    int32_t LastResult() const { return m_result; }
    // The die's angles (degrees) a result lands it on: its face up.
    static qvV3 RestingAngles(int32_t result);

private:
    void Place();

    ActivatorModel& m_model;
    QVVector3TransitionHelper m_roll;
    qvV3 m_angles = {0.0f, 0.0f, 0.0f};
    int32_t m_result = -1;
};

} // namespace GFX
