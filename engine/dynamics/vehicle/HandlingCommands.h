// The handling rows as console commands (each row a command of its own name, its row index as the
// handler's user value), the top-level commands CarHandling, DriveType, VehicleMass and Gravity,
// and the car setup file: CarHandling save <name> writes the current car's rows, gear ratios and
// torque curve as command lines, and qv_CarSetup_Read runs such lines into a car. The commands
// address the current car (qv_CarList_FindCurrent). Nothing registers them in the product.
#pragma once

namespace QV {
class Material;
}
struct TyreSurfaceProperties;

#include "engine/dynamics/vehicle/PhysicsCar.h"

#include <string>
#include <string_view>

PhysicsCar* qv_CarCmd_CurrentCar();
// A row's value as its print format gives it (text rows " %s\n"), and the row printed after its name.
std::string qv_CarCmd_RowText(const PhysicsCar* car, int row);
void qv_CarCmd_PrintRow(const PhysicsCar* car, int row);

void qv_CarCmd_SetFloatInRange(int argc, const char* const* argv, void* user);
void qv_CarCmd_SetOnOff(int argc, const char* const* argv, void* user);
void qv_CarCmd_GearBox(int argc, const char* const* argv, void* user);
void qv_CarCmd_Engine(int argc, const char* const* argv, void* user);
void qv_CarCmd_Torque(int argc, const char* const* argv, void* user);
void qv_CarCmd_GearRatios(int argc, const char* const* argv, void* user);
void qv_CarCmd_DriveType(int argc, const char* const* argv, void* user);
void qv_CarCmd_VehicleMass(int argc, const char* const* argv, void* user);
void qv_CarCmd_Gravity(int argc, const char* const* argv, void* user);
void qv_CarCmd_CarHandling(int argc, const char* const* argv, void* user);
// The ground material under the current car's first wheel on the ground, with its tyre
// properties; remembered for SetMaterial, which sets one of them ("slip", "friction",
// "bmagnitude", "bwavelength", "rollingresistance") to a value.
void qv_CarCmd_WhatMaterialAmIOn(int argc, const char* const* argv, void* user);
void qv_CarCmd_SetMaterial(int argc, const char* const* argv, void* user);
const QV::Material* qv_CarCmd_LastShownMaterial();
void qv_CarCmd_ForgetShownMaterial();
// Gives the render material's physics material (made from the default one, under the material's
// name, when it has none) a tyre block holding the values. 0; 30 without a material, 14 out of memory.
int qv_PhysMaterial_SetTyreProperties(QV::Material* material, const TyreSurfaceProperties& values);
// Runs a row's setter as its command would.
void qv_CarCmd_RunRow(int row, int argc, const char* const* argv);
// The top-level commands CarHandling, WhatMaterialAmIOn, SetMaterial and Gravity with their help
// texts (CarHandling registers DriveType, VehicleMass and the rows on its first run; TyreGraph
// registers itself). 0, or the first registration's error; the others are still tried.
int qv_CarCmd_RegisterCommands();
// The row commands are registered once a run; a test console that was emptied asks again.
void qv_CarCmd_ForgetRegistration();

// Writes "<folder and base name of name>.cfg". 0; 30 for a name over 200 characters or no car;
// 20 when the file cannot be written.
int qv_CarSetup_Write(const PhysicsCar* car, const char* name);
std::string qv_CarSetup_GearRatioLines(const CarEngine* engine);
std::string qv_CarSetup_TorqueLines(const CarEngine* engine, float maxRevs);
// Runs the handling lines of text into the lump's car until an empty line's end of text or a line
// opening with "{" or "["; names that are no row are passed over. 0; 14 for a line of 1023
// characters or more (the lines before it keep their effect). The current-car key is restored.
int qv_CarSetup_Read(QV::Lump* lump, std::string_view text, int* linesRead = nullptr);
