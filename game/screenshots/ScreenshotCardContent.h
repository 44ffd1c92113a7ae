// DataSetScreenshotContent: what a screenshot batch of the running game draws: the cards the
// data loader holds (by their card names), the decks of the deck table, the display kind from the
// card's types (plane 5, phenomenon 6) and, for each card, the board's card model: a rules object
// made from the card's `CCardSpec` with its card number (its orrery id, else its
// art id), whose presentation card (GFX::CCard) builds its face through the board's card faces
// over our art (data_gfx beside the program) and the card layout's presentation settings.
// Language switches go through the program's language switch.
//
// What a caller must know:
// - The art, the card layout and the card font load with the first model (the display must be
//   up) and go with the content. Art or a layout that cannot be read is logged once; the models
//   then have no face and BuildModel answers null (the generator skips the card).
// - The lump BuildModel answers is the model's face; ReleaseModel lets the model go with it.
// - Main thread only.
#pragma once

#include "game/gfx/board/CardFaceKit.h"
#include "game/screenshots/ScreenshotGenerator.h"

#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CObject;
}
namespace GFX {
class CCard;
}

class DataSetScreenshotContent : public ScreenshotContent {
public:
    struct Options {
        std::string artRoot;                                       // "" for data_gfx beside the program
        std::string cardLayoutFile = "\\CONFIGS\\CARD_LAYOUT.XML"; // the presentation settings
    };
    DataSetScreenshotContent();
    explicit DataSetScreenshotContent(Options options);
    ~DataSetScreenshotContent() override;
    DataSetScreenshotContent(const DataSetScreenshotContent&) = delete;
    DataSetScreenshotContent& operator=(const DataSetScreenshotContent&) = delete;

    bool HasCard(const std::string& name) override;
    bool DeckCards(const std::string& deck, std::vector<std::string>& out) override;
    std::vector<std::string> AllCards() override;
    int DisplayKind(const std::string& name) override;
    QV::Lump* BuildModel(const std::string& name) override;
    // Our faces lay planes and phenomena out landscape.
    bool ModelIsLandscape(const std::string& name) override;
    void ReleaseModel(QV::Lump* model) override;
    void SwitchLanguage(int language) override;

    // The card model whose face is that lump, or null (tests).
    const GFX::CCard* ModelOf(const QV::Lump* lump) const;
    size_t ModelCount() const { return m_cards.size(); }

private:
    struct Card;
    // The card faces and what they need, once; false when they could not be made.
    bool loadFaces();
    void releaseFaces();

    Options m_options;
    bool m_tried = false;
    GFX::CardFaceKit m_kit;
    std::vector<std::unique_ptr<Card>> m_cards;
};
