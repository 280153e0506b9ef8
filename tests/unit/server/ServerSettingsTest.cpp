// brainvoy-server's settings file: every key optional, a wrong key or type refused with its name.
#include <gtest/gtest.h>

#include <fstream>

#include "../engine/TempDir.h"
#include "server/ServerSettings.h"

namespace bv::server {
namespace {

// Each row is written to a real file and loaded into fresh settings, so no value carries over from
// the row before.
TEST(ServerSettingsTest, AFileSetsWhatItNamesAndRefusesMistakes) {
    test::TempDir dir;
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    };
    // A mistake inside a section is reported with its full path, as in limits.max_bodies, so the
    // user can find it. Misspelt keys fail the load instead of being skipped, since a skipped one
    // would quietly leave the default in force.
    const Case cases[] = {
        {R"({})", true, ""},
        {R"({"listen": "0.0.0.0:9000", "threads": 4, "rules": "r.json",
             "tls": {"certificate": "c.pem", "private_key": "k.pem"},
             "limits": {"max_body_bytes": 2048, "max_streams_per_client": 7},
             "auth": {"signing_key_file": "signing.key", "social_graph_host": "https://graph.example/",
                      "portraits": "pics"}})",
         true, ""},
        {R"({"auth": {"identity_photo_host": 7}})", false, "auth.identity_photo_host must be a text"},
        {R"({"listen": "nowhere"})", false, "listen must be host:port"},
        {R"({"threads": -1})", false, "threads must be a whole number"},
        {R"({"limits": {"max_bodies": 1}})", false, "unknown setting limits.max_bodies"},
        {R"({"tls": {"certificate": "c.pem"}})", false, "tls needs both"},
        {R"({"acess_log": "-"})", false, "unknown setting acess_log"},
        {R"([1, 2])", false, "not a JSON object"},
    };
    for (const auto& c : cases) {
        std::string file = (dir / "settings.json").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LoadFile opens the file.
        std::ofstream(file) << c.text;
        ServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.LoadFile(file, &error), c.ok) << c.text << " -> " << error;
        // Only a part of the message is compared, so the wording around it is free to change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        // Picks out the one row that sets many values. Another row containing "9000" would run
        // these checks too.
        if (std::string(c.text).find("9000") != std::string::npos) {
            // The single "listen" text is split at its colon into an address and a numeric port.
            EXPECT_EQ(settings.address, "0.0.0.0");
            EXPECT_EQ(settings.port, 9000);
            EXPECT_EQ(settings.threads, 4);
            EXPECT_EQ(settings.maxBodyBytes, 2048u);
            EXPECT_EQ(settings.maxStreamsPerClient, 7u);
            // Files are found beside the settings file.
            EXPECT_EQ(settings.rulesFile, (dir / "r.json").string());
            EXPECT_EQ(settings.certificateFile, (dir / "c.pem").string());
            EXPECT_EQ(settings.signingKeyFile, (dir / "signing.key").string());
            EXPECT_EQ(settings.portraitsDir, (dir / "pics").string());
            // A host is kept exactly as written, unlike the file names above, which are joined to
            // the settings file's folder.
            EXPECT_EQ(settings.socialGraphHost, "https://graph.example/");
        }
    }
}

}  // namespace
}  // namespace bv::server
