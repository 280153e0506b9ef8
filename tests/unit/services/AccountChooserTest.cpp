// The interactive sign-in opening every sign-in provider's adapter shares: how an opening ends and
// when the next may open, new accounts answered in the open dialog, and a chooser that goes first.
#include "services/common/AccountChooser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "services/common/SerialWorker.h"
#include "tests/unit/services/ServiceScreen.h"

namespace bv::services {
namespace {

using Kind = AccountChoice::Kind;

class AccountChooserTest : public ::testing::Test {
  protected:
    AccountChooserTest() {
        // Gives the screen a way to wait for the worker, so the tests do not depend on thread
        // timing.
        screen.settle = [this] { worker.WaitIdle(); };
    }
    // The chooser goes first because its callbacks write to `endings`, which is declared after it
    // and would otherwise be destroyed before it. The drain then runs what is still queued while
    // the fixture is alive.
    void TearDown() override {
        chooser.reset();
        MainThreadQueue::Instance().Drain();
    }
    // Opens on the worker with Anna and Ben listed, Ben chosen at first; endings go to `endings`.
    void Open() {
        chooser->Open(
            [] {
                // The 1 is an index into the list, so it points at Ben.
                return AccountChooser::Listing{{{"a1", "Anna"}, {"b2", "Ben"}}, 1};
            },
            [this](const AccountChoice& choice) { endings.push_back(choice); });
    }
    // The listing is read on the worker, so the dialog comes up some frames after Open; this waits
    // for its button.
    bool DialogUp() {
        return screen.Until([&] { return screen.Visible("TestContinue") != nullptr; });
    }

    test::ServiceScreen screen;
    SerialWorker worker;
    // The chooser's callback below looks this member up when it is called, so a test can replace
    // it after the chooser is built.
    std::function<void(AccountChooser::NewAccountReply)> newAccount = [](AccountChooser::NewAccountReply) {};
    std::unique_ptr<AccountChooser> chooser = std::make_unique<AccountChooser>(
        "Test", "Choose", [this](std::function<void()> work) { worker.Post(std::move(work)); },
        [this](AccountChooser::NewAccountReply reply) { newAccount(std::move(reply)); });
    std::vector<AccountChoice> endings;
};

// Each row opens the dialog, tries a second opening, ends the first in its own way, and then opens
// again to show that the chooser is free. The same chooser serves all rows, so a row that left it
// busy would break the next.
TEST_F(AccountChooserTest, EachEndingReachesTheAdapterOnceAndFreesTheChooserWhenItShould) {
    enum class How { Continue, ContinueAndSignIn, Cancel, DestroyEverything };
    struct Row {
        How how;
        Kind ending;
    } rows[] = {{How::Continue, Kind::Continued},
                {How::ContinueAndSignIn, Kind::Continued},
                {How::Cancel, Kind::Canceled},
                {How::DestroyEverything, Kind::Canceled}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.how));
        endings.clear();
        // Filled only in the row that starts a sign-in. Empty in the others, which skips the busy
        // check further down.
        std::function<void(const std::string&)> signedIn;
        std::string result;
        chooser->Open(
            [] {
                return AccountChooser::Listing{{{"a1", "Anna"}, {"b2", "Ben"}}, 1};
            },
            [&](const AccountChoice& choice) {
                endings.push_back(choice);
                // Wrapping the sign-in's callback with Ending, from inside the choice callback,
                // keeps the chooser busy until the wrapped callback is called. Without it,
                // Continue frees the chooser straight away.
                if (row.how == How::ContinueAndSignIn && choice.kind == Kind::Continued)
                    signedIn = chooser->Ending(
                        std::function<void(const std::string&)>([&](const std::string& r) { result = r; }));
            });
        ASSERT_TRUE(DialogUp());
        EXPECT_EQ(screen.TextOf("TestAccountName"), "Ben");
        // The dialog is still up, so this second opening is answered Busy at once, without a frame
        // passing, and leaves the first dialog alone.
        Open();
        ASSERT_EQ(endings.size(), 1u);
        EXPECT_EQ(endings[0].kind, Kind::Busy);

        if (row.how == How::Cancel) {
            ASSERT_TRUE(screen.Tap("TestCancel"));
        } else if (row.how == How::DestroyEverything) {
            // Losing the dialog from outside must still report an ending, or the adapter would
            // wait forever.
            screen.engine.DestroyAll();
        } else {
            // Ben was chosen at first, so tapping Anna makes the "a1" below proof that the tap
            // counted.
            ASSERT_TRUE(screen.Tap("TestAccount0"));
            ASSERT_TRUE(screen.Tap("TestContinue"));
        }
        screen.Frames(2);
        // One Busy and one real ending make two; an ending reported twice would make three.
        ASSERT_EQ(endings.size(), 2u);
        EXPECT_EQ(endings[1].kind, row.ending);
        if (row.ending == Kind::Continued)
            EXPECT_EQ(endings[1].account.id, "a1");
        EXPECT_EQ(screen.engine.Find("TestDialog"), nullptr);

        if (signedIn) {  // busy until the sign-in it started has its result
            Open();
            ASSERT_EQ(endings.size(), 3u);
            EXPECT_EQ(endings[2].kind, Kind::Busy);
            signedIn("signed in");
            EXPECT_EQ(result, "signed in");
        }
        // The count is 2, or 3 in the sign-in row. If it does not grow, this opening was not
        // refused as Busy. The cancel after it closes the dialog for the next row.
        size_t ended = endings.size();
        Open();
        ASSERT_TRUE(DialogUp());
        EXPECT_EQ(endings.size(), ended);
        ASSERT_TRUE(screen.Tap("TestCancel"));
        screen.Frames(1);
    }
}

TEST_F(AccountChooserTest, ANewAccountIsAddedAndChosenAndAFailureIsShownInTheOpenDialog) {
    std::optional<AccountEntry> next = AccountEntry{"c3", "Cleo"};
    // `next` decides the answer: an entry is a success, an empty value a failure with a message.
    // It is copied at the tap, so the worker does not read it while the test changes it. The reply
    // comes from the worker, so the chooser has to bring it to the screen itself.
    newAccount = [&](AccountChooser::NewAccountReply reply) {
        worker.Post([reply, made = next] { reply(made, made ? "" : "The network is full."); });
    };
    Open();
    ASSERT_TRUE(DialogUp());
    ASSERT_TRUE(screen.Tap("TestNewAccount"));
    // The listed accounts take 0 and 1, so the new one is number 2. It is also chosen at once, as
    // the account name shows.
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("TestAccount2") != nullptr; }));
    EXPECT_EQ(screen.TextOf("TestAccount2"), "Cleo");
    EXPECT_EQ(screen.TextOf("TestAccountName"), "Cleo");

    next.reset();
    ASSERT_TRUE(screen.Tap("TestNewAccount"));
    ASSERT_TRUE(screen.Until([&] { return screen.TextOf("TestMessage") == "The network is full."; }));
    // A failure adds no entry and leaves the choice on Cleo, so Continue below ends with "c3".
    EXPECT_EQ(screen.Visible("TestAccount3"), nullptr);

    ASSERT_TRUE(screen.Tap("TestContinue"));
    screen.Frames(1);
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].account.id, "c3");
}

TEST_F(AccountChooserTest, AChooserThatGoesClosesItsDialogAndDropsWhatWouldStillEnd) {
    // Holds the reply back so that it can be sent after the chooser has gone.
    std::optional<AccountChooser::NewAccountReply> pending;
    newAccount = [&](AccountChooser::NewAccountReply reply) { pending = std::move(reply); };
    Open();
    ASSERT_TRUE(DialogUp());
    ASSERT_TRUE(screen.Tap("TestNewAccount"));
    ASSERT_TRUE(pending);
    int late = 0;
    auto ending = chooser->Ending(std::function<void(const int&)>([&late](const int& v) { late = v; }));

    // From here on, the held reply and the wrapped callback both outlive the chooser. Calling them
    // must do nothing: no entry, no ending, and `late` stays 0. Destroying the chooser does not
    // report Canceled either, as `endings` stays empty.
    chooser.reset();
    (*pending)(AccountEntry{"c3", "Cleo"}, "");
    ending(7);
    screen.Frames(2);
    EXPECT_EQ(screen.engine.Find("TestDialog"), nullptr);
    EXPECT_TRUE(endings.empty());
    EXPECT_EQ(late, 0);
}

// No ServiceScreen is made here, so there is no engine to show a dialog.
TEST(AccountChooserWithoutScreenTest, AnOpeningWithNoEngineEndsAtOnceWithNoScreen) {
    SerialWorker worker;
    bool read = false;
    std::vector<AccountChoice> endings;
    AccountChooser chooser(
        "Test", "Choose", [&](std::function<void()> work) { worker.Post(std::move(work)); },
        [](AccountChooser::NewAccountReply) {});
    chooser.Open(
        [&] {
            read = true;
            return AccountChooser::Listing{};
        },
        [&](const AccountChoice& choice) { endings.push_back(choice); });
    // Lets any work the opening posted finish, so that `read` can be checked without a race. The
    // ending arrives before the main-thread queue is drained.
    worker.WaitIdle();
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].kind, Kind::NoScreen);
    // The accounts are not even listed when there is nowhere to show them.
    EXPECT_FALSE(read);
    MainThreadQueue::Instance().Drain();
}

}  // namespace
}  // namespace bv::services
