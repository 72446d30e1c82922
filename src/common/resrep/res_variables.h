#ifndef QD_COMMON_RESREP_RES_VARIABLES_H
#define QD_COMMON_RESREP_RES_VARIABLES_H

#include "api/cplusplus/private/error_private.h"
#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

typedef SortedMap<RString, RString> RString2RStringMap;

// Puts values in place of the %name% variables of a text. A backslash
// escapes a percent sign, a double quote or a backslash (after which the
// next character is escaped too); before any other character it stays.
class VariableObjectBase : public RefCountedMTSafe {
  public:
    VariableObjectBase();
    ~VariableObjectBase() override;

    // Appends the substituted text to coll. An unknown variable stays as
    // written and adds the warning 100013/4. An unclosed variable and a
    // trailing backslash at the end of the text are dropped.
    ErrorPrivate substituteVariables(const RString& text_with_vars, RString& coll);

  protected:
    // The value of the variable named varin (the text between the percent
    // signs, possibly empty).
    virtual bool lookup_(const RString& varin, RString& varout) = 0;

  private:
    QDMutexLock lock_;
};

// Variables from a map of names to texts (names compared exactly).
class VariableObjectJS : public VariableObjectBase {
  public:
    VariableObjectJS();
    explicit VariableObjectJS(const RString2RStringMap& varmap);
    ~VariableObjectJS() override;

    void setVarmap(const RString2RStringMap& varmap);
    void displayMap() const;

  protected:
    bool lookup_(const RString& varin, RString& varout) override;

  private:
    RString2RStringMap varmap_;
};

typedef SmartPtr<VariableObjectJS> VariableObjectJSPtr;

#endif
