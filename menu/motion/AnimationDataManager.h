// The animation data manager: loads each menu animation data file once, shares it by name
// (without regard to case) with a reference count, numbers files from 0 for the curve lookups of
// the timed transitions, and keeps the "i:" images the animations name in batches the menu
// scripts control. Scripts reach it as the global "animation_data". Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/motion/AnimationData.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {

class LubeAnimationDataManager;

class CLubeMIPDataManager : public CLuaClass<CLubeMIPDataManager> {
public:
    explicit CLubeMIPDataManager(LubeAnimationDataManager& manager) : m_manager(manager) {}
    static const char* LuaClassName() { return "QV_LubeMIPDataManager"; }
    static const LuaMethodEntry<CLubeMIPDataManager>* LuaMethods();
    static const char* LuaGlobalName() { return "animation_data"; }

private:
    int preload_animation(IStack& stack);
    int preload_image(IStack& stack);
    int require(IStack& stack);
    int load(IStack& stack);
    int is_loading(IStack& stack);
    LubeAnimationDataManager& m_manager;
};

// How the manager gets and gives back the images it keeps: the display's image registry. Until
// one is installed no image loads and entries stay without one.
struct LubeImageFunctions {
    std::function<void*(const std::string& path)> load;
    std::function<void(void* image)> release;
};

class LubeAnimationDataManager {
public:
    enum : uint32_t { IMAGE_NAMED = 1,
                      IMAGE_NEW = 2,
                      IMAGE_KEPT = 4 };
    struct ImageEntry {
        std::string name;
        void* image = nullptr;
        uint32_t flags = 0;
    };
    // The longest image path (texture folder, backslash, name); longer ones are not loaded.
    static constexpr size_t MAX_PATH = 259;

    // One holder more: the first makes the manager.
    static LubeAnimationDataManager& Acquire();
    // One holder less: the last destroys it (animations, images, the script object).
    static void Unacquire();
    // The manager while one is held, else null.
    static LubeAnimationDataManager* Get();

    ~LubeAnimationDataManager();

    // The loaded animation of that name (case ignored) with one more reference, else a new load
    // under the next file id; null (the id given back) when it cannot be loaded.
    LubeAnimationData* Require(const char* name);
    void Release(LubeAnimationData* record);
    LubeAnimationData* FindById(uint16_t fileId) const;
    LubeAnimationData* FindByName(const char* name) const;
    // Frees the animations no holder uses any more; one still referenced stays and is logged.
    void FlushAll();
    size_t AnimationCount() const { return m_animations.size(); }

    bool PreloadAnimation(const char* name);
    void RequireImages(const char* name);
    void LoadImages();
    const std::vector<std::unique_ptr<ImageEntry>>& Images() const { return m_images; }

    const std::string& TextureFolder() const { return m_textureFolder; }
    void SetTextureFolder(const std::string& folder) { m_textureFolder = folder.substr(0, MAX_PATH); }
    const std::string& BinaryFolder() const { return m_binaryFolder; }
    void SetBinaryFolder(const std::string& folder) { m_binaryFolder = folder.substr(0, MAX_PATH); }
    void SetImageFunctions(LubeImageFunctions functions) { m_imageFunctions = std::move(functions); }

    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    CLubeMIPDataManager& ScriptObject() { return *m_scriptObject; }

private:
    LubeAnimationDataManager();
    ImageEntry& FindOrAddImage(const std::string& name, bool& added);
    void LoadImage(ImageEntry& entry);

    uint32_t m_nextFileId = 0;
    bool m_loading = false;
    std::map<uint16_t, std::unique_ptr<LubeAnimationData>> m_animations;
    std::vector<std::unique_ptr<ImageEntry>> m_images;
    std::unique_ptr<CLubeMIPDataManager> m_scriptObject;
    std::string m_binaryFolder;
    std::string m_textureFolder = LUBE_ANIM_DEFAULT_TEXTURE_FOLDER;
    LubeImageFunctions m_imageFunctions;
};

} // namespace QV
