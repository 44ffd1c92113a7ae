/*
 * Turns a lesson's box requests into live message boxes and keeps a map from the ids given to the
 * lesson to the manager's boxes. ShowBox chooses kind, place, seat and texts and enters the id;
 * the later calls reach the box through Find, which asks the manager whether it still exists
 * before the pointer is used. A close is reported by CloseBox at once or by Update afterwards, and
 * both drop the id first, so a box is reported once. Card looks, hints and library requests are
 * recorded by the base class and then passed to the board model or to a sink, if there is one.
 */
#include "game/tutorial/MessageBoxTutorialPresentation.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxManager.h"

#include "engine/data/TextTable.h"
#include "rules/duel/Object.h"

#include <array>
#include <vector>

namespace tutorial {

// Both callables may be empty: ShowBox then uses SEAT_NONE and Text uses input kind 0.
MessageBoxTutorialPresentation::MessageBoxTutorialPresentation(GFX::MessageBoxManager& manager, std::function<int32_t()> tutorialSeat,
                                                               std::function<int32_t()> inputKind)
    : m_manager(manager), m_seat(std::move(tutorialSeat)), m_inputKind(std::move(inputKind))
{
}

MessageBoxTutorialPresentation::~MessageBoxTutorialPresentation()
{
    for (auto& [id, box] : m_boxes) {
        (void)id;
        // Contains must be asked first, because the pointer may belong to a box the manager has
        // already dropped. The close listener is not told from here.
        if (m_manager.Contains(box) && !box->IsClosing()) box->Close();
    }
}

// The combat prompts share the boxes of the ordinary prompts; ShowBox still tells them apart by
// the request's layout. A result of -1 makes ShowBox give up before anything is built.
int32_t MessageBoxTutorialPresentation::KindOf(const TutorialBoxRequest& request)
{
    switch (request.layout) {
    case BOX_MESSAGE:
    case BOX_HINT:
    case BOX_PROMPT:
    case BOX_WIDE_PROMPT: return request.layout;
    case BOX_COMBAT_PROMPT: return BOX_PROMPT;
    case BOX_WIDE_COMBAT_PROMPT: return BOX_WIDE_PROMPT;
    case BOX_ERROR: return BOX_MESSAGE; // the plain box
    case BOX_INFOGRAPHIC: return 14;    // the image box
    default: return -1;
    }
}

void MessageBoxTutorialPresentation::DefaultPosition(const TutorialBoxRequest& request, float width, float height, float& x, float& y)
{
    // The image box places each coordinate on its own; the others take the given place only when
    // both coordinates are given.
    if (request.layout == BOX_INFOGRAPHIC) {
        // -1 marks a coordinate as not given. On a 1280 by 720 screen, x -1 and y 200 give 640 and
        // 200.
        x = request.x == -1.0f ? 0.5f * width : request.x;
        y = request.y == -1.0f ? 0.5f * height : request.y;
        return;
    }
    // One coordinate alone is not enough here: x 100 with y -1 falls through, and the 100 is
    // dropped.
    if (request.x != -1.0f && request.y != -1.0f) {
        x = request.x;
        y = request.y;
        return;
    }
    const bool side = request.layout == BOX_PROMPT || request.layout == BOX_WIDE_PROMPT || request.layout == BOX_COMBAT_PROMPT ||
                      request.layout == BOX_WIDE_COMBAT_PROMPT;
    x = (side ? 0.75f : 0.5f) * width;
    // On a 1280 by 720 screen a prompt stands at 960, 324, a paged one higher at 960, 252, and the
    // other boxes at 640, 360.
    y = (side ? (request.paged ? 0.35f : 0.45f) : 0.5f) * height;
}

std::wstring MessageBoxTutorialPresentation::Text(const std::wstring& key, bool body) const
{
    if (key.empty()) return key;
    if (qv_TextTable_Contains(key)) return qv_TextTable_Find(key);
    std::wstring text;
    // The plain entry was tried first, so a body that has one reads the same for every input kind.
    if (body && qv_TextTable_GetForInput(&text, key, m_inputKind ? m_inputKind() : 0)) return text;
    return key;
}

int32_t MessageBoxTutorialPresentation::ShowBox(const TutorialBoxRequest& request)
{
    const int32_t kind = KindOf(request);
    // 0 means that no box was made; ids count up from 1, so it cannot name one.
    if (kind < 0) return 0;
    const int32_t seat = m_seat ? m_seat() : GFX::SEAT_NONE;
    std::vector<std::wstring> titles, bodies;
    if (request.paged) {
        for (size_t i = 0; i < request.pageTitles.size(); ++i) {
            // The first page with neither title nor text ends the list, even if filled pages
            // follow. The texts are read by the titles' index, so there must be at least as many
            // of them.
            if (request.pageTitles[i].empty() && request.pageTexts[i].empty()) break;
            titles.push_back(Text(request.pageTitles[i], false));
            bodies.push_back(Text(request.pageTexts[i], true));
        }
    }
    // A paged request whose first page is blank falls back to the single title and text, so the
    // content has at least one page.
    if (titles.empty()) {
        titles.push_back(Text(request.title, false));
        bodies.push_back(Text(request.text, true));
    }
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    // The combat prompts are left out on purpose of this test and take the owning branch below,
    // although they are shown in the same kinds of box.
    const bool sideSeat = request.layout == BOX_PROMPT || request.layout == BOX_WIDE_PROMPT;
    // Prompts take the seat's input without owning it (a titled one names no seat); the others
    // belong to the tutorial seat.
    if (sideSeat) {
        if (!request.paged) content.inputSeat = seat;
    } else {
        content.ownerSeat = seat;
    }
    const std::array<float, 2> position = [&] {
        float x = 0.0f, y = 0.0f;
        DefaultPosition(request, m_manager.Services().VisibleArea()[2], m_manager.Services().VisibleArea()[3], x, y);
        return std::array<float, 2>{x, y};
    }();
    // The content holds bare pointers into these locals, so they must live until Show returns.
    content.position = position.data();
    content.titles = titles.data();
    content.bodies = bodies.data();
    content.pageCount = static_cast<int32_t>(titles.size());
    content.copyTexts = true;
    if (request.layout == BOX_INFOGRAPHIC) {
        content.imageInsetX = request.horizontalPadding;
        content.imageInsetY = request.verticalPadding;
    }
    GFX::MessageBox* box = m_manager.Show(kind, content);
    if (!box) return 0;
    // The id is taken only after Show has succeeded, so a refused box uses up no number and leaves
    // no entry.
    const int32_t id = m_nextId++;
    m_boxes[id] = box;
    RecordingTutorialPresentation::ShowBox(request); // the request line, for the log and the tests
    if (onShown) onShown(id, request);
    return id;
}

GFX::MessageBox* MessageBoxTutorialPresentation::Find(int32_t box) const
{
    const auto it = m_boxes.find(box);
    return it != m_boxes.end() && m_manager.Contains(it->second) ? it->second : nullptr;
}

void MessageBoxTutorialPresentation::closed(int32_t box)
{
    // Erased before the listener runs, so a listener that closes or asks about the same id finds
    // nothing and is not called again for it.
    m_boxes.erase(box);
    if (m_listener) m_listener(box);
}

void MessageBoxTutorialPresentation::CloseBox(int32_t box)
{
    GFX::MessageBox* b = Find(box);
    // A box that is already closing is left for Update to report.
    if (!b || b->IsClosing()) return;
    b->Close();
    closed(box);
}

bool MessageBoxTutorialPresentation::IsOpen(int32_t box) const
{
    const GFX::MessageBox* b = Find(box);
    return b && !b->IsClosing();
}

bool MessageBoxTutorialPresentation::IsClosing(int32_t box) const
{
    const GFX::MessageBox* b = Find(box);
    return b && b->IsClosing();
}

void MessageBoxTutorialPresentation::SetBoxInput(int32_t box, bool input)
{
    RecordingTutorialPresentation::SetBoxInput(box, input);
    // A box without the player's input keeps its buttons but none can be pressed.
    if (GFX::MessageBox* b = Find(box))
        for (GFX::MessageBoxButton& button : b->Buttons()) button.enabled = input;
}

void MessageBoxTutorialPresentation::RemoveItemsWithKey(int32_t box, int32_t key)
{
    if (GFX::MessageBox* b = Find(box)) b->RemoveItemsWithKey(key);
}

void MessageBoxTutorialPresentation::SetFirstItemEnabled(int32_t box, bool enabled)
{
    GFX::MessageBox* b = Find(box);
    if (b && !b->Buttons().empty()) b->Buttons().front().enabled = enabled;
}

void MessageBoxTutorialPresentation::PageBox(int32_t box, int32_t delta)
{
    GFX::MessageBox* b = Find(box);
    if (!b) return;
    // A delta of 2 pages forward twice, -1 pages back once, and 0 does nothing.
    for (; delta > 0; --delta) b->PageNext();
    for (; delta < 0; ++delta) b->PagePrev();
}

void MessageBoxTutorialPresentation::Update()
{
    // The ids are gathered first because closed() erases from the map, and the listener it calls
    // may open further boxes.
    std::vector<int32_t> gone;
    for (const auto& [id, box] : m_boxes)
        if (!m_manager.Contains(box) || box->IsClosing()) gone.push_back(id);
    for (int32_t id : gone) closed(id);
}

void MessageBoxTutorialPresentation::SetForcedCardLook(const void* card, bool on)
{
    RecordingTutorialPresentation::SetForcedCardLook(card, on);
    // The pointer must have been made from a CObject pointer, since a cast from void neither
    // checks nor adjusts it.
    const auto* object = static_cast<const VOR::CObject*>(card);
    if (auto* model = object ? dynamic_cast<GFX::CCard*>(object->GetCardModel()) : nullptr) model->SetHoverGlow(on);
}

void MessageBoxTutorialPresentation::HighlightFigure(const void* object, int32_t figure)
{
    RecordingTutorialPresentation::HighlightFigure(object, figure);
    const auto* each = static_cast<const VOR::CObject*>(object);
    if (auto* model = each ? dynamic_cast<GFX::CCard*>(each->GetCardModel()) : nullptr) model->SetFigureHighlighted(figure, true);
}

void MessageBoxTutorialPresentation::ClearFigureHighlights(const std::vector<const void*>& objects)
{
    RecordingTutorialPresentation::ClearFigureHighlights(objects);
    // Which figures were lit is not noted here, so both are put out on each object given. A lit
    // object missing from the list stays lit.
    for (const void* object : objects) {
        const auto* each = static_cast<const VOR::CObject*>(object);
        if (auto* model = each ? dynamic_cast<GFX::CCard*>(each->GetCardModel()) : nullptr) {
            model->SetFigureHighlighted(GFX::CCard::FIGURE_POWER, false);
            model->SetFigureHighlighted(GFX::CCard::FIGURE_TOUGHNESS, false);
        }
    }
}

void MessageBoxTutorialPresentation::ShowInGameHint(int32_t hint, const void* seat)
{
    RecordingTutorialPresentation::ShowInGameHint(hint, seat);
    if (inGameHint) inGameHint(static_cast<const VOR::CPlayer*>(seat), hint);
}

void MessageBoxTutorialPresentation::PulseLibrary(const void* seat, bool on)
{
    RecordingTutorialPresentation::PulseLibrary(seat, on);
    if (libraryPulse) libraryPulse(static_cast<const VOR::CPlayer*>(seat), on);
}

void MessageBoxTutorialPresentation::ShowLibraries(bool shown)
{
    RecordingTutorialPresentation::ShowLibraries(shown);
    if (librariesShown) librariesShown(shown);
}

void MessageBoxTutorialPresentation::RaiseMenuEvent(const std::string& name)
{
    RecordingTutorialPresentation::RaiseMenuEvent(name);
    if (menuEvent) menuEvent(name);
}

} // namespace tutorial
