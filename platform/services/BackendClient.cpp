/*
 * Turns calls on classes and object ids into HTTP requests, and JSON answers into lists of
 * objects. Class names, ids and conditions are percent-encoded, makeRequest() adds the server
 * address and headers, and parseResults() reduces an answer to objects or one error text.
 * Background queries run on queue_ one after another, while saves and deletions go through
 * session_, each on a thread of its own. After the constructor settings_ is only read, so the
 * threads share it without a lock.
 */
#include "platform/services/BackendClient.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace orvane::platform::services {

namespace {

std::string trimmedBase(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

BackendQueryResult parseResults(const net::HttpResponse& response) {
    BackendQueryResult result;
    if (!response.ok()) {
        result.error = response.error;
        return result;
    }
    picojson::value root;
    std::string error;
    try {
        picojson::parse(root, response.body.begin(), response.body.end(), &error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // The object test comes first because get("results") needs an object; a missing key gives a
    // null value, which is not an array. Numbers that picojson throws for end here too.
    if (!error.empty() || !root.is<picojson::object>() || !root.get("results").is<picojson::array>()) {
        result.error = "the backend's answer is not a list of results";
        return result;
    }
    for (const picojson::value& entry : root.get("results").get<picojson::array>()) {
        // Entries that are not objects are skipped without an error.
        if (entry.is<picojson::object>()) {
            result.objects.push_back(entry.get<picojson::object>());
        }
    }
    return result;
}

} // namespace

BackendClient::BackendClient(BackendSettings settings)
    : settings_(std::move(settings)), queue_("orvane.backend"),
      session_(std::make_unique<net::UrlSession>(answerOptions_(), &queue_)) {
    // Request paths begin with a slash, so host/api/ is kept as host/api to avoid a double one.
    settings_.serverAddress = trimmedBase(settings_.serverAddress);
}

BackendClient::~BackendClient() {
    queue_.sync([] {}); // what was queued runs with the session still there
    // Cancels the saves still in flight and joins their threads while queue_, where the session
    // delivers, still exists.
    session_.reset();
}

// The constructor calls this while the members are being set up, which works because settings_ is
// declared before session_.
net::TransferOptions BackendClient::answerOptions_() const {
    net::TransferOptions options;
    options.caFile = settings_.caFile;
    options.maxBytes = kMaxAnswerBytes;
    options.timeoutSeconds = kTimeoutSeconds;
    return options;
}

net::HttpRequest BackendClient::makeRequest(const std::string& method, const std::string& path,
                                            const std::string& body) const {
    net::HttpRequest request;
    request.method = method;
    request.url = settings_.serverAddress + path;
    request.body = body;
    request.headers = {{kApplicationIdHeader, settings_.applicationId},
                       {kClientKeyHeader, settings_.clientKey},
                       {kInstallationIdHeader, settings_.installationId},
                       {"Content-Type", "application/json"}};
    return request;
}

BackendQueryResult
BackendClient::query(const std::string& className,
                     const std::optional<std::pair<std::string, picojson::value>>& equalTo) {
    std::string path = "/classes/" + net::UrlSession::percentEncode(className);
    if (equalTo) {
        picojson::object where;
        where[equalTo->first] = equalTo->second;
        // The pair name and "a b" serializes to {"name":"a b"} and is sent as
        // %7B%22name%22%3A%22a%20b%22%7D.
        path += "?where=" + net::UrlSession::percentEncode(picojson::value(where).serialize());
    }
    return parseResults(net::UrlSession::perform(makeRequest("GET", path, {}), answerOptions_()));
}

void BackendClient::queryInBackground(const std::string& className,
                                      std::optional<std::pair<std::string, picojson::value>> equalTo,
                                      std::function<void(const BackendQueryResult&)> completion) {
    // The blocking query occupies the serial queue itself, so answers come in the order asked and
    // a slow one holds back the rest for up to kTimeoutSeconds. `this` stays valid because the
    // destructor waits for the queue.
    queue_.async([this, className, equalTo = std::move(equalTo), completion = std::move(completion)] {
        const BackendQueryResult result = query(className, equalTo);
        if (completion) {
            completion(result);
        }
    });
}

void BackendClient::createInBackground(const std::string& className, const BackendObject& fields) {
    // The fields are serialized before this returns, so the caller may change them afterwards. Two
    // saves run on separate threads and may reach the server in either order.
    session_->send(makeRequest("POST", "/classes/" + net::UrlSession::percentEncode(className),
                               picojson::value(fields).serialize()),
                   {});
}

void BackendClient::updateInBackground(const std::string& className, const std::string& objectId,
                                       const BackendObject& fields) {
    session_->send(makeRequest("PUT",
                               "/classes/" + net::UrlSession::percentEncode(className) + "/" +
                                   net::UrlSession::percentEncode(objectId),
                               picojson::value(fields).serialize()),
                   {});
}

void BackendClient::deleteInBackground(const std::string& className, const std::string& objectId) {
    // The empty body makes perform() send the DELETE without one.
    session_->send(makeRequest("DELETE",
                               "/classes/" + net::UrlSession::percentEncode(className) + "/" +
                                   net::UrlSession::percentEncode(objectId),
                               {}),
                   {});
}

std::string BackendClient::downloadFile(const std::string& url, const std::filesystem::path& file) const {
    // hostOf() drops the port and lowers the case, so neither has to match. Redirects are not
    // followed, so the check holds for the whole transfer.
    if (!net::UrlSession::isHttpsURL(url) ||
        net::UrlSession::hostOf(url) != net::UrlSession::hostOf(settings_.serverAddress)) {
        return "a file outside the backend's https host is refused";
    }
    net::TransferOptions options = answerOptions_();
    options.maxBytes = kMaxFileBytes;
    return net::UrlSession::performDownload(url, file, options, nullptr, {});
}

std::string BackendClient::text(const BackendObject& object, const std::string& key) {
    const auto it = object.find(key);
    return it != object.end() && it->second.is<std::string>() ? it->second.get<std::string>() : std::string();
}

std::string BackendClient::fileURL(const BackendObject& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->second.is<picojson::object>()) {
        return {};
    }
    return text(it->second.get<picojson::object>(), "url");
}

std::optional<std::int64_t> BackendClient::createdAt(const BackendObject& object) {
    const std::string stamp = text(object, "createdAt");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    char zone = 0;
    int consumed = 0;
    // Eight conversions must succeed (%n is not counted), and `consumed` must equal the length, so
    // text after the Z is refused. A second of 60 is let through for leap seconds.
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &year, &month, &day, &hour, &minute,
                    &second, &millis, &zone, &consumed) != 8 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != stamp.size() || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, whatever the local time zone. One day, one second and 500 ms
    // after the start of 1970 gives 86401 * 1000 + 500 = 86401500.
    return static_cast<std::int64_t>(timegm(&parts)) * 1000 + millis;
}

} // namespace orvane::platform::services
