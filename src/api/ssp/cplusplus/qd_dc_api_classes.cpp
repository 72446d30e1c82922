/*
 * Answers questions about classes, methods and members by asking the wrapped model object and
 * wrapping its answer in a new public handle. Handles to methods and classes may be empty, so
 * their accessors test model_.ok() before following the pointer. The array look-ups share two
 * templates, one by index and one by first match, which write the result only when they find
 * something. Access codes cross between the public and internal enums through the checked
 * access2access pair.
 */
#include "api/ssp/cplusplus/qd_dc_api_classes.h"

#include "api/ssp/cplusplus/signature.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "common/utils/qdassert.h"

namespace {

// A copy of the entry at index; false, out unchanged, outside 0..count()-1.
template <class Public, class Entries>
bool entryAt(const Entries& entries, int index, Public& out) {
    if (index < 0 || index >= entries.count()) return false;
    // The entry is wrapped in a new handle and assigned over out, so out never refers to a slot of
    // the array. With three entries, indexes 0 to 2 get here.
    out = Public(entries[index]);
    return true;
}

// A copy of the first entry in array order that matches; false, out
// unchanged, when none does.
template <class Public, class Entries, class Match>
bool firstMatch(const Entries& entries, const Match& matches, Public& out) {
    for (const auto& entry : entries)
        if (matches(entry)) {
            out = Public(entry);
            return true;
        }
    return false;
}

}  // namespace

QD_DC_API_Access access2access(DC_AccessSpec::Code access) {
    // The test relies on the codes being contiguous. A code added after PRIVATE would stop here
    // until both enums and both checks include it.
    QD_ASSERT(access >= DC_AccessSpec::PUBLIC && access <= DC_AccessSpec::PRIVATE,
              "(DC)access2access(): forgot one");
    return static_cast<QD_DC_API_Access>(access);
}

DC_AccessSpec::Code access2access(QD_DC_API_Access access) {
    QD_ASSERT(access >= QD_DC_API_PUBLIC && access <= QD_DC_API_PRIVATE,
              "(DC)access2access(): forgot one");
    return static_cast<DC_AccessSpec::Code>(access);
}

QD_API_String access2string(QD_DC_API_Access access) {
    // Converting first means that a number outside the enum hits the assertion before a word is
    // looked up.
    return QD_API_String(DC_AccessSpec::string(access2access(access)));
}

QD_API_String type2string(QD_DC_API_Type type) {
    return QD_API_String(SSP_Type::string(type2type(type)));
}

QD_API_String QD_DC_API_MemberSpec::name() const {
    return QD_API_String(model_.name());
}

QD_DC_API_Access QD_DC_API_MemberSpec::access() const {
    // The model holds the access as a plain number, so the cast alone proves nothing;
    // access2access checks the range.
    return access2access(static_cast<DC_AccessSpec::Code>(model_.access()));
}

bool QD_DC_API_MemberSpecArray::memberspec(int index, QD_DC_API_MemberSpec& out) const {
    return entryAt(model_, index, out);
}

bool QD_DC_API_MemberSpecArray::memberspec(const QD_API_String& name,
                                           QD_DC_API_MemberSpec& out) const {
    return firstMatch(
        model_, [&](const DC_MemberSpec& member) { return member.name() == name.impl_(); }, out);
}

QD_API_String QD_DC_API_Method::name() const {
    return model_.ok() ? QD_API_String(model_->name()) : QD_API_String();
}

QD_DC_API_Access QD_DC_API_Method::access() const {
    if (!model_.ok()) return QD_DC_API_PRIVATE;
    return access2access(static_cast<DC_AccessSpec::Code>(model_->access()));
}

QD_DC_API_ParamSpecs QD_DC_API_Method::params() const {
    if (!model_.ok()) return QD_DC_API_ParamSpecs();
    // The method refuses a function without definition when it is made.
    return QD_DC_API_ParamSpecs(model_->function()->definition()->paramSpecs());
}

QD_DC_API_CaptionSpec QD_DC_API_Method::captionspec() const {
    return model_.ok() ? QD_DC_API_CaptionSpec(model_->captions()) : QD_DC_API_CaptionSpec();
}

QD_API_Error QD_DC_API_Method::signature(QD_API_String& out) const {
    // An empty handle counts as success with an empty text, unlike a failed write, which leaves
    // out unchanged.
    if (!model_.ok()) {
        out = QD_API_String();
        return QD_API_Error();
    }
    RString text;
    const ErrorPrivate result = DC_MethodSignatureWriter(DC_MethodSignature(*model_)).write(text);
    if (!result.error()) out = QD_API_String(text);
    return QD_API_Error::fromPrivate_(result);
}

QD_API_String QD_DC_API_Method::signature() const {
    QD_API_String text;
    // The error is dropped here. Because text starts empty and a failed write does not change it,
    // failure yields the empty string.
    signature(text);
    return text;
}

bool QD_DC_API_Method::isStatic() const {
    return model_.ok() && model_->isStatic();
}

QD_API_String QD_DC_API_Method::language() const {
    if (!model_.ok()) return QD_API_String();
    // Language and context come from the definition of the method's function, not from the class
    // that owns the method.
    return QD_API_String(model_->function()->definition()->language().language());
}

QD_API_String QD_DC_API_Method::context() const {
    if (!model_.ok()) return QD_API_String();
    return QD_API_String(model_->function()->definition()->language().context());
}

QD_DC_API_ClassDefinition QD_DC_API_Method::classDefinition() const {
    // A method can exist without a class, so hasClass() must be tested before clasS() is used.
    if (!model_.ok() || !model_->hasClass()) return QD_DC_API_ClassDefinition();
    // The new definition belongs to the returned handle, which therefore does not depend on the
    // method staying alive.
    return QD_DC_API_ClassDefinition(new DC_ClassDefinition(model_->clasS()));
}

bool QD_DC_API_MethodArray::method(int index, QD_DC_API_Method& out) const {
    return entryAt(model_, index, out);
}

bool QD_DC_API_MethodArray::method(const QD_API_String& name, QD_DC_API_Method& out) const {
    return firstMatch(
        model_, [&](const DC_MethodPtr& m) { return m.ok() && m->name() == name.impl_(); }, out);
}

QD_API_String QD_DC_API_ClassDefinition::name() const {
    return model_.ok() ? QD_API_String(model_->name()) : QD_API_String();
}

QD_DC_API_ClassDefinition QD_DC_API_ClassDefinition::superclass() const {
    return model_.ok() ? QD_DC_API_ClassDefinition(model_->superclass())
                       : QD_DC_API_ClassDefinition();
}

QD_DC_API_MemberSpecArray QD_DC_API_ClassDefinition::members() const {
    return model_.ok() ? QD_DC_API_MemberSpecArray(model_->members()) : QD_DC_API_MemberSpecArray();
}

QD_DC_API_MethodArray QD_DC_API_ClassDefinition::methods() const {
    return model_.ok() ? QD_DC_API_MethodArray(model_->ownMethods()) : QD_DC_API_MethodArray();
}

bool QD_DC_API_ClassDefinition::derivable() const {
    return model_.ok() && model_->derivable();
}

bool QD_DC_API_ClassDefinition::isa(const QD_DC_API_ClassDefinition& other) const {
    // Both handles are tested before the comparison, so two empty handles are not related to each
    // other either.
    return model_.ok() && other.model_.ok() && model_->isa(other.model_);
}

bool QD_DC_API_ClassDefinition::isa(const QD_API_String& name) const {
    return model_.ok() && model_->isa(name.impl_());
}

QD_DC_API_MethodArray QD_DC_API_ClassDefinition::methodsByName(const QD_API_String& name) const {
    DC_MethodArray found;
    // The last argument extends the search to the superclasses. For an empty handle, found stays
    // empty and the caller gets an array without entries.
    if (model_.ok()) model_->methodsByName(name.impl_(), found, true);
    return QD_DC_API_MethodArray(found);
}
