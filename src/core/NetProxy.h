#pragma once

#include "platform/HttpClient.h"
#include "platform/HttpProxy.h"

#include <QString>

// What the user reads when a request failed at the proxy: names the proxy and says what it did; empty when the
// response did not fail there.
QString ProxyFaultText(TProxyFault fault, const QString& proxyName);
QString ProxyFaultText(const THttpResponse& response);

// The last failure at a proxy that a request of this program met, as ProxyFaultText says it; emptied by any
// request that got through and by a change of the proxy. Main thread only.
QString LastProxyFault();
void NoteProxyFault(const QString& text);

// A manual proxy as the dialog checks it before saving: empty when it can be used, else what to correct.
QString ManualProxyProblem(const THttpProxy& proxy);
