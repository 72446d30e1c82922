// The routed client API methods of the built-in classes, through a layer
// that is not raw over the recording stand-in and its object store.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/builtin_util.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "support/recording_api.h"
#include "support/recording_store.h"

namespace {

typedef QD_API_Operation Op;

std::string goidOf(const QD_API_Object& object) {
    QD_API_String goid;
    object.value("GOid", goid);
    return goid.string();
}

// What the notifications of the test classes saw, in order: "<method>
// <collection> <mode> <object>" and how many operations of the kind under
// test the connection had received by then.
struct Events {
    std::vector<std::string> seen;
    std::set<std::string> vetoes;  // "<method> <collection>" that refuse
    // Read by each notification and by the probe constructor, so it must be set before either
    // runs; the fixture's constructor does that.
    RecordingAPI* api = nullptr;
    // Selects the operation whose call count ends each record: with one call under test, "@0"
    // means the notification ran before it and "@1" after it. A test of another operation sets
    // this first.
    Op counted = Op::move;
};

// A notification that records itself and refuses where the test says.
struct RecordingNotify : SSP_Function {
    RecordingNotify(const SSP_FunctionDefinitionPtr& definition, const char* name, Events& events)
        : SSP_Function(definition), name(name), events(events) {}
    // Kept as a pointer, not copied, so the text has to outlive the function object.
    const char* name;
    Events& events;

  protected:
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr& arguments) override {
        // The collection being told arrives as "qd_this", while the object being added or removed
        // arrives as "object".
        SSP_Value_Ptr self;
        arguments->getValue("qd_this", self);
        SSP_Value_String mode;
        arguments->getValue("mode", mode);
        SSP_Value_QD_API_Object object;
        arguments->getValue("object", object);
        // Method and collection form the key that `vetoes` is searched for, such as "pre_addChild
        // 0x5", so one collection can refuse while another of the same class agrees.
        const std::string target = std::string(name) + " " + self.value()->goid().string();
        // Recorded before the veto is looked up, so a refusing notification is counted among those
        // seen.
        events.seen.push_back(target + " " + mode.value().c_str() + " " + goidOf(object.value()) +
                              " @" + std::to_string(events.api->count(events.counted)));
        if (events.vetoes.count(target) != 0) return ssp_error(7, 7, target.c_str());
        return ErrorPrivate();
    }
};

// A constructor that notes the requests made before and after the rest of
// the chain (its superclass's constructors) ran.
struct ProbeConstructor : SSP_Function {
    ProbeConstructor(const SSP_FunctionDefinitionPtr& definition, Events& events)
        : SSP_Function(definition), events(events) {}
    Events& events;

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override {
        // The superclass's constructors run inside construct_super, so the difference in logged
        // calls is what they requested. Zero means the insert had not been sent when they
        // returned.
        const size_t before = events.api->calls().size();
        DC_MethodPtr called;
        const ErrorPrivate result = context.construct_super(arguments, SSP_LanguageProps(), called);
        events.seen.push_back("chain made " + std::to_string(events.api->calls().size() - before) +
                              " requests");
        // Handed on as it came, so that a failing superclass constructor also fails the
        // construction of the probe.
        return result;
    }
};

// "Tracked", a Collection whose notifications record, and "Probe", a
// Document whose constructor counts requests; offered beside the built-in
// classes.
class TestClasses : public DC_ClassRepository {
  public:
    explicit TestClasses(Events& events) {
        tracked_ = new DC_ClassDefinition("Tracked");
        tracked_->add(DC_CollectionClassDefinition::instance());
        // The notifications are found by walking Collection's own methods, so a notification added
        // there is recorded by Tracked without a change here.
        const DC_MethodArray& collection = DC_CollectionClassDefinition::instance()->ownMethods();
        for (int i = 0; i < collection.count(); ++i) {
            const DC_Method& method = *collection[i];
            if (!method.name().startsWith("qd_notify_")) continue;
            // Reusing the inherited method's definition gives the override the same parameters.
            // The 10 skips "qd_notify_", which turns "qd_notify_pre_addChild" into the
            // "pre_addChild" that the tests expect.
            tracked_->add(new DC_Method(method.name(), DC_AccessSpec::PUBLIC,
                                        new RecordingNotify(method.function()->definition(),
                                                            method.name().c_str() + 10, events),
                                        SSP_CaptionSpec(), false));
        }
        EXPECT_FALSE(tracked_->commit().error());
        probe_ = new DC_ClassDefinition("Probe");
        probe_->add(DC_DocumentClassDefinition::instance());
        // Picked by position: index 1 among Document's own methods has to be the constructor whose
        // parameters the probe takes over. Reordering those methods means changing this index.
        const DC_MethodPtr& byDefault = DC_DocumentClassDefinition::instance()->ownMethods()[1];
        probe_->add(new DC_Method("constructor", DC_AccessSpec::PUBLIC,
                                  new ProbeConstructor(byDefault->function()->definition(), events),
                                  SSP_CaptionSpec(), true));
        EXPECT_FALSE(probe_->commit().error());
    }
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository*) override {
        // An unknown name gives an empty pointer and success, since not having a class is no error
        // for a repository.
        result = name == "Tracked" ? tracked_ : name == "Probe" ? probe_ : DC_ClassDefinitionPtr();
        return ErrorPrivate();
    }
    ErrorPrivate visibleClasses(SortedArray<RString>&) override { return ErrorPrivate(); }
    const char* name() const override { return "Test Repository"; }

  private:
    DC_ClassDefinitionPtr tracked_;
    DC_ClassDefinitionPtr probe_;
};

const RecordingStore::AttributeList kWritable = {{"QD_EffectiveAccess", "WRITE_ACCESS"}};

// Takes its list by value, so the caller's list stays as it was; the write access goes on the end.
RecordingStore::AttributeList attributes(RecordingStore::AttributeList more) {
    more.insert(more.end(), kWritable.begin(), kWritable.end());
    return more;
}

// Builds the layer over the recorded connection and offers the test classes to it. Collections are
// Tracked unless a test names another class, so a test picks the plain "Collection" for those
// whose notifications it does not want in `events.seen`.
class RoutedMethods : public ::testing::Test {
  protected:
    RoutedMethods() {
        events.api = &api;
        store.add({{"Name", "qd_documentclasses"}, {"DocumentType", "collection"}});
        layer.priv()->classes().add(new TestClasses(events));
    }

    std::string collection(const char* name, std::vector<std::string> parents,
                           const char* cls = "Tracked") {
        // The parent count is written once, from the parents given here: {p, q} is stored as "2".
        // The removal tests rely on it to tell a collection with another parent from one about to
        // lose its last.
        return store.add(attributes({{"Name", name},
                                     {"DocumentType", "collection"},
                                     {"QD_DC_InstanceOf", cls},
                                     {"QD_RealParentCount", std::to_string(parents.size())}}),
                         parents);
    }
    std::string document(const char* name, std::vector<std::string> parents) {
        // Unlike a collection, a document gets no QD_DC_InstanceOf attribute, so the object itself
        // names no class.
        return store.add(attributes({{"Name", name}, {"DocumentType", "text"}}), parents);
    }

    // The GOids of the calls of op, in order.
    template <Op op>
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        // Usable just for operations whose input record has an objectIdentifier; others do not
        // compile.
        for (size_t i = 0; i < api.count(op); ++i)
            out.push_back(api.input<op>(i).objectIdentifier.string());
        return out;
    }

    // The reasons the method returned; the layer's call adds its own
    // ("70015/8", the method that failed) after them.
    std::string reasons(const QD_API_Error& error) {
        std::string text = reasonsOf(error.impl_());
        // The search text starts with a blank, so at least one reason must stand before the
        // layer's own: "1/7[refused] 70015/8[...]" becomes "1/7[refused]". Text without that entry
        // is returned whole.
        const size_t layer = text.find(" 70015/8[");
        return layer == std::string::npos ? text : text.substr(0, layer);
    }

    // The order of these members matters: the store and the layer are built on `api`, and the
    // functions in the layer's classes refer to `events`. Being declared last, the layer is
    // destroyed first.
    RecordingAPI api;
    RecordingStore store{api};
    Events events;
    QD_DC_API layer{&api, false, false};
};

typedef std::vector<std::string> Strings;

// Each forwarder makes its one operation with the instance's GOid and the
// record's defaults, and hands the connection's reasons back unchanged.
TEST_F(RoutedMethods, ForwardersMakeOneOperationEach) {
    const std::string doc = document("d", {store.root()});
    const std::string folder = collection("f", {store.root()}, "Collection");
// The operation's name yields the input record, the layer method and the enumerator. Further
// arguments are a statement that fills in the record before the call. The calls are cleared first,
// so the checks after each use see that use alone. Just the named operation is counted; other
// requests the layer makes on the way do not matter.
#define FORWARDED(op, target, ...)                            \
    {                                                         \
        api.clearCalls();                                     \
        QD_API_##op##_In in;                                  \
        in.objectIdentifier = target.c_str();                 \
        __VA_ARGS__;                                          \
        layer.op(in);                                         \
        EXPECT_EQ(1u, api.count(Op::op)) << #op;              \
        EXPECT_EQ(Strings{target}, targets<Op::op>()) << #op; \
    }
    FORWARDED(parents, doc);
    FORWARDED(srcAnchors, doc);
    EXPECT_EQ(0, api.input<Op::srcAnchors>().mode);
    FORWARDED(dstAnchors, doc);
    FORWARDED(content, doc);
    // The mode was not set above, so 1 is the default that arrives for content, whereas
    // srcAnchors, removeVersion and saveConfiguration arrive with 0.
    EXPECT_EQ(1, api.input<Op::content>().mode);
    FORWARDED(history, doc);
    FORWARDED(linkVersion, doc, in.version = "1.1");
    EXPECT_STREQ("1.1", api.input<Op::linkVersion>().version.string());
    FORWARDED(insertVersion, doc, in.version = "2");
    FORWARDED(removeVersion, doc, in.version = "2");
    EXPECT_EQ(0, api.input<Op::removeVersion>().mode);
    FORWARDED(freeVersion, doc, in.version = "2");
    FORWARDED(setCommittedVersion, doc, in.version = "2");
    FORWARDED(dstOfSrcAnchor, doc);
    FORWARDED(srcsOfDst, doc);
    FORWARDED(objectByAnchor, doc);
    // From here on the target is the folder, since these methods are reached through a Collection
    // instance.
    FORWARDED(children, folder, in.objectQuery = "Name=x");
    EXPECT_STREQ("Name=x", api.input<Op::children>().objectQuery.string());
    FORWARDED(configurationHistory, folder);
    FORWARDED(saveConfiguration, folder);
    EXPECT_EQ(0, api.input<Op::saveConfiguration>().mode);
    EXPECT_EQ(0, api.input<Op::saveConfiguration>().version.length());
    FORWARDED(restoreConfiguration, folder, in.version = "3");
    FORWARDED(mergeConfiguration, folder, in.version = "3");
    FORWARDED(removeConfiguration, folder, in.version = "3");
#undef FORWARDED
}

TEST_F(RoutedMethods, AFailingForwardedOperationKeepsTheConnectionsReasonsAndResults) {
    const std::string doc = document("d", {store.root()});
    QD_API_freeVersion_Out refused;
    refused.error = RecordingAPI::reason(1, 7, "refused");
    // The answer carries an object as well as an error, to show that a failure does not drop the
    // results that came with it.
    refused.object.insert(QD_API_Attribute("GOid", "0x999"));
    api.respond<Op::freeVersion>(refused);
    SSP_Value_Ptr instance;
    ASSERT_FALSE(layer.priv()->read(RString(doc.c_str()), instance).error());
    SSP_ParametersPtr list = new SSP_Parameters;
    list->insert(SSP_Variable("version", new SSP_Value_String("1")));
    list->insert(SSP_Variable("objectidentifier", new SSP_Value_String("0x1")));
    // An empty slot for the result: the method's object is read back from the same entry after the
    // call.
    list->insert(SSP_Variable("object", new SSP_Value_QD_API_Object));
    const DC_MethodArray& base = DC_BaseClassDefinition::instance()->ownMethods();
    DC_MethodPtr freeVersion;
    for (int i = 0; i < base.count(); ++i)
        if (base[i]->name() == "qd_api_freeVersion") freeVersion = base[i];
    list->insert(SSP_Variable("qd_this", new SSP_Value_Ptr(instance.value())));
    // With this entry gone, the target can come just from "qd_this". The last check confirms it by
    // finding the document's GOid and not 0x1.
    list->remove("objectidentifier");
    // Executing the function directly goes round the layer's call, which would add its own reason,
    // so the whole text can be compared without cutting it.
    EXPECT_EQ("1/7[refused]", reasonsOf(freeVersion->function()->execute(*layer.priv(), list)));
    SSP_Value_QD_API_Object object;
    ASSERT_FALSE(list->getValue("object", object).error());
    EXPECT_EQ("0x999", goidOf(object.value()));
    EXPECT_EQ(Strings{doc}, targets<Op::freeVersion>());
}

TEST_F(RoutedMethods, MoveNotifiesInFiveStepsAndMoves) {
    const std::string source = collection("S", {store.root()});
    const std::string destination = collection("D", {store.root()});
    const std::string doc = document("x", {source});
    QD_API_move_In in;
    in.objectIdentifier = doc.c_str();
    in.sourceParentIdentifier = source.c_str();
    in.destinationParentIdentifier = destination.c_str();
    EXPECT_FALSE(layer.move(in).error.error());
    // The move itself is the fifth step, between the two pairs: both "pre" notifications count 0
    // moves and both "post" ones count 1. In each pair the destination is told before the source.
    EXPECT_EQ((Strings{"pre_addChild " + destination + " move " + doc + " @0",
                       "pre_removeChild " + source + " move " + doc + " @0",
                       "post_addChild " + destination + " move " + doc + " @1",
                       "post_removeChild " + source + " move " + doc + " @1"}),
              events.seen);
    EXPECT_EQ(Strings{destination}, store.parentsOf(doc));
}

TEST_F(RoutedMethods, MoveVetoesAndRefusals) {
    const std::string source = collection("S", {store.root()});
    const std::string destination = collection("D", {store.root()});
    const std::string doc = document("x", {source});
    QD_API_move_In in;
    in.objectIdentifier = doc.c_str();
    in.sourceParentIdentifier = source.c_str();
    in.destinationParentIdentifier = destination.c_str();
    struct Case {
        const char* name;
        std::string veto;
        bool refused;
        size_t notifications;
        std::string reasons;
    };
    // The number of notifications shows where the move stopped. A veto by the destination ends it
    // after 1, before the source is asked. A veto by the source ends it after 2, with no "post"
    // call to the destination. A refusal by the connection comes after both agreed and is followed
    // by the destination's "post", which makes 3.
    const Case cases[] = {
        {"destination vetoes", "pre_addChild " + destination, false, 1,
         "7/7[pre_addChild " + destination + "]"},
        {"source vetoes", "pre_removeChild " + source, false, 2,
         "7/7[pre_removeChild " + source + "]"},
        {"connection refuses", "", true, 3, "1/7"},
    };
    for (const Case& c : cases) {
        events.seen.clear();
        // An empty veto matches no notification, because each target begins with the method's
        // name.
        events.vetoes = {c.veto};
        api.clearCalls();
        // Armed just for the case that reaches the connection; in the others the failure would
        // stay unused and hit a later move.
        if (c.refused) api.failNext(Op::move, RecordingAPI::reason(1, 7));
        EXPECT_EQ(c.reasons, reasons(layer.move(in).error)) << c.name;
        EXPECT_EQ(c.notifications, events.seen.size()) << c.name;
        EXPECT_EQ(c.refused ? 1u : 0u, api.count(Op::move)) << c.name;
        EXPECT_EQ(Strings{source}, store.parentsOf(doc)) << c.name;
    }
    // The refused move still told the destination afterwards, not the source.
    EXPECT_EQ("post_addChild " + destination + " move " + doc + " @1", events.seen.back());
}

TEST_F(RoutedMethods, LinkAndCopyNotifyTheDestinationOnly) {
    const std::string destination = collection("D", {store.root()});
    const std::string sibling = collection("E", {store.root()}, "Collection");
    const std::string doc = document("x", {store.root()});
    events.counted = Op::link;
    // The refused link still counts as a call, which is why the "post" record below ends in "@1"
    // although nothing was linked.
    api.failNext(Op::link, RecordingAPI::reason(1, 7));
    QD_API_link_In link;
    link.objectIdentifier = doc.c_str();
    link.destinationParentIdentifier = destination.c_str();
    EXPECT_EQ("1/7", reasons(layer.link(link).error));
    EXPECT_EQ((Strings{"pre_addChild " + destination + " link " + doc + " @0",
                       "post_addChild " + destination + " link " + doc + " @1"}),
              events.seen);

    events.seen.clear();
    events.vetoes = {"pre_addChild " + destination};
    api.clearCalls();
    EXPECT_EQ("7/7[pre_addChild " + destination + "]", reasons(layer.link(link).error));
    EXPECT_EQ(0u, api.count(Op::link));
    // The veto is still set, but it names the destination alone, so the link into the sibling goes
    // through. The parents checked next lack the destination because both links to it failed.
    link.destinationParentIdentifier = sibling.c_str();
    EXPECT_FALSE(layer.link(link).error.error());
    EXPECT_EQ((Strings{store.root(), sibling}), store.parentsOf(doc));

    events.seen.clear();
    events.vetoes.clear();
    events.counted = Op::copy;
    QD_API_copy_Out copied;
    copied.object.insert(QD_API_Attribute("GOid", "0x777"));
    // A prepared answer stands in for the copy, so its GOid shows that the connection's result
    // reaches the caller.
    api.respond<Op::copy>(copied);
    QD_API_copy_In copy;
    copy.objectIdentifier = doc.c_str();
    copy.destinationParentIdentifier = destination.c_str();
    const QD_API_copy_Out out = layer.copy(copy);
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ("0x777", goidOf(out.object));
    EXPECT_EQ((Strings{"pre_addChild " + destination + " copy " + doc + " @0",
                       "post_addChild " + destination + " copy " + doc + " @1"}),
              events.seen);
}

// C holds C1 (holding d11), d1 and d2.
struct Tree {
    std::string c, c1, d11, d1, d2;
};

struct ConstructCase {
    const char* cls;
    std::vector<std::pair<const char*, SSP_Value*>> parameters;
    const char* object;  // the inserted object's attributes, "GOid" left out
};

TEST_F(RoutedMethods, DefaultConstructorsInsertTheAttributeTablesOnce) {
    const std::string folder = collection("F", {store.root()}, "Collection");
    // Some expected values are derived: image/gif gives DocumentType "Image", text/plain gives
    // "text", and the title's language "de" is written as "ge". The attributes are listed by name
    // in alphabetical order, and the content is not among them.
    const ConstructCase cases[] = {
        {"Collection",
         {{"Name", new SSP_Value_String("n")},
          {"Title", new SSP_Value_QD_API_LanguageString(QD_API_LanguageString("de", "T"))}},
         "DocumentType=collection Name=n QD_DC_InstanceOf=Collection Title=ge:T Type=Document"},
        {"Document",
         {{"MimeType", new SSP_Value_String("image/gif")},
          {"content", new SSP_Value_QD_API_Content(QD_API_Content(QD_API_String("abc")))}},
         "DocumentType=Image MimeType=image/gif QD_DC_InstanceOf=Document Type=Document"},
        {"Object",
         {},
         "CollectionType=Cluster DocumentType=collection QD_DC_InstanceOf=Object Type=Document"},
        {"Probe",
         {{"MimeType", new SSP_Value_String("text/plain")},
          {"content", new SSP_Value_QD_API_Content(QD_API_Content(QD_API_String("abc")))}},
         "DocumentType=text MimeType=text/plain QD_DC_InstanceOf=Probe Type=Document"},
    };
    for (const ConstructCase& c : cases) {
        // Each case starts with no recorded calls, so the count of 1 insert below belongs to this
        // construction alone.
        api.clearCalls();
        SSP_ParametersPtr list = new SSP_Parameters;
        list->insert(SSP_Variable("parentidentifier", new SSP_Value_String(folder.c_str())));
        list->insert(SSP_Variable("qd_requiredattributes", new SSP_Value_QD_API_Object));
        for (const auto& p : c.parameters) list->insert(SSP_Variable(p.first, p.second));
        SSP_Value_Ptr made;
        DC_MethodPtr constructor;
        const ErrorPrivate result =
            layer.priv()->construct(c.cls, list, SSP_LanguageProps(), made, constructor);
        EXPECT_FALSE(result.error()) << c.cls << ": " << reasonsOf(result);
        // Stops the test on a failure, since the next line reads the recorded insert and needs one
        // to exist.
        ASSERT_EQ(1u, api.count(Op::insert)) << c.cls;
        const QD_API_insert_In& insert = api.input<Op::insert>();
        QD_API_Object sent = insert.object;
        sent.remove("GOid");
        EXPECT_EQ(c.object, objectText(sent)) << c.cls;
        EXPECT_EQ("Parent=" + folder, objectText(insert.parameters)) << c.cls;
        // The flush reads the parent (for its class's qd_api_insert) first.
        bool parentRead = false;
        for (size_t i = 0; i < api.calls().size(); ++i) {
            const RecordingAPI::Call& call = api.calls()[i];
            // Ends the search at the insert, so that a later read of the folder cannot pass for
            // the one that has to come first.
            if (call.operation == Op::insert) break;
            // The type of the recorded input depends on the operation, so the cast below is valid
            // only behind this check.
            if (call.operation == Op::object)
                parentRead =
                    parentRead || folder == static_cast<const QD_API_object_In*>(call.input.get())
                                                ->objectIdentifier.string();
        }
        EXPECT_TRUE(parentRead) << c.cls;
        EXPECT_EQ(Strings{folder}, store.parentsOf(made.value()->goid().string())) << c.cls;
    }
    // One record for four constructions, because Probe alone has the counting constructor. Its 0
    // requests, together with the single insert, show that the insert is sent after the
    // superclass's constructors have finished.
    EXPECT_EQ(Strings{"chain made 0 requests"}, events.seen);
}

class RecursiveMethods : public RoutedMethods {
  protected:
    Tree tree() {
        Tree t;
        t.c = collection("C", {store.root()}, "Collection");
        // C1 is added to C before the documents, so it comes first in C's listing. The walks below
        // therefore reach d11 ahead of d1 and d2.
        t.c1 = collection("C1", {t.c}, "Collection");
        t.d11 = document("d11", {t.c1});
        t.d1 = document("d1", {t.c});
        t.d2 = document("d2", {t.c});
        return t;
    }
    // In these tests mode 1 asks for the whole tree and mode 0 for the target alone.
    QD_API_Error lock(const std::string& target, int mode, const char* query = "") {
        QD_API_lock_In in;
        in.objectIdentifier = target.c_str();
        in.mode = mode;
        in.objectQuery = query;
        return layer.lock(in).error;
    }
};

TEST_F(RecursiveMethods, LockVisitsTheTreeInListingOrderWithoutTheCollections) {
    const Tree t = tree();
    EXPECT_FALSE(lock(t.c, 1).error());
    EXPECT_EQ((Strings{t.d11, t.d1, t.d2}), targets<Op::lock>());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(1, api.input<Op::lock>(i).mode);

    // Without recursion the collection itself is locked, although the recursive walk left it out.
    api.clearCalls();
    EXPECT_FALSE(lock(t.c, 0).error());
    EXPECT_EQ(Strings{t.c}, targets<Op::lock>());

    // For a document mode 1 has no members to walk, and the document itself is locked.
    api.clearCalls();
    EXPECT_FALSE(lock(t.d1, 1).error());
    EXPECT_EQ(Strings{t.d1}, targets<Op::lock>());
}

TEST_F(RecursiveMethods, TheObjectQueryRestrictsMembersNotSubCollections) {
    const Tree t = tree();
    // C1 does not match "Name=d2" but is still entered; d11 and d1 are passed over because they do
    // not match.
    EXPECT_FALSE(lock(t.c, 1, "Name=d2").error());
    EXPECT_EQ(Strings{t.d2}, targets<Op::lock>());
    // A collection is listed once for its sub-collections and once for its members, so C and C1
    // make 4 requests, and 4 / 2 = 2.
    EXPECT_EQ(2u, api.count(Op::children) / 2) << "both collections were listed";
}

TEST_F(RecursiveMethods, FailuresAreCollectedAndTheWalkGoesOn) {
    const Tree t = tree();
    // Fails for d1 alone, the second of the three locks, so the lock of d2 afterwards shows that
    // the walk was not cut short.
    api.handle<Op::lock>([&](const QD_API_lock_In& in) {
        QD_API_lock_Out out;
        if (t.d1 == in.objectIdentifier.string()) out.error = RecordingAPI::reason(1, 7, "d1");
        return out;
    });
    EXPECT_EQ("1/7[d1]", reasons(lock(t.c, 1)));
    EXPECT_EQ((Strings{t.d11, t.d1, t.d2}), targets<Op::lock>());

    api.clearCalls();
    // Hits the first listing of C. Without it no member is known, so nothing is locked and the
    // listing's reason is what the caller gets.
    api.failNext(Op::children, RecordingAPI::reason(1, 8, "listing"));
    EXPECT_EQ("1/8[listing]", reasons(lock(t.c, 1)));
    EXPECT_EQ(0u, api.count(Op::lock));
}

// The way back to C is told once, as a warning that names C.
TEST_F(RecursiveMethods, ALinkCycleIsWalkedOnce) {
    const Tree t = tree();
    // Makes C a member of C1 as well, so the walk goes from C to C1 and meets C again while C is
    // still being walked.
    store.addLink(t.c, t.c1);
    EXPECT_EQ("20000/14[" + t.c + "]:w", reasons(lock(t.c, 1)));
    EXPECT_EQ((Strings{t.d11, t.d1, t.d2}), targets<Op::lock>());
    // The same operation later walks again.
    api.clearCalls();
    // The cycle is still in place, so 3 locks again show that what the first walk noted as visited
    // does not carry over into the next operation.
    EXPECT_FALSE(lock(t.c, 1).error());
    EXPECT_EQ(3u, api.count(Op::lock));
}

TEST_F(RecursiveMethods, CheckInAndTheOthersTakeTheSamePath) {
    const Tree t = tree();
    QD_API_checkIn_In checkIn;
    checkIn.objectIdentifier = t.c.c_str();
    checkIn.mode = 1;
    checkIn.comment = "c";
    EXPECT_FALSE(layer.checkIn(checkIn).error.error());
    EXPECT_EQ((Strings{t.d11, t.d1, t.d2}), targets<Op::checkIn>());
    // Index 2 is the last of the three calls: the comment is passed on to each member, not just to
    // the first.
    EXPECT_STREQ("c", api.input<Op::checkIn>(2).comment.string());
    QD_API_unlock_In unlock;
    unlock.objectIdentifier = t.c1.c_str();
    unlock.mode = 1;
    layer.unlock(unlock);
    EXPECT_EQ(Strings{t.d11}, targets<Op::unlock>());
    // The mode is left at its default, which does not recurse, so C itself is checked out.
    QD_API_checkOut_In checkOut;
    checkOut.objectIdentifier = t.c.c_str();
    layer.checkOut(checkOut);
    EXPECT_EQ(Strings{t.c}, targets<Op::checkOut>());
    QD_API_revert_In revert;
    revert.objectIdentifier = t.c.c_str();
    // Mode 3 walks the tree here just as mode 1 does for the other operations.
    revert.mode = 3;
    layer.revert(revert);
    EXPECT_EQ((Strings{t.d11, t.d1, t.d2}), targets<Op::revert>());
}

class RemoveMethod : public RoutedMethods {
  protected:
    QD_API_Error remove(const std::string& target, const std::string& parent, int mode,
                        const char* query = "") {
        QD_API_remove_In in;
        in.objectIdentifier = target.c_str();
        in.parentIdentifier = parent.c_str();
        in.mode = mode;
        in.objectQuery = query;
        // Makes the "@" counts in the notification records refer to removals; the fixture starts
        // out counting moves.
        events.counted = Op::remove;
        return layer.remove(in).error;
    }
    // The remove calls as "<object> from <parent>".
    Strings removals() const {
        Strings out;
        for (size_t i = 0; i < api.count(Op::remove); ++i) {
            const QD_API_remove_In& in = api.input<Op::remove>(i);
            out.push_back(std::string(in.objectIdentifier.string()) + " from " +
                          in.parentIdentifier.string());
        }
        return out;
    }
};

TEST_F(RemoveMethod, FromAGivenParentNotifiesThatParent) {
    const std::string p = collection("P", {store.root()});
    const std::string q = collection("Q", {store.root()});
    const std::string doc = document("x", {p, q});
    // The document is in Q too, so it loses one link and lives on. Q is not affected and therefore
    // is not notified.
    EXPECT_FALSE(remove(doc, p, 0).error());
    EXPECT_EQ(Strings{doc + " from " + p}, removals());
    EXPECT_EQ((Strings{"pre_removeChild " + p + " remove " + doc + " @0",
                       "post_removeChild " + p + " remove " + doc + " @1"}),
              events.seen);
    EXPECT_EQ(Strings{q}, store.parentsOf(doc));
}

TEST_F(RemoveMethod, PhysicallyOrWithoutParentEveryParentIsNotified) {
    // The first round removes physically with P given, from a document in P and Q. The second
    // gives no parent and mode 0, for a document in P alone. In both, the given parent does not
    // limit who is told.
    for (bool withParent : {true, false}) {
        events.seen.clear();
        const std::string p = collection("P", {store.root()});
        const std::string q = collection("Q", {store.root()});
        const std::string doc = document("x", withParent ? Strings{p, q} : Strings{p});
        EXPECT_FALSE(remove(doc, withParent ? p : "", withParent ? 1 : 0).error());
        Strings expected;
        // All parents get their "pre" call before the single removal and their "post" call after
        // it, so the count goes from 0 to 1 even with two parents. The test on the second letter
        // tells "pre" from "post", as both begin with p.
        for (const char* when : {"pre", "post"})
            for (const std::string& parent : withParent ? Strings{p, q} : Strings{p})
                expected.push_back(std::string(when) + "_removeChild " + parent + " remove " + doc +
                                   " @" + (*when == 'p' && when[1] == 'r' ? "0" : "1"));
        EXPECT_EQ(expected, events.seen) << withParent;
        // Sets the number of removals back to 0, which the "@0" of the next round depends on.
        api.clearCalls();
    }
}

TEST_F(RemoveMethod, ARefusingOrFailingNotificationCannotStopTheRemoval) {
    const std::string p = collection("P", {store.root()});
    const std::string doc = document("x", {p});
    // The same kind of veto stops a move, a link or a copy, but here the document is gone
    // afterwards and the "post" call is still made, which gives 2 records.
    events.vetoes = {"pre_removeChild " + p};
    EXPECT_FALSE(remove(doc, p, 0).error());
    EXPECT_FALSE(store.exists(doc));
    EXPECT_EQ(2u, events.seen.size());
}

TEST_F(RemoveMethod, ACollectionWithTwoParentsLeavesOneAndKeepsItsMembers) {
    const std::string p = collection("P", {store.root()});
    const std::string q = collection("Q", {store.root()});
    const std::string c = collection("C", {p, q}, "Collection");
    const std::string member = document("m", {c});
    // C is stored with a parent count of 2, so taking it out of P leaves Q holding it and there is
    // no reason to empty it.
    EXPECT_FALSE(remove(c, p, 0).error());
    EXPECT_EQ(Strings{c + " from " + p}, removals());
    EXPECT_TRUE(store.exists(member));
}

TEST_F(RemoveMethod, ACollectionLosingItsLastParentIsEmptiedFirst) {
    const std::string p = collection("P", {store.root()});
    const std::string c = collection("C", {p}, "Collection");
    const std::string sub = collection("S", {c}, "Collection");
    const std::string inner = document("i", {sub});
    const std::string member = document("m", {c});
    EXPECT_FALSE(remove(c, p, 0).error());
    // The walk empties a collection before removing it: i leaves S, then S leaves C, then m leaves
    // C, and last C leaves P. Sub-collections are handled ahead of the other members.
    EXPECT_EQ((Strings{inner + " from " + sub, sub + " from " + c, member + " from " + c,
                       c + " from " + p}),
              removals());
    EXPECT_FALSE(store.exists(c));
    EXPECT_FALSE(store.exists(member));
}

TEST_F(RemoveMethod, PhysicalRemovalOfACollectionWithMembersLeftIsRefused) {
    const std::string p = collection("P", {store.root()});
    const std::string c = collection("C", {p}, "Collection");
    const std::string keep = document("keep", {c});
    const std::string gone = document("gone", {c});
    // The query limits the emptying to "gone", so "keep" is left and C is refused with a reason
    // naming it. What was removed before the refusal stays removed.
    EXPECT_EQ("70022/1[" + c + "]", reasons(remove(c, p, 1, "Name=gone")));
    EXPECT_EQ(Strings{gone + " from " + c}, removals());
    EXPECT_TRUE(store.exists(c));
    EXPECT_TRUE(store.exists(keep));
    // P is Tracked and would have recorded a "pre" call, so an empty list shows that the refusal
    // comes before P is notified.
    EXPECT_TRUE(events.seen.empty());
}

// The member count is absent and the listing fails: the collection stays.
TEST_F(RemoveMethod, AnUncountableCollectionIsNotRemoved) {
    const std::string p = collection("P", {store.root()});
    const std::string q = collection("Q", {store.root()});
    const std::string c = collection("C", {p, q}, "Collection");
    api.failNext(Op::children, RecordingAPI::reason(1, 8, "listing"));
    // Mode 1 matters, because with two parents and mode 0 C would just leave P. A failed listing
    // is not taken for an empty collection: its reason is returned and no removal is sent.
    EXPECT_EQ("1/8[listing]", reasons(remove(c, p, 1)));
    EXPECT_EQ(0u, api.count(Op::remove));
    EXPECT_TRUE(store.exists(c));
}

// Two collections that hold each other, each the other's only parent, and a
// document in B: removing A from B ends, tells of the way back to A once,
// and removes each object once.
TEST_F(RemoveMethod, ACollectionCycleIsRemovedOnceRound) {
    const std::string a = collection("A", {store.root()}, "Collection");
    const std::string b = collection("B", {a}, "Collection");
    // A has to be made before B exists, so it starts under the root and is then given B as its
    // only parent, which closes the ring.
    store.setParents(a, {b});
    const std::string d = document("d", {b});
    // Emptying A leads to B, and emptying B leads back to A, which is reported as a warning and
    // not entered again. The removals then finish from the inside out: d from B, B from A, A from
    // B.
    EXPECT_EQ("20000/14[" + a + "]:w", reasons(remove(a, b, 0)));
    EXPECT_EQ((Strings{d + " from " + b, b + " from " + a, a + " from " + b}), removals());
    EXPECT_FALSE(store.exists(a));
    EXPECT_FALSE(store.exists(b));
}

// A cluster is listed as a sub-collection and, matching the query, as a
// member too; it is removed once. It is linked into the collection twice,
// so that it is still listed among the members after its first removal.
TEST_F(RemoveMethod, AClusterListedTwiceIsRemovedOnce) {
    const std::string p = collection("P", {store.root()});
    const std::string c = collection("C", {p}, "Collection");
    // Added to the store directly, because the collection helper has no way to set the
    // CollectionType that marks a cluster.
    const std::string cluster = store.add(attributes({{"Name", "k"},
                                                      {"DocumentType", "collection"},
                                                      {"CollectionType", "Cluster"},
                                                      {"QD_DC_InstanceOf", "Object"},
                                                      {"QD_RealParentCount", "1"}}),
                                          {c});
    store.addLink(cluster, c);
    EXPECT_FALSE(remove(c, p, 0).error());
    // Two entries, not three: the cluster left over in the member listing is recognised as
    // handled, and C follows once.
    EXPECT_EQ((Strings{cluster + " from " + c, c + " from " + p}), removals());
}

}  // namespace
