// The code tab's project list reply and search text, with any search key.
#include "FuzzInput.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    // One byte drives three choices: 0xC0 is 192, divisible by 3, so it gives raw text, the German
    // locale and the project list parser.
    const uint8_t mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    const QString key = TFuzzInput::Text(in.Bytes(), raw);
    const QString reply = TFuzzInput::Text(in.Rest(), raw);
    // German swaps the roles of comma and dot in numbers compared with the C locale, so
    // locale-dependent formatting meets both.
    const QLocale locale((mode & 0x40) != 0 ? QLocale::German : QLocale::C);
    switch (mode % 3) {
    case 0: {
        const TFavProReply r = ParseFavPro(reply, key, locale);
        FUZZ_CHECK(r.Items.size() == r.Projects.size() + 1); // a heading line first
        for (const TFavPro& project : r.Projects) {
            FavProItemText(project);
            ProjectInfoText(project, locale);
        }
        break;
    }
    // Here the reply bytes stand in as the search text, and key goes unused.
    case 1: {
        const TFavProQuery query = SearchQuery(reply);
        GetFavProParams(query);
        break;
    }
    default:
        ProjectLineFields(reply);
        ReadDecimal(reply);
        ProtypeName(reply);
        TrimBlanks(reply);
        break;
    }
    return 0;
}
