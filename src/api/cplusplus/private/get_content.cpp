#include "api/cplusplus/private/get_content.h"

#include <algorithm>
#include <iostream>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

constexpr int CONTENT_PIECE = 1024;

void trace(const RString& text) {
    if (verboseFlag) std::cerr << text.c_str() << std::endl;
}

RString number(long value) {
    return RString(std::to_string(value).c_str());
}

}  // namespace

ErrorPrivate get_html(EditStub& stub, const RString& record, bool forPlainText,
                      ContentImplPtr& content) {
    trace("get_html()");
    RString html;
    if (!stub.getHTMLText(
            GetHTMLTextArgs(record).setWholeDocument(true).setForPlainText(forPlainText), html)) {
        trace("get_html(): EditStub::getHTMLText() returned false for whatever reason");
        return makeApiError(11);
    }
    content = new ContentImpl_RString(html);
    return ErrorPrivate();
}

ErrorPrivate eat_content(ContentPrivate& content, RString& text) {
    QD_ASSERT(content.impl().get() != nullptr, "eat_content(): nil content");
    char piece[CONTENT_PIECE];
    const int length = content.length();
    if (length <= 0) {
        for (;;) {
            const int got = content.read(piece, CONTENT_PIECE);
            if (got <= 0) return ErrorPrivate();
            text.append(piece, got);
        }
    }
    int expected = length;
    int read = 0;
    while (expected > 0) {
        const int got = content.read(piece, std::min(expected, CONTENT_PIECE));
        if (got < 0) {
            trace(RString("eat_content(): error reading content (having read ") + number(read) +
                  " bytes");
            return makeApiError(12);
        }
        if (got == 0) {
            trace(RString("eat_content(): unexpected eof reading content (having read ") +
                  number(read) + " bytes");
            return makeApiError(13);
        }
        text.append(piece, got);
        read += got;
        expected -= got;
    }
    return ErrorPrivate();
}
