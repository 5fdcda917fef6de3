#!/usr/bin/env python3
"""The folders of src/ form one order: no include runs in a circle.

Reads every #include "folder/..." of src/ and tools/, draws the graph of folders (each tool is a
node of its own, tools/<name>) and fails naming every circle, with a file behind each link.
Besides, the ground floor src/base includes no other folder and no Qt Widgets header, no folder
of src/ includes src/app, the top that composes them all, and every folder uses only folders above
it in the README's table of the source layout (its rows `src/<folder>`, from the ground up).

    folder_order.py [--root DIR] [--widgets-headers DIR]   check the tree (default: this repository)
    folder_order.py --self-test [--widgets-headers DIR]    show that a circle and a widget in base fail

--widgets-headers names Qt's QtWidgets include folder: a header found there is a widget header.
"""

import argparse
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
BASE = 'base'
TOP = 'app'


def source_files(root, top):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def widget_headers(folder):
    if not folder or not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder) if not name.endswith('_p.h')}


def is_widget_header(header, widgets):
    return header.startswith('QtWidgets') or header in widgets


def read_graph(root, widgets):
    """Links between folders, each with the first file that makes it, and the rule breaches."""
    folders = {d for d in os.listdir(os.path.join(root, 'src')) if os.path.isdir(os.path.join(root, 'src', d))}
    links = {}
    breaches = []
    for top in ('src', 'tools'):
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for path in source_files(root, top):
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            parts = rel.split('/')
            if len(parts) < 3:
                continue
            node = parts[1] if top == 'src' else 'tools/' + parts[1]
            with open(path, encoding='utf-8', errors='replace') as f:
                for line_no, line in enumerate(f, 1):
                    quoted = QUOTED_INCLUDE.match(line)
                    if quoted:
                        target = quoted.group(1).split('/')[0] if '/' in quoted.group(1) else None
                        if target in folders and target != node:
                            links.setdefault((node, target), f'{rel}:{line_no} includes "{quoted.group(1)}"')
                            if node == BASE:
                                breaches.append(f'{rel}:{line_no}: {BASE} includes "{quoted.group(1)}"; '
                                                f'{BASE} uses no other folder')
                            elif target == TOP and top == 'src':
                                breaches.append(f'{rel}:{line_no}: {node} includes "{quoted.group(1)}"; '
                                                f'only the tools use {TOP}')
                        continue
                    angled = ANGLED_INCLUDE.match(line)
                    if angled and node == BASE and is_widget_header(angled.group(1), widgets):
                        breaches.append(f'{rel}:{line_no}: {BASE} includes <{angled.group(1)}>, a Qt Widgets '
                                        f'header; {BASE} runs without widgets')
    return links, breaches


def circles(links):
    """Every elementary circle once, starting at its smallest folder name."""
    graph = {}
    for a, b in links:
        graph.setdefault(a, set()).add(b)
    found = []

    def walk(start, node, path, on_path):
        for nxt in sorted(graph.get(node, ())):
            if nxt == start:
                found.append(path + [start])
            elif nxt > start and nxt not in on_path:
                on_path.add(nxt)
                walk(start, nxt, path + [nxt], on_path)
                on_path.discard(nxt)

    for start in sorted(graph):
        walk(start, start, [start], {start})
    return found


def order(links):
    """The folders from the ground up (each after every folder it uses)."""
    nodes = sorted({n for link in links for n in link})
    uses = {n: {b for a, b in links if a == n} for n in nodes}
    placed = []
    while len(placed) < len(nodes):
        ready = [n for n in nodes if n not in placed and uses[n] <= set(placed)]
        if not ready:
            break
        placed.extend(ready)
    return placed, uses


README_ROW = re.compile(r'^\|\s*`src/([^`/]+)/?`\s*\|', re.M)


def readme_order(root, links):
    """The breaches of the README's folder order: a folder it does not name, a link that runs down."""
    path = os.path.join(root, 'README.md')
    text = open(path, encoding='utf-8').read() if os.path.isfile(path) else ''
    rows = README_ROW.findall(text)
    folders = sorted(d for d in os.listdir(os.path.join(root, 'src')) if os.path.isdir(os.path.join(root, 'src', d)))
    problems = [f'README.md: the source layout names no row `src/{f}`' for f in folders if f not in rows]
    for (a, b), where in sorted(links.items()):
        if a in rows and b in rows and rows.index(b) > rows.index(a):
            problems.append(f'{where}: {a} uses {b}, which stands below it in README.md')
    return problems


def check(root, widgets):
    links, breaches = read_graph(root, widgets)
    problems = list(breaches) + readme_order(root, links)
    for circle in circles(links):
        problems.append('circle: ' + ' -> '.join(circle))
        for a, b in zip(circle, circle[1:]):
            problems.append(f'    {a} -> {b}: {links[(a, b)]}')
    if problems:
        print('\n'.join(problems))
        return 1
    placed, uses = order(links)
    for node in placed:
        print(f'{node}: uses {", ".join(sorted(uses[node], key=placed.index)) or "nothing"}')
    return 0


def self_test(widgets):
    """A tree with a circle and a widget header in base must fail, and name both."""
    files = {
        'src/base/Ground.h': '#include <QString>\n#include <QWidget>\n',
        'src/db/Store.cpp': '#include "base/Ground.h"\n#include "instruments/Reader.h"\n',
        'src/instruments/Reader.cpp': '#include "widgets/Parts.h"\n',
        'src/widgets/Parts.cpp': '#include "db/Store.h"\n',
        'src/check/Run.cpp': '#include "app/Entry.h"\n',
        'src/app/Entry.cpp': '#include "check/Run.h"\n',
        'tools/tool/main.cpp': '#include "app/Entry.h"\n',
        'src/online/Update.cpp': '#include "check/Run.h"\n',
        'README.md': '| `src/base` |\n| `src/online` |\n| `src/db` |\n| `src/check` |\n| `src/app` |\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w') as f:
                f.write(text)
        links, breaches = read_graph(root, widgets | {'QWidget'})
        expected = [['db', 'instruments', 'widgets', 'db'], ['app', 'check', 'app']]
        found = circles(links)
        failures = []
        for circle in expected:
            if circle not in found:
                failures.append(f'circle {" -> ".join(circle)} not found (found {found})')
        if len(found) != len(expected):
            failures.append(f'expected {len(expected)} circles, found {found}')
        if not any('<QWidget>' in b for b in breaches):
            failures.append('the widget header in base was not reported')
        if not any('check includes "app/Entry.h"' in b for b in breaches):
            failures.append('check including app was not reported')
        if any('tools/tool' in b for b in breaches):
            failures.append('a tool including app was reported')
        order_problems = readme_order(root, links)
        for text in ('online uses check, which stands below it', 'names no row `src/instruments`',
                     'names no row `src/widgets`'):
            if not any(text in p for p in order_problems):
                failures.append(f'not reported: {text} (got {order_problems})')
        if any('db uses base' in p for p in order_problems):
            failures.append('a link running up was reported')
        if check(root, widgets | {'QWidget'}) == 0:
            failures.append('the check passed a tree with circles')
    print('\n'.join(failures) if failures else 'self-test: circles and breaches are reported')
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    parser.add_argument('--widgets-headers', default='')
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    widgets = widget_headers(args.widgets_headers)
    if args.widgets_headers and not widgets:
        print(f'no Qt Widgets headers in {args.widgets_headers}')
        return 1
    return self_test(widgets) if args.self_test else check(os.path.abspath(args.root), widgets)


if __name__ == '__main__':
    sys.exit(main())
