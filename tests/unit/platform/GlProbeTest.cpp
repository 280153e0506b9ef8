/*
 * Checks how the program decides whether GL drawing is hardware accelerated. Name matching and
 * setting parsing are plain functions tested by table, while the probe itself runs in a child
 * process whose video driver the tests choose through environment variables. An empty optional
 * means the probe gave no answer and the failure text says why; an answer that reports no
 * acceleration is a success.
 */
#include "platform/sdl/GlProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bv::platform {
namespace {

TEST(GlProbe, SoftwareRasterisersAreToldFromHardwareByTheirGlRenderer) {
    struct Case {
        const char* glRenderer;
        bool software;
    };
    // Case does not matter and the name may stand anywhere in the string. An empty string, which
    // is what a missing context gives, does not count as software.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"Apple Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        // Hardware drivers built on LLVM name it too, but not as a rasteriser.
        {"AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlProbe::IsSoftwareRasteriser(c.glRenderer), c.software) << c.glRenderer;
}

TEST(GlProbe, RendererModesAreTheSettingsThreeWords) {
    EXPECT_EQ(ParseRendererMode("auto"), RendererMode::Auto);
    EXPECT_EQ(ParseRendererMode("hardware"), RendererMode::Hardware);
    EXPECT_EQ(ParseRendererMode("software"), RendererMode::Software);
    // The match is exact: a capital letter or a trailing blank is refused instead of falling back
    // to a default.
    for (const char* bad : {"", "Auto", "gpu", "software "})
        EXPECT_EQ(ParseRendererMode(bad), std::nullopt) << '"' << bad << '"';
}

TEST(GlProbe, NoCurrentContextMeansNoGlRenderer) {
    EXPECT_EQ(GlProbe::CurrentRenderer(), "");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The value is copied because setenv may invalidate the pointer from getenv. nullopt
        // records a variable that was not set, which is different from one set to an empty string.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // Goes backwards so that a name set twice ends with its oldest value: after "1" and then
        // "2", the saved list is {old, "1"}, and old is written last. As a destructor it also runs
        // when an ASSERT leaves the test early.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(GlProbe, ChildWithoutADisplayGivesNoAnswer) {
    ScopedEnv env;
    // The variables are changed before the probe starts, since the child inherits the environment
    // of that moment.
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", nullptr);
    std::string failure;
    EXPECT_EQ(GlProbe::InChildProcess(10000, failure), std::nullopt);
    EXPECT_EQ(failure, "found no display");
}

TEST(GlProbe, ChildOnTheDummyDriverAnswersThatNothingIsAccelerated) {
    // The dummy video driver has windows but no GL: the whole answer travels back through the pipe.
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "dummy");
    std::string failure;
    std::optional<GlProbe::Answer> answer = GlProbe::InChildProcess(10000, failure);
    ASSERT_TRUE(answer) << failure;
    // The driver works but has no GL, so this is a real answer and not a failure.
    EXPECT_FALSE(answer->accelerated);
    EXPECT_EQ(answer->glRenderer, "");
}

TEST(GlProbe, ChildOnTheOffscreenDriverReadsTheGlRendererOfItsContext) {
    // The offscreen driver makes GL contexts through EGL when Mesa's EGL is installed.
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "offscreen");
    std::string failure;
    std::optional<GlProbe::Answer> answer = GlProbe::InChildProcess(10000, failure);
    ASSERT_TRUE(answer) << failure;
    // rfind with position 0 tests for a prefix, so "opengl" and "opengles2" both pass. Whether GL
    // is there depends on the machine, so its absence skips the test.
    if (!answer->accelerated || answer->sdlRenderer.rfind("opengl", 0) != 0)
        GTEST_SKIP() << "no GL renderer on the offscreen driver here";
    EXPECT_NE(answer->glRenderer, "");
}

}  // namespace
}  // namespace bv::platform
