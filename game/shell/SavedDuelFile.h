// Restoring a saved duel (a ".vkt" image) from a host file into a new duel of the given
// services: the harness's reports write such files, and the undo-buffer analyser loads them.
//
// What a caller must know:
// - A file that cannot be read, is not a saved duel or does not restore gives null and the
//   reason; nothing else changes.
#pragma once

#include "rules/duel/DuelServices.h"

#include <memory>
#include <string>

namespace VOR {
class CDuel;
}

std::unique_ptr<VOR::CDuel> RestoreSavedDuelFile(const std::string& path, const VOR::DuelServices& services,
                                                 std::string& error);
// The graphical test scene as the rules find it (CDuel::LoadGraphicalTestScene): the saved duel
// under `folder`, else in the game's data folders, restored into a new duel of the services;
// null and the reason when it is not there or does not restore.
std::unique_ptr<VOR::CDuel> RestoreGraphicalTestScene(const std::string& folder, const VOR::DuelServices& services,
                                                      std::string& error);
