// CLubeMIPLubeAnimationTweener ("lube tweener"): a part that loads a menu animation, lets its
// set-up section create the child parts, turns every section's property instructions into key
// frame tracks (section -> part id -> property) and plays a section by starting the children's
// ordinary timed transitions from key frame to key frame. When every track of the section has
// reached its last key frame the next event flush hands "animation_stop" with the section's name
// to the item.
//
// What a caller must know:
// - The tracks are built once per load; playing and updating allocate nothing.
// - A key frame counts as reached once the child's value lies within 0.001 of its target or has
//   passed it in the key frame's direction; "play" while a value lies inside a key frame resumes
//   that key frame for the proportional rest of its time.
// - Children are found through the part base's child list by the part id their instruction gave
//   them; a child the script removed is simply not driven any more.
// Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/LubeMIPDataPlayer.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <map>
#include <vector>

namespace QV {

// Property kinds of the tracks.
enum LubeTweenProperty : int {
    LUBE_TWEEN_WIDTH = 1,
    LUBE_TWEEN_HEIGHT = 2,
    LUBE_TWEEN_POSITION_X = 3,
    LUBE_TWEEN_POSITION_Y = 4,
    LUBE_TWEEN_SKEW_X = 5,
    LUBE_TWEEN_SKEW_Y = 6,
    LUBE_TWEEN_ROTATION = 7,
    LUBE_TWEEN_SCALE_X = 8,
    LUBE_TWEEN_SCALE_Y = 9,
    LUBE_TWEEN_TINT_0 = 10,
    LUBE_TWEEN_TINT_1 = 11,
    LUBE_TWEEN_TINT_2 = 12,
    LUBE_TWEEN_ALPHA = 13,
    LUBE_TWEEN_BRIGHTNESS = 14,
    LUBE_TWEEN_PROPERTY_COUNT = 14,
};

struct LubeKeyFrame {
    float start = 0.0f;
    float target = 0.0f;
    int32_t durationMs = 0;
    uint32_t ease = 0; // a transition kind
};

class CLubeMIPLubeAnimationTweener : public CLuaClass<CLubeMIPLubeAnimationTweener>, public CLubeMenuItemPart {
public:
    // What the remaining time of a key frame reports when it is not a time.
    enum : int32_t {
        KEYFRAME_REACHED = -1,
        KEYFRAME_PAST = -2,
        KEYFRAME_BEFORE = -3,
    };
    struct Track {
        int property = 0;
        std::vector<LubeKeyFrame> keyFrames;
        size_t current = 0;
        bool timed = false; // some key frame has a time
    };
    using PartTracks = std::map<int, Track>;    // by property kind
    using TrackSet = std::map<int, PartTracks>; // by part id

    CLubeMIPLubeAnimationTweener() = default;
    ~CLubeMIPLubeAnimationTweener() override = default;

    static const char* LuaClassName() { return "QV_LubeMIPLubeAnimationTweener"; }
    static const LuaMethodEntry<CLubeMIPLubeAnimationTweener>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void FlushEvents(CLubeMenuItem* item) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // ---- loading and playing
    // Resets the children and tracks, loads the animation, builds its tracks and runs its set-up
    // and "default" sections; false when the animation could not be loaded.
    bool Load(const char* name);
    void Play(const char* section);
    bool IsPlayingSection() const { return m_currentSet != nullptr; }
    const char* SectionName() const; // after the first ":"; "none" without an animation
    const CLubeMIPDataPlayer& Player() const { return m_player; }
    const std::map<uint32_t, TrackSet>& Tracks() const { return m_tracks; }
    bool StopPending() const { return m_stopPending; }

    // The remaining milliseconds of a key frame for a present value, or one of the codes.
    static int32_t Remaining(const LubeKeyFrame& frame, float value);
    static float ReadProperty(const CLubeMenuItemPart& part, int property);
    static const float* Field(const CLubeMenuItemPart& part, int property);
    // Towards the key frame's target over ms with its ease, as the property's common setter does.
    static void StartTransition(CLubeMenuItemPart& part, int property, const LubeKeyFrame& frame, int32_t ms);

    // ---- script methods of the class's own
    int load(IStack& stack);
    int play(IStack& stack);
    int get_section(IStack& stack);
    int get_animation(IStack& stack);
    int get_authored_size(IStack& stack);
    int set_size(IStack& stack);
    int get_screen_position(IStack& stack);
    int get_part_by_name(IStack& stack);
    int set_part_origin(IStack& stack);
    int set_registration(IStack& stack);
    int get_brightness(IStack& stack);
    int dump(IStack& stack);

    qvV2 authoredSize{0, 0};
    qvV2 screenPosition{0, 0};

private:
    void Reset();
    void BuildTracks(LubeAnimationData& record);
    void RunSection();                      // from the player's current instruction to an end
    bool Handle(uint32_t code, int32_t id); // true: the run ends
    void AddChild(const char* factory, int32_t id);
    void Bind();
    static void StartTrack(CLubeMenuItemPart& child, Track& track);

    CLubeMIPDataPlayer m_player;
    std::map<uint32_t, TrackSet> m_tracks;
    TrackSet* m_currentSet = nullptr;
    struct Binding {
        CLubeMenuItemPart* child;
        size_t index; // in the child list
        Track* track;
        const float* value;  // the child's field the track drives
        float target = 0.0f; // the current key frame's
        bool rising = false;
        bool finished = false;
    };
    void Aim(Binding& binding);
    std::vector<Binding> m_bindings;         // what the current section drives
    uint32_t m_currentSection = 0xFFFFFFFFu; // the last section played
    bool m_stopPending = false;
    const char* m_stopName = nullptr;
};

} // namespace QV
