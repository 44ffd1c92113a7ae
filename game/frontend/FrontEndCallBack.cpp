// The "frontend" object's method table and its methods that steer the front end and the
// application, the loading hints, the virtual keyboard and the texts; the display, input, sound
// and lighting methods are in FrontEndCallBackDisplay.cpp and FrontEndCallBackSound.cpp.
#include "game/frontend/FrontEndCallBack.h"

#include "game/automation/AutomationManager.h"
#include "game/frontend/FrontEndManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/render/Viewport.h"
#include "menu/system/Lube.h"

#include <cctype>

// The table is expanded from BRANNOC_FRONTEND_METHODS, so its order is the list's order and each
// script name is exactly the member's name. A method added to the list needs a definition, or the
// program will not link. The entry with the null name ends the table.
const LuaMethodEntry<CFrontEndCallBack>* CFrontEndCallBack::LuaMethods()
{
    static const LuaMethodEntry<CFrontEndCallBack> methods[] = {
#define X(name) {#name, &CFrontEndCallBack::name},
        BRANNOC_FRONTEND_METHODS(X)
#undef X
            {nullptr},
    };
    return methods;
}

// Counts up to the entry with the null name, which is not included.
size_t CFrontEndCallBack::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CFrontEndCallBack>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

// Hands out a reference to one static that starts false, so a write through it is seen by every
// CFrontEndCallBack object until the process ends.
bool& CFrontEndCallBack::PlayedLogo()
{
    static bool played = false;
    return played;
}

bool CFrontEndCallBack::IsBrowsableUrl(const std::string& url)
{
    size_t schemeEnd = 0;
    auto startsWith = [&](const char* scheme) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (url.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        schemeEnd = n;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    if (schemeEnd >= url.size() || url[schemeEnd] == '/') return false; // no host
    // Reading the bytes as unsigned keeps UTF-8 bytes above 0x7f from turning negative and being
    // taken for control characters; they pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// ---- steering ---------------------------------------------------------------------------------------

int CFrontEndCallBack::quit(IStack&)
{
    m_manager.Host().Quit();
    return 0;
}

int CFrontEndCallBack::show_ui(IStack&)
{
    m_manager.ShowMenus();
    return 0;
}

int CFrontEndCallBack::hide_ui(IStack&)
{
    m_manager.HideMenus();
    return 0;
}

// The changed flag is raised even when no controller was forced.
int CFrontEndCallBack::reset_forced_controllers(IStack&)
{
    m_manager.forcedControllers.fill(false);
    m_manager.forcedControllersChanged = true;
    return 0;
}

// Without a viewport the call does nothing, and the script is not told.
int CFrontEndCallBack::activateFrontendViewport(IStack&)
{
    if (qvViewport* viewport = m_manager.Viewport()) viewport->active = 1;
    return 0;
}

int CFrontEndCallBack::deactivateFrontendViewport(IStack&)
{
    if (qvViewport* viewport = m_manager.Viewport()) viewport->active = 0;
    return 0;
}

int CFrontEndCallBack::ReachedStartScreen(IStack&)
{
    m_manager.SetStartScreenReached(true);
    return 0;
}

// Reads the flag, or sets it first when an argument is given; either way the value pushed is the
// one now in force.
int CFrontEndCallBack::PlayedLogoThisBoot(IStack& stack)
{
    if (stack.Size() > 0) {
        bool value = false;
        stack.PopBool(value);
        PlayedLogo() = value;
    }
    stack.PushBool(PlayedLogo());
    return 1;
}

int CFrontEndCallBack::LaunchBrowser(IStack& stack)
{
    std::string url;
    stack.PopString(url);
    // This test must stay ahead of SpawnBrowser, since the URL comes straight from a script. A
    // refused address is only reported on the error output; the script gets no result in either
    // case.
    if (!IsBrowsableUrl(url)) {
        std::fprintf(stderr, "Brannoc: frontend:LaunchBrowser refused \"%s\" (only http and https addresses open)\n",
                     url.c_str());
        return 0;
    }
    // The URL is a list element of its own, so characters such as "&" or ";" in it stay part of
    // the one argument.
    m_manager.Host().SpawnBrowser({"xdg-open", url});
    return 0;
}

int CFrontEndCallBack::OpenBrowserAtPage(IStack&) { return 0; }
int CFrontEndCallBack::RateGame(IStack&) { return 0; }

int CFrontEndCallBack::LockPlayers(IStack&)
{
    m_manager.LockPlayers();
    return 0;
}

// The argument is optional; leaving it out means no reset.
int CFrontEndCallBack::UnlockPlayers(IStack& stack)
{
    bool reset = false;
    if (stack.Size() > 0) stack.PopBool(reset);
    m_manager.UnlockPlayers(reset);
    return 0;
}

int CFrontEndCallBack::LoadRemaningPlanes(IStack&)
{
    m_manager.LoadRemainingPlanes();
    return 0;
}

int CFrontEndCallBack::IsLoadingThreadActive(IStack& stack)
{
    stack.PushBool(m_manager.Host().Loading().Active());
    return 1;
}

int CFrontEndCallBack::AreWePaused(IStack& stack)
{
    stack.PushBool(m_manager.Host().Paused());
    return 1;
}

int CFrontEndCallBack::AreWeInVsTransition(IStack& stack)
{
    stack.PushBool(m_manager.Host().InVersusTransition());
    return 1;
}

int CFrontEndCallBack::WeOnline(IStack& stack)
{
    stack.PushBool(true);
    return 1;
}

int CFrontEndCallBack::ContentPackTesting(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    int32_t state = -1;
    // True only when the host knows the pack and its state is 0; a failed lookup is false whatever
    // was left in state.
    stack.PushBool(m_manager.Host().ContentPackState(id, state) && state == 0);
    return 1;
}

// Despite its name this pushes a number: the length of the first slot's display name, or 0 without
// slots, a player or the player's options. Lua treats 0 as true, so a script has to compare the
// result with 0 rather than test it directly.
int CFrontEndCallBack::isPlayerProfilerCreated(IStack& stack)
{
    int32_t length = 0;
    if (CPlayerSlots* slots = m_manager.Host().PlayerSlots())
        if (Player* player = slots->GetPlayer(0); player && player->options) length = int32_t(player->DisplayName().size());
    stack.PushS32(length);
    return 1;
}

// Builds the list from the "Automation_Scripts" folder under the data root. The methods below for
// counting, naming and starting scripts ask the same automation object, so a script calls this one
// first. Without automation it does nothing.
int CFrontEndCallBack::PopulateAutomationScriptList(IStack&)
{
    if (AutomationManager* automation = m_manager.Host().Automation())
        automation->BuildScriptList(m_manager.Host().DataRoot() + "/Automation_Scripts");
    return 0;
}

int CFrontEndCallBack::GetAutomationScriptCount(IStack& stack)
{
    AutomationManager* automation = m_manager.Host().Automation();
    stack.PushU32(automation ? uint32_t(automation->GetScriptCount()) : 0u);
    return 1;
}

// Pushes nil both without automation and when the manager has no script at that index, so the
// script always gets exactly one result.
int CFrontEndCallBack::GetAutomationScriptByIndex(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    std::string name;
    AutomationManager* automation = m_manager.Host().Automation();
    if (automation && automation->GetScriptByIndex(index, name)) stack.PushString(name);
    else stack.PushNil();
    return 1;
}

int CFrontEndCallBack::StartAutomationScriptByIndex(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    if (AutomationManager* automation = m_manager.Host().Automation()) automation->StartScriptByIndex(index);
    return 0;
}

// ---- loading hints ------------------------------------------------------------------------------------

int CFrontEndCallBack::FlipLoadingHint(IStack& stack)
{
    stack.PushBool(m_manager.Hints().Flip());
    return 1;
}

int CFrontEndCallBack::AcquireLoadingHint(IStack& stack)
{
    stack.PushWideStringAsWidestr(m_manager.Hints().Choose());
    return 1;
}

// Pushes five results in a fixed order: the hint text, whether a banner was chosen, the banner's
// image name and its two values. The banner's fields are read after Choose() has run, so whatever
// that call changes in them is in this answer.
int CFrontEndCallBack::AcquireBannerMsg(IStack& stack)
{
    LoadingHints& hints = m_manager.Hints();
    stack.PushWideStringAsWidestr(hints.Choose());
    stack.PushBool(hints.bannerChosen);
    std::string image;
    // Keeps at most 255 characters and only the low byte of each, so image names have to be plain
    // ASCII: a character 0x0141 would come out as 0x41, "A".
    for (wchar_t c : hints.bannerImage.substr(0, 255)) image += char(c & 0xff);
    stack.PushString(image);
    stack.PushU32(uint32_t(hints.bannerValues[0]));
    stack.PushU32(uint32_t(hints.bannerValues[1]));
    return 5;
}

int CFrontEndCallBack::ResetLoadingScreenStartTime(IStack&)
{
    m_manager.Hints().ResetTimer();
    return 0;
}

// ---- virtual keyboard (this platform has none: the requests are kept) -------------------------------

int CFrontEndCallBack::ShowVirtualKeyboard(IStack& stack)
{
    const int arguments = stack.Size();
    // -2 marks a value that was not given, so a script that passes -2 itself is ignored too. With
    // the screen alone, the length is 256.
    int32_t screen = -2, length = -2;
    if (arguments == 1) {
        stack.PopS32(screen);
        length = 256;
    } else if (arguments == 2) {
        stack.PopS32(screen).PopS32(length);
    } else {
        return 0; // three or more end in the binding's count error
    }
    if (screen == -2 || length == -2) return 0;
    // Both values are written only after the checks, so a refused call leaves the last request as
    // it was.
    m_manager.virtualKeyboardScreen = screen;
    m_manager.virtualKeyboardLength = length;
    return 0;
}

int CFrontEndCallBack::CloseVirtualKeyboard(IStack&) { return 0; }
int CFrontEndCallBack::GetTextFromVirtualKeyboard(IStack&) { return 0; }

// There is no keyboard to wait for: the scripts are told it has finished.
int CFrontEndCallBack::HasVirtualKeyboardFinished(IStack& stack)
{
    stack.PushBool(true);
    return 1;
}

// The text is taken off the stack and dropped, so the argument is accepted without effect.
int CFrontEndCallBack::SetAppleKeyboardText(IStack& stack)
{
    std::string text;
    stack.PopString(text);
    return 0;
}

// ---- texts and localised art --------------------------------------------------------------------------

int CFrontEndCallBack::GetLocalisedQ75LogoScreenName(IStack& stack)
{
    const int32_t language = m_manager.Host().Language();
    stack.PushChars(language == 8 ? "LOGO_Q75_JP" : language == 10 ? "LOGO_QELM_KR"
                                                                   : "LOGO_Q75");
    return 1;
}

int CFrontEndCallBack::GetLocalisedQ75CarouselLogo(IStack& stack)
{
    stack.PushChars("LOGO_vor");
    return 1;
}

int CFrontEndCallBack::GetNonFadingAnimationName(IStack& stack)
{
    stack.PushChars("Q76_logo_nofade");
    return 1;
}

int CFrontEndCallBack::GetFadingAnimationName(IStack& stack)
{
    stack.PushChars("Q76_logo");
    return 1;
}

namespace {
// The language folder of the localised art: the "languageDefines" number's two letters.
std::string languageFolder(int32_t language)
{
    // The folder ends in a backslash so that a file name can follow directly. A number without a
    // case, such as 1 or 9, falls back to English, so the result is never empty.
    switch (language) {
    case 2: return "FR\\";
    case 3: return "DE\\";
    case 4: return "ES\\";
    case 5: return "IT\\";
    case 8: return "JA\\";
    case 10: return "KO\\";
    case 11: return "RU\\";
    case 12: return "PT_BR\\";
    default: return "EN\\";
    }
}

// Builds a text key and pushes it without looking it up: the prefix "ACHIEVEMENT_NAME_" and id 12
// give "ACHIEVEMENT_NAME_12". The id is not checked, and widening character by character is enough
// because prefix and digits are ASCII.
int pushKey(IStack& stack, const char* prefix)
{
    int32_t id = 0;
    stack.PopS32(id);
    const std::string key = prefix + std::to_string(id);
    stack.PushWideStringAsWidestr(std::wstring(key.begin(), key.end()));
    return 1;
}
} // namespace

int CFrontEndCallBack::GetMarketStoolLocale(IStack& stack)
{
    stack.PushString(languageFolder(m_manager.Host().Language()));
    return 1;
}

int CFrontEndCallBack::GetInfographicLocale(IStack& stack)
{
    stack.PushString("infographics\\" + languageFolder(m_manager.Host().Language()));
    return 1;
}

int CFrontEndCallBack::GetStarwardenCardsLocale(IStack& stack)
{
    const int32_t language = m_manager.Host().Language();
    // Spanish is the exception in this folder: language 4 gives "SP\" where languageFolder would
    // give "ES\". The other languages share the common names, so 2 gives
    // "BiosScreen\sw_bio_cards\FR\".
    stack.PushString("BiosScreen\\sw_bio_cards\\" + (language == 4 ? std::string("SP\\") : languageFolder(language)));
    return 1;
}

// Does not use languageFolder, because only languages 8 and 10 get a folder of their own here;
// French, for one, gets "EN\".
int CFrontEndCallBack::GetBoosterGraphicLocale(IStack& stack)
{
    const int32_t language = m_manager.Host().Language();
    stack.PushChars(language == 8 ? "JA\\" : language == 10 ? "KO\\"
                                                            : "EN\\");
    return 1;
}

// The text narrowed to single bytes (each character's low byte); nil without the key.
int CFrontEndCallBack::GetLocaleAsciiString(IStack& stack)
{
    std::string key;
    stack.PopString(key);
    // The table's existence is tested first, so the key is looked up only when there is a table.
    if (!qv_TextTable_Instance() || !qv_TextTable_ContainsNarrow(key.c_str())) {
        stack.PushNil();
        return 1;
    }
    std::string text;
    for (wchar_t c : qv_TextTable_GetNarrow(key.c_str())) text += char(c & 0xff);
    stack.PushString(text);
    return 1;
}

// The name comes without its extension. ".TDX" is tried first and ".IMG" only when that does not
// resolve, so path holds the first match.
int CFrontEndCallBack::ImageExists(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    std::string path;
    bool found = qv_FileSystem_ResolveDataPath(name + ".TDX", path) || qv_FileSystem_ResolveDataPath(name + ".IMG", path);
    // A resolved path is not enough: the file must also open. It is closed again at once, as
    // nothing is read from it.
    if (found) {
        qvFile* file = qv_File_Open(path, "rb");
        found = file != nullptr;
        if (file) qv_File_Close(file);
    }
    stack.PushBool(found);
    return 1;
}

// ---- achievements and the player's option flags -------------------------------------------------------

// The key itself.
int CFrontEndCallBack::GetGlobalAchievementDisplayName(IStack& stack) { return pushKey(stack, "ACHIEVEMENT_NAME_"); }
// The key itself.
int CFrontEndCallBack::GetGlobalAchievementDisplayDesc(IStack& stack) { return pushKey(stack, "ACHIEVEMENT_DESC_"); }
// The key itself.
int CFrontEndCallBack::GetGlobalAchievementDisplayHowTo(IStack& stack) { return pushKey(stack, "ACHIEVEMENT_HOWTO_"); }
