// The part base: ids, the inheritance of alpha, colour, brightness, tint and blend mode, the
// transform with registration and screen anchoring, the walks and the drawing services.
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/MenuItemPart.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QV::CLubeMenuItemPart;
using QV::DrawState;

// A part that records what it drew and the input that reached it.
class Probe : public CLubeMenuItemPart {
public:
    explicit Probe(std::vector<int>* log = nullptr, bool takes = false) : m_log(log), m_takes(takes) {}
    void Render(const DrawState& state) override { drawn.push_back(state); }
    bool HandleInput(int) override { return Note(); }
    bool HandlePointer(const qvV2&, int) override { return Note(); }
    void UpdateSelf(int32_t elapsed) override { updated += elapsed; }
    std::vector<DrawState> drawn;
    int updated = 0;

private:
    bool Note()
    {
        if (m_log) m_log->push_back(partId);
        return m_takes;
    }
    std::vector<int>* m_log;
    bool m_takes;
};

TEST(MenuItemPart, IdsCountUp)
{
    CLubeMenuItemPart a;
    CLubeMenuItemPart b;
    EXPECT_GE(a.partId, 100);
    EXPECT_EQ(b.partId, a.partId + 1);
    EXPECT_EQ(CLubeMenuItemPart::NextPartId(), b.partId + 1);
}

TEST(MenuItemPart, InheritanceOfAlphaColourAndBlend)
{
    struct Case {
        uint32_t parentAlpha;
        float partAlpha;
        uint32_t composed;
    };
    const Case cases[] = {{255, 255, 255}, {255, 128, 128}, {128, 128, 64}, {0, 255, 0}, {255, 0, 0}};
    for (const Case& c : cases) {
        CLubeMenuItemPart part;
        part.colour[3] = c.partAlpha;
        part.UpdateColour();
        DrawState parent;
        parent.alpha = c.parentAlpha;
        DrawState out;
        part.ComposeDrawState(out, parent);
        EXPECT_EQ(out.alpha, c.composed) << c.parentAlpha << " " << c.partAlpha;
    }
    // A part's own alpha acts twice on its own drawing, once on its children.
    auto* parent = new Probe();
    auto* child = new Probe();
    parent->colour[3] = 128;
    parent->colour[1] = 0; // a red-less parent does not tint its child
    parent->UpdateColour();
    parent->blendMode = 1;
    parent->brightness = 0.5f;
    parent->AppendChild(child);
    CLubeMenuItemPart root;
    root.AppendChild(parent);
    root.RenderAsRoot(QV::InitDrawState());
    ASSERT_EQ(parent->drawn.size(), 1u);
    ASSERT_EQ(child->drawn.size(), 1u);
    EXPECT_EQ(CLubeMenuItemPart::ModulateColour(parent->packedColour, parent->drawn[0]) >> 24, 64u);
    EXPECT_EQ(child->drawn[0].alpha, 128u);
    EXPECT_EQ(child->drawn[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(child->drawn[0].brightness, 0.5f);
    EXPECT_EQ(child->drawn[0].blendMode, 1); // 9 inherits the parent's
    child->blendMode = 2;
    parent->blendMode = 9;
    root.RenderAsRoot(QV::InitDrawState());
    EXPECT_EQ(child->drawn[1].blendMode, 2);
    // Channels are held at 255 one by one.
    DrawState bright;
    bright.brightness = 2.0f;
    EXPECT_EQ(CLubeMenuItemPart::ModulateColour(0xFF806040u, bright), 0xFFFFC080u);
    // An invisible part draws nothing and neither do its children, but it still updates.
    parent->visible = false;
    root.RenderAsRoot(QV::InitDrawState());
    EXPECT_EQ(child->drawn.size(), 2u);
    root.Update(16);
    EXPECT_EQ(child->updated, 16);
}

TEST(MenuItemPart, RegistrationAndAnchors)
{
    CLubeMenuItemPart part;
    part.size = {200, 100};
    part.registration = 13;
    part.ComposeTransform(qvM23{1, 0, 0, 1, 0, 0}, nullptr);
    EXPECT_EQ(part.origin.x, 100.0f);
    EXPECT_EQ(part.origin.y, 50.0f);
    part.size = {40, 20};
    part.ComposeTransform(qvM23{1, 0, 0, 1, 0, 0}, nullptr);
    EXPECT_EQ(part.origin.x, 20.0f);

    QV::LubeScreenInfo& info = QV::qv_Lube_AcquireScreenInfo();
    info.authoredWidth = 1920;
    info.authoredHeight = 1080;
    for (float width : {1280.0f, 1920.0f}) {
        QV::ScreenLayout layout;
        qvV2 position{0, 0};
        QV::ComputeScreenLayout(width, 1080, position, layout, false, false);
        CLubeMenuItemPart anchored;
        anchored.screenAnchor = 17;
        anchored.position = {-10, -10};
        const qvM23 m = anchored.ComposeTransform(layout.rootTransform, &layout);
        // Ten authored pixels in from the bottom-right corner, at the layout's scale.
        EXPECT_NEAR(m.tx, width - 10 * layout.scale.a, 1e-3f) << width;
        EXPECT_NEAR(m.ty, 1080 - 10 * layout.scale.d, 1e-3f) << width;
    }
    QV::qv_Lube_ReleaseScreenInfo();

    // Rotation by 90 degrees about the origin, then the position.
    CLubeMenuItemPart turned;
    turned.rotation = 90;
    turned.position = {5, 0};
    qvV2 p;
    qv_M23_TransformPoint(turned.ComposeTransform(qvM23{1, 0, 0, 1, 0, 0}, nullptr), qvV2{1, 0}, p);
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

TEST(MenuItemPart, WalksAndTree)
{
    std::vector<int> log;
    CLubeMenuItemPart root;
    auto* a = new Probe(&log);
    auto* b = new Probe(&log);
    auto* c = new Probe(&log, true);
    root.AppendChild(a);
    root.AppendChild(b);
    b->AppendChild(c);
    EXPECT_TRUE(root.WalkInput(0)); // first to last, subtree first: a, then c takes it
    EXPECT_EQ(log, (std::vector<int>{a->partId, c->partId}));
    log.clear();
    c->visible = true;
    EXPECT_TRUE(root.WalkPointer(qvV2{0, 0}, 0)); // last to first: b's subtree (c) first
    EXPECT_EQ(log, (std::vector<int>{c->partId}));

    EXPECT_EQ(root.FindChildById(b->partId), b);
    EXPECT_EQ(root.FindChildById(c->partId), nullptr); // direct children only
    root.MoveChildToBack(c);
    EXPECT_EQ(root.Children().front(), c);
    EXPECT_TRUE(b->Children().empty());
    b->excluded = true;
    root.RemoveChildren();
    ASSERT_EQ(root.Children().size(), 1u);
    EXPECT_EQ(root.Children()[0], b);
}

TEST(MenuItemPart, DrawingServices)
{
    QV::RecordingMenuDraw draw;
    QV::qv_MenuDraw_Set(&draw);
    CLubeMenuItemPart part;
    part.DrawBounds(0xFF00FF00u, qvM23{1, 0, 0, 1, 10, 20}, 11, 6);
    ASSERT_EQ(draw.items.size(), 4u);
    for (const auto& item : draw.items) {
        EXPECT_EQ(item.kind, QV::RecordingMenuDraw::Kind::Line);
        EXPECT_EQ(item.colour, 0xFF00FF00u);
    }
    EXPECT_EQ(draw.items[0].points[1].x, 20.0f);
    EXPECT_EQ(draw.items[1].points[1].y, 25.0f);
    draw.SetDisplaySize(100, 100);
    part.size = {10, 10};
    EXPECT_TRUE(part.IsOnScreen(qvM23{1, 0, 0, 1, -5, 95}));
    EXPECT_FALSE(part.IsOnScreen(qvM23{1, 0, 0, 1, -11, 0}));
    EXPECT_FALSE(part.IsOnScreen(qvM23{1, 0, 0, 1, 101, 0}));
    QV::qv_MenuDraw_Set(nullptr);
    EXPECT_FALSE(part.IsOnScreen(qvM23{1, 0, 0, 1, 0, 0}));
    EXPECT_STREQ(CLubeMenuItemPart::BlendModeName(6), "QV_BLEND_MODE_MODULATEX2");
    EXPECT_STREQ(CLubeMenuItemPart::BlendModeName(5), "UNKNOWN");
    EXPECT_EQ(part.FormatDumpLine().substr(0, 16), " x:0.00 y:0.00 w");
}

} // namespace
