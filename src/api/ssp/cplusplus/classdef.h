#ifndef QD_API_SSP_CPLUSPLUS_CLASSDEF_H
#define QD_API_SSP_CPLUSPLUS_CLASSDEF_H

#include <cstdint>
#include <memory>

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/signature.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

class DC_ClassDefinition;
typedef SmartPtr<DC_ClassDefinition> DC_ClassDefinitionPtr;

// The in-memory form of one document class. It is built in two phases:
// filled with add() (superclasses, data members, methods), then commit()
// checks it once, adds the generated methods and freezes it as committed or
// failed; afterwards it only answers queries.
class DC_ClassDefinition : public RefCountedMTSafe {
  public:
    enum State : int32_t { FILLING = 0, FAILED = 1, COMMITTED = 2 };

    // Not derivable.
    DC_ClassDefinition();
    // Derivable.
    explicit DC_ClassDefinition(const RString& name);
    DC_ClassDefinition(const DC_ClassDefinition& other) = default;
    DC_ClassDefinition& operator=(const DC_ClassDefinition& other) = default;
    ~DC_ClassDefinition() override;

    virtual bool builtin() const { return false; }

    int32_t state() const { return state_; }
    bool commitCalled() const { return state_ != FILLING; }
    const ErrorPrivate& error() const { return error_; }

    // Only once commit() has run; before, a fatal assertion.
    const RString& name() const;
    void name(const RString& n) { name_ = n; }
    bool derivable() const;
    void derivable(bool d) { derivable_ = d; }
    const SSP_CaptionSpec& captions() const { return captions_; }
    void captions(const SSP_CaptionSpec& c) { captions_ = c; }
    const DC_MemberSpecArray& members() const { return members_; }
    const DC_MethodArray& ownMethods() const { return methods_; }
    // The own methods of that name in list order (an empty array when there
    // is none). The grouping by name is made at the first call and kept
    // until a method is added: a committed class keeps it for its life.
    const DC_MethodArray& ownMethodsNamed(const RString& name) const;
    const Array<DC_ClassDefinitionPtr>& superclasses() const { return superclasses_; }

    // Filling; each is a fatal assertion once commit() has run. A
    // superclass must have run commit() itself; a method must not belong to
    // a class yet: the class adopts a copy of it.
    void add(const DC_ClassDefinitionPtr& superclass);
    void add(const DC_MemberSpec& member);
    void add(const DC_MethodPtr& method);

    // The first superclass, or one shared nil pointer (the same reference on
    // every call) when there is none.
    const DC_ClassDefinitionPtr& superclass() const;

    // Whether this class or one of its ancestors has that name. Classes are
    // identified by name; works in every state.
    bool isa(const RString& name) const;
    bool isa(const DC_ClassDefinitionPtr& other) const;

    // These append to out without clearing it: own entries in list order,
    // then (when inherited) each superclass's, recursively.
    void methodsByName(const RString& name, DC_MethodArray& out, bool inherited) const;
    void methods(DC_MethodArray& out, bool inherited) const;
    void publicMembers(DC_MemberSpecArray& out, bool inherited) const;
    bool hasPublicMember(const RString& name, bool inherited) const;
    // The first member of that name, of any access; false, out untouched,
    // when there is none.
    bool member(const RString& name, DC_MemberSpec& out, bool inherited) const;

    // The method whose signature matches (class name included, so an
    // inherited method is found only through its own class's name). out
    // must be nil on entry and stays nil on a miss; the result holds no
    // reason of its own.
    ErrorPrivate method(const DC_MethodSignature& signature, DC_MethodPtr& out) const;

    // Checks the class, adds the generated methods, sorts the members and
    // moves to FAILED or COMMITTED; returns error(). Once only.
    const ErrorPrivate& commit();

  protected:
    void state_set_(int32_t state) { state_ = state; }
    ErrorPrivate& error_ref_() { return error_; }

  private:
    void checkFilling_(const char* operation) const;
    void commitName_();
    void commitSuperclasses_();
    void commitMemberNames_();
    void commitExplicitAccessors_();
    void commitAccessors_();
    void commitConstructionMethods_();
    void commitShowEdit_();
    void commitPointerMembers_();
    void collectDeclaringAncestors_(const RString& member, Array<DC_ClassDefinitionPtr>& found,
                                    Array<const DC_ClassDefinition*>& visited) const;

    int32_t state_ = FILLING;
    ErrorPrivate error_;
    RString name_;
    bool derivable_ = false;
    Array<DC_ClassDefinitionPtr> superclasses_;
    DC_MemberSpecArray members_;
    DC_MethodArray methods_;
    SSP_CaptionSpec captions_;
    // methods_ grouped by name; nil until asked for, and again after add().
    // Shared with a copy of the class, which has the same methods.
    mutable std::shared_ptr<const SortedMap<RString, DC_MethodArray>> methodsByName_;
};

// The names of the classes in array order, joined with "," (no blank).
RString join_names(const Array<DC_ClassDefinitionPtr>& classes);

#endif
