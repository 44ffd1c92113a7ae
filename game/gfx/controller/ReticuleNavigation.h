// Reticule navigation: for one direction control, the table entity a seat's reticule moves to.
// The control is first turned into the table's frame by the seat's camera angle (0, 60, 90,
// 120, 180, 240, 270, 300), which also picks the axis kind: 0 and 1 score along the table's x
// or z axis (sideways moves 10 × cross + along, up and down weight × cross + along), 2 scores
// along the turned direction (weight × cross + along, the along distance being the distance
// along the line: √(dx² + dz² − cross²)). A candidate counts only when it lies ahead of the
// current entity (by more than a hundredth of a unit, so that a row stays a row whatever the
// rounding of its seat's turn). Repeated up or down presses aim from the point where the run
// began and pass over candidates that are not farther than the last winner; a press in another
// direction ends the aim. Pure functions over candidate points, so the board's entities, piles
// and groups feed it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace GFX {

struct TurnedControl {
    int32_t control = 0; // the control the navigation uses
    int32_t axisKind = 0;
};

// The control turned into the table frame for a camera angle (truncated to whole degrees);
// tableLayout 1 gives axis kind 2 at angle 0.
TurnedControl TurnControlToTable(float angleDegrees, int32_t control, int32_t tableLayout);
// up, down, left, right by control id (any group); -1 for another control.
int32_t DirectionClass(int32_t control);
bool IsVerticalControl(int32_t control);
bool IsHorizontalControl(int32_t control);
// A key's press (the keyboard arrows, their free look): one event a press, each a move of its own;
// the stick's and the pad's directions come every frame they are held and are paced.
bool IsKeyPressDirection(int32_t control);

struct NavigationCandidate {
    float x = 0.0f, z = 0.0f;
    bool plane = false; // planes and phenomena weigh 0.5
    int32_t pile = 0;   // 0 a card, 1 a library, 2 a graveyard
    int32_t owner = -1; // the pile's player
};

// The aim of a seat's run of up or down presses, and its last navigation.
struct NavigationAim {
    bool aiming = false;
    int32_t aimControl = -1;
    float x = 0.0f, z = 0.0f; // the aim point
    float distance = 0.0f;
    int32_t lastControl = -1;
};

struct NavigationRequest {
    float angleDegrees = 0.0f;
    int32_t control = 0;
    int32_t tableLayout = 0;
    float x = 0.0f, z = 0.0f; // the current entity's point
    int32_t pile = 0, owner = -1;
    float weight = 2.0f; // the presentation's navigation weight
};

// The candidate the move goes to (-1: none); the aim is updated as the move applies.
int32_t ChooseNavigationTarget(const NavigationRequest& request, const std::vector<NavigationCandidate>& candidates,
                               NavigationAim& aim);

} // namespace GFX
