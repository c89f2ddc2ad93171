/*
 * Checks the JSON document that write_session_diagnostics leaves in a `diagnostics` folder and the
 * line it prints on standard error. The fixture turns the feature on through an environment
 * variable, works inside a scratch folder and supplies a callback for the game's part. A test
 * adjusts the options or the variable, calls write() and reads the folder back through names().
 * File names carry the time, the frame and the reason, and the pruning tests rely on their sort
 * order. The touch hub and the environment belong to the whole process, so the fixture resets the
 * hub before a test and clears the variable after it.
 */
#include "runtime/session/reports/session_diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/touch/touch_hub.h"
#include "support/files/scratch_dir.h"
#include "support/session/session_documents.h"

namespace {

namespace fs = std::filesystem;

const std::string kVariable = "KELVARUNE_SESSION_DIAGNOSTICS";

// Stands for a game that has a callback but nothing to say, which must give the same null as
// having no callback.
void append_nothing(kelvarune::TextAppend, void*) {}

// The pieces are 6 and 3 bytes long and neither is valid JSON alone, so the document is right only
// if both are joined in order.
void append_object_in_two_pieces(kelvarune::TextAppend append, void* user) {
    append(user, "{\"hp\":", 6);
    append(user, "12}", 3);
}

// All ten key bits are set, and a clear bit means pressed, so this reports no key. In the tests
// its presence alone marks a touch game.
uint16_t no_keys(const kelvarune::TouchMappingInput*) { return 0x3FF; }

// Every call runs in a scratch working folder, where `diagnostics` is made.
class SessionDiagnostics : public testing::Test {
protected:
    void SetUp() override {
        kelvarune::TouchHub::instance().reset_for_tests();
        setenv(kVariable.c_str(), "1", 1);
        options.diagnostics_json = append_object_in_two_pieces;
    }
    void TearDown() override { unsetenv(kVariable.c_str()); }

    // Standard error of one call.
    std::string write(const char* reason, uint64_t frame) {
        // The capture begins right before the call and ends right after it, so the text holds
        // nothing from the test's own setup.
        testing::internal::CaptureStderr();
        kelvarune::write_session_diagnostics(options, reason, frame);
        return testing::internal::GetCapturedStderr();
    }

    // directory_iterator gives no fixed order, hence the sort. It throws when the folder is
    // missing, so call this only after something has created `diagnostics`.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.file("diagnostics"))) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // `work` is built from dir.path(), so `dir` must be declared before it; destruction then runs
    // the other way round, `work` first.
    kvtest::ScratchDir dir;
    kvtest::WorkingDir work{dir.path()};
    kelvarune::RunOptions options{};
};

TEST_F(SessionDiagnostics, TheDocumentHoldsReasonTimeFrameTouchAndTheGameTextJoined) {
    // The second may change during the call, so the time in the name can only be bounded from both
    // sides.
    const long long before = std::time(nullptr);
    const std::string err = write("exit", 42);
    const long long after = std::time(nullptr);
    const std::vector<std::string> files = names();
    ASSERT_EQ(files.size(), 1u);
    // The time recovered from the file name goes into the expected text below, which ties the name
    // and the `unix_time` field to one value.
    const long long t = kvtest::session_document_time(files[0], 42, "exit");
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    const std::string doc = dir.read("diagnostics/" + files[0]);
    EXPECT_EQ(doc, "{\"reason\":\"exit\",\"unix_time\":" + std::to_string(t) + ",\"frame\":42,\"touch\":" +
                       kelvarune::TouchHub::instance().diagnostics_json() + ",\"game\":{\"hp\":12}}\n");
    EXPECT_EQ(err, "[kelvarune:runtime] session diagnostics (exit): diagnostics/" + files[0] + " (" +
                       std::to_string(doc.size()) + " bytes)\n");
}

TEST_F(SessionDiagnostics, AGameThatAppendsNothingOrATouchGameWithoutCallbackGivesNull) {
    // Two ways to a document without game text: a callback that appends nothing, and no callback
    // at all but a touch provider.
    const struct {
        void (*callback)(kelvarune::TextAppend, void*);
        uint16_t (*touch)(const kelvarune::TouchMappingInput*);
    } cases[] = {{append_nothing, nullptr}, {nullptr, no_keys}};
    for (const auto& c : cases) {
        // Both cases use the same frame and reason, so the folder is emptied first to make the
        // single file surely this case's.
        fs::remove_all(dir.file("diagnostics"));
        options.diagnostics_json = c.callback;
        options.touch_provider = c.touch;
        write("background", 7);
        const std::vector<std::string> files = names();
        ASSERT_EQ(files.size(), 1u);
        const std::string doc = dir.read("diagnostics/" + files[0]);
        EXPECT_NE(doc.find(",\"game\":null}\n"), std::string::npos) << doc;
        // The searched text is 14 bytes long, so this equality puts it at the very end of the
        // document.
        EXPECT_EQ(doc.size(), doc.find(",\"game\":null}\n") + 14);
    }
}

TEST_F(SessionDiagnostics, OffSwitchesAndAGameWithoutTouchOrCallbackCreateNothing) {
    // "0yes" shows that a value beginning with 0 counts as off, not just the exact text "0".
    for (const char* value : {"", "0", "0yes"}) {
        setenv(kVariable.c_str(), value, 1);
        EXPECT_EQ(write("exit", 1), "") << '"' << value << '"';
    }
    unsetenv(kVariable.c_str());
    EXPECT_EQ(write("exit", 1), "");
    setenv(kVariable.c_str(), "1", 1);
    // The variable is on again here, so the silence comes from the options: no callback, and no
    // touch provider was set.
    options.diagnostics_json = nullptr;
    EXPECT_EQ(write("exit", 1), "");
    EXPECT_FALSE(dir.exists("diagnostics"));
}

TEST_F(SessionDiagnostics, TenCallsLeaveTheEightLargestNames) {
    // Frames 0 to 9 have one digit each, so their order as text is also their order as numbers.
    for (int frame = 0; frame < 10; ++frame) write("exit", static_cast<uint64_t>(frame));
    const std::vector<std::string> files = names();
    ASSERT_EQ(files.size(), 8u);
    // Within one second the frame orders the names; a later second only sorts higher.
    EXPECT_TRUE(kvtest::session_documents(dir.file("diagnostics"), 0, "exit").empty());
    EXPECT_TRUE(kvtest::session_documents(dir.file("diagnostics"), 1, "exit").empty());
}

TEST_F(SessionDiagnostics, OnlySessionJsonNamesCountAndTheOldestOfThemGo) {
    fs::create_directory(dir.file("diagnostics"));
    dir.write("diagnostics/session-0.json", "old");   // sorts before every real name
    dir.write("diagnostics/session-x.json", "mine");  // sorts after them
    dir.write("diagnostics/session-notes.txt", "notes");
    // Seven new documents and the two session JSON files make nine, one over the limit of eight,
    // so one goes. The text file is not counted but is listed, which gives nine names again.
    for (int frame = 0; frame < 7; ++frame) write("exit", static_cast<uint64_t>(frame));
    const std::vector<std::string> files = names();
    EXPECT_EQ(files.size(), 9u);
    EXPECT_FALSE(dir.exists("diagnostics/session-0.json"));
    EXPECT_EQ(dir.read("diagnostics/session-x.json"), "mine");
    EXPECT_EQ(dir.read("diagnostics/session-notes.txt"), "notes");
}

TEST_F(SessionDiagnostics, ADocumentOfTheSameNameIsReplaced) {
    fs::create_directory(dir.file("diagnostics"));
    const long long now = std::time(nullptr);
    // Stale files for three seconds in a row let the write hit an existing name even if the clock
    // ticks on meanwhile.
    for (long long t = now; t < now + 3; ++t) {
        dir.write("diagnostics/session-" + std::to_string(t) + "-5-exit.json", "stale");
    }
    write("exit", 5);
    const std::vector<std::string> files = names();
    // Still three files: the write took over an existing name instead of adding a fourth.
    ASSERT_EQ(files.size(), 3u);
    int fresh = 0;
    for (const std::string& f : files) {
        if (dir.read("diagnostics/" + f) != "stale") ++fresh;
    }
    EXPECT_EQ(fresh, 1);
}

TEST_F(SessionDiagnostics, AFolderThatCannotBeMadeIsReportedAndNothingElseHappens) {
    // A plain file already holds the folder's name, so the folder cannot be created.
    dir.write("diagnostics", "a file where the folder should be");
    const std::string err = write("terminating", 3);
    const std::string head = "[kelvarune:runtime] session diagnostics write FAILED: diagnostics/";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    ASSERT_GE(err.size(), head.size() + 5);
    // Cutting the head and the 5 bytes of ".tmp\n" leaves the document's final name, which must
    // still parse with frame 3 and this reason.
    EXPECT_GE(kvtest::session_document_time(err.substr(head.size(), err.size() - head.size() - 5), 3, "terminating"), 0)
        << err;
    EXPECT_EQ(err.substr(err.size() - 5), ".tmp\n");
    EXPECT_EQ(dir.read("diagnostics"), "a file where the folder should be");
}

TEST_F(SessionDiagnostics, AReasonIsWrittenAsAJsonString) {
    write("a\"b", 1);
    const std::vector<std::string> files = names();
    ASSERT_EQ(files.size(), 1u);
    // The quote inside the reason must come out with a backslash before it, or it would end the
    // JSON string early.
    EXPECT_EQ(dir.read("diagnostics/" + files[0]).rfind("{\"reason\":\"a\\\"b\",", 0), 0u);
}

TEST(SessionDiagnosticsAdapter, AppendsTheBytesToTheString) {
    std::string text = "x";
    // The length counts the zero byte in the middle. Code that stopped at the terminator would
    // append 2 bytes, not 4, and the result would not reach 5.
    kelvarune::append_to_string(&text, "yz\0w", 4);
    EXPECT_EQ(text, std::string("xyz\0w", 5));
}

}  // namespace
