// The localised type line of a card ("Legendary Creature - Drake Warrior"): the supertypes and
// card types as one text key, then the separator and the sub-types. The tooltip and the card
// model show it.
//
// What a caller must know:
// - Texts come from the text table: "CARD_TYPE_<NAME>" for one supertype or card type,
//   "COMPOUND_TYPE_<NAME>_<NAME>..." for any other count, "TYPE_SEPARATOR", "SUBTYPE_SEPARATOR"
//   and "CARD_SUBTYPE_<NAME>", the names being the type registry's, upper-cased (text keys are
//   upper case). A missing text shows as its key in square brackets.
// - Sub-types keep the order in which they were added in English; in any other language they
//   follow the registry's ordering values. Spanish writes the second and later ones in lower case.
// - Reads the registry under its lock, so it may run on any thread.
#pragma once

#include <string>

namespace VOR {

class CCardCharacteristics;
class CCardType;
class CSupertype;
class CSubType;

// The line of the given sets (any may be null) in the given language type.
void BuildTypeLine(const CSupertype* supertypes, const CCardType* cardTypes, const CSubType* subTypes,
                   int languageType, std::wstring& out);
// The same in the program's current language.
void BuildTypeLine(const CCardCharacteristics& characteristics, std::wstring& out);

} // namespace VOR
