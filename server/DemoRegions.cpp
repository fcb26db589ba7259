/*
 * Builds the starting pool of phone numbers from two constant tables, number prefixes by carrier
 * and city ranges by province, and answers lookups in them. The pool takes provinces and their
 * cities in table order and draws carrier, digits and busy flag from one seeded generator. The
 * lookups by city and by number scan a table and return 0 when nothing fits. Both tables are
 * function-local statics, built on first use and not changed afterwards, so references to them
 * stay valid.
 */
#include "DemoRegions.h"

#include <cstdint>
#include <random>
#include <set>

namespace {

struct TPrefixes {
    int carrier;
    std::vector<const char*> prefixes;
};

const std::vector<TPrefixes>& CarrierPrefixes() {
    static const std::vector<TPrefixes> table = {
        {CarrierTelecom, {"133", "149", "153", "173", "177", "180", "181", "189", "191", "199"}},
        {CarrierMobile, {"134", "135", "136", "137", "138", "139", "147", "150", "151", "152",
                         "157", "158", "159", "178", "182", "183", "184", "187", "188", "198"}},
        {CarrierUnicom, {"130", "131", "132", "145", "155", "156", "166", "175", "176", "185", "186"}},
        {CarrierVirtual, {"162", "165", "167", "170", "171"}},
    };
    return table;
}

// A carrier that is not in the table gets the first entry's list, so the caller never receives an
// empty list and its modulo by the list's size cannot divide by zero.
const std::vector<const char*>& PrefixesOf(int carrier) {
    for (const TPrefixes& entry : CarrierPrefixes()) {
        if (entry.carrier == carrier) {
            return entry.prefixes;
        }
    }
    return CarrierPrefixes().front().prefixes;
}

// Where most customers are, the pool is deeper.
bool IsBigCity(int city) {
    static const std::set<int> big = {1,   2,   37,  38,  73,  74,  78,  87,  88,  115, 116,
                                      135, 136, 152, 169, 183, 197, 199, 234, 235, 288};
    return big.count(city) > 0;
}

int NumbersOfCity(int city, const TDemoProvince& province) {
    if (province.id > 31) {
        return 2; // Hong Kong, Macao and Taiwan: a few roaming cards
    }
    // This test comes before the first-city test, so a big city that also opens its province's
    // range gets the larger count: city 73 gets 16, not 8. City 3 opens province 3 and gets 8,
    // city 4 gets 3.
    if (IsBigCity(city)) {
        return 16;
    }
    return city == province.firstCity ? 8 : 3;
}

} // namespace

const std::vector<TDemoProvince>& DemoProvinces() {
    static const std::vector<TDemoProvince> provinces = {
        {1, 1, 1},      {2, 2, 2},      {3, 3, 13},     {4, 14, 24},    {5, 25, 36},    {6, 37, 50},    {7, 51, 59},
        {8, 60, 72},    {9, 73, 73},    {10, 74, 86},   {11, 87, 97},   {12, 98, 114},  {13, 115, 123}, {14, 124, 134},
        {15, 135, 151}, {16, 152, 168}, {17, 169, 182}, {18, 183, 196}, {19, 197, 217}, {20, 218, 231}, {21, 232, 233},
        {22, 234, 234}, {23, 235, 255}, {24, 256, 264}, {25, 265, 280}, {26, 281, 287}, {27, 288, 297}, {28, 298, 311},
        {29, 312, 319}, {30, 320, 324}, {31, 325, 342}, {32, 343, 343}, {33, 344, 344}, {34, 345, 345},
    };
    return provinces;
}

int DemoProvinceOfCity(int city) {
    // City 40 lies between 37 and 50, so the answer is 6.
    for (const TDemoProvince& province : DemoProvinces()) {
        if (city >= province.firstCity && city <= province.lastCity) {
            return province.id;
        }
    }
    return 0;
}

bool IsDemoMobile(const std::string& mobile) {
    // The length is tested first because front() on an empty string is undefined.
    if (mobile.size() != 11 || mobile.front() != '1') {
        return false;
    }
    for (const char c : mobile) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int DemoCarrierOfMobile(const std::string& mobile) {
    if (!IsDemoMobile(mobile)) {
        return 0;
    }
    const std::string prefix = mobile.substr(0, 3);
    // No prefix stands under two carriers, so the order of the scan does not matter. Keep it so
    // when adding one. "17012345678" gives "170" and thus CarrierVirtual.
    for (const TPrefixes& carrier : CarrierPrefixes()) {
        for (const char* p : carrier.prefixes) {
            if (prefix == p) {
                return carrier.carrier;
            }
        }
    }
    return 0;
}

std::vector<TDemoNumber> MakeDemoNumberPool() {
    // A fixed seed and plain modulo arithmetic, so every run and every standard library makes the same pool.
    std::mt19937 random(20240517u);
    std::set<std::string> taken;
    std::vector<TDemoNumber> pool;
    for (const TDemoProvince& province : DemoProvinces()) {
        for (int city = province.firstCity; city <= province.lastCity; ++city) {
            const int count = NumbersOfCity(city, province);
            for (int i = 0; i < count; ++i) {
                // Of the 100 possible shares, 45 go to CarrierMobile, 25 to CarrierUnicom, 22 to
                // CarrierTelecom and 8 to CarrierVirtual; 69 is still CarrierUnicom, 70 already
                // CarrierTelecom.
                const std::uint32_t share = random() % 100;
                const int carrier = share < 45   ? CarrierMobile
                                    : share < 70 ? CarrierUnicom
                                    : share < 92 ? CarrierTelecom
                                                 : CarrierVirtual;
                const std::vector<const char*>& prefixes = PrefixesOf(carrier);
                std::string mobile;
                // A number already taken is drawn again, prefix included, but keeps its carrier.
                // Each draw moves the generator on, so an added, dropped or reordered draw changes
                // every number made after it.
                do {
                    mobile = prefixes[random() % prefixes.size()];
                    for (int digit = 0; digit < 8; ++digit) {
                        mobile += static_cast<char>('0' + random() % 10);
                    }
                } while (!taken.insert(mobile).second);
                TDemoNumber number;
                number.mobile = mobile;
                number.carrier = carrier;
                number.province = province.id;
                number.city = city;
                number.busy = random() % 100 < 6;
                pool.push_back(number);
            }
        }
    }
    return pool;
}
