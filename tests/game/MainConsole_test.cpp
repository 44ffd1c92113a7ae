// The program's console as a user meets it: lines piped into the built Brannoc program, its
// output read back. Console lines run as commands, every other line as Lua.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ProgramPath() { return std::string(BRANNOC_PROGRAM) + " -console"; }

// Runs the program on the input (through a file, so the program sees an ordinary end of input)
// in the folder given (the test's own when empty) and gives what it printed.
std::string RunProgram(const std::string& input, const std::string& folder = "")
{
    char pattern[] = "/tmp/brannoc_console_XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return "";
    const std::string path = pattern;
    const bool written = ::write(fd, input.data(), input.size()) == ssize_t(input.size());
    ::close(fd);
    if (!written) return "";
    std::string output;
    std::string command = ProgramPath() + " < " + path + " 2>&1";
    if (!folder.empty()) command = "cd '" + folder + "' && " + command;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        ::pclose(pipe);
    }
    fs::remove(path);
    return output;
}

TEST(ProgramConsole, LuaLinesThatDoNotCompileReportTheCompilersMessage)
{
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"x = = 1", "[string \"parser\"]:1: unexpected symbol near '='\n>"},
        {"Helpp me", "[string \"parser\"]:1: '=' expected near 'me'\n>"},
        {"local 5", "[string \"parser\"]:1: '<name>' expected near '5'\n>"},
        {"=1+2", "3\n>"},
        {"Help Quit", "Ends the program."},
    };
    std::string input;
    for (const Case& c : cases) input += std::string(c.line) + "\n";
    const std::string output = RunProgram(input);
    for (const Case& c : cases) EXPECT_NE(output.find(c.shown), std::string::npos) << c.line << "\n"
                                                                                   << output;
    EXPECT_EQ(output.find("Unknown command"), std::string::npos) << output;
}

// The game's content loads at start from "data" below the current folder; without it the program
// says why and the console works all the same.
TEST(ProgramConsole, StartsWithTheGameContentOrSaysWhyNot)
{
    const std::string withData = RunProgram("=1+2\n", BRANNOC_SOURCE_DIR);
    EXPECT_NE(withData.find("Game content loaded: 7 personas"), std::string::npos) << withData;
    EXPECT_NE(withData.find("3\n>"), std::string::npos) << withData;

    const fs::path empty = fs::temp_directory_path() / ("brannoc_nodata_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const std::string without = RunProgram("=1+2\n", empty.string());
    fs::remove_all(empty);
    EXPECT_NE(without.find("The game content did not load: no Data_Core folder"), std::string::npos) << without;
    EXPECT_NE(without.find("3\n>"), std::string::npos) << without;
}

} // namespace
