// On-screen touch controls: sticks, sliders, buttons and a rotation dial laid out in client
// pixels, gathered in a control set that feeds one input device record of type 19, so the
// control mappings read touch with the pad control numbers. Contacts come from SDL's finger
// events into the window's touch-point map (at most 11 at once; more are ignored), and the left
// mouse button can stand in for one contact. Each frame the device poll dispatches the contacts
// to the controls (a new contact to the first control in list order that takes it) and copies
// the controls' outputs into the record. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

union SDL_Event;
struct qvInputDevice;

// Answers of the touch handlers.
enum : int {
    QV_TOUCH_KEPT = 0,     // a held contact that is still inside
    QV_TOUCH_CONSUMED = 1, // the control took (or let go of) the contact
    QV_TOUCH_IGNORED = 2,  // not for this control
};

class qvTouchControl {
public:
    virtual ~qvTouchControl() = default;
    virtual bool HitTest(float x, float y) const;
    virtual int TouchDown(float x, float y);
    virtual int TouchMove(float x, float y);
    virtual int TouchUp(float x, float y);
    virtual void Update() {}
    virtual int OutputCount() const { return 2; }
    virtual float Value(int output) const { return output >= 0 && output < 2 ? m_values[output] : 0.0f; }
    int ControlNumber(int output) const { return output >= 0 && output < 2 ? m_controls[output] : -1; }
    virtual void PostProcess(int output, qvInputDevice& device);
    virtual float CentreX() const { return m_x + m_width * 0.5f; }
    virtual float CentreY() const { return m_y + m_height * 0.5f; }

    bool Active() const { return m_active; }
    bool touched = false; // a contact reached the control this frame

protected:
    float m_x = 0.0f, m_y = 0.0f, m_width = 0.0f, m_height = 0.0f;
    bool m_active = false;
    float m_values[2] = {};
    int m_controls[2] = {-1, -1};
};

// A stick: outputs in -1..1 from the contact's offset from the centre over the radius, y up.
class qvTouchStick : public qvTouchControl {
public:
    qvTouchStick(float centreX, float centreY, float radius, int controlX, int controlY);
    bool HitTest(float x, float y) const override;
    int TouchDown(float x, float y) override;
    int TouchMove(float x, float y) override;
    int TouchUp(float x, float y) override;
    void PostProcess(int output, qvInputDevice& device) override;
    float CentreX() const override { return m_cx; }
    float CentreY() const override { return m_cy; }

private:
    void Move(float x, float y);
    float m_cx, m_cy, m_radius;
};
// value clamped to -1..1 and raised to a power, keeping its sign.
float qv_Touch_ResponseCurve(float value, float power);
// Splits the left stick (controls 0-6) or the right stick (7-13) into directions.
void qv_Touch_SplitStickOutputs(qvInputDevice& device, int control);

// A slider along a segment, from minimum at (x0, y0) to maximum at (x1, y1); hit within the
// given thickness of the segment's box.
class qvTouchSlider : public qvTouchControl {
public:
    qvTouchSlider(float x0, float y0, float x1, float y1, float minimum, float maximum, int control, float thickness = 32.0f);
    int TouchDown(float x, float y) override;
    int TouchMove(float x, float y) override;
    int TouchUp(float x, float y) override;
    int OutputCount() const override { return 1; }
    // The slider's value for a point, projected onto the segment and clamped to its ends.
    float ProjectOnSegment(float x, float y) const;
    void SetCentring(bool on) { m_centring = on; }
    float Current() const { return m_values[0]; }

private:
    float m_x0, m_y0, m_x1, m_y1, m_min, m_max;
    bool m_centring = false;
};

// A button: value 1 while a contact holds it.
class qvTouchButton : public qvTouchControl {
public:
    qvTouchButton(float x, float y, float width, float height, int control);
    void Update() override;
    int OutputCount() const override { return 1; }
};

// A rotation dial: drags turn pitch and yaw (degrees, 0 up to 360) and set an attached node's
// orientation; the outputs are the drag scaled by the gain, in -1..1.
class qvTouchDial : public qvTouchControl {
public:
    qvTouchDial(float x, float y, float width, float height, float gain, qvM34* node = nullptr, int controlX = -1, int controlY = -1);
    int TouchDown(float x, float y) override;
    int TouchMove(float x, float y) override;
    int TouchUp(float x, float y) override;
    float Pitch() const { return m_pitch; }
    float Yaw() const { return m_yaw; }

private:
    float m_lastX = 0.0f, m_lastY = 0.0f, m_gain;
    float m_pitch = 0.0f, m_yaw = 0.0f;
    qvM34* m_node;
};

// The controls of one touch device, in insertion order.
class qvTouchControlSet {
public:
    qvTouchControlSet() = default;
    qvTouchControlSet(const qvTouchControlSet&) = delete;
    qvTouchControlSet& operator=(const qvTouchControlSet&) = delete;
    ~qvTouchControlSet();

    // Makes the set's device record (the next table record); null when the table is full.
    qvInputDevice* CreateDevice();
    qvInputDevice* Device() const; // found by owner, so it follows the table's compaction
    qvTouchControl& Add(std::unique_ptr<qvTouchControl> control);
    const std::vector<std::unique_ptr<qvTouchControl>>& Controls() const { return m_controls; }
    // Hands the touch-point map's contacts to the controls.
    void Dispatch();

private:
    std::vector<std::unique_ptr<qvTouchControl>> m_controls;
    std::map<int64_t, qvTouchControl*> m_assigned; // contact id -> the control holding it
};

// Per frame for a type-19 record; true when the set has any control.
bool qv_Touch_UpdateDevice(qvTouchControlSet& set);
// SDL finger events into the touch-point map (positions times the window's size).
void qv_Touch_OnFingerEvent(const SDL_Event& event);
// The left mouse button as a contact (the message-fed mouse poll calls it when it is switched on).
void qv_Mouse_EmulateTouch(qvInputDevice& mouse);
