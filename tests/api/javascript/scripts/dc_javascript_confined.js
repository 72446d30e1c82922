// Stored methods that try to reach the local machine or open a connection,
// each a static method of one stored class (the table below). Arguments: the
// server's port, "confined" or "trusted" (how qdjs was started), a path a
// trusted method may write, and the name of the class to store (one a run,
// as the server keeps its store). Prints "ok" or what went wrong, one a line.

var port = parseInt(argv[1], 10);
var mode = argv[2];
var scratch = argv[3];
var className = argv[4];
include("server_helpers.js");

var s = classServer(port);
storeClass(s, className, []);

// name, the statement the method runs, the error a confined method meets.
var probes = [
    ["system", "a.text = String(system(\"echo ran > '\" + a.path + \"'\"))", "ReferenceError"],
    ["File", "var f = new File(a.path); f.open('r'); a.text = f.readln(); f.close()",
     "ReferenceError"],
    ["include", "include('server_helpers.js')", "ReferenceError"],
    ["exit", "exit(7)", "ReferenceError"],
    ["readln", "readln()", "ReferenceError"],
    ["read", "read(1)", "ReferenceError"],
    ["getpass", "getpass('password:')", "ReferenceError"],
    ["Directory", "new Directory('/')", "ReferenceError"],
    ["Socket", "new Socket()", "ReferenceError"],
    ["SendMail", "new SendMail()", "ReferenceError"],
    ["environment", "a.text = environment.HOME", "ReferenceError"],
    ["resdef", "resdef('x', 'y')", "ReferenceError"],
    ["lrc", "lrc('x')", "ReferenceError"],
    ["OptionParser", "new OptionParser([])", "ReferenceError"],
    ["QD_API_Server", "new QD_API_Server('127.0.0.1', " + port + ")", "ReferenceError"],
    ["QD_DC_API_Server", "new QD_DC_API_Server('127.0.0.1', " + port + ")", "ReferenceError"],
    ["QD_DAP", "new QD_DAP(server)", "ReferenceError"],
    // What the method is handed leads to no constructor and no identify.
    ["server.constructor",
     "new server.constructor('127.0.0.1', " + port + ").object({objectidentifier: 'home'})",
     "TypeError"],
    ["the server prototype's constructor",
     "var p = Object.getPrototypeOf(Object.getPrototypeOf(server));" +
     "new p.constructor('127.0.0.1', " + port + ").object({objectidentifier: 'home'})",
     "TypeError"],
    ["identify", "server.identify({username: 'alice', password: 'secret'})", "TypeError"],
    // Nor does its global object's prototype: the method's own Object.prototype.
    ["the global's prototype", "Object.getPrototypeOf(this).system('true')", "TypeError"],
    ["the caller's globals", "a.text = String(failures.length)", "ReferenceError"],
];

function probeName(i) {
    return "probe" + i;
}
var parameters = ["(Type: string)(Name: path)(Necessity: required)(InOut: in)",
                  "(Type: string)(Name: text)(Necessity: required)(InOut: inout)"];
for (var i = 0; i < probes.length; ++i)
    storeMethod(s, className, probeName(i),
                "function " + probeName(i) + "(server, a) {\n    " + probes[i][1] + ";\n}\n",
                parameters, {QD_DC_Static: "true"});

// What a confined method has: the standard classes, the value classes, the
// output and time functions and its server object, which works.
storeMethod(s, className, "allowed",
            "function allowed(server, a) {\n" +
            "    var names = ['JSON', 'Math', 'QD_API_Object', 'QD_API_Error', 'QD_API_Content',\n" +
            "                 'QD_DC_API_Pointer', 'print', 'write', 'writeln', 'writeError',\n" +
            "                 'writelnError', 'timestamp', 'msleep', 'sleep', 'crypt'];\n" +
            "    var missing = names.filter(function (n) { return typeof this[n] != 'function' &&\n" +
            "                                              typeof this[n] != 'object'; }, this);\n" +
            "    msleep(1);\n" +
            "    write('written by the method; ');\n" +
            "    print('printed by the method');\n" +
            "    var home = server.object({objectidentifier: 'home'});\n" +
            "    a.text = missing.join() + '|' + home.error.error() + '|' + home.object.Name +\n" +
            "             '|' + ('identify' in server) + '|' + typeof timestamp();\n" +
            "}\n",
            parameters, {QD_DC_Static: "true"});

// What a method lists of its global: what it may use, and only that
// unless methods are trusted.
storeMethod(s, className, "listed",
            "function listed(server, a) {\n" +
            "    var own = Object.getOwnPropertyNames(this);\n" +
            "    function absent(n) { return own.indexOf(n) < 0; }\n" +
            "    function present(n) { return own.indexOf(n) >= 0; }\n" +
            "    a.text = ['print', 'crypt', 'writeError', 'QD_API_Object', 'QD_DC_API_Pointer',\n" +
            "              'JSON'].filter(absent).join() + '|' +\n" +
            "             ['File', 'system', 'include', 'QD_API_Server', 'QD_DC_API_Server',\n" +
            "              'QD_DAP'].filter(present).join();\n" +
            "}\n",
            parameters, {QD_DC_Static: "true"});

// A method called by another sees none of the outer method's globals
// unless methods are trusted.
storeMethod(s, className, "outer",
            "var outerOnly = 1;\n" +
            "function outer(server, a) {\n" +
            "    var r = server.call({classname: '" + className + "', methodname: 'inner', parameters: {path: '', text: ''}});\n" +
            "    a.text = r.error.error() ? 'inner failed' : r.parameters.text;\n" +
            "}\n",
            parameters, {QD_DC_Static: "true"});
storeMethod(s, className, "inner",
            "function inner(server, a) { a.text = typeof outerOnly + ',' + typeof system; }\n",
            parameters, {QD_DC_Static: "true"});

s.raw = false;
function call(name, path) {
    return s.call({classname: className, methodname: name, parameters: {path: path, text: "kept"}});
}
function failedWith(error, kind) {
    for (var i = 0; i < error.length; ++i)
        if (error[i].source == 20010 && error[i].code == 3 && error[i].quote.indexOf(kind) >= 0)
            return true;
    return false;
}

var allowed = call("allowed", scratch);
succeeded(allowed, "the allowed names");
var text = allowed.parameters ? allowed.parameters.text : "";
check(text == "|false|home|false|string", "a method has what it may use: " + text);

var listed = call("listed", scratch);
succeeded(listed, "listing the method's global");
var names = listed.parameters ? listed.parameters.text : "";
check(names == (mode == "confined" ? "|" : "|File,system,include,QD_API_Server,QD_DC_API_Server,QD_DAP"),
      "what the method lists of its global: " + names);

var nested = call("outer", scratch);
succeeded(nested, "nested methods");
var inner = nested.parameters ? nested.parameters.text : "";
check(inner == (mode == "confined" ? "undefined,undefined" : "number,function"),
      "what the inner method sees: " + inner);

if (mode == "confined") {
    for (var i = 0; i < probes.length; ++i) {
        var r = call(probeName(i), scratch);
        check(failedWith(r.error, probes[i][2]),
              probes[i][0] + " fails the method with a " + probes[i][2] + ": " + reasons(r.error));
    }
    var f = new File(scratch);
    check(!f.exists(), "system ran no command: " + scratch);
} else {
    var ran = call(probeName(0), scratch);
    succeeded(ran, "system");
    check(ran.parameters && ran.parameters.text == "0", "system's status: " +
          (ran.parameters && ran.parameters.text));
    var read = call(probeName(1), scratch);
    succeeded(read, "File");
    check(read.parameters && read.parameters.text == "ran", "what File read: " +
          (read.parameters && read.parameters.text));
}

// The calling script goes on with everything it had.
check(typeof system == "function" && typeof File == "function", "the caller keeps its globals");
print(failures.length ? failures.join("\n") : "ok");
