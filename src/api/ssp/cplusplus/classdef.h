#ifndef QD_API_SSP_CPLUSPLUS_CLASSDEF_H
#define QD_API_SSP_CPLUSPLUS_CLASSDEF_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The in-memory form of one document class. This is the part the value
// system needs (identity, name and commit state); members, methods,
// superclasses and commit itself belong to the class model.
class DC_ClassDefinition : public virtual RefCountedMTSafe {
  public:
    enum State : int32_t { FILLING = 0, FAILED = 1, COMMITTED = 2 };

    DC_ClassDefinition() = default;
    explicit DC_ClassDefinition(const RString& name) : name_(name), derivable_(true) {}
    ~DC_ClassDefinition() override = default;

    virtual bool builtin() const { return false; }

    int32_t state() const { return state_; }
    bool commitCalled() const { return state_ != FILLING; }
    const ErrorPrivate& error() const { return error_; }

    // Only once commit() has run; before, a fatal assertion.
    const RString& name() const;
    void name(const RString& n) { name_ = n; }
    bool derivable() const;
    void derivable(bool d) { derivable_ = d; }

  protected:
    void state_set_(int32_t state) { state_ = state; }
    ErrorPrivate& error_ref_() { return error_; }

  private:
    int32_t state_ = FILLING;
    ErrorPrivate error_;
    RString name_;
    bool derivable_ = false;
};

typedef SmartPtr<DC_ClassDefinition> DC_ClassDefinitionPtr;

#endif
