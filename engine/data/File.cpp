/*
 * Gives loose files on disk and members of mounted archives one handle type, qvFile, for opening,
 * reading, writing, searching and removing. An open first turns the path into an archive member or
 * a host path; a member is then served from memory, a loose file through a stdio handle. The
 * byte-level work goes through a process-wide table of callbacks that can be replaced entry by
 * entry. A file opened with a "w" mode is written to a temporary beside its target, and closing it
 * renames the temporary into place, so a writer has to be closed before its result exists. The
 * whole-file helpers, numbered names, folder searches and load progress ticks build on these
 * calls.
 */
#include "engine/data/File.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// ---- the default callbacks ---------------------------------------------------------------------

int DefaultOpen(qvFile* file, const char* hostPath, const char* mode)
{
    file->handle = std::fopen(hostPath, mode);
    return file->handle ? 0 : -1;
}

// Serves both kinds of file: one with data is copied from memory, one with a handle goes to fread.
// Like fread it returns whole items. With 10 bytes left, size 4 and count 5, it copies min(5, 10 /
// 4) = 2 items, moves the position by 8 and leaves the last 2 bytes unread.
size_t DefaultRead(void* buffer, size_t size, size_t count, qvFile* file)
{
    if (!file || size == 0) return 0;
    if (file->data) {
        // The comparison keeps the unsigned subtraction from wrapping to a huge count if the
        // position lies beyond the size.
        const uint64_t left = file->size > file->position ? file->size - file->position : 0;
        const size_t items = size_t(std::min<uint64_t>(count, left / size));
        std::memcpy(buffer, file->data + file->position, items * size);
        file->position += items * size;
        return items;
    }
    return file->handle ? std::fread(buffer, size, count, file->handle) : 0;
}

// An archive member has no handle, so a write to it reports 0 items.
size_t DefaultWrite(const void* data, size_t size, size_t count, qvFile* file)
{
    return file && file->handle ? std::fwrite(data, size, count, file->handle) : 0;
}

// A file in memory may be positioned from 0 up to and including its size; a target outside that is
// refused and the position stays where it was. On a 100-byte member, offset -4 from SEEK_END gives
// 96. An origin other than SEEK_SET and SEEK_CUR counts as the end here, which is why qv_File_Seek
// checks the origin first.
int DefaultSeek(qvFile* file, int64_t offset, int origin)
{
    if (!file) return -1;
    if (file->data || !file->handle) {
        int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(file->position)
                                                                   : int64_t(file->size);
        int64_t to = base + offset;
        if (to < 0 || uint64_t(to) > file->size) return -1;
        file->position = uint64_t(to);
        return 0;
    }
    return ::fseeko(file->handle, off_t(offset), origin);
}

int64_t DefaultTell(qvFile* file)
{
    if (!file) return -1;
    if (file->data || !file->handle) return int64_t(file->position);
    return int64_t(::ftello(file->handle));
}

// No handle means nothing to close, as with an archive member, and counts as success. Clearing the
// handle makes a second call harmless.
int DefaultClose(qvFile* file)
{
    if (!file || !file->handle) return 0;
    int result = std::fclose(file->handle);
    file->handle = nullptr;
    return result;
}

int DefaultRemove(const char* hostPath) { return std::remove(hostPath); }

// A folder that is already there counts as made, but a plain file of that name does not. errno is
// tested before stat is called, since stat may change it.
int DefaultMakeFolder(const char* hostPath)
{
    if (::mkdir(hostPath, 0777) == 0) return 0;
    struct stat st;
    return errno == EEXIST && ::stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

// Filled by position, so the order has to follow the fields of qvFileCallbacks.
const qvFileCallbacks kDefaults = {DefaultOpen, DefaultRead, DefaultWrite, DefaultSeek,
                                   DefaultTell, DefaultClose, DefaultRemove, DefaultMakeFolder};

// The table in force; each entry on its own so a reader never sees a half-replaced table.
struct Table {
    std::atomic<decltype(qvFileCallbacks::open)> open{kDefaults.open};
    std::atomic<decltype(qvFileCallbacks::read)> read{kDefaults.read};
    std::atomic<decltype(qvFileCallbacks::write)> write{kDefaults.write};
    std::atomic<decltype(qvFileCallbacks::seek)> seek{kDefaults.seek};
    std::atomic<decltype(qvFileCallbacks::tell)> tell{kDefaults.tell};
    std::atomic<decltype(qvFileCallbacks::close)> close{kDefaults.close};
    std::atomic<decltype(qvFileCallbacks::remove)> remove{kDefaults.remove};
    std::atomic<decltype(qvFileCallbacks::makeFolder)> makeFolder{kDefaults.makeFolder};
};

// Built on first use, so code that runs before main, such as another file's static initialiser,
// also finds the defaults in place.
Table& Calls()
{
    static Table table;
    return table;
}

// What the system said when a write last failed on this thread, so a caller can say why.
thread_local int t_writeErrno = 0;

// The value stays until the next failure on the same thread or until qv_File_WriteAtomic clears
// it. Call it straight after the failing call, before clean-up such as unlink can change errno.
void noteWriteFailure(int code) { t_writeErrno = code; }

// ---- paths -------------------------------------------------------------------------------------

bool IsDataName(std::string_view path) { return !path.empty() && (path[0] == '#' || path[0] == '['); }

// Names the folder whose cached listing must be dropped after a change: "save.dat" gives ".",
// "/save.dat" gives "/", "/a/b" gives "/a". The root keeps its slash, as an empty string would not
// name it.
std::string ParentOf(const std::string& hostPath)
{
    size_t sep = hostPath.rfind('/');
    return sep == std::string::npos ? std::string(".") : sep == 0 ? std::string("/")
                                                                  : hostPath.substr(0, sep);
}

// The host path a writer may create: the parent must exist; a data name is taken through its
// folder's source, which must be a loose folder.
bool WritableHost(std::string_view path, std::string& host)
{
    if (!IsDataName(path)) {
        if (qv_Path_FindHost(path, host, QV_PATH_PARENT)) return true;
        noteWriteFailure(ENOENT); // the folder to write into is not there
        return false;
    }
    // A separator splits the name only when it comes after the colon. "#DATA:maps/a.bin" gives the
    // folder "#DATA:maps" and the base "a.bin"; "#DATA:a.bin" has no separator and gives "#DATA:",
    // with its colon kept, and "a.bin". A name with neither has no folder part and is refused.
    size_t sep = path.find_last_of("\\/");
    size_t colon = path.find(':');
    std::string folderName, base;
    if (sep != std::string_view::npos && (colon == std::string_view::npos || sep > colon)) {
        folderName = path.substr(0, sep);
        base = path.substr(sep + 1);
    } else if (colon != std::string_view::npos) {
        folderName = std::string(path.substr(0, colon + 1));
        base = path.substr(colon + 1);
    } else {
        return false;
    }
    std::string folder;
    // A source that is not an absolute host folder, such as one inside an archive, cannot be
    // written to, so the leading slash is the test for a loose folder.
    if (!qv_FileSystem_ResolveFolder(folderName, "#DATA", folder) || folder.empty() || folder[0] != '/') return false;
    return qv_Path_FindUnderRoot(folder, base, host, QV_PATH_PARENT);
}

// Needs an existing file, where WritableHost is content with an existing parent folder.
bool ReadableHost(std::string_view path, std::string& host)
{
    if (IsDataName(path)) return qv_FileSystem_ResolvePath(path, "#DATA", host);
    return qv_Path_FindHost(path, host, QV_PATH_FILE);
}

// Every file is opened in binary, "rt" becoming "rb", so that offsets and sizes count the bytes as
// they are stored.
std::string TranslateMode(const char* mode)
{
    std::string out = mode;
    for (char& c : out) {
        if (c == 't') c = 'b';
        else if (c == 'T') c = 'B';
    }
    return out;
}

// Opens an archive member in one of two ways: an uncompressed one the archive can point to is read
// in place, any other is unpacked whole into the handle's own buffer. Either way the handle ends
// up with data and size and no stdio handle, which is what the default callbacks test for.
qvFile* OpenMember(const std::string& path)
{
    std::string key, member;
    QV::ArchivePtr archive;
    size_t index = 0;
    if (!qv_FileSystem_SplitArchivePath(path, key, member) ||
        !qv_FileSystem_FindArchiveMember(key, member, archive, index)) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    auto file = std::make_unique<qvFile>();
    file->path = path;
    const QV::ArchiveMember& info = archive->Member(index);
    file->compressedMember = info.compressed;
    // Null both for a compressed member and when the archive has no bytes to point at; the two
    // cases share the ReadMember path below.
    if (const uint8_t* direct = info.compressed ? nullptr : archive->MemberData(index)) {
        file->data = direct;
        file->size = info.size;
        file->memoryResident = true;
        // The data belongs to the archive. Holding a reference keeps the bytes valid until this
        // file is closed, even if the archive is unmounted in between.
        file->keepAlive = archive;
    } else {
        std::string error;
        if (!archive->ReadMember(index, file->owned, &error)) {
            // The reader's message names the member; which archive it lies in is said here.
            qv_Console_PrintError("WAD '%s' %s", archive->Name().c_str(), error.c_str());
            qv_SetLastError(QV_ERR_SHORT_READ);
            return nullptr;
        }
        // Points into the handle's own vector, which must not be resized while the file is open.
        file->data = file->owned.data();
        file->size = file->owned.size();
    }
    qv_SetLastError(QV_OK);
    return file.release();
}

// Prepares a write that leaves the target alone until the file is closed. The target and temporary
// names stored here are what qv_File_Close works from; a non-empty temporary is its sign that
// there is something to commit.
qvFile* OpenWriter(const std::string& host, const std::string& mode, const std::string& shownPath)
{
    auto file = std::make_unique<qvFile>();
    file->path = shownPath;
    file->writing = true;
    file->target = host;
    // The temporary lies in the target's folder, and so normally on the same file system, because
    // rename cannot move a file across file systems.
    std::string pattern = host + ".tmp.XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable buffer with a
    // terminator, which the string's characters alone do not include.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        noteWriteFailure(errno);
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    ::close(fd);
    file->temporary = name.data();
    // mkstemp has only reserved the name. The file is opened again through the table so that a
    // replaced open callback is used for writers too.
    if (Calls().open.load()(file.get(), file->temporary.c_str(), mode.c_str()) != 0) {
        noteWriteFailure(errno);
        ::unlink(file->temporary.c_str());
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    qv_SetLastError(QV_OK);
    return file.release();
}

// Replaces the target with the finished temporary, keeping the target's permissions.
int Commit(qvFile* file)
{
    struct stat st;
    // mkstemp creates files that only their owner can use, so the mode has to be set before the
    // rename: the old file's permission bits, or 0644 when the target is new.
    mode_t mode = ::stat(file->target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::chmod(file->temporary.c_str(), mode);
    // rename swaps the file in one step: another reader opens either the old contents or the
    // complete new ones. On failure the temporary goes and the old target stays.
    if (std::rename(file->temporary.c_str(), file->target.c_str()) != 0) {
        noteWriteFailure(errno);
        ::unlink(file->temporary.c_str());
        return QV_ERR_NOT_FOUND;
    }
    // The target may be a new name in its folder, which a listing kept from before would not show.
    qv_Path_ForgetListing(ParentOf(file->target));
    return QV_OK;
}

// ---- load progress -----------------------------------------------------------------------------

std::atomic<qvLoadProgressCallback> s_progress{nullptr};
std::atomic<void*> s_progressUser{nullptr};
// INT64_MIN stands for no call so far. It is tested before the subtraction in qv_LoadProgressTick,
// which would overflow with it.
std::atomic<int64_t> s_progressLast{INT64_MIN};
// Set while the callback runs, so that it is not entered a second time.
std::atomic_flag s_progressBusy = ATOMIC_FLAG_INIT;

// Splits at the first '%' and drops just that character: "shot%.tga" gives "shot" and ".tga". No
// digits or letters after the mark are interpreted. Both parts are views into the format and last
// no longer than it does.
bool NumberedParts(std::string_view format, std::string_view& before, std::string_view& after)
{
    size_t mark = format.find('%');
    if (mark == std::string_view::npos) return false;
    before = format.substr(0, mark);
    after = format.substr(mark + 1);
    return true;
}

} // namespace

// The result of the close is lost here. A writer that must know whether its file was put in place
// releases the pointer and calls qv_File_Close itself, as qv_File_WriteAtomic does.
void QV::FileCloser::operator()(qvFile* file) const { qv_File_Close(file); }

// ---- the callback table --------------------------------------------------------------------------

void qv_FileIO_SetCallbacks(const qvFileCallbacks& t)
{
    Table& table = Calls();
    // A null entry leaves the one in force, so a caller can replace some of the calls and keep the
    // rest. The table is consulted anew by each operation, so a change also affects files that are
    // already open.
    if (t.open) table.open.store(t.open);
    if (t.read) table.read.store(t.read);
    if (t.write) table.write.store(t.write);
    if (t.seek) table.seek.store(t.seek);
    if (t.tell) table.tell.store(t.tell);
    if (t.close) table.close.store(t.close);
    if (t.remove) table.remove.store(t.remove);
    if (t.makeFolder) table.makeFolder.store(t.makeFolder);
}

qvFileCallbacks qv_FileIO_GetCallbacks()
{
    Table& t = Calls();
    // The entries are loaded one after another, so a change made on another thread meanwhile can
    // give a mix of old and new.
    return {t.open.load(), t.read.load(), t.write.load(), t.seek.load(),
            t.tell.load(), t.close.load(), t.remove.load(), t.makeFolder.load()};
}

const qvFileCallbacks& qv_FileIO_DefaultCallbacks() { return kDefaults; }

// ---- open, read, write, close ------------------------------------------------------------------

qvFile* qv_File_Open(std::string_view path, const char* mode)
{
    // The empty mode is tested before strchr, which would otherwise find the terminator of "rwa"
    // and accept it.
    if (!mode || !*mode || !std::strchr("rwa", mode[0]) || path.empty()) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    const std::string binary = TranslateMode(mode);
    // True for "rb" but not for "r+b", which can change the file and so takes the writers' rules.
    const bool reading = binary[0] == 'r' && binary.find('+') == std::string::npos;
    qv_LoadProgressTick();
    std::string pathText(path);
    std::string key, member;
    if (IsDataName(path) && reading) {
        // The resolved path can lie in an archive or be a loose file, so it replaces the name
        // before the archive test below. A data name opened for writing is kept as it is for
        // WritableHost.
        if (!qv_FileSystem_ResolvePath(path, "#DATA", pathText)) {
            qv_SetLastError(QV_ERR_NOT_FOUND);
            return nullptr;
        }
    }
    if (qv_FileSystem_SplitArchivePath(pathText, key, member)) {
        if (!reading) {
            qv_SetLastError(QV_ERR_INVALID_PARAM); // archives are read-only
            return nullptr;
        }
        return OpenMember(pathText);
    }
    // With the switch on, loose files are hidden from plain reads; members were served above, and
    // writing is still allowed.
    if (reading && qv_FileSystem_WadOnlySwitch()) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    std::string host;
    // Both "r" and "r+" need the file to exist; "w" and "a" can create it and need just its
    // folder.
    const bool found = binary[0] == 'r' ? ReadableHost(pathText, host) : WritableHost(pathText, host);
    if (!found) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    // Append and "r+" build on the existing bytes, so they open the file itself. Their changes
    // land at once and qv_File_Close has nothing to commit for them.
    if (binary[0] == 'w') return OpenWriter(host, binary, std::string(path));
    auto file = std::make_unique<qvFile>();
    file->path = host;
    file->writing = !reading;
    if (Calls().open.load()(file.get(), host.c_str(), binary.c_str()) != 0) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    struct stat st;
    // Taken once, when the file is opened. A replaced open callback that sets no handle has to
    // fill in the size itself.
    if (file->handle && ::fstat(::fileno(file->handle), &st) == 0) file->size = uint64_t(st.st_size);
    // Opening for append may just have created the file.
    if (!reading) qv_Path_ForgetListing(ParentOf(host));
    qv_SetLastError(QV_OK);
    return file.release();
}

// Only marks the file; qv_File_Close then deletes the temporary and leaves the target as it was. A
// file opened for append or "r+" has no temporary, so what it has written stays.
void qv_File_Abandon(qvFile* file)
{
    if (file) file->abandoned = true;
}

// Frees the handle whatever the result, so it must not be used again even after an error. For a
// writer with a temporary the order is flush and sync, close, then commit, and a failure at any of
// these stages leaves the old target in place.
int qv_File_Close(qvFile* file)
{
    if (!file) return qv_Fail(QV_ERR_INVALID_PARAM);
    std::unique_ptr<qvFile> owned(file);
    if (file->writing && file->handle) {
        // The new bytes must be on disk before the rename makes them the file.
        if (std::fflush(file->handle) != 0 || ::fsync(::fileno(file->handle)) != 0) {
            noteWriteFailure(errno);
            file->failed = true;
        }
    }
    // Cleared so that a callback that fails without setting errno does not leave an older,
    // unrelated code to be noted.
    errno = 0;
    const int closed = Calls().close.load()(file);
    if (closed != 0 && file->writing) noteWriteFailure(errno);
    // A good close leaves the last error alone: callers close on their error paths too.
    if (file->temporary.empty()) return closed == 0 ? QV_OK : qv_Fail(QV_ERR_WRONG_SIZE);
    if (file->failed || file->abandoned || closed != 0) {
        ::unlink(file->temporary.c_str());
        // Giving up on purpose is a success when nothing else went wrong. A file abandoned after a
        // short write still answers QV_ERR_WRONG_SIZE.
        return file->abandoned && !file->failed && closed == 0 ? QV_OK : qv_Fail(QV_ERR_WRONG_SIZE);
    }
    const int committed = Commit(file);
    return committed == QV_OK ? QV_OK : qv_Fail(committed);
}

// All or nothing: returns count or throws FileReadError, so callers need not compare counts. After
// a throw the buffer may be partly filled and the position has moved.
size_t qv_File_Read(void* buffer, size_t size, size_t count, qvFile* file)
{
    if (!file) throw QV::FileReadError("");
    if (size == 0 || count == 0) return 0;
    // Keeps size * count from wrapping to a small total that would pass for a complete read.
    if (count > SIZE_MAX / size) throw QV::FileReadError(file->path);
    const size_t total = size * count;
    auto read = Calls().read.load();
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // Reads single bytes so that a partial result is known exactly. For 10 items of 4 bytes, a
    // first read of 30 bytes leads to a second for 10 bytes at offset 30; counted in items, the
    // half-read eighth would be lost.
    size_t got = read(bytes, 1, total, file);
    if (got < total) got += read(bytes + got, 1, total - got, file); // one retry for the rest
    if (got < total) throw QV::FileReadError(file->path);
    return count;
}

// Allows a short count but not an empty one. With 3 bytes left, a request for 10 single bytes
// returns 3; the next finds nothing, goes on to qv_File_Read and throws.
size_t qv_File_ReadChecked(void* buffer, size_t size, size_t count, qvFile* file)
{
    qv_LoadProgressTick();
    if (!file) throw QV::FileReadError("");
    size_t got = Calls().read.load()(buffer, size, count, file);
    if (got == 0 && size != 0 && count != 0) return qv_File_Read(buffer, size, count, file);
    return got;
}

size_t qv_File_Write(const void* data, size_t size, size_t count, qvFile* file)
{
    if (!file || size == 0 || count == 0) return 0;
    errno = 0;
    size_t written = Calls().write.load()(data, size, count, file);
    // Counts complete items only; part of an item that reached the file is not included.
    file->bytesWritten += uint64_t(written) * size;
    if (written < count) {
        noteWriteFailure(errno);
        // Stays set even if later writes succeed, so qv_File_Close discards the temporary instead
        // of committing a file with a gap.
        file->failed = true;
    }
    return written;
}

int qv_File_Seek(qvFile* file, int64_t offset, int origin)
{
    if (!file || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) return qv_Fail(QV_ERR_INVALID_PARAM);
    return Calls().seek.load()(file, offset, origin) == 0 ? qv_Fail(QV_OK) : qv_Fail(QV_ERR_PARAMETER_RANGE);
}

int64_t qv_File_Tell(qvFile* file) { return file ? Calls().tell.load()(file) : -1; }

// The size noted at open; qv_File_Write does not change it but counts in bytesWritten.
uint64_t qv_File_Size(const qvFile* file) { return file ? file->size : 0; }

// The text is formatted completely before anything is written, so a bad format leaves the file
// untouched. Returns the bytes written, or -1 when formatting or writing fails.
int qv_File_PrintfArgs(qvFile* file, std::string_view format, const QV::FormatArg* args, size_t count)
{
    std::string text;
    if (!file || !QV::FormatArgs(text, format, args, count, SIZE_MAX / 2)) return -1;
    if (text.empty()) return 0;
    return qv_File_Write(text.data(), 1, text.size(), file) == text.size() ? int(text.size()) : -1;
}

// ---- whole files ---------------------------------------------------------------------------------

std::string qv_File_ResolvePath(std::string_view path)
{
    // Looks for a plain relative name in "#DATA" first. If it is not there the name comes back
    // unchanged, and an open then tries it as a host path. Names that already say where they lie
    // are passed through.
    std::string key, member, resolved;
    if (path.empty() || IsDataName(path) || qv_Path_IsAbsolute(path) || qv_FileSystem_SplitArchivePath(path, key, member))
        return std::string(path);
    if (qv_FileSystem_ResolvePath(path, "#DATA", resolved)) return resolved;
    return std::string(path);
}

namespace {

// A loose file whose length the system does not tell: a pipe, a device, a /proc file. Its size
// reads 0, so it is read in blocks to its end instead.
bool IsStream(const qvFile* file)
{
    struct stat st;
    return file->handle && ::fstat(::fileno(file->handle), &st) == 0 && !S_ISREG(st.st_mode);
}

enum class StreamResult { Whole,
                          TooLarge };

// Reads a stream to its end in whole blocks, keeping at most limit bytes: one byte more means
// it is too large, and reading stops there (a device such as /dev/zero never ends).
StreamResult ReadStream(qvFile* file, std::vector<uint8_t>& out, size_t limit)
{
    auto read = Calls().read.load();
    out.clear();
    std::vector<uint8_t> block(64 * 1024);
    while (out.size() <= limit) {
        // Asks for at most one byte beyond the limit. With a limit of 100 the first read wants
        // 101: if 100 come, the next wants 1 and gets 0, so the stream is whole; if 101 come, the
        // loop ends and it is too large.
        const size_t want = std::min(block.size(), limit + 1 - out.size());
        // Uses the callback directly, since short reads are normal for a pipe and qv_File_Read
        // would throw on them.
        const size_t got = read(block.data(), 1, want, file);
        if (got == 0) break;
        out.insert(out.end(), block.data(), block.data() + got);
    }
    return out.size() > limit ? StreamResult::TooLarge : StreamResult::Whole;
}

// The block is one byte longer than the data and ends in a zero that *size does not count, so text
// can be used as a C string. The caller owns it and releases it with qv_Mem_Free.
void* TerminatedCopy(const uint8_t* data, size_t length, size_t* size)
{
    auto* block = static_cast<uint8_t*>(qv_Mem_Alloc(length + 1, 0));
    if (!block) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    if (length) std::memcpy(block, data, length);
    block[length] = 0;
    if (size) *size = length;
    qv_SetLastError(QV_OK);
    return block;
}

} // namespace

// Returns a block like TerminatedCopy's, or null with the last error set and *size at 0. An empty
// file is not a failure: it gives a one-byte block holding the zero.
void* qv_File_LoadWhole(std::string_view path, size_t* size, size_t limit)
{
    if (size) *size = 0;
    if (limit > QV_FILE_LOAD_MAX) limit = QV_FILE_LOAD_MAX;
    QV::FilePtr file(qv_File_Open(qv_File_ResolvePath(path), "rb"));
    if (!file) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    // Tested before the size is used, because a stream's size of 0 would pass for an empty file.
    if (IsStream(file.get())) {
        std::vector<uint8_t> bytes;
        if (ReadStream(file.get(), bytes, limit) == StreamResult::TooLarge) {
            qv_SetLastError(QV_ERR_PARAMETER_RANGE);
            return nullptr;
        }
        return TerminatedCopy(bytes.data(), bytes.size(), size);
    }
    const uint64_t length = qv_File_Size(file.get());
    if (length > limit) {
        qv_SetLastError(QV_ERR_PARAMETER_RANGE);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(qv_Mem_Alloc(size_t(length) + 1, 0));
    if (!block) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    try {
        qv_File_Read(block, 1, size_t(length), file.get());
    } catch (const QV::FileReadError&) {
        // The block is raw memory that no destructor frees, unlike the file, which its FilePtr
        // closes.
        qv_Mem_Free(block);
        qv_SetLastError(QV_ERR_SHORT_READ);
        return nullptr;
    }
    block[length] = 0;
    if (size) *size = size_t(length);
    qv_SetLastError(QV_OK);
    return block;
}

int qv_File_WriteAtomic(std::string_view path, const void* data, size_t size)
{
    // Cleared so that qv_File_GetWriteSystemError afterwards speaks of this write and not of an
    // earlier one.
    t_writeErrno = 0;
    QV::FilePtr file(qv_File_Open(path, "wb"));
    if (!file) return qv_Fail(QV_ERR_NOT_FOUND);
    if (size && qv_File_Write(data, 1, size, file.get()) != size) {
        // The FilePtr closes the file on return; marked like this, the close removes the temporary
        // and the target keeps its old contents.
        qv_File_Abandon(file.get());
        return qv_Fail(QV_ERR_WRONG_SIZE);
    }
    // Released so that the result of the sync, close and rename reaches the caller.
    return qv_File_Close(file.release());
}

int qv_File_GetWriteSystemError() { return t_writeErrno; }

// The source is read completely and closed before the target is opened, so both may name the same
// file. The whole of it is held in memory, so the limits of qv_File_LoadWhole apply.
int qv_File_Copy(std::string_view source, std::string_view target)
{
    size_t size = 0;
    void* block = qv_File_LoadWhole(source, &size);
    if (!block) return qv_Fail(qv_GetLastError() == QV_ERR_NOT_FOUND ? QV_ERR_NOT_FOUND : qv_GetLastError());
    int result = qv_File_WriteAtomic(target, block, size);
    qv_Mem_Free(block);
    return qv_Fail(result);
}

// Takes the path as given: a plain relative name is not tried in "#DATA" as qv_File_LoadWhole
// does, and qv_FileSystem_WadOnlySwitch is not consulted.
bool qv_File_Exists(std::string_view path)
{
    std::string key, member, host;
    QV::ArchivePtr archive;
    size_t index = 0;
    if (qv_FileSystem_SplitArchivePath(path, key, member)) return qv_FileSystem_FindArchiveMember(key, member, archive, index);
    return ReadableHost(path, host);
}

// Data names are refused; a file to be removed has to be named by its host path.
int qv_File_Remove(std::string_view path)
{
    std::string host;
    if (IsDataName(path) || !qv_Path_FindHost(path, host, QV_PATH_FILE)) return qv_Fail(QV_ERR_NOT_FOUND);
    int result = Calls().remove.load()(host.c_str());
    qv_Path_ForgetListing(ParentOf(host));
    return qv_Fail(result == 0 ? QV_OK : QV_ERR_NOT_FOUND);
}

// ---- numbered names ------------------------------------------------------------------------------

bool qv_File_NumberedName(std::string_view nameFormat, int number, std::string& out)
{
    std::string_view before, after;
    // Emptied first, so a failure leaves no name from an earlier call behind.
    out.clear();
    if (!NumberedParts(nameFormat, before, after)) return qv_Fail(QV_ERR_INVALID_PARAM) == QV_OK;
    if (number < 0 || number > QV_FILE_NUMBER_MAX) return qv_Fail(QV_ERR_PARAMETER_RANGE) == QV_OK;
    char digits[8];
    // Zeros fill the number up to six digits, so names sort in number order: "shot%.tga" with 42
    // gives "shot000042.tga".
    std::snprintf(digits, sizeof digits, "%06d", number);
    out.assign(before);
    out += digits;
    out += after;
    qv_SetLastError(QV_OK);
    return true;
}

bool qv_File_FindNumbered(std::string_view nameFormat, int number, std::string& out)
{
    std::string_view before, after;
    // Without a mark there is nothing to number; qv_File_NumberedName sets the error and gives
    // false.
    if (!NumberedParts(nameFormat, before, after)) return qv_File_NumberedName(nameFormat, number, out);
    // In "run%/a.txt" the number changes the folder, so a single listing could not answer for all
    // the candidates.
    const bool markInName = after.find_first_of("\\/") == std::string_view::npos;
    if (number != 0 || !markInName) {
        return qv_File_FindNumberedWith(nameFormat, number, out, [](const std::string& name) { return qv_File_Exists(name); });
    }
    // One listing of the folder instead of a look-up per number.
    size_t sep = before.find_last_of("\\/");
    std::string folder = sep == std::string_view::npos ? std::string(".") : std::string(before.substr(0, sep));
    std::string host;
    std::vector<qvFolderItem> items;
    std::set<std::string> taken;
    // If the folder is missing or cannot be listed, the set stays empty and every name counts as
    // free.
    if (qv_Path_FindHost(folder, host, QV_PATH_FOLDER) && qv_Path_ListFolder(host, items))
        for (const qvFolderItem& item : items) taken.insert(qv_Path_Key(item.name));
    // Each candidate starts with the same text before the mark, so one offset strips the folder
    // from all of them. For "shots/pic%.tga" it is 6, and "shots/pic000001.tga" is looked up as
    // "pic000001.tga". Both sides go through qv_Path_Key so that they compare alike.
    const size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    return qv_File_FindNumberedWith(nameFormat, 0, out, [&](const std::string& name) {
        return taken.count(qv_Path_Key(std::string_view(name).substr(nameStart))) != 0;
    });
}

// ---- searches ------------------------------------------------------------------------------------

int qv_File_FindFirst(qvFileSearch& search, std::string_view folder, std::string_view pattern, int kinds)
{
    // Gathers all matches now, so changes to the folder during the walk do not show. Finding no
    // match is still QV_OK; the first qv_File_FindNext then gives null.
    search = qvFileSearch();
    std::vector<qvFolderItem> items;
    std::string key, member, host;
    bool found;
    if (qv_FileSystem_SearchMounted() || IsDataName(folder) || qv_FileSystem_SplitArchivePath(folder, key, member)) {
        found = qv_FileSystem_ListFolder(folder, items);
    } else {
        found = qv_Path_FindHost(folder.empty() ? std::string_view(".") : folder, host, QV_PATH_FOLDER) &&
                qv_Path_ListFolder(host, items);
    }
    if (!found) return qv_Fail(QV_ERR_NOT_FOUND);
    for (qvFolderItem& item : items) {
        if (!(kinds & (item.folder ? QV_FIND_FOLDERS : QV_FIND_FILES))) continue;
        if (!qv_Path_MatchPattern(pattern, item.name)) continue;
        search.items.push_back(std::move(item));
    }
    return qv_Fail(QV_OK);
}

// Has to be called once before qv_File_FindPath and qv_File_FindIsFolder have an entry to
// describe; after the last entry they have none again. The returned name belongs to the search and
// lasts until it is closed or started anew.
const char* qv_File_FindNext(qvFileSearch& search)
{
    if (search.next >= search.items.size()) {
        search.current = nullptr;
        return nullptr;
    }
    search.current = &search.items[search.next++];
    return search.current->name.c_str();
}

const char* qv_File_FindPath(const qvFileSearch& search) { return search.current ? search.current->path.c_str() : nullptr; }
bool qv_File_FindIsFolder(const qvFileSearch& search) { return search.current && search.current->folder; }
void qv_File_FindClose(qvFileSearch& search) { search = qvFileSearch(); }

namespace {

// Goes down into the subfolders before reporting a folder's own files, and returns the number of
// matches in the whole tree. A null callback just counts.
int FindIn(const std::string& host, std::string_view pattern, void* user, qvFindCallback callback, int depth)
{
    std::vector<qvFolderItem> items;
    // The depth bound ends the recursion if folders lead back into themselves. A folder that
    // cannot be listed adds 0 and does not stop the rest of the search.
    if (depth > 64 || !qv_Path_ListFolder(host, items)) return 0;
    int count = 0;
    for (const qvFolderItem& item : items)
        if (item.folder) count += FindIn(item.path, pattern, user, callback, depth + 1);
    for (const qvFolderItem& item : items) {
        if (item.folder || !qv_Path_MatchPattern(pattern, item.name)) continue;
        ++count;
        if (callback) callback(item.path.c_str(), user);
    }
    return count;
}

} // namespace

int qv_File_FindFirstIn(std::string_view folder, std::string_view pattern, void* user, qvFindCallback callback)
{
    std::string host;
    // A missing folder gives 0, as does one without matches, but only the missing one sets
    // QV_ERR_NOT_FOUND.
    if (!qv_Path_FindHost(folder.empty() ? std::string_view(".") : folder, host, QV_PATH_FOLDER)) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return 0;
    }
    return FindIn(host, pattern, user, callback, 0);
}

// ---- folders -------------------------------------------------------------------------------------

bool qv_FolderExists(std::string_view path)
{
    std::string out, key, member;
    std::vector<qvFolderItem> items;
    if (qv_FileSystem_SplitArchivePath(path, key, member)) return qv_FileSystem_ListFolder(path, items);
    if (IsDataName(path)) return qv_FileSystem_ResolveFolder(path, "#DATA", out);
    return qv_Path_FindHost(path, out, QV_PATH_FOLDER);
}

// Makes one level only: for "a/b" the folder "a" must exist already. A folder that is already
// there counts as success.
int qv_MakeFolder(std::string_view path)
{
    std::string host;
    if (IsDataName(path) || !qv_Path_FindHost(path, host, QV_PATH_PARENT)) {
        if (qv_Path_FindHost(path, host, QV_PATH_FOLDER)) return qv_Fail(QV_OK);
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    int result = Calls().makeFolder.load()(host.c_str());
    qv_Path_ForgetListing(ParentOf(host));
    return qv_Fail(result == 0 ? QV_OK : QV_ERR_NOT_FOUND);
}

// ---- load progress -------------------------------------------------------------------------------

void qv_LoadProgress_Register(qvLoadProgressCallback callback, void* user)
{
    // The user pointer is stored before the callback, so a tick on another thread that sees the
    // new callback also finds its pointer. Resetting the time lets the next tick call at once; a
    // null callback turns progress off.
    s_progressUser.store(user);
    s_progress.store(callback);
    s_progressLast.store(INT64_MIN);
}

void qv_LoadProgressTick()
{
    qvLoadProgressCallback callback = s_progress.load();
    if (!callback) return;
    // The time source rather than the game clock: loading happens before the clock starts.
    const int64_t now = qv_Time_Source().Milliseconds();
    const int64_t last = s_progressLast.load();
    // Lets a call through at most every 100 ms: after one at 1000, a tick at 1099 returns and one
    // at 1100 calls.
    if (last != INT64_MIN && now - last < 100) return;
    // A callback that opens a file, to draw a loading screen for instance, comes back here through
    // qv_File_Open and would otherwise call itself.
    if (s_progressBusy.test_and_set()) return; // re-entered, or another thread is in it
    s_progressLast.store(now);
    callback(s_progressUser.load());
    s_progressBusy.clear();
}

// Opens the path as it stands, without qv_File_ResolvePath, and explains a failure in words
// instead of an error code. The contents of out count only when the result is true.
bool qv_File_ReadAll(const std::string& resolved, std::vector<uint8_t>& out, size_t limit, std::string& why)
{
    QV::FilePtr file(qv_File_Open(resolved, "rb"));
    if (!file) return (why = "cannot open the file", false);
    if (IsStream(file.get())) {
        if (ReadStream(file.get(), out, limit) == StreamResult::TooLarge) {
            // ReadStream leaves the bytes it had gathered, one more than the limit, so they are
            // dropped here.
            out.clear();
            return (why = "the file is larger than " + std::to_string(limit) + " bytes", false);
        }
        return true;
    }
    const uint64_t size = qv_File_Size(file.get());
    if (size > limit) return (why = "the file is larger than " + std::to_string(limit) + " bytes", false);
    out.resize(size_t(size));
    try {
        if (size) qv_File_Read(out.data(), 1, size_t(size), file.get());
    } catch (const QV::FileReadError& error) {
        return (why = error.what(), false);
    }
    return true;
}
