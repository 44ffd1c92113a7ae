// MessageBoxManager: owns every live message box of the duel presentation. It loads the layout
// files once, makes boxes on request (Show), updates and draws them every frame (newest first,
// after dropping the finished ones), routes a seat's presses to the oldest box that takes that
// seat's input, and answers what the controller, the HUD and the rules ask about open boxes.
// MessageBoxQueryPresentation is the rules' answering interface over it: a rules question
// becomes a box, and the box writes the player's answer into the question.
//
// What a caller must know:
// - Show never closes or replaces a box; several boxes may be live for one seat.
// - A box closed during a frame stays in the list, invisible once faded, until a later Update.
// - The services and the layout context are borrowed and must outlive the manager; the duel's
//   real services are MessageBoxHost, and DuelMessageBoxes (MessageBoxHost.h) makes the host,
//   the manager and the answering interface together for a duel.
// - CloseQueryMessageBoxes acts only while the settings hold a presented question.
// - Main thread only; one manager at a time, reached through MessageBoxManager::Get().
#pragma once

#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxLayout.h"

#include "rules/duel/Query.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace GFX {

class GfxSettings;

class MessageBoxManager {
public:
    static constexpr size_t RESERVED_BOXES = 5;
    static constexpr int32_t HUD_TEXTURE_COUNT = 23;
    static const char* HudTextureName(int32_t index);

    MessageBoxManager(IMessageBoxServices& services, const LayoutContext& context);
    ~MessageBoxManager();
    MessageBoxManager(const MessageBoxManager&) = delete;
    MessageBoxManager& operator=(const MessageBoxManager&) = delete;
    static MessageBoxManager* Get();

    // The 29 layout slots through "#DATA", then the HUD textures. The number of files read.
    int32_t LoadLayouts();
    // A layout file given directly (tests, tools); the slot of a layout kind.
    void SetLayout(int32_t kind, std::unique_ptr<QV::CConfigFile> file);
    void LoadHudTextures();
    const QV::CConfigFile* GetLayout(int32_t kind) const;

    MessageBox* Show(int32_t kind, const MessageBoxContent& content);
    void Update();
    bool HandleInput(int32_t control, const VOR::CPlayer* player);
    bool HandleSeatInput(int32_t seat, int32_t control);
    bool HasOpenBoxFor(int32_t seat, bool skipPassive) const;
    bool HasOpenBoxForPlayer(const VOR::CPlayer* player) const;
    bool ToggleFocusForPlayer(const VOR::CPlayer* player);
    bool AnyVisible() const;
    bool HasHideInfoBox() const;
    void CloseFirstVisible();
    // Only while the settings hold a presented question (GfxSettings::openQueryBox): the
    // controller's acting-player overrides go, the hint manager's instruction and action-info
    // boxes and every visible box close, and the question goes back to its pool.
    void CloseQueryMessageBoxes();
    // The query presentation moves on to its next question: the one presented before (when
    // another) has its box closed and goes back to its pool; next (may be null) becomes the
    // presented question.
    void HandOverPresentedQuestion(VOR::CQueryMessageBox* next);
    // The settings whose presented question the two calls above manage (borrowed; null: none).
    void SetSettings(GfxSettings* settings) { m_settings = settings; }
    GfxSettings* Settings() const { return m_settings; }
    void Shutdown();
    // Every box goes at once, each told to the finished hook first (the duel they show goes).
    void DestroyBoxes();

    // While set (the end-of-game battlefield is viewed) Update does nothing.
    void SetPresentationHold(bool on) { m_hold = on; }
    // Told of each box before it is destroyed (the hint manager forgets its slots).
    void SetBoxFinishedHook(std::function<void(MessageBox&)> hook) { m_onFinished = std::move(hook); }
    const std::vector<std::unique_ptr<MessageBox>>& Boxes() const { return m_boxes; }
    // Whether any box covers a screen point (MessageBox::Covers): the menus under the boxes
    // take no click there.
    bool CoversPoint(float x, float y) const;
    bool Contains(const MessageBox* box) const;
    const std::vector<uint32_t>& HudTextures() const { return m_hudTextures; }
    IMessageBoxServices& Services() const { return m_services; }
    // Whether the seat's input reaches the box (the first such box takes it).
    bool TakesInputFrom(const MessageBox& box, int32_t seat) const;

private:
    void ReleasePresentedQuestion();

    IMessageBoxServices& m_services;
    GfxSettings* m_settings = nullptr;
    LayoutContext m_context;
    MessageBoxLayoutFiles m_files;
    std::map<int32_t, std::unique_ptr<QV::CConfigFile>> m_overrides; // by slot
    std::vector<std::unique_ptr<MessageBox>> m_boxes;                // oldest first
    std::vector<uint32_t> m_hudTextures;
    std::function<void(MessageBox&)> m_onFinished;
    bool m_hold = false;
};

// The rules' answering interface over the manager: the message-box half is real (open, update,
// select, amount, trim, close, close all, remove by key); ShowQuery, the colour, number and
// target panels, belongs to the query presenter and is handed to the shower set here (none set:
// the presenter finds the query on its next frame).
class MessageBoxQueryPresentation : public VOR::IQueryPresentation {
public:
    explicit MessageBoxQueryPresentation(MessageBoxManager& manager) : m_manager(manager) {}

    // The layout kind a rules layout number asks for; the box's type follows from its file.
    static int32_t KindForLayout(int32_t layout);

    VOR::QueryBoxHandle OpenMessageBox(VOR::CQueryMessageBox& query, const VOR::MessageBoxLayout& layout) override;
    void UpdateMessageBoxItem(VOR::QueryBoxHandle box, int32_t index, const VOR::MessageBoxChoice& choice) override;
    void SelectMessageBoxItem(VOR::QueryBoxHandle box, int32_t index) override;
    void SetMessageBoxItemAmount(VOR::QueryBoxHandle box, int32_t index, int32_t key, int32_t amount, int32_t value) override;
    void TrimMessageBox(VOR::QueryBoxHandle box, int32_t count) override;
    void CloseMessageBox(VOR::QueryBoxHandle box) override;
    void CloseQueryBoxes() override;
    void ShowQuery(VOR::CQueryBase& query) override
    {
        if (m_shower) m_shower(query);
    }
    void SetQueryShower(std::function<void(VOR::CQueryBase&)> shower) { m_shower = std::move(shower); }
    void RemoveMessageBoxItemsWithKey(VOR::QueryBoxHandle box, int32_t key) override;

    // The live box of a handle, null once it went.
    MessageBox* Find(VOR::QueryBoxHandle box) const;

private:
    MessageBoxManager& m_manager;
    std::function<void(VOR::CQueryBase&)> m_shower;
};

} // namespace GFX
