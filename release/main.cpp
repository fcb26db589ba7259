// The release tool behind scripts/make-update: makes a signing key, and packs a folder as a signed update.
#include "update/ReleasePackage.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const Usage =
    "usage: make-update --keygen FILE\n"
    "       make-update --key FILE --version V --from FOLDER --out DIR [--package up.zip] [--bridge]\n"
    "--keygen  writes a new secret key to FILE (mode 0600) and prints its public key, the\n"
    "          value of the client's --update-key, as the last line.\n"
    "--key     packs FOLDER as version V and writes DIR/update.zip and its signed manifest\n"
    "          DIR/update.zip.sig, signed with the secret key in FILE.\n"
    "--package up.zip  names the package the updater package instead (DIR/up.zip, DIR/up.zip.sig).\n"
    "--bridge  also writes DIR/NAME.bare-sig, the bare signature clients of 1.3 and older read\n"
    "          (see the README: the bridge to the manifest form).\n";

// Writes all the bytes or throws; an existing regular file is emptied and replaced.
void WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    // Created with its mode, never over a link, so a secret key is not readable for a moment.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.string());
    // open() applies its mode only to a new file and cuts it by the umask, so the mode is set
    // again here, before any byte is written.
    bool ok = ::fchmod(fd, mode) == 0;
    // write() may take only part of the data. If 6 of 10 bytes go out, the next round starts at
    // byte 6 with 4 left; a result of 0 or less ends the loop as a failure.
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // fsync stands first so that it runs even after a failed write, without turning that failure
    // into success.
    ok = ::fsync(fd) == 0 && ok;
    // close() also stands first, so the descriptor is released on every path and its own error
    // counts too.
    if (::close(fd) != 0 || !ok)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Throws std::invalid_argument for a wrong command line, which main answers with the usage text,
// and std::runtime_error for the failures it finds later in files or values. The option names are
// checked before anything is written.
int Run(int argc, char* argv[]) {
    std::map<std::string, std::string> options;
    bool bridge = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--bridge" && !bridge) {
            bridge = true;
            // --bridge takes no value, so this undoes half of the loop's step of two: found at
            // index 3, it lets parsing go on at 4. A second --bridge falls through to the test
            // below and is refused.
            --i;
            continue;
        }
        if ((name != "--keygen" && name != "--key" && name != "--version" && name != "--from" && name != "--out" &&
             name != "--package") ||
            i + 1 >= argc || options.count(name) != 0)
            throw std::invalid_argument("wrong arguments");
        options[name] = argv[i + 1];
    }
    // The optional name is taken out of the map, so the size tests below count only the options
    // that select the mode.
    const std::string packageName = options.count("--package") != 0 ? options["--package"] : "update.zip";
    options.erase("--package");
    if (packageName != "update.zip" && packageName != "up.zip")
        throw std::invalid_argument("wrong arguments");
    if (options.size() == 1 && options.count("--keygen") != 0 && !bridge) {
        const std::filesystem::path file = options["--keygen"];
        // symlink_status does not follow links, so even a link to nowhere counts as an existing
        // file.
        if (std::filesystem::exists(std::filesystem::symlink_status(file)))
            throw std::runtime_error(file.string() + " exists already; a key is never overwritten");
        const std::string seed = NewReleaseSeedHex();
        const std::optional<TReleaseKey> key = ReleaseKeyFromSeedHex(seed);
        WriteFile(file, seed + "\n", 0600);
        std::cout << "secret key written to " << file.string() << "; keep it off the server\n"
                  << "public key (the client's --update-key):\n"
                  << ReleasePublicKeyHex(*key) << "\n";
        return 0;
    }
    // Five names can be left in the map here. Four entries without --keygen therefore mean exactly
    // --key, --version, --from and --out.
    if (options.size() != 4 || options.count("--keygen") != 0)
        throw std::invalid_argument("wrong arguments");
    const std::optional<TReleaseKey> key = ReleaseKeyFromSeedHex(ReadFile(options["--key"]));
    if (!key)
        throw std::runtime_error(options["--key"] + " holds no secret key");
    const std::string version = options["--version"];
    if (!IsReleaseVersion(version))
        throw std::runtime_error("\"" + version + "\" is not a version of dotted numbers such as 1.4");
    const std::vector<TReleaseEntry> entries = ReadReleaseFolder(options["--from"]);
    if (entries.empty())
        throw std::runtime_error(options["--from"] + " holds no file");
    // The archive is built once in memory; the same bytes are written, put into the manifest and,
    // with --bridge, signed bare, so the files describe one package.
    const std::string package = BuildReleaseZip(entries);
    const std::filesystem::path out = options["--out"];
    std::filesystem::create_directories(out);
    WriteFile(out / packageName, package, 0644);
    WriteFile(out / (packageName + ".sig"), MakeReleaseManifest(packageName, version, package, *key), 0644);
    if (bridge)
        WriteFile(out / (packageName + ".bare-sig"), BareReleaseSignature(package, *key), 0644);
    std::cout << "version " << version << ": " << entries.size() << " files, " << package.size() << " bytes\n"
              << (out / packageName).string() << "\n"
              << (out / (packageName + ".sig")).string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // std::invalid_argument is itself a std::exception, so its handler has to come first. Exit
    // status 2 means wrong arguments, 1 any other reported failure.
    try {
        return Run(argc, argv);
    } catch (const std::invalid_argument&) {
        std::cerr << Usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "make-update: " << error.what() << "\n";
        return 1;
    }
}
