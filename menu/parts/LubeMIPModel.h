// CLubeMIPModel ("model ( lump )"): a 3-D model inside a 2-D menu. The model hangs under two
// lumps of the part's own (root, then transform), is lit by a white directional light of its
// own, is turned by angles, a spin about an axis or the mouse as a trackball, plays model clips
// (the first one loaded, by its update) and key-frame animations, and is drawn every frame where
// the 2-D queue is drawn, in the part's screen rectangle, in perspective (field of view 45, the
// part's width spanning 5 units) or orthographically. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"
#include "engine/maths/Vector.h"
#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <vector>

struct qvAnimation;
struct qvAnimPlayer;
struct qvLumpClip;

namespace QV {

class FloatColour;
class Light;
class Lump;
struct MenuLumpDraw;

class CLubeMIPModel : public CLuaClass<CLubeMIPModel>, public CLubeMenuItemPart {
public:
    static constexpr float LIGHT_INTENSITY = 100.0f;

    static const char* LuaClassName() { return "QV_LubeMIPModel"; }
    static const LuaMethodEntry<CLubeMIPModel>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    CLubeMIPModel();
    ~CLubeMIPModel() override;

    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // The model of that scene name (cut at its first "."); false when one is set already (then
    // nothing changes), for an empty name and when the scene cannot be had.
    bool SetModel(const char* name);
    // A clone of the lump as the model, when none is set.
    void SetLump(Lump* lump);
    void ClearModel();
    void ClearLumps();
    void SetRotating(const qvV3& axis, const qvV3& pivot, float speed, int32_t delayMs);
    void SetStartAngle(float x, float y, float z);
    // The trackball: x, y in the part's own pixels, held while the button is down.
    void MouseRotate(float x, float y, bool held);
    // Where the perspective camera stands for the last screen rectangle (step of the render).
    qvV3 CameraFor(float displayWidth, float displayHeight) const;
    // The draw of the current state (what Render queues), without drawing.
    bool BuildDraw(const DrawState& state, MenuLumpDraw& out);

    Lump* Model() const { return m_model; }
    Lump* Root() const { return m_root; }
    Lump* Transform() const { return m_transform; }
    Lump* LightLump() const { return m_light; }
    Light* LightObject() const { return m_lightObject; }
    const qvM34& Orientation() const { return m_orientation; }
    bool KeepsOrientation() const { return m_keepOrientation; }
    int32_t SpinDelay() const { return m_spinDelay; }
    qvV3 ModelSize() const { return m_modelSize; }

    // Model clips, as load_ca appends them and the first one plays.
    enum ClipMode { CLIP_NONE = 0,
                    CLIP_ONCE = 1,
                    CLIP_FOREVER = 2,
                    CLIP_COUNTED = 3,
                    CLIP_HELD = 4 };
    struct ModelClip {
        qvLumpClip* clip = nullptr; // owned
        float speed = 1;
        bool playing = false;
        int mode = CLIP_NONE;
        float count = 0;    // milliseconds of looping left (counted)
        float time = 0;     // milliseconds played (once)
        float lengthMs = 0; // whole tenths of a second
        float position = 0; // seconds posed last
        float heldMs = 0;   // the held position
    };
    bool LoadClip(const char* name);
    size_t ClipCount() const { return m_clips.size(); }
    const ModelClip* ClipAt(size_t index) const { return index < m_clips.size() ? &m_clips[index] : nullptr; }

    float rotationX = 0, rotationY = 0, rotationZ = 0;
    float fieldOfView = 45.0f;
    float width3d = 5.0f;
    bool orthographic = false;
    qvV3 cameraLookAt{0, 0, 0};
    // Stored for scripts; nothing reads them (their meaning is the scripts' own).
    bool keepOriginalOrientation = false, nearClipOffset = true, autoCentre = false;
    float modelScale = 0;
    qvV3 worldPosition{0, 0, 0}, cameraPosition{0, 0, 0}, translationPosition{0, 0, 0};

private:
    struct KeyAnimation {
        qvAnimation* animation = nullptr;
        qvAnimPlayer* player = nullptr;
        float speed = 1;
        bool looped = false;
    };
    void AttachModel(Lump* model);
    void TakeModelSize(Lump* model);
    KeyAnimation* AnimationAt(int32_t index); // 1-based; null (logged once) outside
    ModelClip* ClipRecord(int32_t index);     // 1-based; null (logged once) outside
    void PoseClip(ModelClip& clip, float seconds);
    void UpdateClip(int32_t elapsedMs);
    qvV3 SpherePoint(float x, float y) const;

    int set_model(IStack& stack);
    int set_lump(IStack& stack);
    int clear_model(IStack& stack);
    int clear_lumps(IStack& stack);
    int set_rotation(IStack& stack);
    int rotateX(IStack& stack);
    int rotateY(IStack& stack);
    int get_rotation(IStack& stack);
    int is_rotating(IStack& stack);
    int set_start_angle(IStack& stack);
    int set_rotating(IStack& stack);
    int mouse_rotate(IStack& stack);
    int set_camera_lookat(IStack& stack);
    int set_ortho_proj(IStack& stack);
    int set_width_3d_units(IStack& stack);
    int set_lit(IStack& stack);
    int get_bounds_midpoint(IStack& stack);
    int load_rba(IStack& stack);
    int play_rba(IStack& stack);
    int play_rba_looped(IStack& stack);
    int advance_rba(IStack& stack);
    int advance_rba_looped(IStack& stack);
    int reset_rba(IStack& stack);
    int pause_rba(IStack& stack);
    int load_ca(IStack& stack);
    int play_ca(IStack& stack);
    int reset_ca(IStack& stack);
    int set_ca_position(IStack& stack);
    int set_ca_speed(IStack& stack);
    int get_ca_length(IStack& stack);
    int set_keep_original_orientation(IStack& stack);
    int set_near_clip_offset(IStack& stack);
    int set_auto_centre(IStack& stack);
    int set_scale(IStack& stack);
    int set_world_space_pos(IStack& stack);
    int set_translation_lump_pos(IStack& stack);
    int set_camera_pos(IStack& stack);
    int hide_part(IStack& stack);
    int show_part(IStack& stack);
    int PlayAnimation(IStack& stack, bool looped);
    int AdvanceAnimation(IStack& stack, bool looped);

    Lump* m_model = nullptr;
    Lump* m_root = nullptr;
    Lump* m_transform = nullptr;
    Lump* m_light = nullptr;
    Light* m_lightObject = nullptr;  // owned by m_light
    FloatColour* m_colour = nullptr; // one reference held
    qvM34 m_orientation = qv_M34_Identity();
    qvV3 m_spinAxis{0, 1, 0};
    qvV3 m_spinPivot{0, 0, 0};
    float m_spinSpeed = 0;
    int32_t m_spinDelay = 0;
    bool m_keepOrientation = false;
    qvV3 m_modelSize{0, 0, 0};
    float m_screen[4] = {0, 0, 0, 0}; // x, y, width, height of the last render
    bool m_grabbing = false;
    qvV3 m_grabPoint{0, 0, 0};
    qvM34 m_grabOrientation = qv_M34_Identity();
    std::vector<KeyAnimation> m_animations;
    std::vector<ModelClip> m_clips;
    bool m_indexLogged = false;
};

} // namespace QV
