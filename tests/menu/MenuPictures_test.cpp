// Pictures inside menus on the recorded-input host: items make graphic parts through the part
// factory, the parts draw one quad each in tree order, images come and go through "graphics",
// and the item's part management and bounding colour.
#include "MenuHost.h"

#include "engine/render/Image.h"
#include "menu/LubeImageRegistry.h"
#include "menu/LubePartFactory.h"

#include <string>

namespace {

using menuhost::MenuHost;

qvImage* PictureLoader(const char* name)
{
    if (std::string(name).rfind("pic_", 0) != 0) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = 48;
    image->height = 24;
    return image;
}

class MenuPictures : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        qv_Image_SetNameLoader(&PictureLoader);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'pictures'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 10, y = 20, w = 100, h = 30}})\n"
                       "ui:push(m) item = m:get_item_by_index(1) return 0"),
                  "0");
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_Image_SetNameLoader(nullptr);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Quads() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> quads;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) quads.push_back(&item);
        return quads;
    }
};

TEST_F(MenuPictures, ItemsMakeGraphicsThatDrawOneQuadEach)
{
    ASSERT_EQ(Eval("local back = item:create_graphic()\n"
                   "assert(back:set_image('pic_back'))\n"
                   "local icon = item:create_graphic(back)\n"
                   "icon:set_position(4, 2) icon:set_size(8, 8)\n"
                   "local w, h = back:get_size() return w .. 'x' .. h"),
              "48x24");
    RunFrame();
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0]->image, "pic_back");
    EXPECT_TRUE(quads[1]->image.empty()); // no image: an untextured rectangle
    // The child is drawn in its parent's frame, after it.
    EXPECT_FLOAT_EQ(quads[1]->points[0].x - quads[0]->points[0].x, 4.0f);
    EXPECT_FLOAT_EQ(quads[1]->points[3].x - quads[1]->points[0].x, 8.0f);
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(1) == item:get_part_by_id(item:get_part_by_index(1):get_part_id()))"),
              "true");
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(2))"), "nil");

    Eval("graphics:dump()");
    EXPECT_EQ(QV::LubeImageRegistry::Get()->NamesInUse(), std::vector<std::string>{"pic_back"});
    Eval("item:remove_all_parts()");
    EXPECT_TRUE(QV::LubeImageRegistry::Get()->NamesInUse().empty()); // the parts gave their images back
    RunFrame();
    EXPECT_TRUE(Quads().empty());
}

TEST_F(MenuPictures, FactoriesWithoutAClassLogOnceAndGiveNil)
{
    const int before = QV::qv_LubePart_MissingRequests("bar");
    EXPECT_EQ(Eval("return tostring(item:create_bar()) .. tostring(item:create_bar())"), "nilnil");
    EXPECT_EQ(QV::qv_LubePart_MissingRequests("bar"), before + 2);
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(1))"), "nil");
    // A removed part is deleted; a part of another tree is left alone.
    EXPECT_EQ(Eval("local g = item:create_graphic() item:remove_part(g) item:remove_part(nil)\n"
                   "return tostring(item:get_part_by_index(1))"),
              "nil");
}

TEST_F(MenuPictures, BoundingColourPacksItsChannels)
{
    Eval("item:set_bounding_colour(0x11, 0x22, 0x33, 0x44)");
    RunFrame();
    ASSERT_FALSE(draw.items.empty());
    EXPECT_EQ(draw.items.back().colour, 0x44112233u);
    Eval("item:set_bounding_colour(0)");
    RunFrame();
    EXPECT_TRUE(draw.items.empty());
}

} // namespace
