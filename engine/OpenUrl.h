#pragma once
// Opens an address in the device's browser. Every call logs "Open URL: <address>". Only an
// http:// or https:// address without spaces or control characters is opened; anything else is
// refused with an error log. Launching is off by default (headless runs and tests only log);
// the window build turns it on with SetUrlLaunching(true), and then the address is handed to
// `xdg-open` as its one argument (no shell), without waiting for it. Main thread only.
#include <string>

namespace bv {

// True when the address was accepted (logged, and launched when launching is on).
bool OpenUrl(const std::string& url);
void SetUrlLaunching(bool launch);
bool UrlLaunching();

}  // namespace bv
