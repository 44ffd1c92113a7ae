// A data root of our own for the deck tests: fixture cards of every rarity, the sealed pool
// definition "Q77_SEALED_POOL" over them and a constructed deck (uid 900) with unlockable cards.
#pragma once

#include "game/player/DeckRecord.h"
#include "game/player/UserOptions.h"

#include "rules/cards/CardDataRoot.h"
#include "rules/cards/Deck.h"

#include <string>

namespace deck_test {

// Builds the card files and fills the shared deck table before each test. The tests name cards by
// their index in these decks, so a change in the order of entries changes the numbers they expect.
class DeckFixture : public VOR::test::CardDataRoot {
protected:
    void Card(const std::string& file, const std::string& rarity, const std::string& cost, const std::string& type, int artId = 0)
    {
        // An empty cost leaves out the CASTING_COST element altogether, which is how the land card
        // below is written.
        VOR::test::WriteFile(root / "CARDS" / (file + ".xml"),
                             "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/><ARTID value=\"" + std::to_string(artId) +
                                 "\"/><RARITY metaname=\"" + rarity + "\"/>" + (cost.empty() ? "" : "<CASTING_COST cost=\"" + cost + "\"/>") +
                                 "<TYPE metaname=\"" + type + "\"/></Card_V2>\n");
    }

    void SetUp() override
    {
        CardDataRoot::SetUp();
        // The deck table is a single shared instance, so decks left from earlier tests are removed
        // before new ones are read.
        VOR::CDeckTable::Instance().Clear();
        std::string pool = "<Deck uid=\"77\">";
        // Index order: the pool's cards by name (the deck's own order of entries).
        for (int i = 0; i < 12; ++i) {
            const std::string n = "C" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            // Odd numbers cost red mana and even ones green, so pool index 1 is a red card.
            Card(n, "C", i % 2 ? "{R}" : "{1}{G}", "Creature");
            pool += "<Card name=\"" + n + "\"/>";
        }
        for (int i = 0; i < 4; ++i) {
            Card("U0" + std::to_string(i), "U", "{2}{R}", "Sorcery");
            pool += "<Card name=\"U0" + std::to_string(i) + "\"/>";
        }
        // After 12 commons (0 to 11) and 4 uncommons (12 to 15), these three cards take pool
        // indices 16, 17 and 18. Their art ids differ so that a chosen background can be traced to
        // its card.
        Card("R00", "R", "{3}{G}", "Creature", 501);
        Card("R01", "R", "{3}", "Artifact", 502);
        Card("M00", "M", "{4}{R}{R}", "Creature", 601);
        pool += "<Card name=\"R00\"/><Card name=\"R01\"/><Card name=\"M00\"/></Deck>";
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(pool, "Q77_SEALED_POOL.xml", -1));
        Card("MOUNTAIN", "L", "", "Land");
        // Quantity 2 makes two entries, so the main deck has indices 0 to 3: C01, C01, C03 and
        // U00.
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(
            R"(<Deck uid="900"><Card name="C01" quantity="2"/><Card name="C03"/><Card name="U00"/></Deck>)", "RED.xml", -1));
        // The unlockable cards continue the numbering: the two R00 entries and M00 are 4, 5 and 6,
        // and U03 from the promo list is 7.
        VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="1" deck_uid="900" content_pack="0">
            <Card name="R00"/><Card name="R00"/><Card name="M00"/></unlocks>)",
                                                   "RED_UNLOCK.xml");
        VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="2" deck_uid="900" content_pack="0" game_mode="2">
            <Card name="U03" unlockOrderId="4"/></unlocks>)",
                                                   "RED_PROMO.xml");
        // Merging comes last because it needs the deck and both unlock lists to be in the table.
        VOR::CDeckTable::Instance().MergeUnlocks();
    }
    void TearDown() override
    {
        VOR::CDeckTable::Instance().Clear();
        UserOptions::SetAwardHook(nullptr);
        CardDataRoot::TearDown();
    }
};

} // namespace deck_test
