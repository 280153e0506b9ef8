#pragma once
// The throw-away PostgreSQL cluster that ctest starts for the tests (fixture "postgresql"): its URL
// is in the file named by BRAINVOY_TEST_POSTGRESQL.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backend/common/Postgres.h"

namespace bv::test {

inline std::string PostgresClusterUrl() {
    const char* file = std::getenv("BRAINVOY_TEST_POSTGRESQL");
    if (!file)
        return {};
    std::ifstream in(file);
    std::string url;
    std::getline(in, url);
    return url;
}

// A new, empty database on the cluster named after the running test (dropped first if a previous
// run left it); its URL, or "" when no cluster runs.
inline std::string FreshPostgresDatabase() {
    std::string cluster = PostgresClusterUrl();
    if (cluster.empty())
        return {};
    backend::PgConnection admin;
    std::string error;
    if (!admin.Open(cluster, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    // The name is made of the test's own identifiers, never of outside input.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("bv_") + info->test_suite_name() + "_" + info->name();
    for (auto& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    name = name.substr(0, 63);
    admin.Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", nullptr);
    if (!admin.Exec("CREATE DATABASE " + name, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::string url = cluster;
    url.replace(url.find("/postgres?"), 10, "/" + name + "?");
    return url;
}

}  // namespace bv::test
