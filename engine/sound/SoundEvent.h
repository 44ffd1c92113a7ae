// Sound events: authored sounds described in an event project of our own, an XML file
// "<name>.events.xml" under "#AUDIO". A project holds groups of events; an event names a sound
// and says whether it loops, its volume and pitch and whether it is placed in 3-D, and its
// parameters drive the volume and pitch through linear curves. A qvSoundEventProject hands out
// qvSoundEvent objects by group and event index and owns them; a started event plays on a
// channel of the sound system and stays in the system's started list until it finishes. A
// malformed project is reported (file, element, reason) and does not load. Main thread only.
//
//   <project>
//     <group name="menu">
//       <event name="click" sound="ui_click" loop="0" volume="0.8" pitch="1" threed="0">
//         <parameter name="speed" min="0" max="1" value="0">
//           <curve property="pitch" from="1" to="2"/>
//         </parameter>
//       </event>
//     </group>
//   </project>
#pragma once

#include "engine/sound/VectorSource.h"

#include <memory>
#include <string>
#include <vector>

class qvSound;
class qvSoundChannel;
class qvSoundEvent;
class qvSoundSystem;

// What a project file says.
struct qvSoundEventCurve {
    bool pitch = false; // else volume
    float from = 1.0f;
    float to = 1.0f;
};
struct qvSoundEventParameterInfo {
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;
    std::vector<qvSoundEventCurve> curves;
};
struct qvSoundEventInfo {
    std::string name;
    std::string sound;
    bool loop = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool threeD = false;
    std::vector<qvSoundEventParameterInfo> parameters;
};
struct qvSoundEventGroupInfo {
    std::string name;
    std::vector<qvSoundEventInfo> events;
};
struct qvSoundEventProjectInfo {
    std::vector<qvSoundEventGroupInfo> groups;
};

// Parses a project's text; false with "element: reason" (or "line N: reason" for text that is
// not well-formed XML) in why. The source name labels the XML layer's own report.
bool qv_SoundEvent_Parse(const char* text, size_t size, qvSoundEventProjectInfo& out, std::string& why,
                         const char* sourceName = nullptr);

using qvSoundEventCallback = void (*)(qvSoundEvent* event);

class qvISoundEventParameter {
public:
    virtual float GetValue() = 0;
    virtual float GetMinimum() = 0;
    virtual float GetMaximum() = 0;
    virtual int SetValue(float value) = 0;
    virtual const qvSoundEventParameterInfo* GetInfo() = 0;
    virtual ~qvISoundEventParameter() = default;
};

class qvSoundEventParameter : public qvISoundEventParameter {
public:
    float GetValue() override { return m_info ? m_value : 0.0f; }
    float GetMinimum() override { return m_info ? m_info->minimum : 0.0f; }
    float GetMaximum() override { return m_info ? m_info->maximum : 0.0f; }
    // Clamped to the range; a playing event hears it at once.
    int SetValue(float value) override;
    const qvSoundEventParameterInfo* GetInfo() override { return m_info; }

private:
    friend class qvSoundEvent;
    qvSoundEvent* m_event = nullptr;
    const qvSoundEventParameterInfo* m_info = nullptr;
    float m_value = 0.0f;
};

class qvISoundEvent {
public:
    virtual int Start() = 0;
    virtual int StartAttached(qvLump* lump, const qvV3* orientation) = 0;
    virtual int Stop() = 0;
    virtual int SetPaused(bool paused) = 0;
    virtual int Resume() = 0;
    virtual int AttachToLump(qvLump* lump, const qvV3* orientation, const qvV3* position) = 0;
    virtual int SetPositionSource(qvLump* lump, const qvV3* vector) = 0;
    virtual int SetPositionPointer(const qvV3* pointer) = 0;
    virtual int SetPosition3D(const qvV3* position) = 0;
    virtual int SetVelocitySource(qvLump* lump) = 0;
    virtual int SetVelocityPointer(const qvV3* pointer) = 0;
    virtual int SetVelocity(const qvV3* velocity) = 0;
    virtual int SetOrientationSource(qvLump* lump, const qvV3* vector) = 0;
    virtual int SetOrientationPointer(const qvV3* pointer) = 0;
    virtual int SetOrientation(const qvV3* orientation) = 0;
    virtual int SetMute(bool mute) = 0;
    virtual int Unmute() = 0;
    virtual float GetVolume() = 0;
    virtual int SetVolume(float volume) = 0;
    virtual int GetNumParameters() = 0;
    virtual qvSoundEventParameter* GetParameter(int index) = 0;
    virtual int SetEndCallback(qvSoundEventCallback callback) = 0;
    virtual const qvSoundEventInfo* GetInfo() = 0;
    virtual ~qvISoundEvent() = default;
};

class qvSoundEvent : public qvISoundEvent {
public:
    explicit qvSoundEvent(qvSoundSystem& system) : m_system(&system) {}
    ~qvSoundEvent() override;
    qvSoundEvent(const qvSoundEvent&) = delete;
    qvSoundEvent& operator=(const qvSoundEvent&) = delete;

    // Plays in 3-D when the project says so; a source set before or StartAttached places it too.
    int Start() override;
    int StartAttached(qvLump* lump, const qvV3* orientation) override;
    int Stop() override;
    int SetPaused(bool paused) override;
    int Resume() override { return SetPaused(false); }
    int AttachToLump(qvLump* lump, const qvV3* orientation, const qvV3* position) override;
    int SetPositionSource(qvLump* lump, const qvV3* vector) override;
    int SetPositionPointer(const qvV3* pointer) override;
    int SetPosition3D(const qvV3* position) override;
    int SetVelocitySource(qvLump* lump) override;
    int SetVelocityPointer(const qvV3* pointer) override;
    int SetVelocity(const qvV3* velocity) override;
    int SetOrientationSource(qvLump* lump, const qvV3* vector) override;
    int SetOrientationPointer(const qvV3* pointer) override;
    int SetOrientation(const qvV3* orientation) override;
    int SetMute(bool mute) override;
    int Unmute() override { return SetMute(false); }
    float GetVolume() override { return m_info ? m_volume : 0.0f; }
    int SetVolume(float volume) override;
    int GetNumParameters() override { return m_info ? static_cast<int>(m_parameters.size()) : 0; }
    qvSoundEventParameter* GetParameter(int index) override;
    int SetEndCallback(qvSoundEventCallback callback) override;
    const qvSoundEventInfo* GetInfo() override { return m_info; }

    bool Is3D() const { return m_is3D; }
    bool Playing() const { return m_channel != nullptr; }
    qvSoundChannel* Channel() const { return m_channel; }
    // Binds the event to its description (done by the project).
    void Bind(const qvSoundEventInfo* info);
    // Sends the 3-D placement when it changed or follows something that moves.
    void Update3D(float frameSeconds);
    // The volume and pitch from the description, the event's volume and the parameters.
    void ApplyMix();

private:
    static void ChannelEnded(qvSoundChannel* channel);
    void Finish();
    int MarkDirty();

    qvSoundSystem* m_system;
    const qvSoundEventInfo* m_info = nullptr;
    std::vector<std::unique_ptr<qvSoundEventParameter>> m_parameters;
    qvSoundEventCallback m_endCallback = nullptr;
    bool m_is3D = false;
    qvSound3DRecord m_3d;
    bool m_dirty = false;
    float m_volume = 1.0f;
    bool m_mute = false;
    qvSound* m_sound = nullptr; // one cache reference while playing
    qvSoundChannel* m_channel = nullptr;
};

class qvISoundEventProject {
public:
    virtual int LoadAllEventData() = 0;
    virtual int FreeAllEventData() = 0;
    virtual qvSoundEvent* GetEvent(int group, int event) = 0;
    virtual const qvSoundEventProjectInfo* GetInfo() = 0;
    virtual ~qvISoundEventProject() = default;
};

class qvSoundEventProject : public qvISoundEventProject {
public:
    // Loads "<name>.events.xml" (or name itself when it ends so) under "#AUDIO"; null when it is
    // missing or malformed (reported).
    static qvSoundEventProject* Load(qvSoundSystem& system, const char* name);
    ~qvSoundEventProject() override;

    // Loads (or frees) every event's sound, held in the cache while the project holds it.
    // 0, or -1 at the first sound that does not load.
    int LoadAllEventData() override;
    int FreeAllEventData() override;
    // The event of the project's group and event index, made on first request and bound again on
    // every one; null when the project has no such event.
    qvSoundEvent* GetEvent(int group, int event) override;
    const qvSoundEventProjectInfo* GetInfo() override { return &m_info; }

    int GroupSlots() const { return static_cast<int>(m_events.size()); }
    int EventSlots(int group) const { return static_cast<int>(m_events[group].size()); }

private:
    explicit qvSoundEventProject(qvSoundSystem& system) : m_system(&system) {}
    qvSoundSystem* m_system;
    qvSoundEventProjectInfo m_info;
    std::vector<std::vector<std::unique_ptr<qvSoundEvent>>> m_events;
    std::vector<qvSound*> m_loaded;
};
