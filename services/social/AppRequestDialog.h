#pragma once
// The embedded social network's app request dialog: the title, the message, one toggle per
// possible recipient, Send and Cancel. It sits on top of everything (ServiceDialog).
//
// Node names: SocialRequestDialog (root), SocialRequestTitle, SocialRequestMessage,
// SocialRequestFriend0, SocialRequestFriend1 ... (toggles, in list order), SocialRequestSend
// (interactable once someone is chosen), SocialRequestCancel, SocialRequestNotice.
// A dialog destroyed without Send or Cancel counts as cancelled. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "backend/social/SocialTypes.h"
#include "engine/Object.h"
#include "services/common/ServiceDialog.h"

namespace bv::services {

struct AppRequestDialogSpec {
    std::string title;
    std::string message;
    std::vector<backend::SocialAccount> candidates;
    std::vector<std::string> chosen;  // IDs chosen at first
    int maxRecipients = 0;            // 0: no limit
    std::function<void(const std::vector<std::string>& to)> onSend;
    std::function<void()> onCancel;
};

class AppRequestDialog : public ServiceDialog {
  public:
    static Ref<AppRequestDialog> Show(AppRequestDialogSpec design);
    void Toggle(int index);

  private:
    void Build();
    void Refresh();
    void Send();
    void Canceled() override;

    AppRequestDialogSpec spec_;
    std::vector<bool> chosen_;
};

}  // namespace bv::services
