/*
 * Turns the arguments of a built-in constructor into the list for the superclass's constructor.
 * The three list functions refuse what their class does not take, pass a first-form list through,
 * and otherwise leave the work to buildDefaultForm. That walks the parameters once and sorts them
 * into those handed on, attributes of the new object and insert parameters. A class joins in
 * through its type attributes, the names it hands on and a callback for parameters it reads
 * itself.
 */
#include "api/ssp/cplusplus/builtin_ctors.h"

#include <functional>
#include <initializer_list>

#include "api/cplusplus/public/qd_api_object.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

enum { kCollectionModule = 70016, kObjectModule = 70017 };

// A parameter a class reads itself; true when it took it. It may add
// reasons, which end the walk.
typedef std::function<bool(const RString& name, const SSP_Value& value, QD_API_Object& object,
                           ErrorPrivate& result)>
    OwnParameter;

void addAttribute(QD_API_Object& object, const RString& key, const RString& value) {
    object.insert(QD_API_Attribute(QD_API_String(key), QD_API_String(value)));
}

bool isString(const SSP_Value& value) {
    return value.type() == SSP_Type::T_STRING;
}

// The cast is unchecked, so the value must be known to be a string; callers ask isString first.
const RString& stringOf(const SSP_Value& value) {
    return static_cast<const SSP_Value_String&>(value).value();
}

// One of the two names is enough, and only its presence counts, not its value.
bool isFirstForm(const SSP_Parameters& given) {
    return given.contains(dc_object) || given.contains(dc_parameters);
}

// The default form: the new list with the attribute object (starting with
// the class's type attributes) and the insert parameters.
ErrorPrivate buildDefaultForm(const SSP_Parameters& given,
                              std::initializer_list<std::pair<const char*, const char*>> types,
                              std::initializer_list<const RString*> handedOn,
                              const OwnParameter& own, SSP_ParametersPtr& passed) {
    ErrorPrivate result;
    QD_API_Object object;
    QD_API_Object insert;
    for (const auto& type : types) addAttribute(object, type.first, type.second);
    SSP_ParametersPtr list = new SSP_Parameters;
    for (int i = 0; i < given.count(); ++i) {
        RString name;
        SSP_ValuePtr value;
        given.get(i, name, value);
        // This is decided before the test for an empty value, so parameters that are handed on
        // keep their entry even without a value. Others without one are left out.
        bool handOn = name == dc_qd_this || name == dc_qd_requiredattributes;
        for (const RString* other : handedOn) handOn = handOn || name == *other;
        if (handOn) {
            list->insert(SSP_Variable(name, value));
            continue;
        }
        if (!value.ok()) continue;
        if (name == dc_Title) {
            // A title of another type ends the call, unlike other parameters of an unexpected
            // type, which are mostly just left out. The caller's passed is still untouched then.
            if (value->type() != SSP_Type::T_QD_API_LANGUAGESTRING)
                return ssp_error(SSP_ERR_PARAMSPEC, 17, dc_QD_API_LanguageString,
                                 SSP_Type::string(value->type()));
            const QD_API_LanguageString& title =
                static_cast<const SSP_Value_QD_API_LanguageString&>(*value).value();
            // The language goes before the text: "en" and "Report" give "en:Report".
            QD_API_String text = title.language();
            text += ":";
            text += title.string();
            object.insert(QD_API_Attribute(dc_api_Title, text));
        } else if (name == dc_parentidentifier) {
            // The parent belongs to the insert parameters, not to the attributes of the new
            // object. An identifier that is no string is left out.
            if (isString(*value)) addAttribute(insert, "Parent", stringOf(*value));
        } else if (own && own(name, *value, object, result)) {
            // The class's callback is asked before the general string case, so it can claim a
            // string for itself. An empty callback is skipped by the test on own.
            if (result.error()) return result;
        } else if (isString(*value)) {
            // What is left becomes an attribute under its own name if it is a string; other types
            // are dropped without an error.
            addAttribute(object, name, stringOf(*value));
        }
    }
    list->insert(SSP_Variable(dc_object, new SSP_Value_QD_API_Object(object)));
    list->insert(SSP_Variable(dc_parameters, new SSP_Value_QD_API_Object(insert)));
    // Set only once the list is complete, so an early return never hands out half a list.
    passed = list;
    return result;
}

// The parameters of the rows of each part in turn.
SSP_ParamSpecs paramsOf(std::initializer_list<std::initializer_list<DC_ParamRow>> parts) {
    SSP_ParamSpecs specs;
    for (const auto& part : parts)
        for (const DC_ParamRow& row : part) specs.add(dc_builtinParam(row));
    return specs;
}

}  // namespace

SSP_ParamSpecs dc_firstFormParams(std::initializer_list<DC_ParamRow> own) {
    using namespace dc_row;
    return paramsOf({{kThisInOut, kObjectIn}, own, {kParametersOpt, kMode, kRequiredAttributes}});
}

SSP_ParamSpecs dc_defaultFormParams(std::initializer_list<DC_ParamRow> own) {
    using namespace dc_row;
    return paramsOf({{kThisInOut, kParentIn, kTitleIn}, own, {kRequiredAttributes}});
}

RString dc_documentTypeOf(const RString& mimeType) {
    RString lower = mimeType;
    lower.toLower();
    // The end index of substring is inclusive: in "image/png" the slash is at 5, and 0 to 4 gives
    // "image". A text without a slash, or with one at the start, is compared whole, so "text"
    // still gives text and "/png" gives Generic.
    const int slash = lower.index('/');
    const RString major = slash > 0 ? lower.substring(0, slash - 1) : lower;
    if (major == "text") return "text";
    if (major == "image") return "Image";
    if (major == "audio") return "Sound";
    if (major == "video") return "Movie";
    // These two need the whole type, as their major type alone does not decide: "application/pdf"
    // ends as Generic.
    if (lower == "application/postscript") return "PostScript";
    if (lower == "x-world/x-vrml") return "Scene";
    return "Generic";
}

ErrorPrivate dc_collectionConstructorList(const SSP_ParametersPtr& given,
                                          SSP_ParametersPtr& passed) {
    // Stands before the test for the first form, so "content" is refused in both forms.
    if (given->contains(dc_content)) return ssp_error(kCollectionModule, 2);
    if (isFirstForm(*given)) {
        // Shares the given list instead of copying it, so a later change to one shows in the
        // other.
        passed = given;
        return ErrorPrivate();
    }
    return buildDefaultForm(
        *given, {{"Type", "Document"}, {"DocumentType", dc_collection}}, {},
        [](const RString& name, const SSP_Value& value, QD_API_Object& object,
           ErrorPrivate& result) {
            if (name != dc_Name) return false;
            // A wrong type has to be reported here: had the callback returned false, the walk
            // would have dropped the name silently. It returns true in both cases, and the added
            // reason then ends the walk.
            if (!isString(value)) {
                result.add(ssp_reason(kCollectionModule, 1, dc_Name));
            } else {
                addAttribute(object, dc_Name, stringOf(value));
            }
            return true;
        },
        passed);
}

ErrorPrivate dc_documentConstructorList(const SSP_ParametersPtr& given, SSP_ParametersPtr& passed) {
    if (isFirstForm(*given)) {
        passed = given;
        return ErrorPrivate();
    }
    return buildDefaultForm(
        *given, {{"Type", "Document"}}, {&dc_content},
        [](const RString& name, const SSP_Value& value, QD_API_Object& object, ErrorPrivate&) {
            // A MimeType that is no string is not claimed, and the walk then drops it, so the
            // object gets no DocumentType from it.
            if (name != dc_MimeType || !isString(value)) return false;
            const RString& mimeType = stringOf(value);
            // An empty MimeType adds no attribute of that name, but the DocumentType is still set,
            // to Generic.
            if (mimeType.length() > 0) addAttribute(object, dc_MimeType, mimeType);
            addAttribute(object, dc_DocumentType, dc_documentTypeOf(mimeType));
            return true;
        },
        passed);
}

ErrorPrivate dc_objectConstructorList(const SSP_ParametersPtr& given, SSP_ParametersPtr& passed) {
    if (given->contains(dc_content)) return ssp_error(kObjectModule, 1);
    if (isFirstForm(*given)) {
        passed = given;
        return ErrorPrivate();
    }
    // Object reads no parameter itself, so it passes an empty callback and its strings all take
    // the general path.
    return buildDefaultForm(
        *given,
        {{"Type", "Document"}, {"DocumentType", dc_collection}, {"CollectionType", "Cluster"}}, {},
        OwnParameter(), passed);
}
