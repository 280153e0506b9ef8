#pragma once
// Test helpers for the service adapters that draw screens: an engine stepped in virtual time,
// taps on buttons by node name, and settling the adapters' worker threads between frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace bv::test {

class ServiceScreen {
  public:
    static constexpr double kFrame = 1.0 / 60;

    Engine engine;
    // Runs before every frame: lets workers finish so their results are posted before the drain.
    std::function<void()> settle = [] {};

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            settle();
            engine.Step(kFrame);
        }
    }
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }
    // Steps frames until `done` holds (at most `limit` frames); returns whether it did.
    bool Until(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i)
            Frames(1);
        return done();
    }
    // A node that is active in the hierarchy and not being destroyed.
    Node* Visible(const std::string& name) {
        Node* node = engine.Find(name);
        return node && node->ActiveInHierarchy() && !node->PendingDestroy() ? node : nullptr;
    }
    // Clicks the button of a visible node; false when there is none or it is not interactable.
    bool Tap(const std::string& name) {
        Node* node = Visible(name);
        Button* button = node ? node->Get<Button>() : nullptr;
        return button && button->Click();
    }
    std::string TextOf(const std::string& name) {
        Node* node = Visible(name);
        Text* text = node ? node->Get<Text>() : nullptr;
        return text ? text->text : std::string("<no text " + name + ">");
    }
};

}  // namespace bv::test
