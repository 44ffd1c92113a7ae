/*
 * Finds out what the graphics adapter offers without opening a window or linking a graphics
 * library. Load opens the two libraries, OpenDisplay gets an initialised EGL display, and
 * ProbeAdapter makes a context current on an off-screen surface and reads its versions.
 * VideoMemory comes after that, because its NVX query needs the current context. Each handle goes
 * into a member as soon as it exists, so Close can undo a sequence that stopped at any point.
 */
#include "rank/RankGraphics.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The few EGL, OpenGL and GLX names used here, declared by their published values.
using EGLint = int32_t;
using EGLBoolean = unsigned;
using EGLenum = unsigned;
constexpr EGLint kEglNone = 0x3038;
constexpr EGLint kEglRedSize = 0x3024;
constexpr EGLint kEglGreenSize = 0x3023;
constexpr EGLint kEglBlueSize = 0x3022;
constexpr EGLint kEglSurfaceType = 0x3033;
constexpr EGLint kEglPbufferBit = 0x0001;
constexpr EGLint kEglRenderableType = 0x3040;
constexpr EGLint kEglOpenGLBit = 0x0008;
constexpr EGLint kEglWidth = 0x3057;
constexpr EGLint kEglHeight = 0x3056;
constexpr EGLint kEglExtensions = 0x3055;
constexpr EGLenum kEglOpenGLApi = 0x30A2;
constexpr EGLenum kEglPlatformSurfacelessMesa = 0x31DD;
constexpr unsigned kGlExtensions = 0x1F03;
constexpr unsigned kGlVersion = 0x1F02;
constexpr unsigned kGlShadingLanguageVersion = 0x8B8C;
constexpr unsigned kGlNumExtensions = 0x821D;
constexpr unsigned kGlDedicatedVidmemNvx = 0x9047;  // kB
constexpr int kGlxRendererVideoMemoryMesa = 0x8187; // MB

using EglGetProcAddress = void* (*)(const char*);
using EglGetPlatformDisplay = void* (*)(EGLenum, void*, const intptr_t*);
using EglGetDisplay = void* (*)(void*);
using EglInitialize = EGLBoolean (*)(void*, EGLint*, EGLint*);
using EglTerminate = EGLBoolean (*)(void*);
using EglQueryString = const char* (*)(void*, EGLint);
using EglChooseConfig = EGLBoolean (*)(void*, const EGLint*, void**, EGLint, EGLint*);
using EglCreatePbufferSurface = void* (*)(void*, void*, const EGLint*);
using EglDestroySurface = EGLBoolean (*)(void*, void*);
using EglBindAPI = EGLBoolean (*)(EGLenum);
using EglCreateContext = void* (*)(void*, void*, void*, const EGLint*);
using EglDestroyContext = EGLBoolean (*)(void*, void*);
using EglMakeCurrent = EGLBoolean (*)(void*, void*, void*, void*);
using EglReleaseThread = EGLBoolean (*)();
using GlGetString = const char* (*)(unsigned);
using GlGetStringi = const char* (*)(unsigned, unsigned);
using GlGetIntegerv = void (*)(unsigned, int*);
using GlGetError = unsigned (*)();
using GlxGetProcAddress = void* (*)(const unsigned char*);
using GlxQueryExtensionsString = const char* (*)(void*, int);
using GlxQueryRendererInteger = int (*)(void*, int, int, int, unsigned*);
using XOpenDisplay = void* (*)(const char*);
using XCloseDisplay = int (*)(void*);
using XDefaultScreen = int (*)(void*);

// Gives null both for a library that is not loaded and for a name it lacks, so callers need only
// test the function pointer before using it.
template <typename F>
F symbol(void* library, const char* name)
{
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// The names the two libraries load under: BRANNOC_RANK_GL="<egl>:<gl>", empty parts default.
void libraryNames(std::string& egl, std::string& gl)
{
    egl = "libEGL.so.1";
    gl = "libGL.so.1";
    const char* names = std::getenv("BRANNOC_RANK_GL");
    if (!names) return;
    const std::string text = names;
    // Without a colon the whole text renames EGL only; ":libfoo.so" keeps the usual EGL and
    // renames OpenGL.
    const size_t colon = text.find(':');
    const std::string first = text.substr(0, colon);
    const std::string second = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (!first.empty()) egl = first;
    if (!second.empty()) gl = second;
}

// Matches whole words in a space-separated list. A plain strstr would also accept a longer
// extension name that merely begins with the wanted one. The word must not be empty, since the
// search advances by its length; a null list counts as empty.
bool hasWord(const char* list, const char* word)
{
    if (!list) return false;
    const size_t length = std::strlen(word);
    for (const char* at = list; (at = std::strstr(at, word)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == 0 || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// The first "major.minor" in a version string ("4.5 (Compatibility Profile) Mesa ...",
// "OpenGL ES 3.2", "4.50"); false when there is none.
bool parseVersion(const char* text, int* major, int* minor)
{
    if (!text) return false;
    while (*text && (*text < '0' || *text > '9')) ++text;
    // The outputs are untouched on failure, so callers set them to zero beforehand and read zero
    // as unknown.
    if (!*text) return false;
    char* end = nullptr;
    const long first = std::strtol(text, &end, 10);
    long second = 0;
    // The minor part is read as a whole number, not as a decimal fraction: "4.5" gives 4 and 5,
    // "4.50" gives 4 and 50, and "1.30" gives the 30 that the shader-level rule compares with.
    if (*end == '.') second = std::strtol(end + 1, nullptr, 10);
    *major = int(first);
    *minor = int(second);
    return true;
}

} // namespace

int qvRankGraphics::Load()
{
    // Drops whatever an earlier Load left open; overwriting the handles would leak them.
    Close();
    std::string egl, gl;
    libraryNames(egl, gl);
    // RTLD_NOW makes unresolved symbols fail here, where the result is reported, and not at a
    // later call. RTLD_LOCAL keeps the library's names out of the global scope, so lookups go
    // through the handle.
    m_egl = dlopen(egl.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_egl) return 1;
    m_gl = dlopen(gl.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_gl ? 0 : 2;
}

bool qvRankGraphics::OpenDisplay()
{
    const auto queryString = symbol<EglQueryString>(m_egl, "eglQueryString");
    const auto initialize = symbol<EglInitialize>(m_egl, "eglInitialize");
    if (!queryString || !initialize) return false;
    // Client extensions are asked of no display; an EGL before 1.5 answers null.
    const char* clientExtensions = queryString(nullptr, kEglExtensions);
    if (hasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto platformDisplay = symbol<EglGetPlatformDisplay>(m_egl, "eglGetPlatformDisplay");
        // The core entry point is tried first. The EXT variant is asked of eglGetProcAddress,
        // since extension functions need not be exported by the library.
        if (!platformDisplay) {
            const auto procAddress = symbol<EglGetProcAddress>(m_egl, "eglGetProcAddress");
            if (procAddress) platformDisplay = reinterpret_cast<EglGetPlatformDisplay>(procAddress("eglGetPlatformDisplayEXT"));
        }
        if (platformDisplay) m_display = platformDisplay(kEglPlatformSurfacelessMesa, nullptr, nullptr);
        // Kept apart from m_display because a display can be obtained and still fail to
        // initialise; Close terminates only one that was initialised.
        if (m_display && initialize(m_display, nullptr, nullptr)) m_initialised = true;
    }
    // Also reached when the surfaceless display was found but did not initialise; the default
    // display then replaces it.
    if (!m_initialised) {
        const auto getDisplay = symbol<EglGetDisplay>(m_egl, "eglGetDisplay");
        m_display = getDisplay ? getDisplay(nullptr) : nullptr;
        m_initialised = m_display && initialize(m_display, nullptr, nullptr);
    }
    // Stored for the later steps: VideoMemory asks this adapter first and AdapterIds returns its
    // ids.
    m_adapter = qv_Rank_FindAdapter();
    return m_initialised;
}

void* qvRankGraphics::GL(const char* name) const
{
    // Exported names come first, then EGL's own lookup for functions the library does not export.
    // The handle goes to dlsym unchecked, so this needs a successful Load. A pointer from
    // eglGetProcAddress does not prove that the driver supports the function.
    if (void* found = dlsym(m_gl, name)) return found;
    const auto procAddress = symbol<EglGetProcAddress>(m_egl, "eglGetProcAddress");
    return procAddress ? procAddress(name) : nullptr;
}

bool qvRankGraphics::ProbeAdapter(int* level)
{
    const auto chooseConfig = symbol<EglChooseConfig>(m_egl, "eglChooseConfig");
    const auto createSurface = symbol<EglCreatePbufferSurface>(m_egl, "eglCreatePbufferSurface");
    const auto bindApi = symbol<EglBindAPI>(m_egl, "eglBindAPI");
    const auto createContext = symbol<EglCreateContext>(m_egl, "eglCreateContext");
    const auto makeCurrent = symbol<EglMakeCurrent>(m_egl, "eglMakeCurrent");
    if (!chooseConfig || !createSurface || !bindApi || !createContext || !makeCurrent) return false;
    // The smallest colour buffer the game draws into: 16-bit, without depth.
    const EGLint configAttributes[] = {kEglSurfaceType, kEglPbufferBit, kEglRenderableType, kEglOpenGLBit, kEglRedSize, 5, kEglGreenSize, 6, kEglBlueSize, 5, kEglNone};
    void* config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, so the count has to be tested as well.
    if (!chooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1) return false;
    const EGLint surfaceAttributes[] = {kEglWidth, 800, kEglHeight, 600, kEglNone};
    m_surface = createSurface(m_display, config, surfaceAttributes);
    // eglCreateContext makes a context for the API bound to the thread, which is OpenGL ES by
    // default. Binding desktop OpenGL must therefore come first.
    if (!m_surface || !bindApi(kEglOpenGLApi)) return false;
    // No version is requested, so the level found below is that of the context the driver gives by
    // default.
    const EGLint contextAttributes[] = {kEglNone};
    m_context = createContext(m_display, config, nullptr, contextAttributes);
    if (!m_context || !makeCurrent(m_display, m_surface, m_surface, m_context)) return false;

    const auto getString = reinterpret_cast<GlGetString>(GL("glGetString"));
    if (!getString) return false;
    // A version string that is missing or has no digits leaves its zeros, which count as unknown.
    // A context reporting "4.5" with shading language "4.50" ends as level 3.
    int glMajor = 0, glMinor = 0, glslMajor = 0, glslMinor = 0;
    parseVersion(getString(kGlVersion), &glMajor, &glMinor);
    parseVersion(getString(kGlShadingLanguageVersion), &glslMajor, &glslMinor);
    *level = qv_Rank_LevelFromGL(glMajor, glslMajor, glslMinor);
    return true;
}

bool qvRankGraphics::QueryNvx(uint64_t* bytes)
{
    const auto getString = reinterpret_cast<GlGetString>(GL("glGetString"));
    const auto getIntegerv = reinterpret_cast<GlGetIntegerv>(GL("glGetIntegerv"));
    const auto getError = reinterpret_cast<GlGetError>(GL("glGetError"));
    if (!getString || !getIntegerv || !getError) return false;
    // In a core context this query returns null and raises an error; hasWord takes the null as not
    // listed and the loop below does the search.
    bool listed = hasWord(getString(kGlExtensions), "GL_NVX_gpu_memory_info");
    // A core context lists its extensions one by one.
    const auto getStringi = reinterpret_cast<GlGetStringi>(GL("glGetStringi"));
    if (!listed && getStringi) {
        int count = 0;
        getIntegerv(kGlNumExtensions, &count);
        for (int i = 0; i < count && !listed; ++i) {
            const char* name = getStringi(kGlExtensions, unsigned(i));
            listed = name && std::strcmp(name, "GL_NVX_gpu_memory_info") == 0;
        }
    }
    // glGetError hands out one recorded error per call. Emptying it here means that the check
    // after the memory query speaks of that query alone.
    while (getError() != 0) {}
    if (!listed) return false;
    int kB = 0;
    getIntegerv(kGlDedicatedVidmemNvx, &kB);
    // 8388608 kB becomes 8 GB in bytes. The value is widened to 64 bits before the multiplication,
    // because 2097152 kB times 1024 is already too large for an int.
    if (getError() != 0 || kB <= 0) return false;
    *bytes = uint64_t(kB) * 1024;
    return true;
}

bool qvRankGraphics::QueryGlxRenderer(uint64_t* bytes)
{
    const char* name = std::getenv("DISPLAY");
    // Without a named X display there is nothing to connect to, so the query gives up before
    // loading the X library.
    if (!name || !*name) return false;
    const auto procAddress = symbol<GlxGetProcAddress>(m_gl, "glXGetProcAddressARB");
    const auto extensions = symbol<GlxQueryExtensionsString>(m_gl, "glXQueryExtensionsString");
    if (!procAddress || !extensions) return false;
    const auto query = reinterpret_cast<GlxQueryRendererInteger>(procAddress(reinterpret_cast<const unsigned char*>("glXQueryRendererIntegerMESA")));
    if (!query) return false;
    // Loaded only for this query, so a machine without X11 loses just this source: the three
    // lookups give null and the block below is skipped.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    const auto openDisplay = symbol<XOpenDisplay>(x11, "XOpenDisplay");
    const auto closeDisplay = symbol<XCloseDisplay>(x11, "XCloseDisplay");
    const auto defaultScreen = symbol<XDefaultScreen>(x11, "XDefaultScreen");
    bool answered = false;
    if (openDisplay && closeDisplay && defaultScreen) {
        if (void* display = openDisplay(name)) {
            const int screen = defaultScreen(display);
            // Asking for the extensions sets up GLX on the display; the renderer query answers
            // nothing before that.
            if (hasWord(extensions(display, screen), "GLX_MESA_query_renderer")) {
                unsigned mb = 0;
                // The answer is in MB, so 2048 shifted left by 20 gives 2147483648 bytes. Zero
                // counts as no answer and leaves the output alone.
                answered = query(display, screen, 0, kGlxRendererVideoMemoryMesa, &mb) && mb > 0;
                if (answered) *bytes = uint64_t(mb) << 20;
            }
            closeDisplay(display);
        }
    }
    // Comes after the display is closed, since closing it runs code from this library.
    if (x11) dlclose(x11);
    return answered;
}

bool qvRankGraphics::VideoMemory(uint64_t* bytes)
{
    // Evaluation stops at the first source that answers, so the adapter's own figure wins and the
    // X connection is tried last.
    return qv_Rank_AdapterVideoMemory(m_adapter, bytes) || QueryNvx(bytes) || QueryGlxRenderer(bytes);
}

void qvRankGraphics::Close()
{
    if (m_display) {
        const auto makeCurrent = symbol<EglMakeCurrent>(m_egl, "eglMakeCurrent");
        const auto destroyContext = symbol<EglDestroyContext>(m_egl, "eglDestroyContext");
        const auto destroySurface = symbol<EglDestroySurface>(m_egl, "eglDestroySurface");
        const auto terminate = symbol<EglTerminate>(m_egl, "eglTerminate");
        // The context is released from the thread first; EGL puts off destroying a context or
        // surface for as long as it is current.
        if (makeCurrent && m_initialised) makeCurrent(m_display, nullptr, nullptr, nullptr);
        if (destroyContext && m_context) destroyContext(m_display, m_context);
        if (destroySurface && m_surface) destroySurface(m_display, m_surface);
        // Comes after the context and surface are destroyed, as they belong to the display.
        if (terminate && m_initialised) terminate(m_display);
    }
    // The thread's EGL state goes before its library does.
    if (const auto releaseThread = symbol<EglReleaseThread>(m_egl, "eglReleaseThread")) releaseThread();
    if (m_gl) dlclose(m_gl);
    if (m_egl) dlclose(m_egl);
    // Cleared handles turn a second Close into a no-op, which matters because the destructor calls
    // it again. The adapter is reset too, so its ids must be read before closing.
    m_egl = m_gl = m_display = m_surface = m_context = nullptr;
    m_initialised = false;
    m_adapter = {};
}
