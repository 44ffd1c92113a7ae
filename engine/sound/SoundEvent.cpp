#include "engine/sound/SoundEvent.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Console.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// ---- the project file ----------------------------------------------------------------------------

struct ParseState {
    qvSoundEventProjectInfo* out = nullptr;
    std::vector<std::string> stack;
    std::string error;
    XML_Parser parser = nullptr;
};

const char* Attribute(const char** attributes, const char* name)
{
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    }
    return nullptr;
}

bool ParseFloat(const char* text, float& out)
{
    if (!text) return true;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
}

bool ParseBool(const char* text, bool& out)
{
    if (!text) return true;
    if (std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0) {
        out = true;
    } else if (std::strcmp(text, "0") == 0 || std::strcmp(text, "false") == 0) {
        out = false;
    } else {
        return false;
    }
    return true;
}

void Fail(ParseState& s, const char* element, const std::string& reason)
{
    if (s.error.empty()) s.error = std::string(element) + ": " + reason;
    XML_StopParser(s.parser, XML_FALSE);
}

void XMLCALL StartElement(void* user, const char* name, const char** attributes)
{
    ParseState& s = *static_cast<ParseState*>(user);
    const std::string parent = s.stack.empty() ? "" : s.stack.back();
    s.stack.push_back(name);
    qvSoundEventProjectInfo& p = *s.out;
    if (std::strcmp(name, "project") == 0) {
        if (!parent.empty()) Fail(s, name, "not the root element");
        return;
    }
    if (std::strcmp(name, "group") == 0) {
        if (parent != "project") return Fail(s, name, "outside a project");
        p.groups.emplace_back();
        if (const char* n = Attribute(attributes, "name")) p.groups.back().name = n;
        return;
    }
    if (std::strcmp(name, "event") == 0) {
        if (parent != "group") return Fail(s, name, "outside a group");
        qvSoundEventInfo e;
        const char* n = Attribute(attributes, "name");
        const char* sound = Attribute(attributes, "sound");
        if (!sound || !*sound) return Fail(s, name, "no sound");
        e.name = n ? n : "";
        e.sound = sound;
        if (!ParseBool(Attribute(attributes, "loop"), e.loop)) return Fail(s, name, "loop is not 0 or 1");
        if (!ParseBool(Attribute(attributes, "threed"), e.threeD)) return Fail(s, name, "threed is not 0 or 1");
        if (!ParseFloat(Attribute(attributes, "volume"), e.volume) || e.volume < 0.0f) return Fail(s, name, "bad volume");
        if (!ParseFloat(Attribute(attributes, "pitch"), e.pitch) || !(e.pitch > 0.0f)) return Fail(s, name, "bad pitch");
        p.groups.back().events.push_back(std::move(e));
        return;
    }
    if (std::strcmp(name, "parameter") == 0) {
        if (parent != "event") return Fail(s, name, "outside an event");
        qvSoundEventParameterInfo q;
        if (const char* n = Attribute(attributes, "name")) q.name = n;
        if (!ParseFloat(Attribute(attributes, "min"), q.minimum) || !ParseFloat(Attribute(attributes, "max"), q.maximum) ||
            !ParseFloat(Attribute(attributes, "value"), q.value)) {
            return Fail(s, name, "a number that does not parse");
        }
        if (!(q.minimum <= q.maximum)) return Fail(s, name, "min above max");
        q.value = std::clamp(q.value, q.minimum, q.maximum);
        p.groups.back().events.back().parameters.push_back(std::move(q));
        return;
    }
    if (std::strcmp(name, "curve") == 0) {
        if (parent != "parameter") return Fail(s, name, "outside a parameter");
        qvSoundEventCurve c;
        const char* property = Attribute(attributes, "property");
        if (!property || (std::strcmp(property, "volume") != 0 && std::strcmp(property, "pitch") != 0)) {
            return Fail(s, name, "property is neither volume nor pitch");
        }
        c.pitch = std::strcmp(property, "pitch") == 0;
        if (!ParseFloat(Attribute(attributes, "from"), c.from) || !ParseFloat(Attribute(attributes, "to"), c.to)) {
            return Fail(s, name, "a number that does not parse");
        }
        if (c.pitch && !(c.from > 0.0f && c.to > 0.0f)) return Fail(s, name, "a pitch of 0 or less");
        p.groups.back().events.back().parameters.back().curves.push_back(c);
        return;
    }
    Fail(s, name, "unknown element");
}

void XMLCALL EndElement(void* user, const char*)
{
    ParseState& s = *static_cast<ParseState*>(user);
    if (!s.stack.empty()) s.stack.pop_back();
}

float CurveValue(const qvSoundEventCurve& curve, const qvSoundEventParameterInfo& info, float value)
{
    const float range = info.maximum - info.minimum;
    const float t = range > 0.0f ? (value - info.minimum) / range : 0.0f;
    return curve.from + (curve.to - curve.from) * t;
}

qvSound* LoadEventSound(qvSoundSystem& system, const qvSoundEventInfo& info, bool is3D)
{
    const char* name = info.sound.c_str();
    if (is3D) return info.loop ? system.LoadLoopingSound3D(name) : system.LoadSound3D(name);
    return info.loop ? system.LoadLoopingSound(name) : system.LoadSound(name);
}

} // namespace

bool qv_SoundEvent_Parse(const char* text, size_t size, qvSoundEventProjectInfo& out, std::string& why)
{
    out = qvSoundEventProjectInfo{};
    ParseState state;
    state.out = &out;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        why = "project: no memory";
        return false;
    }
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    const XML_Status status = XML_Parse(parser, text, static_cast<int>(size), XML_TRUE);
    if (status != XML_STATUS_OK && state.error.empty()) {
        state.error = std::string("line ") + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                      XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    if (!state.error.empty()) {
        why = state.error;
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
    std::unique_ptr<qvSoundEventProject> project(new qvSoundEventProject(system));
    if (!qv_SoundEvent_Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), project->m_info, why)) {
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

int qvSoundEventProject::FreeAllEventData()
{
    for (qvSound* sound : m_loaded) m_system->ReleaseSound(sound);
    m_loaded.clear();
    return 0;
}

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
    m_endCallback = nullptr;
    if (m_channel) m_channel->Stop();
    auto& started = m_system->StartedEvents();
    started.erase(std::remove(started.begin(), started.end(), this), started.end());
}

void qvSoundEvent::Bind(const qvSoundEventInfo* info)
{
    if (m_info == info) return;
    m_info = info;
    m_parameters.clear();
    for (const auto& p : info->parameters) {
        auto parameter = std::make_unique<qvSoundEventParameter>();
        parameter->m_event = this;
        parameter->m_info = &p;
        parameter->m_value = p.value;
        m_parameters.push_back(std::move(parameter));
    }
}

int qvSoundEvent::Start()
{
    // The project's own flag decides, or a placement set before the start.
    if (!m_info) return 0;
    m_is3D = m_is3D || m_info->threeD;
    m_dirty = true;
    m_endCallback = nullptr;
    if (m_channel) {
        qvSoundChannel* old = m_channel;
        m_channel = nullptr;
        old->SetEndCallback(nullptr);
        old->Stop();
        Finish();
    }
    qvSound* sound = LoadEventSound(*m_system, *m_info, m_is3D);
    if (!sound) return 0;
    qvSoundChannel* channel = sound->PlayPaused();
    if (!channel) {
        m_system->ReleaseSound(sound);
        return 0;
    }
    m_sound = sound;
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
            return;
        }
    }
}

void qvSoundEvent::Finish()
{
    // Finishing: the end callback, then out of the started list (the first occurrence, the
    // order of the rest kept).
    qvSoundEventCallback callback = m_endCallback;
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

int qvSoundEvent::Stop()
{
    if (m_channel) m_channel->Stop();
    return 0;
}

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
    m_value = std::clamp(value, m_info->minimum, m_info->maximum);
    if (m_event) m_event->ApplyMix();
    return 0;
}

// ---- placement -----------------------------------------------------------------------------------

int qvSoundEvent::MarkDirty()
{
    m_is3D = true;
    m_dirty = true;
    return 0;
}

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
    m_dirty = false;
}
