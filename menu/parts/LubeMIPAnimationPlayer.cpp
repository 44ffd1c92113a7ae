/*
 * Plays an animation record as a timed program of numbered instructions that build child parts,
 * call methods on them, start sounds and launch projectiles. Load runs the opening section at
 * once. Play then picks a section and a mode, and each update lets Advance count the current wait
 * and call Burst, which passes instructions to Handle until one of them ends the burst. Play,
 * Advance and Burst share the elapsed time, the wait and the player's place in the record. What
 * happens on the way is noted in event slots, and scripts hear of it only when FlushEvents sends
 * them to the menu item.
 */
#include "menu/parts/LubeMIPAnimationPlayer.h"

#include "engine/system/Log.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/motion/AnimationData.h"
#include "menu/parts/LubeMIPParticleEffect.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/UISoundManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QV {

namespace {

// Cuts at the first colon, so "a:b:c" gives "b:c", and text without a colon comes back whole. The
// result points into the text passed in and lives no longer than that text.
const char* AfterColon(const char* text)
{
    if (!text) return nullptr;
    const char* colon = std::strchr(text, ':');
    return colon ? colon + 1 : text;
}

// Players inside players (code 55) load while a parent loads: an animation that names itself
// would never end, so the nesting stops here.
constexpr int kMostNestedLoads = 8;
int g_loadDepth = 0;

// Compares pointers and never looks inside the child, so it can be asked about a part that may
// already be gone. FindChild and CheckLandings rely on this before they use a remembered pointer.
bool HoldsChild(const CLubeMenuItemPart& parent, const CLubeMenuItemPart* child)
{
    const auto& children = parent.Children();
    return std::find(children.begin(), children.end(), child) != children.end();
}

} // namespace

CLubeMIPLubeAnimationPlayer::~CLubeMIPLubeAnimationPlayer() { Reset(); }

// The projectile map, the lookup and the last hit hold plain pointers to children, so they are
// emptied together with the children.
void CLubeMIPLubeAnimationPlayer::Reset()
{
    m_elapsed = m_wait = 0;
    m_remaining = 0;
    m_projectiles.clear();
    RemoveChildren();
    m_lookup.clear();
    m_lastId = -1;
    m_lastFound = nullptr;
}

// Answers from the last hit first, then the lookup map, then a search of the children. Runs of
// instructions often name the same part, and the first test spares them the map. A miss is
// remembered too, as a null last hit.
CLubeMenuItemPart* CLubeMIPLubeAnimationPlayer::FindChild(int32_t id)
{
    // A child the script removed since it was found is never answered: each hit is checked
    // against the children there are.
    if (id == m_lastId && (!m_lastFound || HoldsChild(*this, m_lastFound))) return m_lastFound;
    CLubeMenuItemPart* found = nullptr;
    if (auto it = m_lookup.find(id); it != m_lookup.end() && HoldsChild(*this, it->second)) found = it->second;
    if (!found) {
        found = FindChildById(id);
        // Refreshes or drops the map entry, so a pointer that failed the check above does not stay
        // behind under this id.
        if (found) m_lookup[id] = found;
        else m_lookup.erase(id);
    }
    m_lastId = id;
    m_lastFound = found;
    return found;
}

// Clears the old children before the new record is read, then runs section 0 up to its first wait
// or end. That burst creates the children which later sections address by id.
bool CLubeMIPLubeAnimationPlayer::Load(const char* name)
{
    Reset();
    // The outermost load sees depth 0 and the eighth nested one sees 7. The ninth sees 8 and is
    // refused, with the player released so that it holds no record.
    if (g_loadDepth >= kMostNestedLoads) {
        qv_ScriptLog_Printf("Lube: animations nested too deep at %s", name ? name : "?");
        m_player.Release();
        return false;
    }
    ++g_loadDepth;
    const bool loaded = m_player.Load(name);
    m_player.SetSection(0);
    if (m_player.Restart()) Burst();
    --g_loadDepth;
    return loaded;
}

// Gives three kinds of answer: "none" without a record, null for a section numbered below 0x80 or
// without a string, and otherwise the name after the colon. Section 0x83 reads string 3, so
// "x:intro" there gives "intro".
const char* CLubeMIPLubeAnimationPlayer::SectionName() const
{
    LubeAnimationData* record = m_player.Animation();
    if (!record) return "none";
    const uint32_t section = m_player.Section();
    if (section < 0x80) return nullptr;
    const std::string* entry = record->RawString(section - 0x80);
    return entry ? AfterColon(entry->c_str()) : nullptr;
}

// Each slot holds one event. A second one set before the flush replaces the first, and text longer
// than the slot is cut short.
void CLubeMIPLubeAnimationPlayer::SetSlot(EventSlot& slot, const char* text)
{
    slot.set = true;
    std::snprintf(slot.text, sizeof slot.text, "%s", text ? text : "");
}

void CLubeMIPLubeAnimationPlayer::RaiseStop()
{
    const char* name = SectionName();
    SetSlot(m_events[0], name ? name : "none");
}

// ---- playback -------------------------------------------------------------------------------------

void CLubeMIPLubeAnimationPlayer::Play(const char* section, int32_t lengthMs)
{
    // A section that is missing or cannot start falls back to "default". If that fails too, the
    // mode, the times and the children are left as they were.
    if (!m_player.SelectSection(section) || !m_player.Restart()) {
        if (!m_player.SelectSection("default") || !m_player.Restart()) return;
    }
    if (m_mode == STOPPED) return;
    m_elapsed = m_wait = 0;
    m_remaining = 0;
    m_timedDone = false;
    m_projectiles.clear();
    // The length picks the mode: 0 plays once, 1500 repeats the section until 1500 ms have been
    // used up, and any negative length loops.
    if (lengthMs == 0) {
        m_mode = ONCE;
    } else if (lengthMs > 0) {
        m_mode = TIMED;
        m_remaining = lengthMs;
    } else {
        m_mode = LOOP;
    }
    // Every child starts hidden, so what an earlier section left showing does not carry over into
    // this one.
    for (CLubeMenuItemPart* child : Children()) child->visible = false;
    m_player.Restart();
    // Runs the first burst now instead of at the next update. Both times are zero here, and a step
    // of 0 skips the test of the wait.
    Advance(0);
}

// Counts time since the last burst and runs at most one burst a call. Code 100 has no branch in
// either mode: Burst does not step past it, so the play holds there without an event.
void CLubeMIPLubeAnimationPlayer::Advance(int32_t e)
{
    if (m_mode == ONCE || m_mode == LOOP) {
        if (e > 0) {
            m_elapsed += float(e);
            if (m_wait >= m_elapsed) return;
        }
        // Keeps the time beyond the wait so that timing does not drift. With a wait of 100, 90 ms
        // counted and a frame of 16, the count is 106 and 6 ms go towards the next wait.
        m_elapsed -= m_wait;
        const uint32_t code = Burst();
        // Code 0 means that the burst ran out without an ending instruction, and it is treated
        // like the section's end.
        if (code == 101 || code == 0) {
            m_elapsed = m_wait = 0;
            if (m_mode == ONCE) {
                m_mode = IDLE;
                RaiseStop();
            } else {
                // Only rewinds. The next pass starts with the next update, so a section without
                // waits cannot loop for ever inside one call.
                m_player.Restart();
            }
        } else if (code == 102) {
            m_mode = STOPPED;
            m_elapsed = m_wait = 0;
            RaiseStop();
        }
    } else if (m_mode == TIMED) {
        // The time running out mid-section does not end the play: the section goes on to its
        // end, which raises the stop event (else a timed play would hang in its last wait).
        if (m_timedDone) return;
        if (e > 0) {
            // Stops at INT32_MIN instead of overflowing, since the count goes on below zero while
            // the section finishes. The test adds to INT32_MIN because subtracting first could
            // itself overflow.
            m_remaining = m_remaining > INT32_MIN + e ? m_remaining - e : INT32_MIN;
            m_elapsed += float(e);
            if (m_wait >= m_elapsed) return;
        }
        m_elapsed -= m_wait;
        const uint32_t code = Burst();
        if (code == 101 || code == 0) {
            m_elapsed = m_wait = 0;
            // With a length of 1000 and a section of 400 ms, about 600 and then 200 ms are left
            // after the first two passes, so it restarts. The third pass leaves about -200, and
            // the play ends near 1200 ms.
            if (m_remaining > 0) {
                m_player.Restart();
            } else {
                m_timedDone = true;
                RaiseStop();
            }
        } else if (code == 102) {
            m_remaining = 0;
            m_timedDone = true;
        }
    }
}

// Runs instructions until Handle asks to stop, and returns the code that stopped it, or 0 if the
// player stops or the budget runs out. Without a record the budget is 0 and nothing runs.
uint32_t CLubeMIPLubeAnimationPlayer::Burst()
{
    // Every instruction moves the player on by at least a word, so the record's size bounds a
    // burst even in a section without an end.
    size_t budget = m_player.Animation() ? m_player.Animation()->Words().size() + 1 : 0;
    while (m_player.IsPlaying() && budget-- > 0) {
        const uint32_t code = m_player.Code();
        const bool goOn = Handle(code, int32_t(m_player.PartId()));
        // A wait is stepped past before the return, so the next burst begins after it. The three
        // ending codes are not stepped past, which leaves the player standing on them.
        if (code != 100 && code != 101 && code != 102) m_player.Step();
        if (!goOn) return code;
    }
    return 0;
}

// A null part is skipped. Its id then has no child, and later instructions for that id pass
// without effect.
void CLubeMIPLubeAnimationPlayer::Attach(CLubeMenuItemPart* child, int32_t id)
{
    if (!child) return;
    child->partId = id;
    AppendChild(child);
}

void CLubeMIPLubeAnimationPlayer::AddChild(const char* factory, int32_t id) { Attach(qv_LubePart_Create(factory), id); }

// Carries out one instruction, taking its operands from the player's stack in the order they are
// stored. False ends the burst, which happens for a wait and for the three ending codes. Codes
// without a case of their own are method numbers for the child with the given id.
bool CLubeMIPLubeAnimationPlayer::Handle(uint32_t code, int32_t id)
{
    CLubeMIPDataPlayer& p = m_player;
    switch (code) {
    case 1:
        // Two separate statements fix which operand is x, because C++ leaves the order of
        // evaluating function arguments open.
        authoredSize.x = p.PopScalar();
        authoredSize.y = p.PopScalar();
        SetPair(&size.x, authoredSize.x, authoredSize.y, 0, LUBE_TRANSITION_NONE);
        return true;
    case 25:
        // A transition still running on the origin would go on changing the values set here, so
        // both are removed first.
        RemoveTransition(&partOrigin.x);
        RemoveTransition(&partOrigin.y);
        partOrigin.x = p.PopScalar();
        partOrigin.y = p.PopScalar();
        return true;
    case 55: {
        const std::string name = p.PopText(); // copied: the child's load reads another record
        auto* child = new CLubeMIPLubeAnimationPlayer();
        // The child is attached even if its load fails, so its id still finds a part.
        child->Load(name.c_str());
        Attach(child, id);
        return true;
    }
    case 60:
        // The operand is in seconds and the wait in milliseconds, so 0.25 becomes 250.
        m_wait = p.PopScalar() * 1000.0f;
        return false;
    case 65:
        if (UISoundManager* sound = UISoundManager::Get()) sound->GetScriptObject()->load_sound(p.Stack());
        return true;
    case 66: {
        const char* name = p.PopText();
        UISoundManager* sound = UISoundManager::Get();
        if (!sound || !name || !*name) return true;
        const LubeScreenInfo* info = qv_Lube_ScreenInfo();
        const float h = info ? info->authoredWidth * 0.5f : 0.0f;
        // Turns the horizontal position into a pan about the middle of the authored width. With a
        // width of 1280, h is 640: x at 320 gives -0.5, 640 gives 0 and 1280 gives 1. Without a
        // usable width the sound is centred. The position is the one stored by the last Render.
        sound->PlayByName(name, h > 0.0f ? (screenPosition.x - h) / h : 0.0f);
        return true;
    }
    case 70: AddChild("animation", id); return true;
    case 80: AddChild("graphic", id); return true;
    case 88: AddChild("frame", id); return true;
    case 91:
        if (CLubeMenuItemPart* child = FindChild(id)) AppendChildReparenting(child);
        return true;
    case 95: Launch(id); return true;
    case 96: SetSlot(m_events[1], "simple_trigger"); return true;
    case 115: AddChild("custom_container", id); return true;
    case 116: {
        const int kind = int(p.PopScalar());
        if (kind == 0) {
            // Set up from the rest of the instruction: the effect's name.
            auto* effect = new CLubeMIPParticleEffect();
            effect->AssignEffect(p.PopText());
            Attach(effect, id);
        } else if (kind == 1) {
            AddChild("custom_container", id);
        } else if (kind == 2) {
            AddChild("text", id);
        }
        return true;
    }
    case 30:
    case 105:
    case 106:
    case 107: return true;
    case 100:
    case 101:
    case 102: return false;
    default:
        if (CLubeMenuItemPart* child = FindChild(id)) {
            try {
                child->CallMethodById(int(code), p.Stack());
            } catch (const LubeDataStackError&) {
                // Reported in the script log; the rest of the section goes on.
            }
        }
        return true;
    }
}

// Sends a child flying and files it under a key for CheckLandings. A key already in use is taken
// over, and the child filed there before is no longer watched.
void CLubeMIPLubeAnimationPlayer::Launch(int32_t id)
{
    CLubeMenuItemPart* child = FindChild(id);
    // Popped before the child is tested, so the operand is consumed even when there is no such
    // child.
    const uint32_t key = m_player.PopU32();
    if (!child) return;
    child->visible = true;
    m_projectiles[key] = child;
    if (m_projectileSet) {
        // The third parameter is a flight time in seconds whose sign is ignored. With parameters
        // 600, 40 and 0.5 and a child 64 wide, d is 500, dx is 64 - 600 = -536 and dy is 40.
        const int32_t d = int32_t(std::trunc(std::fabs(m_projectile[2]) * 1000.0f));
        const float dx = child->size.x - m_projectile[0];
        const float dy = m_projectile[1];
        const uint32_t kindX = d == 0 ? LUBE_TRANSITION_NONE : LUBE_TRANSITION_LINEAR;
        const uint32_t kindY = d == 0 ? LUBE_TRANSITION_NONE : m_lob ? LUBE_TRANSITION_EASE_LOB
                                                                     : LUBE_TRANSITION_LINEAR;
        if (dx != 0.0f) child->AddTransition(&child->position.x, d, dx, kindX);
        if (dy != 0.0f) child->AddTransition(&child->position.y, d, dy, kindY);
    } else {
        child->AddTransition(&child->position.x, 500, -1280.0f, LUBE_TRANSITION_LINEAR);
        child->AddTransition(&child->position.y, 500, -25.0f, LUBE_TRANSITION_EASE_ARC);
    }
}

// A flight lasts as long as the child's x transition runs; y is not looked at. A launch that gave
// x no transition therefore counts as landed at the next check, unless another transition is
// moving x.
void CLubeMIPLubeAnimationPlayer::CheckLandings()
{
    for (auto it = m_projectiles.begin(); it != m_projectiles.end();) {
        CLubeMenuItemPart* child = it->second;
        // Must come before any use of the child, because the map does not keep it alive.
        if (!HoldsChild(*this, child)) { // removed by a script in flight: forgotten, no event
            it = m_projectiles.erase(it);
            continue;
        }
        if (child->IsTransitioning(&child->position.x)) {
            ++it;
            continue;
        }
        child->visible = false;
        it = m_projectiles.erase(it);
        // All landings before the next flush share this slot, so several at once are reported as
        // one event.
        SetSlot(m_events[3], "projectile");
    }
}

// ---- part slots -----------------------------------------------------------------------------------

int CLubeMIPLubeAnimationPlayer::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPLubeAnimationPlayer::UpdateSelf(int32_t elapsedMs)
{
    // Most frames of a play only count time inside a wait: that is done here, without the call.
    const bool playing = m_mode == ONCE || m_mode == LOOP;
    // Makes the same test as Advance, so a step that would end the wait is not counted here but
    // handed over whole.
    if (playing && elapsedMs > 0 && m_wait >= m_elapsed + float(elapsedMs)) m_elapsed += float(elapsedMs);
    else Advance(elapsedMs);
    if (!m_projectiles.empty()) CheckLandings();
}

// Draws nothing itself. It keeps the position for the sound pan and for get_screen_position.
void CLubeMIPLubeAnimationPlayer::Render(const DrawState& state)
{
    screenPosition = qvV2{state.transform.tx, state.transform.ty};
}

void CLubeMIPLubeAnimationPlayer::FlushEvents(CLubeMenuItem* item)
{
    // The order sent is the trigger, the stop and then the landing, whatever order they were
    // raised in.
    static const struct {
        int slot;
        const char* event;
    } order[] = {{1, "animation_trigger"}, {0, "animation_stop"}, {3, "animation_trigger"}};
    for (const auto& o : order) {
        EventSlot& slot = m_events[o.slot];
        if (!slot.set) continue;
        // Cleared before the call, so an event that the script's handler raises again is not wiped
        // afterwards. It goes out later in this loop if its slot is still to come, otherwise at
        // the next flush.
        slot.set = false;
        if (item) item->PartEvent(partId, o.event, slot.text);
    }
}

void CLubeMIPLubeAnimationPlayer::GetTypeName(const char*& name, const char*& subname) const
{
    name = "lube animation";
    subname = m_player.Animation() ? m_player.Animation()->Name().c_str() : "none";
}

// A stack without a Lua thread cannot hold the script object, so nil is pushed in its place.
void CLubeMIPLubeAnimationPlayer::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPLubeAnimationPlayer>::Push(L, this);
    else stack.PushNil();
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPLubeAnimationPlayer::load(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    if (!Load(name.c_str())) stack.Error("Could not load %s", name.c_str());
    return 0;
}

// The section name is copied off the stack before the stack is cleared. A missing or nil length
// counts as 0, which plays once.
int CLubeMIPLubeAnimationPlayer::play(IStack& stack)
{
    std::string section;
    stack.PopString(section);
    int32_t length = 0;
    if (stack.Size() > 0 && !stack.IsNil(1)) stack.PopS32(length);
    stack.Clear();
    Play(section.c_str(), length);
    return 0;
}

int CLubeMIPLubeAnimationPlayer::play_default(IStack& stack)
{
    float length = 0;
    if (stack.Size() > 0) stack.PopScalar(length);
    stack.Clear();
    // Rounds to the nearest millisecond before the mode is chosen, so 0.4 becomes 0 and plays
    // once.
    Play("default", int32_t(std::lround(length)));
    return 0;
}

// Takes away the time left of a timed play, which then runs to the end of its section before it
// raises the stop event.
int CLubeMIPLubeAnimationPlayer::stop(IStack& stack)
{
    stack.Clear();
    m_remaining = 0;
    return 0;
}

// True only while a timed play has time left; the other modes keep the remaining time at 0.
int CLubeMIPLubeAnimationPlayer::get_status(IStack& stack)
{
    stack.Clear();
    stack.PushBool(m_remaining > 0);
    return 1;
}

// Nil stands for a section without a name, while "none" means that no record is loaded.
int CLubeMIPLubeAnimationPlayer::get_section(IStack& stack)
{
    stack.Clear();
    if (const char* name = SectionName()) stack.PushChars(name);
    else stack.PushNil();
    return 1;
}

int CLubeMIPLubeAnimationPlayer::get_animation(IStack& stack)
{
    stack.Clear();
    stack.PushChars(m_player.Animation() ? m_player.Animation()->Name().c_str() : "none");
    return 1;
}

int CLubeMIPLubeAnimationPlayer::get_authored_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(authoredSize.x);
    stack.PushScalar(authoredSize.y);
    return 2;
}

// The scale that shows the authored size at the size given; an axis without an authored size
// keeps its scale.
int CLubeMIPLubeAnimationPlayer::set_size(IStack& stack)
{
    float w = 0, h = 0;
    stack.PopScalar(w);
    stack.PopScalar(h);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    if (authoredSize.x != 0.0f) SetValue(&scale.x, w / authoredSize.x, ms, kind);
    if (authoredSize.y != 0.0f) SetValue(&scale.y, h / authoredSize.y, ms, kind);
    return 0;
}

int CLubeMIPLubeAnimationPlayer::get_screen_position(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(screenPosition.x);
    stack.PushScalar(screenPosition.y);
    return 2;
}

// Id 255 means that the record has no part of that name. In that case, or if the child is gone,
// the script gets no result at all, not a nil.
int CLubeMIPLubeAnimationPlayer::get_part_by_name(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    const uint8_t id = m_player.FindPartId(name.c_str());
    if (id == 255) return 0;
    CLubeMenuItemPart* child = FindChild(id);
    if (!child) return 0;
    child->PushToScript(stack);
    return 1;
}

int CLubeMIPLubeAnimationPlayer::get_child_graphic(IStack& stack)
{
    stack.Clear();
    CLubeMenuItemPart* child = FindChild(0);
    if (!child) return 0;
    child->PushToScript(stack);
    return 1;
}

// The values stay in force for every later launch. The fourth argument has three cases: left out
// it turns the lob off, nil keeps the present setting, and anything else is read as a boolean.
int CLubeMIPLubeAnimationPlayer::set_projectile_parms(IStack& stack)
{
    for (float& v : m_projectile) stack.PopScalar(v);
    if (stack.Size() == 0) {
        m_lob = false;
    } else if (stack.IsNil(1)) {
        stack.Drop(1);
    } else {
        stack.PopBool(m_lob);
    }
    stack.Clear();
    m_projectileSet = true;
    return 0;
}

int CLubeMIPLubeAnimationPlayer::set_part_origin(IStack& stack)
{
    float x = 0, y = 0;
    stack.PopScalar(x);
    stack.PopScalar(y);
    stack.Clear();
    RemoveTransition(&partOrigin.x);
    RemoveTransition(&partOrigin.y);
    partOrigin = qvV2{x, y};
    return 0;
}

int CLubeMIPLubeAnimationPlayer::set_registration(IStack& stack)
{
    uint32_t code = 0;
    stack.PopU32(code);
    stack.Clear();
    registration = int32_t(code);
    return 0;
}

int CLubeMIPLubeAnimationPlayer::get_brightness(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(brightness);
    return 1;
}

// Prints through the script's own global print, and gives up quietly if that is not a function.
int CLubeMIPLubeAnimationPlayer::dump(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    stack.Clear();
    if (!L) return 0;
    const std::string lines[] = {FormatDumpLine(), "Animation details:", m_player.FormatDumpLine()};
    for (const std::string& line : lines) {
        lua_getglobal(L, "print");
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        lua_pushstring(L, line.c_str());
        // A failed call leaves its error message on the Lua stack, which has to be popped before
        // the next line.
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    stack.Clear();
    return 0;
}

// The table is built on the first call and kept in a static that is not changed afterwards, so the
// pointer returned stays valid.
const LuaMethodEntry<CLubeMIPLubeAnimationPlayer>* CLubeMIPLubeAnimationPlayer::LuaMethods()
{
    using T = CLubeMIPLubeAnimationPlayer;
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"load", &T::load},
            {"play", &T::play},
            {"play_default", &T::play_default},
            {"stop", &T::stop},
            {"get_status", &T::get_status},
            {"get_section", &T::get_section},
            {"get_animation", &T::get_animation},
            {"get_authored_size", &T::get_authored_size},
            {"set_size", &T::set_size},
            {"get_screen_position", &T::get_screen_position},
            {"get_part_by_name", &T::get_part_by_name},
            {"get_child_graphic", &T::get_child_graphic},
            {"set_projectile_parms", &T::set_projectile_parms},
            {"set_part_origin", &T::set_part_origin},
            {"set_registration", &T::set_registration},
            {"get_brightness", &T::get_brightness},
            {"dump", &T::dump},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
