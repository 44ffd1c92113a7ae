// Model files (".MDL"): the loader that finds a model by name or reads its file, the reader of
// every stored version (0x602 and 0x603 here, the older ones in MdlLegacy), and the writer of
// 0x602 (records, plain or compact) and 0x603 (the vertex streams as they are drawn, tangent
// frame included, so that a read is a check and a copy of each stream). Each read has its own reader object (cursor, version, folder); the
// cursor checks every length and count against the bytes left, so a damaged file gives the
// "Box" stand-in with error 30 rather than a read past its end. Model and scene loads run under
// one recursive load lock because the folder variables and the model list are shared; the
// render lock is never held while a file is parsed.
#pragma once

#include "engine/scene/SceneStream.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QV {
class Lump;
class Material;
class Model;
} // namespace QV

constexpr uint16_t QV_MDL_IDENTIFIER = 0x2345;
constexpr uint16_t QV_MDL_WRAPPER = 0x1234;
constexpr uint16_t QV_MDL_VERSION = 0x602;
constexpr uint16_t QV_MDL_DRAWN_VERSION = 0x603;
constexpr double QV_MDL_QUANT_STEP = 1.5259254723787308e-05; // 32769 / 2^31

// Bits of the header's flags word.
constexpr uint32_t QV_MDL_HAS_GEOMETRY = 0x01;
constexpr uint32_t QV_MDL_HAS_SKIN = 0x20;
constexpr uint32_t QV_MDL_COMPACT = 0x40;
constexpr uint32_t QV_MDL_WIDE_RADIUS = 0x80; // the writer's copy of flags2 0x02

// The lock every model and scene load holds (recursive: a scene load reads models).
std::recursive_mutex& qv_SceneFile_LoadLock();

// A loaded model of that name from the same path with one more reference, else the file read.
// Null when the file cannot be found (the file layer's error stands).
QV::Model* qv_Model_Load(const char* name);
// Reads a whole file image. path is the resolved path without extension, pathKey its file-name
// hash. Never null for a file it recognises: a damaged or empty one gives the "Box" stand-in.
QV::Model* qv_Model_ReadMDL(const char* path, const uint8_t* bytes, size_t size, uint32_t pathKey);
// How a file keeps the compiled form: Records is 0x602 (vertex records, quantised when the
// model's compact flag is set); AsDrawn is 0x603 (each vertex stream as the model holds it, the
// triangles and index runs as they are in memory, the streams aligned to 16 bytes of the writer).
enum class qvMdlLayout : uint8_t { Records,
                                   AsDrawn };
// Writes one model file into the writer; 0 or an engine error (30 without compiled form).
int qv_Model_WriteMDL(qvSceneWriter& stream, QV::Model* model, bool writeGeometry, bool writeRenderData,
                      qvMdlLayout layout = qvMdlLayout::Records);
// Writes path + ".MDL" (through a temporary, then renamed); 20 when it cannot be written.
int qv_Model_SaveMDL(const char* path, QV::Model* model, bool writeGeometry, bool writeRenderData,
                     qvMdlLayout layout = qvMdlLayout::Records);

// The folder qv_Lump_SaveModel writes into (a host or data path; "" is the current folder).
void qv_Model_SetOutputFolder(const char* folder);
// Saves the model a lump carries (a model or a skinned model) as the output folder plus the
// object's name: geometry when the low 16 bits of options are set, render data when options is
// above 0xFFFF. Faces without material take the lump's material for the write unless the lump's
// flag 0x400 is set. 0, 30 when the lump carries no model, or the save's error.
int qv_Lump_SaveModel(QV::Lump* lump, uint32_t options);

// The material-library name a model file gave a material ("" for none); the writer stores it.
std::string qv_Model_MaterialLibraryName(const QV::Material* material);
void qv_Model_SetMaterialLibraryName(const QV::Material* material, const std::string& library);

// ---- shared with the older versions' readers ----------------------------------------------------
struct qvMdlRead {
    qvSceneStream in;
    std::string path;   // resolved, without extension
    std::string folder; // what CURRENT_MDL_FOLDER names during the read
    uint16_t version = 0;
    uint32_t flags = 0;
    uint32_t positionHash = 0;
    bool readGeometry = false;
};
// The stand-in for a file that gives no model: a cube named "Box" of edge 1.
QV::Model* qv_Model_CreateSubstitute();
// The older versions (MdlLegacy): the geometry section, the flat format of 0x402 and 0x403,
// the bounds-only bodies of 0x500 to 0x502, and the repairs run on files older than 0x509.
struct qvMdlGeometryCounts {
    uint32_t faces = 0, vertices = 0;
    bool renderData = false;
    uint32_t triangles = 0, renderVertices = 0;
};
// False for a damaged section (error 30) or an aborted read (another error set).
bool qv_Mdl_ReadGeometry(qvMdlRead& read, QV::Model* model, const std::vector<QV::Material*>& table,
                         const qvMdlGeometryCounts& counts);
QV::Model* qv_Mdl_ReadFlat(qvMdlRead& read);
QV::Model* qv_Mdl_ReadBoundsOnly(qvMdlRead& read);
void qv_Mdl_PostSteps(QV::Model* model, uint16_t version);
// Red, green and blue halved, alpha 255: the colours of files older than 0x507.
uint32_t qv_Model_HalveColour(uint32_t colour);
