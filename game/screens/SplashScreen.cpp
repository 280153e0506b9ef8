/*
 * Builds the start-up scene in layers on one canvas, later children drawn over earlier ones:
 * background, logo, loading bar, sign-in choice, and an input blocker on top. The bar and the
 * sign-in choice share the lower part of the screen, so the choice starts inactive, as does the
 * blocker. Button handlers look up the manager instance when tapped, so the screen can be built
 * before the managers exist. The loading texts feed both the first visible label and a data node
 * that carries the whole list.
 */
#include "game/screens/SplashScreen.h"

#include "engine/Ease.h"
#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace SplashScreenUi {
namespace {

// The first entry is the text on show when the screen appears, so the list must not be empty.
const std::vector<std::string> kLoadingTexts{
    "Unfolding the world map", "Polishing the flags",     "Counting the capitals",   "Spinning the globe",
    "Packing your passport",   "Charting the seven seas", "Measuring the mountains",
};

// Flags that lean in a fan under the title.
struct FlagSpot {
    // Used twice: as the suffix of the node's name and as the picture's name under "flags/".
    const char* code;
    // The offsets go through Theme::Place, so a positive y is lower: the outer flags sit 18 below
    // the row's middle and the centre one 14 above it, which makes the arch.
    float x, y, angle;
};
constexpr FlagSpot kFlags[] = {
    {"BR", -330, 18, -10}, {"JP", -165, -6, -4}, {"FR", 0, -14, 0}, {"KE", 165, -6, 4}, {"AU", 330, 18, 10}};

// Everything hangs on one 1080 x 1000 node whose centre is 600 below the canvas top. The globe
// spans 430 above to 130 below that centre, so the ribbon, added later and starting about 77 below
// it, overlaps the globe's foot.
void BuildLogo(Node& canvas) {
    Node* logo = Theme::Place(*canvas.CreateChild("Logo"), {0.5f, 0}, {0, 600}, {1080, 1000});

    // A soft halo behind the globe.
    Node* halo = Theme::Place(*logo->CreateChild("Halo"), {0.5f, 0.5f}, {0, -150}, {700, 700});
    auto* haloImage = halo->Add<bv::Image>();
    haloImage->shape = bv::Image::Shape::Circle;
    haloImage->color = {1, 1, 1, 0.08f};
    haloImage->raycastTarget = false;

    Node* globe = Theme::Place(*logo->CreateChild("Globe"), {0.5f, 0.5f}, {0, -150}, {560, 560});
    auto* globeImage = globe->Add<bv::Image>();
    globeImage->raycastTarget = false;
    globeImage->preserveAspect = true;
    if (!Theme::UsePicture(*globeImage, "maps/europe")) {
        globeImage->shape = bv::Image::Shape::Circle;
        globeImage->color = Theme::Blue;
    }
    // Breathes between normal size and 104% without end; Yoyo plays every second pass backwards,
    // so the loop has no jump.
    bv::Tweens::Scale(*globe, 1.04f, 1.6).SetEase(bv::Ease::InOutSine).SetLoops(-1, bv::LoopType::Yoyo);

    Node* title = Theme::MakeRibbon(*logo, "Title", "BRAINVOY", 900);
    // MakeRibbon leaves the ribbon centred and works out its height from the width, so the move
    // passes its own size back unchanged.
    Theme::Place(*title, {0.5f, 0.5f}, {0, 180}, title->transform.sizeDelta);

    // Written straight to the transform, where y grows upwards: -290 is below the centre, between
    // the ribbon (180 down) and the flags (385 down).
    Theme::MakeLabel(*logo, "Tagline", "The world geography quiz", Theme::BodySize, {900, 80}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, -290};

    Node* flags = Theme::Place(*logo->CreateChild("Flags"), {0.5f, 0.5f}, {0, 385}, {900, 140});
    for (const FlagSpot& spot : kFlags) {
        Node* frame = Theme::Place(*flags->CreateChild(std::string("Flag") + spot.code), {0.5f, 0.5f},
                                   {spot.x, spot.y}, {132, 92});
        frame->transform.rotation = spot.angle;
        auto* border = frame->Add<bv::Image>();
        border->shape = bv::Image::Shape::RoundedRect;
        border->cornerRadius = 12;
        border->color = Theme::Outline;
        border->raycastTarget = false;
        Node* picture = frame->CreateChild("Picture");
        picture->transform.Stretch();
        // Leaves a 6 pixel rim of the border on each side: a 120 x 80 picture in the 132 x 92
        // frame.
        picture->transform.sizeDelta = {-12, -12};
        auto* image = picture->Add<bv::Image>();
        image->raycastTarget = false;
        if (!Theme::UsePicture(*image, std::string("flags/") + spot.code))
            image->color = Theme::PanelLight;
    }
}

void BuildSplash(Node& canvas) {
    Node* splash = Theme::Place(*canvas.CreateChild("SplashScreen"), {0.5f, 1}, {0, -420}, {1080, 300});
    Theme::MakeProgressBar(*splash, "LoadingSlider", {760, 64}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 40};
    bv::Text* text =
        Theme::MakeLabel(*splash, "loadingTxt", kLoadingTexts.front(), Theme::SmallSize, {900, 70});
    text->GetNode()->transform.anchoredPosition = {0, -50};
}

void BuildAuthenticationSection(Node& canvas) {
    // Centred 460 above the bottom edge, over the place of the loading bar at 420, so the two are
    // not meant to show together.
    Node* section =
        Theme::Place(*canvas.CreateChild("AuthenticationSection"), {0.5f, 1}, {0, -460}, {900, 640});
    section->SetActive(false);
    Node* panel = Theme::MakePanel(*section, "Panel", {900, 640});
    Theme::MakeLabel(*panel, "Heading", "Choose how to play", Theme::HeadingSize, {800, 90})
        ->GetNode()
        ->transform.anchoredPosition = {0, 225};

    struct Choice {
        const char* node;
        const char* label;
        const char* handler;
        Theme::ButtonStyle style;
        float y;
        // A plain function pointer is enough, since the lambdas capture nothing and read the
        // static instance at each call.
        void (*call)();
    };
    // The y values grow upwards from the panel's centre. Steps of 150 with 140 high buttons leave
    // gaps of 10, and the last button ends 30 above the panel's lower edge.
    const Choice choices[] = {
        {"GoogleBtn", "GOOGLE", "SignInWithGoogle", Theme::ButtonStyle::Red, 80,
         [] {
             if (SplashScreenManager::instance)
                 SplashScreenManager::instance->SignInWithGoogle();
         }},
        {"FacebookBtn", "FACEBOOK", "LoginWithReadPermission", Theme::ButtonStyle::Blue, -70,
         [] {
             if (FBConnection::Instance)
                 FBConnection::Instance->LoginWithReadPermission();
         }},
        {"GuestBtn", "PLAY AS GUEST", "GuestSignIn", Theme::ButtonStyle::Green, -220,
         [] {
             if (SplashScreenManager::instance)
                 SplashScreenManager::instance->GuestSignIn();
         }},
    };
    for (const Choice& choice : choices)
        Theme::MakeButton(*panel, choice.node, choice.label, choice.handler, choice.call, choice.style,
                          {680, 140})
            ->transform.anchoredPosition = {0, choice.y};

    // Hangs below the panel, whose lower edge is at -320; the label covers -325 to -425, which
    // still ends 35 above the canvas bottom.
    Theme::MakeLabel(*section, "Note", "Sign in to keep your coins and progress on every device",
                     Theme::SmallSize - 6, {860, 100}, Theme::TextLight, false)
        ->GetNode()
        ->transform.anchoredPosition = {0, -375};
}

void BuildBlocker(Node& canvas) {
    Node* blocker = canvas.CreateChild("BlockerScreen");
    blocker->transform.Stretch();
    auto* dim = blocker->Add<bv::Image>();
    dim->color = {0.02f, 0.01f, 0.08f, 0.45f};
    dim->raycastTarget = true;  // swallows taps while a sign-in is under way
    Node* pill = Theme::Place(*blocker->CreateChild("Pill"), {0.5f, 1}, {0, -640}, {520, 110});
    auto* pillImage = pill->Add<bv::Image>();
    pillImage->shape = bv::Image::Shape::RoundedRect;
    pillImage->cornerRadius = 55;
    pillImage->color = {0, 0, 0, 0.5f};
    pillImage->raycastTarget = false;
    Theme::MakeLabel(*pill, "BlockerTxt", "Connecting...", Theme::SmallSize, {480, 90});
    blocker->SetActive(false);
}

}  // namespace

// The order of the calls is the drawing order. The blocker must come after the logo, bar and
// buttons, or it would neither dim them nor take their taps.
void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    BuildLogo(canvas);
    BuildSplash(canvas);
    BuildAuthenticationSection(canvas);
    BuildBlocker(canvas);
    // This node only carries data: it stays inactive and holds a copy of the texts for whoever
    // looks it up.
    Node* texts = canvas.CreateChild("LoadingTxt");
    texts->SetActive(false);
    texts->Add<LoadingTextList>()->entries = kLoadingTexts;
}

void Register() {
    SceneScreens::Set("00_Splash", Build);
}

}  // namespace SplashScreenUi
