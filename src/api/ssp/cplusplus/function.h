#ifndef QD_API_SSP_CPLUSPLUS_FUNCTION_H
#define QD_API_SSP_CPLUSPLUS_FUNCTION_H

#include "api/ssp/cplusplus/paramspecs.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The execution language of a function: name, version and context. Order
// and equality look at the language name alone.
class SSP_LanguageProps {
  public:
    SSP_LanguageProps() = default;
    // An empty language is a fatal assertion; the context starts as "core".
    explicit SSP_LanguageProps(const RString& language);

    const RString& language() const { return language_; }
    const RString& version() const { return version_; }
    const RString& context() const { return context_; }
    void setVersion(const RString& version) { version_ = version; }
    // An empty context becomes "core".
    void setContext(const RString& context);

    bool operator==(const SSP_LanguageProps& other) const { return language_ == other.language_; }
    bool operator<(const SSP_LanguageProps& other) const { return language_ < other.language_; }

  private:
    RString language_;
    RString version_;
    RString context_;
};

// What is known of a function without running it.
class SSP_FunctionDefinition : public virtual RefCountedMTSafe {
  public:
    const RString& name() const { return name_; }
    void name(const RString& n) { name_ = n; }
    const SSP_ParamSpecs& paramSpecs() const { return paramSpecs_; }
    void paramSpecs(const SSP_ParamSpecs& specs) { paramSpecs_ = specs; }
    const SSP_LanguageProps& language() const { return language_; }
    void language(const SSP_LanguageProps& l) { language_ = l; }
    const RString& function() const { return function_; }
    void function(const RString& f) { function_ = f; }
    bool suid() const { return suid_; }
    void suid(bool s) { suid_ = s; }
    const RString& author() const { return author_; }
    void author(const RString& a) { author_ = a; }

  private:
    RString name_;
    SSP_ParamSpecs paramSpecs_;
    SSP_LanguageProps language_;
    RString function_;
    bool suid_ = false;
    RString author_;
};

typedef SmartPtr<SSP_FunctionDefinition> SSP_FunctionDefinitionPtr;

// An executable function with its definition. The execution machinery is
// added by the derived classes of the class model.
class SSP_Function : public virtual RefCountedMTSafe {
  public:
    explicit SSP_Function(const SSP_FunctionDefinitionPtr& definition) : definition_(definition) {}
    ~SSP_Function() override = default;

    const SSP_FunctionDefinitionPtr& definition() const { return definition_; }

  private:
    SSP_FunctionDefinitionPtr definition_;
};

typedef SmartPtr<SSP_Function> SSP_FunctionPtr;

#endif
