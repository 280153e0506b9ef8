#pragma once
// A running game in a temporary data folder: an engine with the game's scenes, a fresh
// preference store, a fixed device identifier and locale, and the embedded services opened on
// that folder at first use (closed again at the end). Steps are 1/60 s of virtual time.
#include <gtest/gtest.h>

#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "engine/StorageHealth.h"
#include "game/Game.h"
#include "services/hub/ServiceHub.h"
#include "tests/unit/engine/TempDir.h"

class GameFixture : public ::testing::Test {
  protected:
    bv::test::TempDir dir;
    std::unique_ptr<bv::Engine> engine;

    void SetUp() override {
        bv::Log::SetConsole(false);
        bv::Paths::SetDataDir(dir.Path());
        bv::Device::SetUniqueIdentifier("a1b2c3d4e5f6");
        bv::Device::SetLocale("de_DE");
        // No test reaches out to the network for the time; tests of the time fetch set their own.
        bv::Settings::TimeServers.Set({"time.invalid"});
        bv::StorageHealth::Reset();
    }
    void TearDown() override {
        engine.reset();
        // The next test opens its services on its own data folder.
        bv::services::ServiceHub::Close();
        bv::Log::SetConsole(true);
    }
    bv::PreferenceStore& Prefs() { return bv::PreferenceStore::Current(); }
    // Opens the store (as a start of the game does) and loads the start-up scene.
    void StartGame() {
        bv::PreferenceStore::Open(dir / "prefs.json");
        engine = std::make_unique<bv::Engine>();
        Game::Register(*engine);
        bv::DeviceClock::StartVirtual(1'800'000'000);
        engine->LoadScene(0);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step(1.0 / 60);
    }
};
