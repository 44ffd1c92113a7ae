// The WAD reader's face towards the mount trees: finding archive files, reporting refusals,
// and mounting, testing and unmounting archives by name and source.
#include "engine/data/Wad.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Path.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"
#include "engine/system/Strings.h"

#include <cstring>

namespace {

// The name given, ".WAD" added when missing.
std::string WadPath(std::string_view name)
{
    std::string full(name);
    if (!qv_StrEndsWithNoCaseAscii(full, ".WAD")) full += ".WAD";
    return full;
}

// The archive's file name: its path without the folders.
std::string WadName(std::string_view name)
{
    // "dlc/Pack1" first becomes "dlc/Pack1.WAD", then loses everything up to its last slash of
    // either kind and ends as "Pack1.WAD". This short form is the name archives are mounted,
    // tested and unmounted by.
    std::string full = WadPath(name);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Gives QV_ERR_NOT_FOUND whatever the reason, so the code alone cannot tell a missing archive from
// one that would not open; only the console line can.
int Refuse(const std::string& name, const std::string& reason)
{
    qv_Console_PrintError("WAD '%s' %s", name.c_str(), reason.c_str());
    return qv_Fail(QV_ERR_NOT_FOUND);
}

bool FindWadFile(std::string_view name, std::string& hostPath)
{
    const std::string path = WadPath(name);
    // The path is tried as given first. Only when that finds no file is it looked up under the
    // data root, whose folder must itself be found and made canonical beforehand.
    if (qv_Path_FindHost(path, hostPath, QV_PATH_FILE)) return true;
    std::string root;
    if (!qv_Path_FindHost(qv_FileSystem_DataRootSetting(), root, QV_PATH_FOLDER)) return false;
    std::string canonical;
    return qv_Path_Canonical(root, canonical) && qv_Path_FindUnderRoot(canonical, path, hostPath, QV_PATH_FILE);
}

// Turns a data path into an archive and a member index. The index is written only on success, and
// the returned pointer shares ownership, so the archive outlives an unmount that happens while the
// caller still reads from it.
std::shared_ptr<const QV::CWadArchive> FindMountedMember(std::string_view path, size_t& index)
{
    std::string resolved, key, member;
    if (!qv_FileSystem_ResolveDataPath(path, resolved) || !qv_FileSystem_SplitArchivePath(resolved, key, member)) {
        return nullptr;
    }
    // The key may belong to an archive of another type; the cast then gives null and the path
    // counts as not found.
    auto archive = std::dynamic_pointer_cast<const QV::CWadArchive>(qv_FileSystem_FindArchive(key));
    if (!archive) return nullptr;
    const long found = archive->FindMember(member);
    if (found < 0) return nullptr;
    index = size_t(found);
    return archive;
}

} // namespace

void qv_Wad_InstallArchiveOpener()
{
    qv_FileSystem_SetArchiveOpener([](const std::string& hostPath, std::string* error) -> QV::ArchivePtr {
        const std::string name = WadName(hostPath);
        auto archive = QV::CWadArchive::OpenFile(hostPath, name, error);
        // OpenFile gives only the bare reason, so the archive's name is put in front here. Refuse
        // does the same for the mounting functions.
        if (!archive && error) *error = "WAD '" + name + "' " + *error;
        return archive;
    });
}

int qv_FileSystem_MountWad(std::string_view name, int order, std::string_view alias, uint32_t flags)
{
    const std::string wadName = WadName(name);
    // Tested before the disk is searched. Only the file name counts, so "a/X.WAD" and "b/X.WAD"
    // are the same archive to this check.
    if (qv_FileSystem_IsArchiveMounted(wadName, {})) return qv_Fail(QV_ERR_ALREADY);
    std::string hostPath, error;
    if (!FindWadFile(name, hostPath)) return Refuse(wadName, "cannot be found");
    auto archive = QV::CWadArchive::OpenFile(hostPath, wadName, &error);
    if (!archive) return Refuse(wadName, error);
    const int result = qv_FileSystem_MountArchive(archive, alias.empty() ? "#DATA" : alias, order, {}, flags);
    return qv_Fail(result);
}

int qv_FileSystem_MountWadImage(std::string_view name, const void* image, size_t size, std::string_view source,
                                std::string_view alias, int order, uint32_t flags)
{
    const std::string wadName = WadName(name);
    // Unlike a mount from a file, an image is looked up by its source as well as its name.
    if (qv_FileSystem_IsArchiveMounted(wadName, source)) return qv_Fail(QV_ERR_ALREADY);
    std::string error;
    auto archive = QV::CWadArchive::OpenImage(image, size, wadName, &error);
    if (!archive) return Refuse(wadName, error);
    const int result = qv_FileSystem_MountArchive(archive, alias.empty() ? "#DATA" : alias, order, source, flags);
    return qv_Fail(result);
}

bool qv_FileSystem_IsWadMounted(std::string_view name, std::string_view source)
{
    return qv_FileSystem_IsArchiveMounted(WadName(name), source);
}

int qv_FileSystem_UnmountWad(std::string_view name)
{
    // The empty source matches the one qv_FileSystem_MountWad mounts under.
    return qv_FileSystem_UnmountArchive(WadName(name), {});
}

int qv_Wad_UnmountByName(std::string_view name)
{
    return qv_FileSystem_UnmountWad(name);
}

int qv_Wad_ReadHeaderBlock(const char* fileName, char** buffer, uint32_t* length)
{
    // The outputs are cleared before the parameters are checked, so every failure leaves a null
    // buffer and a zero length.
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    if (!fileName || !buffer || !length) return qv_Fail(QV_ERR_INVALID_PARAM);
    const std::string wadName = WadName(fileName);
    std::string hostPath, text, error;
    if (!FindWadFile(fileName, hostPath)) return Refuse(wadName, "cannot be found");
    if (!QV::ReadWadHeaderBlock(hostPath, text, &error)) return Refuse(wadName, error);
    // An empty header is a success with a null buffer, so callers must test the buffer and not
    // only the result.
    if (text.empty()) return qv_Fail(QV_OK);
    // One extra byte holds the terminator, which the length leaves out: a 100-byte header takes
    // 101 bytes and reports 100. The block passes to the caller.
    auto* block = static_cast<char*>(qv_Mem_Alloc(text.size() + 1, QV_MEM_NO_CLASSES));
    if (!block) return qv_Fail(QV_ERR_NO_MEMORY);
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    *buffer = block;
    *length = uint32_t(text.size());
    return qv_Fail(QV_OK);
}

// Gives the member's stored size cut to 32 bits, and 0 when the path leads to no mounted WAD
// member.
uint32_t qv_ZipPreload_GetFlags(std::string_view path)
{
    size_t index = 0;
    auto archive = FindMountedMember(path, index);
    return archive ? uint32_t(archive->Member(index).stored) : 0;
}

int qv_ZipPreload_Read(std::string_view path, void* buffer, size_t bufferSize)
{
    size_t index = 0;
    auto archive = FindMountedMember(path, index);
    if (!archive || !buffer) return qv_Fail(QV_ERR_NOT_FOUND);
    const QV::ArchiveMember& member = archive->Member(index);
    // The whole member must fit. This is checked before anything is read, so a short buffer is
    // left untouched and not partly filled.
    if (member.size > bufferSize) {
        qv_Console_PrintError("WAD '%s' member '%s' is %llu bytes, more than the %zu bytes given",
                              archive->Name().c_str(), member.name.c_str(),
                              static_cast<unsigned long long>(member.size), bufferSize);
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!archive->ReadMember(index, bytes, &error)) return Refuse(archive->Name(), error);
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return qv_Fail(QV_OK);
}

// Hands out the member's bytes as ReadStored gives them, while qv_ZipPreload_Read goes through
// ReadMember. Only files marked as compressed members qualify.
uint8_t* qv_Wad_ReadMember(qvFile* file, uint32_t* size)
{
    if (size) *size = 0;
    std::string key, name;
    if (!file || !file->compressedMember || !qv_FileSystem_SplitArchivePath(file->path, key, name)) return nullptr;
    auto archive = std::dynamic_pointer_cast<const QV::CWadArchive>(qv_FileSystem_FindArchive(key));
    const long index = archive ? archive->FindMember(name) : -1;
    if (index < 0) return nullptr;
    std::vector<uint8_t> stored;
    std::string error;
    if (!archive->ReadStored(size_t(index), stored, &error)) {
        Refuse(archive->Name(), error);
        return nullptr;
    }
    // At least one byte is requested, so an empty member still gives a block and null keeps
    // meaning failure.
    auto* block = static_cast<uint8_t*>(qv_Mem_Alloc(stored.size() ? stored.size() : 1, QV_MEM_NO_CLASSES));
    if (!block) return nullptr;
    if (!stored.empty()) std::memcpy(block, stored.data(), stored.size());
    if (size) *size = uint32_t(stored.size());
    return block;
}
