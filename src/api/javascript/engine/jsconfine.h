#ifndef QD_API_JAVASCRIPT_ENGINE_JSCONFINE_H
#define QD_API_JAVASCRIPT_ENGINE_JSCONFINE_H

// Globals for code the program does not trust (method bodies stored on a
// server), behind an engine boundary.
//
// A confined global lives in a compartment of its own and carries
// principals of its own. Two engine mechanisms then keep it apart from
// everything else that runs:
//
//  - Every object of another compartment reaches confined code only through
//    a cross-compartment wrapper that refuses every access (reading,
//    writing, calling, listing: "Permission denied to access object"). The
//    engine asks the wrapper before it answers `f.caller` or
//    `arguments.callee.caller`, and answers null for a function behind such
//    a wrapper, so the frames of the calling script (or of an outer confined
//    method) below a confined call stay out of reach, whatever the code
//    that runs there: an entry function, a conversion, a getter, a proxy
//    trap, a job.
//  - Principals decide which frames an error stack, an error's file and
//    line, and the engine's own look-ups of "the calling script" see: the
//    context's own code (without principals) sees every frame; confined
//    code only the frames of its own global.
//
// Objects of a confined global seen from anywhere else are ordinary
// (transparent) wrappers: the code that made the call is trusted.

#include <jsapi.h>

namespace jse {

// Installs the boundary's hooks on a new context.
void installConfinement(JSContext* cx);

// A global object of the class behind the boundary, in a compartment of its
// own (in the zone of `zoneOf`, when given: compartments of one zone are
// collected together). Null when the engine refuses. As with any global,
// the first one made on a context becomes the context's global.
JSObject* newConfinedGlobalObject(JSContext* cx, const JSClass* clasp, JS::HandleObject zoneOf);

// Whether the code running now is confined.
bool runningConfined(JSContext* cx);

}  // namespace jse

#endif
