#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_POINTER_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_POINTER_H

#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_handle.h"
#include "api/ssp/cplusplus/value_ptr.h"

// A reference to one instance of a document class; copies refer to the same
// instance and its member cache. The default one refers to none.
class QD_DC_API_Pointer : public QD_DC_API_Handle<DC_PtrPtr> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    bool defined() const { return model_.ok(); }
    // The "GOid" of the instance's server object; empty for an empty handle
    // and before the object exists.
    QD_API_String objectIdentifier() const;
    // A copy of the instance's server object; an empty object when there is
    // none.
    QD_API_Object object() const;
    // The instance's own class (shared); empty for an empty handle.
    QD_DC_API_ClassDefinition classDefinition() const;
};

#endif
