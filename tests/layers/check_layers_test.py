#!/usr/bin/env python3
# scripts/check-layers on a copy of the tree, once as it is and once with each
# fault of the table below planted: the tree passes, every fault fails with
# its message.
#   check_layers_test.py SOURCE_ROOT
import os
import shutil
import subprocess
import sys
import tempfile

source = os.path.abspath(sys.argv[1])
check = os.path.join(source, 'scripts', 'check-layers')


def copy_tree(target):
    def ignored(folder, names):
        return [n for n in names if n.startswith('.') or n.startswith('build')
                or (os.path.isfile(os.path.join(folder, n)) and not n.endswith(('.cpp', '.h', '.S', '.txt', '.cmake')))]
    shutil.copytree(source, target, ignore=ignored)


def append(path, text):
    def plant(root):
        with open(os.path.join(root, path), 'a', encoding='utf-8') as f:
            f.write(text)
    return plant


def write(path, text):
    def plant(root):
        with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
            f.write(text)
    return plant


def replace(path, old, new):
    def plant(root):
        with open(os.path.join(root, path), encoding='utf-8') as f:
            text = f.read()
        assert old in text, f'{old!r} not in {path}'
        with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
            f.write(text.replace(old, new, 1))
    return plant


def both(*plants):
    def plant(root):
        for p in plants:
            p(root)
    return plant


# what, the fault, a part of the message it must give
CASES = [
    ('logic includes the links above it',
     append('installer/logic/paths.cpp', '#include "installer/links/shortcuts.h"\n'), 'logic does not use links'),
    ('the stand-in includes the logic',
     append('platform/files/files.cpp', '#include "installer/logic/error.h"\n'), 'platform/files does not use logic'),
    ('an area of the stand-in includes a later one',
     append('platform/shell/shell_link.cpp', '#include "platform/files/files.h"\n'),
     'platform/shell does not use platform/files'),
    ('the product includes a test',
     append('config/config.cpp', '#include "tests/support/programs.h"\n'), 'config does not use tests/support'),
    ('two new files of the window use each other',
     both(write('installer/ui/first_part.h', '#pragma once\n#include "installer/ui/second_part.h"\n'),
          write('installer/ui/second_part.h', '#pragma once\n#include "installer/ui/first_part.h"\n')),
     'files in a circle: installer/ui/first_part -> installer/ui/second_part -> installer/ui/first_part'),
    ('the file helpers use the folder maker, which uses them',
     append('installer/logic/file_helpers.cpp', '#include "installer/logic/folder_maker.h"\n'),
     'files in a circle: installer/logic/file_helpers -> installer/logic/folder_maker -> installer/logic/file_helpers'),
    ('a worker file named in the logic library',
     both(write('installer/logic/worker_progress.cpp', '#include "installer/logic/worker.h"\n'),
          replace('installer/logic/CMakeLists.txt', 'error.cpp error.h', 'error.cpp error.h worker_progress.cpp')),
     'installer/logic/worker_progress.cpp: of zintra_worker by the table, of zintra_logic in CMake'),
    ('a file of the logic named in no library',
     write('installer/logic/unnamed_step.cpp', '#include "installer/logic/error.h"\n'),
     'installer/logic/unnamed_step.cpp: of zintra_logic by the table, of no target in CMake'),
    ('a link in CMake that the table lacks',
     replace('translate/CMakeLists.txt', 'DEPS zintra_config', 'DEPS zintra_config zintra_utils'),
     'zintra_translate: the table links zintra_config, CMake zintra_config, zintra_utils'),
    ('an include of a file that does not exist',
     append('utils/pipe_name.cpp', '#include "utils/gone.h"\n'), 'includes utils/gone.h, which does not exist'),
]


def run(root):
    done = subprocess.run([check, root], capture_output=True, text=True)
    return done.returncode, done.stderr


failures = 0
with tempfile.TemporaryDirectory() as work:
    clean = os.path.join(work, 'clean')
    copy_tree(clean)
    code, errors = run(clean)
    if code != 0:
        failures += 1
        print(f'the tree as it is fails:\n{errors}')
    for what, plant, message in CASES:
        tree = os.path.join(work, 'case')
        shutil.copytree(clean, tree)
        plant(tree)
        code, errors = run(tree)
        if code != 1 or message not in errors:
            failures += 1
            print(f'{what}: exit code {code}, expected 1 with "{message}"; it said:\n{errors}')
        shutil.rmtree(tree)
print(f'{len(CASES) + 1 - failures} of {len(CASES) + 1} cases as expected')
sys.exit(1 if failures else 0)
