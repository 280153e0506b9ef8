#pragma once
// A fresh data folder with its own service hub (the embedded databases as SQLite files there)
// and a quiet, captured log. Settle() drains the main-thread queue until a condition holds:
// durable writes finish on the store's writer thread, so their callbacks come a little later.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "engine/Paths.h"
#include "game/cloud/DatabaseAPI.h"
#include "services/hub/ServiceHub.h"
#include "tests/unit/engine/TempDir.h"

class CloudFixture : public ::testing::Test {
  protected:
    bv::test::TempDir dir;
    bv::LogCaptureFixture log;

    void SetUp() override {
        bv::Paths::SetDataDir(dir.Path());
        bv::services::ServiceHub::Close();
        bv::MainThreadQueue::Instance().Drain();
    }
    void TearDown() override {
        APIs::DatabaseAPI::reference = {};
        bv::MainThreadQueue::Instance().Drain();
        bv::services::ServiceHub::Close();
        bv::MainThreadQueue::Instance().Drain();
    }
    // True once `done` holds; gives up (false) after a few seconds of draining.
    template <class Condition>
    bool Settle(Condition done) {
        for (int i = 0; i < 5000; ++i) {
            bv::MainThreadQueue::Instance().Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};
