/*
 * Builds error entries from numeric codes and hands them to UniversalErrorHandler with a source
 * number and name, which are fixed for the stub functions and held by the object for ReasonSource.
 */
#include "common/server/stubreason.h"

#include "common/errorhandler/universalerrorhandler.h"

namespace {
constexpr int STUB_SOURCE = 1;
const char* const STUB_SOURCE_NAME = "Quendle Interface";
}  // namespace

// The entry itself carries source and name here, so it stays complete when a caller passes it on
// instead of reporting it.
UniversalErrorEntry stubReason(int code) {
    UniversalErrorEntry entry(code);
    entry.setSource(STUB_SOURCE).setSourceName(STUB_SOURCE_NAME);
    return entry;
}

void stubError(int code) {
    UniversalErrorHandler::error(stubReason(code), STUB_SOURCE, STUB_SOURCE_NAME);
}

void stubWarning(int code) {
    UniversalErrorHandler::warning(stubReason(code), STUB_SOURCE, STUB_SOURCE_NAME);
}

// The handler's result is returned unchanged, so the false that callers rely on comes from there.
bool ReasonSource::error(int code) const {
    return UniversalErrorHandler::error(UniversalErrorEntry(code), source_, name_);
}

bool ReasonSource::error(int code, const RString& quote) const {
    return UniversalErrorHandler::error(UniversalErrorEntry(code, quote), source_, name_);
}

void ReasonSource::warning(int code, const RString& quote) const {
    UniversalErrorHandler::warning(UniversalErrorEntry(code, quote), source_, name_);
}

void ReasonSource::notice(int code) const {
    UniversalErrorHandler::notice(UniversalErrorEntry(code), source_, name_);
}

void ReasonSource::notice(int code, const RString& quote) const {
    UniversalErrorHandler::notice(UniversalErrorEntry(code, quote), source_, name_);
}
