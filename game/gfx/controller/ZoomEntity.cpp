/*
 * Keeps one current zoom record and a bounded history of copies of it, and turns that history into
 * text. A record moves in a fixed order: Assign or OpenFor names the player and appends the
 * starting states, SetRequest adds the action and raises the open flag, and CommitResult appends
 * the outcome and clears the record. The open flag and the current action guard these steps, so a
 * call out of turn is ignored rather than mixed into a record in progress. Refresh copies the row
 * and table states in just before each append.
 */
#include "game/gfx/controller/ZoomEntity.h"

#include "engine/data/File.h"
#include "engine/input/ControlMappings.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <array>
#include <cstdio>

namespace GFX {

namespace {

// The entity constructed last is the one Get returns; destroying an earlier one leaves this
// pointer alone.
ZoomEntity* g_zoomEntity = nullptr;

constexpr std::array<const char*, 3> kActionNames = {"ZA_NONE", "ZA_ZOOM_IN", "ZA_ZOOM_OUT"};
constexpr std::array<const char*, 12> kResultNames = {
    "ZR_SUCCESS", "ZR_FAILED", "ZR_FAILED_NO_CARD", "ZR_FAILED_MONKEYING", "ZR_FAILED_WRONG_STATE",
    "ZR_FAILED_WRONG_CARD_STATE", "ZR_FAILED_CAMERA_TRANSITIONING", "ZR_FAILED_DRAGGING_CARD",
    "ZR_FAILED_TEAMMATE_ZOOMED", "ZR_FAILED_TUTORIAL_DENIED", "ZR_FAILED_TOO_SOON", "ZR_FAILED_WRONG_PLAYER"};
constexpr std::array<const char*, 20> kAreaNames = {
    "NO_AREA", "AREA_PERMANENT_OTHER", "AREA_BROWSER", "AREA_HAND", "AREA_LIBRARY",
    "AREA_LAND", "AREA_PERMANENT", "AREA_COMBAT", "AREA_GRAVEYARD", "AREA_STACK",
    "AREA_TABLE", "AREA_FIZZLE", "AREA_CEASED_TO_EXIST", "AREA_REMOVED_FROM_GAME", "AREA_CLASH",
    "AREA_CRP", "AREA_HAND_LCP", "AREA_LCP", "AREA_PLANE_DECK", "AREA_PLANE_ACTIVE"};
// Indexed by state number, with hand, browser and table states sharing one numbering: 6 is the
// zoomed hand, 14 the zoomed browser, 24 the zoomed table. A name inserted in the middle would
// shift each later one in the trace.
constexpr std::array<const char*, 26> kStateNames = {
    "STATE_CLOSED", "STATE_HAND", "STATE_HAND_HIGHLIGHT", "STATE_HAND_HIGHLIGHTED",
    "STATE_HAND_ZOOM", "STATE_HAND_UNZOOM", "STATE_HAND_ZOOMED", "STATE_HAND_HALF_ZOOM",
    "STATE_HAND_HALF_ZOOMED", "STATE_BROWSER", "STATE_BROWSER_HIGHLIGHT", "STATE_BROWSER_HIGHLIGHTED",
    "STATE_BROWSER_ZOOM", "STATE_BROWSER_UNZOOM", "STATE_BROWSER_ZOOMED", "STATE_BROWSER_HALF_ZOOM",
    "STATE_BROWSER_HALF_ZOOMED", "STATE_TABLE", "STATE_TABLE_NORMAL", "STATE_TABLE_HIGHLIGHT",
    "STATE_TABLE_HIGHLIGHTING", "STATE_TABLE_HIGHLIGHTED", "STATE_TABLE_ZOOM", "STATE_TABLE_UNZOOM",
    "STATE_TABLE_ZOOMED", "STATE_TABLE_LEAVING"};

template <size_t N>
const char* NameIn(const std::array<const char*, N>& names, int32_t value)
{
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return value >= 0 && size_t(value) < N ? names[size_t(value)] : "UNKNOWN";
}

// Narrow text of a wide name: the trace is narrow; characters outside ASCII print as '?'.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(c >= 0x20 && c < 0x7f ? char(c) : '?');
    return out;
}

// Widens char by char without decoding; for printable ASCII, Narrow gives the same text back.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void Print(std::string& out, const char* format, const char* value)
{
    char line[512];
    // snprintf returns the length it wanted, not what fitted: a 600-character result is cut to the
    // 511 characters held in the buffer, and a negative return appends nothing.
    const int n = std::snprintf(line, sizeof line, format, value);
    if (n > 0)
        out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

void States(std::string& out, const ZoomTraceRecord& r)
{
    Print(out, "\n-- HAND:\t\t%s", ViewStateName(r.handState));
    Print(out, "\n-- BROWSER:\t\t%s", ViewStateName(r.browserState));
    Print(out, "\n-- TABLE:\t\t%s", ViewStateName(r.tableState));
}

void Result(std::string& out, const ZoomTraceRecord& r)
{
    Print(out, "\n-- HANDLING FUNCTION:\t%s", r.function.c_str());
    Print(out, "\n-- HANDLING AREA:\t\t%s", FocusAreaName(r.area));
    Print(out, "\n-- RESULT:\t\t\t\t%s", ZoomResultName(r.result));
}

} // namespace

const char* ZoomActionName(int32_t action) { return NameIn(kActionNames, action); }
const char* ZoomResultName(int32_t result) { return NameIn(kResultNames, result); }
const char* FocusAreaName(int32_t area) { return NameIn(kAreaNames, area); }
const char* ViewStateName(int32_t state) { return NameIn(kStateNames, state); }

ZoomEntity::ZoomEntity(const TableView* view) : m_view(view)
{
    ClearCurrent();
    g_zoomEntity = this;
}

ZoomEntity::~ZoomEntity()
{
    if (g_zoomEntity == this)
        g_zoomEntity = nullptr;
}

ZoomEntity* ZoomEntity::Get() { return g_zoomEntity; }

void ZoomEntity::ClearCurrent() { m_current = ZoomTraceRecord{}; }

void ZoomEntity::Append()
{
    // The test runs before the push, so the history peaks at 21: with 21 records held, one is
    // dropped and the new one makes 21 again.
    if (m_history.size() > HISTORY_LIMIT)
        m_history.pop_front();
    m_history.push_back(m_current);
}

// A second call for a record that already has a player keeps that player and control, and at most
// fills in a missing description. The open flag must be down again on return, or the SetRequest
// that follows would be ignored.
void ZoomEntity::Assign(const TableEntity* entity, const CCard* card, const VOR::CPlayer* player, int32_t control)
{
    if (m_current.action != ZA_NONE)
        return;
    if (m_current.player != nullptr) {
        if (m_current.objectName.empty())
            Describe(entity, card);
        return;
    }
    m_current.player = player;
    m_current.control = control;
    m_open = true;
    m_current.stage = 1;
    Describe(entity, card);
    Refresh();
    Append();
    m_open = false;
}

// When no entity can be found the fields stay empty, so a later Assign can still fill them. Once
// an entity is known the name is at least UNDEFINED_OBJECT, which counts as described. A card
// passed in names the record ahead of the entity's own card.
void ZoomEntity::Describe(const TableEntity* entity, const CCard* card)
{
    if (entity == nullptr && card == nullptr)
        return;
    if (entity == nullptr) {
        entity = card->tableEntity;
        if (entity == nullptr)
            return;
    }
    m_current.entityKind = L"UNDEFINED_ENTITY";
    m_current.objectName = L"UNDEFINED_OBJECT";
    switch (entity->kind) {
    case TableEntity::KIND_EMPTY: m_current.entityKind = L"EMPTY_ENTITY"; break;
    case TableEntity::KIND_CARD: m_current.entityKind = L"CARD_ENTITY"; break;
    case TableEntity::KIND_LIBRARY: m_current.entityKind = L"LIBRARY_ENTITY"; break;
    case TableEntity::KIND_GRAVEYARD: m_current.entityKind = L"GRAVEYARD_ENTITY"; break;
    default: break;
    }
    const CCard* named = card != nullptr ? card : entity->card;
    if (named != nullptr && named->Object().GetSpec() != nullptr)
        m_current.objectName = Widen(named->Object().GetSpec()->GetCardName());
}

void ZoomEntity::OpenFor(const VOR::CPlayer* player)
{
    if (m_current.action != ZA_NONE || m_current.player != nullptr)
        return;
    m_current.player = player;
    m_current.control = -1;
    m_current.stage = 1;
    Refresh();
    Append();
}

// While a request is open a further one is dropped, so the first label and action stand until
// CommitResult.
void ZoomEntity::SetRequest(std::string_view label, int32_t action, int32_t area)
{
    if (m_open)
        return;
    m_current.action = action;
    m_current.area = area;
    m_current.stage = 2;
    m_current.function.assign(label);
    m_open = true;
}

// The order matters: the states are read while the player is still known, the copy is appended,
// and only then is the record cleared so that Assign or OpenFor can start the next one. Without an
// open request the result is dropped and LastResult keeps its value.
void ZoomEntity::CommitResult(int32_t result)
{
    if (!m_open)
        return;
    m_current.result = result;
    m_lastResult = result;
    Refresh();
    Append();
    m_open = false;
    ClearCurrent();
}

void ZoomEntity::Refresh()
{
    if (m_current.player == nullptr || m_view == nullptr)
        return;
    const int32_t seat = m_current.player->GetSeatIndex() & 3;
    auto& view = const_cast<TableView&>(*m_view);
    // The seat's hand row is the row of the hand it looks at (its focus target's).
    m_current.handState = view.GetHandRow(seat).state;
    m_current.browserState = view.GetBrowserRow(seat).state;
    m_current.tableState = view.GetSeatView(seat).code;
}

// The printed stage is one below the stored one: a plain request leaves a stage 1 and a stage 2
// record, shown as "STAGE 0" with the starting states and "STAGE 1" with the request and its
// result.
std::string ZoomEntity::TraceText() const
{
    std::string out;
    for (const ZoomTraceRecord& r : m_history) {
        switch (r.stage) {
        case 1:
            out += "\n\nSTAGE 0. Starting states";
            States(out, r);
            break;
        case 2: {
            out += "\n\nSTAGE 1. Identify";
            Print(out, "\n-- ZOOM ACTION REQUESTED:\t\t\t\t%s", ZoomActionName(r.action));
            // A control of -1 means that no control is known; it is not looked up and prints as
            // INVALID.
            const char* control = r.control < 0 ? nullptr : qv_Control_ControlName(r.control);
            Print(out, "\n-- ZOOM ACTION REQUESTED VIA CONTROL:\t%s", control != nullptr ? control : "INVALID");
            Print(out, "\n-- ZOOM ACTION REQUESTED VIA PLAYER:\t%s",
                  r.player != nullptr ? Narrow(r.player->GetName()).c_str() : "");
            Print(out, "\n-- ZOOM ACTION REQUESTED FOR ENTITY:\t%s", Narrow(r.entityKind).c_str());
            Print(out, "\n-- ZOOM ACTION REQUESTED FOR OBJECT:\t%s", Narrow(r.objectName).c_str());
            out += "\nSTAGE 1. Result";
            Result(out, r);
            break;
        }
        case 3:
            out += "\n\nSTAGE 2. Intermediate states";
            States(out, r);
            break;
        case 4:
            out += "\n\nSTAGE 3. Result";
            Result(out, r);
            out += "\nSTAGE 3. Final states";
            States(out, r);
            break;
        default: break;
        }
    }
    return out;
}

bool ZoomEntity::WriteTrace(std::string_view path) const
{
    const std::string text = TraceText();
    return qv_File_WriteAtomic(path, text.data(), text.size()) == 0;
}

} // namespace GFX
