// Class commit: checks a filled class once, adds the generated methods,
// sorts the members and freezes the class as committed or failed. Every
// problem becomes a reason of module 50035; all steps run, so one commit
// reports everything it can find.

#include <string>
#include <unordered_map>

#include "api/ssp/cplusplus/accessmethod.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/default_ctor.h"
#include "api/ssp/cplusplus/default_dtor.h"
#include "api/ssp/cplusplus/method_edit.h"
#include "api/ssp/cplusplus/method_show.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_CLASSDEF";
enum { kModule = 50035 };

UniversalErrorEntry reason(int code, const RString& quote = RString(),
                           const RString& file = RString()) {
    return ssp_reason(kModule, code, quote, file);
}

// Names may hold any byte, NUL included.
std::string nameKey(const RString& name) {
    return std::string(name.c_str(), static_cast<size_t>(name.length()));
}

}  // namespace

const ErrorPrivate& DC_ClassDefinition::commit() {
    QD_TRACE(kTrace, "DC_ClassDefinition::commit()");
    QD_ASSERT(state_ == FILLING, "DC_ClassDefinition::commit(): already being commit()ed");
    commitName_();
    commitSuperclasses_();
    commitMemberNames_();
    commitExplicitAccessors_();
    commitAccessors_();
    commitConstructionMethods_();
    commitShowEdit_();
    commitPointerMembers_();
    members_.sort();
    state_ = error_.error() ? FAILED : COMMITTED;
    return error_;
}

// Only the beginning of the name is judged, as the tag reader stops without
// error before the first character a tag cannot hold.
void DC_ClassDefinition::commitName_() {
    if (name_ == dc_SUPER) error_.add(reason(11, name_));
    if (name_.length() == 0) error_.add(reason(1));
    RString tag;
    QDParseStream stream(name_);
    if (QDTagReader(tag).read(stream).error()) {
        QD_TRACE(kTrace, "DC_ClassDefinition::commit(): " << name_.c_str() << ": bad name");
        error_.add(reason(2, name_));
    }
}

void DC_ClassDefinition::commitSuperclasses_() {
    const int count = superclasses_.count();
    if (count == 0 && !builtin()) {
        QD_TRACE(kTrace, "DC_ClassDefinition::commit(): " << name_.c_str() << ": no superclass");
        error_.add(reason(3, name_));
    }
    if (count > 1) {
        QD_TRACE(kTrace, "DC_ClassDefinition::commit(): " << name_.c_str() << ": " << count
                                                          << " superclasses");
        error_.add(reason(4, name_));
    }
    for (int i = 0; i < count; ++i) {
        const DC_ClassDefinitionPtr& super = superclasses_[i];
        if (super->derivable()) continue;
        QD_TRACE(kTrace, "DC_ClassDefinition::commit(): " << name_.c_str()
                                                          << ": superclass not derivable: "
                                                          << super->name().c_str());
        error_.add(reason(5, super->name()));
    }
}

// Visits the ancestors depth first, each once, collecting those that declare
// the member themselves.
void DC_ClassDefinition::collectDeclaringAncestors_(
    const RString& member, Array<DC_ClassDefinitionPtr>& found,
    Array<const DC_ClassDefinition*>& visited) const {
    for (int i = 0; i < superclasses_.count(); ++i) {
        const DC_ClassDefinitionPtr& super = superclasses_[i];
        bool seen = false;
        for (int v = 0; v < visited.count() && !seen; ++v) seen = visited[v] == super.get();
        if (seen) continue;
        visited.append(super.get());
        const DC_MemberSpecArray& declared = super->members_;
        for (int m = 0; m < declared.count(); ++m) {
            if (declared[m].name() == member) {
                found.append(super);
                break;
            }
        }
        super->collectDeclaringAncestors_(member, found, visited);
    }
}

// Counting the names first keeps the namesake test linear in the number of
// members; a member has a namesake exactly when its name is counted twice.
void DC_ClassDefinition::commitMemberNames_() {
    std::unordered_map<std::string, int> counts;
    for (int i = 0; i < members_.count(); ++i) ++counts[nameKey(members_[i].name())];
    for (int i = 0; i < members_.count(); ++i) {
        const RString& member = members_[i].name();
        if (counts[nameKey(member)] > 1) {
            QD_TRACE(kTrace, "DC_ClassDefinition::commit(): " << name_.c_str() << ": member twice: "
                                                              << member.c_str());
            error_.add(reason(6, member));
        }
        Array<DC_ClassDefinitionPtr> declaring;
        Array<const DC_ClassDefinition*> visited;
        collectDeclaringAncestors_(member, declaring, visited);
        if (declaring.count() > 0) {
            QD_TRACE(kTrace, "DC_ClassDefinition::commit(): "
                                 << name_.c_str() << ": member inherited too: " << member.c_str());
            error_.add(reason(7, member, join_names(declaring)));
        }
    }
}

void DC_ClassDefinition::commitExplicitAccessors_() {
    const int declared = methods_.count();
    for (int i = 0; i < members_.count(); ++i) {
        for (int m = 0; m < declared; ++m) {
            const int match = match_access_method(methods_[m], members_[i]);
            if (match == 0) continue;
            QD_TRACE(kTrace, "DC_ClassDefinition::commit(): explicit "
                                 << methods_[m]->name().c_str() << " for "
                                 << members_[i].name().c_str());
            error_.add(reason(match == 1 ? 8 : 9, members_[i].name()));
        }
    }
}

void DC_ClassDefinition::commitAccessors_() {
    for (int i = 0; i < members_.count(); ++i) {
        DC_MethodPtr get;
        DC_MethodPtr set;
        error_.add(make_access_methods(members_[i], get, set));
        if (error_.error()) {
            QD_TRACE(kTrace, "DC_ClassDefinition::commit(): no accessors for "
                                 << members_[i].name().c_str());
            continue;
        }
        add(get);
        add(set);
    }
}

void DC_ClassDefinition::commitConstructionMethods_() {
    bool hasConstructor = false;
    bool hasDefaultConstructor = false;
    bool hasDestructor = false;
    for (int i = 0; i < methods_.count(); ++i) {
        const DC_Method& method = *methods_[i];
        if (method.name() == dc_constructor) {
            hasConstructor = true;
            if (method.isDefault()) {
                if (hasDefaultConstructor) error_.add(reason(10));
                hasDefaultConstructor = true;
            }
        } else if (method.name() == dc_destructor) {
            hasDestructor = true;
        }
    }
    // A class without superclass has its reason 3 already (a built-in one
    // defines its own constructor): there is nothing to build a default
    // constructor on.
    if (!hasConstructor && superclasses_.count() > 0) {
        DC_MethodPtr made;
        error_.add(make_default_constructor(name_, captions_, members_, superclass(), made));
        if (!error_.error()) add(made);
    }
    bool hasPointerMember = false;
    for (int i = 0; i < members_.count(); ++i)
        hasPointerMember = hasPointerMember || members_[i].type() == SSP_Type::T_QD_DC_API_POINTER;
    if (!hasDestructor && hasPointerMember) {
        DC_MethodPtr made;
        error_.add(make_default_destructor(name_, made));
        if (!error_.error()) add(made);
    }
}

void DC_ClassDefinition::commitShowEdit_() {
    DC_MemberSpecArray visible;
    publicMembers(visible, true);
    add(make_show(visible));
    add(make_edit(visible));
}

void DC_ClassDefinition::commitPointerMembers_() {
    for (int i = 0; i < members_.count(); ++i) {
        if (SSP_Type::kind(members_[i].type()) != 2) continue;
        if (!isa(dc_Collection) && !isa(dc_Object)) error_.add(reason(13));
    }
}
