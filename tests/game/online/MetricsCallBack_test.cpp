// The "metrics" script object from a headless script state: its 46 methods as a table of calls
// without and with a metrics manager, the setters' bounds, the flush that keeps the opt-out,
// the advert screens and banners, and the browser that opens only allowed http(s) addresses.
#include "ContentTestKit.h"

#include "game/online/MetricsCallBack.h"

using namespace ContentTest;
using namespace VOR::Metrics;

namespace {

// Each test gets its own callback object and script state. The object is published under the name
// "metrics", so the tests reach its methods the way a menu script does, by a line of script text.
class MetricsCallBackTest : public ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        script.Publish(metrics);
    }
    // The call is written as script text after the object's name. The result is the text of the
    // returned values joined by commas, with nil spelled out. A method that returns nothing and
    // one that returns empty text both read as "".
    struct Row {
        const char* call;
        const char* result;
    };
    // Rows run in order against the same object, so a getter row can check the setter row before
    // it. A wrong row does not stop the later ones, and its call text names it in the failure.
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            EXPECT_EQ(script.Call("metrics", row.call), row.result) << row.call;
    }
    // Members are destroyed in reverse order, so the script state goes before the object published
    // to it.
    CMetricsCallBack metrics;
    MenuScript script;
};

void addText(const std::wstring& key, const std::wstring& text) { qv_TextTable_AddText(qv_TextTable_Instance(), key, text); }

} // namespace

TEST_F(MetricsCallBackTest, EveryMethodAnswersWithoutAndWithAManager)
{
    int count = 0;
    // The method table has no stored length; an entry with a null name ends it.
    for (const LuaMethodEntry<CMetricsCallBack>* m = CMetricsCallBack::LuaMethods(); m->name; ++m)
        ++count;
    EXPECT_EQ(count, 46);

    // The opt-out is set while there is no manager, and the GetOptOut() row below relies on it
    // being off.
    QV::Metrics::SetOptOut(false);
    Check({{"GetLanguage()", "-1"}, // 4294967295 reads as -1 through the script's numbers
           {"GetPlatform()", "-1"},
           {"GetRegion()", "-1"},
           {"GetMaxBufferedMetrics()", "0"},
           {"GetNumBufferedMetrics()", "0"},
           {"GetSucceeded()", "0"},
           {"GetNumMetricIds()", "30"},
           {"GetOptOut()", "false"},
           {"SetLanguage(3)", ""},
           {"GetLanguage()", "-1"},
           {"GetNumAddresses()", "0"},
           {"IsConnectedLocator()", "false"},
           {"IsConnectedSocial()", "false"},
           {"IsGettingAdverts()", "true"}, // the cached announcement loads first
           {"PlacesResultsReady()", "false"},
           {"StoresDownloadActive()", "false"},
           {"StoresDownloadFailed()", "false"},
           {"StoresDownloadValid()", "false"},
           {"GetStoreSearchText()", ""},
           {"GetStoreName(0)", ",nil,0,0"},
           {"GetStoreMap(9)", "nil,0,0"},
           {"GetPlacesText(0)", ""},
           {"Execute_FlushMetrics()", ""},
           {"Execute_GetUniqueId()", ""},
           {"Execute_MakeTestClient()", ""},
           {"Execute_GetStorePlaces(widestr('x'))", ""},
           {"GetAdvertScreenUrl()", ""},
           {"GetAdvertScreenImage()", ""},
           {"GetExtrasScreenUrl(1)", ""},
           {"GetExtrasScreenImage(1)", ""},
           {"GetAnnnounceScreenImage()", ""},
           {"GetAnnnounceScreenUrl()", ""}});
    // A wrong argument type and a missing argument both come back as error text in place of a
    // result.
    EXPECT_NE(script.Call("metrics", "SetLanguage('x')").find("parameter mismatch"), std::string::npos);
    EXPECT_NE(script.Call("metrics", "GetStoreName()").find("parameter mismatch"), std::string::npos);

    ASSERT_TRUE(QV::Metrics::Manager::Create());
    // Each setter gets its highest accepted value and then the next one: after SetLanguage(8),
    // SetLanguage(9) still leaves 8 to be read. The later zeros show that 0 is stored like another
    // value and does not mean unset.
    Check({{"GetMaxBufferedMetrics()", "256"},
           {"GetSucceeded()", "1"},
           {"SetLanguage(8)", ""},
           {"SetLanguage(9)", ""},
           {"GetLanguage()", "8"},
           {"SetPlatform(4)", ""},
           {"SetPlatform(5)", ""},
           {"GetPlatform()", "4"},
           {"SetRegion(5)", ""},
           {"SetRegion(6)", ""},
           {"GetRegion()", "5"},
           {"SetRegion(0)", ""},
           {"GetRegion()", "0"},
           {"SetServerConfig(1)", ""},
           {"SetServerConfig(3)", ""},
           {"GetServerConfig()", "1"},
           {"SetServerConfig(0)", ""},
           {"GetServerConfig()", "0"},
           {"SetOptOut(true)", ""},
           {"GetOptOut()", "true"},
           {"SetOptOut(false)", ""},
           {"GetOptOut()", "false"}});
    QV::Metrics::Manager::Destroy();
}

TEST_F(MetricsCallBackTest, FlushUploadsAndKeepsTheOptOut)
{
    Initialise(false);
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    ASSERT_NE(manager, nullptr);
    // Whatever number it is given, the provider sends uploads to the local server. The last part
    // of the path, "flush", is the name under which the body is fetched at the end of the test.
    manager->urlProvider = [](int32_t) { return OnlineTest::Url(OnlineTest::TestServers().good, "/record/flush"); };
    const uint8_t client[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(QV::Metrics::AddMetric64(client, QV::Metrics::BEHAVIOUR_ACCUMULATE, SystemMetricId(25), 5, nullptr));

    // With the opt-out on, the flush leaves the record in the buffer, so the count stays 1. With
    // it off, the count falls to 0. The flag reads the same after the flush as before it in both
    // cases.
    QV::Metrics::SetOptOut(true);
    Check({{"Execute_FlushMetrics()", ""}, {"GetOptOut()", "true"}, {"GetNumBufferedMetrics()", "1"}});
    QV::Metrics::SetOptOut(false);
    Check({{"Execute_FlushMetrics()", ""}, {"GetOptOut()", "false"}, {"GetNumBufferedMetrics()", "0"}});
    // An empty buffer only means that the record has moved into a request. The server can be asked
    // for it once nothing is queued or active.
    ASSERT_TRUE(frames([] { return QV::Metrics::Manager::Get()->ActiveCount() == 0 && QV::Metrics::Manager::Get()->QueuedCount() == 0; }));
    // The first eight client bytes, 1 to 8, appear in the upload as the first three groups of the
    // GUID text.
    EXPECT_NE(OnlineTest::Fetch(OnlineTest::TestServers().good, "/last/flush").find("01020304-0506-0708"), std::string::npos);
}

TEST_F(MetricsCallBackTest, BannersAndScreensAnswerFromTheTextTable)
{
    addText(L"UI_ADVERT_BANNER_TEXT_DEFAULT", L"Visit us");
    addText(L"UI_ADVERT_BANNER_URL_DEFAULT", L"https://localhost/");
    addText(L"UI_ADVERT_FULLSCREEN_URL_EXTRA_03", L"https://localhost/three");
    // The key ends in two digits. Screen 3 reads _03, and 250 is above the range and reads _99.
    addText(L"UI_ADVERT_FULLSCREEN_URL_EXTRA_99", L"https://localhost/last");
    addText(L"UI_ADVERT_FULLSCREEN_URL_SEALED_02", L"https://localhost/sealed");
    const char* const defaultBanner = "CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_DEFAULT,Visit us,nil,0,0,https://localhost/";
    Check({{"GetDefaultAdvertBanner()", defaultBanner},
           {"GetRandomAdvertBanner()", defaultBanner}, // before a cycle completes
           {"GetExtrasScreenUrl(3)", ""}});
    // The state is set by hand instead of running an advert download. The same
    // GetExtrasScreenUrl(3) that was empty above now finds its text.
    Adverts().state = adComplete;
    RecordCampaignMatch(6, 2);
    // Screen 4 has no text and answers empty. Screen 0 answers the sealed address, the same as
    // GetAdvertScreenUrl() after the match recorded with 2.
    Check({{"GetExtrasScreenUrl(3)", "https://localhost/three"},
           {"GetExtrasScreenUrl(250)", "https://localhost/last"},
           {"GetExtrasScreenUrl(4)", ""},
           {"GetExtrasScreenUrl(0)", "https://localhost/sealed"},
           {"GetAdvertScreenUrl()", "https://localhost/sealed"},
           {"GetAdvertScreenImage()", ""},
           {"IsGettingAdverts()", "false"},
           {"GetRandomAdvertBanner()", defaultBanner}}); // no banner picture loaded
    // The texts and the match are unchanged, so the profile option alone empties both addresses.
    profiles.option = false;
    Check({{"GetAdvertScreenUrl()", ""}, {"GetAnnnounceScreenUrl()", ""}});
    RecordCampaignMatch(0, 0);
    Check({{"Execute_GetLatestAdvert()", ""}});
    EXPECT_TRUE(Adverts().resetRequested);
}

TEST_F(MetricsCallBackTest, BrowserOpensOnlyAllowedWebAddressesLowerCasingSchemeAndHost)
{
    struct {
        const char* url;
        const char* opened; // null: refused
    } cases[] = {
        {"HTTPS://LocalHost/Some/Path?Q=AbC", "https://localhost/Some/Path?Q=AbC"},
        {"http://127.0.0.1:8080/Page", "http://127.0.0.1:8080/Page"},
        {"ftp://localhost/file", nullptr},
        {"", nullptr},
        {"https://elsewhere.invalid/", nullptr},
        {"https://localhost@elsewhere.invalid/", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    for (const auto& c : cases) {
        ClearOverlayPagesOpened();
        // The call answers "" whether the page opens or not, so the outcome is read from the list
        // of opened pages and the log.
        EXPECT_EQ(script.Call("metrics", std::string("OpenBrowser('") + c.url + "')"), "");
        if (c.opened) {
            ASSERT_EQ(OverlayPagesOpened().size(), 1u) << c.url;
            EXPECT_EQ(OverlayPagesOpened()[0], c.opened);
        } else {
            EXPECT_TRUE(OverlayPagesOpened().empty()) << c.url;
            EXPECT_NE(LogLines().back().find("OpenBrowser - Invalid URL"), std::string::npos) << c.url;
        }
    }
}
