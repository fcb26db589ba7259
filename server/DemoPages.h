#pragma once

#include "DemoActions.h"

#include <string>

// The service's web pages: the logged-in link "ref.aspx" and the public pages the client's menus open.
// Every page is UTF-8; whatever a request carries reaches the HTML only through EscapeDemoHtml.

// The web-login key of the service's web site when nobody sets another one.
inline constexpr const char* DefaultDemoWebKey = "lorem93k";

// "&", "<", ">", '"' and "'" as character references, so the text can stand in element content and attributes.
std::string EscapeDemoHtml(const std::string& text);

// "ref.aspx?q=<hex>": q is "user|password|page" DES-encrypted under call.webKey.
TDemoReply PageRef(TDemoModel& model, const TDemoCall& call);

TDemoReply PageHome(TDemoModel& model, const TDemoCall& call);   // the server root
TDemoReply PageColumn(TDemoModel& model, const TDemoCall& call); // "Col.aspx?cid=..."
TDemoReply PageHtml(TDemoModel& model, const TDemoCall& call);   // "html.aspx?id=..."
TDemoReply PageHtm(TDemoModel& model,
                   const TDemoCall& call); // "htm.aspx?id=34", the download page after a failed update
TDemoReply PageInfo(TDemoModel& model, const TDemoCall& call);   // "info/info.html"
TDemoReply PageApiDoc(TDemoModel& model, const TDemoCall& call); // "API.doc"
