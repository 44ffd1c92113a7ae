// The advert cache against the loopback servers: the first cycle downloads, writes and mounts,
// a restart fetches nothing that is current and again what changed, switching the option off
// unmounts, the states follow one another one a frame as logged, and hostile content is refused
// with the cache and the text tables unchanged.
#include "ContentTestKit.h"

#include "game/online/MetricsCallBack.h"

#include "engine/data/Wad.h"
#include "engine/render/Image.h"
#include "engine/system/Thread.h"

#include <algorithm>
#include <fstream>
#include <functional>

using namespace ContentTest;
using namespace VOR::Metrics;
namespace fs = std::filesystem;

namespace {

const std::string kSaleTexts = Text("UI_ADVERT_BANNER_TEXT_SALE", "Big sale") +
                               Text("UI_ADVERT_BANNER_URL_SALE", "https://localhost/sale");

std::string digestOf(char c) { return std::string(32, c); }

class AdvertCacheTest : public ContentFixture {
protected:
    // Serves the list and, per stem, the archive and its digest.
    void Serve(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& archives, char digest = 'a')
    {
        std::vector<std::string> stems;
        for (const auto& [stem, image] : archives) {
            stems.push_back(BlobUrl(stem));
            ASSERT_TRUE(OnlineTest::PutContent(stem + ".WAD", Bytes(image)));
            ASSERT_TRUE(OnlineTest::PutContent(stem + ".SHA", digestOf(digest)));
        }
        ASSERT_TRUE(OnlineTest::PutContent("svc/GetLatestAdvert.xml", AdvertList(stems)));
    }
    // A start of the layer and frames until the cycle completes; the transitions of each frame
    // are counted.
    bool RunCycle()
    {
        if (QV::Metrics::Manager::Get()) {
            // Not yet while a cache worker runs: asked again until it has ended.
            for (int i = 0; i < 10000 && !Shutdown(); ++i)
                Sleep(1);
            for (int i = 0; i < 1000 && QV::Metrics::Manager::Get(); ++i)
                Update(16);
        }
        Initialise(false);
        return frames([this] {
            const std::size_t count = std::count_if(LogLines().begin() + static_cast<std::ptrdiff_t>(seen),
                                                    LogLines().end(), isTransition);
            maxPerFrame = std::max(maxPerFrame, count);
            seen = LogLines().size();
            if (Adverts().state == adStoreAdverts && onStoreStep)
                onStoreStep();
            return Adverts().state == adComplete;
        });
    }
    static bool isTransition(const std::string& line) { return line.rfind("Adverts: ad", 0) == 0; }
    std::vector<std::string> Transitions() const
    {
        std::vector<std::string> out;
        std::copy_if(LogLines().begin(), LogLines().end(), std::back_inserter(out), isTransition);
        return out;
    }
    void TearDown() override
    {
        for (const char* name : {"svc/GetLatestAdvert.xml", "ADVERTS/PROMO1.WAD", "ADVERTS/PROMO1.SHA",
                                 "ANNOUNCE_MAIN.WAD", "ANNOUNCE_MAIN.SHA"})
            OnlineTest::RemoveContent(name);
        ContentFixture::TearDown();
    }
    std::size_t seen = 0, maxPerFrame = 0;
    std::function<void()> onStoreStep; // called on the frame the cycle reaches its store step
};

} // namespace

TEST_F(AdvertCacheTest, FirstCycleDownloadsWritesMountsAndScansTheBanner)
{
    Serve({{"ADVERTS/PROMO1", AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts)},
           {"ANNOUNCE_MAIN", AdvertArchive("ANNOUNCE", "ANNOUNCE", Text("UI_ADVERT_ANNOUNCEMENT_URL", "https://localhost/news"))}});
    static int chosen = 0;
    chosen = 0;
    AdvertHooksRef().chooseLoadingScreen = [] { ++chosen; };
    // Each download is in the cache once its check passed, written while the others still
    // downloaded: nothing is left for the store step.
    bool cachedBeforeStore = false;
    onStoreStep = [&] {
        cachedBeforeStore = fs::is_regular_file(CacheFile("BLOB/ADVERTS/PROMO1.WAD")) &&
                            Slurp(CacheFile("BLOB/ADVERTS/PROMO1.SHA")) == digestOf('a') &&
                            fs::is_regular_file(CacheFile("ANNOUNCE.WAD"));
    };
    ASSERT_TRUE(RunCycle()) << AdvertsStateName(Adverts().state);
    onStoreStep = nullptr;
    EXPECT_TRUE(cachedBeforeStore);
    AdvertHooksRef().chooseLoadingScreen = nullptr;
    EXPECT_EQ(maxPerFrame, 1u);
    // The mount lets the game choose its loading screen again: no full-screen advert for the
    // current match is mounted, so the announcement shows.
    EXPECT_GE(chosen, 1);
    EXPECT_EQ(ChooseLoadingScreenPicture(), "CONTENT\\ART_ASSETS\\FRONTEND\\ANNOUNCE.TDX");
    // Written below the cache folder, the sub-folders made; digests as served.
    EXPECT_EQ(Slurp(CacheFile("BLOB/ADVERTS/PROMO1.SHA")), digestOf('a'));
    EXPECT_TRUE(fs::is_regular_file(CacheFile("BLOB/ADVERTS/PROMO1.WAD")));
    EXPECT_TRUE(fs::is_regular_file(CacheFile("ANNOUNCE.WAD")));
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "PROMO1"));
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "ANNOUNCE"));
    // Each download is held once: its checked archive reads the downloaded bytes themselves.
    ASSERT_EQ(Adverts().mounted.size(), 2u);
    for (const AdvertEntry& entry : Adverts().mounted) {
        ASSERT_TRUE(entry.image && entry.archive) << entry.name;
        EXPECT_GE(entry.image.use_count(), 2) << entry.name;
        EXPECT_EQ(entry.archive->SignedSize() + QV_SIGNATURE_SIZE, entry.image->size()) << entry.name;
    }
    EXPECT_EQ(qv_TextTable_GetNarrow("UI_ADVERT_BANNER_TEXT_SALE"), L"Big sale");
    ASSERT_EQ(Adverts().banners.size(), 2u);
    EXPECT_EQ(Adverts().banners[1].image, "CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_SALE");
    EXPECT_FALSE(IsGettingAdverts());

    // The menus show the scanned banner once its picture is loaded (six values).
    qvImage* picture = qv_Image_CreateCPU("CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_SALE", 64, 32, QV_IMAGE_ARGB8888);
    QV::LubeImageRegistry::Get()->AddImageRef(picture);
    CMetricsCallBack metrics;
    MenuScript script;
    script.Publish(metrics);
    std::string shown;
    for (int i = 0; i < 64 && shown.find("SALE") == std::string::npos; ++i)
        shown = script.Call("metrics", "GetRandomAdvertBanner()");
    EXPECT_EQ(shown, "CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_SALE,Big sale,nil,0,0,https://localhost/sale");
    EXPECT_EQ(script.Call("metrics", "GetAnnnounceScreenUrl()"), "https://localhost/news");
    EXPECT_EQ(script.Call("metrics", "GetAnnnounceScreenImage()"), "CONTENT\\ART_ASSETS\\FRONTEND\\ANNOUNCE.TDX");
    QV::LubeImageRegistry::Get()->ReleaseByName(picture->name);
    qv_Image_Release(picture);

    // A language switch rebuilds the text table from its own files; the next step loads the
    // advert texts again (the switch back as well).
    qvTextTable* table = qv_TextTable_Instance();
    ASSERT_NE(table, nullptr);
    const int language = qv_TextTable_GetLanguage(table);
    const int other = language == 2 ? 3 : 2;
    ASSERT_EQ(qv_TextTable_SetLanguage(table, other), 0);
    EXPECT_FALSE(qv_TextTable_ContainsNarrow("UI_ADVERT_BANNER_TEXT_SALE"));
    AdvertsStep();
    EXPECT_EQ(qv_TextTable_GetNarrow("UI_ADVERT_BANNER_TEXT_SALE"), L"Big sale");
    EXPECT_EQ(Adverts().state, adComplete);
    if (language >= 1) {
        ASSERT_EQ(qv_TextTable_SetLanguage(table, language), 0);
        AdvertsStep();
        EXPECT_EQ(qv_TextTable_GetNarrow("UI_ADVERT_BANNER_TEXT_SALE"), L"Big sale");
    }

    // Every worker has been joined.
    for (const AdvertWorker* worker : {&Adverts().listWorker, &Adverts().deleteWorker, &Adverts().loadWorker,
                                       &Adverts().storeWorker})
        EXPECT_FALSE(worker->thread.Joinable());
}

TEST_F(AdvertCacheTest, RestartFetchesOnlyWhatChangedAndMountsFromTheCache)
{
    Serve({{"ADVERTS/PROMO1", AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts)},
           {"ANNOUNCE_MAIN", AdvertArchive("ANNOUNCE", "ANNOUNCE", "")}});
    // The servers count for the whole program: the counts are taken from here.
    const int wad = BlobHits("ADVERTS/PROMO1.WAD"), announce = BlobHits("ANNOUNCE_MAIN.WAD"),
              sha = BlobHits("ADVERTS/PROMO1.SHA");
    ASSERT_TRUE(RunCycle());
    EXPECT_EQ(BlobHits("ADVERTS/PROMO1.WAD"), wad + 1);

    // Same digests: nothing is downloaded; the announcement mounts at start from the cache.
    ASSERT_TRUE(RunCycle());
    EXPECT_EQ(BlobHits("ADVERTS/PROMO1.WAD"), wad + 1);
    EXPECT_EQ(BlobHits("ANNOUNCE_MAIN.WAD"), announce + 1);
    EXPECT_EQ(BlobHits("ADVERTS/PROMO1.SHA"), sha + 2);
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "ANNOUNCE"));
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "PROMO1"));

    // A changed digest: the cached copy goes and the new one is fetched and written back.
    Serve({{"ADVERTS/PROMO1", AdvertArchive("PROMO2", "ADVERT_BANNER_SALE", kSaleTexts)},
           {"ANNOUNCE_MAIN", AdvertArchive("ANNOUNCE", "ANNOUNCE", "")}},
          'b');
    ASSERT_TRUE(RunCycle());
    EXPECT_EQ(BlobHits("ADVERTS/PROMO1.WAD"), wad + 2);
    EXPECT_EQ(BlobHits("ANNOUNCE_MAIN.WAD"), announce + 2);
    EXPECT_EQ(Slurp(CacheFile("BLOB/ADVERTS/PROMO1.SHA")), digestOf('b'));
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "PROMO2") ||
                qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "PROMO2"));
}

TEST_F(AdvertCacheTest, StatesFollowOneAFrameAndTheOptionOffUnmounts)
{
    Serve({{"ADVERTS/PROMO1", AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts)}});
    ASSERT_TRUE(RunCycle());
    profiles.option = false;
    ASSERT_TRUE(frames([] { return Adverts().state == adRemoveWADs; }));
    for (int i = 0; i < 5; ++i)
        Update(16);
    EXPECT_EQ(Adverts().state, adRemoveWADs); // until the next content enumeration
    UpdateAdverts();
    EXPECT_EQ(Adverts().state, adUnchecked);
    EXPECT_FALSE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00"));
    Update(16);
    EXPECT_EQ(Adverts().state, adDisabled);

    const std::vector<std::string> expected = {
        "adLoadAnnounceWAD => adLoadAnnounceWADInProgress (AdCache_BegLoad succeeded)",
        "adLoadAnnounceWADInProgress => adUnchecked (AdCache_EndLoad failed)",
        "adUnchecked => adGetOnlineAdvertsList (Delay timer expired)",
        "adGetOnlineAdvertsList => adGetOnlineAdvertsListInProgress (ExecuteGetOnlineAdvertsList succeeded)",
        "adGetOnlineAdvertsListInProgress => adGetOnlineSHAs (Callback_GetOnlineAdvertsList succeeded)",
        "adGetOnlineSHAs => adGetOnlineSHAsInProgress (ExecuteGetOnlineSHAs succeeded)",
        "adGetOnlineSHAsInProgress => adGetStoredSHAs (No requests pending)",
        "adGetStoredSHAs => adGetStoredSHAsInProgress (AdCache_BegList succeeded)",
        "adGetStoredSHAsInProgress => adDeleteRedundant (AdCache_EndList succeeded)",
        "adDeleteRedundant => adGetOnlineWADs (ExecuteDeleteRedundant failed)",
        "adGetOnlineWADs => adGetOnlineWADsInProgress (ExecuteGetOnlineWADs succeeded)",
        "adGetOnlineWADsInProgress => adGetStoredWADs (No requests pending)",
        "adGetStoredWADs => adGetStoredWADsInProgress (AdCache_BegLoad succeeded)",
        "adGetStoredWADsInProgress => adStoreAdverts (Callback_GetStoredWADs executed)",
        "adStoreAdverts => adStoreAdvertsInProgress (ExecuteStoreAdverts succeeded)",
        "adStoreAdvertsInProgress => adFinaliseWADs (AdCache_EndStore succeeded)",
        "adFinaliseWADs => adComplete (ExecuteFinalise completed)",
        "adComplete => adRemoveWADs (ExecuteResetAdverts succeeded)",
        "adRemoveWADs => adUnchecked (Content enumeration done)",
        "adUnchecked => adDisabled (Adverts disabled)"};
    std::vector<std::string> seenLines = Transitions();
    for (std::string& line : seenLines)
        line.erase(0, 9); // "Adverts: "
    EXPECT_EQ(seenLines, expected);
    EXPECT_EQ(maxPerFrame, 1u);
}

// Each case serves one hostile item beside nothing else; the cycle completes with the cache and
// the text table as they were.
TEST_F(AdvertCacheTest, HostileContentIsRefusedWithCacheAndTextsUnchanged)
{
    const std::vector<uint8_t> good = AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts);
    std::vector<uint8_t> overlong = WadTestKit::Resigned(good, [](std::vector<uint8_t>& b) { WadTestKit::Put32(b, 8, 0x7FFFFFF0u); });
    struct Case {
        const char* what;
        std::string stem;
        std::string wad, sha;
        bool cached; // the archive itself is sound: only its texts are refused
    } cases[] = {
        {"signed by another key", "ADVERTS/PROMO1", Bytes(AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts, 1)), digestOf('a'), false},
        {"digest under 32 bytes", "ADVERTS/PROMO1", Bytes(good), std::string(31, 'a'), false},
        {"image under 12 bytes", "ADVERTS/PROMO1", std::string("\x34\x12\x02\x02", 4), digestOf('a'), false},
        {"header length past the image", "ADVERTS/PROMO1", Bytes(overlong), digestOf('a'), false},
        {"name with ..", "ADVERTS/../../../ESCAPE", Bytes(good), digestOf('a'), false},
        {"name with a character outside the set", "ADVERTS/BAD NAME", Bytes(good), digestOf('a'), false},
        {"text table setting a game key", "ADVERTS/PROMO1",
         Bytes(AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts + Text("MENU_TITLE_MAIN", "Owned"))), digestOf('a'),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        fs::remove_all(cache + "/WADCACHE", error);
        ASSERT_TRUE(OnlineTest::PutContent("svc/GetLatestAdvert.xml", AdvertList({BlobUrl(c.stem)})));
        if (c.stem.find("..") == std::string::npos) {
            ASSERT_TRUE(OnlineTest::PutContent(c.stem + ".WAD", c.wad));
            ASSERT_TRUE(OnlineTest::PutContent(c.stem + ".SHA", c.sha));
        }
        ASSERT_TRUE(RunCycle());
        std::vector<std::string> files;
        for (auto it = fs::recursive_directory_iterator(cache); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                files.push_back(it->path().lexically_relative(cache).generic_string());
        std::sort(files.begin(), files.end());
        if (c.cached)
            EXPECT_EQ(files, (std::vector<std::string>{"WADCACHE/BLOB/ADVERTS/PROMO1.SHA", "WADCACHE/BLOB/ADVERTS/PROMO1.WAD"}));
        else
            EXPECT_TRUE(files.empty()) << files.front();
        EXPECT_FALSE(qv_TextTable_ContainsNarrow("UI_ADVERT_BANNER_TEXT_SALE"));
        EXPECT_FALSE(qv_TextTable_ContainsNarrow("MENU_TITLE_MAIN"));
        EXPECT_FALSE(fs::exists(fs::path(cache).parent_path() / "ESCAPE.WAD"));
        OnlineTest::RemoveContent(c.stem + ".WAD");
        OnlineTest::RemoveContent(c.stem + ".SHA");
    }
}

// The mount reads the image's header fields only inside the image.
TEST_F(AdvertCacheTest, MountBoundsTheHeaderBlock)
{
    const std::vector<uint8_t> good = AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts);
    AdvertEntry entry;
    auto set = [&](std::vector<uint8_t> bytes) { entry.image = std::make_shared<std::vector<uint8_t>>(std::move(bytes)); };
    set({0x34, 0x12, 0x02, 0x02, 0, 0, 0, 0, 0xFF, 0xFF});
    EXPECT_FALSE(MountAdvertWad(entry, "ADVERT_WAD_05"));
    std::vector<uint8_t> longHeader = good;
    WadTestKit::Put32(longHeader, 8, static_cast<uint32_t>(good.size()));
    set(longHeader);
    EXPECT_FALSE(MountAdvertWad(entry, "ADVERT_WAD_05"));
    set(good);
    EXPECT_TRUE(MountAdvertWad(entry, "ADVERT_WAD_05"));
    EXPECT_FALSE(MountAdvertWad(entry, "ADVERT_WAD_05")); // already mounted for that source
    qv_FileSystem_UnmountWad("ADVERT_WAD_05");
}

// Archives are larger than ordinary answers: the web client's 4 MiB cap does not apply to them,
// the archive limit does.
TEST_F(AdvertCacheTest, ArchivesPassTheAnswerCapUpToTheArchiveLimit)
{
    const std::string header = "<WAD_HEADER><ENTRY SOURCE=\"BIG\" ORDER=\"1\"/></WAD_HEADER>";
    const std::vector<uint8_t> big = WadTestKit::Sign(WadTestKit::PackBody(
        {{"CONTENT\\BIG.BIN", WadTestKit::NoiseBytes(5u << 20, 3), QV::WadWriter::Packing::Stored}}, QV_WAD_VERSION, header));
    Serve({{"ADVERTS/PROMO1", big}});
    ASSERT_TRUE(RunCycle());
    EXPECT_EQ(fs::file_size(CacheFile("BLOB/ADVERTS/PROMO1.WAD")), big.size());
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "BIG"));

    ContentSettingsRef().maxArchiveBytes = 1u << 20;
    Serve({{"ADVERTS/PROMO1", big}}, 'c');
    ASSERT_TRUE(RunCycle());
    EXPECT_FALSE(fs::exists(CacheFile("BLOB/ADVERTS/PROMO1.WAD"))); // the outdated copy went; the new one is refused
    EXPECT_FALSE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00"));
}

// A cached archive damaged on disk (altered, emptied, or gone while its digest stayed, as a
// write a crash cut short leaves it) is dropped on the restart, checked ahead or not: both files
// go, one line tells a refused one, nothing of it is mounted, and the next cycle fetches it again.
TEST_F(AdvertCacheTest, ADamagedCachedArchiveIsDroppedAndFetchedAgain)
{
    Serve({{"ADVERTS/PROMO1", AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts)}});
    int wad = BlobHits("ADVERTS/PROMO1.WAD");
    ASSERT_TRUE(RunCycle());
    ASSERT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "PROMO1"));
    const std::string cached = CacheFile("BLOB/ADVERTS/PROMO1.WAD");
    const struct {
        const char* damage;
        int refusedLines;
    } rows[] = {{"altered", 1}, {"emptied", 1}, {"missing", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.damage);
        std::string bytes = Slurp(cached);
        ASSERT_GT(bytes.size(), 200u);
        if (row.damage == std::string("missing")) {
            fs::remove(cached);
        } else {
            if (row.damage == std::string("altered"))
                bytes[bytes.size() / 2] ^= 0x5A;
            else
                bytes.clear();
            std::ofstream out(cached, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        const std::size_t before = LogLines().size();
        ASSERT_TRUE(RunCycle());
        EXPECT_EQ(BlobHits("ADVERTS/PROMO1.WAD"), wad + 1); // the digest still matched: not fetched
        EXPECT_FALSE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "PROMO1"));
        EXPECT_FALSE(fs::exists(cached));
        EXPECT_FALSE(fs::exists(CacheFile("BLOB/ADVERTS/PROMO1.SHA")));
        EXPECT_EQ(std::count_if(LogLines().begin() + static_cast<std::ptrdiff_t>(before), LogLines().end(),
                                [](const std::string& line) { return line.find("failed the archive check") != std::string::npos; }),
                  row.refusedLines);

        ASSERT_TRUE(RunCycle());
        EXPECT_EQ(BlobHits("ADVERTS/PROMO1.WAD"), wad + 2);
        EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_00", "PROMO1"));
        EXPECT_EQ(Slurp(cached), Bytes(AdvertArchive("PROMO1", "ADVERT_BANNER_SALE", kSaleTexts)));
        EXPECT_FALSE(fs::exists(CacheFile("BLOB/ADVERTS/PROMO1.PART"))); // no temporary left
        // This row's fetch.
        ++wad;
    }
}
