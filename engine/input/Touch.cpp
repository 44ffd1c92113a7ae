/*
 * Turns finger and mouse contacts into control values and writes them into a touch device's input
 * record. qv_Touch_OnFingerEvent and qv_Mouse_EmulateTouch only edit the window's touch-point map;
 * nothing reaches a control until qv_Touch_UpdateDevice calls Dispatch, which compares that map
 * with the contacts already assigned and calls the touch handlers. The handlers change the
 * control's own state, and the update then copies each mapped output to the record before it works
 * out repeats and edges.
 */
#include "engine/input/Touch.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Window.h"
#include "engine/maths/Angle.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace {

float Clamp1(float v)
{
    // NaN is the one value that differs from itself; it becomes 0 because both comparisons below
    // would let it through.
    if (v != v) return 0.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

float Wrap360(float degrees)
{
    if (!std::isfinite(degrees)) return 0.0f;
    float w = std::fmod(degrees, 360.0f);
    if (w < 0.0f) w += 360.0f;
    // The sum can round up to exactly 360 for a tiny negative angle, which would break the range
    // of 0 up to but not including 360. An angle of -90 gives 270.
    return w >= 360.0f ? 0.0f : w;
}

// Each emulated press gets a fresh id, so Dispatch sees a new contact and not the continuation of
// an earlier press.
int64_t s_emulatedId = 0;
bool s_emulating = false;

} // namespace

// ---- common behaviour: a button-like control ---------------------------------------------------------

bool qvTouchControl::HitTest(float x, float y) const
{
    // The right and bottom edges are excluded, so two controls laid side by side do not both claim
    // the shared edge.
    return x >= m_x && x < m_x + m_width && y >= m_y && y < m_y + m_height;
}

int qvTouchControl::TouchDown(float x, float y)
{
    if (!HitTest(x, y)) return QV_TOUCH_IGNORED;
    m_active = true;
    return QV_TOUCH_CONSUMED;
}

// Leaving the box releases the control. Dispatch recognises this by a consumed answer together
// with an inactive control, and drops the assignment.
int qvTouchControl::TouchMove(float x, float y)
{
    if (HitTest(x, y)) return QV_TOUCH_KEPT;
    m_active = false;
    return QV_TOUCH_CONSUMED;
}

int qvTouchControl::TouchUp(float, float)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    m_active = false;
    return QV_TOUCH_CONSUMED;
}

void qvTouchControl::PostProcess(int, qvInputDevice&) {}

// ---- stick ----------------------------------------------------------------------------------------------

qvTouchStick::qvTouchStick(float cx, float cy, float radius, int controlX, int controlY)
    : m_cx(cx), m_cy(cy), m_radius(radius)
{
    m_x = cx - radius;
    m_y = cy - radius;
    m_width = m_height = 2.0f * radius;
    m_controls[0] = controlX;
    m_controls[1] = controlY;
}

bool qvTouchStick::HitTest(float x, float y) const
{
    float dx = x - m_cx, dy = y - m_cy;
    return dx * dx + dy * dy <= m_radius * m_radius;
}

// The axes are clamped separately, and y is negated because client pixels grow downwards. With
// centre (100, 100) and radius 50, a contact at (125, 60) gives x 0.5 and y 0.8.
void qvTouchStick::Move(float x, float y)
{
    // A stick of radius 0 has no deflection to report.
    if (!(m_radius > 0.0f)) {
        m_values[0] = m_values[1] = 0.0f;
        return;
    }
    m_values[0] = qv_Touch_ResponseCurve((x - m_cx) / m_radius, 1.0f);
    m_values[1] = -qv_Touch_ResponseCurve((y - m_cy) / m_radius, 1.0f);
}

int qvTouchStick::TouchDown(float x, float y)
{
    if (!HitTest(x, y)) return QV_TOUCH_IGNORED;
    m_active = true;
    Move(x, y);
    return QV_TOUCH_CONSUMED;
}

int qvTouchStick::TouchMove(float x, float y)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    Move(x, y); // a held stick follows the contact anywhere, clamped at its rim
    return QV_TOUCH_KEPT;
}

int qvTouchStick::TouchUp(float, float)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    m_active = false;
    m_values[0] = m_values[1] = 0.0f; // a released stick springs back to the centre
    return QV_TOUCH_CONSUMED;
}

void qvTouchStick::PostProcess(int output, qvInputDevice& device) { qv_Touch_SplitStickOutputs(device, ControlNumber(output)); }

float qv_Touch_ResponseCurve(float value, float power)
{
    float v = Clamp1(value);
    float r = std::pow(std::fabs(v), power);
    return v < 0.0f ? -r : r;
}

void qv_Touch_SplitStickOutputs(qvInputDevice& d, int control)
{
    // An axis output splits only its own axis: splitting the other one too would press a
    // direction from that axis's value of the previous frame, before its own output is copied.
    switch (control) {
    case QV_PAD_LSTICK_X: qv_Input_SplitAxis(d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_LEFT, QV_PAD_LSTICK_RIGHT); return;
    case QV_PAD_LSTICK_Y: qv_Input_SplitAxis(d, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_DOWN, QV_PAD_LSTICK_UP); return;
    case QV_PAD_RSTICK_X: qv_Input_SplitAxis(d, QV_PAD_RSTICK_X, QV_PAD_RSTICK_LEFT, QV_PAD_RSTICK_RIGHT); return;
    case QV_PAD_RSTICK_Y: qv_Input_SplitAxis(d, QV_PAD_RSTICK_Y, QV_PAD_RSTICK_DOWN, QV_PAD_RSTICK_UP); return;
    default: break;
    }
    // A direction or press control of a stick names no single axis, so both axes of that stick are
    // split.
    if (control >= QV_PAD_LSTICK_X && control <= QV_PAD_LSTICK_PRESSED) {
        qv_Input_SplitAxis(d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_LEFT, QV_PAD_LSTICK_RIGHT);
        qv_Input_SplitAxis(d, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_DOWN, QV_PAD_LSTICK_UP);
    } else if (control >= QV_PAD_RSTICK_X && control <= QV_PAD_RSTICK_PRESSED) {
        qv_Input_SplitAxis(d, QV_PAD_RSTICK_X, QV_PAD_RSTICK_LEFT, QV_PAD_RSTICK_RIGHT);
        qv_Input_SplitAxis(d, QV_PAD_RSTICK_Y, QV_PAD_RSTICK_DOWN, QV_PAD_RSTICK_UP);
    }
}

// ---- slider -----------------------------------------------------------------------------------------------

qvTouchSlider::qvTouchSlider(float x0, float y0, float x1, float y1, float minimum, float maximum, int control, float thickness)
    : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1), m_min(minimum), m_max(maximum)
{
    // The box is padded by half the thickness on each side, so a level or upright slider can still
    // be hit. From (10, 50) to (110, 50) with thickness 32 it starts at (-6, 34) and measures 132
    // by 32.
    m_x = std::fmin(x0, x1) - thickness * 0.5f;
    m_y = std::fmin(y0, y1) - thickness * 0.5f;
    m_width = std::fabs(x1 - x0) + thickness;
    m_height = std::fabs(y1 - y0) + thickness;
    m_controls[0] = control;
    m_values[0] = minimum;
}

// The dot product with the segment, over its squared length, gives the fraction t along it. On a
// segment from (0, 0) to (100, 0) with values 0 to 10, the point (25, 8) gives t = 2500 / 10000 =
// 0.25 and the value 2.5.
float qvTouchSlider::ProjectOnSegment(float x, float y) const
{
    float ex = m_x1 - m_x0, ey = m_y1 - m_y0;
    float length2 = ex * ex + ey * ey;
    // A segment of no length has only its start.
    float t = length2 > 0.0f ? ((y - m_y0) * ey + (x - m_x0) * ex) / length2 : 0.0f;
    // Written as a negated test so that a NaN fraction also ends up at the start.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return m_min + t * (m_max - m_min);
}

int qvTouchSlider::TouchDown(float x, float y)
{
    if (!HitTest(x, y)) return QV_TOUCH_IGNORED;
    m_active = true;
    m_values[0] = ProjectOnSegment(x, y);
    return QV_TOUCH_CONSUMED;
}

int qvTouchSlider::TouchMove(float x, float y)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    m_values[0] = ProjectOnSegment(x, y);
    return QV_TOUCH_KEPT;
}

int qvTouchSlider::TouchUp(float, float)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    m_active = false;
    // Without centring the slider keeps its last value after release; with it, the value returns
    // to the middle of the range.
    if (!m_centring) return QV_TOUCH_KEPT;
    m_values[0] = m_min + (m_max - m_min) * 0.5f;
    return QV_TOUCH_CONSUMED;
}

// ---- button -----------------------------------------------------------------------------------------------

qvTouchButton::qvTouchButton(float x, float y, float width, float height, int control)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_controls[0] = control;
}

// The inherited handlers only switch m_active, so the value has to be derived here, before
// qv_Touch_UpdateDevice reads it.
void qvTouchButton::Update() { m_values[0] = m_active ? 1.0f : 0.0f; }

// ---- dial -------------------------------------------------------------------------------------------------

qvTouchDial::qvTouchDial(float x, float y, float width, float height, float gain, qvM34* node, int controlX, int controlY)
    : m_gain(gain), m_node(node)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_controls[0] = controlX;
    m_controls[1] = controlY;
}

int qvTouchDial::TouchDown(float x, float y)
{
    if (!HitTest(x, y)) return QV_TOUCH_IGNORED;
    m_active = true;
    m_lastX = x;
    m_lastY = y;
    return QV_TOUCH_CONSUMED;
}

// Works on the step since the last accepted position, in half-widths and half-heights, which are
// then taken as radians. On a dial 200 pixels wide, a 50 pixel drag to the right gives rx 0.5, so
// yaw changes by about 28.6 degrees, and a gain of 2 gives the output 1. Outside the box nothing
// changes, not even the last position.
int qvTouchDial::TouchMove(float x, float y)
{
    if (!HitTest(x, y)) return QV_TOUCH_IGNORED;
    // A dial of no width or height turns by nothing (the drag would divide by zero).
    float rx = m_width > 0.0f ? (x - m_lastX) / (m_width * 0.5f) : 0.0f;
    float ry = m_height > 0.0f ? -(y - m_lastY) / (m_height * 0.5f) : 0.0f;
    m_values[0] = Clamp1(m_gain * rx);
    m_values[1] = Clamp1(m_gain * ry);
    m_pitch = Wrap360(m_pitch + qv_RadToDeg(ry));
    float d = qv_RadToDeg(rx);
    // The yaw direction flips once the updated pitch is in the upper half turn, so pitch must be
    // updated first.
    m_yaw = Wrap360(m_pitch >= 180.0f ? m_yaw + d : m_yaw - d);
    if (m_node) {
        qvM34 pitch, yaw;
        // A pitch of 90 degrees is the node's position without X rotation.
        qv_M34_SetRotX(m_pitch - 90.0f, pitch);
        qv_M34_SetRotY(m_yaw, yaw);
        qv_M34_MulInto(pitch, yaw, *m_node);
    }
    m_lastX = x;
    m_lastY = y;
    return QV_TOUCH_CONSUMED;
}

int qvTouchDial::TouchUp(float, float)
{
    if (!m_active) return QV_TOUCH_IGNORED;
    m_active = false;
    return QV_TOUCH_CONSUMED;
}

// ---- the set ------------------------------------------------------------------------------------------------

qvTouchControlSet::~qvTouchControlSet()
{
    // The record may outlive the set, so its owner pointer is cleared here and no longer points to
    // a destroyed object.
    if (qvInputDevice* d = Device()) d->owner = nullptr;
}

qvInputDevice* qvTouchControlSet::CreateDevice()
{
    qvInputDevice* d = qv_Input_NextRecord();
    if (!d) return nullptr;
    d->type = QV_DEVICE_TOUCH;
    d->flags = QV_DEVICE_PRESENT;
    d->owner = this;
    // The record joins the table only with this count, so it is filled in first.
    ++qv_Input_DeviceCount();
    return d;
}

qvInputDevice* qvTouchControlSet::Device() const
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int r = 0; r < QV_INPUT_MAX_DEVICES; ++r)
        if (devices[r].type == QV_DEVICE_TOUCH && devices[r].owner == this) return &devices[r];
    return nullptr;
}

qvTouchControl& qvTouchControlSet::Add(std::unique_ptr<qvTouchControl> control)
{
    // The set owns the control through a heap pointer, so the returned reference and the pointers
    // in m_assigned stay valid when the vector grows.
    m_controls.push_back(std::move(control));
    return *m_controls.back();
}

// Ended contacts are released first, so a control let go in this frame can be taken by a new
// contact in the same pass. A contact has ended when its id is gone from the map; its last
// position is gone too, hence the zeros passed to TouchUp.
void qvTouchControlSet::Dispatch()
{
    auto& points = qv_WindowState().touchPoints;
    // Contacts that ended.
    for (auto it = m_assigned.begin(); it != m_assigned.end();) {
        if (points.count(it->first)) {
            ++it;
            continue;
        }
        it->second->TouchUp(0.0f, 0.0f);
        it->second->touched = true;
        it = m_assigned.erase(it);
    }
    for (auto& [id, point] : points) {
        auto held = m_assigned.find(id);
        if (held != m_assigned.end()) {
            held->second->touched = true;
            // A consumed answer alone is not enough to let go: a dial answers that for every drag
            // step while it stays active.
            if (held->second->TouchMove(point.x, point.y) == QV_TOUCH_CONSUMED && !held->second->Active()) m_assigned.erase(held);
            continue;
        }
        if (!point.newContact) continue;
        // Cleared even if no control takes the contact, so a finger that lands on empty space and
        // slides onto a control does not press it.
        point.newContact = false;
        for (auto& control : m_controls) {
            if (control->TouchDown(point.x, point.y) == QV_TOUCH_CONSUMED) {
                control->touched = true;
                m_assigned[id] = control.get();
                break;
            }
        }
    }
}

bool qv_Touch_UpdateDevice(qvTouchControlSet& set)
{
    qvInputDevice* d = set.Device();
    if (!d) return false;
    // The touch device stands in for the mouse while it updates.
    qvInputDevice* mouse = qv_Input_CurrentMouse();
    qv_Input_CurrentMouse() = d;
    qv_Input_CurrentTouch() = d;
    set.Dispatch();
    for (auto& control : set.Controls()) {
        control->Update();
        for (int i = 0; i < control->OutputCount(); ++i) {
            int c = control->ControlNumber(i);
            // Unmapped outputs carry -1 and are skipped.
            if (c < 0 || c >= QV_INPUT_MAX_CONTROLS) continue;
            float v = control->Value(i);
            qv_Input_SetValue(*d, c, v);
            d->analog.Set(c);
            if (v != 0.0f) d->current.Set(c);
            // Runs after the value is stored, because a stick's split works on the axis value in
            // the record.
            control->PostProcess(i, *d);
        }
        control->touched = false;
    }
    float dt = qv_Input_FrameSeconds();
    qv_Input_UpdateRepeat(*d, dt);
    qv_Input_DetectEdges(*d);
    // The real mouse is put back, while the current touch device stays set to this record.
    qv_Input_CurrentMouse() = mouse;
    return !set.Controls().empty();
}

void qv_Touch_OnFingerEvent(const SDL_Event& e)
{
    auto& points = qv_WindowState().touchPoints;
    int w = 0, h = 0;
    if (SDL_Window* window = qv_WindowState().window) SDL_GetWindowSize(window, &w, &h);
    int64_t id = int64_t(e.tfinger.fingerId);
    if (e.type == SDL_FINGERUP) {
        points.erase(id);
        return;
    }
    auto it = points.find(id);
    // Any event other than a release adds an unknown id, so a finger turned away at the limit can
    // still come in with a later motion once there is room. SDL gives positions as fractions of
    // the window: 0.25 in a window 800 wide becomes 200.
    if (it == points.end()) {
        if (points.size() >= size_t(QV_TOUCH_MAX_CONTACTS)) return; // an extra contact is ignored
        it = points.emplace(id, TouchPoint{0.0f, 0.0f, true}).first;
    }
    it->second.x = e.tfinger.x * float(w);
    it->second.y = e.tfinger.y * float(h);
}

void qv_Mouse_EmulateTouch(qvInputDevice& mouse)
{
    auto& points = qv_WindowState().touchPoints;
    qvKeyEntry* keys = qv_Keyboard_KeyTable();
    bool down = keys && (keys[QV_KEY_MOUSE_LEFT].flags & QV_KEY_DOWN);
    if (!down) {
        if (s_emulating) points.clear();
        s_emulating = false;
        return;
    }
    // A press starts an emulated contact only while the map is empty, so fingers already down take
    // precedence. While the button is held, the contact follows the mouse.
    if (points.empty()) {
        s_emulatedId += 10;
        points.emplace(s_emulatedId, TouchPoint{float(mouse.x), float(mouse.y), true});
        s_emulating = true;
    }
    auto it = points.find(s_emulatedId);
    if (it != points.end()) {
        it->second.x = float(mouse.x);
        it->second.y = float(mouse.y);
    }
}
