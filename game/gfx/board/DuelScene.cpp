#include "game/gfx/board/DuelScene.h"

#include "game/gfx/DuelPresentation.h"

#include "engine/render/Font.h"
#include "engine/scene/Lump.h"

namespace GFX {

DuelScene::~DuelScene() { Release(); }

bool DuelScene::MountArt(const std::string& artRoot, std::string& why)
{
    if (m_mounted)
        return true;
    m_artRoot = artRoot.empty() ? BoardArtRoot() : artRoot;
    m_mounted = MountBoardArt(m_artRoot, why);
    return m_mounted;
}

bool DuelScene::Load(CDuelPresentation& presentation, const GfxSettings& settings, int32_t layoutKind, std::string& why,
                     int32_t viewingSeat)
{
    if (m_presentation != nullptr)
        Release();
    if (!m_mounted && !MountArt("", why))
        return false;
    m_font = qv_Font_Load(CARD_FONT);
    m_faces = std::make_unique<CardFaces>(m_resources, settings, m_font != nullptr ? m_font : qv_Font_GetDefault());
    CCard::SetFaceBuilder(m_faces.get());
    m_board = std::make_unique<BoardScene>(m_resources, presentation.GetTableLayout().Get(layoutKind));
    m_board->SetFieldOfView(settings.fieldOfView16x9);
    // The hand fanned towards the camera is the seat the table is seen from.
    if (viewingSeat >= 0 && viewingSeat < 32)
        m_board->SetViewingSeats(1u << uint32_t(viewingSeat));
    m_presentation = &presentation;
    m_viewingSeat = viewingSeat;
    CoinToss& coin = presentation.Coin();
    if (!coin.loaded)
        coin.Load();
    const TableLayoutKind& table = presentation.GetTableLayout().Get(layoutKind);
    if (!m_board->Load(why) || !m_board->LoadCoin(coin, viewingSeat, why) ||
        !(m_markers = std::make_unique<BoardMarkers>(m_resources, *m_board, settings))->Load(why) ||
        !m_activator.Load(m_resources, settings, m_board->Overlay(),
                          qvV3{table.stackColumn, 0.2f, table.seats[0].anchor.z + 1.0f}, why, m_board.get()) ||
        !m_recordActivator.Load(m_resources, m_board->Overlay(), why, m_board.get())) {
        Release();
        return false;
    }
    // The rules' rolls of the planar die are shown on ours.
    presentation.SetPlanarDie(&m_die);
    // Models the rules made before the builder was installed get their faces now.
    for (CCard* card : presentation.Cards())
        if (card->face == nullptr && card->HasRenderData())
            m_faces->BuildFace(*card);
    return true;
}

void DuelScene::Update(float now)
{
    if (m_presentation == nullptr)
        return;
    // The table is seen for the viewing seat's player: what is hidden from it shows its back.
    m_faces->SetViewer(m_presentation->Table().PlayerAtSeat(m_viewingSeat));
    m_faces->RefreshLooks();
    m_board->Update(*m_presentation);
    if (m_markers != nullptr)
        m_markers->Update(*m_presentation, now);
    m_die.Update(now);
}

void DuelScene::OnDisplayDeviceReset()
{
    if (m_faces != nullptr)
        m_faces->RebuildFaces();
}

void DuelScene::Release()
{
    if (m_presentation != nullptr) {
        if (m_board != nullptr)
            m_board->DetachCards(*m_presentation);
        m_presentation->Coin().Release();
        if (m_presentation->PlanarDieView() == &m_die)
            m_presentation->SetPlanarDie(nullptr);
    }
    if (CCard::FaceBuilder() == m_faces.get())
        CCard::SetFaceBuilder(nullptr);
    m_faces.reset();            // every face the builder made goes with it
    m_markers.reset();          // its lumps hang under the board's
    m_recordActivator.Unload(); // so do the activators' lumps
    m_activator.Unload();
    m_board.reset();
    m_resources.ReleaseAll();
    if (m_font != nullptr)
        qv_Font_Release(m_font);
    m_font = nullptr;
    if (m_mounted)
        UnmountBoardArt(m_artRoot);
    m_mounted = false;
    m_presentation = nullptr;
}

} // namespace GFX
