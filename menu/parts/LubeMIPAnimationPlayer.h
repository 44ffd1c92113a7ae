// CLubeMIPLubeAnimationPlayer ("lube animation"): plays a menu animation by running its
// instructions over time. "load" takes the animation into the player's own data player and runs
// its set-up section, which makes the child parts; "play" runs a named section once, in a loop
// or for a time, burst by burst: each burst runs instructions until a wait, a hold, the end of
// the section or a stop. Children can fly as projectiles. The player reports "animation_trigger"
// and "animation_stop" to its item, in a fixed order, at the event flush. Once a section has
// stopped the player (code 102), it plays nothing more. The data player holds the animation
// record with a counted reference, so a record the data manager drops stays until the player
// lets go. Playback allocates nothing per frame. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/LubeMIPDataPlayer.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <map>

namespace QV {

class CLubeMIPLubeAnimationPlayer : public CLuaClass<CLubeMIPLubeAnimationPlayer>, public CLubeMenuItemPart {
public:
    enum Mode { IDLE = 0,
                ONCE = 1,
                LOOP = 2,
                TIMED = 3,
                STOPPED = 4 };

    CLubeMIPLubeAnimationPlayer() = default;
    ~CLubeMIPLubeAnimationPlayer() override;

    static const char* LuaClassName() { return "QV_LubeMIPLubeAnimationPlayer"; }
    static const LuaMethodEntry<CLubeMIPLubeAnimationPlayer>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void FlushEvents(CLubeMenuItem* item) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // Resets, loads the animation and runs its set-up section; false when it could not be had.
    bool Load(const char* name);
    // Length 0: once; below 0: a loop; above 0: that many milliseconds.
    void Play(const char* section, int32_t lengthMs);
    void Advance(int32_t elapsedMs);
    // The current section's name after its first ":"; "none" without an animation; null when
    // the section number has no name.
    const char* SectionName() const;
    CLubeMenuItemPart* FindChild(int32_t id);

    int32_t GetMode() const { return m_mode; }
    int32_t Remaining() const { return m_remaining; }
    size_t ProjectilesInFlight() const { return m_projectiles.size(); }
    CLubeMIPDataPlayer& DataPlayer() { return m_player; }

    qvV2 authoredSize{0, 0};
    qvV2 screenPosition{0, 0};

private:
    static constexpr size_t EVENT_TEXT = 64;
    struct EventSlot {
        bool set = false;
        char text[EVENT_TEXT] = {};
    };

    void Reset();
    // Runs instructions until one ends the burst; answers that instruction's code (0: the
    // section ran out).
    uint32_t Burst();
    bool Handle(uint32_t code, int32_t id); // true: the burst goes on
    void Attach(CLubeMenuItemPart* child, int32_t id);
    void AddChild(const char* factory, int32_t id);
    void Launch(int32_t id);
    void CheckLandings();
    void RaiseStop();
    static void SetSlot(EventSlot& slot, const char* text);

    int load(IStack& stack);
    int play(IStack& stack);
    int play_default(IStack& stack);
    int stop(IStack& stack);
    int get_status(IStack& stack);
    int get_section(IStack& stack);
    int get_animation(IStack& stack);
    int get_authored_size(IStack& stack);
    int set_size(IStack& stack);
    int get_screen_position(IStack& stack);
    int get_part_by_name(IStack& stack);
    int get_child_graphic(IStack& stack);
    int set_projectile_parms(IStack& stack);
    int set_part_origin(IStack& stack);
    int set_registration(IStack& stack);
    int get_brightness(IStack& stack);
    int dump(IStack& stack);

    // What every frame reads comes first, next to the part's own fields; the data player, the
    // event texts and the look-ups are touched only when a burst runs or an event is raised.
    int32_t m_mode = IDLE;
    float m_elapsed = 0;
    float m_wait = 0;
    int32_t m_remaining = 0;
    bool m_timedDone = false; // a timed play reached its end after its time ran out
    std::map<uint32_t, CLubeMenuItemPart*> m_projectiles;
    CLubeMIPDataPlayer m_player;
    EventSlot m_events[4];
    bool m_projectileSet = false;
    float m_projectile[3] = {0, 0, 0};
    bool m_lob = false;
    int32_t m_lastId = -1;
    CLubeMenuItemPart* m_lastFound = nullptr;
    std::map<int32_t, CLubeMenuItemPart*> m_lookup;
};

} // namespace QV
