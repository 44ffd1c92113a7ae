// The endpoint table and every builder's body and headers, byte for byte; the map URLs.
#include "engine/system/BuildInfo.h"
#include "game/online/MetricsManager.h"
#include "game/online/ServiceEndpoints.h"

#include <gtest/gtest.h>

#include <string>

using namespace VOR::Metrics;

namespace {

// Builds requests without sending them and compares their URLs, headers and bodies with literal
// text. Hosts, player profiles and the metrics manager are global, so the fixture sets known
// hosts, selects configuration 2 and removes the manager before each test, and clears hosts,
// profiles and manager afterwards. A test that needs a manager creates it itself, because several
// results depend on whether one exists. Expected SOAP bodies are put together as kEnvelope, the
// operation's element and kEnd.
const std::string kEnvelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
const std::string kEnd = "</s:Body></s:Envelope>";

std::string bodyOf(const QV::WebRequest& request) { return std::string(request.body.begin(), request.body.end()); }

// Stands in for the player's profile. The return value tells whether there is a setting to read,
// and the reference carries the setting; it is written even when the answer is false, so a caller
// has to go by the return value.
struct Profiles : IPlayerProfiles {
    bool present = true, dynamic = false;
    bool PrimaryDynamicLoadingScreens(bool& on) const override
    {
        on = dynamic;
        return present;
    }
};

class Builders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four names in the inner braces are the per-service hosts, in service order 0 to 3.
        // Configuration 2 uses the publisher host for all four services instead.
        ServiceHostSettings() = ServiceHosts{{"adverts.test", "locator.test", "metrics.test", "social.test"},
                                             "publisher.test",
                                             "maps.test"};
        SetServerConfig(2);
        // A manager left by an earlier test would change results such as the key request's value,
        // so each test starts without one.
        QV::Metrics::Manager::Destroy();
    }
    void TearDown() override
    {
        ServiceHostSettings() = ServiceHosts{};
        // The registered profiles object is a local of the test body and is gone by now; clearing
        // the pointer keeps later builders from reaching it.
        SetPlayerProfiles(nullptr);
        QV::Metrics::Manager::Destroy();
    }
};

} // namespace

TEST_F(Builders, EndpointTableAndEmptyHosts)
{
    // The first argument is the configuration, the second the service. Under configuration 2 the
    // port rises with the service: 807 for service 0, so 810 for service 3. A configuration of 3
    // or a service of 4 is out of range and gives an empty text.
    EXPECT_EQ(ServiceEndpoint(2, 0), "https://publisher.test:807/AdvertService.svc");
    EXPECT_EQ(ServiceEndpoint(2, 3), "https://publisher.test:810/SocialService.svc");
    EXPECT_EQ(ServiceEndpoint(0, 1), "https://locator.test:4436/LocatorService.svc");
    EXPECT_EQ(ServiceEndpoint(0, 2), "https://metrics.test:4437/MetricService.svc");
    EXPECT_EQ(ServiceEndpoint(1, 2), "https://metrics.test:809/MetricService.svc");
    EXPECT_EQ(ServiceEndpoint(3, 0), "");
    EXPECT_EQ(ServiceEndpoint(0, 4), "");
    ServiceHostSettings() = ServiceHosts{};
    EXPECT_EQ(ServiceEndpoint(2, 2), "");
    // With no host the builder still returns a request object, already in the Failed state, so its
    // state can be read without a null check.
    RequestPtr request = CreateCheckAliveRequest(SERVICE_METRICS);
    EXPECT_EQ(request->state, QV::WebRequest::Failed); // nothing configured: nothing can be sent
}

TEST_F(Builders, SoapBodiesAndHeaders)
{
    // Counting bytes show the order in the id text: they are printed as stored, in groups of 4, 2,
    // 2, 2 and 6 bytes, with no swapping inside a group.
    const uint8_t client[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The builders run while this array is initialised, so every row sees the fixture's hosts and
    // no manager. That is why the key request carries -1 here.
    struct Case {
        const char* name;
        RequestPtr request;
        std::string url, action, body;
    } cases[] = {
        {"CheckAlive adverts", CreateCheckAliveRequest(0), "https://publisher.test:807/AdvertService.svc",
         "\"Adverts/IAdvertService/CheckAlive\"", "<CheckAlive xmlns=\"Adverts\"></CheckAlive>"},
        {"CheckAlive locator", CreateCheckAliveRequest(1), "https://publisher.test:808/LocatorService.svc",
         "\"Locator/ILocatorService/CheckAlive\"", "<CheckAlive xmlns=\"Locator\"></CheckAlive>"},
        {"CA metrics", CreateCheckAliveRequest(2), "https://publisher.test:809/MetricService.svc", "\"M/I/CA\"",
         "<CA xmlns=\"M\"></CA>"},
        {"CheckAlive social", CreateCheckAliveRequest(3), "https://publisher.test:810/SocialService.svc",
         "\"Social/ISocialService/CheckAlive\"", "<CheckAlive xmlns=\"Social\"></CheckAlive>"},
        {"GetKey without a manager", CreateGetKeyRequest(), "https://publisher.test:808/LocatorService.svc",
         "\"Locator/ILocatorService/GetKey\"", "<GetKey xmlns=\"Locator\"><p>-1</p></GetKey>"},
        {"LocateStores", CreateLocateStoresRequest(51.5074f, -0.127758f), "https://publisher.test:808/LocatorService.svc",
         "\"Locator/ILocatorService/LocateStores\"",
         "<LocateStores xmlns=\"Locator\"><latitude>51.5074</latitude><longitude>-0.127758</longitude></LocateStores>"},
        {"MakeTestClient", CreateMakeTestClientRequest(client), "https://publisher.test:807/AdvertService.svc",
         "\"Adverts/IAdvertService/MakeTestClient\"",
         "<MakeTestClient xmlns=\"Adverts\"><id>00010203-0405-0607-0809-0a0b0c0d0e0f</id></MakeTestClient>"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT rather than EXPECT, since the lines below dereference the pointer.
        ASSERT_TRUE(c.request);
        EXPECT_EQ(c.request->state, QV::WebRequest::Ready);
        EXPECT_EQ(c.request->url, c.url);
        EXPECT_EQ(c.request->method, QV::WebRequest::POST);
        EXPECT_FALSE(c.request->restorable);
        // Names and values are parallel lists, so a value belongs to the name at the same index
        // and the order matters.
        EXPECT_EQ(c.request->headerNames, (std::vector<std::string>{"Content-Type", "SOAPAction"}));
        EXPECT_EQ(c.request->headerValues, (std::vector<std::string>{"text/xml; charset=utf-8", c.action}));
        EXPECT_EQ(bodyOf(*c.request), kEnvelope + c.body + kEnd);
    }
    // An unknown service number gives a null pointer, unlike a missing host, which gives a Failed
    // request.
    EXPECT_FALSE(CreateCheckAliveRequest(4));
}

TEST_F(Builders, ClientHeaderBodies)
{
    // The client header takes its region from the manager, so the manager must exist, with the
    // region set, before the builders run; the 3 comes back in a:R.
    QV::Metrics::Manager::Create();
    QV::Metrics::Manager::Get()->region = 3;
    // Read at run time, so the expected text follows whatever build is being tested.
    const std::string build = qv_GetBuildString();
    // Only the end of the namespace differs between services. The a:T number is padded with spaces
    // to eight characters, and the comparison counts them.
    const auto header = [&](const char* ns) {
        return std::string("<h xmlns:a=\"http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.") + ns +
               "\"><a:B>" + build + "</a:B><a:L>0</a:L><a:P>0</a:P><a:R>3</a:R><a:T>       0</a:T>"
                                    "<a:U>00000000-0000-0000-0000-000000000000</a:U></h>";
    };
    RequestPtr id = CreateGetUniqueIdRequest();
    EXPECT_EQ(bodyOf(*id), kEnvelope + "<ID xmlns=\"M\">" + header("Metrics") + "</ID>" + kEnd);
    EXPECT_EQ(id->headerValues[1], "\"M/I/ID\"");

    Profiles profiles;
    SetPlayerProfiles(&profiles);
    const std::string types = "<types xmlns:a=\"http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Advert\">";
    // Without a profile answer the types element is left out altogether. With one, PROMOS is
    // listed either way, and ADVERTS comes before it only when the dynamic setting is on.
    struct Case {
        bool present, dynamic;
        std::string tail;
    } cases[] = {
        {false, false, ""},
        {true, false, types + "<a:AdvertType>PROMOS</a:AdvertType></types>"},
        {true, true, types + "<a:AdvertType>ADVERTS</a:AdvertType><a:AdvertType>PROMOS</a:AdvertType></types>"},
    };
    for (const Case& c : cases) {
        // The registered object is changed in place and a new request built each time, so this
        // also shows that the setting is read at build time, not at registration.
        profiles.present = c.present;
        profiles.dynamic = c.dynamic;
        RequestPtr advert = CreateGetLatestAdvertRequest();
        EXPECT_EQ(bodyOf(*advert),
                  kEnvelope + "<GetLatestAdvert xmlns=\"Adverts\">" + header("Advert") + c.tail + "</GetLatestAdvert>" + kEnd);
        EXPECT_EQ(advert->headerValues[1], "\"Adverts/IAdvertService/GetLatestAdvert\"");
    }
    // With a manager present the value is 0, where the test without one gets -1.
    RequestPtr key = CreateGetKeyRequest();
    EXPECT_NE(bodyOf(*key).find("<p>0</p>"), std::string::npos);
}

TEST_F(Builders, MapUrlsEncodeTheirTexts)
{
    EXPECT_EQ(UrlEncode("New York's 5th & Main/x"), "New+York%27s+5th+%26+Main%2Fx");
    // The key holds "&" and "=" on purpose: encoded, they stay inside the key's value and cannot
    // start another parameter.
    RequestPtr places = CreatePlacesAutocompleteRequest("New York", "k&ey=1", false);
    EXPECT_EQ(places->url, "https://maps.test/maps/api/place/autocomplete/xml?input=New+York&key=k%26ey%3D1&sensor=false"
                           "&types=geocode");
    EXPECT_EQ(places->method, QV::WebRequest::GET);
    EXPECT_TRUE(places->headerNames.empty());
    RequestPtr geocode = CreateGeocodeRequest("10 Downing St", true);
    EXPECT_EQ(geocode->url, "https://maps.test/maps/api/geocode/xml?address=10+Downing+St&sensor=true");
    // With no stores, only the marker at the given position is written. Whole numbers print
    // without a decimal point, as 1,2 shows in the next request.
    RequestPtr none = CreateStaticMapRequest(0, 320, 200, false, 1.5f, -2.25f, {});
    EXPECT_EQ(none->url, "https://maps.test/maps/api/staticmap?size=320x200&format=png32&"
                         "markers=color:0x00FF00%7Clabel:U%7C1.5,-2.25&sensor=false");
    // The first argument picks a store by index from 0: store 1 at 5.5,6 gets the red labelled
    // marker, and store 0 a small blue one.
    RequestPtr stores = CreateStaticMapRequest(1, 64, 64, true, 1, 2, {{3, 4}, {5.5f, 6}});
    EXPECT_EQ(stores->url, "https://maps.test/maps/api/staticmap?size=64x64&format=png32&"
                           "markers=color:0x00FF00%7Clabel:U%7C1,2&markers=color:0x0000FF%7Csize:small%7C3,4&"
                           "markers=color:0xFF0000%7Clabel:M%7C5.5,6&sensor=true");
    // Only the maps host is cleared, which is enough to make a map request Failed.
    ServiceHostSettings().maps.clear();
    EXPECT_EQ(CreateGeocodeRequest("x", false)->state, QV::WebRequest::Failed);
}

TEST_F(Builders, DownloadsAreOctetStreamGetsAndNeedAManager)
{
    RequestPtr download = CreateDownloadRequest("https://publisher.test/file.wad");
    EXPECT_EQ(download->method, QV::WebRequest::GET);
    EXPECT_EQ(download->headerValues, (std::vector<std::string>{"application/octet-stream; charset=utf-8"}));
    // Refused only because the fixture removed the manager; the same call succeeds once one is
    // created. A text that is no URL is refused even then.
    EXPECT_FALSE(QueueDownload("https://publisher.test/file.wad", nullptr, 0));
    QV::Metrics::Manager::Create();
    EXPECT_TRUE(QueueDownload("https://publisher.test/file.wad", nullptr, 0));
    EXPECT_FALSE(QueueDownload("no-url", nullptr, 0));
}
