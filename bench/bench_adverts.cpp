// Online content: a restart over ten cached advert archives against reading and checking the
// same files with the archive reader; ten archives downloaded through the state machine against
// the same GETs through curl_easy_perform; ten store maps decoded and registered against bare
// libpng decodes.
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
#include "menu/draw/LubeImageRegistry.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace VOR::Metrics;

namespace {

struct Profiles : IPlayerProfiles {
    bool PrimaryClientId(std::array<uint8_t, 16>& out) const override
    {
        out = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        return true;
    }
    bool PrimaryDynamicLoadingScreens(bool& on) const override
    {
        on = true;
        return true;
    }
};

// A frame's time as the game passes it: the whole milliseconds since the last frame, so the
// layer's timers (service probes every 5 s, the places key's retry) run at the real rate rather
// than at 16 ms a frame of back-to-back frames.
struct FrameClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    uint32_t Elapsed()
    {
        const auto now = Clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
        last += ms;
        return static_cast<uint32_t>(ms.count());
    }
};

struct Setup {
    Profiles profiles;
    std::string cache;
    std::vector<std::string> names;
    Setup(std::size_t archiveBytes, const char* folder)
    {
        OnlineTest::UseTestSettings();
        for (int port = 807; port <= 810; ++port)
            QV::WebRequest_Settings().connectTo.push_back("localhost:" + std::to_string(port) + ":127.0.0.1:" +
                                                          std::to_string(OnlineTest::TestServers().good));
        ServiceHostSettings().publisher = "localhost";
        SetPlayerProfiles(&profiles);
        qv_Wad_SetPublicKey(WadTestKit::PublicKey().c_str());
        cache = std::string("/tmp/brannoc-bench-adverts-") + folder;
        ContentSettingsRef().cacheFolder = cache + "/WADCACHE";
        qv_FileSystem_Reset();
        qv_TextTable_Create();
        std::string list;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "BENCH/AD" + std::to_string(i);
            names.push_back(name);
            const std::string header = "<WAD_HEADER><ENTRY SOURCE=\"BENCH" + std::to_string(i) + "\" ORDER=\"1\"/></WAD_HEADER>";
            const std::vector<uint8_t> image = WadTestKit::Sign(WadTestKit::PackBody(
                {{"CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_B" + std::to_string(i) + ".TDX",
                  WadTestKit::NoiseBytes(archiveBytes, static_cast<unsigned>(i) + 1), QV::WadWriter::Packing::Stored}},
                QV_WAD_VERSION, header));
            OnlineTest::PutContent(name + ".WAD", std::string(image.begin(), image.end()));
            OnlineTest::PutContent(name + ".SHA", std::string(32, static_cast<char>('a' + i)));
            list += "<a:string>" + OnlineTest::Url(OnlineTest::TestServers().good, "/blob/" + name, "https", "127.0.0.1") +
                    "</a:string>";
        }
        OnlineTest::PutContent("svc/GetLatestAdvert.xml",
                               "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetLatestAdvertResponse>"
                               "<GetLatestAdvertResult>" +
                                   list + "</GetLatestAdvertResult></GetLatestAdvertResponse></s:Body></s:Envelope>");
    }
    ~Setup()
    {
        SetPlayerProfiles(nullptr);
        ContentSettingsRef() = ContentSettings{};
        std::error_code error;
        fs::remove_all(cache, error);
    }
    // One start of the layer to adComplete, counting its frames and the frames that changed the
    // advert state (each changes it at most once).
    struct Counts {
        int frames = 0, transitions = 0;
    };
    static Counts Cycle()
    {
        Counts counts;
        Initialise(false);
        FrameClock clock;
        while (Adverts().state != adComplete) {
            const int32_t before = Adverts().state;
            Update(clock.Elapsed());
            QV::WebRequest_Wait(1);
            ++counts.frames;
            counts.transitions += Adverts().state != before;
        }
        Shutdown();
        while (QV::Metrics::Manager::Get())
            Update(16);
        ResetAdvertCache();
        return counts;
    }
    std::string CachedWad(int i) const { return cache + "/WADCACHE/BLOB/" + names[static_cast<std::size_t>(i)] + ".WAD"; }
};

// A restart: the list, ten digests, the cache listed and read, ten signature checks, ten mounts.
void BM_AdvertRestartFromCache(benchmark::State& state)
{
    Setup setup(5u << 20, "cache");
    Setup::Cycle(); // fills the cache
    for (auto _ : state)
        Setup::Cycle();
}
BENCHMARK(BM_AdvertRestartFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: the same ten cached files opened and signature-checked by the archive reader.
void BM_ArchiveReaderReference(benchmark::State& state)
{
    Setup setup(5u << 20, "reference");
    Setup::Cycle();
    for (auto _ : state)
        for (int i = 0; i < 10; ++i) {
            std::string error;
            auto archive = QV::CWadArchive::OpenFile(setup.CachedWad(i), "AD", &error);
            benchmark::DoNotOptimize(archive);
        }
}
BENCHMARK(BM_ArchiveReaderReference)->Unit(benchmark::kMillisecond)->Iterations(5);

// Ten 1 MB archives and their digests fetched through the state machine into an empty cache.
// Counters: frames and advert-state transitions a cycle, and the mean frame (the goal allows a
// frame a transition beyond 1.3 times the reference).
void BM_AdvertDownload(benchmark::State& state)
{
    Setup setup(1u << 20, "download");
    Setup::Counts total;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove_all(setup.cache, error);
        state.ResumeTiming();
        const Setup::Counts counts = Setup::Cycle();
        total.frames += counts.frames;
        total.transitions += counts.transitions;
    }
    const double cycles = static_cast<double>(state.iterations());
    state.counters["frames"] = total.frames / cycles;
    state.counters["transitions"] = total.transitions / cycles;
}
BENCHMARK(BM_AdvertDownload)->Unit(benchmark::kMillisecond)->Iterations(5);

std::size_t sink(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The reference: the list, the ten digests and the ten archives through curl_easy_perform on
// one easy handle.
void BM_CurlDownloadReference(benchmark::State& state)
{
    Setup setup(1u << 20, "curl");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CAINFO, OnlineTest::TestServers().caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
    for (auto _ : state) {
        curl_easy_setopt(curl, CURLOPT_URL, OnlineTest::Url(OnlineTest::TestServers().good, "/blob/none").c_str());
        curl_easy_perform(curl);
        for (const std::string& name : setup.names)
            for (const char* extension : {".SHA", ".WAD"}) {
                const std::string url =
                    OnlineTest::Url(OnlineTest::TestServers().good, "/blob/" + name + extension, "https", "127.0.0.1");
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_perform(curl);
            }
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlDownloadReference)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string png256()
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 256;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 / 5);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Ten 256 x 256 maps decoded into images and registered in the menu image map (then released).
void BM_StoreMapImages(benchmark::State& state)
{
    static QV::FakeGfxDevice device;
    qv_RenderLock_Create();
    qv_Gfx_SetDevice(&device);
    QV::LubeImageRegistry::Acquire();
    const std::string png = png256();
    for (auto _ : state) {
        for (uint32_t i = 0; i < 10; ++i) {
            qvImage* image = DecodeStorePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), StoreImageName("MAP", i));
            QV::LubeImageRegistry::Get()->AddImageRef(image);
            QV::LubeImageRegistry::Get()->ReleaseByName(image->name);
            qv_Image_Release(image);
        }
    }
    QV::LubeImageRegistry::Unacquire();
    qv_Gfx_SetDevice(nullptr);
}
BENCHMARK(BM_StoreMapImages)->Unit(benchmark::kMillisecond);

// The reference: bare libpng decodes of the same bytes into BGRA rows.
void BM_LibpngReference(benchmark::State& state)
{
    const std::string png = png256();
    std::vector<uint32_t> pixels(256 * 256);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&image, png.data(), png.size());
            image.format = PNG_FORMAT_BGRA;
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}
BENCHMARK(BM_LibpngReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
