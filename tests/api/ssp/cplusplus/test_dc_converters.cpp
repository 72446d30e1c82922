#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/dc_converters.h"
#include "api/ssp/cplusplus/dc_persistent.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

// --- distinctive field values and a text of what a list holds ----------------

QD_API_Object objectWith(const char* key, const char* value) {
    QD_API_Object object;
    object.insert(QD_API_Attribute(key, value));
    return object;
}

void fill(QD_API_String& s, int seed) {
    s = ("s" + std::to_string(seed)).c_str();
}
void fill(int32_t& n, int seed) {
    n = 100 + seed;
}
void fill(QD_API_StringArray& a, int seed) {
    a.insert(("a" + std::to_string(seed)).c_str());
    a.insert("z");
}
void fill(QD_API_Object& o, int seed) {
    o = objectWith("K", std::to_string(seed).c_str());
}
void fill(QD_API_ObjectArray& a, int seed) {
    for (int i = 0; i <= seed % 3; ++i) a.insert(objectWith("N", std::to_string(i).c_str()));
}
void fill(QD_API_Content& c, int seed) {
    c = QD_API_Content(QD_API_String(std::to_string(seed).c_str()));
}

// "name:type=value" for each parameter in name order.
std::string describe(const SSP_ParametersPtr& list) {
    std::string text;
    SSP_ParametersPtr sorted = new SSP_Parameters;
    RString name;
    SSP_ValuePtr value;
    std::vector<std::pair<std::string, SSP_ValuePtr>> entries;
    for (int i = 0; list->get(i, name, value); ++i) entries.push_back({name.c_str(), value});
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [n, v] : entries) {
        if (!text.empty()) text += ' ';
        text += n + ":" + SSP_Type::string(v->type()).c_str() + "=";
        switch (v->type().code()) {
            case SSP_Type::T_STRING:
                text += static_cast<SSP_Value_String&>(*v).value().c_str();
                break;
            case SSP_Type::T_INTEGER:
                text += std::to_string(static_cast<SSP_Value_Integer&>(*v).value());
                break;
            case SSP_Type::T_QD_API_STRINGARRAY:
                text +=
                    std::to_string(static_cast<SSP_Value_QD_API_StringArray&>(*v).value().count());
                break;
            case SSP_Type::T_QD_API_OBJECT: {
                QD_API_String k;
                static_cast<SSP_Value_QD_API_Object&>(*v).value().value("K", k);
                text += k.string();
                break;
            }
            case SSP_Type::T_QD_API_OBJECTARRAY:
                text +=
                    std::to_string(static_cast<SSP_Value_QD_API_ObjectArray&>(*v).value().count());
                break;
            case SSP_Type::T_QD_API_CONTENT:
                text += static_cast<SSP_Value_QD_API_Content&>(*v).value().hasStream_() ? "stream"
                                                                                        : "none";
                break;
            default:
                text += "?";
        }
    }
    return text;
}

// The parameter names and types of the operation table, in name order.
struct Row {
    const char* op;
    const char* in;
    const char* out;
};

const Row kTable[] = {
    {"checkIn", "comment:string mode:integer objectquery:string version:string", ""},
    {"checkOut", "mode:integer objectquery:string version:string", ""},
    {"children", "attributeselector:QD_API_StringArray objectquery:string parameters:QD_API_Object",
     "objects:QD_API_ObjectArray"},
    {"configurationHistory", "", "objects:QD_API_ObjectArray"},
    {"content", "mode:integer parameters:QD_API_Object", "content:QD_API_Content"},
    {"copy", "destinationparentidentifier:string", "object:QD_API_Object"},
    {"dstAnchors", "attributeselector:QD_API_StringArray objectquery:string",
     "objects:QD_API_ObjectArray"},
    {"dstOfSrcAnchor", "attributeselector:QD_API_StringArray", "object:QD_API_Object"},
    {"freeVersion", "attributeselector:QD_API_StringArray version:string", "object:QD_API_Object"},
    {"history", "attributeselector:QD_API_StringArray objectquery:string",
     "objects:QD_API_ObjectArray"},
    {"insertVersion",
     "attributeselector:QD_API_StringArray comment:string content:QD_API_Content mode:integer "
     "object:QD_API_Object parameters:QD_API_Object version:string",
     "object:QD_API_Object"},
    {"link", "destinationparentidentifier:string", ""},
    {"linkVersion", "destinationparentidentifier:string version:string", ""},
    {"lock", "mode:integer objectquery:string", ""},
    {"mergeConfiguration", "mode:integer version:string", "progressidentifier:string"},
    {"move", "destinationparentidentifier:string sourceparentidentifier:string", ""},
    {"objectByAnchor", "attributeselector:QD_API_StringArray", "object:QD_API_Object"},
    {"parents", "attributeselector:QD_API_StringArray objectquery:string",
     "objects:QD_API_ObjectArray"},
    {"remove", "mode:integer objectquery:string parentidentifier:string", ""},
    {"removeConfiguration", "version:string", ""},
    {"removeVersion", "mode:integer version:string", ""},
    {"restoreConfiguration", "mode:integer version:string", "progressidentifier:string"},
    {"revert", "mode:integer objectquery:string version:string", ""},
    {"saveConfiguration",
     "attributeselector:QD_API_StringArray comment:string mode:integer version:string",
     "object:QD_API_Object progressidentifier:string"},
    {"setCommittedVersion", "attributeselector:QD_API_StringArray version:string",
     "object:QD_API_Object"},
    {"srcAnchors", "attributeselector:QD_API_StringArray mode:integer objectquery:string",
     "objects:QD_API_ObjectArray"},
    {"srcsOfDst", "attributeselector:QD_API_StringArray objectquery:string",
     "objects:QD_API_ObjectArray"},
    {"unlock", "mode:integer objectquery:string", ""},
};

const Row& rowOf(const std::string& op) {
    for (const Row& row : kTable)
        if (op == row.op) return row;
    ADD_FAILURE() << "no row for " << op;
    return kTable[0];
}

// "name:type" of each entry of a description.
std::string namesAndTypes(const std::string& described) {
    std::string out;
    size_t start = 0;
    while (start < described.size()) {
        size_t end = described.find(' ', start);
        if (end == std::string::npos) end = described.size();
        const std::string entry = described.substr(start, end - start);
        if (!out.empty()) out += ' ';
        out += entry.substr(0, entry.find('='));
        start = end + 1;
    }
    return out;
}

// A list holding "qd_this" on an instance whose object has that GOid.
SSP_ParametersPtr listWithThis(const char* goid) {
    DC_PtrPtr instance = new DC_Ptr(builtinObject("Thing"));
    if (goid != nullptr)
        instance->impl(std::make_unique<DC_PtrImpl_Persistent>(objectWith("GOid", goid)));
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("qd_this", new SSP_Value_Ptr(instance)));
    return list;
}

// The whole road of one operation: in2params gives the table's parameters;
// params2in gives back every field and the object identifier from
// "qd_this"; out2params and params2out carry every result.
template <class In, class Out, class FillIn, class FillOut>
void roundTrip(const char* op, FillIn fillIn, FillOut fillOut) {
    SCOPED_TRACE(op);
    const Row& row = rowOf(op);
    In in;
    fillIn(in);
    SSP_ParametersPtr params;
    in2params(in, params);
    ASSERT_TRUE(params.ok());
    const std::string described = describe(params);
    EXPECT_EQ(row.in, namesAndTypes(described));

    // The method's list: qd_this and the in parameters, as a method sees them.
    SSP_ParametersPtr methodList = listWithThis("0xGO");
    RString name;
    SSP_ValuePtr value;
    for (int i = 0; params->get(i, name, value); ++i) methodList->insert(SSP_Variable(name, value));
    In back;
    params2in(methodList, back);
    EXPECT_STREQ("0xGO", back.objectIdentifier.string());
    SSP_ParametersPtr again;
    in2params(back, again);
    EXPECT_EQ(described, describe(again));

    // Results: the method's list declares the out parameters (empty values).
    Out out;
    fillOut(out);
    SSP_ParametersPtr results = new SSP_Parameters;
    const std::string outs = row.out;
    size_t start = 0;
    while (start < outs.size()) {
        size_t end = outs.find(' ', start);
        if (end == std::string::npos) end = outs.size();
        const std::string entry = outs.substr(start, end - start);
        const std::string n = entry.substr(0, entry.find(':'));
        const std::string type = entry.substr(entry.find(':') + 1);
        for (int code = 1; code <= SSP_Type::kLastCode; ++code)
            if (type == SSP_Type::string(code).c_str())
                results->insert(SSP_Variable(n.c_str(), SSP_TypeSpec(code).value()));
        start = end + 1;
    }
    const std::string emptyResults = describe(results);
    out2params(out, results);
    EXPECT_EQ(row.out, namesAndTypes(describe(results)));
    if (!outs.empty()) {
        EXPECT_NE(emptyResults, describe(results));
    }
    Out received;
    params2out(results, received);
    SSP_ParametersPtr check = new SSP_Parameters;
    for (int i = 0; results->get(i, name, value); ++i)
        check->insert(SSP_Variable(name, value->copy()));
    out2params(received, check);
    EXPECT_EQ(describe(results), describe(check));
}

#define FIELD_(member) fill(r.member, seed++);
#define ROUND_TRIP_(op, inFields, outFields)        \
    roundTrip<QD_API_##op##_In, QD_API_##op##_Out>( \
        #op,                                        \
        [](QD_API_##op##_In& r) {                   \
            int seed = 1;                           \
            (void)seed;                             \
            inFields                                \
        },                                          \
        [](QD_API_##op##_Out& r) {                  \
            int seed = 50;                          \
            (void)seed;                             \
            (void)r;                                \
            outFields                               \
        });

TEST(DCConverters, EveryOperationsTableRowRoundTrips){
    ROUND_TRIP_(checkIn, FIELD_(version) FIELD_(comment) FIELD_(mode) FIELD_(objectQuery), )
        ROUND_TRIP_(checkOut, FIELD_(version) FIELD_(mode) FIELD_(objectQuery), ) ROUND_TRIP_(
            children, FIELD_(attributeSelector) FIELD_(objectQuery) FIELD_(parameters),
            FIELD_(objects)) ROUND_TRIP_(configurationHistory, , FIELD_(objects))
            ROUND_TRIP_(content, FIELD_(parameters) FIELD_(mode), FIELD_(content)) ROUND_TRIP_(
                copy, FIELD_(destinationParentIdentifier),
                FIELD_(object)) ROUND_TRIP_(dstAnchors,
                                            FIELD_(attributeSelector) FIELD_(objectQuery),
                                            FIELD_(objects))
                ROUND_TRIP_(dstOfSrcAnchor, FIELD_(attributeSelector), FIELD_(object)) ROUND_TRIP_(
                    freeVersion, FIELD_(version) FIELD_(attributeSelector),
                    FIELD_(object)) ROUND_TRIP_(history,
                                                FIELD_(attributeSelector) FIELD_(objectQuery),
                                                FIELD_(objects))
                    ROUND_TRIP_(insertVersion,
                                FIELD_(version) FIELD_(object) FIELD_(content) FIELD_(parameters)
                                    FIELD_(comment) FIELD_(attributeSelector) FIELD_(mode),
                                FIELD_(object)) ROUND_TRIP_(link,
                                                            FIELD_(destinationParentIdentifier), )
                        ROUND_TRIP_(linkVersion,
                                    FIELD_(destinationParentIdentifier) FIELD_(version), )
                            ROUND_TRIP_(lock, FIELD_(mode) FIELD_(objectQuery), )
                                ROUND_TRIP_(mergeConfiguration, FIELD_(version) FIELD_(mode),
                                            FIELD_(progressIdentifier))
                                    ROUND_TRIP_(move,
                                                FIELD_(sourceParentIdentifier)
                                                    FIELD_(destinationParentIdentifier), )
                                        ROUND_TRIP_(
                                            objectByAnchor,
                                            FIELD_(attributeSelector),
                                            FIELD_(object)) ROUND_TRIP_(parents,
                                                                        FIELD_(attributeSelector)
                                                                            FIELD_(objectQuery),
                                                                        FIELD_(objects))
                                            ROUND_TRIP_(
                                                remove,
                                                FIELD_(parentIdentifier) FIELD_(mode) FIELD_(
                                                    objectQuery), ) ROUND_TRIP_(removeConfiguration,
                                                                                FIELD_(version), )
                                                ROUND_TRIP_(
                                                    removeVersion, FIELD_(version) FIELD_(mode), )
                                                    ROUND_TRIP_(
                                                        restoreConfiguration,
                                                        FIELD_(version)
                                                            FIELD_(mode),
                                                        FIELD_(progressIdentifier))
                                                        ROUND_TRIP_(
                                                            revert,
                                                            FIELD_(version)
                                                                FIELD_(mode) FIELD_(objectQuery), )
                                                            ROUND_TRIP_(
                                                                saveConfiguration,
                                                                FIELD_(version) FIELD_(comment)
                                                                    FIELD_(attributeSelector)
                                                                        FIELD_(mode),
                                                                FIELD_(object)
                                                                    FIELD_(progressIdentifier))
                                                                ROUND_TRIP_(
                                                                    setCommittedVersion,
                                                                    FIELD_(version)
                                                                        FIELD_(attributeSelector),
                                                                    FIELD_(object))
                                                                    ROUND_TRIP_(
                                                                        srcAnchors,
                                                                        FIELD_(attributeSelector)
                                                                            FIELD_(mode)
                                                                                FIELD_(objectQuery),
                                                                        FIELD_(objects))
                                                                        ROUND_TRIP_(
                                                                            srcsOfDst,
                                                                            FIELD_(
                                                                                attributeSelector)
                                                                                FIELD_(objectQuery),
                                                                            FIELD_(objects))
                                                                            ROUND_TRIP_(
                                                                                unlock,
                                                                                FIELD_(mode) FIELD_(
                                                                                    objectQuery), )}

TEST(DCConverters, In2paramsMakesANewListAndLeavesTheOldOne) {
    SSP_ParametersPtr params = new SSP_Parameters;
    params->insert(SSP_Variable("stale", new SSP_Value_Integer(1)));
    const SSP_ParametersPtr old = params;
    QD_API_lock_In in;
    in.mode = 3;
    in2params(in, params);
    EXPECT_NE(old.get(), params.get());
    EXPECT_EQ(1, old->count());
    EXPECT_EQ("mode:integer=3 objectquery:string=", describe(params));
    // Empty fields are parameters too; the identifier never is.
    QD_API_configurationHistory_In history;
    history.objectIdentifier = "0x1";
    in2params(history, params);
    EXPECT_EQ(0, params->count());
}

TEST(DCConverters, ObjectIdentifierFromQdThis) {
    QD_API_configurationHistory_In in;
    in.objectIdentifier = "given";
    params2in(new SSP_Parameters, in);
    EXPECT_STREQ("given", in.objectIdentifier.string());
    // "qd_this" holding no instance pointer leaves it too.
    SSP_ParametersPtr notPointer = new SSP_Parameters;
    notPointer->insert(SSP_Variable("qd_this", new SSP_Value_String("0x9")));
    params2in(notPointer, in);
    EXPECT_STREQ("given", in.objectIdentifier.string());
    SSP_ParametersPtr nilPointer = new SSP_Parameters;
    nilPointer->insert(SSP_Variable("qd_this", new SSP_Value_Ptr()));
    params2in(nilPointer, in);
    EXPECT_STREQ("", in.objectIdentifier.string());
    in.objectIdentifier = "given";
    params2in(listWithThis(nullptr), in);
    EXPECT_STREQ("", in.objectIdentifier.string());
    params2in(listWithThis("0x77"), in);
    EXPECT_STREQ("0x77", in.objectIdentifier.string());
}

TEST(DCConverters, FieldsTakeOnlyFittingValues) {
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("mode", new SSP_Value_String("7")));
    list->insert(SSP_Variable("version", new SSP_Value_Integer(2)));
    QD_API_removeVersion_In in;
    in.mode = 4;
    in.version = "v";
    params2in(list, in);
    EXPECT_EQ(4, in.mode);
    EXPECT_STREQ("v", in.version.string());
    // An integer takes a boolean.
    SSP_ParametersPtr truth = new SSP_Parameters;
    truth->insert(SSP_Variable("mode", new SSP_Value_Boolean(true)));
    params2in(truth, in);
    EXPECT_EQ(1, in.mode);
    // A parameter without value leaves the field.
    SSP_ParametersPtr noValue = new SSP_Parameters;
    noValue->insert(SSP_Variable("version", SSP_ValuePtr()));
    params2in(noValue, in);
    EXPECT_STREQ("v", in.version.string());
}

TEST(DCConverters, StringsAreCutAtNulExceptProgressIdentifiers) {
    const RString withNul("ab\0cd", 5);
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("version", new SSP_Value_String(withNul)));
    list->insert(SSP_Variable("progressidentifier", new SSP_Value_String(withNul)));
    QD_API_mergeConfiguration_In in;
    params2in(list, in);
    EXPECT_EQ(2, in.version.length());
    QD_API_mergeConfiguration_Out out;
    params2out(list, out);
    EXPECT_EQ(5, out.progressIdentifier.length());
}

TEST(DCConverters, Out2paramsNeverGrowsTheList) {
    QD_API_children_Out out;
    out.objects.insert(objectWith("K", "1"));
    SSP_ParametersPtr list = new SSP_Parameters;
    out2params(out, list);
    EXPECT_EQ(0, list->count());
    QD_API_children_Out received;
    params2out(list, received);
    EXPECT_EQ(0, received.objects.count());
    // A result of another type is refused and the parameter keeps its value.
    list->insert(SSP_Variable("objects", new SSP_Value_Integer(5)));
    out2params(out, list);
    EXPECT_EQ("objects:integer=5", describe(list));
}

TEST(DCConverters, InsertVersionObjectIsInAndOut) {
    QD_API_insertVersion_In in;
    in.object = objectWith("K", "in");
    SSP_ParametersPtr list;
    in2params(in, list);
    QD_API_insertVersion_Out out;
    out.object = objectWith("K", "out");
    out2params(out, list);
    QD_API_insertVersion_Out received;
    params2out(list, received);
    QD_API_String k;
    received.object.value("K", k);
    EXPECT_STREQ("out", k.string());
}

TEST(DCConverters, CopyLeavesItsAttributeSelectorOut) {
    QD_API_copy_In in;
    in.attributeSelector.insert("Title");
    SSP_ParametersPtr list;
    in2params(in, list);
    EXPECT_FALSE(list->contains("attributeselector"));
    list->insert(
        SSP_Variable("attributeselector", new SSP_Value_QD_API_StringArray(in.attributeSelector)));
    QD_API_copy_In back;
    params2in(list, back);
    EXPECT_EQ(0, back.attributeSelector.count());
}

TEST(DCConverters, ErrorOnlyOutputsChangeNothing) {
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("object", new SSP_Value_QD_API_Object(objectWith("K", "x"))));
    QD_API_lock_Out out;
    out.error = QD_API_Error(QD_API_String("e"));
    out2params(out, list);
    params2out(list, out);
    EXPECT_EQ("object:QD_API_Object=x", describe(list));
    EXPECT_EQ(1, out.error.count());
}

}  // namespace
