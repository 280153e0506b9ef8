#include <gtest/gtest.h>

#include <string>

#include "engine/Log.h"

namespace bv {
namespace {

std::string Logged(const std::string& line) {
    LogCapture capture;
    Log::Info(line);
    return capture.Lines().back();
}

TEST(LogRedactionTest, EveryRegisteredSecretIsReplacedWhereverItStands) {
    Log::SetConsole(false);
    Log::Redact("tok-alpha-123");
    Log::Redact("tok-alpha-123456");  // shares the first characters: the longer match wins
    Log::Redact("key=beta-9");
    Log::Redact("short");  // under 6 characters: not a secret worth hiding
    struct Case {
        const char* line;
        const char* logged;
    };
    const Case kCases[] = {
        {"session tok-alpha-123 ok", "session *** ok"},
        {"tok-alpha-123456", "***"},
        {"a=tok-alpha-123tok-alpha-123,key=beta-9", "a=******,***"},
        {"tok-alpha-12 is not it", "tok-alpha-12 is not it"},
        {"short stays", "short stays"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Logged(c.line), c.logged) << c.line;
    Log::SetConsole(true);
}

TEST(LogRedactionTest, TheSetIsBoundedAndASecretRegisteredAgainTakesOneSlot) {
    Log::SetConsole(false);
    // Registered at every use, the same secret stays one entry.
    for (int i = 0; i < 10000; ++i)
        Log::Redact("kept-secret-0");
    for (int i = 1; i < 4096; ++i)
        Log::Redact("kept-secret-" + std::to_string(i));
    EXPECT_EQ(Logged("kept-secret-0 kept-secret-4095"), "*** ***");
    // One more pushes out the oldest: the set never grows past 4096.
    Log::Redact("kept-secret-4096");
    EXPECT_EQ(Logged("kept-secret-0 kept-secret-1 kept-secret-4096"), "kept-secret-0 *** ***");
    Log::SetConsole(true);
}

}  // namespace
}  // namespace bv
