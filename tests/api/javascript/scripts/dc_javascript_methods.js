// A document class with methods written in JavaScript, stored on the server
// by this script, then constructed and called through QD_DC_API_Server.
// Arguments: the server's port. Prints "ok" or what went wrong, one a line.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

// One connection of the class layer; raw, its operations go straight to the
// server.
var s = classServer(port);

// -- the class and its methods, stored as a collection of method documents --

storeClass(s, "Counter", ["(Type: string)(Name: title)(Access: public)",
                          "(Type: integer)(Name: size)(Access: public)"]);

function method(name, body, parameters, more) {
    storeMethod(s, "Counter", name, body, parameters, more);
}
function spec(type, name, direction, necessity) {
    return "(Type: " + type + ")(Name: " + name + ")(Necessity: " + (necessity || "required") +
           ")(InOut: " + direction + ")";
}

// The constructor builds the collection through its superclass's and sets
// the members from its arguments.
method("constructor",
       "function constructor(server, a) {\n" +
       "    var made = server.superConstruct({parameters: {parentidentifier: a.parentidentifier,\n" +
       "        Name: a.Name, qd_requiredattributes: new QD_API_Object()}});\n" +
       "    if (made.error.error()) return made.error;\n" +
       "    var t = server.set('title', a.title);\n" +
       "    if (t.error.error()) return t.error;\n" +
       "    return server.set('size', a.size).error;\n" +
       "}\n",
       [spec("string", "parentidentifier", "in"), spec("string", "Name", "in"),
        spec("string", "title", "in"), spec("integer", "size", "in")]);

// In, out and in-out parameters of several types, reading a member.
method("scale",
       "var calls = (typeof calls == 'number' ? calls : 0) + 1;\n" +
       "function scale(server, a) {\n" +
       "    var size = server.get('size');\n" +
       "    if (size.error.error()) return size.error;\n" +
       "    a.result = size.value * a.factor;\n" +
       "    a.label = a.label + ':' + a.result;\n" +
       "    a.ratio = a.ratio * 2;\n" +
       "    a.tags = ['b', 'a', 'b'];\n" +
       "    a.big = a.result > 5;\n" +
       "    leakedFromMethod = true;\n" +
       "}\n",
       [spec("integer", "factor", "in"), spec("integer", "result", "out"),
        spec("string", "label", "inout"), spec("float", "ratio", "inout"),
        spec("QD_API_StringArray", "tags", "out"), spec("boolean", "big", "out")]);

// A static method: no instance, the class as its hidden argument.
method("describe",
       "function describe(server, a) { a.text = a.qd_class.name + '/' + a.name; }\n",
       [spec("string", "name", "in"), spec("string", "text", "out")],
       {QD_DC_Static: "true"});

// Object-typed parameters take back only an object of their own class: a
// content assigned to an object or an attribute is passed over.
method("retype",
       "function retype(server, a) {\n" +
       "    a.record = new QD_API_Content('not an object');\n" +
       "    a.field = new QD_API_Content('not an attribute');\n" +
       "    a.kept = a.record instanceof QD_API_Content;\n" +
       "}\n",
       [spec("QD_API_Object", "record", "inout"), spec("QD_API_Attribute", "field", "inout"),
        spec("boolean", "kept", "out")]);

method("fail", "function fail(server, a) { a.text = 'changed'; throw new Error('failing on purpose'); }\n",
       [spec("string", "text", "inout")]);
method("broken", "function broken(server, a) {\n  var = 1;\n}\n", []);
method("wrong", "function wrong(server, a) { return 42; }\n", []);
method("refuse", "function refuse(server, a) { return new QD_API_Error('refused by the method'); }\n", []);

// -- using the class ---------------------------------------------------------

var ds = s;
ds.raw = false;

var made = succeeded(ds.construct({classname: "Counter",
                                   parameters: {parentidentifier: "home", Name: "c1", title: "First",
                                                size: 3}}), "construct");
var id = made.objectidentifier;
check(typeof id == "string" && id.length > 0, "the instance has an id: " + id);
var title = succeeded(ds.get("title", id), "get title");
check(title.value === "First", "the constructor set title: " + title.value);
var size = succeeded(ds.get("size", id), "get size");
check(size.value === 3, "the constructor set size: " + size.value);

var scaled = succeeded(ds.call({objectidentifier: id, methodname: "scale",
                                parameters: {factor: 2, label: "x", ratio: 0.25}}), "call scale");
if (scaled.parameters) {
    var p = scaled.parameters;
    check(p.result === 6, "out integer: " + p.result);
    check(p.label === "x:6", "in-out string: " + p.label);
    check(p.ratio === 0.5, "in-out float: " + p.ratio);
    check(p.tags && p.tags.join() == "a,b", "out string array, sorted without duplicates: " + p.tags);
    check(p.big === true, "out boolean: " + p.big);
}
check(typeof leakedFromMethod == "undefined", "the method's globals stay its own");
check(typeof calls == "undefined", "the body's top-level variables stay its own");

var record = new QD_API_Object();
record.Name = "kept";
var retyped = succeeded(ds.call({objectidentifier: id, methodname: "retype",
                                 parameters: {record: record,
                                              field: new QD_API_Attribute("Title", "en:kept")}}),
                        "call retype");
if (retyped.parameters) {
    var q = retyped.parameters;
    check(q.kept === true, "the method held a content: " + q.kept);
    check(q.record instanceof QD_API_Object && q.record.Name == "kept",
          "an object parameter keeps its object: " + (q.record && q.record.Name));
    check(q.field instanceof QD_API_Attribute && q.field.key == "Title" &&
          q.field.value == "en:kept", "an attribute parameter keeps its attribute: " + (q.field && q.field.value));
}

var described = succeeded(ds.call({classname: "Counter", methodname: "describe",
                                   parameters: {name: "n"}}), "call the static method");
check(described.parameters && described.parameters.text === "Counter/n",
      "static out parameter: " + (described.parameters && described.parameters.text));

var failed = ds.call({objectidentifier: id, methodname: "fail", parameters: {text: "kept"}});
check(failed.error.error(), "a throwing method reports an error");
var found = false;
for (var i = 0; i < failed.error.length; ++i) {
    var r = failed.error[i];
    if (r.source == 20010 && r.code == 3) {
        found = true;
        check(r.quote.indexOf("failing on purpose") >= 0, "reason 3 quotes the exception: " + r.quote);
        check(r.file == "fail", "reason 3 names the entry function's file: " + r.file);
    }
}
check(found, "a throwing method gives reason 20010:3: " + reasons(failed.error));

function hasReason(error, source, code, quote) {
    for (var i = 0; i < error.length; ++i)
        if (error[i].source == source && error[i].code == code &&
            (quote === undefined || error[i].quote.indexOf(quote) >= 0))
            return true;
    return false;
}
var broken = ds.call({objectidentifier: id, methodname: "broken"});
check(hasReason(broken.error, 20010, 1), "a body that does not compile gives 20010:1: " + reasons(broken.error));
var wrong = ds.call({objectidentifier: id, methodname: "wrong"});
check(hasReason(wrong.error, 20010, 6, "wrong"), "a wrong result gives 20010:6: " + reasons(wrong.error));
var refused = ds.call({objectidentifier: id, methodname: "refuse"});
check(hasReason(refused.error, 20021, 1, "refused by the method"),
      "a returned error is the call's error: " + reasons(refused.error));

// The script goes on after every failure, and its own errors still surface.
var caught = "";
try {
    undefinedAfterMethods();
} catch (e) {
    caught = String(e);
}
check(caught.indexOf("undefinedAfterMethods") >= 0, "the script's own errors still throw: " + caught);

print(failures.length ? failures.join("\n") : "ok");
