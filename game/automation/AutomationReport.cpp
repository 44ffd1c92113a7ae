/*
 * Turns the outcome of automation runs into text reports and saved duels under one results root. A
 * dated report starts in BuildPaths, which makes the folder and the file base; its text is then
 * built line by line with format() and written through writeText and writeResult. Duel and
 * solution reports also save the duel beside the text, once the text has been written. Built
 * challenges and the run summary skip BuildPaths and carry no date, so a later one with the same
 * name replaces the earlier. Failures come back as false or an empty path.
 */
#include "game/automation/AutomationReport.h"

#include "engine/data/File.h"
#include "engine/data/Path.h"
#include "engine/system/Utf.h"
#include "game/automation/AutomationScript.h"
#include "game/automation/ChallengeSolver.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// printf into a string: the report lines are the format's own printf texts.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    // One call yields at most 1023 characters, so long reports are built by appending many short
    // pieces, not by one large pattern.
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (length < 0) return "";
    // vsnprintf returns the length the whole text would have needed, not what it stored. A result
    // of 1500 therefore means 1023 characters plus the terminator are in the buffer, and the
    // length is clamped to that before the copy.
    return std::string(buffer, size_t(length) < sizeof buffer ? size_t(length) : sizeof buffer - 1);
}

// Pads 0 to 9 with one zero (7 gives "07"); a negative number or one of two or more digits is
// printed as it is.
std::string twoDigits(int32_t value)
{
    return value < 10 && value >= 0 ? "0" + std::to_string(value) : std::to_string(value);
}

// Year 2024, month 3, day 7 gives "2024_03_07": the fixed order and padding make names sort by
// date.
std::string dateText(const AutomationDateTime& date)
{
    return std::to_string(date.year) + "_" + twoDigits(date.month) + "_" + twoDigits(date.day);
}

std::string timeText(const AutomationDateTime& time)
{
    return twoDigits(time.hour) + "_" + twoDigits(time.minute) + "_" + twoDigits(time.second);
}

// The order of the arguments is the order of preference. Only emptiness is tested here, so a name
// that CleanName later reduces to nothing still wins over the fallback.
std::wstring firstNonEmpty(const std::wstring& a, const std::wstring& b, const wchar_t* fallback)
{
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return fallback;
}

} // namespace

AutomationDateTime CSystemDateTime::Now() const
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r fills this caller-owned struct, where plain localtime would return a buffer
    // shared by the whole process.
    std::tm local = {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3. Nanoseconds are
    // cut down, not rounded, to milliseconds, which keeps them within 0 to 999.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            int32_t(now.tv_nsec / 1000000)};
}

// The array is indexed by the kind number, so its order has to follow those numbers. Anything
// outside 0 to 5, such as the -1 a fresh SummaryLine holds, reads "unknown".
std::string KindName(int32_t kind)
{
    static const char* const names[] = {"batch", "challenge_build", "challenge_solve", "duel", "unit", "frontend"};
    return kind >= 0 && kind < 6 ? names[kind] : "unknown";
}

// The clock is kept as a reference, not copied, so it must outlive the report.
AutomationReport::AutomationReport(const IDateTimeSource& clock, fs::path root) : m_clock(clock), m_root(std::move(root))
{
}

// A kind without a folder of its own lands in "Other", so BuildPaths still gets a usable
// sub-folder, for example when errors are reported for a kind of -1.
const char* AutomationReport::SubFolder(int32_t kind)
{
    switch (kind) {
    case SCRIPT_KIND_CHALLENGE_BUILD: return "Challenges";
    case SCRIPT_KIND_CHALLENGE_SOLVE: return "Solve";
    case SCRIPT_KIND_DUEL: return "Brannoc";
    case SCRIPT_KIND_UNIT: return "Unit";
    case SCRIPT_KIND_FRONTEND: return "FE";
    default: return "Other";
    }
}

std::wstring AutomationReport::CleanName(const std::wstring& name)
{
    // Separators go first because dropping one can bring two dots together: "./." becomes "..",
    // which the loop below then erases. The result may be empty, and callers that need a name must
    // supply one. Each pass of that loop removes two characters, so it ends.
    std::wstring out;
    for (wchar_t c : name)
        if (c != L'/' && c != L'\\') out.push_back(c);
    // ".." pieces go until none is left (taking one out may join two dots).
    for (size_t at = out.find(L".."); at != std::wstring::npos; at = out.find(L"..")) out.erase(at, 2);
    return out;
}

bool AutomationReport::BuildPaths(const std::string& subFolder, const AutomationReportNames& names, fs::path& folder,
                                  fs::path& fileBase) const
{
    // With an error_code, create_directories reports failure here instead of throwing, and a
    // folder that already exists is not an error.
    std::error_code error;
    const fs::path base = m_root / subFolder;
    fs::create_directories(base, error);
    if (error) return false;
    // The clock is read once, so the folder and the file carry the same date even if midnight
    // passes in between.
    const AutomationDateTime today = m_clock.Now();
    // Each name stands in for the other before the default is used: with only a file name
    // "goblins", both the folder and the file are called "goblins". The defaults appear again
    // below because a name such as ".." is not empty here but is empty after cleaning.
    const std::wstring folderName =
        CleanName(firstNonEmpty(names.folderName, names.fileName, L"Default_report_folder"));
    const std::wstring fileName = CleanName(firstNonEmpty(names.fileName, names.folderName, L"Default_report_file"));
    // The folder keeps the start time, so the repeats of one entry share it.
    folder = base / (qv_WStrToUtf8(folderName.empty() ? L"Default_report_folder" : folderName) + "_" +
                     dateText(today) + "_" + timeText(names.start));
    fs::create_directories(folder, error);
    if (error) return false;
    // The file takes the current time while the folder takes the start time. The third repeat of
    // "goblins", written at 14:05:09 on 7 March 2024, gets the base
    // "goblins_2024_03_07_14_05_09_3", to which the caller adds an ending.
    fileBase = folder / (qv_WStrToUtf8(fileName.empty() ? L"Default_report_file" : fileName) + "_" + dateText(today) +
                         "_" + timeText(today) + "_" + std::to_string(names.repeat));
    return true;
}

bool AutomationReport::writeText(const fs::path& path, const std::string& text) const
{
    return writeResult(path, text.data(), text.size());
}

// The folder of the path must exist already, since only the file is created here. An existing file
// of that name is replaced on success and left untouched on failure.
bool AutomationReport::writeResult(const fs::path& path, const void* data, size_t size) const
{
    // A report (and the duel saved beside it) is the result of one run, rewritten by the next: it
    // goes through a temporary beside it and a rename, so nobody ever reads half of one, but it is
    // not forced to the disk as a saved game is. A batch writes one for every script, a solve one
    // for every solution, and each would wait on the disk.
    const std::string target = path.string();
    // mkstemp needs the six X's at the very end and overwrites them in place, so this string holds
    // the real temporary name afterwards. Staying in the target's folder keeps both names on one
    // file system, which rename requires.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner alone; 0644 lets other users read the report
    // too.
    bool written = ::fchmod(fd, 0644) == 0;
    const char* bytes = static_cast<const char*>(data);
    // write may take fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is retried; an error or a count of zero ends the loop as a failure. With
    // size 0 the loop is skipped and an empty file results.
    for (size_t done = 0; written && done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += size_t(n);
    }
    // Some write errors show up only at close, so it is checked before the rename can put the file
    // in place.
    if (::close(fd) != 0) written = false;
    if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
        // Comes after the rename, when the folder's contents have really changed.
        qv_Path_ForgetListing(path.parent_path().string());
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

// Both branches write the same image and differ only in how it reaches the disk.
// qv_File_WriteAtomic signals success with 0, hence the comparison.
bool AutomationReport::saveDuel(VOR::CDuel& duel, const fs::path& path, bool lasting) const
{
    std::vector<uint8_t> image;
    duel.BuildSaveBuffer(image);
    if (!lasting) return writeResult(path, image.data(), image.size());
    return qv_File_WriteAtomic(path.string(), image.data(), image.size()) == 0;
}

// An empty result means either that there were no errors to report or that the file could not be
// written.
std::string AutomationReport::WriteScriptErrors(const AutomationReportNames& names,
                                                const std::vector<AutomationScriptError>& errors)
{
    if (errors.empty()) return "";
    AutomationReportNames errorNames = names;
    // Replaces the script's own file name in a copy, leaving the caller's names alone. As
    // BuildPaths falls back on the file name, a script without a folder name gets a folder called
    // "script_error" as well.
    errorNames.fileName = L"script_error";
    fs::path folder, base;
    if (!BuildPaths(SubFolder(names.kind), errorNames, folder, base)) return "";
    std::string text;
    for (const AutomationScriptError& error : errors) {
        text += format("Error: %s\n", AutomationNames::ErrorName(error.code));
        text += format("Line Number: %d\n\n", error.line);
    }
    const fs::path path = base.string() + ".txt";
    return writeText(path, text) ? path.string() : "";
}

std::string AutomationReport::WriteUnit(const AutomationReportNames& names, double elapsed,
                                        const std::vector<AutomationAssertion>& assertions)
{
    fs::path folder, base;
    if (!BuildPaths(SubFolder(SCRIPT_KIND_UNIT), names, folder, base)) return "";
    std::string text = format("Elapsed time: %f\n\n", elapsed);
    for (size_t i = 0; i < assertions.size(); ++i) {
        const AutomationAssertion& a = assertions[i];
        // Assertions are numbered from 0 in the order given, and success is plain equality of the
        // two integers.
        text += format("Assertion %d: %s\n", int(i), a.expected == a.actual ? "Success" : "Failure");
        text += format("Value expected: %d\n", a.expected);
        text += format("Value actual: %d\n\n", a.actual);
    }
    const fs::path path = base.string() + ".txt";
    return writeText(path, text) ? path.string() : "";
}

std::string AutomationReport::DuelText(VOR::CDuel& duel, double elapsed)
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    // Game type 1 is printed as 2HG and every other value as FFA.
    std::string text = format("%s\n\n", duel.GetGameType() == 1 ? "Duel: 2HG" : "Duel: FFA");
    text += format("Turn: %d\n", turn.GetTurnNumber());
    text += format("Phase: %s\n", AutomationNames::PhaseName(turn.GetPhase()));
    text += format("Step: %s\n\n", AutomationNames::StepName(turn.GetStep()));
    text += format("Elapsed time: %f\n\n", elapsed);
    for (int32_t t = 0; t < duel.GetTeamCount(); ++t) {
        VOR::CTeam* team = duel.GetTeamAt(t);
        if (!team) continue;
        // A team that is not eliminated counts as a winner even without a recorded win, so a duel
        // stopped early can list several winners.
        const bool winner = team->HasWon() || !team->IsEliminated();
        text += format("Team: %d\n", t);
        text += format("Outcome: %s\n", winner ? "Winner" : "Loser");
        // Player numbers restart at 0 for each team, while a skipped null team still uses up its
        // team number.
        int32_t index = 0;
        for (VOR::CPlayer* player : team->GetPlayers()) {
            const std::wstring deck = player->GetDeck() ? player->GetDeck()->GetName() : std::wstring();
            text += format("Player: %d\n", index++);
            text += format("Name: %s\n", qv_WStrToUtf8(player->GetName()).c_str());
            text += format("Deck: %s\n", qv_WStrToUtf8(deck).c_str());
            // Where a team shares its life, each of its players shows the same team total.
            text += format("Life: %d\n", team->SharesLife() ? team->GetLifeTotal() : player->GetLifeTotal());
            text += format("Cards in hand: %d\n", player->GetHandCount());
            text += format("Cards in library: %d\n", player->GetLibraryCount());
            text += format("Cards in graveyard: %d\n", player->GetGraveyardCount());
            text += "\n";
        }
    }
    return text;
}

std::string AutomationReport::WriteDuel(const AutomationReportNames& names, double elapsed, VOR::CDuel& duel)
{
    fs::path folder, base;
    if (!BuildPaths(SubFolder(SCRIPT_KIND_DUEL), names, folder, base)) return "";
    const fs::path path = base.string() + ".txt";
    if (!writeText(path, DuelText(duel, elapsed))) return "";
    const std::wstring name = CleanName(firstNonEmpty(names.fileName, names.folderName, L"Default_save_file"));
    // The result of the save is not passed on: the returned path speaks for the text report alone.
    // The save has no date in its name, only the repeat count, as in "goblins_3.vkt"; the folder
    // already carries the date and start time.
    saveDuel(duel, folder / (qv_WStrToUtf8(name) + "_" + std::to_string(names.repeat) + ".vkt"), false);
    return path.string();
}

namespace {

// A missing object or spec prints as "?", with id 0 from objectId, so a step with gaps still gives
// a full line.
std::string cardName(const VOR::CObject* object)
{
    const VOR::CCardSpec* spec = object ? object->GetSpec() : nullptr;
    return spec ? qv_WStrToUtf8(spec->GetKey()) : std::string("?");
}

uint32_t objectId(const VOR::CObject* object) { return object ? uint32_t(object->GetId()) : 0u; }

// Finds the ability by pointer identity in the object's own set, since the decision holds a
// pointer and the report wants a position. One that is not in that set gives -1 and is printed as
// "#-1".
int32_t abilityIndex(const VOR::CAIDecision& decision)
{
    if (!decision.object || !decision.ability) return -1;
    const auto& own = decision.object->GetAbilitySet().GetOwn();
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i].get() == decision.ability) return int32_t(i);
    return -1;
}

} // namespace

// Writes one block per step, in order and closed by a blank line. The objects in the decisions are
// read here, so they must still be alive when this is called.
std::string AutomationReport::SolutionText(const std::vector<SolutionStep>& steps)
{
    std::string text;
    for (size_t i = 0; i < steps.size(); ++i) {
        const SolutionStep& step = steps[i];
        const VOR::CAIDecision& d = step.decision;
        text += format("Index: %d\n", int(i));
        text += format("Turn: %d\n", step.turn);
        text += format("Phase: %s\n", AutomationNames::PhaseName(step.phase));
        text += format("Step: %s\n", AutomationNames::StepName(step.step));
        text += format("CombatState: %s\n", AutomationNames::CombatStateName(step.combatState));
        text += "Decision: ";
        switch (d.kind) {
        case VOR::CAIDecision::PASS: text += "SKIP\n"; break;
        case VOR::CAIDecision::PLAY_CARD:
            text += format("PLAY CARD %s [%08x]", cardName(d.object).c_str(), objectId(d.object));
            for (const SolutionStep::Target& target : step.targets) {
                // A player target is shown by name only; any other target also gets its id in
                // eight hex digits, which tells apart two cards of the same name.
                if (target.player) text += format(" - %s", qv_WStrToUtf8(target.name).c_str());
                else text += format(" - %s [%08x]", qv_WStrToUtf8(target.name).c_str(), target.id);
            }
            text += "\n";
            break;
        case VOR::CAIDecision::ACTIVATE_ABILITY:
            text += format("PLAY ABILITY #%d on card %s [%08x]\n", abilityIndex(d), cardName(d.object).c_str(),
                           objectId(d.object));
            break;
        case VOR::CAIDecision::DECLARE_ATTACKS:
            // The count comes first and each pairing then gets its own "Decision:" line, numbered
            // from 1, unlike the step index, which starts at 0. Declaring no attackers prints a
            // count of 0 and nothing more.
            text += format("DECLARE ATTACKER(S): %d\n", int(d.pairings.size()));
            for (size_t n = 0; n < d.pairings.size(); ++n) {
                text += format("Decision: DECLARE ATTACKER #%d - %s [%08x]\n", int(n + 1),
                               cardName(d.pairings[n].object).c_str(), objectId(d.pairings[n].object));
            }
            break;
        case VOR::CAIDecision::DECLARE_BLOCKS:
            text += format("DECLARE BLOCKER(S): %d\n", int(d.pairings.size()));
            for (size_t n = 0; n < d.pairings.size(); ++n) {
                const VOR::AIPairing& p = d.pairings[n];
                text += format("Decision: DECLARE BLOCKER #%d - %s [%08x] BLOCKING %s [%08x] \n", int(n + 1),
                               cardName(p.object).c_str(), objectId(p.object), cardName(p.attacker).c_str(),
                               objectId(p.attacker));
            }
            break;
        default: text += "UNHANDLED DECISION\n"; break;
        }
        text += "\n";
    }
    return text;
}

std::string AutomationReport::WriteSolution(const AutomationReportNames& names, const std::vector<SolutionStep>& steps,
                                            int32_t number, VOR::CDuel& duel)
{
    fs::path folder, base;
    if (!BuildPaths(SubFolder(SCRIPT_KIND_CHALLENGE_SOLVE), names, folder, base)) return "";
    // The solution number keeps apart solutions written within the same second, whose file bases
    // would otherwise be equal.
    const fs::path path = base.string() + "_solution_" + std::to_string(number) + ".txt";
    if (!writeText(path, SolutionText(steps))) return "";
    const std::wstring name = CleanName(firstNonEmpty(names.fileName, names.folderName, L"Default_save_file"));
    saveDuel(duel, folder / (qv_WStrToUtf8(name) + "_solution_" + std::to_string(number) + ".vkt"), false);
    return path.string();
}

std::string AutomationReport::WriteSolveOverall(const AutomationReportNames& names, double elapsed)
{
    fs::path folder, base;
    if (!BuildPaths(SubFolder(SCRIPT_KIND_CHALLENGE_SOLVE), names, folder, base)) return "";
    const fs::path path = base.string() + "_overall_solve_report.txt";
    return writeText(path, format("Elapsed time: %f\n\n", elapsed)) ? path.string() : "";
}

// Goes straight to the challenge folder without a dated one, so building the same output name
// again overwrites the earlier save.
std::string AutomationReport::WriteChallengeSave(const AutomationReportNames& names, VOR::CDuel& duel)
{
    std::error_code error;
    const fs::path folder = m_root / SubFolder(SCRIPT_KIND_CHALLENGE_BUILD);
    fs::create_directories(folder, error);
    if (error) return "";
    std::wstring name = CleanName(names.outputName);
    if (name.empty()) name = L"Default_challenge";
    std::string path = (folder / (qv_WStrToUtf8(name) + ".vkt")).string();
    // The stored path of a challenge keeps 127 characters.
    if (path.size() > 127) path.resize(127);
    // A built challenge is kept and played later: it is on the disk before it counts as written.
    return saveDuel(duel, path, true) ? path : "";
}

std::string AutomationReport::WriteFrontEnd(const AutomationReportNames& names, double elapsed,
                                            const std::vector<std::wstring>& missingTexts)
{
    fs::path folder, base;
    if (!BuildPaths(SubFolder(SCRIPT_KIND_FRONTEND), names, folder, base)) return "";
    std::string text;
    // With no missing texts the report holds just the elapsed time.
    for (const std::wstring& key : missingTexts) text += format("Missing text: %s\n\n", qv_WStrToUtf8(key).c_str());
    text += format("Elapsed time: %f\n\n", elapsed);
    const fs::path path = base.string() + ".txt";
    return writeText(path, text) ? path.string() : "";
}

bool AutomationReport::WriteSummary(const std::vector<SummaryLine>& lines) const
{
    std::error_code error;
    // The root is made here because no other writer needs to have run before the summary.
    fs::create_directories(m_root, error);
    if (error) return false;
    std::string text;
    for (const SummaryLine& line : lines) {
        // Each line has six tab-separated fields. The "-" keeps the report column filled when a
        // run left no report, so a reader can split on tabs.
        text += format("%s\t%s\t%d\t%s\t%s\t%.3f\n", KindName(line.kind).c_str(), line.path.c_str(), line.repeat,
                       line.passed ? "passed" : "failed", line.report.empty() ? "-" : line.report.c_str(),
                       line.seconds);
    }
    return writeText(m_root / "summary.txt", text);
}
