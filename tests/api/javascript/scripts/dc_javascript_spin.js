// A static method stored on the server that loops forever once it has said
// "spinning": in its body, or with "job" in a reaction it queued. Arguments:
// the server's port [, "job"]. Only Ctrl-C ends the script: neither its
// catch nor the lines after the call may run, nor a job of the script.

var port = parseInt(argv[1], 10);
var inAJob = argv[2] == "job";
include("server_helpers.js");

var s = classServer(port);
var className = inAJob ? "JobSpinner" : "Spinner";
storeClass(s, className, []);
var loop = "print('spinning'); while (true) {}";
storeMethod(s, className, "spin",
            "function spin(server, a) { " +
                (inAJob ? "Promise.resolve().then(function () { " + loop + " });" : loop) + " }\n",
            [], {QD_DC_Static: "true"});
Promise.resolve().then(function () { print("a job of the script"); });
if (failures.length) print(failures.join("\n"));

s.raw = false;
try {
    var r = s.call({classname: className, methodname: "spin"});
    print("the call returned: " + reasons(r.error));
} catch (e) {
    print("caught " + e);
}
print("after the call");
