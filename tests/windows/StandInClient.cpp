// A stand-in client. With ORVANE_TEST_MARKER set it writes the version.txt beside it and its arguments, one a
// line, to that file (renamed into place, so a reader never sees half) and ends; otherwise it sleeps a minute,
// as a client that runs until it is ended. With "--window" it has a window instead and ends with exit code 7
// when told that the session ends.
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION && wParam)
        ExitProcess(7);
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvaneStandIn";
    RegisterClassW(&windowClass);
    CreateWindowExW(0, L"OrvaneStandIn", L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                    windowClass.hInstance, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--window")
        return RunWindow();
    wchar_t self[32768];
    GetModuleFileNameW(nullptr, self, 32768);
    // Asked by the updater to say that it is up, as the client does: its process id in update-started.
    const wchar_t* checkIn = _wgetenv(L"ORVANE_UPDATE_CHECKIN");
    if (checkIn != nullptr && *checkIn != 0) {
        std::ofstream started(std::filesystem::path(self).parent_path() / "update-started", std::ios::binary);
        started << GetCurrentProcessId();
    }
    const wchar_t* marker = _wgetenv(L"ORVANE_TEST_MARKER");
    if (marker == nullptr || *marker == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 2;
    }
    std::ifstream versionFile(std::filesystem::path(self).parent_path() / "version.txt", std::ios::binary);
    std::stringstream text;
    text << versionFile.rdbuf() << '\n';
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i)
        text << Utf8(arguments[i]) << '\n';
    LocalFree(arguments);
    const std::filesystem::path target(marker);
    std::filesystem::path part = target;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << text.str();
    }
    std::filesystem::rename(part, target);
    return 0;
}
