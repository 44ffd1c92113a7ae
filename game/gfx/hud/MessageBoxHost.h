// MessageBoxHost: the message boxes' services over a running duel - what every box asks of the
// presentation around it. The clock is the duel's game clock; the seats and their players come
// from the duel; the presentation delay from the duel presentation; the hot spots go to the
// settings' registry; images are loaded by name through the image loader and held until the
// host goes; the take-over and rewind boxes reach the rules. What lies above the presentation -
// the game's controls (device kinds), the online metrics (events 3 and 2), the sound output -
// and the player controller, the hint manager and the tutorial are reached through seams the
// application fills (game/duelscreen/MessageBoxWiring.h wires the controls and the metrics); an unfilled
// seam does what a duel without that neighbour does (nothing).
//
// What a caller must know:
// - The duel, the presentation and the seams are borrowed: set them before the first box opens
//   and clear them (SetDuel(nullptr)) before they go. One host serves one manager.
// - Images found through FindImage are referenced until the host is destroyed or ReleaseImages.
// - Main thread only.
#pragma once

#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxLayout.h"
#include "game/gfx/hud/MessageBoxManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VOR {
class CCardSpec;
class CDuel;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class GfxSettings;

// The hint manager as the boxes see it.
class IHintBoxes {
public:
    virtual ~IHintBoxes() = default;
    virtual void CloseInstructionBox() {}
    virtual void CloseActionInfoBox() {}
    virtual void DismissHintBox(VOR::CPlayer* /*player*/, bool /*remember*/) {}
    // A box is about to be destroyed: slots holding it are forgotten.
    virtual void ForgetFinishedBox(const MessageBox& /*box*/) {}
};

// The online metrics' message-box events, given the primary local player and its focused card.
class IBoxMetrics {
public:
    virtual ~IBoxMetrics() = default;
    virtual void BoxShown(const VOR::CPlayer& /*primary*/, const VOR::CCardSpec* /*focused*/) {}
    // button: the key last pressed (MB_KEY_DONT_SHOW_AGAIN or 0).
    virtual void HintClosed(const VOR::CPlayer& /*primary*/, const VOR::CCardSpec* /*focused*/, int32_t /*metricsValue*/,
                            int32_t /*button*/)
    {
    }
};

// The player controller as the boxes see it.
class IBoxController {
public:
    virtual ~IBoxController() = default;
    virtual void KeepHand(VOR::CPlayer* /*player*/) {}
    virtual void TakeMulligan(VOR::CPlayer* /*player*/) {}
    virtual void ResetHeldControls(int32_t /*seat*/) {}
    virtual void FocusHand(VOR::CPlayer* /*player*/) {}
    virtual void ReturnFocusToTable(VOR::CPlayer* /*player*/) {}
    virtual void RestoreFocusAfterQuery(VOR::CPlayer* /*player*/, VOR::CObject* /*object*/) {}
    virtual void ZoomCard(VOR::CPlayer* /*player*/, VOR::CObject* /*card*/, bool /*onRequest*/) {}
    virtual void ClearActingPlayerOverrides() {}
    virtual bool IsHandSelecting(VOR::CPlayer* /*player*/) const { return false; }
    virtual void OpenInGameMenu(VOR::CPlayer* /*player*/) {}
    virtual MessageBoxPointer Pointer() const { return {}; }
    // The card the primary local player has in focus (the metrics name it), null none.
    virtual const VOR::CCardSpec* FocusedCard() const { return nullptr; }
};

class MessageBoxHost : public IMessageBoxServices, public IMessageBoxImages {
public:
    // Event 53's pitch is the only one that is not 1.
    using SoundOutput = std::function<void(int32_t event, float pitch)>;

    MessageBoxHost() = default;
    ~MessageBoxHost() override;
    MessageBoxHost(const MessageBoxHost&) = delete;
    MessageBoxHost& operator=(const MessageBoxHost&) = delete;

    // ---- what the host stands on ---------------------------------------------------------------
    void SetDuel(VOR::CDuel* duel) { m_duel = duel; }
    VOR::CDuel* Duel() const { return m_duel; }
    void SetPresentation(CDuelPresentation* presentation) { m_presentation = presentation; }
    // The settings' hot-spot registry takes the boxes' hot spots.
    void SetSettings(GfxSettings* settings) { m_settings = settings; }
    void SetHintBoxes(IHintBoxes* hints) { m_hints = hints; }
    IHintBoxes* HintBoxes() const { return m_hints; }
    void SetController(IBoxController* controller) { m_controller = controller; }
    IBoxController* Controller() const { return m_controller; }
    // Where sounds go; none: the duel shell's numbered sounds (at volume 1, pitch dropped).
    void SetSoundOutput(SoundOutput output) { m_sound = std::move(output); }
    // The kind of the input device a seat uses (the game's controls), -1 none; none set: -1.
    void SetDeviceKinds(std::function<int32_t(int32_t seat)> kinds) { m_deviceKinds = std::move(kinds); }
    void SetMetrics(IBoxMetrics* metrics) { m_metrics = metrics; }
    void SetTutorialHook(std::function<void()> hook) { m_tutorial = std::move(hook); }
    void SetRestartHook(std::function<void()> hook) { m_restart = std::move(hook); }
    void SetVisibleArea(const std::array<float, 4>& area) { m_area = area; }
    // The "%d" of a player's next question title (the player record's pending value).
    void SetPendingValue(const VOR::CPlayer* player, int32_t value) { m_pending[player] = value; }
    // A language other than the current one (tests); -1: the current language.
    void SetLanguage(int32_t language) { m_language = language; }

    // ---- IMessageBoxServices -------------------------------------------------------------------
    float Now() const override;
    void PlaySound(int32_t event, float pitch) override;
    int32_t DeviceKind(int32_t seat) const override;
    VOR::CPlayer* PlayerOfSeat(int32_t seat) const override;
    float LongestPresentationDelay() const override;
    bool IsJapanese() const override;
    void KeepHand(VOR::CPlayer* player) override;
    void TakeMulligan(VOR::CPlayer* player) override;
    void DismissHintBox(VOR::CPlayer* player, bool remember) override;
    void ResetHeldControls(int32_t seat) override;
    void CloseInstructionBox() override;
    void RequestRestart() override;
    void RecordHintClosed(int32_t metricsValue, bool dontShowAgain) override;
    void RecordBoxShown() override;
    void TutorialBoxClosed() override;
    void RestoreFocusAfterQuery(VOR::CPlayer* player, VOR::CObject* object) override;
    void FocusHand(VOR::CPlayer* player) override;
    void ZoomCard(VOR::CPlayer* player, VOR::CObject* card, bool onRequest) override;
    void WinGame(VOR::CPlayer* player) override;
    bool ApplyRewind() override;
    int32_t TakePendingValue(VOR::CPlayer& player) override;
    MessageBoxPointer Pointer() const override;
    HotspotRegistry* Hotspots() const override;
    qvImage* Image(uint32_t handle) const override;
    std::array<float, 4> VisibleArea() const override { return m_area; }
    void ReturnFocusToTable(VOR::CPlayer* player) override;
    void ClearActingPlayerOverrides() override;
    bool IsHandSelecting(VOR::CPlayer* player) const override;
    void OpenInGameMenu(VOR::CPlayer* player) override;
    void CloseActionInfoBox() override;

    // ---- IMessageBoxImages ---------------------------------------------------------------------
    // Loads the image once (the loader's name, "\" or "/" separated); its handle is its place in
    // the host's table, from 1. A name that does not load is not looked for again until
    // ReleaseImages.
    bool FindImage(const std::string& name, uint32_t& handle, float& width, float& height) override;
    void ReleaseImages();
    size_t ImageCount() const { return m_images.size(); }

private:
    // The primary local player: the first local human of the duel.
    VOR::CPlayer* PrimaryPlayer() const;

    VOR::CDuel* m_duel = nullptr;
    CDuelPresentation* m_presentation = nullptr;
    GfxSettings* m_settings = nullptr;
    IHintBoxes* m_hints = nullptr;
    IBoxController* m_controller = nullptr;
    SoundOutput m_sound;
    std::function<int32_t(int32_t)> m_deviceKinds;
    IBoxMetrics* m_metrics = nullptr;
    std::function<void()> m_tutorial, m_restart;
    std::array<float, 4> m_area = {0.0f, 0.0f, 1920.0f, 1080.0f};
    int32_t m_language = -1;
    std::map<const VOR::CPlayer*, int32_t> m_pending;
    std::vector<qvImage*> m_images;
    std::map<std::string, uint32_t> m_imageHandles;
    std::set<std::string> m_missingImages; // names that did not load: not looked for again
};

// The duel's message boxes as its builder makes them: the host, the manager over it and the
// rules' answering interface, attached to a duel so that its questions to a local human seat
// open boxes (the duel's query pool shows its message-box questions here). Attach after the
// duel is made, Detach before it goes; Update once a frame after the presentation's update.
class DuelMessageBoxes {
public:
    // context: the screen and fonts; its images null: the host loads them by name.
    explicit DuelMessageBoxes(const LayoutContext& context);
    ~DuelMessageBoxes();
    DuelMessageBoxes(const DuelMessageBoxes&) = delete;
    DuelMessageBoxes& operator=(const DuelMessageBoxes&) = delete;

    // The layouts are read through "#DATA" once, on the first Attach that finds them unread.
    void Attach(VOR::CDuel& duel, CDuelPresentation& presentation, GfxSettings& settings);
    // Every box goes; the query pool's presentation is the headless one again.
    void Detach();
    void Update() { m_manager.Update(); }
    bool Attached() const { return m_duel != nullptr; }

    MessageBoxHost& Host() { return m_host; }
    MessageBoxManager& Manager() { return m_manager; }
    MessageBoxQueryPresentation& Queries() { return m_queries; }

private:
    static LayoutContext WithImages(LayoutContext context, IMessageBoxImages* images);

    MessageBoxHost m_host;
    MessageBoxManager m_manager;
    MessageBoxQueryPresentation m_queries{m_manager};
    VOR::CDuel* m_duel = nullptr;
    bool m_layoutsRead = false;
};

} // namespace GFX
