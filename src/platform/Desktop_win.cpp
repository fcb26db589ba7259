/*
 * Locates the desktop folder through the shell and writes .lnk shortcuts with the shell's COM link
 * object. The arguments are quoted one by one and joined into the single string a shortcut stores,
 * which the started program splits again. COM is set up and torn down within the call, and the
 * interface pointers have to be released in between.
 */
#include "platform/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <memory>

namespace {

std::wstring Native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// One argument as CommandLineToArgvW and the C runtime read it back: backslashes count only before a quote.
QString WindowsArgument(const QString& argument) {
    // An empty argument needs its quotes, or it would vanish from the joined command line.
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[\\s\"]"))))
        return argument;
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself: a run of 2
        // becomes 5. Before any other character the run is written as it was.
        if (c == u'"')
            out += QString(backslashes * 2 + 1, u'\\');
        else
            out += QString(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

// Deleter for std::unique_ptr: a COM object is given back by dropping its reference, not with
// delete.
template <typename T> struct TComRelease {
    void operator()(T* object) const {
        if (object)
            object->Release();
    }
};

} // namespace

QString DesktopFolder() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path)) && path)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // The path is freed after failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

QString DesktopLauncherSuffix() { return QStringLiteral(".lnk"); }

bool WriteDesktopLauncher(const QString& target, const QStringList& arguments, const QString& linkFile,
                          const QString& description) {
    if (!linkFile.endsWith(DesktopLauncherSuffix(), Qt::CaseInsensitive))
        return false;
    // The window thread has COM already; any other thread gets it for this call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = false;
    {
        // The inner block makes both smart pointers release their objects before CoUninitialize
        // runs below.
        IShellLinkW* rawLink = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&rawLink))))
            rawLink = nullptr;
        const std::unique_ptr<IShellLinkW, TComRelease<IShellLinkW>> link(rawLink);
        QStringList quoted;
        for (const QString& argument : arguments)
            quoted << WindowsArgument(argument);
        IPersistFile* rawFile = nullptr;
        // The chain stops at the first failing step, so nothing is saved unless each property was
        // accepted and rawFile was filled in.
        if (link && SUCCEEDED(link->SetPath(Native(target).c_str())) &&
            SUCCEEDED(link->SetArguments(quoted.join(u' ').toStdWString().c_str())) &&
            SUCCEEDED(link->SetWorkingDirectory(Native(QFileInfo(target).absolutePath()).c_str())) &&
            SUCCEEDED(link->SetDescription(description.left(INFOTIPSIZE - 1).toStdWString().c_str())) &&
            SUCCEEDED(link->SetIconLocation(Native(target).c_str(), 0)) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile)))) {
            const std::unique_ptr<IPersistFile, TComRelease<IPersistFile>> file(rawFile);
            written = SUCCEEDED(file->Save(Native(QFileInfo(linkFile).absoluteFilePath()).c_str(), TRUE));
        }
    }
    // Success includes S_FALSE, for a thread that had COM already, and that also needs its
    // matching CoUninitialize. A failure, such as a thread in another threading mode, must not be
    // balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    return written;
}
