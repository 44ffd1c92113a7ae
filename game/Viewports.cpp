/*
 * Keeps viewports in a table by id and owns them until they are replaced, destroyed by id or
 * dropped with the manager. A new viewport starts inactive, so the caller gives it a scene and a
 * camera and then activates it. The setters ignore a null viewport, so the result of a failed Find
 * can be passed straight on.
 */
#include "game/Viewports.h"

#include "engine/render/Viewport.h"
#include "engine/scene/World.h"

CViewportManager::~CViewportManager() { DestroyAll(); }

qvViewport* CViewportManager::CreateViewport(int32_t id, int32_t width, int32_t height, float nearClip, float farClip,
                                             uint32_t clearColour, uint32_t secondColour)
{
    // An id already in use loses its old viewport here, even if the new one then fails; pointers
    // to the old one are dead.
    DestroyViewport(id);
    qvViewport* viewport = qv_Viewport_Create(id, width, height);
    if (!viewport) return nullptr;
    viewport->active = 0;
    if (!viewport->world) viewport->world = qv_World_GetDefault();
    viewport->flags |= QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    viewport->clearColour = clearColour;
    viewport->fogColour = secondColour;
    // The negated test also sends a NaN to the default.
    if (!(farClip > 0.0f)) farClip = DEFAULT_FAR_CLIP;
    // With near 5 and far 2 the far plane becomes 5 plus the default.
    if (farClip <= nearClip) farClip = nearClip + DEFAULT_FAR_CLIP;
    qv_Viewport_SetClipPlanes(viewport, nearClip, farClip);
    qv_Viewport_UpdateAspect(viewport);
    m_viewports[id] = viewport;
    return viewport;
}

qvViewport* CViewportManager::Find(int32_t id) const
{
    const auto found = m_viewports.find(id);
    return found == m_viewports.end() ? nullptr : found->second;
}

void CViewportManager::DestroyViewport(int32_t id)
{
    const auto found = m_viewports.find(id);
    if (found == m_viewports.end()) return;
    qv_Viewport_Destroy(found->second);
    m_viewports.erase(found);
}

void CViewportManager::DestroyAll()
{
    for (auto& [id, viewport] : m_viewports) qv_Viewport_Destroy(viewport);
    m_viewports.clear();
}

void CViewportManager::Activate(qvViewport* viewport, bool active)
{
    if (viewport) viewport->active = active ? 1 : 0;
}

void CViewportManager::SetScene(qvViewport* viewport, QV::Lump* scene)
{
    if (viewport) viewport->scene = scene;
}

void CViewportManager::SetCamera(qvViewport* viewport, QV::Lump* camera)
{
    if (viewport) viewport->camera = camera;
}

void CViewportManager::ResizeAll(int32_t width, int32_t height)
{
    for (auto& [id, viewport] : m_viewports) {
        qv_Viewport_SetRect(viewport, 0, 0, width, height, true);
        qv_Viewport_UpdateAspect(viewport);
    }
}
