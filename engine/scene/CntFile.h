// Scene files (".CNT"): a lump tree with names, placements, flags and the objects the lumps
// carry. Two layouts: the lump stream (version 0x300 on), one record per lump read recursively
// with each object read by its save tag, and the older entry table (below 0x300), a flat list of
// fixed entries linked into a tree by depth. Each load has its own reader (cursor, version,
// folder); names over 255 bytes, nesting deeper than 256 and counts beyond the bytes left are
// refused with error 30, and a bad flag code or refused tag fails the load instead of ending the
// program. Loads hold the model files' load lock, so two threads may load scenes at once.
#pragma once

#include "engine/scene/SceneStream.h"

#include <cstddef>
#include <cstdint>

namespace QV {
class Lump;
}

constexpr int QV_CNT_MAX_DEPTH = 256;
constexpr uint32_t QV_CNT_MAX_NAME = 255;

// Reads the scene "#LUMP:name.CNT" into lump. 0; 15 for a wrong identifier, 30 for an empty or
// damaged file, 14 when an archive member cannot be read, 57 for a name over 255 characters or
// one that cannot be found.
int qv_Lump_Load(QV::Lump* lump, const char* name);
// A new lump with the scene loaded into it; null (the lump destroyed) when the load fails.
QV::Lump* qv_Lump_Create(const char* name);
// Reads a whole scene image into lump. folder is the scene's data folder (for the objects'
// files); scenePath the scene's name without ".CNT" (the entry table builds model paths from it).
int qv_Lump_ReadScene(QV::Lump* lump, const uint8_t* bytes, size_t size, const char* folder, const char* scenePath);

// The collision trees of scenes are the dynamics' format, which carries no length: the dynamics
// install a reader that consumes one tree (variant as the scene's version gives it) and returns
// it, or null with the stream failed. Without a reader, a scene holding a tree fails to load.
using qvCollisionTreeReader = void* (*)(qvSceneStream& stream, int variant, QV::Lump* lump);
void qv_Scene_SetCollisionTreeReader(qvCollisionTreeReader reader);
