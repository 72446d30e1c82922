// QD_DC_API_Server's own methods against the loopback test server: raw
// mode, classes and methods, construction and pointers, members and system
// attributes, calls by name and by signature, and result objects that
// cannot be made. The test defines port; the store holds the classes Titled
// and Folder, the collection home and in it the Folder box (title
// "Letters", size 1). The script's value is "ok" or what went wrong.

var failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}
function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function succeeded(result, what) {
    check(!result.error.error(), what + ": " + reasons(result.error));
    return result;
}
function keys(object) {
    var out = [];
    for (var key in object) out.push(key);
    return out.join(",");
}

var home = "0x7f000001 0x00000510";
var box = "0x7f000001 0x00000520";
var s = new QD_DC_API_Server("127.0.0.1", port);

// Raw mode.
check(s.raw === false, "a new object is not raw: " + s.raw);
check(s.setRawMode(true) === undefined && s.raw === true, "setRawMode(true)");
s.raw = false;
check(s.raw === false, "raw = false");
check(s.clearClassCache() === undefined, "clearClassCache() gives undefined");

// Classes and methods.
var folder = succeeded(s.classDefinition({classname: "Folder"}), "classDefinition");
check(keys(folder) == "classdefinition,error", "classDefinition result order: " + keys(folder));
check(folder.classdefinition instanceof QD_DC_API_ClassDefinition &&
      folder.classdefinition.name == "Folder", "the class is Folder");
check(folder.classdefinition.isa("Collection"), "a Folder is a Collection");
var missing = s.classDefinition({classname: "NoSuchClass"});
check(missing.error.error() && missing.classdefinition.name === "",
      "an unknown class is an error in error: " + reasons(missing.error));
var getter = folder.classdefinition.methodsByName("qd_get")[0];
var bySignature = succeeded(s.methodBySignature({signature: getter.signature}),
                            "methodBySignature " + getter.signature);
check(keys(bySignature) == "error,method", "methodBySignature result order");
check(bySignature.method instanceof QD_DC_API_Method && bySignature.method.name == "qd_get" &&
      bySignature.method.signature == getter.signature, "the method found by its signature");
var garbled = s.methodBySignature({signature: "no signature"});
check(garbled.error.error() && garbled.method.name === "", "a malformed signature is an error");

// Members and system attributes of an instance.
var title = succeeded(s.get("title", box), "get title");
check(keys(title) == "error,value" && title.value === "Letters", "get title: " + title.value);
succeeded(s.set("size", 5, box), "set size");
check(s.get("size", box).value === 5, "size after set: " + s.get("size", box).value);
var none = s.get("nosuchmember", box);
check(none.error.error() && !("value" in none), "get of an unknown member: only error");
check(s.get("title", "0x7f000001 0x00000599").error.error(), "get on an unknown object");
check(s.set("m", 5, 7).error.error(), "set without a running method fails in error");
var name = succeeded(s.getSystem("Name", box), "getSystem Name");
check(name.value instanceof QD_API_Attribute && name.value.value == "box",
      "getSystem gives the attribute");
succeeded(s.setSystem(new QD_API_Attribute("Keywords", "me"), box), "setSystem Keywords");
var keywords = s.getSystem("Keywords", box);
check(!keywords.error.error() && keywords.value.value == "me",
      "the attribute set reads back: " + reasons(keywords.error));
// Only a qualified user may change Author: the system user admin.
var admin = new QD_DC_API_Server("127.0.0.1", port);
succeeded(admin.identify({username: "admin", password: "secret"}), "identify admin");
succeeded(admin.setSystem(new QD_API_Attribute("Author", "me"), box), "setSystem Author");
var author = admin.getSystem("Author", box);
check(!author.error.error() && author.value.value == "me", "Author reads back: " + reasons(author.error));
// A second change replaces the value the first one set, on the server too.
succeeded(admin.setSystem(new QD_API_Attribute("Author", "you"), box), "setSystem Author again");
author = admin.getSystem("Author", box);
check(!author.error.error() && author.value.value == "you", "Author reads back: " + reasons(author.error));
var stored = admin.object({objectidentifier: box});
var storedAuthor = stored.error.error() ? reasons(stored.error) : stored.object.attribute("Author");
check(storedAuthor && storedAuthor.values && storedAuthor.values.join() == "you",
      "the server holds the second Author only: " + (storedAuthor && storedAuthor.values));

// Calls: by name on an instance, with a parameter object; a `parameters`
// that is no object is ignored; a string mode is ignored.
var called = succeeded(s.call({objectidentifier: box, methodname: "qd_get",
                               parameters: {name: "title"}}), "call qd_get");
check(keys(called) == "error,parameters", "call result order: " + keys(called));
check(called.parameters.value === "Letters" && called.parameters.length === 1 &&
      called.parameters.count === 1, "call out parameters: " + keys(called.parameters));
called.parameters.length = 7;
check(called.parameters.length === 1, "length of the out parameters is read-only");
check(s.call({objectidentifier: box, methodname: "qd_get", parameters: "x"}).error.error(),
      "a parameters string is ignored: qd_get misses its name");
var byName = s.call({objectidentifier: box, methodname: "qd_get", mode: "1",
                     signature: "no signature", parameters: {name: "title"}});
check(!byName.error.error() && byName.parameters.value === "Letters",
      "a string mode calls by name: " + reasons(byName.error));
check(s.call({mode: 1, signature: "no signature"}).error.error(), "a bad signature is an error");
var outside = s.call({methodname: "m"});
check(outside.error.error() && outside.parameters.length === 0,
      "a call without instance, class or running method: an error, no parameters");
check(s.superConstruct({}).error.error(), "superConstruct outside a constructor is an error");

// Construction, then a pointer on the same object.
var made = succeeded(s.construct({classname: "Folder", parameters: {
    parentidentifier: home, Name: "Inbox", DC_title: "Mail", DC_size: 3,
    qd_requiredattributes: new QD_API_Object()}}), "construct a Folder");
check(keys(made) == "error,parameters,objectidentifier,pointer",
      "construct result order: " + keys(made));
check(typeof made.objectidentifier == "string" && made.objectidentifier.length > 0,
      "the new Folder has an id");
check(made.pointer instanceof QD_DC_API_Pointer &&
      made.pointer.objectidentifier == made.objectidentifier, "the pointer names the new Folder");
var pointed = succeeded(s.makePtr({objectidentifier: made.objectidentifier}), "makePtr");
check(keys(pointed) == "error,pointer", "makePtr result order: " + keys(pointed));
var p = pointed.pointer;
check(p.objectidentifier == made.objectidentifier && p.object.Name == "Inbox" &&
      p.object.DC_title == "Mail" && p.classdefinition.name == "Folder",
      "makePtr reads the constructed object: " + p.object.Name + " " + p.classdefinition.name);
check(s.get("size", made.objectidentifier).value === 3, "the new Folder's size");
var failed = s.construct({classname: "NoSuchClass", parameters: {Name: "x"}});
check(failed.error.error() && failed.objectidentifier === "" &&
      failed.pointer instanceof QD_DC_API_Pointer && failed.pointer.objectidentifier === "",
      "a failed construction still gives the id and pointer properties");
var unknown = s.makePtr({objectidentifier: "0x7f000001 0x00000599", version: "1"});
check(unknown.error.error() && unknown.pointer.objectidentifier === "",
      "makePtr of an unknown object: an error and an empty pointer");

// Pointers: the property table, copies, the empty handle and the prototype.
var first = p.object;
var second = p.object;
first.Name = "changed";
check(first !== second && second.Name == "Inbox" && p.object.Name == "Inbox",
      "each read of object is a copy of its own");
p.objectidentifier = "x";
check(p.objectidentifier == made.objectidentifier, "pointer properties are read-only");
check(keys(p) === "", "a pointer lists no properties: " + keys(p));
var empties = [new QD_DC_API_Pointer(), QD_DC_API_Pointer()];
for (var e = 0; e < empties.length; ++e) {
    var empty = empties[e];
    check(empty instanceof QD_DC_API_Pointer && empty.objectidentifier === "" &&
          keys(empty.object) === "" && empty.classdefinition.name === "",
          "an empty pointer reads empty values (" + e + ")");
}
var pointerProto = QD_DC_API_Pointer.prototype;
check(pointerProto.objectidentifier === undefined && pointerProto.object === undefined &&
      pointerProto.classdefinition === undefined, "the pointer prototype reads undefined");
check(pointerProto * 1 !== pointerProto * 1, "the pointer prototype converts as an object");
// A result object that cannot be given its properties: a setter on
// Object.prototype that throws. The method reports it and nothing is left
// half made.
var names = ["error", "pointer", "value", "parameters", "method", "classdefinition"];
var calls = [
    ["makePtr", "s.makePtr({objectidentifier: '0x7f000001 0x00000520'})", "pointer"],
    ["construct", "s.construct({classname: 'NoSuchClass'})", "pointer"],
    ["get", "s.get('title', '0x7f000001 0x00000520')", "value"],
    ["call", "s.call({methodname: 'm'})", "parameters"],
    ["classDefinition", "s.classDefinition({classname: 'Folder'})", "classdefinition"],
    ["set", "s.set('title', 'x', '0x7f000001 0x00000599')", "error"],
];
for (var j = 0; j < calls.length; ++j) {
    var property = calls[j][2];
    Object.defineProperty(Object.prototype, property,
                          {configurable: true, set: function () { throw new Error("refused"); }});
    var got = "no error";
    try {
        eval(calls[j][1]);
    } catch (e) {
        got = String(e.message);
    }
    delete Object.prototype[property];
    var expected = "QD_API_Server." + calls[j][0] + "(): could not create response object";
    if (got != expected) failures.push(calls[j][1] + " with " + property + " refused: " + got);
}

failures.length ? failures.join("\n") : "ok";
