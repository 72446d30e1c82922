#ifndef QD_API_SSP_CPLUSPLUS_FUNCTION_EXTERNAL_H
#define QD_API_SSP_CPLUSPLUS_FUNCTION_EXTERNAL_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "common/utils/smartptr.h"

// One execution handed to an interpreter: the body text (and the body as
// the call context keeps it, where the interpreter may leave its compiled
// form for the next run), the checked arguments (shared with the caller, so
// out parameters come back), the definition naming the entry function, and
// the call context.
struct SSP_Interpreter_execute_In {
    virtual ~SSP_Interpreter_execute_In() = default;
    RString text;
    SSP_KeptBodyPtr kept;
    SSP_ParametersPtr arguments;
    SSP_FunctionDefinitionPtr definition;
    DC_API_Private* context = nullptr;
};

struct SSP_Interpreter_execute_Out {
    virtual ~SSP_Interpreter_execute_Out() = default;
    ErrorPrivate error;
};

// A script interpreter that runs stored method bodies of one language.
class SSP_Interpreter : public RefCountedMTSafe {
  public:
    virtual SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) = 0;
    // Only the language name matters to the registry.
    virtual SSP_LanguageProps languageProps() = 0;
};

typedef SmartPtr<SSP_Interpreter> SSP_InterpreterPtr;

// A function whose body text is fetched at its first run in a call context
// (which keeps it with the method look-ups) and handed to the interpreter
// registered for its language. A set-uid function runs on a
// connection cloned as its author, and only in the context "lg".
class SSP_Function_External : public SSP_Function {
  public:
    // Process-wide registry, one interpreter per language name: the first
    // registration of a name wins and later ones are ignored.
    static void registerInterpreter(const SSP_InterpreterPtr& interpreter);
    // Leaves the registry existing and empty.
    static void clear();

    // A nil body is a fatal assertion.
    SSP_Function_External(const SSP_FunctionDefinitionPtr& definition,
                          const SSP_FunctionBodyPtr& body);
    ~SSP_Function_External() override = default;

  protected:
    // 50038/2 before any registration, 50038/3 for a language without
    // interpreter, 50038/4 for set-uid outside "lg"; otherwise the errors of
    // the body fetch, the clone or the interpreter.
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;

  private:
    SSP_FunctionBodyPtr body_;
};

#endif
