// Script types of the maths values: "qvV2", "qvV3", "qvV4", "qvColour" and "qvM34". A value is a
// box (LuaValueBoxes.h) whose pointer shows either its own copy or engine storage (a reference
// push), so writes through a script value change what it points at. Vector components are read
// by 1-based number or by letter (x y z w, either case); colour components by R G B A and read
// back multiplied by 255; matrix rows by "R1".."R4" (X, Y, Z axes and the position), each row a
// "qvV3" reference into the matrix. Matrix products read "A then B": apply A first, then B, so
// m * n gives n then m.
// Arithmetic is done on 32-bit floats; operands of the wrong kind raise the pops' mismatch texts.
#pragma once

#include "engine/script/LuaValueBoxes.h"

// Registers the five classes (constructor globals and metatables) on the thread's current
// globals, in the order qvV2, qvV3, qvV4, qvColour, qvM34.
void qv_Lua_RegisterMathTypes(lua_State* L);

// "A then B": the matrix that transforms like applying first, then second.
void qv_Lua_M34Then(const qvM34& first, const qvM34& second, qvM34& out);
