/*
 * Routes the message boxes' requests to whichever duel, controller, hint manager or hook is set,
 * testing each one before use so that an unset one gives a neutral answer. Image handles are state
 * the host owns itself: a layout obtains one by name, and a handle is later turned back into its
 * image. DuelMessageBoxes joins the host to a box manager and places its answering interface in
 * the duel's query pool. Attach makes these links, and Detach undoes them while the duel still
 * exists.
 */
#include "game/gfx/hud/MessageBoxHost.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/render/Image.h"
#include "engine/system/Language.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

namespace GFX {

MessageBoxHost::~MessageBoxHost() { ReleaseImages(); }

float MessageBoxHost::Now() const
{
    const VOR::IShellServices* shell = m_duel ? m_duel->GetServices().shell : nullptr;
    return shell ? shell->GameClockSeconds() : 0.0f;
}

void MessageBoxHost::PlaySound(int32_t event, float pitch)
{
    // A set output takes over completely; returning here keeps the shell from playing the same
    // event a second time.
    if (m_sound) {
        m_sound(event, pitch);
        return;
    }
    if (VOR::IShellServices* shell = m_duel ? m_duel->GetServices().shell : nullptr) shell->PlaySound(event, 1.0f);
}

int32_t MessageBoxHost::DeviceKind(int32_t seat) const
{
    return m_deviceKinds ? m_deviceKinds(seat) : -1;
}

VOR::CPlayer* MessageBoxHost::PlayerOfSeat(int32_t seat) const
{
    return m_duel && seat >= 0 ? m_duel->FindPlayerByNetworkIndex(seat) : nullptr;
}

float MessageBoxHost::LongestPresentationDelay() const
{
    return m_presentation ? m_presentation->GetLongestPresentationDelay() : 0.0f;
}

bool MessageBoxHost::IsJapanese() const
{
    return (m_language >= 0 ? m_language : qv_CurrentLanguage()) == QV_LANGUAGE_JAPANESE;
}

void MessageBoxHost::KeepHand(VOR::CPlayer* player)
{
    if (m_controller) m_controller->KeepHand(player);
}

void MessageBoxHost::TakeMulligan(VOR::CPlayer* player)
{
    if (m_controller) m_controller->TakeMulligan(player);
}

void MessageBoxHost::DismissHintBox(VOR::CPlayer* player, bool remember)
{
    if (m_hints) m_hints->DismissHintBox(player, remember);
}

void MessageBoxHost::ResetHeldControls(int32_t seat)
{
    if (m_controller) m_controller->ResetHeldControls(seat);
}

void MessageBoxHost::CloseInstructionBox()
{
    if (m_hints) m_hints->CloseInstructionBox();
}

void MessageBoxHost::CloseActionInfoBox()
{
    if (m_hints) m_hints->CloseActionInfoBox();
}

void MessageBoxHost::RequestRestart()
{
    if (m_restart) m_restart();
}

// Walks the players in the duel's order, skipping null entries. Null means no duel or no local
// human, and both Record methods then send nothing.
VOR::CPlayer* MessageBoxHost::PrimaryPlayer() const
{
    if (!m_duel) return nullptr;
    for (VOR::CPlayer* player : m_duel->GetPlayers())
        if (player && player->IsLocalHuman()) return player;
    return nullptr;
}

void MessageBoxHost::RecordHintClosed(int32_t metricsValue, bool dontShowAgain)
{
    const VOR::CPlayer* primary = PrimaryPlayer();
    if (!primary || !m_metrics) return;
    m_metrics->HintClosed(*primary, m_controller ? m_controller->FocusedCard() : nullptr, metricsValue,
                          dontShowAgain ? MB_KEY_DONT_SHOW_AGAIN : 0);
}

void MessageBoxHost::RecordBoxShown()
{
    const VOR::CPlayer* primary = PrimaryPlayer();
    if (!primary || !m_metrics) return;
    m_metrics->BoxShown(*primary, m_controller ? m_controller->FocusedCard() : nullptr);
}

void MessageBoxHost::TutorialBoxClosed()
{
    if (m_tutorial) m_tutorial();
}

void MessageBoxHost::RestoreFocusAfterQuery(VOR::CPlayer* player, VOR::CObject* object)
{
    if (m_controller) m_controller->RestoreFocusAfterQuery(player, object);
}

void MessageBoxHost::FocusHand(VOR::CPlayer* player)
{
    if (m_controller) m_controller->FocusHand(player);
}

void MessageBoxHost::ZoomCard(VOR::CPlayer* player, VOR::CObject* card, bool onRequest)
{
    if (m_controller) m_controller->ZoomCard(player, card, onRequest);
}

void MessageBoxHost::ReturnFocusToTable(VOR::CPlayer* player)
{
    if (m_controller) m_controller->ReturnFocusToTable(player);
}

void MessageBoxHost::ClearActingPlayerOverrides()
{
    if (m_controller) m_controller->ClearActingPlayerOverrides();
}

bool MessageBoxHost::IsHandSelecting(VOR::CPlayer* player) const
{
    return m_controller && m_controller->IsHandSelecting(player);
}

void MessageBoxHost::OpenInGameMenu(VOR::CPlayer* player)
{
    if (m_controller) m_controller->OpenInGameMenu(player);
}

void MessageBoxHost::WinGame(VOR::CPlayer* player)
{
    if (!player || !player->GetTeam() || !m_duel) return;
    // The win goes to the whole team, and must be in place before the duel is asked to check for
    // game over.
    player->GetTeam()->WinGame();
    m_duel->CheckForGameOver();
}

bool MessageBoxHost::ApplyRewind()
{
    return m_duel && m_duel->ApplyNetworkRewind();
}

// Reading consumes the value: after SetPendingValue(p, 3) the first call returns 3 and the next
// returns 0. A stored 0 looks the same as none.
int32_t MessageBoxHost::TakePendingValue(VOR::CPlayer& player)
{
    const auto it = m_pending.find(&player);
    if (it == m_pending.end()) return 0;
    const int32_t value = it->second;
    m_pending.erase(it);
    return value;
}

MessageBoxPointer MessageBoxHost::Pointer() const { return m_controller ? m_controller->Pointer() : MessageBoxPointer{}; }

HotspotRegistry* MessageBoxHost::Hotspots() const { return m_settings ? &m_settings->hotspots : nullptr; }

// Handles count from 1, so handle 3 is m_images[2]; 0 and handles past the end give null.
qvImage* MessageBoxHost::Image(uint32_t handle) const
{
    return handle >= 1 && handle <= m_images.size() ? m_images[handle - 1] : nullptr;
}

// On false, handle, width and height are left as the caller had them. The size returned is the
// image's own, unscaled.
bool MessageBoxHost::FindImage(const std::string& name, uint32_t& handle, float& width, float& height)
{
    if (name.empty()) return false;
    const auto known = m_imageHandles.find(name);
    qvImage* image = nullptr;
    if (known != m_imageHandles.end()) {
        handle = known->second;
        image = m_images[handle - 1];
    } else {
        if (m_missingImages.count(name) != 0) return false;
        image = qv_Image_Load(name.c_str());
        if (!image) {
            m_missingImages.insert(name);
            return false;
        }
        m_images.push_back(image);
        // Taken after the push, so the first image gets handle 1 and 0 stays free to mean no
        // image.
        handle = uint32_t(m_images.size());
        m_imageHandles.emplace(name, handle);
    }
    width = float(image->width);
    height = float(image->height);
    return true;
}

// Numbering starts at 1 again afterwards, so a handle given out earlier may then give null or a
// different image. Layouts holding such handles have to be read again.
void MessageBoxHost::ReleaseImages()
{
    for (qvImage* image : m_images) qv_Image_Release(image);
    m_images.clear();
    m_imageHandles.clear();
    m_missingImages.clear();
}

// ---- the duel's boxes ----------------------------------------------------------------------------

LayoutContext DuelMessageBoxes::WithImages(LayoutContext context, IMessageBoxImages* images)
{
    // The context is a copy, so the caller's own stays unchanged; an image source the caller
    // supplied is kept.
    if (!context.images) context.images = images;
    return context;
}

// m_host is declared before m_manager and so is already built when its address is passed. The hook
// looks up the hint manager at each call, so it may be set later.
DuelMessageBoxes::DuelMessageBoxes(const LayoutContext& context) : m_manager(m_host, WithImages(context, &m_host))
{
    // The hint manager forgets its slots of a box before the box goes.
    m_manager.SetBoxFinishedHook([this](MessageBox& box) {
        if (IHintBoxes* hints = m_host.HintBoxes()) hints->ForgetFinishedBox(box);
    });
}

// Runs before the members are destroyed, so the query pool lets go of m_queries and the boxes go
// while host and manager still exist.
DuelMessageBoxes::~DuelMessageBoxes() { Detach(); }

void DuelMessageBoxes::Attach(VOR::CDuel& duel, CDuelPresentation& presentation, GfxSettings& settings)
{
    // Attaching again first unhooks the former duel; otherwise its query pool would keep pointing
    // at m_queries.
    if (m_duel) Detach();
    m_duel = &duel;
    m_host.SetDuel(&duel);
    m_host.SetPresentation(&presentation);
    m_host.SetSettings(&settings);
    m_manager.SetSettings(&settings);
    if (!m_layoutsRead) {
        m_manager.LoadLayouts();
        m_layoutsRead = true;
    }
    // The services are fetched, changed in one field and put back, which keeps the pool's other
    // services.
    VOR::QueryServices services = duel.GetQueryPool().GetServices();
    services.presentation = &m_queries;
    duel.GetQueryPool().SetServices(services);
}

// The order matters: the pool is unhooked first, then the boxes go while the host still has its
// duel and settings, and last the borrowed pointers are cleared. A second call does nothing.
void DuelMessageBoxes::Detach()
{
    if (!m_duel) return;
    VOR::QueryServices services = m_duel->GetQueryPool().GetServices();
    // Cleared if it is still ours; a presentation installed by someone else since Attach stays.
    if (services.presentation == &m_queries) services.presentation = nullptr;
    m_duel->GetQueryPool().SetServices(services);
    m_manager.DestroyBoxes();
    m_manager.SetSettings(nullptr);
    m_host.SetDuel(nullptr);
    m_host.SetPresentation(nullptr);
    m_host.SetSettings(nullptr);
    m_duel = nullptr;
}

} // namespace GFX
