#ifndef QD_TESTS_COMMON_SERVER_ANCHORLIST_H
#define QD_TESTS_COMMON_SERVER_ANCHORLIST_H

#include <string>

#include "common/server/htmlanchor.h"
#include "common/utils/intrusivelist.h"
#include "support/bytes.h"

// One line per anchor of a list of HtmlAnchor, in list order, so that the
// HTML readers' tests can spell out what they expect.
inline std::string anchorList(const IntrusiveList& anchors) {
    std::string out;
    for (IntrusiveListItem* item = anchors.first(); item; item = item->next()) {
        const HtmlAnchor& a = static_cast<const HtmlAnchor&>(*item);
        if (a.isSource())
            out += "src " + str(a.uri().toString()) + " type=" + str(a.linkType());
        else
            out += "dest " + str(a.name());
        out += " [" + std::to_string(a.start()) + "," + std::to_string(a.end()) + "]";
        if (a.anchorId() != 0) out += " id=" + str(a.anchorId().string());
        if (!a.attributes().isEmpty()) out += " attrs=" + str(a.attributes());
        out += "|";
    }
    return out;
}

#endif
