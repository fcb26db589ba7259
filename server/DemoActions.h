#pragma once

#include "DemoModel.h"

#include <functional>
#include <map>
#include <string>

// One request as the handlers see it.
struct TDemoCall {
    std::string method;
    std::string path;   // decoded, with the leading "/"
    std::string target; // the raw request target
    std::string body;
    std::multimap<std::string, std::string> params; // the query, decoded
    std::string webKey;                             // the server's web-login key, for "ref.aspx"

    bool HasParam(const std::string& name) const { return params.find(name) != params.end(); }
    // The first value of the parameter, or the empty text.
    std::string Param(const std::string& name) const;
};

struct TDemoReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8"; // empty: no Content-Type header
};

// An action of "http.aspx". With needsLogin the request has passed the uid/token check and account is the
// caller's account; otherwise account is empty.
using TDemoActionHandler = std::function<std::string(TDemoModel&, const TDemoCall&, const TDemoAccount& account)>;
struct TDemoAction {
    bool needsLogin = true;
    TDemoActionHandler handler;
};
const std::map<std::string, TDemoAction>& DemoActions();

// Every other address, keyed by its path without the leading "/" (e.g. "check.txt"; the server root is "").
using TDemoPathHandler = std::function<TDemoReply(TDemoModel&, const TDemoCall&)>;
const std::map<std::string, TDemoPathHandler>& DemoPaths();

// "http.aspx": the common checks, then the action's handler.
std::string AnswerApi(TDemoModel& model, const TDemoCall& call);

// The query of a raw request target the way the service's web server reads it: pairs split at "&", the first
// "=" separates name and value, "+" is a blank and %XX an escaped UTF-8 byte.
std::multimap<std::string, std::string> ParseDemoQuery(const std::string& target);
std::string DecodeDemoComponent(const std::string& text);

// Reply formatting: numbers with "." and no needless digits (25.5, 12.346, 7).
std::string FormatDemoNumber(double value);

// Reading parameters, shared by the action files.
// Whole text as a decimal integer; false for anything else, the empty text included.
bool DemoParseInt(const std::string& text, int* value);
// An optional integer parameter within [low, high]; absent gives fallback.
bool DemoIntParam(const TDemoCall& call, const char* name, int low, int high, int fallback, int* value);
