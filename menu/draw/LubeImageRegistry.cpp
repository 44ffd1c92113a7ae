/*
 * Keeps count of the references that menus hold on images, which can be asked for and given back
 * by name, through a handle or as a named set. Each record is owned by m_byImage; m_byName holds
 * plain pointers to it, so several names can lead to one record, and m_handles lists the handles
 * to clear. A request finds or loads the image and adds to the count; a release takes one off, and
 * the last one retires the record from all three maps. The script methods pop their arguments and
 * pass them on, leaving images alone while no registry exists.
 */
#include "menu/draw/LubeImageRegistry.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

namespace QV {

namespace {

LubeImageRegistry* g_registry = nullptr;
int g_holders = 0;

// One line through the script's "print"; nothing when the state has none.
void PrintLine(IStack& stack, const std::string& line)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) L = stack.GetOwner();
    if (!L) return;
    const int top = lua_gettop(L);
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) return lua_settop(L, top);
    lua_pushlstring(L, line.data(), line.size());
    // A failed call leaves its error message on the Lua stack; resetting the top drops it, so a
    // dump can go on with its next line.
    if (qv_Lua_PCall(L, 1, 0, 0) != 0) lua_settop(L, top);
}

std::string PopName(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    return name;
}

} // namespace

// ---- handles ----------------------------------------------------------------------------------

LubeImageHandle::~LubeImageHandle() { Set(nullptr); }

// The order matters: Unwatch looks the handle up under the image it still holds, and Watch files
// it under the new one. Changing m_image first would leave the old entry in m_handles, pointing at
// a handle that may be gone by the time the image is retired.
void LubeImageHandle::Set(qvImage* image)
{
    if (image == m_image) return;
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (m_image && registry) registry->Unwatch(this);
    m_image = image;
    if (m_image && registry) registry->Watch(this);
}

void LubeImageHandle::Release() { LubeImageRegistry::ReleaseImage(*this); }

// ---- the registry's life ----------------------------------------------------------------------

LubeImageRegistry* LubeImageRegistry::Get() { return g_registry; }

void LubeImageRegistry::Acquire()
{
    if (g_holders++ == 0) g_registry = new LubeImageRegistry();
}

// A call without a matching Acquire is ignored, so the count never goes below zero.
void LubeImageRegistry::Unacquire()
{
    if (g_holders == 0) return;
    if (--g_holders == 0) {
        // The destructor runs while g_registry is still set, so Get() keeps answering with this
        // object until the delete is done.
        delete g_registry;
        g_registry = nullptr;
    }
}

int LubeImageRegistry::Holders() { return g_holders; }

LubeImageRegistry::~LubeImageRegistry()
{
    // The references still held go back to the images, and every handle is cleared with them.
    for (auto& [image, record] : m_byImage) {
        // One release for each counted reference: a record with count 3 gives back three.
        for (int32_t i = 0; i < record->count; ++i) qv_Image_Release(record->image);
        record->count = 0;
    }
    // The field is written directly because Forget would call Unwatch, which erases from m_handles
    // during this walk.
    for (auto& [image, handle] : m_handles) handle->m_image = nullptr;
    m_handles.clear();
    m_byName.clear();
    m_byImage.clear();
    m_sets.clear();
}

// A handle that holds nothing is not listed, since the image is the key. Several handles may be
// listed under one image.
void LubeImageRegistry::Watch(LubeImageHandle* handle)
{
    if (handle && handle->m_image) m_handles.emplace(handle->m_image, handle);
}

void LubeImageRegistry::Unwatch(LubeImageHandle* handle)
{
    if (!handle || !handle->m_image) return;
    auto [first, last] = m_handles.equal_range(handle->m_image);
    // Only this handle's entry goes; other handles on the same image stay listed. Returning at
    // once also avoids stepping an iterator that was just erased.
    for (auto it = first; it != last; ++it)
        if (it->second == handle) {
            m_handles.erase(it);
            return;
        }
}

// ---- references -------------------------------------------------------------------------------

qvImage* LubeImageRegistry::RequestImage(const std::string& name)
{
    auto named = m_byName.find(name);
    if (named != m_byName.end()) {
        Record* record = named->second;
        qv_Image_AddRef(record->image);
        ++record->count;
        return record->image;
    }
    // The loaded image is taken to come with one reference, which is why this path counts it
    // without an AddRef, unlike the path above for a known name.
    qvImage* image = qv_Image_Load(name.c_str());
    if (!image) return nullptr;
    auto known = m_byImage.find(image);
    Record* record = nullptr;
    if (known == m_byImage.end()) {
        auto made = std::make_unique<Record>();
        made->image = image;
        made->count = 1;
        record = made.get();
        m_byImage.emplace(image, std::move(made));
    } else {
        // A new name can lead to an image that already has a record. If "a" and "b" both load the
        // same image, its one record has count 2 and both names point to it.
        record = known->second.get();
        ++record->count;
    }
    m_byName[name] = record;
    return image;
}

// True means only that the set exists: an image that fails to load is passed over. Members go
// straight to RequestImage, so a set's name inside a set is treated as an image name.
bool LubeImageRegistry::RequireSet(const std::string& name)
{
    auto set = m_sets.find(name);
    if (set == m_sets.end()) return false;
    // A copy: a name of the set may be required while the set is changed by nothing else, but
    // the walk must not depend on that.
    const ImageSet names = *set->second;
    for (const std::string& image : names) RequestImage(image);
    return true;
}

// Sets come first: an image with the same name as a set cannot be reached through this call. Null
// therefore means either a set or a failed load.
qvImage* LubeImageRegistry::Require(const std::string& name)
{
    if (RequireSet(name)) return nullptr;
    return RequestImage(name);
}

qvImage* LubeImageRegistry::RequireAsync(const std::string& name)
{
    const bool wasAsync = qv_ImageLoader_IsAsync();
    if (!wasAsync) qv_ImageLoader_BeginAsync();
    qvImage* image = Require(name);
    // Only a mode that this call switched on is ended here; a caller already loading in the
    // background keeps its mode.
    if (!wasAsync && qv_ImageLoader_State() == QV_LOADER_ASYNC) qv_ImageLoader_EndAsync(false);
    return image;
}

// For an image obtained elsewhere: the registry takes a reference of its own, and the caller's is
// untouched.
void LubeImageRegistry::AddImageRef(qvImage* image)
{
    if (!image) return;
    qv_Image_AddRef(image);
    auto known = m_byImage.find(image);
    if (known != m_byImage.end()) {
        ++known->second->count;
        return;
    }
    auto made = std::make_unique<Record>();
    made->image = image;
    made->count = 1;
    Record* record = made.get();
    m_byImage.emplace(image, std::move(made));
    // An image without a name can be found only by address. emplace leaves an existing entry
    // alone, so a name already leading to another record keeps doing so.
    if (!image->name.empty()) m_byName.emplace(image->name, record);
}

// With count 2 the record drops to 1 and stays; with count 1 it drops to 0 and is retired. A count
// already at 0 gives nothing back to the image and only retires the record. The record may be
// freed on return, so callers must not use it again.
void LubeImageRegistry::ReleaseRecord(Record* record)
{
    const int32_t before = record->count;
    if (before != 0) {
        --record->count;
        qv_Image_Release(record->image);
    }
    if (before <= 1) Retire(record);
}

void LubeImageRegistry::Retire(Record* record)
{
    // From here the address serves only as a key and is never followed, because the last reference
    // has already been given back.
    const qvImage* image = record->image;
    // A record does not know its names, so the whole map is searched; one left behind would point
    // to a freed record.
    for (auto it = m_byName.begin(); it != m_byName.end();)
        it = it->second == record ? m_byName.erase(it) : std::next(it);
    // Every handle on the image is cleared: its address may be freed now.
    auto [first, last] = m_handles.equal_range(image);
    for (auto it = first; it != last; ++it) it->second->m_image = nullptr;
    m_handles.erase(first, last);
    // This frees the record itself, so it has to come last.
    m_byImage.erase(image);
}

void LubeImageRegistry::ReleaseByName(const std::string& name)
{
    auto named = m_byName.find(name);
    if (named != m_byName.end()) ReleaseRecord(named->second);
}

// Gives back one reference for each name the set has now, which need not be the names it had when
// it was required. Names without a record are skipped.
bool LubeImageRegistry::ReleaseSet(const std::string& name)
{
    auto set = m_sets.find(name);
    if (set == m_sets.end()) return false;
    // Copied for the same reason as in RequireSet.
    const ImageSet names = *set->second;
    for (const std::string& image : names) ReleaseByName(image);
    return true;
}

void LubeImageRegistry::ReleaseSetOrImage(const std::string& name)
{
    if (!ReleaseSet(name)) ReleaseByName(name);
}

void LubeImageRegistry::ReleaseImage(LubeImageHandle& handle)
{
    LubeImageRegistry* registry = Get();
    qvImage* image = handle.m_image;
    // The image was read out above because Forget empties the handle. The handle ends up empty
    // even when there is no registry or no record, and then no reference is given back.
    handle.Forget();
    if (!registry || !image) return;
    auto known = registry->m_byImage.find(image);
    if (known != registry->m_byImage.end()) registry->ReleaseRecord(known->second.get());
}

// ---- sets ---------------------------------------------------------------------------------------

LubeImageRegistry::ImageSet& LubeImageRegistry::CreateSet(const std::string& name)
{
    auto& slot = m_sets[name];
    // A name already in use gets a new empty set; the old one is destroyed, and pointers or
    // references to it are no longer valid. References taken for its images stay counted.
    slot = std::make_unique<ImageSet>();
    return *slot;
}

LubeImageRegistry::ImageSet* LubeImageRegistry::FindSet(const std::string& name)
{
    auto set = m_sets.find(name);
    return set == m_sets.end() ? nullptr : set->second.get();
}

// Only the list of names goes: images required through the set keep their references and must be
// released by name or handle.
void LubeImageRegistry::DestroySet(const std::string& name) { m_sets.erase(name); }

void LubeImageRegistry::AddSetItem(const std::string& set, const std::string& image)
{
    if (ImageSet* found = FindSet(set)) found->insert(image);
}

void LubeImageRegistry::RemoveSetItem(const std::string& set, const std::string& image)
{
    if (ImageSet* found = FindSet(set)) found->erase(image);
}

// ---- questions ----------------------------------------------------------------------------------

bool LubeImageRegistry::HasRecord(const qvImage* image) const { return image && m_byImage.count(image) != 0; }

int32_t LubeImageRegistry::CountOf(const qvImage* image) const
{
    auto known = m_byImage.find(image);
    return known == m_byImage.end() ? 0 : known->second->count;
}

qvImage* LubeImageRegistry::FindImage(const std::string& name) const
{
    auto named = m_byName.find(name);
    return named == m_byName.end() ? nullptr : named->second->image;
}

// Asks the registry first, then the image system, which may have the image loaded without any menu
// holding it.
bool LubeImageRegistry::IsImageMissing(const std::string& name) const
{
    return !FindImage(name) && !qv_Image_Find(name.c_str());
}

std::vector<std::string> LubeImageRegistry::NamesInUse() const
{
    std::vector<std::string> names;
    names.reserve(m_byName.size());
    for (const auto& [name, record] : m_byName) names.push_back(name);
    return names;
}

// ---- the script object --------------------------------------------------------------------------

const LuaMethodEntry<CLubeGFXInterface>* CLubeGFXInterface::LuaMethods()
{
    static const LuaMethodEntry<CLubeGFXInterface> methods[] = {
        {"require", &CLubeGFXInterface::require},
        {"require_async", &CLubeGFXInterface::require_async},
        {"release", &CLubeGFXInterface::release},
        {"set_create", &CLubeGFXInterface::set_create},
        {"set_destroy", &CLubeGFXInterface::set_destroy},
        {"set_add_item", &CLubeGFXInterface::set_add_item},
        {"set_remove_item", &CLubeGFXInterface::set_remove_item},
        {"set_dump", &CLubeGFXInterface::set_dump},
        {"purge", &CLubeGFXInterface::purge},
        {"dump", &CLubeGFXInterface::dump},
        {nullptr},
    };
    return methods;
}

int CLubeGFXInterface::require(IStack& stack)
{
    const std::string name = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->Require(name);
    stack.Clear();
    return 0;
}

int CLubeGFXInterface::require_async(IStack& stack)
{
    const std::string name = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->RequireAsync(name);
    stack.Clear();
    return 0;
}

// A missing or nil argument does nothing, so a script can pass on a name it never set.
int CLubeGFXInterface::release(IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return 0;
    }
    const std::string name = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->ReleaseSetOrImage(name);
    return 0;
}

int CLubeGFXInterface::set_create(IStack& stack)
{
    const std::string name = PopName(stack);
    LubeImageRegistry* r = LubeImageRegistry::Get();
    if (!r) {
        stack.Clear();
        return 0;
    }
    LubeImageRegistry::ImageSet& set = r->CreateSet(name);
    if (stack.Size() > 0 && stack.IsTable(1)) {
        lua_State* L = stack.GetLuaThread();
        if (!L) L = stack.GetOwner();
        // The table is the first value left: every value of it, taken as text, joins the set.
        const int table = lua_gettop(L) - stack.Size() + 1;
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            // Values of other types, such as nested tables or booleans, are skipped. The keys play
            // no part, and repeated names join the set once.
            if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
                size_t length = 0;
                lua_pushvalue(L, -1); // tostring on a copy: the key walk needs the value untouched
                const char* text = lua_tolstring(L, -1, &length);
                set.insert(std::string(text, length));
                lua_pop(L, 1);
            }
            // Removes the value and leaves the key, which lua_next needs to find the next pair.
            lua_pop(L, 1);
        }
    }
    stack.Clear();
    return 0;
}

int CLubeGFXInterface::set_destroy(IStack& stack)
{
    const std::string name = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->DestroySet(name);
    stack.Clear();
    return 0;
}

int CLubeGFXInterface::set_add_item(IStack& stack)
{
    // The script passes the set first, then the image. Two statements fix that order; two pops
    // inside one argument list could run in either order.
    const std::string set = PopName(stack);
    const std::string image = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->AddSetItem(set, image);
    stack.Clear();
    return 0;
}

int CLubeGFXInterface::set_remove_item(IStack& stack)
{
    const std::string set = PopName(stack);
    const std::string image = PopName(stack);
    if (LubeImageRegistry* r = LubeImageRegistry::Get()) r->RemoveSetItem(set, image);
    stack.Clear();
    return 0;
}

// With a name it prints that set's images, or nothing for an unknown set; without one it prints
// the names of the sets, not their contents.
int CLubeGFXInterface::set_dump(IStack& stack)
{
    LubeImageRegistry* r = LubeImageRegistry::Get();
    if (stack.Size() > 0 && stack.IsString(1)) {
        const std::string name = PopName(stack);
        stack.Clear();
        if (r)
            if (const LubeImageRegistry::ImageSet* set = r->FindSet(name))
                for (const std::string& image : *set) PrintLine(stack, image);
        return 0;
    }
    stack.Clear();
    PrintLine(stack, "## Lube image sets");
    if (r)
        for (const auto& [name, set] : r->Sets()) PrintLine(stack, name);
    return 0;
}

// Nothing is released: every reference held is owed to a part or a script that will give it back.
int CLubeGFXInterface::purge(IStack& stack)
{
    stack.Clear();
    return 0;
}

int CLubeGFXInterface::dump(IStack& stack)
{
    stack.Clear();
    PrintLine(stack, "## Lube images in use\n");
    if (LubeImageRegistry* r = LubeImageRegistry::Get())
        for (const std::string& name : r->NamesInUse()) PrintLine(stack, name);
    PrintLine(stack, "## End of Lube images in use");
    return 0;
}

} // namespace QV
