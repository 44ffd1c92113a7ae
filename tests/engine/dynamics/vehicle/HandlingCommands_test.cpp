// The handling rows and vehicle commands on a test console, and the car setup file.
#include "engine/dynamics/vehicle/HandlingCommands.h"

#include "CarTestRig.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/render/Material.h"
#include "engine/system/Console.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Text from successive console calls piles up here until someone clears it. Row clears it itself,
// but a test that calls a command directly has to clear it first if it compares the whole string.
std::string gOut;
// Has the signature the console's redirect expects. The second parameter is the user pointer,
// which SetUp passes as null, so the text goes to the file-wide gOut.
void Take(const char* text, void*) { gOut += text; }

// The commands are not handed a car. They find it through the current key, which SetUp points at
// lumps[0], so a test that replaces the car on that lump sets the key again.
class Commands : public CarFixture {
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        qv_Console_SetRedirect(Take, nullptr);
        gOut.clear();
        car = MakeCar(0);
        qv_Car_SetCurrentKey(lumps[0].AsLump());
    }
    // The console redirect and the current key are dropped before the base class takes its set-up
    // apart, so neither still refers to something of this fixture afterwards.
    void TearDown() override
    {
        qv_Console_SetRedirect(nullptr, nullptr);
        qv_Car_SetCurrentKey(nullptr);
        CarFixture::TearDown();
    }
    // Runs "<row> args..." through the row's setter and returns what it printed.
    std::string Row(const char* name, std::vector<const char*> args = {})
    {
        gOut.clear();
        // An empty list gives a count of 0, which a number row takes as a request to print itself.
        // One argument makes it a setter.
        qv_CarCmd_RunRow(qv_Handling_FindRow(name), int(args.size()), args.data());
        return gOut;
    }
    // Reads the stored number directly, without going through the row's print format. Text rows
    // keep their value in the text member instead, so this does not suit them.
    float Value(int row) const { return car->handling->rows[row].f; }
    PhysicsCar* car = nullptr;
};

// Binary mode keeps line ends as they are on disk, so two files can be compared byte for byte. A
// file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(Commands, RowsPrintWithTheirFormats)
{
    // Decimals, padding and the percent sign belong to each row's own format, so the blanks in the
    // expected text count: DragCoefficient pads 0.5 with an extra blank, WheelMass pads nothing.
    struct Case {
        const char* name;
        const char* printed;
    } cases[] = {
        {"WheelMass", "WheelMass 10.00\n"},
        {"TorqueSplit", "TorqueSplit 65.0%\n"},
        {"DragCoefficient", "DragCoefficient  0.5\n"},
        {"HandBrakeStrength", "HandBrakeStrength     10\n"},
        {"FrontCriticalAngle", "FrontCriticalAngle 6.000000\n"},
        {"RedLine", "RedLine  6500\n"},
        {"QuadraticEngineFriction", "QuadraticEngineFriction 0.00230\n"},
        {"NumGears", "NumGears 5\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.name), c.printed) << c.name;
    qv_Car_ApplyHandling(car, car->handling); // fills the empty text rows
    EXPECT_EQ(Row("BumpSteer"), "BumpSteer off\n");
    EXPECT_EQ(Row("GearBox"), "GearBox A\n");
    const std::string engine = Row("Engine");
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with". The same idiom is used for the other long outputs below.
    EXPECT_EQ(engine.rfind("\nEngine on\nDriveMI 2.20000\n", 0), 0u) << engine;
    EXPECT_NE(engine.find("NumGears 5\n\n"), std::string::npos);
}

TEST_F(Commands, SettersAcceptTheirRangesAndRefuseTheRest)
{
    // The cases run in order on one car, so a refused value is checked against what the case
    // before it left: NumGears takes 10, then refuses 11 and still holds 10. Text after the number
    // is ignored, as with "12.5kg", which is also what lets a written "65.0%" be read back.
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
        float stored;
    } cases[] = {
        {"SteerCentreMultiplier", "2", false, 2}, // the default lies outside its own range
        {"SteerCentreMultiplier", "1", true, 1},
        {"AnalogQuadratic", "2", true, 2},
        {"CMposZ", "1", false, 0},
        {"CMposZ", "0.999", true, 0.999f},
        {"NumGears", "10", true, 10},
        {"NumGears", "11", false, 10},
        {"BrakeBalance", "100", true, 100},
        {"TorqueSplit", "0", true, 0},
        {"TorqueSplit", "100", true, 100},
        {"TorqueSplit", "100.5", false, 100},
        {"WheelMass", "-1", false, 10},
        {"WheelMass", "nan", false, 10},
        {"WheelMass", "abc", false, 10},
        {"WheelMass", "12.5kg", true, 12.5f},
        {"FrontDownForce", "-40", true, -40},
        {"StabilityThreshold", "-1", true, -1},
        {"wheelmass", "11", true, 11},
    };
    for (const Case& c : cases) {
        // An earlier accepted case leaves the flag at 1, so it is cleared each time to show
        // whether this very call set it.
        car->handling->dirty = 0;
        const std::string out = Row(c.name, {c.value});
        // An accepted value prints nothing at all; the empty string is the sign of success.
        EXPECT_EQ(out, c.accepted ? "" : "Incorrect parameters\n") << c.name << " " << c.value;
        EXPECT_EQ(car->handling->dirty, c.accepted ? 1 : 0) << c.name;
        EXPECT_FLOAT_EQ(Value(qv_Handling_FindRow(c.name)), c.stored) << c.name << " " << c.value;
    }
    // Two arguments are refused and change nothing.
    EXPECT_EQ(Row("WheelMass", {"3", "4"}), "Incorrect parameters\n");
    // The 11 comes from the last case of the table, where "wheelmass" found the same row despite
    // its lower case.
    EXPECT_FLOAT_EQ(Value(HR_WheelMass), 11);
}

TEST_F(Commands, TextRowsGearBoxTorqueAndGearRatios)
{
    // Words are matched without regard to case but stored in one fixed form: "ON" becomes "on",
    // "m" becomes "M". A refused word leaves the earlier text standing.
    EXPECT_EQ(Row("OldWheelModel", {"ON"}), "");
    EXPECT_STREQ(car->handling->rows[HR_OldWheelModel].text, "on");
    EXPECT_EQ(Row("OldWheelModel", {"maybe"}), "Incorrect parameters\n");
    EXPECT_STREQ(car->handling->rows[HR_OldWheelModel].text, "on");
    EXPECT_EQ(Row("GearBox", {"m"}), "");
    EXPECT_STREQ(car->handling->rows[HR_GearBox].text, "M");
    EXPECT_EQ(Row("GearBox", {"X"}), "Incorrect parameters\n");

    // One argument reads a point of the curve, two set it, none draws the chart. Points lie 1000
    // rpm apart, so 3000 rpm is torque[3] and 1500 rpm, between two points, is refused.
    EXPECT_EQ(Row("Torque", {"4000"}), "Torque at 4000rpm = 280.0 ");
    EXPECT_EQ(Row("Torque", {"1500"}), "Incorrect parameters\n");
    EXPECT_EQ(Row("Torque", {"3000", "300"}), "");
    EXPECT_FLOAT_EQ(car->engine->torque[3], 300);
    EXPECT_EQ(Row("Torque", {"9000", "100"}), "Incorrect parameters\n"); // above MaxRevs 8000
    // A MaxRevs of 0 lifts the rev limit: the 9000 rpm refused just above is now taken, and what
    // still stops 21000 is the length of the curve.
    car->handling->rows[HR_MaxRevs].f = 0;
    EXPECT_EQ(Row("Torque", {"9000", "100"}), "");
    EXPECT_FLOAT_EQ(car->engine->torque[9], 100);
    EXPECT_EQ(Row("Torque", {"21000", "100"}), "Incorrect parameters\n"); // past the curve's end
    const std::string chart = Row("Torque");
    EXPECT_EQ(chart.rfind("\nTorque Nm\n", 0), 0u);
    EXPECT_NE(chart.find("x1000 rpm\n\n1.36Nm = 1lbft\n\n"), std::string::npos);

    // The ratio is typed and listed as the user knows it but stored as its reciprocal: 4 becomes
    // 0.25 and is listed as 4.000 again. Reverse is typed as r, read back as gear -1, and -5 is
    // held as -0.2.
    EXPECT_EQ(Row("GearRatios", {"2", "4"}), "");
    EXPECT_FLOAT_EQ(car->engine->Ratio(2), 0.25f);
    EXPECT_EQ(Row("GearRatios", {"r", "-5"}), "");
    EXPECT_FLOAT_EQ(car->engine->Ratio(-1), -0.2f);
    // Gear 0 has no ratio to set, so the command refuses it even with a valid number.
    EXPECT_EQ(Row("GearRatios", {"0", "4"}), "Incorrect parameters\n");
    EXPECT_EQ(Row("GearRatios", {"10", "4"}), "");                      // a two-character gear is passed over
    EXPECT_EQ(Row("GearRatios", {"3", "0"}), "Incorrect parameters\n"); // no reciprocal of 0
    const std::string list = Row("GearRatios");
    EXPECT_NE(list.find("2: 4.000\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Reverse -5.000000\n\n"), std::string::npos);
}

// The chart: one line every 20 Nm from one step above the largest torque below the red line down
// to 0, a column for each thousand up to the red line rounded up, a mark where a point lies within
// 10 Nm of the line (the upper end included). With the red line at 2500 the point at 3000 rpm is
// charted but does not raise the top line.
TEST_F(Commands, TheTorqueChartLaysOutTheCurveBelowTheRedLine)
{
    // Below 2500 rpm lie the points 100, 150 and 200, so the top line is 200 + 20 = 220. The red
    // line rounds up to 3000, which gives the four columns 0 to 3.
    car->handling->rows[HR_RedLine].f = 2500;
    float* torque = car->engine->torque;
    torque[0] = 100;
    torque[1] = 150; // on the 140 line's upper end, not the 160 line's lower
    torque[2] = 200;
    // At 400 Nm this point is far above the 220 line, so its column stays without a mark.
    torque[3] = 400; // past the red line: not in the top line's choice
    torque[4] = 100; // past the last column
    // Both cells are five characters wide, so a mark does not push the columns after it out of
    // place.
    const std::string blank = "@M   ", mark = "@M  +";
    std::string expected = "\nTorque Nm\n";
    const struct {
        const char* value;
        int markedColumn; // -1: none
    } lines[] = {{"220", -1}, {"200", 2}, {"180", -1}, {"160", -1}, {"140", 1}, {"120", -1}, {"100", 0}, {" 80", -1}, {" 60", -1}, {" 40", -1}, {" 20", -1}, {"  0", -1}};
    for (const auto& l : lines) {
        expected += std::string("\n@M") + l.value;
        for (int k = 0; k < 4; ++k) expected += k == l.markedColumn ? mark : blank;
    }
    expected += "\n\n@M     0  1  2  3  4  5  6  7  8  9 10   x1000 rpm\n\n1.36Nm = 1lbft\n\n";
    // Compared with its earlier value rather than with 0, so the check does not depend on how the
    // set-up left the flag.
    const uint8_t dirty = car->handling->dirty;
    EXPECT_EQ(Row("Torque"), expected);
    EXPECT_EQ(car->handling->dirty, dirty) << "the chart changes nothing";
}

TEST_F(Commands, DriveTypeMassAndGravity)
{
    const char* f[] = {"f"};
    gOut.clear();
    // Choosing "f" works through ordinary rows: the torque split goes to 0 and LSDThresholdR to
    // -1. It prints nothing, as the single line expected in gOut after the second call shows.
    qv_CarCmd_DriveType(1, f, nullptr);
    EXPECT_FLOAT_EQ(Value(HR_TorqueSplit), 0);
    EXPECT_FLOAT_EQ(Value(HR_LSDThresholdR), -1);
    car->handling->dirty = 0;
    const char* x[] = {"x"};
    // A word that is not a drive type prints the present type instead of an error. The flag is set
    // all the same, so a set flag does not prove that a value changed.
    qv_CarCmd_DriveType(1, x, nullptr);
    EXPECT_EQ(gOut, "DriveType f\n");
    EXPECT_EQ(car->handling->dirty, 1);

    gOut.clear();
    qv_CarCmd_VehicleMass(0, nullptr, nullptr);
    EXPECT_EQ(gOut, "Mass = 1250.000000\n");
    // The new mass scales what depends on it by new over old: 2500 / 1250 = 2, so the yaw inertia
    // doubles and WheelMass goes from 10 to 20.
    const float yaw = body->inertia.y;
    const char* m[] = {"2500"};
    qv_CarCmd_VehicleMass(1, m, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 2500);
    EXPECT_FLOAT_EQ(body->inertia.y, 2 * yaw);
    EXPECT_FLOAT_EQ(Value(HR_WheelMass), 20);
    const char* small[] = {"0.5"};
    gOut.clear();
    qv_CarCmd_VehicleMass(1, small, nullptr);
    EXPECT_EQ(gOut, "Incorrect parameters\n");

    const char* g[] = {"5"};
    car->handling->dirty = 0;
    qv_CarCmd_Gravity(1, g, nullptr);
    EXPECT_FLOAT_EQ(qv_Env_GetGravity(), 5);
    EXPECT_EQ(car->handling->dirty, 1);
    gOut.clear();
    qv_CarCmd_Gravity(0, nullptr, nullptr);
    EXPECT_EQ(gOut, "Gravity 5.0");
    // Gravity belongs to the environment and not to the car, so it is set back by hand to keep 5
    // from reaching later tests.
    const char* back[] = {"9.80665"};
    qv_CarCmd_Gravity(1, back, nullptr);
}

TEST_F(Commands, NoCarMeansNoVehicle)
{
    // The current key still names the lump, but there is no car on it any more. The pointer is
    // cleared next because it would dangle.
    qv_Car_Destroy(car);
    car = nullptr;
    EXPECT_EQ(Row("WheelMass", {"3"}), "No vehicle\n");
    // The replies differ by kind of row: a text row adds the parameter error after "No vehicle",
    // and GearRatios has a message of its own without a line end.
    EXPECT_EQ(Row("BumpSteer"), "No vehicle\nIncorrect parameters\n");
    EXPECT_EQ(Row("GearRatios"), "No physics car");
}

TEST_F(Commands, CarHandlingRegistersTheRowsOnTheConsole)
{
    // Whether the rows are registered is remembered outside the fixture. Dropping that here and
    // again after the console shuts down lets each test start as if nothing had been registered.
    qv_CarCmd_ForgetRegistration();
    const char* bad[] = {"off"};
    gOut.clear();
    qv_CarCmd_CarHandling(1, bad, nullptr);
    EXPECT_EQ(gOut, "Incorrect parameters\n");
    // A refused argument stops the command before it registers anything; the run without arguments
    // below does both, printing the rows and registering them.
    EXPECT_EQ(qv_Console_FindVariable("WheelMass"), nullptr);

    gOut.clear();
    qv_CarCmd_CarHandling(0, nullptr, nullptr);
    EXPECT_EQ(gOut.rfind("\nWheelMass 10.00\nFrontDownForce 20.0\n", 0), 0u);
    ASSERT_NE(qv_Console_FindVariable("WheelMass"), nullptr);
    ASSERT_NE(qv_Console_FindVariable("VehicleMass"), nullptr);
    // A row typed at the console reaches the car.
    EXPECT_EQ(qv_Console_Execute("RearGrip 1.75"), 0);
    EXPECT_FLOAT_EQ(Value(HR_RearGrip), 1.75f);
    EXPECT_EQ(qv_Console_Execute("OldWheelModel on"), 0);
    EXPECT_STREQ(car->handling->rows[HR_OldWheelModel].text, "on");
    qv_Console_Shutdown();
    qv_CarCmd_ForgetRegistration();
}

// The top-level commands on a console: each with its help text, and typed lines reach the car.
TEST_F(Commands, TheTopLevelCommandsRegisterWithTheirHelp)
{
    qv_CarCmd_ForgetRegistration();
    // This registers just the top-level commands. The handling rows and DriveType follow when
    // CarHandling first runs, which is why DriveType is looked up both before and after that run.
    ASSERT_EQ(qv_CarCmd_RegisterCommands(), 0);
    const struct {
        const char* name;
        const char* help;
    } commands[] = {
        {"CarHandling", "CarHandling\nAllows the user to edit the handling of the car.\nTo save car handling to a text "
                        ".cfg file, type\ncarhandling save <filename>"},
        {"WhatMaterialAmIOn", "WhatMaterialAmIOn\nReturns the name of the material the car is on\n"},
        {"SetMaterial", "SetMaterial slip/friction/bmagnitude/bwavelength/rollingresistance value\nSets the material "
                        "parameters for the last material displayed by WhatMaterialAmIOn\n"},
        {"Gravity", "Gravity\nSet the gravity in m/s^2\n"},
    };
    for (const auto& c : commands) {
        const qvConsoleEntry* entry = qv_Console_FindVariable(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_STREQ(entry->Help(), c.help) << c.name;
    }
    EXPECT_EQ(qv_Console_FindVariable("DriveType"), nullptr) << "CarHandling's first run registers it";
    gOut.clear();
    EXPECT_EQ(qv_Console_Execute("CarHandling"), 0);
    EXPECT_EQ(gOut.rfind("\nWheelMass 10.00\n", 0), 0u);
    EXPECT_NE(qv_Console_FindVariable("DriveType"), nullptr);
    gOut.clear();
    EXPECT_EQ(qv_Console_Execute("WhatMaterialAmIOn"), 0);
    // This test never steps the car over a floor, so no wheel has a contact to report.
    EXPECT_EQ(gOut, "Wheels not on ground");
    const float gravity = qv_Env_GetGravity();
    EXPECT_EQ(qv_Console_Execute("Gravity 4.5"), 0);
    EXPECT_FLOAT_EQ(qv_Env_GetGravity(), 4.5f);
    qv_Env_SetGravity(gravity);
    qv_Console_Shutdown();
    qv_CarCmd_ForgetRegistration();
}

TEST_F(Commands, ASetupFileReadBackWritesTheSameBytes)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brannoc_car_setup";
    std::filesystem::create_directories(dir);
    // The writer settles the extension itself: "first.ext" becomes first.cfg and "second" becomes
    // second.cfg.
    const std::string first = (dir / "first.ext").string(), second = (dir / "second").string();
    // One row, one gear and one torque point are moved off their defaults. Otherwise a fresh
    // second car would write the same file even if nothing had been read into it.
    Row("FrontGrip", {"1.35"});
    Row("GearRatios", {"3", "1.5"});
    Row("Torque", {"5000", "250"});
    ASSERT_EQ(qv_CarSetup_Write(car, first.c_str()), 0);
    const std::string a = ReadAll((dir / "first.cfg").string());
    EXPECT_EQ(a.rfind("// Car handling data \n\ncarhandling on\nWheelMass 10.00\n", 0), 0u);
    EXPECT_NE(a.find("\nTorqueSplit 65.0%\n"), std::string::npos);
    EXPECT_NE(a.find("\nGearRatios 3 1.500000\n"), std::string::npos);
    EXPECT_NE(a.find("\nGearRatios R "), std::string::npos);
    EXPECT_NE(a.find("\nTorque 5000 250.000000\n"), std::string::npos);
    // The last 24 characters are the 22 of the final torque line and two line ends. The curve is
    // written up to MaxRevs, so 0 to 8000 rpm makes nine lines.
    EXPECT_EQ(a.substr(a.size() - 24), "Torque 8000 160.000000\n\n");
    // Header, 107 rows, five gears, reverse, a blank line, nine torque lines, a blank line.
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 3 + 107 + 5 + 2 + 9 + 1);

    // Into a second car: the same rows, gears and curve, and the same file again.
    TestLump otherLump;
    // The test owns this second body: it is made and attached before its car, and at the end the
    // car goes first, then the attachment, then the body.
    auto* otherBody = new qvDynSimpleObject;
    otherBody->mass = 1250;
    ASSERT_EQ(qv_DynObject_Attach(otherLump.AsLump(), otherBody), 0);
    PhysicsCar* other = qv_Car_Create(otherLump.AsLump());
    ASSERT_NE(other, nullptr);
    int lines = 0;
    EXPECT_EQ(qv_CarSetup_Read(otherLump.AsLump(), a, &lines), 0);
    // The file has 127 line ends but 123 lines count as read: the heading comment and the three
    // blank lines are left out, while "carhandling on" is included.
    EXPECT_EQ(lines, 1 + 107 + 6 + 9);
    // The lines act on the current car, so the reader switches the key to the given lump for the
    // reading and puts the old one back.
    EXPECT_EQ(qv_Car_CurrentKey(), lumps[0].AsLump()); // restored
    EXPECT_FLOAT_EQ(other->handling->rows[HR_FrontGrip].f, 1.35f);
    EXPECT_FLOAT_EQ(other->engine->Ratio(3), 1 / 1.5f);
    EXPECT_FLOAT_EQ(other->engine->torque[5], 250);
    ASSERT_EQ(qv_CarSetup_Write(other, second.c_str()), 0);
    // Equal bytes show that each printed value parses back to one that prints the same, and that
    // rows, gears and torque points are written in a fixed order.
    EXPECT_EQ(ReadAll((dir / "second.cfg").string()), a);
    qv_Car_Destroy(other);
    qv_DynObject_Detach(otherLump.AsLump());
    delete otherBody;
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, SetupNamesAndLinesThatAreRefused)
{
    // One character over the limit of 200. The writer reports this as 30 and a path it cannot
    // create as 20; the console command turns the first into a message.
    const std::string longName(201, 'a');
    EXPECT_EQ(qv_CarSetup_Write(car, longName.c_str()), 30);
    gOut.clear();
    const char* args[] = {"save", longName.c_str()};
    qv_CarCmd_CarHandling(2, args, nullptr);
    EXPECT_NE(gOut.find("longer than 200 characters"), std::string::npos);
    EXPECT_EQ(qv_CarSetup_Write(car, "/nonexistent-folder/x/y"), 20);

    // Lower-case names, comments and blank lines; a tab ends the text; "[" ends the reading.
    const std::string text = "wheelmass 12\n// a comment\n\n  RearGrip 1.1\nFrontGrip\t1.9\nNoSuchRow 3\n[next]\nCMposY 0.4\n";
    gOut.clear();
    // An unknown row name does not fail the reading: the result is still 0, and the exact output
    // checked below shows that NoSuchRow printed nothing.
    EXPECT_EQ(qv_CarSetup_Read(lumps[0].AsLump(), text), 0);
    EXPECT_FLOAT_EQ(Value(HR_WheelMass), 12);
    EXPECT_FLOAT_EQ(Value(HR_RearGrip), 1.1f);
    EXPECT_FLOAT_EQ(Value(HR_FrontGrip), 1.2f); // the tab cut the line: the setter printed the row
    EXPECT_EQ(gOut, "FrontGrip 1.20\n");
    EXPECT_FLOAT_EQ(Value(HR_CMposY), 0.57f); // after "[": unread
    // A line of 1023 characters stops the reading with 14; the lines before it stand.
    const std::string tooLong = "WheelMass 13\n" + std::string(1023, 'x') + "\nRearGrip 2\n";
    EXPECT_EQ(qv_CarSetup_Read(lumps[0].AsLump(), tooLong), 14);
    EXPECT_FLOAT_EQ(Value(HR_WheelMass), 13);
    // Still the 1.1 of the first reading, because "RearGrip 2" stands after the overlong line.
    EXPECT_FLOAT_EQ(Value(HR_RearGrip), 1.1f);
}

TEST_F(Commands, TheGroundMaterialIsShownAndItsTyrePropertiesSet)
{
    qv_PhysMaterial_CreateDefaults();
    // The material last shown is remembered outside the fixture and is the one SetMaterial
    // changes, so it is dropped before and after the test.
    qv_CarCmd_ForgetShownMaterial();
    // Does for the top-level commands what Row does for the rows: clears the output, calls the
    // command directly and returns what it printed.
    auto say = [&](void (*command)(int, const char* const*, void*), std::vector<const char*> args = {}) {
        gOut.clear();
        command(int(args.size()), args.data(), nullptr);
        return gOut;
    };
    EXPECT_EQ(say(qv_CarCmd_WhatMaterialAmIOn), "Wheels not on ground");
    std::vector<qvDynFace> floor = FlatFloor();
    UseFaces(floor);
    Placement().P.y = 0.05f; // the wheels within reach of the floor
    // The command reports the contact found by the last step, so without this one it would still
    // say that the wheels are off the ground.
    Step(car);
    EXPECT_EQ(say(qv_CarCmd_WhatMaterialAmIOn), "Face has no material");
    auto* tarmac = new QV::Material("Tarmac");
    // No new step is needed before the next query: the material is read through the face the wheel
    // already touches.
    for (qvDynFace& f : faces) f.renderMaterial = tarmac;
    EXPECT_EQ(say(qv_CarCmd_WhatMaterialAmIOn), "Tarmac\nSlip\t                0.00\nFriction Multiplier   1.00\n"
                                                "bumpiness magnitude   0.00\nbumpiness wavelength  1.00\n"
                                                "rolling resistance  0.00\n");
    EXPECT_EQ(qv_CarCmd_LastShownMaterial(), tarmac);
    EXPECT_EQ(say(qv_CarCmd_SetMaterial, {"friction"}), "Incorrect parameters\n");
    // A substance of 0 means no physics material is linked yet; the refused call with its missing
    // value must not create one.
    EXPECT_EQ(tarmac->substance, 0u);
    EXPECT_EQ(say(qv_CarCmd_SetMaterial, {"friction", "0.5"}), "");
    ASSERT_NE(tarmac->substance, 0u);                               // a physics material of its own, made from the default
    EXPECT_EQ(say(qv_CarCmd_SetMaterial, {"Friction", "0.1"}), ""); // names are exact: no change
    EXPECT_EQ(say(qv_CarCmd_SetMaterial, {"rollingresistance", "0.25"}), "");
    const TyreSurfaceProperties* t = qv_PhysMaterial_TyreProperties(int(tarmac->substance));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->friction, 0.5f);
    EXPECT_FLOAT_EQ(t->rollingResistance, 0.25f);
    EXPECT_FLOAT_EQ(t->bumpWavelength, 1.0f);
    EXPECT_NE(say(qv_CarCmd_WhatMaterialAmIOn).find("Friction Multiplier   0.50\n"), std::string::npos);
    // The wheels on faces of that render material take its tyre properties at the next probe.
    Step(car);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(car->surface[i]->friction, 0.5f) << i;
    // The remembered material and the faces' pointers are cleared before Release gives up the
    // test's reference, so neither is left pointing at a destroyed material.
    qv_CarCmd_ForgetShownMaterial();
    for (qvDynFace& f : faces) f.renderMaterial = nullptr;
    tarmac->Release();
    qv_PhysMaterial_RemoveAll();
}

namespace {

// Looks for NaN and infinity and nothing else, so a wild but finite speed passes. It samples the
// placement, body, engine, all four wheel spins, two of the loads and the shaft speed.
bool CarStateFinite(const PhysicsCar* car, const qvDynSimpleObject* body, const qvM34& at)
{
    const float values[] = {at.P.x, at.P.y, at.P.z, at.Y.y,
                            body->velocity.x, body->velocity.y, body->velocity.z, body->angularVelocity.x,
                            body->angularVelocity.y, body->angularVelocity.z, car->engine->rpm, car->engine->w,
                            car->spin[0], car->spin[1], car->spin[2], car->spin[3],
                            car->load[0], car->load[3], car->shaftSpeed};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

// Every float field of the car file: values that are not finite or lie outside the field's range
// are refused and change nothing; the range's ends are taken, and a car with the field at either
// end, driven hard (full throttle while steering, then full brake), keeps a finite state.
TEST_F(Commands, EveryCarFieldRefusesWhatWouldBreakTheCar)
{
    UseFaces(FlatFloor(0, 20000));
    const qvHandlingParameter* table = qv_Handling_Table();
    int fields = 0;
    for (int row = 0; row < QV_HANDLING_ROWS; ++row) {
        const qvHandlingParameter& p = table[row];
        if (p.kind != qvHandlingKind::Float) continue;
        ++fields;
        SCOPED_TRACE(p.name);
        // The values below are computed from both ends, so an infinite end would leave nothing
        // outside the range to try.
        ASSERT_TRUE(std::isfinite(p.minimum) && std::isfinite(p.maximum));
        ASSERT_LE(p.maximum, 1e5f) << "every field has a range the car can take";
        const float span = p.maximum - p.minimum;
        char below[32], above[32];
        // Half a span plus 1 past each end: a range of 0 to 100 gives -51 and 151. The 1 keeps
        // both values outside even if the two ends are equal. Nine significant digits are enough
        // to carry a float through text unchanged.
        std::snprintf(below, sizeof below, "%.9g", double(p.minimum - 0.5f * span - 1));
        std::snprintf(above, sizeof above, "%.9g", double(p.maximum + 0.5f * span + 1));
        const float kept = Value(row);
        // The casts give the list one element type: the literals decay to const char*, the two
        // buffers to char*, and the mix would not deduce. The empty string still counts as one
        // argument, so it is refused rather than printing the row.
        for (const char* bad : {"nan", "inf", "-inf", "1e30", "-1e30", static_cast<const char*>(below),
                                static_cast<const char*>(above), "", "x"}) {
            car->handling->dirty = 0;
            EXPECT_EQ(Row(p.name, {bad}), "Incorrect parameters\n") << bad;
            EXPECT_EQ(car->handling->dirty, 0) << bad;
            // Compared exactly, since a refused value must leave the stored one untouched and not
            // merely close.
            EXPECT_EQ(Value(row), kept) << bad;
        }
        for (const float end : {p.minimum, p.maximum}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", double(end));
            // A fresh car on a long floor with the field at this end.
            qv_Car_Destroy(car);
            // The body outlives the car, so the speed of the previous run is cleared here; the new
            // car is then put under the current key again for Row to find.
            body->velocity = body->angularVelocity = qvV3{};
            car = MakeCar(0.0f);
            qv_Car_SetCurrentKey(lumps[0].AsLump());
            EXPECT_EQ(Row(p.name, {text}), "") << text;
            EXPECT_FLOAT_EQ(Value(row), end);
            bool finite = true;
            // The first 100 steps drive at full throttle with half steering to the left, the last
            // 50 brake fully with the wheel straight. The loop stops at the first state that is
            // not finite.
            for (int i = 0; i < 150 && finite; ++i) {
                car->throttle = i < 100 ? 1.0f : 0.0f;
                car->brake = i < 100 ? 0.0f : 1.0f;
                car->steerLeft = i < 100 ? 0.5f : 0.0f;
                Step(car);
                finite = CarStateFinite(car, body, Placement());
            }
            EXPECT_TRUE(finite) << p.name << " " << text;
        }
    }
    // Guards the loop itself: if the table lost its float rows, the test would otherwise pass
    // without having checked anything.
    EXPECT_GT(fields, 90);
}
