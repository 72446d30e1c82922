#ifndef QD_API_SSP_CPLUSPLUS_FUNCTION_H
#define QD_API_SSP_CPLUSPLUS_FUNCTION_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class DC_API_Private;

// Whether two language names are the same, ASCII case aside ("javascript"
// is "JavaScript").
bool ssp_sameLanguage(const RString& a, const RString& b);

// The execution language of a function: name, version and context. Order
// and equality look at the language name alone, ASCII case aside, so that
// the interpreter registry holds one interpreter per language whatever its
// version or spelling.
class SSP_LanguageProps {
  public:
    // "No language": all three texts empty.
    SSP_LanguageProps() = default;
    // An empty language is a fatal assertion; the context starts as "core".
    explicit SSP_LanguageProps(const RString& language);

    const RString& language() const { return language_; }
    const RString& version() const { return version_; }
    const RString& context() const { return context_; }
    void setVersion(const RString& version) { version_ = version; }
    // An empty context becomes "core".
    void setContext(const RString& context);

    bool operator==(const SSP_LanguageProps& other) const {
        return ssp_sameLanguage(language_, other.language_);
    }
    bool operator<(const SSP_LanguageProps& other) const;

  private:
    RString language_;
    RString version_;
    RString context_;
};

// What is known of a function without running it. Filled once, by a reader
// or a generator, before it is handed to a function; read only afterwards.
class SSP_FunctionDefinition : public RefCountedMTSafe {
  public:
    SSP_FunctionDefinition() = default;

    const RString& name() const { return name_; }
    SSP_FunctionDefinition& setName(const RString& n) {
        name_ = n;
        return *this;
    }
    const SSP_ParamSpecs& paramSpecs() const { return paramSpecs_; }
    SSP_FunctionDefinition& setParamSpecs(const SSP_ParamSpecs& specs) {
        paramSpecs_ = specs;
        return *this;
    }
    const SSP_LanguageProps& language() const { return language_; }
    SSP_FunctionDefinition& setLanguage(const SSP_LanguageProps& l) {
        language_ = l;
        return *this;
    }
    // The entry function inside the body text.
    const RString& function() const { return function_; }
    SSP_FunctionDefinition& setFunction(const RString& f) {
        function_ = f;
        return *this;
    }
    // Set-uid: the function runs with the rights of its author.
    bool suid() const { return suid_; }
    SSP_FunctionDefinition& setSUID(bool s) {
        suid_ = s;
        return *this;
    }
    const RString& author() const { return author_; }
    SSP_FunctionDefinition& setAuthor(const RString& a) {
        author_ = a;
        return *this;
    }

  private:
    RString name_;
    SSP_ParamSpecs paramSpecs_;
    SSP_LanguageProps language_;
    RString function_;
    bool suid_ = false;
    RString author_;
};

typedef SmartPtr<SSP_FunctionDefinition> SSP_FunctionDefinitionPtr;

// The source text of a function, fetched on demand.
class SSP_FunctionBody : public RefCountedMTSafe {
  public:
    virtual ErrorPrivate get(RString& text) = 0;
};

typedef SmartPtr<SSP_FunctionBody> SSP_FunctionBodyPtr;

// What an interpreter makes of a body text (its compiled form, say) to run
// it again without that work.
class SSP_CompiledBody : public RefCountedMTSafe {};

// A body as a call context keeps it between runs: its text and what the
// interpreter that ran it made of it (nil until then).
struct SSP_KeptBody : public RefCountedMTSafe {
    RString text;
    SmartPtr<SSP_CompiledBody> compiled;
};

typedef SmartPtr<SSP_KeptBody> SSP_KeptBodyPtr;

// An executable function with its definition. Callers run it through
// execute(), which checks the arguments first; derived classes implement
// execute_().
class SSP_Function : public RefCountedMTSafe {
  public:
    // A nil definition is a fatal assertion.
    explicit SSP_Function(const SSP_FunctionDefinitionPtr& definition);
    ~SSP_Function() override = default;

    const SSP_FunctionDefinitionPtr& definition() const { return definition_; }

    // Checks the arguments against the parameter specs into a fresh list
    // (out parameters get fresh values shared with the caller's list) and
    // runs execute_ on it; a failed check is returned and nothing runs.
    ErrorPrivate execute(DC_API_Private& context, SSP_ParametersPtr& arguments);

  protected:
    virtual ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) = 0;

  private:
    SSP_FunctionDefinitionPtr definition_;
};

typedef SmartPtr<SSP_Function> SSP_FunctionPtr;

// Declares a built-in function class: a constructor taking the definition
// and the body execute_, defined in the class's source unit.
#define DC_DECLARE_BUILTIN_FUNCTION(Name)                                                        \
    class Name : public SSP_Function {                                                           \
      public:                                                                                    \
        explicit Name(const SSP_FunctionDefinitionPtr& definition) : SSP_Function(definition) {} \
                                                                                                 \
      protected:                                                                                 \
        ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;   \
    };

// The language properties of the built-in functions: "builtin", context "core".
SSP_LanguageProps ssp_builtinLanguage();

#endif
