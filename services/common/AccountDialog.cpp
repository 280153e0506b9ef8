/*
 * Builds the chooser's nodes from its spec, then keeps them in step with one index, selected_. Row
 * i of the list stands for spec_.accounts[i], so accounts and rows are only appended, and always
 * together. Changes of choice go through Select, which repaints the rows, the name field and
 * Continue. Both endings pass through the base class's End or OnDestroy, which let just one of
 * them run.
 */
#include "services/common/AccountDialog.h"

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "services/common/ServiceUi.h"

namespace bv::services {
namespace {

// A stride of 125 with rows 110 high leaves a gap of 15 between rows.
constexpr float kRowHeight = 110;
constexpr float kRowStride = 125;
constexpr Vec2 kTop{0.5f, 0};
constexpr Vec2 kBottom{0.5f, 1};

}  // namespace

Ref<AccountDialog> AccountDialog::Show(AccountDialogSpec design) {
    auto* dialog = Open<AccountDialog>(design.prefix + "Dialog");
    // The spec has to be in place before Build, which reads the prefix, title and accounts from
    // it.
    dialog->spec_ = std::move(design);
    dialog->Build();
    return dialog;
}

void AccountDialog::Build() {
    const std::string& p = spec_.prefix;
    Node& panel = Frame(p);
    ui::Label(panel, p + "Title", kTop, {0, 90}, {820, 100}, spec_.title, 52).bold = true;

    Node& field = ui::Panel(panel, p + "AccountField", kTop, {0, 220}, {820, 100}, Color::Rgb(0xFFFFFF), 12);
    nameField_ = &ui::Label(field, p + "AccountName", {0.5f, 0.5f}, {0, 0}, {780, 90}, "", 42);
    nameField_->align = Text::Align::Left;

    // Offsets place a box's centre, so this is the list's top edge, 300, plus half its height of
    // 700.
    list_ = &ui::ScrollList(panel, p + "Accounts", kTop, {0, 300 + 350}, {820, 700});
    for (size_t i = 0; i < spec_.accounts.size(); ++i)
        AddRow(i);

    Button& newAccount = ui::MakeButton(
        panel, p + "NewAccount", kBottom, {0, -330}, {820, 100}, "New account", "OnNewAccount",
        [this] {
            if (spec_.onNewAccount)
                spec_.onNewAccount();
        },
        ui::kMuted);
    ui::ShowChosen(*newAccount.GetNode(), false);
    // Two lines between "New account" and the foot: a provider's "try again later" is drawn whole.
    message_ = &ui::Label(panel, p + "Message", kBottom, {0, -232}, {820, 92}, "", 32, Color::Rgb(0xC0392B));
    AddFoot(panel, p, "Continue", [this] {
        // End runs the callback before the dialog is destroyed, so the entry passed by reference
        // is still alive during the call.
        if (selected_ >= 0)
            End([this] {
                if (spec_.onContinue)
                    spec_.onContinue(spec_.accounts[selected_]);
            });
    });
    // Comes last because Select uses the list, the name field and the Continue button made above.
    Select(spec_.selected);
}

// Places the row's centre at 125 * index + 55: row 2 is centred at 305, covers 250 to 360, and
// makes the content 375 high. The click handler keeps the index, not the entry, since the vector
// may reallocate when an account is added.
void AccountDialog::AddRow(size_t index) {
    const AccountEntry& account = spec_.accounts[index];
    int i = static_cast<int>(index);
    ui::MakeButton(
        *list_, spec_.prefix + "Account" + std::to_string(i), kTop, {0, kRowStride * i + kRowHeight / 2},
        {820, kRowHeight}, account.name, "OnSelectAccount(" + std::to_string(i) + ")",
        [this, i] { Select(i); }, ui::kMuted);
    list_->transform.sizeDelta.y = kRowStride * static_cast<float>(index + 1);
}

void AccountDialog::AddAccount(const AccountEntry& account) {
    spec_.accounts.push_back(account);
    AddRow(spec_.accounts.size() - 1);
    Select(static_cast<int>(spec_.accounts.size()) - 1);
    // Clears an error left by an earlier failed attempt.
    ShowMessage("");
}

void AccountDialog::Select(int index) {
    // An index out of range counts as no choice: with three accounts, 3 becomes -1, which empties
    // the name field and disables Continue.
    if (index < -1 || index >= static_cast<int>(spec_.accounts.size()))
        index = -1;
    selected_ = index;
    for (size_t i = 0; i < list_->Children().size(); ++i)
        ui::ShowChosen(*list_->Children()[i], static_cast<int>(i) == index);
    nameField_->text = index >= 0 ? spec_.accounts[index].name : "";
    if (Node* next = GetNode()->Find(spec_.prefix + "Continue"))
        ui::ShowUsable(*next->Get<Button>(), index >= 0);
}

void AccountDialog::ShowMessage(const std::string& text) {
    message_->text = text;
}

void AccountDialog::Canceled() {
    if (spec_.onCancel)
        spec_.onCancel();
}

}  // namespace bv::services
