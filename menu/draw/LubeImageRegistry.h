// The menu image registry: one counted reference per image the menu system holds, found by name
// (case-sensitive) and by image, and named image sets that a menu script requires or releases
// as a whole. Parts keep their images in LubeImageHandle objects: when the registry's record of
// an image goes (its last reference was released, or the registry ends), every handle on that
// image is cleared, so no part ever keeps an address of an image that may have been freed.
// The registry is program-wide, made by the first Acquire and destroyed by the last Unacquire
// (the references it still holds are released then). Scripts reach it through "graphics", the
// object of CLubeGFXInterface. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct qvImage;

namespace QV {

class LubeImageRegistry;

// A part's hold on one image. It never counts a reference by itself: the owner takes one through
// the registry before Set and gives it back through Release. The registry clears the handle when
// the image's record goes.
class LubeImageHandle {
public:
    LubeImageHandle() = default;
    ~LubeImageHandle();
    LubeImageHandle(const LubeImageHandle&) = delete;
    LubeImageHandle& operator=(const LubeImageHandle&) = delete;

    qvImage* Get() const { return m_image; }
    explicit operator bool() const { return m_image != nullptr; }
    // Holds image (null: holds nothing) without touching its count.
    void Set(qvImage* image);
    // Gives back the one reference held through the registry (only while the registry still has
    // a record of the image) and holds nothing.
    void Release();
    // Holds nothing, without giving anything back.
    void Forget() { Set(nullptr); }

private:
    friend class LubeImageRegistry;
    qvImage* m_image = nullptr;
};

class LubeImageRegistry {
public:
    using ImageSet = std::set<std::string>;

    // The shared registry, or null while no holder has it.
    static LubeImageRegistry* Get();
    static void Acquire();
    static void Unacquire();
    static int Holders();

    // An image by name with one more reference (loaded when the name is new), or null.
    qvImage* RequestImage(const std::string& name);
    // Every image of the set requested; false when no set has the name.
    bool RequireSet(const std::string& name);
    // Null for a set's name (its images are required); else RequestImage.
    qvImage* Require(const std::string& name);
    // Require with background loading switched on for the call: the image may still be loading.
    qvImage* RequireAsync(const std::string& name);
    void AddImageRef(qvImage* image);
    void ReleaseByName(const std::string& name);
    bool ReleaseSet(const std::string& name);
    void ReleaseSetOrImage(const std::string& name);
    // One reference of an image the registry has a record of; the handle holds nothing after.
    static void ReleaseImage(LubeImageHandle& handle);

    ImageSet& CreateSet(const std::string& name);
    ImageSet* FindSet(const std::string& name);
    void DestroySet(const std::string& name);
    void AddSetItem(const std::string& set, const std::string& image);
    void RemoveSetItem(const std::string& set, const std::string& image);
    const std::map<std::string, std::unique_ptr<ImageSet>>& Sets() const { return m_sets; }

    // Questions that never load: whether the registry has a record of the image, the count it
    // holds (0 without a record), the image held under exactly that name (null when none), and
    // whether the name is neither held here nor loaded anywhere.
    bool HasRecord(const qvImage* image) const;
    int32_t CountOf(const qvImage* image) const;
    qvImage* FindImage(const std::string& name) const;
    bool IsImageMissing(const std::string& name) const;
    // The names of the images in use, in name order.
    std::vector<std::string> NamesInUse() const;

    // Handles tell the registry what they hold, so that a retired record clears them.
    void Watch(LubeImageHandle* handle);
    void Unwatch(LubeImageHandle* handle);

    ~LubeImageRegistry();

private:
    struct Record {
        int32_t count = 0;
        qvImage* image = nullptr;
    };
    LubeImageRegistry() = default;
    void ReleaseRecord(Record* record);
    void Retire(Record* record);

    std::map<std::string, Record*> m_byName;
    std::map<const qvImage*, std::unique_ptr<Record>> m_byImage;
    std::map<std::string, std::unique_ptr<ImageSet>> m_sets;
    std::multimap<const qvImage*, LubeImageHandle*> m_handles;
};

// The script object "graphics".
class CLubeGFXInterface : public CLuaClass<CLubeGFXInterface> {
public:
    static const char* LuaClassName() { return "QV_CLubeGFXInterface"; }
    static const LuaMethodEntry<CLubeGFXInterface>* LuaMethods();
    static const char* LuaGlobalName() { return "QV_CLubeGFXInterface"; }

    int require(IStack& stack);
    int require_async(IStack& stack);
    int release(IStack& stack);
    int set_create(IStack& stack);
    int set_destroy(IStack& stack);
    int set_add_item(IStack& stack);
    int set_remove_item(IStack& stack);
    int set_dump(IStack& stack);
    int purge(IStack& stack);
    int dump(IStack& stack);
};

} // namespace QV
