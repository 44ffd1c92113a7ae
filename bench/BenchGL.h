// The OpenGL set-up the device benchmarks share: a hidden 256×256 window with our GL device on it
// and the GL entry points loaded, and the display made to use it. Without a display there is none
// and the benchmarks that need it skip.
#pragma once

#include "engine/render/Display.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace bench {

struct GLWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<QV::GLGfxDevice> device;
    QV::GLCalls gl;

    // Opens the window titled `title` and the device on it; `params` gets the back buffer's size.
    // False, with a line on stderr when the device fails, when any of them is missing.
    bool OpenWindow(const char* title, QV::qvPresentParams& params)
    {
        if (!SDL_getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window = SDL_CreateWindow(title, 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        std::string error;
        params.width = params.height = 256;
        device = window ? QV::GLGfxDevice::Create(window, params, error) : nullptr;
        if (!device) std::fprintf(stderr, "%s: no OpenGL device: %s %s\n", title, error.c_str(), SDL_GetError());
        return device && gl.Load(nullptr);
    }

    // A program of a GLSL 3.30 vertex and fragment shader, compiled and linked (the benchmarks'
    // sources are fixed, so their logs are not read).
    GLuint LinkProgram(const char* vertex, const char* fragment)
    {
        const GLuint v = gl.CreateShader(GL_VERTEX_SHADER), f = gl.CreateShader(GL_FRAGMENT_SHADER);
        gl.ShaderSource(v, 1, &vertex, nullptr);
        gl.ShaderSource(f, 1, &fragment, nullptr);
        gl.CompileShader(v);
        gl.CompileShader(f);
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, v);
        gl.AttachShader(program, f);
        gl.LinkProgram(program);
        return program;
    }

    // The render lock, pixel shader level 1 and the display on the device: true when it took it.
    bool UseDisplay(const QV::qvPresentParams& params)
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        return qv_Display_UseDevice(device.get(), params) == 0;
    }
};

// The program's one window with the display on it, opened by the first call, after which
// `prepare` (the program's own scene set-up) runs; null when the window or display does not
// open. Later calls return the same window whatever their title.
inline GLWindow* SharedDisplay(const char* title, void (*prepare)() = nullptr)
{
    static GLWindow window;
    static bool open = false, tried = false;
    if (!tried) {
        tried = true;
        QV::qvPresentParams params;
        open = window.OpenWindow(title, params) && window.UseDisplay(params);
        if (prepare) prepare();
    }
    return open ? &window : nullptr;
}

// A vertex of the format position, one colour and one texture set (24 bytes).
struct TexturedVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

} // namespace bench
