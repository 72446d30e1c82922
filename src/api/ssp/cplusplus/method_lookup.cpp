/*
 * Resolves a method call on a document class to one method, or to reasons why none fits. Each
 * DC_MethodLookup covers one class and holds lookups for its superclasses, so the objects mirror
 * the inheritance tree. A search runs in fixed steps: reset fills candidates_ by name,
 * get_access_() works out the caller's rights, check thins the candidates, and find picks the
 * winner. candidates_ and matched_ carry the state between these steps, so searches on one object
 * must not overlap. General calls climb the tree; constructors and destructors stay in the class
 * itself.
 */
#include "api/ssp/cplusplus/method_lookup.h"

#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/write_value.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_LOOKUP";
enum { kModule = 70014 };

UniversalErrorEntry lookupReason(int code, const RString& quote, const RString& file,
                                 int32_t type = UniversalErrorEntry::ERROR) {
    UniversalErrorEntry entry = ssp_reason(kModule, code, quote, file);
    entry.setType(type);
    return entry;
}

void appendValueText(RString& out, const SSP_ValuePtr& value, const char* open) {
    if (!value.ok()) {
        out += open;
        return;
    }
    SSP_ValueWriter(*value, 1).write(out);
}

}  // namespace

RString dc_callText(const RString& name, const SSP_Parameters& arguments) {
    RString text = name;
    text += "(";
    RString argument;
    SSP_ValuePtr value;
    for (int i = 0; arguments.get(i, argument, value); ++i) {
        if (i > 0) text += ", ";
        // An argument without value has no type to name.
        text += value.ok() ? SSP_Type::string(value->type()) : dc_undefined;
        text += " ";
        text += argument;
    }
    text += ")";
    return text;
}

RString dc_signatureText(const DC_Method& method) {
    RString text = method.name();
    text += "(";
    const SSP_ParamSpecs& specs = method.function()->definition()->paramSpecs();
    SSP_ParamSpec spec;
    bool first = true;
    for (int i = 0; specs.get(i, spec); ++i) {
        // Output parameters are left out of the text. The separator depends on first, not on i,
        // because a skipped parameter at index 0 would otherwise leave a leading comma.
        if (spec.inout().direction == SSP_InOutSpec::S_OUT) continue;
        if (!first) text += ", ";
        first = false;
        text += SSP_Type::string(spec.type().type());
        text += " ";
        text += spec.name();
        // One bound is enough: with only a lower bound the text ends in "- maxpos)", with only an
        // upper one it begins with "(maxneg -".
        if (spec.range().hasBound()) {
            text += " (";
            appendValueText(text, spec.range().lower(), "maxneg");
            text += " - ";
            appendValueText(text, spec.range().upper(), "maxpos");
            text += ")";
        }
        if (spec.values().count() > 0) {
            text += " (";
            SSP_ValuePtr value;
            SSP_CaptionSpec captions;
            for (int v = 0; spec.values().get(v, value, captions); ++v) {
                if (v > 0) text += ", ";
                SSP_ValueWriter(*value, 1).write(text);
            }
            text += ")";
        }
    }
    text += ")";
    return text;
}

DC_MethodLookup::DC_MethodLookup(const DC_ClassDefinitionPtr& cls)
    : clasS_(cls), supers_(new Array<DC_MethodLookupPtr>) {
    QD_ASSERT(clasS_.ok(), "DC_MethodLookup::DC_MethodLookup(): no class definition");
    QD_TRACE(kTrace, "DC_MethodLookup::DC_MethodLookup(): " << clasS_->name().c_str());
    const Array<DC_ClassDefinitionPtr>& superclasses = clasS_->superclasses();
    // Recursion completes each superclass's lookup, its own supers_ included, before the lists
    // below read it. A class reached by two paths gets a lookup on each.
    for (int i = 0; i < superclasses.count(); ++i)
        supers_->append(new DC_MethodLookup(superclasses[i]));
    for (int i = 0; i < supers_->count(); ++i) ancestors_.append((*supers_)[i].get());
    // The list grows while it is walked, which puts it in level order: if the class has
    // superclasses B and C, and B has D, it starts as B, C, and D is appended when B is visited.
    // The entries are plain pointers; supers_ keeps the objects alive.
    for (int next = 0; next < ancestors_.count(); ++next) {
        const Array<DC_MethodLookupPtr>& above = *ancestors_[next]->supers_;
        for (int i = 0; i < above.count(); ++i) ancestors_.append(above[i].get());
    }
}

DC_MethodLookup::~DC_MethodLookup() = default;

// Only the methods of the name called take part: a method of another name
// is dropped first of all by the check, before it could count for anything.
void DC_MethodLookup::reset_local_(const RString& name) {
    // Both lists are renewed together; matches left from an earlier search would otherwise turn up
    // as hints for this one.
    candidates_ = clasS_->ownMethodsNamed(name);
    matched_.clear();
}

void DC_MethodLookup::reset_(const RString& name) {
    reset_local_(name);
    for (int i = 0; i < supers_->count(); ++i) (*supers_)[i]->reset_(name);
}

// Rights are judged against the class of the instance, if dc_qd_this gives one, which need not be
// the class searched. The same class, compared by name, opens private and protected methods; a
// caller derived from the target opens protected ones only. Without a caller neither is opened
// here.
DC_MethodLookup::Access DC_MethodLookup::get_access_(const DC_ClassDefinitionPtr& caller,
                                                     const SSP_Parameters& arguments) const {
    // The target is the instance's class; a pointer to no instance counts
    // as no instance at all.
    DC_ClassDefinitionPtr target = clasS_;
    SSP_Value_Ptr instance;
    if (arguments.contains(dc_qd_this) && !arguments.getValue(dc_qd_this, instance).error() &&
        instance.value().ok() && instance.value()->classdef().ok())
        target = instance.value()->classdef();
    Access access;
    if (caller.ok() && caller->name() == target->name()) {
        access.inc_private = access.inc_protected = true;
    } else if (caller.ok()) {
        access.inc_protected = caller->isa(target);
    }
    QD_TRACE(kTrace, "DC_MethodLookup::get_access_(): private "
                         << access.inc_private << ", protected " << access.inc_protected);
    return access;
}

// Thins candidates_ to the methods of this class that can serve the call. With reportNow the first
// fitting method without access ends the check with an error; otherwise it is dropped, and the
// error comes only if nothing remains. In the loops i moves on only past a kept method, since
// removeAt() brings the next one to the same index.
ErrorPrivate DC_MethodLookup::check_local_(const RString& name, const SSP_Parameters& arguments,
                                           Access access, bool reportNow,
                                           const SSP_LanguageProps& language) {
    bool exactLanguage = false;
    bool exactContext = false;
    bool privateFound = false;
    bool protectedFound = false;
    const RString& className = clasS_->name();
    for (int i = 0; i < candidates_.count();) {
        const DC_MethodPtr method = candidates_[i];
        QD_ASSERT(method.ok(), "DC_MethodLookup::check_(): empty method");
        const SSP_FunctionDefinition& definition = *method->function()->definition();
        QD_TRACE(kTrace, "DC_MethodLookup::check_(): "
                             << className.c_str() << "::" << method->name().c_str() << " "
                             << definition.language().language().c_str() << " "
                             << definition.language().context().c_str());
        if (!(method->name() == name)) {
            candidates_.removeAt(i);
            continue;
        }
        // A method must carry the requested language or be built in; the next test does the same
        // for the context with dc_core. The flags are raised before parameters and access are
        // looked at, so an exact method counts below even if it is dropped later.
        if (ssp_sameLanguage(definition.language().language(), language.language())) {
            exactLanguage = true;
        } else if (!ssp_sameLanguage(definition.language().language(), dc_builtin)) {
            candidates_.removeAt(i);
            continue;
        }
        if (definition.language().context() == language.context()) {
            exactContext = true;
        } else if (!(definition.language().context() == dc_core)) {
            candidates_.removeAt(i);
            continue;
        }
        // Recorded before the parameter check, so that find_local_() can list the near misses when
        // no candidate is left.
        matched_.append(method);
        const bool fits = !definition.paramSpecs().check(arguments).impl_().error();
        QD_TRACE(kTrace, "DC_MethodLookup::check_(): parameters "
                             << (fits ? "fit" : "do not fit") << ", access " << method->access());
        if (!fits) {
            candidates_.removeAt(i);
            continue;
        }
        // Access comes after the parameters: a private method that does not fit anyway gives no
        // access error.
        if (!access.inc_private && method->access() == DC_AccessSpec::PRIVATE) {
            if (reportNow) return ssp_error(kModule, 1, name, className);
            candidates_.removeAt(i);
            privateFound = true;
            continue;
        }
        if (!access.inc_protected && method->access() == DC_AccessSpec::PROTECTED) {
            if (reportNow) return ssp_error(kModule, 2, name, className);
            candidates_.removeAt(i);
            protectedFound = true;
            continue;
        }
        ++i;
    }
    // A method written for the requested language or context wins over a
    // general one.
    for (int i = 0; i < candidates_.count();) {
        // Example: a request for context X with one method for X and one for dc_core raises
        // exactContext, and the dc_core one goes. If the request itself is for dc_core, the extra
        // test keeps that method, which is then the exact match. Languages work alike with
        // dc_builtin.
        const SSP_LanguageProps& props = candidates_[i]->function()->definition()->language();
        const bool general =
            (exactLanguage && !ssp_sameLanguage(language.language(), dc_builtin) &&
             ssp_sameLanguage(props.language(), dc_builtin)) ||
            (exactContext && !(language.context() == dc_core) && props.context() == dc_core);
        if (general) {
            candidates_.removeAt(i);
        } else {
            ++i;
        }
    }
    QD_TRACE(kTrace, "DC_MethodLookup::check_(): " << candidates_.count() << " candidates, private "
                                                   << privateFound << ", protected "
                                                   << protectedFound);
    if (candidates_.count() == 0) {
        if (!access.inc_private && privateFound) return ssp_error(kModule, 1, name, className);
        if (!access.inc_protected && protectedFound) return ssp_error(kModule, 2, name, className);
    }
    return ErrorPrivate();
}

ErrorPrivate DC_MethodLookup::check_(const RString& name, const SSP_Parameters& arguments,
                                     Access access, const SSP_LanguageProps& language) {
    // An access error here stops the climb, so a refused method of the class hides a usable one
    // further up.
    ErrorPrivate result = check_local_(name, arguments, access, false, language);
    if (result.error()) return result;
    // Private methods are never inherited.
    for (int i = 0; i < supers_->count(); ++i) {
        DC_MethodLookup& super = *(*supers_)[i];
        QD_TRACE(kTrace, "DC_MethodLookup::check_(): entering " << super.clasS_->name().c_str());
        result = super.check_(name, arguments, {false, access.inc_protected}, language);
        if (result.error()) return result;
    }
    return ErrorPrivate();
}

// One candidate is the answer; several are ambiguous and give 70014/3; none gives only messages,
// one per matched signature, and leaves method untouched. No error is thus no proof of a hit:
// callers must look at method too.
ErrorPrivate DC_MethodLookup::find_local_(const RString& name, DC_MethodPtr& method) const {
    QD_TRACE(kTrace, "DC_MethodLookup::find_local_(): " << candidates_.count() << " candidates");
    if (candidates_.count() == 1) {
        method = candidates_[0];
        return ErrorPrivate();
    }
    if (candidates_.count() > 1) return ssp_error(kModule, 3, name, clasS_->name());
    ErrorPrivate hints;
    for (int i = 0; i < matched_.count(); ++i)
        hints.add(lookupReason(5, dc_signatureText(*matched_[i]), clasS_->name(),
                               UniversalErrorEntry::MESSAGE));
    QD_TRACE(kTrace, "DC_MethodLookup::find_local_(): " << matched_.count() << " hints");
    return hints;
}

ErrorPrivate DC_MethodLookup::find_(const RString& name, DC_MethodPtr& method) const {
    ErrorPrivate errors;
    ErrorPrivate warnings;
    ErrorPrivate hints;
    const ErrorPrivate own = find_local_(name, method);
    if (own.error()) {
        errors = own;
    } else if (!method.ok()) {
        hints = own;
    }
    // Every ancestor is visited, nearest first, level by level, also after
    // the answer was found, so that ambiguities further up show as warnings.
    for (const DC_MethodLookup* ancestor : ancestors_) {
        const DC_MethodLookup& entry = *ancestor;
        DC_MethodPtr found;
        const ErrorPrivate result = entry.find_local_(name, found);
        if (result.error()) {
            // An ambiguity counts as an error only if nothing was found or failed nearer. Example:
            // the class has one match and its superclass two; the class's method stays the answer
            // and the superclass's 70014/3 is turned into a warning.
            if (method.ok() || errors.error()) {
                const UniversalError& reasons = result.reasons();
                for (int r = 0; r < reasons.count(); ++r) {
                    UniversalErrorEntry warning = reasons[r];
                    warning.setType(UniversalErrorEntry::WARNING);
                    warnings.add(warning);
                }
            } else {
                errors.add(result);
            }
        } else if (found.ok()) {
            // The nearest hit wins; later ones neither replace it nor make the call ambiguous.
            if (!method.ok()) method = found;
        } else {
            hints.add(result);
        }
    }
    QD_TRACE(kTrace, "DC_MethodLookup::find_(): " << (method.ok() ? "found" : "not found"));
    ErrorPrivate result;
    if (!method.ok()) result.add(hints);
    result.add(warnings);
    result.add(errors);
    return result;
}

ErrorPrivate DC_MethodLookup::searchOutcome_(const RString& name, const SSP_Parameters& arguments,
                                             const DC_MethodPtr& method,
                                             const ErrorPrivate& found) const {
    ErrorPrivate result;
    if (!method.ok())
        result.add(ssp_reason(kModule, 6, dc_callText(name, arguments), clasS_->name()));
    result.add(found);
    return result;
}

ErrorPrivate DC_MethodLookup::search_(const DC_ClassDefinitionPtr& caller, const RString& name,
                                      const SSP_ParametersPtr& arguments,
                                      const SSP_LanguageProps& language, bool local,
                                      DC_MethodPtr& method) {
    // Cleared first, since find_() takes a filled method as a hit and would keep the caller's old
    // one.
    method = DC_MethodPtr();
    local ? reset_local_(name) : reset_(name);
    const Access access = get_access_(caller, *arguments);
    ErrorPrivate checked = local ? check_local_(name, *arguments, access, false, language)
                                 : check_(name, *arguments, access, language);
    if (checked.error()) return checked;
    const ErrorPrivate found = local ? find_local_(name, method) : find_(name, method);
    return searchOutcome_(name, *arguments, method, found);
}

ErrorPrivate DC_MethodLookup::find(const DC_ClassDefinitionPtr& caller, const RString& name,
                                   const SSP_ParametersPtr& arguments,
                                   const SSP_LanguageProps& language, DC_MethodPtr& method) {
    QD_TRACE(kTrace, "DC_MethodLookup::find(): " << clasS_->name().c_str() << "::" << name.c_str());
    QD_ASSERT(arguments.ok(), "DC_MethodLookup::find(): nil arguments");
    return search_(caller, name, arguments, language, false, method);
}

ErrorPrivate DC_MethodLookup::find_constructor(const DC_ClassDefinitionPtr& caller,
                                               const SSP_ParametersPtr& arguments,
                                               const SSP_LanguageProps& language,
                                               DC_MethodPtr& method) {
    QD_TRACE(kTrace, "DC_MethodLookup::find_constructor(): " << clasS_->name().c_str());
    QD_ASSERT(arguments.ok(), "DC_MethodLookup::find_constructor(): nil arguments");
    return search_(caller, dc_constructor, arguments, language, true, method);
}

ErrorPrivate DC_MethodLookup::find_destructor(const DC_ClassDefinitionPtr& caller,
                                              const SSP_Value_Ptr& instance,
                                              const SSP_LanguageProps& language,
                                              DC_MethodPtr& method) {
    QD_TRACE(kTrace, "DC_MethodLookup::find_destructor(): " << clasS_->name().c_str());
    method = DC_MethodPtr();
    reset_local_(dc_destructor);
    SSP_Parameters onlyThis;
    onlyThis.insert(SSP_Variable(dc_qd_this, instance.copy()));
    // reportNow is true: a fitting destructor the caller may not use is reported at once.
    ErrorPrivate checked =
        check_local_(dc_destructor, onlyThis, get_access_(caller, onlyThis), true, language);
    if (checked.error()) return checked;
    // Unlike search_(), no reason 6 is added: a class without a destructor gives no error and a
    // null method, which the caller has to test.
    return find_local_(dc_destructor, method);
}
