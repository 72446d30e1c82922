/*
 * Turns CRLF and LF line ends alike into separators.
 */
#include "tools/upload/statisticstext.h"

RString statisticsLine(const RString& text) {
    RString line = text;
    // Goes first, or the "\r" would stay.
    line.replace(RString("\r\n"), RString("\n"));
    line.replace(RString("\n"), RString("; "));
    return line;
}
