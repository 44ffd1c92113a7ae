// One frame of a menu part tree drawn by the renderer into a viewport's picture, as the picture
// tests and the menu-part benchmarks draw it: the world's lights entered as a frame's finish
// enters them, the background cleared, the tree drawn through the renderer's menu seam into the
// 2-D queue, the queue drawn and the scene ended.
#pragma once

#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/RenderPass.h"
#include "engine/render/StateCache.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/World.h"
#include "menu/draw/MenuDraw.h"
#include "menu/draw/ScreenLayout.h"
#include "menu/parts/MenuItemPart.h"

namespace menutest {

inline void DrawPartFrame(qvWorld* world, qvViewport* viewport, QV::CLubeMenuItemPart& root, const float background[4])
{
    using namespace QV;
    qv_World_Prepare(world);
    qv_Render_FinishWorld(world);
    qvRenderPassToken* pass = qv_Render_BeginImageTarget(viewport->target);
    qv_Render_Clear(true, true, background, 1.0f);
    const qvViewport* previous = qv_Draw2D_SetViewport(viewport);
    qv_MenuDraw_Set(qv_MenuDraw_Renderer());
    root.RenderAsRoot(DrawState{});
    qv_MenuDraw_Set(nullptr);
    qv_Draw2D_Draw();
    qv_Draw2D_SetViewport(previous);
    qv_Render_EndPass(pass);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
}

} // namespace menutest
