#pragma once
// The small account chooser that the embedded sign-in providers show in the game: a title, the
// chosen account's name in an entry field, one button per existing account, a "New account"
// button, and Continue / Cancel. It sits on top of everything and survives scene loads
// (ServiceDialog).
//
// Node names, for scripts and tests, with <P> the prefix given ("Identity", "Social"):
//   <P>Dialog (root), <P>Title, <P>AccountName (the entry field's text), <P>Account0, <P>Account1 ...
//   (one per account, in list order), <P>NewAccount, <P>Continue, <P>Cancel, <P>Message.
// Continue is interactable once an account is chosen. Continue and Cancel close the dialog (it is
// destroyed at the end of the frame) after calling their callback. A dialog destroyed any other
// way (a sign-out destroying every object) calls onCancel, so a sign-in always ends.
// Main thread only; the callbacks run on it.
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "services/common/ServiceDialog.h"

namespace bv {
class Node;
class Text;
}  // namespace bv

namespace bv::services {

struct AccountEntry {
    std::string id;
    std::string name;
};

struct AccountDialogSpec {
    std::string prefix;  // node name prefix
    std::string title;
    std::vector<AccountEntry> accounts;
    int selected = -1;  // index into accounts, -1 for none
    // The player asked for a new account; answer with AccountDialog::AddAccount or ShowMessage.
    std::function<void()> onNewAccount;
    std::function<void(const AccountEntry& account)> onContinue;
    std::function<void()> onCancel;
};

class AccountDialog : public ServiceDialog {
  public:
    // Builds the dialog under the current engine's persistent root. Needs a current Engine.
    static Ref<AccountDialog> Show(AccountDialogSpec design);

    // Adds an account at the end of the list and chooses it.
    void AddAccount(const AccountEntry& account);
    void Select(int index);
    void ShowMessage(const std::string& text);
    int Selected() const { return selected_; }

  private:
    void Build();
    void AddRow(size_t index);
    void Canceled() override;

    AccountDialogSpec spec_;
    int selected_ = -1;
    Node* list_ = nullptr;
    Text* nameField_ = nullptr;
    Text* message_ = nullptr;
};

}  // namespace bv::services
