// AutomationReport: the files an automation run leaves under the results root. Each script kind
// writes into its own sub-folder ("Challenges", "Solve", "Brannoc", "Unit", "FE") a folder named
// after the script's report folder (or file) name and the run's date and start time, and in it a
// file named after its report file (or folder) name, the date, the time it ended and the repeat
// count. A script that recorded errors writes the "script_error" report instead.
//
// What a caller must know:
// - The results root is a host folder (default "./Automation_Results"); names taken from scripts
//   are cleaned of "/", "\" and "..", so nothing a script names leaves the root.
// - Dates come from the date-time source given (the system's local time in the program, a
//   scripted one in tests), so reports can be compared with golden files.
// - Every file is written whole to a temporary and renamed, so a report is complete or absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
}

struct AutomationAssertion;
struct SolutionStep;
struct AutomationScriptError;

struct AutomationDateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};

class IDateTimeSource {
public:
    virtual ~IDateTimeSource() = default;
    virtual AutomationDateTime Now() const = 0;
};

// The local time of the system clock.
class CSystemDateTime : public IDateTimeSource {
public:
    AutomationDateTime Now() const override;
};

// What a report names its files after: the script's names, when it started, its repeat count.
struct AutomationReportNames {
    int32_t kind = -1;
    std::wstring folderName;
    std::wstring fileName;
    std::wstring outputName;
    AutomationDateTime start;
    int32_t repeat = 1;
};

class AutomationReport {
public:
    explicit AutomationReport(const IDateTimeSource& clock, std::filesystem::path root = "Automation_Results");

    const std::filesystem::path& GetRoot() const { return m_root; }
    const IDateTimeSource& GetClock() const { return m_clock; }
    void SetRoot(std::filesystem::path root) { m_root = std::move(root); }

    // The run's folder and the file base (without extension) under the sub-folder; the folders
    // are made. False when they cannot be.
    bool BuildPaths(const std::string& subFolder, const AutomationReportNames& names, std::filesystem::path& folder,
                    std::filesystem::path& fileBase) const;
    // A script name with every "/", "\" and ".." taken out.
    static std::wstring CleanName(const std::wstring& name);
    static const char* SubFolder(int32_t kind);

    // Each writer returns the file it wrote (empty when nothing could be written).
    std::string WriteScriptErrors(const AutomationReportNames& names, const std::vector<AutomationScriptError>& errors);
    std::string WriteUnit(const AutomationReportNames& names, double elapsed,
                          const std::vector<AutomationAssertion>& assertions);
    std::string WriteDuel(const AutomationReportNames& names, double elapsed, VOR::CDuel& duel);
    // One solution of a solve: its steps, and the duel saved beside it (number: the solution's).
    std::string WriteSolution(const AutomationReportNames& names, const std::vector<SolutionStep>& steps,
                              int32_t number, VOR::CDuel& duel);
    static std::string SolutionText(const std::vector<SolutionStep>& steps);
    std::string WriteSolveOverall(const AutomationReportNames& names, double elapsed);
    std::string WriteChallengeSave(const AutomationReportNames& names, VOR::CDuel& duel);
    std::string WriteFrontEnd(const AutomationReportNames& names, double elapsed,
                              const std::vector<std::wstring>& missingTexts);
    // The summary of the whole run: one line per run (kind, path, repeat, result, report, seconds).
    struct SummaryLine {
        int32_t kind = -1;
        std::string path;
        int32_t repeat = 0;
        bool passed = false;
        std::string report;
        double seconds = 0.0;
    };
    bool WriteSummary(const std::vector<SummaryLine>& lines) const;

    // The duel report's text (exposed for the tests).
    static std::string DuelText(VOR::CDuel& duel, double elapsed);

private:
    bool writeText(const std::filesystem::path& path, const std::string& text) const;
    bool writeResult(const std::filesystem::path& path, const void* data, size_t size) const;
    // lasting: forced to the disk (a built challenge), else written as a report is.
    bool saveDuel(VOR::CDuel& duel, const std::filesystem::path& path, bool lasting) const;

    const IDateTimeSource& m_clock;
    std::filesystem::path m_root;
};

std::string KindName(int32_t kind);
