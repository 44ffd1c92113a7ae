// The engine life cycle and its hook tables.
#include "engine/system/Engine.h"

#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Jobs.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <mutex>

namespace {

struct Hook {
    int id = 0;
    int order = 0;
    char name[32] = {};
    qvStartupHook start = nullptr;
    qvShutdownHook stop = nullptr;
    qvFrameHook frame = nullptr;
    bool active = false; // started, so its stop runs at shut-down
};

// Kept sorted by order key, registration order within a key.
struct HookTable {
    Hook entries[QV_ENGINE_MAX_HOOKS];
    int count = 0;
};

// Constant-initialised: hooks may be registered from static initialisers of any file.
std::mutex s_hookLock;
HookTable s_subsystems;
HookTable s_frames;
int s_nextId = 1;
std::mutex s_lifeLock; // one start-up or shut-down at a time
std::atomic<bool> s_running{false};
qvStartupSettings s_settings;
constexpr uint32_t kPoolStopMs = 2000;

int Insert(HookTable& table, Hook hook)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    if (table.count == QV_ENGINE_MAX_HOOKS) {
        qv_Fail(QV_ERR_NO_MEMORY);
        return 0;
    }
    int at = table.count;
    while (at > 0 && table.entries[at - 1].order > hook.order) {
        table.entries[at] = table.entries[at - 1];
        --at;
    }
    hook.id = s_nextId++;
    table.entries[at] = hook;
    ++table.count;
    return hook.id;
}

bool Remove(HookTable& table, int id)
{
    for (int i = 0; i < table.count; ++i) {
        if (table.entries[i].id != id) continue;
        for (int j = i + 1; j < table.count; ++j) table.entries[j - 1] = table.entries[j];
        --table.count;
        return true;
    }
    return false;
}

// Hooks run on a copy, so that a hook may register or remove hooks.
HookTable Snapshot(const HookTable& table)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    return table;
}

void SetActive(int id, bool active)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    for (int i = 0; i < s_subsystems.count; ++i)
        if (s_subsystems.entries[i].id == id) s_subsystems.entries[i].active = active;
}

// Stops the subsystems of the snapshot marked active, last first.
void StopActive(const HookTable& started)
{
    for (int i = started.count - 1; i >= 0; --i) {
        const Hook& hook = started.entries[i];
        if (!hook.active) continue;
        SetActive(hook.id, false);
        if (hook.stop) hook.stop();
    }
}

// Wide-character case mapping and conversions beyond ASCII need a UTF-8 character type; the
// "C" locale maps ASCII only.
void SetTextLocale()
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
}

// The memory manager comes up with its first request.
bool StartMemory()
{
    if (qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return false;
    qv_Mem_Free(qv_Mem_Alloc(1, 0));
    return qv_Mem_State() == QV_MEM_STATE_RUNNING;
}

// Runs the start-up hooks; on failure stops those already started. Marks the started ones in
// *started and the table.
int RunStartupHooks(const qvStartupSettings& settings, HookTable& started)
{
    try {
        for (int i = 0; i < started.count; ++i) {
            Hook& hook = started.entries[i];
            const int code = hook.start ? hook.start(settings) : 0;
            if (code != 0) {
                std::fprintf(stderr, "Engine start-up failed in '%s' with code %d\n", hook.name, code);
                StopActive(started);
                return code;
            }
            hook.active = true;
            SetActive(hook.id, true);
        }
    } catch (...) {
        StopActive(started);
        throw;
    }
    return 0;
}

} // namespace

int qv_Engine_AddSubsystem(int order, const char* name, qvStartupHook start, qvShutdownHook stop)
{
    if (!start && !stop) {
        qv_Fail(QV_ERR_INVALID_PARAM);
        return 0;
    }
    Hook hook;
    hook.order = order;
    std::snprintf(hook.name, sizeof hook.name, "%s", name ? name : "");
    hook.start = start;
    hook.stop = stop;
    // A stop-only hook has nothing to start, so it belongs to the running engine at once.
    hook.active = !start && s_running.load();
    return Insert(s_subsystems, hook);
}

int qv_Engine_AddFrameHook(int order, const char* name, qvFrameHook frame)
{
    if (!frame) {
        qv_Fail(QV_ERR_INVALID_PARAM);
        return 0;
    }
    Hook hook;
    hook.order = order;
    std::snprintf(hook.name, sizeof hook.name, "%s", name ? name : "");
    hook.frame = frame;
    return Insert(s_frames, hook);
}

bool qv_Engine_RemoveHook(int id)
{
    std::lock_guard<std::mutex> hold(s_hookLock);
    return Remove(s_subsystems, id) || Remove(s_frames, id);
}

int qv_Startup(const qvStartupSettings& settings)
{
    std::lock_guard<std::mutex> life(s_lifeLock);
    if (s_running.load() || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return qv_Fail(QV_ERR_INVALID_PARAM);
    s_settings = settings;
    // The clocks belong to every engine: their start-up and frame steps are wired here, once.
    qv_Clock_RegisterEngineHooks();
    qv_Thread_RecordMainThread();
    SetTextLocale();
    if (!StartMemory()) return qv_Fail(QV_ERR_NO_MEMORY);
    // The main thread allocates the most: it takes the first per-thread pool slot, before the
    // workers, so its small blocks never wait on the memory lock.
    qv_Mem_RegisterThread();
    if (!qv_Jobs_Start(settings.jobWorkers)) return qv_Fail(QV_ERR_NO_MEMORY);

    HookTable started = Snapshot(s_subsystems);
    int code;
    try {
        code = RunStartupHooks(settings, started);
    } catch (...) {
        qv_Jobs_Stop(kPoolStopMs);
        throw;
    }
    if (code != 0) {
        qv_Jobs_Stop(kPoolStopMs);
        return qv_Fail(code);
    }
    s_running.store(true);
    return QV_OK;
}

void qv_Shutdown()
{
    std::lock_guard<std::mutex> life(s_lifeLock);
    if (!s_running.load()) return;
    StopActive(Snapshot(s_subsystems));
    s_running.store(false);
    // Queued work would run against subsystems already gone.
    qv_Jobs_Discard(qv_Jobs_MainList());
    qv_Jobs_Stop(kPoolStopMs);
    // Last: from here on allocations fail and frees are ignored.
    qv_Mem_Shutdown();
}

void qv_UpdateFrame()
{
    if (!s_running.load()) return;
    const HookTable frames = Snapshot(s_frames);
    for (int i = 0; i < frames.count; ++i) frames.entries[i].frame();
}

bool qv_Engine_Running() { return s_running.load(); }

const qvStartupSettings& qv_Engine_Settings() { return s_settings; }
