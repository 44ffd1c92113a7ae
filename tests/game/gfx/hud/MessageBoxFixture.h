// A message-box manager over our 28 layout files (read from the checkout), with services that
// record what the boxes ask of the presentation: a settable game clock, the sounds played, the
// seats' input devices, the controller and hint-manager calls, and a hot-spot registry.
#pragma once

#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mb_test {

// Supplies a real MessageBoxManager with layouts parsed from the checkout's files, and with
// services that answer from plain fields and log requests in vectors. BoxFixture builds the
// services, the context and the manager, then loads the layouts. A test shows a box, lets Settle
// run frames and move the clock, acts on the box and reads the logs. Time stands still unless a
// test or Settle changes it.
inline std::string ReadLayoutText(const std::string& file)
{
    // A file that cannot be opened gives an empty string, not an error, so the caller sees an
    // empty layout text.
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/MBCONFIGS/" + file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A box of layout 29 for the owner's seat, titled "CHOOSE", as the target questions show it;
// null when the manager shows none.
inline GFX::MessageBox* ShowChooseBox(GFX::MessageBoxManager& manager, VOR::CPlayer* owner)
{
    // Static because content holds only its address, which therefore stays valid after this
    // function returns.
    static const std::wstring title = L"CHOOSE";
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    content.ownerPlayer = owner;
    content.titles = &title;
    return manager.Show(29, content);
}

// Every image is 64 x 32 pixels.
struct Images : GFX::IMessageBoxImages {
    bool FindImage(const std::string& name, uint32_t& handle, float& width, float& height) override
    {
        if (missing.count(name) != 0) return false;
        // Setting the lowest bit keeps the handle from ever being 0, which stands for no image.
        // The same name gives the same handle throughout a run.
        handle = uint32_t(std::hash<std::string>()(name) | 1u);
        width = 64.0f;
        height = 32.0f;
        return true;
    }
    // Used as a set: FindImage only asks whether the name is present, so the mapped number has no
    // effect.
    std::map<std::string, int> missing;
};

// Most requests go as words into the one list calls, which keeps their order but not the player
// they were for. Sounds and metrics have lists of their own, so their order relative to calls is
// not recorded.
struct Services : GFX::IMessageBoxServices {
    float Now() const override { return now; }
    void PlaySound(int32_t event, float pitch) override { sounds.emplace_back(event, pitch); }
    int32_t DeviceKind(int32_t seat) const override
    {
        const auto it = devices.find(seat);
        return it == devices.end() ? -1 : it->second;
    }
    float LongestPresentationDelay() const override { return delay; }
    void KeepHand(VOR::CPlayer*) override { calls.push_back("keep"); }
    void TakeMulligan(VOR::CPlayer*) override { calls.push_back("mulligan"); }
    void DismissHintBox(VOR::CPlayer*, bool remember) override { calls.push_back(remember ? "dismiss-remember" : "dismiss"); }
    void CloseInstructionBox() override { calls.push_back("close-instruction"); }
    void RequestRestart() override { calls.push_back("restart"); }
    void RecordHintClosed(int32_t value, bool dontShow) override { metrics.emplace_back(value, dontShow); }
    void TutorialBoxClosed() override { calls.push_back("tutorial"); }
    void RestoreFocusAfterQuery(VOR::CPlayer*, VOR::CObject*) override { calls.push_back("restore-focus"); }
    void FocusHand(VOR::CPlayer*) override { calls.push_back("focus-hand"); }
    void ReturnFocusToTable(VOR::CPlayer*) override { calls.push_back("focus-table"); }
    void ClearActingPlayerOverrides() override { calls.push_back("clear-overrides"); }
    bool IsHandSelecting(VOR::CPlayer*) const override { return handSelecting; }
    void OpenInGameMenu(VOR::CPlayer*) override { calls.push_back("in-game-menu"); }
    void CloseActionInfoBox() override { calls.push_back("close-action-info"); }
    void WinGame(VOR::CPlayer*) override { calls.push_back("win"); }
    bool ApplyRewind() override
    {
        calls.push_back("rewind");
        return true;
    }
    void StepBack(VOR::CQueryBase&) override { calls.push_back("step-17"); }
    // Hands the value out once: with pending at 3 the first call returns 3 and the next returns 0.
    int32_t TakePendingValue(VOR::CPlayer&) override { return std::exchange(pending, 0); }
    GFX::MessageBoxPointer Pointer() const override { return pointer; }
    GFX::HotspotRegistry* Hotspots() const override { return &hotspots; }
    int32_t SeatOf(const VOR::CPlayer* player) const override
    {
        if (!player) return GFX::SEAT_NONE;
        // Compares by address in ascending seat order, so a player entered under two seats is
        // reported at the lower one.
        for (const auto& [seat, p] : players)
            if (p == player) return seat;
        // The qualified name calls the base implementation directly; an unqualified call would
        // come back here without end.
        return GFX::IMessageBoxServices::SeatOf(player);
    }
    VOR::CPlayer* PlayerOfSeat(int32_t seat) const override
    {
        const auto it = players.find(seat);
        return it == players.end() ? nullptr : it->second;
    }

    float now = 100.0f;
    float delay = 0.0f;
    int32_t pending = 0;
    bool handSelecting = false;
    std::map<int32_t, int32_t> devices;
    std::map<int32_t, VOR::CPlayer*> players;
    std::vector<std::pair<int32_t, float>> sounds;
    std::vector<std::string> calls;
    std::vector<std::pair<int32_t, bool>> metrics;
    GFX::MessageBoxPointer pointer;
    // Mutable because Hotspots() is const yet hands out a pointer through which the registry can
    // be changed.
    mutable GFX::HotspotRegistry hotspots;
};

// Our English duel-time texts (the boxes' button labels among them) as the text table in use.
inline void LoadOurDuelTexts()
{
    const std::string data = [] {
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    // A failed assertion returns from this function only; the calling test goes on unless it
    // checks for the failure itself.
    ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), data.data(), data.size(), "BRANNOC_CORE"), 0);
}

// The file of each layout kind, by slot.
inline void SetOurLayouts(GFX::MessageBoxManager& manager, const std::map<int32_t, std::string>& replaced = {})
{
    for (int32_t kind = 0; kind <= 30; ++kind) {
        const int32_t slot = GFX::MessageBoxLayoutFiles::SlotOfKind(kind);
        if (slot < 0) continue;
        std::string path = GFX::MessageBoxLayoutFiles::SlotFile(slot);
        // Keeps what follows the last backslash. Without one, rfind gives npos and adding 1 wraps
        // to 0, so the whole path is kept.
        path = path.substr(path.rfind('\\') + 1);
        // Looked up by kind, not by file name, so one of two kinds that share a file can be
        // replaced alone.
        const auto it = replaced.find(kind);
        const std::string text = it != replaced.end() ? it->second : ReadLayoutText(path);
        manager.SetLayout(kind, std::make_unique<QV::CConfigFile>(text.c_str(), text.size(), path.c_str()));
    }
}

class BoxFixture : public ::testing::Test {
protected:
    BoxFixture() { SetOurLayouts(manager); }

    GFX::LayoutContext Context(float w = 1920.0f, float h = 1080.0f)
    {
        GFX::LayoutContext c;
        c.screenWidth = w;
        c.screenHeight = h;
        c.images = &images;
        return c;
    }

    // A box of a layout kind for a seat, with one page of texts.
    GFX::MessageBox* Show(int32_t kind, int32_t seat = 0, const std::wstring& title = L"TITLE", const std::wstring& body = L"Body text.",
                          int32_t removeButtons = 0)
    {
        // The texts are kept in members because content takes raw pointers to them; they stay in
        // place until the next Show overwrites them.
        titles.assign(1, title);
        bodies.assign(1, body);
        GFX::MessageBoxContent content;
        GFX::MessageBoxContent_Init(content);
        content.ownerSeat = seat;
        content.titles = titles.data();
        content.bodies = bodies.data();
        content.removeButtons = removeButtons;
        return manager.Show(kind, content);
    }

    // Frames until every opening transition ended (the first frame only records their start).
    void Settle(int frames = 4, float step = 0.3f)
    {
        for (int i = 0; i < frames; ++i) {
            // The clock moves after the update, so the default four frames run at 0, 0.3, 0.6 and
            // 0.9 seconds from the start. The clock then stands at 1.2, which the boxes first see
            // at the next Update.
            manager.Update();
            services.now += step;
        }
    }

    // Declaration order matters here: Context() takes the address of images, and manager is built
    // from services and context. Destruction runs in reverse, so the manager goes first.
    Images images;
    Services services;
    GFX::LayoutContext context = Context();
    GFX::MessageBoxManager manager{services, context};
    std::vector<std::wstring> titles, bodies;
};

} // namespace mb_test
