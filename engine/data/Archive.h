// An archive whose members the file layer can mount beside loose folders. The WAD reader
// implements it; the mount trees hold shared references, so an archive stays open while any
// tree entry or open member still refers to it. Members are named with backslash paths
// relative to the archive's root, in the case they were stored with. Implementations are
// read-only after construction and safe to read from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV {

struct ArchiveMember {
    std::string name;    // backslash path inside the archive
    uint64_t size = 0;   // unpacked bytes
    uint64_t stored = 0; // bytes as stored
    bool compressed = false;
};

class IArchive {
public:
    virtual ~IArchive() = default;

    virtual const std::string& Name() const = 0; // the archive's file name, e.g. "DATA_CORE.WAD"
    virtual size_t MemberCount() const = 0;
    virtual const ArchiveMember& Member(size_t index) const = 0;

    // The whole unpacked member. False with a reason when it cannot be read or does not
    // unpack to its stated size.
    virtual bool ReadMember(size_t index, std::vector<uint8_t>& out, std::string* error) const = 0;
    // The member's bytes as stored (raw deflate for compressed members).
    virtual bool ReadStored(size_t index, std::vector<uint8_t>& out, std::string* error) const = 0;
    // A direct pointer to a stored (uncompressed) member of a memory-resident archive, else null.
    virtual const uint8_t* MemberData(size_t) const { return nullptr; }
};

using ArchivePtr = std::shared_ptr<const IArchive>;

} // namespace QV
