#!/usr/bin/env python3
"""Fails when two top-level folders include each other, directly or round a loop.

Every quoted include names its folder first ("game/board.h"), so the folder graph is read
straight from the sources. The layers stay one-way: engine at the bottom, the programs and
the tests on top.
    tools/folder_cycles.py [ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"/]+)/')


def folder_graph(root):
    folders = {
        d for d in os.listdir(root)
        if os.path.isdir(os.path.join(root, d)) and not d.startswith(('.', 'build'))
    }
    edges = {}  # (from, to) -> one file that makes the edge
    for top in sorted(folders):
        for dirpath, dirnames, files in os.walk(os.path.join(root, top)):
            dirnames[:] = [d for d in dirnames if not d.startswith('.')]
            for name in files:
                if not name.endswith(('.h', '.cpp', '.cc')):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, errors='replace') as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m and m.group(1) in folders and m.group(1) != top:
                            edges.setdefault((top, m.group(1)), os.path.relpath(path, root))
    return edges


def find_cycle(edges):
    after = {}
    for a, b in edges:
        after.setdefault(a, []).append(b)
    state = {}

    def visit(node, path):
        state[node] = 'open'
        for nxt in sorted(after.get(node, [])):
            if state.get(nxt) == 'open':
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = 'done'
        return None

    for start in sorted(after):
        if start not in state:
            found = visit(start, [start])
            if found:
                return found
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    edges = folder_graph(root)
    cycle = find_cycle(edges)
    if cycle:
        print('folder cycle: ' + ' -> '.join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print(f'  {edges[(a, b)]} includes {b}/')
        return 1
    print(f'no folder cycle ({len(edges)} folder-to-folder edges)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
