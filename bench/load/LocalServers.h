#pragma once
// What the load generator plays against when it is given no addresses: brainvoy-server processes it
// starts on loopback (each with its own data folder), all sharing one fresh PostgreSQL database and
// one signing key.
//
// The PostgreSQL side is a cluster: one named by its URL (the "postgres" database's), or a
// throw-away one started with scripts/pg-test-cluster and stopped again at the end. Each set of
// servers gets a database of its own on it, created empty, so no run starts from another's data.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "LoopbackConnection.h"

namespace bv::load {

class PostgresCluster {
  public:
    // Starts a throw-away cluster with `script` (scripts/pg-test-cluster) in a folder of `work`.
    static std::unique_ptr<PostgresCluster> Start(const std::string& script, const std::string& work,
                                                  std::string* error);
    // A running cluster, by the URL of its "postgres" database.
    static std::unique_ptr<PostgresCluster> Running(const std::string& url);
    ~PostgresCluster();  // stops the cluster when it started it

    // A new, empty database named `name` (a plain identifier of this program's own); its URL, or
    // "" with the reason.
    std::string FreshDatabase(const std::string& name, std::string* error);
    // How many games the matchmaking service created in the database at `url`; -1 on failure.
    static long GamesCreated(const std::string& url, std::string* error);

  private:
    PostgresCluster() = default;
    std::string url_;
    std::string script_, state_;  // set when this program started the cluster
};

class LocalServers {
  public:
    // Starts `count` servers of `binary` on 127.0.0.1 with `store` ("" for SQLite), data folders
    // under `work`. nullptr with the reason when one did not come up.
    static std::unique_ptr<LocalServers> Start(const std::string& binary, int count, const std::string& store,
                                               const std::string& work, std::string* error);
    ~LocalServers();  // SIGTERM to each, then waits for it

    const std::vector<Address>& Addresses() const { return addresses_; }

  private:
    LocalServers() = default;
    std::vector<pid_t> pids_;
    std::vector<Address> addresses_;
};

}  // namespace bv::load
