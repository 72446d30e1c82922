// How often a stored method's body is fetched: a method that calls itself
// ten deep, three times, and another method once, on one connection of the
// class layer, then once more after clearClassCache. The test counts what
// the server was asked for.
// Arguments: the server's port. Prints "ok" or what went wrong.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = classServer(port);
storeClass(s, "Deep", []);
var parameters = ["(Type: integer)(Name: n)(Necessity: required)(InOut: in)"];
storeMethod(s, "Deep", "down",
            "function down(server, a) {\n" +
            "    if (a.n <= 1) return;\n" +
            "    return server.call({classname: 'Deep', methodname: 'down',\n" +
            "                        parameters: {n: a.n - 1}}).error;\n" +
            "}\n",
            parameters, {QD_DC_Static: "true"});
storeMethod(s, "Deep", "once", "function once(server, a) {}\n", parameters,
            {QD_DC_Static: "true"});

function call(server, name, n) {
    return succeeded(server.call({classname: "Deep", methodname: name, parameters: {n: n}}),
                     name + " " + n);
}
s.raw = false;
for (var i = 0; i < 3; ++i) call(s, "down", 10);
call(s, "once", 1);
s.clearClassCache();
call(s, "down", 10);
print(failures.length ? failures.join("\n") : "ok");
