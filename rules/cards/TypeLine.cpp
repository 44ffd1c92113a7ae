/*
 * Builds the line in two halves: the supertypes and card types present are joined, in id order,
 * into a single text key, and the sub-types are then looked up one by one and appended. The
 * overloads taking a CCardCharacteristics pass its sets and the current language on to the first
 * one, which does the work.
 */
#include "rules/cards/TypeLine.h"

#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/TypeRegistry.h"

#include <algorithm>
#include <vector>

namespace VOR {

namespace {

constexpr int32_t TYPE_LINE_SUPERTYPES = 4;  // supertype ids 0..3
constexpr int32_t TYPE_LINE_CARD_TYPES = 10; // card type ids 0..9

std::wstring KeyPart(std::wstring name)
{
    qv_WStrUpper(name);
    return name;
}

} // namespace

void BuildTypeLine(const CSupertype* supertypes, const CCardType* cardTypes, const CSubType* subTypes,
                   int languageType, std::wstring& out)
{
    out.clear();
    const CTypeRegistry* registry = CTypeRegistry::Instance();
    std::wstring key;
    int count = 0;
    for (int32_t id = 0; id < TYPE_LINE_SUPERTYPES; ++id) {
        if (!supertypes || !supertypes->HasSupertype(id)) continue;
        key += L'_';
        if (registry) key += KeyPart(registry->GetSupertypeName(id));
        ++count;
    }
    for (int32_t id = 0; id < TYPE_LINE_CARD_TYPES; ++id) {
        if (!cardTypes || !cardTypes->HasType(id)) continue;
        key += L'_';
        if (registry) key += KeyPart(registry->GetTypeName(id));
        ++count;
    }
    // The prefix goes in last because count is known only after both loops. A legendary creature
    // gives COMPOUND_TYPE_LEGENDARY_CREATURE, a plain one CARD_TYPE_CREATURE, and empty sets the
    // bare COMPOUND_TYPE.
    key.insert(0, count == 1 ? L"CARD_TYPE" : L"COMPOUND_TYPE");
    out += qv_TextTable_Get(std::wstring_view(key));

    if (!subTypes || subTypes->GetList().empty()) return;
    out += L' ';
    out += qv_TextTable_Get(std::wstring_view(L"TYPE_SEPARATOR"));
    out += L' ';
    std::vector<int32_t> ids = subTypes->GetList();
    // The sort is stable, so sub-types with equal ordering values stay in the order they were
    // added.
    if (languageType != QV_LANGUAGE_ENGLISH && registry)
        std::stable_sort(ids.begin(), ids.end(),
                         [registry](int32_t a, int32_t b) { return registry->CompareSubtypeOrder(a, b); });
    const std::wstring separator = qv_TextTable_Get(std::wstring_view(L"SUBTYPE_SEPARATOR"));
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += separator;
        const std::wstring name = registry ? registry->GetSubtypeName(ids[i]) : std::wstring();
        std::wstring text = qv_TextTable_Get(std::wstring_view(L"CARD_SUBTYPE_" + KeyPart(name)));
        if (languageType == QV_LANGUAGE_SPANISH && i > 0) qv_WStrLower(text);
        out += text;
    }
}

void BuildTypeLine(const CCardCharacteristics& characteristics, std::wstring& out)
{
    BuildTypeLine(characteristics.GetSupertype(), characteristics.GetCardType(), characteristics.GetSubType(),
                  qv_CurrentLanguageType(), out);
}

void CCardCharacteristics::BuildTypeLine(const CCardCharacteristics& characteristics, std::wstring& out)
{
    // The qualifier is needed: inside this member the plain name would find the member itself and
    // recurse without end.
    VOR::BuildTypeLine(characteristics, out);
}

} // namespace VOR
