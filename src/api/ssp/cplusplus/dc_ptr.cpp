/*
 * Holds the members of one instance in a cache and passes changes to an exchangeable
 * implementation behind it. Blessing with a class fills the cache with the members of the whole
 * superclass chain, and after that memberSpec_ admits only those names. Without an implementation,
 * set and unset change just the cache; with one, a member the cache reports as dirty is written at
 * once by writeMember_ and then marked as written. flush writes whatever is still dirty and may
 * exchange the implementation. read goes the other way: it installs a DC_PtrImpl_Persistent and
 * fills the cache from the server object and its anchors.
 */
#include "api/ssp/cplusplus/dc_ptr.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_persistent.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_value.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/write_value.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// Reasons of module 50048 used here: 1 a member type that is neither scalar nor pointer, 2 a
// scalar's text could not be read, 3 the anchors could not be fetched, 4 an anchor without "GOid",
// 5 its destination could not be fetched, 6 the destination has no "GOid", 7 the member instance
// could not be read, 9 no class, 10 no such member, 11 the operation needs an implementation, 13
// there is one already, 14 no "GOid" to read from.
enum { kModule = 50048 };
const char kPointerTrace[] = "DEB_POINTER_MEMBERS";

// A scalar value as the text of its "DC_" attribute (strings unquoted).
ErrorPrivate valueIntoText(const SSP_Value& value, RString& text) {
    text = RString();
    RString written;
    ErrorPrivate result = SSP_ValueWriter(value, 0).write(written);
    if (!result.error()) text = written;
    return result;
}

// Looks at the class's own members only; membersFromObject asks again for each superclass.
bool hasPointerMember(const DC_ClassDefinition& cls) {
    const DC_MemberSpecArray& members = cls.members();
    for (int i = 0; i < members.count(); ++i)
        if (SSP_Type::kind(members[i].type()) == SSP_Type::K_POINTER) return true;
    return false;
}

// The same instance: one pointer, or two pointers on one stored object.
bool sameInstance(const SSP_Value& held, const SSP_Value& given) {
    if (held.type() != SSP_Type::T_QD_DC_API_POINTER ||
        given.type() != SSP_Type::T_QD_DC_API_POINTER)
        return false;
    const DC_PtrPtr& a = static_cast<const SSP_Value_Ptr&>(held).value();
    const DC_PtrPtr& b = static_cast<const SSP_Value_Ptr&>(given).value();
    // Two nil pointers also count as the same instance here.
    if (a.get() == b.get()) return true;
    if (!a.ok() || !b.ok()) return false;
    // An empty identifier proves nothing: two instances that are both not stored yet would
    // otherwise compare as equal.
    const QD_API_String goid = a->goid();
    return goid.length() != 0 && goid.compare(b->goid()) == 0;
}

void trivialFromObject(const QD_API_Object& object, const DC_MemberSpec& spec,
                       DC_MemberCache& cache, ErrorPrivate& result) {
    QD_API_String text;
    // A missing attribute is no error; the member keeps what blessing gave it. A member "title" is
    // looked up as "DC_title".
    if (!object.value(QD_API_String(dc_DC_ + spec.name()), text)) return;
    SSP_ValuePtr value;
    QDParseStream stream(text.impl_());
    ErrorPrivate read = SSP_ValueReader(value, spec, 2).read(stream);
    if (read.error()) {
        result.add(read);
        result.add(ssp_reason(kModule, 2, spec.name()));
        return;
    }
    cache.set(spec.name(), value);
}

void nontrivialFromAnchors(DC_API_Private& api, const QD_API_ObjectArray& anchors,
                           const DC_MemberSpec& spec, DC_MemberCache& cache, ErrorPrivate& result) {
    QD_API_Object anchor;
    bool found = false;
    // found is tested before object() is called, so after a match the loop ends without fetching
    // another anchor, and anchor still holds the matching one.
    for (int i = 0; !found && anchors.object(i, anchor); ++i) {
        QD_API_String member;
        found = anchor.value(dc_api_QD_DC_Member, member) &&
                member.compare(QD_API_String(spec.name())) == 0;
    }
    if (!found) return;
    QD_API_String anchorId;
    if (!anchor.value(dc_api_GOid, anchorId)) {
        result.add(ssp_reason(kModule, 4, spec.name()));
        return;
    }
    QD_API_dstOfSrcAnchor_In in;
    in.objectIdentifier = anchorId;
    const QD_API_dstOfSrcAnchor_Out out = api.connection().dstOfSrcAnchor(in);
    if (out.error.impl_().error()) {
        result.add(out.error.impl_());
        result.add(ssp_reason(kModule, 5, spec.name(), anchorId.impl_()));
        return;
    }
    QD_API_String memberId;
    if (!out.object.value(dc_api_GOid, memberId)) {
        result.add(ssp_reason(kModule, 6, spec.name(), anchorId.impl_()));
        return;
    }
    SSP_Value_Ptr member;
    ErrorPrivate read = api.read(memberId.impl_(), RString(), member);
    result.add(read);
    if (read.error()) {
        result.add(ssp_reason(kModule, 7, spec.name()));
        return;
    }
    cache.set(spec.name(), new SSP_Value_Ptr(member.value()));
}

// The members a class declares itself, then those of its superclasses.
ErrorPrivate membersFromObject(DC_API_Private& api, const QD_API_String& goid,
                               const QD_API_Object& object, const DC_ClassDefinition& cls,
                               DC_MemberCache& cache) {
    ErrorPrivate result;
    QD_API_ObjectArray anchors;
    // The anchors are fetched once for all pointer members of this class, and a class without any
    // costs no server call.
    if (hasPointerMember(cls)) {
        QD_API_srcAnchors_In in;
        in.objectIdentifier = goid;
        const QD_API_srcAnchors_Out out = api.connection().srcAnchors(in);
        if (out.error.impl_().error()) {
            result.add(out.error.impl_());
            result.add(ssp_reason(kModule, 3));
            return result;
        }
        anchors = out.objects;
    }
    const DC_MemberSpecArray& members = cls.members();
    // Errors don't end this loop, so one pass reports the faulty members of the class together.
    // They do keep the superclasses from being read.
    for (int i = 0; i < members.count(); ++i) {
        const DC_MemberSpec& spec = members[i];
        switch (SSP_Type::kind(spec.type())) {
            case SSP_Type::K_SCALAR:
                trivialFromObject(object, spec, cache, result);
                break;
            case SSP_Type::K_POINTER:
                nontrivialFromAnchors(api, anchors, spec, cache, result);
                break;
            default:
                result.add(ssp_reason(kModule, 1, spec.name()));
        }
    }
    const Array<DC_ClassDefinitionPtr>& supers = cls.superclasses();
    for (int i = 0; !result.error() && i < supers.count(); ++i)
        result.add(membersFromObject(api, goid, object, *supers[i], cache));
    return result;
}

// The object is allocated once and never destroyed, so the reference object() returns stays valid
// even while static objects are being torn down at exit.
const QD_API_Object& emptyObject() {
    static const QD_API_Object* const empty = new QD_API_Object;
    return *empty;
}

// Clears the flag however the flush ends.
class FlushGuard {
  public:
    explicit FlushGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlushGuard() { flag_ = false; }
    FlushGuard(const FlushGuard&) = delete;
    FlushGuard& operator=(const FlushGuard&) = delete;

  private:
    bool& flag_;
};

}  // namespace

DC_Ptr::DC_Ptr() = default;

// existing_ has to be set before bless_ runs, because it decides whether members start with their
// default values.
DC_Ptr::DC_Ptr(const DC_ClassDefinitionPtr& classdef, bool existing) : existing_(existing) {
    bless_(classdef);
}

DC_Ptr::~DC_Ptr() = default;

void DC_Ptr::bless_(const DC_ClassDefinitionPtr& cls) {
    if (!cls.ok()) return;
    const Array<DC_ClassDefinitionPtr>& supers = cls->superclasses();
    // Superclasses go first: for C derived from B derived from A, bless__ sees A, B, C in this
    // order and classdef_ ends as C. This order is what makes the derivation check in bless__
    // hold.
    for (int i = 0; i < supers.count(); ++i) bless_(supers[i]);
    bless__(cls);
}

// The root class comes first; commit guarantees single inheritance and
// members that no subclass declares again.
void DC_Ptr::bless__(const DC_ClassDefinitionPtr& cls) {
    QD_ASSERT(cls.ok(), "DC_Ptr::bless__(): nil classdef");
    if (classdef_.ok()) {
        bool derived = false;
        const Array<DC_ClassDefinitionPtr>& supers = cls->superclasses();
        for (int i = 0; i < supers.count(); ++i) {
            QD_ASSERT(supers[i].ok(), "DC_Ptr::bless__(): found nil superclass");
            derived = derived || supers[i]->name() == classdef_->name();
        }
        QD_ASSERT(derived, "DC_Ptr::bless__(): class not derived from current class");
    }
    const DC_MemberSpecArray& members = cls->members();
    for (int i = 0; i < members.count(); ++i) {
        const DC_MemberSpec& spec = members[i];
        QD_ASSERT(!cache_.contains(spec.name()), "DC_Ptr::bless__(): class overloads data member");
        SSP_ValuePtr start;
        // An instance that exists on the server gets no defaults, so a member with no attribute
        // there reads as unset and not as its default. The copy gives the instance a value of its
        // own instead of the one in the class definition.
        if (!existing_ && spec.def().hasLiteral()) start = spec.def().literal()->copy();
        // A nil start is stored as well, because memberSpec_ refuses names that the cache does not
        // contain.
        cache_.set(spec.name(), start);
    }
    classdef_ = cls;
}

bool DC_Ptr::isa(const DC_ClassDefinitionPtr& other) const {
    // Without a class the instance matches only a nil class.
    if (!classdef_.ok()) return !other.ok();
    if (!other.ok()) return false;
    return classdef_->isa(other);
}

ErrorPrivate DC_Ptr::impl(std::unique_ptr<DC_PtrImpl> implementation) {
    // An implementation can be given only once; a second one is refused and destroyed with the
    // parameter. Only flush exchanges it later.
    if (impl_) return ssp_error(kModule, 13);
    impl_ = std::move(implementation);
    return ErrorPrivate();
}

ErrorPrivate DC_Ptr::memberSpec_(const RString& name, DC_MemberSpec& spec) const {
    if (!classdef_.ok()) return ssp_error(kModule, 9);
    if (!cache_.contains(name) || !classdef_->member(name, spec, true))
        return ssp_error(kModule, 10, name);
    return ErrorPrivate();
}

ErrorPrivate DC_Ptr::get(DC_API_Private&, const RString& name, SSP_ValuePtr& out) const {
    DC_MemberSpec spec;
    ErrorPrivate known = memberSpec_(name, spec);
    if (known.error()) return known;
    SSP_ValuePtr held;
    cache_.get(name, held);
    // The caller gets a copy, so changing out does not bypass set and its write to the
    // implementation. An unset member answers with the value its specification supplies.
    out = held.ok() ? SSP_ValuePtr(held->copy()) : spec.value();
    return ErrorPrivate();
}

ErrorPrivate DC_Ptr::set(DC_API_Private& api, const RString& name, const SSP_Value& value) {
    QD_VERBOSE_LINE("DC_Ptr::set(%s)", name.c_str());
    DC_MemberSpec spec;
    ErrorPrivate result = memberSpec_(name, spec);
    if (result.error()) return result;
    SSP_ValuePtr held;
    cache_.get(name, held);
    if (held.ok()) {
        // Writing the instance a pointer member holds (and has written)
        // again would take the member object away before attaching it anew.
        if (!cache_.isDirty(name) && sameInstance(*held, value)) return result;
        // The assignment is tried on a copy, so a value that the member's type refuses leaves the
        // held one as it was. The probe only tests; what is stored below is a copy of the given
        // value.
        SSP_ValuePtr probe(held->copy());
        result.add(probe->set(value));
        if (result.error()) {
            QD_VERBOSE_LINE("DC_Ptr::set(%s): assignment (type?) error", name.c_str());
            return result;
        }
    }
    cache_.set(name, SSP_ValuePtr(value.copy()));
    // When the write fails, the cache keeps the new value and the member stays dirty, so a later
    // flush tries it again.
    if (impl_ && cache_.isDirty(name)) {
        result.add(writeMember_(api, name, SSP_ValuePtr(value.copy())));
        if (!result.error()) result.add(cache_.resetDirty(name));
    }
    return result;
}

ErrorPrivate DC_Ptr::unset(DC_API_Private& api, const RString& name) {
    DC_MemberSpec spec;
    ErrorPrivate result = memberSpec_(name, spec);
    if (result.error()) return result;
    // The nil value keeps the name in the cache, so the member can be set again afterwards.
    cache_.set(name, SSP_ValuePtr());
    if (impl_ && cache_.isDirty(name)) {
        result.add(writeMember_(api, name, SSP_ValuePtr()));
        if (!result.error()) result.add(cache_.resetDirty(name));
    }
    return result;
}

ErrorPrivate DC_Ptr::writeMember_(DC_API_Private& api, const RString& name,
                                  const SSP_ValuePtr& value) {
    QD_ASSERT(impl_ != nullptr, "member_into_impl(): nil impl");
    ErrorPrivate result;
    // A nil value carries no type, so for an unset member the kind comes from the class
    // definition.
    SSP_Type type;
    if (value.ok()) {
        type = value->type();
    } else {
        DC_MemberSpec spec;
        result = memberSpec_(name, spec);
        if (result.error()) return result;
        type = spec.type();
    }
    switch (SSP_Type::kind(type)) {
        case SSP_Type::K_SCALAR: {
            RString text;
            if (value.ok()) {
                result.add(valueIntoText(*value, text));
                if (result.error()) return result;
            } else {
                QD_VERBOSE_LINE("member_into_impl(): member %s is dirty and unset", name.c_str());
            }
            // An unset scalar arrives here as empty text, just as an unset pointer member is
            // passed on below as a nil pointer. The dirty mark is left to the callers, which clear
            // it only after success.
            result.add(impl_->setMember(api, name, text));
            return result;
        }
        case SSP_Type::K_POINTER: {
            DC_PtrPtr pointer;
            if (value.ok()) {
                QD_TRACE(kPointerTrace, "member_into_impl(): setting member " << name.c_str());
                pointer = static_cast<const SSP_Value_Ptr&>(*value).value();
            } else {
                QD_TRACE(kPointerTrace, "member_into_impl(): clearing member " << name.c_str());
            }
            result.add(impl_->setNonTrivial(api, name, pointer));
            return result;
        }
        default:
            result.add(ssp_reason(kModule, 1, name));
            return result;
    }
}

ErrorPrivate DC_Ptr::needImpl_(const char* operation) const {
    // The operation's name goes into the error: getSystem on an instance without an implementation
    // fails with reason 11 and "getSystem".
    if (impl_) return ErrorPrivate();
    return ssp_error(kModule, 11, operation);
}

ErrorPrivate DC_Ptr::getSystem(DC_API_Private& api, const QD_API_String& name,
                               QD_API_Attribute& out) {
    ErrorPrivate result = needImpl_("getSystem");
    return result.error() ? result : impl_->getSystem(api, name, out);
}

ErrorPrivate DC_Ptr::setSystem(DC_API_Private& api, const QD_API_Attribute& attribute) {
    ErrorPrivate result = needImpl_("setSystem");
    return result.error() ? result : impl_->setSystem(api, attribute);
}

ErrorPrivate DC_Ptr::addSystem(DC_API_Private& api, const QD_API_Attribute& attribute) {
    ErrorPrivate result = needImpl_("addSystem");
    return result.error() ? result : impl_->addSystem(api, attribute);
}

ErrorPrivate DC_Ptr::removeSystem(DC_API_Private& api, const QD_API_Attribute& attribute) {
    ErrorPrivate result = needImpl_("removeSystem");
    return result.error() ? result : impl_->removeSystem(api, attribute);
}

ErrorPrivate DC_Ptr::removeSystem(DC_API_Private& api, const QD_API_String& name) {
    ErrorPrivate result = needImpl_("removeSystem");
    return result.error() ? result : impl_->removeSystem(api, name);
}

ErrorPrivate DC_Ptr::flush(DC_API_Private& api) {
    ErrorPrivate result = needImpl_("flush");
    // A call that comes back to this instance while its flush is running returns success and does
    // nothing. It must return before the guard is made, since the inner guard's destructor would
    // clear the flag while the outer flush still needs it.
    if (result.error() || flushing_) return result;
    FlushGuard guard(flushing_);
    if (cache_.anyDirty()) {
        QD_VERBOSE_LINE("DC_Ptr::flush(): dirty members");
        RString name;
        SSP_ValuePtr value;
        for (int i = 0; cache_.at(i, name, value); ++i) {
            if (!cache_.isDirty(name)) continue;
            result.add(writeMember_(api, name, value));
            // Members written before the failure are already marked as written, so the next flush
            // goes on with this one and those after it.
            if (result.error()) return result;
            result.add(cache_.resetDirty(name));
        }
    }
    std::unique_ptr<DC_PtrImpl> successor;
    result.add(impl_->flush(api, successor));
    if (result.error()) return result;
    if (successor) {
        // If the implementation returned itself, two unique_ptrs would own one object and the
        // assignment below would leave impl_ pointing at freed memory.
        QD_ASSERT(successor.get() != impl_.get(),
                  "DC_Ptr::flush(): impl_->flush() obviously returned itself");
        impl_ = std::move(successor);
    }
    return result;
}

ErrorPrivate DC_Ptr::read(DC_API_Private& api, const RString& goid, const QD_API_Object& object) {
    if (impl_) return ssp_error(kModule, 13);
    QD_API_String stored;
    if (!classdef_.ok()) return ssp_error(kModule, 9);
    // This check meets the demand of the DC_PtrImpl_Persistent constructor, where a missing "GOid"
    // is a fatal assertion instead of an error.
    if (goid.length() == 0 || !object.value(dc_api_GOid, stored)) return ssp_error(kModule, 14);
    impl_.reset(new DC_PtrImpl_Persistent(object));
    // The members go straight into the cache and not through set, which would write them back to
    // the server now that impl_ is there.
    ErrorPrivate result = membersFromObject(api, QD_API_String(goid), object, *classdef_, cache_);
    // What was read is what the server holds: nothing to write back.
    RString name;
    SSP_ValuePtr value;
    for (int i = 0; cache_.at(i, name, value); ++i)
        if (cache_.isDirty(name)) cache_.resetDirty(name);
    return result;
}

// Empty without an implementation. DC_PtrImpl_Persistent::setNonTrivial relies on this to refuse a
// member instance that is not on the server yet.
QD_API_String DC_Ptr::goid() const {
    QD_API_String id;
    if (impl_) impl_->object().value(dc_api_GOid, id);
    return id;
}

const QD_API_Object& DC_Ptr::object() const {
    return impl_ ? impl_->object() : emptyObject();
}
