/*
 * Keeps the named camera paths in a list, with one index for the current path and one progress
 * value, and turns them into a camera position and a look-at point. ReadPaths fills the list from
 * XML through AddPath, SelectPath picks an entry and restarts the progress, Advance or SetProgress
 * moves it, and Evaluate samples both point lists there. The script methods pop their arguments,
 * use the same state and return how many values they pushed.
 */
#include "game/frontend/CameraSplinePathing.h"

#include "engine/data/XmlTree.h"
#include "engine/maths/Spline.h"
#include "engine/script/IStack.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

CCameraSplinePathing* g_paths = nullptr;

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

// "x y z" (commas allowed between) as a point; false for anything else.
bool readPoint(const std::wstring& text, qvV3& out)
{
    std::string s = narrow(text);
    std::replace(s.begin(), s.end(), ',', ' ');
    char rest = 0;
    // The %c after the third number catches trailing text: "1, 2, 3" converts three fields and
    // passes, "1 2 3 4" converts four and fails. The finite checks are needed because %f also
    // reads "inf" and "nan".
    return std::sscanf(s.c_str(), " %f %f %f %c", &out.x, &out.y, &out.z, &rest) == 3 && std::isfinite(out.x) &&
           std::isfinite(out.y) && std::isfinite(out.z);
}

bool readPoints(qvXmlNode* path, const char* element, std::vector<qvV3>& out)
{
    for (const auto& child : path->children) {
        if (narrow(child->name) != element) continue;
        qvV3 point{};
        if (!readPoint(child->text, point)) return false;
        out.push_back(point);
    }
    return !out.empty();
}

} // namespace

bool qv_CameraPath_PointAt(const std::vector<qvV3>& points, float p, qvV3& out)
{
    if (points.empty()) return false;
    const int segments = int(points.size()) - 1;
    // Five points make four segments: p = 0.6 gives t = 2.4, so segment 2 at fraction 0.4, while p
    // = 1 gives t = 4 and is taken as segment 3 at 1. A single point has no segments and asks for
    // segment 0 at 0.
    const float t = float(segments) * std::clamp(p, 0.0f, 1.0f);
    const int segment = int(t);
    // At the very end t names the segment after the last: the spline would clamp it back to the
    // last one's start, so the path's end point is the last segment's end.
    if (segments > 0 && segment >= segments) return qv_Spline_Evaluate(points.data(), points.size(), segments - 1, 1.0f, out);
    return qv_Spline_Evaluate(points.data(), points.size(), segment, t - float(segment), out);
}

CCameraSplinePathing::CCameraSplinePathing() { g_paths = this; }

CCameraSplinePathing::~CCameraSplinePathing()
{
    // A newer instance may have taken the place since, and it must stay registered when an older
    // one goes.
    if (g_paths == this) g_paths = nullptr;
}

CCameraSplinePathing* CCameraSplinePathing::Get() { return g_paths; }

const LuaMethodEntry<CCameraSplinePathing>* CCameraSplinePathing::LuaMethods()
{
    using C = CCameraSplinePathing;
    // The casts pick the script overload where a C++ method shares the name; the null name ends
    // the table.
    static const LuaMethodEntry<C> methods[] = {
        {"SelectPath", static_cast<int (C::*)(IStack&)>(&C::SelectPath)},
        {"ClearPath", static_cast<int (C::*)(IStack&)>(&C::ClearPath)},
        {"GetPathName", &C::GetPathName},
        {"GetNumPaths", &C::GetNumPaths},
        {"SetProgress", static_cast<int (C::*)(IStack&)>(&C::SetProgress)},
        {"GetProgress", &C::GetProgress},
        {"SetPaused", &C::SetPaused},
        {"IsPaused", &C::IsPaused},
        {nullptr},
    };
    return methods;
}

int CCameraSplinePathing::ReadPaths(qvXmlNode* paths, const char* source)
{
    if (!paths) return 0;
    int added = 0;
    for (const auto& child : paths->children) {
        if (narrow(child->name) != "PATH") continue;
        CameraPath path;
        if (const std::wstring* name = qv_XmlNode_GetAttribute(child.get(), L"name")) path.name = narrow(*name);
        // Unreadable text parses as 0, and a negative duration is raised to 0, which leaves the
        // path to SetProgress alone.
        if (const std::wstring* seconds = qv_XmlNode_GetAttribute(child.get(), L"seconds"))
            path.seconds = std::max(0.0f, std::wcstof(seconds->c_str(), nullptr));
        if (const std::wstring* loop = qv_XmlNode_GetAttribute(child.get(), L"loop")) path.loop = *loop == L"1" || *loop == L"true";
        if (path.name.empty() || !readPoints(child.get(), "POSITION", path.positions) ||
            !readPoints(child.get(), "LOOK_AT", path.lookAts)) {
            qv_DebugPrintf("%s: camera path \"%s\" skipped (no name, or a missing or unreadable point)\n", source,
                           path.name.c_str());
            continue;
        }
        AddPath(std::move(path));
        ++added;
    }
    return added;
}

void CCameraSplinePathing::AddPath(CameraPath path)
{
    for (CameraPath& kept : m_paths)
        if (kept.name == path.name) {
            // Replaced in place, the path keeps its index, so if it is the current one it stays
            // current at the same progress.
            kept = std::move(path);
            return;
        }
    m_paths.push_back(std::move(path));
}

void CCameraSplinePathing::ClearPaths()
{
    m_paths.clear();
    m_current = -1;
}

bool CCameraSplinePathing::SelectPath(const std::string& name)
{
    for (size_t i = 0; i < m_paths.size(); ++i)
        if (m_paths[i].name == name) {
            m_current = int(i);
            m_progress = 0.0f;
            return true;
        }
    // An unknown name leaves the current path and its progress as they were.
    return false;
}

// The pointer goes into m_paths, so use it only until a path is added or the list is cleared.
const CameraPath* CCameraSplinePathing::CurrentPath() const
{
    return m_current >= 0 && m_current < int(m_paths.size()) ? &m_paths[size_t(m_current)] : nullptr;
}

// clamp would let NaN through, so finiteness is tested first; an infinite value therefore becomes
// 0, not 1.
void CCameraSplinePathing::SetProgress(float p) { m_progress = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f; }

void CCameraSplinePathing::Advance(float seconds)
{
    const CameraPath* path = CurrentPath();
    if (!path || m_paused || path->seconds <= 0.0f || !(seconds > 0.0f)) return;
    // From 0.9, half a second on a two-second path gives 1.15: a looping path goes on at 0.15, any
    // other stops at 1. Subtracting the floor also covers a step of several laps.
    float p = m_progress + seconds / path->seconds;
    if (path->loop)
        p -= std::floor(p);
    else
        p = std::min(p, 1.0f);
    m_progress = p;
}

bool CCameraSplinePathing::Evaluate(qvV3& position, qvV3& lookAt) const
{
    // The position may already be written when the look-at list turns out empty, so neither result
    // counts on false.
    const CameraPath* path = CurrentPath();
    return path && qv_CameraPath_PointAt(path->positions, m_progress, position) &&
           qv_CameraPath_PointAt(path->lookAts, m_progress, lookAt);
}

int CCameraSplinePathing::SelectPath(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.PushBool(SelectPath(name));
    return 1;
}

int CCameraSplinePathing::ClearPath(IStack& stack)
{
    (void)stack;
    ClearPath();
    return 0;
}

int CCameraSplinePathing::GetPathName(IStack& stack)
{
    const CameraPath* path = CurrentPath();
    stack.PushChars(path ? path->name.c_str() : nullptr);
    return 1;
}

int CCameraSplinePathing::GetNumPaths(IStack& stack)
{
    stack.PushS32(NumPaths());
    return 1;
}

int CCameraSplinePathing::SetProgress(IStack& stack)
{
    float p = 0.0f;
    stack.PopScalar(p);
    SetProgress(p);
    return 0;
}

int CCameraSplinePathing::GetProgress(IStack& stack)
{
    // After ClearPath this still gives the last value, since only the path index is dropped there.
    stack.PushScalar(m_progress);
    return 1;
}

int CCameraSplinePathing::SetPaused(IStack& stack)
{
    bool paused = false;
    stack.PopBool(paused);
    m_paused = paused;
    return 0;
}

int CCameraSplinePathing::IsPaused(IStack& stack)
{
    stack.PushBool(m_paused);
    return 1;
}
