// The phone's provider accounts: kept across a write and a read, secrets never in the log, and a
// damaged file kept aside rather than lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Log.h"
#include "services/common/AccountBook.h"
#include "tests/unit/engine/TempDir.h"

namespace bv::services {
namespace {

TEST(AccountBookTest, AWrittenBookReadsBackWithItsSecretsRedacted) {
    test::TempDir dir;
    const std::string file = (dir / "accounts").string();
    AccountBook book;
    book.Put({"101", "Anna", "grant-of-anna-0123456789"});
    book.Put({"102", "Bob", "grant-of-bob-0123456789"});
    // Putting an ID that is already in the book replaces its entry in place. That is why two
    // accounts are read back below, with "Anna Berg" still first.
    book.Put({"101", "Anna Berg", "grant-of-anna-0123456789"});
    book.current = "102";
    book.token = "token-of-bob-0123456789";
    ASSERT_TRUE(book.Write(file));
    // The file holds secrets in readable form, so other users of the machine must not be able to
    // read it.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    AccountBook read = AccountBook::Read(file);
    ASSERT_EQ(read.accounts.size(), 2u);
    EXPECT_EQ(read.accounts[0].name, "Anna Berg");
    EXPECT_EQ(read.Find("102")->secret, "grant-of-bob-0123456789");
    EXPECT_EQ(read.current, "102");
    EXPECT_EQ(read.token, "token-of-bob-0123456789");
    // The message holds Anna's grant and Bob's token in full, and the captured log must show
    // neither.
    LogCapture log;
    Log::Info("read grant-of-anna-0123456789 and token-of-bob-0123456789");
    EXPECT_FALSE(log.Contains("grant-of-anna")) << "a secret read from the book is redacted";
    EXPECT_FALSE(log.Contains("token-of-bob"));

    // "102" is the current account, so its removal must clear the token as well; otherwise a login
    // would remain for an account no longer listed.
    read.Remove("102");
    EXPECT_TRUE(read.current.empty()) << "removing the current account ends its login";
    EXPECT_TRUE(read.token.empty());
}

TEST(AccountBookTest, ADamagedFileIsKeptAsideAndReadsAsAnEmptyBook) {
    struct Case {
        const char* what;
        const char* text;
        size_t accounts;
        bool keptAside;
    };
    // The first text cannot be parsed, so nothing is read and the file is moved aside. The second
    // parses, so the file stays. Entry "7" lacks a secret and "B" lacks an ID, which leaves only
    // "9". The current account "7" was dropped, so current is emptied too.
    const Case cases[] = {
        {"not JSON", "{\"accounts\": [", 0, true},
        {"an entry without a secret, another without an ID",
         R"({"current":"7","accounts":[{"id":"7","name":"A"},{"name":"B","secret":"s-123456"},
             {"id":"9","name":"C","secret":"s-999999"}]})",
         1, false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string file = (dir / "accounts").string();
        std::ofstream(file) << c.text;
        AccountBook book = AccountBook::Read(file);
        EXPECT_EQ(book.accounts.size(), c.accounts) << c.what;
        EXPECT_TRUE(book.current.empty()) << c.what << ": the current account must be in the book";
        // Kept aside means that the old name is gone while one file remains in the folder:
        // renamed, not deleted. The count works because each row has its own folder.
        size_t files = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
        EXPECT_EQ(!std::filesystem::exists(file) && files == 1, c.keptAside) << c.what;
    }
}

}  // namespace
}  // namespace bv::services
