/*
 * Keeps two caches that live by different rules. Animation records are counted: Require adds a
 * reference, Release takes one away and frees the record at zero. Images go by flags instead:
 * RequireImages marks the ones an animation names, and the next LoadImages drops the unmarked ones
 * and loads the rest. Most of the script methods at the end are thin wrappers over this, so a
 * script names its animations with require first and then calls load for the whole batch.
 */
#include "menu/motion/AnimationDataManager.h"

#include "engine/system/Log.h"

#include <strings.h>

namespace QV {

namespace {
std::unique_ptr<LubeAnimationDataManager> s_manager;
int s_holders = 0;

bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }
} // namespace

LubeAnimationDataManager::LubeAnimationDataManager() : m_scriptObject(std::make_unique<CLubeMIPDataManager>(*this)) {}

LubeAnimationDataManager::~LubeAnimationDataManager()
{
    // The entries hold plain pointers, so destroying the list would not give the images back; that
    // takes the release function, if one is installed.
    for (auto& entry : m_images)
        if (entry->image && m_imageFunctions.release) m_imageFunctions.release(entry->image);
}

LubeAnimationDataManager& LubeAnimationDataManager::Acquire()
{
    if (!s_manager) s_manager.reset(new LubeAnimationDataManager());
    ++s_holders;
    return *s_manager;
}

void LubeAnimationDataManager::Unacquire()
{
    // The count test keeps a surplus Unacquire from going below zero, where the next Acquire would
    // bring it to 0 rather than 1.
    if (s_holders > 0 && --s_holders == 0) s_manager.reset();
}

LubeAnimationDataManager* LubeAnimationDataManager::Get() { return s_manager.get(); }

LubeAnimationData* LubeAnimationDataManager::FindByName(const char* name) const
{
    for (const auto& [id, record] : m_animations)
        if (SameName(record->Name(), name)) return record.get();
    return nullptr;
}

LubeAnimationData* LubeAnimationDataManager::FindById(uint16_t fileId) const
{
    auto found = m_animations.find(fileId);
    return found == m_animations.end() ? nullptr : found->second.get();
}

LubeAnimationData* LubeAnimationDataManager::Require(const char* name)
{
    if (!name) return nullptr;
    if (LubeAnimationData* loaded = FindByName(name)) {
        ++loaded->referenceCount;
        return loaded;
    }
    // The counter is wider than an id so that it can reach 0x10000 and be caught here. Ids of
    // released files are not used again: a transition kind that still carries an old id then finds
    // no file rather than a different one.
    if (m_nextFileId > 0xFFFF) {
        qv_ScriptLog_Printf("animation data %s: no file id left", name);
        return nullptr;
    }
    const uint16_t id = uint16_t(m_nextFileId++);
    auto record = std::make_unique<LubeAnimationData>();
    if (!AnimationDataLoader::Load(name, *record, id)) {
        --m_nextFileId; // a failed load gives its id back
        return nullptr;
    }
    record->SetTextureFolder(m_textureFolder);
    record->referenceCount = 1;
    LubeAnimationData* out = record.get();
    m_animations[id] = std::move(record);
    return out;
}

void LubeAnimationDataManager::Release(LubeAnimationData* record)
{
    if (!record) return;
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->second.get() != record) continue;
        // The record is erased through the map, so the caller's pointer is dead once the count
        // reaches zero. A pointer the map does not hold falls out of the loop with nothing
        // changed.
        if (--record->referenceCount <= 0) m_animations.erase(it);
        return;
    }
}

void LubeAnimationDataManager::FlushAll()
{
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (it->second->referenceCount > 0) {
            // A player still reads it: freeing it would leave the player on freed words.
            qv_ScriptLog_Printf("animation data %s: still held %d times, kept by the flush", it->second->Name().c_str(),
                                int(it->second->referenceCount));
            ++it;
        } else {
            it = m_animations.erase(it);
        }
    }
}

LubeAnimationDataManager::ImageEntry& LubeAnimationDataManager::FindOrAddImage(const std::string& name, bool& added)
{
    for (auto& entry : m_images) {
        if (SameName(entry->name, name.c_str())) {
            entry->flags |= IMAGE_NAMED;
            added = false;
            return *entry;
        }
    }
    m_images.push_back(std::make_unique<ImageEntry>());
    m_images.back()->name = name;
    m_images.back()->flags = IMAGE_NEW;
    added = true;
    // The list holds pointers to entries, so this reference stays good when the list grows.
    return *m_images.back();
}

void LubeAnimationDataManager::LoadImage(ImageEntry& entry)
{
    if (!entry.image && m_imageFunctions.load) {
        const std::string path = m_textureFolder + "\\" + entry.name;
        if (path.size() <= MAX_PATH) entry.image = m_imageFunctions.load(path);
        else qv_ScriptLog_Printf("animation image %s: the path is too long", path.c_str());
    }
    // The marks last for one batch. With them gone, the image is dropped by the following
    // LoadImages unless RequireImages names it again or IMAGE_KEPT is set.
    entry.flags &= ~uint32_t(IMAGE_NAMED | IMAGE_NEW);
}

void LubeAnimationDataManager::RequireImages(const char* name)
{
    LubeAnimationData* record = FindByName(name);
    if (!record) return;
    for (size_t i = 0; i < record->StringCount(); ++i) {
        const std::string* raw = record->RawString(i);
        if (!raw || raw->compare(0, 2, "i:") != 0) continue;
        bool added = false;
        FindOrAddImage(raw->substr(2), added);
    }
}

void LubeAnimationDataManager::LoadImages()
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        // Dropping comes before loading, so images of the old batch are given back before new ones
        // are fetched. Example: require A, load, require B, load: the second load frees what A
        // alone named and keeps what both name.
        if (((*it)->flags & (IMAGE_NAMED | IMAGE_NEW | IMAGE_KEPT)) == 0) {
            if ((*it)->image && m_imageFunctions.release) m_imageFunctions.release((*it)->image);
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& entry : m_images) LoadImage(*entry);
}

bool LubeAnimationDataManager::PreloadAnimation(const char* name)
{
    if (FindByName(name)) return true;
    // The reference taken here is not given back in this method, so the record stays loaded after
    // other users release theirs.
    LubeAnimationData* record = Require(name);
    if (!record) return false;
    for (size_t i = 0; i < record->StringCount(); ++i) {
        const std::string* raw = record->RawString(i);
        if (!raw || raw->compare(0, 2, "i:") != 0) continue;
        bool added = false;
        ImageEntry& entry = FindOrAddImage(raw->substr(2), added);
        if (added) {
            // IMAGE_KEPT is not cleared by LoadImage, so a preloaded image survives later batches
            // that do not name it.
            entry.flags |= IMAGE_KEPT;
            LoadImage(entry);
        }
    }
    return true;
}

// ---- script methods ------------------------------------------------------------------------------

const LuaMethodEntry<CLubeMIPDataManager>* CLubeMIPDataManager::LuaMethods()
{
    static const LuaMethodEntry<CLubeMIPDataManager> methods[] = {
        {"preload_animation", &CLubeMIPDataManager::preload_animation},
        {"preload_image", &CLubeMIPDataManager::preload_image},
        {"require", &CLubeMIPDataManager::require},
        {"load", &CLubeMIPDataManager::load},
        {"is_loading", &CLubeMIPDataManager::is_loading},
        {nullptr},
    };
    return methods;
}

int CLubeMIPDataManager::preload_animation(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    stack.PushBool(m_manager.PreloadAnimation(name.c_str()));
    return 1;
}

int CLubeMIPDataManager::preload_image(IStack& stack)
{
    // Takes the name and changes nothing: images load in the batches of require and load.
    std::string name;
    stack.PopString(name);
    stack.Clear();
    return 0;
}

int CLubeMIPDataManager::require(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    m_manager.RequireImages(name.c_str());
    return 0;
}

int CLubeMIPDataManager::load(IStack& stack)
{
    stack.Clear();
    // The flag is up just while LoadImages runs, so is_loading answers false again once this
    // returns.
    m_manager.SetLoading(true);
    m_manager.LoadImages();
    m_manager.SetLoading(false);
    return 0;
}

int CLubeMIPDataManager::is_loading(IStack& stack)
{
    stack.Clear();
    stack.PushBool(m_manager.IsLoading());
    return 1;
}

} // namespace QV
