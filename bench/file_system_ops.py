#!/usr/bin/env python3
"""Turns the files `strace -ff -y` wrote for one run into the file-system operations the replay
program (bench/facts_floor.c) performs: one line each, tab-separated, in the order each thread
made them.

  stat  PATH FOLLOW       a lookup of a path (0: the last link not followed)
  open  PATH BYTES STATFS a file opened, BYTES read from it, STATFS fstatfs calls on it, closed
  map   PATH BYTES        a file opened, BYTES of it mapped with MAP_POPULATE, closed
  list  PATH              a folder opened and listed to its end
  path  PATH              a folder opened with O_PATH (to look names up from), closed
  link  PATH              a symbolic link read

Paths relative to an open folder are made absolute; a lookup of an open file itself (fstat) is
left out, as is what the loader did before main.

Usage: file_system_ops.py TRACE_FILE... > OPS"""
import re
import sys

CALL = re.compile(r'^(\w+)\((.*)\)\s+= (-?\d+|0x[0-9a-f]+)(?:<([^>]*)>)?')
FD = re.compile(r'^(?:AT_FDCWD|\d+)<([^>]*)>')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(text):
    return text.encode('latin-1', 'backslashreplace').decode('unicode_escape').encode('latin-1').decode('utf-8', 'replace')


def absolute(folder, name):
    if name.startswith('/'):
        return name
    return folder.rstrip('/') + '/' + name if name else folder


def convert(lines, out):
    opened = {}  # fd -> [kind, path, bytes, statfs]
    for line in lines:
        m = CALL.match(line)
        if not m:
            continue
        name, args, result, result_path = m.group(1), m.group(2), int(m.group(3), 0), m.group(4)
        fd = FD.match(args)
        folder = fd.group(1) if fd else ''
        string = STRING.search(args)
        text = unescape(string.group(1)) if string else ''
        if name == 'newfstatat':
            if text == '' or '...' in args[string.end():string.end() + 3]:
                continue  # fstat of an open file, or a name strace cut short
            follow = '0' if 'AT_SYMLINK_NOFOLLOW' in args else '1'
            out.write(f'stat\t{absolute(folder, text)}\t{follow}\n')
        elif name == 'openat' and result >= 0 and result_path:
            kind = 'path' if 'O_PATH' in args else 'open'
            opened[result] = [kind, result_path, 0, 0]
        elif name == 'getdents64' and fd:
            number = int(args.split('<', 1)[0])
            if number in opened:
                opened[number][0] = 'list'
        elif name == 'mmap' and result != -1:
            fields = args.split(', ')
            if len(fields) == 6 and fields[4][:1].isdigit():
                number = int(fields[4].split('<', 1)[0])
                if number in opened:
                    opened[number][0] = 'map'
                    opened[number][2] = int(fields[1])
        elif name in ('read', 'pread64') and fd and result > 0:
            number = int(args.split('<', 1)[0])
            if number in opened:
                opened[number][2] += result
        elif name == 'fstatfs' and fd:
            number = int(args.split('<', 1)[0])
            if number in opened:
                opened[number][3] += 1
        elif name == 'close':
            number = int(args.split('<', 1)[0]) if args[:1].isdigit() else -1
            if number in opened:
                kind, path, read, statfs = opened.pop(number)
                if '\t' in path:
                    continue
                if kind in ('list', 'path'):
                    out.write(f'{kind}\t{path}\n')
                elif kind == 'map':
                    out.write(f'map\t{path}\t{read}\n')
                else:
                    out.write(f'open\t{path}\t{read}\t{statfs}\n')
        elif name in ('readlink', 'readlinkat'):
            out.write(f'link\t{absolute(folder, text)}\n')


def main():
    for trace in sys.argv[1:]:
        with open(trace, encoding='utf-8', errors='replace') as file:
            lines = file.readlines()
        # The main thread's work from the program's first look at itself: what the loader did
        # before main is the same for every program, the replay's own included.
        first = next((i for i, line in enumerate(lines) if '/proc/self/exe' in line), 0)
        convert(lines[first:], sys.stdout)


if __name__ == '__main__':
    main()
