/*
 * Runs functions whose body is script text, through a process-wide registry of interpreters. A run
 * finds the interpreter for the definition's language, gets the body through the call context,
 * bundles it with the arguments and the definition, and calls the interpreter. For a set-uid
 * function the context's connection is exchanged for one cloned as the author, and a guard object
 * puts the caller's back when the run ends. Interpreters have to be registered before the first
 * run.
 */
#include "api/ssp/cplusplus/function_external.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/sortedmap.h"

namespace {

enum { kModule = 50038 };

// The key's order looks at the language name alone, so a different version or context does not
// make a second entry.
typedef SortedMap<SSP_LanguageProps, SSP_InterpreterPtr> InterpreterRegistry;

// Nil until the first registration (or clear); never freed, so registered
// interpreters live as long as the process.
InterpreterRegistry* registry = nullptr;

// Puts the context's connection holder back however the run ends.
class HolderRestore {
  public:
    explicit HolderRestore(DC_API_Private& context) : context_(context), kept_(context.api()) {}
    ~HolderRestore() { context_.api(kept_); }
    HolderRestore(const HolderRestore&) = delete;
    HolderRestore& operator=(const HolderRestore&) = delete;
    const QD_APIHolderPtr& kept() const { return kept_; }

  private:
    // Held by reference, so the context must outlive the guard.
    DC_API_Private& context_;
    QD_APIHolderPtr kept_;
};

}  // namespace

void SSP_Function_External::registerInterpreter(const SSP_InterpreterPtr& interpreter) {
    QD_ASSERT(interpreter.ok(), "SSP_Function_External::registerInterpreter(): nil interpreter");
    if (registry == nullptr) registry = new InterpreterRegistry;
    registry->insert(interpreter->languageProps(), interpreter);
}

void SSP_Function_External::clear() {
    delete registry;
    // A run after this fails with 50038/3 rather than 50038/2, because the registry is no longer
    // nil.
    registry = new InterpreterRegistry;
}

SSP_Function_External::SSP_Function_External(const SSP_FunctionDefinitionPtr& definition,
                                             const SSP_FunctionBodyPtr& body)
    : SSP_Function(definition), body_(body) {
    QD_ASSERT(body_.ok(), "SSP_Function_External::SSP_Function_External(): nil function body");
}

ErrorPrivate SSP_Function_External::execute_(DC_API_Private& context,
                                             SSP_ParametersPtr& arguments) {
    if (registry == nullptr) return ssp_error(kModule, 2);
    const SSP_FunctionDefinitionPtr& def = definition();
    int index = 0;
    if (!registry->find(def->language(), index)) return ssp_error(kModule, 3);
    // A smart pointer of its own keeps the interpreter alive for the whole run, even if the
    // registry is cleared meanwhile.
    SSP_InterpreterPtr interpreter = (*registry)[index].value;

    SSP_Interpreter_execute_In in;
    ErrorPrivate fetched = context.methodBody(body_, in.kept);
    if (fetched.error()) return fetched;
    in.text = in.kept->text;
    in.arguments = arguments;
    in.definition = def;
    in.context = &context;

    if (!def->suid()) return interpreter->execute(in).error;

    // Checked before anything is cloned. A language starts in context "core", so a set-uid
    // definition that never had its context set ends here.
    if (!(def->language().context() == dc_lg)) return ssp_error(kModule, 4);
    // Must come before the context.api() call below, since the guard records the connection that
    // is current when it is built.
    HolderRestore restore(context);
    QD_API_clone_In cloneIn;
    cloneIn.user = QD_API_String(def->author().c_str());
    QD_API_clone_Out cloned = restore.kept()->api->clone(cloneIn);
    if (cloned.error.impl_().error()) return cloned.error.impl_();
    QD_ASSERT(cloned.api != nullptr,
              "SSP_Function_External::execute_(): clone gave neither a connection nor an error");
    context.api(new QD_APIHolder(cloned.api, true));
    return interpreter->execute(in).error;
}
