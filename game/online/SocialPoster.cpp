#include "game/online/SocialPoster.h"

#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/MetricsText.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/SoapRequestBody.h"

#include "engine/data/TextTable.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Cipher.h"
#include "engine/system/Console.h"
#include "engine/system/Format.h"
#include "engine/system/Strings.h"
#include "engine/system/Thread.h"

#include <algorithm>
#include <cstring>

using namespace VOR::Metrics;

namespace {

CSocialUICallback* g_instance = nullptr;

const char* const kSocialContractNamespace =
    "http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Social";

double nowSeconds() { return static_cast<double>(qv_Sys_MonotonicMs()) / 1000.0; }

void log(const char* line) { qv_Console_Printf("SOCIAL: %s\n", line); }

std::string narrowBytes(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(static_cast<uint32_t>(c) > 255 ? 0xA4 : static_cast<uint32_t>(c));
    return out;
}

std::wstring text(const std::string& key) { return qv_TextTable_GetNarrow(key.c_str()); }

void markServiceDown(int32_t result)
{
    if (result == QV::Metrics::RESULT_TRANSFER && GetServiceState(SERVICE_SOCIAL) == SERVICE_CONNECTED)
        SetServiceState(SERVICE_SOCIAL, SERVICE_DOWN);
}

void element(QV::SoapRequestBody& body, const char* name, const std::string& value)
{
    body.TagOpen(name);
    body.Text(value);
    body.TagClose();
}

void onPost(int32_t network, int32_t result, const std::vector<std::string>* values, int32_t)
{
    markServiceDown(result);
    if (g_instance)
        g_instance->OnPostResponse(network, result, values);
}
void onFacebookPost(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    onPost(SOCIAL_FACEBOOK, result, values, user);
}
void onTwitterPost(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    onPost(SOCIAL_TWITTER, result, values, user);
}
void onToken(int32_t result, const std::vector<std::string>* values, int32_t)
{
    markServiceDown(result);
    if (g_instance)
        g_instance->OnToken(result, values);
}

} // namespace

namespace VOR::Metrics {

SocialPost SocialPoster_Compose(int32_t kind, const std::wstring& name)
{
    SocialPost post;
    const char* prefix = kind == 1   ? "SOCIAL_MEDIA_UNLOCK_CARD_"
                         : kind == 2 ? "SOCIAL_MEDIA_UNLOCK_DECK_"
                         : kind == 4 ? "SOCIAL_MEDIA_UNLOCK_ACHIEVEMENT_"
                         : kind == 7 ? "SOCIAL_MEDIA_UNLOCK_PLANE_"
                                     : nullptr;
    if (!prefix) {
        post.description = L"NULL";
        return post;
    }
    std::wstring shown = name;
    if (kind == 1)
        qv_WStrStripBrackets(shown);
    const std::string p(prefix);
    // The texts are formats of the text table; the name and the marker are only their values.
    post.title = QV::FormatN(1023, text(p + "TITLE"), shown);
    post.description = QV::FormatN(1023, text(p + "DESCRIPTION"), L"%USERNAME%", shown);
    post.titleUrl = narrowBytes(text(p + "TITLE_URL"));
    post.imageCaption = text(p + "CAPTION");
    post.imageUrl = narrowBytes(text(p + "IMAGE_URL"));
    return post;
}

std::array<uint8_t, 16> SocialPoster_MakeStorefrontPlayerId()
{
    const uint64_t user = qv_Steam_GetSteamID();
    const uint64_t app = ContentSettingsRef().storefrontAppId;
    uint8_t key[16];
    for (int i = 0; i < 8; ++i)
        key[i] = key[i + 8] = static_cast<uint8_t>(app >> (8 * i));
    uint8_t plain[8];
    for (int i = 0; i < 8; ++i)
        plain[i] = static_cast<uint8_t>(user >> (8 * i));
    std::array<uint8_t, 16> id = {};
    qv_Cipher_RC4(key, sizeof key, plain, id.data(), 0, sizeof plain);
    return id;
}

bool SocialPoster_PlayerId(std::array<uint8_t, 16>& out)
{
    uint8_t client[16];
    if (!GetClientId(client))
        return false;
    if (std::all_of(client, client + 16, [](uint8_t b) { return b == 0; }))
        out = SocialPoster_MakeStorefrontPlayerId();
    else
        std::memcpy(out.data(), client, 16);
    return true;
}

std::string SocialPoster_GetServiceRoot(const std::string& url)
{
    const std::size_t cut = url.size() > 10 ? url.find('/', 10) : std::string::npos;
    return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string SocialPoster_GetLandingUrl(int32_t network)
{
    const int configuration = GetServerConfig();
    const std::string service = configuration >= 0 && configuration < 3 ? ServiceEndpoint(configuration, SERVICE_SOCIAL) : "";
    if (service.empty())
        return "";
    return SocialPoster_GetServiceRoot(service) +
           (network == SOCIAL_FACEBOOK ? "/Landing/FacebookAuth" : "/Landing/TwitterAuth");
}

} // namespace VOR::Metrics

// ---- the script object ---------------------------------------------------------------------------

CSocialUICallback::CSocialUICallback() { g_instance = this; }
CSocialUICallback::~CSocialUICallback()
{
    if (g_instance == this)
        g_instance = nullptr;
}

CSocialUICallback* CSocialUICallback::Instance() { return g_instance; }

const LuaMethodEntry<CSocialUICallback>* CSocialUICallback::LuaMethods()
{
    static const LuaMethodEntry<CSocialUICallback> methods[] = {
        {"Post_Facebook", &CSocialUICallback::Post_Facebook},
        {"Post_Twitter", &CSocialUICallback::Post_Twitter},
        {"Check_Facebook", &CSocialUICallback::Check_Facebook},
        {"Check_Twitter", &CSocialUICallback::Check_Twitter},
        {"Check_Authed_Twitter", &CSocialUICallback::Check_Authed_Twitter},
        {"Compose_Message", &CSocialUICallback::Compose_Message},
        {"Clear_Credentials", &CSocialUICallback::Clear_Credentials},
        {"Can_Post_To_Facebook", &CSocialUICallback::Can_Post_To_Facebook},
        {nullptr}};
    return methods;
}

int CSocialUICallback::Post_Facebook(IStack& stack)
{
    int32_t kind = 0;
    std::wstring name;
    stack.PopS32(kind).PopWideString(name);
    const SocialPost post = SocialPoster_Compose(kind, name);
    Post(&post, post.description, SOCIAL_FACEBOOK);
    return 0;
}

int CSocialUICallback::Post_Twitter(IStack& stack)
{
    std::wstring message;
    stack.PopWideString(message);
    Post(nullptr, message, SOCIAL_TWITTER);
    return 0;
}

int CSocialUICallback::Check_Facebook(IStack&) { return 0; }
int CSocialUICallback::Check_Twitter(IStack&) { return 0; }
int CSocialUICallback::Check_Authed_Twitter(IStack&) { return 0; }
int CSocialUICallback::Clear_Credentials(IStack&) { return 0; }

int CSocialUICallback::Compose_Message(IStack& stack)
{
    int32_t kind = 0;
    std::wstring name;
    stack.PopS32(kind).PopWideString(name);
    stack.PushWideStringAsWidestr(SocialPoster_Compose(kind, name).description);
    return 1;
}

int CSocialUICallback::Can_Post_To_Facebook(IStack& stack)
{
    stack.PushS32(1);
    return 1;
}

void CSocialUICallback::Post(const SocialPost* post, const std::wstring& message, int32_t network)
{
    m_result = SOCIAL_NONE;
    std::array<uint8_t, 16> player = {};
    if (!SocialPoster_PlayerId(player) || (network != SOCIAL_FACEBOOK && network != SOCIAL_TWITTER)) {
        Finish(SOCIAL_FAILED);
        return;
    }
    if (QV::Metrics::ManagerAbsent()) {
        // Nothing could ever answer: the post fails at once rather than waiting out its limit.
        log("No metrics manager: post failed.");
        Finish(SOCIAL_TIMED_OUT);
        return;
    }
    const std::string action = network == SOCIAL_TWITTER ? "PostToTwitter" : post ? "PostToFacebookWithImage"
                                                                                  : "PostToFacebook";
    QV::SoapRequestBody body;
    body.TagOpen("s:Envelope", {{"xmlns:s", QV::SOAP_ENVELOPE_NAMESPACE}});
    body.TagOpen("s:Body");
    body.TagOpen(action.c_str(), {{"xmlns", "Social"}});
    element(body, "id", QV::Metrics::GuidToString(player.data()));
    if (post && network == SOCIAL_FACEBOOK) {
        body.TagOpen("post", {{"xmlns:a", kSocialContractNamespace}});
        element(body, "a:Description", ToUtf8(post->description));
        element(body, "a:ImageCaption", ToUtf8(post->imageCaption));
        element(body, "a:ImageURL", post->imageUrl);
        element(body, "a:Title", ToUtf8(post->title));
        element(body, "a:TitleURL", post->titleUrl);
        body.TagClose();
    } else {
        element(body, "text", ToUtf8(message));
    }
    body.CloseAll();
    auto request = std::make_unique<QV::WebRequest>();
    const std::string url = ServiceEndpoint(GetServerConfig(), SERVICE_SOCIAL);
    QV::SoapRequest_Open(*request, body, url.c_str(), ("Social/ISocialService/" + action).c_str(), false);
    if (request->state != QV::WebRequest::Ready) {
        log("Soap request creation failed");
        Finish(SOCIAL_FAILED);
        return;
    }
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/" + action + "Response/" + action + "Result"};
    if (!QV::Metrics::QueueValuesRequest(0, network == SOCIAL_TWITTER ? onTwitterPost : onFacebookPost, paths, request)) {
        log("Post request refused by the queue.");
        Finish(SOCIAL_FAILED);
        return;
    }
    log("Posting...");
    m_state = SOCIAL_POSTING;
    m_postStart = nowSeconds();
}

void CSocialUICallback::OnPostResponse(int32_t network, int32_t result, const std::vector<std::string>* values)
{
    if (m_result == SOCIAL_TIMED_OUT) {
        log("Throwing away a response as already timed out.");
        return;
    }
    if (result != QV::Metrics::RESULT_OK || !values || values->size() != 1) {
        log("Post request failed.");
        Finish(SOCIAL_FAILED);
        return;
    }
    const std::string& answer = (*values)[0];
    if (answer == "Succeeded") {
        log("Post succeeded.");
        Finish(SOCIAL_SUCCEEDED);
    } else if (answer == "Failed") {
        log("Post failed.");
        Finish(SOCIAL_FAILED);
    } else if (answer == "Unauthorized") {
        log("User is unauthorized, launching auth.");
        std::array<uint8_t, 16> player = {};
        if (!SocialPoster_PlayerId(player))
            Finish(SOCIAL_FAILED);
        else if (network == SOCIAL_FACEBOOK)
            OpenFacebookAuth(player);
        else
            RequestToken(player);
    } else {
        Finish(SOCIAL_FAILED);
    }
}

void CSocialUICallback::OpenFacebookAuth(const std::array<uint8_t, 16>& player)
{
    const ContentSettings& settings = ContentSettingsRef();
    const std::string landing = SocialPoster_GetLandingUrl(SOCIAL_FACEBOOK);
    if (settings.facebookDialogHost.empty() || landing.empty()) {
        Finish(SOCIAL_FAILED);
        return;
    }
    const std::string url =
        QV::FormatN(511, "https://%s/dialog/oauth?client_id=%s&redirect_uri=%s&state=%s&scope=publish_stream&display=popup",
                    settings.facebookDialogHost, UrlEncode(settings.facebookClientId), UrlEncode(landing),
                    UrlEncode(QV::Metrics::GuidToString(player.data())));
    OpenOverlayWebPage(url);
    Finish(SOCIAL_AUTH_OPENED);
}

void CSocialUICallback::RequestToken(const std::array<uint8_t, 16>& player)
{
    const std::string redirect = QV::FormatN(511, "%s?playerID=%s", SocialPoster_GetLandingUrl(SOCIAL_TWITTER),
                                             UrlEncode(QV::Metrics::GuidToString(player.data())));
    QV::SoapRequestBody body;
    body.TagOpen("s:Envelope", {{"xmlns:s", QV::SOAP_ENVELOPE_NAMESPACE}});
    body.TagOpen("s:Body");
    body.TagOpen("GetRequestToken", {{"xmlns", "Social"}});
    element(body, "redirectURL", redirect);
    body.CloseAll();
    auto request = std::make_unique<QV::WebRequest>();
    const std::string url = ServiceEndpoint(GetServerConfig(), SERVICE_SOCIAL);
    QV::SoapRequest_Open(*request, body, url.c_str(), "Social/ISocialService/GetRequestToken", false);
    if (request->state != QV::WebRequest::Ready || QV::Metrics::ManagerAbsent()) {
        log("Soap request creation failed");
        Finish(SOCIAL_FAILED);
        return;
    }
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/GetRequestTokenResponse/GetRequestTokenResult/a:Code"};
    if (!QV::Metrics::QueueValuesRequest(0, onToken, paths, request)) {
        Finish(SOCIAL_FAILED);
        return;
    }
    log("Requesting token...");
    m_state = SOCIAL_TOKEN;
    m_tokenStart = nowSeconds();
}

void CSocialUICallback::OnToken(int32_t result, const std::vector<std::string>* values)
{
    if (m_result == SOCIAL_TIMED_OUT) {
        log("Throwing away a response as already timed out.");
        return;
    }
    const std::string& host = ContentSettingsRef().twitterApiHost;
    if (result != QV::Metrics::RESULT_OK || !values || values->size() != 1 || host.empty()) {
        Finish(SOCIAL_FAILED);
        return;
    }
    OpenOverlayWebPage(QV::FormatN(511, "https://%s/oauth/authorize?oauth_token=%s", host, UrlEncode((*values)[0])));
    Finish(SOCIAL_AUTH_OPENED);
}

void CSocialUICallback::CheckTimeout()
{
    const double now = nowSeconds();
    const ContentSettings& settings = ContentSettingsRef();
    if ((m_state == SOCIAL_POSTING && now - m_postStart > settings.postTimeoutSeconds) ||
        (m_state == SOCIAL_TOKEN && now - m_tokenStart > settings.tokenTimeoutSeconds))
        Finish(SOCIAL_TIMED_OUT);
}

void SocialPoster_CheckTimeout()
{
    if (CSocialUICallback* poster = CSocialUICallback::Instance())
        poster->CheckTimeout();
}
