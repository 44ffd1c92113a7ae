/*
 * Keeps the open message boxes in one list, oldest first, and lets the rules open and steer them
 * through handles. Show builds a box from its layout files and appends it; Update later drops
 * boxes that have finished closing, then updates and draws the rest from newest to oldest. Seat
 * input goes the other way, to the first box in the list that accepts it. The question on screen
 * is shared through the settings' openQueryBox, and boxes must forget it before it returns to its
 * duel's pool.
 */
#include "game/gfx/hud/MessageBoxManager.h"

#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"

#include <algorithm>
#include <utility>

namespace GFX {

namespace {

// The manager constructed last. Shutdown clears it only if it still points to the manager shutting
// down, so an older one ending late leaves a newer one in place.
MessageBoxManager* g_manager = nullptr;

constexpr const char* HUD_TEXTURES[MessageBoxManager::HUD_TEXTURE_COUNT] = {
    "Art_Assets\\Hud\\resize_box00",
    "Art_Assets\\Hud\\ArrowL",
    "Art_Assets\\Hud\\ArrowR",
    "Art_Assets\\Hud\\scroll_pip",
    "Art_Assets\\Hud\\scroll_back",
    "Art_Assets\\Hud\\scroll_bar",
    "Art_Assets\\Hud\\timer_turn_mask",
    "Art_Assets\\Hud\\timer_turn",
    "Art_Assets\\Hud\\timer_turn_bg",
    "Art_Assets\\Frontend\\control_label",
    "Art_Assets\\Frontend\\control_hud",
    "Art_Assets\\Frontend\\campaign\\node_H",
    "Art_Assets\\Hud\\chooser",
    "Art_Assets\\Textures\\choose_W",
    "Art_Assets\\Textures\\choose_U",
    "Art_Assets\\Textures\\choose_B",
    "Art_Assets\\Textures\\choose_R",
    "Art_Assets\\Textures\\choose_G",
    "Art_Assets\\Textures\\xbox_x",
    "Art_Assets\\Textures\\xbox_a",
    "Art_Assets\\Textures\\xbox_b",
    "Art_Assets\\Textures\\xbox_y",
    "Art_Assets\\Hud\\orb_glow",
};

// SEAT_EVERY matches each seat except SEAT_NONE, which matches only a box whose owner is SEAT_NONE
// too.
bool OwnsSeat(int32_t owner, int32_t seat) { return owner == seat || (owner == SEAT_EVERY && seat != SEAT_NONE); }

} // namespace

const char* MessageBoxManager::HudTextureName(int32_t index)
{
    // Indexes the name table, not the loaded handles: if the first texture fails to load, handle 0
    // belongs to name 1.
    return index >= 0 && index < HUD_TEXTURE_COUNT ? HUD_TEXTURES[index] : nullptr;
}

MessageBoxManager::MessageBoxManager(IMessageBoxServices& services, const LayoutContext& context)
    : m_services(services), m_context(context)
{
    m_boxes.reserve(RESERVED_BOXES);
    g_manager = this;
}

MessageBoxManager::~MessageBoxManager() { Shutdown(); }

MessageBoxManager* MessageBoxManager::Get() { return g_manager; }

int32_t MessageBoxManager::LoadLayouts()
{
    const int32_t read = m_files.Load();
    LoadHudTextures();
    return read;
}

// Stored under the layout kind, not the slot. A null file still counts as an override, so
// GetLayout then returns null instead of falling back to the file read from disk.
void MessageBoxManager::SetLayout(int32_t kind, std::unique_ptr<QV::CConfigFile> file)
{
    m_overrides[kind] = std::move(file);
}

void MessageBoxManager::LoadHudTextures()
{
    // A filled list is not loaded twice; if no texture loaded, a later call tries again.
    if (!m_hudTextures.empty() || !m_context.images) return;
    for (const char* name : HUD_TEXTURES) {
        uint32_t handle = 0;
        float w = 0.0f, h = 0.0f;
        // A texture that does not load is left out, and the later ones move up.
        if (m_context.images->FindImage(name, handle, w, h) && handle != 0) m_hudTextures.push_back(handle);
    }
}

const QV::CConfigFile* MessageBoxManager::GetLayout(int32_t kind) const
{
    // This test comes before the overrides, so a kind without a slot gives null even if SetLayout
    // was given a file for it.
    if (MessageBoxLayoutFiles::SlotOfKind(kind) < 0) return nullptr;
    const auto it = m_overrides.find(kind);
    if (it != m_overrides.end()) return it->second.get();
    return m_files.GetLayout(kind);
}

MessageBox* MessageBoxManager::Show(int32_t kind, const MessageBoxContent& content)
{
    auto box = std::make_unique<MessageBox>(&m_services);
    const QV::CConfigFile* K = kind >= 0 && kind <= 30 ? GetLayout(kind) : nullptr;
    const QV::CConfigFile* D = GetLayout(0);
    const int32_t slot = MessageBoxLayoutFiles::SlotOfKind(kind);
    box->SetFileName(slot >= 0 ? MessageBoxLayoutFiles::SlotFile(slot) : nullptr);
    // A box that cannot be configured is destroyed here without entering the list, and the caller
    // gets null.
    if (!box->Configure(K, D, m_context, content)) return nullptr;
    box->Open();
    if (content.query) box->SetQuery(content.query);
    if (content.answerTarget) box->SetAnswerTarget(content.answerTarget);
    m_boxes.push_back(std::move(box));
    // The list keeps ownership. The pointer survives growth of the list, because boxes are held by
    // unique_ptr, but ends when Update, DestroyBoxes or Shutdown removes the box.
    return m_boxes.back().get();
}

void MessageBoxManager::Update()
{
    // While held, nothing is removed, updated or drawn.
    if (m_hold) return;
    for (size_t i = 0; i < m_boxes.size();) {
        MessageBox& box = *m_boxes[i];
        if (box.IsClosing() && !box.IsAnimating() && !box.IsVisible()) {
            // The box is still in the list during this callback, and i must still name it
            // afterwards, so the callback must not remove boxes. Opening one is possible, as Show
            // appends at the end.
            if (m_onFinished) m_onFinished(box);
            m_boxes.erase(m_boxes.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    // Drawn from back to front, so the oldest box, which is offered input first, is drawn last.
    for (size_t i = m_boxes.size(); i-- > 0;) {
        m_boxes[i]->Update();
        m_boxes[i]->Draw();
    }
}

bool MessageBoxManager::TakesInputFrom(const MessageBox& box, int32_t seat) const
{
    return box.IsVisible() && !box.IsClosing() && !box.IsDimmed() && !box.IsPassive() && OwnsSeat(box.OwnerSeat(), seat);
}

bool MessageBoxManager::HandleSeatInput(int32_t seat, int32_t control)
{
    // Only the first box that takes input is asked. Its answer is final: if it returns false,
    // later boxes are not tried.
    for (const auto& box : m_boxes)
        if (TakesInputFrom(*box, seat)) return box->HandleInput(control, seat);
    return false;
}

bool MessageBoxManager::HandleInput(int32_t control, const VOR::CPlayer* player)
{
    return HandleSeatInput(m_services.SeatOf(player), control);
}

bool MessageBoxManager::CoversPoint(float x, float y) const
{
    for (const auto& box : m_boxes)
        if (box && box->Covers(x, y)) return true;
    return false;
}

bool MessageBoxManager::HasOpenBoxFor(int32_t seat, bool skipPassive) const
{
    if (m_boxes.empty()) return false;
    for (const auto& box : m_boxes) {
        // A tutorial-hint box holds every seat, whatever its state.
        if (box->Type() == 28) return true;
        if (!box->IsVisible() || box->IsClosing() || box->IsDimmed() || !OwnsSeat(box->OwnerSeat(), seat)) continue;
        if (skipPassive && box->IsPassive()) continue;
        MessageBox& b = *box;
        // A box without a visible button does not count as open, though it may still take input.
        for (const MessageBoxButton& button : b.Buttons())
            if (button.visible) return true;
    }
    return false;
}

bool MessageBoxManager::HasOpenBoxForPlayer(const VOR::CPlayer* player) const
{
    return player && HasOpenBoxFor(m_services.SeatOf(player), true);
}

bool MessageBoxManager::ToggleFocusForPlayer(const VOR::CPlayer* player)
{
    const int32_t seat = m_services.SeatOf(player);
    MessageBox* candidate = nullptr;
    // Each accepted box replaces the one before, so the walk ends on the one nearest the front.
    // Type 19 is chosen only if no other was found before it: with types 19, 3 in the list, 3 is
    // met first and kept.
    for (size_t i = m_boxes.size(); i-- > 0;) {
        MessageBox& box = *m_boxes[i];
        if (box.IsVisible() && !box.IsClosing() && (box.IsDimmed() || !OwnsSeat(box.OwnerSeat(), seat))) continue;
        if (box.Type() == 19 && candidate) continue;
        candidate = &box;
    }
    if (!candidate) return false;
    candidate->ToggleFocus();
    return true;
}

bool MessageBoxManager::AnyVisible() const
{
    // A closing box still counts for as long as it is visible.
    return std::any_of(m_boxes.begin(), m_boxes.end(), [](const auto& b) { return b->IsVisible(); });
}

bool MessageBoxManager::HasHideInfoBox() const
{
    return std::any_of(m_boxes.begin(), m_boxes.end(), [](const auto& b) { return (b->ButtonSet() & MB_KEY_HIDE_INFO) != 0; });
}

void MessageBoxManager::CloseFirstVisible()
{
    for (const auto& box : m_boxes)
        if (box->IsVisible()) {
            box->Close();
            return;
        }
}

void MessageBoxManager::CloseQueryMessageBoxes()
{
    // Without a presented question nothing is closed; with one, all visible boxes are, not just
    // those showing it.
    if (!m_settings || !m_settings->openQueryBox) return;
    m_services.ClearActingPlayerOverrides();
    m_services.CloseInstructionBox();
    m_services.CloseActionInfoBox();
    for (const auto& box : m_boxes)
        if (box->IsVisible()) box->Close();
    ReleasePresentedQuestion();
}

void MessageBoxManager::HandOverPresentedQuestion(VOR::CQueryMessageBox* next)
{
    if (!m_settings || m_settings->openQueryBox == next) return;
    if (VOR::CQueryMessageBox* previous = m_settings->openQueryBox) {
        // Boxes are found by their question, so this must run before the release below makes them
        // forget it. A null next simply withdraws the previous question.
        for (const auto& box : m_boxes)
            if (box->Query() == previous) box->Close();
        ReleasePresentedQuestion();
    }
    m_settings->openQueryBox = next;
}

void MessageBoxManager::ReleasePresentedQuestion()
{
    // Callers check m_settings first. The shared pointer is cleared before the question goes back
    // to its pool, so it cannot be reached from there afterwards.
    VOR::CQueryMessageBox* question = std::exchange(m_settings->openQueryBox, nullptr);
    if (!question) return;
    // No box writes into it again.
    for (const auto& box : m_boxes) box->ForgetQuery(question);
    if (VOR::CDuel* duel = question->GetDuel()) duel->GetQueryPool().Release(question);
}

void MessageBoxManager::DestroyBoxes()
{
    // Here the box has left the list before the callback runs, unlike in Update. A box opened by
    // the callback is destroyed by the same loop.
    while (!m_boxes.empty()) {
        std::unique_ptr<MessageBox> box = std::move(m_boxes.front());
        m_boxes.erase(m_boxes.begin());
        if (m_onFinished) m_onFinished(*box);
    }
}

void MessageBoxManager::Shutdown()
{
    // Drops the boxes without calling m_onFinished. A second run, as from the destructor, finds
    // the lists empty.
    m_boxes.clear();
    m_overrides.clear();
    m_hudTextures.clear();
    if (g_manager == this) g_manager = nullptr;
}

bool MessageBoxManager::Contains(const MessageBox* box) const
{
    // Compares addresses without following the pointer, so it can be asked about a box that is
    // already gone.
    return std::any_of(m_boxes.begin(), m_boxes.end(), [box](const auto& b) { return b.get() == box; });
}

// ---- the rules' answering interface ------------------------------------------------------------

int32_t MessageBoxQueryPresentation::KindForLayout(int32_t layout) { return layout; }

MessageBox* MessageBoxQueryPresentation::Find(VOR::QueryBoxHandle handle) const
{
    // A handle is the box's address. It is used only after the list confirms it, so calls with the
    // handle of a removed box do nothing.
    MessageBox* box = reinterpret_cast<MessageBox*>(handle);
    return handle != 0 && m_manager.Contains(box) ? box : nullptr;
}

VOR::QueryBoxHandle MessageBoxQueryPresentation::OpenMessageBox(VOR::CQueryMessageBox& query, const VOR::MessageBoxLayout& layout)
{
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = query.GetPlayer();
    content.query = &query;
    const std::array<float, 4> area = m_manager.Services().VisibleArea();
    // layout.x and layout.y are fractions of the visible area: with area 100, 50, 1100, 650 and
    // fractions 0.5, 0.25 the position is 600, 200. The content points to this local array and
    // into layout, so it must not be used after this call.
    const float position[2] = {area[0] + (area[2] - area[0]) * layout.x, area[1] + (area[3] - area[1]) * layout.y};
    content.position = position;
    content.titles = &layout.title;
    content.bodies = layout.body.empty() ? nullptr : &layout.body;
    MessageBox* box = m_manager.Show(KindForLayout(layout.layout), content);
    // A failed Show gives handle 0, which Find rejects.
    return reinterpret_cast<VOR::QueryBoxHandle>(box);
}

void MessageBoxQueryPresentation::UpdateMessageBoxItem(VOR::QueryBoxHandle handle, int32_t index, const VOR::MessageBoxChoice& choice)
{
    MessageBox* box = Find(handle);
    if (!box) return;
    // Given text wins over the key. The key is widened character by character, which suits plain
    // ASCII keys.
    const std::wstring text = choice.text.empty() ? qv_TextTable_Get(std::wstring(choice.key.begin(), choice.key.end())) : choice.text;
    box->SetChoiceText(index, text, 0, choice.value, false);
    if (index >= 0 && index < int32_t(box->Choices().size())) box->Choices()[size_t(index)].enabled = choice.enabled;
}

void MessageBoxQueryPresentation::SelectMessageBoxItem(VOR::QueryBoxHandle handle, int32_t index)
{
    if (MessageBox* box = Find(handle)) box->SetSelection(index, false);
}

// The third parameter is ignored; only amount and value reach the box.
void MessageBoxQueryPresentation::SetMessageBoxItemAmount(VOR::QueryBoxHandle handle, int32_t index, int32_t, int32_t amount, int32_t value)
{
    if (MessageBox* box = Find(handle)) box->SetChoiceCounter(index, amount, value);
}

void MessageBoxQueryPresentation::TrimMessageBox(VOR::QueryBoxHandle handle, int32_t count)
{
    if (MessageBox* box = Find(handle)) box->TrimChoices(count);
}

void MessageBoxQueryPresentation::CloseMessageBox(VOR::QueryBoxHandle handle)
{
    // The box stays in the list, and its handle keeps working, until Update drops it after
    // closing.
    if (MessageBox* box = Find(handle)) {
        box->SetQuery(nullptr); // the query goes back to its pool: never write to it again
        box->Close();
    }
}

void MessageBoxQueryPresentation::CloseQueryBoxes() { m_manager.CloseQueryMessageBoxes(); }

void MessageBoxQueryPresentation::RemoveMessageBoxItemsWithKey(VOR::QueryBoxHandle handle, int32_t key)
{
    if (MessageBox* box = Find(handle)) box->RemoveItemsWithKey(key);
}

} // namespace GFX
