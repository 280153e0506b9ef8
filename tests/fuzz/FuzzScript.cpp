// Automation script lines as the driver splits them: words, comments and the rest of a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/automation/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        size_t end = std::min(text.find('\n'), text.size());
        auto line = ScriptRunner::ParseLine(std::string(text.substr(0, end)), "fuzz:1");
        for (size_t i = 0; i <= line.words.size(); ++i) {
            std::string rest = line.Rest(i);
            if (i < line.words.size() && rest.rfind(line.words[i], 0) != 0)
                std::abort();  // the rest of a line starts with its word
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
