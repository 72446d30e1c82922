#ifndef QD_API_SSP_CPLUSPLUS_READ_FUNCTION_H
#define QD_API_SSP_CPLUSPLUS_READ_FUNCTION_H

#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/function.h"
#include "common/server/attributes.h"

// Reads the function definition of a method document from its attributes:
// document and MIME type, language with version and context, parameters,
// entry function, set-uid flag and author. Reasons of module 50032; on
// failure out is untouched.
class SSP_FunctionDefinitionReader {
  public:
    enum { kModule = 50032 };
    explicit SSP_FunctionDefinitionReader(SSP_FunctionDefinitionPtr& out) : out_(out) {}
    ErrorPrivate read(const Attributes& attributes);

  private:
    SSP_FunctionDefinitionPtr& out_;
};

// Joins a definition and a body into an external function. Where the two
// come from is the subclass's business (read_()).
class SSP_FunctionReader {
  public:
    enum { kModule = 50039 };
    explicit SSP_FunctionReader(SSP_FunctionPtr& out) : out_(out) {}
    SSP_FunctionReader(const RString& name, SSP_FunctionPtr& out) : name_(name), out_(out) {}
    virtual ~SSP_FunctionReader() = default;
    SSP_FunctionReader(const SSP_FunctionReader&) = delete;
    SSP_FunctionReader& operator=(const SSP_FunctionReader&) = delete;

    // On success out holds the new function; on failure it is untouched.
    ErrorPrivate read();
    // The attribute list last given to eat_attr_ (the method reader reads
    // the method's own attributes from it).
    const Attributes& attributes() const { return attributes_; }

  protected:
    virtual ErrorPrivate read_() = 0;
    ErrorPrivate eat_attr_(const Attributes& attributes);
    // Fetches the text once to prove the body can be had.
    ErrorPrivate set_body_(const SSP_FunctionBodyPtr& body);

  private:
    RString name_;
    SSP_FunctionDefinitionPtr definition_;
    SSP_FunctionBodyPtr body_;
    SSP_FunctionPtr& out_;
    Attributes attributes_;
};

// The function of a method document on the server: its attributes and a
// body that loads its content. 70013/1 when the definition cannot be read,
// /2 when the body cannot be fetched (quote: the method name; file: the
// document's Name, else its GOid).
class SSP_FunctionReader_Server : public SSP_FunctionReader {
  public:
    enum { kServerModule = 70013 };
    // A nil connection holder is a fatal assertion.
    SSP_FunctionReader_Server(const QD_APIHolderPtr& api, const QD_API_Object& object,
                              SSP_FunctionPtr& out);

  protected:
    ErrorPrivate read_() override;

  private:
    UniversalErrorEntry reason_(int code) const;

    QD_APIHolderPtr api_;
    QD_API_Object object_;
};

#endif
