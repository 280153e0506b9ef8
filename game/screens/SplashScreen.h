#pragma once
// The start-up screen of "00_Splash": the background, the Brainvoy globe and title, the splash
// part "SplashScreen" (the bar "LoadingSlider" and the text "loadingTxt" under it), the method
// choice "AuthenticationSection" (buttons calling SignInWithGoogle, LoginWithReadPermission and
// GuestSignIn), the input blocker "BlockerScreen" (inactive) and "LoadingTxt", the node that
// holds the loading texts. SplashScreenManager finds these by name when it starts; the buttons
// call the managers' instances when tapped, so they do nothing while a manager is missing.
#include <string>
#include <vector>

#include "engine/Component.h"

namespace bv {
class Node;
}

// The screen designer's loading texts, shown under the splash bar (two at least, no dots).
class LoadingTextList : public bv::Component {
  public:
    std::vector<std::string> entries;
};

namespace SplashScreenUi {

// Registers the builder of "00_Splash" with SceneScreens.
void Register();
// Builds the screen under the scene's canvas.
void Build(bv::Node& canvas);

}  // namespace SplashScreenUi
