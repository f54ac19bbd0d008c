// The backend client against a local REST stub over HTTPS: the analytics switch, the latency rule,
// one settings object per installation, the resource files (first and second run, fallback to
// "subdata", refused names, versions and hosts, a failed download), the binding as the program's
// hosted services, and the running program with the backend configured.
#include <gtest/gtest.h>

#include <picojson.h>

#include <csignal>
#include <thread>

#include "app/content/OrvaneBackendServices.h"
#include "app/content/OrvaneParse.h"
#include "app/content/StoreItemReports.h"
#include "app/hosting/OrvaneCloudResource.h"
#include "core/container/OrvaneErrorReporter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"
#include "tests/app/content/ContentTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using orvane::contenttest::NotificationRecorder;
using orvane::contenttest::TestServer;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using namespace vesk::morv;

// Both values are sent by the client as headers and compared with what the stub logged, so they
// have to be distinct but need no meaning.
constexpr const char* kAppId = "test-application";
constexpr const char* kClientKey = "test-client-key";

// One stub server and one set of files serve the whole suite, while each test gets its own folder,
// defaults and client. The stub is steered through its underscore routes: /_reset, /_seed,
// /_fault, /_objects and /_log. Since it outlives the tests, whatever one of them seeds stays
// until the next reset.
class BackendClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixtures_ = new orvane::testing::TemporaryDirectory();
        const fs::path files = fixtures_->path() / "files";
        orvane::testing::writeTextFile(files / "info.json", "{\"news\": 1}\n");
        orvane::testing::writeTextFile(files / "other.txt", "other\n");
        // The archive keeps the folder name "info-icon" inside it, which is why the unpacked file
        // is later expected one level deeper, at "info-icon/icon.txt". The archive must be
        // complete before the server starts handing out the files folder.
        orvane::testing::writeTextFile(fixtures_->path() / "icon" / "info-icon" / "icon.txt", "icon\n");
        ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(
            fixtures_->path() / "icon" / "info-icon", files / "info-icon.zip"));
        server_ = new TestServer("backend", fixtures_->path() / "cert", files);
    }
    static void TearDownTestSuite() {
        // The server goes first: its destructor closes the child's input and waits for it to end,
        // and until then the child may still use the files and the certificate in the fixtures
        // folder.
        delete server_;
        delete fixtures_;
    }
    // Leftover work on the main run loop is done before the reset, so a late report cannot land in
    // the fresh log. The client is built last, on defaults and a resource folder of its own.
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << "the backend stub did not start";
        orvane::platform::foundation::RunLoop::main().runPending(); // no report of an earlier test is left
        admin("POST", "/_reset", "");
        defaults_ = std::make_unique<UserDefaults>("backend-test", home_.path() / "backend-test.plist");
        parse_ = std::make_unique<OrvaneParse>(*defaults_, home_.path() / "Resource",
                                               NotificationCenter::defaultCenter());
        parse_->configure(settings());
    }
    orvane::platform::services::BackendSettings settings() const {
        orvane::platform::services::BackendSettings s;
        s.serverAddress = server_->base();
        s.applicationId = kAppId;
        s.clientKey = kClientKey;
        // The stub's certificate is made by the tests themselves, so the client has to be given it
        // as its CA file or the HTTPS connection would be refused.
        s.caFile = caFile();
        return s;
    }
    static std::string caFile() { return (fixtures_->path() / "cert" / "cert.pem").string(); }
    // The parser's error text is dropped: an empty answer, as a route without a result may give,
    // simply leaves the value null. A caller that needs an array has to ask for one, as objects()
    // does.
    static picojson::value admin(const std::string& method, const std::string& path,
                                 const std::string& body) {
        picojson::value value;
        picojson::parse(value,
                        orvane::contenttest::serverRequest(server_->base(), caFile(), method, path, body));
        return value;
    }
    static void seed(const std::string& cls, const std::string& json) {
        admin("POST", "/_seed/" + cls, json);
    }
    static picojson::array objects(const std::string& cls) {
        return admin("GET", "/_objects/" + cls, "").get<picojson::array>();
    }
    // Requests of the client in the log whose "METHOD path" starts with `prefix`.
    static std::size_t logged(const std::string& prefix) {
        // rfind with position 0 can match at the start alone, which makes it a prefix test, and
        // the comparison adds 1 or 0. So "GET /files/" counts the downloads of all files together,
        // and "PUT /classes/DSP/" with its final slash counts requests for a single object.
        std::size_t n = 0;
        const picojson::value log = admin("GET", "/_log", "");
        if (!log.is<picojson::array>()) {
            return 0;
        }
        for (const auto& entry : log.get<picojson::array>()) {
            const std::string line = entry.get("method").to_str() + " " + entry.get("path").to_str();
            n += line.rfind(prefix, 0) == 0;
        }
        return n;
    }
    // Asks up to 600 times with 50 ms between, so it gives up after about 30 seconds plus the time
    // of the questions. It blocks the thread without turning the main run loop, so it suits
    // conditions on the server; notifications need the recorder's waitFor.
    static bool waitUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 600; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    std::string fileUrl(const std::string& name) const { return server_->base() + "/files/" + name; }
    // Three cases in one answer: "info" has its URL in "data", "info-icon" has a URL in "subdata"
    // alone, and "other" is complete but not a resource the client wants.
    void seedResources() {
        seed("Resource",
             "[{\"name\": \"info\", \"ext\": \"json\", \"version\": \"3\", \"data\": {\"name\": "
             "\"info.json\", \"url\": \"" +
                 fileUrl("info.json") +
                 "\"}},"
                 "{\"name\": \"info-icon\", \"ext\": \"zip\", \"version\": \"2\", \"data\": {\"name\": "
                 "\"info-icon.zip\"}, \"subdata\": {\"name\": \"info-icon.zip\", \"url\": \"" +
                 fileUrl("info-icon.zip") +
                 "\"}},"
                 "{\"name\": \"other\", \"ext\": \"txt\", \"version\": \"1\", \"data\": {\"name\": "
                 "\"other.txt\", \"url\": \"" +
                 fileUrl("other.txt") + "\"}}]");
    }
    fs::path resources() const { return home_.path() / "Resource"; }

    // Raw pointers, as the two objects belong to the suite and not to a test; TearDownTestSuite
    // deletes them by hand in the order they need.
    static inline orvane::testing::TemporaryDirectory* fixtures_ = nullptr;
    static inline TestServer* server_ = nullptr;
    orvane::testing::TemporaryDirectory home_;
    // parse_ is given *defaults_, so it is declared after it: members are destroyed in reverse
    // order and the client goes before the defaults, and both before the folder they use.
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<OrvaneParse> parse_;
};

TEST_F(BackendClientTest, LatencyIsTheNearestPowerOfTwo) {
    // 362 lies just below the point where the ratios to 256 and 512 are equal (about 362.04) and
    // goes down, while 384, halfway between the two, goes up. Zero and negative lengths have no
    // power of two and give 0.
    const std::pair<std::int32_t, std::int64_t> cases[] = {{256, 256}, {300, 256}, {1000, 1024}, {1, 1},
                                                           {384, 512}, {362, 256}, {0, 0},       {-64, 0}};
    for (const auto& [frames, latency] : cases) {
        EXPECT_EQ(OrvaneParse::latencyForBufferLength(frames), latency) << frames;
    }
}

TEST_F(BackendClientTest, AnalyticsOffSendsNoReports) {
    defaults_->setBool(OrvaneParse::kEnableAnalyticsKey, false);
    EXPECT_FALSE(parse_->analyticsEnabled());
    parse_->reportDSPSettings(256, 32);
    parse_->reportInternalError("kind", 7, std::nullopt, "1.0");
    // Waits for the client's queued work before the log is counted. Without it a report still on
    // its way would be missed and the zero below would prove nothing.
    parse_->drain();
    ASSERT_TRUE(parse_->fetchNow()); // the resource fetch still runs
    EXPECT_EQ(logged("GET /classes/Resource"), 1u);
    EXPECT_EQ(logged("GET /classes/DSP") + logged("POST /classes/DSP") + logged("POST /classes/Error"), 0u);
    // With the key removed the switch reads as on, so analytics run unless the setting is
    // explicitly false.
    defaults_->removeObject(OrvaneParse::kEnableAnalyticsKey);
    EXPECT_TRUE(parse_->analyticsEnabled());
}

TEST_F(BackendClientTest, SettingsReportKeepsOneObjectPerInstallation) {
    // First report: a new object with the rounded latency and the client's headers.
    parse_->reportDSPSettings(300, 64);
    // The report is sent in the background, so the test polls the stub until the object is there
    // instead of reading it straight away.
    ASSERT_TRUE(waitUntil([] { return objects("DSP").size() == 1; }));
    const picojson::value first = objects("DSP")[0];
    EXPECT_EQ(first.get("latency").get<double>(), 256.0);
    EXPECT_EQ(first.get("voice").get<double>(), 64.0);
    EXPECT_EQ(first.get("installation").to_str(), parse_->installationId());
    EXPECT_FALSE(first.get("device").to_str().empty());
    const auto log = admin("GET", "/_log", "").get<picojson::array>();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].get("headers").get("X-Orvane-Application-Id").to_str(), kAppId);
    EXPECT_EQ(log[0].get("headers").get("X-Orvane-Client-Key").to_str(), kClientKey);
    EXPECT_EQ(log[0].get("headers").get("X-Orvane-Installation-Id").to_str(), parse_->installationId());

    // Three objects of one installation: all updated, the two created later deleted.
    admin("POST", "/_reset", "");
    // The oldest object of "X" is "a", although it is listed second and is only half a second
    // older than "b", so neither list position nor whole seconds can stand in for the creation
    // time. "other" is older still but belongs to "Y" and must be left alone.
    seed("DSP",
         "[{\"objectId\": \"b\", \"installation\": \"X\", \"createdAt\": \"2026-02-01T00:00:02.000Z\"},"
         "{\"objectId\": \"a\", \"installation\": \"X\", \"createdAt\": \"2026-02-01T00:00:01.500Z\"},"
         "{\"objectId\": \"c\", \"installation\": \"X\", \"createdAt\": \"2026-03-01T00:00:00.000Z\"},"
         "{\"objectId\": \"other\", \"installation\": \"Y\", \"createdAt\": \"2025-01-01T00:00:00.000Z\"}]");
    parse_->reportDSPSelection(1024, 48, "device", "1.0", "X", "org.orvane.app");
    // Three updates and two deletes mean that "b" and "c" are updated as well before they go. Of
    // the four seeded objects two remain: "a" with the new values and the foreign one.
    ASSERT_TRUE(
        waitUntil([] { return logged("PUT /classes/DSP/") == 3 && logged("DELETE /classes/DSP/") == 2; }));
    ASSERT_TRUE(waitUntil([] { return objects("DSP").size() == 2; }));
    for (const auto& object : objects("DSP")) {
        const std::string id = object.get("objectId").to_str();
        EXPECT_TRUE(id == "a" || id == "other") << id;
        if (id == "a") {
            EXPECT_EQ(object.get("latency").get<double>(), 1024.0);
        }
    }
}

TEST_F(BackendClientTest, ErrorReportsCarryTheInstallation) {
    // The missing info is passed as nullopt, and the report must still go out with the name, the
    // code and the installation id filled in.
    parse_->reportInternalError("Disk", 12, std::nullopt, "2.0");
    ASSERT_TRUE(waitUntil([] { return objects("Error").size() == 1; }));
    const picojson::value error = objects("Error")[0];
    EXPECT_EQ(error.get("name").to_str(), "Disk");
    EXPECT_EQ(error.get("code").get<double>(), 12.0);
    EXPECT_EQ(error.get("info").to_str(), "");
    EXPECT_EQ(error.get("installationId").to_str(), parse_->installationId());
}

TEST_F(BackendClientTest, ResourcesAreFetchedOnceAndKeptCurrent) {
    seedResources();
    // A file that matches no resource lies in the folder before the run, to show that the fetch
    // also clears out what does not belong there.
    orvane::testing::writeTextFile(resources() / "stray.bin", "x");
    // The recorder has to exist before the fetch, as a notification posted earlier would not reach
    // it. fetchNow() itself does not turn the main run loop, so waitFor does that afterwards.
    NotificationRecorder recorder({OrvaneParse::kResourceFileDidUpdate});
    ASSERT_TRUE(parse_->fetchNow());
    EXPECT_TRUE(recorder.waitFor(OrvaneParse::kResourceFileDidUpdate));
    // A stored file is named "name.ext.version", here "info.json.3", so the folder itself tells
    // which version is present. An archive is unpacked next to it into the same name with ".dir"
    // added.
    EXPECT_EQ(orvane::testing::readTextFile(resources() / "info.json.3"), "{\"news\": 1}\n");
    EXPECT_TRUE(fs::is_regular_file(resources() / "info-icon.zip.2")); // "data" without a URL: "subdata"
    EXPECT_EQ(orvane::testing::readTextFile(resources() / "info-icon.zip.2.dir" / "info-icon" / "icon.txt"),
              "icon\n");
    EXPECT_EQ(parse_->getResourceDirPath("info-icon", "zip"), (resources() / "info-icon.zip.2.dir").string());
    EXPECT_EQ(parse_->getResourceFilePath("info", "json"), (resources() / "info.json.3").string());
    EXPECT_FALSE(fs::exists(resources() / "stray.bin"));
    EXPECT_FALSE(fs::exists(resources() / "other.txt.1")); // only the wanted resources
    EXPECT_EQ(logged("GET /files/other.txt"), 0u);
    EXPECT_EQ(logged("GET /files/"), 2u);

    // A second run with the same versions downloads nothing and still tells.
    OrvaneParse again(*defaults_, resources(), NotificationCenter::defaultCenter());
    again.configure(settings());
    NotificationRecorder second({OrvaneParse::kResourceFileDidUpdate});
    again.fetch();
    again.fetch(); // once per client
    EXPECT_TRUE(second.waitFor(OrvaneParse::kResourceFileDidUpdate));
    again.drain();
    // One query came from fetchNow() of the first client and one from the new client, so the
    // repeated fetch() sent nothing. The file count stays at 2 from the first run.
    EXPECT_EQ(logged("GET /classes/Resource"), 2u);
    EXPECT_EQ(logged("GET /files/"), 2u);
    EXPECT_EQ(again.versionOfResourceFile("info", "json"), "3");

    // A failed download of a newer version keeps the old one.
    admin("POST", "/_reset", "");
    seed("Resource", "[{\"name\": \"info\", \"ext\": \"json\", \"version\": \"4\", \"data\": {\"url\": \"" +
                         fileUrl("info.json") + "\"}}]");
    admin("POST", "/_fault", "{\"GET /files/info.json\": 500}");
    // The result tells whether the query worked, not whether the files arrived: with a 500 on the
    // download it is still true, while the 503 on the query further down makes it false.
    ASSERT_TRUE(parse_->fetchNow());
    EXPECT_EQ(parse_->versionOfResourceFile("info", "json"), "3");
    EXPECT_TRUE(fs::exists(resources() / "info.json.3"));
    admin("POST", "/_fault", "{}");
    ASSERT_TRUE(parse_->fetchNow());
    EXPECT_EQ(parse_->versionOfResourceFile("info", "json"), "4");
    // Version 3 is removed once version 4 has arrived, not before; the failed attempt above still
    // found it in place.
    EXPECT_FALSE(fs::exists(resources() / "info.json.3"));

    // A failed query changes nothing.
    admin("POST", "/_fault", "{\"GET /classes/Resource\": 503}");
    EXPECT_FALSE(parse_->fetchNow());
    EXPECT_EQ(parse_->versionOfResourceFile("info", "json"), "4");
}

TEST_F(BackendClientTest, UnsafeNamesVersionsAndHostsAreRefused) {
    const std::string otherHost =
        "https://localhost:" + server_->base().substr(server_->base().rfind(':') + 1) + "/files/info.json";
    // The last three entries name wanted resources and are wrong in a single point each: a version
    // of "..", a version with a slash, and a URL on another host. The first tries to leave the
    // folder through its name.
    seed("Resource",
         "[{\"name\": \"../x\", \"ext\": \"json\", \"version\": \"1\", \"data\": {\"url\": \"" +
             fileUrl("info.json") +
             "\"}},"
             "{\"name\": \"info\", \"ext\": \"json\", \"version\": \"..\", \"data\": {\"url\": \"" +
             fileUrl("info.json") +
             "\"}},"
             "{\"name\": \"info\", \"ext\": \"json\", \"version\": \"a/b\", \"data\": {\"url\": \"" +
             fileUrl("info.json") +
             "\"}},"
             "{\"name\": \"info-icon\", \"ext\": \"zip\", \"version\": \"5\", \"data\": {\"url\": \"" +
             otherHost + "\"}}]");
    // Refused entries are skipped and do not make the run fail. is_empty() would throw if the
    // folder were missing, so the next check also shows that it exists.
    ASSERT_TRUE(parse_->fetchNow());
    EXPECT_TRUE(fs::is_empty(resources()));
    // This is where "../x" would end up: the resource folder plus "../x.json.1" is a file beside
    // the folder.
    EXPECT_FALSE(fs::exists(home_.path() / "x.json.1"));
    EXPECT_EQ(logged("GET /files/"), 0u);
    // The length 3 is needed in the last entry, since a string made from the bare literal would
    // stop at the zero byte and be the acceptable "a".
    for (const std::string& version :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(OrvaneParse::isAcceptableVersion(version)) << version;
    }
    EXPECT_TRUE(OrvaneParse::isAcceptableVersion("1.2"));
    // The version is what follows "name.ext.", dots included.
    orvane::testing::writeTextFile(resources() / "info.json.1.2", "x");
    EXPECT_EQ(parse_->versionOfResourceFile("info", "json"), "1.2");
}

TEST_F(BackendClientTest, BoundAsTheHostedServicesOnlyWhenConfigured) {
    // A client of its own, because the fixture's parse_ is already configured and this test has to
    // begin with one that is not.
    OrvaneParse parse(*defaults_, resources(), NotificationCenter::defaultCenter());
    {
        OrvaneBackendServices services(parse, *defaults_);
        services.configureBackend(HostedServiceSettings{}); // empty settings: off
        EXPECT_FALSE(parse.isConfigured());
        // A report to an unconfigured backend must do nothing, and in particular not start the
        // resource fetch.
        services.reportAudioSetUp(256, 32);
        EXPECT_FALSE(parse.isFetched());
    }
    seedResources();
    // The CA file travels through the user defaults, while address, application id and key come in
    // the settings below. It has to be stored before configureBackend(), which contacts the stub
    // at once.
    defaults_->setString(kContentCAFileKey, caFile());
    OrvaneBackendServices services(parse, *defaults_);
    HostedServiceSettings settings;
    settings.backendServerAddress = server_->base();
    settings.backendApplicationId = kAppId;
    settings.backendClientKey = kClientKey;
    NotificationRecorder recorder({OrvaneParse::kResourceFileDidUpdate});
    // Configuring is enough to start the fetch, as the test never calls fetch() itself; that is
    // why the recorder is set up first.
    services.configureBackend(settings);
    ASSERT_TRUE(recorder.waitFor(OrvaneParse::kResourceFileDidUpdate));
    parse.drain();
    // These are static calls without any reference to the services object, so a right path shows
    // that the binding reached the program's general entry points.
    EXPECT_EQ(OrvaneCloudResource::getResourceFilePath("info", "json"),
              (resources() / "info.json.3").string());
    EXPECT_EQ(OrvaneCloudResource::getCompressedResourceFilePath("info-icon", "zip", "info-icon/icon.txt"),
              (resources() / "info-icon.zip.2.dir" / "info-icon" / "icon.txt").string());
    // The error likewise goes through the static reporter, and its detail text must arrive in the
    // stub as the "info" field.
    OrvaneErrorReporter::reportError(static_cast<OrvaneInternalErrorCode>(3), std::string("detail"));
    ASSERT_TRUE(waitUntil([] { return objects("Error").size() == 1; }));
    EXPECT_EQ(objects("Error")[0].get("info").to_str(), "detail");
    services.reportAudioSetUp(1000, 40);
    ASSERT_TRUE(waitUntil([] { return objects("DSP").size() == 1; }));
    // The report goes through the same rounding as a direct one: 1000 frames are stored as 1024.
    EXPECT_EQ(objects("DSP")[0].get("latency").get<double>(), 1024.0);
}

} // namespace
