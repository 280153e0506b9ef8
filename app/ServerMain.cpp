// brainvoy-server: the hosted services (database instances, sign-in) for many devices.
//   brainvoy-server [--listen HOST:PORT] [--data-dir DIR] [--store URL] [--settings FILE] [--print-rules]
// Prints "brainvoy-server listening on URL" once it serves; SIGTERM or SIGINT stops it
// gracefully (streams closed, writes committed) and it exits 0.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "server/BrainvoyServer.h"
#include "server/SecurityRules.h"
#include "server/ServerSettings.h"

namespace {

const char* const kServerUsage =
    "Usage: brainvoy-server [options]\n"
    "  --listen HOST:PORT   address to serve on (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --data-dir DIR       where the databases and accounts are kept (default ./brainvoy-data)\n"
    "  --store URL          keep the database instances in PostgreSQL (postgresql://...), shared by\n"
    "                       every server given the same URL (default: SQLite files in the data folder)\n"
    "  --signing-key-file F the credential signing key shared by the servers of one store (a file of\n"
    "                       32+ secret bytes, mode 0600; default: a key per data folder)\n"
    "  --settings FILE      server settings (JSON; see server/ServerSettings.h)\n"
    "  --print-rules        print the built-in security rules and exit\n"
    "  --help               this text\n";

}  // namespace

// Reads the options, applies them to the settings, starts the server and then sleeps until a stop
// signal arrives. The exit status is 2 for a bad argument or setting, 1 when the server can't
// start, and 0 after a stop, --help or --print-rules. The last two act as soon as they are met,
// before the values of earlier options are checked.
int main(int argc, char** argv) {
    bv::server::ServerSettings settings;
    std::string dataDir = "brainvoy-data";
    std::string listen;
    // Optional, so that an empty value given on the command line still differs from an absent
    // option and reaches SetStore.
    std::optional<std::string> store;
    std::optional<std::string> signingKeyFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "brainvoy-server: %s needs a value\n%s", name, kServerUsage);
                // Leaves from inside the lambda, as its callers expect a usable pointer back.
                // Nothing has been started yet that would need stopping.
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help") {
            std::fputs(kServerUsage, stdout);
            return 0;
        } else if (arg == "--print-rules") {
            std::fputs(bv::server::SecurityRules::DefaultText(), stdout);
            std::fputs("\n", stdout);
            return 0;
        } else if (arg == "--listen") {
            listen = value("--listen");
        } else if (arg == "--store") {
            store = value("--store");
        } else if (arg == "--signing-key-file") {
            signingKeyFile = value("--signing-key-file");
        } else if (arg == "--data-dir") {
            dataDir = value("--data-dir");
        } else if (arg == "--settings") {
            std::string error;
            if (!settings.LoadFile(value("--settings"), &error)) {
                std::fprintf(stderr, "brainvoy-server: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "brainvoy-server: unknown option %s\n%s", arg.c_str(), kServerUsage);
            return 2;
        }
    }
    // Applied after the loop, while a settings file is loaded inside it, so --listen, --store and
    // --signing-key-file are set last even when --settings follows them.
    if (!listen.empty() && !settings.SetListen(listen)) {
        std::fprintf(stderr, "brainvoy-server: --listen needs HOST:PORT, not %s\n", listen.c_str());
        return 2;
    }

    if (store && !settings.SetStore(*store)) {
        std::fprintf(stderr, "brainvoy-server: --store needs a postgresql:// URL\n");
        return 2;
    }

    if (signingKeyFile)
        settings.signingKeyFile = *signingKeyFile;

    // The I/O threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    // Has to happen before Start creates threads. A signal that arrives while the server is
    // starting stays pending, and sigwait then picks it up at once.
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto server = bv::server::BrainvoyServer::Start(settings, dataDir, &error);
    if (!server) {
        std::fprintf(stderr, "brainvoy-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("brainvoy-server listening on %s\n", server->Url().c_str());
    // Into a pipe or file stdout is usually fully buffered, so without the flush a process waiting
    // for this line would not see it.
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "brainvoy-server: %s, stopping\n", strsignal(received));
    // Released here and not at the closing brace, so the "stopped" line comes after main has let
    // go of the server.
    server.reset();
    std::fprintf(stderr, "brainvoy-server: stopped\n");
    return 0;
}
