#pragma once
// Which renderer the window uses, and how "auto" finds out whether the display's OpenGL
// really is accelerated.
//
// A software GL rasteriser (Mesa's llvmpipe under Xvfb, for one) costs about 50 MB of resident
// memory once loaded and draws no faster than SDL's own software renderer. Those libraries stay
// mapped after the GL context is gone, so "auto" asks a throw-away child process: it opens a
// hidden window with SDL's accelerated renderer, reads GL_RENDERER with that renderer's context
// current, writes it to a pipe and exits. The game then creates its window with or without
// OpenGL. Main thread, before SDL_Init in this process.
#include <optional>
#include <string>
#include <string_view>

namespace bv::platform {

enum class RendererMode { Auto, Hardware, Software };

// "auto", "hardware", "software" (the window.renderer setting); nullopt for anything else.
std::optional<RendererMode> ParseRendererMode(std::string_view text);

class GlProbe {
  public:
    // True when a GL_RENDERER string names a rasteriser that runs on the CPU ("llvmpipe",
    // "softpipe", "SwiftShader", "Software Rasterizer"; case ignored).
    static bool IsSoftwareRasteriser(std::string_view glRenderer);

    // GL_RENDERER of the current context, read through SDL_GL_GetProcAddress; empty when no
    // GL library is loaded or no context is current.
    static std::string CurrentRenderer();

    struct Answer {
        bool accelerated = false;  // SDL created an accelerated renderer
        std::string sdlRenderer;   // its SDL name ("opengl", "opengles2", ...)
        std::string glRenderer;    // GL_RENDERER, empty when that renderer is not GL-based
    };
    // Runs the probe in a child process and waits at most `timeoutMs`. nullopt with `failure`
    // set when it gave no answer: it could not start, found no display, died or timed out
    // (then it is killed).
    static std::optional<Answer> InChildProcess(int timeoutMs, std::string& failure);
};

}  // namespace bv::platform
