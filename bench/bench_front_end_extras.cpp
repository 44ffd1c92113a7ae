// The front end's periphery: paging a leaderboard of 1,000 players through the leaderboard view
// (the local store's requests, the storefront's answers, the view taking each page's ten rows),
// against the same SQLite statements run directly (per page: the board's ranked entries, then
// the ten players' persona names).
#include "engine/storefront/StorefrontDouble.h"

#include "game/LeaderboardView.h"

#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamUtility.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr int PLAYERS = 1000;

// The fixture board "DUELS_WON" with PLAYERS players; the store's own user ranks in the middle.
struct BoardStore {
    storetest::LocalStoreFolder folder;
    uint64_t board = 0;
    BoardStore()
    {
        folder.store->FindLeaderboard(&board, "DUELS_WON", [this](bool, uint64_t b) { board = b; });
        qv_Steam_RunCallbacks();
        const uint64_t self = qv_Steam_GetSteamID();
        for (int i = 1; i <= PLAYERS; ++i) {
            const uint64_t user = i == PLAYERS / 2 ? self : uint64_t(100000 + i);
            if (user != self) folder.store->AddUser(user, "player" + std::to_string(i));
            folder.store->UploadFor(user, board, QV::STOREFRONT_UPLOAD_FORCE, 100000 - i);
        }
    }
};

void Settle(LeaderboardView& view)
{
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
    sqlite3_open_v2((store.folder.path + "/storefront.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int64_t rows = 0;
    for (auto _ : state) {
        for (int page = 0; page < PLAYERS / LeaderboardView::PAGE_ROWS; ++page) {
            sqlite3_stmt* ranked = nullptr;
            sqlite3_prepare_v2(db, "SELECT user, score, details FROM entries WHERE board = ? ORDER BY score DESC, uploaded ASC", -1, &ranked,
                               nullptr);
            sqlite3_bind_int64(ranked, 1, int64_t(store.board));
            std::vector<std::pair<int64_t, int64_t>> all;
            while (sqlite3_step(ranked) == SQLITE_ROW) all.emplace_back(sqlite3_column_int64(ranked, 0), sqlite3_column_int64(ranked, 1));
            sqlite3_finalize(ranked);
            for (size_t i = size_t(page) * 10; i < all.size() && i < size_t(page + 1) * 10; ++i) {
                sqlite3_stmt* persona = nullptr;
                sqlite3_prepare_v2(db, "SELECT persona FROM users WHERE id = ?", -1, &persona, nullptr);
                sqlite3_bind_int64(persona, 1, all[i].first);
                if (sqlite3_step(persona) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(persona, 0));
                sqlite3_finalize(persona);
                ++rows;
            }
        }
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_LeaderboardPagingSqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
