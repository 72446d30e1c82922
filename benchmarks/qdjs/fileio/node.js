// The four file loops in node: node node.js <loop> <path> <megabytes>.
// Lines are written through a 64 KiB buffer (as stdio does) and read with the
// readline module; blocks go through readSync and writeSync.
const fs = require('fs');
const readline = require('readline');
const [loop, path, megabytes] = process.argv.slice(2);
const total = megabytes * 1024 * 1024;
const line = 'x'.repeat(99);
const block = Buffer.alloc(65536, 'b');

async function run() {
    let bytes = 0, lines = 0;
    const start = Date.now();
    if (loop === 'write-lines') {
        const fd = fs.openSync(path, 'w');
        const buffer = Buffer.alloc(65536);
        let used = 0;
        for (; bytes < total; bytes += 100, lines++) {
            if (used + 100 > buffer.length) {
                fs.writeSync(fd, buffer, 0, used);
                used = 0;
            }
            used += buffer.write(line + '\n', used, 'latin1');
        }
        fs.writeSync(fd, buffer, 0, used);
        fs.closeSync(fd);
    } else if (loop === 'read-lines') {
        const input = readline.createInterface({
            input: fs.createReadStream(path, {encoding: 'latin1', highWaterMark: 65536}),
            crlfDelay: Infinity,
        });
        for await (const got of input) {
            bytes += got.length + 1;
            lines++;
        }
    } else if (loop === 'write-blocks') {
        const fd = fs.openSync(path, 'w');
        for (; bytes < total; bytes += block.length) fs.writeSync(fd, block);
        fs.closeSync(fd);
    } else if (loop === 'read-blocks') {
        const fd = fs.openSync(path, 'r');
        const buffer = Buffer.alloc(65536);
        for (let got; (got = fs.readSync(fd, buffer, 0, buffer.length, null)) > 0;) bytes += got;
        fs.closeSync(fd);
    } else if (loop === 'read-text-blocks') {
        // Each block becomes a string, as qdjs's read() gives it.
        const fd = fs.openSync(path, 'r');
        const buffer = Buffer.alloc(65536);
        for (let got; (got = fs.readSync(fd, buffer, 0, buffer.length, null)) > 0;)
            bytes += buffer.toString('latin1', 0, got).length;
        fs.closeSync(fd);
    }
    console.log(Date.now() - start, bytes, lines);
}
run();
