// A stored static method that calls itself through the server object it is
// handed, n levels deep, and counts the levels on its way back. Stored
// methods nest at most 200 deep: 200 levels return 200; at 201 the innermost
// call is refused with 70015:28 naming the method, its class and the depth,
// every level hands that error back, and the script goes on with a
// connection that still works. With "heap" (qdjs run with a script heap too
// small for 200 levels) the deep call ends in an error result at whatever
// level the heap ran out, and with "stack" (a stack too small for them) in
// one that carries the engine's "too much recursion"; the script goes on
// just the same. Arguments: the server's port [, "heap" or "stack"]. Prints
// "ok" or what went wrong, one a line.

var port = parseInt(argv[1], 10);
var squeeze = argv[2] || "";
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

// The call gives a result, or what it threw.
function tryDown(n) {
    try {
        return down(n);
    } catch (e) {
        return {threw: String(e)};
    }
}

function quotes(error, text) {
    for (var i = 0; i < error.length; ++i)
        if (error[i].quote.indexOf(text) >= 0) return true;
    return false;
}

if (squeeze == "heap") {
    var squeezed = tryDown(200);
    check(!squeezed.threw, "a call that runs out of heap gives a result: " + squeezed.threw);
    if (!squeezed.threw && squeezed.error.error())
        check(squeezed.error.length > 1, "with the reasons of each level: " + reasons(squeezed.error));
    else if (!squeezed.threw)
        check(squeezed.parameters.reached === 200, "or all 200 levels: " + squeezed.parameters.reached);
} else if (squeeze == "stack") {
    var overflowed = tryDown(200);
    check(!overflowed.threw, "a call that runs out of stack gives a result: " + overflowed.threw);
    if (!overflowed.threw)
        check(overflowed.error.error() && quotes(overflowed.error, "too much recursion"),
              "the engine's recursion error: " + reasons(overflowed.error).substring(0, 300));
} else {
    var atLimit = tryDown(200);
    check(!atLimit.threw && !atLimit.error.error(),
          "200 nested levels: " + (atLimit.threw || reasons(atLimit.error).substring(0, 300)));
    check(atLimit.parameters && atLimit.parameters.reached === 200,
          "200 levels come back counted: " + (atLimit.parameters && atLimit.parameters.reached));

    var past = tryDown(201);
    check(!past.threw, "a call nested too deep gives an error result: " + past.threw);
    if (!past.threw) {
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
    var far = tryDown(400);
    check(!far.threw && far.error.error() && depthReasons(far.error).length == 1,
          "400 levels are refused once: " + (far.threw || reasons(far.error).substring(0, 300)));
}

// The connection still works.
var after = tryDown(3);
check(!after.threw && !after.error.error() && after.parameters.reached === 3,
      "3 levels after the deep calls: " + (after.threw || reasons(after.error)));

print(failures.length ? failures.join("\n") : "ok");
