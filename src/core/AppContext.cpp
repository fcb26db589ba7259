#include "core/AppContext.h"

#include "account/UserInfo.h"
#include "core/AppGlobals.h"
#include "core/DllImport.h"
#include "extract/structutil.h"

namespace {
TAppContext* GContext = nullptr;
}

TAppContext* AppContext() { return GContext; }

TAppContext::TAppContext() : user(std::make_unique<TUserInfo>()), sys(std::make_unique<TSysInfo>()) {
    UserInfo = user.get();
    SysInfo = sys.get();
    GContext = this;
}

TAppContext::~TAppContext() {
    if (GContext == this) {
        GContext = nullptr;
        UserInfo = nullptr;
        SysInfo = nullptr;
        ::Plugin = nullptr;
    }
}

const QString& TAppContext::BaseUrl() const { return ApiBaseUrl; }

void TAppContext::SetPlugin(std::unique_ptr<TPlugin> created) {
    plugin = std::move(created);
    if (GContext == this)
        ::Plugin = plugin.get();
}

void TAppContext::ExecCMD(const QString& cmd, const QString& surl, int isleep) const {
    if (requestStarter)
        requestStarter(cmd, surl, isleep);
}
