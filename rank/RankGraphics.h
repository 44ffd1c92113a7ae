// The graphics side of the ranking library: EGL and OpenGL loaded by name at run time (nothing
// links them), a display without a window (Mesa's surfaceless platform, else the default one), an
// 800 x 600 pixel-buffer context, its shader level, and the video memory from the adapter's own
// figure, the NVX memory query or Mesa's GLX renderer query. BRANNOC_RANK_GL may rename the two
// libraries as "<egl>:<gl>" (an empty part keeps the usual name), so tests can make a load fail.
#pragma once

#include "rank/RankSources.h"

#include <cstdint>

class qvRankGraphics {
public:
    ~qvRankGraphics() { Close(); }

    // 0 both loaded; 1 EGL failed; 2 OpenGL failed (EGL stays loaded until Close).
    int Load();
    bool OpenDisplay();
    bool ProbeAdapter(int* level);
    bool VideoMemory(uint64_t* bytes);
    qvRankAdapterIds AdapterIds() const { return m_adapter.ids; }
    // Releases the context and display and unloads both libraries; safe to call again.
    void Close();

private:
    bool QueryNvx(uint64_t* bytes);
    bool QueryGlxRenderer(uint64_t* bytes);
    void* GL(const char* name) const;

    void* m_egl = nullptr;
    void* m_gl = nullptr;
    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    bool m_initialised = false;
    qvRankAdapter m_adapter;
};
