#ifndef QD_COMMON_SERVER_STUBREASON_H
#define QD_COMMON_SERVER_STUBREASON_H

#include "common/errorhandler/universalerror.h"
#include "common/utils/str.h"

// The reason that passes a failed native request on: source 1, "Quendle
// Interface", and the stub's error code. The modules that drive the stub
// report it before (or after) their own reason.
UniversalErrorEntry stubReason(int code);
void stubError(int code);
void stubWarning(int code);

// Reasons of one module: source number and name filled in.
class ReasonSource {
  public:
    // Holds the name as given (a literal): a unit's reasons at namespace
    // scope cost no heap and no exit registration.
    constexpr ReasonSource(int source, const char* name) : source_(source), name_(name) {}
    // Always false, so that callers can return it.
    bool error(int code) const;
    bool error(int code, const RString& quote) const;
    void warning(int code, const RString& quote) const;
    void notice(int code) const;
    void notice(int code, const RString& quote) const;

  private:
    int source_;
    const char* name_;
};

#endif
