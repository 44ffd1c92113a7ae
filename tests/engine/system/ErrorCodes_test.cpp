/*
 * Checks the lookup from error code to text against a table of raw numbers, then the last-error
 * value that callers store and read back. A separate test ties some named constants to the same
 * texts, so renumbering one of those constants shows up just as a reworded text does. The last two
 * tests set the stored code before they read it, because that value outlives the call that set it
 * and belongs to one thread.
 */
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

namespace {

struct TextCase {
    int code;
    const char* text;
};

// The fallback is an ordinary non-null string. EXPECT_STREQ compares characters, so the lookup may
// return any pointer to equal text.
constexpr const char* kInvalid = "Invalid error code";

// The rows that expect the fallback probe gaps between valid numbers, such as 123 and 124 between
// 122 and 125. They also cover negative values and both ends of int, where a lookup that used the
// code directly as an array index would read out of bounds.
const TextCase kTextCases[] = {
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
    // Codes that callers return without a text of their own.
    {0, kInvalid},
    {15, kInvalid},
    {77, kInvalid},
    {78, kInvalid},
    {79, kInvalid},
    {83, kInvalid},
    {92, kInvalid},
    {93, kInvalid},
    {96, kInvalid},
    {97, kInvalid},
    {100, kInvalid},
    {123, kInvalid},
    {124, kInvalid},
    {129, kInvalid},
    {180, kInvalid},
    {183, kInvalid},
    {184, kInvalid},
    {193, kInvalid},
    {198, kInvalid},
    {234, kInvalid},
    {238, kInvalid},
    {239, kInvalid},
    {273, kInvalid},
    {-1, kInvalid},
    {-7, kInvalid},
    {INT_MIN, kInvalid},
    {INT_MAX, kInvalid},
};

} // namespace

TEST(ErrorCodes, EveryCodeReadsItsTableText)
{
    for (const TextCase& c : kTextCases) {
        // All rows fail at the same source line, so the trace is what names the code at fault.
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(qv_ErrorText(c.code), c.text);
    }
}

TEST(ErrorCodes, EveryCodeFromTheRangeWithoutTextsReadsInvalid)
{
    // Both ends are included, which makes 42 codes; 197 still has a text and stays outside.
    for (int code = 198; code <= 239; ++code) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(qv_ErrorText(code), kInvalid);
    }
}

TEST(ErrorCodes, NamedCodesMatchTheirTexts)
{
    EXPECT_STREQ(qv_ErrorText(QV_ERR_NO_MEMORY), "Out of memory for operation");
    EXPECT_STREQ(qv_ErrorText(QV_ERR_NOT_FOUND), "file not found");
    EXPECT_STREQ(qv_ErrorText(QV_ERR_PARAMETER_RANGE), "Parameter out of range");
    EXPECT_STREQ(qv_ErrorText(QV_ERR_INVALID_PARAM), "Invalid parameter/object");
    // A named constant need not have a text: this one reads like an unknown number.
    EXPECT_STREQ(qv_ErrorText(QV_ERR_REPLAY_NO_SLOT), kInvalid);
}

TEST(ErrorCodes, FailStoresAndReturnsTheCode)
{
    // Cleared first, so the 97 read below can only come from qv_Fail.
    qv_SetLastError(0);
    EXPECT_EQ(qv_Fail(QV_ERR_POOL_NO_SLOT), 97);
    EXPECT_EQ(qv_GetLastError(), 97);
    EXPECT_EQ(qv_LastError, 97);
    qv_SetLastError(QV_OK);
    EXPECT_EQ(qv_GetLastError(), 0);
}

TEST(ErrorCodes, LastErrorBelongsToTheCallingThread)
{
    qv_SetLastError(QV_ERR_NOT_FOUND);
    // -1 differs from the 0 expected at thread start, so a body that never ran could not pass.
    int seenAtStart = -1;
    int seenAfterFail = -1;
    std::thread other([&] {
        seenAtStart = qv_GetLastError();
        qv_Fail(QV_ERR_HEAP_FAILED);
        seenAfterFail = qv_GetLastError();
    });
    // The join orders the worker's writes to the captured ints before the reads below; without it
    // they would race.
    other.join();
    EXPECT_EQ(seenAtStart, 0);
    EXPECT_EQ(seenAfterFail, QV_ERR_HEAP_FAILED);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);
}
