// Stored methods that use promises and async functions: the jobs a method
// queues run before its call returns and before its out values are taken;
// a method whose reaction throws, or whose async entry function rejects,
// fails as a method that throws does (20010:3); none of the script's jobs
// runs inside a method, and none of a method's runs after it. Arguments: the
// server's port. Prints "ok" or what went wrong, one a line; the last line
// is printed by a job of the script, after every call.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = classServer(port);
storeClass(s, "Async", []);

function method(name, body, parameters) {
    storeMethod(s, "Async", name, body, parameters || [], {QD_DC_Static: "true"});
}
function spec(type, name, direction) {
    return "(Type: " + type + ")(Name: " + name + ")(Necessity: required)(InOut: " + direction + ")";
}
var numbers = [spec("integer", "n", "in"), spec("integer", "result", "out")];

method("reaction",
       "function reaction(server, a) {\n" +
       "    Promise.resolve(a.n).then(function (v) { return v * 2; })\n" +
       "        .then(function (v) { a.result = v + 1; });\n" +
       "}\n", numbers);
method("awaits",
       "async function awaits(server, a) {\n" +
       "    var v = await Promise.all([a.n, Promise.resolve(10), new Promise(function (r) { r(100); })]);\n" +
       "    a.result = v[0] + v[1] + v[2];\n" +
       "}\n", numbers);
method("reactionThrows",
       "function reactionThrows(server, a) {\n" +
       "    a.ignored = 1;\n" +
       "    Promise.resolve().then(function () {\n" +
       "        throw new Error('the reaction failed');\n" +
       "    });\n" +
       "}\n");
method("rejects",
       "async function rejects(server, a) {\n" +
       "    await null;\n" +
       "    throw new TypeError('rejected after await');\n" +
       "}\n");
method("refusesLater",
       "async function refusesLater(server, a) {\n" +
       "    await null;\n" +
       "    return new QD_API_Error('refused after await');\n" +
       "}\n");
method("neverSettles",
       "async function neverSettles(server, a) { await new Promise(function () {}); }\n");
method("handledLate",
       "function handledLate(server, a) {\n" +
       "    var p = Promise.reject(new Error('not unhandled'));\n" +
       "    Promise.resolve().then(function () { p.catch(function () { a.result = 7; }); });\n" +
       "}\n", numbers);
// The job it queues before it throws must never run.
method("failsWithAJob",
       "function failsWithAJob(server, a) {\n" +
       "    Promise.resolve().then(function () { print('a job of a failed method ran'); });\n" +
       "    throw new Error('failed with a job queued');\n" +
       "}\n");
method("recursesInAJob",
       "function recursesInAJob(server, a) {\n" +
       "    Promise.resolve().then(function deeper() { return deeper() + 1; });\n" +
       "}\n");
method("fillsTheHeapInAJob",
       "function fillsTheHeapInAJob(server, a) {\n" +
       "    Promise.resolve().then(function () {\n" +
       "        var keep = [];\n" +
       "        for (;;) keep.push({n: keep.length, s: 'x' + keep.length});\n" +
       "    });\n" +
       "}\n");
// A job that calls another method, which runs its own jobs inside that call.
method("callsInAJob",
       "async function callsInAJob(server, a) {\n" +
       "    await null;\n" +
       "    var r = server.call({classname: 'Async', methodname: 'reaction', parameters: {n: a.n}});\n" +
       "    if (r.error.error()) return r.error;\n" +
       "    a.result = r.parameters.result * 10;\n" +
       "}\n", numbers);
// n levels deep, each level awaiting before it calls the next: 200 levels
// work, the 201st is refused.
method("down",
       "async function down(server, a) {\n" +
       "    await null;\n" +
       "    if (a.n <= 1) { a.result = 1; return; }\n" +
       "    var r = server.call({classname: 'Async', methodname: 'down', parameters: {n: a.n - 1}});\n" +
       "    if (r.error.error()) return r.error;\n" +
       "    a.result = r.parameters.result + 1;\n" +
       "}\n", numbers);
s.raw = false;

function call(name, n) {
    var parameters = n === undefined ? {} : {n: n};
    try {
        return s.call({classname: "Async", methodname: name, parameters: parameters});
    } catch (e) {
        return {threw: String(e)};
    }
}
function hasReason(result, source, code, quote) {
    if (result.threw) return false;
    for (var i = 0; i < result.error.length; ++i) {
        var r = result.error[i];
        if (r.source == source && r.code == code && (quote === undefined || r.quote.indexOf(quote) >= 0))
            return true;
    }
    return false;
}
function describe(result) {
    return result.threw || reasons(result.error).substring(0, 300);
}

// The script's own jobs: queued before the calls, they run only after the
// script's top-level code, never inside a method.
var order = [];
Promise.resolve().then(function () { order.push("script job"); });
var early = Promise.reject(new Error("the script's rejection"));

var outs = [
    ["reaction", 4, 9],
    ["awaits", 1, 111],
    ["handledLate", 0, 7],
    ["callsInAJob", 5, 110],
];
for (var i = 0; i < outs.length; ++i) {
    var r = call(outs[i][0], outs[i][1]);
    check(!r.threw && !r.error.error(), outs[i][0] + " succeeds: " + describe(r));
    check(r.parameters && r.parameters.result === outs[i][2],
          outs[i][0] + " sets its out value in a job: " + (r.parameters && r.parameters.result));
}
check(order.length == 0, "no job of the script ran inside a method: " + order);

var failing = [
    ["reactionThrows", 20010, 3, "Error: the reaction failed"],
    ["rejects", 20010, 3, "TypeError: rejected after await"],
    ["refusesLater", 20021, 1, "refused after await"],
    ["neverSettles", 20010, 3, "promise never settled"],
    ["failsWithAJob", 20010, 3, "failed with a job queued"],
    ["recursesInAJob", 20010, 3, "too much recursion"],
    ["fillsTheHeapInAJob", 20010, 3, "out of memory"],
];
for (var j = 0; j < failing.length; ++j) {
    var f = failing[j];
    var result = call(f[0]);
    check(hasReason(result, f[1], f[2], f[3]), f[0] + " fails with " + f[1] + ":" + f[2] + " '" + f[3] +
          "': " + describe(result));
}
var thrown = call("reactionThrows");
for (var k = 0; !thrown.threw && k < thrown.error.length; ++k) {
    if (thrown.error[k].source == 20010)
        check(thrown.error[k].file == "reactionThrows",
              "the reason names the reaction's file: " + thrown.error[k].file);
}

var atLimit = call("down", 200);
check(!atLimit.threw && !atLimit.error.error() && atLimit.parameters.result === 200,
      "200 levels that await: " + describe(atLimit));
var past = call("down", 201);
check(hasReason(past, 70015, 28, "down"), "201 levels that await are refused: " + describe(past));

// The script goes on: its calls still work, and its own jobs run after its
// top-level code, in the order they were queued.
var after = call("reaction", 1);
check(!after.threw && after.parameters.result === 3, "a call after the failures: " + describe(after));
early.catch(function (e) { order.push("handled " + e.message); });
Promise.resolve().then(function () {
    check(order.join() == "script job,handled the script's rejection", "the script's jobs: " + order);
    // A call from a job of the script runs the method's jobs inside it too.
    order.push("a job of the script queued before the call");
    Promise.resolve().then(function () { order.push("a job of the script that waits"); });
    var fromAJob = call("reaction", 2);
    check(!fromAJob.threw && fromAJob.parameters.result === 5, "a call from a job: " + describe(fromAJob));
    check(order.length == 3, "the script's job waited: " + order);
    print(failures.length ? failures.join("\n") : "ok");
});
