/*
 * Keeps one list of player assets per asset type, filled from XML files, and offers them to the
 * game and to Lua scripts. Loading runs each file through a reader that replaces assets of the
 * same id, then sorts the list by id, an order that stepping to the next id relies on. Images are
 * loaded on request and stay with their asset until they are released or the asset is replaced.
 * Scripts reach the store through one long-lived interface object, which hands out small store and
 * iterator objects that the Lua collector ends. Those objects refer back to the store, so it must
 * outlive them.
 */
#include "game/content/AssetManager.h"

#include "game/content/ContentManager.h"

#include "engine/data/File.h"
#include "engine/data/Xml.h"
#include "engine/render/Image.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Indexed by asset type, so the order must match the enum and kTypeNames. Slot 0 is the unknown
// type and has no folder. The leading and trailing backslashes matter, because LoadPersonas cuts
// exactly one character from each end.
const char* const kFolders[ASSET_TYPE_COUNT] = {
    nullptr,
    "\\Configs\\PlayerAssets\\Personas\\",
    "\\Configs\\PlayerAssets\\Personas\\Backplates\\",
    "\\Configs\\PlayerAssets\\Personas\\Small\\",
    "\\Configs\\PlayerAssets\\Personas\\Large\\",
    "\\Configs\\PlayerAssets\\Personas\\Large\\Masks\\",
    "\\Configs\\PlayerAssets\\Titles\\",
    "\\Configs\\PlayerAssets\\Titles\\Small\\",
    "\\Configs\\PlayerAssets\\Achievements\\",
    "\\Configs\\PlayerAssets\\Achievements\\Small\\",
};

const char* const kTypeNames[ASSET_TYPE_COUNT] = {
    "PAT_UNKNOWN",
    "PAT_PERSONAS",
    "PAT_PERSONAS_BACKPLATES",
    "PAT_PERSONAS_SMALL",
    "PAT_PERSONAS_LARGE",
    "PAT_PERSONAS_LARGE_MASKS",
    "PAT_TITLES",
    "PAT_TITLES_SMALL",
    "PAT_ACHIEVEMENTS",
    "PAT_ACHIEVEMENTS_SMALL",
};

// Refuses type 0 as well as values outside the enum, so a type that passes has a folder and may
// index m_lists.
bool ValidType(int32_t type) { return type >= 1 && type < ASSET_TYPE_COUNT; }

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes of UTF-8 text.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Gives 0 for text that does not start with digits or a minus sign, and for a number too large for
// 32 bits. Leading spaces are not skipped, while trailing text is ignored: "12x" gives 12.
int32_t Number(const std::string& text)
{
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// One asset file: the root element, then CONTENT_PACK_UID, IMAGE and the asset elements at any
// depth below it.
class AssetFileReader : public QV::XMLHandler<std::string> {
public:
    // The list, the image directory and the release function are held by reference, so they must
    // outlive the reader. The directory belongs to the caller and therefore keeps its value from
    // one file to the next until an IMAGE element changes it.
    AssetFileReader(std::vector<std::unique_ptr<PlayerAsset>>& list, std::string& imageDirectory,
                    const std::function<void(qvImage*)>& release, std::string file)
        : m_list(list), m_imageDirectory(imageDirectory), m_release(release), m_file(std::move(file))
    {
    }

    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        const std::string name = Upper(qName);
        // Counted before any return, so that the decrement in endElement balances it even for
        // elements that are ignored.
        ++m_depth;
        if (m_depth == 1) {
            // With another root name the rest of the file is passed over, since the check below
            // returns for each further element.
            m_accepted = name == "ASSETS" || name == "AVATARS" || name == "TITLES";
            if (m_accepted) m_pack = ASSET_NO_PACK;
            else
                qv_DebugPrintf("Expecting [%s] string token got [%s] in file [%s]", "ASSETS", qName.c_str(), m_file.c_str());
            return;
        }
        if (!m_accepted) return;
        // The pack and the image directory apply to the assets that come after them in the file;
        // assets already read keep what they were given.
        if (name == "CONTENT_PACK_UID") {
            for (int i = 0; i < attributes.getLength(); ++i)
                if (Upper(attributes.getQName(i)) == "UID") m_pack = Number(attributes.getValue(i));
        } else if (name == "IMAGE") {
            for (int i = 0; i < attributes.getLength(); ++i)
                if (Upper(attributes.getQName(i)) == "DIRECTORY") m_imageDirectory = attributes.getValue(i);
        } else if (name == "ASSET" || name == "AVATAR" || name == "TITLE") {
            auto asset = std::make_unique<PlayerAsset>();
            asset->contentPack = m_pack;
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::string key = Upper(attributes.getQName(i));
                const std::string& value = attributes.getValue(i);
                if (key == "ID") {
                    asset->id = Number(value);
                    // The key is padded to two digits: id 7 written as "7" gives
                    // PLAYER_TITLE_NAME_07, and "12" gives PLAYER_TITLE_NAME_12.
                    asset->titleKey = qv_Utf8ToWStr((asset->id < 10 ? "PLAYER_TITLE_NAME_0" : "PLAYER_TITLE_NAME_") + value);
                } else if (key == "UID") {
                    asset->file = value;
                    // The two parts are joined without a separator, so the directory has to end
                    // with its own. IMAGE must also stand before the asset for its directory to be
                    // used here.
                    asset->imagePath = m_imageDirectory + value;
                } else if (key == "NAME") {
                    asset->name = qv_Utf8ToWStr(value);
                } else if (key == "DESC") {
                    asset->desc = qv_Utf8ToWStr(value);
                } else if (key == "LOCKED") {
                    // Only the word "true", in any letter case, locks the asset; a value such as
                    // "1" leaves it unlocked.
                    asset->locked = Upper(value) == "TRUE";
                }
            }
            // A later asset of the same id replaces the earlier one.
            for (auto it = m_list.begin(); it != m_list.end(); ++it)
                if ((*it)->id == asset->id) {
                    // The image is a raw pointer that the list entry does not free by itself here,
                    // so it is handed back before the entry goes.
                    if ((*it)->image && m_release) m_release((*it)->image);
                    m_list.erase(it);
                    // The erase invalidates the iterator, so the loop must end here. One match is
                    // enough, because this check keeps ids unique within the list.
                    break;
                }
            m_list.push_back(std::move(asset));
        }
    }

    void endElement(const std::string&, const std::string&, const std::string&) override { --m_depth; }

private:
    std::vector<std::unique_ptr<PlayerAsset>>& m_list;
    std::string& m_imageDirectory;
    const std::function<void(qvImage*)>& m_release;
    std::string m_file;
    // 0 outside the document, 1 inside the root element, more for anything below it.
    int m_depth = 0;
    bool m_accepted = false;
    int32_t m_pack = ASSET_NO_PACK;
};

} // namespace

const char* qv_Asset_TypeFolder(int32_t type) { return ValidType(type) ? kFolders[type] : nullptr; }

// The three functions are replaceable hooks with the engine's image calls and the content manager
// as defaults. Without a content manager, no pack counts as installed.
PlayerAssetStore::PlayerAssetStore()
{
    loadImage = [](const char* path) { return qv_Image_Load(path); };
    releaseImage = [](qvImage* image) { qv_Image_Release(image); };
    packInstalled = [](int32_t id) {
        const ContentManager* manager = ContentManager::Instance();
        return manager && manager->FindPack(id) != nullptr;
    };
}

// Images are released through the releaseImage hook, so whatever that hook uses must still exist
// when the store is destroyed.
PlayerAssetStore::~PlayerAssetStore()
{
    for (int32_t type = 1; type < ASSET_TYPE_COUNT; ++type) Clear(type);
}

// Loads over the present lists without clearing them: an asset whose id is read again is replaced,
// and others stay. A PlayerAsset pointer obtained earlier may therefore be dangling afterwards.
void PlayerAssetStore::Reload()
{
    for (int32_t type = 1; type < ASSET_TYPE_COUNT; ++type) LoadPersonas(type);
}

void PlayerAssetStore::Clear(int32_t type)
{
    if (!ValidType(type)) return;
    ReleaseImages(type);
    m_lists[static_cast<size_t>(type)].clear();
}

void PlayerAssetStore::LoadPersonas(int32_t type)
{
    if (!ValidType(type)) return;
    // "\Configs\...\" as a data folder of every source mounted under "#DATA".
    const std::string path = kFolders[type];
    // Cuts the first and last backslash, so the titles folder becomes
    // "#DATA:Configs\PlayerAssets\Titles".
    const std::string folder = "#DATA:" + path.substr(1, path.size() - 2);
    qvFileSearch search;
    if (qv_File_FindFirst(search, folder, "*.xml", QV_FIND_FILES) == 0) {
        std::vector<std::string> paths;
        while (qv_File_FindNext(search)) paths.push_back(qv_File_FindPath(search));
        qv_File_FindClose(search);
        // Files are loaded after the search is closed. When two files hold the same id, the one
        // found later wins.
        for (const std::string& path : paths) LoadAssetFile(type, path);
    }
    auto& list = m_lists[static_cast<size_t>(type)];
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
}

// Adds to the list without sorting it, so a caller that relies on the id order has to sort
// afterwards, as LoadPersonas does. On a failed load, assets already put in the list stay there.
bool PlayerAssetStore::LoadAssetFile(int32_t type, const std::string& path)
{
    if (!ValidType(type)) return false;
    AssetFileReader reader(m_lists[static_cast<size_t>(type)], m_imageDirectory, releaseImage, path);
    return XML2_Load(path.c_str(), reader) == 0;
}

const std::vector<std::unique_ptr<PlayerAsset>>* PlayerAssetStore::List(int32_t type) const
{
    return ValidType(type) ? &m_lists[static_cast<size_t>(type)] : nullptr;
}

// An unknown id falls back to the first asset of the list, so null comes back only for a bad type
// or an empty list. The image is loaded on the first request and kept. If loading gave null, the
// next request tries again.
PlayerAsset* PlayerAssetStore::GetAssetImage(int32_t type, int32_t id)
{
    if (!ValidType(type) || m_lists[static_cast<size_t>(type)].empty()) return nullptr;
    auto& list = m_lists[static_cast<size_t>(type)];
    PlayerAsset* asset = list.front().get();
    for (const auto& a : list)
        if (a->id == id) {
            asset = a.get();
            break;
        }
    if (!asset->image && loadImage) asset->image = loadImage(asset->imagePath.c_str());
    return asset;
}

void PlayerAssetStore::ReleaseImages(int32_t type)
{
    if (!ValidType(type)) return;
    for (const auto& a : m_lists[static_cast<size_t>(type)]) {
        if (a->image && releaseImage) releaseImage(a->image);
        // Cleared so that no later call releases the image twice, and so that GetAssetImage or
        // Preload can load it again.
        a->image = nullptr;
    }
}

void PlayerAssetStore::Preload(int32_t type)
{
    if (!ValidType(type) || !loadImage) return;
    for (const auto& a : m_lists[static_cast<size_t>(type)])
        if (!a->image) a->image = loadImage(a->imagePath.c_str());
}

// Takes a place in the list, not an asset id. With the ids 3 and 8, index 1 is the asset with id
// 8.
const PlayerAsset* PlayerAssetStore::AssetAt(int32_t type, int32_t index) const
{
    if (!ValidType(type) || index < 0 || static_cast<size_t>(index) >= m_lists[static_cast<size_t>(type)].size()) return nullptr;
    return m_lists[static_cast<size_t>(type)][static_cast<size_t>(index)].get();
}

int32_t PlayerAssetStore::IdAt(int32_t type, int32_t index) const
{
    const PlayerAsset* a = AssetAt(type, index);
    return a ? a->id : -1;
}

// The text belongs to the asset, so the pointer is good only until that asset is replaced or
// cleared.
const char* PlayerAssetStore::FileAt(int32_t type, int32_t index) const
{
    const PlayerAsset* a = AssetAt(type, index);
    return a ? a->file.c_str() : nullptr;
}

int32_t PlayerAssetStore::NextId(int32_t type, int32_t id) const
{
    if (!ValidType(type)) return 0;
    const auto& list = m_lists[static_cast<size_t>(type)];
    if (id < 0 || static_cast<size_t>(id) >= list.size()) return 0;
    // As the list is sorted, the neighbour has the next higher id, and the last asset wraps round
    // to the first: with the ids 0, 1 and 2, id 1 gives 2 and id 2 gives 0.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->id == id) return i + 1 < list.size() ? list[i + 1]->id : list.front()->id;
    return list.front()->id;
}

// Turns an id, for example a stored one, into one that exists: a known id comes back unchanged, an
// unknown one becomes the first asset's id. An empty list or a bad type gives 0.
int32_t PlayerAssetStore::CheckId(int32_t type, int32_t id) const
{
    if (!ValidType(type) || m_lists[static_cast<size_t>(type)].empty()) return 0;
    for (const auto& a : m_lists[static_cast<size_t>(type)])
        if (a->id == id) return id;
    return m_lists[static_cast<size_t>(type)].front()->id;
}

// Pack 0 is offered without asking the hook; any other pack needs the hook to be set and to
// confirm it.
bool PlayerAssetStore::PackOffered(int32_t pack) const { return pack == 0 || (packInstalled && packInstalled(pack)); }

// ---- scripts -------------------------------------------------------------------------------------

void PlayerAssetStore::RegisterScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    // Both metatables are set up here, before a script can ask the interface for a store or an
    // iterator object.
    qv_Lua_NewClassMetatable(L, AssetManagerAssetStore::LuaClassName());
    CLuaClass<AssetManagerAssetStore>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, AssetManagerAssetStoreIterator::LuaClassName());
    CLuaClass<AssetManagerAssetStoreIterator>::FillMetatable(L);
    // Made once and reused when another Lua state is registered. The store owns it, and the
    // scripts get only its plain pointer.
    if (!m_interface) m_interface = std::make_unique<AssetManagerInterface>(*this);
    CLuaClass<AssetManagerInterface>::Register(stack, m_interface.get());
    lua_newtable(L);
    for (int32_t type = 0; type < ASSET_TYPE_COUNT; ++type) {
        lua_pushinteger(L, type);
        // The table lies just below the pushed number, at -2, and setfield pops the number,
        // leaving the table on top for the next round. Unlike the folder lookup, this loop
        // includes type 0.
        lua_setfield(L, -2, kTypeNames[type]);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, "player_asset_type");
}

const LuaMethodEntry<AssetManagerInterface>* AssetManagerInterface::LuaMethods()
{
    // Static because the pointer is returned and used after the call; the entry with a null name
    // ends the table.
    static const LuaMethodEntry<AssetManagerInterface> methods[] = {
        {"asset_store", &AssetManagerInterface::AssetStore},
        {"get_persona_name_by_id", &AssetManagerInterface::PersonaName},
        {"get_persona_desc_by_id", &AssetManagerInterface::PersonaDesc},
        {"get_title_name_by_id", &AssetManagerInterface::TitleName},
        {"get_title_desc_by_id", &AssetManagerInterface::TitleDesc},
        {"get_achievement_name_by_id", &AssetManagerInterface::AchievementName},
        {"get_achievement_desc_by_id", &AssetManagerInterface::AchievementDesc},
        {"get_next_persona_id", &AssetManagerInterface::NextPersona},
        {"get_next_title_id", &AssetManagerInterface::NextTitle},
        {"get_next_achievement_id", &AssetManagerInterface::NextAchievement},
        {"check_persona_id", &AssetManagerInterface::CheckPersona},
        {"check_title_id", &AssetManagerInterface::CheckTitle},
        {"check_achievement_id", &AssetManagerInterface::CheckAchievement},
        {"dump", &AssetManagerInterface::Dump},
        {nullptr},
    };
    return methods;
}

int AssetManagerInterface::AssetStore(IStack& stack)
{
    std::string prefix;
    int32_t type = 0;
    stack.PopString(prefix);
    stack.PopS32(type);
    stack.Clear();
    // The new object is left to the Lua collector, whose __gc call deletes it. The type is not
    // checked here: for a bad one the object has length 0 and its iterator yields nothing.
    CLuaClass<AssetManagerAssetStore>::Push(stack.GetLuaThread(), new AssetManagerAssetStore(m_store, prefix, type));
    return 1;
}

int AssetManagerInterface::Text(IStack& stack, int32_t type, bool name)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    // The keys themselves: the text tables that translate them belong to the menus.
    const PlayerAsset* asset = m_store.AssetAt(type, index);
    stack.PushWideStringAsWidestr(asset ? (name ? asset->name : asset->desc) : std::wstring());
    return 1;
}

int AssetManagerInterface::Next(IStack& stack, int32_t type)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.Clear();
    stack.PushS32(m_store.NextId(type, id));
    return 1;
}

int AssetManagerInterface::Check(IStack& stack, int32_t type)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.Clear();
    stack.PushS32(m_store.CheckId(type, id));
    return 1;
}

int AssetManagerInterface::Dump(IStack& stack)
{
    stack.Clear();
    stack.PushChars("Asset info loaded");
    stack.CallGlobal("print");
    // Personas, backplates, titles and achievements. All four are valid types, so List cannot
    // return null and may be dereferenced directly.
    for (int32_t type : {1, 2, 6, 8})
        for (const auto& a : *m_store.List(type)) {
            stack.Clear();
            stack.PushS32(a->id).PushS32(a->contentPack).PushChars(a->file.c_str());
            stack.CallGlobal("print");
        }
    stack.Clear();
    return 0;
}

const LuaMethodEntry<AssetManagerAssetStore>* AssetManagerAssetStore::LuaMethods()
{
    static const LuaMethodEntry<AssetManagerAssetStore> methods[] = {
        {"__index", &AssetManagerAssetStore::Index},
        {"__call", &AssetManagerAssetStore::Call},
        {"__len", &AssetManagerAssetStore::Length},
        {"__gc", &AssetManagerAssetStore::Collect},
        {nullptr},
    };
    return methods;
}

int AssetManagerAssetStore::Index(IStack& stack)
{
    // The type is tested strictly, so a string such as "3" is not taken for an id but goes on to
    // the key names below.
    if (stack.Size() >= 1 && lua_type(stack.GetLuaThread(), 1) == LUA_TNUMBER) {
        int32_t id = 0;
        stack.PopS32(id);
        stack.Clear();
        const auto* list = m_store.List(m_type);
        if (list)
            for (const auto& a : *list)
                if (a->id == id) {
                    // Found by id whether or not the asset's pack is installed; only the iterator
                    // skips such assets.
                    stack.PushString(m_prefix + a->file);
                    return 1;
                }
        stack.Error("Bad avatar ID request in AssetManagerAssetStore");
    }
    std::string key;
    if (stack.Size() >= 1 && stack.IsString(1)) stack.PopString(key);
    stack.Clear();
    if (key == "load_image_data" || key == "clear_image_data") {
        // Methods reached through the object's own index: closures over the store (which lives as
        // long as the front end) and the type, so a kept function never reaches a collected object.
        lua_State* L = stack.GetLuaThread();
        // The order of these two values is fixed by LoadImageData and ClearImageData, which read
        // the store from upvalue 1 and the type from upvalue 2.
        lua_pushlightuserdata(L, &m_store);
        lua_pushinteger(L, m_type);
        lua_pushcclosure(L, key == "load_image_data" ? &LoadImageData : &ClearImageData, 2);
        return 1;
    }
    // Reading this key already gives the iterator itself, the same kind of object that calling the
    // store object returns.
    if (key == "__pairs") {
        CLuaClass<AssetManagerAssetStoreIterator>::Push(stack.GetLuaThread(),
                                                        new AssetManagerAssetStoreIterator(m_store, m_prefix, m_type));
        return 1;
    }
    stack.Error("invalid index passed to AssetManagerAssetStore");
}

int AssetManagerAssetStore::Call(IStack& stack)
{
    stack.Clear();
    CLuaClass<AssetManagerAssetStoreIterator>::Push(stack.GetLuaThread(),
                                                    new AssetManagerAssetStoreIterator(m_store, m_prefix, m_type));
    return 1;
}

// Counts assets of packs that are not installed too, so it can be larger than the number of steps
// an iteration makes.
int AssetManagerAssetStore::Length(IStack& stack)
{
    stack.Clear();
    const auto* list = m_store.List(m_type);
    stack.PushS32(list ? static_cast<int32_t>(list->size()) : 0);
    return 1;
}

// A plain Lua C function without an object: it works from its upvalues alone and ignores whatever
// arguments the script passes.
int AssetManagerAssetStore::LoadImageData(lua_State* L)
{
    auto* store = static_cast<PlayerAssetStore*>(lua_touserdata(L, lua_upvalueindex(1)));
    store->Preload(static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(2))));
    return 0;
}

int AssetManagerAssetStore::ClearImageData(lua_State* L)
{
    auto* store = static_cast<PlayerAssetStore*>(lua_touserdata(L, lua_upvalueindex(1)));
    store->ReleaseImages(static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(2))));
    return 0;
}

int AssetManagerAssetStore::Collect(IStack& stack)
{
    stack.Clear();
    qv_DebugPrintf("AssetManagerAssetStore GC'd!");
    // Nothing of the object may be touched after this line. The assets are unaffected, as they
    // belong to the store.
    delete this; // made for the script that asked; its collection ends it
    return 0;
}

const LuaMethodEntry<AssetManagerAssetStoreIterator>* AssetManagerAssetStoreIterator::LuaMethods()
{
    static const LuaMethodEntry<AssetManagerAssetStoreIterator> methods[] = {
        {"__call", &AssetManagerAssetStoreIterator::Call},
        {"__gc", &AssetManagerAssetStoreIterator::Collect},
        {nullptr},
    };
    return methods;
}

// One step of a Lua for loop: returns the id and the prefixed file name, or no values at the end,
// which stops the loop. The position stays in the object, so a finished iterator stays finished
// and a new loop needs a new one.
int AssetManagerAssetStoreIterator::Call(IStack& stack)
{
    stack.Clear();
    const auto* list = m_store.List(m_type);
    if (!list) return 0;
    // Assets of packs that are not installed are skipped.
    while (m_position < list->size()) {
        // The position moves on before the pack check, so a skipped asset is not met again. With
        // three assets whose second belongs to a missing pack, the calls give the first, the
        // third, then nothing.
        const PlayerAsset& a = *(*list)[m_position++];
        if (!m_store.PackOffered(a.contentPack)) continue;
        stack.PushS32(a.id);
        stack.PushString(m_prefix + a.file);
        return 2;
    }
    return 0;
}

int AssetManagerAssetStoreIterator::Collect(IStack& stack)
{
    stack.Clear();
    qv_DebugPrintf("AssetManagerAssetStoreIterator GC'd!");
    delete this;
    return 0;
}
