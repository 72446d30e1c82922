// The document-class API layer over the recording stand-in: which client
// API operations go through the object's class, insert by the parent's
// class, the document-class operations (call, construct, classDefinition,
// methodBySignature, read) and the defaults filled from an instance.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/ssp/cplusplus/dc_typeconverter.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "api/ssp/cplusplus/qd_dc_api_filldefaults.h"
#include "api/ssp/cplusplus/qd_dc_api_records.h"
#include "dc_instance_util.h"
#include "ssp_test_util.h"

namespace {

// The length is passed along with the pointer, so the copy holds exactly length() bytes and a zero
// byte inside the text doesn't cut it short.
std::string textOf(const QD_API_String& s) {
    return std::string(s.string(), s.length());
}

// A missing name and a value that can't be read as text both give "(none)", which keeps them apart
// from a stored empty string. The second get runs only when the first succeeded, so an unset value
// is never read.
std::string stringOut(const QD_DC_API_Parameters& list, const char* name) {
    QD_DC_API_Value value;
    QD_API_String text;
    if (list.get(name, value).error() || value.get(text).error()) return "(none)";
    return textOf(text);
}

// Here -1 stands for both a missing name and a value that isn't an integer. A test that expects -1
// from a method could therefore not tell it from a failure; the expected values below are all
// positive.
int integerOut(const QD_DC_API_Parameters& list, const char* name) {
    QD_DC_API_Value value;
    int n = -1;
    if (list.get(name, value).error() || value.get(n).error()) return -1;
    return n;
}

// The positional get is true while there is an entry at i, the reverse of the get by name, which
// returns an error object. The names are joined in list order, so comparing the text also checks
// the order of the parameters.
std::string namesOf(const QD_DC_API_Parameters& list) {
    std::string names;
    QD_API_String name;
    QD_DC_API_Value value;
    for (int i = 0; list.get(i, name, value); ++i)
        names += (names.empty() ? "" : " ") + textOf(name);
    return names;
}

std::string goidsOf(const QD_API_ObjectArray& objects) {
    std::string text;
    QD_API_Object object;
    for (int i = 0; objects.object(i, object); ++i) {
        // Declared inside the loop so that an object without a "GOid" can't repeat the identifier
        // of the object before it.
        QD_API_String goid;
        object.value("GOid", goid);
        text += (text.empty() ? "" : " ") + textOf(goid);
    }
    return text;
}

// A layer bound to the test's context (which it does not own).
class Layer : public InstanceTest {
  protected:
    Layer() {
        // The context name given here is what a call uses when its record names none. The override
        // test depends on it: its stored method is set up for "qdjs" and is found by a plain
        // children call.
        QD_DC_API::init("qdjs");
        layer.setPriv(context.get(), false);
    }
    QD_DC_API layer;
};

// --- which operations go through the class --------------------------------

// Sees every routed call instead of running it.
struct CapturingLayer : QD_DC_API {
    // The client operations reach the class through this virtual call, so overriding it is enough
    // to catch them. The empty answer carries no error and no out parameters, and the calling
    // operation builds its own result from that.
    QD_DC_API_call_Out call(const QD_DC_API_call_In& in) override {
        calls.push_back(in);
        return QD_DC_API_call_Out();
    }
    // Copying a call record shares its parameter list, as the DCCallRecords test shows. An entry
    // here therefore sees later changes made to the list through the record it was copied from.
    std::vector<QD_DC_API_call_In> calls;
};

// The fallback, taken when the record has no objectIdentifier. The specialization below wins when
// that member exists, because only then is its decltype well formed; otherwise it drops out
// without a compile error.
template <class T, class = void>
struct HasObjectIdentifier : std::false_type {};
template <class T>
struct HasObjectIdentifier<T, std::void_t<decltype(std::declval<T&>().objectIdentifier)>>
    : std::true_type {};

// An input record that names the object "0xT" wherever the record names a
// target.
template <class In>
In targeted() {
    // Each assignment sits in an if constexpr that depends on In, so a branch for a field the
    // record lacks is discarded and not compiled. A record that matches none of them is returned
    // as constructed.
    In in;
    if constexpr (HasObjectIdentifier<In>::value) in.objectIdentifier = "0xT";
    // A plain insert has no field for its target: the layer looks for it among the parameters.
    // Without this attribute the call would go to the connection and not to a class.
    if constexpr (std::is_same_v<In, QD_API_insert_In>)
        in.parameters.insert(QD_API_Attribute("Parent", "0xT"));
    if constexpr (std::is_same_v<In, QD_API_insertDocument_In> ||
                  std::is_same_v<In, QD_API_insertCollection_In>)
        in.parentIdentifier = "0xT";
    if constexpr (std::is_same_v<In, QD_API_insertAnchor_In>) in.documentIdentifier = "0xT";
    return in;
}

// The code, for every operation but clone (which the layer refuses).
#define QD_API_IF_IMPLEMENTED_REQUIRED_OR_DERIVED(...) __VA_ARGS__
#define QD_API_IF_IMPLEMENTED_DERIVED_OR_DERIVED(...) __VA_ARGS__
// Expanding to nothing drops the operations of this kind. RUN_, CHECK_ and CHECK_RAW_ all pass
// through these three macros, so they visit the same operations in the same order, and the
// position in the vector is enough to match a result to its operation.
#define QD_API_IF_IMPLEMENTED_OPTIONAL_OR_DERIVED(...)

// Runs every operation of the client API (clone aside) on the layer and
// tells, per operation, the method it routed to ("" when none) and the
// operation the real connection saw ("" when none).
std::vector<std::pair<std::string, std::string>> runAll(CapturingLayer& layer, RecordingAPI& api) {
    std::vector<std::pair<std::string, std::string>> seen;
    auto run = [&](auto operation) {
        // Both recorders are emptied before each operation, so the first entry found afterwards
        // belongs to this operation and not to the previous one.
        api.clearCalls();
        layer.calls.clear();
        operation();
        const std::vector<std::string> names = api.names();
        std::string routedTo = layer.calls.empty() ? "" : textOf(layer.calls[0].methodname);
        if (!layer.calls.empty()) {
            // Shows that the call went to the class of the object that targeted() named, whichever
            // field or attribute carried the name.
            EXPECT_EQ("0xT", textOf(layer.calls[0].objectidentifier));
        }
        seen.push_back({routedTo, names.empty() ? "" : names[0]});
    };
// For children this becomes run([&] { layer.children(targeted<QD_API_children_In>()); }); and the
// operation list repeats it per name. The kind picks one of the three macros above, which keeps or
// drops the statement.
#define RUN_(name, kind)                       \
    QD_API_IF_IMPLEMENTED_##kind##_OR_DERIVED( \
        run([&] { layer.name(targeted<QD_API_##name##_In>()); });)
    QD_API_OPERATIONS(RUN_)
#undef RUN_
    return seen;
}

TEST(DCLayerRouting, FiftyOperationsRawAndThroughTheClass) {
    RecordingAPI api;
    CapturingLayer layer;
    // The layer owns the private object (true), while the holder only borrows the connection
    // (false). The connection is a local variable, so it must not be deleted through the holder;
    // it is declared first and so outlives the layer.
    layer.setPriv(new DC_API_Private(new QD_APIHolder(&api, false)), true);
    // These 28 names and the four inserts below add up to the 32 counted at the end, which leaves
    // 18 of the 50 operations going straight to the connection. An operation listed in neither set
    // is expected to be forwarded.
    const std::set<std::string> routed = {"children",
                                          "parents",
                                          "move",
                                          "link",
                                          "copy",
                                          "remove",
                                          "srcAnchors",
                                          "dstAnchors",
                                          "content",
                                          "lock",
                                          "unlock",
                                          "checkIn",
                                          "checkOut",
                                          "revert",
                                          "history",
                                          "linkVersion",
                                          "insertVersion",
                                          "removeVersion",
                                          "freeVersion",
                                          "setCommittedVersion",
                                          "configurationHistory",
                                          "saveConfiguration",
                                          "restoreConfiguration",
                                          "mergeConfiguration",
                                          "removeConfiguration",
                                          "dstOfSrcAnchor",
                                          "srcsOfDst",
                                          "objectByAnchor"};
    const std::set<std::string> inserts = {"insert", "insertDocument", "insertCollection",
                                           "insertAnchor"};

    const auto throughClass = runAll(layer, api);
    // Fatal on purpose: the macro below indexes the vector once per operation and would read past
    // its end if the vector were shorter.
    ASSERT_EQ(50u, throughClass.size());
    int index = 0;
    int routedCount = 0;
// Three cases per operation. The four inserts share the one method "qd_api_insert"; a routed
// operation calls "qd_api_" plus its own name, so lock gives "qd_api_lock"; the rest reach the
// connection under their own name. Since the captured call runs nothing, a routed operation must
// leave the connection untouched.
#define CHECK_(name, kind)                                       \
    QD_API_IF_IMPLEMENTED_##kind##_OR_DERIVED({                  \
        const auto& [method, forwarded] = throughClass[index++]; \
        if (inserts.count(#name) != 0) {                         \
            EXPECT_EQ("qd_api_insert", method) << #name;         \
            EXPECT_EQ("", forwarded) << #name;                   \
            ++routedCount;                                       \
        } else if (routed.count(#name) != 0) {                   \
            EXPECT_EQ("qd_api_" #name, method) << #name;         \
            EXPECT_EQ("", forwarded) << #name;                   \
            ++routedCount;                                       \
        } else {                                                 \
            EXPECT_EQ("", method) << #name;                      \
            EXPECT_EQ(#name, forwarded) << #name;                \
        }                                                        \
    })
    QD_API_OPERATIONS(CHECK_)
    EXPECT_EQ(32, routedCount);

    // Raw: everything reaches the real connection, nothing the class.
    layer.setRawMode(true);
    const auto raw = runAll(layer, api);
    index = 0;
// In raw mode the connection sees "insert" for insertDocument, insertCollection and insertAnchor
// too, since these are turned into a plain insert before they are forwarded. The other operations
// arrive under their own name.
#define CHECK_RAW_(name, kind)                                                            \
    QD_API_IF_IMPLEMENTED_##kind##_OR_DERIVED({                                           \
        const auto& [method, forwarded] = raw[index++];                                   \
        EXPECT_EQ("", method) << #name;                                                   \
        EXPECT_EQ(inserts.count(#name) != 0 ? std::string("insert") : std::string(#name), \
                  forwarded);                                                             \
    })
    QD_API_OPERATIONS(CHECK_RAW_)
#undef CHECK_
#undef CHECK_RAW_
}

TEST(DCLayerRouting, CloneIsRefusedWithAnError) {
    RecordingAPI api;
    // Cloning is allowed on the connection, so the error checked below has to come from the layer.
    // The zero count at the end confirms that the connection was never asked.
    api.allowClones();
    QD_DC_API layer(&api, false, false);
    QD_API_clone_In in;
    in.user = "someone";
    const QD_API_clone_Out out = layer.clone(in);
    EXPECT_TRUE(out.error.isSuchError(50001, QD_API_ERR_NOT_CLONEABLE));
    EXPECT_EQ(nullptr, out.api);
    EXPECT_EQ(0u, api.count(QD_API_Operation::clone));
}

// A layer made over a connection it does not own leaves it usable.
TEST(DCLayerRouting, OwnershipOfTheConnection) {
    RecordingAPI api;
    {
        // The second argument switches raw mode on, the third leaves the connection with its
        // owner.
        QD_DC_API layer(&api, true, false);
        EXPECT_TRUE(layer.rawMode());
        layer.children(targeted<QD_API_children_In>());
    }
    // Runs after the layer's destructor. Both names in the record, in this order, show that the
    // connection served the layer and still answers once the layer is gone.
    api.identify(QD_API_identify_In());
    EXPECT_EQ((std::vector<std::string>{"children", "identify"}), api.names());
}

// --- insert ----------------------------------------------------------------

TEST(DCLayerInsert, TheFourTargets) {
    RecordingAPI api;
    CapturingLayer layer;
    layer.setPriv(new DC_API_Private(new QD_APIHolder(&api, false)), true);

    // Neither "Parent" nor "Doc": the real connection, unchanged.
    QD_API_insert_In plain;
    plain.parameters.insert(QD_API_Attribute("Other", "1"));
    layer.insert(plain);
    EXPECT_TRUE(layer.calls.empty());
    ASSERT_EQ(1u, api.count(QD_API_Operation::insert));
    QD_API_String other;
    // The attribute arrives with the forwarded insert, so the parameters were passed on and not
    // filtered.
    EXPECT_TRUE(api.input<QD_API_Operation::insert>(0).parameters.value("Other", other));

    // Both: the "Parent" object's class, and neither attribute goes along.
    QD_API_insert_In both;
    // With both attributes present "Parent" decides, so the call must go to 0xP and not to 0xD.
    // "Keep" shows that the other parameters stay, and mode 3 that a value other than the default
    // reaches the method.
    both.object.insert(QD_API_Attribute("Type", "Document"));
    both.parameters.insert(QD_API_Attribute("Parent", "0xP"));
    both.parameters.insert(QD_API_Attribute("Doc", "0xD"));
    both.parameters.insert(QD_API_Attribute("Keep", "k"));
    both.mode = 3;
    layer.insert(both);
    ASSERT_EQ(1u, layer.calls.size());
    EXPECT_EQ("0xP", textOf(layer.calls[0].objectidentifier));
    EXPECT_EQ("qd_api_insert", textOf(layer.calls[0].methodname));
    // The text fixes the names of the method's arguments and their order. Both attributes used for
    // choosing the class are missing from the "parameters" object inside, as checked next.
    EXPECT_EQ("object content parameters mode", namesOf(layer.calls[0].parameters));
    QD_DC_API_Value value;
    QD_API_Object parameters;
    ASSERT_FALSE(layer.calls[0].parameters.get("parameters", value).error());
    ASSERT_FALSE(value.get(parameters).error());
    QD_API_String text;
    EXPECT_FALSE(parameters.value("Parent", text));
    EXPECT_FALSE(parameters.value("Doc", text));
    EXPECT_TRUE(parameters.value("Keep", text));
    EXPECT_EQ(3, integerOut(layer.calls[0].parameters, "mode"));

    // "Doc" alone: the document's class.
    QD_API_insert_In anchor;
    anchor.parameters.insert(QD_API_Attribute("Doc", "0xD"));
    layer.insert(anchor);
    ASSERT_EQ(2u, layer.calls.size());
    EXPECT_EQ("0xD", textOf(layer.calls[1].objectidentifier));

    // A method that sets no "object": no error and an empty object.
    const QD_API_insert_Out out = layer.insert(anchor);
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(0, out.object.count());
    // The one insert counted here is the plain one from the start of the test. The three inserts
    // that went through a class added none.
    EXPECT_EQ(1u, api.count(QD_API_Operation::insert));
}

// Unlike the capturing tests, this one runs the built-in collection method down to the server. The
// parent is given as a field of the record and has to arrive there as a "Parent" attribute.
TEST_F(Layer, InsertDocumentReachesTheServerWithItsParentOnce) {
    const std::string folder = store.add({{"DocumentType", "collection"}}, {store.root()});
    QD_API_insertDocument_In in;
    in.object.insert(QD_API_Attribute("Name", "letter"));
    in.parentIdentifier = folder.c_str();
    const QD_API_insertDocument_Out out = layer.insertDocument(in);
    ASSERT_FALSE(out.error.error()) << describe(out.error.impl_());
    ASSERT_EQ(1u, api.count(QD_API_Operation::insert));
    QD_API_Attribute parent;
    ASSERT_TRUE(api.input<QD_API_Operation::insert>(0).parameters.attribute("Parent", parent));
    // Counts the values of the attribute: a parent added once from the field and once more on the
    // way through the class would give 2.
    EXPECT_EQ(1, parent.values().count());
    QD_API_String goid;
    ASSERT_TRUE(out.object.value("GOid", goid));
    EXPECT_EQ((std::vector<std::string>{folder}), store.parentsOf(textOf(goid)));
}

// --- routed operations through the built-in classes ----------------------------

TEST_F(Layer, ChildrenOfACollectionDocumentAndMissingObject) {
    const std::string folder = store.add({{"DocumentType", "collection"}}, {store.root()});
    const std::string a = store.add({{"Name", "a"}}, {folder});
    const std::string b = store.add({{"Name", "b"}}, {folder});
    QD_API_children_In in;
    in.objectIdentifier = folder.c_str();

    // The raw answer is taken first as the yardstick. The routed one must list the same objects,
    // and the text compared after that fixes their order as a, then b.
    layer.setRawMode(true);
    const QD_API_children_Out raw = layer.children(in);
    layer.setRawMode(false);
    const QD_API_children_Out routed = layer.children(in);
    ASSERT_FALSE(routed.error.error()) << describe(routed.error.impl_());
    EXPECT_EQ(goidsOf(raw.objects), goidsOf(routed.objects));
    EXPECT_EQ(a + " " + b, goidsOf(routed.objects));

    // A document has no qd_api_children: the lookup's error, no children,
    // and the real connection's children is not asked.
    in.objectIdentifier = a.c_str();
    // The calls above have already recorded children operations. Without clearing them, the count
    // of 0 below could not hold.
    api.clearCalls();
    const QD_API_children_Out document = layer.children(in);
    EXPECT_TRUE(document.error.error());
    EXPECT_EQ(70014, document.error.impl_().reasons()[0].source());
    EXPECT_EQ(0, document.objects.count());
    EXPECT_EQ(0u, api.count(QD_API_Operation::children));

    // A missing object: the server's reasons, then 70015/11.
    in.objectIdentifier = "0xdead";
    api.clearCalls();
    const QD_API_children_Out missing = layer.children(in);
    EXPECT_TRUE(hasReasons(missing.error.impl_(), {{1, 9, "0xdead"}, {70015, 11, "0xdead"}}));
    // Reading the object is the one request made. The failed read ends the call, so no children
    // request follows it.
    EXPECT_EQ((std::vector<std::string>{"object"}), api.names());
}

// A stored method body, run by the interpreter registered for its language:
// it answers one object of its own.
struct OverrideInterpreter : SSP_Interpreter {
    // The result travels through the argument list, not through the return value: setting
    // "objects" is what fills the objects of the children answer. The text is only noted down, so
    // the tests can count how often a stored body was run.
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override {
        texts.push_back(in.text.c_str());
        QD_API_ObjectArray objects;
        QD_API_Object mine;
        mine.insert(QD_API_Attribute("GOid", "0xmine"));
        objects.insert(mine);
        in.arguments->setValue("objects", SSP_Value_QD_API_ObjectArray(objects));
        return SSP_Interpreter_execute_Out();
    }
    SSP_LanguageProps languageProps() override { return SSP_LanguageProps("JavaScript"); }
    std::vector<std::string> texts;
};

struct FixedBody : SSP_FunctionBody {
    // The text comes back through out, and the default-constructed error means success. The
    // interpreter above receives this text unchanged.
    ErrorPrivate get(RString& out) override {
        out = "return mine();";
        return ErrorPrivate();
    }
};

TEST_F(Layer, AStoredOverrideReplacesTheResultAndRawModeBypassesIt) {
    SmartPtr<OverrideInterpreter> interpreter = new OverrideInterpreter;
    // Registrations are static and shared between tests, so the list is emptied before this
    // interpreter is added and again at the end of the test.
    SSP_Function_External::clear();
    SSP_Function_External::registerInterpreter(interpreter.get());

    // Shelf overrides Collection's qd_api_children with a stored method of
    // the same parameters.
    DC_MethodArray builtin;
    DC_CollectionClassDefinition::instance()->methodsByName("qd_api_children", builtin, false);
    // Exactly one method must bear the name, since builtin[0] supplies the parameter specs for the
    // override below.
    ASSERT_EQ(1, builtin.count());
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    SSP_LanguageProps javascript("JavaScript");
    javascript.setContext("qdjs");
    definition->setLanguage(javascript)
        .setFunction("children")
        .setParamSpecs(builtin[0]->function()->definition()->paramSpecs());
    makeClass("Shelf", {}, DC_CollectionClassDefinition::instance(),
              {new DC_Method("qd_api_children", DC_AccessSpec::PUBLIC,
                             new SSP_Function_External(definition, new FixedBody),
                             SSP_CaptionSpec(), false)});
    const std::string shelf =
        store.add({{"DocumentType", "collection"}, {"QD_DC_InstanceOf", "Shelf"}}, {store.root()});
    // A real child of the shelf. It makes the three answers tell apart: the override gives 0xmine,
    // while raw mode and the built-in method give this object.
    const std::string book = store.add({{"Name", "book"}}, {shelf});

    QD_API_children_In in;
    in.objectIdentifier = shelf.c_str();
    const QD_API_children_Out overridden = layer.children(in);
    ASSERT_FALSE(overridden.error.error()) << describe(overridden.error.impl_());
    EXPECT_EQ("0xmine", goidsOf(overridden.objects));
    EXPECT_EQ((std::vector<std::string>{"return mine();"}), interpreter->texts);
    // The override replaces the built-in method as a whole, so the connection is not asked for the
    // children at all.
    EXPECT_EQ(0u, api.count(QD_API_Operation::children));

    layer.setRawMode(true);
    EXPECT_EQ(book, goidsOf(layer.children(in).objects));
    // Still one text: neither this raw call nor the later one in the context "core" runs the
    // stored body again.
    EXPECT_EQ(1u, interpreter->texts.size());

    // The override is for the context "qdjs" that init set: a call record
    // naming the context "core" finds Collection's method instead.
    layer.setRawMode(false);
    QD_DC_API_call_In core;
    core.objectidentifier = shelf.c_str();
    core.methodname = "qd_api_children";
    core.context = "core";
    const QD_DC_API_call_Out builtinAnswer = layer.call(core);
    ASSERT_FALSE(builtinAnswer.error.error()) << describe(builtinAnswer.error.impl_());
    QD_DC_API_Value objects;
    QD_API_ObjectArray children;
    ASSERT_FALSE(builtinAnswer.parameters.get("objects", objects).error());
    ASSERT_FALSE(objects.get(children).error());
    EXPECT_EQ(book, goidsOf(children));
    EXPECT_EQ(1u, interpreter->texts.size());
    SSP_Function_External::clear();
}

// --- call, construct and the other document-class operations -----------------

// Counter: "order" hands back out parameters; "add" adds one to x; "who"
// names its class. Sub below Counter: "who" adds the superclass's answer.
class Calls : public Layer {
  protected:
    void SetUp() override {
        auto param = [](int32_t type, const char* name, int32_t direction, int32_t order) {
            // The leading :: is needed. Inside the lambda a bare param would name the variable
            // being initialized here and not the helper function.
            SSP_ParamSpec spec = ::param(type, name, SSP_NecessitySpec::REQUIRED, direction);
            spec.order(order);
            return spec;
        };
        // The parameters are listed as b, a, c but carry the orders 2, 1 and 3. An answer sorted
        // by order can thus be told from one that follows the listing.
        const DC_MethodPtr order = lambdaMethod(
            "order",
            specsOf({dc_thisSpec(), param(SSP_Type::T_INTEGER, "b", SSP_InOutSpec::S_OUT, 2),
                     param(SSP_Type::T_INTEGER, "a", SSP_InOutSpec::S_INOUT, 1),
                     param(SSP_Type::T_INTEGER, "c", SSP_InOutSpec::S_IN, 3)}),
            [](DC_API_Private&, SSP_ParametersPtr& list) {
                list->setValue("a", SSP_Value_Integer(10));
                // The error from setValue is handed on as the result of the method, so a failure
                // to store b would show up as a failed call.
                return list->setValue("b", SSP_Value_Integer(20));
            });
        const DC_MethodPtr add = lambdaMethod(
            "add",
            specsOf({dc_thisSpec(), param(SSP_Type::T_INTEGER, "x", SSP_InOutSpec::S_IN, 1),
                     param(SSP_Type::T_INTEGER, "y", SSP_InOutSpec::S_OUT, 2)}),
            [](DC_API_Private&, SSP_ParametersPtr& list) {
                SSP_Value_Integer x;
                list->getValue("x", x);
                return list->setValue("y", SSP_Value_Integer(x.value() + 1));
            });
        counter = makeClass("Counter", {}, DC_ObjectClassDefinition::instance(),
                            {order, add, whoMethod("Counter")});
        // Sub brings only its own "who". "order" and "add" are left to Counter, which the test of
        // inherited methods relies on.
        makeClass("Sub", {}, counter, {whoMethod("Sub")});
    }

    // "who" answers its class's name, after the superclass's answer when
    // there is a superclass method, called through a layer over the running
    // context with "SUPER".
    static DC_MethodPtr whoMethod(const char* cls) {
        return lambdaMethod(
            "who",
            specsOf({dc_thisSpec(), ::param(SSP_Type::T_STRING, "name", SSP_NecessitySpec::REQUIRED,
                                            SSP_InOutSpec::S_OUT)}),
            [cls](DC_API_Private& context, SSP_ParametersPtr& list) {
                std::string name = cls;
                if (std::string(cls) == "Sub") {
                    QD_DC_API inner;
                    // "SUPER" is meant relative to the method that is running, so the inner layer
                    // has to work on the running context and not on one of its own. It borrows the
                    // context (false), because the caller still needs it afterwards.
                    inner.setPriv(&context, false);
                    SSP_Value_Ptr self;
                    list->getValue("qd_this", self);
                    QD_DC_API_call_In up;
                    up.objectidentifier = self.value()->goid();
                    up.classname = "SUPER";
                    up.methodname = "who";
                    const QD_DC_API_call_Out answer = inner.call(up);
                    // An error from the superclass call ends this method with the same reasons,
                    // before any name is set.
                    if (answer.error.error()) return answer.error.impl_();
                    name += "+" + stringOut(answer.parameters, "name");
                }
                return list->setValue("name", SSP_Value_String(name.c_str()));
            });
    }

    std::string storedOf(const char* cls) {
        return store.add({{"QD_DC_InstanceOf", cls}}, {store.root()});
    }

    QD_DC_API_call_In callOn(const std::string& id, const char* method) {
        QD_DC_API_call_In in;
        in.objectidentifier = id.c_str();
        in.methodname = method;
        return in;
    }

    DC_ClassDefinitionPtr counter;
};

TEST_F(Calls, OutParametersComeInTheirOrder) {
    // c is passed before a, and b is not passed at all: an out parameter needs no value from the
    // caller although it is declared as required. The answer leaves out c, which is in only, and
    // keeps a, which is in and out and changes from 1 to 10.
    QD_DC_API_call_In in = callOn(storedOf("Counter"), "order");
    in.parameters.insert("c", QD_DC_API_Value(3));
    in.parameters.insert("a", QD_DC_API_Value(1));
    const QD_DC_API_call_Out out = layer.call(in);
    ASSERT_FALSE(out.error.error()) << describe(out.error.impl_());
    EXPECT_EQ("a b", namesOf(out.parameters));
    EXPECT_EQ(10, integerOut(out.parameters, "a"));
    EXPECT_EQ(20, integerOut(out.parameters, "b"));
    expectIdle();
}

TEST_F(Calls, ByNameOwnClassAndSuper) {
    const std::string sub = storedOf("Sub");
    const QD_DC_API_call_Out own = layer.call(callOn(sub, "who"));
    ASSERT_FALSE(own.error.error()) << describe(own.error.impl_());
    // Sub's method starts with "Sub", calls up through "SUPER" and appends "+" and the answer
    // "Counter".
    EXPECT_EQ("Sub+Counter", stringOut(own.parameters, "name"));
    // Inherited methods are found from the instance's own class.
    QD_DC_API_call_In add = callOn(sub, "add");
    add.parameters.insert("x", QD_DC_API_Value(4));
    EXPECT_EQ(5, integerOut(layer.call(add).parameters, "y"));
    expectIdle();
}

TEST_F(Calls, InContextOutsideAnyMethod) {
    // Neither an object nor a class is named, so the call could only be meant for the method that
    // is running. None is, which gives 70015/9 and no parameters.
    QD_DC_API_call_In in;
    in.methodname = "who";
    const QD_DC_API_call_Out out = layer.call(in);
    EXPECT_TRUE(out.error.isSuchError(70015, 9));
    EXPECT_EQ(0, out.parameters.count());
}

TEST_F(Calls, BySignatureConvertsTheArguments) {
    DC_MethodArray adds;
    counter->methodsByName("add", adds, false);
    const std::string signature = signatureText(*adds[0]);
    const std::string id = storedOf("Counter");
    // Both modes have bit 0 set (1 is binary 01, 3 is 11), which selects the method by its
    // signature. The method name is then not used, as "ignored" shows. The text "41" is converted
    // to the integer the signature asks for, and add answers 42.
    for (int mode : {1, 3}) {
        QD_DC_API_call_In in = callOn(id, "ignored");
        in.mode = mode;
        in.signature = signature.c_str();
        in.parameters.insert("x", QD_DC_API_Value("41"));
        const QD_DC_API_call_Out out = layer.call(in);
        ASSERT_FALSE(out.error.error()) << mode << ": " << describe(out.error.impl_());
        EXPECT_EQ(42, integerOut(out.parameters, "y")) << mode;
    }
    // Mode 2 has bit 0 clear: by name, the signature unused.
    QD_DC_API_call_In byName = callOn(id, "add");
    byName.mode = 2;
    byName.signature = "not a signature";
    byName.parameters.insert("x", QD_DC_API_Value(1));
    EXPECT_EQ(2, integerOut(layer.call(byName).parameters, "y"));

    // A text that is no signature: the reader's error, nothing runs.
    QD_DC_API_call_In bad = callOn(id, "add");
    bad.mode = 1;
    bad.signature = "(Class: Counter";
    // This value can't become an integer either, yet the signature's error is the one reported, so
    // the signature is read before the arguments are converted. The next call keeps the value and
    // mends only the signature, to reach the conversion error.
    bad.parameters.insert("x", QD_DC_API_Value("zz"));
    const QD_DC_API_call_Out refused = layer.call(bad);
    EXPECT_TRUE(refused.error.error());
    EXPECT_EQ(50076, refused.error.impl_().reasons()[refused.error.count() - 1].source());
    EXPECT_EQ(0, refused.parameters.count());

    // An argument that does not convert: 70019, nothing runs.
    bad.signature = signature.c_str();
    EXPECT_TRUE(layer.call(bad).error.isSuchError(70019, 1));
    expectIdle();
}

TEST_F(Calls, ClassDefinitionAndMethodBySignature) {
    QD_DC_API_classDefinition_In in;
    in.classname = "Sub";
    const QD_DC_API_classDefinition_Out found = layer.classDefinition(in);
    EXPECT_FALSE(found.error.error());
    EXPECT_STREQ("Sub", found.classdefinition.name().string());
    in.classname = "Nowhere";
    const QD_DC_API_classDefinition_Out unknown = layer.classDefinition(in);
    EXPECT_TRUE(hasReasons(unknown.error.impl_(), {{70015, 1, "Nowhere"}}));
    // The wrapper in the answer holds no class after a failure, so its state must be checked
    // before it is used.
    EXPECT_FALSE(unknown.classdefinition.impl_().ok());

    DC_MethodArray adds;
    counter->methodsByName("add", adds, false);
    QD_DC_API_methodBySignature_In bySignature;
    bySignature.signature = signatureText(*adds[0]).c_str();
    const QD_DC_API_methodBySignature_Out method = layer.methodBySignature(bySignature);
    EXPECT_FALSE(method.error.error()) << describe(method.error.impl_());
    // Compares addresses: the answer refers to the method object held by the class, not to a copy
    // of it.
    EXPECT_EQ(adds[0].get(), method.method.impl_().get());
    bySignature.signature = "(Class: Counter)";
    EXPECT_TRUE(layer.methodBySignature(bySignature).error.error());
}

TEST_F(Calls, ReadGivesAPointerOrTheServersReasons) {
    const std::string id = storedOf("Sub");
    QD_DC_API_read_In in;
    in.objectidentifier = id.c_str();
    const QD_DC_API_read_Out read = layer.read(in);
    ASSERT_FALSE(read.error.error());
    EXPECT_EQ(id, textOf(read.pointer.objectIdentifier()));
    EXPECT_STREQ("Sub", read.pointer.classDefinition().name().string());
    QD_API_String goid;
    EXPECT_TRUE(read.pointer.object().value("GOid", goid));

    in.objectidentifier = "0xgone";
    const QD_DC_API_read_Out missing = layer.read(in);
    EXPECT_TRUE(hasReasons(missing.error.impl_(), {{1, 9, "0xgone"}, {70015, 11, "0xgone"}}));
    EXPECT_FALSE(missing.pointer.defined());
    // An undefined pointer can still be asked for its identifier and answers with an empty text.
    // The constructor tests below rely on the same behaviour.
    EXPECT_STREQ("", missing.pointer.objectIdentifier().string());
}

// Construction of a collection class below Collection, whose generated
// constructor takes the parent and a name.
class Constructions : public Layer {
  protected:
    void SetUp() override {
        // Box defines no constructor here, so the generated one runs. Broken has one that fails
        // with source 1 before anything is stored, which lets a test see a construction stop
        // halfway.
        makeClass("Box", {memberOf("size", SSP_Type::T_INTEGER)},
                  DC_CollectionClassDefinition::instance());
        makeClass("Broken", {}, DC_ObjectClassDefinition::instance(),
                  {lambdaMethod("constructor", specsOf({dc_thisSpec()}),
                                [](DC_API_Private&, SSP_ParametersPtr&) {
                                    return ssp_error(1, 2, "refused");
                                })});
    }
    // The arguments of the generated constructor, matched by name. The required attributes are
    // passed as an empty object, and the member "size" is not given; the constructions below
    // succeed all the same.
    QD_DC_API_Parameters boxArguments() {
        QD_DC_API_Parameters list;
        list.insert("parentidentifier", QD_DC_API_Value(store.root().c_str()));
        list.insert("Name", QD_DC_API_Value("box"));
        list.insert("qd_requiredattributes", QD_DC_API_Value(QD_API_Object()));
        return list;
    }
};

TEST_F(Constructions, ConstructGivesThePointerOfTheStoredInstance) {
    QD_DC_API_construct_In in;
    in.classname = "Box";
    in.parameters = boxArguments();
    const QD_DC_API_construct_Out out = layer.construct(in);
    ASSERT_FALSE(out.error.error()) << describe(out.error.impl_());
    ASSERT_TRUE(out.pointer.defined());
    // One insert for the whole construction: the instance is stored once, already with its parent
    // and its class.
    EXPECT_EQ(1u, api.count(QD_API_Operation::insert));
    const std::string id = textOf(out.objectidentifier());
    EXPECT_EQ((std::vector<std::string>{store.root()}), store.parentsOf(id));
    EXPECT_EQ("Box", store.value(id, "QD_DC_InstanceOf"));
    expectIdle();
}

TEST_F(Constructions, ConstructorThroughCall) {
    // No object identifier is set, since the object doesn't exist yet. The class name and the
    // method name "constructor" are enough to create it.
    QD_DC_API_call_In in;
    in.classname = "Box";
    in.methodname = "constructor";
    in.parameters = boxArguments();
    const QD_DC_API_call_Out out = layer.call(in);
    ASSERT_FALSE(out.error.error()) << describe(out.error.impl_());
    EXPECT_EQ(1u, api.count(QD_API_Operation::insert));
    // Only out parameters come back; the constructor's are all in.
    EXPECT_EQ("", namesOf(out.parameters));
    expectIdle();
}

TEST_F(Constructions, AFailingConstructorGivesAnEmptyPointer) {
    QD_DC_API_construct_In in;
    in.classname = "Broken";
    const QD_DC_API_construct_Out out = layer.construct(in);
    EXPECT_TRUE(out.error.error());
    // The first reason is the one returned by Broken's constructor, so its error reaches the
    // caller and is not replaced by one of the layer.
    EXPECT_EQ(1, out.error.impl_().reasons()[0].source());
    EXPECT_FALSE(out.pointer.defined());
    EXPECT_STREQ("", out.objectidentifier().string());
    EXPECT_EQ(0, out.parameters.count());
    EXPECT_EQ(0u, api.count(QD_API_Operation::insert));

    in.classname = "Nowhere";
    EXPECT_TRUE(layer.construct(in).error.isSuchError(70015, 1));
    expectIdle();
}

TEST(DCCallRecords, DefaultsAndSharing) {
    QD_DC_API_call_In in;
    EXPECT_EQ(0, in.mode);
    EXPECT_EQ(0, in.parameters.count());
    QD_DC_API_call_In copy(in);
    copy.parameters.insert("x", QD_DC_API_Value(1));
    // The entry was added through the copy but shows in the first record too, because copies share
    // one parameter list. Code that wants to vary a copied record has to give it a list of its
    // own.
    EXPECT_EQ(1, in.parameters.count());
    EXPECT_STREQ("", QD_DC_API_construct_Out().objectidentifier().string());
}

// --- defaults filled from an instance -----------------------------------------

class FillDefaults : public Layer {
  protected:
    // "owner" belongs to Paper and "pages" to Letter, so filling both has to search the superclass
    // as well. Stored members carry the prefix "DC_"; "Size" and "Word" are plain attributes, and
    // "Word" holds a text that is no number.
    void SetUp() override {
        const DC_ClassDefinitionPtr base =
            makeClass("Paper", {memberOf("owner", SSP_Type::T_STRING)});
        makeClass("Letter", {memberOf("pages", SSP_Type::T_INTEGER)}, base);
        letter = store.add({{"QD_DC_InstanceOf", "Letter"},
                            {"DC_owner", "ann"},
                            {"DC_pages", "3"},
                            {"Size", "12"},
                            {"Word", "twelve"}},
                           {store.root()});
    }

    // The check on parsing is not fatal, since a function that returns a value can't use ASSERT.
    // After a bad spec the test goes on with whatever was parsed.
    QD_DC_API_ParamSpecs specs(std::initializer_list<const char*> texts) {
        QD_API_StringArray array;
        for (const char* t : texts) array.insert(t);
        QD_DC_API_ParamSpecs list;
        const QD_API_Error parsed = list.parse(array);
        EXPECT_FALSE(parsed.error()) << describe(parsed.impl_());
        return list;
    }

    // "name=default" of each spec in list order; "@attr" or "%member" for an
    // unfilled default.
    static std::string defaults(const QD_DC_API_ParamSpecs& list) {
        std::string text;
        QD_DC_API_ParamSpec spec;
        for (int i = 0; list.paramspec(i, spec); ++i) {
            if (!text.empty()) text += ' ';
            text += textOf(spec.name()) + "=";
            // The value is tried as an integer first and as text second. A default that was never
            // filled, or that the spec lacks, gives neither and prints as "?".
            const QD_DC_API_Value value = spec.defaultspec().value();
            int n = 0;
            QD_API_String s;
            if (!value.get(n).error())
                text += std::to_string(n);
            else if (!value.get(s).error())
                text += textOf(s);
            else
                text += "?";
        }
        return text;
    }

    std::string letter;
};

TEST_F(FillDefaults, AttributesAndMembersThroughTheSuperclassSortedByOrder) {
    // "@@Size@@" stands for an attribute of the object and "%%owner%%" for a member of its class;
    // 7 is a literal. The specs are given in the order 3, 1, 2, 4, 5 and come out sorted, with the
    // text "12" turned into the integer that size asks for.
    const QD_DC_API_ParamSpecs list =
        specs({"(Type: integer)(Name: size)(Default: @@Size@@)(Order: 3)",
               "(Type: string)(Name: owner)(Default: %%owner%%)(Order: 1)",
               "(Type: integer)(Name: pages)(Default: %%pages%%)(Order: 2)",
               "(Type: string)(Name: missing)(Default: @@Absent@@)(Order: 4)",
               "(Type: integer)(Name: fixed)(Default: 7)(Order: 5)"});
    QD_DC_API_ParamSpecs result;
    const QD_API_Error error = list.filldefaults(letter.c_str(), layer, result);
    ASSERT_FALSE(error.error()) << describe(error.impl_());
    EXPECT_EQ("owner=ann pages=3 size=12 missing=? fixed=7", defaults(result));
    // The attribute the object lacks keeps its fill.
    QD_DC_API_ParamSpec missing;
    ASSERT_TRUE(result.paramspec("missing", missing));
    EXPECT_FALSE(missing.defaultspec().defined());
}

TEST_F(FillDefaults, LiteralOnlyListsNeverReadTheInstance) {
    const QD_DC_API_ParamSpecs list = specs(
        {"(Type: integer)(Name: b)(Default: 2)(Order: 2)", "(Type: integer)(Name: a)(Order: 1)"});
    QD_DC_API_ParamSpecs result;
    api.clearCalls();
    // No object has this identifier, so the fill could not succeed if it read the instance. The
    // list is still sorted: a has no default but the order 1, and so comes before b.
    EXPECT_FALSE(list.filldefaults("0xnothing", layer, result).error());
    EXPECT_TRUE(api.names().empty());
    EXPECT_EQ("a=? b=2", defaults(result));
}

TEST_F(FillDefaults, FailuresAreReportedAndTheResultKept) {
    // A list with contents is handed in as the result, so that the last check can tell an
    // untouched result from an emptied one after three failures.
    QD_DC_API_ParamSpecs result = specs({"(Type: integer)(Name: kept)"});
    const QD_DC_API_ParamSpecs noMember = specs({"(Type: string)(Name: m)(Default: %%nobody%%)"});
    EXPECT_TRUE(hasReasons(noMember.filldefaults(letter.c_str(), layer, result).impl_(),
                           {{50081, 2, "nobody", "Letter"}}));
    const QD_DC_API_ParamSpecs notANumber = specs({"(Type: integer)(Name: n)(Default: @@Word@@)"});
    const QD_API_Error wrongType = notANumber.filldefaults(letter.c_str(), layer, result);
    EXPECT_TRUE(wrongType.isSuchError(50081, 3));
    // The reason 50081/3 doesn't stand alone: at least one more comes with it for the failed
    // conversion of "twelve".
    EXPECT_GT(wrongType.count(), 1);
    // The same list gave 50081/2 above. With a missing object the read error comes instead, so the
    // object is read before the member is looked up.
    EXPECT_TRUE(hasReasons(noMember.filldefaults("0xgone", layer, result).impl_(),
                           {{1, 9, "0xgone"}, {70015, 11, "0xgone"}}));
    EXPECT_EQ("kept=?", defaults(result));
}

TEST_F(FillDefaults, AnInstanceWithoutClassFillsNoMember) {
    // A stored object always reads with a class; the filling on its own
    // meets one without.
    const QD_DC_API_ParamSpecs list =
        specs({"(Type: string)(Name: m)(Default: %%owner%%)(Order: 2)",
               "(Type: integer)(Name: n)(Default: 4)(Order: 1)"});
    SSP_ParamSpecs result;
    const DC_PtrPtr classless = new DC_Ptr();
    EXPECT_TRUE(hasReasons(DC_FillDefaults::fill(list.impl_(), *context, *classless, result),
                           {{50081, 1}}));
    // The literal n has order 1 and is filled before m fails, and it stays in the result. At this
    // level a failure can leave a partial list, whereas filldefaults above kept the caller's list
    // as it was.
    EXPECT_EQ(1, result.count());
    EXPECT_TRUE(result.contains("n"));
}

TEST_F(FillDefaults, TheListItselfAsResult) {
    QD_DC_API_ParamSpecs list = specs({"(Type: string)(Name: owner)(Default: %%owner%%)"});
    // Source and result are the same list here. The fill must not clear or overwrite the result
    // while it still reads the specs, or the owner would be lost.
    ASSERT_FALSE(list.filldefaults(letter.c_str(), layer, list).error());
    EXPECT_EQ("owner=ann", defaults(list));
}

// A pointer argument of a call by signature reads the object it names.
TEST_F(Calls, PointerArgumentsAreReadInstances) {
    SSP_ParametersPtr in = new SSP_Parameters;
    const std::string id = storedOf("Counter");
    in->insert(SSP_Variable("p", new SSP_Value_String(id.c_str())));
    SSP_ParametersPtr out;
    // The declared type decides the conversion: the argument arrives as a plain text, and because
    // the spec asks for a pointer the text is taken as an identifier and the object is read from
    // the server.
    const SSP_ParamSpecs pointer = specsOf({::param(SSP_Type::T_QD_DC_API_POINTER, "p")});
    ASSERT_FALSE(DC_TypeConverter::convert(*context, pointer, in, out).error());
    SSP_Value_Ptr read;
    ASSERT_FALSE(out->getValue("p", read).error());
    EXPECT_EQ(id, textOf(read.value()->goid()));

    in = new SSP_Parameters;
    in->insert(SSP_Variable("p", new SSP_Value_String("0xgone")));
    EXPECT_TRUE(hasReasons(DC_TypeConverter::convert(*context, pointer, in, out),
                           {{1, 9, "0xgone"}, {70015, 11, "0xgone"}}));
    // out still held the pointer from the first conversion. The count of 0 shows that a failed
    // conversion doesn't leave that earlier result behind.
    EXPECT_EQ(0, out->count());
}

}  // namespace
