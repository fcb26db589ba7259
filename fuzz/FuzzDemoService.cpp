// The demo service's request reading and every address it answers, on any request target and body, logged
// in as the demo user or not.
#include "DemoActions.h"
#include "DemoModel.h"
#include "FuzzInput.h"

#include <string>

namespace {

TDemoModel& Model() {
    static TDemoModel model;
    return model;
}

std::string ToStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    TDemoModel& model = Model();
    // Back to the starting data now and then: a reset per input would cost more than most requests, and
    // inputs that pile up accounts or rentals are worth running too.
    static unsigned runs = 0;
    if (++runs % 64 == 0)
        model.Reset();

    TDemoCall call;
    call.method = (mode & 1) != 0 ? "POST" : "GET";
    call.target = ToStd(in.Bytes());
    call.body = ToStd(in.Rest());
    const size_t query = call.target.find('?');
    call.path = DecodeDemoComponent(call.target.substr(0, query));
    call.params = ParseDemoQuery(call.target);
    call.webKey = "lorem93k";
    if ((mode & 2) != 0) {
        std::string token;
        if (model.Login(TDemoModel::DemoUser, TDemoModel::DemoPassword, &token) == TDemoLogin::Ok) {
            call.params.erase("uid");
            call.params.erase("token");
            call.params.emplace("uid", TDemoModel::DemoUser);
            call.params.emplace("token", token);
        }
    }
    const std::string key = call.path.empty() || call.path.front() != '/' ? call.path : call.path.substr(1);
    if (key == "http.aspx") {
        AnswerApi(model, call);
    } else {
        const auto& paths = DemoPaths();
        const auto handler = paths.find(key);
        if (handler != paths.end())
            handler->second(model, call);
    }
    return 0;
}
