#ifndef QD_API_SSP_CPLUSPLUS_READ_METHOD_H
#define QD_API_SSP_CPLUSPLUS_READ_METHOD_H

#include <cstdint>

#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/method.h"
#include "common/server/attributes.h"

// Makes a method from a function and the method attributes (access, static
// flag, name, default flag, captions), adding the hidden last parameter
// "qd_this" (instance methods) or "qd_class" (static ones). Where the
// function and the attributes come from is the subclass's business.
// Reasons of module 50041; on failure out is untouched.
class DC_MethodReader {
  public:
    enum { kModule = 50041 };
    explicit DC_MethodReader(DC_MethodPtr& out) : out_(out) {}
    DC_MethodReader(const RString& aPrioriName, DC_MethodPtr& out);
    virtual ~DC_MethodReader() = default;
    DC_MethodReader(const DC_MethodReader&) = delete;
    DC_MethodReader& operator=(const DC_MethodReader&) = delete;

    ErrorPrivate read();

  protected:
    // Must call set_function_ and eat_attr_.
    virtual ErrorPrivate read_() = 0;
    ErrorPrivate set_function_(const SSP_FunctionPtr& function);
    ErrorPrivate eat_attr_(const Attributes& attributes);

  private:
    ErrorPrivate addHiddenParameter_();

    DC_MethodPtr& out_;
    int32_t access_ = DC_AccessSpec::PRIVATE;
    bool static_ = false;
    RString name_;
    RString aPrioriName_;
    SSP_FunctionPtr function_;
    SSP_CaptionSpec captions_;
    bool isDefault_ = false;
};

// The method of a method document on the server: its function is read
// first (with its body), then the method attributes of the same document.
class DC_MethodReader_Server : public DC_MethodReader {
  public:
    // A nil connection holder is a fatal assertion.
    DC_MethodReader_Server(const QD_APIHolderPtr& api, const QD_API_Object& object,
                           DC_MethodPtr& out);

  protected:
    ErrorPrivate read_() override;

  private:
    QD_APIHolderPtr api_;
    QD_API_Object object_;
};

#endif
