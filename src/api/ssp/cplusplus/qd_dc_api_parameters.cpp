/*
 * Forwards the argument list operations to a shared SSP_Parameters and turns its internal errors
 * into public ones.
 */
#include "api/ssp/cplusplus/qd_dc_api_parameters.h"

QD_DC_API_Parameters::QD_DC_API_Parameters() : list_(new SSP_Parameters) {}

// Replacing nil with a new list keeps list_ non-nil, which the other methods rely on when they
// dereference it unchecked.
QD_DC_API_Parameters::QD_DC_API_Parameters(const SSP_ParametersPtr& list)
    : list_(list.ok() ? list : SSP_ParametersPtr(new SSP_Parameters)) {}

QD_API_Error QD_DC_API_Parameters::insert(const QD_API_String& name, const QD_DC_API_Value& value) {
    return QD_API_Error::fromPrivate_(list_->insert(SSP_Variable(name.impl_(), value.impl_())));
}

QD_API_Error QD_DC_API_Parameters::remove(const QD_API_String& name) {
    return QD_API_Error::fromPrivate_(list_->remove(name.impl_()));
}

bool QD_DC_API_Parameters::get(int index, QD_API_String& name, QD_DC_API_Value& value) const {
    RString found;
    SSP_ValuePtr shared;
    const bool ok = list_->get(index, found, shared);
    if (ok) name = QD_API_String(found);
    // Bound on failure too, so value never keeps what it held before the call.
    value.bind_(shared);
    return ok;
}

QD_API_Error QD_DC_API_Parameters::get(const QD_API_String& name, QD_DC_API_Value& value) const {
    SSP_Variable entry;
    const ErrorPrivate result = list_->get(name.impl_(), entry);
    // Done before the result is looked at: for an absent name the default entry's value replaces
    // the old one.
    value.bind_(entry.value());
    return QD_API_Error::fromPrivate_(result);
}
