// Folder paths as file URLs for the desktop's opener, and the reasons a folder cannot be shown.
#include "launcher/ui/pickers/folder_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::launcher::launcher_directory_path_url;
using kelvarune::launcher::launcher_directory_url;
using kelvarune::launcher::open_folder_link;
using kelvarune::launcher::set_url_opener;

// The conversion works on the text alone, so these folders need not exist. "." and ".." are
// resolved first, then bytes outside the plain set become % and two capital hex digits: 0xC3 0x89
// gives %C3%89. A colon stays only after a drive letter followed by a slash, which is why "C:"
// alone turns into C%3A.
TEST(FolderLinkUrl, PathsBecomeEscapedFileUrls) {
    const struct {
        const char* path;
        const char* url;
    } kCases[] = {
        {"/home/ada/My Mods", "file:///home/ada/My%20Mods"},
        {"/home/ada/Mods/../Saves/./gba", "file:///home/ada/Saves/gba"},
        {"/m\xC3\x89lodies", "file:///m%C3%89lodies"},            // É as its two UTF-8 bytes
        {"//server/share/mods", "file://server/share/mods"},     // a network path keeps two slashes
        {"/a:b/c~d_e-f.g", "file:///a%3Ab/c~d_e-f.g"},            // a colon that is no drive's
        {"/odd\\name#1?%", "file:///odd%5Cname%231%3F%25"},       // a backslash is part of a name here
        {"C:/Games/My Mods", "file:///C:/Games/My%20Mods"},      // a drive's colon stays
        {"C:", "file:///C%3A"},
        {"", "file:///"},
    };
    for (const auto& c : kCases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

class FolderLinkTest : public testing::Test {
protected:
    kvtest::ScratchDir dir;
    // Both outputs start filled, so a test can see that success clears the error and failure
    // clears the URL.
    std::string url = "stale";
    std::string error = "stale";
};

TEST_F(FolderLinkTest, AnExistingFolderGivesItsAbsoluteUrl) {
    fs::create_directory(dir.file("My Mods"));
    kvtest::WorkingDir here(dir.path());
    ASSERT_TRUE(launcher_directory_url("My Mods/../My Mods", &url, &error));
    EXPECT_EQ(url, launcher_directory_path_url(dir.file("My Mods")));
    EXPECT_EQ(error, "");
}

// A path that exists but is a file gets the launcher's own sentence, while a missing one gets the
// system's text for the error, so that text is built here and not written out.
TEST_F(FolderLinkTest, WhatIsNoFolderGivesAReasonAndNoUrl) {
    dir.write("save.sav", "x");
    const std::string missing = dir.file("gone");
    const std::string file = dir.file("save.sav");
    const struct {
        const char* path;
        std::string error;
    } kCases[] = {
        {nullptr, "No folder selected."},
        {"", "No folder selected."},
        {file.c_str(), "The selected folder does not exist."},
        {missing.c_str(), std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(launcher_directory_url(c.path, &url, &error)) << (c.path ? c.path : "(null)");
        EXPECT_EQ(url, "");
        EXPECT_EQ(error, c.error);
    }
}

// In turn: a lead byte with nothing after it, an overlong form of "/", an encoded surrogate
// (U+D800) and a byte that UTF-8 never uses. Only the start of the message is compared.
TEST_F(FolderLinkTest, TextThatIsNotUtf8IsAnInvalidPath) {
    for (const char* bad : {"/tmp/\xC3", "/tmp/\xC0\xAF", "/tmp/\xED\xA0\x80", "/tmp/\xFF"}) {
        EXPECT_FALSE(launcher_directory_url(bad, &url, &error));
        EXPECT_EQ(url, "");
        EXPECT_EQ(error.rfind("Invalid folder path: ", 0), 0u) << error;
    }
}

// The opener is a plain function without a user pointer, so the stubs leave the URL in a global,
// which the test clears before it checks that nothing was opened.
std::string s_opened;
bool record_url(const char* url, std::string*) {
    s_opened = url;
    return true;
}
bool refuse_url(const char* url, std::string* error) {
    s_opened = url;
    *error = "no file manager";
    return false;
}

TEST_F(FolderLinkTest, OpeningAFolderHandsItsUrlToTheOpener) {
    fs::create_directory(dir.file("mods"));
    set_url_opener(record_url);
    s_opened.clear();
    EXPECT_TRUE(open_folder_link(dir.file("mods").c_str(), &error));
    EXPECT_EQ(s_opened, launcher_directory_path_url(dir.file("mods")));

    s_opened.clear();
    EXPECT_FALSE(open_folder_link(dir.file("none").c_str(), &error));
    EXPECT_EQ(s_opened, "") << "a folder that is not there never reaches the opener";

    set_url_opener(refuse_url);
    EXPECT_FALSE(open_folder_link(dir.file("mods").c_str(), &error));
    EXPECT_EQ(error, "no file manager");
    // The opener is set for the whole process, so the stub must not stay behind for later tests.
    set_url_opener(nullptr);
}

}  // namespace
