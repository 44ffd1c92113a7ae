// bsfconv: compiles an XML text table into its binary ".bsf" form (docs/formats/text-table.md).
//
//   bsfconv <table.xml> <table.bsf>    convert; the output is replaced only once it is complete
//   bsfconv --check <table.bsf>        verify a .bsf and print its entry count
//
// Either input is refused past 64 MiB, the most a text table may hold.
// Entries keep their order, duplicates included, so the game reads the .bsf exactly as it would
// read the XML (a later text replaces an earlier one); duplicates are listed as warnings.
// Exit status 0 on success, 1 for a bad input, 2 for bad arguments or an unwritable output.
#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads at most limit bytes and one more, so a file past the limit (or a device that never ends)
// is known to be one without holding all of it.
enum class ReadResult { Ok,
                        Unreadable,
                        TooLarge };

ReadResult readFile(const char* path, std::vector<uint8_t>& out, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadResult::Unreadable;
    out.clear();
    std::vector<char> chunk(1 << 20);
    while (in && out.size() <= limit) {
        const size_t want = std::min(chunk.size(), limit + 1 - out.size());
        in.read(chunk.data(), std::streamsize(want));
        out.insert(out.end(), chunk.data(), chunk.data() + in.gcount());
    }
    if (in.bad()) return ReadResult::Unreadable;
    return out.size() > limit ? ReadResult::TooLarge : ReadResult::Ok;
}

// Reports a failed read; true when the bytes are there.
bool readInput(const char* path, std::vector<uint8_t>& bytes)
{
    switch (readFile(path, bytes, QV_TEXT_MAX_FILE_BYTES)) {
    case ReadResult::Ok: return true;
    case ReadResult::Unreadable: std::fprintf(stderr, "bsfconv: cannot read '%s'\n", path); return false;
    case ReadResult::TooLarge:
        std::fprintf(stderr, "bsfconv: '%s' is larger than %zu bytes, the most a text table may hold\n", path,
                     QV_TEXT_MAX_FILE_BYTES);
        return false;
    }
    return false;
}

bool writeFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int check(const char* path)
{
    std::vector<uint8_t> bytes;
    std::vector<qvTextEntry> entries;
    std::string error;
    if (!readInput(path, bytes)) return 1;
    if (!qv_TextTable_ParseBsf(bytes.data(), bytes.size(), entries, &error)) {
        std::fprintf(stderr, "bsfconv: '%s': %s\n", path, error.c_str());
        return 1;
    }
    std::printf("%s: %zu entries\n", path, entries.size());
    return 0;
}

int convert(const char* input, const char* output)
{
    std::vector<uint8_t> bytes;
    if (!readInput(input, bytes)) return 1;
    std::vector<qvTextEntry> entries;
    std::string error;
    if (!qv_TextTable_ParseXml(reinterpret_cast<const char*>(bytes.data()), bytes.size(), input, entries, &error)) {
        std::fprintf(stderr, "bsfconv: '%s': %s\n", input, error.c_str());
        return 1;
    }
    std::set<std::wstring> seen;
    for (const qvTextEntry& entry : entries)
        if (!seen.insert(entry.key).second)
            std::fprintf(stderr, "bsfconv: warning: '%s': key %s appears again (the later text wins)\n", input,
                         qv_StrPrintable(qv_WStrToUtf8(entry.key)).c_str());
    std::vector<uint8_t> image;
    if (!qv_TextTable_WriteBsf(entries, image, &error)) {
        std::fprintf(stderr, "bsfconv: '%s': %s\n", input, error.c_str());
        return 1;
    }
    if (!writeFileAtomic(output, image)) {
        std::fprintf(stderr, "bsfconv: cannot write '%s'\n", output);
        return 2;
    }
    std::printf("%s: %zu entries -> %s (%zu bytes)\n", input, entries.size(), output, image.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);
    if (argc == 3 && argv[1][0] != '-') return convert(argv[1], argv[2]);
    std::fprintf(stderr, "usage: bsfconv <table.xml> <table.bsf>\n       bsfconv --check <table.bsf>\n");
    return 2;
}
