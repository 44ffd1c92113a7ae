// WAD archives: signed, read-only bundles of data files that the file layer mounts beside loose
// folders (docs/formats/wad.md holds the byte layout). An archive is opened only after its id,
// version and trailing RSA-4096 signature have been checked against the archive key in force
// (Signature.h), and every offset, length and count in it has been checked against the signed
// size; an archive failing any check is refused whole, with a console error line and last error
// 20, and nothing already mounted is touched.
// An archive opened from disk keeps its descriptor open and reads members with pread; each read
// first checks that the file still has the size and modification times it had when it was
// verified, and reads nothing past the signed bytes. An archive from an image copies the image,
// so the caller may free its buffer at once. Archives are immutable after opening and may be read
// from several threads at once. WadWriter (used by the packing tool and the tests) writes the
// format; signing is a separate step over the finished bytes.
#pragma once

#include "engine/data/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr uint16_t QV_WAD_ID = 0x1234;
constexpr uint16_t QV_WAD_VERSION_PLAIN = 513; // no header block
constexpr uint16_t QV_WAD_VERSION = 514;       // header block at offset 8
constexpr size_t QV_WAD_ENTRY_SIZE = 16;
constexpr size_t QV_WAD_NAME_MAX = 255; // bytes of a member name
// A deflate stream cannot grow its input more than about 1032 times, so a stated size beyond
// that is a lie (a decompression bomb in waiting) and is refused when the archive opens.
constexpr uint64_t QV_WAD_MAX_RATIO = 1032;

namespace QV {

class CWadArchive final : public IArchive {
public:
    // Opens and checks the archive file at a host path; name is the archive's file name as the
    // mount tables know it. Null, with the reason in error, when the archive is refused.
    static std::shared_ptr<CWadArchive> OpenFile(const std::string& hostPath, std::string name,
                                                 std::string* error);
    // The same over an image in memory, which is copied. Images must be of version 514.
    static std::shared_ptr<CWadArchive> OpenImage(const void* image, size_t size, std::string name,
                                                  std::string* error);
    // The same over an image the archive shares instead of copying; its bytes must not change.
    static std::shared_ptr<CWadArchive> OpenImage(std::shared_ptr<const std::vector<uint8_t>> image, std::string name,
                                                  std::string* error);

    const std::string& Name() const override { return m_name; }
    size_t MemberCount() const override { return m_members.size(); }
    const ArchiveMember& Member(size_t index) const override { return m_members[index].member; }
    bool ReadMember(size_t index, std::vector<uint8_t>& out, std::string* error) const override;
    bool ReadStored(size_t index, std::vector<uint8_t>& out, std::string* error) const override;
    const uint8_t* MemberData(size_t index) const override;

    // The member of that data path (either separator, any case), or -1.
    long FindMember(std::string_view path) const;
    uint16_t Version() const { return m_version; }
    const std::string& HeaderText() const { return m_header; } // empty for version 513
    uint64_t SignedSize() const { return m_signedSize; }       // bytes under the signature

    ~CWadArchive() override;

    struct Source; // where the bytes come from: an open file or a copied image

private:
    struct Entry {
        ArchiveMember member;
        uint64_t offset = 0;
    };
    CWadArchive() = default;
    bool Load(std::string* error);
    bool ReadBytes(uint64_t offset, size_t size, uint8_t* out, std::string* error) const;

    std::string m_name;
    std::unique_ptr<Source> m_source;
    uint16_t m_version = 0;
    uint64_t m_signedSize = 0;
    std::string m_header;
    std::vector<Entry> m_members;
    std::vector<std::pair<std::string, uint32_t>> m_index; // upper-cased name, member; sorted
};

// Reads just the header block of a version-514 archive file after checking its signature.
// True with an empty text for version 513; false with a reason when the archive is refused.
bool ReadWadHeaderBlock(const std::string& hostPath, std::string& text, std::string* error);

// Writes an archive, member by member, to a file or into memory. Members are named with data
// paths; each is stored as given or deflated, whichever the caller asks (Auto keeps the smaller).
// Finish writes the directory; the result is unsigned until AppendWadSignature or the packing
// tool adds the 512 signature bytes.
class WadWriter {
public:
    enum class Packing {
        Auto,    // deflated when that saves at least one byte, else stored
        Stored,  // always as is
        Deflated // always deflated; a member that does not shrink is refused
    };

    explicit WadWriter(std::vector<uint8_t>& memory); // writes into memory
    explicit WadWriter(std::FILE* file);              // writes to an open file at its start
    WadWriter(const WadWriter&) = delete;
    WadWriter& operator=(const WadWriter&) = delete;

    // Starts the archive. Version 514 writes the header text block; 513 has none.
    bool Begin(uint16_t version, std::string_view headerText, std::string* error);
    bool Add(std::string_view name, const void* data, size_t size, Packing packing,
             std::string* error, int level = 9);
    bool Finish(std::string* error);

    size_t StoredCount() const { return m_storedCount; }
    size_t DeflatedCount() const { return m_deflatedCount; }

private:
    bool Write(const void* data, size_t size, std::string* error);
    bool Patch(uint64_t offset, uint32_t value, std::string* error);

    struct Pending {
        std::string name;
        uint32_t offset = 0, stored = 0, size = 0;
    };
    std::vector<uint8_t>* m_memory = nullptr;
    std::FILE* m_file = nullptr;
    uint64_t m_position = 0;
    std::vector<Pending> m_entries;
    std::set<std::string> m_keys; // the members' keys, to refuse one added twice
    size_t m_storedCount = 0, m_deflatedCount = 0;
    bool m_begun = false;
};

// Signs an unsigned archive held in memory and appends the signature.
bool AppendWadSignature(std::vector<uint8_t>& archive, const std::string& privatePem,
                        std::string* error);

} // namespace QV

// ---- Mounting --------------------------------------------------------------------------------
// The functions below take an archive name with or without its ".WAD" (it is added when
// missing) and report a refused archive as a console error line "WAD '<name>' <reason>", with
// last error 20; nothing already mounted changes. Mount keys are "NAME.WAD" or
// "NAME.WAD@SOURCE" (FileSystem.h). An archive file is found relative to the current folder
// (or as an absolute path), else below the data root, without regard to case.

// Makes the mount table able to name archives: installs the WAD reader as the file system's
// archive opener. Call once at start-up, after the file system is set up.
void qv_Wad_InstallArchiveOpener();

// Opens, checks and mounts the archive file under alias ("#DATA" when empty). 0; 20 when it
// cannot be found or is refused; 38 when that archive is already mounted (not reopened).
int qv_FileSystem_MountWad(std::string_view name, int order, std::string_view alias = "#DATA",
                           uint32_t flags = 0x1 /* QV_MOUNT_SECOND_TREE */);
// Checks and mounts an archive image under source, alias and order; the image is copied and
// held to the same signature check as a file. 0, 20, or 38 when NAME.WAD@SOURCE is mounted.
int qv_FileSystem_MountWadImage(std::string_view name, const void* image, size_t size,
                                std::string_view source, std::string_view alias, int order,
                                uint32_t flags = 0x1 /* QV_MOUNT_SECOND_TREE */);
// Whether NAME.WAD is mounted from that source, or from any source (or none) when it is empty.
bool qv_FileSystem_IsWadMounted(std::string_view name, std::string_view source = {});
// Unmount NAME.WAD from every source. The number of mounts removed (0 when it was not mounted).
int qv_FileSystem_UnmountWad(std::string_view name);
int qv_Wad_UnmountByName(std::string_view name);

// Reads the header block of an archive file, after its signature check, into a new block of
// length + 1 bytes (NUL-terminated) that the caller frees with qv_Mem_Free. For version 513, or
// an empty block, the buffer is null and the length 0. 0, or 20 when the archive is refused.
int qv_Wad_ReadHeaderBlock(const char* fileName, char** buffer, uint32_t* length);

// For an open file that is a compressed member of a mounted archive: a new block (freed with
// qv_Mem_Free) holding the member's stored raw-deflate bytes, their count in size. Null for any
// other file or when the bytes cannot be read.
struct qvFile;
uint8_t* qv_Wad_ReadMember(qvFile* file, uint32_t* size);

// The stored size of the archive member a data path resolves to, 0 when the path resolves to no
// archive member (a loose file counts as none).
uint32_t qv_ZipPreload_GetFlags(std::string_view path);
// Reads that member, inflated when compressed, into buffer, which holds bufferSize bytes. 0 when
// read; non-zero (20) when there is no such member, it does not fit, or it cannot be read.
int qv_ZipPreload_Read(std::string_view path, void* buffer, size_t bufferSize);
