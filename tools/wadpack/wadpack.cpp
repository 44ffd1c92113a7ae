// wadpack: packs a folder into a WAD archive and signs it, checks archives, and makes
// throw-away key pairs for development. The private key is always given from outside: it is
// read from a file named on the command line and never stored anywhere by this tool.
//
//   wadpack pack <folder> <archive.wad> --key <private.pem> [--header <header.xml>]
//                [--version 513|514] [--store | --level <0-9>]
//   wadpack verify <archive.wad> [--public-key <public.pem>]
//   wadpack list <archive.wad> [--public-key <public.pem>]
//   wadpack keygen <private.pem> <public.pem>
//
// Members are the folder's files, named by their paths below it with backslashes, in name
// order. Each is deflated when that makes it smaller, else stored (--store stores all).
// The archive is written beside its final name and renamed into place once signed.
#include "engine/data/Path.h"
#include "engine/data/Signature.h"
#include "engine/data/Wad.h"
#include "engine/system/Strings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: wadpack pack <folder> <archive.wad> --key <private.pem> [--header <file>]\n"
                 "                    [--version 513|514] [--store | --level <0-9>]\n"
                 "       wadpack verify <archive.wad> [--public-key <public.pem>]\n"
                 "       wadpack list <archive.wad> [--public-key <public.pem>]\n"
                 "       wadpack keygen <private.pem> <public.pem>\n");
    return 2;
}

// Keys and header texts are small; a member's sizes are 32-bit words in the archive.
constexpr size_t kTextLimit = 1u << 20;
constexpr size_t kMemberLimit = 0xFFFFFFFFu;

// Reads in blocks up to limit bytes, so a device or pipe that never ends is stopped at the limit.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& out, size_t limit, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    out.clear();
    std::vector<char> chunk(1 << 20);
    while (file && out.size() <= limit) {
        file.read(chunk.data(), std::streamsize(std::min(chunk.size(), limit + 1 - out.size())));
        out.insert(out.end(), chunk.data(), chunk.data() + file.gcount());
    }
    if (file.bad()) {
        error = "cannot read '" + path.string() + "'";
        return false;
    }
    if (out.size() > limit) {
        error = "'" + path.string() + "' is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}

bool ReadText(const fs::path& path, std::string& out, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes, kTextLimit, error)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool WriteText(const std::string& path, const std::string& text, mode_t mode, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wx");
    if (!file) {
        error = "cannot create '" + path + "' (it must not exist yet): " + std::strerror(errno);
        return false;
    }
    ::chmod(path.c_str(), mode);
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

// The folder's regular files, relative names with backslashes, sorted without regard to case
// so the same folder packs the same on every file system.
std::vector<std::pair<std::string, fs::path>> ListMembers(const fs::path& folder)
{
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::string name = fs::relative(item.path(), folder).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files.emplace_back(std::move(name), item.path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return qv_Path_Key(a.first) < qv_Path_Key(b.first); });
    return files;
}

bool SignFile(const std::string& path, const std::string& privatePem, std::string& error)
{
    QV::SignatureSigner signer;
    if (!signer.Begin(privatePem, &error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot reopen '" + path + "'";
        return false;
    }
    std::vector<uint8_t> chunk(1 << 20);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) signer.Update(chunk.data(), got);
    const bool readOk = !std::ferror(file);
    std::fclose(file);
    std::vector<uint8_t> signature;
    if (!readOk || !signer.Finish(signature, &error)) return false;
    file = std::fopen(path.c_str(), "ab");
    const bool ok = file && std::fwrite(signature.data(), 1, signature.size(), file) == signature.size();
    return (file ? std::fclose(file) == 0 : false) && ok;
}

int Pack(int argc, char** argv)
{
    if (argc < 4) return Usage();
    const fs::path folder = argv[2];
    const std::string output = argv[3];
    std::string keyPath, headerPath;
    int version = QV_WAD_VERSION, level = 9;
    bool storeAll = false;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--key" && hasValue) keyPath = argv[++i];
        else if (arg == "--header" && hasValue) headerPath = argv[++i];
        else if (arg == "--version" && hasValue) version = std::atoi(argv[++i]);
        else if (arg == "--level" && hasValue) level = std::clamp(std::atoi(argv[++i]), 0, 9);
        else if (arg == "--store") storeAll = true;
        else return Usage();
    }
    std::string error, privatePem, header;
    if (keyPath.empty()) {
        std::fprintf(stderr, "wadpack: --key <private.pem> is required\n");
        return 2;
    }
    if (!ReadText(keyPath, privatePem, error) || (!headerPath.empty() && !ReadText(headerPath, header, error))) {
        std::fprintf(stderr, "wadpack: %s\n", error.c_str());
        return 1;
    }
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "wadpack: '%s' is not a folder\n", folder.c_str());
        return 1;
    }
    const std::string temp = output + ".partial";
    std::FILE* file = std::fopen(temp.c_str(), "w+b");
    if (!file) {
        std::fprintf(stderr, "wadpack: cannot create '%s': %s\n", temp.c_str(), std::strerror(errno));
        return 1;
    }
    QV::WadWriter writer(file);
    bool ok = writer.Begin(uint16_t(version), header, &error);
    size_t count = 0;
    for (const auto& [name, path] : ok ? ListMembers(folder) : decltype(ListMembers(folder)){}) {
        std::vector<uint8_t> bytes;
        ok = ReadFile(path, bytes, kMemberLimit, error) && writer.Add(name, bytes.data(), bytes.size(),
                                                                      storeAll ? QV::WadWriter::Packing::Stored : QV::WadWriter::Packing::Auto, &error, level);
        if (!ok) break;
        ++count;
    }
    ok = ok && writer.Finish(&error);
    ok = (std::fclose(file) == 0) && ok;
    ok = ok && SignFile(temp, privatePem, error);
    if (ok && std::rename(temp.c_str(), output.c_str()) != 0) {
        error = std::string("cannot rename into place: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "wadpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu members (%zu deflated, %zu stored), version %d, signed\n", output.c_str(), count,
                writer.DeflatedCount(), writer.StoredCount(), version);
    return 0;
}

std::shared_ptr<QV::CWadArchive> OpenChecked(int argc, char** argv)
{
    if (argc < 3) return nullptr;
    std::string error;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) != "--public-key") continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "wadpack: --public-key needs a file\n");
            return nullptr;
        }
        std::string pem;
        if (!ReadText(argv[i + 1], pem, error)) {
            std::fprintf(stderr, "wadpack: %s\n", error.c_str());
            return nullptr;
        }
        // The engine reads an empty key text as "the built-in key"; a key file named on the
        // command line and found empty is a mistake, not a request for that key.
        if (pem.find_first_not_of(" \t\r\n") == std::string::npos) {
            std::fprintf(stderr, "wadpack: the public key file '%s' is empty\n", argv[i + 1]);
            return nullptr;
        }
        if (!qv_Wad_SetPublicKey(pem.c_str(), &error)) {
            std::fprintf(stderr, "wadpack: %s\n", error.c_str());
            return nullptr;
        }
        ++i;
    }
    auto archive = QV::CWadArchive::OpenFile(argv[2], fs::path(argv[2]).filename().string(), &error);
    if (!archive) std::fprintf(stderr, "wadpack: '%s' %s\n", argv[2], error.c_str());
    return archive;
}

int Verify(int argc, char** argv, bool list)
{
    if (argc < 3) return Usage();
    auto archive = OpenChecked(argc, argv);
    if (!archive) return 1;
    int failures = 0;
    for (size_t i = 0; i < archive->MemberCount(); ++i) {
        const QV::ArchiveMember& m = archive->Member(i);
        std::vector<uint8_t> bytes;
        std::string error;
        if (!archive->ReadMember(i, bytes, &error)) {
            // The member's message names the member; the archive is named here.
            std::fprintf(stderr, "wadpack: %s: %s\n", argv[2], error.c_str());
            ++failures;
        }
        if (list) std::printf("%10llu %10llu %s %s\n", (unsigned long long)m.size, (unsigned long long)m.stored,
                              m.compressed ? "deflated" : "stored  ", qv_StrPrintable(m.name).c_str());
    }
    std::printf("%s: version %u, %zu members, signature good%s\n", argv[2], archive->Version(), archive->MemberCount(),
                failures ? ", but some members are damaged" : "");
    return failures ? 1 : 0;
}

int KeyGen(int argc, char** argv)
{
    if (argc != 4) return Usage();
    std::string privatePem, publicPem, error;
    if (!QV::GenerateSigningKey(privatePem, publicPem, &error) || !WriteText(argv[2], privatePem, 0600, error) || !WriteText(argv[3], publicPem, 0644, error)) {
        std::fprintf(stderr, "wadpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote a new RSA-4096 key pair: %s (private; keep it out of the repository), %s\n", argv[2], argv[3]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        if (command == "pack") return Pack(argc, argv);
        if (command == "verify") return Verify(argc, argv, false);
        if (command == "list") return Verify(argc, argv, true);
        if (command == "keygen") return KeyGen(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadpack: %s\n", e.what());
        return 1;
    }
    return Usage();
}
