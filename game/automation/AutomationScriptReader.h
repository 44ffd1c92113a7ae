// XMLAutomationScriptHandler: reads an automation script through the engine's XML layer. In
// queue mode it reads only what fills the run queue (a batch file's "SCRIPT" elements, or one
// entry for any other script); in run mode it reads the whole script into its contents: root
// settings, the duel set-up of its player and deck elements, actions, assertions, win
// conditions and front-end commands.
//
// What a caller must know:
// - A misspelt element name, a value outside its table, a team or player outside 0..3, a name
//   of 128 characters or more, an action without its "team_id", and a "SCRIPT" count below 1
//   are each recorded as an error {line, 1}. A misspelt or out-of-range element is dropped; a
//   bad enumerated value stops that element's attributes (those before it stand) and the
//   element is kept, so the run still fails on the error.
// - The XML layer refuses entity declarations and never reads anything external.
#pragma once

#include "engine/data/XmlHandler.h"
#include "game/automation/AutomationScript.h"

#include <cstdint>
#include <string>
#include <vector>

// Everything one run-mode read gives.
struct AutomationScriptContents {
    int32_t kind = SCRIPT_KIND_NONE;
    std::wstring outputName;
    std::wstring reportFolderName;
    std::wstring reportFileName;
    bool combatAnimations = false;
    int32_t playerProgressState = 0;
    bool hasSeed = false;
    uint32_t seed = 0;
    // Ours: the computer opponent's level (0..3) the script's duels play at; -1: the duel's own.
    int32_t aiDifficulty = -1;
    AutomationSetup setup;
    int32_t currentTeam = -1;
    int32_t currentPlayer = -1;
    std::vector<AutomationAction> actions;
    std::vector<AutomationAssertion> assertions;
    std::vector<AutomationWinCondition> winConditions;
    std::vector<AutomationCommand> commands;
    std::vector<AutomationScriptError> errors;
};

class XMLAutomationScriptHandler : public QV::XMLHandler<std::wstring> {
public:
    enum Mode { QUEUE,
                RUN };

    // Queue mode appends to the queue (selectedPath names the entry of a script that is not a
    // batch); run mode fills the contents.
    XMLAutomationScriptHandler(Mode mode, AutomationScriptContents& contents, std::vector<AutomationScriptEntry>& queue,
                               std::string selectedPath);

    void setDocumentLocator(const QV::XMLLocator& locator) override { m_locator = &locator; }
    void startElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName,
                      const QV::XMLAttributes<std::wstring>& attributes) override;
    void endElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName) override;
    void fatalError(const QV::XMLParseError& error) override;

    // The kind the root element named (-1 none).
    int32_t GetRootKind() const { return m_rootKind; }
    const std::string& GetParseError() const { return m_parseError; }

private:
    enum Section : int32_t {
        SECTION_SKIP = -1,
        SECTION_BATCH = 0,
        SECTION_PLAYER = 6,
        SECTION_DECK = 7,
        SECTION_ACTIONS = 8,
        SECTION_ASSERTIONS = 9,
        SECTION_WIN_CONDITIONS = 10,
        SECTION_COMMANDS = 11,
        SECTION_IGNORED_DECK = 12,
    };

    int32_t line() const { return m_locator ? m_locator->getLineNumber() : 0; }
    void error(int32_t code = SCRIPT_ERROR_BAD_ACTION);
    void readRoot(int32_t kind, const QV::XMLAttributes<std::wstring>& attributes);
    void readScriptEntry(const QV::XMLAttributes<std::wstring>& attributes);
    void readPlayer(const QV::XMLAttributes<std::wstring>& attributes);
    void readDeck(const QV::XMLAttributes<std::wstring>& attributes);
    void readDeckEntry(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes);
    void readAction(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes);
    void readAssertion(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes);
    void readWinCondition(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes);
    void readCommand(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes);
    static const wchar_t* closingName(int32_t section, int32_t rootKind);

    Mode m_mode;
    AutomationScriptContents& m_contents;
    std::vector<AutomationScriptEntry>& m_queue;
    std::string m_selectedPath;
    const QV::XMLLocator* m_locator = nullptr;
    std::vector<int32_t> m_sections;
    int32_t m_rootKind = SCRIPT_KIND_NONE;
    std::string m_parseError;
};

// Reads a whole file (a data path or a host path the file layer resolves) in the mode; false
// with the reason when it cannot be opened or parsed.
bool ReadAutomationScript(const std::string& path, XMLAutomationScriptHandler& handler, std::string& error);
