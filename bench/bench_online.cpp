// Online services: metric adds against a sorted-array search, reading one value from a
// LocateStores answer against bare expat, and the idle frame against one curl_multi_perform.
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/OnlineTestServer.h"
#include "game/online/SoapRequestBody.h"

#include "engine/system/Memory.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const uint8_t kClient[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// 1 000 000 Accumulate adds over 256 ids: each finds its buffered record and folds into it.
void BM_AddMetric(benchmark::State& state)
{
    QV::Metrics::Manager::Destroy();
    QV::Metrics::Manager::Create();
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000000; ++i)
            QV::Metrics::AddMetric64(kClient, QV::Metrics::BEHAVIOUR_ACCUMULATE, (i * 37) & 255, 1, nullptr);
        benchmark::DoNotOptimize(QV::Metrics::Manager::Get()->buffer.count);
    }
    QV::Metrics::Manager::Destroy();
}
BENCHMARK(BM_AddMetric)->Unit(benchmark::kMillisecond);

// The reference: std::lower_bound over the same 256 sorted records and the same sum.
void BM_LowerBoundReference(benchmark::State& state)
{
    std::vector<std::pair<uint32_t, uint64_t>> records;
    for (uint32_t i = 0; i < 256; ++i)
        records.push_back({QV::Metrics::MakeIdWord(2, 3, i), 0});
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000000; ++i) {
            const uint32_t word = QV::Metrics::MakeIdWord(2, 3, (i * 37) & 255);
            auto it = std::lower_bound(records.begin(), records.end(), word,
                                       [](const auto& r, uint32_t w) { return r.first < w; });
            it->second += 1;
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_LowerBoundReference)->Unit(benchmark::kMillisecond);

std::string storesAnswer()
{
    std::string text = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                       "<LocateStoresResponse xmlns=\"Locator\"><LocateStoresResult xmlns:a=\"x\">";
    for (int i = 0; i < 10; ++i)
        text += "<a:Store><a:Name>Store " + std::to_string(i) + "</a:Name><a:Address>" + std::to_string(i) +
                " High Street, Town</a:Address><a:Latitude>51.50" + std::to_string(i) +
                "</a:Latitude><a:Longitude>-0.12" + std::to_string(i) + "</a:Longitude></a:Store>";
    return text + "</LocateStoresResult></LocateStoresResponse></s:Body></s:Envelope>";
}

// One value read from a 10-store LocateStores answer through the hardened XML layer.
void BM_ReadStoresAnswer(benchmark::State& state)
{
    const std::string text = storesAnswer();
    for (auto _ : state) {
        std::string value;
        QV::SoapResponse_GetXMLValueFromText(
            value, "/s:Envelope/s:Body/LocateStoresResponse/LocateStoresResult/a:Store/a:Name", text);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadStoresAnswer);

// The reference: bare expat over the same text with empty handlers.
void BM_ExpatReference(benchmark::State& state)
{
    const std::string text = storesAnswer();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        benchmark::DoNotOptimize(XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1));
        XML_ParserFree(parser);
    }
}
BENCHMARK(BM_ExpatReference);

// An idle frame of the layer: the manager's update with nothing queued, the service and
// client-id checks (every service connected, so nothing is probed).
void BM_MetricsUpdateIdle(benchmark::State& state)
{
    VOR::Metrics::Initialise(true);
    for (int s = 0; s < 4; ++s)
        VOR::Metrics::SetServiceState(s, VOR::Metrics::SERVICE_CONNECTED);
    for (auto _ : state)
        VOR::Metrics::Update(16);
    VOR::Metrics::Shutdown();
    while (QV::Metrics::Manager::Get())
        VOR::Metrics::Update(16);
}
BENCHMARK(BM_MetricsUpdateIdle);

// A front-end frame's time metrics on a tracked screen with a long menu path (events 25, 24, 17
// and 15, the last two keyed), once their records exist; "allocations" counts operator new calls
// per frame, which must stay 0.
void BM_FrameTick(benchmark::State& state)
{
    VOR::Metrics::Initialise(true);
    VOR::Metrics::FrameView view;
    view.menuPath = "menus.frontend.main_menu.the_long_name_of_a_screen";
    VOR::Metrics::FrameTick(16, view);
    const uint64_t before = qv_Mem_ThreadNewCount();
    uint64_t frames = 0;
    for (auto _ : state) {
        VOR::Metrics::FrameTick(16, view);
        ++frames;
    }
    state.counters["allocations"] = double(qv_Mem_ThreadNewCount() - before) / double(frames ? frames : 1);
    VOR::Metrics::Shutdown();
    while (QV::Metrics::Manager::Get())
        VOR::Metrics::Update(16);
}
BENCHMARK(BM_FrameTick);

// The reference: one bare curl_multi_perform on an empty multi handle.
void BM_MultiPerformReference(benchmark::State& state)
{
    CURLM* multi = curl_multi_init();
    int running = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(curl_multi_perform(multi, &running));
    curl_multi_cleanup(multi);
}
BENCHMARK(BM_MultiPerformReference);

// 200 GETs of a 64 KiB body over TLS from the loopback server, one after another on a kept-alive
// connection, through WebRequest and the multi handle.
void BM_WebRequestGets(benchmark::State& state)
{
    if (!OnlineTest::TestServers().started) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    OnlineTest::UseTestSettings();
    const std::string url = OnlineTest::Url(OnlineTest::TestServers().good, "/big/65536");
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QV::WebRequest request;
            QV::WebRequest_OpenForText(request, "", QV::WebRequest::GET, url.c_str(), false);
            OnlineTest::RunToEnd(request);
            benchmark::DoNotOptimize(request.response.size());
            QV::WebRequest_Cleanup(request);
            QV::WebRequest_Destroy(request);
        }
    }
}
BENCHMARK(BM_WebRequestGets)->Unit(benchmark::kMillisecond);

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The reference: curl_easy_perform of the same URL 200 times on one easy handle (kept alive).
void BM_EasyPerformReference(benchmark::State& state)
{
    if (!OnlineTest::TestServers().started) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    const std::string url = OnlineTest::Url(OnlineTest::TestServers().good, "/big/65536");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, OnlineTest::TestServers().caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state)
        for (int i = 0; i < 200; ++i)
            benchmark::DoNotOptimize(curl_easy_perform(easy));
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_EasyPerformReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
