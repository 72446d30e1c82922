"""Reads the summary that strace -c -f -o FILE writes: the calls in all and
by name. Shared by the qdupload benchmark drivers."""


def strace_counts(path):
    counts = {}
    total = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] name
            if len(fields) < 5 or not fields[0][0].isdigit():
                continue
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                counts[fields[-1]] = int(fields[3])
    return total, counts
