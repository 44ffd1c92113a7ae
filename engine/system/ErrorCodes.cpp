// The engine's error-text table and the per-thread last error.
//
// The table is sorted by code so a lookup is a binary search; a static_assert keeps it sorted.
// Codes that other layers return
// without a text of their own (15, 83, 92, 93, 96, 97, 100, 123, 124, 193, 198..239, ...) are
// simply absent and read "Invalid error code".
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <iterator>

thread_local int qv_LastError = 0;

namespace {

struct ErrorRow {
    int code;
    const char* text;
};

// Sorted by code. Code 7 keeps the display layer's wording: the window layer reports its own
// failure through this same code, and one code has one text.
constexpr ErrorRow kErrorTable[] = {
    {5, "No D3D interface"},
    {7, "Video mode greater than those listed"},
    {9, "Unsupported Video mode"},
    {11, "Could not create texture"},
    {12, "Could not get pixel-address of QV_IMGMAP"},
    {13, "qv_IMGMAP * is already locked"},
    {14, "Out of memory for operation"},
    {20, "file not found"},
    {21, "Parameter out of range"},
    {24, "qv_IMGMAP is void"},
    {30, "Invalid parameter/object"},
    {34, "Invalid handle"},
    {38, "Only allowed to call that once"},
    {41, "Wrong size"},
    {53, "Too many models"},
    {56, "Physics system inactive"},
    {57, "Requested object not found"},
    {59, "Outdated version"},
    {69, "Function is unsupported on this platform"},
    {74, "Palette not found"},
    {105, "Memory: Pad pointer"},
    {122, "NAL: Generic error"},
    {125, "NAL: Invalid service"},
    {126, "NAL: Invalid state"},
    {127, "NAL: Invalid address"},
    {128, "NAL: Out of clusters"},
    {177, "DD: Generic failure"},
    {178, "DD: Invalid run-level"},
    {179, "DD: Invalid message class"},
    {181, "DD: Session is full"},
    {182, "DD: Session is closed"},
    {185, "DD: Invalid player"},
    {186, "DD: Invalid member"},
    {187, "dynamics: Form not in list"},
    {188, "dynamics: Attempt to resize rolling cache"},
    {189, "dynamics: Copy faces too big"},
    {190, "dynamics: Copy vertices too big"},
    {191, "dynamics: No models in lump hierarchy"},
    {192, "dynamics: Face list full"},
    {194, "dynamics: Invalid convex hull"},
    {195, "dynamics: Object has no cache"},
    {196, "dynamics: Unknown spring or damper"},
    {197, "dynamics: Bad read/write data"},
    {262, "Fonts: Bad font data"},
};

constexpr bool tableIsSorted()
{
    for (std::size_t i = 1; i < std::size(kErrorTable); ++i)
        if (kErrorTable[i - 1].code >= kErrorTable[i].code) return false;
    return true;
}
static_assert(tableIsSorted(), "error table must stay sorted by code without duplicates");

constexpr const char* kInvalidErrorCode = "Invalid error code";

} // namespace

int qv_GetLastError() { return qv_LastError; }

void qv_SetLastError(int code) { qv_LastError = code; }

int qv_Fail(int code)
{
    qv_LastError = code;
    return code;
}

const char* qv_ErrorText(int code)
{
    const ErrorRow* end = std::end(kErrorTable);
    const ErrorRow* row = std::lower_bound(std::begin(kErrorTable), end, code,
                                           [](const ErrorRow& r, int c) { return r.code < c; });
    if (row != end && row->code == code) return row->text;
    return kInvalidErrorCode;
}
