#pragma once

#include "DemoModel.h"

#include <string>
#include <vector>

// The service's region ids: provinces 1 to 34, cities 1 to 345 numbered in one sequence so that each
// province's cities form one unbroken range.
struct TDemoProvince {
    int id = 0;
    int firstCity = 0;
    int lastCity = 0;
};
const std::vector<TDemoProvince>& DemoProvinces();
inline constexpr int DemoProvinceCount = 34;
inline constexpr int DemoCityCount = 345;
// The province a city belongs to; 0 for an unknown city.
int DemoProvinceOfCity(int city);

// The carrier a mobile number's first three digits belong to; 0 when none does or the text is no number.
int DemoCarrierOfMobile(const std::string& mobile);
// Eleven ASCII digits starting with "1".
bool IsDemoMobile(const std::string& mobile);

// The pool the service starts with: numbers of every carrier in every city, more in the big ones, a few of
// them held by other customers. The same pool on every run.
std::vector<TDemoNumber> MakeDemoNumberPool();
