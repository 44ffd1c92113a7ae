// CCameraSplinePathing: the front end's camera paths (script object "CameraPaths", class
// "_CCameraSplinePathing"). A path is two point lists, the camera's positions and the points it
// looks at, each a spline through its points; the current path (or none) and a progress value
// p in [0, 1] along it place the front-end camera every frame.
//
// What a caller must know:
// - One instance at a time registers itself as the singleton (Get) and clears it when it goes.
// - Evaluate: for each spline t = n * p (n its segment count, one less than its points), the
//   segment t truncated and the fraction t minus the segment (at p = 1 the last segment's end).
//   False without a current path.
// - A path with a duration advances its progress by the frame's seconds over the duration,
//   wrapping when it loops and holding at 1 otherwise; a path without one moves only when set.
// - Script methods: "SelectPath"(name) -> bool (progress reset to 0), "ClearPath"(),
//   "GetPathName"() -> name or nil, "GetNumPaths"() -> n, "SetProgress"(p) (clamped to 0..1),
//   "GetProgress"() -> p, "SetPaused"(bool), "IsPaused"() -> bool.
// - Main thread only.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/script/LuaClass.h"

#include <string>
#include <vector>

struct qvXmlNode;

struct CameraPath {
    std::string name;
    std::vector<qvV3> positions;
    std::vector<qvV3> lookAts;
    float seconds = 0.0f; // 0: moved only by the scripts
    bool loop = false;
};

class CCameraSplinePathing : public CLuaClass<CCameraSplinePathing> {
public:
    CCameraSplinePathing();
    ~CCameraSplinePathing() override;
    CCameraSplinePathing(const CCameraSplinePathing&) = delete;
    CCameraSplinePathing& operator=(const CCameraSplinePathing&) = delete;
    static CCameraSplinePathing* Get();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_CCameraSplinePathing"; }
    static const char* LuaGlobalName() { return "CameraPaths"; }
    static const LuaMethodEntry<CCameraSplinePathing>* LuaMethods();

    // Reads the <PATH name= seconds= loop=> children of a <PATHS> element, each with <POSITION>
    // and <LOOK_AT> children holding "x y z" points; a path with an empty list or an unreadable
    // point is skipped with a log line. Returns the paths added.
    int ReadPaths(qvXmlNode* paths, const char* source);
    void AddPath(CameraPath path);
    void ClearPaths();
    bool SelectPath(const std::string& name);
    void ClearPath() { m_current = -1; }
    void Pause(bool on) { m_paused = on; }
    const CameraPath* CurrentPath() const;
    int NumPaths() const { return int(m_paths.size()); }
    float Progress() const { return m_progress; }
    void SetProgress(float p);
    void Advance(float seconds);
    bool Evaluate(qvV3& position, qvV3& lookAt) const;

    int SelectPath(IStack& stack);
    int ClearPath(IStack& stack);
    int GetPathName(IStack& stack);
    int GetNumPaths(IStack& stack);
    int SetProgress(IStack& stack);
    int GetProgress(IStack& stack);
    int SetPaused(IStack& stack);
    int IsPaused(IStack& stack);

private:
    std::vector<CameraPath> m_paths;
    int m_current = -1;
    float m_progress = 0.0f;
    bool m_paused = false;
};

// The point of a spline at progress p (t = n * p as above); false for an empty list.
bool qv_CameraPath_PointAt(const std::vector<qvV3>& points, float p, qvV3& out);
