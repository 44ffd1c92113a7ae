// A recorded input script: frames of input written straight into the keyboard, mouse and pad
// device records, so that the control layer (qv_Control_*) answers as it would for real input.
// The script is text, one change a line:
//   <frame> <seat> <device> <input> <state> [<x> <y>]
// device is "key", "mouse" or "pad"; input an input name of the binding files ("PC_RETURN",
// "BUT_A", "LSTICK_UP", "PC_MOUSE_LEFT"); state "down", "up" or an axis value (0..1; 0 is up).
// A mouse line may carry the cursor position. States last until a later line changes them;
// "#" starts a comment. Apply(frame) writes the frame's states: current, previous, pressed
// (down this frame and not the frame before) and repeat (= pressed) of every touched record,
// the keyboard's key table and the values. A pad line gives its seat (the control layer's
// player slot) a pad record of its own. The engine's own qv_Input_Update must not run between
// two Apply calls: it would poll the real devices over the recorded states.
#pragma once

#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gfx_test {

class InputScript {
public:
    enum Device : int32_t { DEVICE_KEY = 0,
                            DEVICE_MOUSE = 1,
                            DEVICE_PAD = 2 };
    struct Line {
        int64_t frame = 0;
        int32_t seat = 0;
        int32_t device = DEVICE_KEY;
        std::string input;
        float value = 0.0f;
        bool hasPointer = false;
        int32_t x = 0, y = 0;
    };

    InputScript() = default;
    explicit InputScript(const std::string& text) { Parse(text); }

    // Appends the lines of a text; a malformed line throws std::runtime_error with its number.
    void Parse(const std::string& text)
    {
        std::istringstream in(text);
        std::string raw;
        int32_t number = 0;
        while (std::getline(in, raw)) {
            ++number;
            if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
            std::istringstream fields(raw);
            std::string device, state;
            Line line;
            if (!(fields >> line.frame)) {
                if (raw.find_first_not_of(" \t\r") == std::string::npos) continue;
                throw std::runtime_error("input script line " + std::to_string(number) + ": no frame");
            }
            if (!(fields >> line.seat >> device >> line.input >> state))
                throw std::runtime_error("input script line " + std::to_string(number) + ": too short");
            if (device == "key") line.device = DEVICE_KEY;
            else if (device == "mouse") line.device = DEVICE_MOUSE;
            else if (device == "pad") line.device = DEVICE_PAD;
            else throw std::runtime_error("input script line " + std::to_string(number) + ": device " + device);
            if (state == "down") line.value = 1.0f;
            else if (state == "up") line.value = 0.0f;
            else line.value = std::stof(state);
            if (fields >> line.x >> line.y) line.hasPointer = true;
            if (line.seat < 0 || line.seat >= QV_CONTROL_PLAYERS)
                throw std::runtime_error("input script line " + std::to_string(number) + ": seat");
            m_lines.push_back(line);
        }
    }
    // A press on one frame and the release on the next.
    void Tap(int64_t frame, int32_t seat, Device device, const std::string& input)
    {
        m_lines.push_back(Line{frame, seat, device, input, 1.0f});
        m_lines.push_back(Line{frame + 1, seat, device, input, 0.0f});
    }
    void Add(const Line& line) { m_lines.push_back(line); }
    // Forgets the lines of the frames before frame (already applied), so that a long run that
    // keeps adding presses applies only what is still to come.
    void DropBefore(int64_t frame)
    {
        std::erase_if(m_lines, [frame](const Line& line) { return line.frame < frame; });
    }
    int64_t LastFrame() const
    {
        int64_t last = 0;
        for (const Line& line : m_lines)
            last = std::max(last, line.frame);
        return last;
    }

    // Writes the states of a frame (frames are applied in increasing order).
    void Apply(int64_t frame)
    {
        for (const Line& line : m_lines)
            if (line.frame == frame) Set(line);
        Write();
    }

private:
    struct Target {
        qvInputDevice* record = nullptr;
        int32_t bit = -1;
        int32_t key = -1; // the keyboard's key table entry
    };

    Target Resolve(const Line& line)
    {
        int kind = -1;
        const int code = qv_Control_FindByName(line.input.c_str(), kind);
        if (code < 0) throw std::runtime_error("input script: unknown input " + line.input);
        Target t;
        if (kind == 0 || kind == 4) { // keyboard keys and the mouse keys of its key table
            t.record = qv_Input_CurrentKeyboard();
            t.bit = qv_Keyboard_FindListKey(code);
            t.key = code;
        } else if (kind == 1) {
            t.record = PadOf(line.seat);
            t.bit = code;
        } else {
            t.record = qv_Input_CurrentMouse();
            t.bit = code;
        }
        if (t.record == nullptr) throw std::runtime_error("input script: no device for " + line.input);
        return t;
    }

    qvInputDevice* PadOf(int32_t seat)
    {
        if (auto it = m_pads.find(seat); it != m_pads.end()) return &qv_Input_Devices()[it->second];
        qvInputDevice* record = qv_Input_NextRecord();
        if (record == nullptr) return nullptr;
        const int index = int(record - qv_Input_Devices());
        qv_Input_SetDefaults(*record, index);
        record->type = QV_DEVICE_CONTROLLER;
        record->flags = QV_DEVICE_PRESENT;
        record->controlCount = QV_PAD_CONTROL_COUNT;
        record->userIndex = uint16_t(seat);
        ++qv_Input_DeviceCount();
        qv_Control_SetPlayerDevice(index, seat, 1);
        qv_Control_SetPlayerActiveDevice(seat, index);
        m_pads[seat] = index;
        return record;
    }

    void Set(const Line& line)
    {
        Target t = Resolve(line);
        if (line.device == DEVICE_MOUSE && line.hasPointer) {
            qvInputDevice* mouse = qv_Input_CurrentMouse();
            if (mouse) {
                mouse->x = line.x;
                mouse->y = line.y;
                mouse->pending = true;
            }
        }
        m_state[t.record][t.bit] = line.value;
        if (t.key >= 0) m_keys[t.key] = line.value > 0.0f;
        m_touched[t.record] = true;
    }

    void Write()
    {
        for (auto& [record, values] : m_state) {
            qvInputDevice& d = *record;
            d.previous = d.current;
            for (const auto& [bit, value] : values) {
                if (bit < 0 || bit >= QV_INPUT_MAX_CONTROLS) continue;
                d.current.Assign(bit, value > 0.0f);
                d.value[bit] = value;
                d.value8[bit] = int8_t(value * 127.0f);
                d.value16[bit] = int16_t(value * 32767.0f);
            }
            for (int w = 0; w < 4; ++w) {
                d.pressed.w[w] = d.current.w[w] & ~d.previous.w[w];
                d.repeat.w[w] = d.pressed.w[w];
            }
            if (d.pressed.w[0] | d.pressed.w[1] | d.pressed.w[2] | d.pressed.w[3]) d.flags |= QV_DEVICE_SEEN;
        }
        if (qvKeyEntry* table = qv_Keyboard_KeyTable()) {
            for (auto& [key, down] : m_keys) {
                qvKeyEntry& entry = table[key & 255];
                const bool was = entry.flags & QV_KEY_DOWN;
                entry.flags = down ? (QV_KEY_DOWN | (was ? 0u : QV_KEY_PRESSED | QV_KEY_REPEATED)) : 0u;
            }
        }
    }

    std::vector<Line> m_lines;
    std::map<qvInputDevice*, std::map<int32_t, float>> m_state;
    std::map<qvInputDevice*, bool> m_touched;
    std::map<int32_t, bool> m_keys;
    std::map<int32_t, int> m_pads; // seat -> record
};

} // namespace gfx_test
