/*
 * Answers the options screens' language questions and passes the keep request on to the front-end
 * manager. The first language question scans the menu text folder and stores a sorted list of
 * language types; count, name, index and choice then work on that stored list. Scripts count its
 * places from 1, so each method shifts by one between a script's number and the vector's index.
 * Switching a language goes to the manager's host, which also says which language is in use.
 */
#include "game/frontend/OptionsCallBack.h"

#include "game/frontend/FrontEndManager.h"

#include "engine/script/IStack.h"
#include "engine/system/Language.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The language code a table file's opening names ("" when it names none): the attribute
// language="xx" of its TextTable element, read from the file's first 4 KB.
std::string tableLanguage(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    // A file shorter than 4096 bytes ends the read early, but gcount still holds what arrived.
    // Cutting to it keeps the padding zeros out of the search; an unopened file leaves an empty
    // text and answers "".
    head.resize(size_t(in.gcount()));
    const size_t table = head.find("<TextTable");
    if (table == std::string::npos) return "";
    // The search stops at the tag's closing bracket, so a language attribute of a later element is
    // not taken for the table's own.
    const size_t close = head.find('>', table);
    const std::string element = head.substr(table, close == std::string::npos ? std::string::npos : close - table);
    const size_t at = element.find("language=\"");
    if (at == std::string::npos) return "";
    // 10 is the length of language=" with its quote: found at 11, the code starts at 21, and a
    // closing quote at 23 gives two letters.
    const size_t start = at + 10, end = element.find('"', start);
    return end == std::string::npos ? "" : element.substr(start, end - start);
}

} // namespace

std::vector<int32_t> ShippedLanguages(const std::string& dataRoot)
{
    namespace fs = std::filesystem;
    std::vector<int32_t> found;
    std::error_code error;
    const fs::path folder = fs::path(dataRoot) / "Menus" / "Text";
    // With the error code overloads a missing folder does not throw: the loop is skipped and the
    // list stays empty.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".xml") continue;
        const std::string code = tableLanguage(it->path());
        const int type = code.empty() ? int(QV_LANGUAGE_ENGLISH) : qv_LanguageTypeOfCode(code);
        // Type 0 is left out, and several tables of one language give one entry.
        if (type != 0 && std::find(found.begin(), found.end(), type) == found.end()) found.push_back(type);
    }
    // Directory order is unspecified; sorting gives the scripts' numbers a fixed meaning.
    std::sort(found.begin(), found.end());
    return found;
}

std::wstring LanguageOwnName(int32_t type)
{
    switch (type) {
    case QV_LANGUAGE_ENGLISH: return L"English";
    case QV_LANGUAGE_FRENCH: return L"Fran\u00e7ais";
    case QV_LANGUAGE_GERMAN: return L"Deutsch";
    case QV_LANGUAGE_SPANISH: return L"Espa\u00f1ol";
    case QV_LANGUAGE_ITALIAN: return L"Italiano";
    case QV_LANGUAGE_JAPANESE: return L"\u65e5\u672c\u8a9e";
    case QV_LANGUAGE_KOREAN: return L"\ud55c\uad6d\uc5b4";
    case QV_LANGUAGE_RUSSIAN: return L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439";
    case QV_LANGUAGE_PORTUGUESE: return L"Portugu\u00eas";
    default: return L"English";
    }
}

COptionsCallBack::~COptionsCallBack() = default;

const LuaMethodEntry<COptionsCallBack>* COptionsCallBack::LuaMethods()
{
    using S = COptionsCallBack;
    static const LuaMethodEntry<S> methods[] = {
        {"Keep", &S::Keep},
        {"GetLanguageCount", &S::GetLanguageCount},
        {"GetLanguageName", &S::GetLanguageName},
        {"GetLanguageIndex", &S::GetLanguageIndex},
        {"ChooseLanguage", &S::ChooseLanguage},
        {nullptr},
    };
    return methods;
}

const std::vector<int32_t>& COptionsCallBack::languages()
{
    // A flag, not an emptiness test, marks the scan as done, so an empty result is not scanned for
    // again.
    if (!m_languagesRead) {
        m_languages = ShippedLanguages(m_manager.Host().DataRoot());
        m_languagesRead = true;
    }
    return m_languages;
}

int COptionsCallBack::Keep(IStack&)
{
    m_manager.KeepPlayerOptions();
    return 0;
}

int COptionsCallBack::GetLanguageCount(IStack& stack)
{
    stack.PushS32(int32_t(languages().size()));
    return 1;
}

int COptionsCallBack::GetLanguageName(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    const auto& list = languages();
    // The test for n < 1 comes first because a negative n would turn into a huge size_t.
    if (n < 1 || size_t(n) > list.size()) stack.PushNil();
    else stack.PushWideStringAsWidestr(LanguageOwnName(list[size_t(n - 1)]));
    return 1;
}

int COptionsCallBack::GetLanguageIndex(IStack& stack)
{
    const auto& list = languages();
    const auto at = std::find(list.begin(), list.end(), m_manager.Host().Language());
    stack.PushS32(at == list.end() ? 1 : int32_t(at - list.begin()) + 1);
    return 1;
}

int COptionsCallBack::ChooseLanguage(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    const auto& list = languages();
    if (n < 1 || size_t(n) > list.size()) {
        stack.PushBool(false);
        return 1;
    }
    const int32_t type = list[size_t(n - 1)];
    // The language already in use answers true without asking the host to switch.
    stack.PushBool(type == m_manager.Host().Language() || m_manager.Host().ChooseLanguage(type));
    return 1;
}
