#include "api/qdtp/qdtpproterror.h"

namespace {

UniversalErrorEntry reason(int code, UniversalErrorEntry::Type type) {
    UniversalErrorEntry entry;
    entry.setSource(QDTP_SOURCE_CLIENT).setCode(code).setType(type);
    return entry;
}

ErrorPrivate single(const UniversalErrorEntry& entry) {
    return ErrorPrivate(UniversalError(entry));
}

}  // namespace

ErrorPrivate makeQDTPError(int code) {
    return single(reason(code, UniversalErrorEntry::ERROR));
}

ErrorPrivate makeQDTPError(int code, const RString& quote) {
    return single(reason(code, UniversalErrorEntry::ERROR).setQuote(quote));
}

ErrorPrivate makeQDTPError(int code, int xPos, int yPos) {
    return single(reason(code, UniversalErrorEntry::ERROR).setXPos(xPos).setYPos(yPos));
}

ErrorPrivate makeQDTPError(int code, const RString& file, int line) {
    return single(reason(code, UniversalErrorEntry::ERROR).setFile(file).setLine(line));
}

ErrorPrivate makeQDTPWarning(int code) {
    return single(reason(code, UniversalErrorEntry::WARNING));
}

ErrorPrivate makeQDTPWarning(int code, const RString& quote) {
    return single(reason(code, UniversalErrorEntry::WARNING).setQuote(quote));
}

ErrorPrivate makeQDTPWarning(int code, int xPos, int yPos) {
    return single(reason(code, UniversalErrorEntry::WARNING).setXPos(xPos).setYPos(yPos));
}

UniversalErrorEntry makeQDTPReason(int code) {
    return reason(code, UniversalErrorEntry::ERROR);
}

UniversalErrorEntry makeQDTPReason(int code, const RString& quote) {
    return reason(code, UniversalErrorEntry::ERROR).setQuote(quote);
}
