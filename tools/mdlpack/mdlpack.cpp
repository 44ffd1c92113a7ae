// mdlpack: turns an OBJ or glTF 2.0 model into a model file (".MDL").
//
//   mdlpack <source.obj|.gltf|.glb> <out.MDL> [--compact|--records] [--geometry] [--library NAME]
//
// By default the file is 0x603, its vertex streams (the tangent frame among them) stored as the
// model draws them, so that the game's read is a check and a copy. --compact writes 0x602 with
// delta-coded triangles and quantised vertices (a third of the size, the tangent frame computed
// on each read); --records writes 0x602's plain vertex records; --geometry adds the source
// geometry (faces, corners, the skin source) beside the compiled form; --library names the
// material library every material belongs to. Skins of up to 20 weights a vertex are kept.
#include "MdlImport.h"

#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

static int Usage()
{
    std::fprintf(stderr, "usage: mdlpack <source> <out.MDL> [--compact|--records] [--geometry] [--library NAME]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    qvMdlImportOptions options;
    bool compact = false, records = false, geometry = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compact") == 0) compact = true;
        else if (std::strcmp(argv[i], "--records") == 0) records = true;
        else if (std::strcmp(argv[i], "--geometry") == 0) geometry = true;
        else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) options.library = argv[++i];
        else return Usage();
    }
    std::string why;
    QV::Model* model = qv_MdlImport_Load(argv[1], options, why);
    if (!model) {
        std::fprintf(stderr, "mdlpack: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    if (compact) model->flags2 |= 0x01;
    qvSceneWriter out;
    const qvMdlLayout layout = compact || records ? qvMdlLayout::Records : qvMdlLayout::AsDrawn;
    const int result = qv_Model_WriteMDL(out, model, geometry, true, layout);
    if (result) {
        std::fprintf(stderr, "mdlpack: %s: %s\n", argv[1], qv_ErrorText(result));
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.bytes.size()));
    if (!file) {
        std::fprintf(stderr, "mdlpack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
