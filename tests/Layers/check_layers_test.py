#!/usr/bin/env python3
"""scripts/check-layers on small trees: each include against the order is reported and fails the
check; a tree that keeps the order passes."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')

ORDER = '''# Layers

```layers
Base
Platform
Platform/Sim < Platform/Linux main.cpp
Platform/Linux < main.cpp
Shared
Keyboard Updates
App
main.cpp
Modules: Base Platform Shared
```

```layers
within Shared
Low
High
```
'''


def run(files, pending=()):
    with tempfile.TemporaryDirectory() as root:
        doc = ORDER
        if pending:
            doc += '\n```layers-pending\n' + '\n'.join(pending) + '\n```\n'
        os.makedirs(os.path.join(root, 'docs'))
        with open(os.path.join(root, 'docs', 'architecture.md'), 'w') as f:
            f.write(doc)
        for path, includes in files.items():
            full = os.path.join(root, 'src', path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(''.join(f'#include "{i}"\n' for i in includes) + '#include <vector>\n#include "moc_x.cpp"\n')
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout


# Headers every case may include.
TREE = {'Base/Log.h': [], 'Platform/Host.h': ['Base/Log.h'], 'Platform/Sim/SimHost.h': ['Platform/Host.h'],
        'Platform/Linux/X11.h': ['Platform/Sim/SimHost.h'], 'Shared/Low/A.h': [], 'Shared/High/B.h': ['Shared/Low/A.h'],
        'Keyboard/Keys.h': ['Shared/High/B.h'], 'Updates/Feed.h': [], 'App/Main.h': ['Keyboard/Keys.h', 'Platform/Host.h'],
        'main.cpp': ['App/Main.h', 'Platform/Linux/X11.h'], 'Modules/Sound/Sink.cpp': ['Platform/Host.h']}

FAULTS = [
    # (file, include, what the report says)
    ('Platform/Sim/SimFiles.h', 'Platform/Linux/X11.h', 'only main.cpp may use Platform/Linux'),
    ('Platform/Audio.cpp', 'Platform/Sim/SimHost.h', 'only Platform/Linux main.cpp may use Platform/Sim'),
    ('Shared/Low/C.cpp', 'Platform/Linux/X11.h', 'only main.cpp may use Platform/Linux'),
    ('App/Assembly.cpp', 'Platform/Sim/SimHost.h', 'only Platform/Linux main.cpp may use Platform/Sim'),
    ('Base/Queue.h', 'Platform/Host.h', 'Base may not use Platform (a row above)'),
    ('Keyboard/Map.cpp', 'Updates/Feed.h', 'Keyboard may not use Updates (the same row)'),
    ('Shared/Low/D.cpp', 'Shared/High/B.h', 'Shared/Low may not use Shared/High (a row above within Shared)'),
    ('Modules/Sound/Out.cpp', 'Platform/Linux/X11.h', 'only main.cpp may use Platform/Linux'),
    ('Modules/Pdf/Pages.cpp', 'Keyboard/Keys.h', 'Modules may use only Base Platform Shared'),
    ('App/Load.cpp', 'Modules/Sound/Sink.cpp', 'nothing includes Modules'),
]


def main():
    failed = 0
    code, out = run(TREE)
    if code != 0:
        print('a tree in order fails:\n' + out)
        failed += 1
    for file, include, said in FAULTS:
        tree = dict(TREE, **{file: [include]})
        code, out = run(tree)
        if code != 1 or f'src/{file}:1: includes {include}: {said}' not in out:
            print(f'{file} -> {include}: expected "{said}", got {code}:\n{out}')
            failed += 1
    # A folder in no row fails, whatever it includes.
    code, out = run(dict(TREE, **{'Extra/E.h': []}))
    if code != 1 or 'src/Extra: in no row' not in out:
        print('an unplaced folder passes:\n' + out)
        failed += 1
    # A listed include still to be mended is reported without failing; once mended, its entry fails.
    entry = 'src/Shared/Low/D.cpp -> Shared/High/B.h'
    code, out = run(dict(TREE, **{'Shared/Low/D.cpp': ['Shared/High/B.h']}), [entry])
    if code != 0 or 'still to be mended' not in out:
        print('a listed include fails:\n' + out)
        failed += 1
    code, out = run(TREE, [entry])
    if code != 1 or 'no longer includes Shared/High/B.h' not in out:
        print('a mended include stays listed:\n' + out)
        failed += 1
    print('ok' if not failed else f'{failed} case(s) failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
