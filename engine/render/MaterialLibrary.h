// Material libraries: XML files whose "MATERIAL" elements (grouped by elements with a "Name")
// name an effect file and its parameter values, with "CLONE" variants that override some of them.
// A library material is found by its path inside the library ("Walls\Brick"), read into a record
// kept on one global list (guarded by its own lock: loading threads read libraries too) and
// counted by reference; a clone's effect is checked when it is read. Records stay listed until
// qv_MaterialLibrary_Clear at shut-down.
#pragma once

#include "engine/render/Effect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int QV_LIBRARY_MAX_PARAMETERS = 32;

enum : uint8_t {
    QV_LIBRARY_CHECK_EFFECT = 0x20,
    QV_LIBRARY_LOADED = 0x40,
    QV_LIBRARY_CLONE = 0x80,
};

struct qvLibraryParameter {
    std::string value;
    std::string name;
    uint8_t flags = 0x2; // set
};

struct qvLibraryMaterial {
    uint8_t flags[4] = {};
    std::string shader;
    std::string name; // the path as requested, normalised
    int references = 0;
    std::vector<qvLibraryParameter> parameters;
    std::unique_ptr<qvEffectMaterial> effect; // the checked effect of a clone
    qvLibraryMaterial* next = nullptr;
};

// The library file and the folder that relative names are found in (the renderer's set-up).
void qv_MaterialLibrary_SetFolder(const char* folder);
void qv_MaterialLibrary_SetFile(const char* name);
// The folders above the material read last ("\Walls"), as the library path buffer holds them.
const std::string& qv_MaterialLibrary_CurrentPath();

qvLibraryMaterial* qv_MaterialLibrary_Load(const char* path);
qvLibraryMaterial* qv_MaterialLibrary_Find(const char* path);
void qv_MaterialLibrary_AddRef(qvLibraryMaterial* record);
void qv_MaterialLibrary_Release(qvLibraryMaterial* record);
bool qv_MaterialLibrary_IsEnabled();
void qv_MaterialLibrary_Enable(bool on);
void qv_MaterialLibrary_LostDevice();
void qv_MaterialLibrary_ResetDevice();
// "\" and the non-empty parts of the path, leaving out a part "Materials:".
std::string qv_MaterialLibrary_NormalisePath(const char* path);
// A path with ":\" as it is; otherwise the library folder, one "\" and the path. At most 512
// characters (longer gives "").
std::string qv_MaterialLibrary_ResolvePath(const char* path);
// Frees every record (engine shut-down).
void qv_MaterialLibrary_Clear();
size_t qv_MaterialLibrary_Count();
