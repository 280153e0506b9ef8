#pragma once
// What the dialogs the services draw themselves share: a root stretched over the screen under the
// persistent root (drawn after the scene, surviving scene loads), a shade and a panel on it, Cancel
// and a confirming button at the panel's foot, and one ending. A dialog ends once: by its buttons
// (the ending they give runs, then the dialog is destroyed at the end of the frame) or, destroyed
// any other way (a sign-out destroying every object), by Canceled(), so whoever opened it always
// hears how it ended. Main thread only.
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"

namespace bv::services {

class ServiceDialog : public Behaviour {
  public:
    void OnDestroy() final;

  protected:
    // The dialog `rootName` under the current engine's persistent root. Needs a current Engine.
    template <class Dialog>
    static Dialog* Open(const std::string& rootName);

    // <prefix>Shade over the screen and <prefix>Panel, the panel returned.
    Node& Frame(const std::string& prefix);
    // <prefix>Cancel, ending with Canceled() (as the back key does while the dialog lives), and
    // <prefix><confirm> (labelled `confirm`, handler "On<confirm>") calling `confirmed`, which ends
    // the dialog with End when it may.
    void AddFoot(Node& panel, const std::string& prefix, const std::string& confirm,
                 std::function<void()> confirmed);
    // Runs `ending` and closes the dialog, unless it has ended already.
    void End(const std::function<void()>& ending);
    // The ending of Cancel and of a dialog destroyed another way.
    virtual void Canceled() = 0;

  private:
    static Node& Root(const std::string& rootName);
    bool ended_ = false;
};

template <class Dialog>
Dialog* ServiceDialog::Open(const std::string& rootName) {
    return Root(rootName).template Add<Dialog>();
}

}  // namespace bv::services
