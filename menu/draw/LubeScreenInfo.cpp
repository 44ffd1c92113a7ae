/*
 * Keeps a holder count beside the record; a surplus release does nothing, and an acquire after the
 * last release starts again from default values.
 */
#include "menu/draw/LubeScreenInfo.h"

#include <memory>

namespace QV {

namespace {
std::unique_ptr<LubeScreenInfo> s_info;
int s_instances = 0;
} // namespace

LubeScreenInfo* qv_Lube_ScreenInfo() { return s_info.get(); }

LubeScreenInfo& qv_Lube_AcquireScreenInfo()
{
    if (!s_info) s_info = std::make_unique<LubeScreenInfo>();
    ++s_instances;
    return *s_info;
}

void qv_Lube_ReleaseScreenInfo()
{
    if (s_instances > 0 && --s_instances == 0) s_info.reset();
}

} // namespace QV
