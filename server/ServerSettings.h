#pragma once
// The settings of brainvoy-server, from a JSON file (--settings) over these defaults; the command
// line's --listen and --data-dir win over the file. Every key is optional; an unknown key or a
// value of the wrong type is an error, so a typing mistake never goes unnoticed:
//
//   {"listen": "127.0.0.1:8080", "threads": 0, "access_log": "-",
//    "tls": {"certificate": "cert.pem", "private_key": "key.pem"},
//    "rules": "rules.json", "store": "",
//    "limits": {"max_body_bytes": 1048576, "max_path_depth": 32, "max_key_bytes": 768,
//               "max_streams_per_client": 100, "stream_backlog_bytes": 1048576},
//    "keep_alive_seconds": 30, "idle_timeout_seconds": 60,
//    "auth": {"google_web_client_id": "brainvoy-web-client", "social_app_id": "brainvoy-social-app",
//             "signing_key_file": "",
//             "identity_photo_host": "https://photos.brainvoy.local/",
//             "social_graph_host": "https://graph.brainvoy.local/", "portraits": ""}}
//
// "access_log": "-" is stdout, "" none, else a file. "rules": a rules file (see SecurityRules),
// "" the built-in defaults. "store": "" keeps the database instances in SQLite files in the data
// folder; "postgresql://..." keeps them in that PostgreSQL database, which several servers may share
// (--store wins over it), with the users, sessions and push devices. "auth.signing_key_file": a
// file of 32 or more secret bytes, mode 0600, that every server behind one address reads (the
// same file), so each accepts the credentials another issued; "" keeps a key per data folder
// (--signing-key-file wins over it). Relative file names are read from the settings file's folder.
// "identity_photo_host" and "social_graph_host" begin the photo and picture addresses the
// providers put in their tokens (the games answer them from this server); "portraits" is a
// folder of PNG portraits the pictures are made from ("": drawn silhouettes).
#include <cstddef>
#include <cstdint>
#include <string>

namespace bv::server {

struct ServerSettings {
    std::string address = "127.0.0.1";
    uint16_t port = 8080;
    int threads = 0;
    std::string accessLog = "-";
    std::string certificateFile;
    std::string privateKeyFile;
    std::string rulesFile;
    std::string store;  // "" or a postgresql:// URL
    size_t maxBodyBytes = 1 << 20;
    size_t maxPathDepth = 32;
    size_t maxKeyBytes = 768;
    size_t maxStreamsPerClient = 100;
    size_t streamBacklogBytes = 1 << 20;
    int keepAliveSeconds = 30;
    int idleTimeoutSeconds = 60;
    std::string googleClientId = "brainvoy-web-client";
    std::string socialAppId = "brainvoy-social-app";
    std::string signingKeyFile;  // "" for key files in the data folder
    std::string identityPhotoHost = "https://photos.brainvoy.local/";
    std::string socialGraphHost = "https://graph.brainvoy.local/";
    std::string portraitsDir;

    // "host:port" or ":port" or "[v6]:port"; false for anything else.
    bool SetListen(const std::string& text);
    // "" or a postgresql:// (or postgres://) URL; false for anything else.
    bool SetStore(const std::string& text);
    bool LoadFile(const std::string& file, std::string* error);
};

}  // namespace bv::server
