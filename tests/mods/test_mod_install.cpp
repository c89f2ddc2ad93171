// Installing .gbamod archives made by python's zipfile, Debian's zip and a byte-level builder
// for the broken ones, and removing installed versions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "mods/install/mod_install.h"
#include "mods/mod_lifecycle.h"
#include "mods/install/mod_staging.h"
#include "mods/manifest/mod_model.h"
#include "mods/mod_runtime.h"
#include "mods/manifest/mod_validation.h"
#include "support/files/scratch_dir.h"
#include "mods/zlib_raw.h"

namespace {

namespace fs = std::filesystem;
namespace mods = kelvarune::mods;
using Bytes = std::vector<uint8_t>;

// SetUp gives the runtime this same game and hash, so the packages built here target the running
// game.
constexpr char kGame[] = "thornvale-us";
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";

// The id and version go in unescaped and unchecked, so a test can declare a version such as
// "../../../escaped". `enabled` is the feature's default, which decides whether the version in
// force may be removed.
std::string manifest(const std::string& id, const std::string& version, bool enabled = false) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Example\"\n" +
           "[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha1 = \"" + kSha + "\"\n" +
           "[[feature]]\nid = \"view\"\nname = \"Wide view\"\ndefault_enabled = " + (enabled ? "true" : "false") + "\n";
}

// One entry of a hand-built archive. The sizes and CRC-32 are those of `data` unless changed.
struct ZipEntry {
    // The cases fill these fields by position, so their order matters: {"data.bin", "abc", 0, 1}
    // means method 0 and flags 1.
    std::string name;
    std::string data;
    uint16_t method = 0;       // 8: zlib's raw stream of the data
    uint16_t flags = 0;
    int64_t size_delta = 0;    // added to the declared uncompressed size
    bool flip = false;         // the first stored byte flipped after the CRC-32 was taken
};

// Appends little-endian fields.
struct Put {
    // A reference, so a temporary Put{out} writes straight into the caller's vector, and chained
    // calls keep appending to it.
    Bytes& out;
    // Keeps the low 16 bits and drops the rest without notice, so a name or comment longer than
    // 65535 bytes would get a wrong length field.
    Put& u16(uint64_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Put& u32(uint64_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    template <typename Range>
    Put& raw(const Range& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// Overwrites bytes that already exist; `at` and the byte after it must lie inside the vector.
void patch16(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void patch32(Bytes& out, size_t at, uint32_t v) {
    patch16(out, at, v & 0xFFFF);
    patch16(out, at + 2, v >> 16);
}

// Local headers and data, the central directory, the end record and its comment.
Bytes zip(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
    Bytes out;
    // Gathered apart from the local entries, because the directory has to follow the last of them
    // in the file.
    Bytes directory;
    for (const ZipEntry& e : entries) {
        const Bytes data(e.data.begin(), e.data.end());
        // Any method but 8 stores the data as it is. Method 12 thus gives an entry that only
        // claims to be compressed, enough to test the refusal.
        Bytes payload = e.method == 8 ? kvtest::zlib_deflate(data, 6) : data;
        // The CRC-32 below is taken from `data`, so the flip makes payload and checksum disagree.
        // at(0) throws for an empty payload, so a flipped entry needs data.
        if (e.flip) payload.at(0) ^= 0x01;
        const uint32_t crc = gba::crc32(data.data(), data.size());
        // Added as signed numbers, so a delta of -1 turns 4000 into 3999. The payload and its own
        // size field stay true.
        const uint64_t size = static_cast<uint64_t>(static_cast<int64_t>(data.size()) + e.size_delta);
        // Read before the local header is appended: the directory record must point at the
        // header's first byte.
        const uint64_t offset = out.size();
        // The local header is 30 bytes before the name. Its name length is at offset 26, which a
        // test patches, so these fields must keep their order and widths.
        Put{out}.u32(0x04034b50).u16(20).u16(e.flags).u16(e.method).u32(0).u32(crc).u32(payload.size()).u32(size);
        Put{out}.u16(e.name.size()).u16(0).raw(e.name).raw(payload);
        // The directory record is 46 bytes before the name, with the comment length at offset 32.
        // It repeats the CRC-32 and sizes of the local header, so a break is the same in both
        // unless a test patches one.
        Put{directory}.u32(0x02014b50).u16(20).u16(20).u16(e.flags).u16(e.method).u32(0).u32(crc);
        Put{directory}.u32(payload.size()).u32(size).u16(e.name.size()).u16(0).u16(0).u16(0).u16(0).u32(0);
        Put{directory}.u32(offset).raw(e.name);
    }
    const uint64_t directory_offset = out.size();
    // The end record is 22 bytes without a comment. Counted from the end of the file, the total
    // entry count is then at 12 and the directory offset at 6, the places the tests patch.
    Put{out}.raw(directory).u32(0x06054b50).u16(0).u16(0).u16(entries.size()).u16(entries.size());
    Put{out}.u32(directory.size()).u32(directory_offset).u16(comment.size()).raw(comment);
    return out;
}

// Where the central directory starts, from an end record without a comment.
size_t directory_at(const Bytes& b) {
    const size_t at = b.size() - 6;
    // The top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
    // not fit an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<size_t>(b[at + 3]) << 24;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string random_text(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// Every path under `folder` with its kind and size, so two listings compare as text.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error ends the walk quietly, so a folder that does not exist lists as empty.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        out.push_back(it->is_directory() ? name + "/" : name + " " + std::to_string(it->file_size()));
    }
    // The file system gives entries in no fixed order, and the listings are compared as whole
    // vectors.
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a scratch folder with "in" for archives, "src" for the tree to pack and "mods"
// as the runtime's root. The runtime state is shared by the whole process, so SetUp points it at
// this root and TearDown points it away again.
class ModInstall : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fs::path(dir.path()) / "in");
        fs::create_directories(fs::path(dir.path()) / "src");
        std::string error;
        ASSERT_TRUE(kelvarune::mod_runtime_initialize(root(), kGame, kSha, &error)) << error;
    }
    // Runs before `dir` is destroyed, so the shared state does not go on naming this test's
    // folder.
    void TearDown() override { kelvarune::mod_runtime_initialize("", "", "", nullptr); }

    fs::path root() const { return fs::path(dir.path()) / "mods"; }
    fs::path installed(const std::string& id, const std::string& version) const {
        return root() / "packages" / id / version;
    }
    std::string archive(const std::string& name, const Bytes& bytes) const { return dir.write("in/" + name, text(bytes)); }
    // A file of the source tree the command-line tools pack.
    void source(const std::string& name, const std::string& bytes) const {
        // Names such as "data/level.bin" need their folder made first.
        fs::create_directories((fs::path(dir.path()) / "src" / name).parent_path());
        dir.write("src/" + name, bytes);
    }
    // Debian's zip over the source tree; `stored` packs without compression.
    std::string zip_tool(const std::string& name, bool stored) const {
        const std::string out = dir.file("in/" + name);
        // Zips from inside the source folder, so names are relative to it and manifest.toml lands
        // at the archive's root. -X leaves out extra file attributes. Since "." is packed
        // recursively, the archive also has entries for the folders themselves.
        const std::string command =
            "cd '" + dir.file("src") + "' && zip -q -r -X " + (stored ? "-0 " : "") + "'" + out + "' .";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }
    // python's zipfile over the source tree, deflated, with a comment of `comment_bytes`.
    std::string zip_python(const std::string& name, size_t comment_bytes) const {
        const std::string out = dir.file("in/" + name);
        // Adds files only, so this archive has no folder entries and the installer must make
        // "data" from the file names. Paths and the comment size come in as arguments and need no
        // quoting inside the script.
        const std::string script =
            "import os, sys, zipfile\n"
            "src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
            "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for base, dirs, files in sorted(os.walk(src)):\n"
            "        for f in sorted(files):\n"
            "            p = os.path.join(base, f)\n"
            "            z.write(p, os.path.relpath(p, src))\n"
            "    z.comment = b'c' * n\n";
        dir.write("zip.py", script);
        const std::string command = "python3 '" + dir.file("zip.py") + "' '" + dir.file("src") + "' '" + out + "' " +
                                    std::to_string(comment_bytes);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    static bool install(const std::string& path) { return mods::provider_install(nullptr, path.c_str()) == 1; }
    // Refers to the live message, which the next operation may replace, so check it before doing
    // anything else.
    static const std::string& error() { return mods::state().last_error; }

    kvtest::ScratchDir dir;
};

TEST_F(ModInstall, ArchivesOfBothToolsInstallWithEveryFileIntact) {
    // Random bytes hardly compress while the repeated words shrink greatly, so the deflated
    // archives hold both extremes.
    const std::string level = random_text(200000, 7);
    std::string words;
    while (words.size() < 300000) words += "tile palette sprite ";
    source("manifest.toml", manifest("demo.pack", "1.0.0"));
    source("data/level.bin", level);
    source("data/words.txt", words);
    source("empty.txt", "");
    struct Case {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases = {{"zip stored", zip_tool("stored.gbamod", true)},
                                     {"zip deflated", zip_tool("deflated.gbamod", false)},
                                     {"python deflated, longest comment", zip_python("python.gbamod", 65535)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A success has to clear the message an earlier failure left.
        mods::state().last_error = "stale";
        ASSERT_TRUE(install(c.path)) << error();
        EXPECT_EQ(error(), "");
        const fs::path at = installed("demo.pack", "1.0.0");
        EXPECT_EQ(dir.read(fs::relative(at / "data/level.bin", dir.path()).string()), level);
        EXPECT_EQ(dir.read(fs::relative(at / "data/words.txt", dir.path()).string()), words);
        EXPECT_EQ(fs::file_size(at / "empty.txt"), 0u);
        ASSERT_TRUE(mods::selected_package(mods::state(), "demo.pack"));
        EXPECT_EQ(mods::selected_package(mods::state(), "demo.pack")->dir, at);
        // The three extra lines are packages/, packages/demo.pack/ and the version folder. A
        // staging folder left in the root would raise the count.
        EXPECT_EQ(listing(root()).size(), listing(at).size() + 3) << "packages/, the id and the version only";
        // A version that is already installed is refused, so each case must clear the way for the
        // next.
        ASSERT_TRUE(mods::remove_package(mods::state(), "demo.pack", "1.0.0")) << error();
    }
}

TEST_F(ModInstall, BrokenArchivesAreRefusedWithNothingLeftBehind) {
    // A sound manifest goes into most of the broken archives, so the refusal comes from the one
    // break and not from a missing package description.
    const ZipEntry good{"manifest.toml", manifest("demo.pack", "1.0.0")};
    const auto with = [&](ZipEntry extra) { return zip({good, std::move(extra)}); };
    Bytes far = zip({good});
    // The longest comment is 65535 bytes, so a search back from the end need not go further than
    // that plus the 22 bytes of the record. 65536 bytes after it put it just beyond.
    far.insert(far.end(), 65536, 0);  // the end record one byte out of reach
    Bytes many = zip({good});
    patch16(many, many.size() - 12, 4097);
    Bytes past = zip({good});
    // Points the directory at the end of the file, where no record can start.
    patch32(past, past.size() - 6, static_cast<uint32_t>(past.size()));
    Bytes extra_entry = zip({good});
    // Claims two entries where one exists. The claim of 4097 is refused at the end record, but
    // this one shows up only when the second directory record is read.
    patch16(extra_entry, extra_entry.size() - 12, 2);
    Bytes long_comment = zip({good});
    // Gives the first directory record a comment length that runs past the end of the file.
    patch16(long_comment, directory_at(long_comment) + 32, 0xFFFF);
    Bytes bad_local = with({"data.bin", "abc"});
    // Damages the manifest's local header while its directory record stays whole, so the fault
    // shows only once the entry's data is looked up.
    bad_local[0] ^= 0x01;
    Bytes long_local_name = with({"data.bin", "abc"});
    // Offset 26 is the local header's name length. The payload starts after that name, so 65535
    // puts it outside the file.
    patch16(long_local_name, 26, 0xFFFF);
    struct Case {
        const char* what;
        std::string file;
        Bytes bytes;
        std::string message;
    };
    // The exact message is part of each case, since an archive could also be refused for some
    // other reason. 21 bytes is one less than an end record. The size-limit row only declares 256
    // MiB more than its three bytes, so nothing large is built. 4000 bytes declared as 3999 make
    // the inflater overrun by one.
    const std::vector<Case> cases = {
        {"short file", "short.gbamod", Bytes(21, 0), "not a ZIP archive"},
        {"end record too far from the end", "far.gbamod", far, "ZIP end record is missing"},
        {"too many entries", "many.gbamod", many, "ZIP central directory is invalid"},
        {"directory past the end", "past.gbamod", past, "ZIP central directory is invalid"},
        {"entry count past the directory", "count.gbamod", extra_entry, "ZIP entry record is invalid"},
        {"comment past the end", "comment.gbamod", long_comment, "ZIP entry name is truncated"},
        {"encrypted entry", "enc.gbamod", with({"data.bin", "abc", 0, 1}), "encrypted ZIP entries are not supported"},
        {"bzip2 entry", "bz.gbamod", with({"data.bin", "abc", 12}), "ZIP compression method is not supported"},
        {"leading ..", "dots.gbamod", with({"../evil.txt", "x"}), "unsafe ZIP path: ../evil.txt"},
        {"backslash ..", "back.gbamod", with({"a\\..\\..\\evil.txt", "x"}), "unsafe ZIP path: a/../../evil.txt"},
        {"absolute", "abs.gbamod", with({"/tmp/evil.txt", "x"}), "unsafe ZIP path: /tmp/evil.txt"},
        {"drive letter", "drive.gbamod", with({"C:evil.txt", "x"}), "unsafe ZIP path: C:evil.txt"},
        {"513 characters", "long.gbamod", with({std::string(513, 'a'), "x"}), "unsafe ZIP path: " + std::string(513, 'a')},
        {"control byte", "ctl.gbamod", with({"a\x01.txt", "x"}), "unsafe ZIP path: a\x01.txt"},
        {"single dot", "dot.gbamod", with({"a/./b.txt", "x"}), "unsafe ZIP path: a/./b.txt"},
        {"empty component", "empty.gbamod", with({"a//b.txt", "x"}), "unsafe ZIP path: a//b.txt"},
        {"bare slash folder", "slash.gbamod", with({"/", ""}), "unsafe ZIP path: /"},
        {"expands past the limit", "big.gbamod", with({"data.bin", "abc", 0, 0, int64_t{256} << 20}),
         "expanded archive exceeds the size limit"},
        {"manifest folder only", "mdir.gbamod", zip({{"manifest.toml/", ""}}), "archive has no root manifest.toml"},
        {"local header signature", "local.gbamod", bad_local, "ZIP local entry is invalid"},
        {"local name past the end", "payload.gbamod", long_local_name, "ZIP entry payload is invalid"},
        {"stored sizes differ", "sizes.gbamod", with({"data.bin", "abc", 0, 0, 1}), "stored ZIP entry has inconsistent size"},
        {"inflates one byte over", "over.gbamod", with({"data.bin", std::string(4000, 'q'), 8, 0, -1}),
         "cannot inflate ZIP entry: data.bin"},
        {"flipped stored byte", "flip.gbamod", with({"data.bin", "abcdef", 0, 0, 0, true}),
         "ZIP entry checksum failed: data.bin"},
        {"manifest the reader refuses", "broken.gbamod", zip({{"manifest.toml", "format_version = 2\n"}}),
         "invalid or unsupported manifest field 'format_version' on line 1"},
        {"one path twice", "twice.gbamod", with({"manifest.toml", manifest("other.pack", "2.0.0")}),
         "archive names one path twice: manifest.toml"},
        {"one path twice once slashed", "slashed.gbamod", zip({good, {"data/a.bin", "1"}, {"data\\a.bin", "2"}}),
         "archive names one path twice: data/a.bin"},
        {"a folder and a file of one name", "kinds.gbamod", zip({good, {"data/", ""}, {"data", "x"}}),
         "archive names one path twice: data"},
        {"zip archive", "demo.zip", zip({good}), "GBA mod archives must use the .gbamod extension"},
        {"upper-case extension", "demo.GBAMOD", zip({good}), "GBA mod archives must use the .gbamod extension"},
    };
    // Lists the whole scratch folder and not just the mods root, so a file that "../evil.txt" put
    // beside the packages would show.
    const std::vector<std::string> before = listing(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = archive(c.file, c.bytes);
        EXPECT_FALSE(install(path));
        EXPECT_EQ(error(), c.message);
        // The archive itself would count as a change, so it goes before the listings are compared.
        fs::remove(path);
        EXPECT_EQ(listing(dir.path()), before) << "no staging folder, no package";
        EXPECT_TRUE(mods::state().packages.empty());
    }
}

TEST_F(ModInstall, PathsThatAreNoArchiveFileGiveTheReadersMessage) {
    const std::string fifo = dir.file("in/pipe.gbamod");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("in/folder.gbamod");
    fs::create_directories(folder);
    const std::string huge = dir.file("in/huge.gbamod");
    dir.write("in/huge.gbamod", "");
    // One byte over 256 MiB.
    fs::resize_file(huge, (uint64_t{256} << 20) + 1);  // sparse: nothing is read before the size check
    const std::string missing = dir.file("in/missing.gbamod");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, fifo + " is not a regular file"},
        {folder, folder + " is not a regular file"},
        {huge, "archive is too large"},
        {missing, "cannot open " + missing},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_FALSE(install(path));
        EXPECT_EQ(error(), message);
    }
    EXPECT_EQ(mods::provider_install(nullptr, nullptr), 0);
}

TEST_F(ModInstall, BackslashesInNamesBecomeFolders) {
    // The manifest is stored and the map is deflated, so the archive mixes both methods.
    ASSERT_TRUE(install(archive("back.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0")},
                                                     {"data\\maps\\one.bin", "map", 8}}))))
        << error();
    EXPECT_EQ(dir.read(fs::relative(installed("demo.pack", "1.0.0") / "data/maps/one.bin", dir.path()).string()), "map");
}

TEST_F(ModInstall, ManifestOnlyInASubfolderIsNoPackage) {
    // The tool packs this as demo/manifest.toml, as happens when someone zips the folder instead
    // of its contents.
    source("demo/manifest.toml", manifest("demo.pack", "1.0.0"));
    EXPECT_FALSE(install(zip_tool("nested.gbamod", false)));
    EXPECT_EQ(error(), "archive has no root manifest.toml");
}

TEST_F(ModInstall, VersionThatClimbsOutOfItsFolderChangesNothingOutsideTheMods) {
    const std::vector<std::string> before = listing(dir.path());
    // Joined to packages/demo.pack, the first would lead to "escaped" beside the mods root, the
    // second to packages itself and the third to packages/x. The listing covers all three places.
    for (const char* version : {"../../../escaped", "..", "1.0/../../x"}) {
        SCOPED_TRACE(version);
        const std::string path = archive("climb.gbamod", zip({{"manifest.toml", manifest("demo.pack", version)}}));
        EXPECT_FALSE(install(path));
        EXPECT_EQ(error(), "manifest has an invalid version");
        fs::remove(path);
        EXPECT_EQ(listing(dir.path()), before);
    }
}

// The staging folders in the mods root, by name.
std::vector<std::string> staging_left(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind with start 0 can match only at the front, so this is a prefix test. Look-alikes
        // such as ".staging-x" count too, while "staging-3" does not.
        if (name.rfind(".staging", 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs `work` in a child that is killed with SIGKILL after `delay_us`, or that kills itself at
// the end of `work`.
void killed_child(const std::function<void()>& work, unsigned delay_us) {
    // The child must not return into the test runner, or it would carry on with the remaining
    // tests. SIGKILL ends it with no destructor or exit handler run, as a real kill would.
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        raise(SIGKILL);
    }
    // With a delay of 0 the parent sends nothing and relies on the child to end itself.
    if (delay_us) {
        usleep(delay_us);
        kill(pid, SIGKILL);
    }
    int status = 0;
    // Waits until the child is gone, so whatever it held open is released before the caller scans.
    // A child that finished early keeps its process id until this call, so the kill above cannot
    // reach another process.
    waitpid(pid, &status, 0);
}

TEST_F(ModInstall, AKilledInstallsStagingFolderGoesAtTheNextScan) {
    killed_child(
        [&] {
            mods::StagingFolder staging;
            std::string why;
            // Exits without making a folder, which the count in the parent then reports.
            if (!staging.create(root(), &why)) _exit(1);
            fs::create_directories(staging.path() / "data");
            std::ofstream(staging.path() / "data/big.bin") << std::string(1 << 20, 'x');
            // Killed here, while `staging` is still in scope. Were the lambda to return first, its
            // destructor would run before the helper's own raise.
            raise(SIGKILL);
        },
        0);
    ASSERT_EQ(staging_left(root()).size(), 1u) << "the kill leaves the folder";
    std::string why;
    ASSERT_TRUE(mods::scan(mods::state(), &why)) << why;
    EXPECT_EQ(staging_left(root()), std::vector<std::string>{});

    // Installs killed at random moments: whatever they leave, the next scan clears.
    std::string big;
    // 64 pieces of 64 KiB make 4 MiB, and the archive holds them twice, which gives the timed
    // kills some work to interrupt.
    for (int i = 0; i < 64; ++i) big += random_text(1 << 16, static_cast<uint32_t>(i));
    const std::string path =
        archive("big.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0")}, {"a.bin", big}, {"b.bin", big}}));
    for (unsigned delay : {2000u, 5000u, 10000u, 20000u}) {
        killed_child([&] { install(path); }, delay);
        ASSERT_TRUE(mods::scan(mods::state(), &why)) << why;
        EXPECT_EQ(staging_left(root()), std::vector<std::string>{}) << "killed after " << delay << " us";
        std::error_code ignored;
        // An install that beat its kill has left a package, and the next round would be refused as
        // already installed.
        fs::remove_all(root() / "packages", ignored);
    }
}

// Only folders of this program's own staging name go, never through a link, and never one that
// a running install holds.
TEST_F(ModInstall, TheScanRemovesOnlyStaleStagingFoldersOfItsOwnName) {
    const fs::path outside = fs::path(dir.path()) / "outside";
    fs::create_directories(outside / "keep");
    dir.write("outside/keep/file.txt", "kept");
    // The one stale folder here that must go. The link inside it has to be removed as a link,
    // without touching what it points to.
    fs::create_directories(root() / ".staging-1" / "inner");
    fs::create_symlink(outside, root() / ".staging-1" / "inner" / "link");
    // Has a matching name but is itself a link, so it stays.
    fs::create_symlink(outside, root() / ".staging-2");
    // Near misses: no number, letters in or after the number, no leading dot, and a suffix.
    for (const char* name : {".staging-", ".staging-1a", ".staging-x", "staging-3", ".staging-4.old"}) {
        fs::create_directories(root() / name);
    }
    dir.write("mods/.staging-5", "a file of that name");
    // Stays in scope to the end of the test, so its folder is still held when the scan runs.
    mods::StagingFolder running;
    std::string why;
    ASSERT_TRUE(running.create(root(), &why)) << why;

    ASSERT_TRUE(mods::scan(mods::state(), &why)) << why;
    // All that staging_left should find: only .staging-1 is gone.
    std::vector<std::string> expected = {".staging-",   ".staging-1a", ".staging-2",
                                         ".staging-4.old", ".staging-5",  ".staging-x",
                                         running.path().filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(staging_left(root()), expected);
    EXPECT_TRUE(fs::is_directory(root() / "staging-3"));
    EXPECT_TRUE(fs::is_symlink(root() / ".staging-2"));
    EXPECT_EQ(dir.read("outside/keep/file.txt"), "kept");
}

TEST_F(ModInstall, SecondInstallOfAVersionIsRefusedAndTheFirstKept) {
    const std::string path = archive("demo.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0")},
                                                         {"data.bin", "first", 8}}));
    ASSERT_TRUE(install(path)) << error();
    // Same id and version but different data, so a replaced or merged package would show in
    // data.bin.
    const std::string again =
        archive("again.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0")}, {"data.bin", "second", 8}}));
    const std::vector<std::string> before = listing(root());
    EXPECT_FALSE(install(again));
    EXPECT_EQ(error(), "demo.pack 1.0.0 is already installed");
    EXPECT_EQ(listing(root()), before);
    EXPECT_EQ(dir.read(fs::relative(installed("demo.pack", "1.0.0") / "data.bin", dir.path()).string()), "first");
}

TEST_F(ModInstall, NewVersionIsInForceEvenWhenAnotherWasSelected) {
    ASSERT_TRUE(install(archive("two.gbamod", zip({{"manifest.toml", manifest("demo.pack", "2.0.0")}})))) << error();
    // Selects the higher version by hand. Installing 1.5.0 must still move the selection, so it
    // follows the latest install and not the highest number.
    mods::state().selection["demo.pack"].version = "2.0.0";
    ASSERT_TRUE(install(archive("one.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.5.0")}})))) << error();
    EXPECT_EQ(mods::state().selection["demo.pack"].version, "1.5.0");
    ASSERT_TRUE(mods::selected_package(mods::state(), "demo.pack"));
    EXPECT_EQ(mods::selected_package(mods::state(), "demo.pack")->version, "1.5.0");
    EXPECT_EQ(mods::state().packages["demo.pack"].size(), 2u);
}

TEST_F(ModInstall, VersionInForceIsRemovedOnlyOnceItsFeaturesAreOff) {
    ASSERT_TRUE(install(archive("demo.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0", true)}}))))
        << error();
    const fs::path at = installed("demo.pack", "1.0.0");
    // The feature is on by its manifest default alone, with no choice made by the user, and that
    // is enough to block removal.
    EXPECT_EQ(mods::provider_remove(nullptr, "demo.pack", "1.0.0"), 0);
    EXPECT_EQ(error(), "Disable this package's features before removing it.");
    EXPECT_TRUE(fs::exists(at));

    mods::FeatureSelection& view = mods::state().selection["demo.pack"].features["view"];
    // Marks the setting as a choice, so that the false below counts over the manifest's default of
    // true.
    view.explicit_choice = true;
    view.enabled = false;
    EXPECT_EQ(mods::provider_remove(nullptr, "demo.pack", "1.0.0"), 1) << error();
    EXPECT_EQ(error(), "");
    EXPECT_FALSE(fs::exists(at));
    EXPECT_TRUE(mods::state().packages.empty());
    EXPECT_TRUE(mods::state().validation.ok);
}

TEST_F(ModInstall, RemovingWhatIsNotInstalledIsRefused) {
    ASSERT_TRUE(install(archive("demo.gbamod", zip({{"manifest.toml", manifest("demo.pack", "1.0.0")}})))) << error();
    // A wrong version, an unknown id, and a version written as a path all get the same message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"demo.pack", "9.9.9"}, {"other.pack", "1.0.0"}, {"demo.pack", "../../demo.pack/1.0.0"}};
    for (const auto& [id, version] : cases) {
        EXPECT_EQ(mods::provider_remove(nullptr, id.c_str(), version.c_str()), 0) << id << " " << version;
        EXPECT_EQ(error(), "Cannot remove package version.");
    }
    // A null id or version is refused like an unknown one.
    EXPECT_EQ(mods::provider_remove(nullptr, nullptr, "1.0.0"), 0);
    EXPECT_EQ(mods::provider_remove(nullptr, "demo.pack", nullptr), 0);
    // The installed package has to come through every refused call.
    EXPECT_TRUE(fs::exists(installed("demo.pack", "1.0.0") / "manifest.toml"));
}

}  // namespace
