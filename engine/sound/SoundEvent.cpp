/*
 * Turns the XML text of an event project into description structs and plays the events they
 * describe. Parsing runs through ProjectReader into the project's m_info; bound events and
 * parameters keep pointers into that data, so it must stay unchanged while events exist. Start
 * loads a sound, takes a paused channel, sets mix and placement, then resumes it. The end of a
 * channel comes back through ChannelEnded, which finds the owner in the sound system's started
 * list, and Finish cleans up after the play. Mix changes reach a playing channel at once, while
 * placement changes wait for the next Update3D.
 */
#include "engine/sound/SoundEvent.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <charconv>

namespace {

// ---- the project file ----------------------------------------------------------------------------

bool ParseFloat(const std::string* text, float& out)
{
    // An absent attribute counts as success and leaves out at the caller's default, so an event
    // without a volume keeps 1.
    if (!text) return true;
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // The whole text has to be used up: "0.8" passes, "0.8x" stops at the x and fails, and an
    // empty text is an error.
    return ec == std::errc() && ptr == end;
}

// Takes just the four spellings tested here; "TRUE" or "yes" fails and leaves out untouched.
bool ParseBool(const std::string* text, bool& out)
{
    if (!text) return true;
    if (*text == "1" || *text == "true") {
        out = true;
    } else if (*text == "0" || *text == "false") {
        out = false;
    } else {
        return false;
    }
    return true;
}

// Builds the project from the parser's events. The first fault in the project's own rules is
// kept and every event after it ignored, so the description is never read past a broken element.
class ProjectReader final : public QV::XMLHandler<std::string> {
public:
    explicit ProjectReader(qvSoundEventProjectInfo& out) : m_out(out) {}

    void startElement(const std::string&, const std::string&, const std::string& name,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        if (!m_error.empty()) return;
        // Read before the push, since afterwards the top of the stack is this element itself.
        const std::string parent = m_stack.empty() ? "" : m_stack.back();
        m_stack.push_back(name);
        m_attributes = &attributes;
        Element(name, parent);
    }

    void endElement(const std::string&, const std::string&, const std::string&) override
    {
        // After a fault startElement no longer pushes, so the pops have to stop as well.
        if (!m_error.empty() || m_stack.empty()) return;
        m_stack.pop_back();
    }

    const std::string& Error() const { return m_error; }

private:
    const std::string* Attribute(const char* name) const
    {
        const int at = m_attributes->getIndex(name);
        return at < 0 ? nullptr : &m_attributes->getValue(at);
    }

    void Fail(const std::string& element, const char* reason)
    {
        if (m_error.empty()) m_error = element + ": " + reason;
    }

    void Element(const std::string& name, const std::string& parent);

    qvSoundEventProjectInfo& m_out;
    std::vector<std::string> m_stack;
    const QV::XMLAttributes<std::string>* m_attributes = nullptr;
    std::string m_error;
};

// Checks an element against its parent and appends it to the newest entry of the level above. The
// back() calls rely on one invariant: a name stays on the stack with handling still going on only
// if that element passed its checks and was appended. The newest entry of each level is therefore
// the open one. File order becomes the group and event index that GetEvent takes.
void ProjectReader::Element(const std::string& name, const std::string& parent)
{
    qvSoundEventProjectInfo& p = m_out;
    if (name == "project") {
        if (!parent.empty()) Fail(name, "not the root element");
        return;
    }
    if (name == "group") {
        if (parent != "project") return Fail(name, "outside a project");
        p.groups.emplace_back();
        if (const std::string* n = Attribute("name")) p.groups.back().name = *n;
        return;
    }
    if (name == "event") {
        if (parent != "group") return Fail(name, "outside a group");
        // Built aside and appended after the last check, so a refused event never enters its
        // group.
        qvSoundEventInfo e;
        const std::string* n = Attribute("name");
        const std::string* sound = Attribute("sound");
        if (!sound || sound->empty()) return Fail(name, "no sound");
        e.name = n ? *n : "";
        e.sound = *sound;
        if (!ParseBool(Attribute("loop"), e.loop)) return Fail(name, "loop is not 0 or 1");
        if (!ParseBool(Attribute("threed"), e.threeD)) return Fail(name, "threed is not 0 or 1");
        if (!ParseFloat(Attribute("volume"), e.volume) || e.volume < 0.0f) return Fail(name, "bad volume");
        if (!ParseFloat(Attribute("pitch"), e.pitch) || !(e.pitch > 0.0f)) return Fail(name, "bad pitch");
        p.groups.back().events.push_back(std::move(e));
        return;
    }
    if (name == "parameter") {
        if (parent != "event") return Fail(name, "outside an event");
        qvSoundEventParameterInfo q;
        if (const std::string* n = Attribute("name")) q.name = *n;
        if (!ParseFloat(Attribute("min"), q.minimum) || !ParseFloat(Attribute("max"), q.maximum) ||
            !ParseFloat(Attribute("value"), q.value)) {
            return Fail(name, "a number that does not parse");
        }
        // The negated comparison also refuses a NaN limit, and std::clamp below requires a minimum
        // that is not above the maximum.
        if (!(q.minimum <= q.maximum)) return Fail(name, "min above max");
        // A start value outside the range is pulled in, not refused: value 3 with min 0 and max 1
        // becomes 1.
        q.value = std::clamp(q.value, q.minimum, q.maximum);
        p.groups.back().events.back().parameters.push_back(std::move(q));
        return;
    }
    if (name == "curve") {
        if (parent != "parameter") return Fail(name, "outside a parameter");
        qvSoundEventCurve c;
        const std::string* property = Attribute("property");
        if (!property || (*property != "volume" && *property != "pitch")) {
            return Fail(name, "property is neither volume nor pitch");
        }
        c.pitch = *property == "pitch";
        // An end that is left out stays 1, which is neutral because ApplyMix multiplies by the
        // curve's value.
        if (!ParseFloat(Attribute("from"), c.from) || !ParseFloat(Attribute("to"), c.to)) {
            return Fail(name, "a number that does not parse");
        }
        // The interpolated value lies between the two ends, so testing both keeps the factor above
        // 0 over the whole range.
        if (c.pitch && !(c.from > 0.0f && c.to > 0.0f)) return Fail(name, "a pitch of 0 or less");
        p.groups.back().events.back().parameters.back().curves.push_back(c);
        return;
    }
    Fail(name, "unknown element");
}

// Linear between the ends: with min 20, max 100, from 1 and to 2, a value of 40 gives t = 20 / 80
// = 0.25 and a result of 1.25. A range of zero width yields from and avoids the division by 0.
float CurveValue(const qvSoundEventCurve& curve, const qvSoundEventParameterInfo& info, float value)
{
    const float range = info.maximum - info.minimum;
    const float t = range > 0.0f ? (value - info.minimum) / range : 0.0f;
    return curve.from + (curve.to - curve.from) * t;
}

// is3D is passed apart from the description because a placement can make an event 3-D although its
// threed flag is off. The reference gained here is given back with ReleaseSound.
qvSound* LoadEventSound(qvSoundSystem& system, const qvSoundEventInfo& info, bool is3D)
{
    const char* name = info.sound.c_str();
    if (is3D) return info.loop ? system.LoadLoopingSound3D(name) : system.LoadSound3D(name);
    return info.loop ? system.LoadLoopingSound(name) : system.LoadSound(name);
}

} // namespace

bool qv_SoundEvent_Parse(const char* text, size_t size, qvSoundEventProjectInfo& out, std::string& why,
                         const char* sourceName)
{
    out = qvSoundEventProjectInfo{};
    ProjectReader reader(out);
    const int result = XML2_Parse(text, size, reader, sourceName);
    std::string error = reader.Error();
    // The reader's own fault goes first: it does not halt the parser, so result can be QV_OK
    // although an element was refused.
    if (error.empty() && result != QV_OK) {
        const QV::XMLParseError& fault = XML2_LastError();
        error = fault.line > 0 ? "line " + std::to_string(fault.line) + ": " + fault.message : fault.message;
        if (error.empty()) error = "project: the text cannot be parsed";
    }
    if (!error.empty()) {
        why = error;
        // The reader fills out as it goes, so without this reset a late fault would leave the
        // earlier groups behind.
        out = qvSoundEventProjectInfo{};
        return false;
    }
    return true;
}

// ---- the project ---------------------------------------------------------------------------------

qvSoundEventProject* qvSoundEventProject::Load(qvSoundSystem& system, const char* name)
{
    if (!name || !system.Initialised()) return nullptr;
    std::string file = name;
    const std::string suffix = ".events.xml";
    // "menu" becomes "menu.events.xml", while "menu.events.xml" is kept as it is. The size test
    // comes first because the subtraction would wrap around for a shorter name.
    if (file.size() < suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) file += suffix;
    std::string resolved;
    if (!qv_FileSystem_ResolvePath(file, "#AUDIO", resolved)) {
        qv_Console_Printf("Sound events: %s: not found\n", file.c_str());
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(resolved, bytes, 16u << 20, why)) {
        qv_Console_Printf("Sound events: %s: %s\n", file.c_str(), why.c_str());
        return nullptr;
    }
    // The unique_ptr frees the half-built project when parsing fails; on success release() hands
    // ownership to the caller.
    std::unique_ptr<qvSoundEventProject> project(new qvSoundEventProject(system));
    if (!qv_SoundEvent_Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), project->m_info, why,
                             file.c_str())) {
        qv_Console_Printf("Sound events: %s: %s\n", file.c_str(), why.c_str());
        return nullptr;
    }
    return project.release();
}

qvSoundEventProject::~qvSoundEventProject()
{
    FreeAllEventData();
    m_events.clear(); // each event stops and leaves the started list
}

// Takes one reference per event, so a sound named by two events is held twice and released twice.
// After a failure the sounds loaded so far stay in m_loaded until FreeAllEventData or the
// destructor.
int qvSoundEventProject::LoadAllEventData()
{
    for (const auto& group : m_info.groups) {
        for (const auto& event : group.events) {
            qvSound* sound = LoadEventSound(*m_system, event, event.threeD);
            if (!sound) return -1;
            m_loaded.push_back(sound);
        }
    }
    return 0;
}

// Gives up the preloaded references alone; a playing event holds its own from Start.
int qvSoundEventProject::FreeAllEventData()
{
    for (qvSound* sound : m_loaded) m_system->ReleaseSound(sound);
    m_loaded.clear();
    return 0;
}

// Slots are made on demand: a first request for group 2, event 3 grows m_events to 3 groups and
// that group to 4 slots, with just the last one filled. Growing moves the unique_ptrs but not the
// events, so pointers handed out before stay valid until the project is destroyed.
qvSoundEvent* qvSoundEventProject::GetEvent(int group, int event)
{
    if (group < 0 || event < 0 || group >= static_cast<int>(m_info.groups.size())) return nullptr;
    const auto& events = m_info.groups[group].events;
    if (event >= static_cast<int>(events.size())) return nullptr;
    if (static_cast<int>(m_events.size()) < group + 1) m_events.resize(group + 1);
    auto& slots = m_events[group];
    if (static_cast<int>(slots.size()) < event + 1) slots.resize(event + 1);
    if (!slots[event]) slots[event] = std::make_unique<qvSoundEvent>(*m_system);
    slots[event]->Bind(&events[event]);
    return slots[event].get();
}

// ---- events --------------------------------------------------------------------------------------

qvSoundEvent::~qvSoundEvent()
{
    // Cleared before the stop so that the owner's callback is not run with an event that is being
    // destroyed.
    m_endCallback = nullptr;
    if (m_channel) m_channel->Stop();
    auto& started = m_system->StartedEvents();
    started.erase(std::remove(started.begin(), started.end(), this), started.end());
}

void qvSoundEvent::Bind(const qvSoundEventInfo* info)
{
    // GetEvent binds on every request; this test keeps the parameter objects and their current
    // values when the description is the same.
    if (m_info == info) return;
    m_info = info;
    m_parameters.clear();
    for (const auto& p : info->parameters) {
        auto parameter = std::make_unique<qvSoundEventParameter>();
        parameter->m_event = this;
        // Points into the description's own vector, which must neither grow nor go away while the
        // event is bound.
        parameter->m_info = &p;
        parameter->m_value = p.value;
        m_parameters.push_back(std::move(parameter));
    }
}

int qvSoundEvent::Start()
{
    // The project's own flag decides, or a placement set before the start.
    if (!m_info) return 0;
    // Once set, the flag stays: an event placed one time loads its 3-D sound at every later start.
    m_is3D = m_is3D || m_info->threeD;
    // A new channel has no placement yet, so even fixed vectors must be sent again.
    m_dirty = true;
    // Each start drops the end callback, so it has to be set after Start and once per play. A
    // restart therefore does not report the end of the play it cuts off.
    m_endCallback = nullptr;
    if (m_channel) {
        qvSoundChannel* old = m_channel;
        m_channel = nullptr;
        // The old channel is cut loose from ChannelEnded and Finish is called directly, which
        // releases the old sound and leaves the started list before the event is added again.
        old->SetEndCallback(nullptr);
        old->Stop();
        Finish();
    }
    qvSound* sound = LoadEventSound(*m_system, *m_info, m_is3D);
    // The result is 0 here too; Playing() tells whether a channel was obtained.
    if (!sound) return 0;
    // Starting paused lets volume, pitch and placement be in force before the first sample is
    // heard.
    qvSoundChannel* channel = sound->PlayPaused();
    if (!channel) {
        m_system->ReleaseSound(sound);
        return 0;
    }
    m_sound = sound;
    // Set before ApplyMix and Update3D, which both do nothing without a channel.
    m_channel = channel;
    channel->SetEndCallback(ChannelEnded);
    ApplyMix();
    Update3D(0.0f);
    channel->Resume();
    m_system->StartedEvents().push_back(this);
    return 0;
}

int qvSoundEvent::StartAttached(qvLump* lump, const qvV3* orientation)
{
    // Attaching comes first because it marks the event as 3-D, and that decides which kind of
    // sound Start loads.
    AttachToLump(lump, orientation, nullptr);
    return Start();
}

void qvSoundEvent::ChannelEnded(qvSoundChannel* channel)
{
    qvSoundSystem* system = qv_SoundSystem();
    if (!system) return;
    for (qvSoundEvent* event : system->StartedEvents()) {
        if (event->m_channel == channel) {
            event->m_channel = nullptr;
            event->Finish();
            // Finish has changed the list being walked, so the loop must not go on.
            return;
        }
    }
}

void qvSoundEvent::Finish()
{
    // Finishing: the end callback, then out of the started list (the first occurrence, the
    // order of the rest kept).
    qvSoundEventCallback callback = m_endCallback;
    // Cleared before the call, so a callback runs once and one that it sets itself is not wiped.
    // m_channel is already null by then, so Playing() reads false inside it.
    m_endCallback = nullptr;
    if (callback) callback(this);
    auto& started = m_system->StartedEvents();
    auto it = std::find(started.begin(), started.end(), this);
    if (it != started.end()) started.erase(it);
    if (m_sound) {
        qvSound* sound = m_sound;
        m_sound = nullptr;
        m_system->ReleaseSound(sound);
    }
}

// Unlike a restart, this leaves the channel's end callback in place, and the cleanup is left to
// ChannelEnded.
int qvSoundEvent::Stop()
{
    if (m_channel) m_channel->Stop();
    return 0;
}

// Not remembered: pausing without a channel returns 0 and has no effect on the next start, whereas
// mute and volume are kept.
int qvSoundEvent::SetPaused(bool paused)
{
    if (!m_info) return -1;
    return m_channel ? m_channel->SetPaused(paused) : 0;
}

int qvSoundEvent::SetMute(bool mute)
{
    if (!m_info) return -1;
    m_mute = mute;
    if (m_channel) m_channel->SetMute(mute);
    return 0;
}

int qvSoundEvent::SetVolume(float volume)
{
    if (!m_info) return -1;
    m_volume = volume;
    ApplyMix();
    return 0;
}

qvSoundEventParameter* qvSoundEvent::GetParameter(int index)
{
    if (!m_info || index < 0 || index >= static_cast<int>(m_parameters.size())) return nullptr;
    return m_parameters[index].get();
}

int qvSoundEvent::SetEndCallback(qvSoundEventCallback callback)
{
    if (m_info) m_endCallback = callback;
    return 0;
}

// Works the mix out afresh from the description each time, so repeated calls do not pile up. With
// event volume 0.8, m_volume 0.5 and one pitch curve from 1 to 2 at the middle of its range, the
// channel gets volume 0.4 and speed 1.5.
void qvSoundEvent::ApplyMix()
{
    if (!m_channel || !m_info) return;
    float volume = m_info->volume * m_volume;
    float pitch = m_info->pitch;
    for (const auto& parameter : m_parameters) {
        for (const auto& curve : parameter->m_info->curves) {
            const float value = CurveValue(curve, *parameter->m_info, parameter->m_value);
            if (curve.pitch) {
                pitch *= value;
            } else {
                volume *= value;
            }
        }
    }
    m_channel->SetVolume(volume);
    m_channel->SetSpeed(pitch);
    m_channel->SetMute(m_mute);
}

int qvSoundEventParameter::SetValue(float value)
{
    if (!m_info) return 0;
    // Stored even when nothing is playing; the next Start picks it up through ApplyMix.
    m_value = std::clamp(value, m_info->minimum, m_info->maximum);
    if (m_event) m_event->ApplyMix();
    return 0;
}

// ---- placement -----------------------------------------------------------------------------------

int qvSoundEvent::MarkDirty()
{
    // Every placement setter ends here, so setting just a velocity is enough to make the event
    // 3-D.
    m_is3D = true;
    m_dirty = true;
    return 0;
}

// One lump drives all three vectors; position and orientation may each bring a vector of their
// own, velocity does not.
int qvSoundEvent::AttachToLump(qvLump* lump, const qvV3* orientation, const qvV3* position)
{
    m_3d.position.SetSource(lump, position, QV_SOUND_AXIS_POSITION);
    m_3d.velocity.SetSource(lump, nullptr, QV_SOUND_AXIS_POSITION);
    m_3d.forward.SetSource(lump, orientation, QV_SOUND_AXIS_POSITION);
    return MarkDirty();
}

int qvSoundEvent::SetPositionSource(qvLump* lump, const qvV3* vector)
{
    m_3d.position.SetSource(lump, vector, QV_SOUND_AXIS_POSITION);
    return MarkDirty();
}

int qvSoundEvent::SetPositionPointer(const qvV3* pointer)
{
    m_3d.position.SetPointer(pointer);
    return MarkDirty();
}

int qvSoundEvent::SetPosition3D(const qvV3* position)
{
    m_3d.position.SetFixed(position);
    return MarkDirty();
}

int qvSoundEvent::SetVelocitySource(qvLump* lump)
{
    m_3d.velocity.SetSource(lump, nullptr, QV_SOUND_AXIS_POSITION);
    return MarkDirty();
}

int qvSoundEvent::SetVelocityPointer(const qvV3* pointer)
{
    m_3d.velocity.SetPointer(pointer);
    return MarkDirty();
}

int qvSoundEvent::SetVelocity(const qvV3* velocity)
{
    m_3d.velocity.SetFixed(velocity);
    return MarkDirty();
}

int qvSoundEvent::SetOrientationSource(qvLump* lump, const qvV3* vector)
{
    m_3d.forward.SetSource(lump, vector, QV_SOUND_AXIS_POSITION);
    return MarkDirty();
}

int qvSoundEvent::SetOrientationPointer(const qvV3* pointer)
{
    m_3d.forward.SetPointer(pointer);
    return MarkDirty();
}

int qvSoundEvent::SetOrientation(const qvV3* orientation)
{
    m_3d.forward.SetFixed(orientation);
    return MarkDirty();
}

void qvSoundEvent::Update3D(float frameSeconds)
{
    // Fixed vectors are sent once per change, those that follow a source on each call.
    if (m_is3D && m_channel && (m_dirty || m_3d.Dynamic())) {
        const qvV3 position = m_3d.position.Resolve(true);
        const qvV3 velocity = m_3d.ResolveVelocity(frameSeconds);
        const qvV3 forward = m_3d.forward.Resolve(false);
        m_channel->SetPosition3D(&position);
        m_channel->SetVelocity(&velocity);
        // An event sounds all round unless its orientation is set: the cone follows it then.
        if (forward.x != 0.0f || forward.y != 0.0f || forward.z != 0.0f) {
            m_channel->SetCone(&forward, 360.0f, 360.0f, 1.0f);
        }
        m_channel->Update3D(frameSeconds);
    }
    // Cleared even if nothing was sent; a placement made before the start is not lost, since Start
    // sets the flag again.
    m_dirty = false;
}
