// The engine layer's dynamic properties: a class whose properties come from
// its C++ value, handed to scripts as a Proxy, and the class prototypes that
// wrap() finds on the current global.

#include <gtest/gtest.h>
#include <js/PropertyAndElement.h>

#include <map>
#include <memory>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsdynamic.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/engine/jsvalues.h"
#include "support/engine_fixture.h"

namespace {

using Entries = std::map<std::string, std::string>;

// An id that is not a string, such as a symbol or an integer index, gives an empty name, and so
// does a string whose bytes cannot be taken.
std::string nameOf(JSContext* cx, JS::HandleId id) {
    std::string name;
    if (id.isString() && jse::stringBytes(cx, id.toString(), name)) return name;
    return std::string();
}

// A bag of named texts whose entries are its properties.
class Bag : public jse::ScriptClass<Bag, Entries> {
  public:
    static constexpr const char* name = "Bag";
    static constexpr const char* missingInstanceText = "no bag";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static const jse::DynamicHooks dynamicHooks;

    // The arguments are ignored and the map starts empty, so after new Bag() and b.x = 'y' the
    // size is 1.
    static std::unique_ptr<Entries> construct(JSContext*, const JS::CallArgs&) {
        return std::make_unique<Entries>();
    }
    // Serves both the method size and the getter count. It counts the map and not the object's
    // properties, so a value stored only on the object does not show in it.
    static bool size(JSContext*, const JS::CallArgs& args, Entries& entries) {
        args.rval().setInt32(static_cast<int32_t>(entries.size()));
        return true;
    }

    // Puts one text on the target as an enumerable own property, which is what lets for-in and
    // JSON.stringify see it. The resolve, enumerate and assign hooks share it.
    static bool define(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                       const std::string& text) {
        JS::RootedString str(cx, jse::newString(cx, text));
        JS::RootedValue v(cx, JS::StringValue(str));
        return str && JS_DefinePropertyById(cx, target, id, v, JSPROP_ENUMERATE);
    }
    // A name missing from the map returns true with nothing defined, which means "not found here";
    // false is left for a failed definition.
    static bool resolveEntry(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
        ++resolves;
        Entries& entries = *jse::privateOf<Entries>(target);
        auto found = entries.find(nameOf(cx, id));
        return found == entries.end() || define(cx, target, id, found->second);
    }
    // Defines every entry on the target, including those no script has read yet, so that a listing
    // is complete.
    static bool enumerateEntries(JSContext* cx, JS::HandleObject target) {
        JS::RootedId id(cx);
        for (const auto& entry : *jse::privateOf<Entries>(target)) {
            JS::RootedString key(cx, jse::newString(cx, entry.first));
            if (!key || !JS_StringToId(cx, key, &id) || !define(cx, target, id, entry.second))
                return false;
        }
        return true;
    }
    // Leaving handled false hands the store back to the caller. With wrapped.n = 4 the number
    // therefore lands on the object alone, while wrapped.c = 'three' goes into the map.
    static bool assign(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue v,
                       JS::ObjectOpResult& result, bool& handled) {
        handled = v.isString();  // anything else is stored as usual
        if (!handled) return true;
        std::string text;
        if (!jse::stringBytes(cx, v.toString(), text)) return false;
        (*jse::privateOf<Entries>(target))[nameOf(cx, id)] = text;
        // The target is updated along with the map, because an own property is read without asking
        // the hooks and would keep the old text.
        return define(cx, target, id, text) && result.succeed();
    }
    // Erasing a name the map does not hold changes nothing and still succeeds.
    static bool remove(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
        jse::privateOf<Entries>(target)->erase(nameOf(cx, id));
        return true;
    }
    static int resolves;
};
int Bag::resolves = 0;

const JSFunctionSpec Bag::methods[] = {JS_FN("size", method<&size>, 0, 0), JS_FS_END};
const JSPropertySpec Bag::properties[] = {JS_PSG("count", getter<&size>, 0), JS_PS_END};
const jse::DynamicHooks Bag::dynamicHooks = {resolveEntry, enumerateEntries, nullptr, assign,
                                             remove};

const jse::Registration registrations[] = {jse::scriptClass<Bag>(1)};

class DynamicPropertiesTest : public qdtest::EngineFixture {
  protected:
    // Called by each test that needs the class rather than from SetUp, since the last test depends
    // on a global without it.
    void install() {
        const char* failed = nullptr;
        ASSERT_TRUE(jse::installRegistrations(cx, *global, registrations, 1, failed));
    }
    // Needs install() first: without the class on the global, wrap() returns null and the
    // assertion fails.
    void defineWrapped(const Entries& entries) {
        JS::RootedObject obj(cx, Bag::wrap(cx, entries));
        ASSERT_TRUE(obj);
        JS::RootedValue v(cx, JS::ObjectValue(*obj));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "wrapped", v));
    }
};

TEST_F(DynamicPropertiesTest, PropertiesComeFromTheValue) {
    install();
    defineWrapped({{"b", "2"}, {"a", "1"}, {"size", "shadowed"}});
    EXPECT_EQ(evalBytes("[wrapped.a, wrapped.b, typeof wrapped.c, 'a' in wrapped,"
                        " wrapped.hasOwnProperty('b'), wrapped.size(), wrapped.count,"
                        " wrapped instanceof Bag, Object.getPrototypeOf(wrapped) === Bag.prototype]"
                        ".join()"),
              "1,2,undefined,true,true,3,3,true,true");
    // The size stays 3: c adds one entry, the delete of a takes one away, and the number n never
    // enters the map.
    EXPECT_EQ(evalBytes("wrapped.c = 'three'; wrapped.n = 4; delete wrapped.a;"
                        " [wrapped.size(), wrapped.c, wrapped.n, typeof wrapped.a].join()"),
              "3,three,4,undefined");
    // Listing asks the hooks first; names the prototype knows stay methods.
    EXPECT_EQ(evalBytes("var ks = []; for (var k in wrapped) ks.push(k); ks.join()"), "b,c,n,size");
    // The 4 has no quotes because it was stored as a number on the object, while the entries are
    // texts.
    EXPECT_EQ(evalBytes("JSON.stringify(wrapped)"),
              "{\"b\":\"2\",\"c\":\"three\",\"n\":4,\"size\":\"shadowed\"}");
    EXPECT_EQ(Bag::unwrap(JS::ObjectValue(**global)), nullptr);
    JS::RootedValue v(cx);
    ASSERT_TRUE(JS_GetProperty(cx, *global, "wrapped", &v));
    const Entries* entries = Bag::unwrap(v);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->size(), 3u);
    EXPECT_EQ(entries->at("c"), "three");
}

TEST_F(DynamicPropertiesTest, ConstructedInstancesAreProxiesToo) {
    install();
    // Bag() without new constructs as well. The result ends in a bare comma because count on the
    // prototype is undefined, which join() writes as nothing.
    EXPECT_EQ(evalBytes("var b = new Bag(); b.x = 'y'; var c = Bag(); c.z = 'w';"
                        " [b.size(), b.x, c.size(), c.z, Bag.prototype.count].join()"),
              "1,y,1,w,");
    EXPECT_EQ(evalBytes("try { Bag.prototype.size() } catch (e) { e.message }"),
              "Bag.size: no bag");
    // A script's own Proxy around b is accepted as the instance, and the size is that of b, 1.
    EXPECT_EQ(
        evalBytes("try { Bag.prototype.size.call(new Proxy(b, {})) } catch (e) { e.message }"),
        "1");
    // An own property of the object is read without asking the hooks again.
    int before = Bag::resolves;
    EXPECT_EQ(evalBytes("b.x + b.x + b.x"), "yyy");
    // The assignment b.x = 'y' already defined x on the target, so three reads may ask the resolve
    // hook once at most.
    EXPECT_LE(Bag::resolves - before, 1);
}

TEST_F(DynamicPropertiesTest, WrapNeedsTheClassOnTheCurrentGlobal) {
    JSObject* obj = Bag::wrap(cx, Entries{});
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(JS_IsExceptionPending(cx));
    jse::reportPendingException(cx);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Bag: class not installed on this global");
}

}  // namespace
