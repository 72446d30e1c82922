#ifndef QD_API_JAVASCRIPT_QDJSQUERYPARSER_H
#define QD_API_JAVASCRIPT_QDJSQUERYPARSER_H

// The script class QD_API_QueryParser: query templates for scripts
// (api/cplusplus/private/querytemplate.h). It talks to no server; scripts
// pass the texts on themselves.
//
//   var p = new QD_API_QueryParser({maps: {m: "a=x||b=y"}, vars: {x: 1},
//                                   subst: {}});
//   p.addkeyquery("m && c=z").error       // empty QD_API_Error on success,
//                                         // else reason 40020:<code>
//   p.keyqueryobject()                    // "(((a=x)||(b=y))&&(c=z))"
//   p.keyquerysearch()                    // "(a=1)"; undefined when the
//                                         // stored text does not parse
//
// and the same for the full-text (addftquery, ftqueryobject, ftquerysearch)
// and object queries (addobjquery, objqueryobject, objquerysearch). A search
// whose variable value would add operators or parentheses to the query
// throws, naming the variable; a map that reaches itself again ends a store
// with reason 40020:7.

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/private/querytemplate.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_QueryParser : public jse::ScriptClass<QDJS_QueryParser, QD_PrivateQueryComputer> {
  public:
    static constexpr const char* name = "QD_API_QueryParser";
    // Source module of the reasons of a failed store.
    static constexpr int ERROR_SOURCE = 40020;
    static const JSFunctionSpec methods[];

    static std::unique_ptr<QD_PrivateQueryComputer> construct(JSContext* cx,
                                                              const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
