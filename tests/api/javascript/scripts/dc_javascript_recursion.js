// A stored static method that calls itself through the server object it is
// handed, n levels deep, and counts the levels on its way back. Stored
// methods nest at most 200 deep: 200 levels return 200; at 201 the innermost
// call is refused with 70015:28 naming the method, its class and the depth,
// every level hands that error back, and the script goes on with a
// connection that still works. Arguments: the server's port. Prints "ok"
// or what went wrong, one a line.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = classServer(port);
storeClass(s, "Deep", []);
storeMethod(s, "Deep", "down",
            "function down(server, a) {\n" +
            "    if (a.n <= 1) { a.reached = 1; return; }\n" +
            "    var r = server.call({classname: 'Deep', methodname: 'down', parameters: {n: a.n - 1}});\n" +
            "    if (r.error.error()) return r.error;\n" +
            "    a.reached = r.parameters.reached + 1;\n" +
            "}\n",
            ["(Type: integer)(Name: n)(Necessity: required)(InOut: in)",
             "(Type: integer)(Name: reached)(Necessity: required)(InOut: out)"],
            {QD_DC_Static: "true"});
s.raw = false;

function down(n) {
    return s.call({classname: "Deep", methodname: "down", parameters: {n: n}});
}
function depthReasons(error) {
    var found = [];
    for (var i = 0; i < error.length; ++i)
        if (error[i].source == 70015 && error[i].code == 28) found.push(error[i]);
    return found;
}

var atLimit = succeeded(down(200), "200 nested levels");
check(atLimit.parameters && atLimit.parameters.reached === 200,
      "200 levels come back counted: " + (atLimit.parameters && atLimit.parameters.reached));

var outcome = "returned";
var past;
try {
    past = down(201);
} catch (e) {
    outcome = "threw " + e;
}
check(outcome == "returned", "a call nested too deep gives an error result: " + outcome);
if (past) {
    check(past.error.error(), "201 levels fail");
    var refused = depthReasons(past.error);
    check(refused.length == 1, "one reason 70015:28: " + reasons(past.error).substring(0, 300));
    if (refused.length == 1) {
        check(refused[0].quote == "down", "the reason names the method: " + refused[0].quote);
        check(refused[0].file == "Deep", "the reason names the class: " + refused[0].file);
        var text = refused[0].description("en");
        check(text.indexOf("depth 201") >= 0, "the reason names the depth: " + text);
    }
}

// Far past the limit it is the same refusal, at the same depth.
var far = down(400);
check(far.error.error() && depthReasons(far.error).length == 1,
      "400 levels are refused once: " + reasons(far.error).substring(0, 300));

// The connection still works and the script's own errors still throw.
var after = succeeded(down(3), "a call after the refused one");
check(after.parameters && after.parameters.reached === 3, "3 levels after the refused call");
var caught = "";
try {
    undefinedAfterRecursion();
} catch (e) {
    caught = String(e);
}
check(caught.indexOf("undefinedAfterRecursion") >= 0, "the script's own errors still throw: " + caught);

print(failures.length ? failures.join("\n") : "ok");
