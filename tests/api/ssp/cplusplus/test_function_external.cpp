#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/unimplemented_api.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/ssp_error.h"

namespace {

// Records what it was asked to run and on which connection; answers with
// the error it was given.
struct RecordingInterpreter : SSP_Interpreter {
    RecordingInterpreter(const char* language, const char* version, const char* context)
        : props(language) {
        props.setVersion(version);
        props.setContext(context);
    }
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override {
        texts.push_back(in.text.c_str());
        entries.push_back(in.definition->function().c_str());
        connections.push_back(in.context->api()->api);
        in.arguments->setValue("result", SSP_Value_Integer(42));
        SSP_Interpreter_execute_Out out;
        out.error = answer;
        return out;
    }
    SSP_LanguageProps languageProps() override { return props; }

    SSP_LanguageProps props;
    ErrorPrivate answer;
    std::vector<std::string> texts;
    std::vector<std::string> entries;
    std::vector<QD_API*> connections;
};

struct TextBody : SSP_FunctionBody {
    explicit TextBody(const char* text) : text(text) {}
    ErrorPrivate get(RString& out) override {
        ++fetches;
        if (failure.error()) return failure;
        out = text;
        return ErrorPrivate();
    }
    RString text;
    ErrorPrivate failure;
    int fetches = 0;
};

// A connection that clones itself as the user asked for, or refuses to.
struct CloningAPI : UnimplementedAPI {
    QD_API_clone_Out clone(const QD_API_clone_In& in) override {
        users.push_back(in.user.impl_().c_str());
        QD_API_clone_Out out;
        if (refuse) {
            out.error = QD_API_Error::fromPrivate_(ssp_error(50001, 80, in.user.impl_().c_str()));
        } else {
            out.api = new CloningAPI;
            made.push_back(out.api);
        }
        return out;
    }
    bool refuse = false;
    std::vector<std::string> users;
    std::vector<QD_API*> made;
};

SSP_FunctionDefinitionPtr definitionOf(const char* language, const char* context,
                                       bool suid = false) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    SSP_LanguageProps props(language);
    props.setContext(context);
    definition->setLanguage(props)
        .setParamSpecs(specsOf({param(SSP_Type::T_INTEGER, "result", SSP_NecessitySpec::REQUIRED,
                                      SSP_InOutSpec::S_OUT)}))
        .setFunction("main")
        .setSUID(suid)
        .setAuthor("alice");
    return definition;
}

struct Outcome {
    std::string reasons;
    int result = 0;
};

Outcome run(SSP_Function& function, DC_API_Private& context) {
    SSP_ParametersPtr arguments = new SSP_Parameters;
    Outcome outcome;
    outcome.reasons = reasonsOf(function.execute(context, arguments));
    SSP_Value_Integer result;
    if (!arguments->getValue("result", result).error()) outcome.result = result.value();
    return outcome;
}

// The registry is process-wide, so its life is one test from start to end:
// absent, cleared, then filled.
TEST(SSPFunctionExternal, RegistryFromAbsentToFirstRegistrationWins) {
    DC_API_Private context(new QD_APIHolder(new UnimplementedAPI, true));
    SSP_Function_External function(definitionOf("JavaScript", "qdjs"), new TextBody("body"));
    EXPECT_EQ("50038/2", run(function, context).reasons);
    SSP_Function_External::clear();
    EXPECT_EQ("50038/3", run(function, context).reasons);

    SmartPtr<RecordingInterpreter> first = new RecordingInterpreter("JavaScript", "1.3", "core");
    SmartPtr<RecordingInterpreter> second = new RecordingInterpreter("JavaScript", "1.5", "qdjs");
    SmartPtr<RecordingInterpreter> lower = new RecordingInterpreter("javascript", "1.3", "qdjs");
    SSP_Function_External::registerInterpreter(first.get());
    SSP_Function_External::registerInterpreter(second.get());
    SSP_Function_External::registerInterpreter(lower.get());
    // The function's context "qdjs" runs in the interpreter registered
    // first for the name, whatever that one's own context.
    const Outcome ran = run(function, context);
    EXPECT_EQ("", ran.reasons);
    EXPECT_EQ(42, ran.result);  // the out parameter reaches the caller
    EXPECT_EQ(std::vector<std::string>{"body"}, first->texts);
    EXPECT_EQ(std::vector<std::string>{"main"}, first->entries);
    EXPECT_TRUE(second->texts.empty() && lower->texts.empty());

    // The interpreter's error is the result.
    first->answer = ssp_error(70001, 9, "thrown");
    EXPECT_EQ("70001/9[thrown]", run(function, context).reasons);

    // A language nobody registered; names compare without regard to ASCII
    // case, so "javascript" was no registration of its own and runs in the
    // interpreter registered as "JavaScript".
    first->answer = ErrorPrivate();
    SSP_Function_External other(definitionOf("Perl", "core"), new TextBody("x"));
    EXPECT_EQ("50038/3", run(other, context).reasons);
    SSP_Function_External lowerCase(definitionOf("javascript", "core"), new TextBody("y"));
    EXPECT_EQ("", run(lowerCase, context).reasons);
    EXPECT_EQ("y", first->texts.back());
    EXPECT_TRUE(lower->texts.empty());

    SSP_Function_External::clear();
    EXPECT_EQ("50038/3", run(function, context).reasons);
}

TEST(SSPFunctionExternal, ArgumentsAndBodyAreCheckedBeforeAnythingRuns) {
    SSP_Function_External::clear();
    SmartPtr<RecordingInterpreter> interpreter = new RecordingInterpreter("JavaScript", "", "");
    SSP_Function_External::registerInterpreter(interpreter.get());
    DC_API_Private context(new QD_APIHolder(new UnimplementedAPI, true));

    SmartPtr<TextBody> body = new TextBody("text");
    SSP_Function_External function(definitionOf("JavaScript", "core"), body.get());
    SSP_ParametersPtr stray = new SSP_Parameters;
    stray->insert(SSP_Variable("x", new SSP_Value_Integer(1)));
    stray->insert(SSP_Variable("y", new SSP_Value_Integer(2)));
    EXPECT_EQ("50018/2[x] 50018/2[y]", reasonsOf(function.execute(context, stray)));
    EXPECT_EQ(0, body->fetches);

    body->failure = ssp_error(70012, 1, "doc");
    EXPECT_EQ("70012/1[doc]", run(function, context).reasons);
    EXPECT_TRUE(interpreter->texts.empty());
}

// A call context fetches a body at the function's first run and keeps it
// until its cache is cleared; a failed fetch is not kept; another context
// fetches its own.
TEST(SSPFunctionExternal, AContextFetchesABodyOnceUntilItsCacheIsCleared) {
    SSP_Function_External::clear();
    SmartPtr<RecordingInterpreter> interpreter = new RecordingInterpreter("JavaScript", "", "");
    SSP_Function_External::registerInterpreter(interpreter.get());
    DC_API_Private context(new QD_APIHolder(new UnimplementedAPI, true));
    DC_API_Private other(new QD_APIHolder(new UnimplementedAPI, true));
    SmartPtr<TextBody> body = new TextBody("first");
    SSP_Function_External function(definitionOf("JavaScript", "core"), body.get());

    body->failure = ssp_error(70012, 2, "doc");
    EXPECT_EQ("70012/2[doc]", run(function, context).reasons);
    body->failure = ErrorPrivate();
    EXPECT_EQ("", run(function, context).reasons);
    EXPECT_EQ("", run(function, context).reasons);
    EXPECT_EQ(2, body->fetches);

    body->text = "second";  // the server's text changed: the context keeps its own
    EXPECT_EQ("", run(function, context).reasons);
    EXPECT_EQ(2, body->fetches);
    context.clearCache();
    EXPECT_EQ("", run(function, context).reasons);
    EXPECT_EQ("", run(function, other).reasons);
    EXPECT_EQ(4, body->fetches);
    EXPECT_EQ((std::vector<std::string>{"first", "first", "first", "second", "second"}),
              interpreter->texts);
}

TEST(SSPFunctionExternal, SetUidRunsOnAClonedConnectionOnlyInLg) {
    SSP_Function_External::clear();
    SmartPtr<RecordingInterpreter> interpreter = new RecordingInterpreter("JavaScript", "", "");
    SSP_Function_External::registerInterpreter(interpreter.get());
    CloningAPI* own = new CloningAPI;
    const QD_APIHolderPtr holder = new QD_APIHolder(own, true);
    DC_API_Private context(holder);

    // Outside "lg": refused, nothing runs, nothing is cloned.
    SSP_Function_External core(definitionOf("JavaScript", "core", true), new TextBody("c"));
    EXPECT_EQ("50038/4", run(core, context).reasons);
    EXPECT_TRUE(own->users.empty() && interpreter->texts.empty());
    // The same function without the flag runs on the context's connection.
    SSP_Function_External plain(definitionOf("JavaScript", "core"), new TextBody("p"));
    EXPECT_EQ("", run(plain, context).reasons);
    EXPECT_EQ(own, interpreter->connections.back());

    SSP_Function_External lg(definitionOf("JavaScript", "lg", true), new TextBody("l"));
    EXPECT_EQ("", run(lg, context).reasons);
    ASSERT_EQ(1u, own->made.size());
    EXPECT_EQ(std::vector<std::string>{"alice"}, own->users);
    EXPECT_EQ(own->made[0], interpreter->connections.back());
    EXPECT_EQ(holder.get(), context.api().get());

    // Restored after the interpreter fails too.
    interpreter->answer = ssp_error(70001, 3);
    EXPECT_EQ("70001/3", run(lg, context).reasons);
    EXPECT_EQ(own->made[1], interpreter->connections.back());
    EXPECT_EQ(holder.get(), context.api().get());

    // A refused clone is the result; the context keeps its holder.
    own->refuse = true;
    const size_t runs = interpreter->texts.size();
    EXPECT_EQ("50001/80[alice]", run(lg, context).reasons);
    EXPECT_EQ(runs, interpreter->texts.size());
    EXPECT_EQ(holder.get(), context.api().get());
    // A connection that cannot be cloned at all (the client API's default)
    // refuses the same way instead of ending the program.
    const QD_APIHolderPtr plainHolder = new QD_APIHolder(new UnimplementedAPI, true);
    DC_API_Private plainContext(plainHolder);
    EXPECT_EQ("50001/120[alice]", run(lg, plainContext).reasons);
    EXPECT_EQ(runs, interpreter->texts.size());
    EXPECT_EQ(plainHolder.get(), plainContext.api().get());
}

TEST(SSPFunction, ExecuteHandsAFreshCheckedListAndSharesOutValues) {
    DC_API_Private context(new QD_APIHolder(new UnimplementedAPI, true));
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    definition->setParamSpecs(specsOf(
        {param(SSP_Type::T_INTEGER, "n"),
         param(SSP_Type::T_INTEGER, "result", SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT)}));
    SmartPtr<CountingFunction> function = new CountingFunction(definition);
    SSP_ParametersPtr arguments = new SSP_Parameters;
    // A missing required argument: the body does not run.
    EXPECT_EQ("50016/8[n]", reasonsOf(function->execute(context, arguments)));
    EXPECT_EQ(0, function->runs);
    arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
    EXPECT_EQ("", reasonsOf(function->execute(context, arguments)));
    EXPECT_EQ(1, function->runs);
    EXPECT_NE(arguments.get(), function->lastArguments);
    SSP_Value_Integer result;
    ASSERT_FALSE(arguments->getValue("result", result).error());
    EXPECT_EQ(7, result.value());

    // Language properties: by name alone; an empty context is "core".
    SSP_LanguageProps a("JavaScript"), b("JavaScript");
    a.setVersion("1.3");
    b.setContext("qdjs");
    EXPECT_TRUE(a == b && !(a < b) && !(b < a));
    b.setContext("");
    EXPECT_STREQ("core", b.context().c_str());
    EXPECT_STREQ("", SSP_FunctionDefinition().language().context().c_str());
}

TEST(SSPFunctionDeath, NilPartsAreFatal) {
    EXPECT_DEATH(SSP_Function_External(definitionOf("JavaScript", "core"), SSP_FunctionBodyPtr()),
                 "SSP_Function_External::SSP_Function_External\\(\\): nil function body");
    EXPECT_DEATH(CountingFunction{SSP_FunctionDefinitionPtr()},
                 "SSP_Function::SSP_Function\\(\\): nil fundef");
    EXPECT_DEATH(SSP_LanguageProps(""),
                 "SSP_LanguageProps::SSP_LanguageProps\\(\\): empty language");
}

}  // namespace

namespace {

// Language names compare as their lowered texts: ASCII letters lowered up to
// each text's first NUL, every byte after it as it is.
TEST(SSPLanguage, SameLanguageIgnoresTheCaseOfLettersBeforeAnyNul) {
    const struct {
        RString a, b;
        bool same;
    } cases[] = {
        {"JavaScript", "javascript", true},
        {"JAVASCRIPT", "JavaScript", true},
        {"builtin", "builtin", true},
        {"", "", true},
        {"JavaScript", "JavaScrip", false},
        {"builtin", "builtim", false},
        {"[", "{", false},        // '[' is 'Z' + 1: not a letter to lower
        {"\xC4", "\xE4", false},  // only ASCII letters are lowered
        {RString("A\0B", 3), RString("a\0B", 3), true},
        {RString("A\0B", 3), RString("a\0b", 3), false},
        {RString("A\0", 2), RString("a", 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssp_sameLanguage(c.a, c.b), c.same) << c.a.c_str() << " / " << c.b.c_str();
        EXPECT_EQ(ssp_sameLanguage(c.b, c.a), c.same) << c.b.c_str() << " / " << c.a.c_str();
    }
}

}  // namespace
