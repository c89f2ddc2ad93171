/*
 * Runs the hand-off that starts a netplay match from a launch record on disk. The record's text is
 * offered to a service, which accepts or refuses it and then supplies a binary session record for
 * the settings. Only after that is the game path filled in and the service told that the match has
 * started. Success or the reason for failure goes into a status file next to the record, so the
 * tests compare that file, the return code and the launch path.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/boot/netplay_handoff.h"
#include "launcher/boot/run_window.h"
#include "launcher/launcher_netplay.h"
#include "mods/mod_provider.h"
#include "support/files/scratch_dir.h"
#include "support/session/scoped_env.h"

namespace {

using namespace kelvarune::launcher;

// The same reason is given when there is no service at all and when a service has no way to accept
// a record.
constexpr char kNoTable[] = "this build of the game cannot start a match it did not negotiate itself; update the game";

// A netplay service whose answers the test sets.
struct FakeService {
    // The defaults describe a service that agrees to everything: any nonzero refuse rejects the
    // record, while settle and first_word must both be nonzero for the match to count as settled.
    int refuse = 0;
    const char* refusal = "";
    int settle = 1;
    uint32_t first_word = 1;
    int started = 0;
    std::string record_seen;

    static int accept(void* user, const char* text, char* error, size_t size) {
        auto* f = static_cast<FakeService*>(user);
        f->record_seen = text;
        std::snprintf(error, size, "%s", f->refusal);
        return f->refuse;
    }
    static int session(void* user, uint8_t* record) {
        auto* f = static_cast<FakeService*>(user);
        // The second word is the session number. It sits at byte offset 4, where the success test
        // reads it back from the settings.
        const uint32_t words[3] = {f->first_word, 77, 2};
        std::memcpy(record, words, sizeof(words));
        return f->settle;
    }
    static void start(void* user) { ++static_cast<FakeService*>(user)->started; }
    static const char* last_error(void*) { return "relay \"eu\" down"; }

    // The table carries a pointer to this object, so the fake must outlive each hand-off run with
    // it.
    NetplayHandoffOps ops() { return {this, accept, session, start, last_error}; }
};

struct Handoff {
    kvtest::ScratchDir dir;
    // Members are initialised in order of declaration, so the folder must stay above the record
    // written into it.
    std::string record = dir.write("match.json", "{\"session\":77}");
    RecompLauncherCSettings settings{};
    // The old text shows whether a failed hand-off left the launch path alone.
    char launch[64] = "old";

    int run(const NetplayHandoffOps& ops, const RecompLauncherCModProvider* mods = nullptr) {
        return run_netplay_handoff({record.c_str(), ops, mods, "/games/t.gba", &settings, launch, sizeof(launch)});
    }
    std::string status() const { return dir.read("match.json.status"); }
};

TEST(NetplayHandoff, WithoutAServiceTheRunWindowFailsAndForgetsTheRecord) {
    Handoff h;
    // The run window finds the record through this variable and removes it afterwards, so a later
    // launch in the same process does not pick up the same match again.
    kvtest::ScopedEnv env("RECOMP_NETPLAY_LAUNCH", h.record.c_str());
    kvtest::ScopedEnv no_picker("RECOMP_UI_PICKER_SELFTEST", nullptr);
    RecompLauncherCConfig config{};
    char launch[16] = {};
    EXPECT_EQ(recomp_launcher_run_window("t", &h.settings, &config, ".", nullptr, launch, sizeof(launch)), kLauncherRunQuit);
    EXPECT_EQ(std::getenv("RECOMP_NETPLAY_LAUNCH"), nullptr);
    EXPECT_EQ(h.status(), std::string("{\"ok\":false,\"why\":\"") + kNoTable + "\"}\n");
}

TEST(NetplayHandoff, AnAcceptedMatchStartsWithTheSessionRecord) {
    Handoff h;
    FakeService service;
    EXPECT_EQ(h.run(service.ops()), 0);
    EXPECT_EQ(h.status(), "{\"ok\":true}\n");
    EXPECT_EQ(service.record_seen, "{\"session\":77}");
    EXPECT_EQ(service.started, 1);
    EXPECT_STREQ(h.launch, "/games/t.gba");
    uint32_t session = 0;
    std::memcpy(&session, h.settings.netplay_launch + 4, 4);
    EXPECT_EQ(session, 77u);
}

TEST(NetplayHandoff, EachRefusalIsNamedInTheStatusFile) {
    FakeService refused;
    // The service's own refusal text replaces the general reason when there is one. An unsettled
    // match appends the service's last error, with its quotes and backslashes escaped for JSON.
    refused.refuse = 1;
    FakeService refused_with_text = refused;
    refused_with_text.refusal = "wrong \\ version";
    FakeService unsettled;
    unsettled.first_word = 0;
    FakeService failed_query;
    failed_query.settle = 0;
    const struct {
        FakeService* service;
        const char* why;
    } cases[] = {
        {&refused, "the game refused the launch record"},
        {&refused_with_text, "wrong \\\\ version"},
        {&unsettled, "the game could not settle the match: relay \\\"eu\\\" down"},
        {&failed_query, "the game could not settle the match: relay \\\"eu\\\" down"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps a status file of the previous case from passing the
        // check.
        Handoff h;
        EXPECT_EQ(h.run(c.service->ops()), 1);
        EXPECT_EQ(h.status(), std::string("{\"ok\":false,\"why\":\"") + c.why + "\"}\n");
        EXPECT_STREQ(h.launch, "old");
        EXPECT_EQ(c.service->started, 0);
    }
}

TEST(NetplayHandoff, RecordsThatCannotBeReadOrClearedFail) {
    FakeService service;
    {
        Handoff h;
        h.dir.write("match.json", "");
        EXPECT_EQ(h.run(service.ops()), 1);
        EXPECT_NE(h.status().find("is empty or too large"), std::string::npos);
    }
    {
        Handoff h;
        // The status file takes its name from the record's path, so it is written even though the
        // record itself does not exist.
        h.record = h.dir.file("absent.json");
        EXPECT_EQ(h.run(service.ops()), 1);
        EXPECT_NE(h.dir.read("absent.json.status").find("cannot read the launch record"), std::string::npos);
    }
    {
        Handoff h;
        RecompLauncherCModProvider mods{};
        // Returning 0 reports failure. The service would accept this record, so the error can only
        // come from the mods.
        mods.netplay_apply = [](void*, const char*) { return 0; };
        EXPECT_EQ(h.run(service.ops(), &mods), 1);
        EXPECT_NE(h.status().find("mods could not be cleared"), std::string::npos);
    }
}

// The table's launch entries reach the hand-off; it has no acceptor, so the record is refused.
TEST(NetplayHandoff, AServiceTableLendsItsLaunchEntriesButCannotAcceptARecord) {
    EXPECT_EQ(netplay_handoff_ops(nullptr).accepted_session, nullptr);
    struct Service {
        int taken = 0;
    } service;
    RecompLauncherCNetplayCallbacks table{};
    table.user = &service;
    EXPECT_EQ(netplay_handoff_ops(&table).accepted_session, nullptr);
    // The launch written here travels through the session entry as raw bytes, which is why it is
    // copied back out of the record before its fields are checked.
    table.get_launch = [](void*, NetplayLaunch* out) {
        out->valid = 1, out->seat = 3, out->match[0] = 9;
        return 1;
    };
    table.launch_taken = [](void* user) { ++static_cast<Service*>(user)->taken; };
    table.last_error = [](void*) { return "peer_disconnected"; };
    const NetplayHandoffOps ops = netplay_handoff_ops(&table);
    EXPECT_EQ(ops.accept_launch_record, nullptr);
    uint8_t record[kNetplaySessionSize] = {};
    EXPECT_EQ(ops.accepted_session(ops.user, record), 1);
    NetplayLaunch launch{};
    std::memcpy(&launch, record, sizeof(launch));
    EXPECT_EQ(launch.seat, 3);
    EXPECT_EQ(launch.match[0], 9);
    ops.launch_started(ops.user);
    EXPECT_EQ(service.taken, 1);
    EXPECT_STREQ(ops.last_error(ops.user), "peer_disconnected");

    Handoff h;
    // The table can supply a session but has no acceptor, so the hand-off fails before it asks for
    // one.
    EXPECT_EQ(h.run(ops), 1);
    EXPECT_EQ(h.status(), std::string("{\"ok\":false,\"why\":\"") + kNoTable + "\"}\n");
}

TEST(NetplayHandoff, ControlCharactersBecomeBlanks) {
    // The tab and the line break each become one blank, while quotes and backslashes gain a
    // backslash. The status therefore stays valid JSON on a single line.
    EXPECT_EQ(netplay_status_line(false, "a\tb\n\"c\"\\"), "{\"ok\":false,\"why\":\"a b \\\"c\\\"\\\\\"}\n");
    EXPECT_EQ(netplay_status_line(true, "ignored"), "{\"ok\":true}\n");
}

}  // namespace
