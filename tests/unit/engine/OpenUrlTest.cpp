// Opening an address: web addresses are logged (and, headless, not launched); anything else is
// refused with an error and nothing is started.
#include "engine/OpenUrl.h"

#include <gtest/gtest.h>

#include "engine/Log.h"

namespace {

TEST(OpenUrlTest, WebAddressesAreLoggedAndNotLaunchedByDefault) {
    bv::LogCapture log;
    ASSERT_FALSE(bv::UrlLaunching());
    EXPECT_TRUE(bv::OpenUrl("https://brainvoy.local/privacy?lang=en"));
    EXPECT_TRUE(log.Contains("Open URL: https://brainvoy.local/privacy?lang=en"));
    EXPECT_TRUE(bv::OpenUrl("http://example.org/terms"));
}

TEST(OpenUrlTest, OtherAddressesAreRefused) {
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "brainvoy.local/terms",
                            "https://a.b/x y", "https://a.b/\n--help", "-https://a.b", "HTTPS:"}) {
        bv::LogCapture log;
        EXPECT_FALSE(bv::OpenUrl(url)) << url;
        EXPECT_TRUE(log.Contains("Open URL refused")) << url;
        EXPECT_FALSE(log.Contains("Open URL: ")) << url;
    }
}

}  // namespace
