#ifndef QD_API_JAVASCRIPT_QDJSARGS_H
#define QD_API_JAVASCRIPT_QDJSARGS_H

// The script class OptionParser, which parses a list of strings against an
// option table the script gives, with the program's own matching rules, and
// the global array argv of a script's command line.

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "common/utils/cmdlineparser.h"
#include "common/utils/smartptr.h"

// The parser behind an OptionParser object; it owns the copies of the
// arguments and of the option table it parses.
class QDJS_OptionparserImpl : public CommandLineParser, public RefCountedMTSafe {
  public:
    // Takes over both arrays (allocated with new[], their strings too).
    QDJS_OptionparserImpl(int32_t count, char** arguments, CommandLineParser::Option* table);
    ~QDJS_OptionparserImpl() override;

  private:
    char** arguments_;
    int32_t count_;
    CommandLineParser::Option* table_;
};

using QDJS_OptionparserImplPtr = SmartPtr<QDJS_OptionparserImpl>;

// new OptionParser(arguments, options) and OptionParser(arguments, options).
class QDJS_Optionparser : public jse::ScriptClass<QDJS_Optionparser, QDJS_OptionparserImplPtr> {
  public:
    static constexpr const char* name = "OptionParser";
    static constexpr const char* missingInstanceText = "no parser";
    static const JSFunctionSpec methods[];
    static std::unique_ptr<QDJS_OptionparserImplPtr> construct(JSContext* cx,
                                                               const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

class QDJS_Client {
  public:
    // Keeps the script's arguments (which must live as long as the process)
    // for the script's global, whose "argv" is made when a script first
    // names it: a script that does not spends nothing on it.
    static void keepScriptArguments(int argc, char** argv);
    // Defines "argv" on `global`: an array of copies of the kept arguments.
    [[nodiscard]] static bool installArgv(JSContext* cx, JS::HandleObject global);
};

#endif
