// The store locator against the loopback servers: the places key, suggestions (a late answer
// never replaces a newer list), geocoding, the store list (3 kept, 12 cut to 10), the map and
// braced pictures registered in the menu image map, the failures that end a search, and hostile
// links, pictures and positions. The "metrics" object's store getters read the result.
#include "ContentTestKit.h"

#include "game/online/MetricsCallBack.h"

using namespace ContentTest;
using namespace VOR::Metrics;

namespace {

// Every field is derived from the index: store 1 gets distance 1.1, latitude 51.51, longitude
// -0.11 and location id "L&1". The ampersand and the space in the organisation id are there to be
// encoded again in the store page address. Name and address are pasted in raw, so a caller can
// pass a braced link or several address strings.
std::string storeXml(int index, const std::string& name, const std::string& address = "<b:string>1 Long Road</b:string>")
{
    const std::string n = std::to_string(index);
    return "<a:Store><a:Address>" + address + "<b:string>AB</b:string><b:string>Town " + n +
           "</b:string></a:Address><a:AddressId>A" + n + "</a:AddressId><a:DistanceAwayInKilometres>1." + n +
           "</a:DistanceAwayInKilometres><a:Latitude>51.5" + n + "</a:Latitude><a:LocationId>L&amp;" + n +
           "</a:LocationId><a:Longitude>-0.1" + n + "</a:Longitude><a:Name>" + name +
           "</a:Name><a:OrganisationId>O " + n + "</a:OrganisationId><a:Phone>0100 " + n + "</a:Phone></a:Store>";
}

// The stores keep the order in which they are joined, and the tests rely on that order when they
// read a store by index.
std::string storeList(const std::string& stores)
{
    return Envelope("<LocateStoresResponse xmlns=\"Locator\"><LocateStoresResult xmlns:a=\"x\" xmlns:b=\"y\">" + stores +
                    "</LocateStoresResult></LocateStoresResponse>");
}

// The default position, 51.5 and -0.12, lies within range, so a search goes on to ask for stores
// unless a test replaces this answer.
const char* const kGeocode =
    "<GeocodeResponse><status>OK</status><result><geometry><location><lat>51.5</lat><lng>-0.12</lng></location>"
    "</geometry></result></GeocodeResponse>";

class StoreLocatorTest : public ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // No test asks for the key itself, so this answer has to be in place before Initialise
        // starts the manager. Its ampersand shows later whether the key is decoded on arrival and
        // encoded again in a request.
        ASSERT_TRUE(OnlineTest::PutContent("svc/GetKey.xml", Envelope("<GetKeyResponse><GetKeyResult>K&amp;Y</GetKeyResult></GetKeyResponse>")));
        ASSERT_TRUE(OnlineTest::PutContent("maps/api/geocode/xml", kGeocode));
        // The two pictures differ in size, 256 by 256 for a map and 100 by 20 for a name, so the
        // sizes the getters report also tell which picture was read.
        ASSERT_TRUE(OnlineTest::PutContent("maps/api/staticmap", Png(256, 256)));
        ASSERT_TRUE(OnlineTest::PutContent("NAME1.png", Png(100, 20)));
        Initialise(false);
        script.Publish(metrics);
    }
    void TearDown() override
    {
        // Covers answers that only some tests put up, such as the suggestions; the list is the
        // same whichever test has run.
        for (const char* name : {"svc/GetKey.xml", "svc/LocateStores.xml", "maps/api/geocode/xml", "maps/api/staticmap",
                                 "maps/api/place/autocomplete/xml", "NAME1.png"})
            OnlineTest::RemoveContent(name);
        ContentFixture::TearDown();
    }
    bool Search(const std::string& stores)
    {
        // EXPECT and not ASSERT, because the fatal form returns without a value and so does not
        // compile in a function that returns bool.
        EXPECT_TRUE(OnlineTest::PutContent("svc/LocateStores.xml", storeList(stores)));
        RequestGeocoding("K\xC3\xB6ln");
        // True means only that the search has ended. A failed search ends as well, so callers ask
        // StoresDownloadValid or StoresDownloadFailed for the outcome.
        return frames([] { return !StoresDownloadActive(); });
    }
    CMetricsCallBack metrics;
    MenuScript script;
};

} // namespace

TEST_F(StoreLocatorTest, ANewerSuggestionListIsNeverReplacedByALateAnswer)
{
    EXPECT_FALSE(RequestPlaces("lon")); // no key yet
    // The key arrives through the frames; until the state says it was obtained, a request for
    // places is refused, as the line above shows.
    ASSERT_TRUE(frames([] { return StoreLocator().keyState == KEY_OBTAINED; }));
    EXPECT_EQ(StoreLocator().placesKey, "K&Y");
    ASSERT_TRUE(OnlineTest::PutContent("maps/api/place/autocomplete/xml",
                                       "<?xml version=\"1.0\"?><AutocompletionResponse><prediction><description>London, "
                                       "UK</description></prediction><prediction><description>Londonderry</description>"
                                       "</prediction></AutocompletionResponse>"));
    ASSERT_TRUE(RequestPlaces("slow lon")); // answered a second late
    ASSERT_TRUE(RequestPlaces("lond"));
    // The second request is answered first, so the list becomes ready while "slow lon" is still
    // waiting for its reply.
    ASSERT_TRUE(frames([] { return PlacesResultsReady(); }));
    EXPECT_EQ(script.Call("metrics", "GetPlacesText(1)"), "Londonderry");
    // From here on the server holds an empty list, which would wipe out the two suggestions if the
    // late reply delivered it and were accepted.
    ASSERT_TRUE(OnlineTest::PutContent("maps/api/place/autocomplete/xml", "<AutocompletionResponse/>"));
    // Runs frames until the slow request is finished too; only then do the checks below say
    // anything about the late answer.
    ASSERT_TRUE(frames([] { return QV::Metrics::Manager::Get()->ActiveCount() == 0 && QV::Metrics::Manager::Get()->QueuedCount() == 0; }));
    EXPECT_TRUE(PlacesResultsReady());
    EXPECT_EQ(script.Call("metrics", "GetPlacesText(0)"), "London, UK");
    // Two suggestions came back, so index 2 lies past the end and yields an empty text rather than
    // an error.
    EXPECT_EQ(script.Call("metrics", "GetPlacesText(2)"), "");
    const std::string queries = OnlineTest::Fetch(OnlineTest::TestServers().good, "/last/maps");
    // The decoded key "K&Y" goes out as K%26Y; a bare ampersand would end the key after its first
    // letter.
    EXPECT_NE(queries.find("input=lond&key=K%26Y&sensor=false"), std::string::npos) << queries;
    script.Call("metrics", "PlacesReset()");
    EXPECT_EQ(script.Call("metrics", "PlacesResultsReady()"), "false");
}

TEST_F(StoreLocatorTest, ThreeStoresWithTheirPicturesRegisteredAndRead)
{
    // Braces around a name mark it as the address of a picture to download instead of a text to
    // show.
    const std::string link = "{" + BlobUrl("NAME1.png") + "}";
    // Three shapes of store: a text name, a picture name, and an address whose first line is too
    // short to be shown.
    ASSERT_TRUE(Search(storeXml(0, "Shop 0") + storeXml(1, link) + storeXml(2, "Shop 2", "<b:string>AB</b:string>")));
    EXPECT_TRUE(StoresDownloadValid());
    EXPECT_EQ(script.Call("metrics", "GetNumAddresses()"), "3");
    EXPECT_FLOAT_EQ(StoreLocator().latitude, 51.5f);
    EXPECT_FLOAT_EQ(StoreLocator().longitude, -0.12f);
    EXPECT_EQ(BlobHits("NAME1.png"), 1); // one braced picture; three maps
    QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get();
    for (const char* name : {"STORE_LOCATOR_MAP_00", "STORE_LOCATOR_MAP_01", "STORE_LOCATOR_MAP_02", "STORE_LOCATOR_NAME_01"})
        EXPECT_NE(registry->FindImage(name), nullptr) << name;
    // Store 0 has a text name, so no picture is registered for it; the number in a registered name
    // is the store's index, not a running count of pictures.
    EXPECT_EQ(registry->FindImage("STORE_LOCATOR_NAME_00"), nullptr);

    // The four values are text, picture name, width and height. A text name comes with nil and
    // zeros, while a picture name comes with nil in place of the text and the size of the PNG.
    EXPECT_EQ(script.Call("metrics", "GetStoreName(0)"), "Shop 0,nil,0,0");
    EXPECT_EQ(script.Call("metrics", "GetStoreName(1)"), "nil,STORE_LOCATOR_NAME_01,100,20");
    EXPECT_EQ(script.Call("metrics", "GetStoreAddress(0)"), "1 Long Road\nTown 0\n0100 0,nil,0,0"); // "AB" is too short
    // Both "AB" lines are dropped here, the one passed in and the one every store has, which
    // leaves the town and the phone number.
    EXPECT_EQ(script.Call("metrics", "GetStoreAddress(2)"), "Town 2\n0100 2,nil,0,0");
    EXPECT_EQ(script.Call("metrics", "GetStoreMap(2)"), "STORE_LOCATOR_MAP_02,256,256");
    EXPECT_EQ(script.Call("metrics", "GetStoreDistance(1)"), "");
    EXPECT_EQ(script.Call("metrics", "GetStoreTelephone(1)"), "0100 1");
    EXPECT_EQ(script.Call("metrics", "GetStoreSearchText()"), "K\xF6ln"); // a widestr shown in Latin-1
    ContentSettingsRef().storePageHost = "stores.example.com";
    // Three encodings meet here: the umlaut goes out as its two UTF-8 bytes %C3%B6, the ampersand
    // of "L&1" as %26, and the space of "O 1" as a plus sign.
    EXPECT_EQ(script.Call("metrics", "GetStoreUrl(1)"),
              "http://stores.example.com/#brand=voran&a=location&p=K%C3%B6ln&loc=L%261&orgid=O+1&addrid=A1");
    // Ten records are kept, so 10 is the first index past them, and 4294967295 is what -1 becomes
    // as an unsigned 32-bit number. Both must be refused before a record is touched.
    for (const char* call : {"GetStoreName(10)", "GetStoreMap(4294967295)", "GetStoreUrl(10)", "GetStoreTelephone(12)"})
        EXPECT_NE(script.Call("metrics", call).find("store index out of range"), std::string::npos) << call;

    // A new search drops the pictures from the records and the image map.
    ASSERT_TRUE(Search(storeXml(0, "Only")));
    // Registry names are reused from search to search, so a picture left registered here would
    // show up beside a store of the new list.
    EXPECT_EQ(registry->FindImage("STORE_LOCATOR_NAME_01"), nullptr);
    EXPECT_EQ(script.Call("metrics", "GetNumAddresses()"), "1");
}

TEST_F(StoreLocatorTest, TwelveStoresKeepTen)
{
    std::string stores;
    for (int i = 0; i < 12; ++i)
        stores += storeXml(i, "Shop " + std::to_string(i));
    // The Search helper is not used because this test starts the search through the script call,
    // with a wide string as the menu passes it.
    ASSERT_TRUE(OnlineTest::PutContent("svc/LocateStores.xml", storeList(stores)));
    EXPECT_EQ(script.Call("metrics", "Execute_GetGeocoding(widestr('Bath'))"), "");
    ASSERT_TRUE(frames([] { return !StoresDownloadActive(); }));
    EXPECT_EQ(StoreLocator().searchText, "Bath");
    EXPECT_EQ(StoreLocator().storeCount, 10);
    // The first ten are kept in the order received: index 9 is "Shop 9", while shops 10 and 11 are
    // dropped.
    EXPECT_EQ(StoreLocator().stores[9].name, "Shop 9");
    // Too many stores shorten the list but do not make the search fail.
    EXPECT_TRUE(StoresDownloadValid());
}

// Each case ends its search: failed, or valid with the hostile picture left out.
TEST_F(StoreLocatorTest, FailuresAndHostileContentEndTheSearch)
{
    // "failed" is the outcome of the whole search; the two flags say which pictures store 0 ends
    // up with. NaN has a case of its own because every comparison with it is false, so a check
    // that only looks for values beyond the limits would let it through. 91 lies just past the 90
    // degree limit, and 2049 is one pixel over the allowed width.
    struct Case {
        const char* what;
        std::string geocode, name, map;
        bool failed;
        bool nameImage, mapImage;
    } cases[] = {
        {"no longitude", "<GeocodeResponse><result><geometry><location><lat>51.5</lat></location></geometry></result></GeocodeResponse>", "Shop", Png(256, 256), true, false, false},
        {"latitude NaN", "<GeocodeResponse><result><geometry><location><lat>nan</lat><lng>1</lng></location></geometry></result></GeocodeResponse>", "Shop", Png(256, 256), true, false, false},
        {"longitude infinite", "<GeocodeResponse><result><geometry><location><lat>1</lat><lng>-inf</lng></location></geometry></result></GeocodeResponse>", "Shop", Png(256, 256), true, false, false},
        {"latitude out of range", "<GeocodeResponse><result><geometry><location><lat>91</lat><lng>1</lng></location></geometry></result></GeocodeResponse>", "Shop", Png(256, 256), true, false, false},
        {"picture over plain http", kGeocode, "{" + OnlineTest::Url(OnlineTest::TestServers().plain, "/blob/NAME1.png", "http", "127.0.0.1") + "}", Png(256, 256), false, false, true},
        {"picture from a host not allowed", kGeocode, "{https://elsewhere.invalid/x.png}", Png(256, 256), false, false, true},
        {"picture that is not there", kGeocode, "{" + BlobUrl("MISSING.png") + "}", Png(256, 256), false, false, true},
        {"map over 2048 pixels", kGeocode, "{" + BlobUrl("NAME1.png") + "}", Png(2049, 8), false, true, false},
        {"map that is no PNG", kGeocode, "Shop", "GIF89a", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both answers are put up afresh for each case, since the server would otherwise go on
        // serving those of the case before.
        ASSERT_TRUE(OnlineTest::PutContent("maps/api/geocode/xml", c.geocode));
        ASSERT_TRUE(OnlineTest::PutContent("maps/api/staticmap", c.map));
        ASSERT_TRUE(Search(storeXml(0, c.name)));
        EXPECT_EQ(script.Call("metrics", "StoresDownloadFailed()"), c.failed ? "true" : "false");
        EXPECT_EQ(script.Call("metrics", "StoresDownloadValid()"), c.failed ? "false" : "true");
        // A picture that was refused, missing or unreadable has to be counted off just like one
        // that loaded; a count left above zero would mean the search is still waiting for it.
        EXPECT_EQ(StoreLocator().pendingImages, 0u);
        // A position that cannot be used fails the search before any picture is attached, whereas
        // a bad picture only leaves its own slot empty and the other one may still load.
        EXPECT_EQ(StoreLocator().stores[0].nameImage != nullptr, c.nameImage);
        EXPECT_EQ(StoreLocator().stores[0].mapImage != nullptr, c.mapImage);
    }
}
