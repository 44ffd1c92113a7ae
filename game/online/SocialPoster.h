// Social posting: the script object "social" (class "Vor:Qelm_CSocialUICallback") announces an
// unlock on Facebook or posts a text on Twitter through the social service, which answers
// "Succeeded", "Failed" or "Unauthorized". Unauthorized opens the network's authorisation page
// in the storefront overlay (Facebook's OAuth dialog directly, Twitter's after a request token);
// every value put into those addresses is URL-encoded. A post without a metrics manager fails at
// once; one past its time-out (a setting, in seconds) ends with result 4. The player id is the
// client id, or, when that is all zero, the storefront user's id enciphered with RC4 under the
// product's storefront id (the service's identifier, not a protection). Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VOR::Metrics {

enum SocialPostState : int32_t { SOCIAL_IDLE = 2,
                                 SOCIAL_POSTING = 3,
                                 SOCIAL_TOKEN = 4,
                                 SOCIAL_DONE = 6 };
enum SocialPostResult : int32_t {
    SOCIAL_NONE = 0,
    SOCIAL_SUCCEEDED = 1,
    SOCIAL_FAILED = 2,
    SOCIAL_AUTH_OPENED = 3,
    SOCIAL_TIMED_OUT = 4
};
enum SocialNetwork : int32_t { SOCIAL_FACEBOOK = 0,
                               SOCIAL_TWITTER = 1 };

struct SocialPost {
    std::wstring title;
    std::string titleUrl;
    std::wstring description;
    std::wstring imageCaption;
    std::string imageUrl;
};

// The post of an unlock (kind 1 card, 2 deck, 4 achievement, 7 plane) from the localised texts;
// the name is a value of the formats, never a format.
SocialPost SocialPoster_Compose(int32_t kind, const std::wstring& name);
// The 16-byte player id (false without a client id).
bool SocialPoster_PlayerId(std::array<uint8_t, 16>& out);
std::array<uint8_t, 16> SocialPoster_MakeStorefrontPlayerId();
std::string SocialPoster_GetServiceRoot(const std::string& url);
std::string SocialPoster_GetLandingUrl(int32_t network);

} // namespace VOR::Metrics

class CSocialUICallback : public CLuaClass<CSocialUICallback> {
public:
    CSocialUICallback();
    ~CSocialUICallback() override;
    CSocialUICallback(const CSocialUICallback&) = delete;
    CSocialUICallback& operator=(const CSocialUICallback&) = delete;

    static CSocialUICallback* Instance();
    static const char* LuaClassName() { return "Vor:Qelm_CSocialUICallback"; }
    static const char* LuaGlobalName() { return "social"; }
    static const LuaMethodEntry<CSocialUICallback>* LuaMethods();
    void Publish(IStack& stack) { Register(stack, this); }

    int Post_Facebook(IStack& stack);
    int Post_Twitter(IStack& stack);
    int Check_Facebook(IStack& stack);
    int Check_Twitter(IStack& stack);
    int Check_Authed_Twitter(IStack& stack);
    int Compose_Message(IStack& stack);
    int Clear_Credentials(IStack& stack);
    int Can_Post_To_Facebook(IStack& stack);

    void Post(const VOR::Metrics::SocialPost* post, const std::wstring& text, int32_t network);
    // Every frame: ends a post or token request past its limit with result 4.
    void CheckTimeout();
    void OnPostResponse(int32_t network, int32_t result, const std::vector<std::string>* values);
    void OnToken(int32_t result, const std::vector<std::string>* values);

    int32_t State() const { return m_state; }
    int32_t Result() const { return m_result; }

private:
    void OpenFacebookAuth(const std::array<uint8_t, 16>& player);
    void RequestToken(const std::array<uint8_t, 16>& player);
    void Finish(int32_t result)
    {
        m_state = VOR::Metrics::SOCIAL_DONE;
        m_result = result;
    }

    double m_postStart = 0.0;
    double m_tokenStart = 0.0;
    int32_t m_state = VOR::Metrics::SOCIAL_IDLE;
    int32_t m_result = VOR::Metrics::SOCIAL_NONE;
};

// The frame's call (does nothing without the object).
void SocialPoster_CheckTimeout();
