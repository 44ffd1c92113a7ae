// The engine file layer: open, read, write, seek and close through a replaceable table of
// callbacks; the checked read; whole-file loads, copies and atomic writes; numbered names;
// searches with their own handles over the mounts or the disk; the load-progress tick.
// A path given to qv_File_Open is a host path (absolute, or relative to the current folder,
// matched without regard to case and never leaving the current folder), an archive path
// "<KEY>MEMBER" as resolution hands out (FileSystem.h), or a data name with an alias or a
// bracketed variable, which is resolved first. Text-mode letters in a mode become binary ones.
// Writing with "w" goes to a temporary beside the target, which replaces the target only when
// the file closes with every write done: a failed or abandoned write leaves the old file whole.
// While the WAD-only switch is on, reads open no loose file. qv_File_Read throws
// QV::FileReadError when a short read fails again; hold files in a QV::FilePtr so that nothing
// leaks on that path. Every function may be called from any thread; one qvFile is used by one
// thread at a time.
#pragma once

#include "engine/data/Path.h"
#include "engine/system/Format.h"
#include "engine/system/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// An open engine file.
struct qvFile {
    std::FILE* handle = nullptr;   // loose files
    const uint8_t* data = nullptr; // in-memory files (archive members)
    std::vector<uint8_t> owned;    // the bytes data points into when the file holds them
    uint64_t size = 0;             // bytes in the file (at open for writers: 0)
    uint64_t position = 0;         // in-memory files
    uint64_t bytesWritten = 0;     // running count of a writing stream
    bool memoryResident = false;   // data points straight into a resident archive
    bool compressedMember = false;
    bool writing = false;
    bool failed = false; // a write failed: the target is left alone
    bool abandoned = false;
    std::string path;   // the path as opened (host or archive path)
    std::string target; // atomic writes: the file the temporary replaces
    std::string temporary;
    std::shared_ptr<const void> keepAlive; // holds a resident archive while its bytes are used
};

namespace QV {

// The checked read's failure. what() is "File Read Error"; Path() names the file.
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(std::string path) : std::runtime_error("File Read Error"), m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct FileCloser {
    void operator()(qvFile* file) const;
};
// Owns an open file and closes it (replacing the target of a finished write).
using FilePtr = std::unique_ptr<qvFile, FileCloser>;

} // namespace QV

// ---- the callback table --------------------------------------------------------------------------
// Only non-null entries of a table given to qv_FileIO_SetCallbacks replace the current ones.
struct qvFileCallbacks {
    // Opens hostPath for the file record (sets file->handle); 0 on success.
    int (*open)(qvFile* file, const char* hostPath, const char* mode) = nullptr;
    size_t (*read)(void* buffer, size_t size, size_t count, qvFile* file) = nullptr;      // items read
    size_t (*write)(const void* data, size_t size, size_t count, qvFile* file) = nullptr; // items written
    int (*seek)(qvFile* file, int64_t offset, int origin) = nullptr;                      // origin SEEK_SET/CUR/END; 0 on success
    int64_t (*tell)(qvFile* file) = nullptr;
    int (*close)(qvFile* file) = nullptr;              // 0 on success; the record stays the caller's
    int (*remove)(const char* hostPath) = nullptr;     // 0 on success
    int (*makeFolder)(const char* hostPath) = nullptr; // 0 on success or when it exists
};

void qv_FileIO_SetCallbacks(const qvFileCallbacks& table);
qvFileCallbacks qv_FileIO_GetCallbacks();
// The run-time library's table, which is also the starting one.
const qvFileCallbacks& qv_FileIO_DefaultCallbacks();

// ---- open, read, write, close ------------------------------------------------------------------
// An open file, or null (last error 20 when not found or refused, 30 for a bad mode or a write
// into an archive).
qvFile* qv_File_Open(std::string_view path, const char* mode);
// Closes and frees the file; a writer's temporary replaces its target now. 0, or the error of a
// failed write (the target is then untouched).
int qv_File_Close(qvFile* file);
// A writer's temporary is removed on close instead of replacing the target.
void qv_File_Abandon(qvFile* file);
// The checked read: count items of size bytes. A short read is retried once for the rest; when
// that is short too it throws QV::FileReadError. Reading 0 bytes reads nothing.
size_t qv_File_Read(void* buffer, size_t size, size_t count, qvFile* file);
// The plain read: ticks the load progress, reads through the callback and, when that read
// nothing, passes on to qv_File_Read.
size_t qv_File_ReadChecked(void* buffer, size_t size, size_t count, qvFile* file);
size_t qv_File_Write(const void* data, size_t size, size_t count, qvFile* file);
int qv_File_Seek(qvFile* file, int64_t offset, int origin = SEEK_CUR);
int64_t qv_File_Tell(qvFile* file);
uint64_t qv_File_Size(const qvFile* file);

// Formatted text into an open file ("%s" narrow, "%ls" wide as UTF-8). The bytes written, or -1
// when the format does not fit its arguments (nothing is written then) or the write fails.
int qv_File_PrintfArgs(qvFile* file, std::string_view format, const QV::FormatArg* args, size_t count);
template <class... A>
int qv_File_Printf(qvFile* file, std::string_view format, const A&... args)
{
    const QV::FormatArg list[] = {QV::FormatArg(args)..., QV::FormatArg(0)};
    return qv_File_PrintfArgs(file, format, list, sizeof...(A));
}

// ---- whole files ---------------------------------------------------------------------------------
// The path a whole-file load opens. A path that holds a drive (a host absolute path), an archive
// path and a data name with an alias or variable are kept; any other is taken as a data path
// under "#DATA" ("CONFIGS\GENERAL_CONFIG.XML", "\CONFIGS\CARD_LAYOUT.XML") and resolved through
// the mounts, and kept as a path relative to the current folder when no data source has it.
std::string qv_File_ResolvePath(std::string_view path);
// The most a whole-file load holds (one byte less than the largest heap block).
constexpr size_t QV_FILE_LOAD_MAX = QV_MEM_MAX_HEAP_BLOCK - 1;
// A new engine block (free with qv_Mem_Free) holding the file and a terminating zero, its size in
// *size; an empty file gives a block holding only the zero. The path goes through
// qv_File_ResolvePath. A file whose length the system does not tell (a pipe, a device) is read to
// its end. Null with last error 20 (not found), 21 (larger than limit, which is at most
// QV_FILE_LOAD_MAX; reading stops there), 14 (no memory) or 15 (short read).
void* qv_File_LoadWhole(std::string_view path, size_t* size = nullptr, size_t limit = QV_FILE_LOAD_MAX);
// A resolved name (a host path or an archive path) read whole into out, up to limit bytes, a
// pipe or device to its end. False with the reason in why when it cannot be opened, is larger
// than limit (reading stops there) or reads short.
bool qv_File_ReadAll(const std::string& resolved, std::vector<uint8_t>& out, size_t limit, std::string& why);
// Copies source to target (replacing it atomically). 0, 20 when the source is missing, else the
// error of the write.
int qv_File_Copy(std::string_view source, std::string_view target);
// Writes a whole file through a temporary beside it and a rename. 0 or an error; a failure
// leaves the file it would replace as it was.
int qv_File_WriteAtomic(std::string_view path, const void* data, size_t size);
// The system's error (an errno value) of this thread's last failed write, close or rename
// through the file layer; 0 when that failure had none. Kept until the next failure.
int qv_File_GetWriteSystemError();
bool qv_File_Exists(std::string_view path);
int qv_File_Remove(std::string_view path);

// ---- numbered names ------------------------------------------------------------------------------
constexpr int QV_FILE_NUMBER_MAX = 999999;
// Replaces the first "%" of nameFormat with a six-digit, zero-padded number: number itself when
// it is 1..999999, or with 0 the first number from 0 whose file does not exist. False with last
// error 30 when there is no "%", 21 for a number out of range or when every number is taken.
bool qv_File_FindNumbered(std::string_view nameFormat, int number, std::string& out);
// The same with a test for "exists" of the caller's own.
template <class Exists>
bool qv_File_FindNumberedWith(std::string_view nameFormat, int number, std::string& out, Exists&& exists);

// ---- searches ------------------------------------------------------------------------------------
enum : int {
    QV_FIND_FOLDERS = 1,
    QV_FIND_FILES = 2,
    QV_FIND_ANY = 3,
};

// One search: its own state, so searches nest and run on several threads at once.
struct qvFileSearch {
    std::vector<qvFolderItem> items;
    size_t next = 0;
    const qvFolderItem* current = nullptr;
};

// Starts a search of folder for names matching pattern, of the kinds asked. While searching the
// mounts, folder is a data folder (an alias allowed, "#DATA" otherwise) or an archive path and
// the names come from every source; else it is a folder on disk ("" the current one). 0, or 20
// when the folder does not exist.
int qv_File_FindFirst(qvFileSearch& search, std::string_view folder, std::string_view pattern,
                      int kinds = QV_FIND_FILES);
// The next name, or null at the end; qv_File_FindPath gives its full path, qv_File_FindIsFolder
// its kind.
const char* qv_File_FindNext(qvFileSearch& search);
const char* qv_File_FindPath(const qvFileSearch& search);
bool qv_File_FindIsFolder(const qvFileSearch& search);
void qv_File_FindClose(qvFileSearch& search);
// A recursive search on disk: in each folder the sub-folders first, then a call for every file
// matching pattern with (folder + "/" + name, user). The number of calls.
using qvFindCallback = void (*)(const char* path, void* user);
int qv_File_FindFirstIn(std::string_view folder, std::string_view pattern, void* user, qvFindCallback callback);

// ---- folders -------------------------------------------------------------------------------------
bool qv_FolderExists(std::string_view path);
// Makes one folder (its parent must exist) through the callback; 0 also when it exists.
int qv_MakeFolder(std::string_view path);

// ---- load progress -------------------------------------------------------------------------------
// The registered callback runs at most every 0.1 s of the engine time source, never re-entered
// and never on two threads at once; the file readers tick before reading.
using qvLoadProgressCallback = void (*)(void* user);
void qv_LoadProgress_Register(qvLoadProgressCallback callback, void* user);
void qv_LoadProgressTick();

// ---- template bodies -----------------------------------------------------------------------------
bool qv_File_NumberedName(std::string_view nameFormat, int number, std::string& out);

template <class Exists>
bool qv_File_FindNumberedWith(std::string_view nameFormat, int number, std::string& out, Exists&& exists)
{
    if (number != 0) return qv_File_NumberedName(nameFormat, number, out);
    for (int n = 0; n <= QV_FILE_NUMBER_MAX; ++n) {
        if (!qv_File_NumberedName(nameFormat, n, out)) return false;
        if (!exists(out)) return true;
    }
    out.clear();
    qv_File_NumberedName(nameFormat, QV_FILE_NUMBER_MAX + 1, out); // sets error 21
    return false;
}
