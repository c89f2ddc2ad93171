#include "support/files/recorded_calls.h"

namespace kvtest {

std::vector<std::vector<std::string>> recorded_calls(const ScratchDir& dir) {
    std::vector<std::vector<std::string>> all;
    for (int n = 1; dir.exists("call." + std::to_string(n)); ++n) {
        const std::string raw = dir.read("call." + std::to_string(n));
        std::vector<std::string> args;
        for (size_t start = 0, end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(raw.substr(start, end - start));
        all.push_back(args);
    }
    return all;
}

}  // namespace kvtest
