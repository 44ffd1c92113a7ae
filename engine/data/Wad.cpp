/*
 * Reads and writes WAD archives, which hold a fixed header, member data, a directory with its name
 * table and a signature at the very end. OpenFile and OpenImage wrap the bytes in a source, either
 * a file kept open or a memory image, and hand out the archive only once Load has accepted it.
 * Load checks the signature over the whole source first, then turns the directory into m_members
 * and the sorted m_index. FindMember turns a path into a member index, and the read methods take
 * that index. Writing runs in a fixed order: Begin, Add for each member, Finish, and then
 * AppendWadSignature over the finished bytes.
 */
#include "engine/data/Wad.h"

#include "engine/data/Path.h"
#include "engine/data/Signature.h"
#include "engine/data/Zip.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace QV {

// ---- Byte sources ----------------------------------------------------------------------------

struct CWadArchive::Source {
    virtual ~Source() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, size_t size, uint8_t* out, std::string* error) const = 0;
    // A non-null pointer means the whole archive lies in memory: Load then applies the stricter
    // version rule for images, hashing takes one pass, and ReadMember inflates without a copy. A
    // source that returns null is reached through Read alone.
    virtual const uint8_t* Data() const { return nullptr; }
};

namespace {

// Files are hashed in pieces of 1 MiB, so checking a large archive does not need memory for all of
// it.
constexpr size_t HASH_CHUNK = 1 << 20;
constexpr uint64_t MAX_WAD_SIZE = UINT32_MAX; // offsets are 32-bit
constexpr size_t DIRECTORY_HEAD = 8;          // entry count, name-table size

// Every caller may pass a null error when it does not want the reason; the boolean or null result
// still tells of the failure.
void SetError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

// Words are little-endian whatever the host's byte order: the bytes 34 12 read as 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before the shift; a top byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// An archive file kept open from its check to its last read, so a file replaced by rename
// changes nothing; one rewritten in place is noticed by its size or modification time and
// refused. (The change time is not compared: replacing the file by rename changes the old
// inode's link count, and with it the change time, though its bytes stay as checked.)
class FileSource final : public CWadArchive::Source {
public:
    // Takes over the descriptor. The destructor closes it, so an opening that fails halfway leaks
    // nothing.
    explicit FileSource(int fd) : m_fd(fd) {}
    ~FileSource() override { ::close(m_fd); }

    // Must succeed before Size or Read is used: Size answers from the values recorded here, and
    // every later Read compares the file with them. They are never refreshed.
    bool Snapshot(std::string* error)
    {
        if (::fstat(m_fd, &m_checked) != 0) {
            SetError(error, std::string("cannot be examined: ") + std::strerror(errno));
            return false;
        }
        // For a pipe or a device st_size does not give the number of readable bytes, and pread
        // needs a file that can be read at an offset.
        if (!S_ISREG(m_checked.st_mode)) {
            SetError(error, "is not a regular file");
            return false;
        }
        return true;
    }
    bool Unchanged(std::string* error) const
    {
        struct stat now {};
        if (::fstat(m_fd, &now) != 0 || now.st_size != m_checked.st_size || !SameTime(now.st_mtim, m_checked.st_mtim)) {
            SetError(error, "changed on disk after its signature was checked");
            return false;
        }
        return true;
    }
    uint64_t Size() const override { return uint64_t(m_checked.st_size); }
    bool Read(uint64_t offset, size_t size, uint8_t* out, std::string* error) const override
    {
        // Checked once for each Read, before the first byte is fetched, so members read long after
        // opening still come from the file whose signature was checked.
        if (!Unchanged(error)) return false;
        while (size > 0) {
            // pread takes its own offset and leaves the file position alone, so reads on several
            // threads do not disturb each other. It may return less than asked: if 100 bytes are
            // wanted and 60 arrive, the next round asks for 40 at offset + 60.
            const ssize_t got = ::pread(m_fd, out, size, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended before the range did. The output may already be partly
            // filled when this returns false.
            if (got <= 0) {
                SetError(error, got < 0 ? std::string("read failed: ") + std::strerror(errno)
                                        : std::string("ends early"));
                return false;
            }
            out += got;
            offset += uint64_t(got);
            size -= size_t(got);
        }
        return true;
    }

private:
    int m_fd;
    struct stat m_checked {};
};

// Shares ownership of the image, so its bytes live at least as long as the archive that reads
// them.
class MemorySource final : public CWadArchive::Source {
public:
    explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes->size(); }
    bool Read(uint64_t offset, size_t size, uint8_t* out, std::string* error) const override
    {
        // The offset is tested first so that the subtraction cannot wrap. For an image of 100
        // bytes, offset 90 with size 20 fails because 20 > 10, while offset 100 with size 0
        // passes.
        if (offset > m_bytes->size() || size > m_bytes->size() - offset) {
            SetError(error, "read past the end of the image");
            return false;
        }
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size) std::memcpy(out, m_bytes->data() + offset, size);
        return true;
    }
    const uint8_t* Data() const override { return m_bytes->data(); }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

// A member name must stay inside the archive's mount: relative, no "." or ".." parts, no drive,
// no empty parts, no control characters; and it is UTF-8, as every name the data layer matches.
bool CheckMemberName(std::string& name, std::string* error)
{
    if (name.empty() || name.size() > QV_WAD_NAME_MAX) {
        SetError(error, name.empty() ? "a member has an empty name" : "a member name is longer than 255 bytes");
        return false;
    }
    if (!qv_Utf8IsValid(name)) {
        SetError(error, "member name '" + qv_StrPrintable(name) + "' is not UTF-8");
        return false;
    }
    for (char& c : name) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would
        // count as control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':') {
            SetError(error, "member name '" + qv_StrPrintable(name) + "' holds a control character or a drive");
            return false;
        }
        // The caller's string is changed in place, so the names that Load and Add go on to keep
        // use backslashes only.
        if (c == '/') c = '\\';
    }
    size_t start = 0;
    // The <= lets a trailing separator be seen: for "a\" the second round starts at 2, the size of
    // the name, finds an empty part and refuses it. For "a\b" the start becomes 4, past the size
    // of 3, and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find('\\', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") {
            SetError(error, "member name '" + qv_StrPrintable(name) + "' would leave the archive's root");
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Both versions start with the id, the version and the directory offset, 8 bytes together. Version
// 514 adds a 4-byte length for the header block that follows.
uint64_t FixedHeaderSize(uint16_t version) { return version >= QV_WAD_VERSION ? 12 : 8; }

bool CheckIdAndVersion(const uint8_t* head, bool image, std::string* error)
{
    const uint16_t id = Get16(head), version = Get16(head + 2);
    if (id != QV_WAD_ID) {
        char text[64];
        std::snprintf(text, sizeof text, "has id 0x%04X, not a WAD (0x1234)", id);
        SetError(error, text);
        return false;
    }
    if (version > QV_WAD_VERSION) {
        SetError(error, "has version " + std::to_string(version) + ", newer than 514");
        return false;
    }
    // A file may be of version 513 or 514, a memory image of 514 only.
    if (version < (image ? QV_WAD_VERSION : QV_WAD_VERSION_PLAIN)) {
        SetError(error, "has version " + std::to_string(version) + (image ? ", and images must be of version 514" : ", which is not a known WAD version"));
        return false;
    }
    return true;
}

// Holds a member's compressed bytes while ReadMember inflates them. One buffer for each thread
// lets reads run side by side without a lock, and it keeps its capacity from one member to the
// next.
thread_local std::vector<uint8_t> t_storedScratch;

} // namespace

// ---- Opening ---------------------------------------------------------------------------------

CWadArchive::~CWadArchive() = default;

std::shared_ptr<CWadArchive> CWadArchive::OpenFile(const std::string& hostPath, std::string name,
                                                   std::string* error)
{
    // O_CLOEXEC keeps the descriptor out of programs that this process starts.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, std::string("cannot be opened: ") + std::strerror(errno));
        return nullptr;
    }
    // The source owns the descriptor from here on, so each early return below closes it.
    auto source = std::make_unique<FileSource>(fd);
    if (!source->Snapshot(error)) return nullptr;
    std::shared_ptr<CWadArchive> archive(new CWadArchive());
    archive->m_name = std::move(name);
    archive->m_source = std::move(source);
    if (!archive->Load(error)) return nullptr;
    return archive;
}

std::shared_ptr<CWadArchive> CWadArchive::OpenImage(const void* image, size_t size, std::string name,
                                                    std::string* error)
{
    // A null image of size 0 passes this test and is refused by Load as too short.
    if (!image && size) {
        SetError(error, "has no image");
        return nullptr;
    }
    if (size > MAX_WAD_SIZE) {
        SetError(error, "is larger than 4 GiB");
        return nullptr;
    }
    std::shared_ptr<std::vector<uint8_t>> copy;
    try {
        // This overload copies, so the caller may free or change its buffer afterwards. The size
        // was checked first, so an oversized image is refused without being copied.
        copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(image),
                                                      static_cast<const uint8_t*>(image) + size);
    } catch (const std::bad_alloc&) {
        SetError(error, "image cannot be copied: out of memory");
        return nullptr;
    }
    return OpenImage(std::move(copy), std::move(name), error);
}

// Keeps the caller's vector without a copy. Other holders must not change it while the archive
// lives, because a memory source, unlike a file, does not look for changes between reads.
std::shared_ptr<CWadArchive> CWadArchive::OpenImage(std::shared_ptr<const std::vector<uint8_t>> image, std::string name,
                                                    std::string* error)
{
    if (!image) {
        SetError(error, "has no image");
        return nullptr;
    }
    if (image->size() > MAX_WAD_SIZE) {
        SetError(error, "is larger than 4 GiB");
        return nullptr;
    }
    std::shared_ptr<CWadArchive> archive(new CWadArchive());
    archive->m_name = std::move(name);
    archive->m_source = std::make_unique<MemorySource>(std::move(image));
    if (!archive->Load(error)) return nullptr;
    return archive;
}

namespace {

bool VerifyWholeSource(const CWadArchive::Source& source, uint64_t signedSize, std::string* error)
{
    // The signature is the last QV_SIGNATURE_SIZE bytes and covers all bytes before it, but not
    // itself.
    uint8_t signature[QV_SIGNATURE_SIZE];
    if (!source.Read(signedSize, QV_SIGNATURE_SIZE, signature, error)) return false;
    SignatureVerifier verifier;
    if (!verifier.Begin(error)) return false;
    if (const uint8_t* data = source.Data()) {
        verifier.Update(data, signedSize);
    } else {
        std::vector<uint8_t> chunk(std::min<uint64_t>(HASH_CHUNK, signedSize));
        for (uint64_t at = 0; at < signedSize;) {
            // The last step is cut to what remains: 2.5 MiB of signed bytes are hashed in steps of
            // 1, 1 and 0.5 MiB.
            const size_t step = size_t(std::min<uint64_t>(chunk.size(), signedSize - at));
            if (!source.Read(at, step, chunk.data(), error)) return false;
            verifier.Update(chunk.data(), step);
            at += step;
        }
    }
    return verifier.Finish(signature, QV_SIGNATURE_SIZE, error);
}

} // namespace

// Runs once on a new archive. On failure the members may be partly filled, which is why both
// openers drop the archive instead of returning it.
bool CWadArchive::Load(std::string* error)
{
    const uint64_t size = m_source->Size();
    const bool image = m_source->Data() != nullptr;
    uint8_t head[12] = {};
    if (size < 8) {
        SetError(error, "is " + std::to_string(size) + " bytes, too short for a WAD header");
        return false;
    }
    if (size > MAX_WAD_SIZE) {
        SetError(error, "is larger than 4 GiB");
        return false;
    }
    // This read comes before the signature check and settles only the id and the version, and
    // through them the smallest size allowed. The header is read again once the signature has been
    // verified.
    if (!m_source->Read(0, 8, head, error) || !CheckIdAndVersion(head, image, error)) return false;
    m_version = Get16(head + 2);
    const uint64_t fixed = FixedHeaderSize(m_version);
    if (size < fixed + DIRECTORY_HEAD + QV_SIGNATURE_SIZE) {
        SetError(error, "is " + std::to_string(size) + " bytes, too short to hold a directory and a signature");
        return false;
    }
    // Must be set before the first ReadBytes, which takes it as its upper bound.
    m_signedSize = size - QV_SIGNATURE_SIZE;
    if (!VerifyWholeSource(*m_source, m_signedSize, error)) return false;

    // Only signed bytes are read from here on, and each is still checked: a key can sign a
    // faulty archive, and a fault must not become a crash.
    if (!m_source->Read(0, size_t(fixed), head, error)) return false;
    const uint64_t directory = Get32(head + 4);
    uint64_t dataStart = fixed;
    if (m_version >= QV_WAD_VERSION) {
        const uint64_t headerLength = Get32(head + 8);
        // The subtraction cannot wrap, since the size check above left room for the fixed header
        // and the directory head before the signature.
        if (headerLength > m_signedSize - fixed) {
            SetError(error, "has a header block of " + std::to_string(headerLength) + " bytes, past its end");
            return false;
        }
        m_header.resize(size_t(headerLength));
        if (!ReadBytes(fixed, m_header.size(), reinterpret_cast<uint8_t*>(m_header.data()), error)) return false;
        dataStart += headerLength;
    }
    // The directory must follow the header block and leave at least its own 8-byte head before the
    // signature. The order of the tests keeps the subtraction from wrapping.
    if (directory < dataStart || directory > m_signedSize || m_signedSize - directory < DIRECTORY_HEAD) {
        SetError(error, "has its directory at " + std::to_string(directory) + ", outside the archive");
        return false;
    }
    uint8_t counts[DIRECTORY_HEAD];
    if (!ReadBytes(directory, DIRECTORY_HEAD, counts, error)) return false;
    const uint64_t count = Get32(counts), namesSize = Get32(counts + 4);
    const uint64_t room = m_signedSize - directory - DIRECTORY_HEAD;
    // Testing the count by division first keeps the product within room, so the subtraction cannot
    // wrap. The names must then fill the rest exactly: if room is three entries plus 20 bytes and
    // the count is 3, the name table must state 20. No signed bytes are left over after the
    // directory.
    if (count > room / QV_WAD_ENTRY_SIZE || namesSize != room - count * QV_WAD_ENTRY_SIZE) {
        SetError(error, "has a directory of " + std::to_string(count) + " entries and " + std::to_string(namesSize) + " name bytes, which does not fill the " + std::to_string(room) + " bytes before the signature");
        return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(room));
    if (!ReadBytes(directory + DIRECTORY_HEAD, table.size(), table.data(), error)) return false;
    const uint8_t* names = table.data() + count * QV_WAD_ENTRY_SIZE;

    m_members.resize(size_t(count));
    m_index.reserve(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + i * QV_WAD_ENTRY_SIZE;
        const uint64_t nameOffset = Get32(e), offset = Get32(e + 4), stored = Get32(e + 8), unpacked = Get32(e + 12);
        const std::string where = "entry " + std::to_string(i);
        // This also refuses any entry when the name table is empty.
        if (nameOffset >= namesSize) {
            SetError(error, "has " + where + " naming a place outside the name table");
            return false;
        }
        // The search stops at the end of the name table, so a last name without its zero byte is
        // refused instead of being read past the buffer.
        const void* end = std::memchr(names + nameOffset, 0, size_t(namesSize - nameOffset));
        if (!end) {
            SetError(error, "has " + where + " with an unterminated name");
            return false;
        }
        std::string name(reinterpret_cast<const char*>(names + nameOffset), static_cast<const uint8_t*>(end) - (names + nameOffset));
        if (!CheckMemberName(name, error)) return false;
        // A member lies wholly between the header and the directory. An empty one may sit right at
        // the directory's offset, as its zero bytes still fit.
        if (offset < dataStart || offset > directory || stored > directory - offset) {
            SetError(error, "has member '" + name + "' lying outside the member data");
            return false;
        }
        if (stored > unpacked) {
            SetError(error, "has member '" + name + "' stored longer than its stated size");
            return false;
        }
        // The directory has no flag for compression; the two sizes tell it. 40 bytes stored for a
        // size of 100 means a deflate stream, 100 for 100 means plain bytes.
        const bool compressed = stored < unpacked;
        // A product, not a quotient: dividing rounds down and let sizes up to 1031 bytes past the
        // limit through. Stored sizes are 32-bit words, so the product cannot overflow.
        if (compressed && (stored == 0 || unpacked > stored * QV_WAD_MAX_RATIO)) {
            SetError(error, "has member '" + name + "' stating a size its deflate stream cannot reach");
            return false;
        }
        Entry& entry = m_members[i];
        entry.offset = offset;
        entry.member = ArchiveMember{name, unpacked, stored, compressed};
        // Built with the same qv_Path_Key that FindMember applies to its argument, so both sides
        // compare the same form of a name.
        m_index.emplace_back(qv_Path_Key(name), uint32_t(i));
    }
    // FindMember's binary search needs this order, and it puts equal keys side by side, so
    // comparing neighbours finds every duplicate.
    std::sort(m_index.begin(), m_index.end());
    for (size_t i = 1; i < m_index.size(); ++i) {
        if (m_index[i].first == m_index[i - 1].first) {
            SetError(error, "holds member '" + m_index[i].first + "' twice");
            return false;
        }
    }
    // Empty members take up no bytes and may share an offset with others, so they are left out.
    // Once the rest are sorted by offset, comparing neighbours is enough: a member at 100 with 50
    // stored bytes needs the next one at 150 or later. Gaps are allowed.
    std::vector<const Entry*> byOffset;
    for (const Entry& e : m_members)
        if (e.member.stored) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < byOffset.size(); ++i) {
        if (byOffset[i]->offset < byOffset[i - 1]->offset + byOffset[i - 1]->member.stored) {
            SetError(error, "has members '" + byOffset[i - 1]->member.name + "' and '" + byOffset[i]->member.name + "' overlapping");
            return false;
        }
    }
    return true;
}

// ---- Reading ---------------------------------------------------------------------------------

bool CWadArchive::ReadBytes(uint64_t offset, size_t size, uint8_t* out, std::string* error) const
{
    // Keeps reads off the signature itself, even though the source could supply those bytes.
    if (offset > m_signedSize || size > m_signedSize - offset) {
        SetError(error, "read beyond the signed bytes refused");
        return false;
    }
    return m_source->Read(offset, size, out, error);
}

// Gives the bytes as they lie in the archive, so a compressed member comes out still deflated.
// ReadMember gives the unpacked content.
bool CWadArchive::ReadStored(size_t index, std::vector<uint8_t>& out, std::string* error) const
{
    if (index >= m_members.size()) {
        SetError(error, "no such member");
        return false;
    }
    const Entry& entry = m_members[index];
    try {
        out.resize(size_t(entry.member.stored));
    } catch (const std::bad_alloc&) {
        SetError(error, "member '" + entry.member.name + "' is too large to read");
        return false;
    }
    return ReadBytes(entry.offset, out.size(), out.data(), error);
}

bool CWadArchive::ReadMember(size_t index, std::vector<uint8_t>& out, std::string* error) const
{
    if (index >= m_members.size()) {
        SetError(error, "no such member");
        return false;
    }
    const Entry& entry = m_members[index];
    // For an uncompressed member the stored bytes are the content.
    if (!entry.member.compressed) return ReadStored(index, out, error);
    std::string why;
    try {
        out.resize(size_t(entry.member.size));
        std::vector<uint8_t>& stored = t_storedScratch;
        // With an image, the stream is inflated straight from the archive's memory. Load has
        // already checked that offset and stored size lie inside the member data.
        if (const uint8_t* data = m_source->Data()) {
            if (!qv_Zip_InflateRaw(data + entry.offset, size_t(entry.member.stored), out.data(), out.size(), &why)) {
                SetError(error, "member '" + entry.member.name + "' " + why);
                return false;
            }
            return true;
        }
        stored.resize(size_t(entry.member.stored));
        if (!ReadBytes(entry.offset, stored.size(), stored.data(), error)) return false;
        if (!qv_Zip_InflateRaw(stored.data(), stored.size(), out.data(), out.size(), &why)) {
            SetError(error, "member '" + entry.member.name + "' " + why);
            return false;
        }
    } catch (const std::bad_alloc&) {
        SetError(error, "member '" + entry.member.name + "' is too large to read");
        return false;
    }
    return true;
}

// Gives a member's bytes in place, without a copy, for uncompressed members of a memory image. The
// pointer is good only while the archive lives. ReadMember also serves the cases that give null
// here, apart from an index out of range.
const uint8_t* CWadArchive::MemberData(size_t index) const
{
    const uint8_t* data = m_source->Data();
    if (!data || index >= m_members.size() || m_members[index].member.compressed) return nullptr;
    return data + m_members[index].offset;
}

long CWadArchive::FindMember(std::string_view path) const
{
    const std::string key = qv_Path_Key(path);
    auto it = std::lower_bound(m_index.begin(), m_index.end(), key,
                               [](const std::pair<std::string, uint32_t>& a, const std::string& k) { return a.first < k; });
    // lower_bound gives the first key not less than the one sought, which may be a different name,
    // so equality is tested as well. The result is an index into m_members, or -1.
    return it != m_index.end() && it->first == key ? long(it->second) : -1;
}

bool ReadWadHeaderBlock(const std::string& hostPath, std::string& text, std::string* error)
{
    text.clear();
    // This is a full opening, so the signature over the whole file is checked before any header
    // text is returned. On failure the text stays empty.
    std::shared_ptr<CWadArchive> archive = CWadArchive::OpenFile(hostPath, hostPath, error);
    if (!archive) return false;
    text = archive->HeaderText();
    return true;
}

// ---- Writing ---------------------------------------------------------------------------------

WadWriter::WadWriter(std::vector<uint8_t>& memory) : m_memory(&memory) {}
WadWriter::WadWriter(std::FILE* file) : m_file(file) {}

bool WadWriter::Write(const void* data, size_t size, std::string* error)
{
    // Room for the signature is held back on every write, so the archive still fits in 32-bit
    // offsets once it has been signed.
    if (m_position + size + QV_SIGNATURE_SIZE > MAX_WAD_SIZE) {
        SetError(error, "the archive would pass 4 GiB");
        return false;
    }
    if (m_memory) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_memory->insert(m_memory->end(), bytes, bytes + size);
    } else if (size && std::fwrite(data, 1, size, m_file) != size) {
        SetError(error, std::string("write failed: ") + std::strerror(errno));
        return false;
    }
    // Counts the bytes written since Begin and supplies the member and directory offsets, so it
    // moves on only after a successful write.
    m_position += size;
    return true;
}

bool WadWriter::Patch(uint64_t offset, uint32_t value, std::string* error)
{
    uint8_t bytes[4];
    Put32(bytes, value);
    if (m_memory) {
        std::memcpy(m_memory->data() + offset, bytes, 4);
        return true;
    }
    // The offset counts from the start of the file, so an archive written to a file must begin at
    // its byte 0. The last seek returns to the end so that later writes append.
    if (std::fseek(m_file, long(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, m_file) != 4 || std::fseek(m_file, 0, SEEK_END) != 0) {
        SetError(error, std::string("write failed: ") + std::strerror(errno));
        return false;
    }
    return true;
}

bool WadWriter::Begin(uint16_t version, std::string_view headerText, std::string* error)
{
    if (version != QV_WAD_VERSION && version != QV_WAD_VERSION_PLAIN) {
        SetError(error, "only versions 513 and 514 can be written");
        return false;
    }
    if (version == QV_WAD_VERSION_PLAIN && !headerText.empty()) {
        SetError(error, "version 513 has no header block");
        return false;
    }
    if (m_memory) m_memory->clear();
    m_position = 0;
    m_entries.clear();
    m_keys.clear();
    // The directory offset at byte 4 stays zero for now, because it is known only after the last
    // member; Finish fills it in.
    uint8_t head[12] = {};
    Put16(head, QV_WAD_ID);
    Put16(head + 2, version);
    const size_t fixed = size_t(FixedHeaderSize(version));
    if (version == QV_WAD_VERSION) {
        if (headerText.size() > MAX_WAD_SIZE) {
            SetError(error, "the header block is too long");
            return false;
        }
        Put32(head + 8, uint32_t(headerText.size()));
    }
    // If either write fails, m_begun stays false, and Add and Finish then refuse to go on.
    m_begun = Write(head, fixed, error) && Write(headerText.data(), headerText.size(), error);
    return m_begun;
}

bool WadWriter::Add(std::string_view name, const void* data, size_t size, Packing packing,
                    std::string* error, int level)
{
    if (!m_begun) {
        SetError(error, "the archive was not begun");
        return false;
    }
    std::string checked(name);
    if (!CheckMemberName(checked, error)) return false;
    std::string key = qv_Path_Key(checked);
    // The same rule Load applies: names that differ but give the same key count as duplicates.
    if (m_keys.count(key)) {
        SetError(error, "member '" + checked + "' is added twice");
        return false;
    }
    if (size > UINT32_MAX) {
        SetError(error, "member '" + checked + "' is larger than 4 GiB");
        return false;
    }
    std::vector<uint8_t> packed;
    // Empty data is stored whatever packing was asked for, since no stream can be shorter than
    // zero bytes.
    bool deflate = packing != Packing::Stored && size > 0;
    if (deflate && !qv_Zip_DeflateRaw(data, size, level, packed)) {
        SetError(error, "member '" + checked + "' could not be deflated");
        return false;
    }
    // A deflated member must come out shorter than its size, since that is how the reader tells
    // the two apart; otherwise it is stored.
    if (deflate && packed.size() >= size) {
        // If 1000 bytes pack to 400, the 400 are written. If 10 bytes pack to 12,
        // Packing::Deflated fails, while the remaining mode falls back to the plain 10.
        if (packing == Packing::Deflated) {
            SetError(error, "member '" + checked + "' does not shrink when deflated");
            return false;
        }
        deflate = false;
    }
    const void* bytes = deflate ? packed.data() : data;
    const size_t stored = deflate ? packed.size() : size;
    // Takes the position before Write moves it on. The member is listed only after its bytes are
    // written, so a failed write leaves no directory entry.
    Pending entry{checked, uint32_t(m_position), uint32_t(stored), uint32_t(size)};
    if (!Write(bytes, stored, error)) return false;
    m_entries.push_back(std::move(entry));
    m_keys.insert(std::move(key));
    ++(deflate ? m_deflatedCount : m_storedCount);
    return true;
}

bool WadWriter::Finish(std::string* error)
{
    if (!m_begun) {
        SetError(error, "the archive was not begun");
        return false;
    }
    const uint64_t directory = m_position;
    std::string names;
    std::vector<uint8_t> table(DIRECTORY_HEAD + m_entries.size() * QV_WAD_ENTRY_SIZE);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        uint8_t* e = table.data() + DIRECTORY_HEAD + i * QV_WAD_ENTRY_SIZE;
        // The offset is taken before the name is appended, so it points at the name's first byte:
        // "a.txt" and "b.txt" get 0 and 6, and the table is 12 bytes long.
        Put32(e, uint32_t(names.size()));
        Put32(e + 4, m_entries[i].offset);
        Put32(e + 8, m_entries[i].stored);
        Put32(e + 12, m_entries[i].size);
        names.append(m_entries[i].name).push_back('\0');
    }
    Put32(table.data(), uint32_t(m_entries.size()));
    Put32(table.data() + 4, uint32_t(names.size()));
    // The header is patched last. Until then it gives the directory offset as 0, which Load
    // refuses because it lies before the member data.
    if (!Write(table.data(), table.size(), error) || !Write(names.data(), names.size(), error) || !Patch(4, uint32_t(directory), error)) {
        return false;
    }
    // Add and Finish are refused from here until the next Begin. The archive still needs its
    // signature before Load accepts it.
    m_begun = false;
    return true;
}

// Call it once, after Finish, as it signs all the bytes present. A second call would sign the
// first signature too, and Load would refuse the result because the directory no longer fills the
// space before the signature.
bool AppendWadSignature(std::vector<uint8_t>& archive, const std::string& privatePem, std::string* error)
{
    std::vector<uint8_t> signature;
    if (!SignData(privatePem, archive.data(), archive.size(), signature, error)) return false;
    archive.insert(archive.end(), signature.begin(), signature.end());
    return true;
}

} // namespace QV
