// Display tests: a window with an OpenGL device under a virtual X server. Without a display the
// helper starts its own Xvfb (on a free display number it reports back) and stops it at exit;
// Mesa's software renderer is asked for, so pictures are the same on every machine. Under CI
// (CI=true) a renderer other than llvmpipe fails the tests, because the reference pictures are
// llvmpipe's.
#pragma once

#include "engine/render/GLGfxDevice.h"

#include "tests/PrivateXServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qvtest {

class VirtualDisplay {
public:
    static VirtualDisplay& Get()
    {
        static VirtualDisplay display;
        return display;
    }
    bool ok() const { return m_ok; }
    ~VirtualDisplay() { xserver::Stop(m_server.pid); }

private:
    VirtualDisplay()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        const char* display = getenv("DISPLAY");
        if (display && *display) {
            m_ok = true;
            return;
        }
        m_server = xserver::Start("1024x768x24", {"-noreset"});
        m_ok = m_server.ok();
    }
    xserver::Server m_server;
    bool m_ok = false;
};

// One window and device for a test program (made once: llvmpipe start-up is not free).
struct GLContext {
    SDL_Window* window = nullptr;
    std::unique_ptr<QV::GLGfxDevice> device;
    std::string error;

    // The one context at the size this test asks for: a test after another of a different size
    // gets its own size (the back buffer is made again), not the first caller's.
    static GLContext& Get(int width = 256, int height = 256)
    {
        static GLContext context(width, height);
        context.Resize(width, height);
        return context;
    }

private:
    int m_width = 0, m_height = 0;

    void Resize(int width, int height)
    {
        if (!device || (width == m_width && height == m_height)) return;
        SDL_SetWindowSize(window, width, height);
        QV::qvPresentParams params;
        params.width = width;
        params.height = height;
        if (device->Reset(params) != 0) {
            error = "the back buffer could not be made at " + std::to_string(width) + "x" + std::to_string(height);
            device.reset();
            return;
        }
        m_width = width, m_height = height;
    }

    GLContext(int width, int height)
    {
        if (!VirtualDisplay::Get().ok()) {
            error = "no X display and Xvfb could not be started";
            return;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        window = SDL_CreateWindow("Brannoc render test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            error = SDL_GetError();
            return;
        }
        QV::qvPresentParams params;
        params.width = width;
        params.height = height;
        device = QV::GLGfxDevice::Create(window, params, error);
        m_width = width, m_height = height;
        if (device && getenv("CI") && std::string(getenv("CI")) == "true" && device->renderer().find("llvmpipe") == std::string::npos) {
            error = "the renderer is " + device->renderer() + ", not llvmpipe: the reference pictures are llvmpipe's";
            device.reset();
        }
    }
};

} // namespace qvtest

// Starts a display test, or fails it with the reason there is no device.
#define QV_REQUIRE_GL(ctx)                             \
    qvtest::GLContext& ctx = qvtest::GLContext::Get(); \
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error
