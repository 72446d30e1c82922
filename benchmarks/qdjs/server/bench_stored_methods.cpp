// What a stored JavaScript method costs next to a C++ method, both called
// through the same call context from the realm of a running script, as qdjs
// runs them: the look-up, the interpreter (a global of the method's own,
// its server and argument objects, compiling and running the body) and, for
// a confined method, the engine boundary. The body comes from memory and is
// counted: a call context asks for it once. Two bodies: the entry function
// alone, and with 40 helper functions (about 5 KB).
//
// Paired rounds: in each round the stored method's calls and the C++
// method's run one after the other (the order alternating from round to
// round); the table shows the medians of the processor time a call and of
// the rounds' ratios. Load on the machine slows both sides of a round alike.
//
//   bench_stored_methods [--rounds=N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/javascriptobject.h"
#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "support/recording_api.h"

namespace {

// The entry function, and as many helpers as the body should have: a
// method of some size has a few dozen.
RString bodyText(int helpers) {
    std::string text = "function stored(server, a) {}\n";
    for (int i = 0; i < helpers; ++i)
        text += "function helper" + std::to_string(i) +
                "(x) {\n    var total = 0;\n    for (var i = 0; i < x.length; ++i) total += x[i];\n"
                "    return {total: total, text: 'helper " +
                std::to_string(i) + "'};\n}\n";
    return RString(text.c_str());
}

struct CountedBody : SSP_FunctionBody {
    explicit CountedBody(int helpers) : text(bodyText(helpers)) {}
    ErrorPrivate get(RString& out) override {
        ++fetches;
        out = text;
        return ErrorPrivate();
    }
    RString text;
    int fetches = 0;
};

struct CppBody : SSP_Function {
    using SSP_Function::SSP_Function;
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override { return ErrorPrivate(); }
};

SSP_ParamSpecs specs() {
    SSP_ParamSpecs made;
    made.add(dc_thisSpec());
    made.add(dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_INTEGER), "n", SSP_NecessitySpec::OPTIONAL,
                              SSP_InOutSpec::S_IN));
    return made;
}

SSP_LanguageProps qdjsLanguage() {
    SSP_LanguageProps language("JavaScript");
    language.setContext("qdjs");
    return language;
}

// A class below Object with the two methods, a context over the recording
// stand-in and an instance of the class.
struct Setting {
    RecordingAPI api;
    SmartPtr<DC_API_Private> context{new DC_API_Private(new QD_APIHolder(&api, false))};
    SmartPtr<CountedBody> body;
    SSP_Value_Ptr instance;
    explicit Setting(int helpers) : body(new CountedBody(helpers)) {
        DC_ClassDefinitionPtr cls = new DC_ClassDefinition("Bench");
        cls->add(DC_ObjectClassDefinition::instance());
        cls->add(new DC_Method("cpp", DC_AccessSpec::PUBLIC,
                               new CppBody(dc_builtinDefinition(specs())), SSP_CaptionSpec(),
                               false));
        SSP_FunctionDefinitionPtr stored = new SSP_FunctionDefinition;
        stored->setLanguage(qdjsLanguage()).setParamSpecs(specs()).setFunction("stored");
        cls->add(new DC_Method("stored", DC_AccessSpec::PUBLIC,
                               new SSP_Function_External(stored, body.get()), SSP_CaptionSpec(),
                               false));
        cls->commit();
        DC_PtrPtr pointer = new DC_Ptr(cls, false);
        pointer->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
            cls->name(), QD_API_Object(), QD_API_Content(), QD_API_Object(), 0)));
        instance = SSP_Value_Ptr(pointer);
    }
    bool call(const char* name) {
        SSP_ParametersPtr arguments = new SSP_Parameters;
        arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
        DC_MethodPtr found;
        return !context->call(RString(), instance, name, arguments, qdjsLanguage(), found).error();
    }
};

double cpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double microsPerCall(Setting& setting, const char* name, int calls) {
    const double start = cpuMicros();
    for (int i = 0; i < calls; ++i) {
        if (!setting.call(name)) {
            std::fprintf(stderr, "bench_stored_methods: a call of %s failed\n", name);
            std::exit(1);
        }
    }
    return (cpuMicros() - start) / calls;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void pairedRounds(Setting& setting, const char* label, int rounds) {
    const int calls = 500;
    std::vector<double> stored, cpp, ratios;
    microsPerCall(setting, "stored", 10);  // warm both sides up
    microsPerCall(setting, "cpp", 10);
    for (int r = 0; r < rounds; ++r) {
        double a = 0, b = 0;
        if (r % 2 == 0) {
            a = microsPerCall(setting, "stored", calls);
            b = microsPerCall(setting, "cpp", calls);
        } else {
            b = microsPerCall(setting, "cpp", calls);
            a = microsPerCall(setting, "stored", calls);
        }
        stored.push_back(a);
        cpp.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%-28s %12.2f %12.3f %10.1f %8d\n", label, median(stored), median(cpp),
                median(ratios), setting.body->fetches);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));

    JSContext* cx = jse::newContext(64u * 1024 * 1024);
    if (!cx) return 1;
    // The script's global, as qdjs makes it: the context stays in its realm.
    auto* global = new QDJS_GlobalObject(cx, nullptr, nullptr);
    if (!global->obj()) return 1;

    std::printf("paired rounds: %d; processor microseconds a call through the context\n", rounds);
    std::printf("%-28s %12s %12s %10s %8s\n", "stored method", "stored", "C++", "ratio", "fetches");
    for (MethodTrust trust : {MethodTrust::CONFINED, MethodTrust::TRUSTED}) {
        SSP_Function_External::clear();
        SSP_Function_External::registerInterpreter(
            SSP_InterpreterPtr(new SSP_JavaScriptInterpreter_QDJS(cx, trust)));
        for (int helpers : {0, 40}) {
            Setting setting(helpers);
            const std::string label =
                std::string(trust == MethodTrust::CONFINED ? "confined" : "trusted") + ", " +
                std::to_string(setting.body->text.length()) + " bytes";
            pairedRounds(setting, label.c_str(), rounds);
        }
    }
    SSP_Function_External::clear();
    delete global;
    jse::destroyContext(cx);
    return 0;
}
