#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_PARAMETERS_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_PARAMETERS_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"

// The named arguments of a method call. Copies share one list, so an
// argument inserted through one handle is seen through all; the values in
// it are shared too, which is how a method's out values reach the caller.
// Names are unique and case-sensitive. The index order is the order of
// insertion, and name order after a removal.
class QD_DC_API_Parameters {
  public:
    // A new empty list.
    QD_DC_API_Parameters();
    QD_DC_API_Parameters(const QD_DC_API_Parameters& other) = default;
    QD_DC_API_Parameters& operator=(const QD_DC_API_Parameters& other) = default;
    virtual ~QD_DC_API_Parameters() = default;

    // Adds the argument with value's value itself; 50015/1 (quote: the
    // name) when the name is present, the list unchanged.
    QD_API_Error insert(const QD_API_String& name, const QD_DC_API_Value& value);
    // 50015/2 (quote: the name) when absent.
    QD_API_Error remove(const QD_API_String& name);
    int count() const { return list_->count(); }
    // The index-th argument, value sharing the list's; false outside
    // 0..count()-1, name then unchanged and value empty.
    bool get(int index, QD_API_String& name, QD_DC_API_Value& value) const;
    // 50015/2 (quote: the name) when absent, value then empty.
    QD_API_Error get(const QD_API_String& name, QD_DC_API_Value& value) const;

    // For the document-class layer: a handle on a list it holds, and the list.
    // A nil list makes a new empty one.
    explicit QD_DC_API_Parameters(const SSP_ParametersPtr& list);
    const SSP_ParametersPtr& impl_() const { return list_; }

  private:
    SSP_ParametersPtr list_;
};

#endif
