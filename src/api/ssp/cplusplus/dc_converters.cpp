#include "api/ssp/cplusplus/dc_converters.h"

#include <type_traits>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// The value class that carries a field of each type, and how the field is
// made from it and put into it.
template <class T>
struct Carrier;

template <>
struct Carrier<QD_API_String> {
    using Value = SSP_Value_String;
    // A record field takes the text up to its first NUL byte, as every
    // client API string does; progress identifiers are taken whole.
    static void take(const Value& v, QD_API_String& field, bool whole) {
        field = whole ? QD_API_String(v.value()) : QD_API_String(v.value().c_str());
    }
};
template <>
struct Carrier<int32_t> {
    using Value = SSP_Value_Integer;
    static void take(const Value& v, int32_t& field, bool) { field = v.value(); }
};
template <class T, class V>
struct RecordCarrier {
    using Value = V;
    static void take(const Value& v, T& field, bool) { field = v.value(); }
};
template <>
struct Carrier<QD_API_StringArray>
    : RecordCarrier<QD_API_StringArray, SSP_Value_QD_API_StringArray> {};
template <>
struct Carrier<QD_API_Object> : RecordCarrier<QD_API_Object, SSP_Value_QD_API_Object> {};
template <>
struct Carrier<QD_API_ObjectArray>
    : RecordCarrier<QD_API_ObjectArray, SSP_Value_QD_API_ObjectArray> {};
template <>
struct Carrier<QD_API_Content> : RecordCarrier<QD_API_Content, SSP_Value_QD_API_Content> {};

// The four directions, as visitors of a record's fields. The list
// operations' errors are dropped, as the converters report nothing: a
// field without a fitting parameter keeps its value.
struct IntoList {
    SSP_Parameters& list;
    template <class T>
    void operator()(const char* name, const T& field, bool = false) {
        list.insert(SSP_Variable(name, new typename Carrier<T>::Value(field)));
    }
};

struct AssignInList {
    SSP_Parameters& list;
    template <class T>
    void operator()(const char* name, const T& field, bool = false) {
        list.setValue(name, typename Carrier<T>::Value(field));
    }
};

struct FromList {
    const SSP_Parameters& list;
    template <class T>
    void operator()(const char* name, T& field, bool whole = false) {
        typename Carrier<T>::Value value;
        if (!list.getValue(name, value).error()) Carrier<T>::take(value, field, whole);
    }
};

// The fields of each record after the object identifier (input) or the
// error (output), under their parameter names. A visitor only reads the
// record when the record is const.
// The fields of each record after the object identifier (input) or the
// error (output), under their parameter names; a visitor only reads a
// const record.
template <class R, class V>
void visit(R&, V&&, const void*) {}

#define F(name, member) v(name, r.member)

template <class R, class V>
void visit(R& r, V&& v, const QD_API_children_In*) {
    F("attributeselector", attributeSelector);
    F("objectquery", objectQuery);
    F("parameters", parameters);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_children_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_parents_In*) {
    F("attributeselector", attributeSelector);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_parents_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_move_In*) {
    F("sourceparentidentifier", sourceParentIdentifier);
    F("destinationparentidentifier", destinationParentIdentifier);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_link_In*) {
    F("destinationparentidentifier", destinationParentIdentifier);
}
// The attribute selector of copy has no parameter.
template <class R, class V>
void visit(R& r, V&& v, const QD_API_copy_In*) {
    F("destinationparentidentifier", destinationParentIdentifier);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_copy_Out*) {
    F("object", object);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_remove_In*) {
    F("parentidentifier", parentIdentifier);
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_srcAnchors_In*) {
    F("attributeselector", attributeSelector);
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_srcAnchors_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_dstAnchors_In*) {
    F("attributeselector", attributeSelector);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_dstAnchors_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_content_In*) {
    F("parameters", parameters);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_content_Out*) {
    F("content", content);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_lock_In*) {
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_unlock_In*) {
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_checkIn_In*) {
    F("version", version);
    F("comment", comment);
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_checkOut_In*) {
    F("version", version);
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_revert_In*) {
    F("version", version);
    F("mode", mode);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_history_In*) {
    F("attributeselector", attributeSelector);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_history_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_linkVersion_In*) {
    F("destinationparentidentifier", destinationParentIdentifier);
    F("version", version);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_insertVersion_In*) {
    F("version", version);
    F("object", object);
    F("content", content);
    F("parameters", parameters);
    F("comment", comment);
    F("attributeselector", attributeSelector);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_insertVersion_Out*) {
    F("object", object);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_removeVersion_In*) {
    F("version", version);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_freeVersion_In*) {
    F("version", version);
    F("attributeselector", attributeSelector);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_freeVersion_Out*) {
    F("object", object);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_setCommittedVersion_In*) {
    F("version", version);
    F("attributeselector", attributeSelector);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_setCommittedVersion_Out*) {
    F("object", object);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_configurationHistory_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_saveConfiguration_In*) {
    F("version", version);
    F("comment", comment);
    F("attributeselector", attributeSelector);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_saveConfiguration_Out*) {
    F("object", object);
    v("progressidentifier", r.progressIdentifier, true);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_restoreConfiguration_In*) {
    F("version", version);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_restoreConfiguration_Out*) {
    v("progressidentifier", r.progressIdentifier, true);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_mergeConfiguration_In*) {
    F("version", version);
    F("mode", mode);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_mergeConfiguration_Out*) {
    v("progressidentifier", r.progressIdentifier, true);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_removeConfiguration_In*) {
    F("version", version);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_dstOfSrcAnchor_In*) {
    F("attributeselector", attributeSelector);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_dstOfSrcAnchor_Out*) {
    F("object", object);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_srcsOfDst_In*) {
    F("attributeselector", attributeSelector);
    F("objectquery", objectQuery);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_srcsOfDst_Out*) {
    F("objects", objects);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_objectByAnchor_In*) {
    F("attributeselector", attributeSelector);
}
template <class R, class V>
void visit(R& r, V&& v, const QD_API_objectByAnchor_Out*) {
    F("object", object);
}

#undef F

// Records whose fields are all listed above; the others (the outputs that
// hold only the error, the input of configurationHistory) fall to the
// overload on const void*, which visits nothing.
template <class R, class V>
void visitFields(R& r, V&& v) {
    using Plain = std::remove_const_t<R>;
    visit(r, v, static_cast<const Plain*>(nullptr));
}

// The object identifier from the instance in "qd_this": its "GOid".
void identifierFromThis(const SSP_Parameters& list, QD_API_String& identifier) {
    SSP_Value_Ptr self;
    if (list.getValue(dc_qd_this, self).error()) return;
    identifier = self.value().ok() ? self.value()->goid() : QD_API_String();
}

}  // namespace

#define DC_DEFINE_CONVERTERS_(op)                                              \
    void in2params(const QD_API_##op##_In& in, SSP_ParametersPtr& params) {    \
        params = new SSP_Parameters;                                           \
        visitFields(in, IntoList{*params});                                    \
    }                                                                          \
    void params2in(const SSP_ParametersPtr& params, QD_API_##op##_In& in) {    \
        identifierFromThis(*params, in.objectIdentifier);                      \
        visitFields(in, FromList{*params});                                    \
    }                                                                          \
    void out2params(const QD_API_##op##_Out& out, SSP_ParametersPtr& params) { \
        visitFields(out, AssignInList{*params});                               \
    }                                                                          \
    void params2out(const SSP_ParametersPtr& params, QD_API_##op##_Out& out) { \
        visitFields(out, FromList{*params});                                   \
    }
DC_ROUTED_OPERATIONS(DC_DEFINE_CONVERTERS_)
#undef DC_DEFINE_CONVERTERS_
