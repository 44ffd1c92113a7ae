// Source models into engine models for mdlpack: OBJ and glTF 2.0 read through assimp, turned
// into a model's source geometry (faces with their corners' normals, texture coordinates and
// colours, a material per face by name, a skin source of up to 20 weights a vertex) and
// compiled. Every change of convention happens here, in one place: right-handed sources become
// the engine's left-handed space (z and the winding flipped), texture v counts from the top
// (OBJ's v becomes 1 - v; glTF's is kept), and bind matrices are the inverses of the source's
// inverse bind matrices.
#pragma once

#include <string>

namespace QV {
class Model;
}

struct qvMdlImportOptions {
    std::string library; // material-library name given to every material ("" for none)
};

// The compiled model, named after the file; null with the reason in why.
QV::Model* qv_MdlImport_Load(const std::string& path, const qvMdlImportOptions& options, std::string& why);
