// CLubePlatformEMU: the menus' platform emulator object "platform_emu" (class "LUBEPlatformEMU"),
// a development aid that keeps a table of emulated devices the debug link may select by number.
// The scripts' way to add a device stores nothing, so the table stays empty and a selection
// finds nothing; the object exists so that scripts written for the emulator run unchanged.
//
// What a caller must know:
// - "add_device" takes text, text, u32, u32, u32 (a missing or mistyped one raises the binding's
//   parameter error) and stores nothing; "remove_all" does nothing.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/PrintService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace QV {
class IMenuSystem;
}

class CLubePlatformEMU : public CLuaClass<CLubePlatformEMU>, public QV::IDbgCallBack {
public:
    struct Device {
        std::string name, platform;
    };

    CLubePlatformEMU() = default;
    ~CLubePlatformEMU() override;
    CLubePlatformEMU(const CLubePlatformEMU&) = delete;
    CLubePlatformEMU& operator=(const CLubePlatformEMU&) = delete;

    void SetMenuSystem(QV::IMenuSystem* menus) { m_menus = menus; }
    QV::IMenuSystem* MenuSystem() const { return m_menus; }
    // Creates the class in the state, fills it and publishes the object (an empty stack).
    void Publish(IStack& stack) { Register(stack, this); }

    // QV::IDbgCallBack: a number without a device changes nothing (always, here).
    void SelectItem(int number) override;
    void NotifyChanged() override {}
    void NotifyReset() override {}

    void Clear();
    size_t DeviceCount() const { return m_devices.size(); }
    int32_t Count() const { return m_count; }
    int32_t SelectedDevice() const { return m_selected; }

    int add_device(IStack& stack);
    int remove_all(IStack& stack);

    static const char* LuaClassName() { return "LUBEPlatformEMU"; }
    static const char* LuaGlobalName() { return "platform_emu"; }
    static const LuaMethodEntry<CLubePlatformEMU>* LuaMethods();

private:
    QV::IMenuSystem* m_menus = nullptr;
    std::map<int32_t, std::unique_ptr<Device>> m_devices;
    int32_t m_count = 0;
    int32_t m_selected = -1;
};
