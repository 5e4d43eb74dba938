#!/usr/bin/env python3
"""Sort keys for the batches of cmake/Tovrane.cmake: files that reach the same facility headers
go into the same batch.

A batch is recompiled whole when any header one of its files reaches changes. Cut in the order the
files are listed, the users of a widely used facility header (src/Platform/*.h) are spread over
most batches of a test executable, and touching that header recompiles nearly all of them. Sorted
by which of those headers each file reaches, they share as few batches as they can.

For every .cpp under the folders given, one line "<key> <path>": the key has one letter per header
of src/Platform (the most widely reached first), "a" where the file reaches it through the tree's
includes (found beside the file, under src/, tests/ or the checkout), "b" where it does not. A file
that reaches none of them sorts last. Only the order depends on it: a file the scan misreads is
compiled all the same, in another batch. Usage:
    batch-keys.py <checkout> <output> <folder>...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    root, output, folders = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    bases = [os.path.join(root, 'src'), os.path.join(root, 'tests'), root]
    direct = {}

    def includes(path):
        if path not in direct:
            found = []
            try:
                text = open(path, encoding='utf-8', errors='replace').read()
            except OSError:
                text = ''
            for name in INCLUDE.findall(text):
                for base in [os.path.dirname(path)] + bases:
                    candidate = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        found.append(candidate)
                        break
            direct[path] = found
        return direct[path]

    reached = {}

    def reach(path):
        if path not in reached:
            reached[path] = set()  # a cycle of includes ends here
            seen = set()
            for header in includes(path):
                seen.add(header)
                seen |= reach(header)
            reached[path] = seen
        return reached[path]

    platform = os.path.join(root, 'src', 'Platform')
    facilities = sorted(os.path.join(platform, name) for name in os.listdir(platform) if name.endswith('.h'))
    sources = []
    for folder in folders:
        for where, _, names in os.walk(os.path.join(root, folder)):
            sources += [os.path.join(where, name) for name in names if name.endswith('.cpp')]
    sources.sort()
    users = {header: 0 for header in facilities}
    for source in sources:
        for header in reach(source):
            if header in users:
                users[header] += 1
    order = sorted(facilities, key=lambda header: (-users[header], header))
    lines = []
    for source in sources:
        headers = reach(source)
        key = ''.join('a' if header in headers else 'b' for header in order)
        lines.append(f'{key} {source}\n')
    text = ''.join(lines)
    # Written only when it changes.
    try:
        if open(output, encoding='utf-8').read() == text:
            return
    except OSError:
        pass
    with open(output, 'w', encoding='utf-8') as out:
        out.write(text)


if __name__ == '__main__':
    main()
