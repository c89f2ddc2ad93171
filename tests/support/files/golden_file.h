#pragma once
// Expected outputs kept as files under tests/. A mismatch fails with both texts; with
// KV_UPDATE_GOLDENS set in the environment the file is rewritten from the actual output instead.
#include <string>

namespace kvtest {

// `relative` is below the tests folder of the source tree, e.g. "runtime/golden/x.json".
// Answers an empty text when they match (or the file was rewritten), else a description.
std::string compare_with_golden(const std::string& actual, const std::string& relative);

}  // namespace kvtest
