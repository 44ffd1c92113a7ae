/*
 * Plots chosen values of a car as a scrolling strip chart, configured from console text. All
 * functions share one function-local state: the command handler creates it and edits the traces,
 * and the per-step function reads those traces, samples the car through the channel table and
 * paints a column. Stepping does nothing until setup has made both traces and image. Sampling only
 * reads the shared state, while stepping records the body velocity that the acceleration channels
 * compare against on the next step.
 */
#include "engine/dynamics/vehicle/TyreGraph.h"

#include "engine/physics/PhysicsObject.h"
#include "engine/render/Image.h"
#include "engine/render/ImageFill.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

const char* const QV_TYREGRAPH_HELP = "Draws a graph of tyre model data\nTyreGraph <graph_index> <command> <data>\n";

namespace {

constexpr const char* kIncorrect = "Incorrect parameters\n";

// The order is fixed by qv_TyreGraph_Sample, which picks each quantity by its index here.
// Inserting or moving a row means renumbering the ranges there, and per-wheel groups must stay
// four long and start at index 1 plus a multiple of four.
const qvTyreChannel kChannels[QV_TYREGRAPH_CHANNELS] = {
    {"curvature", -0.5f, 0.5f},
    {"long_slip1", -1.2f, 1.2f},
    {"long_slip2", -1.2f, 1.2f},
    {"long_slip3", -1.2f, 1.2f},
    {"long_slip4", -1.2f, 1.2f},
    {"lat_slip1", -1.2f, 1.2f},
    {"lat_slip2", -1.2f, 1.2f},
    {"lat_slip3", -1.2f, 1.2f},
    {"lat_slip4", -1.2f, 1.2f},
    {"v_force1", 0.0f, 7000.0f},
    {"v_force2", 0.0f, 7000.0f},
    {"v_force3", 0.0f, 7000.0f},
    {"v_force4", 0.0f, 7000.0f},
    {"defl1", -0.2f, 0.2f},
    {"defl2", -0.2f, 0.2f},
    {"defl3", -0.2f, 0.2f},
    {"defl4", -0.2f, 0.2f},
    {"drive_torque1", -5000.0f, 5000.0f},
    {"drive_torque2", -5000.0f, 5000.0f},
    {"drive_torque3", -5000.0f, 5000.0f},
    {"drive_torque4", -5000.0f, 5000.0f},
    {"omegax", -2.0f, 2.0f},
    {"omegay", -2.0f, 2.0f},
    {"omegaz", -2.0f, 2.0f},
    {"accx", -20.0f, 20.0f},
    {"accy", -20.0f, 20.0f},
    {"accz", -20.0f, 20.0f},
    {"roll", -20.0f, 20.0f},
    {"speed", -50.0f, 50.0f},
    {"slippageX_1", -1.0f, 1.0f},
    {"slippageX_2", -1.0f, 1.0f},
    {"slippageX_3", -1.0f, 1.0f},
    {"slippageX_4", -1.0f, 1.0f},
    {"slippageY_1", -1.0f, 1.0f},
    {"slippageY_2", -1.0f, 1.0f},
    {"slippageY_3", -1.0f, 1.0f},
    {"slippageY_4", -1.0f, 1.0f},
};

const uint32_t kDefaultColours[QV_TYREGRAPH_TRACES] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF008080u,
                                                       0xFF800080u, 0xFF808000u, 0xFF555555u, 0xFF408040u};

// Lives for the whole run. A non-null traces pointer doubles as the mark that setup has run, while
// image can still be null after setup if neither kind of image could be made.
struct GraphState {
    qvImage* image = nullptr;
    qvTyreTrace* traces = nullptr;
    int column = 0;
    // The last sampled body-frame velocity, for the accelerations.
    qvV3 lastVelocity{};
    bool haveVelocity = false;
};

GraphState& State()
{
    static GraphState state;
    return state;
}

// The image's pixels through the image layer's lock (a CPU image when no device gives one).
qvImage* MakeImage()
{
    qvImage* image = qv_Image_Create("TyreGraph", QV_TYREGRAPH_SIZE, QV_TYREGRAPH_SIZE, 5, 5, 0);
    // The lock is only a trial: it is undone at once on success, and on failure the image is
    // released and replaced by the CPU one.
    if (image && qv_LockImgMap(image, -1) == 0) {
        qv_Image_Unlock(image, -1);
    } else {
        if (image) qv_Image_Release(image);
        image = qv_Image_CreateCPU("TyreGraph", QV_TYREGRAPH_SIZE, QV_TYREGRAPH_SIZE, QV_IMAGE_ARGB8888);
    }
    if (!image) return nullptr;
    qv_Image_Clear(image, QV_TYREGRAPH_BACKGROUND);
    image->flags3 |= QV_IMG3_DYNAMIC;
    return image;
}

// The trace digits "1".."8" of a list, as indices; -1 for any other character.
int TraceDigit(char c) { return c >= '1' && c <= '8' ? c - '1' : -1; }

void PrintUsage()
{
    qv_Console_Printf("TyreGraph <graph_index> <command> <data>\n");
    qv_Console_Printf("<graph_index>  = 1-8\n");
    qv_Console_Printf("<command>  = type, colour, min, max, off \n");
    qv_Console_Printf("\ndata for type\n\n   ");
    for (int i = 0; i < QV_TYREGRAPH_CHANNELS; ++i) {
        qv_Console_Printf("%s ", kChannels[i].name);
        if (i % 6 == 5) qv_Console_Printf("\n   ");
    }
    qv_Console_Printf("\ndata for colour r,g,b\n");
    qv_Console_Printf("\ndata for min/max = float\n\n");
}

void PrintTrace(const qvTyreTrace& t)
{
    // The stored channel is one above the table index, so 10 names kChannels[9], "v_force1".
    const char* name = t.channel > 0 && t.channel <= QV_TYREGRAPH_CHANNELS ? kChannels[t.channel - 1].name : "off";
    qv_Console_Printf("type = %s\ncolour = %i,%i,%i\nmin = %1.2f\nmax = %1.2f\n", name, int(t.colour >> 16 & 0xFF),
                      int(t.colour >> 8 & 0xFF), int(t.colour & 0xFF), double(t.minimum), double(t.maximum));
}

// Ignores case and returns the first name in table order that starts with the prefix, so "v_force"
// finds v_force1 at index 9 and "acc" finds accx.
int FindChannel(const char* prefix)
{
    const size_t n = std::strlen(prefix);
    for (int i = 0; i < QV_TYREGRAPH_CHANNELS; ++i)
        if (strncasecmp(kChannels[i].name, prefix, n) == 0) return i;
    return -1;
}

// Works through the digits in order and stops at the first bad one, with the traces before it
// already changed. "123 type v_force" puts table indices 9, 10 and 11 on traces 1, 2 and 3, stored
// as 10, 11 and 12.
void SetTraces(const char* digits, const char* command, const char* data)
{
    qvTyreTrace* traces = State().traces;
    for (int k = 0; digits[k]; ++k) {
        const int t = TraceDigit(digits[k]);
        if (t < 0) {
            qv_Console_Printf("%s", kIncorrect);
            return;
        }
        qvTyreTrace& trace = traces[t];
        if (strcasecmp(command, "type") == 0) {
            const int i = FindChannel(data);
            if (i < 0) {
                qv_Console_Printf("%s", kIncorrect);
                return;
            }
            trace.minimum = kChannels[i].minimum;
            trace.maximum = kChannels[i].maximum;
            // A list of digits shows the channels after the one named; past the last channel
            // there is nothing to show and the trace is switched off.
            trace.channel = i + k < QV_TYREGRAPH_CHANNELS ? i + k + 1 : 0;
        } else if (strcasecmp(command, "min") == 0) {
            float v;
            // Text that does not parse as a number leaves the old limit in place without a
            // message.
            if (std::sscanf(data, "%f", &v) == 1) trace.minimum = v;
        } else if (strcasecmp(command, "max") == 0) {
            float v;
            if (std::sscanf(data, "%f", &v) == 1) trace.maximum = v;
        } else if (strcasecmp(command, "colour") == 0) {
            int r, g, b;
            if (std::sscanf(data, "%i,%i,%i", &r, &g, &b) != 3) {
                qv_Console_Printf("%s", kIncorrect);
                return;
            }
            // Clamping comes before packing, since a value such as 300 would otherwise spill its
            // high bits into the neighbouring colour byte.
            r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
            trace.colour = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            return;
        } else {
            qv_Console_Printf("%s", kIncorrect);
        }
    }
}

} // namespace

const qvTyreChannel* qv_TyreGraph_Channels() { return kChannels; }

void qv_TyreGraph_Setup()
{
    GraphState& s = State();
    if (s.traces) return;
    s.image = MakeImage();
    s.traces = new qvTyreTrace[QV_TYREGRAPH_TRACES]{};
    for (int i = 0; i < QV_TYREGRAPH_TRACES; ++i) s.traces[i].colour = kDefaultColours[i];
}

// Keeps the image and the trace array allocated, so pointers already handed out stay valid.
void qv_TyreGraph_Reset()
{
    GraphState& s = State();
    if (!s.traces) return;
    for (int i = 0; i < QV_TYREGRAPH_TRACES; ++i) s.traces[i] = qvTyreTrace{kDefaultColours[i], 0, 0.0f, 0.0f};
    if (s.image) qv_Image_Clear(s.image, QV_TYREGRAPH_BACKGROUND);
    s.column = 0;
    s.haveVelocity = false;
}

qvTyreTrace* qv_TyreGraph_Traces() { return State().traces; }
qvImage* qv_TyreGraph_Image() { return State().image; }
int qv_TyreGraph_Column() { return State().column; }

// argv starts at the graph index, not at the command's own name. Setup runs before the arguments
// are looked at, so even the usage text or a bare "on" creates the state.
void qv_TyreGraph_Command(int argc, const char* const* argv, void*)
{
    qv_TyreGraph_Setup();
    qvTyreTrace* traces = State().traces;
    switch (argc) {
    case 0: PrintUsage(); return;
    case 1: {
        if (strcasecmp(argv[0], "off") == 0 || strcasecmp(argv[0], "on") == 0) return;
        int t = 0;
        if (std::sscanf(argv[0], "%i", &t) == 1 && t >= 1 && t <= QV_TYREGRAPH_TRACES) PrintTrace(traces[t - 1]);
        else qv_Console_Printf("%s", kIncorrect);
        return;
    }
    case 2:
        if (strcasecmp(argv[1], "off") != 0) {
            qv_Console_Printf("%s", kIncorrect);
            return;
        }
        for (const char* c = argv[0]; *c; ++c) {
            const int t = TraceDigit(*c);
            if (t < 0) {
                qv_Console_Printf("%s", kIncorrect);
                return;
            }
            // Colour and range survive switching off; only the channel is cleared.
            traces[t].channel = 0;
        }
        return;
    case 3: SetTraces(argv[0], argv[1], argv[2]); return;
    default: qv_Console_Printf("%s", kIncorrect); return;
    }
}

int qv_TyreGraph_Register() { return qv_Console_Register("TyreGraph", qvConsoleFlags::None, QV_TYREGRAPH_HELP, qv_TyreGraph_Command); }

float qv_TyreGraph_Sample(PhysicsCar* car, int channel)
{
    const qvPhysicsObject* body = car ? qv_Car_Body(car) : nullptr;
    if (!body || channel < 0 || channel >= QV_TYREGRAPH_CHANNELS) return 0.0f;
    GraphState& s = State();
    // Maps each group of four onto wheels 0 to 3: channels 1, 5 and 29 give 0, and channel 12
    // gives 11 & 3 = 3. The eight single channels 21 to 28 keep the later groups aligned.
    const int w = (channel - 1) & 3;
    if (channel == 0) return car->curvature;
    if (channel <= 4) return car->longSlip[w];
    if (channel <= 8) return car->lateralSlip[w];
    if (channel <= 12) return car->load[w];
    if (channel <= 16) return car->maxExtension[w] - car->probe[w] - car->give[w]; // from the resting compression
    // Tyre force times wheel radius, the torque about the axle.
    if (channel <= 20) return car->longForce[w] * car->wheelRadius;
    if (channel == 21) return body->angularVelocity.x;
    if (channel == 22) return body->angularVelocity.y;
    if (channel == 23) return body->angularVelocity.z;
    if (channel <= 26) {
        // The change of the body-frame velocity over the step since the last column.
        const qvV3 d = s.haveVelocity ? qvV3{body->localVelocity.x - s.lastVelocity.x, body->localVelocity.y - s.lastVelocity.y,
                                             body->localVelocity.z - s.lastVelocity.z}
                                      : qvV3{};
        const float a[3] = {d.x / QV_CAR_STEP, d.y / QV_CAR_STEP, d.z / QV_CAR_STEP};
        return a[channel - 24];
    }
    if (channel == 27) {
        // The body's roll in degrees: how far its side axis leans out of the horizontal.
        const qvM34& m = body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
        // The clamp keeps rounding just past 1 from making asin return NaN. A side axis with y =
        // 0.5 reads 30 degrees.
        return std::asin(std::clamp(m.X.y, -1.0f, 1.0f)) * 57.29578f;
    }
    if (channel == 28) return qv_Car_ForwardSpeed(car);
    if (channel <= 32) return car->slippage[w];
    return car->lateralSpeed[w];
}

void qv_TyreGraph_Step(PhysicsCar* car)
{
    GraphState& s = State();
    if (!s.traces || !s.image) return;
    float values[QV_TYREGRAPH_TRACES];
    // Every trace is sampled before lastVelocity is overwritten below; the other order would make
    // the accelerations zero.
    for (int t = 0; t < QV_TYREGRAPH_TRACES; ++t)
        values[t] = s.traces[t].channel ? qv_TyreGraph_Sample(car, s.traces[t].channel - 1) : 0.0f;
    if (const qvPhysicsObject* body = car ? qv_Car_Body(car) : nullptr) {
        s.lastVelocity = body->localVelocity;
        s.haveVelocity = true;
    }
    // The velocity is already stored here, so a failed lock loses a column but the next
    // acceleration still spans one step.
    if (qv_LockImgMap(s.image, -1) != 0) return;
    const int x = s.column;
    // Wipes what was drawn in this column on the previous pass.
    for (int y = 0; y < QV_TYREGRAPH_SIZE; ++y) qv_Image_SetPixel(s.image, x, y, 0xFF, 0xFF, 0x00, 0x00);
    for (int t = 0; t < QV_TYREGRAPH_TRACES; ++t) {
        const qvTyreTrace& trace = s.traces[t];
        // An empty range, as after a reset, would divide by zero.
        if (!trace.channel || trace.maximum == trace.minimum) continue;
        const float f = (values[t] - trace.minimum) / (trace.maximum - trace.minimum);
        if (!std::isfinite(f)) continue;
        // Row 0 is the top, hence the flip. On a range of -20 to 20, a value of 10 gives f = 0.75,
        // rounds to 191 and lands on row 64. Values outside the range stick to the edge row, and a
        // later trace covers an earlier one on the same pixel.
        const int y = QV_TYREGRAPH_SIZE - 1 - std::clamp(int(std::lround(f * float(QV_TYREGRAPH_SIZE - 1))), 0, QV_TYREGRAPH_SIZE - 1);
        const uint32_t c = trace.colour;
        qv_Image_SetPixel(s.image, x, y, uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    qv_Image_Unlock(s.image, -1);
    s.column = (s.column + 1) % QV_TYREGRAPH_SIZE;
}
