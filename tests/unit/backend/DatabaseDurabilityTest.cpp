// Persistence of instances in their SQLite files: reload, and no acknowledged write lost to SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "backend/database/Database.h"
#include "backend/database/DatabaseRegistry.h"

namespace bv::backend {
namespace {

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/bv-db-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string ItemPath(int i) {
    return "items/k" + std::to_string(100000 + i);
}

TEST(DatabaseDurability, EveryAcknowledgedWriteSurvivesSigkill) {
    TempDir dir;
    const std::string file = dir.Path() + "/db-game.sqlite";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes without pause and reports each write once it is acknowledged.
        close(fds[0]);
        std::string error;
        auto db = Database::OpenFile(file, &error);
        if (!db)
            _exit(2);
        for (int i = 0; i < 2000000; ++i) {
            db->Set(ItemPath(i), R"({"n":)" + std::to_string(i) + R"(,"s":"value"})",
                    [fd = fds[1], i](const Status& s) {
                        if (s.ok && write(fd, &i, sizeof i) != sizeof i)
                            _exit(3);
                    });
        }
        db->Flush();
        _exit(0);
    }
    close(fds[1]);
    int acknowledged = -1;
    int value = 0;
    // Kill it in the middle of its stream, after a good number of commits.
    while (acknowledged < 5000 && read(fds[0], &value, sizeof value) == sizeof value)
        acknowledged = value;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Acknowledgements already in the pipe were sent before the kill and count too.
    while (read(fds[0], &value, sizeof value) == sizeof value) {
        EXPECT_EQ(value, acknowledged + 1);
        acknowledged = value;
    }
    close(fds[0]);
    ASSERT_GE(acknowledged, 5000);

    std::string error;
    auto reopened = Database::OpenFile(file, &error);
    ASSERT_TRUE(reopened) << error;
    for (int i = 0; i <= acknowledged; ++i) {
        auto read = reopened->Get(ItemPath(i));
        ASSERT_TRUE(read.snapshot.exists) << "acknowledged write " << i << " of " << acknowledged << " lost";
        ASSERT_EQ(read.snapshot.json, R"({"n":)" + std::to_string(i) + R"(,"s":"value"})");
    }
}

TEST(DatabaseDurability, NamedInstancesReloadTheirOwnTrees) {
    TempDir dir;
    {
        DatabaseRegistry registry(dir.Path());
        auto game = registry.Instance("game");
        auto leader = registry.Instance("leader");
        ASSERT_TRUE(game && leader);
        EXPECT_EQ(registry.Instance("game"), game);
        game->Set("games/g1", R"({"turn":1,"quiz":{"Items":[1,2]},"name":"x"})");
        game->Set("games/g1/name", "null");
        game->Set("games/g1/turn/deep", "true");  // a leaf replaced by an object
        game->Set("games/g2", "7");
        game->Set("games/g2", "null");
        game->Set("games/g3/n", "1");
        game->Set("games/g3/n", "\"two\"");  // a leaf replaced by a leaf
        game->Set("games/g4", R"({"a":1,"b":{"c":2}})");
        game->Set("games/g4", "3");  // an object replaced by a leaf
        leader->Set("u1", R"({"XP":5})");
        leader->Set("", R"({"u2":{"XP":6}})");  // the whole tree replaced
    }
    DatabaseRegistry registry(dir.Path());
    EXPECT_EQ(registry.Instance("game")->Get("").snapshot.json,
              R"({"games":{"g1":{"quiz":{"Items":[1,2]},"turn":{"deep":true}},"g3":{"n":"two"},"g4":3}})");
    EXPECT_EQ(registry.Instance("leader")->Get("").snapshot.json, R"({"u2":{"XP":6}})");
    EXPECT_FALSE(registry.Instance("profile")->Get("").snapshot.exists);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/db-profile.sqlite"));
}

TEST(DatabaseDurability, InstanceNamesThatAreNotPlainWordsAreRefused) {
    TempDir dir;
    DatabaseRegistry registry(dir.Path());
    for (const char* name : {"", "../game", "a/b", "game.sqlite", "x y"}) {
        std::string error;
        EXPECT_EQ(registry.Instance(name, &error), nullptr) << name;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace bv::backend
