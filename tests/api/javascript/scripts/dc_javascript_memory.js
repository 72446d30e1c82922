// Stored methods that run the script heap out of memory. A method whose job
// runs out and leaves that unhandled fails its call with 20010:3 naming the
// out of memory, whatever ran out in the job: a bound native the job runs,
// or a script function of the method; its out values are not taken. A
// rejection the method handles, or an out of memory its job catches, is no
// failure. A method that fills the heap fails each time it is called. Arguments: the server's port and the name of the
// class to store (one a run, as the server keeps its store). Prints "ok" or
// what went wrong, one a line.

var port = parseInt(argv[1], 10);
var className = argv[2];
include("server_helpers.js");

var s = classServer(port);
storeClass(s, className, []);
var text = ["(Type: string)(Name: text)(Necessity: required)(InOut: inout)"];
function method(name, body) {
    storeMethod(s, className, name, body, text, {QD_DC_Static: "true"});
}

var greedyObjects = "var keep = []; for (;;) keep.push({n: keep.length});";
// The jobs, each queued by a method that sets its out value first.
var unhandled = [
    ["a bound native", "Array.from.bind(null, {length: 1e7}, Object)"],
    ["a bound native whose rejection is kept",
     "Array.from.bind(null, {length: 1e7}, Object)", "var kept = "],
    ["a function that keeps arrays",
     "function () { var keep = []; for (;;) keep.push([keep.length]); }"],
    ["a function that keeps objects", "function () { " + greedyObjects + " }"],
    ["a function that keeps strings",
     "function () { var keep = []; for (;;) keep.push('x' + keep.length); }"],
    ["an async function", "async function () { await null; " + greedyObjects + " }"],
];
for (var i = 0; i < unhandled.length; ++i)
    method("unhandled" + i,
           "function unhandled" + i + "(server, a) {\n" +
           "    a.text = 'queued';\n" +
           "    " + (unhandled[i][2] || "") + "Promise.resolve().then(" + unhandled[i][1] + ");\n" +
           "}\n");
method("awaitsTheHeap",
       "async function awaitsTheHeap(server, a) {\n" +
       "    a.text = 'queued';\n" +
       "    await Promise.resolve().then(Array.from.bind(null, {length: 1e7}, Object));\n" +
       "}\n");
// Handled: the rejection by the method, the out of memory by the job.
method("handlesTheRejection",
       "function handlesTheRejection(server, a) {\n" +
       "    Promise.resolve().then(Array.from.bind(null, {length: 1e7}, Object))\n" +
       "        .then(null, function (e) { a.text = 'rejected with ' + e; });\n" +
       "}\n");
method("catchesInTheJob",
       "function catchesInTheJob(server, a) {\n" +
       "    Promise.resolve().then(function () {\n" +
       "        try { " + greedyObjects + " } catch (e) { a.text = 'caught ' + e; }\n" +
       "    });\n" +
       "}\n");
// An async recursion that keeps what each level made.
method("grows",
       "async function deeper(n, keep) {\n" +
       "    keep.push([n, n + 1, n + 2]);\n" +
       "    await null;\n" +
       "    return deeper(n + 1, keep);\n" +
       "}\n" +
       "async function grows(server, a) { await deeper(0, []); }\n");
s.raw = false;

function call(name) {
    try {
        return s.call({classname: className, methodname: name, parameters: {text: "given"}});
    } catch (e) {
        return {threw: String(e)};
    }
}
function describe(result) {
    if (result.threw) return "threw " + result.threw;
    var out = [];
    for (var i = 0; i < result.error.length; ++i) {
        var r = result.error[i];
        out.push(r.source + ":" + r.code + " " + r.quote + " | " + r.file);
    }
    return (result.parameters ? "text " + result.parameters.text + "; " : "") + out.join(", ");
}
// The call's reason 20010:3, if it has one.
function engineReason(result) {
    if (result.threw) return null;
    for (var i = 0; i < result.error.length; ++i)
        if (result.error[i].source == 20010 && result.error[i].code == 3) return result.error[i];
    return null;
}
function failsForWantOfMemory(name, what) {
    var result = call(name);
    var reason = engineReason(result);
    check(reason && reason.quote.indexOf("out of memory") >= 0,
          what + " fails with 20010:3 naming the out of memory: " + describe(result));
    check(!(result.parameters && result.parameters.text == "queued"),
          what + " hands back no out values: " + describe(result));
    return reason;
}

for (var i = 0; i < unhandled.length; ++i)
    failsForWantOfMemory("unhandled" + i, "a job that runs " + unhandled[i][0] + " out of memory");
failsForWantOfMemory("awaitsTheHeap", "an async method that awaits a job that runs out");

var handled = [
    ["handlesTheRejection", "rejected with out of memory"],
    ["catchesInTheJob", "caught out of memory"],
];
for (var i = 0; i < handled.length; ++i) {
    var result = call(handled[i][0]);
    check(!result.threw && !result.error.error() && result.parameters.text == handled[i][1],
          handled[i][0] + " succeeds with '" + handled[i][1] + "': " + describe(result));
}

for (var i = 1; i <= 3; ++i)
    failsForWantOfMemory("grows", "the growing method, call " + i);

// The script goes on, and so does its heap.
var after = [];
for (var i = 0; i < 20000; ++i) after.push({n: i});
check(after.length == 20000, "the script allocates after the calls");
print(failures.length ? failures.join("\n") : "ok");
