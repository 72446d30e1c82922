#ifndef QD_TESTS_API_SSP_CPLUSPLUS_BUILTIN_UTIL_H
#define QD_TESTS_API_SSP_CPLUSPLUS_BUILTIN_UTIL_H

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_object.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/value_scalars.h"

// A caption list as "de=..|en=..".
inline std::string captionsOf(const SSP_CaptionSpec& captions) {
    std::string text;
    SSP_Caption caption;
    for (int i = 0; captions.element(i, caption); ++i) {
        if (i > 0) text += '|';
        text += std::string(caption.language.c_str()) + "=" + caption.text.c_str();
    }
    return text;
}

// One parameter as name:type:direction(i, o, b for inout):necessity (r
// stated required, o optional, u required but not stated), then @order,
// {allowed strings}, ~captions and =integer default where it has them.
inline std::string paramOf(const SSP_ParamSpec& spec) {
    static const char* const directions = "iob";
    std::string text = std::string(spec.name().c_str()) + ":" + std::to_string(spec.type().type()) +
                       ":" + directions[spec.inout().direction] + ":";
    text += !spec.necessity().given                                     ? "u"
            : spec.necessity().necessity == SSP_NecessitySpec::OPTIONAL ? "o"
                                                                        : "r";
    if (spec.order() != 0) text += "@" + std::to_string(spec.order());
    if (spec.values().count() > 0) {
        text += "{";
        SSP_ValuePtr value;
        SSP_CaptionSpec unused;
        for (int i = 0; spec.values().get(i, value, unused); ++i)
            text += std::string(i > 0 ? "," : "") +
                    static_cast<const SSP_Value_String&>(*value).value().c_str();
        text += "}";
    }
    if (spec.captions().count() > 0) text += "~" + captionsOf(spec.captions());
    if (spec.def().hasLiteral())
        text += "=" + std::to_string(
                          static_cast<const SSP_Value_Integer&>(*spec.def().literal()).value());
    return text;
}

// One method: S (static) or -, D (default) or -, its name, its captions in
// brackets when it has any, then its parameters.
inline std::string methodRow(const DC_Method& method) {
    std::string text = std::string(method.isStatic() ? "S" : "-") +
                       (method.isDefault() ? "D" : "-") + " " + method.name().c_str();
    if (method.captions().count() > 0) text += " [" + captionsOf(method.captions()) + "]";
    const SSP_ParamSpecs& specs = method.function()->definition()->paramSpecs();
    SSP_ParamSpec spec;
    for (int i = 0; specs.get(i, spec); ++i) text += " " + paramOf(spec);
    return text;
}

inline std::vector<std::string> methodRows(const DC_ClassDefinition& cls) {
    std::vector<std::string> rows;
    for (int i = 0; i < cls.ownMethods().count(); ++i)
        rows.push_back(methodRow(*cls.ownMethods()[i]));
    return rows;
}

// An object's attributes in name order as "Key=v1,v2 Key2=v".
inline std::string objectText(const QD_API_Object& object) {
    std::string text;
    QD_API_Attribute attribute;
    for (int i = 0; object.attribute(i, attribute); ++i) {
        if (i > 0) text += ' ';
        text += std::string(attribute.key().string()) + "=";
        const QD_API_StringArray values = attribute.values();
        QD_API_String value;
        for (int v = 0; values.string(v, value); ++v)
            text += std::string(v > 0 ? "," : "") + value.string();
    }
    return text;
}

// The parameter names of a list in name order, joined with blanks.
inline std::string parameterNames(const SSP_Parameters& list) {
    std::vector<std::string> sorted;
    RString name;
    SSP_ValuePtr value;
    for (int i = 0; list.get(i, name, value); ++i) sorted.push_back(name.c_str());
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const std::string& n : sorted) names += (names.empty() ? "" : " ") + n;
    return names;
}

#endif
