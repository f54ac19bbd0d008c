// The sharing service's client against a local stand-in of the service: sign-in through a fake browser,
// the executor's addresses and retries, the upload's fields and steps, the user model and the feed.
// Delays run on a stepped clock; network answers are waited for by time.
#include "tests/app/sharing/service/ServiceStub.h"

#include "app/recording/AudioFileUtilities.h"
#include "app/sharing/service/PXSCLoginViewContoller.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQDownloader.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "app/sharing/service/VQSoundCloudUploader.h"
#include "app/sharing/service/VQSoundCloudUser.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/MultiSession.h"
#include "platform/services/OAuthRestClient.h"
#include "platform/services/TokenStore.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// Qt defines `signals` as a keyword; GLib names a field so.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace vesk::bramel {
namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::services::TokenStore;
using orvane::testing::UiTestClock;
using orvane::testing::sharing::FakeBrowser;
using orvane::testing::sharing::ServiceStub;

// Upper bound for each wait, in real time. A wait ends as soon as its condition holds, so the full
// minute is spent only by a wait that fails.
constexpr auto kWait = std::chrono::seconds(60);

// Runs the main loop's work (without stepping the clock) until `done` or a minute has passed.
bool spinUntil(const std::function<bool()>& done) {
    // The deadline is on the steady clock, which neither the stepped test clock nor a change of
    // the system time moves.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The condition is checked before any queued work runs, so one that already holds skips the
    // loop. It runs on the calling thread between batches of queue work, so it can read what
    // callbacks on the main queue wrote without a lock.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ui::MainQueue::runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more drain after success picks up work queued by the callbacks that met the condition.
    // The tests rely on it: spinUntil with a condition that is always true is their way to drain
    // the queue once before checking that nothing further happened.
    ui::MainQueue::runPending();
    return true;
}

// Spins until `ready`, then lets the stepped clock pass `seconds`.
void step(UiTestClock& clock, double seconds) {
    // The clock moves first and the queue is drained after it, so work queued by timers that fell
    // due runs before the return. Network answers are not waited for here; a test that expects one
    // follows the step with spinUntil.
    clock.clock().advance(seconds);
    ui::MainQueue::runPending();
}

// A file that cannot be opened reads as an empty string, so callers that care whether it exists
// have to check that themselves.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream closes when the function returns, so the caller can take
// a digest of the file or upload it straight away.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Gives a real encoded picture of the wanted size. The pixels are filled because a new QImage
// starts with undefined content, and the result is copied with its length because PNG data
// contains zero bytes.
std::string pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Writes down the calls in the order they come, so a test can compare the whole sequence at once.
// Progress goes into a list of its own, because the number of progress calls depends on how the
// transfer is cut up and would make the event list unpredictable.
class RecordingUploaderDelegate final : public SoundCloudUploaderDelegate {
public:
    std::vector<std::string> events;
    std::vector<float> progress;
    // Empty until a failure is reported. Tests use it both as a reason to stop waiting and to read
    // the error code.
    std::optional<VQSoundCloudError> failure;
    void soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) override {
        events.push_back("startAudio");
    }
    void soundCloudUploaderUploadedAudio(VQSoundCloudUploader&) override {
        events.push_back("uploadedAudio");
    }
    void soundCloudUploaderStartToUploadData(VQSoundCloudUploader&) override {
        events.push_back("startData");
    }
    void soundCloudUploaderUploadedData(VQSoundCloudUploader&) override { events.push_back("uploadedData"); }
    void soundCloudUploaderDidSendBytes(VQSoundCloudUploader&, float status) override {
        progress.push_back(status);
    }
    void soundCloudUploaderDidFailed(VQSoundCloudUploader&, const VQSoundCloudError& error) override {
        events.push_back("failed");
        failure = error;
    }
};

// Keeps one entry per finished request, success and failure in the same list, so its size shows
// that a request was answered exactly once, or not at all after a cancel. The name comes from the
// request's context, and at() throws when the context has none.
class RecordingConnectionDelegate final : public VQSoundCloudAPIConnectionDelegate {
public:
    std::vector<std::pair<std::string, long>> answers; // name, error code (0 success)
    void soundCloudAPIDidFinishWithData(const std::string&, const VQSoundCloudContext& info) override {
        answers.emplace_back(info.at("name"), 0);
    }
    void soundCloudAPIDidFailWithError(const VQSoundCloudError& error,
                                       const VQSoundCloudContext& info) override {
        answers.emplace_back(info.at("name"), error.code);
    }
};

// Gives each test its own folder, settings, stub service and fake browser, and undoes all of it
// afterwards, because the API object, the executor's retry state, the defaults and the environment
// are shared by the whole process. Members are built in declaration order, so the stub already has
// its address when SetUp reads it.
class SharingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the random number keeps the tests of one
        // run apart, so no test finds the token or feed file of another.
        folder_ = fs::temp_directory_path() / ("orvane-sharing-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(std::random_device{}()));
        fs::create_directories(folder_ / "config");
        fs::create_directories(folder_ / "Documents");
        setenv("ORVANE_CONFIG_DIR", (folder_ / "config").c_str(), 1);
        setenv("ORVANE_DOCUMENTS_DIR", (folder_ / "Documents").c_str(), 1);
        setenv("ORVANE_SC_CONSUMER_KEY", ServiceStub::kClientId, 1);
        setenv("ORVANE_SC_SECRET_KEY", "stub-secret", 1);
        // Port 0 lets the system pick a free port for the sign-in listener. The port really in use
        // has to be asked from the client, as the redirect test does with listenerPort and
        // activeRedirectURL.
        setenv("ORVANE_SC_CALLBACK_URL", "http://127.0.0.1:0/callback", 1);
        setenv("ORVANE_SC_APPLICATION_ID", ServiceStub::kAppId, 1);
        setenv("ORVANE_SC_API_URL", stub_.base().c_str(), 1);
        setenv("ORVANE_SC_AUTH_URL", (stub_.base() + "connect").c_str(), 1);
        // This comes after the environment is set. Settings cached from an earlier test would
        // still point at that test's stub, whose port is gone.
        VQSoundCloudAPI::resetCachedSettings();
        // The retry count is read without naming a request, so it belongs to the executor as a
        // whole. A count left by an earlier test would change the delays this one expects.
        VQSoundCloudExecutor::resetRetryState();
        const fs::path tokens = folder_ / "config";
        // The folder is captured by value because the factory is called after this function has
        // returned. The browser opener below captures the fixture itself, so TearDown has to take
        // it out again.
        VQSoundCloudAPI::setTokenStoreFactory([tokens] { return TokenStore::makeFile(tokens); });
        VQSoundCloudAPI::setBrowserOpener([this](const std::string& url) { return browser_.open(url); });
        auto& defaults = orvane::platform::foundation::UserDefaults::standard();
        // The defaults are shared by the process. A paging link left by an earlier test would make
        // the first fetch continue that feed instead of asking for the first page.
        defaults.removeObject(VQSoundCloudFetchedActivitiesStore::kNextHrefKey);
        defaults.removeObject(VQSoundCloudFetchedActivitiesStore::kFutureHrefKey);
        // No sender is given here, so the counter also rises for broadcasts a test posts itself.
        // Tests that do so set it back to 0 before they count.
        authToken_ = NotificationCenter::defaultCenter().addObserver(
            kSCAuthChanged, [this](const Notification&) { ++authChanges_; });
    }

    void TearDown() override {
        // Goes first, so nothing posted while the shared object is taken down reaches the
        // fixture's counter.
        NotificationCenter::defaultCenter().removeObserver(authToken_);
        // Lets go of answers the stub is still holding. A test that stopped early at a failed
        // assertion may have left a slow request waiting.
        stub_.release();
        browser_.join();
        // The shared object saves its feed when it is released, so this has to happen while the
        // environment still names the test's Documents folder and before that folder is deleted.
        VQSoundCloudAPI::cleanup();
        ui::MainQueue::runPending();
        // The opener points at this fixture's browser, which is about to be destroyed.
        VQSoundCloudAPI::setBrowserOpener(nullptr);
        VQSoundCloudAPI::setTokenStoreFactory(nullptr);
        VQSoundCloudAPI::resetCachedSettings();
        for (const char* name : {"ORVANE_SC_CONSUMER_KEY", "ORVANE_SC_SECRET_KEY", "ORVANE_SC_CALLBACK_URL",
                                 "ORVANE_SC_APPLICATION_ID", "ORVANE_SC_API_URL", "ORVANE_SC_AUTH_URL",
                                 "ORVANE_CONFIG_DIR", "ORVANE_DOCUMENTS_DIR"}) {
            unsetenv(name);
        }
        // With an error code remove_all does not throw, so a folder that cannot be deleted does
        // not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Signs in through the fake browser and lets the 1.4 s pass.
    void signIn() {
        // Signing in takes two waits: the account is there once the token answer arrived, but the
        // broadcast comes only after the stepped clock has passed its delay. A failed assertion
        // here ends just this helper, not the test that called it.
        auto& api = VQSoundCloudAPI::sharedInstance();
        api.checkAuthentication();
        ASSERT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
        step(clock_, VQSoundCloudAPI::kAuthChangedDelaySeconds);
        ASSERT_TRUE(spinUntil([&] { return authChanges_ >= 1; }));
    }

    // Makes a file that is only named like a recording; its content is pseudo-random bytes. The
    // seed is fixed, so the bytes are the same in each run. The name holds a second dot, and the
    // upload test expects it to reach the service whole.
    fs::path makeRecording(std::size_t bytes) {
        std::mt19937 random(7);
        std::string data(bytes, '\0');
        for (auto& c : data) {
            c = static_cast<char>(random());
        }
        const fs::path file = folder_ / "Documents" / "My.Song.wav";
        writeFile(file, data);
        return file;
    }

    UiTestClock clock_;
    ServiceStub stub_;
    FakeBrowser browser_;
    fs::path folder_;
    int authChanges_ = 0;
    NotificationCenter::Token authToken_ = 0;
};

// --- Sign-in -----------------------------------------------------------------------------------------

TEST_F(SharingServiceTest, SignInStoresTheTokenPrivatelyAndBroadcastsOnceAfterTheDelay) {
    auto& api = VQSoundCloudAPI::sharedInstance();
    ASSERT_TRUE(VQSoundCloudAPI::isConfigured());
    // The folder is fresh, so no account may be found. Without this check a leftover token would
    // let the rest pass without any sign-in.
    ASSERT_FALSE(api.isAuthenticated());
    api.checkAuthentication();
    ASSERT_EQ(browser_.opened.size(), 1u);
    // The sign-in address must announce the S256 challenge: the service gets a hash of the
    // verifier first and the verifier itself only with the token request.
    EXPECT_NE(browser_.opened[0].find("code_challenge_method=S256"), std::string::npos);
    ASSERT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
    EXPECT_EQ(stub_.tokenAnswers(), 1); // the stub checked the verifier against the challenge

    // The token sits in a file only its owner may read.
    const fs::path tokenFile = folder_ / "config" / "service-token-oauth-account";
    // The word struct is needed because stat is also the name of a function.
    struct stat info {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions of owner, group and others to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(readAll(tokenFile).find(ServiceStub::kToken), std::string::npos);

    // One broadcast, due 1.4 s after the change.
    EXPECT_NEAR(ui::TimerQueue::main().secondsToNext(), VQSoundCloudAPI::kAuthChangedDelaySeconds, 1e-6);
    // The account is already in place, but observers have heard nothing yet: the state changes at
    // once and only the news of it is delayed.
    EXPECT_EQ(authChanges_, 0);
    step(clock_, VQSoundCloudAPI::kAuthChangedDelaySeconds);
    ASSERT_TRUE(spinUntil([&] { return authChanges_ == 1; }));
    // The account change loaded the profile with the token.
    ASSERT_TRUE(spinUntil([&] { return api.user().username().has_value(); }));
    // The answers for the profile are loaded separately from the broadcast, so this looks at the
    // requests only after the user name has arrived. The last request is checked, as there may be
    // more than one.
    const auto me = stub_.requestsTo("GET", "/me.json");
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(me.back().authorization, std::string("OAuth ") + ServiceStub::kToken);
    EXPECT_EQ(*api.user().username(), "tester");
    EXPECT_EQ(*api.user().userID(), 42);
    // Five more seconds are well past the 1.4 s delay, so a second broadcast for the same change
    // would show up here.
    step(clock_, 5.0);
    EXPECT_EQ(authChanges_, 1);

    // A new process (shared object) finds the stored account.
    VQSoundCloudAPI::cleanup();
    EXPECT_TRUE(VQSoundCloudAPI::sharedInstance().isAuthenticated());
    // Signed in, sign-in does nothing.
    const auto before = browser_.opened.size();
    VQSoundCloudAPI::sharedInstance().checkAuthentication();
    EXPECT_EQ(browser_.opened.size(), before);
}

// Runs one sign-in per way the browser's redirect can be altered and checks the page the listener
// sent back. The altered cases all leave the user signed out, so the next one can start a new
// sign-in on the same object. The untouched redirect has to stay last: once signed in,
// checkAuthentication opens no browser.
TEST_F(SharingServiceTest, TheListenersPageSaysWhatBecameOfTheAnswer) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> tamper;
        int status;
        const char* says;
        bool signedIn;
    };
    // Replaces only the first match and returns the text unchanged when there is none. In that
    // case the redirect would go out as sent and the case would fail on its page text.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const Case cases[] = {
        {"declined by the service",
         [&](const std::string& l) {
             // Removes the code together with the ampersand behind it, so the rest remains a
             // well-formed query that still carries the right state. The listener takes it as a
             // genuine answer, hence status 200, but one that grants nothing.
             return replace(l, std::string("code=") + ServiceStub::kCode + "&", "");
         },
         200, "not granted", false},
        {"another state", [&](const std::string& l) { return replace(l, "state=", "state=x"); }, 400,
         "did not take this answer", false},
        {"another path", [&](const std::string& l) { return replace(l, "/callback?", "/elsewhere?"); }, 400,
         "did not take this answer", false},
        {"as sent", nullptr, 200, "handed back", true},
    };
    auto& api = VQSoundCloudAPI::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        browser_.tamper = c.tamper;
        // The count is cumulative over the cases, so each waits for exactly one more redirect to
        // have been followed.
        const int before = browser_.followed;
        api.checkAuthentication();
        ASSERT_TRUE(spinUntil([&] { return browser_.followed == before + 1; }));
        // The browser's work has to be finished before its last page is read, and the drain after
        // it lets the client deal with the redirect before the sign-in state is checked.
        browser_.join();
        spinUntil([] { return true; });
        EXPECT_EQ(browser_.lastPage().first, c.status);
        EXPECT_NE(browser_.lastPage().second.find(c.says), std::string::npos) << browser_.lastPage().second;
        // The page can be out before the token has been fetched, so the good case still has to
        // wait for the account.
        if (c.signedIn)
            EXPECT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
        else
            EXPECT_FALSE(api.isAuthenticated());
    }
}

// Checks the redirect rules twice, once over the real listener with a changed state and once by
// handing addresses straight to the client. After each refusal the client must be signed out, and
// no code may have been exchanged for a token.
TEST_F(SharingServiceTest, RedirectsOtherThanTheExactCallbackWithItsStateAreRefused) {
    auto& api = VQSoundCloudAPI::sharedInstance();
    // The browser comes back with another state: the listener hears it, nothing is accepted.
    browser_.tamper = [](const std::string& location) {
        // Everything from the state onward is cut off and replaced, so path, port and code stay as
        // the service sent them and the state is the only thing wrong.
        const std::size_t at = location.find("state=");
        return location.substr(0, at) + "state=forged";
    };
    api.checkAuthentication();
    ASSERT_TRUE(spinUntil([&] { return browser_.followed == 1; }));
    browser_.join();
    const auto& client = api.client();
    // The callback with the port actually in use, not the configured one with port 0. The
    // addresses below are built from it so that each is wrong in its own way.
    const std::string callback = client.activeRedirectURL();
    ASSERT_FALSE(callback.empty());
    // The page tells the user the answer was not taken.
    EXPECT_EQ(browser_.lastPage().first, 400);
    EXPECT_NE(browser_.lastPage().second.find("did not take this answer"), std::string::npos)
        << browser_.lastPage().second;
    EXPECT_EQ(browser_.lastPage().second.find("handed back"), std::string::npos);
    // The forged answer went through the loop; still signed out, still listening.
    spinUntil([] { return true; });
    EXPECT_FALSE(api.isAuthenticated());
    // A refused answer must not use up the sign-in: the listener still has its port, so the
    // genuine redirect could yet arrive.
    EXPECT_NE(client.listenerPort(), 0);

    auto& c = api.client();
    const std::string port = std::to_string(c.listenerPort());
    // Each entry breaks one part of the match: a longer path, another path, another port, another
    // scheme, the host name instead of the number, then the exact callback with a wrong state,
    // with no state and with no query at all.
    const std::vector<std::string> refused = {
        "http://127.0.0.1:" + port + "/callbackx?code=a&state=x",
        "http://127.0.0.1:" + port + "/other?code=a",
        "http://127.0.0.1:1/callback?code=a",
        "https://127.0.0.1:" + port + "/callback?code=a",
        "http://localhost:" + port + "/callback?code=a",
        callback + "?code=a&state=forged",
        callback + "?code=a",
        callback,
    };
    for (const auto& url : refused) {
        EXPECT_FALSE(c.handleRedirectURL(url)) << url;
    }
    EXPECT_FALSE(api.isAuthenticated());
    // Both checks are needed: the first shows the stub gave out no token, the second that it was
    // not even asked for one.
    EXPECT_EQ(stub_.tokenAnswers(), 0);
    EXPECT_TRUE(stub_.requestsTo("POST", "/oauth2/token").empty());

    // Done closes the sheet, stops the listener and posts nothing.
    api.webViewDoneButtonPushed();
    EXPECT_EQ(c.listenerPort(), 0);
    // Three seconds are more than the 1.4 s delay, so a broadcast set up by closing the sheet
    // would have come by now.
    step(clock_, 3.0);
    EXPECT_EQ(authChanges_, 0);
}

// Follows an account that is accepted and then refused by its first profile request. Signing out
// has to remove the token file, the saved paging links and the links the store holds in memory,
// since those belong to the account that is gone.
TEST_F(SharingServiceTest, ProfileAnsweredUnauthorizedSignsOutAndClearsTheFeedLinks) {
    stub_.change([](auto& s) { s.meUnauthorized = true; });
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    // The links are put into the defaults before the shared object is first used in this test, so
    // they stand for a feed from an earlier session.
    defaults.setString(VQSoundCloudFetchedActivitiesStore::kNextHrefKey,
                       stub_.base() + "me/activities/x.json");
    defaults.setString(VQSoundCloudFetchedActivitiesStore::kFutureHrefKey,
                       stub_.base() + "me/activities/y.json");
    auto& api = VQSoundCloudAPI::sharedInstance();
    api.checkAuthentication();
    ASSERT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
    // The profile request is refused: the account goes, a second change follows.
    ASSERT_TRUE(spinUntil([&] { return !api.isAuthenticated(); }));
    // The clock has not moved since the sign-in, so both changes, signing in and signing out, fall
    // at the same stepped time. One step of 1.4 s therefore makes both broadcasts due.
    step(clock_, VQSoundCloudAPI::kAuthChangedDelaySeconds);
    ASSERT_TRUE(spinUntil([&] { return authChanges_ == 2; }));
    EXPECT_FALSE(fs::exists(folder_ / "config" / "service-token-oauth-account"));
    EXPECT_FALSE(defaults.stringForKey(VQSoundCloudFetchedActivitiesStore::kNextHrefKey));
    EXPECT_FALSE(defaults.stringForKey(VQSoundCloudFetchedActivitiesStore::kFutureHrefKey));
    EXPECT_FALSE(api.user().store().nextHref());
}

// Checks first which notifications reach an observer, then how the delay behaves when changes
// follow each other closely.
TEST_F(SharingServiceTest, AuthObserversGetOnlyTheirMethodsFromTheSharedObject) {
    auto& api = VQSoundCloudAPI::sharedInstance();
    int changed = 0;
    int owner = 0;
    // Only one of the callbacks is set. Posting a notification that belongs to another one must
    // simply do nothing.
    VQSoundCloudAuthDelegate only;
    only.soundCloudApiDidChanged = [&](const Notification&) { ++changed; };
    // The address of the local serves as the observer's identity, and removal below uses the same
    // address. Its value is not used.
    api.addAuthObserver(&owner, only);
    NotificationCenter::defaultCenter().post(kSCAuthChanged, &owner); // another sender
    NotificationCenter::defaultCenter().post(kSCUserOK, &api);
    // Deliveries go through the main queue, so the count means something only after a drain.
    spinUntil([] { return true; });
    EXPECT_EQ(changed, 0);
    NotificationCenter::defaultCenter().post(kSCAuthChanged, &api);
    ASSERT_TRUE(spinUntil([&] { return changed == 1; }));
    api.removeAuthObserver(&owner);
    NotificationCenter::defaultCenter().post(kSCAuthChanged, &api);
    spinUntil([] { return true; });
    EXPECT_EQ(changed, 1);

    // Two account changes 0.5 s apart: two broadcasts, each 1.4 s after its change.
    spinUntil([] { return true; });
    // The fixture's counter also took the notifications posted by hand above. The drain before
    // this line delivers the last of them, so counting starts from a known 0.
    authChanges_ = 0;
    // The first change is made at 0 s and is due at 1.4 s, the second at 0.5 s and due at 1.9 s.
    // The steps bring the clock to 1.4 s for one broadcast, to 1.8 s for still one, and to 1.9 s
    // for the second. A delay that restarted with each change would give nothing at 1.4 s.
    api.accountChanged({});
    step(clock_, 0.5);
    api.accountChanged({});
    step(clock_, 0.9);
    ASSERT_TRUE(spinUntil([&] { return authChanges_ == 1; }));
    step(clock_, 0.4);
    spinUntil([] { return true; });
    EXPECT_EQ(authChanges_, 1);
    step(clock_, 0.1);
    ASSERT_TRUE(spinUntil([&] { return authChanges_ == 2; }));
}

TEST_F(SharingServiceTest, SettingsFileIsReadOnlyWhenPrivate) {
    const fs::path file = folder_ / "settings.plist";
    orvane::platform::foundation::PropertyValue::Dictionary values{
        {"SCConsumerKey", std::string("k")}, {"SCAPIURL", std::string("https://api.example.invalid/")}};
    // writeFile returns an error, or nothing when it worked, so false is the good result.
    ASSERT_FALSE(orvane::platform::foundation::PropertyList::writeFile(file, values));
    ::chmod(file.c_str(), 0644);
    std::string error;
    // Others may read the file at this point, so it is refused although its content is in order,
    // and the message names the permissions it needs. After the mode is changed, the very same
    // file is read.
    EXPECT_FALSE(VQSoundCloudAPI::readSettingsFile(file, &error));
    EXPECT_NE(error.find("0600"), std::string::npos);
    ::chmod(file.c_str(), 0600);
    auto settings = VQSoundCloudAPI::readSettingsFile(file);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->consumerKey, "k");
    EXPECT_EQ(settings->apiURL, "https://api.example.invalid/");
    // Plain http to another computer is no usable address.
    settings->apiURL = "http://api.example.invalid/";
    settings->callbackURL = "http://127.0.0.1:0/cb";
    settings->authURL = "https://api.example.invalid/connect";
    EXPECT_FALSE(settings->isComplete());
}

// --- Executor ----------------------------------------------------------------------------------------

TEST_F(SharingServiceTest, ExecutorAddressesAndMethods) {
    // A paging link has the extension .json put at the end of its path, before the query, unless
    // it is already there: next?cursor=5 becomes next.json?cursor=5. Without a query it is simply
    // appended.
    struct Href {
        std::string in, out;
    };
    const std::string root = stub_.base();
    for (const Href& h :
         std::vector<Href>{{root + "me/activities/a.json?x=1", root + "me/activities/a.json?x=1"},
                           {root + "me/activities/next?cursor=5&limit=50",
                            root + "me/activities/next.json?cursor=5&limit=50"},
                           {root + "me/activities/next", root + "me/activities/next.json"}}) {
        EXPECT_EQ(VQSoundCloudExecutor::hrefURL(h.in), h.out);
    }
    // A trailing slash on a resource name is dropped before the extension is added, so both
    // spellings ask for the same address.
    EXPECT_EQ(VQSoundCloudExecutor::resourceURL("tracks/"), root + "tracks.json");
    EXPECT_EQ(VQSoundCloudExecutor::resourceURL("tracks"), root + "tracks.json");

    // A success adds 1 and a failure 100. Two good answers make exactly 2, while one failure makes
    // at least 100, so a single number covers both how many answered and how.
    int answered = 0;
    VQSoundCloudExecutor::getTracksWithHandler(
        {{"ids", "1,2", {}}}, "tracks/", {0, 50},
        [&](const VQSoundCloudResponse& r) { answered += r.failed() ? 100 : 1; });
    // Despite its name, this is sent as a POST to the likes address, as the check on the stub's
    // requests below shows.
    VQSoundCloudExecutor::putFavorite(
        7, [&](const VQSoundCloudResponse& r) { answered += r.failed() ? 100 : 1; });
    ASSERT_TRUE(spinUntil([&] { return answered >= 2; }));
    EXPECT_EQ(answered, 2);
    const auto list = stub_.requestsTo("GET", "/tracks.json");
    ASSERT_EQ(list.size(), 1u);
    // The range of 0 and 50 travels as offset and limit beside the caller's own parameters.
    // Comparing the whole map also shows that nothing else was added to the query.
    const std::multimap<std::string, std::string> expected{{"ids", "1,2"}, {"limit", "50"}, {"offset", "0"}};
    EXPECT_EQ(list[0].params, expected);
    EXPECT_EQ(stub_.requestsTo("POST", "/likes/tracks/7.json").size(), 1u);

    // A paging link of another computer is not asked with the account.
    int refused = 0;
    // The refusal still comes through the handler as an error code, so callers need no second way
    // to learn of it.
    VQSoundCloudExecutor::getActivitiesWithHref(
        "https://elsewhere.invalid/me/activities.json",
        [&](const VQSoundCloudResponse& r) { refused = r.errorCode; });
    ASSERT_TRUE(spinUntil([&] { return refused != 0; }));
    EXPECT_EQ(refused, orvane::platform::net::UrlError::kUnsupportedURL);
}

// Traces the whole retry sequence. Each 503 raises the counter and sets a timer, the caller hears
// nothing while retries remain, and the last 503 is handed over as the result. The counter then
// returns to 0.
TEST_F(SharingServiceTest, ListRetriesOn503WithGrowingDelaysThenDeliversAndStartsOver) {
    // Seven refusals cover both parts of the test: six are used up by the first request with its
    // five retries, and the seventh meets the new request at the end, whose first retry then
    // succeeds.
    stub_.change([](auto& s) { s.tracksListUnavailable = 7; });
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    VQSoundCloudExecutor::getTracks({}, "tracks", {0, 10}, delegate);
    // Each delay is the one before times the number of the retry: 0.1, then times 2 is 0.2, times
    // 3 is 0.6, times 4 is 2.4 and times 5 is 12. Together they make 15.3 s.
    const double delays[] = {0.1, 0.2, 0.6, 2.4, 12.0};
    double waited = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        // The counter moves once the 503 has been received, so after this wait the retry timer
        // exists and its remaining time can be read.
        ASSERT_TRUE(
            spinUntil([&] { return VQSoundCloudExecutor::retryCounter() == static_cast<int>(i + 1); }));
        EXPECT_NEAR(ui::TimerQueue::main().secondsToNext(), delays[i], 1e-6) << i;
        EXPECT_TRUE(delegate->answers.empty());
        step(clock_, delays[i]);
        waited += delays[i];
    }
    ASSERT_TRUE(spinUntil([&] { return !delegate->answers.empty(); }));
    EXPECT_NEAR(waited, 15.3, 1e-9);
    // The first request and five retries.
    EXPECT_EQ(stub_.requestsTo("GET", "/tracks.json").size(), 6u);
    ASSERT_EQ(delegate->answers.size(), 1u);
    EXPECT_EQ(delegate->answers[0], std::make_pair(std::string("get_tracks"), 503L));
    EXPECT_EQ(VQSoundCloudExecutor::retryCounter(), 0);

    // A new request starts again from 0.1 s.
    VQSoundCloudExecutor::getTracks({}, "tracks", {0, 10}, delegate);
    ASSERT_TRUE(spinUntil([&] { return VQSoundCloudExecutor::retryCounter() == 1; }));
    EXPECT_NEAR(ui::TimerQueue::main().secondsToNext(), 0.1, 1e-6);
    step(clock_, 0.1);
    ASSERT_TRUE(spinUntil([&] { return delegate->answers.size() == 2; }));
    EXPECT_EQ(delegate->answers[1].second, 0);
}

// A request that is retried goes out anew, but the caller still holds only the identifier it was
// given first. The test cancels by that identifier in both phases, while the retry timer runs and
// while the repeated request is on its way.
TEST_F(SharingServiceTest, CancelReachesARetriedRequest) {
    stub_.change([](auto& s) { s.tracksListUnavailable = 2; });
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    // Cancelled while the retry waits: nothing more is asked or answered.
    auto waiting = VQSoundCloudExecutor::getTracks({}, "tracks", {0, 10}, delegate);
    // At this point the first 503 has arrived and the retry is set for 0.1 s later.
    ASSERT_TRUE(spinUntil([&] { return VQSoundCloudExecutor::retryCounter() == 1; }));
    VQSoundCloudAPI::sharedInstance().cancelConnection(waiting);
    // One second is ten times the first delay, so a retry that survived the cancel would have been
    // sent. The stub's count staying at one request shows it was not.
    step(clock_, 1.0);
    spinUntil([] { return true; });
    EXPECT_EQ(stub_.requestsTo("GET", "/tracks.json").size(), 1u);

    // Cancelled while the restarted request runs.
    VQSoundCloudExecutor::resetRetryState();
    stub_.change([](auto& s) { s.tracksListUnavailable = 1; });
    auto running = VQSoundCloudExecutor::getTracks({}, "tracks", {0, 10}, delegate);
    ASSERT_TRUE(spinUntil([&] { return VQSoundCloudExecutor::retryCounter() == 1; }));
    // Slowness is switched on only after the 503 has come back, so it is the repeated request that
    // the stub holds and not the first one.
    stub_.change([](auto& s) { s.tracksListSlow = true; });
    step(clock_, 0.1);
    ASSERT_TRUE(spinUntil([&] { return stub_.slowWaiting() == 1; }));
    VQSoundCloudAPI::sharedInstance().cancelConnection(running);
    stub_.release();
    // The stub has finished its late answer before the drain, so an answer that still got through
    // to the delegate would be in its list by now.
    ASSERT_TRUE(spinUntil([&] { return stub_.slowFinished() == 1; }));
    spinUntil([] { return true; });
    EXPECT_TRUE(delegate->answers.empty());
}

// The title and the message are chosen separately. A 503 shares its title with the missing
// connection but has the general message with its number, while 404 and a timeout have the number
// in both.
TEST(SharingServiceAlert, TextsByErrorClass) {
    struct Case {
        long code;
        const char* title;
        const char* message;
    };
    for (const Case& c :
         {Case{-1009, "Cannot Connect to SoundCloud",
               "This app cannot connect to SoundCloud because it is not connected to the internet"},
          Case{404, "Error Occurred (404)", "Oops, something went wrong, please try again. (404)"},
          Case{-1001, "Error Occurred (-1001)", "Oops, something went wrong, please try again. (-1001)"},
          Case{503, "Cannot Connect to SoundCloud", "Oops, something went wrong, please try again. (503)"}}) {
        const auto texts = VQShowError::textsFor(c.code);
        EXPECT_EQ(texts.title, c.title) << c.code;
        EXPECT_EQ(texts.message, c.message) << c.code;
    }
}

// Plain http is allowed only for the numeric loopback addresses; localhost is a name to be looked
// up and is refused. The host has to match as a whole, so 127.0.0.1.example does not pass for
// 127.0.0.1. An https address needs a host but may name another computer.
TEST(SharingServiceTransport, RefusedAddressesAndNoConnection) {
    using orvane::platform::net::MultiSession;
    for (const char* url : {"http://example.invalid/x", "ftp://127.0.0.1/x", "file:///etc/passwd",
                            "http://127.0.0.1.example/x", "http://localhost:80/x", "https://"}) {
        EXPECT_FALSE(MultiSession::isAllowedURL(url)) << url;
    }
    for (const char* url : {"https://a.example/x", "http://127.0.0.1:8080/x", "http://[::1]/x"}) {
        EXPECT_TRUE(MultiSession::isAllowedURL(url)) << url;
    }
    // A closed port on this computer: no connection.
    int code = 0;
    orvane::platform::net::MultiRequest request;
    request.url = "http://127.0.0.1:1/none";
    MultiSession::main().start(request, nullptr,
                               [&](const orvane::platform::net::MultiResponse& r) { code = r.errorCode; });
    // The answer arrives through the main queue, so the test has to keep running it. A refused
    // connection is reported under the same code as having no network, which is the one the alert
    // texts treat specially.
    ASSERT_TRUE(spinUntil([&] { return code != 0; }));
    EXPECT_EQ(code, orvane::platform::net::UrlError::kNotConnectedToInternet);
}

// --- Record and upload -------------------------------------------------------------------------------

TEST(SharingServiceRecord, TitleGenreAndTempoRules) {
    const std::time_t when = 1714564800; // 2024-05-01 12:00:00 UTC
    // The expected text is made by the same function the record uses, from the same fixed time, so
    // the test depends on neither the computer's time zone nor the layout of the stamp.
    const std::string stamp = SoundCloudInformationObject::stampText(when);
    struct Case {
        std::optional<std::string> title;
        std::string expected;
    };
    const std::string letters150(150, 'a');
    // In these cases a title with no ASCII letter gets the time stamp after it, even an empty one,
    // which then begins with a space. One letter is enough to leave a title alone, a missing title
    // becomes Untitled, and 150 letters are cut to 100.
    for (const Case& c :
         std::vector<Case>{{std::string("!!!"), "!!! " + stamp},
                           {std::string(""), " " + stamp},
                           {std::string("\xE9\x8C\xB2\xE9\x9F\xB3"), "\xE9\x8C\xB2\xE9\x9F\xB3 " + stamp},
                           {std::string("!a!"), "!a!"},
                           {std::nullopt, "Untitled"},
                           {letters150, std::string(100, 'a')}}) {
        SoundCloudInformationObject record(false, false);
        record.title = c.title;
        // isValid does more than answer: it writes the corrected title back into the record. Hence
        // each case starts with a new record, and the title is read after the call.
        ASSERT_TRUE(record.isValid(when));
        EXPECT_EQ(*record.title, c.expected);
    }
    SoundCloudInformationObject record(false, false);
    record.genre = std::string(41, 'g');
    // Called here only for its effect on the record, which cuts the genre from 41 characters to
    // 40.
    record.isValid(when);
    EXPECT_EQ(record.genre.size(), 40u);

    // Looks up one field among the parameters the record would send. A field that is not sent
    // gives nothing, which is how a left-out tempo is told apart from one sent as 0.0.
    auto field = [](const SoundCloudInformationObject& r,
                    const std::string& name) -> std::optional<std::string> {
        for (const auto& p : r.output()) {
            if (p.name == name)
                return p.text;
        }
        return std::nullopt;
    };
    // The tempo is sent with one decimal, rounded: 99.94 becomes 99.9 and 99.96 becomes 100.0. A
    // value of 0.01 counts as no tempo and the field is left out, while 0.02 is already sent,
    // though it reads 0.0.
    for (auto [tempo, expected] : std::vector<std::pair<double, std::optional<std::string>>>{
             {0.01, std::nullopt}, {0.02, "0.0"}, {120.0, "120.0"}, {99.94, "99.9"}, {99.96, "100.0"}}) {
        record.tempo = tempo;
        EXPECT_EQ(field(record, "track[bpm]"), expected) << tempo;
    }
    record.shareType = 1;
    EXPECT_EQ(field(record, "track[sharing]"), "private");
    EXPECT_EQ(SoundCloudInformationObject::translateStringIntoLicenseType("cc-by-nc-sa"), 7);
    // Upper and lower case do not matter when a licence or a track type is read from text.
    EXPECT_EQ(SoundCloudInformationObject::translateStringIntoLicenseType("CC-BY"), 1);
    EXPECT_EQ(SoundCloudInformationObject::translateStringIntoTrackType("original"), 13);
    EXPECT_EQ(SoundCloudInformationObject::translateStringIntoTrackType("Remix"), 0);
    // The type after the last known one, 13 for original, has no text. The result is empty rather
    // than some fallback name.
    EXPECT_FALSE(SoundCloudInformationObject::translateTrackTypeIntoString(14));

    // A missing file is no upload.
    SoundCloudInformationObject upload(true, false);
    upload.fileURL = "/nonexistent/take.wav";
    EXPECT_FALSE(upload.isValid(when));
}

// Follows an upload through both of its requests. The track goes first and its answer supplies the
// id from which the attachment's address is built, so the second request cannot start before the
// first has been answered.
TEST_F(SharingServiceTest, UploadSendsTheFieldsAndTheFileThenTheAttachmentAfterTheDelay) {
    const fs::path file = makeRecording(3 << 20);
    // Taken before the upload. It is compared with what the stub received and, at the end, with
    // the file on disk, which must not have been altered by being sent.
    const std::string digest = MD5HexDigestOfFile(file);
    const fs::path data = folder_ / "session.zip";
    writeFile(data, "PK-session");
    SoundCloudInformationObject record(true, true);
    record.fileURL = file;
    record.title = std::string(150, 'x');
    record.genre = "Piano";
    record.description = "desc";
    record.tempo = 120.0;
    record.dataURL = data;
    // The title is cut to its 100 characters inside this call, so it comes before output()
    // collects the fields.
    ASSERT_TRUE(record.isValid());
    auto uploader = VQSoundCloudUploader::create(
        record.output(), VQSoundCloudParameters{{VQSoundCloudUploader::kAttachmentField, {}, data}});
    auto delegate = std::make_shared<RecordingUploaderDelegate>();
    uploader->setDelegate(delegate);
    uploader->upload();
    // Also ends on a failure, so an upload that went wrong shows its events in the comparison
    // below instead of waiting out the minute.
    ASSERT_TRUE(spinUntil([&] { return delegate->events.size() >= 3 || delegate->failure; }));
    // The start of the attachment is reported straight after the track, while the clock stands
    // still. The request itself follows only after the delay, which is checked further down.
    const std::vector<std::string> afterTrack{"startAudio", "uploadedAudio", "startData"};
    EXPECT_EQ(delegate->events, afterTrack);

    const auto posts = stub_.requestsTo("POST", "/tracks.json");
    ASSERT_EQ(posts.size(), 1u);
    std::vector<std::string> names;
    for (const auto& p : posts[0].parts)
        names.push_back(p.name);
    // The order is part of the check, and the indexes used below depend on it: 0 is the file, 2
    // the title, 6 the tempo and 7 the track type.
    const std::vector<std::string> expected{"track[asset_data]",  "track[streamable]", "track[title]",
                                            "track[description]", "track[genre]",      "track[sharing]",
                                            "track[bpm]",         "track[track_type]"};
    EXPECT_EQ(names, expected);
    // The content is hashed with its length, because the random bytes include zeros.
    EXPECT_EQ(MD5HexDigest(posts[0].parts[0].content.data(), posts[0].parts[0].content.size()), digest);
    EXPECT_EQ(posts[0].parts[0].filename, "My.Song.wav");
    EXPECT_EQ(posts[0].parts[2].content, std::string(100, 'x'));
    EXPECT_EQ(posts[0].parts[6].content, "120.0");
    // The test set no track type, so this is what a new record sends.
    EXPECT_EQ(posts[0].parts[7].content, "remix");

    ASSERT_FALSE(delegate->progress.empty());
    // Equal neighbours are fine, since the same value may be reported twice. Only a step backwards
    // would be wrong.
    for (std::size_t i = 1; i < delegate->progress.size(); ++i) {
        EXPECT_GE(delegate->progress[i], delegate->progress[i - 1]);
    }
    EXPECT_FLOAT_EQ(delegate->progress.back(), 1.0f);
    // The id comes from the stub's answer and turns up again in the attachment's address below.
    EXPECT_EQ(*uploader->uploadedTrackId(), 123);
    EXPECT_EQ(*uploader->uploadedTrackImage(),
              "https://example.invalid/a.png"); // artwork null: the user's picture

    // The attachment waits 0.3 s on the clock.
    EXPECT_NEAR(ui::TimerQueue::main().secondsToNext(), VQSoundCloudUploader::kAttachmentDelaySeconds, 1e-6);
    // Nothing has been sent yet although the start was already reported, so it really is the
    // stepped clock that holds the request back.
    EXPECT_TRUE(stub_.requestsTo("POST", "/tracks/123/attachments.json").empty());
    step(clock_, VQSoundCloudUploader::kAttachmentDelaySeconds);
    ASSERT_TRUE(spinUntil([&] { return delegate->events.size() == 4; }));
    EXPECT_EQ(delegate->events.back(), "uploadedData");
    const auto attachments = stub_.requestsTo("POST", "/tracks/123/attachments.json");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].parts[0].name, "attachment[asset_data]");
    EXPECT_EQ(attachments[0].parts[0].content, "PK-session");
    // The user's recording stays.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(MD5HexDigestOfFile(file), digest);
}

// Runs three bad answers to the track request through the same record. What counts as a failure
// depends on whether an attachment is waiting: only then is the track's id needed to go on.
TEST_F(SharingServiceTest, UploadFailuresReachTheDelegate) {
    const fs::path file = makeRecording(4096);
    SoundCloudInformationObject record(true, false);
    record.fileURL = file;
    record.title = std::string("Take");
    ASSERT_TRUE(record.isValid());

    struct Case {
        const char* what;
        std::function<void(ServiceStub::Switches&)> set;
        bool attachment;
        std::vector<std::string> events;
        // 0 stands for no failure at all.
        long code;
    };
    const std::vector<Case> cases{
        {"500", [](auto& s) { s.postTrack500 = true; }, false, {"startAudio", "failed"}, 500},
        // Not JSON without an attachment: the track was made, the result fields stay unset.
        {"not JSON", [](auto& s) { s.postTrackNotJson = true; }, false, {"startAudio", "uploadedAudio"}, 0},
        // No id with an attachment to send: a failure, and no request for a made-up track.
        {"null id",
         [](auto& s) { s.postTrackNoId = true; },
         true,
         {"startAudio", "failed"},
         VQSoundCloudUploader::kMissingTrackIdError},
    };
    for (const Case& c : cases) {
        stub_.change([&](auto& s) {
            // All switches go back to their defaults first. Otherwise the bad answer of one case
            // would still be in force in the next.
            s = ServiceStub::Switches{};
            c.set(s);
        });
        auto uploader = VQSoundCloudUploader::create(
            record.output(), c.attachment ? std::optional<VQSoundCloudParameters>(VQSoundCloudParameters{
                                                {VQSoundCloudUploader::kAttachmentField, {}, file}})
                                          : std::nullopt);
        auto delegate = std::make_shared<RecordingUploaderDelegate>();
        uploader->setDelegate(delegate);
        uploader->upload();
        // Two events are the least each case produces. The step and the drain that follow give
        // unwanted ones time to appear.
        ASSERT_TRUE(spinUntil([&] { return delegate->events.size() >= 2; })) << c.what;
        // One second is more than the 0.3 s before an attachment, so an attachment set up by
        // mistake would be sent and would show in the events and in the stub's requests.
        step(clock_, 1.0);
        spinUntil([] { return true; });
        EXPECT_EQ(delegate->events, c.events) << c.what;
        EXPECT_EQ(delegate->failure ? delegate->failure->code : 0, c.code) << c.what;
        EXPECT_FALSE(uploader->uploadedTrackId()) << c.what;
        EXPECT_FALSE(uploader->uploadedTrackLink()) << c.what;
    }
    // A missing id that was read as 0 would lead to an address under /tracks/0. The stub's whole
    // list is searched, so this covers all three cases.
    for (const auto& r : stub_.requests()) {
        EXPECT_EQ(r.path.find("/tracks/0"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(file));
}

// The upload is cancelled while the stub holds its answer. Afterwards the delegate hears neither
// success nor failure: the list ends with the start, so whoever cancels has to update the display
// without waiting for a call.
TEST_F(SharingServiceTest, CancelDropsASlowUpload) {
    const fs::path file = makeRecording(8192);
    SoundCloudInformationObject record(true, false);
    record.fileURL = file;
    record.title = std::string("Take");
    ASSERT_TRUE(record.isValid());
    stub_.change([](auto& s) { s.postTrackSlow = true; });
    auto uploader = VQSoundCloudUploader::create(record.output(), std::nullopt);
    auto delegate = std::make_shared<RecordingUploaderDelegate>();
    uploader->setDelegate(delegate);
    uploader->upload();
    // Wait until the request has reached the stub. Cancelling earlier would test an upload that
    // had not left yet.
    ASSERT_TRUE(spinUntil([&] { return stub_.slowWaiting() == 1; }));
    uploader->cancel();
    EXPECT_FALSE(uploader->connectionId());
    stub_.release();
    // The late answer has to be finished before the events are checked, or the test would pass
    // merely by looking too soon.
    ASSERT_TRUE(spinUntil([&] { return stub_.slowFinished() == 1; }));
    spinUntil([] { return true; });
    EXPECT_EQ(delegate->events, std::vector<std::string>{"startAudio"});
    EXPECT_TRUE(fs::exists(file));
}

// --- User, pictures and feed -------------------------------------------------------------------------

class RecordingDownloadDelegate final : public VQDownloaderDelegate {
public:
    // Counters instead of a list, as only the outcome matters here. A failure code of 0 means that
    // no failure was reported.
    int finished = 0;
    int failedCode = 0;
    void vqDownloaderDownloadStarted(VQDownloader&) override {}
    void vqDownloaderDownloadFinished(VQDownloader&, const std::string&) override { ++finished; }
    void vqDownloaderDownloadFailed(VQDownloader&, int code) override { failedCode = code; }
};

TEST_F(SharingServiceTest, PictureDownloadsAreCappedAndRefusalsEndSilently) {
    // One byte more than allowed, the smallest body that has to be refused.
    stub_.change([](auto& s) { s.avatarBody = std::string(VQDownloader::kMaxBytes + 1, 'x'); });
    auto delegate = std::make_shared<RecordingDownloadDelegate>();
    VQDownloader::downloaderFromURL(stub_.base() + "avatars/big.png", delegate);
    ASSERT_TRUE(spinUntil([&] { return delegate->failedCode != 0; }));
    EXPECT_EQ(delegate->failedCode, orvane::platform::net::UrlError::kDataLengthExceedsMaximum);
    EXPECT_EQ(delegate->finished, 0);
    // A 404 ends the download without a word; a file address is not even asked for.
    auto quiet = std::make_shared<RecordingDownloadDelegate>();
    // Both downloads report to the same delegate. Of the two, only the refused file address may
    // leave a failure code, so the code found below tells which of them spoke.
    VQDownloader::downloaderFromURL(stub_.base() + "tracks/77.json", quiet);
    // Nothing is returned because no download was started, but the delegate still gets an error
    // code.
    EXPECT_FALSE(VQDownloader::downloaderFromURL("file:///etc/passwd", quiet));
    ASSERT_TRUE(spinUntil(
        [&] { return !stub_.requestsTo("GET", "/tracks/77.json").empty() && quiet->failedCode != 0; }));
    spinUntil([] { return true; });
    EXPECT_EQ(quiet->failedCode, orvane::platform::net::UrlError::kUnsupportedURL);
    EXPECT_EQ(quiet->finished, 0);
}

// Checks the two gates a picture has to pass: its address before it is asked for, and its data
// before it is shown.
TEST(SharingServicePictures, AddressesAndDecoding) {
    for (const char* url : {"", "file:///etc/passwd", "ftp://a.example/p.png", "javascript:alert(1)",
                            "data:image/png;base64,AA", "https:///p.png"}) {
        EXPECT_FALSE(VQDownloader::isAcceptedAddress(url)) << url;
    }
    for (const char* url : {"https://a.example/p.png", "http://127.0.0.1:9/p.png"}) {
        EXPECT_TRUE(VQDownloader::isAcceptedAddress(url)) << url;
    }
    EXPECT_FALSE(ui::Image::fromEncodedData(pngBytes(16, 16)).isNull());
    EXPECT_TRUE(ui::Image::fromEncodedData(pngBytes(4000, 2)).isNull()); // refused before decoding
    EXPECT_TRUE(ui::Image::fromEncodedData("not a picture").isNull());
    // Half of a valid file still begins like a picture. It must give no picture at all rather than
    // one with its lower part missing.
    std::string truncated = pngBytes(64, 64);
    truncated.resize(truncated.size() / 2);
    EXPECT_TRUE(ui::Image::fromEncodedData(truncated).isNull());
}

TEST_F(SharingServiceTest, ProfilePictureArrivesAndWrongTypedProfilesLeaveFieldsUnset) {
    stub_.change([](auto& s) { s.avatarBody = pngBytes(8, 8); });
    int pictures = 0;
    // Registered before the sign-in, since the picture may arrive while signIn is still waiting.
    // The shared object is named as sender, so the same notification from elsewhere would not
    // count.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kSCUserOK, [&](const Notification&) { ++pictures; }, &VQSoundCloudAPI::sharedInstance());
    signIn();
    auto& user = VQSoundCloudAPI::sharedInstance().user();
    ASSERT_TRUE(spinUntil([&] { return pictures == 1; }));
    EXPECT_EQ(user.picture().pixelWidth(), 8);
    // The connections arrive separately from the picture, so they need a wait of their own. Once
    // they are there, the missing ones can be checked without waiting.
    ASSERT_TRUE(spinUntil([&] { return user.twitterConnection().has_value(); }));
    EXPECT_FALSE(user.facebookConnection());
    EXPECT_FALSE(user.connection(2));
    EXPECT_TRUE(VQSoundCloudConnectionGetter::isReadyToPost(*user.twitterConnection()));
    // The callback refers to a local of this test, so it has to go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);

    // Store answers of the wrong shapes: nothing is taken from them.
    auto& store = user.store();
    // The first body is an array, the second an object without the fields of an activity, and the
    // third no JSON at all, which leaves the value null. Only the second gets as far as being read
    // as an activity, and it gives no record.
    for (const char* body : {"[1,2]", "{\"collection\": 5, \"next_href\": 7}", "nonsense"}) {
        const auto record = VQSoundCloudFetchedActivitiesStore::recordFromActivity(picojson::object{});
        EXPECT_FALSE(record);
        picojson::value v;
        picojson::parse(v, std::string(body));
        if (v.is<picojson::object>()) {
            EXPECT_FALSE(VQSoundCloudFetchedActivitiesStore::recordFromActivity(v.get<picojson::object>()));
        }
    }
    picojson::value wrong;
    picojson::parse(wrong,
                    std::string(R"({"type": "comment", "created_at": 5, "origin": {"id": "x", "body": 3,
        "track": {"id": 1.5, "title": []}, "user": {"id": null, "username": {}}}})"));
    // Each field is checked for its own type. The date is a number, the ids are a text, a fraction
    // and null, and the names are a list and an object, so all of them are dropped and only the
    // type remains.
    const auto record = VQSoundCloudFetchedActivitiesStore::recordFromActivity(wrong.get<picojson::object>());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size(), 1u); // only "type"
    // Building a record does not add it to the store.
    EXPECT_EQ(store.count(), 0u);
}

// Builds one activity in the shape the stub serves. Titles and user names are derived from the
// ids, so track 9 is called T9 and user 7 u7. The values are put in without escaping, so they must
// contain neither quotes nor backslashes.
std::string activity(const std::string& type, int commentId, int trackId, int userId,
                     const std::string& date) {
    std::string origin = "{\"track\": {\"id\": " + std::to_string(trackId) + ", \"title\": \"T" +
                         std::to_string(trackId) + "\"}, \"user\": {\"id\": " + std::to_string(userId) +
                         ", \"username\": \"u" + std::to_string(userId) +
                         "\", \"avatar_url\": \"https://a.example/u.png\"}";
    // Only a comment has an id and a body of its own. For other types the comment id is ignored,
    // and callers pass 0.
    if (type == "comment") {
        origin += ", \"id\": " + std::to_string(commentId) + ", \"body\": \"hello\"";
    }
    origin += "}";
    return "{\"type\": \"" + type + "\", \"created_at\": \"" + date + "\", \"origin\": " + origin + "}";
}

// Writes a day relative to now in the feed's own date format. The age limit of the feed is
// measured from the present, so a fixed date would stop testing it after a while.
std::string dateDaysAgo(int days) {
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm utc{};
    // Broken down as UTC, which is what the fixed +0000 at the end of the text claims.
    gmtime_r(&when, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S +0000", &utc);
    return text;
}

// Follows the feed through its life: the first page, a last page that ends paging, a fetch with
// nothing left to ask, newer activities, and saving and loading. Each part builds on what the
// store holds after the one before, so the expected counts go 3, 4, 4, 5.
TEST_F(SharingServiceTest, FeedFiltersMergesSortsByInstantAndStopsPaging) {
    const std::string root = stub_.base();
    // Page one: the texts sort differently from the instants ("+0900" is earlier than it reads).
    const std::string page1 =
        "{\"next_href\": \"" + root + "me/activities/page2?cursor=2\", \"future_href\": \"" + root +
        "me/activities/future.json?since=1\", \"collection\": [" +
        activity("comment", 1, 1, 3, "2030/01/02 08:00:00 +0900") + "," +    // 2030-01-01 23:00 UTC
        activity("favoriting", 0, 9, 7, "2030/01/01 23:30:00 +0000") + "," + // later instant
        activity("favoriting", 0, 9, 7, "2030/01/01 23:31:00 +0000") + "," + // the same like again
        activity("comment", 2, 5, 3, "2030/01/01 22:00:00 +0000") + "," +    // another app's track
        activity("comment", 3, 1, 3, "2030/01/01 21:00:00 +0000") + "," +    // a second comment
        "{\"type\": \"follow\"}]}";
    const std::string page2 = "{\"future_href\": \"" + root +
                              "me/activities/future.json?since=1\", \"collection\": [" +
                              activity("comment", 4, 1, 8, dateDaysAgo(200)) + "]}";
    // The first page lies at a fixed address, the others are reached only by the links inside the
    // pages. The app of each track decides whether its activities are kept: tracks 1 and 9 belong
    // to this app, track 5 to another.
    stub_.change([&](auto& s) {
        s.pages["/me/activities/all/own.json"] = page1;
        s.pages["/me/activities/page2.json"] = page2;
        s.trackApps = {{"1", ServiceStub::kAppId}, {"9", ServiceStub::kAppId}, {"5", "99"}};
    });
    auto& store = VQSoundCloudAPI::sharedInstance().user().store();
    std::vector<std::pair<std::string, std::int64_t>> finished;
    VQSoundCloudFetchedActivitiesStoreObserver observer;
    observer.didFinishFetching = [&](const Notification& n) {
        // Values in a notification are given as pointers that are null when missing. A missing
        // count is noted as -1, so it cannot be mistaken for a page with 0 results.
        const auto* name = n.value<std::string>("name");
        const auto* count = n.value<std::int64_t>("result_count");
        // Other requests may finish under other names. Counting them would upset the waits on the
        // size of this list.
        if (name && *name == "get_all_activities")
            finished.emplace_back(*name, count ? *count : -1);
    };
    int owner = 0;
    store.addObserver(&owner, observer);

    store.fetch();
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
    // The count is that of the page as it came, six entries, and not of what was kept. The
    // repeated like, the comment on the other app's track and the entry that is no comment or like
    // fall away, leaving three.
    EXPECT_EQ(finished[0].second, 6);
    ASSERT_EQ(store.count(), 3u);
    // In UTC the like is from 23:30, the first comment from 23:00 and the other comment from
    // 21:00, newest first. Sorted as text, the comment dated 2030/01/02 would wrongly come before
    // the like.
    EXPECT_EQ(store.typeAt(0), "favoriting");
    EXPECT_EQ(store.userIdAt(0), 7);
    // The date stays as the service sent it, with its own offset. Only the comparison uses the
    // instant.
    EXPECT_EQ(store.dateAt(1), "2030/01/02 08:00:00 +0900");
    EXPECT_EQ(store.bodyAt(1), "hello");
    EXPECT_EQ(store.bodyAt(0), "");
    EXPECT_EQ(store.trackIdAt(2), 1);
    EXPECT_FALSE(store.shouldBeFinished());
    EXPECT_EQ(store.nextHref(), root + "me/activities/page2?cursor=2");

    // Page two (its link had no extension) reaches back past 180 days: paging stops.
    store.fetch();
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
    EXPECT_TRUE(store.shouldBeFinished());
    // Reported as 0 although the page did add an activity, as the count of 4 shows. A result of 0
    // tells the observer that there is nothing further to load.
    EXPECT_EQ(finished[1].second, 0);
    EXPECT_EQ(store.count(), 4u);
    const auto asked = stub_.requestsTo("GET", "/me/activities/page2.json");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params.find("cursor")->second, "2");
    // Taken before a fetch that must not reach the network. The observer still gets its finish
    // with 0, so a waiting display is not left hanging.
    const std::size_t requests = stub_.requests().size();
    store.fetch();
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished[2].second, 0);
    EXPECT_EQ(stub_.requests().size(), requests);
    // The callbacks refer to locals of this test. The same address serves again below as the
    // identity of another observer.
    store.removeObserver(&owner);

    // Newer activities through the page's future link: one added, counted as new.
    stub_.change([&](auto& s) {
        s.pages["/me/activities/future.json"] =
            "{\"future_href\": \"" + root + "me/activities/future.json?since=2\", \"collection\": [" +
            activity("comment", 9, 9, 11, "2031/01/01 00:00:00 +0000") + "]}";
    });
    int newActivities = 0;
    VQSoundCloudAuthDelegate news;
    news.soundCloudApiDidReceivedNewActivities = [&](const Notification&) { ++newActivities; };
    VQSoundCloudAPI::sharedInstance().addAuthObserver(&owner, news);
    // Goes by the link for newer activities and not by the one for older pages, so it works even
    // though paging has ended.
    store.fetchLatest();
    ASSERT_TRUE(spinUntil([&] { return newActivities == 1; }));
    EXPECT_EQ(VQSoundCloudAPI::sharedInstance().user().numberOfNewActivities(), 1);
    EXPECT_EQ(store.count(), 5u);
    EXPECT_EQ(store.dateAt(0), "2031/01/01 00:00:00 +0000");
    // The newer page brings a new link, which replaces the old one. Keeping the old one would
    // fetch the same activities again next time.
    EXPECT_EQ(store.futureHref(), root + "me/activities/future.json?since=2");
    VQSoundCloudAPI::sharedInstance().removeAuthObserver(&owner);

    // Saved on release, read back by libplist; a sign-out deletes it.
    VQSoundCloudAPI::cleanup();
    const fs::path saved = folder_ / "Documents" / ".misc" / "cresmo_activities.plist";
    auto restored = orvane::platform::foundation::PropertyList::readFile(saved);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->getIf<orvane::platform::foundation::PropertyValue::Array>()->size(), 5u);
    // This is a new shared object, so its five activities come from the file and not from memory.
    EXPECT_EQ(VQSoundCloudAPI::sharedInstance().user().store().count(), 5u);
    VQSoundCloudAPI::sharedInstance().user().clearActivities();
    EXPECT_FALSE(fs::exists(saved));
}

// First checks how a feed file with foreign content is read, then that the number of new
// activities is announced only when there is something new to say.
TEST_F(SharingServiceTest, NewerActivitiesCountOnceAndFeedFilesAreCheckedOnRead) {
    const fs::path misc = folder_ / "Documents" / ".misc";
    fs::create_directories(misc);
    // A feed file with a foreign key and a wrong-typed value.
    orvane::platform::foundation::PropertyValue::Dictionary record{
        {"type", std::string("comment")},
        {"comment_id", std::string("not a number")},
        {"body", std::string("hi")},
        {"evil", std::string("x")}};
    // The second element is no dictionary. It is skipped as a whole, while the record before it
    // loses only its two bad entries and is kept.
    orvane::platform::foundation::PropertyValue::Array array{record, std::string("junk")};
    ASSERT_FALSE(
        orvane::platform::foundation::PropertyList::writeFile(misc / "cresmo_activities.plist", array));
    // The file has to be in place before this line, since the shared object reads it when it is
    // first made.
    auto& user = VQSoundCloudAPI::sharedInstance().user();
    ASSERT_EQ(user.store().count(), 1u);
    EXPECT_EQ(user.store().activities()[0].count("evil"), 0u);
    EXPECT_EQ(user.store().activities()[0].count("comment_id"), 0u);

    int newCount = 0;
    VQSoundCloudAuthDelegate observer;
    observer.soundCloudApiDidReceivedNewActivities = [&](const Notification&) { ++newCount; };
    int owner = 0;
    VQSoundCloudAPI::sharedInstance().addAuthObserver(&owner, observer);
    // Of the three calls only the change from 0 to 2 may be announced: zero is no news, and
    // setting the same number again changes nothing.
    user.setNumberOfNewActivities(0);
    user.setNumberOfNewActivities(2);
    user.setNumberOfNewActivities(2);
    ASSERT_TRUE(spinUntil([&] { return newCount >= 1; }));
    spinUntil([] { return true; });
    EXPECT_EQ(newCount, 1);
    VQSoundCloudAPI::sharedInstance().removeAuthObserver(&owner);
}

// Answers holding a number no double holds (1e999, which the JSON reader throws on) or a text the feed file
// cannot hold whole (a NUL character, bytes that are not UTF-8): the page is no page, the activity is left
// out, and what the feed keeps is saved and read back whole.
TEST_F(SharingServiceTest, FeedPagesWithUnholdableNumbersOrTextsAreReadSafely) {
    const std::string date = "2030/01/02 08:00:00 +0000";
    // The activity itself is in order. The number that cannot be held stands beside it in the
    // page, so this shows that the page is refused as a whole and not just the paging link.
    stub_.change([&](auto& s) {
        s.pages["/me/activities/all/own.json"] =
            "{\"collection\": [" + activity("comment", 1, 1, 3, date) + "], \"next_href\": 1e999}";
        s.trackApps = {{"1", ServiceStub::kAppId}};
    });
    auto& store = VQSoundCloudAPI::sharedInstance().user().store();
    int failed = 0, finished = 0;
    VQSoundCloudFetchedActivitiesStoreObserver observer;
    observer.didFailedFetching = [&](const Notification&) { ++failed; };
    observer.didFinishFetching = [&](const Notification&) { ++finished; };
    int owner = 0;
    store.addObserver(&owner, observer);
    store.fetch();
    ASSERT_TRUE(spinUntil([&] { return failed + finished > 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(store.count(), 0u);

    // The doubled backslash puts the JSON escape into the page, and the reader turns it into a
    // real NUL inside the text. The other body ends in a single byte that begins a longer UTF-8
    // character and is never completed.
    std::string withNul = activity("comment", 2, 1, 3, date);
    withNul.replace(withNul.find("hello"), 5, "ab\\u0000cd");
    std::string notUtf8 = activity("comment", 3, 1, 3, date);
    notUtf8.replace(notUtf8.find("hello"), 5, "caf\xe9");
    stub_.change([&](auto& s) {
        s.pages["/me/activities/all/own.json"] =
            "{\"collection\": [" + withNul + "," + notUtf8 + "," + activity("comment", 4, 1, 3, date) + "]}";
    });
    store.fetch();
    // The failure of the first fetch is already counted, so only a second one may end this wait.
    ASSERT_TRUE(spinUntil([&] { return finished > 0 || failed > 1; }));
    EXPECT_EQ(finished, 1);
    // Of the three comments only the one with the untouched body is left. One bad activity does
    // not cost the others on its page.
    ASSERT_EQ(store.count(), 1u);
    EXPECT_EQ(store.bodyAt(0), "hello");
    // Removed before the shared object is released, as the callbacks refer to locals.
    store.removeObserver(&owner);
    VQSoundCloudAPI::cleanup();
    const fs::path saved = folder_ / "Documents" / ".misc" / "cresmo_activities.plist";
    auto restored = orvane::platform::foundation::PropertyList::readFile(saved);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getIf<orvane::platform::foundation::PropertyValue::Array>()->size(), 1u);
}

// A token answer whose numbers are out of range: "expires_in" beyond any double ends the sign-in as a
// failed one; "expires_at" beyond the account's range is kept as no expiry.
TEST_F(SharingServiceTest, TokenAnswersWithNumbersOutOfRangeNeverEndTheApp) {
    auto& api = VQSoundCloudAPI::sharedInstance();
    int failures = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        orvane::platform::services::OAuthRestClient::kDidFailToGetAccessTokenNotification,
        [&](const Notification&) { ++failures; });
    // The answer does contain a token, so only the number that cannot be read stands between it
    // and a sign-in.
    stub_.change([](auto& s) { s.tokenAnswer = "{\"access_token\": \"t\", \"expires_in\": 1e999}"; });
    api.checkAuthentication();
    ASSERT_TRUE(spinUntil([&] { return failures == 1; }));
    EXPECT_FALSE(api.isAuthenticated());
    browser_.join();
    // Ends the failed sign-in and stops its listener, so the second one starts afresh.
    api.webViewDoneButtonPushed();
    NotificationCenter::defaultCenter().removeObserver(token);

    // A double holds 1e19 without trouble, but it is above about 9.22e18, the largest signed
    // 64-bit number. Converting it directly would be undefined in C++, so it is checked first and
    // read as 0, which means no expiry.
    stub_.change([](auto& s) { s.tokenAnswer = "{\"access_token\": \"t\", \"expires_at\": 1e19}"; });
    api.checkAuthentication();
    ASSERT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
    ASSERT_TRUE(api.client().account().has_value());
    EXPECT_EQ(api.client().account()->expiresAt, 0);
}

// --- Token storage -----------------------------------------------------------------------------------

namespace {

// A store that holds one text in memory and gives it back whatever name is asked for. It lets a
// test choose exactly what the client finds when it starts.
class StoredAccount final : public TokenStore {
public:
    explicit StoredAccount(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> load(const std::string&) override { return text_; }
    bool save(const std::string&, const std::string& secret) override {
        text_ = secret;
        return true;
    }
    void remove(const std::string&) override { text_.clear(); }
    std::string kind() const override { return "memory"; }

private:
    std::string text_;
};

} // namespace

// The stored account the client starts from: an expiry out of the account's range reads as none, a
// number beyond any double makes the account unreadable (signed out), never an exception.
TEST(SharingServiceTokens, StoredAccountsWithNumbersOutOfRangeReadSafely) {
    struct Case {
        const char* stored;
        bool account;
        std::int64_t expiresAt;
    };
    // Numbers the account cannot hold, and negative ones, become 0. A number that no double holds
    // makes the whole text unreadable, even in a field such as scope that has nothing to do with
    // the expiry.
    const Case cases[] = {
        {R"({"access_token": "a", "expires_at": 1767225600})", true, 1767225600},
        {R"({"access_token": "a", "expires_at": 1e19})", true, 0},
        {R"({"access_token": "a", "expires_at": -1e300})", true, 0},
        {R"({"access_token": "a", "expires_at": -5})", true, 0},
        {R"({"access_token": "a", "expires_at": 1e999})", false, 0},
        {R"({"access_token": "a", "refresh_token": "r", "scope": 1e999})", false, 0},
        {R"([1e999])", false, 0},
    };
    // The loop, the session and the center are declared before the client that uses them, so they
    // outlive it. The center is told to deliver at once, because no main queue runs in this test.
    orvane::platform::foundation::RunLoop loop;
    orvane::platform::net::MultiSession session(loop);
    NotificationCenter center([](std::function<void()> delivery) { delivery(); });
    for (const Case& c : cases) {
        // The account is read during construction, so it can be checked right after without
        // waiting.
        orvane::platform::services::OAuthRestClient client(session, std::make_unique<StoredAccount>(c.stored),
                                                           center);
        ASSERT_EQ(client.account().has_value(), c.account) << c.stored;
        if (c.account) {
            EXPECT_EQ(client.account()->accessToken, "a") << c.stored;
            EXPECT_EQ(client.account()->expiresAt, c.expiresAt) << c.stored;
        }
    }
}

TEST(SharingServiceTokens, FileStoreIsPrivateAndRefusesReadableFiles) {
    const fs::path folder = fs::temp_directory_path() / ("orvane-tokens-" + std::to_string(::getpid()));
    // The name holds only the process id, so a folder left by an earlier process with the same
    // number is removed first. The store therefore has to make the folder itself.
    fs::remove_all(folder);
    auto store = TokenStore::makeFile(folder);
    ASSERT_TRUE(store->save("a", "secret"));
    EXPECT_EQ(store->load("a"), "secret");
    const fs::path file = folder / "service-token-a";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::chmod(file.c_str(), 0644);
    // The content is unchanged; loosening the permissions alone makes the store refuse it. It can
    // still be removed, so such a file does not stay behind for good.
    EXPECT_FALSE(store->load("a"));
    store->remove("a");
    EXPECT_FALSE(fs::exists(file));
    fs::remove_all(folder);
}

// The Secret Service tests run this program again in a child under a D-Bus session bus of its own
// (dbus-run-session), with HOME and the XDG folders in a fresh folder, so no service of the user's session
// is touched. ORVANE_SECRET_SERVICE_CHILD tells the child it is one.
bool isSecretServiceChild() {
    return std::getenv("ORVANE_SECRET_SERVICE_CHILD") != nullptr;
}

// The whole child run (its bus, its service and the test) is killed once it has taken this long.
constexpr int kSessionRunLimitSeconds = 150;

// Separates a missing tool, which skips the test, from a child that ran and failed, which fails it
// with the child's output.
struct SessionRun {
    bool installed = true;
    std::string failure; // empty when the child ran and passed
};

// Runs this program's test `test` in a child under its own session bus. `service` is a shell command
// started in the background on that bus before the child and stopped after it, or empty.
SessionRun runTestUnderOwnSession(const std::string& test, const std::string& service) {
    // The shell returns 0 only if all three programs are found, since each check runs only after
    // the one before it succeeded.
    if (std::system("command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon "
                    ">/dev/null 2>&1 && command -v timeout >/dev/null 2>&1") != 0) {
        return {false, {}};
    }
    char self[4096] = {};
    // readlink does not end the text with a zero. The buffer is zeroed and one byte is held back,
    // so the path is always terminated.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {true, "this program's path cannot be read"};
    }
    const fs::path home = fs::temp_directory_path() / ("orvane-keyring-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "runtime");
    // The runtime folder has to belong to the user alone; programs that follow the XDG rules may
    // refuse one that others can enter.
    fs::permissions(home / "runtime", fs::perms::owner_all);
    // The shell gets the program's path as $0, the first argument after the script, so the path
    // needs no quoting inside it. The filter must name the calling test exactly: with a name that
    // matches nothing, the child would run no test and still end with 0.
    const std::string child = "\"$0\" --gtest_filter=" + test;
    // Without a service the shell is replaced by the child, whose exit status then counts
    // directly. With one, the status is saved before the service is stopped, because kill would
    // overwrite it. For a pipeline in the background, $! is the process of its last command, here
    // the daemon.
    const std::string script = service.empty() ? "exec " + child
                                               : service + " & service=$!; " + child +
                                                     "; status=$?; kill $service 2>/dev/null; exit $status";
    // timeout asks the run to end when the limit is reached and kills it 5 s later if it is still
    // there. The script stands between single quotes, so neither the test's name nor the service
    // command may contain one.
    const std::string command = "timeout -k 5 " + std::to_string(kSessionRunLimitSeconds) + " env HOME='" +
                                home.string() + "' XDG_DATA_HOME='" + home.string() +
                                "/data' XDG_RUNTIME_DIR='" + home.string() +
                                "/runtime' ORVANE_SECRET_SERVICE_CHILD=1 dbus-run-session -- sh -c '" +
                                script + "' '" + std::string(self) + "' >'" + home.string() + "/log' 2>&1";
    const int status = std::system(command.c_str());
    // The output has to be read before the folder that holds it is deleted.
    const std::string log = readAll(home / "log");
    fs::remove_all(home);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    // 124 is what timeout returns when the limit was reached, and 137 is 128 plus 9, the status
    // after a kill. Both get a message of their own, so a hanging child can be told from a failed
    // one.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137)) {
        return {true, "the child under its own session did not end within " +
                          std::to_string(kSessionRunLimitSeconds) + " s and was killed:\n" + log};
    }
    return {true, "the child under its own session failed (status " + std::to_string(status) + "):\n" + log};
}

// True once the Secret Service on the session bus has an unlocked default collection, asked until
// `wait` has passed. A request made before the keyring daemon owns its name would start a second daemon.
bool defaultCollectionUnlocked(std::chrono::seconds wait) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // Makes one call with a limit of 2 s and returns null for any failure, including a reply of
    // another type. The error itself is dropped, since the loop below only asks again. The caller
    // owns the reply.
    const auto call = [bus](const char* path, const char* interface, const char* method, GVariant* arguments,
                            const char* type) {
        GError* failed = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", path, interface, method, arguments, G_VARIANT_TYPE(type),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &failed);
        g_clear_error(&failed);
        return reply;
    };
    bool unlocked = false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The deadline is looked at between rounds, and a round may hold two calls of 2 s each, so the
    // function can run a few seconds past the wait it was given.
    while (!unlocked && std::chrono::steady_clock::now() < deadline) {
        if (GVariant* alias = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                                   g_variant_new("(s)", "default"), "(o)")) {
            const gchar* path = nullptr;
            g_variant_get(alias, "(&o)", &path);
            // The service answers with the path / when no collection has the alias, which is
            // normal while the daemon is still starting.
            if (std::string(path) != "/") {
                if (GVariant* locked =
                        call(path, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)")) {
                    GVariant* value = nullptr;
                    // The property comes wrapped in a variant, and unwrapping it gives a new
                    // reference that has to be released separately from the reply.
                    g_variant_get(locked, "(v)", &value);
                    // The type is checked first, as asking a variant of another type for a boolean
                    // is an error in GLib. Anything but a clear false counts as locked.
                    unlocked =
                        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(value);
                    g_variant_unref(value);
                    g_variant_unref(locked);
                }
            }
            // The path points into this reply, so the reply may be released only after the second
            // call has used it.
            g_variant_unref(alias);
        }
        if (!unlocked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    g_object_unref(bus);
    return unlocked;
}

// Under a D-Bus session of its own with an unlocked keyring, the tokens go to the Secret Service.
TEST(SharingServiceTokens, SecretServiceUnderItsOwnSession) {
    // The test plays two parts. The normal run starts this program again under its own bus and
    // judges only the outcome; the child takes this branch and does the real work.
    if (isSecretServiceChild()) {
        // The daemon is started in the background just before the child, so it may not be on the
        // bus yet.
        ASSERT_TRUE(defaultCollectionUnlocked(std::chrono::seconds(30)))
            << "the keyring daemon offered no unlocked default collection within 30 s";
        auto store = TokenStore::makeSecretService();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->kind(), "secret-service");
        ASSERT_TRUE(store->save("test-account", "token-value"));
        EXPECT_EQ(store->load("test-account"), "token-value");
        store->remove("test-account");
        EXPECT_FALSE(store->load("test-account"));
        return;
    }
    // The daemon stays in the foreground, so it is stopped with the child (or killed with the whole run).
    const SessionRun run = runTestUnderOwnSession(
        "SharingServiceTokens.SecretServiceUnderItsOwnSession",
        "printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1");
    if (!run.installed) {
        GTEST_SKIP() << "dbus-run-session, gnome-keyring-daemon or timeout is not installed";
    }
    // Compared with the empty text instead of testing a flag, so a failure prints the child's
    // whole output.
    EXPECT_EQ(run.failure, "");
}

// Drops every method call the connection is sent: a service that holds its name and never answers.
GDBusMessage* dropMethodCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // Only incoming method calls are dropped. The connection's own request for the name goes out,
    // and the reply to it, which is a return and not a call, still comes in.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        // A GDBus filter owns the message it is given. Dropping it means releasing it and
        // returning null; passing it on means returning it.
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// A Secret Service that never answers holds the caller no longer than the wait it was given, and the
// tokens then go to the file.
TEST(SharingServiceTokens, ASecretServiceThatNeverAnswersFailsWithinTheWait) {
    if (isSecretServiceChild()) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(address, nullptr);
        GError* error = nullptr;
        // A private connection, not the shared one of the session bus. It plays the service, while
        // the code being tested talks to the bus over a connection of its own.
        GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(silent, nullptr) << (error != nullptr ? error->message : "");
        // The filter is in place before the name is taken, so no call to the service can arrive
        // unfiltered and be answered with an error.
        g_dbus_connection_add_filter(silent, dropMethodCalls, nullptr, nullptr);
        // The value 4 tells the bus not to queue the request, so it is settled at once, and a
        // reply of 1 means this connection now owns the name. Any other reply would mean that the
        // calls go to somebody else.
        GVariant* owned = g_dbus_connection_call_sync(
            silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        ASSERT_NE(owned, nullptr) << (error != nullptr ? error->message : "");
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
        ASSERT_EQ(reply, 1u) << "the name was not ours";

        constexpr auto wait = std::chrono::seconds(2);
        constexpr double heldAtMostSeconds = 7; // the wait, and time for a busy machine to start a thread
        const auto secondsSince = [](std::chrono::steady_clock::time_point start) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        auto start = std::chrono::steady_clock::now();
        // The service is present on the bus, so nothing but the wait can end this attempt. The
        // result has to be null and not a store that would hang later.
        EXPECT_EQ(TokenStore::makeSecretService(wait), nullptr);
        EXPECT_LT(secondsSince(start), heldAtMostSeconds) << "seconds the caller was held";

        const fs::path folder =
            fs::temp_directory_path() / ("orvane-tokens-silent-" + std::to_string(::getpid()));
        // Measured afresh, because the second attempt is allowed its full wait as well.
        start = std::chrono::steady_clock::now();
        auto store = TokenStore::makeDefault(folder, wait);
        EXPECT_LT(secondsSince(start), heldAtMostSeconds) << "seconds the caller was held";
        ASSERT_TRUE(store);
        EXPECT_EQ(store->kind(), "file");
        fs::remove_all(folder);
        // The requests still waiting on the silent service end once it leaves the bus.
        g_dbus_connection_close_sync(silent, nullptr, nullptr);
        g_object_unref(silent);
        return;
    }
    // No service command is given, as the child itself takes the service's name on the bus.
    const SessionRun run =
        runTestUnderOwnSession("SharingServiceTokens.ASecretServiceThatNeverAnswersFailsWithinTheWait", "");
    if (!run.installed) {
        GTEST_SKIP() << "dbus-run-session or timeout is not installed";
    }
    EXPECT_EQ(run.failure, "");
}

// --- Login sheet -------------------------------------------------------------------------------------

TEST(SharingServiceLoginSheet, SwitcherLayoutByPageCount) {
    struct Case {
        std::size_t pages;
        double insetWidth;
        double segment;
        double pageTop;
    };
    // With one page there is no switcher and the page starts at the top. With three, the width is
    // shared out in whole points and capped at 100: 400 over 3 would be 133 and becomes 100, 200
    // over 3 becomes 66. The page then starts at 38.
    for (const Case& c : {Case{1, 400, 0, 0}, Case{3, 400, 100, 38}, Case{3, 200, 66, 38}}) {
        // The switcher's inset is added on both sides, so the width left inside it is exactly the
        // one the case names.
        const ui::Rect safe{0, 0, c.insetWidth + 2 * PXSCLoginViewContoller::kSwitcherInsetX, 500};
        const auto layout = PXSCLoginViewContoller::layoutFor(safe, c.pages);
        EXPECT_DOUBLE_EQ(layout.segmentWidth, c.segment) << c.pages << " " << c.insetWidth;
        EXPECT_DOUBLE_EQ(layout.page.minY(), c.pageTop);
    }
    PXSCLoginViewContoller one(std::string("https://a.example/connect"), std::nullopt);
    // A page without an address is not added, even if it has a title. The first page, made without
    // a title, has an empty one, so titles and addresses keep the same indexes.
    one.addUrl(std::nullopt, std::string("ignored"));
    EXPECT_EQ(one.pageUrls.size(), 1u);
    EXPECT_EQ(one.titles[0], "");
}

} // namespace
} // namespace vesk::bramel
