// audioscramble: scrambles a sound file into the ".mp3enc" form the sound system reads, or, with
// -d, turns one back into its plain bytes. The first four bytes of every 256 are changed with the
// sound system's key table, so the tool and the game share one definition of it.
//   audioscramble [-d] INPUT OUTPUT
#include "engine/data/File.h"
#include "engine/sound/SoundFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    bool descramble = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-d") == 0) {
        descramble = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: audioscramble [-d] INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[first], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "audioscramble: cannot read %s\n", argv[first]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (descramble) {
        qv_Sound_Descramble(bytes.data(), bytes.size(), 0);
    } else {
        qv_Sound_Scramble(bytes.data(), bytes.size(), 0);
    }
    // The file layer writes beside the target first, so a failed write leaves no half file under its name.
    if (qv_File_WriteAtomic(argv[first + 1], bytes.data(), bytes.size()) != 0) {
        std::fprintf(stderr, "audioscramble: cannot write %s\n", argv[first + 1]);
        return 1;
    }
    return 0;
}
