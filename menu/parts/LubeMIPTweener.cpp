/*
 * Plays sections of an animation record by starting transitions on child parts and watching their
 * fields arrive. Load clears the old state, BuildTracks turns the record's sections into key frame
 * tracks, and RunSection then executes section 0 and "default" to create and set up the children.
 * Play picks a section's tracks, Bind ties them to the children, and UpdateSelf starts each next
 * key frame. When none is left, UpdateSelf notes a stop that FlushEvents raises as
 * "animation_stop". Bindings point into both the tracks and the children, so neither may go while
 * a binding is still in use.
 */
#include "menu/parts/LubeMIPTweener.h"

#include "engine/script/LuaState.h"
#include "engine/system/Log.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/motion/AnimationData.h"
#include "menu/parts/LubeMIPAnimationPlayer.h"
#include "menu/parts/LubeMIPParticleEffect.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/UISoundManager.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace QV {

namespace {

using Tweener = CLubeMIPLubeAnimationTweener;

// The codes at which a section is over. RunSection does not step past them, and BuildTracks stops
// reading there.
bool IsEnd(uint32_t code) { return code == 100 || code == 101 || code == 102; }

// The text after the first ":", or the whole text.
const char* AfterColon(const char* text)
{
    if (!text) return nullptr;
    const char* colon = std::strchr(text, ':');
    return colon ? colon + 1 : text;
}

// NaN, the one value unequal to itself, gives 0. Values outside the 32-bit range are held at its
// ends, because converting them directly would be undefined. 0.25 seconds gives 250.
int32_t Milliseconds(float seconds)
{
    const double ms = double(seconds) * 1000.0;
    if (!(ms == ms)) return 0;
    return ms >= 2147483647.0 ? INT32_MAX : ms <= -2147483648.0 ? INT32_MIN
                                                                : int32_t(ms);
}

// The tracks' working record of one part while a section is read: per property its current value.
struct Working {
    // Indexed directly by property number; number 0 stands for no property. Values begin at 0
    // until an instruction sets them.
    float value[LUBE_TWEEN_PROPERTY_COUNT + 1] = {};
};

} // namespace

// ---- key frames ------------------------------------------------------------------------------------

int32_t Tweener::Remaining(const LubeKeyFrame& frame, float x)
{
    // Gives the milliseconds left for a value inside the frame, or a KEYFRAME code instead. A
    // frame from 0 to 100 in 400 ms with the value at 25 has 75 of 100 to go, so 300 ms.
    const double start = frame.start, target = frame.target, value = x;
    if (target > start) {
        const double d = target - value;
        if (d < 0.001) return KEYFRAME_REACHED;
        if (value > target) return KEYFRAME_PAST;
        if (value < start) return KEYFRAME_BEFORE;
        return int32_t(d / (target - start) * frame.durationMs);
    }
    // Falling frames: 90 to 60 in 600 ms with the value at 75 leaves 300 ms. A frame whose start
    // equals its target also comes here, and one of the checks below always returns first, so the
    // division by zero is not met.
    const double d = value - target;
    if (d < 0.001) return KEYFRAME_REACHED;
    if (value < target) return KEYFRAME_PAST;
    if (value > start) return KEYFRAME_BEFORE;
    return int32_t(d / (start - target) * frame.durationMs);
}

// Maps a property number to the child's own field. The pointer is good as long as the child lives,
// and Bind keeps it for the check in UpdateSelf. An unknown number gives a constant zero rather
// than null, so callers can read without a test.
const float* Tweener::Field(const CLubeMenuItemPart& p, int property)
{
    switch (property) {
    case LUBE_TWEEN_WIDTH: return &p.size.x;
    case LUBE_TWEEN_HEIGHT: return &p.size.y;
    case LUBE_TWEEN_POSITION_X: return &p.position.x;
    case LUBE_TWEEN_POSITION_Y: return &p.position.y;
    case LUBE_TWEEN_SKEW_X: return &p.skew.x;
    case LUBE_TWEEN_SKEW_Y: return &p.skew.y;
    case LUBE_TWEEN_ROTATION: return &p.rotation;
    case LUBE_TWEEN_SCALE_X: return &p.scale.x;
    case LUBE_TWEEN_SCALE_Y: return &p.scale.y;
    case LUBE_TWEEN_TINT_0: return &p.tint[0];
    case LUBE_TWEEN_TINT_1: return &p.tint[1];
    case LUBE_TWEEN_TINT_2: return &p.tint[2];
    case LUBE_TWEEN_ALPHA: return &p.colour[3];
    case LUBE_TWEEN_BRIGHTNESS: return &p.brightness;
    default: {
        static const float none = 0.0f;
        return &none;
    }
    }
}

float Tweener::ReadProperty(const CLubeMenuItemPart& p, int property)
{
    return *Field(p, property);
}

// What the common setter of the property does with a target, a time and a kind.
void Tweener::StartTransition(CLubeMenuItemPart& p, int property, const LubeKeyFrame& frame, int32_t ms)
{
    const float target = frame.target;
    const uint32_t ease = frame.ease;
    float* field = nullptr;
    // These cases must name the same fields as Field. If they differed, UpdateSelf would watch a
    // field that no transition moves and the section would not end.
    switch (property) {
    case LUBE_TWEEN_WIDTH: field = &p.size.x; break;
    case LUBE_TWEEN_HEIGHT: field = &p.size.y; break;
    case LUBE_TWEEN_POSITION_X: field = &p.position.x; break;
    case LUBE_TWEEN_POSITION_Y: field = &p.position.y; break;
    case LUBE_TWEEN_SKEW_X: field = &p.skew.x; break;
    case LUBE_TWEEN_SKEW_Y: field = &p.skew.y; break;
    // The turn goes the key frame's way. Turning by the target's sign would send a falling frame
    // (90 to 60) the long way round to 420, never reaching it, and the section would never end.
    case LUBE_TWEEN_ROTATION: qv_LubePart_TurnTo(p, target, target >= frame.start ? 1 : -1, ms, ease); return;
    case LUBE_TWEEN_SCALE_X: field = &p.scale.x; break;
    case LUBE_TWEEN_SCALE_Y: field = &p.scale.y; break;
    case LUBE_TWEEN_TINT_0: field = &p.tint[0]; break;
    case LUBE_TWEEN_TINT_1: field = &p.tint[1]; break;
    case LUBE_TWEEN_TINT_2: field = &p.tint[2]; break;
    case LUBE_TWEEN_ALPHA:
        // Alpha is a channel of the colour, so UpdateColour is called once SetValue has dealt with
        // the field.
        p.SetValue(&p.colour[3], target, ms, ease);
        p.UpdateColour();
        return;
    case LUBE_TWEEN_BRIGHTNESS: field = &p.brightness; break;
    default: return;
    }
    p.SetValue(field, target, ms, ease);
}

// The first key frame the present value lies inside resumes for its remaining time; else the
// track starts over from its first key frame.
void Tweener::StartTrack(CLubeMenuItemPart& child, Track& track)
{
    const float x = ReadProperty(child, track.property);
    // The first match wins. With frames 0 to 100 in 400 ms and then 100 to 50, a value of 75 lies
    // in both; the first is taken and has 25 of 100 left, so it runs for 100 ms.
    for (size_t i = 0; i < track.keyFrames.size(); ++i) {
        const int32_t remaining = Remaining(track.keyFrames[i], x);
        if (remaining > 0) {
            track.current = i;
            StartTransition(child, track.property, track.keyFrames[i], remaining);
            return;
        }
    }
    track.current = 0;
    // A track is never empty here: BuildTracks creates one only in the step that adds its first
    // key frame.
    const LubeKeyFrame& first = track.keyFrames.front();
    StartTransition(child, track.property, first, first.durationMs);
}

// ---- loading --------------------------------------------------------------------------------------

void Tweener::Reset()
{
    // Children, bindings and tracks go together, since a binding holds pointers to the other two.
    // Nothing may use a binding between these lines.
    RemoveChildren();
    m_bindings.clear();
    m_tracks.clear();
    m_currentSet = nullptr;
    m_currentSection = 0xFFFFFFFFu;
    // A stop not yet flushed is dropped as well: its name points into the record that the next
    // load may replace.
    m_stopPending = false;
    m_stopName = nullptr;
}

bool Tweener::Load(const char* name)
{
    Reset();
    const bool loaded = m_player.Load(name);
    // The tracks are read whether or not the load succeeded, as long as the player has a record.
    // The result of the load is only passed on to the caller.
    if (LubeAnimationData* record = m_player.Animation()) BuildTracks(*record);
    // Section 0 runs before "default", so the children it creates can be found by id when the
    // later section's instructions reach them.
    m_player.SetSection(0);
    if (m_player.Restart()) RunSection();
    m_player.SetSection(m_player.SectionNumber("default"));
    if (m_player.Restart()) RunSection();
    return loaded;
}

void Tweener::RunSection()
{
    // Every instruction moves the player on by at least one word, so the record's size bounds
    // the run even if a section had no end.
    size_t budget = m_player.Animation() ? m_player.Animation()->Words().size() + 1 : 0;
    while (m_player.IsPlaying() && budget-- > 0) {
        const uint32_t code = m_player.Code();
        // Handle pops the operands while the instruction is current, so the step to the next one
        // has to come after it.
        const bool end = Handle(code, int32_t(m_player.PartId()));
        // On an end code the player stays where it is. Code 60 also finishes the run, but only
        // after the player has moved past it.
        if (!IsEnd(code)) m_player.Step();
        if (end) return;
    }
}

void Tweener::AddChild(const char* factory, int32_t id)
{
    CLubeMenuItemPart* child = qv_LubePart_Create(factory);
    // A factory name that yields no part adds nothing, and later instructions for that id then
    // find no child.
    if (!child) return;
    child->partId = id;
    AppendChild(child);
}

// Carries out one instruction and returns true when the run should stop. Some codes act on the
// tweener itself or create children; the rest go to the child with the given id. Operands must be
// popped in the order shown, because they are taken one after another from the player's stack.
bool Tweener::Handle(uint32_t code, int32_t id)
{
    CLubeMIPDataPlayer& p = m_player;
    switch (code) {
    case 1:
        // The authored size is kept apart from the live size, because set_size later divides by
        // it.
        authoredSize.x = p.PopScalar();
        authoredSize.y = p.PopScalar();
        SetPair(&size.x, authoredSize.x, authoredSize.y, 0, LUBE_TRANSITION_NONE);
        return false;
    case 25:
        partOrigin.x = p.PopScalar();
        partOrigin.y = p.PopScalar();
        return false;
    case 55: {
        const std::string sub = p.PopText(); // copied: the child's load reads another record
        auto* child = new CLubeMIPLubeAnimationPlayer();
        child->Load(sub.c_str());
        child->partId = id;
        AppendChild(child);
        return false;
    }
    case 65:
        // The sound manager's script method reads its arguments straight from the player's stack,
        // as if a script had called it.
        if (UISoundManager* sound = UISoundManager::Get()) sound->GetScriptObject()->load_sound(p.Stack());
        return false;
    case 66: {
        const char* name = p.PopText();
        UISoundManager* sound = UISoundManager::Get();
        if (!sound || !name || !*name) return false;
        const LubeScreenInfo* info = qv_Lube_ScreenInfo();
        // Half the authored width is the centre, and the last drawn position becomes a pan around
        // it. At a width of 1280, c is 640: x 0 gives -1, x 640 gives 0 and x 960 gives 0.5.
        // Without screen information the pan is 0, which also avoids dividing by zero.
        const float c = info ? info->authoredWidth * 0.5f : 0.0f;
        sound->PlayByName(name, c > 0.0f ? (screenPosition.x - c) / c : 0.0f);
        return false;
    }
    case 70: AddChild("animation", id); return false;
    case 80: AddChild("graphic", id); return false;
    case 88: AddChild("frame", id); return false;
    case 115: AddChild("custom_container", id); return false;
    case 116: {
        // The first operand chooses what is created; a number other than 0, 1 or 2 adds no child.
        const int kind = int(p.PopScalar());
        if (kind == 0) {
            // Set up from the rest of the instruction: the effect's name.
            auto* effect = new CLubeMIPParticleEffect();
            effect->AssignEffect(p.PopText());
            effect->partId = id;
            AppendChild(effect);
        } else if (kind == 1) AddChild("custom_container", id);
        else if (kind == 2) AddChild("text", id);
        return false;
    }
    case 91:
        if (CLubeMenuItemPart* child = FindChildById(id)) AppendChildReparenting(child);
        return false;
    // Listed so that these codes do nothing. Left to the default case, they would be called as
    // methods on the child.
    case 9:
    case 30:
    case 105:
    case 106:
    case 107: return false;
    case 60:
    case 100:
    case 101:
    case 102: return true;
    default:
        // Every remaining code is used as a method number on the child, which pops its arguments
        // from the player's stack. Without a child of that id the instruction has no effect.
        if (CLubeMenuItemPart* child = FindChildById(id)) {
            try {
                child->CallMethodById(int(code), p.Stack());
            } catch (const LubeDataStackError&) {
                // Reported in the script log; the rest of the section goes on.
            }
        }
        return false;
    }
}

void Tweener::BuildTracks(LubeAnimationData& record)
{
    // A reader of its own walks the record, so the position of m_player is not disturbed.
    CLubeMIPDataPlayer reader;
    if (!reader.Attach(&record)) return;
    for (uint32_t section = 0; section < 256; ++section) {
        if (!record.FindSection(section)) continue;
        reader.SetSection(section);
        if (!reader.Restart()) continue;
        // Started afresh for each section: a relative value counts from what the same section set
        // before, or from 0, not from where another section ended.
        std::map<int, Working> working;
        // The same bound as in RunSection, for a section without an end code.
        size_t budget = record.Words().size() + 1;
        while (reader.IsPlaying() && !IsEnd(reader.Code()) && budget-- > 0) {
            const uint32_t code = reader.Code();
            const int id = int(reader.PartId());
            int property = 0;
            bool keyFrame = true;
            float value = 0.0f;
            // Instructions for id 0 make no tracks. The pointer is used only within this round.
            Working* w = id != 0 ? &working[id] : nullptr;
            if (w) {
                switch (code) {
                case 2:
                case 3:
                    // Sets two values at once and leaves property at 0, so no key frame is made.
                    // The pair only decides where later key frames of the section start.
                    w->value[code == 2 ? LUBE_TWEEN_WIDTH : LUBE_TWEEN_POSITION_X] = reader.PopScalar();
                    w->value[code == 2 ? LUBE_TWEEN_HEIGHT : LUBE_TWEEN_POSITION_Y] = reader.PopScalar();
                    keyFrame = false;
                    break;
                case 5: property = LUBE_TWEEN_ROTATION, value = reader.PopScalar(); break;
                // The comma operator sets property first, so the lookup on the right already uses
                // the new number. Relative codes add to the working value: position x set to 10 by
                // code 17, then code 13 with 5, gives 15.
                case 6: property = LUBE_TWEEN_ROTATION, value = w->value[property] + reader.PopScalar(); break;
                case 13: property = LUBE_TWEEN_POSITION_X, value = w->value[property] + reader.PopScalar(); break;
                case 14: property = LUBE_TWEEN_POSITION_Y, value = w->value[property] + reader.PopScalar(); break;
                case 17: property = LUBE_TWEEN_POSITION_X, value = reader.PopScalar(); break;
                case 18: property = LUBE_TWEEN_POSITION_Y, value = reader.PopScalar(); break;
                case 21: property = LUBE_TWEEN_SKEW_X, value = reader.PopScalar(); break;
                case 22: property = LUBE_TWEEN_SKEW_Y, value = reader.PopScalar(); break;
                case 23: property = LUBE_TWEEN_SCALE_X, value = reader.PopScalar(); break;
                case 24: property = LUBE_TWEEN_SCALE_Y, value = reader.PopScalar(); break;
                case 46: property = LUBE_TWEEN_ALPHA, value = reader.PopScalar(); break;
                case 85:
                    property = LUBE_TWEEN_BRIGHTNESS;
                    value = reader.PopScalar();
                    // A negative brightness is raised by one: -0.25 becomes 0.75.
                    if (value < 0.0f) value += 1.0f;
                    break;
                case 86: {
                    const uint32_t channel = reader.PopU32();
                    value = reader.PopScalar();
                    // Another channel number leaves property at 0, so its value is read but not
                    // recorded.
                    if (channel < 3) property = LUBE_TWEEN_TINT_0 + int(channel);
                    break;
                }
                default: break;
                }
            }
            if (w && property != 0) {
                // Only a timed instruction carries seconds and ease after its value, so they are
                // popped only then. An untimed one just moves the working value.
                if (keyFrame && reader.Timed()) {
                    const float seconds = reader.PopScalar();
                    const uint32_t ease = reader.PopU32();
                    Track& track = m_tracks[section][id][property];
                    track.property = property;
                    // The start is the working value from before this instruction, which is why it
                    // is updated only further down. Rotation set to 90, then a timed 30 over 0.5
                    // seconds, gives a frame from 90 to 30 in 500 ms, and the next frame starts at
                    // 30.
                    track.keyFrames.push_back(LubeKeyFrame{w->value[property], value, Milliseconds(seconds), ease});
                    // One key frame with a duration is enough to make the whole track timed. Play
                    // and Bind pass over tracks without any.
                    track.timed = track.timed || track.keyFrames.back().durationMs != 0;
                }
                w->value[property] = value;
            }
            reader.Step();
        }
    }
    reader.Release();
}

// ---- playing ---------------------------------------------------------------------------------------

void Tweener::Play(const char* name)
{
    const uint32_t number = m_player.SectionNumber(name);
    auto found = m_tracks.find(number);
    // An unknown section, or one without tracks, leaves whatever is playing untouched.
    if (found == m_tracks.end()) return;
    TrackSet& set = found->second;
    bool timed = false;
    for (auto& [id, tracks] : set)
        for (auto& [property, track] : tracks) timed = timed || track.timed;
    // A section with no timed track would have nothing to wait for and is not started. Playing the
    // section that is already running does not restart it; once it has stopped, m_currentSet is
    // null and it can be played again.
    if (!timed || m_currentSet == &set) return;
    m_currentSet = &set;
    m_currentSection = number;
    Bind();
    for (Binding& b : m_bindings) {
        StartTrack(*b.child, *b.track);
        // Bind aimed at the key frame left over from an earlier play. StartTrack may choose
        // another, so the binding has to be aimed again.
        Aim(b);
    }
}

// The children the section drives and their tracks, in child order. The list keeps its
// capacity, so a section played again binds without allocating.
void Tweener::Bind()
{
    m_bindings.clear();
    if (!m_currentSet) return;
    const std::vector<CLubeMenuItemPart*>& children = Children();
    for (size_t i = 0; i < children.size(); ++i) {
        auto entry = m_currentSet->find(children[i]->partId);
        // Children without tracks in this section are passed over, and so they do not hold up its
        // end.
        if (entry == m_currentSet->end()) continue;
        for (auto& [property, track] : entry->second)
            if (track.timed) {
                // The track's address stays good because map entries do not move when others are
                // added. The index is kept so that UpdateSelf can tell when the child list has
                // changed.
                m_bindings.push_back(Binding{children[i], i, &track, Field(*children[i], property)});
                Aim(m_bindings.back());
            }
    }
}

// The binding's copy of its track's current key frame, so a frame's check reads the binding and
// the child's field only.
void Tweener::Aim(Binding& b)
{
    const Track& track = *b.track;
    // A finished binding keeps its old target and direction; UpdateSelf skips it before looking at
    // them.
    b.finished = track.current >= track.keyFrames.size();
    if (b.finished) return;
    const LubeKeyFrame& frame = track.keyFrames[track.current];
    b.target = frame.target;
    // Equal start and target count as falling, the same choice as in Remaining.
    b.rising = frame.target > frame.start;
}

// The elapsed time is not needed: the transitions move the fields, and this method only looks at
// where they have got to. A section is over when every binding has come to the end of its track.
void Tweener::UpdateSelf(int32_t /*elapsedMs*/)
{
    if (!m_currentSet) return;
    // A child the script removed (or reordered) since the play: bind to the children there are.
    const std::vector<CLubeMenuItemPart*>& children = Children();
    for (const Binding& b : m_bindings)
        if (b.index >= children.size() || children[b.index] != b.child) {
            Bind();
            break;
        }
    bool running = false;
    for (Binding& b : m_bindings) {
        if (b.finished) continue;
        // Reached or past: within 0.001 of the target, or beyond it in the frame's direction.
        const bool reached = b.rising ? double(b.target) - *b.value < 0.001 : double(*b.value) - b.target < 0.001;
        if (!reached) {
            running = true;
            continue;
        }
        Track& track = *b.track;
        // A track moves on by at most one key frame per update, and starting one keeps the section
        // running. A key frame with no duration is therefore noticed as reached on a later update
        // at the earliest.
        if (++track.current < track.keyFrames.size()) {
            const LubeKeyFrame& next = track.keyFrames[track.current];
            StartTransition(*b.child, track.property, next, next.durationMs);
            running = true;
        }
        Aim(b);
    }
    if (running) return;
    // The event is only noted here and goes out in FlushEvents. m_currentSection keeps its number,
    // so get_section still names the section that ended.
    m_stopPending = true;
    m_stopName = SectionName();
    m_currentSet = nullptr;
    m_bindings.clear();
}

const char* Tweener::SectionName() const
{
    LubeAnimationData* record = m_player.Animation();
    if (!record) return "none";
    // Only the low seven bits choose the entry: section 130 reads entry 2. The pointer returned
    // belongs to the record and must not outlive it.
    const std::string* entry = record->RawString(m_currentSection & 0x7F);
    return entry ? AfterColon(entry->c_str()) : "none";
}

void Tweener::Render(const DrawState& state)
{
    // Nothing is drawn here. The position is kept for the sound pan in Handle and for
    // get_screen_position, so both see the place of the last render.
    screenPosition = qvV2{state.transform.tx, state.transform.ty};
}

void Tweener::FlushEvents(CLubeMenuItem* item)
{
    if (!m_stopPending) return;
    const char* name = m_stopName ? m_stopName : "none";
    // Cleared before the event goes out, so the stop is raised once even if the handler leads back
    // here. Without an item it is dropped.
    m_stopPending = false;
    m_stopName = nullptr;
    if (item) item->PartEvent(partId, "animation_stop", name);
}

void Tweener::GetTypeName(const char*& name, const char*& subname) const
{
    name = "lube tweener";
    subname = m_player.Animation() ? m_player.Animation()->Name().c_str() : "none";
}

void Tweener::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<Tweener>::Push(L, this);
}

int Tweener::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

// ---- script methods ------------------------------------------------------------------------------

namespace {

// The script names tied to this class's methods. The null name ends the list and must stay last.
const LuaMethodEntry<Tweener>* OwnMethods()
{
    static const LuaMethodEntry<Tweener> methods[] = {
        {"load", &Tweener::load},
        {"play", &Tweener::play},
        {"get_section", &Tweener::get_section},
        {"get_animation", &Tweener::get_animation},
        {"get_authored_size", &Tweener::get_authored_size},
        {"set_size", &Tweener::set_size},
        {"get_screen_position", &Tweener::get_screen_position},
        {"get_part_by_name", &Tweener::get_part_by_name},
        {"set_part_origin", &Tweener::set_part_origin},
        {"set_registration", &Tweener::set_registration},
        {"get_brightness", &Tweener::get_brightness},
        {"dump", &Tweener::dump},
        {nullptr},
    };
    return methods;
}

} // namespace

const LuaMethodEntry<Tweener>* Tweener::LuaMethods()
{
    // Made once on the first call and kept, so the pointer handed out stays good.
    static const std::vector<LuaMethodEntry<Tweener>> table = [] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<Tweener>(names, count, OwnMethods());
    }();
    return table.data();
}

int Tweener::load(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    // Copied before the stack is cleared, because the text came from the stack and is needed for
    // both the load and the error message. Without a string, an empty name is loaded.
    const std::string copy = name ? name : "";
    stack.Clear();
    // By the time the error is raised, Load has already removed the earlier children and tracks.
    if (!Load(copy.c_str())) stack.Error("Could not load %s", copy.c_str());
    return 0;
}

int Tweener::play(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    const std::string copy = name ? name : "";
    stack.Clear();
    // Tests the pointer only for null, not the text: a call without a string does nothing, while
    // an empty string still reaches Play.
    if (name) Play(copy.c_str());
    return 0;
}

int Tweener::get_section(IStack& stack)
{
    stack.Clear();
    stack.PushChars(SectionName());
    return 1;
}

int Tweener::get_animation(IStack& stack)
{
    stack.Clear();
    stack.PushChars(m_player.Animation() ? m_player.Animation()->Name().c_str() : "none");
    return 1;
}

int Tweener::get_authored_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(authoredSize.x).PushScalar(authoredSize.y);
    return 2;
}

// The scale that shows the authored size at the size asked for; an animation without a size
// instruction has nothing to divide by and keeps its scale on that axis.
int Tweener::set_size(IStack& stack)
{
    float w = 0, h = 0;
    stack.PopScalar(w);
    stack.PopScalar(h);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    // An authored width of 200 and a requested 300 give a scale of 1.5. The size field itself is
    // not touched.
    if (authoredSize.x != 0.0f) SetValue(&scale.x, w / authoredSize.x, ms, kind);
    if (authoredSize.y != 0.0f) SetValue(&scale.y, h / authoredSize.y, ms, kind);
    return 0;
}

int Tweener::get_screen_position(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(screenPosition.x).PushScalar(screenPosition.y);
    return 2;
}

// The child is looked up in the live child list each time: a cached pointer would outlive a
// child the script removed through its item.
int Tweener::get_part_by_name(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    const uint8_t id = m_player.FindPartId(name);
    stack.Clear();
    // The id 255 stands for no such name. Both failures return no values, so the script receives
    // nil.
    if (id == 255) return 0;
    CLubeMenuItemPart* child = FindChildById(id);
    if (!child) return 0;
    child->PushToScript(stack);
    return 1;
}

int Tweener::set_part_origin(IStack& stack)
{
    float x = 0, y = 0;
    stack.PopScalar(x);
    stack.PopScalar(y);
    stack.Clear();
    // A transition still running on the origin would overwrite the new value on a later update, so
    // both axes are stopped first.
    RemoveTransition(&partOrigin.x);
    RemoveTransition(&partOrigin.y);
    partOrigin = qvV2{x, y};
    return 0;
}

int Tweener::set_registration(IStack& stack)
{
    uint32_t code = 0;
    stack.PopU32(code);
    stack.Clear();
    registration = int32_t(code);
    return 0;
}

int Tweener::get_brightness(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(brightness);
    return 1;
}

int Tweener::dump(IStack& stack)
{
    // The common dump runs first and gets the stack as the script left it; the record's details
    // follow.
    if (LubePartMethod common = qv_LubePart_CommonMethod("dump")) common(*this, stack);
    stack.Clear();
    lua_State* L = stack.GetLuaThread();
    if (L) {
        std::vector<std::string> lines{"Animation details:"};
        if (m_player.Animation()) {
            const std::vector<std::string> details = m_player.Animation()->DumpLines();
            lines.insert(lines.end(), details.begin(), details.end());
        }
        // The height is remembered so that a value left behind by an early break, such as an error
        // message, is taken off again below.
        const int top = lua_gettop(L);
        for (const std::string& line : lines) {
            lua_getglobal(L, "print");
            // A script can replace the global print. If it is not a function, or the call fails,
            // the remaining lines are given up.
            if (!lua_isfunction(L, -1)) break;
            lua_pushlstring(L, line.data(), line.size());
            if (qv_Lua_PCall(L, 1, 0, 0) != 0) break;
        }
        lua_settop(L, top);
    }
    stack.Clear();
    return 0;
}

} // namespace QV
