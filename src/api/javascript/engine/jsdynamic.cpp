/*
 * Puts a Proxy in front of a class instance and lets the class's hooks act on that instance, the
 * target, before the engine's forwarding handler does. Both work on the same object, so a property
 * that a resolve or enumerate hook has just defined is found by the forwarded operation that
 * follows. Look-ups go through prepare, while listing, deleting and assigning run a hook of their
 * own first. A hook that returns false ends the operation as failed. The handler keeps nothing per
 * object: the target sits in the Proxy's private value, so one handler serves every Proxy made for
 * the same hook table.
 */
#include "api/javascript/engine/jsdynamic.h"

#include <js/PropertyAndElement.h>
#include <js/PropertyDescriptor.h>
#include <js/Proxy.h>
#include <js/Wrapper.h>

#include <map>
#include <memory>

#include "api/javascript/engine/jslazybound.h"

namespace jse {

namespace {

// The Proxy handler of one class's hooks: everything the hooks leave alone
// is forwarded to the target.
class DynamicPropertyHandler final : public LazilyBound<js::ForwardingProxyHandler> {
  public:
    // Only the pointer is kept, so the table must outlive the handler.
    explicit DynamicPropertyHandler(const DynamicHooks* hooks)
        : LazilyBound(&family), hooks_(hooks) {}

    JSObject* newProxy(JSContext* cx, JS::HandleObject target) const;

    // Operations without an override here, such as defineProperty, run no hook themselves.
    bool getOwnPropertyDescriptor(
        JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
        JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override;
    bool ownPropertyKeys(JSContext* cx, JS::HandleObject proxy,
                         JS::MutableHandleIdVector props) const override;
    bool delete_(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                 JS::ObjectOpResult& result) const override;
    bool enumerate(JSContext* cx, JS::HandleObject proxy,
                   JS::MutableHandleIdVector props) const override;
    bool has(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override;
    bool get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
             JS::MutableHandleValue vp) const override;
    bool set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue receiver, JS::ObjectOpResult& result) const override;
    bool hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override;
    bool getOwnEnumerablePropertyKeys(JSContext* cx, JS::HandleObject proxy,
                                      JS::MutableHandleIdVector props) const override;

    // Its address, not its value, identifies this kind of handler to the engine.
    static const char family;

  private:
    // Resolves `id` on the target unless the target or its prototypes have it.
    bool resolve(JSContext* cx, JS::HandleObject target, JS::HandleId id) const;
    bool enumerateAll(JSContext* cx, JS::HandleObject target) const;
    bool read(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::MutableHandleValue vp,
              bool& found) const;
    // Before a look-up of `id`: its computed value (`computed` true), or
    // else the property resolved on the target.
    bool prepare(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                 JS::MutableHandleValue value, bool& computed) const;
    // has and hasOwn: a computed property is there; any other is looked up
    // on the target, with its prototypes unless `own`.
    bool hasProperty(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool own,
                     bool* bp) const;

    const DynamicHooks* hooks_;
};

const char DynamicPropertyHandler::family = 0;

// Returns an unrooted pointer: the hooks can allocate and so start a collection, which is why each
// caller roots the result at once.
JSObject* targetOf(JS::HandleObject proxy) {
    return js::GetProxyTargetObject(proxy);
}

// The target is stored as the Proxy's private value, which keeps it alive as long as the Proxy and
// is where targetOf finds it again.
JSObject* DynamicPropertyHandler::newProxy(JSContext* cx, JS::HandleObject target) const {
    JS::RootedValue priv(cx, JS::ObjectValue(*target));
    js::ProxyOptions options;
    options.setLazyProto(true);  // the prototype is the target's
    return js::NewProxyObject(cx, this, priv, nullptr, options);
}

bool DynamicPropertyHandler::resolve(JSContext* cx, JS::HandleObject target,
                                     JS::HandleId id) const {
    // From here on, true with nothing defined means "no such property", and false means that the
    // engine failed.
    if (!hooks_->resolve) return true;
    bool found = false;
    // The own property is checked first, so a name resolved once is not resolved again while the
    // target still has it.
    if (!JS_HasOwnPropertyById(cx, target, id, &found)) return false;
    if (found) return true;
    JS::RootedObject proto(cx);
    if (!JS_GetPrototype(cx, target, &proto)) return false;
    // Without a prototype `found` is still false from the check above, and the hook is asked.
    if (proto && !JS_HasPropertyById(cx, proto, id, &found)) return false;
    if (found) return true;
    return hooks_->resolve(cx, target, id);
}

bool DynamicPropertyHandler::enumerateAll(JSContext* cx, JS::HandleObject target) const {
    return !hooks_->enumerate || hooks_->enumerate(cx, target);
}

bool DynamicPropertyHandler::read(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                                  JS::MutableHandleValue vp, bool& found) const {
    // Cleared first, so that a class without a read hook reports nothing computed.
    found = false;
    return !hooks_->read || hooks_->read(cx, target, id, vp, found);
}

bool DynamicPropertyHandler::prepare(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                                     JS::MutableHandleValue value, bool& computed) const {
    // A computed value hides an own property of the same name and skips the resolve hook. For a
    // name the read hook declines, the target is made ready for the caller's forwarded look-up.
    if (!read(cx, target, id, value, computed)) return false;
    return computed || resolve(cx, target, id);
}

bool DynamicPropertyHandler::getOwnPropertyDescriptor(
    JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
    JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const {
    JS::RootedObject target(cx, targetOf(proxy));
    JS::RootedValue value(cx);
    bool computed = false;
    if (!prepare(cx, target, id, &value, computed)) return false;
    if (!computed) return js::ForwardingProxyHandler::getOwnPropertyDescriptor(cx, proxy, id, desc);
    // The target may hold no such property, so a descriptor is made up: an ordinary data property
    // with the value of this moment. A later query calls the read hook again and may give another
    // value.
    desc.set(mozilla::Some(JS::PropertyDescriptor::Data(
        value, {JS::PropertyAttribute::Configurable, JS::PropertyAttribute::Enumerable,
                JS::PropertyAttribute::Writable})));
    return true;
}

// The hook runs at each listing, so it meets the properties it defined the time before. Names
// known only to the read hook are not added: a listing shows them only if the target has them.
bool DynamicPropertyHandler::ownPropertyKeys(JSContext* cx, JS::HandleObject proxy,
                                             JS::MutableHandleIdVector props) const {
    JS::RootedObject target(cx, targetOf(proxy));
    return enumerateAll(cx, target) &&
           js::ForwardingProxyHandler::ownPropertyKeys(cx, proxy, props);
}

bool DynamicPropertyHandler::getOwnEnumerablePropertyKeys(JSContext* cx, JS::HandleObject proxy,
                                                          JS::MutableHandleIdVector props) const {
    JS::RootedObject target(cx, targetOf(proxy));
    return enumerateAll(cx, target) &&
           js::ForwardingProxyHandler::getOwnEnumerablePropertyKeys(cx, proxy, props);
}

bool DynamicPropertyHandler::enumerate(JSContext* cx, JS::HandleObject proxy,
                                       JS::MutableHandleIdVector props) const {
    JS::RootedObject target(cx, targetOf(proxy));
    return enumerateAll(cx, target) && js::ForwardingProxyHandler::enumerate(cx, proxy, props);
}

bool DynamicPropertyHandler::delete_(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                     JS::ObjectOpResult& result) const {
    JS::RootedObject target(cx, targetOf(proxy));
    // When the hook fails, the own property stays. After a successful delete the next look-up asks
    // the resolve hook again, so a name it still knows comes back.
    if (hooks_->remove && !hooks_->remove(cx, target, id)) return false;
    return js::ForwardingProxyHandler::delete_(cx, proxy, id, result);
}

bool DynamicPropertyHandler::hasProperty(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                         bool own, bool* bp) const {
    JS::RootedObject target(cx, targetOf(proxy));
    JS::RootedValue value(cx);
    bool computed = false;
    if (!prepare(cx, target, id, &value, computed)) return false;
    *bp = computed;
    if (computed) return true;
    // By now prepare has defined a resolvable property on the target, so the forwarded check finds
    // it as an own one in both cases.
    return own ? js::ForwardingProxyHandler::hasOwn(cx, proxy, id, bp)
               : js::ForwardingProxyHandler::has(cx, proxy, id, bp);
}

bool DynamicPropertyHandler::has(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                 bool* bp) const {
    return hasProperty(cx, proxy, id, false, bp);
}

bool DynamicPropertyHandler::hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                    bool* bp) const {
    return hasProperty(cx, proxy, id, true, bp);
}

bool DynamicPropertyHandler::get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue receiver,
                                 JS::HandleId id, JS::MutableHandleValue vp) const {
    JS::RootedObject target(cx, targetOf(proxy));
    bool computed = false;
    if (!prepare(cx, target, id, vp, computed)) return false;
    // The receiver is passed on, so a getter on the prototype runs with the Proxy as `this` for a
    // plain `proxy.name`, whereas the hooks get the target.
    return computed || js::ForwardingProxyHandler::get(cx, proxy, receiver, id, vp);
}

bool DynamicPropertyHandler::set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                 JS::HandleValue v, JS::HandleValue receiver,
                                 JS::ObjectOpResult& result) const {
    JS::RootedObject target(cx, targetOf(proxy));
    if (hooks_->assign) {
        bool handled = false;
        if (!hooks_->assign(cx, target, id, v, result, handled)) return false;
        // The hook's `result` is what the engine goes by, so a hook that sets `handled` must also
        // have filled it in.
        if (handled) return true;
    }
    // An ordinary store ends by querying and defining the property on the receiver. When that is
    // the Proxy, the query comes back through getOwnPropertyDescriptor, so the read and resolve
    // hooks can run during an assignment.
    return js::ForwardingProxyHandler::set(cx, proxy, id, v, receiver, result);
}

}  // namespace

// Engine wrappers count as Proxies too, so the result may belong to another compartment than
// `obj`.
JSObject* unwrapProxy(JSObject* obj) {
    // A script may stack Proxies; a chain this deep is no object of ours.
    for (int depth = 0; obj && js::IsProxy(obj); ++depth) {
        // Sixteen layers are still unwrapped (depths 0 to 15); a seventeenth gives null.
        if (depth == 16) return nullptr;
        obj = js::GetProxyTargetObject(obj);
    }
    return obj;
}

JSObject* newDynamicProxy(JSContext* cx, JS::HandleObject target, const DynamicHooks* hooks) {
    // One handler per class. Proxies may be finalised when the engine shuts
    // down at exit, after static objects are gone: the handlers never go.
    static auto* handlers =
        new std::map<const DynamicHooks*, std::unique_ptr<DynamicPropertyHandler>>;
    // Looked up by the table's address. The first call for a table inserts an empty entry, filled
    // on the next line; later calls reuse its handler. Existing Proxies point to that handler, so
    // an entry must not be replaced or erased.
    std::unique_ptr<DynamicPropertyHandler>& handler = (*handlers)[hooks];
    if (!handler) handler = std::make_unique<DynamicPropertyHandler>(hooks);
    // Each call makes a new Proxy: two for one target are different objects to a script comparing
    // them with `===`.
    return handler->newProxy(cx, target);
}

}  // namespace jse
