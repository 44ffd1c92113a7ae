#include "game/online/MetricsText.h"

#include "engine/storefront/SteamUtility.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cstdio>

namespace VOR::Metrics {

namespace {

std::vector<std::string> g_overlayPages;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where the host of a URL begins and ends (past "scheme://" and any "user@"); false without a
// scheme.
bool hostSpan(std::string_view url, std::size_t& begin, std::size_t& end)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return false;
    begin = scheme + 3;
    end = url.find_first_of("/?#", begin);
    if (end == std::string_view::npos)
        end = url.size();
    const std::size_t at = url.substr(begin, end - begin).rfind('@');
    if (at != std::string_view::npos)
        begin += at + 1;
    return true;
}

bool allowedHost(const std::string& host)
{
    if (host.empty())
        return false;
    const std::vector<std::string>& hosts = ContentSettingsRef().allowedHosts;
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return ToLower(h) == host; });
}

} // namespace

ContentSettings& ContentSettingsRef()
{
    static ContentSettings settings;
    return settings;
}

std::string NormalisePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        c = c == '/' ? '\\' : upper(c);
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out += c;
    }
    return out;
}

bool EndsWith(const char* suffix, std::string_view text)
{
    if (!suffix)
        return false;
    const std::string_view s(suffix);
    const std::size_t at = text.find(s);
    return at != std::string_view::npos && at + s.size() == text.size();
}

std::string MakeNumberedName(std::string_view prefix, uint32_t n)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02u", n >= 99 ? 99u : n);
    return std::string(prefix) + digits;
}

std::string GetBracedUrl(std::string_view text)
{
    if (text.size() > 1 && text.front() == '{' && text.back() == '}')
        return std::string(text.substr(1, text.size() - 2));
    return "";
}

std::string ToLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string ToUpper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

std::string ToUtf8(std::wstring_view text) { return qv_WStrToUtf8(text); }
std::wstring ToWide(std::string_view text) { return qv_Utf8ToWStr(text); }

bool IsSafeCacheName(std::string_view name)
{
    if (name.empty() || name.front() == '\\' || name.back() == '\\')
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || c == '\\'))
            return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('\\', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string LowerSchemeAndHost(std::string_view url)
{
    std::size_t begin = 0, end = 0;
    if (!hostSpan(url, begin, end))
        return "";
    return ToLower(url.substr(0, end)) + std::string(url.substr(end));
}

std::string UrlHost(std::string_view url)
{
    std::size_t begin = 0, end = 0;
    if (!hostSpan(url, begin, end))
        return "";
    std::string_view host = url.substr(begin, end - begin);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        host = close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return ToLower(host);
}

bool IsAllowedHttpsUrl(std::string_view url)
{
    return ToLower(url.substr(0, 8)) == "https://" && allowedHost(UrlHost(url));
}

bool IsAllowedWebUrl(std::string_view url)
{
    const std::string head = ToLower(url.substr(0, 8));
    return (head == "https://" || head.rfind("http://", 0) == 0) && allowedHost(UrlHost(url));
}

void OpenOverlayWebPage(const std::string& url)
{
    if (g_overlayPages.size() >= 64)
        g_overlayPages.erase(g_overlayPages.begin());
    g_overlayPages.push_back(url);
    qv_Steam_ShowOverlayWebPage(url.c_str());
}

const std::vector<std::string>& OverlayPagesOpened() { return g_overlayPages; }
void ClearOverlayPagesOpened() { g_overlayPages.clear(); }

} // namespace VOR::Metrics
