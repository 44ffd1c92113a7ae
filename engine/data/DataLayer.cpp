#include "engine/data/DataLayer.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Wad.h"
#include "engine/system/Engine.h"

#include <atomic>

namespace {

int StartData(const qvStartupSettings&)
{
    qv_FileSystem_Reset();
    qv_Wad_InstallArchiveOpener();
    return 0;
}

// Mounted archives hold open files: they go before the memory manager does.
void StopData() { qv_FileSystem_Reset(); }

} // namespace

bool qv_Data_RegisterEngineHooks()
{
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return true;
    return qv_Engine_AddSubsystem(QV_ENGINE_ORDER_FILES, "files", StartData, StopData) != 0;
}
