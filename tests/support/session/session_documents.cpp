/*
 * Recognises diagnostics documents by name and lists those of one frame and reason in a folder.
 * session_document_time strips the fixed head and tail and accepts the rest only if it is all
 * digits; session_documents uses it as its filter.
 */
#include "support/session/session_documents.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kvtest {

long long session_document_time(const std::string& name, uint64_t frame, const std::string& reason) {
    const std::string head = "session-";
    const std::string tail = "-" + std::to_string(frame) + "-" + reason + ".json";
    // The strict size test leaves at least one character for the time, so stoll never gets an
    // empty string.
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return -1;
    }
    const std::string time = name.substr(head.size(), name.size() - head.size() - tail.size());
    // For frame 12, "session-17-3-12-exit.json" leaves "17-3" and is rejected here.
    const bool digits = std::all_of(time.begin(), time.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return digits ? std::stoll(time) : -1;
}

std::vector<std::string> session_documents(const std::string& folder, uint64_t frame, const std::string& reason) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overloads a missing folder ends the loop instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (session_document_time(name, frame, reason) >= 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kvtest
