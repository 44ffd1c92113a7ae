#include "game/gfx/controller/ReticuleNavigation.h"

#include <cmath>

namespace GFX {

namespace {

// The four groups of direction controls: up, down, left, right.
constexpr int32_t GROUPS[4][4] = {
    {46, 47, 48, 49},     // the stick
    {50, 51, 52, 53},     // the keyboard arrows
    {182, 183, 184, 185}, // free look
    {186, 187, 188, 189}, // keyboard free look
};
// The pad's own group, in the order up, down, left, right.
constexpr int32_t PAD[4] = {54, 55, 56, 57};

enum : int32_t { UP = 0,
                 DOWN = 1,
                 LEFT = 2,
                 RIGHT = 3 };

bool Find(int32_t control, int32_t& group, int32_t& direction)
{
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t d = 0; d < 4; ++d)
            if (GROUPS[g][d] == control) {
                group = g;
                direction = d;
                return true;
            }
    for (int32_t d = 0; d < 4; ++d)
        if (PAD[d] == control) {
            group = 4;
            direction = d;
            return true;
        }
    return false;
}

int32_t ControlOf(int32_t group, int32_t direction) { return group == 4 ? PAD[direction] : GROUPS[group][direction]; }

// How far ahead a candidate must lie to count as ahead, in table units (the rows of a seat are half
// a unit apart and more).
constexpr float AHEAD_MARGIN = 0.01f;

// A quarter turn: up → right → down → left → up.
int32_t Quarter(int32_t d)
{
    switch (d) {
    case UP: return RIGHT;
    case RIGHT: return DOWN;
    case DOWN: return LEFT;
    default: return UP;
    }
}

} // namespace

int32_t DirectionClass(int32_t control)
{
    int32_t group = 0, direction = -1;
    return Find(control, group, direction) ? direction : -1;
}
bool IsVerticalControl(int32_t control)
{
    const int32_t d = DirectionClass(control);
    return d == UP || d == DOWN;
}
bool IsHorizontalControl(int32_t control)
{
    const int32_t d = DirectionClass(control);
    return d == LEFT || d == RIGHT;
}
bool IsKeyPressDirection(int32_t control)
{
    int32_t group = 0, direction = 0;
    return Find(control, group, direction) && (group == 1 || group == 3);
}

TurnedControl TurnControlToTable(float angleDegrees, int32_t control, int32_t tableLayout)
{
    const int32_t angle = int32_t(angleDegrees);
    int32_t turns = 0, axis = 0;
    switch (angle) {
    case 0: axis = tableLayout == 1 ? 2 : 0; break;
    case 60:
    case 120: turns = 1, axis = 2; break;
    case 90: turns = 1, axis = 1; break;
    case 180: turns = 2; break;
    case 240:
    case 300: turns = 3, axis = 2; break;
    case 270: turns = 3, axis = 1; break;
    default: break;
    }
    TurnedControl out{control, axis};
    int32_t group = 0, direction = 0;
    if (control < 46 || control > 189 || !Find(control, group, direction)) return out;
    if (group == 1) group = 0; // the keyboard arrows become the stick directions
    for (int32_t i = 0; i < turns; ++i)
        direction = Quarter(direction);
    // With axis kind 2 the navigation keeps the control as pressed.
    out.control = axis == 2 ? control : ControlOf(group, direction);
    return out;
}

int32_t ChooseNavigationTarget(const NavigationRequest& request, const std::vector<NavigationCandidate>& candidates,
                               NavigationAim& aim)
{
    const TurnedControl turned = TurnControlToTable(request.angleDegrees, request.control, request.tableLayout);
    const int32_t control = turned.control;
    const int32_t axis = turned.axisKind;
    if (aim.aiming && control != aim.aimControl) {
        aim.aiming = false;
        aim.distance = 0.0f;
    }
    // The direction as pressed, turned by the seat's angle about the vertical axis.
    float vx = 0.0f, vz = 0.0f;
    switch (DirectionClass(request.control)) {
    case UP: vz = 1.0f; break;
    case DOWN: vz = -1.0f; break;
    case LEFT: vx = -1.0f; break;
    case RIGHT: vx = 1.0f; break;
    default: return -1;
    }
    const float radians = request.angleDegrees * 3.14159265f / 180.0f;
    // Rounded so that the quarter turns give exact axes (sin 180° is not 0 in floats).
    auto clean = [](float v) { return std::fabs(v) < 1e-5f ? 0.0f : v; };
    const float dirX = clean(vx * std::cos(radians) + vz * std::sin(radians));
    const float dirZ = clean(-vx * std::sin(radians) + vz * std::cos(radians));

    const float refX = aim.aiming ? aim.x : request.x;
    const float refZ = aim.aiming ? aim.z : request.z;
    const bool horizontal = IsHorizontalControl(control);
    const bool vertical = IsVerticalControl(control);
    const bool alongX = (horizontal && axis == 0) || (vertical && axis == 1);
    float bestScore = 1000.0f, bestCross = 1000.0f;
    int32_t best = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const NavigationCandidate& c = candidates[i];
        const float rx = c.x - refX, rz = c.z - refZ;
        // Only candidates ahead in the direction of the move, from the aim and from the entity the
        // reticule is on: a run of downs that began in the row above would otherwise walk the
        // next row sideways, card by card, before it ever left it. The margin keeps a row one
        // row: a seat turned by 180 degrees lays its cards out with depths a rounding apart.
        if (rx * dirX + rz * dirZ <= AHEAD_MARGIN) continue;
        if ((c.x - request.x) * dirX + (c.z - request.z) * dirZ <= AHEAD_MARGIN) continue;
        const float dx = std::fabs(rx), dz = std::fabs(rz);
        const bool samePiles = c.pile != 0 && request.pile != 0 && c.pile != request.pile && c.owner == request.owner;
        float score, cross;
        if (axis == 2) {
            cross = std::fabs(rx * dirZ - rz * dirX);
            const float along = std::sqrt(std::fmax(0.0f, dx * dx + dz * dz - cross * cross));
            score = (c.plane ? 0.5f : request.weight) * cross + along;
        } else if (alongX) {
            if (samePiles) continue; // never from a library to its graveyard sideways
            cross = axis == 0 ? dz : dx;
            score = 10.0f * cross + (axis == 0 ? dx : dz);
        } else {
            // Up and down weigh the sideways distance as the turned score does: by the distance
            // up the table alone, a pile at the table's edge a little farther up would win over
            // the card straight ahead.
            cross = axis == 0 ? dx : dz;
            score = request.weight * cross + (axis == 0 ? dz : dx);
            if (samePiles) { // down from the library, up from the graveyard: the other pile
                best = int32_t(i);
                bestScore = 0.0f;
                bestCross = cross;
                aim.aiming = false;
                aim.distance = 0.0f;
                break;
            }
        }
        if (aim.aiming && score <= aim.distance) continue;
        if (score < bestScore || (score == bestScore && cross < bestCross)) {
            best = int32_t(i);
            bestScore = score;
            bestCross = cross;
        }
    }
    aim.lastControl = control;
    if (best < 0) return -1;
    if (!aim.aiming && axis != 2 && vertical && bestScore != 0.0f) {
        aim.aiming = true;
        aim.aimControl = control;
        aim.x = request.x;
        aim.z = request.z;
    }
    if (aim.aiming && bestScore != 1000.0f) aim.distance = bestScore;
    return best;
}

} // namespace GFX
