// The handling rows as console commands, the top-level vehicle commands and the car setup file.
#include "engine/dynamics/vehicle/HandlingCommands.h"

#include "engine/data/File.h"
#include "engine/data/Path.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/render/Material.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr const char* kIncorrect = "Incorrect parameters\n";
// Keeps the row commands from being registered twice, as CarHandling may be run many times.
bool gRegistered = false;

// The row number travels inside the pointer value, so nothing is allocated or owned. Row 0 becomes
// a null pointer, which means a handler must not treat a null user as missing.
intptr_t RowOf(void* user) { return reinterpret_cast<intptr_t>(user); }
void* UserOf(int row) { return reinterpret_cast<void*>(intptr_t(row)); }

// "%f" as sscanf reads it: a leading number, anything after it ignored.
bool ReadFloat(const char* text, float& out)
{
    // "12abc" reads as 12. The "%f" conversion also accepts "inf" and "nan", so the handling
    // setters test the result with isfinite before storing it.
    return text && std::sscanf(text, "%f", &out) == 1;
}

// Clearing all four bytes and copying at most three keeps the last byte zero. "off" fills the
// space exactly, and anything longer is cut.
void SetText(qvHandlingValue& v, const char* s)
{
    std::memset(v.text, 0, 4);
    std::memcpy(v.text, s, std::min<size_t>(std::strlen(s), 3));
}

using Handler = void (*)(int, const char* const*, void*);
Handler SetterOf(int row);

} // namespace

// Returns only what follows the name, with its leading space and newline. The console and the
// setup file both put the name in front, so WheelMass at 10 gives "WheelMass 10.00" in either
// place. The row number must be in range, as it is not checked here.
std::string qv_CarCmd_RowText(const PhysicsCar* car, int row)
{
    const qvHandlingParameter& p = qv_Handling_Table()[row];
    char line[256];
    if (p.kind == qvHandlingKind::Text) {
        char text[4];
        std::memcpy(text, car->handling->rows[row].text, 3);
        text[3] = 0;
        std::snprintf(line, sizeof line, " %s\n", text);
    } else {
        // Torque and GearRatios also come this way. Their format is a bare newline, so the extra
        // argument is ignored and only the name shows on the line.
        std::snprintf(line, sizeof line, p.format, double(car->handling->rows[row].f));
    }
    return line;
}

void qv_CarCmd_PrintRow(const PhysicsCar* car, int row)
{
    qv_Console_Printf("%s%s", qv_Handling_Table()[row].name, qv_CarCmd_RowText(car, row).c_str());
}

PhysicsCar* qv_CarCmd_CurrentCar() { return qv_CarList_FindCurrent(); }

// Without an argument the row is printed; with one it is set. A value outside the row's range is
// refused, not clamped, and the old value stays. For WheelMass, with a range of 0.5 to 500, "500"
// is taken and "0" is turned down.
void qv_CarCmd_SetFloatInRange(int argc, const char* const* argv, void* user)
{
    const int row = int(RowOf(user));
    if (row < 0 || row >= QV_HANDLING_ROWS) return;
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        return;
    }
    if (argc == 0) {
        qv_CarCmd_PrintRow(car, row);
        return;
    }
    const qvHandlingParameter& p = qv_Handling_Table()[row];
    float v = 0;
    if (argc == 1 && ReadFloat(argv[0], v) && std::isfinite(v) && v >= p.minimum && v <= p.maximum) {
        car->handling->rows[row].f = v;
        car->handling->dirty = 1;
        return;
    }
    qv_Console_Printf("%s", kIncorrect);
}

// Expects the row number of an on/off row in user and does not check it; SetterOf picks this
// handler for three such rows only. The stored word is lower case however it was typed, so "ON" is
// kept as "on".
void qv_CarCmd_SetOnOff(int argc, const char* const* argv, void* user)
{
    const int row = int(RowOf(user));
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        if (argc != 1) qv_Console_Printf("%s", kIncorrect);
        return;
    }
    if (argc == 0) {
        qv_CarCmd_PrintRow(car, row);
        return;
    }
    if (argc == 1 && (strcasecmp(argv[0], "on") == 0 || strcasecmp(argv[0], "off") == 0)) {
        SetText(car->handling->rows[row], strcasecmp(argv[0], "on") == 0 ? "on" : "off");
        car->handling->dirty = 1;
        return;
    }
    qv_Console_Printf("%s", kIncorrect);
}

void qv_CarCmd_GearBox(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        return;
    }
    if (argc == 0) {
        qv_CarCmd_PrintRow(car, HR_GearBox);
        return;
    }
    if (argc == 1 && std::strlen(argv[0]) == 1 && (std::toupper(argv[0][0]) == 'M' || std::toupper(argv[0][0]) == 'A')) {
        // SetText measures its input with strlen, so the single letter needs its own terminator.
        // Both "a" and "A" are stored as "A".
        const char letter[2] = {char(std::toupper(argv[0][0])), 0};
        SetText(car->handling->rows[HR_GearBox], letter);
        car->handling->dirty = 1;
        return;
    }
    qv_Console_Printf("%s", kIncorrect);
}

void qv_CarCmd_Engine(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        return;
    }
    if (argc == 0) {
        qv_Console_Printf("\n");
        // Depends on the engine rows being numbered in one unbroken run from HR_Engine to
        // HR_NumGears.
        for (int r = HR_Engine; r <= HR_NumGears; ++r) qv_CarCmd_PrintRow(car, r);
        qv_Console_Printf("\n");
    } else if (argc == 1) {
        car->handling->dirty = 1;
        if (strcasecmp(argv[0], "on") == 0 || strcasecmp(argv[0], "off") == 0)
            SetText(car->handling->rows[HR_Engine], strcasecmp(argv[0], "on") == 0 ? "on" : "off");
    } else {
        qv_Console_Printf("%s", kIncorrect);
    }
}

// Shows the curve as a chart, reads one point, or sets one point, for zero, one or two arguments.
// The curve has 21 points, one for each 1000 rpm from 0 to 20000, and is held in the car's engine
// and not in the handling rows.
void qv_CarCmd_Torque(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        return;
    }
    CarEngine* e = car->engine;
    const float maxRevs = car->handling->rows[HR_MaxRevs].f;
    const float redLine = car->handling->rows[HR_RedLine].f;
    int rpm = 0;
    float torque = 0;
    // A whole thousand within the curve's 21 points (and within MaxRevs when it is set).
    const auto pointOk = [&](int r, bool maxZeroAllows) {
        // These tests keep rpm / 1000 a valid index: 3000 gives point 3, while 2500 and 21000 are
        // refused. Only the setting form passes true for maxZeroAllows, so with MaxRevs at 0
        // points can still be set.
        if (r < 0 || r % 1000 != 0 || r > 20000) return false;
        if (maxZeroAllows && maxRevs == 0) return true;
        return float(r) <= maxRevs;
    };
    if (argc == 0) {
        qv_Console_Printf("\nTorque Nm\n");
        float largest = e->torque[0];
        for (int k = 1; float(k) < redLine / 1000 && k <= 20; ++k) largest = std::max(largest, e->torque[k]);
        // The chart starts one step above the largest torque found: 310 gives n = 15 and a top
        // line of 320. Each line covers a band of 20 around its value, open below and closed
        // above, so 310 is marked on the 300 line and no point is marked twice.
        const int n = int(largest / 20);
        // The red line is rounded up to a whole column: 6500 shows columns 0 to 7, and 6000 shows
        // 0 to 6.
        const int last = std::min(20, int((redLine + 999) / 1000));
        for (int line = (n + 1) * 20; line >= 0; line -= 20) {
            qv_Console_Printf("\n@M%3.0f", double(line));
            for (int k = 0; k <= last; ++k)
                qv_Console_Printf("%s", (float(line) - 10 < e->torque[k] && e->torque[k] <= float(line) + 10) ? "@M  +" : "@M   ");
        }
        qv_Console_Printf("\n\n@M     0  1  2  3  4  5  6  7  8  9 10   x1000 rpm\n");
        qv_Console_Printf("\n1.36Nm = 1lbft\n\n");
    } else if (argc == 1 && std::sscanf(argv[0], "%d", &rpm) == 1 && pointOk(rpm, false)) {
        qv_Console_Printf("Torque at %drpm = %3.1f ", rpm, double(e->torque[rpm / 1000]));
    } else if (argc == 2 && std::sscanf(argv[0], "%d", &rpm) == 1 && ReadFloat(argv[1], torque) && std::isfinite(torque) &&
               std::fabs(torque) <= 1e5f && pointOk(rpm, true)) {
        e->torque[rpm / 1000] = torque;
    } else {
        qv_Console_Printf("%s", kIncorrect);
    }
}

// Users give and see engine revs per wheel rev, while the engine keeps the inverse, so every value
// is inverted on its way in and out. A stored zero is shown as 0 to avoid dividing by it.
void qv_CarCmd_GearRatios(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No physics car");
        return;
    }
    CarEngine* e = car->engine;
    if (argc == 0) {
        qv_Console_Printf("Gear Ratios\n\n");
        for (int g = 1; g <= std::min(e->numGears, 10); ++g)
            qv_Console_Printf("%d: %2.3f\n", g, double(e->Ratio(g) != 0 ? 1 / e->Ratio(g) : 0));
        qv_Console_Printf("Reverse %f\n\n", double(e->Ratio(-1) != 0 ? 1 / e->Ratio(-1) : 0));
        return;
    }
    if (argc != 2) {
        qv_Console_Printf("%s", kIncorrect);
        return;
    }
    if (std::strlen(argv[0]) != 1) return; // a longer gear name is passed over
    const char c = argv[0][0];
    int gear = 0;
    if (c >= '1' && c <= '9') gear = c - '0';
    else if (c == 'R' || c == 'r') gear = -1;
    else {
        qv_Console_Printf("%s", kIncorrect);
        return;
    }
    float ratio = 0;
    // The lower bound keeps the inversion below away from zero. The bounds are on the size only,
    // so a negative ratio is accepted.
    if (!ReadFloat(argv[1], ratio) || !std::isfinite(ratio) || std::fabs(ratio) < 0.01f || std::fabs(ratio) > 100) {
        qv_Console_Printf("%s", kIncorrect);
        return;
    }
    // The table starts at reverse: R goes to slot 0, gear 1 to slot 2 and gear 9 to slot 10. A
    // ratio of 4 is stored as 0.25.
    e->gearTable[gear + 1] = 1 / ratio;
}

// No drive type is stored. Setting one writes the three differential thresholds and the torque
// split, and the printed letter is worked out from the split alone: 100 is r, 0 is f, and anything
// else, such as the default 65, is 4. A single letter that matches no type falls through to that
// printout.
void qv_CarCmd_DriveType(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No vehicle\n");
        return;
    }
    qvHandlingValue* r = car->handling->rows;
    if (argc == 1 && std::strlen(argv[0]) == 1) {
        car->handling->dirty = 1;
        const char c = char(std::tolower(argv[0][0]));
        struct Type {
            char letter;
            float f, r, m, split;
        } const types[] = {{'4', 10, 10, 10, 50}, {'f', 10, -1, -1, 0}, {'r', -1, 10, -1, 100}};
        for (const Type& t : types)
            if (t.letter == c) {
                r[HR_LSDThresholdF].f = t.f;
                r[HR_LSDThresholdR].f = t.r;
                r[HR_LSDThresholdM].f = t.m;
                r[HR_TorqueSplit].f = t.split;
                return;
            }
    }
    const float split = r[HR_TorqueSplit].f;
    qv_Console_Printf("%s %c\n", "DriveType", split == 100 ? 'r' : split == 0 ? 'f'
                                                                              : '4');
}

// Changes the body's mass and scales what depends on it by the same ratio. Going from 1000 to 1500
// kg multiplies the inertia, the base yaw inertia and the listed handling rows by 1.5.
void qv_CarCmd_VehicleMass(int argc, const char* const* argv, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!car || !body) {
        qv_Console_Printf("No Vehicle\n");
        return;
    }
    if (argc == 0) {
        qv_Console_Printf("Mass = %f\n", double(body->mass));
        return;
    }
    float mass = 0;
    // The body's present mass has to be above zero too, because the ratio divides by it.
    if (!ReadFloat(argv[0], mass) || !std::isfinite(mass) || mass < 1 || mass > 1e6f || body->mass <= 0) {
        qv_Console_Printf("%s", kIncorrect);
        return;
    }
    const float ratio = mass / body->mass;
    body->mass = mass;
    // A body that must not translate keeps an inverse mass of 0 whatever its mass. In the same
    // way, an inertia axis at 0 keeps an inverse of 0 and is not divided by.
    body->inverseMass = (body->flags & QV_PHYS_NO_TRANSLATE) ? 0 : 1 / mass;
    body->inertia = qvV3{body->inertia.x * ratio, body->inertia.y * ratio, body->inertia.z * ratio};
    body->inverseInertia = qvV3{body->inertia.x > 0 ? 1 / body->inertia.x : 0, body->inertia.y > 0 ? 1 / body->inertia.y : 0,
                                body->inertia.z > 0 ? 1 / body->inertia.z : 0};
    // The rows that scale with the mass stay within their ranges.
    for (int row : {HR_WheelMass, HR_FrontDownForce, HR_RearDownForce, HR_DragCoefficient, HR_PowerMultiplier, HR_DriveMI, HR_EngineMI}) {
        const qvHandlingParameter& p = qv_Handling_Table()[row];
        // A WheelMass of 400 scaled by 1.5 would be 600 and is held at 500. Once a row has been
        // clamped, setting the old mass again does not bring back its old value.
        car->handling->rows[row].f = std::clamp(car->handling->rows[row].f * ratio, p.minimum, p.maximum);
    }
    car->baseYawInertia *= ratio;
    car->handling->dirty = 1;
}

void qv_CarCmd_Gravity(int argc, const char* const* argv, void*)
{
    if (argc == 0) {
        qv_Console_Printf("Gravity %2.1f", double(qv_Env_GetGravity()));
        return;
    }
    float g = 0;
    // Negative gravity is allowed, since only the size is limited. Input that fails the test
    // changes nothing and prints nothing.
    if (argc == 1 && ReadFloat(argv[0], g) && std::isfinite(g) && std::fabs(g) <= 1000) {
        qv_Env_SetGravity(g);
        qv_CarList_MarkAllDirty();
    }
}

// Returns 0 on success, 30 for a missing car or an unusable name, and 20 when the file cannot be
// opened, written or closed. The text is built in memory first and written in one call.
int qv_CarSetup_Write(const PhysicsCar* car, const char* name)
{
    if (!car || !name || std::strlen(name) > 200) return 30;
    char base[512];
    if (!qv_Path_GetFileNameExt(name, base, sizeof base)) return 30;
    const std::string path = std::string(base) + ".cfg";
    qvFile* f = qv_File_Open(path, "wb");
    if (!f) return 20;
    std::string text = "// Car handling data \n\ncarhandling on\n";
    for (int r = 0; r < QV_HANDLING_ROWS; ++r) {
        // These two are tables with several lines each, so they are added after the single-value
        // rows.
        if (r == HR_Torque || r == HR_GearRatios) continue;
        text += qv_Handling_Table()[r].name;
        text += qv_CarCmd_RowText(car, r);
    }
    text += qv_CarSetup_GearRatioLines(car->engine);
    // The torque lines must follow the MaxRevs row. The Torque setter checks each point against
    // the car's MaxRevs, so on reading back, the file's own limit has to be in place first.
    text += qv_CarSetup_TorqueLines(car->engine, car->handling->rows[HR_MaxRevs].f);
    const bool written = qv_File_Write(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even when the write came up short, and the result of closing counts as
    // well, because buffered data may only fail at that point.
    const int closed = qv_File_Close(f);
    return written && closed == 0 ? 0 : 20;
}

// Writes the ratios in the form the GearRatios setter takes, so a stored 0.25 is written as
// 4.000000. A stored zero is written as 0, which that setter refuses, so reading the file leaves
// such a gear as it was.
std::string qv_CarSetup_GearRatioLines(const CarEngine* e)
{
    std::string out;
    char line[96];
    for (int g = 1; g <= std::min(e->numGears, 10); ++g) {
        std::snprintf(line, sizeof line, "GearRatios %d %f\n", g, double(e->Ratio(g) != 0 ? 1 / e->Ratio(g) : 0));
        out += line;
    }
    std::snprintf(line, sizeof line, "GearRatios R %f\n\n", double(e->Ratio(-1) != 0 ? 1 / e->Ratio(-1) : 0));
    return out + line;
}

std::string qv_CarSetup_TorqueLines(const CarEngine* e, float maxRevs)
{
    std::string out;
    char line[96];
    // MaxRevs of 8000 gives nine lines, 0 to 8000. A negative value gives none, and no value goes
    // past the curve's last point.
    for (int i = 0; maxRevs >= 0 && float(i) <= maxRevs / 1000 && i <= 20; ++i) {
        std::snprintf(line, sizeof line, "Torque %d %f\n", i * 1000, double(e->torque[i]));
        out += line;
    }
    return out + "\n";
}

// The row commands come into being the first time this runs without arguments or with "on"; "save"
// does not register them. It prints the rows up to HR_Engine, leaving the rest of the engine block
// to the Engine command.
void qv_CarCmd_CarHandling(int argc, const char* const* argv, void*)
{
    if (argc > 1 || (argc == 1 && strcasecmp(argv[0], "on") != 0)) {
        const bool save = argc == 2 && strcasecmp(argv[0], "save") == 0;
        if (!save) {
            qv_Console_Printf("%s", kIncorrect);
            return;
        }
    } else if (!gRegistered) {
        qv_Console_Register("DriveType", qvConsoleFlags::None, "DriveType f/r/4\nMake car front, rear, or 4 wheel drive",
                            qv_CarCmd_DriveType);
        qv_Console_Register("VehicleMass", qvConsoleFlags::None, "Set the mass of the vehicle in Kg\n", qv_CarCmd_VehicleMass);
        for (int r = 0; r < QV_HANDLING_ROWS; ++r) {
            qvConsoleEntry* entry = nullptr;
            // The handlers are shared between rows, so each new entry is given its row number as
            // user data. A row that fails to register is passed over and the others still go in.
            if (qv_Console_Register(qv_Handling_Table()[r].name, qvConsoleFlags::None, qv_Handling_Table()[r].help, SetterOf(r),
                                    &entry) == 0 &&
                entry)
                entry->SetUser(UserOf(r));
        }
        gRegistered = true;
    }
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    qv_Console_Printf("\n");
    if (car) {
        for (int r = 0; r <= HR_Engine; ++r) qv_CarCmd_PrintRow(car, r);
        qv_Console_Printf("\n");
    }
    if (argc == 0) return;
    if (argc == 2 && car && strcasecmp(argv[0], "save") == 0) {
        if (std::strlen(argv[1]) > 200) {
            qv_Console_PrintError("CarHandling save: the file name is longer than 200 characters");
            return;
        }
        if (qv_CarSetup_Write(car, argv[1]) != 0) qv_Console_Printf("Error Writting File\n");
        return;
    }
    qv_Console_Printf("%s", kIncorrect);
}

// Clears the flag only and does not touch the console's entries. The next CarHandling without
// arguments or with "on" registers the rows again.
void qv_CarCmd_ForgetRegistration() { gRegistered = false; }

int qv_CarCmd_RegisterCommands()
{
    const struct {
        const char* name;
        const char* help;
        void (*handler)(int, const char* const*, void*);
    } commands[] = {
        {"CarHandling",
         "CarHandling\nAllows the user to edit the handling of the car.\nTo save car handling to a text .cfg file, "
         "type\ncarhandling save <filename>",
         qv_CarCmd_CarHandling},
        {"WhatMaterialAmIOn", "WhatMaterialAmIOn\nReturns the name of the material the car is on\n",
         qv_CarCmd_WhatMaterialAmIOn},
        {"SetMaterial",
         "SetMaterial slip/friction/bmagnitude/bwavelength/rollingresistance value\nSets the material parameters for the "
         "last material displayed by WhatMaterialAmIOn\n",
         qv_CarCmd_SetMaterial},
        {"Gravity", "Gravity\nSet the gravity in m/s^2\n", qv_CarCmd_Gravity},
    };
    int first = 0;
    for (const auto& c : commands) {
        const int r = qv_Console_Register(c.name, qvConsoleFlags::None, c.help, c.handler);
        // A failure does not stop the remaining commands from being registered; the first error
        // code is the one returned.
        if (r && !first) first = r;
    }
    return first;
}

// Runs a row's handler without going through the console, so it works before the row commands are
// registered. argv holds the arguments only, without the row's name, and a row out of range is
// ignored.
void qv_CarCmd_RunRow(int row, int argc, const char* const* argv)
{
    if (row >= 0 && row < QV_HANDLING_ROWS) SetterOf(row)(argc, argv, UserOf(row));
}

// Applies each line through the same handlers the console uses, with the same range checks and
// messages. Returns 14 at a line of 1023 characters or more; lines before it stay applied. Reading
// ends quietly at the end of the text or at a line that starts with '{' or '['.
int qv_CarSetup_Read(QV::Lump* lump, std::string_view text, int* linesRead)
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    QV::Lump* saved = qv_Car_CurrentKeyLocked();
    // The handlers look up the current car themselves, so the key is pointed at this lump for the
    // length of the read. The lump should belong to a listed car, or the lookup falls back to
    // another one. The lock is held until the old key is back.
    qv_Car_SetCurrentKeyLocked(lump);
    int result = 0, lines = 0;
    size_t at = 0;
    const auto skipBlanks = [&] {
        for (;;) {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
            if (at + 1 < text.size() && text[at] == '/' && text[at + 1] == '/') {
                while (at < text.size() && text[at] != '\n') ++at;
                continue;
            }
            return;
        }
    };
    for (;;) {
        skipBlanks();
        size_t end = at;
        // The cast keeps bytes above 127 from counting as negative and ending the line. A tab is
        // below 32 and does end it, so words have to be separated by spaces. "WheelMass 12 //
        // heavy" is cut to "WheelMass 12 ".
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 32 &&
               !(text[end] == '/' && end + 1 < text.size() && text[end + 1] == '/'))
            ++end;
        if (end - at >= 1023) {
            result = 14;
            break;
        }
        std::string line(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] != '\n') ++at; // the rest of a line cut by a control byte
        if (line.empty() || line[0] == '{' || line[0] == '[') break;
        std::vector<std::string> words;
        size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && line[p] == ' ') ++p;
            size_t q = p;
            while (q < line.size() && line[q] != ' ') ++q;
            if (q > p) words.emplace_back(line.substr(p, q - p));
            p = q;
        }
        if (words.empty()) continue;
        // Counted before the name is looked up, so unknown words are included in linesRead. The
        // "carhandling on" line that qv_CarSetup_Write puts at the top is one of these: it is
        // counted and then skipped.
        ++lines;
        const int row = qv_Handling_FindRow(words[0].c_str());
        if (row < 0) continue;
        std::vector<const char*> args;
        // The pointers refer to the strings in words, which is not changed again before the
        // handler returns.
        for (size_t i = 1; i < words.size(); ++i) args.push_back(words[i].c_str());
        SetterOf(row)(int(args.size()), args.data(), UserOf(row));
    }
    qv_Car_SetCurrentKeyLocked(saved);
    if (linesRead) *linesRead = lines;
    return result;
}

namespace {

// Any row that is not a plain float needs a case here. The default handler would parse its
// argument as a number and store it in f.
Handler SetterOf(int row)
{
    switch (row) {
    case HR_BumpSteer:
    case HR_OldWheelModel:
    case HR_LimitRevs: return qv_CarCmd_SetOnOff;
    case HR_GearBox: return qv_CarCmd_GearBox;
    case HR_Engine: return qv_CarCmd_Engine;
    case HR_Torque: return qv_CarCmd_Torque;
    case HR_GearRatios: return qv_CarCmd_GearRatios;
    default: return qv_CarCmd_SetFloatInRange;
    }
}

} // namespace

namespace {
// Borrowed from the scene and not owned. It must be cleared with qv_CarCmd_ForgetShownMaterial
// before the material goes away, since SetMaterial follows it later.
const QV::Material* g_lastShownMaterial = nullptr;

const TyreSurfaceProperties& TyreOf(const QV::Material* material)
{
    const TyreSurfaceProperties* t = material ? qv_PhysMaterial_TyreProperties(int(material->substance)) : nullptr;
    return t ? *t : qv_Tyre_DefaultSurface();
}
} // namespace

const QV::Material* qv_CarCmd_LastShownMaterial() { return g_lastShownMaterial; }
void qv_CarCmd_ForgetShownMaterial() { g_lastShownMaterial = nullptr; }

void qv_CarCmd_WhatMaterialAmIOn(int, const char* const*, void*)
{
    PhysicsCar* car = qv_CarCmd_CurrentCar();
    if (!car) {
        qv_Console_Printf("No physics car");
        return;
    }
    const qvDynFace* face = nullptr;
    // The first wheel that touches a face decides, even when the other wheels stand on different
    // materials.
    for (const qvDynFace* f : car->groundFace)
        if (f) {
            face = f;
            break;
        }
    if (!face) {
        qv_Console_Printf("Wheels not on ground");
        return;
    }
    if (!face->renderMaterial) {
        qv_Console_Printf("Face has no material");
        return;
    }
    const TyreSurfaceProperties& t = TyreOf(face->renderMaterial);
    qv_Console_Printf("%s", face->renderMaterial->name.c_str());
    qv_Console_Printf("\nSlip\t                %1.2f\n", double(t.slip));
    qv_Console_Printf("Friction Multiplier   %1.2f\n", double(t.friction));
    qv_Console_Printf("bumpiness magnitude   %1.2f\n", double(t.bumpMagnitude));
    qv_Console_Printf("bumpiness wavelength  %1.2f\n", double(t.bumpWavelength));
    qv_Console_Printf("rolling resistance  %1.2f\n", double(t.rollingResistance));
    // Reached only when a material was really shown, so a failed query leaves the earlier material
    // as the target of SetMaterial.
    g_lastShownMaterial = face->renderMaterial;
}

int qv_PhysMaterial_SetTyreProperties(QV::Material* material, const TyreSurfaceProperties& values)
{
    if (!material) return 30;
    // Number 0 is shared by every material without a substance of its own. Giving this one a new
    // entry, copied from the default description, lets its tyre values change without affecting
    // the rest.
    if (material->substance == 0) {
        qvSurfaceMaterialDesc desc;
        qv_PhysMaterial_Describe(QV_MATERIAL_DEFAULT, desc);
        desc.name = material->name.c_str();
        int number = qv_PhysMaterial_Add(desc); // slot 0 when the table is full
        material->substance = uint32_t(number);
    }
    const int number = int(material->substance);
    // The block belongs to the substance number, so all materials with that number see the new
    // values. It is created on first use, and 14 is returned if that fails.
    TyreSurfaceProperties* t = qv_PhysMaterial_TyreProperties(number);
    if (!t) t = qv_PhysMaterial_MakeTyreProperties(number, sizeof(TyreSurfaceProperties));
    if (!t) return 14;
    *t = values;
    return 0;
}

void qv_CarCmd_SetMaterial(int argc, const char* const* argv, void*)
{
    if (argc != 2) {
        qv_Console_Printf("%s", kIncorrect);
        return;
    }
    if (!g_lastShownMaterial) return;
    // Works on a copy, because the reference may be to the shared default surface. All five values
    // are then written back with one changed, so a material without a block starts from the
    // defaults.
    TyreSurfaceProperties t = TyreOf(g_lastShownMaterial);
    float value = 0;
    if (!ReadFloat(argv[1], value)) return;
    // The comparison is exact, so "Slip" does not match here although the other commands ignore
    // case.
    const std::string name = argv[0];
    if (name == "slip")
        t.slip = value;
    else if (name == "friction")
        t.friction = value;
    else if (name == "bmagnitude")
        t.bumpMagnitude = value;
    else if (name == "bwavelength")
        t.bumpWavelength = value;
    else if (name == "rollingresistance")
        t.rollingResistance = value;
    // The shown material is the scene's; its tyre block is the one thing changed.
    qv_PhysMaterial_SetTyreProperties(const_cast<QV::Material*>(g_lastShownMaterial), t);
}
