// cntpack: turns a scene description of ours (XML, see CntPack.h) into a scene file (".CNT").
//
//   cntpack <scene.xml> <out.CNT> [--short-names] [--models DIR]
//
// Version 0x400 with length-prefixed names, or 0x3FF with 16-byte name fields. DIR holds the
// model files (".MDL") that lumps with collision trees need: it is mounted as "#MODEL".
#include "CntPack.h"
#include "engine/data/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: cntpack <scene.xml> <out.CNT> [--short-names] [--models DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    bool shortNames = false;
    const char* models = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short-names") == 0) shortNames = true;
        else if (std::strcmp(argv[i], "--models") == 0 && i + 1 < argc) models = argv[++i];
        else return Usage();
    }
    if (models && qv_FileSystem_MountFolder(models, "#MODEL") != 0) {
        std::fprintf(stderr, "cntpack: cannot use %s as the model folder\n", models);
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cntpack: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_CntPack_Build(text, shortNames, bytes, why)) {
        std::fprintf(stderr, "cntpack: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cntpack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
