#pragma once

#include <random>
#include <string>

// Verification SMS as real services word them: the code before or after "验证码", "校验码" or "激活码", digits
// or letters and digits, sender tags, brackets and other numbers in the text.
int DemoSmsWordingCount();
// The wording's code holds letters as well as digits.
bool DemoSmsWordingHasLetters(int wording);
// The SMS of the wording for the project with this code; random fills in the other numbers of the text.
std::string ComposeDemoSms(int wording, const std::string& project, const std::string& code, std::mt19937_64& random);
// Four to six digits, or six letters and digits with at least one of each.
std::string MakeDemoCode(bool letters, std::mt19937_64& random);
// An SMS of a random wording with a fresh code.
std::string MakeDemoSms(const std::string& project, std::mt19937_64& random);
