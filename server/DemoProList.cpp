/*
 * Answers the catalogue and favourites requests of the demo service as plain text. Each handler
 * reads the model's data inside WithData, so one lock covers the whole look-up or change and the
 * reply is built before it is released. Favourites are kept as bare project ids under the user
 * name; the catalogue listing uses them as a filter, and setting them returns the same list format
 * as reading them.
 */
#include "DemoProList.h"

#include <algorithm>
#include <charconv>

namespace {

const char* const ParameterError = "parameter_error";
constexpr int MaxPageSize = 100;

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through intact.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Lines are split at line breaks and fields at the backquote, so neither may stand inside a field.
std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '`' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// The id must equal the whole key while the name need only contain it: "12" finds project 12, and
// project 123 only if its name holds "12".
bool Matches(const TDemoProject& project, const std::string& key) {
    if (key.empty()) {
        return true;
    }
    return std::to_string(project.id) == key || Lower(project.name).find(Lower(key)) != std::string::npos;
}

// Every id is followed by a comma, the last one too: ids 3 and 7 give "OK|3,7,", and no favourites
// give "OK|".
std::string FavouriteIds(const std::vector<int>& ids) {
    std::string list;
    for (const int id : ids) {
        list += std::to_string(id) + ",";
    }
    return "OK|" + list;
}

} // namespace

std::string ActGetProList(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int pageSize = 0;
    int page = 0;
    int protype = 0;
    int favtype = 0;
    if (!DemoIntParam(call, "pagesize", 1, MaxPageSize, 15, &pageSize) ||
        !DemoIntParam(call, "ipageno", 1, 1000000, 1, &page) || !DemoIntParam(call, "protype", 0, 3, 0, &protype) ||
        !DemoIntParam(call, "favtype", 0, 1, 0, &favtype)) {
        return ParameterError;
    }
    const std::string key = call.Param("keystr");
    return model.WithData([&](const TDemoData& data) {
        std::vector<int> favourites;
        if (auto found = data.favourites.find(account.user); found != data.favourites.end()) {
            favourites = found->second;
        }
        // These pointers go into data.projects, so they are good only while the lock is held; the
        // reply must be finished inside this lambda.
        std::vector<const TDemoProject*> matching;
        for (const TDemoProject& project : data.projects) {
            // protype is the project type plus one, since 0 means any type: protype 1 selects type
            // 0.
            if ((protype == 0 || project.type == protype - 1) && Matches(project, key) &&
                (favtype == 0 || std::find(favourites.begin(), favourites.end(), project.id) != favourites.end())) {
                matching.push_back(&project);
            }
        }
        // The total counts matches on all pages. With 32 matches and a page size of 15, page 3
        // starts at index 30 and gives "32" followed by two lines.
        std::string reply = std::to_string(matching.size());
        // A page past the last has no lines; the total still says how many there are.
        const std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(pageSize);
        for (std::size_t i = first; i < matching.size() && i < first + static_cast<std::size_t>(pageSize); ++i) {
            const TDemoProject& p = *matching[i];
            reply += "\r\n" + std::to_string(p.id) + "`" + Field(p.name) + "`" + Field(p.url) + "`" +
                     FormatDemoNumber(p.cost) + "`" + std::to_string(p.type) + "`" + std::to_string(p.status);
        }
        return reply;
    });
}

std::string ActGetFavList(TDemoModel& model, const TDemoCall&, const TDemoAccount& account) {
    return model.WithData([&](const TDemoData& data) {
        auto found = data.favourites.find(account.user);
        return FavouriteIds(found == data.favourites.end() ? std::vector<int>() : found->second);
    });
}

// Here favtype is the operation, 0 to add and 1 to remove, unlike the listing, where 1 keeps only
// favourites. All ids are parsed before the data is touched, so one that fails to parse leaves the
// favourites unchanged.
std::string ActSetFav(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int op = 0;
    if (!DemoParseInt(call.Param("favtype"), &op) || (op != 0 && op != 1)) {
        return ParameterError;
    }
    std::vector<int> ids;
    const std::string list = call.Param("pid");
    std::size_t start = 0;
    // With "<=" the empty piece after a trailing comma is still parsed rather than dropped.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        int id = 0;
        if (!DemoParseInt(list.substr(start, end - start), &id)) {
            return ParameterError;
        }
        ids.push_back(id);
        start = end + 1;
    }
    return model.WithData([&](TDemoData& data) {
        std::vector<int>& favourites = data.favourites[account.user];
        for (const int id : ids) {
            // Searched afresh for each id, because erase and push_back invalidate iterators; this
            // also keeps an id repeated in the request from being added twice.
            const auto at = std::find(favourites.begin(), favourites.end(), id);
            // Removal skips the catalogue check, so a favourite whose project is gone can still be
            // removed.
            if (op == 1) {
                if (at != favourites.end()) {
                    favourites.erase(at);
                }
                continue;
            }
            const bool known = std::any_of(data.projects.begin(), data.projects.end(),
                                           [id](const TDemoProject& p) { return p.id == id; });
            // Projects that left the catalogue are not added.
            if (known && at == favourites.end()) {
                favourites.push_back(id);
            }
        }
        return FavouriteIds(favourites);
    });
}
