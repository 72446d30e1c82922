// The checks that the scripts run against the loopback test server share:
// each expectation goes through check(), and a script ends with
// failures.length ? failures.join("\n") : "ok".

var failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}
function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function succeeded(result, what) {
    check(result && !result.error.error(), what + ": " + (result ? reasons(result.error) : "no result"));
    return result;
}
function object(attributes) {
    var o = new QD_API_Object();
    for (var name in attributes) o[name] = attributes[name];
    return o;
}
