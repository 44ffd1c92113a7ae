// CViewportManager: the application's viewports by id. CreateViewport makes an engine viewport
// of the given size, clip planes and clear colours (inactive until activated) and keeps it until
// the manager goes or DestroyViewport; ResizeAll gives every full-screen viewport the new screen
// size after a display mode change. A far clip of 0 (a setting not read yet) means 10000.
// A viewport shows a scene it borrows (SetScene) or one it owns (AdoptScene): an owned scene is
// detached from the scene graph and destroyed with its viewport, after the viewport's reference
// to it is cleared; the viewport is then made inactive and destroyed.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

struct qvViewport;
namespace QV {
class Lump;
}

class CViewportManager {
public:
    static constexpr float DEFAULT_FAR_CLIP = 10000.0f;

    CViewportManager() = default;
    ~CViewportManager();
    CViewportManager(const CViewportManager&) = delete;
    CViewportManager& operator=(const CViewportManager&) = delete;

    // The viewport of that id (an existing one is replaced); cleared with the first colour
    // (0xAARRGGBB); the second is its fog colour.
    qvViewport* CreateViewport(int32_t id, int32_t width, int32_t height, float nearClip, float farClip,
                               uint32_t clearColour, uint32_t secondColour);
    qvViewport* Find(int32_t id) const;
    void DestroyViewport(int32_t id);
    void DestroyAll();

    static void Activate(qvViewport* viewport, bool active);
    static void SetScene(qvViewport* viewport, QV::Lump* scene);
    // The viewport of that id shows the scene and owns it (a scene it owned before is destroyed);
    // false, and the scene left to the caller, without such a viewport.
    bool AdoptScene(int32_t id, QV::Lump* scene);
    QV::Lump* OwnedScene(int32_t id) const;
    static void SetCamera(qvViewport* viewport, QV::Lump* camera);
    // Every viewport takes the screen's new size and aspect.
    void ResizeAll(int32_t width, int32_t height);
    size_t Count() const { return m_viewports.size(); }

private:
    struct Entry {
        qvViewport* viewport = nullptr;
        QV::Lump* ownedScene = nullptr;
    };
    static void destroyScene(Entry& entry);
    static void destroy(Entry& entry);
    std::map<int32_t, Entry> m_viewports;
};
