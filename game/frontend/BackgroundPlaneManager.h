// CBackgroundPlaneManager: the front end's backdrop planes (script object "PlaneManager", class
// "_CBackgroundPlaneManager"). The plane file lists planes by number, each with its name key
// (the text key of the plane's name), its glow and colour-grade names, its camera path and five
// layers (a layer: image index, image count, distance, parallax factor, x, y and scale, additive
// flag, packed tint colour and image names). Fields the file leaves out keep the defaults.
//
// What a caller must know:
// - One instance at a time registers itself as the singleton (Get) and clears it when it goes.
// - Load reads the file (the first plane's images at once); LoadRemainingPlanes, the loading
//   thread's body, loads every other plane's images and then clears the loading flag.
// - The plane list is guarded by one lock: SelectPlane rebuilds the choice under it and resets
//   the camera path to the plane's path (progress 0).
// - Advance runs once a frame: the camera path moves on and the glow and colour grade follow
//   the selected plane.
// - Script methods: "SelectPlane"(n) -> bool, "GetSelectedPlane"() -> n or -1,
//   "GetNumPlanes"() -> n, "GetPlaneNameKey"(n) -> key or nil, "IsLoading"() -> bool,
//   "GetGlow"() -> name, "GetColourGrade"() -> name.
#pragma once

#include "engine/script/LuaClass.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct qvImage;
struct qvV3;
namespace QV {
class FloatColour;
class Lump;
class Material;
} // namespace QV

struct BackdropLayer {
    int32_t index = -1;
    int32_t count = 0;
    float distance = 10000.0f;
    float factor = 0.2f;
    float values[3] = {-1.0f, -1.0f, -1.0f}; // x, y, scale; -1 keeps the layer's own
    int32_t flag = 0;                        // 1: drawn additively
    uint32_t colour = 0xff000000;
    std::vector<std::string> texts; // image names
};

struct BackdropPlane {
    BackdropPlane() = default;
    ~BackdropPlane();
    BackdropPlane(const BackdropPlane&) = delete;
    BackdropPlane& operator=(const BackdropPlane&) = delete;
    BackdropPlane(BackdropPlane&& other) noexcept;
    BackdropPlane& operator=(BackdropPlane&& other) noexcept;

    int32_t id = -1;
    std::string nameKey, glow, grade, path;
    int32_t second = -1; // the plane shown after this one (-1 none)
    int32_t counters[2] = {0, 0};
    BackdropLayer layers[5];
    std::vector<qvImage*> images; // loaded, one reference each
    bool loaded = false;
    void ReleaseImages();
};

class CBackgroundPlaneManager : public CLuaClass<CBackgroundPlaneManager> {
public:
    CBackgroundPlaneManager();
    ~CBackgroundPlaneManager() override;
    CBackgroundPlaneManager(const CBackgroundPlaneManager&) = delete;
    CBackgroundPlaneManager& operator=(const CBackgroundPlaneManager&) = delete;
    static CBackgroundPlaneManager* Get();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_CBackgroundPlaneManager"; }
    static const char* LuaGlobalName() { return "PlaneManager"; }
    static const LuaMethodEntry<CBackgroundPlaneManager>* LuaMethods();

    // Reads the plane file through the file layer (its camera paths go to the camera paths'
    // singleton); false with a log line when it is missing or malformed, the planes kept.
    bool Load(const char* path);
    bool Parse(const char* text, size_t length, const char* source);
    void LoadRemainingPlanes();
    bool Loading() const { return m_loading.load(); }
    void SetLoading(bool on) { m_loading.store(on); }
    bool SelectPlane(int32_t id);
    // The plane of the id when there is one (-1: none asked), else the one selected again: the
    // choice is rebuilt and its camera path starts over. False when neither is there.
    bool Reselect(int32_t preferred);
    int32_t SelectedPlane() const;
    int NumPlanes() const;
    std::string NameKey(int32_t id) const;
    void Advance(float seconds);
    const std::string& Glow() const { return m_glow; }
    const std::string& ColourGrade() const { return m_grade; }
    // A copy of the plane's fields (images not included); false when there is none.
    bool PlaneRecord(int32_t id, BackdropPlane& out) const;
    bool PlaneLoaded(int32_t id) const;
    void Shutdown();

    // The shown plane's layers as lumps under root (main thread): one quad a layer whose first
    // image loaded, "backdrop layer N", at the layer's distance in front of the camera's x and y
    // scaled by 1 - factor (far layers stay put, near ones move with the camera), sized to cover a
    // view of the camera's field of view (degrees, the half angle across) and aspect (width over
    // height), with a margin for the camera's drift, times the layer's scale; lit by its colour
    // (the backdrop has no lights) and drawn additively when flagged. Rebuilt when the choice, the
    // plane's images or the view change; only placed otherwise.
    static constexpr float COVER_MARGIN = 1.5f;
    void UpdateScene(QV::Lump* root, const qvV3& camera, float fieldOfView, float aspect = 16.0f / 9.0f);
    // The layers' lumps go (before their root does).
    void ReleaseScene();
    int SceneLayerCount() const { return int(m_scene.size()); }
    // The shown layers as flat pictures, far to near, for a caller that draws them in the 2-D
    // queue: each picture's world rectangle (its centre, facing the camera), tint and blend.
    // Drawn flat (SetDrawnFlat), the lumps stay in the scene with their objects hidden: a picture
    // over the whole view needs no depth, lights or fog, and the 3-D pass's per-pixel program
    // over three full-screen layers costs the software renderer more than the rest of the frame.
    struct FlatLayer {
        qvImage* picture = nullptr;
        float x = 0.0f, y = 0.0f, z = 0.0f; // the centre
        float width = 0.0f, height = 0.0f;
        uint32_t colour = 0xFFFFFFFFu; // 0xAARRGGBB
        bool additive = false;
    };
    void SetDrawnFlat(bool flat);
    bool DrawnFlat() const { return m_flat; }
    std::vector<FlatLayer> FlatLayers() const;

    int SelectPlane(IStack& stack);
    int GetSelectedPlane(IStack& stack);
    int GetNumPlanes(IStack& stack);
    int GetPlaneNameKey(IStack& stack);
    int IsLoading(IStack& stack);
    int GetGlow(IStack& stack);
    int GetColourGrade(IStack& stack);

private:
    void loadImages(BackdropPlane& plane);
    const BackdropPlane* find(int32_t id) const;
    mutable std::mutex m_lock;
    std::vector<BackdropPlane> m_planes;
    int32_t m_selected = -1;
    std::atomic<bool> m_loading{false};
    std::string m_glow, m_grade;
    struct SceneLayer {
        QV::Lump* lump = nullptr;
        QV::Material* material = nullptr;
        QV::FloatColour* colour = nullptr;
        float distance = 0.0f, factor = 0.0f, x = 0.0f, y = 0.0f;
        qvImage* picture = nullptr;
        float width = 0.0f, height = 0.0f;
        uint32_t tint = 0xFFFFFFFFu;
        bool additive = false;
    };
    bool m_flat = false;
    std::vector<SceneLayer> m_scene;
    QV::Lump* m_sceneRoot = nullptr;
    int32_t m_scenePlane = -1;
    bool m_sceneLoaded = false;
    float m_sceneFov = 0.0f;
    float m_sceneAspect = 0.0f;
};
