// A static method stored on the server that loops forever once it has said
// "spinning". Arguments: the server's port. Only Ctrl-C ends the script:
// neither its catch nor the lines after the call may run.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = classServer(port);
storeClass(s, "Spinner", []);
storeMethod(s, "Spinner", "spin", "function spin(server, a) { print('spinning'); while (true) {} }\n",
            [], {QD_DC_Static: "true"});
if (failures.length) print(failures.join("\n"));

s.raw = false;
try {
    var r = s.call({classname: "Spinner", methodname: "spin"});
    print("the call returned: " + reasons(r.error));
} catch (e) {
    print("caught " + e);
}
print("after the call");
