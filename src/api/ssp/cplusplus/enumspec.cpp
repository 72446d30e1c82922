#include "api/ssp/cplusplus/enumspec.h"

#include <string>

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

SSP_NamedValue::SSP_NamedValue(const SSP_ValuePtr& value, const SSP_CaptionSpec& captions)
    : value_(value), captions_(captions) {
    QD_ASSERT(value.ok(), "SSP_NamedValue::SSP_NamedValue(): nil value");
}

SSP_EnumSpec::SSP_EnumSpec(const SSP_TypeSpec& type) : SSP_TypeSpec(type) {
    if (type.type() == SSP_Type::T_UNDEF) {
        const std::string text = std::string("SSP_EnumSpec::SSP_EnumSpec(): type is ") +
                                 SSP_Type::string(type.type()).c_str();
        QD_FAIL(text.c_str());
    }
}

bool SSP_EnumSpec::get(int index, SSP_ValuePtr& value, SSP_CaptionSpec& captions) const {
    if (index < 0 || index >= values_.count()) return false;
    value = values_[index].value();
    captions = values_[index].captions();
    return true;
}

ErrorPrivate SSP_EnumSpec::element(const SSP_Value& v, bool& found) const {
    found = false;
    ErrorPrivate result;
    for (const SSP_NamedValue& allowed : values_) {
        bool equal = false;
        result.add(allowed.value()->equal(equal, v));
        if (result.error()) {
            QD_VERBOSE_LINE("SSP_EnumSpec::element(): comparison error");
            return result;
        }
        if (equal) {
            found = true;
            break;
        }
    }
    return result;
}

ErrorPrivate SSP_EnumSpec::element(const SSP_ValuePtr& v, bool& found) const {
    QD_ASSERT(v.ok(), "SSP_EnumSpec::element(): nil value given");
    return element(*v, found);
}

ErrorPrivate SSP_EnumSpec::add(const SSP_NamedValue& entry) {
    QD_ASSERT(entry.value().ok(), "SSP_EnumSpec::add(): nil value");
    const SSP_Type valueType = entry.value()->type();
    if (valueType != type()) {
        const RString& typeName = SSP_Type::string(valueType);
        QD_VERBOSE_LINE("SSP_EnumSpec::add(): attempt to add value of type %s", typeName.c_str());
        return ssp_error(SSP_ERR_ENUMSPEC, 1, typeName);
    }
    bool found = false;
    ErrorPrivate result = element(entry.value(), found);
    if (result.error()) return result;
    if (found) {
        QD_VERBOSE_LINE("SSP_EnumSpec::add(): duplicate value");
        return ssp_error(SSP_ERR_ENUMSPEC, 2);
    }
    values_.append(entry);
    return ssp_no_error();
}

bool SSP_EnumSpec::operator==(const SSP_EnumSpec& other) const {
    QD_ASSERT(SSP_TypeSpec::operator==(other),
              "SSP_EnumSpec::operator==(const SSP_EnumSpec&): even types differ");
    if (count() != other.count()) return false;
    for (const SSP_NamedValue& allowed : values_) {
        QD_ASSERT(allowed.value().ok(), "SSP_EnumSpec::operator==(const SSP_EnumSpec&): nil value");
        bool found = false;
        if (other.element(*allowed.value(), found).error() || !found) return false;
    }
    return true;
}

ErrorPrivate SSP_EnumSpec::match(const SSP_EnumSpec& own, const SSP_EnumSpec& other) {
    ErrorPrivate result = SSP_TypeSpec::match(own, other);
    if (result.error()) return result;
    if (!(own == other)) return ssp_error(SSP_ERR_ENUMSPEC, 3);
    return ssp_no_error();
}
