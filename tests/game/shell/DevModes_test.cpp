// The effects export's request file: it starts nothing and is reported once.
#include "game/shell/DevModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A scratch folder that lives as long as the object, so each case below starts without the files
// of the one before.
struct Folder {
    std::string path;
    Folder()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/brannoc-devmodes-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder()
    {
        // With an error code remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Hands the call a temporary stream, then rewinds it to return what was written; the call's own
// result goes out through warned.
std::string Warned(const std::string& folder, bool asked, bool& warned)
{
    std::FILE* log = std::tmpfile();
    warned = DevModes::WarnOfIgnoredSfxExportRequest(folder, asked, log);
    std::string text;
    std::rewind(log);
    // c is an int so that EOF stays distinct from every byte read.
    for (int c; (c = std::fgetc(log)) != EOF;) text += char(c);
    std::fclose(log);
    return text;
}

} // namespace

TEST(DevModes, ALeftOverExportRequestIsReportedOnceAndStartsNothing)
{
    enum Layout { NOTHING,
                  EMPTY_FOLDER,
                  REQUEST_FILE,
                  // A folder under the request's name: a check for mere existence would take it
                  // for a request.
                  REQUEST_IS_A_FOLDER };
    const struct {
        Layout layout;
        bool asked;
        bool warns;
    } cases[] = {
        {NOTHING, false, false},
        {EMPTY_FOLDER, false, false},
        {REQUEST_FILE, false, true},
        {REQUEST_FILE, true, false}, // asked for: the export's own run, nothing to warn of
        {REQUEST_IS_A_FOLDER, false, false},
    };
    for (const auto& c : cases) {
        Folder folder;
        const fs::path request = fs::path(folder.path) / DevModes::SFX_EXPORT_REQUEST_FILE;
        if (c.layout != NOTHING) fs::create_directories(request.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the checks.
        if (c.layout == REQUEST_FILE) std::ofstream(request) << "please\n";
        if (c.layout == REQUEST_IS_A_FOLDER) fs::create_directories(request);
        // Depends on the layout alone: the row with asked set still has its request.
        EXPECT_EQ(DevModes::HasSfxExportRequest(folder.path), c.layout == REQUEST_FILE) << c.layout;
        bool warned = false;
        const std::string text = Warned(folder.path, c.asked, warned);
        EXPECT_EQ(warned, c.warns) << c.layout << " " << c.asked;
        if (!c.warns) {
            EXPECT_EQ(text, "") << c.layout;
            continue;
        }
        // One line naming the file and the switch; the file itself is left alone.
        EXPECT_EQ(text.find("sfx_output/output_sfx_please.txt"), text.rfind("sfx_output/output_sfx_please.txt")) << text;
        EXPECT_NE(text.find("-sfx-export"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_TRUE(fs::is_regular_file(request));
    }
}
