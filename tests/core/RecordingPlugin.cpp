// A stand-in plug-in that records every call, so tests can see what the bridge passed.
#include <cstdint>
#include <string>

namespace {
// The one record all exports share; it is built on first use and lasts as long as the library
// stays loaded.
std::string& Record() {
    static std::string record;
    return record;
}
void Add(const std::string& line) { Record() += line + "\n"; }
// A null pointer is written as a bare null and an empty string as a pair of quotes, so a test can
// tell them apart.
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void showdlgInfo(const char* text, std::uint8_t center, std::uintptr_t owner, int ms) {
    // to_string() takes the byte as an int, so a flag of 1 is written as the digit 1.
    Add("showdlgInfo " + Text(text) + " " + std::to_string(center) + " " + std::to_string(owner) + " " +
        std::to_string(ms));
}
#ifndef WITHOUT_GUIDE
EXPORT void GuideInfo(std::uintptr_t control, const char* text) {
    Add("GuideInfo " + std::to_string(control) + " " + Text(text));
}
#endif
EXPORT void CloseGuide() { Add("CloseGuide"); }
EXPORT void ShowWebUrl(std::uintptr_t owner, const char* url) {
    Add("ShowWebUrl " + std::to_string(owner) + " " + Text(url));
}
EXPORT void HideWebUrl(std::uint8_t flag) { Add("HideWebUrl " + std::to_string(flag)); }
EXPORT void DelWebUrl() { Add("DelWebUrl"); }

// The pointer is good only until the next recorded call or clearing, so callers copy the text
// first.
EXPORT const char* RecordedCalls() { return Record().c_str(); }
EXPORT void ClearRecordedCalls() { Record().clear(); }
