/*
 * Holds a class definition while it is filled and answers questions about it and its superclasses.
 * Superclasses, members and methods go in through add() until the commit begins; name() and
 * derivable() assert that commit has been called. The lookups that cover inheritance go over the
 * class's own list first and then recurse into the superclasses in list order, depth first, so
 * where one match is enough the first on that path wins. Nothing removes duplicates: a superclass
 * reached along two paths is visited twice by the collecting methods.
 */
#include "api/ssp/cplusplus/classdef.h"

#include <string>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_CLASSDEF";

std::string quoted(const RString& text) {
    return std::string("\"") + text.c_str() + "\"";
}

// A nil entry in a list a class keeps is a broken invariant: the text
// names the place and the entry's index.
[[noreturn]] void nilEntry(const std::string& place, int index) {
    const std::string text = place + std::to_string(index);
    QD_FAIL(text.c_str());
}

}  // namespace

DC_ClassDefinition::DC_ClassDefinition() = default;

DC_ClassDefinition::DC_ClassDefinition(const RString& name) : name_(name), derivable_(true) {}

DC_ClassDefinition::~DC_ClassDefinition() = default;

// Code here that can run before the commit, such as isa() and the messages, reads name_ instead.
const RString& DC_ClassDefinition::name() const {
    QD_ASSERT(commitCalled(), "DC_ClassDefinition::name(): not yet commit()ted");
    return name_;
}

bool DC_ClassDefinition::derivable() const {
    QD_ASSERT(commitCalled(), "DC_ClassDefinition::derivable(): not yet commit()ted");
    return derivable_;
}

void DC_ClassDefinition::checkFilling_(const char* operation) const {
    if (state_ == FILLING) return;
    const std::string text =
        std::string("DC_ClassDefinition::add(") + operation + "): already being committed";
    QD_FAIL(text.c_str());
}

void DC_ClassDefinition::add(const DC_ClassDefinitionPtr& superclass) {
    checkFilling_("const DC_ClassDefinitionPtr&");
    QD_ASSERT(superclass.ok(),
              "DC_ClassDefinition::add(const DC_ClassDefinitionPtr&): nil classdef");
    QD_ASSERT(superclass->commitCalled(),
              "DC_ClassDefinition::add(const DC_ClassDefinitionPtr&): uncommitted classdef");
    superclasses_.append(superclass);
}

void DC_ClassDefinition::add(const DC_MemberSpec& member) {
    checkFilling_("const DC_MemberSpec&");
    members_.append(member);
}

void DC_ClassDefinition::add(const DC_MethodPtr& method) {
    checkFilling_("const DC_MethodPtr&");
    QD_ASSERT(method.ok(), "DC_ClassDefinition::add(const DC_MethodPtr&): nil method");
    // A method belongs to one class at most. The other class may still be filling, so its name_ is
    // read directly; name() would assert.
    if (method->hasClass()) {
        const std::string text = "DC_ClassDefinition::add(const DC_MethodPtr&): method " +
                                 quoted(method->name()) + " already belongs to class " +
                                 quoted(method->clasS().name_);
        QD_FAIL(text.c_str());
    }
    // The class keeps a copy bound to itself; the caller's method stays without a class and can be
    // added to others.
    DC_MethodPtr adopted = new DC_Method(*method);
    adopted->set_class_(this);
    methods_.append(adopted);
    // The name index was built from the old list; ownMethodsNamed() builds it again when next
    // asked.
    methodsByName_.reset();
}

// Groups the methods by name on first use and keeps the index for later calls: own methods a, b, a
// give a -> first and third, b -> second. The reference points into that index, so it should not
// be held across an add() of a method.
const DC_MethodArray& DC_ClassDefinition::ownMethodsNamed(const RString& name) const {
    static const DC_MethodArray* const none = new DC_MethodArray;
    if (!methodsByName_) {
        auto grouped = std::make_shared<SortedMap<RString, DC_MethodArray>>();
        for (int i = 0; i < methods_.count(); ++i) {
            int index = 0;
            if (!grouped->find(methods_[i]->name(), index)) {
                grouped->insert(methods_[i]->name(), DC_MethodArray());
                // The map sorts its keys, so the position of the new entry has to be looked up.
                grouped->find(methods_[i]->name(), index);
            }
            (*grouped)[index].value.append(methods_[i]);
        }
        methodsByName_ = std::move(grouped);
    }
    int index = 0;
    return methodsByName_->find(name, index) ? (*methodsByName_)[index].value : *none;
}

const DC_ClassDefinitionPtr& DC_ClassDefinition::superclass() const {
    // Lives from first use to the end of the program and never holds a class.
    static const DC_ClassDefinitionPtr* const nil = new DC_ClassDefinitionPtr;
    return superclasses_.count() > 0 ? superclasses_[0] : *nil;
}

// A class counts as its own kind: with Object below Base, Object isa Object and Base, while Base
// is not an Object.
bool DC_ClassDefinition::isa(const RString& name) const {
    if (name_ == name) return true;
    for (int i = 0; i < superclasses_.count(); ++i) {
        const DC_ClassDefinitionPtr& super = superclasses_[i];
        if (!super.ok()) nilEntry("DC_ClassDefinition::isa(const RString&): nil superclass #", i);
        if (super->isa(name)) return true;
    }
    return false;
}

bool DC_ClassDefinition::isa(const DC_ClassDefinitionPtr& other) const {
    QD_ASSERT(other.ok(), "DC_ClassDefinition::isa(): nil argument");
    // Compares by name, so other has to be committed, and two definitions with one name count as
    // the same.
    return isa(other->name());
}

// Appends to out without clearing it. An inherited method with the same name as an own one is
// listed too, after it.
void DC_ClassDefinition::methodsByName(const RString& name, DC_MethodArray& out,
                                       bool inherited) const {
    for (int i = 0; i < methods_.count(); ++i) {
        if (methods_[i]->name() == name) out.append(methods_[i]);
    }
    if (!inherited) return;
    for (int i = 0; i < superclasses_.count(); ++i)
        superclasses_[i]->methodsByName(name, out, true);
}

void DC_ClassDefinition::methods(DC_MethodArray& out, bool inherited) const {
    for (int i = 0; i < methods_.count(); ++i) out.append(methods_[i]);
    if (!inherited) return;
    for (int i = 0; i < superclasses_.count(); ++i) superclasses_[i]->methods(out, true);
}

void DC_ClassDefinition::publicMembers(DC_MemberSpecArray& out, bool inherited) const {
    for (int i = 0; i < members_.count(); ++i) {
        if (members_[i].access() == DC_AccessSpec::PUBLIC) out.append(members_[i]);
    }
    if (!inherited) return;
    for (int i = 0; i < superclasses_.count(); ++i) superclasses_[i]->publicMembers(out, true);
}

// Only public members count here, so a non-public own member does not hide an inherited public
// one; member() takes the first of the name whatever its access.
bool DC_ClassDefinition::hasPublicMember(const RString& name, bool inherited) const {
    for (int i = 0; i < members_.count(); ++i) {
        if (members_[i].name() == name && members_[i].access() == DC_AccessSpec::PUBLIC)
            return true;
    }
    if (!inherited) return false;
    for (int i = 0; i < superclasses_.count(); ++i) {
        if (superclasses_[i]->hasPublicMember(name, true)) return true;
    }
    return false;
}

bool DC_ClassDefinition::member(const RString& name, DC_MemberSpec& out, bool inherited) const {
    for (int i = 0; i < members_.count(); ++i) {
        if (members_[i].name() == name) {
            out = members_[i];
            return true;
        }
    }
    if (!inherited) return false;
    for (int i = 0; i < superclasses_.count(); ++i) {
        if (superclasses_[i]->member(name, out, true)) return true;
    }
    return false;
}

ErrorPrivate DC_ClassDefinition::method(const DC_MethodSignature& signature,
                                        DC_MethodPtr& out) const {
    ErrorPrivate result;
    for (int i = 0; i < methods_.count(); ++i) {
        const DC_MethodPtr& candidate = methods_[i];
        if (!candidate.ok())
            nilEntry(
                "DC_ClassDefinition::method(const DC_MethodSignature&,DC_MethodPtr&): nil method #",
                i);
        QD_TRACE(kTrace, "DC_ClassDefinition::method(): trying " << candidate->name().c_str());
        // The candidate's signature tests the wanted one, and no error means a match; the first
        // match wins, so an own method comes before an inherited one.
        if (!DC_MethodSignature(*candidate).match(signature).error()) {
            QD_TRACE(kTrace, "DC_ClassDefinition::method(): found " << candidate->name().c_str());
            out = candidate;
            return result;
        }
    }
    for (int i = 0; i < superclasses_.count(); ++i) {
        const DC_ClassDefinitionPtr& super = superclasses_[i];
        if (!super.ok())
            nilEntry(
                "DC_ClassDefinition::method(const DC_MethodSignature&,DC_MethodPtr&): nil "
                "superclass #",
                i);
        QD_TRACE(kTrace, "DC_ClassDefinition::method(): entering " << super->name_.c_str());
        DC_MethodPtr found;
        result.add(super->method(signature, found));
        if (result.error()) return result;
        if (found.ok()) {
            out = found;
            return result;
        }
    }
    // Nothing found is no error: out is untouched, so the caller has to test it as well as the
    // result.
    return result;
}

// Committed classes A, B and C give "A,B,C", and an empty array gives an empty string; name()
// asserts on an uncommitted one.
RString join_names(const Array<DC_ClassDefinitionPtr>& classes) {
    RString joined;
    for (int i = 0; i < classes.count(); ++i) {
        if (!classes[i].ok()) nilEntry("(DC_ClassDefinition::)join_names(): nil classdef ", i);
        if (i > 0) joined += ",";
        joined += classes[i]->name();
    }
    return joined;
}
