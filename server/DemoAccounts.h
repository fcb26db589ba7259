#pragma once

#include "DemoActions.h"

#include <string>
#include <vector>

// Registration and recharge of the demo service.

// "WebService.asmx/UserRegiste": a JSON POST that creates an account. Its reply is the JSON object {"d":"…"}:
// "1" created, "-2" the name is taken, "-3" a wrong registration code, "0" refused data (an empty or over-long
// name, an empty password). A body that is not a JSON object of string members fails with status 500.
TDemoReply PathUserRegiste(TDemoModel& model, const TDemoCall& call);

// "getpayinfo": the Alipay and the Tenpay payee, each "account hint", joined by "|"; "CLOSED" when the service
// offers none.
std::string ActGetPayInfo(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account);
// "onlinepay" (paytype 1 Alipay, 2 Tenpay; order): credits a known payment of that way once, to the caller.
std::string ActOnlinePay(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account);

// For tests and people: the payees offered (an empty list offers none) and payments made outside the client.
void SetDemoPayees(TDemoModel& model, std::vector<TDemoPayee> payees);
void AddDemoPayment(TDemoModel& model, const TDemoPayment& payment);
void SetDemoRegCode(TDemoModel& model, const std::string& code);
