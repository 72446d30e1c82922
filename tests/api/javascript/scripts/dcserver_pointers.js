// Pointer members through QD_DC_API_Server: each step is one function that
// the test calls while it watches the server's log. The store holds the
// class Shape (a Collection with the member next, a pointer to a Shape), its
// subclass Square and the unrelated class Box, and in the collection home
// the Shapes first and second, the Square square, the Box box and odd, an
// instance of a class the server does not hold. The test defines port. A
// step gives "ok", a member's value, or what went wrong.

var ids = {
    home: "0x7f000001 0x00000610", first: "0x7f000001 0x00000611",
    second: "0x7f000001 0x00000612", square: "0x7f000001 0x00000613",
    box: "0x7f000001 0x00000614", odd: "0x7f000001 0x00000615"
};
var s = new QD_DC_API_Server("127.0.0.1", port);
var p = new QD_API_Server("127.0.0.1", port);

function codes(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i) out.push(error[i].source + ":" + error[i].code);
    return out.join(", ");
}

// A pointer to the named instance, read by makePtr; the codes of its
// reasons when the read fails.
function pointer(name) {
    var made = s.makePtr({objectidentifier: ids[name]});
    return made.error.error() ? codes(made.error) : made.pointer;
}

// Sets first's next to the pointer of the named instance ("nil": an empty
// pointer); "ok" or the codes of the failure's reasons.
function setNext(name) {
    var target = name == "nil" ? new QD_DC_API_Pointer() : pointer(name);
    if (typeof target == "string") return "makePtr: " + target;
    var result = s.set("next", target, ids.first);
    return result.error.error() ? codes(result.error) : "ok";
}

// The Name of the instance first's next points at, read anew from the
// server ("" for an unset member).
function next() {
    s.clearClassCache();
    var read = s.get("next", ids.first);
    if (read.error.error()) return "get: " + codes(read.error);
    return read.value.objectidentifier === "" ? "" : read.value.object.Name;
}

// The Names of the collection's children, sorted.
function members(name) {
    var found = p.children({objectidentifier: ids[name]});
    if (found.error.error()) return "children: " + codes(found.error);
    var out = [];
    for (var i = 0; i < found.objects.length; ++i) out.push(found.objects[i].Name);
    return out.sort().join(",");
}

// The class makePtr gives the named instance.
function classOf(name) {
    var target = pointer(name);
    return typeof target == "string" ? target : target.classdefinition.name;
}
