// COptionsCallBack: the menus' script object "options" (class "Vor:Qelm_COptionsCallBack"): what
// the options screens ask of the game beyond the property table. "Keep" keeps the on/off options
// the screens show (subtitles, hints, tips, the duel's toggles) and the numbered ones (difficulty,
// sorts, voice-over volume, shadows) for the next start: in the signed-in profile, and in
// config.cfg for a start without one. The language row lists the languages whose
// menu texts ship and switches to another one.
//
// What a caller must know:
// - The kept options are the properties named by GameConfig::PLAYER_OPTION_KEYS and
//   PLAYER_NUMBER_KEYS; a property the screens never set keeps the value it had.
// - Numbers given by scripts are 1-based places in the language list; a place outside it answers
//   nil or false.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <string>
#include <vector>

class FrontEndManager;

// The language types whose menu texts ship below the data root (each Menus/Text table file names
// its language: <TextTable language="en">), English first, then in type order; a table without a
// language is English's.
std::vector<int32_t> ShippedLanguages(const std::string& dataRoot);
// A language's name in its own words ("English", "Deutsch"...).
std::wstring LanguageOwnName(int32_t type);

class COptionsCallBack : public CLuaClass<COptionsCallBack> {
public:
    explicit COptionsCallBack(FrontEndManager& manager) : m_manager(manager) {}
    ~COptionsCallBack() override;
    COptionsCallBack(const COptionsCallBack&) = delete;
    COptionsCallBack& operator=(const COptionsCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_COptionsCallBack"; }
    static const char* LuaGlobalName() { return "options"; }
    static const LuaMethodEntry<COptionsCallBack>* LuaMethods();

    int Keep(IStack& stack);             // keeps the on/off and numbered options shown
    int GetLanguageCount(IStack& stack); // -> count of the languages shipped
    int GetLanguageName(IStack& stack);  // int n -> the language's own name, or nil
    int GetLanguageIndex(IStack& stack); // -> the place of the language in use (1 when not listed)
    int ChooseLanguage(IStack& stack);   // int n -> bool: the program speaks it (and keeps it)

private:
    const std::vector<int32_t>& languages();
    FrontEndManager& m_manager;
    std::vector<int32_t> m_languages;
    bool m_languagesRead = false;
};
