// Social posting against the loopback social service: composing from the unlock texts through
// the checked formatter, posts that succeed, authorisation flows whose addresses carry encoded
// values, the missing manager, the time-out, and the player id.
#include "ContentTestKit.h"

#include "game/online/SocialPoster.h"

using namespace ContentTest;
using namespace VOR::Metrics;

namespace {

// A second add under the same key wins: the formatter test redefines the PLANE title this way and
// the next composed post shows the new format.
void addText(const std::wstring& key, const std::wstring& text) { qv_TextTable_AddText(qv_TextTable_Instance(), key, text); }

// Returns the good server's record of the last service call as text. Quotes inside the recorded
// body come back with a backslash in front, which is why expectations below search for an escaped
// quote.
std::string serviceCalls() { return OnlineTest::Fetch(OnlineTest::TestServers().good, "/last/svc"); }

class SocialPosterTest : public ContentFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the hosts and ids assigned below are the last values
        // written before a test body starts.
        ContentFixture::SetUp();
        ContentSettingsRef().facebookDialogHost = "www.facebook.test";
        ContentSettingsRef().twitterApiHost = "api.twitter.test";
        ContentSettingsRef().facebookClientId = "123456789012345";
        ContentSettingsRef().storefrontAppId = 0x1122334455667788ull;
        for (const char* kind : {"CARD", "DECK", "ACHIEVEMENT", "PLANE"}) {
            // Each kind gets the same five keys; CARD, for example, fills
            // SOCIAL_MEDIA_UNLOCK_CARD_TITLE, SOCIAL_MEDIA_UNLOCK_CARD_DESCRIPTION and so on. A
            // kind number with no texts behind it cannot be composed.
            const std::wstring p = L"SOCIAL_MEDIA_UNLOCK_" + ToWide(kind) + L"_";
            addText(p + L"TITLE", L"Unlocked %s");
            // Two conversions: the first receives the %USERNAME% marker, which stays unreplaced in
            // the composed text, and the second the unlocked item's name.
            addText(p + L"DESCRIPTION", L"%s has unlocked %s");
            addText(p + L"TITLE_URL", L"https://localhost/t");
            // The caption carries the kind's name so that a test can tell which set of texts a
            // kind number picked: number 4 yields "Caption ACHIEVEMENT".
            addText(p + L"CAPTION", L"Caption " + ToWide(kind));
            addText(p + L"IMAGE_URL", L"https://localhost/i.png");
        }
        script.Publish(social);
    }
    void TearDown() override
    {
        // The answers live on the shared loopback server, so one left behind would be served to
        // whichever test runs next.
        for (const char* name : {"svc/PostToTwitter.xml", "svc/PostToFacebookWithImage.xml", "svc/GetRequestToken.xml"})
            OnlineTest::RemoveContent(name);
        ContentFixture::TearDown();
    }
    bool Answered()
    {
        // Both states count as busy. An unauthorised Twitter post goes on to fetch a request
        // token, and stopping as soon as SOCIAL_POSTING ends could let a test read the result
        // halfway through that flow.
        return frames([this] { return social.State() != SOCIAL_POSTING && social.State() != SOCIAL_TOKEN; });
    }
    static std::string Answer(const char* action, const std::string& value)
    {
        // Builds the reply by name: PostToTwitter gives a PostToTwitterResponse element around a
        // PostToTwitterResult that holds the value. The value is pasted in as it stands, so it
        // must already be valid XML text.
        return Envelope(std::string("<") + action + "Response xmlns=\"Social\"><" + action + "Result>" + value + "</" +
                        action + "Result></" + action + "Response>");
    }
    CSocialUICallback social;
    MenuScript script;
};

} // namespace

TEST_F(SocialPosterTest, UnlockTextsComposeThroughTheCheckedFormatter)
{
    // The "(foil)" suffix is cut off but the space before it stays, so the expected text ends in a
    // blank. A name made of conversions is an argument and never a format, so "%s%n%d" comes out
    // unchanged. Kind 3 has no texts and yields the string NULL.
    struct {
        const char* call;
        const char* description;
    } cases[] = {
        {"Compose_Message(1, widestr('Storm Drake (foil)'))", "%USERNAME% has unlocked Storm Drake "},
        {"Compose_Message(2, widestr('Blue Tide'))", "%USERNAME% has unlocked Blue Tide"},
        {"Compose_Message(7, widestr('%s%n%d'))", "%USERNAME% has unlocked %s%n%d"},
        {"Compose_Message(3, widestr('Anything'))", "NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script.Call("social", c.call), c.description) << c.call;
    const SocialPost post = SocialPoster_Compose(4, L"First Win");
    EXPECT_EQ(post.title, L"Unlocked First Win");
    EXPECT_EQ(post.imageCaption, L"Caption ACHIEVEMENT");
    EXPECT_EQ(post.titleUrl, "https://localhost/t");
    // A text table whose format asks for more than it is given writes only what it can.
    addText(L"SOCIAL_MEDIA_UNLOCK_PLANE_TITLE", L"%s %s %n %d");
    // A search from the right that starts at position 0 can only match at the very beginning, so
    // this is a prefix test. One name is supplied for four conversions: the first %s takes "Vale",
    // and what the others leave behind is not pinned.
    EXPECT_EQ(SocialPoster_Compose(7, L"Vale").title.rfind(L"Vale ", 0), 0u);
    EXPECT_EQ(script.Call("social", "Can_Post_To_Facebook()"), "1");
    // A call without its argument comes back as an error text from the script layer; no post is
    // started.
    EXPECT_NE(script.Call("social", "Post_Twitter()").find("parameter mismatch"), std::string::npos);
}

TEST_F(SocialPosterTest, PostsAndTheirAuthorisationFlows)
{
    // Brings up the manager that carries the posts; without it a post ends at once, as the test
    // for the missing manager shows.
    Initialise(false);
    ASSERT_TRUE(OnlineTest::PutContent("svc/PostToTwitter.xml", Answer("PostToTwitter", "Succeeded")));
    EXPECT_EQ(script.Call("social", "Post_Twitter(widestr('hello & bye'))"), "");
    // The state is still busy straight after the call because the answer is only taken in while
    // frames run.
    EXPECT_EQ(social.State(), SOCIAL_POSTING);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(social.State(), SOCIAL_DONE);
    EXPECT_EQ(social.Result(), SOCIAL_SUCCEEDED);
    std::string calls = serviceCalls();
    EXPECT_NE(calls.find("<PostToTwitter xmlns=\\\"Social\\\"><id>01020304-0506-0708-090a-0b0c0d0e0f10</id><text>hello &amp; bye</text>"),
              std::string::npos)
        << calls;

    // Facebook, not authorised yet: the OAuth dialog with the landing page and the id encoded.
    ASSERT_TRUE(OnlineTest::PutContent("svc/PostToFacebookWithImage.xml", Answer("PostToFacebookWithImage", "Unauthorized")));
    // Takes the same pair as Compose_Message, a kind number and an item name, and composes the
    // whole post before sending it.
    script.Call("social", "Post_Facebook(2, widestr('Blue Tide'))");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(social.Result(), SOCIAL_AUTH_OPENED);
    ASSERT_EQ(OverlayPagesOpened().size(), 1u);
    // Hyphens are legal unescaped in a query, yet the player id in "state" is expected with %2D
    // for each one. Switching to an encoder that leaves hyphens alone breaks this comparison.
    EXPECT_EQ(OverlayPagesOpened()[0],
              "https://www.facebook.test/dialog/oauth?client_id=123456789012345&redirect_uri=https%3A%2F%2Flocalhost%3A810%"
              "2FLanding%2FFacebookAuth&state=01020304%2D0506%2D0708%2D090a%2D0b0c0d0e0f10&scope=publish_stream&display=popup");
    calls = serviceCalls();
    // The elements have to appear in alphabetical order: Description, ImageCaption, ImageURL,
    // Title, TitleURL. Comparing the positions of their first occurrences checks that order
    // without pinning the values between them.
    const std::size_t description = calls.find("<a:Description>"), caption = calls.find("<a:ImageCaption>"),
                      image = calls.find("<a:ImageURL>"), title = calls.find("<a:Title>"), titleUrl = calls.find("<a:TitleURL>");
    ASSERT_NE(description, std::string::npos) << calls;
    EXPECT_TRUE(description < caption && caption < image && image < title && title < titleUrl);

    // Twitter, not authorised: a request token, then its page with the token encoded.
    ASSERT_TRUE(OnlineTest::PutContent("svc/PostToTwitter.xml", Answer("PostToTwitter", "Unauthorized")));
    // The decoded token is "tok en&1". In the page address its space becomes a plus sign and its
    // ampersand %26, giving tok+en%261; an unencoded ampersand would cut the token short and begin
    // a new parameter.
    ASSERT_TRUE(OnlineTest::PutContent("svc/GetRequestToken.xml",
                                       Envelope("<GetRequestTokenResponse><GetRequestTokenResult><a:Code>tok en&amp;1</a:Code>"
                                                "</GetRequestTokenResult></GetRequestTokenResponse>")));
    script.Call("social", "Post_Twitter(widestr('again'))");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(social.Result(), SOCIAL_AUTH_OPENED);
    // The list of opened pages grows through the whole test, so the Facebook dialog is still entry
    // 0 and the Twitter page is entry 1.
    ASSERT_EQ(OverlayPagesOpened().size(), 2u);
    EXPECT_EQ(OverlayPagesOpened()[1], "https://api.twitter.test/oauth/authorize?oauth_token=tok+en%261");
    calls = serviceCalls();
    EXPECT_NE(calls.find("<redirectURL>https://localhost:810/Landing/TwitterAuth?playerID=01020304%2D0506"), std::string::npos)
        << calls;

    // Other answers fail.
    ASSERT_TRUE(OnlineTest::PutContent("svc/PostToTwitter.xml", Answer("PostToTwitter", "succeeded")));
    script.Call("social", "Post_Twitter(widestr('x'))");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(social.Result(), SOCIAL_FAILED);
}

TEST_F(SocialPosterTest, NoManagerAndLateAnswersEndWithResultFour)
{
    // Initialise has not been called yet, so nobody can carry the post; it ends within the call
    // itself and no frame is needed.
    script.Call("social", "Post_Twitter(widestr('nobody listens'))");
    EXPECT_EQ(social.State(), SOCIAL_DONE);
    EXPECT_EQ(social.Result(), SOCIAL_TIMED_OUT);

    Initialise(false);
    ASSERT_TRUE(OnlineTest::PutContent("svc/PostToTwitter.xml", Answer("PostToTwitter", "Succeeded")));
    // 0.05 seconds is 50 ms, well under the 120 ms sleep below, so the limit has certainly passed
    // when the check is made.
    ContentSettingsRef().postTimeoutSeconds = 0.05;
    script.Call("social", "Post_Twitter(widestr('slow'))");
    EXPECT_EQ(social.State(), SOCIAL_POSTING);
    Sleep(120); // no frame runs: the answer waits
    SocialPoster_CheckTimeout();
    EXPECT_EQ(social.Result(), SOCIAL_TIMED_OUT);
    // Waits until the manager has nothing active or queued, which means the late answer has been
    // dealt with. Without this wait the checks below could pass merely because the answer had not
    // come in yet.
    ASSERT_TRUE(frames([] { return QV::Metrics::Manager::Get()->ActiveCount() == 0 && QV::Metrics::Manager::Get()->QueuedCount() == 0; }));
    EXPECT_EQ(social.Result(), SOCIAL_TIMED_OUT); // the late "Succeeded" is thrown away
    EXPECT_EQ(social.State(), SOCIAL_DONE);
}

TEST_F(SocialPosterTest, PlayerIdIsTheClientIdOrTheEncipheredStorefrontId)
{
    std::array<uint8_t, 16> id = {};
    ASSERT_TRUE(SocialPoster_PlayerId(id));
    EXPECT_EQ(id, profiles.id);

    // A client id of all zeros counts as having none, so the player id falls back to the one made
    // from the storefront account.
    profiles.id = {};
    ASSERT_TRUE(SocialPoster_PlayerId(id));
    EXPECT_EQ(id, SocialPoster_MakeStorefrontPlayerId());
    // The enciphered storefront id fills only the first 8 of the 16 bytes; the rest stay zero.
    EXPECT_TRUE(std::all_of(id.begin() + 8, id.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::any_of(id.begin(), id.begin() + 8, [](uint8_t b) { return b != 0; }));
    // "id" still holds the value made with the fixture's product id, so a different result here
    // shows that the product id takes part in the enciphering.
    ContentSettingsRef().storefrontAppId = 42;
    EXPECT_NE(SocialPoster_MakeStorefrontPlayerId(), id); // keyed by the product's id

    // With no player there is no id to fall back on either. The post then ends as failed rather
    // than timed out, although a manager is running, and it does so before any frame.
    profiles.player = false;
    EXPECT_FALSE(SocialPoster_PlayerId(id));
    Initialise(false);
    script.Call("social", "Post_Twitter(widestr('no profile'))");
    EXPECT_EQ(social.Result(), SOCIAL_FAILED);
    // Everything from the path onwards is dropped, while the scheme, the host and an explicit port
    // are kept.
    EXPECT_EQ(SocialPoster_GetServiceRoot("https://host.example:810/SocialService.svc"), "https://host.example:810");
}
