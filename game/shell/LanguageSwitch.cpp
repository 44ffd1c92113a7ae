/*
 * Changes the running program's language and offers that as a console command. SwitchLanguage sets
 * the language type first and refreshes the text table, fonts, subtype order, network texts and
 * advert texts only once that has succeeded.
 */
#include "game/shell/LanguageSwitch.h"

#include "engine/data/TextTable.h"
#include "engine/render/Font.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "game/network/NetSlotScript.h"
#include "game/online/AdvertCache.h"
#include "rules/cards/TypeRegistry.h"

namespace {

void cmdLanguage(int argc, const char* const* argv, void*)
{
    if (argc < 1 || !argv[0]) {
        qv_Console_PrintLine("Language: %s", qv_LanguageCodeOf(qv_CurrentLanguageType()));
        return;
    }
    const int type = qv_LanguageTypeOfCode(argv[0]);
    // Type 0 means the code was not recognised; a switch that fails ends in the same message.
    if (type == 0 || !SwitchLanguage(type)) {
        qv_Console_PrintLine("Language: '%s' is no language of ours", argv[0]);
        return;
    }
    qv_Console_PrintLine("Language: %s", qv_LanguageCodeOf(type));
}

} // namespace

bool SwitchLanguage(int type)
{
    if (type < 1 || type > QV_LANGUAGE_LAST) return false;
    qvTextTable* table = qv_TextTable_Instance();
    // The type alone does not settle it: a text table still in another language goes through the
    // whole switch again.
    if (type == qv_CurrentLanguageType() && (!table || qv_TextTable_GetLanguage(table) == type)) return true;
    // Leaving here keeps the loaded texts and fonts as they were.
    if (qv_SetLanguage(type) != 0) return false;
    if (table) qv_TextTable_SetLanguage(table, type);
    qv_Font_ReloadAll();
    // The subtypes sort by the new language's ordering file.
    if (VOR::CTypeRegistry* types = VOR::CTypeRegistry::Instance()) types->LoadSubtypeOrder();
    NET::NetReloadScriptTexts();
    VOR::Metrics::ReloadAdvertTextsForLanguage();
    return true;
}

void RegisterLanguageCommand()
{
    qv_Console_Register("Language", qvConsoleFlags::None,
                        "Language [code]\nSwitches the program's texts to another language (en, fr, de, es, it, ja, ko, ru, pt).",
                        cmdLanguage);
}
