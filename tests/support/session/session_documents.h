#pragma once
// Names of the session diagnostics documents, "session-<unix time>-<frame>-<reason>.json".
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// The Unix time of a document name of that frame and reason; -1 for any other name.
long long session_document_time(const std::string& name, uint64_t frame, const std::string& reason);

// The names in `folder` of documents of that frame and reason, sorted; none when it is missing.
std::vector<std::string> session_documents(const std::string& folder, uint64_t frame, const std::string& reason);

}  // namespace kvtest
