#pragma once
// Test helper: captures the log with the console quiet.
#include "engine/Log.h"

namespace bv {

struct LogCaptureFixture {
    LogCaptureFixture() { Log::SetConsole(false); }
    ~LogCaptureFixture() { Log::SetConsole(true); }
    LogCapture capture;
};

}  // namespace bv
