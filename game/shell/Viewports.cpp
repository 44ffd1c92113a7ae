/*
 * Keeps a map from id to an engine viewport and the scene it may own, and changes the map and the
 * engine's objects together. Replacing, adopting and destroying all go through the two private
 * helpers, which null each pointer they release, so that a second pass over an entry does nothing.
 * The static setters touch the viewport alone and leave the ownership in the map as it was.
 */
#include "game/shell/Viewports.h"

#include "engine/render/Viewport.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"

CViewportManager::~CViewportManager() { DestroyAll(); }

qvViewport* CViewportManager::CreateViewport(int32_t id, int32_t width, int32_t height, float nearClip, float farClip,
                                             uint32_t clearColour, uint32_t secondColour)
{
    // The old viewport of this id goes first, with its owned scene. If the engine then makes none,
    // the id is left without a viewport.
    DestroyViewport(id);
    qvViewport* viewport = qv_Viewport_Create(id, width, height);
    if (!viewport) return nullptr;
    viewport->active = 0;
    if (!viewport->world) viewport->world = qv_World_GetDefault();
    viewport->flags |= QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    viewport->clearColour = clearColour;
    viewport->fogColour = secondColour;
    // Written as a negated test so that NaN takes the default too, along with zero and negative
    // values.
    if (!(farClip > 0.0f)) farClip = DEFAULT_FAR_CLIP;
    // The far plane must lie beyond the near one: near 12000 with far 10000 gives 22000.
    if (farClip <= nearClip) farClip = nearClip + DEFAULT_FAR_CLIP;
    qv_Viewport_SetClipPlanes(viewport, nearClip, farClip);
    qv_Viewport_UpdateAspect(viewport);
    m_viewports[id] = Entry{viewport, nullptr};
    return viewport;
}

qvViewport* CViewportManager::Find(int32_t id) const
{
    const auto found = m_viewports.find(id);
    return found == m_viewports.end() ? nullptr : found->second.viewport;
}

QV::Lump* CViewportManager::OwnedScene(int32_t id) const
{
    const auto found = m_viewports.find(id);
    return found == m_viewports.end() ? nullptr : found->second.ownedScene;
}

bool CViewportManager::AdoptScene(int32_t id, QV::Lump* scene)
{
    const auto found = m_viewports.find(id);
    if (found == m_viewports.end()) return false;
    Entry& entry = found->second;
    // Adopting the scene already owned must not destroy it. A null scene releases the old one and
    // leaves the viewport empty.
    if (entry.ownedScene != scene) destroyScene(entry);
    entry.ownedScene = scene;
    if (entry.viewport) entry.viewport->scene = scene;
    return true;
}

void CViewportManager::destroyScene(Entry& entry)
{
    if (!entry.ownedScene) return;
    // SetScene may have put another scene on the viewport since, and that one stays.
    if (entry.viewport && entry.viewport->scene == entry.ownedScene) entry.viewport->scene = nullptr;
    qv_Lump_Detach(entry.ownedScene);
    qv_Lump_Destroy(entry.ownedScene);
    entry.ownedScene = nullptr;
}

void CViewportManager::destroy(Entry& entry)
{
    // The scene goes first, since destroyScene still writes to the viewport.
    destroyScene(entry);
    if (entry.viewport) {
        entry.viewport->active = 0;
        qv_Viewport_Destroy(entry.viewport);
        entry.viewport = nullptr;
    }
}

void CViewportManager::DestroyViewport(int32_t id)
{
    const auto found = m_viewports.find(id);
    if (found == m_viewports.end()) return;
    destroy(found->second);
    m_viewports.erase(found);
}

void CViewportManager::DestroyAll()
{
    // Entries are emptied in place and the map cleared afterwards, so nothing is erased while the
    // loop walks it.
    for (auto& [id, entry] : m_viewports) destroy(entry);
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
    for (auto& [id, entry] : m_viewports) {
        qv_Viewport_SetRect(entry.viewport, 0, 0, width, height, true);
        qv_Viewport_UpdateAspect(entry.viewport);
    }
}
