// A static method stored on the server that loops forever once it has said
// "spinning": in its body, or with "job" in a reaction it queued; with
// "regex" in a regular expression that backtracks for hours (with
// "compiled" after uses that have it compiled to machine code). Arguments:
// the server's port [, "job"] [, "regex" [, "compiled"]]. Only Ctrl-C ends
// the script: neither its catch nor the lines after the call may run, nor a
// job of the script.

var port = parseInt(argv[1], 10);
var options = argv.slice(2);
var inAJob = options.indexOf("job") >= 0;
var backtracking = options.indexOf("regex") >= 0;
var compiled = options.indexOf("compiled") >= 0;
include("server_helpers.js");

var s = classServer(port);
var className = (inAJob ? "Job" : "") + (compiled ? "Compiled" : "") +
                (backtracking ? "Regex" : "") + "Spinner";
storeClass(s, className, []);
var loop = "print('spinning'); while (true) {}";
// The expression says "spinning" as it reads its lastIndex, right before the
// match begins.
if (backtracking)
    loop = (compiled ? "for (var i = 0; i < 500; i++) /^(a+)+$/g.test('aaaaaaab'); " : "") +
           "var re = /^(a+)+$/g; " +
           "re.lastIndex = {valueOf: function () { print('spinning'); return 0; }}; " +
           "re.test('a'.repeat(45) + 'b');";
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
