// The masked portrait: the quad a picture takes in its box (a table of picture shapes), which of a
// duel's players are drawn, and a frame on the OpenGL device under Xvfb of three portraits - a landscape picture and a square one
// through the round portrait mask, and one without a mask - compared with its committed reference
// picture (PictureCheck.h; BRANNOC_UPDATE_REFERENCES=1 writes it again).
#include "game/network/NetVoice.h"

#include "engine/data/FileSystem.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextureFile.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace NET;
using namespace QV;

TEST(NetMaskedPortrait, ThePictureFillsTheBoxsWidthCentredAndTheMaskFollowsItsShape)
{
    struct Row {
        const char* what;
        int32_t pw, ph;
        float x, y, w, h;
        bool drawn;
        float top, bottom, t;
    } rows[] = {
        {"square", 64, 64, 10, 20, 100, 100, true, 20, 120, 0.0f},
        {"twice as wide", 128, 64, 10, 20, 100, 100, true, 45, 95, 0.25f},
        {"four times as wide", 256, 64, 0, 0, 80, 80, true, 30, 50, 0.375f},
        {"taller than wide", 64, 128, 0, 0, 40, 40, true, -20, 60, -0.5f},
        {"no width", 0, 64, 0, 0, 40, 40, false, 0, 0, 0},
        {"no height", 64, 0, 0, 0, 40, 40, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NetMaskedQuad q;
        ASSERT_EQ(NetMaskedPictureQuad(row.pw, row.ph, row.x, row.y, row.w, row.h, q), row.drawn);
        if (!row.drawn) continue;
        EXPECT_FLOAT_EQ(q.corners[0].x, row.x);
        EXPECT_FLOAT_EQ(q.corners[1].x, row.x + row.w);
        EXPECT_FLOAT_EQ(q.corners[2].x, row.x);
        EXPECT_FLOAT_EQ(q.corners[3].x, row.x + row.w);
        for (int i : {0, 1}) EXPECT_FLOAT_EQ(q.corners[i].y, row.top);
        for (int i : {2, 3}) EXPECT_FLOAT_EQ(q.corners[i].y, row.bottom);
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(q.pictureUv[i].x, u[i]);
            EXPECT_FLOAT_EQ(q.pictureUv[i].y, v[i]);
            EXPECT_FLOAT_EQ(q.maskUv[i].x, u[i]);
            EXPECT_FLOAT_EQ(q.maskUv[i].y, i < 2 ? row.t : 1.0f - row.t);
        }
    }
}

// The duel's portraits: every player whose participant has a lobby-card picture is offered a box
// (saying whether it is this machine's), and drawn when the box is given; one without a picture,
// or without a participant record, is not offered.
class Portraits : public duel_test::BoardFixture {};

TEST_F(Portraits, EachPlayerWithAPictureIsOfferedABoxAndDrawnInIt)
{
    ASSERT_TRUE(StartDuel(duel_test::TwoPlayerConfig()));
    NetClearPlayers();
    VOR::CPlayer* ash = duel->GetPlayers()[0];
    VOR::CPlayer* brine = duel->GetPlayers()[1];
    const auto record = [](const VOR::CPlayer& player, uint32_t kind) {
        NetPlayerInfo* p = NetPlayerInfo::Init(kind == NET_LOCAL_HUMAN ? 0 : NET_REMOTE_INDEX, kind, nullptr, 0, 0);
        p->teamIndex = (player.GetUniqueId() >> 8) - 1;
        p->playerIndex = (player.GetUniqueId() & 0xFF) - 1;
        return p;
    };
    NetPlayerInfo* mine = record(*ash, NET_LOCAL_HUMAN);
    NetPlayerInfo* theirs = record(*brine, NET_REMOTE_HUMAN);
    std::vector<std::pair<int32_t, bool>> offered;
    const NetPortraitBox box = [&](const VOR::CPlayer& player, bool local, float& x, float& y, float& w, float& h) {
        offered.push_back({player.GetUniqueId(), local});
        x = y = 0.0f, w = h = 64.0f;
        return local;
    };
    EXPECT_EQ(NetDrawParticipantPortraits(*duel, box), 0) << "no pictures yet";
    EXPECT_TRUE(offered.empty());

    qvImage* picture = qv_Image_CreateCPU("portrait", 32, 16, QV_IMAGE_ARGB8888);
    ASSERT_NE(picture, nullptr);
    for (NetPlayerInfo* p : {mine, theirs}) {
        p->lobbyCard.persona = std::make_unique<NetPersonaRecord>();
        p->lobbyCard.persona->SetImage(picture);
    }
    EXPECT_EQ(NetDrawParticipantPortraits(*duel, box), 1) << "the remote player's box was refused";
    EXPECT_EQ(offered, (std::vector<std::pair<int32_t, bool>>{{ash->GetUniqueId(), true}, {brine->GetUniqueId(), false}}));
    EXPECT_EQ(NetDrawParticipantPortraits(*duel, nullptr), 0);
    NetClearPlayers();
    qv_Image_Release(picture);
}

// The art we ship, as the program meets it: the network game starts before any duel has mounted
// the board's art, so the start-up finds no mask and a lobby card made then no picture; once the
// art is mounted the first portraits drawn find both and draw each picture through the mask. The
// mask is a disc: opaque at the centre, clear at the corners.
TEST_F(Portraits, TheShippedMaskAndDefaultPictureAreFoundOnceTheArtIsMounted)
{
    ASSERT_TRUE(StartDuel(duel_test::TwoPlayerConfig()));
    NetClearPlayers();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = 256;
    FakeGfxDevice device(params);
    ASSERT_EQ(qv_Display_UseDevice(&device, params), 0);
    qv_Image_InstallFileReaders();
    NetLoadPortraitMask();
    EXPECT_EQ(NetPortraitMask(), nullptr) << "the art is not mounted yet";
    std::vector<NetPlayerInfo*> records;
    for (VOR::CPlayer* player : duel->GetPlayers()) {
        NetPlayerInfo* p = NetPlayerInfo::Init(records.empty() ? 0 : NET_REMOTE_INDEX,
                                               records.empty() ? NET_LOCAL_HUMAN : NET_REMOTE_HUMAN, nullptr, 0, 0);
        p->teamIndex = (player->GetUniqueId() >> 8) - 1;
        p->playerIndex = (player->GetUniqueId() & 0xFF) - 1;
        NetUpdateLobbyCard(*p);
        ASSERT_NE(p->lobbyCard.persona, nullptr);
        EXPECT_EQ(p->lobbyCard.persona->image, nullptr);
        records.push_back(p);
    }

    const std::string art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    ASSERT_EQ(qv_FileSystem_MountFolder(art, "#TEXTURE", 0), 0);
    const NetPortraitBox box = [](const VOR::CPlayer&, bool local, float& x, float& y, float& w, float& h) {
        x = local ? 0.0f : 200.0f, y = 0.0f, w = h = 96.0f;
        return true;
    };
    qv_Draw2D_ReturnAll();
    EXPECT_EQ(NetDrawParticipantPortraits(*duel, box), 2);
    qvImage* mask = NetPortraitMask();
    ASSERT_NE(mask, nullptr) << "no personas\\mask in " << art;
    EXPECT_EQ(mask->width, 128);
    EXPECT_EQ(mask->height, 128);
    size_t masked = 0;
    for (const qvDraw2DItem* i = qv_Draw2D_Head(); i; i = i->next) {
        ASSERT_NE(i->image, nullptr);
        EXPECT_EQ(i->image, records[0]->lobbyCard.persona->image) << "the default persona picture";
        EXPECT_EQ(i->image->width, 128);
        if (i->image2 == mask) ++masked;
    }
    EXPECT_EQ(masked, 2u);
    qv_Draw2D_ReturnAll();
    NetClearPlayers();
    NetSetPortraitMask(nullptr);
    qv_FileSystem_UnmountFolder(art);
    qv_Display_Close();

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(std::string(BRANNOC_BINARY_DIR) + "/gfxart.work/pictures/personas/mask.png", pixels, w, h));
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 128);
    const auto alpha = [&](int x, int y) { return pixels[size_t(y * w + x)] >> 24; };
    EXPECT_EQ(alpha(64, 64), 255u);
    EXPECT_EQ(alpha(64, 8), 255u);
    for (const auto& [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}}) EXPECT_EQ(alpha(x, y), 0u);
    EXPECT_EQ(pixels[size_t(64 * w + 64)] & 0xFFFFFFu, 0xFFFFFFu) << "white: the picture's colour is kept";
}

// A picture of stripes and a colour ramp, or the round mask (alpha only).
qvImage* Picture(const char* name, int w, int h, bool mask)
{
    qvImage* image = qv_Image_Create(name, w, h, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (mask) {
                const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
                const bool inside = dx * dx + dy * dy < w * w * 9 / 10;
                qv_Image_SetPixel(image, x, y, inside ? 255 : 0, 255, 255, 255);
                continue;
            }
            const bool stripe = (x / 8) % 2 == 0;
            qv_Image_SetPixel(image, x, y, 255, stripe ? 230 : 60, uint8_t(x * 255 / w), uint8_t(y * 255 / h));
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

TEST(NetMaskedPortrait, PortraitsThroughTheMaskMatchTheirReferencePicture)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get();
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    GfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = 256;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    qvImage* wide = Picture("wide", 64, 32, false);
    qvImage* square = Picture("square", 32, 32, false);
    qvImage* mask = Picture("portrait_mask", 64, 64, true);

    qv_Display_BeginScene();
    qv_Render_RestoreBackBuffer();
    device->Clear(CLEAR_TARGET, 0xFF202830, 1.0f, 0);
    NetSetPortraitMask(mask);
    NetDrawMaskedPicture(wide, 8, 8, 112, 112);      // a band of the disc: the picture's own shape
    NetDrawMaskedPicture(square, 136, 8, 112, 112);  // the whole disc
    NetDrawMaskedPicture(nullptr, 8, 136, 112, 112); // nothing
    NetSetPortraitMask(nullptr);
    NetDrawMaskedPicture(square, 136, 136, 112, 112); // no mask: the picture alone
    qv_Draw2D_Draw();
    qv_Display_EndScene();

    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    std::vector<uint32_t> got(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t p;
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            got[size_t(y * 256 + x)] = p | 0xFF000000u; // the back buffer's alpha is not shown
        }
    copy->UnlockRect();
    copy.reset();
    bb.reset();
    EXPECT_EQ(NetPortraitMask(), nullptr);
    for (qvImage* image : {wide, square, mask}) qv_Image_Release(image);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();

    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/network/references/masked_portrait.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    for (uint32_t& p : want) p |= 0xFF000000u;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, "masked_portrait");
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace
