// A writer of the bind files killed at any moment leaves the file it was rewriting either as it
// was or as the writer meant it, whole: never empty, never cut short.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "launcher/binds/ini/ini_kv_write.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/binds/stores/genesis_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "support/files/scratch_dir.h"

namespace {

constexpr int kTrials = 150;

// A hand-written config.ini large enough that a rewrite takes a while.
std::string large_config() {
    std::string text = "# kept as written\n[Touch]\n";
    for (int i = 0; i < 2000; ++i) text += "zone" + std::to_string(i) + " = 10, 20, 30, 40  # note\n";
    return text + "\n[KeyMap]\nPause = P\n\n[Diagnostics]\nlog = 1\n";
}

struct Writer {
    const char* file;
    std::string seed;  // what the file holds before the first write
    // Writes the file's version 0 or 1 at `path`.
    void (*write)(const std::string& path, int version);
};

void write_key_map(const std::string& path, int version) {
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", version ? "Ctrl+P" : "Shift+P");
}

void write_keyboard_store(const std::string& path, int version) {
    larkspan_keybinds_init(path.c_str());
    larkspan_keybinds_set_button(1, 0, version ? 4 : 5);
    larkspan_keybinds_save();
}

void write_genesis_store(const std::string& path, int version) {
    lks_genesis_binds_set_key(path.c_str(), 1, 0, version ? 4 : 5);
}

void write_shared_routine(const std::string& path, int version) {
    kelvarune::binds::write_replacing(path, std::string(256 * 1024, version ? 'b' : 'a'));
}

// Rewrites the file in a child, alternating its two versions, until the child is killed after
// `delay_us`; the file is then read back.
std::string killed_while_writing(const Writer& w, const std::string& path, unsigned delay_us) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0;; ++i) w.write(path, i & 1);
    }
    usleep(delay_us);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

TEST(BindFileKill, EveryRewriteLeavesTheOldOrTheNewFile) {
    const Writer writers[] = {
        {"config.ini", large_config(), write_key_map},
        {"keybinds.ini", "", write_keyboard_store},
        {"settings.ini", "# Genesis\n[Other]\nkeep = 1\n", write_genesis_store},
        {"input.ini", "", write_shared_routine},
    };
    std::mt19937 random(101);
    for (const Writer& w : writers) {
        kvtest::ScratchDir dir;
        const std::string path = w.seed.empty() ? dir.file(w.file) : dir.write(w.file, w.seed);
        w.write(path, 0);
        const std::string old_text = dir.read(w.file);
        w.write(path, 1);
        const std::string new_text = dir.read(w.file);
        ASSERT_NE(old_text, new_text) << w.file;
        if (!w.seed.empty()) {
            ASSERT_NE(new_text.find(w.seed.substr(0, 20)), std::string::npos) << w.file;
        }
        int torn = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            const std::string now = killed_while_writing(w, path, 200 + random() % 3000);
            if (now != old_text && now != new_text) ++torn;
        }
        EXPECT_EQ(torn, 0) << w.file << ": of " << kTrials << " kills, " << torn << " left the file torn";
    }
}

// Every other line of config.ini stays byte for byte when one key changes.
TEST(BindFileKill, OtherSectionsStayByteForByte) {
    kvtest::ScratchDir dir;
    const std::string seed = large_config();
    const std::string path = dir.write("config.ini", seed);
    write_key_map(path, 1);
    std::string expected = seed;
    expected.replace(expected.find("Pause = P"), 9, "Pause = Ctrl+P");
    EXPECT_EQ(dir.read("config.ini"), expected);
    EXPECT_FALSE(dir.exists("config.ini.tmp"));
}

// A bind file the user keeps behind a link is rewritten where the link points, and the link
// stays, as do the file's permissions; a folder or a FIFO of that name is neither written
// through nor moved aside.
TEST(BindFileKill, ALinkIsFollowedAndWhatIsNoFileIsLeftAlone) {
    kvtest::ScratchDir dir;
    const std::string real = dir.write("real.ini", "old\n");
    ASSERT_EQ(symlink(real.c_str(), dir.file("keybinds.ini").c_str()), 0);
    EXPECT_TRUE(kelvarune::binds::write_replacing(dir.file("keybinds.ini"), "new\n"));
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("keybinds.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real.ini"), "new\n");

    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    EXPECT_TRUE(kelvarune::binds::write_replacing(dir.file("keybinds.ini"), "newer\n"));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private file stays private";

    ASSERT_EQ(mkdir(dir.file("input.ini").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("input.cfg").c_str(), 0644), 0);
    for (const char* name : {"input.ini", "input.cfg"}) {
        EXPECT_FALSE(kelvarune::binds::write_replacing(dir.file(name), "x\n")) << name;
        EXPECT_FALSE(dir.exists(std::string(name) + ".bak")) << name;
        EXPECT_FALSE(dir.exists(std::string(name) + ".tmp")) << name;
    }
    ASSERT_EQ(stat(dir.file("input.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
