// What the class model costs: finding the method for a call in a
// five-level hierarchy of 50 methods a class (the lookup is built for each
// call, as the call context does), and committing a class of many members,
// whose cost should grow linearly with the member count.
#include <benchmark/benchmark.h>

#include <string>

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/method_lookup.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// Builds chains of classes whose methods do nothing, then times two operations on them: finding a
// method by name and arguments, and committing a class. Both benchmarks start from root(), which
// commits a fresh base class before anything derives from it. The lookup benchmark builds its
// chain once, outside the timed loop; the commit benchmark builds a new class for each iteration
// with the clock stopped.
struct Body : SSP_Function {
    using SSP_Function::SSP_Function;
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override { return ErrorPrivate(); }
};

struct Root : DC_ClassDefinition {
    Root() : DC_ClassDefinition("Object") {}
    bool builtin() const override { return true; }
};

DC_MethodPtr method(const std::string& name, bool isDefault = false) {
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    specs.add(dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_INTEGER), "n", SSP_NecessitySpec::OPTIONAL,
                               SSP_InOutSpec::S_IN));
    return new DC_Method(name.c_str(), DC_AccessSpec::PUBLIC, new Body(dc_builtinDefinition(specs)),
                         SSP_CaptionSpec(), isDefault);
}

DC_ClassDefinitionPtr root() {
    DC_ClassDefinitionPtr object = new Root;
    object->add(method("constructor", true));
    object->commit();
    return object;
}

// Level 0 is the most derived class; the method "m49_4" lives only at the top.
DC_ClassDefinitionPtr hierarchy(int levels, int methods) {
    // Builds from the base downwards, so each class is committed before the next one adds it as
    // its base. With levels = 5, L4 sits directly below the root and L0 is returned.
    DC_ClassDefinitionPtr current = root();
    for (int level = levels - 1; level >= 0; --level) {
        DC_ClassDefinitionPtr cls = new DC_ClassDefinition(("L" + std::to_string(level)).c_str());
        cls->add(current);
        for (int i = 0; i < methods; ++i)
            cls->add(method("m" + std::to_string(i) + "_" + std::to_string(level)));
        cls->commit();
        current = cls;
    }
    return current;
}

void BM_LookupFiveLevels(benchmark::State& state) {
    const DC_ClassDefinitionPtr bottom = hierarchy(5, 50);
    SSP_ParametersPtr arguments = new SSP_Parameters;
    arguments->insert(SSP_Variable(dc_qd_this, new SSP_Value_Ptr(new DC_Ptr(bottom))));
    arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
    const SSP_LanguageProps language(dc_builtin);
    // The names depend on hierarchy(5, 50) above: 49 is the last method index, and the suffix is
    // the level, so argument 4 asks for a method declared four classes above bottom.
    const RString name = state.range(0) == 0 ? "m49_0" : "m49_4";
    for (auto _ : state) {
        DC_MethodLookup lookup(bottom);
        // Declared inside the loop so that a result from an earlier iteration can't satisfy the
        // check below.
        DC_MethodPtr found;
        benchmark::DoNotOptimize(lookup.find(bottom, name, arguments, language, found));
        if (!found.ok()) state.SkipWithError("not found");
    }
    state.counters["lookups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LookupFiveLevels)->Arg(0)->Arg(4)->ArgName("level");

void BM_CommitMembers(benchmark::State& state) {
    const DC_ClassDefinitionPtr object = root();
    const int members = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DC_ClassDefinitionPtr cls = new DC_ClassDefinition("Wide");
        cls->add(object);
        for (int i = 0; i < members; ++i) {
            DC_MemberSpec member(SSP_TypeSpec(SSP_Type::T_INTEGER),
                                 ("m" + std::to_string(i)).c_str());
            member.access(DC_AccessSpec::PUBLIC);
            // Order values run against insertion: with 125 members, m0 gets 125 and m124 gets 1.
            member.order(members - i);
            cls->add(member);
        }
        state.ResumeTiming();
        if (cls->commit().error()) state.SkipWithError("commit failed");
    }
    state.SetComplexityN(members);
}
// Range adds the powers of two between its bounds, so the sizes are 125, 128, 256, 512 and 1000.
// Complexity() without an argument reports the best-fitting curve instead of assuming a linear
// one.
BENCHMARK(BM_CommitMembers)->RangeMultiplier(2)->Range(125, 1000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
