#pragma once

#include "DemoModel.h"

#include <vector>

// The catalogue the service starts with: a few hundred projects of the three kinds, each with a registration
// page, a price, a line of description and, for the kinds that send, the numbers an SMS may go to. The same
// catalogue on every run.
std::vector<TDemoProject> MakeDemoCatalogue();
// The demo account's favourites: projects of every kind.
std::vector<int> DemoFavouriteIds();
