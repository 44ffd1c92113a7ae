// lubeanim SOURCE.txt OUT.BIN      compiles a text source into a menu animation data file
// lubeanim --dump FILE.BIN [ID]    prints what the loader reads from a file (file id ID, 0)
#include "LubeAnimCompiler.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes as they are, which --dump needs; Compile strips the carriage returns
// of a text source itself. An empty file is a success.
bool ReadAll(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Returns 2 for a wrong command line, while failed work returns 1.
int Usage()
{
    std::fprintf(stderr, "usage: lubeanim SOURCE OUT.BIN | lubeanim --dump FILE.BIN [FILE_ID]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--dump") == 0) {
        std::string bytes;
        if (!ReadAll(argv[2], bytes)) {
            std::fprintf(stderr, "lubeanim: cannot read %s\n", argv[2]);
            return 1;
        }
        unsigned id = 0;
        if (argc >= 4) {
            const char* end = argv[3] + std::strlen(argv[3]);
            auto [p, ec] = std::from_chars(argv[3], end, id);
            // Decimal digits only: "-1" and "0x10" are refused. The limit of 65535 keeps the cast
            // to 16 bits below from changing the id.
            if (ec != std::errc() || p != end || id > 0xFFFF) return Usage();
        }
        std::string text, error;
        if (!lubeanim::Dump(std::vector<uint8_t>(bytes.begin(), bytes.end()), uint16_t(id), text, error)) {
            std::fprintf(stderr, "lubeanim: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (argc != 3) return Usage();
    std::string source, error;
    if (!ReadAll(argv[1], source)) {
        std::fprintf(stderr, "lubeanim: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> file;
    // Compiling comes before any output is opened, so an error in the source leaves an existing
    // OUT.BIN as it was.
    if (!lubeanim::Compile(source, file, error)) {
        std::fprintf(stderr, "lubeanim: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The bytes go to a neighbouring file that then takes the target's name, so OUT.BIN is never
    // opened for writing. The inner block closes the stream before the rename.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!out) {
            std::fprintf(stderr, "lubeanim: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "lubeanim: cannot write %s\n", argv[2]);
        // Keeps a failed rename from leaving the temporary file behind.
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
