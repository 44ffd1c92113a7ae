// Poly-lines (their capture, their bare save tag, an empty one's destruction) and the cursor
// queries of the fly camera with and without a current mouse.
#include "engine/input/InputDevice.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/MouseQuery.h"
#include "engine/scene/PolyLine.h"

#include <gtest/gtest.h>

namespace {

TEST(PolyLine, SavesTheBareTagAndCapturesItsLump)
{
    auto* line = new QV::PolyLine();
    qvSceneWriter w;
    EXPECT_EQ(line->WriteTagged(0, w), 0);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{'L', 'I', 'N', 'E'}));
    EXPECT_EQ(w.byteCount, 4u);
    EXPECT_EQ(line->GetModel(), nullptr);
    QV::Lump* lump = qv_Lump_New("Trail");
    qvCaptureLists lists;
    EXPECT_EQ(line->Capture(lump, 7, &lists), 0u);
    ASSERT_EQ(lists.polyLines.size(), 1u);
    EXPECT_EQ(lists.polyLines[0].lump, lump);
    EXPECT_EQ(lists.polyLines[0].word, 7u);
    EXPECT_EQ(line->PointCount(), 0);
    line->Release(); // an empty list: nothing to free
    line = new QV::PolyLine();
    line->AddPoint({1, 2, 3});
    line->AddPoint({4, 5, 6});
    EXPECT_EQ(line->PointCount(), 2);
    EXPECT_EQ(line->Points()[1].y, 5.0f);
    line->Release();
    qv_Lump_Destroy(lump);
}

TEST(MouseQuery, OutputsFollowTheCurrentMouse)
{
    qvInputDevice*& current = qv_Input_CurrentMouse();
    qvInputDevice* saved = current;
    current = nullptr;
    int32_t x = -1, y = -1;
    bool pending = true;
    qv_Mouse_GetPosition(&x, &y, &pending);
    qv_Mouse_TakeMovement(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_TRUE(pending);

    qvInputDevice mouse;
    mouse.x = 320;
    mouse.y = 200;
    mouse.dx = 4;
    mouse.dy = -3;
    mouse.pending = true;
    current = &mouse;
    qv_Mouse_GetPosition(&x, &y, nullptr); // without the pending output the flag stays
    EXPECT_EQ(x, 320);
    EXPECT_TRUE(mouse.pending);
    qv_Mouse_GetPosition(nullptr, nullptr, &pending);
    EXPECT_TRUE(pending);
    qv_Mouse_GetPosition(nullptr, nullptr, &pending);
    EXPECT_FALSE(pending);
    const int32_t hold = mouse.hold;
    qv_Mouse_TakeMovement(nullptr, nullptr); // reads nothing, moves nothing
    EXPECT_EQ(mouse.hold, hold);
    qv_Mouse_TakeMovement(&x, nullptr);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 200);
    current = saved;
}

} // namespace
