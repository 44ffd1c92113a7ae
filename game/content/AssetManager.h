// The player assets: personas, titles and achievement badges with their picture variants, listed
// by small XML files in nine folders of the data tree ("\Configs\PlayerAssets\..."), each asset
// with an id, a picture file, text keys and the content pack it comes from. Pictures load when
// first asked. Scripts see the store as "asset_manager" ("AssetManagerInterface") with its
// store and iterator classes, and the type codes as "player_asset_type".
//
// What a caller must know:
// - Reload reads every "*.xml" of each type's folder through the mounts; an asset whose id is
//   already listed replaces the earlier one. Each list is sorted by id.
// - Element and attribute names compare without regard to case ("asset" with "id" and "uid"
//   reads as ASSET with ID and UID). Picture paths (IMAGE DIRECTORY + UID) are data paths that
//   the file layer resolves, so a path that leaves the data root is refused there.
// - One file is parsed at a time (Reload runs on one thread).
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct qvImage;

constexpr int32_t ASSET_TYPE_COUNT = 10; // codes 0 (unknown) to 9
constexpr int32_t ASSET_NO_PACK = 99999; // a file without CONTENT_PACK_UID

struct PlayerAsset {
    int32_t id = 0;
    int32_t contentPack = ASSET_NO_PACK;
    qvImage* image = nullptr;
    std::wstring titleKey;
    std::wstring name;
    std::wstring desc;
    std::string file;
    bool locked = false;
    std::string imagePath;
};

// The data folder of a type (1..9), or null.
const char* qv_Asset_TypeFolder(int32_t type);

class PlayerAssetStore {
public:
    PlayerAssetStore();
    ~PlayerAssetStore();
    PlayerAssetStore(const PlayerAssetStore&) = delete;
    PlayerAssetStore& operator=(const PlayerAssetStore&) = delete;

    // The picture loader (qv_Image_Load / qv_Image_Release unless replaced).
    std::function<qvImage*(const char* path)> loadImage;
    std::function<void(qvImage*)> releaseImage;
    // Whether a content pack is installed (the content manager's list unless replaced).
    std::function<bool(int32_t id)> packInstalled;

    void Reload();
    void Clear(int32_t type);
    void LoadPersonas(int32_t type);
    // Parses one file into the type's list; false when it cannot be read or parsed.
    bool LoadAssetFile(int32_t type, const std::string& path);
    const std::vector<std::unique_ptr<PlayerAsset>>* List(int32_t type) const;
    // The asset of that id, else the list's first; its picture loaded on first use.
    PlayerAsset* GetAssetImage(int32_t type, int32_t id);
    void ReleaseImages(int32_t type);
    void Preload(int32_t type);
    const PlayerAsset* AssetAt(int32_t type, int32_t index) const;
    int32_t IdAt(int32_t type, int32_t index) const;
    const char* FileAt(int32_t type, int32_t index) const;

    // The id after id in the sorted list (the first one after the last, or when absent); 0 when
    // id is not below the list's count.
    int32_t NextId(int32_t type, int32_t id) const;
    // id when listed, else the first asset's id (0 for an empty list).
    int32_t CheckId(int32_t type, int32_t id) const;
    bool PackOffered(int32_t pack) const;

    // Registers the script classes, "asset_manager" and "player_asset_type" (an empty stack).
    void RegisterScript(IStack& stack);

private:
    friend class AssetManagerInterface;
    std::array<std::vector<std::unique_ptr<PlayerAsset>>, ASSET_TYPE_COUNT> m_lists;
    std::string m_imageDirectory; // kept from file to file until an IMAGE element changes it
    std::unique_ptr<class AssetManagerInterface> m_interface;
};

class AssetManagerInterface : public CLuaClass<AssetManagerInterface> {
public:
    explicit AssetManagerInterface(PlayerAssetStore& store) : m_store(store) {}
    static const char* LuaClassName() { return "AssetManagerInterface"; }
    static const char* LuaGlobalName() { return "asset_manager"; }
    static const LuaMethodEntry<AssetManagerInterface>* LuaMethods();

    int AssetStore(IStack& stack);
    int PersonaName(IStack& stack) { return Text(stack, 1, true); }
    int PersonaDesc(IStack& stack) { return Text(stack, 1, false); }
    int TitleName(IStack& stack) { return Text(stack, 6, true); }
    int TitleDesc(IStack& stack) { return Text(stack, 6, false); }
    int AchievementName(IStack& stack) { return Text(stack, 8, true); }
    int AchievementDesc(IStack& stack) { return Text(stack, 8, false); }
    int NextPersona(IStack& stack) { return Next(stack, 1); }
    int NextTitle(IStack& stack) { return Next(stack, 6); }
    int NextAchievement(IStack& stack) { return Next(stack, 8); }
    int CheckPersona(IStack& stack) { return Check(stack, 1); }
    int CheckTitle(IStack& stack) { return Check(stack, 6); }
    int CheckAchievement(IStack& stack) { return Check(stack, 8); }
    int Dump(IStack& stack);

private:
    int Text(IStack& stack, int32_t type, bool name);
    int Next(IStack& stack, int32_t type);
    int Check(IStack& stack, int32_t type);
    PlayerAssetStore& m_store;
};

class AssetManagerAssetStore : public CLuaClass<AssetManagerAssetStore> {
public:
    AssetManagerAssetStore(PlayerAssetStore& store, std::string prefix, int32_t type)
        : m_store(store), m_prefix(std::move(prefix)), m_type(type)
    {
    }
    static const char* LuaClassName() { return "AssetManagerAssetStore"; }
    static const char* LuaGlobalName() { return "AssetManagerAssetStore"; }
    static const LuaMethodEntry<AssetManagerAssetStore>* LuaMethods();
    int Index(IStack& stack);
    int Call(IStack& stack);
    int Length(IStack& stack);
    static int LoadImageData(lua_State* L);
    static int ClearImageData(lua_State* L);
    int Collect(IStack& stack);

    PlayerAssetStore& m_store;
    std::string m_prefix;
    int32_t m_type;
};

class AssetManagerAssetStoreIterator : public CLuaClass<AssetManagerAssetStoreIterator> {
public:
    AssetManagerAssetStoreIterator(PlayerAssetStore& store, std::string prefix, int32_t type)
        : m_store(store), m_prefix(std::move(prefix)), m_type(type)
    {
    }
    static const char* LuaClassName() { return "AssetManagerAssetStoreIterator"; }
    static const char* LuaGlobalName() { return "AssetManagerAssetStoreIterator"; }
    static const LuaMethodEntry<AssetManagerAssetStoreIterator>* LuaMethods();
    int Call(IStack& stack);
    int Collect(IStack& stack);

private:
    PlayerAssetStore& m_store;
    std::string m_prefix;
    int32_t m_type;
    size_t m_position = 0;
};
