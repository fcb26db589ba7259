// The project tab's list, favourite and paging rules on any reply text and any favourite list.
#include "FuzzInput.h"
#include "catalogue/CatalogueReplies.h"

#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    const QString favList = TFuzzInput::Text(in.Bytes(), raw);
    const QString reply = TFuzzInput::Text(in.Rest(), raw);
    // The two decimal separators the price rule has to live with.
    const QLocale locale((mode & 0x40) != 0 ? QLocale::German : QLocale::C);
    switch (mode % 5) {
    case 0: {
        const TProListReply r = ParseProList(reply, favList, locale);
        FUZZ_CHECK(!r.bNoReply || r.Rows.isEmpty());
        for (const TProRow& row : r.Rows)
            FUZZ_CHECK(row.Cells().size() > 0);
        // The pager only ever sees a positive total: zero, negative or no number takes the empty-list path.
        if (r.Total > 0) {
            const TPagerState pager = PagerState(r.Total, r.Total);
            FUZZ_CHECK(pager.iSumPage >= 1);
        }
        break;
    }
    case 1:
        ParseFavReply(reply);
        break;
    case 2:
        GetFavListStep(reply, favList);
        break;
    case 3:
        SetFavStep(reply, favList, mode & 1);
        break;
    default:
        IsFavourite(favList, reply);
        PriceText(reply, locale);
        StatusText(reply);
        break;
    }
    return 0;
}
