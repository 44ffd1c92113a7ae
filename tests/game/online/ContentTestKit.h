// Shared by the online content tests: the loopback services reached through the fixed service
// ports, a primary player with a client id and the "dynamic_loading_screens" option, a cache
// folder of the test's own, the text table, signed advert archives made in memory with the test
// key, PNGs written by libpng, a menu script state, and frames run until a condition holds.
#pragma once

#include "game/online/AdvertCache.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/MetricsText.h"
#include "game/online/OnlineTestServer.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/StoreLocator.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/data/WadTestKit.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "menu/draw/LubeImageRegistry.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ContentTest {

using namespace VOR::Metrics;

// Stands in for the game around the online content code, so that a test can drive it frame by
// frame against loopback servers. SetUp points global settings, the profile source, the graphics
// device and the file system at the fixture's own members and a fresh folder; TearDown shuts the
// metrics manager down first and then undoes them. In between, a test feeds in answers and
// archives built by the free functions, runs updates until a condition holds, and reads back log
// lines, cached files or script results as strings.
struct Profiles : IPlayerProfiles {
    std::array<uint8_t, 16> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // False makes both queries report no primary player; the out values are written all the same.
    bool player = true;
    bool option = true;
    bool PrimaryClientId(std::array<uint8_t, 16>& out) const override
    {
        out = id;
        return player;
    }
    bool PrimaryDynamicLoadingScreens(bool& on) const override
    {
        on = option;
        return player;
    }
};

// Every net-log line, for the tests that read the transitions.
inline std::vector<std::string>& LogLines()
{
    // One list for the whole process, so lines outlive a test until the next SetUp clears them.
    static std::vector<std::string> lines;
    return lines;
}
inline void KeepLine(int, const char* line) { LogLines().push_back(line); }

inline std::string Slurp(const std::string& path)
{
    return WadTestKit::ReadText(path);
}

inline std::string Bytes(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// A signed advert archive with one banner picture and one advert text table.
inline std::vector<uint8_t> AdvertArchive(const std::string& source, const std::string& banner,
                                          const std::string& texts, int key = 0)
{
    const std::string header = "<WAD_HEADER><ENTRY SOURCE=\"" + source + "\" ORDER=\"1\"/></WAD_HEADER>";
    // The banner names the picture but the source names the text table, so the source must match
    // between the header entry and the table's member path.
    std::vector<WadTestKit::Member> members = {
        {"CONTENT\\ART_ASSETS\\FRONTEND\\" + banner + ".TDX", WadTestKit::NoiseBytes(64, 7)},
        {"CONTENT\\TEXT\\ADVERT_TEXT_" + source + ".XML",
         WadTestKit::Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><TextTable language=\"en\">" + texts +
                           "</TextTable>")}};
    return WadTestKit::Sign(WadTestKit::PackBody(members, QV_WAD_VERSION, header), key);
}

inline std::string Text(const std::string& key, const std::string& value)
{
    // Nothing is escaped here, so a value holding & or < must arrive already written as an XML
    // entity.
    return "<Text key=\"" + key + "\">" + value + "</Text>";
}

// The advert list answer naming the stems.
inline std::string AdvertList(const std::vector<std::string>& stems)
{
    std::string items;
    for (const std::string& stem : stems)
        items += "<a:string>" + stem + "</a:string>";
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetLatestAdvertResponse "
           "xmlns=\"Adverts\"><GetLatestAdvertResult xmlns:a=\"x\">" +
           items + "</GetLatestAdvertResult></GetLatestAdvertResponse></s:Body></s:Envelope>";
}

inline std::string Envelope(const std::string& body)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// A w x h RGBA picture through libpng.
inline std::string Png(uint32_t w, uint32_t h)
{
    // libpng's simplified API wants the struct zeroed apart from its version. The first write has
    // no buffer and only reports the size needed; the second fills the string.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // Widening w first keeps the product out of 32-bit arithmetic. Every channel is 0x80, alpha
    // included.
    std::vector<uint8_t> pixels(std::size_t(w) * h * 4, 0x80);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    // The second write stores the count of bytes really written, so the string is cut to it.
    out.resize(size);
    return out;
}

inline std::string BlobUrl(const std::string& name)
{
    return OnlineTest::Url(OnlineTest::TestServers().good, "/blob/" + name, "https", "127.0.0.1");
}

// How many times the servers were asked for a blob path so far.
inline int BlobHits(const std::string& name)
{
    const std::string calls = OnlineTest::Fetch(OnlineTest::TestServers().good, "/last/blob");
    // The closing quote is part of the needle, so counting "a.png" does not also count "a.png2".
    const std::string needle = "\"path\": \"/blob/" + name + "\"";
    int count = 0;
    for (std::size_t at = calls.find(needle); at != std::string::npos; at = calls.find(needle, at + 1))
        ++count;
    return count;
}

class ContentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::TestServers().started);
        OnlineTest::UseTestSettings();
        // Each entry reads host:port:connect-host:connect-port, so a request to localhost:807
        // lands on the good server's own port. The entries are appended, and TearDown drops them
        // by replacing the whole settings object.
        for (int port = 807; port <= 810; ++port)
            QV::WebRequest_Settings().connectTo.push_back("localhost:" + std::to_string(port) + ":127.0.0.1:" +
                                                          std::to_string(OnlineTest::TestServers().good));
        ServiceHostSettings().publisher = "localhost";
        ServiceHostSettings().maps = "localhost:" + std::to_string(OnlineTest::TestServers().good);
        SetPlayerProfiles(&profiles);
        // A manager left by an earlier test would carry its state into this one.
        QV::Metrics::Manager::Destroy();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/brannoc-cache-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        cache = folder;
        ContentSettingsRef() = ContentSettings{};
        ContentSettingsRef().cacheFolder = cache + "/WADCACHE";
        ContentSettingsRef().allowedHosts = {"127.0.0.1", "localhost"};
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot(cache);
        qv_TextTable_Create();
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        QV::LubeImageRegistry::Acquire();
        LogLines().clear();
        QV::NetLog_SetThreshold(0);
        QV::NetLog_SetSink(KeepLine);
        ClearOverlayPagesOpened();
    }
    void TearDown() override
    {
        Shutdown();
        // Shutdown may need further updates before the manager goes away. The loop stops as soon
        // as it is gone, and the cap of 1000 keeps a stuck manager from hanging the run.
        for (int i = 0; i < 1000 && QV::Metrics::Manager::Get(); ++i)
            Update(16);
        ResetAdvertCache();
        ResetStoreLocator();
        // Detached only after the shutdown updates, so their lines are still kept.
        QV::NetLog_SetSink(nullptr);
        QV::LubeImageRegistry::Unacquire();
        qv_Gfx_SetDevice(nullptr);
        qv_TextTable_Destroy();
        qv_FileSystem_Reset();
        SetPlayerProfiles(nullptr);
        ServiceHostSettings() = ServiceHosts{};
        ContentSettingsRef() = ContentSettings{};
        QV::WebRequest_Settings() = QV::WebRequestSettings{};
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code error;
        std::filesystem::remove_all(cache, error);
    }
    // Frames until the condition holds, bounded in real time.
    template <class Condition>
    bool frames(Condition done, int limitMs = 30000)
    {
        // The limit is wall-clock time, while each pass advances the game by a fixed 16 however
        // long it took. The condition is tested after an update, so it is not looked at before the
        // first one, and a limit of 0 returns false untested.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            Update(16);
            if (done())
                return true;
            QV::WebRequest_Wait(2);
        }
        return false;
    }
    std::string CacheFile(const std::string& relative) const { return cache + "/WADCACHE/" + relative; }

    // SetUp hands out the addresses of this and of the device, so TearDown must clear both before
    // the fixture is destroyed.
    Profiles profiles;
    QV::FakeGfxDevice device;
    std::string cache;
    WadTestKit::UseTestKey key;
};

// A script state of its own for the script objects; Call shows every result, comma separated,
// nil and false told apart.
class MenuScript {
public:
    MenuScript() : L(state.GetLuaThread())
    {
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        // select('#') counts trailing nils, which a table length would lose: show(nil, false, 3)
        // gives "nil,false,3", and a call with no results gives an empty string.
        Eval("function show(...) local out = {} for i = 1, select('#', ...) do out[#out + 1] = "
             "tostring((select(i, ...))) end return table.concat(out, ',') end");
    }
    template <class T>
    void Publish(T& object)
    {
        QV::CLuaStack stack(L);
        object.Publish(stack);
        lua_settop(L, 0);
    }
    // Exactly one result is asked for, so code that returns nothing yields "nil". Load errors and
    // run errors both come back as text starting with "ERR:".
    std::string Eval(const std::string& code)
    {
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        if (status == 0)
            status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            // Puts the tostring function below the result, so that the value becomes its argument;
            // booleans and nil thus get a readable form too.
            lua_getglobal(L, "tostring");
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    std::string Call(const std::string& object, const std::string& call)
    {
        // The second argument carries its own parentheses: "obj" and "f(1)" become return
        // show(obj:f(1)).
        return Eval("return show(" + object + ":" + call + ")");
    }

    // Must stay declared before L, because members are initialised in declaration order and L is
    // taken from this state.
    QV::CLuaState state;
    lua_State* L;
};

} // namespace ContentTest
