// The reports of package downloads and installations, posted on the default notification center (and
// so delivered on the main queue) by every download route. Each carries the package name and
// identifier; progress reports carry a fraction 0..1 (a float), failures an error text.
#pragma once

namespace vesk::morv {

// Download progress: name, identifier, progress and the route's download object (to cancel it).
inline constexpr const char* kBramelStoreItemDownloadUpdated = "BramelStoreItemDownloadUpdated";
// The package is installed: name and identifier.
inline constexpr const char* kBramelStoreItemDownloadFinished = "BramelStoreItemDownloadFinished";
// The route ended without installing: name, identifier and the error text.
inline constexpr const char* kBramelStoreItemDownloadFailed = "BramelStoreItemDownloadFailed";
// The download is complete and checked; its items are being placed: name and identifier.
inline constexpr const char* kBramelStoreItemInstalling = "BramelStoreItemInstalling";
// Installation progress: items placed ÷ items, with name and identifier.
inline constexpr const char* kBramelStoreItemInstallProgress = "BramelStoreItemInstallProgress";

inline constexpr const char* kBramelStoreItemProgress = "BramelStoreItemProgress";
inline constexpr const char* kBramelStoreItemName = "BramelStoreItemName";
inline constexpr const char* kBramelStoreItemNameIdentifier = "BramelStoreItemNameIdentifier";
inline constexpr const char* kBramelStoreItemSKDownload = "BramelStoreItemSKDownload";
inline constexpr const char* kBramelStoreItemError = "BramelStoreItemError";

// Settings of the server route: the content server's base address (https; empty: no server) and an
// extra certificate-authority file (PEM) trusted for it and for the backend.
inline constexpr const char* kContentServerAddressKey = "content_server_address";
inline constexpr const char* kContentCAFileKey = "content_ca_file";

} // namespace vesk::morv
