#include "core/AppGlobals.h"

TClientSettings ClientSettings;
QString ApiBaseUrl;
bool FavProLoaded = false;
QString WaitText;
bool ReplyHandled = false;
TUserInfo* UserInfo = nullptr;
TSysInfo* SysInfo = nullptr;
TPlugin* Plugin = nullptr;
