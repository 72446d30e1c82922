// Class definitions, methods and parameter lists read from the loopback
// test server through QD_DC_API_Server, and filldefaults. The test defines
// port; the store holds the class Folder (a Collection with the public
// members title and size) and the Folder box (title "Letters", size 1).
// The script's value is "ok" or what went wrong.

var failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}
function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + "/" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function keys(object) {
    var out = [];
    for (var key in object) out.push(key);
    return out.join(",");
}
function thrown(f) {
    try {
        f();
    } catch (e) {
        return String(e.message);
    }
    return "no error";
}

var box = "0x7f000001 0x00000520";
var nowhere = "0x7f000001 0x00000999";
var s = new QD_DC_API_Server("127.0.0.1", port);

// The class as the server stores it, and the built-in classes above it.
var found = s.classDefinition({classname: "Folder"});
check(!found.error.error(), "classDefinition: " + reasons(found.error));
var folder = found.classdefinition;
check(folder.name == "Folder" && folder.superclass.name == "Collection" &&
      folder.superclass.superclass.name == "Base" && folder.superclass.superclass.superclass.name === "",
      "the chain Folder, Collection, Base");
check(folder.isa("Folder") && folder.isa("Base") && folder.isa(folder.superclass) &&
      !folder.superclass.isa(folder) && !folder.isa("Document"), "isa along the chain");
check(keys(folder.members).split(",").sort().join() == "size,title",
      "own members: " + keys(folder.members));
check(folder.members.length == 2 && folder.members.title.type == "string" &&
      folder.members.size.type == "integer" && folder.members[0].access == "public",
      "member descriptions");
check(folder.superclass.members.length === 0, "Collection declares no data members");

// Methods inherited from the built-in classes, with their parameters.
var children = folder.methodsByName("qd_api_children");
check(children.length >= 1 && folder.methods.qd_api_children === undefined,
      "qd_api_children is inherited, not Folder's own");
var m = children[0];
check(m.classdefinition.name == "Collection" && m.access == "public" && !m.isstatic &&
      m.language == "builtin", "qd_api_children of Collection: " + m.classdefinition.name);
check(m.params.objects.inout == "out" && m.params.qd_this.type == "QD_DC_API_Pointer" &&
      m.params.length == m.paramspecs.length, "its parameters");
var bySignature = s.methodBySignature({signature: m.signature});
check(!bySignature.error.error() && bySignature.method.signature == m.signature,
      "the method found again by its signature");

// filldefaults: member and attribute defaults come from the instance.
var list = new QD_DC_API_ParamSpecArray();
var parsed = list.parse(["(Type: string)(Name: t)(Default: %%title%%)",
                         "(Type: string)(Name: n)(Default: @@Name@@)",
                         "(Type: integer)(Name: k)(Default: 3)"]);
check(!parsed.error(), "parse: " + reasons(parsed));
var filled = list.filldefaults(box, s);
check(keys(filled) == "error,paramspecs", "result properties: " + keys(filled));
check(!filled.error.error(), "filldefaults: " + reasons(filled.error));
var p = filled.paramspecs;
check(p instanceof QD_DC_API_ParamSpecArray && p.length == 3 && p.t.def === "Letters" &&
      p.n.def === "box" && p.k.def === 3, "filled: " + [p.t.def, p.n.def, p.k.def]);
check(list.t.def === undefined && list.n.def === undefined, "the list itself is unchanged");

// Without instance defaults the instance is not read: any identifier will do.
var plain = new QD_DC_API_ParamSpecArray();
plain.parse(["(Type: integer)(Name: k)(Default: 3)"]);
var copy = plain.filldefaults(nowhere, s);
check(!copy.error.error() && copy.paramspecs.length == 1 && copy.paramspecs.k.def === 3,
      "a copy without instance: " + reasons(copy.error));

// Errors of the filling come back in error, with an empty list.
function hasReason(error, source, code) {
    for (var i = 0; i < error.length; ++i)
        if (error[i].source == source && error[i].code == code) return true;
    return false;
}
function failsWith(texts, goid, source, code) {
    var l = new QD_DC_API_ParamSpecArray();
    var e = l.parse(texts);
    check(!e.error(), texts + ": " + reasons(e));
    var r = l.filldefaults(goid, s);
    check(r.error.error() && r.paramspecs.length === 0 && l.length == texts.length &&
          (source === 0 || hasReason(r.error, source, code)),
          texts + ": " + reasons(r.error));
}
failsWith(["(Type: string)(Name: t)(Default: %%nothing%%)"], box, 50081, 2);
failsWith(["(Type: integer)(Name: i)(Default: @@Name@@)"], box, 50081, 3);
failsWith(["(Type: string)(Name: t)(Default: %%title%%)"], nowhere, 0, 0);

// Calls that are script errors.
var plainServer = new QD_API_Server("127.0.0.1", port);
var f = "QD_DC_API_ParamSpecs.filldefaults";
var refused = [
    [function () { list.filldefaults(box); }, f + ": too few arguments"],
    [function () { list.filldefaults(); }, f + ": too few arguments"],
    [function () { list.filldefaults(box, s, 1); }, f + ": too many arguments"],
    [function () { list.filldefaults(1, s); }, f + ": argument 0 must be a string"],
    [function () { list.filldefaults(box, null); }, f + ": argument 1 must be an object"],
    [function () { list.filldefaults(box, "s"); }, f + ": argument 1 must be an object"],
    [function () { list.filldefaults(box, plainServer); },
     f + ": argument 1 must be a QD_DCAPI_Server"],
    [function () { list.filldefaults(box, QD_DC_API_Server.prototype); },
     f + ": argument 1 must be a QD_DCAPI_Server"],
    [function () { list.filldefaults(box, folder); }, f + ": argument 1 must be a QD_DCAPI_Server"],
    [function () { new list.filldefaults(box, s); }, f + " is not a constructor"],
    [function () { list.filldefaults.call(folder, box, s); },
     f + ": this is no QD_DC_API_ParamSpecArray"],
];
for (var i = 0; i < refused.length; ++i) {
    var message = thrown(refused[i][0]);
    check(message == refused[i][1], "refused call " + i + ": " + message);
}

failures.length ? failures.join("\n") : "ok";
