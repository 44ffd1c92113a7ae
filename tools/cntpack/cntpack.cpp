// cntpack: turns a scene description of ours (XML, see CntPack.h) into a scene file (".CNT").
//
//   cntpack <scene.xml> <out.CNT> [--short-names]
//
// Version 0x400 with length-prefixed names, or 0x3FF with 16-byte name fields.
#include "CntPack.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "--short-names") != 0) || argc > 4) {
        std::fprintf(stderr, "usage: cntpack <scene.xml> <out.CNT> [--short-names]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cntpack: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_CntPack_Build(text, argc == 4, bytes, why)) {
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
