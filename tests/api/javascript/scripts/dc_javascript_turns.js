// One of several clients that come in turn to one server: "store" stores a
// class with a static method, "call" calls that method, as a later client
// that only reads what an earlier one stored.
// Arguments: the server's port, then "store" or "call". Prints "ok" or what
// went wrong.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = classServer(port);
if (argv[2] == "store") {
    storeClass(s, "Turns", []);
    storeMethod(s, "Turns", "twice", "function twice(server, a) { a.result = 2 * a.n; }\n",
                ["(Type: integer)(Name: n)(Necessity: required)(InOut: in)",
                 "(Type: integer)(Name: result)(Necessity: required)(InOut: out)"],
                {QD_DC_Static: "true"});
} else {
    s.raw = false;
    var twice = succeeded(s.call({classname: "Turns", methodname: "twice", parameters: {n: 21}}),
                          "call twice");
    check(twice.parameters && twice.parameters.result === 42,
          "out parameter: " + (twice.parameters && twice.parameters.result));
}
print(failures.length ? failures.join("\n") : "ok");
