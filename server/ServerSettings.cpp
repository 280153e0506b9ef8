/*
 * Turns a JSON settings file and the listen and store texts into checked values of ServerSettings.
 * LoadFile walks the top-level keys and hands each value to a Reader, which checks its type and
 * keeps the error text; listen and store then go through SetListen and SetStore, which callers can
 * also use directly. Values are written into the struct as they are read, so a failed load can
 * leave some of them changed.
 */
#include "server/ServerSettings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace bv::server {

using nlohmann::json;

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" gives host
// "[::1]", stored as "::1", and port 8080.
bool ServerSettings::SetListen(const std::string& text) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = text.substr(0, colon);
    std::string portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    char* end = nullptr;
    long port = std::strtol(portText.c_str(), &end, 10);
    // strtol gives 0 for an empty text, so that needs its own test; a stop before the end refuses
    // "80x". A number too big for long comes back clamped and fails the range test. Port 0 passes.
    if (portText.empty() || *end != '\0' || port < 0 || port > 65535)
        return false;
    // Assigned only after every check, so a refused text leaves address and port as they were. An
    // empty host, as in ":8080", means all IPv4 interfaces, unlike the loopback default.
    address = host.empty() ? "0.0.0.0" : host;
    this->port = static_cast<uint16_t>(port);
    return true;
}

namespace {

struct Reader {
    std::string error;
    std::filesystem::path base;

    // A fraction such as 30.0 is refused too, and out keeps its earlier value on an error.
    template <class T>
    void Number(const json& value, const std::string& key, T& out) {
        if (!value.is_number_integer() || value.get<long long>() < 0)
            error = key + " must be a whole number of 0 or more";
        else
            out = static_cast<T>(value.get<long long>());
    }
    void Text(const json& value, const std::string& key, std::string& out, bool file = false) {
        if (!value.is_string()) {
            error = key + " must be a text";
            return;
        }
        out = value.get<std::string>();
        // "" and "-" have meanings of their own and must not become paths. With settings in
        // /etc/bv/s.json, "rules.json" becomes /etc/bv/rules.json; an absolute name stays as it
        // is.
        if (file && !out.empty() && out != "-" && std::filesystem::path(out).is_relative())
            out = (base / out).string();
    }
};

}  // namespace

// error may be null when the caller wants only the result.
bool ServerSettings::LoadFile(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error)
            *error = "Could not read the settings file " + file;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so the
    // next test catches it along with arrays and plain values.
    json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object()) {
        if (error)
            *error = "The settings file " + file + " is not a JSON object";
        return false;
    }
    Reader r;
    r.base = std::filesystem::path(file).parent_path();
    for (auto& [key, value] : doc.items()) {
        if (key == "listen") {
            std::string listen;
            r.Text(value, key, listen);
            // The type error is tested first, or the empty listen text would fail here and replace
            // its message.
            if (r.error.empty() && !SetListen(listen))
                r.error = "listen must be host:port";
        } else if (key == "store") {
            std::string text;
            r.Text(value, key, text);
            if (r.error.empty() && !SetStore(text))
                r.error = "store must be \"\" or a postgresql:// URL";
        } else if (key == "threads") {
            r.Number(value, key, threads);
        } else if (key == "access_log") {
            r.Text(value, key, accessLog, true);
        } else if (key == "rules") {
            r.Text(value, key, rulesFile, true);
        } else if (key == "keep_alive_seconds") {
            r.Number(value, key, keepAliveSeconds);
        } else if (key == "idle_timeout_seconds") {
            r.Number(value, key, idleTimeoutSeconds);
        } else if (key == "tls" && value.is_object()) {
            // A tls that is not an object skips this branch and ends in the last else, hence the
            // wording of its message; limits and auth do the same.
            for (auto& [k, v] : value.items()) {
                if (k == "certificate")
                    r.Text(v, "tls.certificate", certificateFile, true);
                else if (k == "private_key")
                    r.Text(v, "tls.private_key", privateKeyFile, true);
                else
                    r.error = "unknown setting tls." + k;
            }
        } else if (key == "limits" && value.is_object()) {
            for (auto& [k, v] : value.items()) {
                std::string name = "limits." + k;
                if (k == "max_body_bytes")
                    r.Number(v, name, maxBodyBytes);
                else if (k == "max_path_depth")
                    r.Number(v, name, maxPathDepth);
                else if (k == "max_key_bytes")
                    r.Number(v, name, maxKeyBytes);
                else if (k == "max_streams_per_client")
                    r.Number(v, name, maxStreamsPerClient);
                else if (k == "stream_backlog_bytes")
                    r.Number(v, name, streamBacklogBytes);
                else
                    r.error = "unknown setting " + name;
            }
        } else if (key == "auth" && value.is_object()) {
            for (auto& [k, v] : value.items()) {
                if (k == "google_web_client_id")
                    r.Text(v, "auth." + k, googleClientId);
                else if (k == "social_app_id")
                    r.Text(v, "auth." + k, socialAppId);
                else if (k == "signing_key_file")
                    r.Text(v, "auth." + k, signingKeyFile, true);
                else if (k == "identity_photo_host")
                    r.Text(v, "auth." + k, identityPhotoHost);
                else if (k == "social_graph_host")
                    r.Text(v, "auth." + k, socialGraphHost);
                else if (k == "portraits")
                    r.Text(v, "auth." + k, portraitsDir, true);
                else
                    r.error = "unknown setting auth." + k;
            }
        } else {
            r.error = "unknown setting " + key + " (or not of its type)";
        }
        // Stops at the first top-level key that failed, before a later one can overwrite the
        // message.
        if (!r.error.empty())
            break;
    }
    if (!r.error.empty()) {
        if (error)
            *error = file + ": " + r.error;
        return false;
    }
    // Can only be checked after the loop, once both names have had their chance to be set.
    if (certificateFile.empty() != privateKeyFile.empty()) {
        if (error)
            *error = file + ": tls needs both certificate and private_key";
        return false;
    }
    return true;
}

bool ServerSettings::SetStore(const std::string& text) {
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // URL is not examined here.
    if (!text.empty() && text.rfind("postgresql://", 0) != 0 && text.rfind("postgres://", 0) != 0)
        return false;
    store = text;
    return true;
}

}  // namespace bv::server
