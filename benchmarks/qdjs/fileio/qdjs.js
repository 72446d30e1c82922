// The four file loops on the File class: qdjs qdjs.js <loop> <path> <megabytes>.
// Prints the loop's milliseconds and what it moved (bytes, lines).
var loop = argv[1], path = argv[2], total = argv[3] * 1024 * 1024;
var line = new Array(100).join('x');  // 99 characters and the newline
var block = new Array(65537).join('b');
var f = new File(path), bytes = 0, lines = 0, start = Date.now();
if (loop == 'write-lines') {
    f.open('w');
    for (; bytes < total; bytes += 100, lines++) f.writeln(line);
} else if (loop == 'read-lines') {
    f.open('r');
    for (var got = f.readln(); !f.eof() || got !== ''; got = f.readln()) {
        bytes += got.length + 1;
        lines++;
    }
} else if (loop == 'write-blocks') {
    f.open('w');
    for (; bytes < total; bytes += block.length) f.write(block);
} else if (loop == 'read-blocks' || loop == 'read-text-blocks') {
    // Blocks are strings here, whatever the loop's name.
    f.open('r');
    for (var part = f.read(65536); part.length > 0; part = f.read(65536)) bytes += part.length;
}
if (loop != 'none') f.close();
print(Date.now() - start, bytes, lines);
