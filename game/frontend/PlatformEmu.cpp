/*
 * Backs the emulator object's script calls, which read their arguments and keep nothing, and lets
 * a selection through only for a number found in the device map.
 */
#include "game/frontend/PlatformEmu.h"

CLubePlatformEMU::~CLubePlatformEMU() { Clear(); }

void CLubePlatformEMU::SelectItem(int number)
{
    // An unknown number leaves the earlier selection standing, which is -1 at the start.
    if (m_devices.find(number) == m_devices.end()) return;
    m_selected = number;
}

void CLubePlatformEMU::Clear()
{
    m_devices.clear();
    m_count = 0;
}

int CLubePlatformEMU::add_device(IStack& stack)
{
    std::string name, platform;
    uint32_t width = 0, height = 0, flags = 0;
    stack.PopString(name).PopString(platform).PopU32(width).PopU32(height).PopU32(flags);
    return 0;
}

int CLubePlatformEMU::remove_all(IStack& stack)
{
    (void)stack;
    return 0;
}

const LuaMethodEntry<CLubePlatformEMU>* CLubePlatformEMU::LuaMethods()
{
    static const LuaMethodEntry<CLubePlatformEMU> methods[] = {
        {"add_device", &CLubePlatformEMU::add_device},
        {"remove_all", &CLubePlatformEMU::remove_all},
        {nullptr},
    };
    return methods;
}
