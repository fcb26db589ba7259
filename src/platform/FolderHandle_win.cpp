// Folder handles on Windows: every name is opened relative to the folder's own handle (the root directory of
// the NT open), so a folder renamed away and replaced by a junction after it was opened is never reached, and
// a junction or link in a name's place is opened itself (FILE_OPEN_REPARSE_POINT) and refused, never followed.
#include "platform/FolderHandle.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>
// The members of TFolder, not the Windows functions' macros.
#undef CopyFile
#undef ReplaceFile

#include <string>
#include <vector>

namespace {

// Sharing delete access as well lets others rename or remove a folder or file while it is held
// open here.
constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG NtOpen = 0x00000001;     // FILE_OPEN
constexpr ULONG NtCreate = 0x00000002;   // FILE_CREATE
constexpr ULONG NtOpenIf = 0x00000003;   // FILE_OPEN_IF
constexpr ULONG NtDirectory = 0x00000001;     // FILE_DIRECTORY_FILE
constexpr ULONG NtSynchronous = 0x00000020;   // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NtNonDirectory = 0x00000040;  // FILE_NON_DIRECTORY_FILE
constexpr ULONG NtOwnReparse = 0x00200000;    // FILE_OPEN_REPARSE_POINT
constexpr NTSTATUS NameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS PathNotFound = static_cast<NTSTATUS>(0xC000003AL);
// Listing serves List, traversal the opens relative to this handle, attributes Info; SYNCHRONIZE
// is needed for synchronous use of the handle.
constexpr ACCESS_MASK FolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The layout NtSetInformationFile takes for a new name or a second link, relative to a folder's handle.
struct TNameInformation {
    BOOLEAN replace;
    HANDLE root;
    ULONG length;
    // First character of a name that runs on past the struct; length counts its bytes, and no
    // terminating null is needed.
    WCHAR name[1];
};
constexpr FILE_INFORMATION_CLASS LinkInformationClass = static_cast<FILE_INFORMATION_CLASS>(11); // FileLinkInformation
constexpr FILE_INFORMATION_CLASS RenameInformationClass = static_cast<FILE_INFORMATION_CLASS>(10);

// A name of one step: separators, dot steps and stream names (a colon) would leave the file or the folder.
bool IsStep(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(u':');
}

// Opens or creates one name relative to folder. Failure is nullptr here, not INVALID_HANDLE_VALUE,
// and status, when given, receives the NT result so that a caller can tell a missing name from a
// refusal. The caller closes the handle.
HANDLE OpenAt(HANDLE folder, const QString& name, ACCESS_MASK access, ULONG disposition, ULONG options,
              NTSTATUS* status = nullptr) {
    const std::wstring wide = name.toStdWString();
    UNICODE_STRING text;
    // The structure only borrows this buffer, so wide has to live until NtCreateFile has returned.
    text.Buffer = const_cast<PWSTR>(wide.c_str());
    // The length is in bytes without the terminating null: a name of three characters gives 6.
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS result = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, ShareAll, disposition,
                                         options | NtSynchronous | NtOwnReparse, nullptr, 0);
    if (status != nullptr)
        *status = result;
    // Failing NTSTATUS values have the top bit set and are negative as signed numbers, so zero and
    // above is success.
    return result >= 0 ? handle : nullptr;
}

bool Info(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(handle, &info) != 0;
}

bool IsReparse(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsRegular(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           GetFileType(handle) == FILE_TYPE_DISK;
}

qint64 SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    // The size comes in two 32-bit halves; high 1 and low 5 give 4294967296 + 5 = 4294967301. The
    // cast before the shift keeps the high half from being lost.
    return (static_cast<qint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool WriteAll(HANDLE file, const char* data, qint64 size) {
    while (size > 0) {
        DWORD done = 0;
        // WriteFile takes a 32-bit count, so one call gets at most 1 GiB; 2.5 GiB goes out as 1, 1
        // and 0.5 GiB when every call writes all it was given.
        const DWORD chunk = static_cast<DWORD>(qMin<qint64>(size, 1 << 30));
        // A call that succeeds without writing a byte counts as failure too, otherwise the loop
        // would never end.
        if (!::WriteFile(file, data, chunk, &done, nullptr) || done == 0)
            return false;
        data += done;
        size -= done;
    }
    return true;
}

// Gives an open file a new name (rename) or a further one (hard link), depending on kind. The name
// is resolved relative to root, so no path is walked again between opening the folder and changing
// it.
bool SetName(HANDLE file, HANDLE root, const QString& name, FILE_INFORMATION_CLASS kind) {
    const std::wstring wide = name.toStdWString();
    // The struct already holds one character and its padding, so the buffer is a little larger
    // than needed and never too small for the name.
    std::vector<char> buffer(sizeof(TNameInformation) + wide.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<TNameInformation*>(buffer.data());
    // An existing file of that name is replaced; ReplaceFile depends on this to put its temporary
    // file over the old one.
    info->replace = TRUE;
    info->root = root;
    info->length = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    memcpy(info->name, wide.c_str(), info->length);
    IO_STATUS_BLOCK io{};
    return NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), kind) >= 0;
}

bool MarkDeleted(HANDLE handle) {
    // This only marks the file; the name goes once the last handle to it is closed, which is why
    // RemoveAt closes its handle right after.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Removes the name when it is what wanted says (a folder or not); a name already free counts as removed.
bool RemoveAt(HANDLE folder, const QString& name, bool wantFolder) {
    NTSTATUS status = 0;
    // Options are 0 so that files, folders and links all open and the kind can be judged from the
    // handle itself. Write access to the attributes is for clearing the read-only flag below.
    HANDLE handle = OpenAt(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, NtOpen, 0, &status);
    if (handle == nullptr)
        return status == NameNotFound || status == PathNotFound;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = Info(handle, info);
    // A junction to a folder is removed as the link it is, never as a folder.
    const bool isFolder = ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsReparse(info);
    ok = ok && isFolder == wantFolder;
    if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // A read-only file cannot be deleted; the flag goes first.
        FILE_BASIC_INFO basic{};
        // An attribute value of 0 means "leave unchanged" in this call. A file whose only
        // attribute is read-only would come out as 0, so the normal flag is added to make the
        // change count. The zero times in the struct likewise leave the time stamps alone.
        basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    ok = ok && MarkDeleted(handle);
    CloseHandle(handle);
    return ok;
}

HANDLE CreateNew(HANDLE folder, const QString& name) {
    // The old name is removed first and the file then created strictly new, so nothing is ever
    // written into an existing file, whose other hard links would change with it. The result of
    // the removal can be ignored: if the name is still taken, by a folder for instance, NtCreate
    // fails.
    RemoveAt(folder, name, false);
    return OpenAt(folder, name, GENERIC_WRITE | DELETE, NtCreate, NtNonDirectory);
}

bool FinishNew(HANDLE file) {
    // Flushing comes first so that a write error surfaces while it can still be reported. The
    // handle is closed even when the flush fails, so the caller must not use it again.
    const bool ok = FlushFileBuffers(file) != 0;
    return CloseHandle(file) != 0 && ok;
}

} // namespace

TFolder::~TFolder() {
    if (fd != NoHandle)
        CloseHandle(fd);
}

TFolder::TFolder(TFolder&& other) noexcept : fd(other.fd) {
    // The handle has one owner; without this reset both destructors would close it.
    other.fd = NoHandle;
}

TFolder& TFolder::operator=(TFolder&& other) noexcept {
    if (this != &other) {
        if (fd != NoHandle)
            CloseHandle(fd);
        fd = other.fd;
        other.fd = NoHandle;
    }
    return *this;
}

TFolder TFolder::Open(const QString& path) {
    // Backup semantics are what lets CreateFileW open a folder at all. Links in this path are
    // followed, as the reparse flag is not given; only names opened below the handle are held to
    // the rule against links.
    HANDLE handle = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FolderAccess, ShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!Info(handle, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return {};
    }
    return TFolder(handle);
}

TFolder TFolder::Duplicate() const {
    HANDLE copy = nullptr;
    // The copy is a handle of its own with the same access, closed independently of this one, and
    // child processes do not inherit it.
    if (fd == NoHandle ||
        !DuplicateHandle(GetCurrentProcess(), fd, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return {};
    return TFolder(copy);
}

TFolder TFolder::Sub(const QString& name, bool create) const {
    if (fd == NoHandle || !IsStep(name))
        return {};
    // With create, an existing folder is opened and a missing one made; without it, a missing one
    // fails. NtDirectory makes the open fail when the name is a plain file.
    HANDLE handle = OpenAt(fd, name, FolderAccess, create ? NtOpenIf : NtOpen, NtDirectory);
    if (handle == nullptr)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    // A junction counts as a directory and so passes NtDirectory; it is opened as itself and
    // turned away here.
    if (!Info(handle, info) || IsReparse(info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return {};
    }
    return TFolder(handle);
}

TFolder::TEntry TFolder::Stat(const QString& name) const {
    TEntry entry;
    if (fd == NoHandle || !IsStep(name))
        return entry;
    HANDLE handle = OpenAt(fd, name, FILE_READ_ATTRIBUTES, NtOpen, 0);
    if (handle == nullptr)
        return entry;
    BY_HANDLE_FILE_INFORMATION info{};
    if (Info(handle, info)) {
        // The link test has to come first, since a junction carries the directory attribute as
        // well and would pass for a folder.
        entry.kind = IsReparse(info)                                     ? TKind::Link
                     : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TKind::Folder
                     : GetFileType(handle) == FILE_TYPE_DISK             ? TKind::File
                                                                         : TKind::Other;
        entry.size = SizeOf(info);
        // Windows runs any file and keeps no permission bits: read-only is the one that maps.
        entry.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0555 : 0755;
        entry.links = info.nNumberOfLinks;
    }
    CloseHandle(handle);
    return entry;
}

std::optional<QByteArray> TFolder::Read(const QString& name, qint64 maxBytes) const {
    if (fd == NoHandle || !IsStep(name))
        return std::nullopt;
    HANDLE file = OpenAt(fd, name, GENERIC_READ, NtOpen, NtNonDirectory);
    if (file == nullptr)
        return std::nullopt;
    std::optional<QByteArray> result;
    BY_HANDLE_FILE_INFORMATION info{};
    // Checked on the open handle, not by name, so the file tested is the one that is read.
    if (Info(file, info) && IsRegular(file, info) && SizeOf(info) <= maxBytes) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(SizeOf(info)));
        char buffer[65536];
        DWORD got = 0;
        bool ok = true;
        // The loop ends in three ways: a read error, the end of the file (got is 0), or a chunk
        // that would pass the cap (got is above 0). Only the end of the file yields a result. With
        // a cap of 100 and a file that grew from 100 to 150 bytes after the check, the first read
        // gets 150, the loop stops and nothing is returned.
        while ((ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0 &&
               bytes.size() + got <= maxBytes)
            bytes.append(buffer, static_cast<qsizetype>(got));
        if (ok && got == 0)
            result = std::move(bytes);
    }
    CloseHandle(file);
    return result;
}

bool TFolder::WriteFile(const QString& name, const QByteArray& bytes, quint32 /*mode*/) const {
    if (fd == NoHandle || !IsStep(name))
        return false;
    HANDLE file = CreateNew(fd, name);
    if (file == nullptr)
        return false;
    if (!WriteAll(file, bytes.constData(), bytes.size())) {
        CloseHandle(file);
        return false;
    }
    return FinishNew(file);
}

bool TFolder::Rename(const QString& from, const TFolder& to, const QString& toName) const {
    if (fd == NoHandle || to.fd == NoHandle || !IsStep(from) || !IsStep(toName))
        return false;
    // DELETE is the right a rename asks for. A link in the name's place is renamed itself, not its
    // target, and options of 0 let folders be renamed too.
    HANDLE handle = OpenAt(fd, from, DELETE | FILE_READ_ATTRIBUTES, NtOpen, 0);
    if (handle == nullptr)
        return false;
    const bool ok = SetName(handle, to.fd, toName, RenameInformationClass);
    CloseHandle(handle);
    return ok;
}

bool TFolder::HardLink(const QString& from, const QString& to) const {
    if (fd == NoHandle || !IsStep(from) || !IsStep(to))
        return false;
    HANDLE handle = OpenAt(fd, from, FILE_READ_ATTRIBUTES, NtOpen, NtNonDirectory);
    if (handle == nullptr)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Both names lie in this folder, as fd is the root for the new one. A file already called to
    // is replaced by the link.
    const bool ok = Info(handle, info) && IsRegular(handle, info) && SetName(handle, fd, to, LinkInformationClass);
    CloseHandle(handle);
    return ok;
}

bool TFolder::SetMode(const QString& name, quint32 /*mode*/) const {
    // No permission bits to set; the file must still be a file of this folder, not a link in its place.
    return Stat(name).kind == TKind::File;
}

bool TFolder::Remove(const QString& name) const {
    return fd != NoHandle && IsStep(name) && RemoveAt(fd, name, false);
}

bool TFolder::RemoveFolder(const QString& name) const {
    return fd != NoHandle && IsStep(name) && RemoveAt(fd, name, true);
}

QStringList TFolder::List() const {
    QStringList names;
    if (fd == NoHandle)
        return names;
    std::vector<char> buffer(64 * 1024);
    // The listing position belongs to the open folder, not to this call. The first query restarts
    // it, otherwise a second List would go on where the last one stopped; later queries continue
    // from there.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(fd, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        const char* at = buffer.data();
        for (;;) {
            const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            // The name has no terminating null and its length is in bytes: 8 bytes make 4
            // characters.
            const QString name = QString::fromWCharArray(item->FileName, item->FileNameLength / sizeof(WCHAR));
            if (name != u"." && name != u"..")
                names << name;
            if (item->NextEntryOffset == 0)
                break;
            // The offset counts from the current entry, not from the start of the buffer; 0 marks
            // the last entry of this batch.
            at += item->NextEntryOffset;
        }
    }
    return names;
}

bool TFolder::Sync() const {
    // NTFS journals a folder's entries itself; a folder handle cannot be flushed without write access to it.
    return fd != NoHandle;
}

int TFolder::OpenLog(const QString& name) const {
    if (fd == NoHandle || !IsStep(name))
        return -1;
    // An existing log is opened with its content kept; only a missing one is created.
    HANDLE file = OpenAt(fd, name, GENERIC_READ | GENERIC_WRITE, NtOpenIf, NtNonDirectory);
    if (file == nullptr)
        return -1;
    // A second link would let the log write into a file elsewhere.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!Info(file, info) || !IsRegular(file, info) || info.nNumberOfLinks != 1) {
        CloseHandle(file);
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both; the
    // handle is closed here only when the conversion fails. Binary mode keeps line ends as
    // written.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (descriptor < 0)
        CloseHandle(file);
    return descriptor;
}

TNewFile::TNewFile(const TFolder& folder, const QString& name) {
    if (folder.IsOpen() && IsStep(name)) {
        HANDLE file = CreateNew(folder.Descriptor(), name);
        // OpenAt reports failure as nullptr, while the other methods test for NoHandle, so the one
        // is turned into the other.
        fd = file != nullptr ? file : TFolder::NoHandle;
    }
}

TNewFile::~TNewFile() {
    // Reached with an open handle only when Finish was not called; the file is then closed without
    // a flush.
    if (fd != TFolder::NoHandle)
        CloseHandle(fd);
}

bool TNewFile::Write(const char* data, qint64 size) {
    return fd != TFolder::NoHandle && WriteAll(fd, data, size);
}

bool TNewFile::Finish(quint32 /*mode*/) {
    if (fd == TFolder::NoHandle)
        return false;
    const bool ok = FinishNew(fd);
    // FinishNew has closed the handle whatever it returned, so it must be forgotten here or the
    // destructor would close it again. Later calls of Write or Finish return false.
    fd = TFolder::NoHandle;
    return ok;
}
