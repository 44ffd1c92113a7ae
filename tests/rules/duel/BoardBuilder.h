// Board builder for rules tests: a short text describes the objects of a scenario, one per line,
// and Build puts them into the zones of a headless duel, so a test reads as the board it plays on.
//
//   # zone        owner  label   attributes
//   battlefield   ash    bear    types=creature subtypes=1001 power=2 toughness=2 colours=green tapped
//   battlefield   ash    stolen  types=creature power=1 toughness=1 controller=brine counters=7:2
//   graveyard     brine  bolt    types=instant colours=red card=FLICKER_OF_CINDERS
//
// What a caller must know:
// - Zones: battlefield, exile, library, graveyard, hand. Owners and controllers are player names
//   in lower case: "ash" and "brine" in duel_test::TwoPlayerConfig, also "cinder" and "tide" in
//   TwoHeadedConfig. Labels name the objects for Get.
// - Each line takes a card of the owner's library (the first unused one, or the first whose card
//   name is card=NAME; a card that no library holds is made for the owner from the loaded data),
//   moves it to the zone, then overwrites what the attributes give: card
//   types and supertypes by name, sub-types by id, colours by name, power and toughness,
//   controller, counters (type id:amount, comma separated) and tapped. "none" empties a set.
//   Combat flags: attacking, blocking, blocked (an attacker that was blocked); marked gives the
//   object the duel's current filter mark.
// - Combat: keywords=flying,reach,45 sets characteristics by keyword (the script name without
//   "CHARACTERISTIC_", any case) or number; ready clears summoning sickness; attacks=NAME makes
//   an attacker of that player; mustattack=NAME adds a must-attack entry; extrablocks=N adds
//   blocks. Blocking masks (numbers, 0x... allowed): exceptby=M,M (can't be blocked except by),
//   unblockableby=M, cantblock=M, onlyblocks=M.
// - The characteristics a line sets are printed on the object: they last through the
//   state-based passes, which reset each object to its card, as a card's own do. The controller
//   is the object's base controller, which lasts as long as the object stays where it is.
//   Counters, tapped and the combat flags are the object's state and last as any state does.
// - A malformed line fails the test (ADD_FAILURE) and names the line; Build returns false then.
#pragma once

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace duel_test {

class BoardBuilder {
public:
    // Starts a new filter mark, so only the objects a line marks carry the current one.
    explicit BoardBuilder(VOR::CDuel& duel) : m_duel(duel) { m_duel.NextFilterMark(); }

    bool Build(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        bool ok = true;
        while (std::getline(lines, line)) {
            ++number;
            if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string word; words >> word;) tokens.push_back(word);
            if (tokens.empty()) continue;
            if (!buildLine(tokens)) {
                ADD_FAILURE() << "board line " << number << ": " << m_error << " in \"" << line << "\"";
                ok = false;
            }
        }
        return ok;
    }

    VOR::CObject* Get(const std::string& label) const
    {
        auto it = m_objects.find(label);
        if (it == m_objects.end()) {
            ADD_FAILURE() << "no object labelled " << label << " on the board";
            return nullptr;
        }
        return it->second;
    }

    bool Has(const std::string& label) const { return m_objects.count(label) != 0; }

    // The player whose name is the seat name with a capital first letter ("ash" is "Ash").
    VOR::CPlayer* Seat(const std::string& name) const
    {
        if (name.empty()) return nullptr;
        std::wstring wanted(name.begin(), name.end());
        wanted[0] = static_cast<wchar_t>(std::towupper(wanted[0]));
        for (VOR::CPlayer* player : m_duel.GetPlayers())
            if (player->GetName() == wanted) return player;
        return nullptr;
    }

private:
    bool fail(const std::string& why)
    {
        m_error = why;
        return false;
    }

    static std::vector<std::string> split(const std::string& text)
    {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(text);
        while (std::getline(in, part, ','))
            if (!part.empty()) parts.push_back(part);
        return parts;
    }

    static bool toInt(const std::string& text, int32_t& out)
    {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0') return false;
        out = static_cast<int32_t>(value);
        return true;
    }

    static int32_t zoneNumber(const std::string& name)
    {
        static const std::map<std::string, int32_t> zones = {{"battlefield", VOR::ZONE_BATTLEFIELD},
                                                             {"exile", VOR::ZONE_EXILE},
                                                             {"library", VOR::ZONE_LIBRARY},
                                                             {"graveyard", VOR::ZONE_GRAVEYARD},
                                                             {"hand", VOR::ZONE_HAND}};
        auto it = zones.find(name);
        return it == zones.end() ? -1 : it->second;
    }

    VOR::CObject* takeCard(VOR::CPlayer& owner, const std::string& cardName)
    {
        for (VOR::CObject* object : owner.GetLibrary()) {
            if (m_used.count(object)) continue;
            if (!cardName.empty() && (!object->GetSpec() || object->GetSpec()->GetCardName() != cardName)) continue;
            return object;
        }
        return cardName.empty() ? nullptr : makeCard(owner, cardName);
    }

    // A card that no deck holds: made for the owner from the loaded data and put in the library,
    // the owner's deck owning it as it owns the deck's cards.
    VOR::CObject* makeCard(VOR::CPlayer& owner, const std::string& cardName)
    {
        VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
        if (!loader) return nullptr;
        // A further copy of a card the deck holds shares the deck's card spec, so the two are
        // alike (the same card) as two copies dealt from one deck are.
        VOR::CardSpecPtr spec;
        for (const auto& dealt : owner.GetDeckObjects().objects)
            if (dealt->GetSpec() && dealt->GetSpec()->GetCardName() == cardName) {
                spec = dealt->GetSpecPtr();
                break;
            }
        if (!spec) spec = loader->GetCard(std::wstring(cardName.begin(), cardName.end()), VOR::CARD_LOAD_FULL);
        if (!spec) return nullptr;
        auto object = std::make_unique<VOR::CObject>(&m_duel, spec, &owner,
                                                     static_cast<VOR::ObjectId>(spec->GetOrreryNumber()), true, 0, false);
        VOR::CObject* raw = object.get();
        owner.GetDeckObjects().objects.push_back(std::move(object));
        m_duel.RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
        raw->MoveToZone(VOR::ZONE_LIBRARY, &owner, -1, 0, false);
        return raw;
    }

    static bool toMask(const std::string& text, uint32_t& out)
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0') return false;
        out = static_cast<uint32_t>(value);
        return true;
    }

    bool combatAttributes(VOR::CObject& object, std::map<std::string, std::string>& attributes)
    {
        VOR::CCardCharacteristics& c = object.GetCharacteristics();
        for (const std::string& name : split(attributes.count("keywords") ? attributes["keywords"] : "")) {
            int32_t number = 0;
            if (!toInt(name, number)) {
                std::string upper = "CHARACTERISTIC_";
                for (char ch : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                number = VOR::CCardCharacteristics::FindCharacteristic(upper);
            }
            if (number < 0 || number >= VOR::CHARACTERISTIC_NONE) return fail("unknown keyword " + name);
            c.SetCharacteristic(number, true);
        }
        if (attributes.count("ready")) object.SetSummoningSick(false);
        for (const char* key : {"attacks", "mustattack"}) {
            if (!attributes.count(key)) continue;
            VOR::CPlayer* player = Seat(attributes[key]);
            if (!player) return fail("unknown player " + attributes[key]);
            if (key[0] == 'm') {
                c.AddMustAttackPlayer(player);
                continue;
            }
            object.SetCombatState(1);
            object.SetAttackTarget(VOR::CObject::ATTACK_TARGET_PLAYER, player, nullptr);
        }
        if (attributes.count("extrablocks")) {
            int32_t count = 0;
            if (!toInt(attributes["extrablocks"], count)) return fail("extrablocks is a number");
            c.AddAdditionalBlocks(count);
        }
        for (const char* key : {"exceptby", "unblockableby", "cantblock", "onlyblocks"}) {
            if (!attributes.count(key)) continue;
            for (const std::string& text : split(attributes[key])) {
                uint32_t mask = 0;
                if (!toMask(text, mask)) return fail(std::string(key) + " takes masks, not " + text);
                if (key[0] == 'e') c.AddCantBeBlockedExceptBy(mask);
                else if (key[0] == 'u') c.AddCantBeBlockedBy(mask);
                else if (key[0] == 'c') c.AddCantBlock(mask);
                else c.AddCanOnlyBlock(mask);
            }
        }
        return true;
    }

    // The first state-based pass resets each object to its card, so the characteristics a line
    // sets become the object's printed ones: a copy of its set now, read-only as a card's is.
    static void keepCharacteristics(VOR::CObject& object, const std::map<std::string, std::string>& attributes)
    {
        static const char* const kept[] = {"types", "subtypes", "supertypes", "colours", "power",
                                           "toughness", "controller", "keywords", "mustattack", "extrablocks",
                                           "exceptby", "unblockableby", "cantblock", "onlyblocks"};
        bool any = false;
        for (const char* key : kept) any = any || attributes.count(key) != 0;
        if (!any || !object.GetSpec()) return;
        auto printed = std::make_shared<VOR::CCardCharacteristics>();
        printed->AssignRaw(object.GetCharacteristics());
        // A card prints no controller: the object's base controller gives it its control, which
        // a zone change takes back to its owner.
        printed->ReturnControl(nullptr);
        printed->MarkScriptReadOnly();
        object.SetPrintedCharacteristics(std::move(printed));
    }

    bool buildLine(const std::vector<std::string>& tokens)
    {
        if (tokens.size() < 3) return fail("a line needs a zone, an owner and a label");
        const int32_t zone = zoneNumber(tokens[0]);
        if (zone < 0) return fail("unknown zone " + tokens[0]);
        VOR::CPlayer* owner = Seat(tokens[1]);
        if (!owner) return fail("unknown owner " + tokens[1]);
        if (m_objects.count(tokens[2])) return fail("label used twice: " + tokens[2]);

        std::map<std::string, std::string> attributes;
        for (size_t i = 3; i < tokens.size(); ++i) {
            const size_t eq = tokens[i].find('=');
            attributes[tokens[i].substr(0, eq)] = eq == std::string::npos ? "" : tokens[i].substr(eq + 1);
        }
        static const std::set<std::string> known = {"types", "subtypes", "supertypes", "colours", "power",
                                                    "toughness", "controller", "counters", "tapped", "card",
                                                    "attacking", "blocking", "blocked", "marked", "keywords",
                                                    "ready", "attacks", "mustattack", "extrablocks", "exceptby",
                                                    "unblockableby", "cantblock", "onlyblocks"};
        for (const auto& [key, value] : attributes)
            if (!known.count(key)) return fail("unknown attribute " + key);

        VOR::CObject* object = takeCard(*owner, attributes.count("card") ? attributes["card"] : "");
        if (!object) return fail("no unused card left in the library of " + tokens[1]);
        m_used.insert(object);
        if (zone != VOR::ZONE_LIBRARY) {
            object->MoveToZone(static_cast<VOR::ZoneNumber>(zone), owner, 0, 0, false);
            VOR::PerformQueuedZoneMoves(m_duel); // moves onto the battlefield wait in the queue
        }
        if (object->GetZone() != zone) return fail("the move to " + tokens[0] + " was refused");

        VOR::CCardCharacteristics& c = object->GetCharacteristics();
        if (attributes.count("types")) {
            static const std::map<std::string, int32_t> types = {
                {"artifact", VOR::CARD_TYPE_ARTIFACT}, {"creature", VOR::CARD_TYPE_CREATURE}, {"enchantment", VOR::CARD_TYPE_ENCHANTMENT}, {"instant", VOR::CARD_TYPE_INSTANT}, {"land", VOR::CARD_TYPE_LAND}, {"starwarden", VOR::CARD_TYPE_STARWARDEN}, {"sorcery", VOR::CARD_TYPE_SORCERY}, {"tribal", VOR::CARD_TYPE_TRIBAL}};
            VOR::CCardType* set = c.GetWritableCardType();
            if (!set) return fail("the object has no card type set");
            set->Clear();
            for (const std::string& name : split(attributes["types"])) {
                if (name == "none") continue;
                auto it = types.find(name);
                if (it == types.end()) return fail("unknown card type " + name);
                set->AddType(it->second);
            }
        }
        if (attributes.count("supertypes")) {
            VOR::CSupertype* set = c.GetWritableSupertype();
            if (!set) return fail("the object has no supertype set");
            set->Clear();
            for (const std::string& name : split(attributes["supertypes"])) {
                if (name == "basic") set->AddSupertype(VOR::SUPERTYPE_BASIC);
                else if (name == "legendary") set->AddSupertype(VOR::SUPERTYPE_LEGENDARY);
                else if (name != "none") return fail("unknown supertype " + name);
            }
        }
        if (attributes.count("subtypes")) {
            VOR::CSubType* set = c.GetWritableSubType();
            if (!set) return fail("the object has no sub-type set");
            set->Clear();
            for (const std::string& id : split(attributes["subtypes"])) {
                int32_t value = 0;
                if (id == "none") continue;
                if (!toInt(id, value)) return fail("a sub-type is an id: " + id);
                set->AddSubtype(value);
            }
        }
        if (attributes.count("colours")) {
            static const std::map<std::string, int32_t> colours = {{"white", VOR::COLOUR_WHITE},
                                                                   {"blue", VOR::COLOUR_BLUE},
                                                                   {"black", VOR::COLOUR_BLACK},
                                                                   {"red", VOR::COLOUR_RED},
                                                                   {"green", VOR::COLOUR_GREEN}};
            VOR::CColour colour;
            for (const std::string& name : split(attributes["colours"])) {
                if (name == "none") continue;
                auto it = colours.find(name);
                if (it == colours.end()) return fail("unknown colour " + name);
                colour.AddColour(it->second);
            }
            c.SetColour(colour);
        }
        for (const char* key : {"power", "toughness"}) {
            if (!attributes.count(key)) continue;
            int32_t value = 0;
            if (!toInt(attributes[key], value)) return fail(std::string(key) + " is a number");
            if (key[0] == 'p') c.SetPower(value);
            else c.SetToughness(value);
        }
        if (attributes.count("controller")) {
            VOR::CPlayer* controller = Seat(attributes["controller"]);
            if (!controller) return fail("unknown controller " + attributes["controller"]);
            c.SetController(controller);
            // A reset to the card gives control back to the base controller.
            object->SetBaseControllerPlayer(controller);
        }
        if (attributes.count("counters")) {
            for (const std::string& entry : split(attributes["counters"])) {
                const size_t colon = entry.find(':');
                int32_t type = 0, amount = 0;
                if (colon == std::string::npos || !toInt(entry.substr(0, colon), type) ||
                    !toInt(entry.substr(colon + 1), amount))
                    return fail("counters are type:amount, not " + entry);
                object->AddCounters(type, amount);
            }
        }
        if (attributes.count("tapped")) object->SetTapped(true);
        if (attributes.count("attacking")) object->SetCombatState(1);
        if (attributes.count("blocking")) object->SetCombatState(3);
        if (attributes.count("blocked")) {
            object->SetCombatState(1);
            object->SetWasBlocked(true);
        }
        if (attributes.count("marked")) object->SetFilterMark(m_duel.GetFilterMark());
        if (!combatAttributes(*object, attributes)) return false;
        keepCharacteristics(*object, attributes);
        m_objects[tokens[2]] = object;
        return true;
    }

    VOR::CDuel& m_duel;
    std::map<std::string, VOR::CObject*> m_objects;
    std::set<VOR::CObject*> m_used;
    std::string m_error;
};

} // namespace duel_test
