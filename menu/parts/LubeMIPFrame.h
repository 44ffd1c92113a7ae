// CLubeMIPFrame ("frame"): a box of any size drawn from one image cut into nine pieces. The
// corners keep their size, the edges stretch along one axis and the centre in both, so panels
// and buttons of every size share one border image. The borders are given in pixels of the
// image (the tile size); on screen they keep their design size when the frame is magnified and
// shrink with it when it is made smaller. An effect image is the draw's second texture over the
// same grid. One draw queues one shape of 16 vertices; the texture stops are worked out only
// when the tiles change. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

struct qvImage;

namespace QV {

struct MenuGridDraw;

class CLubeMIPFrame : public CLuaClass<CLubeMIPFrame>, public CLubeMenuItemPart {
public:
    // The pixel program whose frames carry a screen-position ramp in their red channel.
    static constexpr int32_t CHROME_EDGE_SHADER = 62;

    CLubeMIPFrame() = default;
    ~CLubeMIPFrame() override;

    static const char* LuaClassName() { return "QV_LubeMIPFrame"; }
    static const LuaMethodEntry<CLubeMIPFrame>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // The fill image by name (waiting for its size); the stops stay until the tiles change.
    void SetFill(const char* name);
    void SetEffectFill(const char* name);
    // One value: both borders; two: x and y (the inner size follows from the image); four:
    // borders and inner size as given. Any other count changes nothing. Recomputes the stops.
    void SetTileSize(const float* values, int count);
    // The 16 vertices of the draw of a part of this size (nothing drawn without a fill image).
    bool BuildGrid(const DrawState& state, MenuGridDraw& grid) const;

    qvImage* Fill() const { return m_fill.Get(); }
    qvImage* Effect() const { return m_effect.Get(); }
    qvV2 TileSize() const { return m_tile; }
    qvV2 InnerSize() const { return m_inner; }
    const float* UStops() const { return m_uStops; }
    const float* VStops() const { return m_vStops; }
    int StopComputations() const { return m_stopComputations; }

    int32_t killGlow = 1;
    qvV2 imageSize{10, 10};
    float uv[4] = {0, 0, 1, 1}; // us, vs, ue, ve

private:
    void ComputeStops();
    qvImage* LoadedFill() const; // the fill image once its load has ended

    int set_fill(IStack& stack);
    int set_effect_fill(IStack& stack);
    int set_tile_size(IStack& stack);
    int get_tile_size(IStack& stack);
    int get_image_size(IStack& stack);
    int set_uv(IStack& stack);
    int set_kill_glow(IStack& stack);
    int get_kill_glow(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);
    int PopTiles(IStack& stack);

    qvV2 m_inner{0, 0};
    qvV2 m_tile{0, 0};
    LubeImageHandle m_fill;
    LubeImageHandle m_effect;
    float m_uStops[4] = {0, 0, 1, 1};
    float m_vStops[4] = {0, 0, 1, 1};
    int m_stopComputations = 0;
};

} // namespace QV
