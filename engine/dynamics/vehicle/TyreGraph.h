// The tyre graph: a debug console command that picks up to eight quantities of the current car's
// tyre model and draws them, one column a step, into the 256 x 256 image "TyreGraph". Each trace
// has a colour, a channel (0 off, else channel index + 1) and the range its column maps from
// bottom (minimum) to top (maximum). The state is made on the command's first use and kept.
#pragma once

#include "engine/dynamics/vehicle/PhysicsCar.h"

#include <cstdint>

struct qvImage;

constexpr int QV_TYREGRAPH_SIZE = 256;
constexpr int QV_TYREGRAPH_TRACES = 8;
constexpr int QV_TYREGRAPH_CHANNELS = 37;
constexpr uint32_t QV_TYREGRAPH_BACKGROUND = 0xFFFF0000u;

struct qvTyreTrace {
    uint32_t colour;
    int channel; // 0 off, else channel index + 1
    float maximum;
    float minimum;
};

struct qvTyreChannel {
    const char* name;
    float minimum, maximum;
};

const qvTyreChannel* qv_TyreGraph_Channels(); // the 37 channels in order

// Makes the image and the traces once; the traces (none before the first use).
void qv_TyreGraph_Setup();
qvTyreTrace* qv_TyreGraph_Traces();
qvImage* qv_TyreGraph_Image();
// The console handler of TyreGraph.
void qv_TyreGraph_Command(int argc, const char* const* argv, void* user = nullptr);
extern const char* const QV_TYREGRAPH_HELP;
// Puts the command on the console with its help text (nothing in the product does). 0, or the
// console's code.
int qv_TyreGraph_Register();

// A channel's value for the car (0 for an index out of range or a car without a body).
float qv_TyreGraph_Sample(PhysicsCar* car, int channel);
// Draws the next column from the car (the background, then each trace that is on); the column
// after the last one is the first again. Nothing before the first use of the command.
void qv_TyreGraph_Step(PhysicsCar* car);
int qv_TyreGraph_Column(); // the column the next step draws
// Back to the state of the first use: the image cleared, column 0, the traces off with their
// default colours and no range (nothing when the command was never used).
void qv_TyreGraph_Reset();
