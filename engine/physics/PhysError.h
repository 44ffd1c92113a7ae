// Error reporting and the per-world collision settings of the physics library. A physics error
// is fatal: the installed callback (if any) hears it first, then the fatal report ends the
// program with the title "Physics Error". The maths-error report of the contact lists speaks
// once per run through a latch that tests can reset. Nothing here is per call: collision keeps
// its call state on its own stack, and a world passes its qvPhysCollisionContext to every call,
// so worlds may step on separate threads.
#pragma once

#include <functional>

// Reports physics error number with its text (null prints "Error = <number>") and ends the
// program. Returns only when another fatal report is already being made.
void qv_Phys_ReportError(int number, const char* text);
// The program's physics error callback, called before the report; an empty function removes it.
void qv_Phys_SetErrorCallback(std::function<void(int number, const char* text)> callback);

// The once-per-run latch of the maths-error report: true for the first caller only.
bool qv_Phys_TakeMathsErrorLatch();
void qv_Phys_ResetMathsErrorLatch(); // tests

// The settings one world's collision reads: the margin of the object-pair culling (written at
// the start of each frame), and the level with its all-below flag (rewritten by the level
// marking of every body before it collides).
struct qvPhysCollisionContext {
    float margin = 0.015f;
    float level = 0;       // 0: no level
    bool allBelow = false; // every face of the last marked body lies below the level
};
