// DataSetScreenshotContent: what a screenshot batch of the running game draws: the cards the
// data loader holds (by their card names), the decks of the deck table, the display kind from the
// card's types (plane 5, phenomenon 6) and, for each card, a plate lump in the card's size: a
// face in a colour of its own worked out from its name, with a pale band across its top third.
// The plate stands in for the board's card model until the batch builds that model through the
// duel presentation. Language switches go through the program's language switch. Main thread only.
#pragma once

#include "game/ScreenshotGenerator.h"

#include <vector>

namespace QV {
class Material;
}

class DataSetScreenshotContent : public ScreenshotContent {
public:
    DataSetScreenshotContent() = default;
    ~DataSetScreenshotContent() override;
    DataSetScreenshotContent(const DataSetScreenshotContent&) = delete;
    DataSetScreenshotContent& operator=(const DataSetScreenshotContent&) = delete;

    bool HasCard(const std::string& name) override;
    bool DeckCards(const std::string& deck, std::vector<std::string>& out) override;
    std::vector<std::string> AllCards() override;
    int DisplayKind(const std::string& name) override;
    QV::Lump* BuildModel(const std::string& name) override;
    void SwitchLanguage(int language) override;

private:
    QV::Lump* Plate(const char* name, float width, float height, uint32_t argb);
    std::vector<QV::Material*> m_materials;
};
