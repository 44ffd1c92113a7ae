// Whether a front-end frame may show the last frame's picture: the 2-D queue's signature over a
// small queue of our own (a backdrop copy, two plates, a vertex list, a target's layers) changed
// one way at a time, and the rule over successive frames (the same twice, at most so many in a
// row, nothing after an unkeepable frame or a forgotten one).
#include "game/frontend/FrameReuse.h"

#include "engine/render/Draw2D.h"
#include "engine/render/TextPlace.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A queue of plain items, chained in order, with the shared vertex array.
struct SmallQueue {
    std::vector<qvDraw2DItem> items;
    std::vector<qvDraw2DVertex> vertices;
    uint64_t extra = 7;

    SmallQueue()
    {
        qvDraw2DItem copy;
        copy.kind = QV_DRAW2D_IMAGE;
        copy.copy = true;
        copy.x[1] = copy.x[2] = 1280, copy.y[2] = copy.y[3] = 720;
        items.push_back(copy);
        for (int i = 0; i < 2; ++i) {
            qvDraw2DItem plate;
            plate.kind = QV_DRAW2D_IMAGE;
            plate.x[0] = plate.x[3] = 440, plate.x[1] = plate.x[2] = 840;
            plate.y[0] = plate.y[1] = float(200 + 70 * i), plate.y[2] = plate.y[3] = float(264 + 70 * i);
            plate.colour[0] = 0xFFFFFFFFu;
            items.push_back(plate);
        }
        qvDraw2DItem strip;
        strip.kind = QV_DRAW2D_VERTICES;
        strip.first = 0, strip.count = 3;
        items.push_back(strip);
        vertices = {{0, 0, 0, 0xFF000000u, 0, 0}, {10, 0, 0, 0xFF000000u, 1, 0}, {0, 10, 0, 0xFF000000u, 0, 1}};
        // The backdrop's layers drawn into its picture, then back to the screen.
        qvDraw2DItem into;
        into.kind = QV_DRAW2D_TARGET;
        into.image = reinterpret_cast<qvImage*>(this);
        items.push_back(into);
        qvDraw2DItem layer;
        layer.kind = QV_DRAW2D_IMAGE;
        layer.x[1] = layer.x[2] = 1300;
        items.push_back(layer);
        qvDraw2DItem back;
        back.kind = QV_DRAW2D_TARGET;
        items.push_back(back);
    }
    FrameSignature Sign()
    {
        for (size_t i = 0; i + 1 < items.size(); ++i) items[i].next = &items[i + 1];
        items.back().next = nullptr;
        return SignQueue(items.data(), vertices, extra);
    }
};

} // namespace

// The same queue twice is shown again; each change below makes the second frame drawn, except
// what draws into the target picture (its version comes in through the extra value).
TEST(FrameReuse, AFrameIsShownAgainOnlyWhenItsQueueIsTheSame)
{
    struct Case {
        const char* what;
        std::function<void(SmallQueue&)> change;
        bool shownAgain;
    };
    const Case cases[] = {
        {"nothing changed", [](SmallQueue&) {}, true},
        {"a plate moved a pixel", [](SmallQueue& q) { q.items[1].y[0] += 1; }, false},
        {"a plate lit (another colour)", [](SmallQueue& q) { q.items[2].colour[0] = 0xFFFFD080u; }, false},
        {"a plate's picture", [](SmallQueue& q) { q.items[2].image = reinterpret_cast<qvImage*>(&q); }, false},
        {"a texture coordinate", [](SmallQueue& q) { q.items[1].u0[1] = 0.5f; }, false},
        {"a vertex of the list", [](SmallQueue& q) { q.vertices[2].y = 11; }, false},
        {"a vertex's colour", [](SmallQueue& q) { q.vertices[0].colour = 0xFF102030u; }, false},
        {"a text (the extra value)", [](SmallQueue& q) { q.extra = 8; }, false},
        {"an item more", [](SmallQueue& q) { q.items.insert(q.items.begin() + 1, q.items[1]); }, false},
        {"a layer drawn into the picture moved", [](SmallQueue& q) { q.items[5].x[0] = -3; }, true},
        {"the picture not drawn into this frame", [](SmallQueue& q) { q.items.erase(q.items.begin() + 4, q.items.end()); }, true},
        {"a model in the queue", [](SmallQueue& q) { q.items[2].kind = QV_DRAW2D_LUMP; }, false},
        {"particles in the queue", [](SmallQueue& q) { q.items[2].kind = QV_DRAW2D_SPRITES; }, false},
        {"a vertex list past the array", [](SmallQueue& q) { q.items[3].count = 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReuse reuse;
        SmallQueue queue;
        EXPECT_FALSE(reuse.Next(queue.Sign())) << "the first frame is drawn";
        c.change(queue);
        EXPECT_EQ(reuse.Next(queue.Sign()), c.shownAgain);
    }
}

// Over successive frames: at most MAX_IN_A_ROW shown again in a row, then one drawn; after an
// unkeepable frame or Forget the next same frame is drawn, and the one after it shown again.
TEST(FrameReuse, SuccessiveFramesAreShownAgainAtMostSoManyInARow)
{
    SmallQueue queue;
    const FrameSignature same = queue.Sign();
    FrameReuse reuse;
    EXPECT_FALSE(reuse.Next(same));
    for (int i = 0; i < FrameReuse::MAX_IN_A_ROW; ++i) EXPECT_TRUE(reuse.Next(same)) << i;
    EXPECT_FALSE(reuse.Next(same)) << "drawn after so many in a row";
    EXPECT_TRUE(reuse.Next(same));
    EXPECT_EQ(reuse.KeptFrames(), uint64_t(FrameReuse::MAX_IN_A_ROW + 1));

    FrameSignature unkeepable = same;
    unkeepable.keepable = false;
    EXPECT_FALSE(reuse.Next(unkeepable));
    EXPECT_FALSE(reuse.Next(same)) << "the frame after an unkeepable one is drawn";
    EXPECT_TRUE(reuse.Next(same));
    reuse.Forget();
    EXPECT_FALSE(reuse.Next(same)) << "forgotten";
    EXPECT_TRUE(reuse.Next(same));
}

// A text's glyph runs, signed on their way to the queue: the same runs give the same signature,
// and a glyph moved, recoloured or taken from another page, or a run more, another.
TEST(FrameReuse, AGlyphRunChangedInAnyWayChangesTheSignature)
{
    const std::vector<qvGlyphVertex> glyphs = {{10, 20, 0, 0xFFFFFFFFu, 0.1f, 0.2f}, {18, 20, 0, 0xFFFFFFFFu, 0.2f, 0.2f}, {10, 36, 0, 0xFFFFFFFFu, 0.1f, 0.4f}};
    int pageA = 0, pageB = 0;
    const auto sign = [&](const std::vector<qvGlyphVertex>& v, const void* page, int runs) {
        uint64_t h = 0;
        for (int i = 0; i < runs; ++i) h = SignGlyphRun(h, page, 0, v.data(), v.size());
        return h;
    };
    const uint64_t first = sign(glyphs, &pageA, 1);
    EXPECT_EQ(sign(glyphs, &pageA, 1), first);
    struct Case {
        const char* what;
        std::function<uint64_t()> signature;
    };
    const Case cases[] = {
        {"a glyph moved", [&] { auto v = glyphs; v[1].x += 1; return sign(v, &pageA, 1); }},
        {"a glyph recoloured", [&] { auto v = glyphs; v[2].colour = 0xFFFFD080u; return sign(v, &pageA, 1); }},
        {"another glyph of the page", [&] { auto v = glyphs; v[0].u = 0.3f; return sign(v, &pageA, 1); }},
        {"another page", [&] { return sign(glyphs, &pageB, 1); }},
        {"a run more", [&] { return sign(glyphs, &pageA, 2); }},
    };
    for (const Case& c : cases) EXPECT_NE(c.signature(), first) << c.what;
}
