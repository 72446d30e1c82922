// Which server objects carry `identify`: those made with `new` and those the
// constructors return when called as functions, each as its own function;
// never a prototype, and never the server object a stored method is handed.
// Arguments: the server's port. Prints "ok" or what went wrong, one a line.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

function ownFunctions(o) {
    return Object.getOwnPropertyNames(o).filter(function (n) { return typeof o[n] == "function"; })
        .sort().join();
}
function prototypeMethods(constructor) {
    return Object.getOwnPropertyNames(constructor.prototype)
        .filter(function (n) { return n != "constructor" && typeof constructor.prototype[n] == "function"; })
        .sort();
}
var serverMethods = prototypeMethods(QD_API_Server);
var classMethods = prototypeMethods(QD_DC_API_Server);
check(serverMethods.length == 49, "QD_API_Server has 49 methods: " + serverMethods.length);
check(classMethods.length == 12, "QD_DC_API_Server adds 12 methods: " + classMethods.length);

// identify reaches the object's own connection: a wrong password is
// refused, the right one taken.
function identifies(server, what) {
    var refused = server.identify({username: "alice", password: "wrong"});
    check(refused.error.error(), what + ": a wrong password is refused");
    var r = server.identify({username: "alice", password: "secret"});
    check(r && !r.error.error(), what + " identifies: " + (r ? reasons(r.error) : "no result"));
}

// Made with `new`: identify of its own, the methods from the prototype.
var made = [["QD_API_Server", new QD_API_Server("127.0.0.1", port)],
            ["QD_DC_API_Server", new QD_DC_API_Server({host: "127.0.0.1", port: port})]];
for (var i = 0; i < made.length; ++i) {
    var name = made[i][0], server = made[i][1];
    check(ownFunctions(server) == "identify", "new " + name + " owns only identify: " +
          ownFunctions(server));
    check(!("identify" in this[name].prototype), name + ".prototype has no identify");
    check(!("identify" in QD_API_Server.prototype), "QD_API_Server.prototype has no identify");
    check(typeof server.object == "function" && !server.hasOwnProperty("object"),
          name + " inherits its methods");
    identifies(server, "new " + name);
}

// Called as functions: the methods and identify are the object's own; the
// object the function was called on gets nothing.
var called = QD_API_Server("127.0.0.1", port);
check(called instanceof QD_API_Server, "QD_API_Server() makes a server object");
check(ownFunctions(called) == serverMethods.concat(["identify"]).sort().join(),
      "QD_API_Server() owns the 49 methods and identify: " + ownFunctions(called));
identifies(called, "QD_API_Server()");
var calledClass = QD_DC_API_Server({host: "127.0.0.1", port: port});
check(calledClass instanceof QD_DC_API_Server, "QD_DC_API_Server() makes a class server object");
check(ownFunctions(calledClass) == classMethods.concat(["identify"]).sort().join(),
      "QD_DC_API_Server() owns its 12 methods and identify: " + ownFunctions(calledClass));
identifies(calledClass, "QD_DC_API_Server()");
check(!this.hasOwnProperty("identify"), "the calling script's global gets no identify");
var holder = {make: QD_DC_API_Server};
holder.make("127.0.0.1", port);
check(!holder.hasOwnProperty("identify"), "nor does the object the constructor is called on");

// The server object of a running method: no identify, neither its own nor
// inherited; its class's methods are its own.
var s = classServer(port);
storeClass(s, "Shape", []);
storeMethod(s, "Shape", "look",
            "function look(server, a) {\n" +
            "    a.text = [typeof server.identify, 'identify' in server,\n" +
            "              Object.getOwnPropertyNames(server).filter(function (n) {\n" +
            "                  return typeof server[n] == 'function'; }).sort().join()].join('|');\n" +
            "}\n",
            ["(Type: string)(Name: text)(Necessity: required)(InOut: out)"], {QD_DC_Static: "true"});
s.raw = false;
var looked = succeeded(s.call({classname: "Shape", methodname: "look"}), "call look");
var seen = looked.parameters ? looked.parameters.text : "";
check(seen == "undefined|false|" + classMethods.join(), "the method's server object: " + seen);

print(failures.length ? failures.join("\n") : "ok");
