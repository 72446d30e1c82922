#!/usr/bin/env qdjs
// Greets, shows its arguments and the environment, and parses its options.
print("Hello from qdjs,", environment.USER || environment.LOGNAME || "whoever you are");
print("at", timestamp(), "UTC; arguments:", argv.join(" "));

var parser = new OptionParser(argv, {"-name": 1, "-quiet": 2});
var name = "world", quiet = false;
while (parser.more()) {
    switch (parser.option()) {
        case 1: name = parser.parameter(); break;
        case 2: quiet = true; break;
    }
}
if (!quiet) print("Hello, " + name + "!");
