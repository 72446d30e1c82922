#ifndef QD_TOOLS_UPLOAD_STATISTICSTEXT_H
#define QD_TOOLS_UPLOAD_STATISTICSTEXT_H

#include "common/utils/str.h"

// An error text of several lines (a failure and the reasons under it, one a
// line) as the value of one statistics line: the lines joined by "; ", so
// that the sentences stay apart where the statistics list would drop the
// line ends.
RString statisticsLine(const RString& text);

#endif
