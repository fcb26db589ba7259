/*
 * Compares dotted versions, packs a folder into one or two signed zip archives and answers the
 * paths that announce and serve them. BuildDemoPackagesFromFolder makes the archives,
 * MakeDemoUpdateOffer signs them under one version, and AnswerDemoUpdates only reads the finished
 * offer. No state is kept between calls: the offer comes in by pointer, and null means that
 * nothing is offered. From packing to answering, an empty updater archive is the sign that there
 * is no updater.
 */
#include "DemoUpdates.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

const char* const ProgramPackagePath = "files/update.zip";
const char* const UpdaterPackagePath = "files/up.zip";
const char* const SignatureSuffix = ".sig";
const char* const ClientExecutable = "orvane";
const char* const UpdaterExecutable = "update";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The numbers of a dotted version without their leading zeros, so that numbers of any length compare as text;
// nothing when the text is not a version.
std::optional<std::vector<std::string>> VersionNumbers(const std::string& text) {
    std::vector<std::string> numbers;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part rejects the whole text, so "", "1.", ".4" and "1..4" are not versions.
        if (part.empty() || !std::all_of(part.begin(), part.end(), IsDigit)) {
            return std::nullopt;
        }
        const size_t first = part.find_first_not_of('0');
        // A part made of zeros becomes the empty string, the shortest text and so the smallest
        // number: "1.04.0" gives "1", "4" and "".
        numbers.push_back(first == std::string::npos ? std::string() : part.substr(first));
        if (dot == std::string::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

// Without leading zeros the longer text is the larger number, and texts of one length compare
// digit by digit: "9" is below "10" by length, "12" below "13" by text. Nothing is converted, so
// nothing can overflow.
int CompareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}


// A host name, an IPv4 address or a bracketed IPv6 address, each with an optional port.
bool IsPlainHost(const std::string& host) {
    // The backquote that separates the two addresses in the update reply is not among the accepted
    // characters, nor are "/", blanks and line breaks.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' || c == ':' ||
               c == '[' || c == ']';
    });
}

TDemoReply FileReply(const std::string& bytes, const char* contentType) {
    return TDemoReply{200, bytes, contentType};
}

} // namespace

bool IsDemoVersion(const std::string& text) {
    return VersionNumbers(text).has_value();
}

bool DemoClientNeedsUpdate(const std::string& clientVersion, const std::string& offeredVersion) {
    const auto client = VersionNumbers(clientVersion);
    const auto offered = VersionNumbers(offeredVersion);
    // Tested before the client's version: when neither can be read, no update is offered.
    if (!offered) {
        return false;
    }
    if (!client) {
        return true;
    }
    // The shorter version is filled up with empty numbers, which stand for zero: "1.4" and "1.4.0"
    // differ nowhere. The first difference decides, so "1.10" is not older than "1.9".
    const size_t count = std::max(client->size(), offered->size());
    for (size_t i = 0; i < count; ++i) {
        const std::string a = i < client->size() ? (*client)[i] : std::string();
        const std::string b = i < offered->size() ? (*offered)[i] : std::string();
        if (const int order = CompareNumbers(a, b); order != 0) {
            return order < 0;
        }
    }
    return false;
}

std::optional<TDemoSigningKey> DemoSigningKeyFromSeed(const std::string& seedHex) {
    return ReleaseKeyFromSeedHex(seedHex);
}

std::string DemoPublicKeyHex(const TDemoSigningKey& key) {
    return ReleasePublicKeyHex(key);
}

TDemoPackages BuildDemoPackagesFromFolder(const std::string& dir, const std::string& fallbackUpdater) {
    namespace fs = std::filesystem;
    const fs::path root(dir);
    if (!fs::is_regular_file(root / ClientExecutable)) {
        throw std::runtime_error("no client executable \"" + std::string(ClientExecutable) + "\" in " + dir);
    }
    std::vector<TReleaseEntry> program;
    std::optional<TReleaseEntry> updater;
    // Read as the release tool reads a folder: links left out, sorted by name.
    for (TReleaseEntry& entry : ReadReleaseFolder(dir)) {
        if (entry.name == UpdaterExecutable) {
            updater = std::move(entry);
        } else {
            program.push_back(std::move(entry));
        }
    }
    // An updater found in dir wins over the fallback. The entry is named "update" whatever the
    // fallback file is called.
    if (!updater && !fallbackUpdater.empty() && fs::is_regular_file(fallbackUpdater)) {
        updater = TReleaseEntry{UpdaterExecutable, ReadReleaseFile(fallbackUpdater), true};
    }
    TDemoPackages packages;
    packages.programZip = BuildReleaseZip(program);
    if (updater) {
        packages.updaterZip = BuildReleaseZip({*updater});
    }
    return packages;
}

TDemoUpdateOffer MakeDemoUpdateOffer(std::string version, std::string programZip, std::string updaterZip,
                                     const TDemoSigningKey& key) {
    TDemoUpdateOffer offer;
    offer.version = std::move(version);
    // The manifest needs the archive's bytes, so it is made before programZip is moved away; it
    // takes offer.version because version has already been moved from.
    offer.programSig = MakeReleaseManifest("update.zip", offer.version, programZip, key);
    offer.programZip = std::move(programZip);
    // The updater's archive and signature are set together or stay empty together;
    // AnswerDemoUpdates tests only the archive.
    if (!updaterZip.empty()) {
        offer.updaterSig = MakeReleaseManifest("up.zip", offer.version, updaterZip, key);
        offer.updaterZip = std::move(updaterZip);
    }
    return offer;
}

std::optional<TDemoReply> AnswerDemoUpdates(const TDemoUpdateOffer* offer, const std::string& pathKey,
                                            const TDemoCall& call, const std::string& hostHeader,
                                            const std::string& fallbackHost) {
    const bool isFile = pathKey.rfind("files/", 0) == 0;
    if (pathKey != "client.aspx" && !isFile) {
        return std::nullopt;
    }
    const bool hasUpdater = offer != nullptr && !offer->updaterZip.empty();
    if (isFile) {
        const std::string program = ProgramPackagePath;
        const std::string updater = UpdaterPackagePath;
        if (offer != nullptr && pathKey == program) {
            return FileReply(offer->programZip, "application/zip");
        }
        if (offer != nullptr && pathKey == program + SignatureSuffix) {
            return FileReply(offer->programSig, "application/octet-stream");
        }
        if (hasUpdater && pathKey == updater) {
            return FileReply(offer->updaterZip, "application/zip");
        }
        if (hasUpdater && pathKey == updater + SignatureSuffix) {
            return FileReply(offer->updaterSig, "application/octet-stream");
        }
        // Unknown names under "files/" end here, as do the package names when there is no offer or
        // no updater.
        return TDemoReply{404, "Not Found"};
    }
    // The type and the updater's version ("t", "u") change nothing: every client gets the same packages.
    if (offer == nullptr || !DemoClientNeedsUpdate(call.Param("v"), offer->version)) {
        // Having nothing to offer is a normal answer with an empty body, not an error status.
        return TDemoReply{200, ""};
    }
    // With base written as B, the full reply is "Bfiles/update.zip`Bfiles/up.zip"; without an
    // updater it ends at the backquote.
    const std::string base = "http://" + (IsPlainHost(hostHeader) ? hostHeader : fallbackHost) + "/";
    // Without an updater the second address stays empty, which the client reads as "no updater package".
    return TDemoReply{200, base + ProgramPackagePath + "`" + (hasUpdater ? base + UpdaterPackagePath : "")};
}
