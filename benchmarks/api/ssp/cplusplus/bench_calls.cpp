// What a method call through the call context costs: choosing the class,
// looking the method up in a five-level hierarchy (the method found at the
// level given, 0 the instance's own class) and running it, next to running
// the same function directly (the anchor: no look-up, no stacks). The same
// with the instance's class one of 50 classes of 20 methods each that the
// context's repository holds, named in the call. A method that calls itself
// through the context 10, 100 and 200 levels deep, whose cost a level should
// not depend on the depth. And the commit of many classes, which should
// grow linearly with their number.
//
// After the Google Benchmark rows the program runs paired rounds: in each
// round the project's loop and its peer's run one after the other (the
// order alternating from round to round) and the round's ratio project /
// peer is taken; the table shows the medians of the times and the median
// of these ratios. Load on the machine slows both sides of a round alike;
// the times are the thread's processor time.
//
//   bench_calls                                   everything
//   bench_calls --benchmark_filter=^$ --rounds=31 only the paired rounds
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/sortedmap.h"
#include "support/recording_api.h"

namespace {

const SSP_LanguageProps& builtinLanguage() {
    static const SSP_LanguageProps language(dc_builtin);
    return language;
}

struct Body : SSP_Function {
    using SSP_Function::SSP_Function;
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override { return ErrorPrivate(); }
};

// A method body that calls its own method on its instance through the
// context while its argument "n" is above 1, with n - 1.
struct SelfCallingBody : SSP_Function {
    SelfCallingBody(const SSP_FunctionDefinitionPtr& definition, const RString& name)
        : SSP_Function(definition), name_(name) {}
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& parameters) override {
        SSP_Value_Integer n;
        SSP_Value_Ptr instance;
        if (parameters->getValue("n", n).error() || n.value() <= 1) return ErrorPrivate();
        parameters->getValue(dc_qd_this, instance);
        SSP_ParametersPtr inner = new SSP_Parameters;
        inner->insert(SSP_Variable("n", new SSP_Value_Integer(n.value() - 1)));
        DC_MethodPtr found;
        return context.call(RString(), instance, name_, inner, builtinLanguage(), found);
    }
    RString name_;
};

SSP_FunctionDefinitionPtr definition() {
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    specs.add(dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_INTEGER), "n", SSP_NecessitySpec::OPTIONAL,
                               SSP_InOutSpec::S_IN));
    return dc_builtinDefinition(specs);
}

DC_MethodPtr method(const std::string& name) {
    return new DC_Method(name.c_str(), DC_AccessSpec::PUBLIC, new Body(definition()),
                         SSP_CaptionSpec(), false);
}

// Classes <prefix><level> for levels 4 down to 0 below Object, each with
// `methods` methods; "m<i>_<level>" lives only at its level, level 0 being
// the most derived class. Every class made is appended to made.
DC_ClassDefinitionPtr hierarchy(const std::string& prefix, int methods,
                                std::vector<DC_ClassDefinitionPtr>& made) {
    DC_ClassDefinitionPtr current = DC_ObjectClassDefinition::instance();
    for (int level = 4; level >= 0; --level) {
        DC_ClassDefinitionPtr cls =
            new DC_ClassDefinition((prefix + std::to_string(level)).c_str());
        cls->add(current);
        for (int i = 0; i < methods; ++i)
            cls->add(method("m" + std::to_string(i) + "_" + std::to_string(level)));
        if (level == 0)
            cls->add(new DC_Method("self", DC_AccessSpec::PUBLIC,
                                   new SelfCallingBody(definition(), "self"), SSP_CaptionSpec(),
                                   false));
        cls->commit();
        made.push_back(cls);
        current = cls;
    }
    return current;
}

// The classes a test stores, by name.
class FixedRepository : public DC_ClassRepository {
  public:
    explicit FixedRepository(const std::vector<DC_ClassDefinitionPtr>& classes) {
        for (const DC_ClassDefinitionPtr& cls : classes) classes_.insert(cls->name(), cls);
    }
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository*) override {
        int index = 0;
        if (classes_.find(name, index)) result = classes_[index].value;
        return ErrorPrivate();
    }
    ErrorPrivate visibleClasses(SortedArray<RString>&) override { return ErrorPrivate(); }
    const char* name() const override { return "bench"; }

  private:
    SortedMap<RString, DC_ClassDefinitionPtr> classes_;
};

// A context over the recording stand-in and an instance of the bottom
// class. With a repository: 50 classes (ten hierarchies of five) of 20
// methods each, the instance's class the bottom of the first; without: one
// hierarchy of five classes of 50 methods.
struct Setting {
    RecordingAPI api;
    SmartPtr<DC_API_Private> context{new DC_API_Private(new QD_APIHolder(&api, false))};
    DC_ClassDefinitionPtr bottom;
    SSP_Value_Ptr instance;
    int methods;
    explicit Setting(bool repository) : methods(repository ? 20 : 50) {
        std::vector<DC_ClassDefinitionPtr> made;
        if (repository) {
            for (int h = 9; h >= 0; --h)
                bottom = hierarchy("R" + std::to_string(h) + "_", methods, made);
            context->classes().add(new FixedRepository(made));
        } else {
            bottom = hierarchy("L", methods, made);
        }
        DC_PtrPtr pointer = new DC_Ptr(bottom, false);
        pointer->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
            bottom->name(), QD_API_Object(), QD_API_Content(), QD_API_Object(), 0)));
        instance = SSP_Value_Ptr(pointer);
    }
};

SSP_ParametersPtr nArguments(int n) {
    SSP_ParametersPtr arguments = new SSP_Parameters;
    arguments->insert(SSP_Variable("n", new SSP_Value_Integer(n)));
    return arguments;
}

// One call of "m<last>_<level>" through the context; with the repository
// the call names the instance's class, which the repository resolves.
bool callAtLevel(Setting& setting, bool named, const RString& name, SSP_ParametersPtr& arguments) {
    DC_MethodPtr found;
    const RString cls = named ? setting.bottom->name() : RString();
    return !setting.context->call(cls, setting.instance, name, arguments, builtinLanguage(), found)
                .error();
}

RString levelMethod(const Setting& setting, int level) {
    return ("m" + std::to_string(setting.methods - 1) + "_" + std::to_string(level)).c_str();
}

// The anchor: the function of the method found at level 4, run directly.
struct Direct {
    SSP_FunctionPtr function;
    SSP_ParametersPtr arguments = new SSP_Parameters;
    explicit Direct(Setting& setting) {
        DC_MethodArray found;
        setting.bottom->methodsByName(levelMethod(setting, 4), found, true);
        function = found[0]->function();
        arguments->insert(SSP_Variable(dc_qd_this, setting.instance.copy()));
        arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
    }
    bool run(Setting& setting) { return !function->execute(*setting.context, arguments).error(); }
};

void callThroughContext(benchmark::State& state, bool repository) {
    Setting setting(repository);
    const RString name = levelMethod(setting, static_cast<int>(state.range(0)));
    SSP_ParametersPtr arguments = nArguments(1);
    for (auto _ : state)
        if (!callAtLevel(setting, repository, name, arguments)) state.SkipWithError("call failed");
    state.SetComplexityN(state.range(0) + 1);
}

void BM_CallThroughContext(benchmark::State& state) {
    callThroughContext(state, false);
}
BENCHMARK(BM_CallThroughContext)->DenseRange(0, 4)->Complexity(benchmark::oN);

void BM_CallInRepository(benchmark::State& state) {
    callThroughContext(state, true);
}
BENCHMARK(BM_CallInRepository)->DenseRange(0, 4);

void BM_ExecuteDirect(benchmark::State& state) {
    Setting setting(false);
    Direct direct(setting);
    for (auto _ : state)
        if (!direct.run(setting)) state.SkipWithError("failed");
}
BENCHMARK(BM_ExecuteDirect);

// One outer call of "self" that nests `depth` calls; per_level is the time
// of one of them.
void BM_NestedCall(benchmark::State& state) {
    Setting setting(true);
    const int depth = static_cast<int>(state.range(0));
    SSP_ParametersPtr arguments = nArguments(depth);
    for (auto _ : state)
        if (!callAtLevel(setting, false, "self", arguments)) state.SkipWithError("call failed");
    state.counters["per_level"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * depth,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NestedCall)->Arg(10)->Arg(100)->Arg(200);

// N classes below Object with five public members each: commit adds the
// generated constructor, accessors, show and edit to each.
void BM_CommitClasses(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<DC_ClassDefinitionPtr> classes;
        for (int c = 0; c < count; ++c) {
            DC_ClassDefinitionPtr cls = new DC_ClassDefinition(("C" + std::to_string(c)).c_str());
            cls->add(DC_ObjectClassDefinition::instance());
            for (int m = 0; m < 5; ++m) {
                DC_MemberSpec member(SSP_TypeSpec(SSP_Type::T_INTEGER),
                                     ("m" + std::to_string(m)).c_str());
                member.access(DC_AccessSpec::PUBLIC);
                cls->add(member);
            }
            classes.push_back(cls);
        }
        state.ResumeTiming();
        for (const DC_ClassDefinitionPtr& cls : classes)
            if (cls->commit().error()) state.SkipWithError("commit failed");
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_CommitClasses)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);

// -- paired rounds ------------------------------------------------------------

// The thread's processor time in microseconds: on a loaded machine the
// wall clock also counts the time other processes ran.
double cpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Microseconds for one unit of a loop: `units` units run by `loop`.
double microsPerUnit(const std::function<bool()>& loop, int units) {
    const double start = cpuMicros();
    if (!loop()) {
        std::fprintf(stderr, "bench_calls: a call failed\n");
        std::exit(1);
    }
    return (cpuMicros() - start) / units;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct PairedRow {
    std::string name;
    std::function<bool()> project;
    std::function<bool()> peer;
    int projectUnits;
    int peerUnits;
};

void runPaired(const PairedRow& row, int rounds) {
    std::vector<double> project, peer, ratios;
    row.project();  // warm both sides up once
    row.peer();
    for (int r = 0; r < rounds; ++r) {
        double a = 0, b = 0;
        if (r % 2 == 0) {
            a = microsPerUnit(row.project, row.projectUnits);
            b = microsPerUnit(row.peer, row.peerUnits);
        } else {
            b = microsPerUnit(row.peer, row.peerUnits);
            a = microsPerUnit(row.project, row.projectUnits);
        }
        project.push_back(a);
        peer.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%-34s %12.3f %12.3f %10.2f\n", row.name.c_str(), median(project), median(peer),
                median(ratios));
}

std::function<bool()> repeat(int times, std::function<bool()> once) {
    return [times, once]() {
        for (int i = 0; i < times; ++i)
            if (!once()) return false;
        return true;
    };
}

void pairedRounds(int rounds) {
    std::printf("\npaired rounds: %d; processor microseconds a call (a level for nested rows)\n",
                rounds);
    std::printf("%-34s %12s %12s %10s\n", "row (project / peer)", "project", "peer", "ratio");
    const int calls = 2000;
    for (bool repository : {false, true}) {
        for (int level = 0; level <= 4; ++level) {
            auto setting = std::make_shared<Setting>(repository);
            auto direct = std::make_shared<Direct>(*setting);
            auto arguments = std::make_shared<SSP_ParametersPtr>(nArguments(1));
            const RString name = levelMethod(*setting, level);
            PairedRow row;
            row.name = std::string(repository ? "50 classes" : "hierarchy") + ", level " +
                       std::to_string(level) + " / direct";
            row.project = repeat(
                calls, [=]() { return callAtLevel(*setting, repository, name, *arguments); });
            row.peer = repeat(calls, [=]() { return direct->run(*setting); });
            row.projectUnits = row.peerUnits = calls;
            runPaired(row, rounds);
        }
    }
    auto setting = std::make_shared<Setting>(true);
    const int levels = 2000;
    for (int depth : {10, 100, 200}) {
        auto deep = std::make_shared<SSP_ParametersPtr>(nArguments(depth));
        auto shallow = std::make_shared<SSP_ParametersPtr>(nArguments(10));
        PairedRow row;
        row.name = "nested " + std::to_string(depth) + " / nested 10";
        row.project =
            repeat(levels / depth, [=]() { return callAtLevel(*setting, false, "self", *deep); });
        row.peer =
            repeat(levels / 10, [=]() { return callAtLevel(*setting, false, "self", *shallow); });
        row.projectUnits = row.peerUnits = levels;
        runPaired(row, rounds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRounds(rounds);
    return 0;
}
