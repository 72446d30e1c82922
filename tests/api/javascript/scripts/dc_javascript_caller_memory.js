// A script's own out of memory stays one across a stored method's call: a
// plain rejection first, then the script runs out of memory and catches it,
// calls a method that fails in nothing (an echo), and rejects a promise
// with the out of memory it caught. qdjs reports that rejection (line 22),
// not the plain one. Arguments: the server's port and the name of the class
// to store (one a run, as the server keeps its store).

var port = parseInt(argv[1], 10);
var className = argv[2];
include("server_helpers.js");
var s = classServer(port);
storeClass(s, className, []);
storeMethod(s, className, "echo", "function echo(server, a) { a.text = a.text + ' back'; }\n",
            ["(Type: string)(Name: text)(Necessity: required)(InOut: inout)"], {QD_DC_Static: "true"});
s.raw = false;
var plain = Promise.reject("plain");
var keep = [];
try { for (;;) keep.push({n: keep.length}); } catch (e) { keep = null; var failure = e; }
var echoed = s.call({classname: className, methodname: "echo", parameters: {text: "given"}});
print("failures: [" + failures.concat(reasons(echoed.error)).join(", ") + "] text: " +
      echoed.parameters.text);
Promise.reject(failure);
