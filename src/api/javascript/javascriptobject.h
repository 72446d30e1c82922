#ifndef QD_API_JAVASCRIPT_JAVASCRIPTOBJECT_H
#define QD_API_JAVASCRIPT_JAVASCRIPTOBJECT_H

// The global object of a script with the standard classes and every script
// class of the system, initialised in one fixed order, and the global object
// of the qdjs program, which adds the environment object, the shell
// functions and the option-parser class.

#include <jsapi.h>

#include "common/utils/smartptr.h"

class JavaScriptObject : public virtual RefCountedMTSafe {
  public:
    // `classp` null means the plain class "global"; a class given must be a
    // global class of the engine. `proto` may be null.
    JavaScriptObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto);
    ~JavaScriptObject() override;

    // Null when the engine refused the object or its standard classes.
    JSObject* obj() const { return obj_ ? obj_->get() : nullptr; }

    static bool initClasses(JSContext* cx, JS::HandleObject obj);

  protected:
    JS::PersistentRootedObject* obj_ = nullptr;
};

class QDJS_GlobalObject : public JavaScriptObject {
  public:
    QDJS_GlobalObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto);

    // Defines the script's argument array "argv" from the count and list.
    bool defineArgs(JSContext* cx, int count, char** list);
};

using JavaScriptObjectPtr = SmartPtr<JavaScriptObject>;

#endif
