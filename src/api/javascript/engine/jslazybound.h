#ifndef QD_API_JAVASCRIPT_ENGINE_JSLAZYBOUND_H
#define QD_API_JAVASCRIPT_ENGINE_JSLAZYBOUND_H

// The base of our Proxy handlers: an engine handler class (`Base`) whose
// virtual functions are all overridden here by one-line forwarders to
// `Base`'s own.
//
// The virtual table of a class of ours is in the program. A slot it
// inherits from the engine points into the engine's library, so the loader
// must look its symbol up at every start, before `main`, whether or not the
// slot is ever called (some 50 look-ups for our two handler classes). A
// slot holding a forwarder points into the program itself and needs no
// look-up; the forwarder's call of the engine's function goes through the
// procedure linkage table, which binds it only when it is first called
// (most never are). Behaviour is the engine's own.
//
// Every virtual function of js::BaseProxyHandler is here, so that no slot is
// missed whichever engine class defines it; those the engine's headers
// define inline need no look-up, but are forwarded all the same.
// js::Wrapper's one addition, dynamicCheckedUnwrapAllowed, is inline. Like
// the engine, a file that includes this is compiled without run-time type
// information (engine/CMakeLists.txt).

#include <js/Proxy.h>

#include <type_traits>

namespace jse {

template <class Base>
class LazilyBound : public Base {
    static_assert(std::is_base_of_v<js::BaseProxyHandler, Base>, "an engine Proxy handler");

  public:
    using Base::Base;

    bool finalizeInBackground(const JS::Value& priv) const override {
        return Base::finalizeInBackground(priv);
    }
    bool canNurseryAllocate() const override { return Base::canNurseryAllocate(); }
    bool enter(JSContext* cx, JS::HandleObject wrapper, JS::HandleId id,
               js::BaseProxyHandler::Action act, bool mayThrow, bool* bp) const override {
        return Base::enter(cx, wrapper, id, act, mayThrow, bp);
    }
    bool getOwnPropertyDescriptor(
        JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
        JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override {
        return Base::getOwnPropertyDescriptor(cx, proxy, id, desc);
    }
    bool defineProperty(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                        JS::Handle<JS::PropertyDescriptor> desc,
                        JS::ObjectOpResult& result) const override {
        return Base::defineProperty(cx, proxy, id, desc, result);
    }
    bool ownPropertyKeys(JSContext* cx, JS::HandleObject proxy,
                         JS::MutableHandleIdVector props) const override {
        return Base::ownPropertyKeys(cx, proxy, props);
    }
    bool delete_(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                 JS::ObjectOpResult& result) const override {
        return Base::delete_(cx, proxy, id, result);
    }
    bool getPrototype(JSContext* cx, JS::HandleObject proxy,
                      JS::MutableHandleObject protop) const override {
        return Base::getPrototype(cx, proxy, protop);
    }
    bool setPrototype(JSContext* cx, JS::HandleObject proxy, JS::HandleObject proto,
                      JS::ObjectOpResult& result) const override {
        return Base::setPrototype(cx, proxy, proto, result);
    }
    bool getPrototypeIfOrdinary(JSContext* cx, JS::HandleObject proxy, bool* isOrdinary,
                                JS::MutableHandleObject protop) const override {
        return Base::getPrototypeIfOrdinary(cx, proxy, isOrdinary, protop);
    }
    bool setImmutablePrototype(JSContext* cx, JS::HandleObject proxy,
                               bool* succeeded) const override {
        return Base::setImmutablePrototype(cx, proxy, succeeded);
    }
    bool preventExtensions(JSContext* cx, JS::HandleObject proxy,
                           JS::ObjectOpResult& result) const override {
        return Base::preventExtensions(cx, proxy, result);
    }
    bool isExtensible(JSContext* cx, JS::HandleObject proxy, bool* extensible) const override {
        return Base::isExtensible(cx, proxy, extensible);
    }
    bool has(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override {
        return Base::has(cx, proxy, id, bp);
    }
    bool get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
             JS::MutableHandleValue vp) const override {
        return Base::get(cx, proxy, receiver, id, vp);
    }
    bool set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue receiver, JS::ObjectOpResult& result) const override {
        return Base::set(cx, proxy, id, v, receiver, result);
    }
    bool useProxyExpandoObjectForPrivateFields() const override {
        return Base::useProxyExpandoObjectForPrivateFields();
    }
    bool call(JSContext* cx, JS::HandleObject proxy, const JS::CallArgs& args) const override {
        return Base::call(cx, proxy, args);
    }
    bool construct(JSContext* cx, JS::HandleObject proxy, const JS::CallArgs& args) const override {
        return Base::construct(cx, proxy, args);
    }
    bool enumerate(JSContext* cx, JS::HandleObject proxy,
                   JS::MutableHandleIdVector props) const override {
        return Base::enumerate(cx, proxy, props);
    }
    bool hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override {
        return Base::hasOwn(cx, proxy, id, bp);
    }
    bool getOwnEnumerablePropertyKeys(JSContext* cx, JS::HandleObject proxy,
                                      JS::MutableHandleIdVector props) const override {
        return Base::getOwnEnumerablePropertyKeys(cx, proxy, props);
    }
    bool nativeCall(JSContext* cx, JS::IsAcceptableThis test, JS::NativeImpl impl,
                    const JS::CallArgs& args) const override {
        return Base::nativeCall(cx, test, impl, args);
    }
    bool getBuiltinClass(JSContext* cx, JS::HandleObject proxy, js::ESClass* cls) const override {
        return Base::getBuiltinClass(cx, proxy, cls);
    }
    bool isArray(JSContext* cx, JS::HandleObject proxy, JS::IsArrayAnswer* answer) const override {
        return Base::isArray(cx, proxy, answer);
    }
    const char* className(JSContext* cx, JS::HandleObject proxy) const override {
        return Base::className(cx, proxy);
    }
    JSString* fun_toString(JSContext* cx, JS::HandleObject proxy, bool isToSource) const override {
        return Base::fun_toString(cx, proxy, isToSource);
    }
    js::RegExpShared* regexp_toShared(JSContext* cx, JS::HandleObject proxy) const override {
        return Base::regexp_toShared(cx, proxy);
    }
    bool boxedValue_unbox(JSContext* cx, JS::HandleObject proxy,
                          JS::MutableHandleValue vp) const override {
        return Base::boxedValue_unbox(cx, proxy, vp);
    }
    void trace(JSTracer* trc, JSObject* proxy) const override { Base::trace(trc, proxy); }
    void finalize(JS::GCContext* gcx, JSObject* proxy) const override {
        Base::finalize(gcx, proxy);
    }
    size_t objectMoved(JSObject* proxy, JSObject* old) const override {
        return Base::objectMoved(proxy, old);
    }
    bool isCallable(JSObject* obj) const override { return Base::isCallable(obj); }
    bool isConstructor(JSObject* obj) const override { return Base::isConstructor(obj); }
    bool getElements(JSContext* cx, JS::HandleObject proxy, uint32_t begin, uint32_t end,
                     js::ElementAdder* adder) const override {
        return Base::getElements(cx, proxy, begin, end, adder);
    }
    bool isScripted() const override { return Base::isScripted(); }
};

}  // namespace jse

#endif
