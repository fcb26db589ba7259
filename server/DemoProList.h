#pragma once

#include "DemoActions.h"

#include <string>

// The project tab's actions: the paged catalogue and the user's favourites.

// "getprolist": pagesize, ipageno, protype (0 any, else the type code + 1), keystr (name or id), favtype (1:
// favourites only). The matching total, then the page's projects, one a line, fields joined by the backquote.
std::string ActGetProList(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account);
// "getfavlist": "OK|" and the favourite ids, each followed by ",".
std::string ActGetFavList(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account);
// "setfav": favtype 0 adds, 1 removes the projects of pid (ids joined by ","); answers as "getfavlist".
std::string ActSetFav(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account);
