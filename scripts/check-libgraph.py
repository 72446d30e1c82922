#!/usr/bin/env python3
"""Fails when the libraries depend on each other in a circle.

    python3 scripts/check-libgraph.py BUILD/libgraph.dot

reads the graph `cmake --graphviz=BUILD/libgraph.dot` writes and prints every
cycle among its targets (static linking tolerates one, but then no library
of it can be built, tested or understood without the others).
"""
import re
import sys


def read_edges(path):
    edges = {}
    with open(path, encoding="utf-8") as dot:
        for line in dot:
            match = re.search(r'->\s*"[^"]*"\s*//\s*(\S+)\s*->\s*(\S+)', line)
            if match:
                edges.setdefault(match.group(1), set()).add(match.group(2))
    return edges


def cycles(edges):
    """The strongly connected components of more than one target (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(edges.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1 or node in edges.get(node, ()):
                found.append(sorted(component))

    sys.setrecursionlimit(100000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    edges = read_edges(sys.argv[1])
    if not edges:
        print(f"libgraph: no dependencies in {sys.argv[1]}", file=sys.stderr)
        return 1
    found = cycles(edges)
    for component in found:
        print("libgraph: these depend on each other in a circle: " + ", ".join(component),
              file=sys.stderr)
    if found:
        return 1
    print(f"libgraph: {len(edges)} targets, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
