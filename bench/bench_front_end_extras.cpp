// The front end's periphery: paging a leaderboard of 1,000 players through the leaderboard view
// (the local store's requests, the storefront's answers, the view taking each page's ten rows),
// against the same SQLite statements run directly (per page: the board's ranked entries, then
// the ten players' persona names); and a screenshot batch of ten card pictures against the same
// ten frames drawn and written with libjpeg directly; and our shipped 5 s intro played the front
// end's way (the name looked up, the data path resolved, the movie opened through the factory and
// made current, then at 30 frames a second the movie layer's frame step — the players' update
// decoding each due frame into the plane images, the screen rect drawn — and the poll that lets
// the movie go at its end) on a recording device, against FFmpeg decoding the same file's picture
// stream to frames alone. Both report CPU time.
#include "bench/BenchGL.h"
#include "bench/BenchMovie.h"
#include "bench/BenchStorefront.h"
#include "engine/storefront/StorefrontDouble.h"

#include "game/frontend/FrontEndCallBack.h"
#include "game/frontend/LeaderboardView.h"
#include "game/screenshots/ScreenshotGenerator.h"

#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Movie.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"

#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Times three pairs of benchmarks, each setting engine code beside a bare library given equivalent
// work. Both leaderboard runs build the same filled store, one paging through callbacks, the other
// through SQL. Both screenshot runs take plates from PlateCards and draw them with the generator's
// own RenderFrame, so they differ in what surrounds the draw. The intro runs have only the movie
// file in common. Stores, scenes and mounts are prepared before the timed loop, and the row, file
// and frame counters show whether a pair did equal work.
constexpr int PLAYERS = 1000;

// The fixture board "DUELS_WON" with PLAYERS players; the store's own user ranks in the middle.
struct BoardStore {
    storetest::LocalStoreFolder folder;
    uint64_t board = 0;
    BoardStore()
    {
        // The board id arrives through this callback, so callbacks must run before the uploads
        // below use it. The lambda keeps a pointer to this object, which therefore has to stay
        // where it was built until then.
        folder.store->FindLeaderboard(&board, "DUELS_WON", [this](bool, uint64_t b) { board = b; });
        qv_Steam_RunCallbacks();
        const uint64_t self = qv_Steam_GetSteamID();
        for (int i = 1; i <= PLAYERS; ++i) {
            // Player 500 is the store's own user, and the others get ids 100001 to 101000 with
            // 100500 left out. The own user is not added again, only given a score.
            const uint64_t user = i == PLAYERS / 2 ? self : uint64_t(100000 + i);
            if (user != self) folder.store->AddUser(user, "player" + std::to_string(i));
            // Scores fall as i rises, so there are no ties and rank equals i: player 1 has 99999
            // and player 1000 has 99000.
            folder.store->UploadFor(user, board, QV::STOREFRONT_UPLOAD_FORCE, 100000 - i);
        }
    }
};

void Settle(LeaderboardView& view)
{
    // A request may need several rounds of callbacks, since one answer can lead to another
    // request. Four rounds is the cap, so a board that never reaches done cannot hang the
    // benchmark. The update afterwards lets the view take the finished page.
    for (int i = 0; i < 4 && (view.Board()->IsBusy() || view.Board()->GetState() != QV::QV_BOARD_DONE); ++i) qv_Steam_RunCallbacks();
    view.Update(0);
}

void BM_LeaderboardPagingView(benchmark::State& state)
{
    BoardStore store;
    LeaderboardView view;
    int64_t rows = 0;
    for (auto _ : state) {
        view.Refresh(0);
        Settle(view);
        rows += view.RowCount();
        // The refresh above has already brought one page, so this starts at 1: with ten rows a
        // page, 99 page-downs complete the 100 pages.
        for (int page = 1; page < PLAYERS / LeaderboardView::PAGE_ROWS; ++page) {
            view.PageDown(0);
            Settle(view);
            for (int r = 0; r < view.RowCount(); ++r) benchmark::DoNotOptimize(view.Row(r).score);
            rows += view.RowCount();
        }
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_LeaderboardPagingView)->Unit(benchmark::kMillisecond);

void BM_LeaderboardPagingSqlite(benchmark::State& state)
{
    BoardStore store;
    sqlite3* db = nullptr;
    // A second, read-only connection to the file the store has just filled; the store stays alive
    // until this one has been closed.
    sqlite3_open_v2((store.folder.path + "/storefront.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int64_t rows = 0;
    for (auto _ : state) {
        for (int page = 0; page < PLAYERS / LeaderboardView::PAGE_ROWS; ++page) {
            sqlite3_stmt* ranked = nullptr;
            // Prepared and read to the end again for each page, so every page costs a full ranking
            // of the board and not just its own ten rows. Equal scores would rank by earlier
            // upload.
            sqlite3_prepare_v2(db, "SELECT user, score, details FROM entries WHERE board = ? ORDER BY score DESC, uploaded ASC", -1, &ranked,
                               nullptr);
            sqlite3_bind_int64(ranked, 1, int64_t(store.board));
            std::vector<std::pair<int64_t, int64_t>> all;
            while (sqlite3_step(ranked) == SQLITE_ROW) all.emplace_back(sqlite3_column_int64(ranked, 0), sqlite3_column_int64(ranked, 1));
            sqlite3_finalize(ranked);
            // Cuts the page out of the full ranking: page 3 takes indexes 30 to 39. The test
            // against the size also ends a short last page.
            for (size_t i = size_t(page) * 10; i < all.size() && i < size_t(page + 1) * 10; ++i) {
                sqlite3_stmt* persona = nullptr;
                sqlite3_prepare_v2(db, "SELECT persona FROM users WHERE id = ?", -1, &persona, nullptr);
                sqlite3_bind_int64(persona, 1, all[i].first);
                // SQLite owns the returned text and it is valid only until the statement is
                // stepped, reset or finalized, so it is consumed here.
                if (sqlite3_step(persona) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(persona, 0));
                sqlite3_finalize(persona);
                ++rows;
            }
        }
    }
    // Every statement has been finalized by now; sqlite3_close would otherwise refuse with
    // SQLITE_BUSY and leave the connection open.
    sqlite3_close(db);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_LeaderboardPagingSqlite)->Unit(benchmark::kMillisecond);

// Ten plate cards in colours of their own.
class PlateCards : public ScreenshotContent {
public:
    // One entry for each BuildModel call, repeated names included, so the list grows with the
    // iterations. The references are held until the destructor releases them.
    std::vector<QV::Material*> materials;
    ~PlateCards() override
    {
        for (QV::Material* m : materials) qv_Material_Release(m);
    }
    static std::string Name(int i) { return "CARD_" + std::to_string(i); }
    // Any name counts as a card, while the deck and all-cards queries below yield nothing, so
    // cards can only come from jobs that name them one by one.
    bool HasCard(const std::string&) override { return true; }
    bool DeckCards(const std::string&, std::vector<std::string>&) override { return false; }
    std::vector<std::string> AllCards() override { return {}; }
    int DisplayKind(const std::string&) override { return 0; }
    void SwitchLanguage(int) override {}
    QV::Lump* BuildModel(const std::string& name) override
    {
        // The last digit of the name brightens all three channels by 0x10 a step: CARD_3 gives
        // 0xFF506070. The highest, CARD_9, gives 0xFFB0C0D0, so no channel carries into the next.
        // Names must end in a digit.
        const uint32_t argb = 0xFF203040u + uint32_t(name.back() - '0') * 0x00101010u;
        auto* material = new QV::Material(name.c_str(), argb);
        material->drawFlags |= QV_MDF_DOUBLE_SIDED;
        // The colour goes into the emissive term too, as fractions of 255, so that the plate does
        // not depend on a light to show it. Flags and emissive are set before the rebuild, which
        // then sees their final values.
        material->emissive.Set(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f, 1.0f);
        qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(material);
        QV::Lump* lump = qv_Lump_New(name.c_str());
        // When no mesh can be made, the lump is still returned, only without an object.
        if (QV::Model* model = qv_FormMesh_HalfSpaceDefault(0.63f, 0.88f)) {
            qv_Model_ReplaceMaterial(model, material, nullptr);
            qv_Lump_SetObject(lump, model);
            // Gives up this function's own reference once the lump has been handed the model.
            model->Release();
        }
        return lump;
    }
};

bench::GLWindow* Display()
{
    return bench::SharedDisplay("bench_front_end_extras", [] {
        qv_VertexShaderTable_Reset();
        qv_Scene_UseRenderMaterials();
    });
}

void BM_ScreenshotBatch(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no OpenGL display");
    const std::string out = bench::TempFolder("shots");
    std::string jobs = "<J><LANGUAGE_SET language=\"en\" destination_folder=\"en\"/>";
    for (int i = 0; i < 10; ++i) jobs += "<CARDNAME text=\"" + PlateCards::Name(i) + "\"/>";
    jobs += "</J>";
    qvWorld* world = qv_World_Create("bench screenshots");
    ScreenshotGenerator generator(std::make_unique<PlateCards>(), out);
    std::string error;
    generator.ParseJobs(jobs, "bench", error);
    generator.Setup(world);
    // Only the run is timed; parsing the jobs and setting up the scene happen once, before the
    // loop.
    for (auto _ : state) generator.Run(&ScreenshotGenerator::RenderFrame);
    state.counters["files"] = double(generator.Written().size()) / double(state.iterations());
    generator.Teardown();
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_ScreenshotBatch)->Unit(benchmark::kMillisecond);

// libjpeg's own writer of a 32-bit picture (blue, green, red, unused) at quality 90.
bool WriteJpeg(const std::string& path, const qvImage* image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler ends the process on a fatal libjpeg error, so a false result from this
    // function means just that the file could not be opened.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image->width);
    info.image_height = JDIMENSION(image->height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Full-resolution colour, with no chroma subsampling. This must follow jpeg_set_defaults,
    // which would otherwise overwrite the factors with its own 2x2 luminance sampling.
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image->width) * 3);
    for (int y = 0; y < image->height; ++y) {
        // Rows are found by pitch, not by width times four, because an image row may carry
        // padding.
        const uint8_t* p = image->pixels + size_t(y) * size_t(image->pitch);
        for (int x = 0; x < image->width; ++x) {
            // Swaps blue and red and drops the fourth byte: bytes 40 30 20 FF in memory become 20
            // 30 40 in the row.
            row[size_t(x) * 3] = p[x * 4 + 2];
            row[size_t(x) * 3 + 1] = p[x * 4 + 1];
            row[size_t(x) * 3 + 2] = p[x * 4];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Valid only after all image_height rows have been written; libjpeg treats too few as an
    // error.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

void BM_ScreenshotDirect(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no OpenGL display");
    const std::string out = bench::TempFolder("shots-direct");
    qvWorld* world = qv_World_Create("bench screenshots direct");
    qvViewport* viewport = qv_Viewport_Create(0, 1024, 1440);
    viewport->world = world;
    qv_Viewport_SetClipPlanes(viewport, 0.5f, 10000.0f);
    viewport->clearColour = 0xff000000;
    // The frame is drawn into this image, which the loop later locks and reads as
    // viewport->target.
    qv_Viewport_CreateRenderTarget(viewport, 1024, 1440, QV_IMAGE_ARGB8888);
    viewport->flags |= QV_VIEWPORT_TO_IMAGE | QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    QV::Lump* root = qv_Lump_New("root");
    viewport->scene = root;
    qv_Viewport_UpdateAspect(viewport);
    QV::Lump* camera = qv_Lump_CreateCamera(ScreenshotGenerator::CameraFieldOfView(45.0f));
    camera->matrix.P = {0.0f, 0.0f, -15.0f};
    qv_World_AddCameras(world, camera);
    viewport->camera = camera;
    PlateCards cards;
    const float fov = static_cast<QV::Camera*>(camera->object)->fov;
    // Fits the 0.63 by 0.88 plate into the view at distance 15, taking fov as a half angle in
    // degrees. With view width w, the width allows a scale of 1.587w and the height (1.406w)
    // allows 1.598w, so width decides. The 0.96 leaves a margin: the plate covers about 983 of
    // 1024 pixels across and 1373 of 1440 down.
    const float scale = 0.96f * std::min(2.0f * 15.0f * std::tan(fov * 0.017453292f) / 0.63f,
                                         2.0f * 15.0f * std::tan(fov * 0.017453292f) * 1440.0f / 1024.0f / 0.88f);
    int files = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            QV::Lump* model = cards.BuildModel(PlateCards::Name(i));
            model->matrix.X = {scale, 0, 0};
            model->matrix.Y = {0, scale, 0};
            model->matrix.Z = {0, 0, scale};
            // The axes set above are no longer of unit length, and this flag marks the lump as
            // scaled.
            model->flags |= LUMP_SCALED;
            qv_Lump_Attach(model, root);
            ScreenshotGenerator::RenderFrame(viewport);
            qvImage* image = viewport->target;
            // Zero means the lock succeeded; only then are the pixels read and the image unlocked.
            // A failed lock leaves the file out of the count.
            if (qv_LockImgMap(image, -1, true) == 0) {
                files += WriteJpeg(out + "/" + PlateCards::Name(i) + ".jpg", image) ? 1 : 0;
                qv_Image_Unlock(image, -1);
            }
            // Removes the plate before the next one is attached, so each picture holds a single
            // card. Its material stays with cards.
            qv_Lump_Destroy(model);
        }
    }
    state.counters["files"] = double(files) / double(state.iterations());
    // The viewport goes first because it points at both the camera and the root, and the camera
    // leaves the world before it is destroyed. The plates' materials outlive them all, since cards
    // releases them when the function returns.
    qv_Viewport_Destroy(viewport);
    qv_World_RemoveCamera(world, camera);
    qv_Lump_Destroy(camera);
    qv_Lump_Destroy(root);
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_ScreenshotDirect)->Unit(benchmark::kMillisecond);

// ---- the intro movie ---------------------------------------------------------------------------------

const std::string& IntroFile()
{
    // The FFmpeg run opens this path directly, while the front-end run gets there by name through
    // the mounted folder. Both must end at the same file for their times to compare.
    static const std::string path = std::string(BRANNOC_SOURCE_DIR) + "/data/MOVIES/INTRO_EN.bik";
    return path;
}

void BM_IntroMovieInFrontEnd(benchmark::State& state)
{
    bench::FakeDeviceAndClock current;
    bench::ScriptedClock& clock = current.clock;
    qv_MovieDecoder_CreateFactory();
    const std::string data = std::string(BRANNOC_SOURCE_DIR) + "/data";
    qv_FileSystem_MountFolder(data, "#DATA", 90);
    int frames = 0;
    for (auto _ : state) {
        std::string resolved;
        if (!qv_FileSystem_ResolveDataPath(FrontEndMoviePath("INTRO_MOVIE", false, 1), resolved)) {
            state.SkipWithError("the intro is not in the data folder");
            // Leaves the loop rather than the function, so the movie, the mount and the factory
            // are still cleaned up below.
            break;
        }
        std::shared_ptr<QV::MovieDecoder::IMovie> movie = qv_Movie_Open(resolved, 1);
        if (!movie || movie->Frames() <= 0) {
            state.SkipWithError("the intro does not open");
            break;
        }
        movie->Play(0);
        qv_Movie_SetCurrent(movie);
        // A guard against a movie that never ends; five seconds at 30 frames a second needs only
        // about 150 steps.
        for (int step = 0; step < 100000; ++step) {
            // The scripted clock moves one frame's worth by hand, so playback runs as fast as the
            // work allows instead of in real time. The time update must follow it and precede the
            // frame step, which decodes whatever has become due.
            clock.ticks += 1000;
            qv_Time_FrameUpdate();
            qv_Movie_FrameStep();
            // Frame numbers count from zero, hence the plus one. It is read before the poll, which
            // may let the movie go, and the last value read becomes the counter.
            frames = movie->Frame() + 1;
            if (qv_Movie_Poll() != 2) break;
        }
    }
    state.counters["frames"] = frames;
    // The current movie is dropped before the factory that opened it is destroyed.
    qv_Movie_Stop();
    qv_FileSystem_UnmountFolder(data);
    qv_MovieDecoder_DestroyFactory();
}
BENCHMARK(BM_IntroMovieInFrontEnd)->Unit(benchmark::kMillisecond);

void BM_IntroMovieFfmpegAlone(benchmark::State& state)
{
    int frames = 0;
    for (auto _ : state) {
        frames = bench::DecodeAllFrames(IntroFile());
        // A negative count means that the file could not be opened. Nothing has been set up here,
        // so returning at once leaves nothing behind.
        if (frames < 0) {
            state.SkipWithError("cannot open the intro");
            return;
        }
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_IntroMovieFfmpegAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
