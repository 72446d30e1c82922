#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"

#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "common/utils/qdassert.h"

QD_API_String QD_DC_API_ParamSpec::name() const {
    return QD_API_String(spec_.name());
}

QD_DC_API_Necessity QD_DC_API_ParamSpec::necessity() const {
    switch (spec_.necessity().necessity) {
        case SSP_NecessitySpec::REQUIRED:
            return QD_DC_API_REQUIRED;
        case SSP_NecessitySpec::OPTIONAL:
            return QD_DC_API_OPTIONAL;
    }
    QD_FAIL("QD_DC_API_ParamSpec::necessity(): forgot one");
}

QD_DC_API_InOut QD_DC_API_ParamSpec::inout() const {
    switch (spec_.inout().direction) {
        case SSP_InOutSpec::S_IN:
            return QD_DC_API_IN;
        case SSP_InOutSpec::S_OUT:
            return QD_DC_API_OUT;
        case SSP_InOutSpec::S_INOUT:
            return QD_DC_API_INOUT;
    }
    QD_FAIL("QD_DC_API_ParamSpec::inout(): forgot one");
}

QD_API_String QD_DC_API_ParamSpec::necessityString() const {
    return QD_API_String(spec_.necessity().string());
}

QD_API_String QD_DC_API_ParamSpec::inoutString() const {
    return QD_API_String(spec_.inout().string());
}

QD_API_Error QD_DC_API_ParamSpec::parse(const QD_API_String& text) {
    SSP_ParamSpec parsed;
    QDParseStream stream(text.impl_());
    const ErrorPrivate result = SSP_ParamSpecReader(parsed).read(stream);
    if (!result.error()) spec_ = parsed;
    return QD_API_Error::fromPrivate_(result);
}

bool QD_DC_API_ParamSpecs::paramspec(int index, QD_DC_API_ParamSpec& out) const {
    SSP_ParamSpec spec;
    if (!specs_.get(index, spec)) return false;
    out = QD_DC_API_ParamSpec(spec);
    return true;
}

bool QD_DC_API_ParamSpecs::paramspec(const QD_API_String& name, QD_DC_API_ParamSpec& out) const {
    SSP_ParamSpec spec;
    if (!specs_.get(name.impl_(), spec)) return false;
    out = QD_DC_API_ParamSpec(spec);
    return true;
}

QD_API_Error QD_DC_API_ParamSpecs::parse(const QD_API_StringArray& texts) {
    Array<RString> values;
    for (int i = 0; i < texts.impl_().count(); ++i) values.append(texts.impl_()[i]);
    SSP_ParamSpecs parsed;
    const ErrorPrivate result = SSP_ParamSpecsReader(parsed).readValues(values);
    if (!result.error()) specs_ = parsed;
    return QD_API_Error::fromPrivate_(result);
}
