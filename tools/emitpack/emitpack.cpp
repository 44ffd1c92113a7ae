// emitpack: turns an emitter parameter file of ours (XML, see EmitPack.h) into the emitter's
// tagged record, which cntpack embeds with <Record file="..."/>, or with --scene into a one-lump
// scene file (".CNT").
//
//   emitpack <emitter.xml> <out> [--scene]
#include "EmitPack.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--scene") != 0)) {
        std::fprintf(stderr, "usage: emitpack <emitter.xml> <out> [--scene]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "emitpack: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_EmitPack_Build(text, argc == 4, bytes, why)) {
        std::fprintf(stderr, "emitpack: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "emitpack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
