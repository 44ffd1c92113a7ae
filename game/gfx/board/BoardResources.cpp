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

namespace GFX {

namespace {

const char* const ALIASES[] = {"#TEXTURE", "#MODEL", "#LUMP"};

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
    for (const char* alias : ALIASES)
        if (qv_FileSystem_MountFolder(root, alias) != 0) {
            why = "cannot mount the art folder '" + root + "' under " + alias;
            return false;
        }
    return true;
}

void UnmountBoardArt(const std::string& root)
{
    qv_FileSystem_UnmountFolder(root); // from every alias it was mounted under
}

BoardResources::~BoardResources() { ReleaseAll(); }

void BoardResources::ReleaseAll()
{
    for (qvImage* image : m_images)
        if (image)
            qv_Image_Release(image);
    for (QV::Lump* lump : m_lumps)
        if (lump)
            qv_Lump_Destroy(lump);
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
    m_imageByPath[path] = handle;
    return handle;
}

uint32_t BoardResources::LoadModel(const std::string& path, int32_t& error)
{
    error = 0;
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
