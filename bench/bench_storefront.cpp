// Storefront benchmark: one store of 50 statistics and 20 achievements through the local store,
// against the same statements run on SQLite directly; and the local store's start-up (open, the
// quick integrity check, set-up, stop) on a store holding n board entries, against SQLite's
// quick check of the same file alone.
#include "engine/storefront/LocalStorefront.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Folder()
{
    char pattern[] = "/tmp/brannoc-bench-store-XXXXXX";
    // The returned pointer is into the local array; converting it to std::string copies the name
    // before the array dies.
    return mkdtemp(pattern);
}

void BM_StoreLocal(benchmark::State& state)
{
    const std::string dir = Folder();
    // Set before the store is made; the final 1 overwrites the value left by an earlier benchmark
    // in this process.
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    QV::LocalStorefront store;
    store.Start();
    store.RequestCurrentStats();
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Adding the round changes each statistic on every pass: STAT_3 is 4 on the first and 5 on
        // the second. The achievements repeat the same call.
        for (int i = 0; i < 50; ++i) store.SetStat("STAT_" + std::to_string(i), round + i);
        for (int i = 0; i < 20; ++i) store.SetAchievement("ACH_" + std::to_string(i));
        store.StoreStats();
    }
    store.Stop();
    // The shared Storefront outlives this local store, so its backend is cleared before the store
    // goes out of scope.
    QV::Storefront::Instance().SetBackend(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreLocal)->Unit(benchmark::kMicrosecond);

void BM_StoreRawSqlite(benchmark::State& state)
{
    const std::string dir = Folder();
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/raw.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE stats(user INTEGER, app INTEGER, name TEXT, value INTEGER, PRIMARY KEY(user, app, name));"
                 "CREATE TABLE achievements(user INTEGER, app INTEGER, name TEXT, achieved INTEGER, PRIMARY KEY(user, app, name));",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* stat = nullptr;
    sqlite3_stmt* ach = nullptr;
    // Prepared once, so SQL parsing stays outside the timing. The first pass inserts and later
    // ones update the same keys, which keeps the tables at 50 and 20 rows however many iterations
    // run.
    sqlite3_prepare_v2(db, "INSERT INTO stats(user, app, name, value) VALUES(?, ?, ?, ?) ON CONFLICT(user, app, name) DO UPDATE SET value = excluded.value", -1, &stat, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO achievements(user, app, name, achieved) VALUES(?, ?, ?, ?) ON CONFLICT(user, app, name) DO UPDATE SET achieved = excluded.achieved", -1, &ach, nullptr);
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Takes the write lock at once and groups the 70 writes under one commit; without it each
        // step would commit on its own.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 50; ++i) {
            const std::string name = "STAT_" + std::to_string(i);
            sqlite3_bind_int64(stat, 1, 1);
            sqlite3_bind_int64(stat, 2, 2);
            // SQLITE_TRANSIENT makes SQLite copy the text. The binding survives the reset, while
            // name is destroyed at the end of each pass.
            sqlite3_bind_text(stat, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stat, 4, round + i);
            sqlite3_step(stat);
            // A stepped statement has to be reset before new values can be bound to it.
            sqlite3_reset(stat);
        }
        for (int i = 0; i < 20; ++i) {
            const std::string name = "ACH_" + std::to_string(i);
            sqlite3_bind_int64(ach, 1, 1);
            sqlite3_bind_int64(ach, 2, 2);
            sqlite3_bind_text(ach, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(ach, 4, 1);
            sqlite3_step(ach);
            sqlite3_reset(ach);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has any.
    sqlite3_finalize(stat);
    sqlite3_finalize(ach);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreRawSqlite)->Unit(benchmark::kMicrosecond);

// A store folder whose database holds the user's statistics and n entries on one board.
std::string FilledStore(int entries)
{
    // The store itself creates the database and its tables; the board entries are then inserted
    // through SQLite directly.
    const std::string dir = Folder();
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    {
        // The block ends the store's life before a second connection opens the same file.
        QV::LocalStorefront store;
        store.Start();
        store.RequestCurrentStats();
        for (int i = 0; i < 50; ++i) store.SetStat("STAT_" + std::to_string(i), i);
        store.StoreStats();
        store.Stop();
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/storefront.db").c_str(), &db);
    // One transaction for all the rows; otherwise each of up to 100000 inserts would pay for its
    // own commit.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries(board, user, score, uploaded, details) VALUES(1, ?, ?, ?, zeroblob(16))", -1,
                       &add, nullptr);
    for (int i = 0; i < entries; ++i) {
        sqlite3_bind_int64(add, 1, 1000 + i);
        // Scatters the scores instead of inserting them in order: i = 1 gives 7919, i = 13 gives
        // 2947. As 7919 shares no factor with 100000, no score repeats within 100000 entries, and
        // the product still fits an int.
        sqlite3_bind_int64(add, 2, (i * 7919) % 100000);
        sqlite3_bind_int64(add, 3, i);
        sqlite3_step(add);
        sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return dir;
}

void BM_StartLocal(benchmark::State& state)
{
    // Filled once, outside the timing; each iteration then starts a new store on the same folder.
    const std::string dir = FilledStore(int(state.range(0)));
    for (auto _ : state) {
        QV::LocalStorefront store;
        if (!store.Start()) state.SkipWithError("the store does not start");
        store.Stop();
    }
    QV::Storefront::Instance().SetBackend(nullptr);
    std::filesystem::remove_all(dir);
}
// The two sizes show how start-up time grows with the number of entries, and match those of the
// raw check below.
BENCHMARK(BM_StartLocal)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_QuickCheckRawSqlite(benchmark::State& state)
{
    const std::string dir = FilledStore(int(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open((dir + "/storefront.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_QuickCheckRawSqlite)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
