// Cards written by a test: the text goes to a file in a fresh temporary folder, the data loader
// reads it (holding its lock) and the folder is removed again. The card stays loaded: a test
// finds it by name, or keeps what LoadTestCard answers.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace duel_test {

// Loads the card's text as the file name.xml; null when no temporary folder could be made or
// the loader did not take the card.
inline VOR::CardSpecPtr LoadTestCard(const std::string& name, const std::string& text)
{
    char pattern[] = "/tmp/brannoc_card_XXXXXX";
    if (!::mkdtemp(pattern)) return nullptr;
    const std::filesystem::path folder = pattern;
    const std::string file = name + ".xml";
    {
        std::ofstream(folder / file) << text;
        VOR::DataLoaderLock lock;
        VOR::CCardSpec::LoadCardFile((folder / file).string(), file);
    }
    std::filesystem::remove_all(folder);
    return VOR::CDataLoader::Instance()->FindLoadedCard(std::wstring(name.begin(), name.end()));
}

} // namespace duel_test
