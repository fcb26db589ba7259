#pragma once

#include "DemoActions.h"

#include "update/ReleasePackage.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The service's update offers: "client.aspx" names the two packages to clients older than the offered version,
// and "files/..." serves them with their signed manifests. The packages are zip archives the service builds and
// signs itself through the release tool's code, so a demo run can show a whole self-update without a release.

// The seed of the demo signing key. A demo key only: the client is never built with it, it is handed the public
// key at start.
inline constexpr const char* DefaultDemoUpdateSeed =
    "6a3c1f0e9b8d7c6a5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d";
inline constexpr const char* DefaultDemoUpdateVersion = "1.4";

// True for dotted decimal numbers such as "1.4" or "2.0.0.1".
bool IsDemoVersion(const std::string& text);
// The client's version is older than offered, compared number by number (a missing number counts as 0). An
// unreadable client version is taken as old, so a client that cannot say what it is still gets the offer.
bool DemoClientNeedsUpdate(const std::string& clientVersion, const std::string& offeredVersion);

using TDemoSigningKey = TReleaseKey;
// The key pair of a 64-hex-digit seed; nothing for any other text.
std::optional<TDemoSigningKey> DemoSigningKeyFromSeed(const std::string& seedHex);
std::string DemoPublicKeyHex(const TDemoSigningKey& key); // 64 lower-case hex digits

struct TDemoPackages {
    std::string programZip;
    std::string updaterZip; // empty: no updater to offer
};
// The program package holds every regular file beneath dir but the updater "update", which goes alone into the
// updater package; without one in dir the updater is taken from fallbackUpdater when that file exists. Throws
// std::runtime_error when dir holds no client executable "orvane" or a file cannot be read.
TDemoPackages BuildDemoPackagesFromFolder(const std::string& dir, const std::string& fallbackUpdater);

struct TDemoUpdateOffer {
    std::string version;
    std::string programZip, programSig; // the signatures are the packages' signed manifests
    std::string updaterZip, updaterSig; // empty: only the program package is offered
};
TDemoUpdateOffer MakeDemoUpdateOffer(std::string version, std::string programZip, std::string updaterZip,
                                     const TDemoSigningKey& key);

// The answer for "client.aspx" and "files/..." (pathKey without the leading "/"), nothing for other paths. offer
// may be null. The addresses name the host the request came to (its Host header), so a client that reached the
// service under another name or port downloads from there too; a Host that is not a plain host name, address and
// port would corrupt the reply and is replaced by fallbackHost.
std::optional<TDemoReply> AnswerDemoUpdates(const TDemoUpdateOffer* offer, const std::string& pathKey,
                                            const TDemoCall& call, const std::string& hostHeader,
                                            const std::string& fallbackHost);
