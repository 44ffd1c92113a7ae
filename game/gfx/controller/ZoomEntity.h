// GFX::ZoomEntity: the recorder of the seats' zoom requests. Each request is written as a record
// of who asked, for what and with which control, the hand row, browser row and table view states
// around it and its result; the last 21 records are kept, oldest first, and can be written as the
// text trace "Zoom_Output.txt" (only on request: the debug menu or -zoom-trace).
//
// What a caller must know:
// - A record is opened for a player (stage 1, appended at once with the starting states), named
//   by its request (stage 2, the open flag raised) and committed with one result (appended, the
//   current record cleared). Before each append a history of more than 20 records drops its
//   oldest.
// - The states are read from the table view given at construction (null: all 0).
// - The one live entity is reached through ZoomEntity::Get (set by the constructor, cleared by
//   the destructor). Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;
class TableEntity;
class TableView;

enum ZoomAction : int32_t { ZA_NONE = 0,
                            ZA_ZOOM_IN = 1,
                            ZA_ZOOM_OUT = 2 };

enum ZoomResult : int32_t {
    ZR_SUCCESS = 0,
    ZR_FAILED = 1,
    ZR_FAILED_NO_CARD = 2,
    ZR_FAILED_MONKEYING = 3,
    ZR_FAILED_WRONG_STATE = 4,
    ZR_FAILED_WRONG_CARD_STATE = 5,
    ZR_FAILED_CAMERA_TRANSITIONING = 6,
    ZR_FAILED_DRAGGING_CARD = 7,
    ZR_FAILED_TEAMMATE_ZOOMED = 8,
    ZR_FAILED_TUTORIAL_DENIED = 9,
    ZR_FAILED_TOO_SOON = 10,
    ZR_FAILED_WRONG_PLAYER = 11,
};

const char* ZoomActionName(int32_t action);
const char* ZoomResultName(int32_t result);
// The names the trace prints for focus areas and row or table view states ("UNKNOWN" off the
// table).
const char* FocusAreaName(int32_t area);
const char* ViewStateName(int32_t state);

struct ZoomTraceRecord {
    const VOR::CPlayer* player = nullptr;
    int32_t control = -1;
    std::wstring entityKind;
    std::wstring objectName;
    int32_t action = ZA_NONE;
    int32_t stage = 0;
    int32_t area = 0;
    std::string function;
    int32_t result = ZR_SUCCESS;
    int32_t handState = 0;
    int32_t browserState = 0;
    int32_t tableState = 0;
};

class ZoomEntity {
public:
    static constexpr size_t HISTORY_LIMIT = 20;
    static constexpr const char* TRACE_FILE = "Zoom_Output.txt";

    explicit ZoomEntity(const TableView* view = nullptr);
    ~ZoomEntity();
    ZoomEntity(const ZoomEntity&) = delete;
    ZoomEntity& operator=(const ZoomEntity&) = delete;
    static ZoomEntity* Get();

    void SetTable(const TableView* view) { m_view = view; }
    void ClearCurrent();
    // Opens a record for the player and control (stage 1), or completes the description of the
    // open one; nothing once an action is recorded.
    void Assign(const TableEntity* entity, const CCard* card, const VOR::CPlayer* player, int32_t control);
    void Describe(const TableEntity* entity, const CCard* card);
    // The requests' own opening: when the current record has neither an action nor a player,
    // the player with control -1, stage 1, refreshed and appended, without a description.
    void OpenFor(const VOR::CPlayer* player);
    void SetRequest(std::string_view label, int32_t action, int32_t area);
    void CommitResult(int32_t result);
    void Refresh();

    const ZoomTraceRecord& Current() const { return m_current; }
    bool IsOpen() const { return m_open; }
    const std::deque<ZoomTraceRecord>& History() const { return m_history; }
    // The last committed result, or -1 with nothing committed yet.
    int32_t LastResult() const { return m_lastResult; }

    // The trace text of the history, oldest first.
    std::string TraceText() const;
    // Writes the trace to a file, replacing it whole; false (nothing written) when it cannot.
    bool WriteTrace(std::string_view path = TRACE_FILE) const;

private:
    void Append();

    const TableView* m_view = nullptr;
    ZoomTraceRecord m_current;
    bool m_open = false;
    int32_t m_lastResult = -1;
    std::deque<ZoomTraceRecord> m_history;
};

} // namespace GFX
