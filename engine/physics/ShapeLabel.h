// Shape labels: the 16-bit name of what a collision shape is made of, as dynamics object files
// write it. 43 labels are built in; other names met in files are registered on the fly, taking
// the smallest free number from 0x8000. The registry lives for the run and is emptied at
// dynamics shut-down; it is used from the main thread (loading and writing objects).
#pragma once

#include <cstdint>

constexpr int QV_SHAPE_LABEL_BUILTINS = 43;
constexpr uint16_t QV_SHAPE_LABEL_FIRST_REGISTERED = 0x8000;
constexpr uint16_t QV_SHAPE_LABEL_NONE = 0xFFFF;
constexpr int QV_SHAPE_LABEL_MAX_REGISTERED = 32767;

// The number of a name (exact bytes, built-in first), or 0xFFFF.
uint16_t qv_ShapeLabel_Find(const char* name);
// The name of a number, null when none.
const char* qv_ShapeLabel_Name(uint16_t number);
// Registers name without looking for it first; the new number, or 0 when the node pool cannot be
// made (engine error 14) or the registry is full.
uint16_t qv_ShapeLabel_Register(const char* name);
uint16_t qv_ShapeLabel_FindOrRegister(const char* name);
void qv_ShapeLabel_Clear();
void qv_ShapeLabel_Shutdown();
int qv_ShapeLabel_RegisteredCount();
