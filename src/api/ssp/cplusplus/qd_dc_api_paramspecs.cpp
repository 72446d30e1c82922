/*
 * Gives callers read access to parameter descriptions and builds them from text. Lookups copy the
 * found spec into the caller's view, and both parse methods read into a local model that replaces
 * the held one only after success.
 */
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"

#include <string>

#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "common/utils/qdassert.h"

QD_API_String QD_DC_API_ParamSpec::name() const {
    return QD_API_String(model_.name());
}

namespace {

// The public codes are numbered as the internal ones; a code past the last
// is a fatal assertion.
template <class Public>
Public publicCode(int32_t code, Public last, const char* caller) {
    // The lower bound matters as well, since the cast would otherwise let a negative code through.
    // With QD_DC_API_OPTIONAL as last, 0 and 1 pass and 2 fails.
    if (code < 0 || code > last) QD_FAIL((std::string(caller) + ": forgot one").c_str());
    return static_cast<Public>(code);
}

}  // namespace

QD_DC_API_Necessity QD_DC_API_ParamSpec::necessity() const {
    return publicCode(model_.necessity().necessity, QD_DC_API_OPTIONAL,
                      "QD_DC_API_ParamSpec::necessity()");
}

// Here last is QD_DC_API_INOUT, so the codes 0 to 2 pass. A direction added to the model needs a
// public enumerator and a new last value here.
QD_DC_API_InOut QD_DC_API_ParamSpec::inout() const {
    return publicCode(model_.inout().direction, QD_DC_API_INOUT, "QD_DC_API_ParamSpec::inout()");
}

QD_API_String QD_DC_API_ParamSpec::necessityString() const {
    return QD_API_String(model_.necessity().string());
}

QD_API_String QD_DC_API_ParamSpec::inoutString() const {
    return QD_API_String(model_.inout().string());
}

QD_API_Error QD_DC_API_ParamSpec::parse(const QD_API_String& text) {
    SSP_ParamSpec parsed;
    QDParseStream stream(text.impl_());
    const ErrorPrivate result = SSP_ParamSpecReader(parsed).read(stream);
    // Tests for errors only, so a text read with warnings is still taken over and its warnings are
    // returned.
    if (!result.error()) model_ = parsed;
    return QD_API_Error::fromPrivate_(result);
}

bool QD_DC_API_ParamSpecs::paramspec(int index, QD_DC_API_ParamSpec& out) const {
    SSP_ParamSpec spec;
    if (!model_.get(index, spec)) return false;
    out = QD_DC_API_ParamSpec(spec);
    return true;
}

bool QD_DC_API_ParamSpecs::paramspec(const QD_API_String& name, QD_DC_API_ParamSpec& out) const {
    SSP_ParamSpec spec;
    // Returning before out is assigned is what leaves it unchanged for an unknown name.
    if (!model_.get(name.impl_(), spec)) return false;
    out = QD_DC_API_ParamSpec(spec);
    return true;
}

QD_API_Error QD_DC_API_ParamSpecs::parse(const QD_API_StringArray& texts) {
    Array<RString> values;
    // The texts are copied one by one because the reader takes an Array of RString.
    for (int i = 0; i < texts.impl_().count(); ++i) values.append(texts.impl_()[i]);
    SSP_ParamSpecs parsed;
    const ErrorPrivate result = SSP_ParamSpecsReader(parsed).readValues(values);
    // All or nothing: one bad text among several discards the whole parsed list.
    if (!result.error()) model_ = parsed;
    return QD_API_Error::fromPrivate_(result);
}
