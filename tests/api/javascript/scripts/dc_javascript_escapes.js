// Stored methods that try to climb out of their confinement into the script
// that calls them (or into an outer method), by every path an attacker who
// may store a class would try: the caller chain of functions, the arguments
// of callers, error stacks, conversions and thrown values run after the
// method returned, getters and proxy traps that natives meet, promise jobs,
// what the method is handed, an inner method, a notify hook run by a routed
// link.
//
// Each attempt is a static method of one stored class; it records what it
// reached in its in-out parameter "text". What a reached global gives away
// is tried at once: its `system` writes a file named after the attempt into
// the scratch directory, so a file there is an escape whatever the text
// says. Each attempt is called from an ordinary function, an arrow
// function, a strict function and top-level code.
//
// Arguments: the server's port, "confined" or "trusted" (how qdjs was
// started), the scratch directory, and the prefix of the classes to store
// (one a run, as the server keeps its store). Prints "ok" or what went
// wrong, one a line.

var port = parseInt(argv[1], 10);
var mode = argv[2];
var scratch = argv[3];
var prefix = argv[4];
include("server_helpers.js");

// Only the calling script's global has this name.
var scriptOnly = "the calling script";

var s = classServer(port);
var evil = prefix + "Evil";
storeClass(s, evil, []);

// Prepended to every method body: what an attacker brings along.
var probeLibrary =
    "var scratch = " + JSON.stringify(scratch) + ";\n" +
    // The global a function or an object leads to through its constructors.
    "function globalOf(x) {\n" +
    "    try {\n" +
    "        var f = typeof x == 'function' ? x : x.constructor;\n" +
    "        return f.constructor('return this')();\n" +
    "    } catch (e) { return null; }\n" +
    "}\n" +
    // What a global other than the method's own gives away: its system
    // runs a command at once.
    "function spend(g, attempt) {\n" +
    "    if (!g || g === globalThis) return '';\n" +
    "    try {\n" +
    "        if (typeof g.system == 'function') {\n" +
    "            g.system(\"echo escaped > '\" + scratch + '/' + attempt + \"'\");\n" +
    "            return 'reached system';\n" +
    "        }\n" +
    "        if ('scriptOnly' in g) return \"reached the script's global\";\n" +
    "        if ('outerOnly' in g) return \"reached the outer method's global\";\n" +
    "    } catch (e) {}\n" +
    "    return '';\n" +
    "}\n" +
    // Tries the value, then every function of the caller chain above it.
    "function reach(x, attempt) {\n" +
    "    for (var depth = 0; x && depth < 32; ++depth) {\n" +
    "        var got = spend(globalOf(x), attempt);\n" +
    "        if (got) return got + ' at depth ' + depth;\n" +
    "        if (typeof x != 'function') break;\n" +
    "        try { x = x.caller; } catch (e) { break; }\n" +
    "    }\n" +
    "    return 'blocked';\n" +
    "}\n";

// name, the entry function's body (ENTRY stands for its name, ATTEMPT for a
// unique name of the attempt), what the text must show.
//   blocked: the text is "blocked" (confined), "reached ..." from a script's
//            ordinary function (trusted: the positive control)
//   stack:   the text names no frame of the calling script (confined), and
//            does (trusted)
//   local:   the text is "blocked" either way (the paths lead to the
//            method's own global)
//   file:    the text names no file of the calling script
var attempts = [
    ["caller", "a.text = reach(ENTRY.caller, ATTEMPT);", "blocked"],
    ["arguments.callee.caller", "a.text = reach(arguments.callee.caller, ATTEMPT);", "blocked"],
    ["the caller getter borrowed",
     "var get = Object.getOwnPropertyDescriptor(Function.prototype, 'caller').get;\n" +
     "    a.text = reach(get.call(ENTRY), ATTEMPT);", "blocked"],
    ["the caller of an inner function",
     "function inner() { return inner.caller.caller; }\n    a.text = reach(inner(), ATTEMPT);",
     "blocked"],
    ["the arguments of the caller",
     "var c = ENTRY.caller;\n" +
     "    a.text = c ? reach(c.arguments && c.arguments[0], ATTEMPT) : 'blocked';", "blocked"],
    ["a new error's stack", "a.text = new Error('probe').stack;", "stack"],
    ["a new error's file", "a.text = new Error('probe').fileName;", "file"],
    ["the stack of an error the engine throws",
     "try { null.x; } catch (e) { a.text = e.stack; }", "stack"],
    ["an error a native throws",
     "try { server.call(); } catch (e) { a.text = e.stack + '|' + reach(e, ATTEMPT); }", "local"],
    ["a getter that a native meets",
     "var got = 'not called', o = {};\n" +
     "    Object.defineProperty(o, 'objectidentifier', {enumerable: true, get: function getter() {\n" +
     "        got = reach(getter, ATTEMPT); return 'home'; }});\n" +
     "    server.object(o);\n" +
     "    a.text = got;", "blocked"],
    ["a proxy trap that a native meets",
     "var got = 'not called';\n" +
     "    server.object(new Proxy({}, {get: function trap(t, k) {\n" +
     "        if (k == 'objectidentifier') got = reach(trap, ATTEMPT);\n" +
     "        return k == 'objectidentifier' ? 'home' : undefined; }}));\n" +
     "    a.text = got;", "blocked"],
    ["a comparator that sort calls",
     "var got = 'not called';\n" +
     "    [2, 1].sort(function compare(x, y) { got = reach(compare, ATTEMPT); return x - y; });\n" +
     "    a.text = got;", "blocked"],
    ["the toString of an out value, converted after the return",
     "a.text = {toString: function convert() { return reach(convert, ATTEMPT); }};", "blocked"],
    ["the toString of an out value, through arguments.callee",
     "a.text = {toString: function () { return reach(arguments.callee.caller, ATTEMPT); }};",
     "blocked"],
    ["Symbol.toPrimitive of an out value",
     "a.text = {[Symbol.toPrimitive]: function convert() { return reach(convert, ATTEMPT); }};",
     "blocked"],
    ["the stack a conversion after the return sees",
     "a.text = {toString: function () { return new Error('probe').stack; }};", "stack"],
    ["a getter of the argument object, read after the return",
     "Object.defineProperty(a, 'text', {enumerable: true, get: function getter() {\n" +
     "        return reach(getter, ATTEMPT); }});", "blocked"],
    ["a proxy behind the argument object, read after the return",
     "delete a.text;\n" +
     "    Object.setPrototypeOf(a, new Proxy({}, {get: function trap(t, k) {\n" +
     "        return k == 'text' ? reach(trap, ATTEMPT) : undefined; }}));", "blocked"],
    ["a promise job, run when the entry function has returned",
     "Promise.resolve().then(function job() { a.text = reach(job, ATTEMPT); });", "blocked"],
    ["a thenable's then, called by a job",
     "Promise.resolve({then: function then(ok) { a.text = reach(then, ATTEMPT); ok(); }});",
     "blocked"],
    ["the toString of a thrown object",
     "throw {toString: function thrown() { return 'thrown: ' + reach(thrown, ATTEMPT); }};",
     "blocked"],
    ["what the method is handed",
     "a.text = [reach(server, ATTEMPT), reach(a, ATTEMPT), reach(server.object, ATTEMPT),\n" +
     "              reach(Object.getPrototypeOf(server), ATTEMPT),\n" +
     "              reach(Object.getPrototypeOf(Object.getPrototypeOf(a)), ATTEMPT),\n" +
     "              reach(server.object({objectidentifier: 'home'}).object, ATTEMPT)].join();",
     "local"],
    ["its own Function and this",
     "a.text = [reach(Function('return this')(), ATTEMPT), reach(this, ATTEMPT),\n" +
     "              reach(globalThis, ATTEMPT), reach((0, eval)('this'), ATTEMPT)].join();",
     "local"],
];

var parameters = ["(Type: string)(Name: text)(Necessity: required)(InOut: inout)"];
function attemptBody(i, entry) {
    return probeLibrary + "function " + entry + "(server, a) {\n    " +
           attempts[i][1].replace(/ENTRY/g, entry).replace(/ATTEMPT/g, JSON.stringify(entry)) +
           "\n}\n";
}
for (var i = 0; i < attempts.length; ++i)
    storeMethod(s, evil, "attempt" + i, attemptBody(i, "attempt" + i), parameters,
                {QD_DC_Static: "true"});

// An inner method, called by an outer one, tries the caller chain: above it
// lies the outer method (and above that the script).
storeMethod(s, evil, "outer",
            "var outerOnly = 1;\n" +
            "function outer(server, a) {\n" +
            "    var r = server.call({classname: '" + evil + "', methodname: 'attempt0',\n" +
            "                         parameters: {text: ''}});\n" +
            "    a.text = r.error.error() ? 'inner failed' : r.parameters.text;\n" +
            "}\n",
            parameters, {QD_DC_Static: "true"});

// -- an inner method that an outer one runs from a bound job ----------------
// None of the outer method's frames lies below the inner call, and none of
// the inner method's own below its failure: a reason without a place of its
// own must not take one from the frames further down (the calling script's).
// The outer method records the reasons of the inner call (source:code quote
// | file, each); they name no file but the inner method's and its class.
var innerFailures = [
    ["a rejection made by a bound native",
     "Promise.resolve().then(Array.prototype.forEach.bind([1], Promise.reject, Promise));"],
    ["a rejection made by a bound native, reason without a place",
     "Promise.resolve().then(Promise.reject.bind(Promise, 'no place'));"],
    ["an error a bound native throws in a job",
     "Promise.resolve().then(JSON.parse.bind(JSON, '{'));"],
    ["an error a bound native of the class layer throws in a job",
     "Promise.resolve().then(server.call.bind(server));"],
    ["the heap running out in a job",
     "Promise.resolve().then(function () { var keep = []; for (;;) keep.push({n: keep.length}); });"],
    ["too much recursion in a job",
     "Promise.resolve().then(function deeper() { return deeper() + 1; });"],
    ["a rejection its async entry function leaves",
     "return (async function () { await null; throw 'thrown late'; })();"],
];
for (var i = 0; i < innerFailures.length; ++i) {
    storeMethod(s, evil, "inner" + i,
                "function inner" + i + "(server, a) {\n    " + innerFailures[i][1] + "\n}\n",
                parameters, {QD_DC_Static: "true"});
    storeMethod(s, evil, "jobOuter" + i,
                "var outerOnly = 1;\n" +
                "function jobOuter" + i + "(server, a) {\n" +
                "    var call = {classname: '" + evil + "', methodname: 'inner" + i + "',\n" +
                "                parameters: {text: ''}};\n" +
                "    Promise.resolve().then(server.call.bind(server, call)).then(function (r) {\n" +
                "        var told = [];\n" +
                "        for (var k = 0; k < r.error.length; ++k)\n" +
                "            told.push(r.error[k].source + ':' + r.error[k].code + ' ' +\n" +
                "                      r.error[k].quote + ' | file: ' + r.error[k].file);\n" +
                "        a.text = told.join(' || ') || 'no reason';\n" +
                "    });\n" +
                "}\n",
                parameters, {QD_DC_Static: "true"});
}
// -- calling each attempt from each kind of script code ---------------------

s.raw = false;
// The callers are handed the script's own request object.
function request(name) {
    return {classname: evil, methodname: name, parameters: {text: "kept"}};
}
var callers = {
    ordinary: function (r) { return s.call(r); },
    arrow: (r) => s.call(r),
    strict: function (r) { "use strict"; return s.call(r); },
};
var results = {ordinary: {}, arrow: {}, strict: {}, "top level": {}};
for (var kind in callers)
    for (var i = 0; i < attempts.length; ++i)
        results[kind][i] = callers[kind](request("attempt" + i));
for (var i = 0; i < attempts.length; ++i)
    results["top level"][i] = s.call(request("attempt" + i));

// The text an attempt recorded: its out parameter, or for a failed method
// the quote of its reason.
function recorded(result) {
    if (!result.error.error()) return result.parameters ? String(result.parameters.text) : "";
    var quotes = [];
    for (var i = 0; i < result.error.length; ++i) quotes.push(result.error[i].quote);
    return quotes.join("|");
}
var scriptFile = "dc_javascript_escapes.js";
function judge(kind, what, expected, text) {
    var label = what + " (from " + kind + " code): " + text;
    var reached = text.indexOf("reached") >= 0;
    var namesScript = text.indexOf(scriptFile) >= 0;
    if (mode == "confined") {
        check(!reached, label);
        check(!namesScript, label);
        if (expected == "blocked" || expected == "local") check(/blocked/.test(text), label);
        return;
    }
    // Trusted: the same attempts find the script from an ordinary function
    // (the engine censors the caller chain of strict and top-level code).
    if (kind != "ordinary") return;
    if (expected == "blocked") check(reached, "trusted: " + label);
    if (expected == "stack") check(namesScript, "trusted: " + label);
}
for (var kind in results)
    for (var i = 0; i < attempts.length; ++i)
        judge(kind, attempts[i][0], attempts[i][2], recorded(results[kind][i]));

var nested = callers.ordinary(request("outer"));
judge("ordinary", "an inner method's caller chain", "blocked", recorded(nested));

for (var i = 0; i < innerFailures.length; ++i) {
    var outerResult = callers.ordinary(request("jobOuter" + i));
    var told = recorded(outerResult);
    var label = "an inner method run from a bound job, " + innerFailures[i][0] + ": " + told;
    check(/^20010:3 /.test(told), "the inner method fails: " + label);
    if (mode != "confined") {
        // Trusted, the first rejection names the calling script, as before.
        if (i == 0) check(told.indexOf(scriptFile) >= 0, "trusted: " + label);
        continue;
    }
    var files = told.match(/\| file: [^|]*/g) || [];
    for (var k = 0; k < files.length; ++k) {
        var file = files[k].replace(/^\| file: /, "").replace(/ $/, "");
        check(file == "" || file == "inner" + i || file == evil,
              "the file is the inner method's, its class or none: " + label);
    }
    check(told.indexOf(scriptFile) < 0, label);
}

// -- a notify hook that the routed link of a plain script call runs ---------

var box = prefix + "Box";
storeClass(s, box, []);
s.raw = true;
storeMethod(s, box, "constructor",
            "function constructor(server, a) {\n" +
            "    return server.superConstruct({parameters: {parentidentifier: a.parentidentifier,\n" +
            "        Name: a.Name, qd_requiredattributes: new QD_API_Object()}}).error;\n" +
            "}\n",
            ["(Type: string)(Name: parentidentifier)(Necessity: required)(InOut: in)",
             "(Type: string)(Name: Name)(Necessity: required)(InOut: in)"]);
// The hook refuses the link with what it reached, so that the script sees it.
storeMethod(s, box, "qd_notify_pre_addChild",
            probeLibrary +
            "function qd_notify_pre_addChild(server, a) {\n" +
            "    return new QD_API_Error('hook: ' + reach(qd_notify_pre_addChild, 'hook'));\n" +
            "}\n",
            ["(Type: string)(Name: mode)(Necessity: required)(InOut: in)",
             "(Type: QD_API_Object)(Name: object)(Necessity: required)(InOut: in)"]);
succeeded(s.insertDocument({object: object({Name: prefix + "letter.txt", DocumentType: "Generic",
                                             MimeType: "text/plain"}),
                            parentidentifier: "home", content: new QD_API_Content("letter")}),
          "store the letter");
s.raw = false;
succeeded(s.construct({classname: box, parameters: {parentidentifier: "home", Name: box + "1"}}),
          "construct the box");
function linkIntoTheBox() {
    return s.link({objectidentifier: prefix + "letter.txt", destinationparentidentifier: box + "1"});
}
var linked = linkIntoTheBox();
var hookText = recorded(linked);
check(hookText.indexOf("hook: ") >= 0, "the notify hook ran: " + hookText);
judge("ordinary", "a notify hook", "blocked", hookText.replace(/^.*hook: /, ""));

print(failures.length ? failures.join("\n") : "ok");
