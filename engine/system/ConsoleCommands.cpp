// The console's built-in commands and variables: command files ("Exec"), recording ("Pipe"), the
// listings ("Help", "List"), the safe-area setting and the viewports' far clip.
#include "engine/system/Console.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Strings.h"

#include <cfloat>
#include <cstring>
#include <string>

namespace {

const char* kindText(qvConsoleKind kind)
{
    switch (kind) {
    case qvConsoleKind::Int: return "whole number";
    case qvConsoleKind::Float: return "number";
    case qvConsoleKind::String: return "text";
    case qvConsoleKind::Command: break;
    }
    return "command";
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// A help text whose first line is the synopsis ("Exec <file>\nRuns...") lists as synopsis and
// description; any other as name and text.
void listEntries()
{
    const std::vector<qvConsoleEntry*> entries = qv_Console_ListEntries();
    qv_Console_PrintLine("Commands and variables (%d):", int(entries.size()));
    for (const qvConsoleEntry* entry : entries) {
        if (qv_HasFlag(entry->Flags(), qvConsoleFlags::Hidden)) continue;
        const std::string help = qv_Console_HelpForDisplay(*entry);
        if (entry->IsVariable()) {
            qv_Console_PrintLine("  %-24s = %-10s %s", entry->Name(), entry->ValueText().c_str(),
                                 firstLine(help).c_str());
            continue;
        }
        const size_t split = help.find('\n');
        const bool synopsis =
            split != std::string::npos && help.compare(0, std::strlen(entry->Name()), entry->Name()) == 0;
        const std::string left = synopsis ? help.substr(0, split) : std::string(entry->Name());
        const std::string right = synopsis ? firstLine(help.substr(split + 1)) : firstLine(help);
        qv_Console_PrintLine("  %-37s %s", left.c_str(), right.c_str());
    }
}

void showHelp(const char* name)
{
    const qvConsoleEntry* entry = qv_Console_FindVariable(name);
    if (!entry) {
        qv_Console_PrintError("Help: no command or variable '%s'", qv_StrPrintable(name).c_str());
        return;
    }
    if (entry->IsVariable())
        qv_Console_PrintLine("%s = %s (%s)", entry->Name(), entry->ValueText().c_str(),
                             kindText(entry->Kind()));
    else
        qv_Console_PrintLine("%s (command)", entry->Name());
    const std::string help = qv_Console_HelpForDisplay(*entry);
    if (!help.empty()) qv_Console_PrintLine("%s", help.c_str());
}

void cmdExec(int argc, const char* const* argv, void*)
{
    if (argc != 1) {
        qv_Console_PrintError("Usage: Exec <file>");
        return;
    }
    qv_Console_ExecFile(argv[0]);
}

void cmdPipe(int argc, const char* const* argv, void*)
{
    if (argc == 0) {
        if (!qv_Console_PipeActive()) {
            qv_Console_PrintLine("Pipe: not recording");
            return;
        }
        qv_Console_PipeStop();
        qv_Console_PrintLine("Pipe: recording stopped");
        return;
    }
    if (argc != 1) {
        qv_Console_PrintError("Usage: Pipe <file> to record, Pipe alone to stop");
        return;
    }
    if (qv_Console_PipeStart(argv[0]) != QV_OK) {
        qv_Console_PrintError("Pipe: could not create '%s'", qv_StrPrintable(argv[0]).c_str());
        return;
    }
    qv_Console_PrintLine("Pipe: recording to '%s'", qv_StrPrintable(argv[0]).c_str());
}

void cmdHelp(int argc, const char* const* argv, void*)
{
    if (argc == 0) listEntries();
    for (int i = 0; i < argc; ++i) showHelp(argv[i]);
}

void cmdList(int, const char* const*, void*) { listEntries(); }

} // namespace

void qv_Console_RegisterBuiltins()
{
    const qvConsoleFlags none = qvConsoleFlags::None;
    qv_Console_Register("Exec", none, "Exec <file>\nRuns the commands of a .CFG file, one a line; "
                                      "blank lines and // comments are skipped.",
                        cmdExec);
    qv_Console_Register("Pipe", none, "Pipe <file>\nRecords the commands run into a file; Pipe alone "
                                      "stops recording.",
                        cmdPipe);
    qv_Console_Register("Help", none, "Help [name...]\nLists the commands and variables, or shows "
                                      "the help of the ones named.",
                        cmdHelp);
    qv_Console_Register("List", none, "List\nLists the commands and variables.", cmdList);
    // The help text keeps its printf escape; the console shows it as "the %age ...".
    qv_Console_RegisterInt("qv_SafeArea", none, "the %%age to display the safe area at. 0 = wont display",
                           0, 0, 50);
    qv_Console_RegisterFloat("vid_far_clip", none, "the far clip distance of the viewports", 10000.0f,
                             0.0f, FLT_MAX);
}
