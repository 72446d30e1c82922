#ifndef QD_API_JAVASCRIPT_QDJSARGS_H
#define QD_API_JAVASCRIPT_QDJSARGS_H

// The script class OptionParser, which parses a list of strings against an
// option table the script gives, with the program's own matching rules, and
// the global array argv of a script's command line.

#include <jsapi.h>

#include "common/utils/cmdlineparser.h"
#include "common/utils/smartptr.h"

// The parser behind an OptionParser object; it owns the copies of the
// arguments and of the option table it parses.
class QDJS_OptionparserImpl : public CommandLineParser, public virtual RefCountedMTSafe {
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

class QDJS_Optionparser {
  public:
    // Defines the class on `obj`; returns its prototype, or null.
    static JSObject* qdjs_InitOptionparserClass(JSContext* cx, JS::HandleObject obj);
    // A new OptionParser object sharing the parser, with the methods defined
    // on the object itself.
    static JSObject* qdjs_NewObjectObject(JSContext* cx, const QDJS_OptionparserImplPtr& parser);

    static bool optionparser_constructor(JSContext* cx, unsigned argc, JS::Value* vp);
    static bool optionparser_convert(JSContext* cx, JS::HandleObject obj, JSType type,
                                     JS::MutableHandleValue result);
    static void optionparser_finalize(JS::GCContext* gcx, JSObject* obj);
};

class QDJS_Client {
  public:
    // Defines "argv" on `obj`: an array of copies of the argc strings.
    static bool qdjs_defineArgsObject(JSContext* cx, JS::HandleObject obj, int argc, char** argv);
};

#endif
