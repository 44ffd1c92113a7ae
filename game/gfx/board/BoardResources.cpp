/*
 * Counts the users of each mounted art folder for the whole process, and hands out numbered
 * handles to loaded images and models. The mount table is shared by every caller and guarded by
 * its lock, while each loader keeps its own lists without one. The folder has to be mounted before
 * art paths are loaded, since mounting also installs the image file readers. Failed paths are
 * remembered too, so asking again costs a lookup and not another file read.
 */
#include "game/gfx/board/BoardResources.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/render/TextureFile.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Lump.h"
#include "engine/system/BuildInfo.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace GFX {

namespace {

const char* const ALIASES[] = {"#TEXTURE", "#MODEL", "#LUMP"};

// The duel's scene, the deck editor's card view and the screenshot tool each mount the art for
// as long as they live, often the same folder at once: the folder stays mounted until its last
// user lets it go.
struct ArtMounts {
    std::mutex lock;
    std::map<std::string, int> users; // by the folder's canonical path
};

ArtMounts& Mounts()
{
    static ArtMounts mounts;
    return mounts;
}

// Different spellings of one folder must share one count, so the path is made canonical first; if
// that fails, the spelling given is the key.
std::string MountKey(const std::string& root)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(root, error);
    if (error) return root;
    canonical = canonical.lexically_normal();
    if (!canonical.has_filename()) canonical = canonical.parent_path(); // "art/" is "art"
    return canonical.string();
}

} // namespace

std::string BoardArtRoot()
{
    const std::string folder = qv_GetModuleFolder();
    return folder.empty() ? std::string() : folder + "data_gfx";
}

bool MountBoardArt(const std::string& root, std::string& why)
{
    std::error_code error;
    if (root.empty() || !std::filesystem::is_directory(root, error)) {
        why = "no art folder '" + root + "' (the build makes data_gfx beside the program)";
        return false;
    }
    qv_Image_InstallFileReaders();
    ArtMounts& mounts = Mounts();
    std::lock_guard<std::mutex> guard(mounts.lock);
    // A folder not seen before gets an entry of 0 here, which means not yet mounted; the failure
    // path below erases it again.
    int& users = mounts.users[MountKey(root)];
    if (users > 0) {
        ++users;
        return true;
    }
    for (const char* alias : ALIASES)
        if (qv_FileSystem_MountFolder(root, alias) != 0) {
            why = "cannot mount the art folder '" + root + "' under " + alias;
            // All aliases or none: those mounted before the failing one are taken off again.
            qv_FileSystem_UnmountFolder(root);
            mounts.users.erase(MountKey(root));
            return false;
        }
    users = 1;
    return true;
}

void UnmountBoardArt(const std::string& root)
{
    ArtMounts& mounts = Mounts();
    std::lock_guard<std::mutex> guard(mounts.lock);
    const auto found = mounts.users.find(MountKey(root));
    if (found == mounts.users.end()) return; // not mounted here
    // With two users the first call leaves 1 and keeps the mount; the second reaches 0 and goes on
    // to unmount.
    if (--found->second > 0) return;
    mounts.users.erase(found);
    qv_FileSystem_UnmountFolder(root); // from every alias it was mounted under
}

BoardResources::~BoardResources() { ReleaseAll(); }

void BoardResources::ReleaseAll()
{
    for (qvImage* image : m_images)
        if (image)
            qv_Image_Release(image);
    // Slots emptied by TakeLump are null, and their lumps are the taker's to destroy.
    for (QV::Lump* lump : m_lumps)
        if (lump)
            qv_Lump_Destroy(lump);
    // Handles start again at 1 after this, so none from before may be kept. The list of missing
    // paths stays.
    m_images.clear();
    m_lumps.clear();
    m_imageByPath.clear();
    m_missingModels.clear();
}

uint32_t BoardResources::LoadImage(const std::string& path)
{
    if (path.empty())
        return 0;
    if (const auto it = m_imageByPath.find(path); it != m_imageByPath.end())
        return it->second;
    qvImage* image = qv_Image_Load(path.c_str());
    uint32_t handle = 0;
    if (image) {
        m_images.push_back(image);
        handle = uint32_t(m_images.size());
    } else {
        m_missing.push_back(path);
        qv_ScriptLog_Printf("board art: no image %s", path.c_str());
    }
    // A failure is stored as 0, so the path is not tried or logged again until ReleaseAll.
    m_imageByPath[path] = handle;
    return handle;
}

uint32_t BoardResources::LoadModel(const std::string& path, int32_t& error)
{
    error = 0;
    // A repeated ask reports not found, whatever error the first one gave.
    if (m_missingModels.count(path)) {
        error = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    // A scene of its own for each ask: the callers place and colour their lumps apart.
    QV::Lump* lump = path.empty() ? nullptr : qv_Lump_Create(path.c_str());
    if (!lump) {
        error = path.empty() ? ERROR_FILE_NOT_FOUND : qv_GetLastError();
        if (error == 0 || error == QV_ERR_NOT_FOUND)
            error = ERROR_FILE_NOT_FOUND;
        m_missing.push_back(path);
        qv_ScriptLog_Printf("board art: no model %s (error %d)", path.c_str(), int(error));
        m_missingModels.insert(path);
        return 0;
    }
    m_lumps.push_back(lump);
    return uint32_t(m_lumps.size());
}

QV::Lump* BoardResources::TakeLump(uint32_t handle)
{
    if (handle < 1 || handle > m_lumps.size())
        return nullptr;
    QV::Lump* lump = m_lumps[handle - 1];
    // The slot is emptied, not erased, so later handles keep their index.
    m_lumps[handle - 1] = nullptr;
    return lump;
}

qvImage* BoardResources::Image(uint32_t handle) const
{
    return handle >= 1 && handle <= m_images.size() ? m_images[handle - 1] : nullptr;
}

QV::Lump* BoardResources::Lump(uint32_t handle) const
{
    return handle >= 1 && handle <= m_lumps.size() ? m_lumps[handle - 1] : nullptr;
}

} // namespace GFX
