// The folders of the user's own files on Linux: where logs go (the state folder) and where the
// user's data lives (the data folder), instead of the
// folder a program happens to be run from, which may be the source tree or read-only. The
// environment is read on every call, so a test or tool may point it elsewhere first.
#pragma once

#include <string>

// "$XDG_STATE_HOME/Brannoc" when XDG_STATE_HOME is an absolute path, else
// "$HOME/.local/state/Brannoc"; empty when neither can be formed.
std::string qv_UserFolder_State();

// "$XDG_DATA_HOME/Brannoc" when XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/Brannoc"; empty when neither can be formed. Application data the user
// keeps (profiles, the local store).
std::string qv_UserFolder_Data();

// Makes the folder and its parents when missing. False with the reason when it cannot be made or
// is not a folder.
bool qv_UserFolder_Make(const std::string& folder, std::string& error);

// Sends the script log to "SCRIPT_LOG.TXT" in the folder (made when missing); an empty folder
// means the user's state folder. False with the reason, the log path unchanged, when the folder
// cannot be had or the path is too long for the log.
bool qv_UserFolder_UseForLogs(const std::string& folder, std::string& error);
