// The input names: one constant table of 201 rows through which mapping files name every key,
// pad control, mouse axis, motion sensor and mouse key. Rows are searched in order without
// regard to case, so a name that occurs twice resolves to its first row (the mouse wheel names
// to the mouse keys). Code -1 stands for any key, -2 for any mouse button.
#pragma once

#include <string_view>

enum qvInputKind : int {
    QV_INPUT_KEY = 0,        // code: key code
    QV_INPUT_PAD = 1,        // code: pad control number
    QV_INPUT_MOUSE_AXIS = 2, // code: mouse control number
    QV_INPUT_SENSOR = 3,     // code: pad control number
    QV_INPUT_MOUSE_KEY = 4,  // code: key code 240-245
};
constexpr int QV_INPUT_ANY_KEY = -1;
constexpr int QV_INPUT_ANY_MOUSE_BUTTON = -2;

struct qvInputName {
    const char* name;
    int kind;
    int code;
};

constexpr int QV_INPUT_NAME_COUNT = 201;
const qvInputName* qv_InputNames(); // QV_INPUT_NAME_COUNT rows
// The first row with that name (any case), or -1.
int qv_InputNames_Find(std::string_view name);
