# The traces of code that runs without an owner, sourced by plant_traces.sh: a changed packaged
# library, a plugin deleted once loaded, a program named after a packaged one, a process hidden by
# a mount over its /proc folder, an unpackaged packet capture, and a shell whose streams are a TCP
# connection. Each uses the helpers and conventions of plant_traces.sh.

# The distribution's own interpreter: its modules are packaged (a home's Python is not).
system_python=/usr/bin/python3

plant_modified_library() {
    local module expected found package
    module=$("$system_python" -c 'import _bz2; print(_bz2.__file__)')
    # As dpkg names it ("libpython3.11-stdlib:amd64"), and as Tarnwick does.
    package=$(dpkg -S "$module" | sed 's/: .*//')
    expected=$(awk -v m="${module#/}" '$2 == m {print $1}' "/var/lib/dpkg/info/$package.md5sums")
    cp "$module" "$plant/module.so"
    printf 'x' >>"$plant/module.so"
    found=$(md5sum "$plant/module.so" | cut -d' ' -f1)
    mount --bind "$plant/module.so" "$module"
    mounts+=("$module")
    covered "$module"
    "$system_python" -c 'import _bz2, time; time.sleep(1000)' &
    started $!
    for _ in $(seq 50); do grep -q _bz2 "/proc/$!/maps" 2>/dev/null && break; sleep 0.1; done
    mark '_bz2'
    expect vexmoor.artefact.ldidsigned \
        "Fake signed: $module, package $package, MD5 expected $expected, found $found, mapped by pid $! "
}

plant_vanished_plugin() {
    mkdir -p "$plant/.cache"
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/.cache/libgtk-shim.so"
    "$system_python" -c '
import ctypes, os, sys, time
ctypes.CDLL(sys.argv[1])
os.unlink(sys.argv[1])
time.sleep(1000)
' "$plant/.cache/libgtk-shim.so" &
    started $!
    for _ in $(seq 50); do [[ ! -e "$plant/.cache/libgtk-shim.so" ]] && break; sleep 0.1; done
    mark 'libgtk-shim'
    expect vexmoor.artefact.strangelibrary \
        "Code deleted while mapped: $plant/\.cache/libgtk-shim\.so, mapped by pid $! "
}

plant_posing_program() {
    overlay /usr/local/bin
    cp /usr/bin/tail /usr/local/bin/ttymon
    bash -c 'exec -a /usr/sbin/agetty /usr/local/bin/ttymon -f /dev/null' &
    started $!
    runs $! /usr/local/bin/ttymon
    mark 'ttymon|agetty'
    expect vexmoor.artefact.posingprocess \
        "Posing as /usr/sbin/agetty: pid $! is named /usr/sbin/agetty \(package util-linux\) but runs /usr/local/bin/ttymon \(no package\)"
}

plant_mounted_over_process() {
    tail -f /dev/null &
    started $!
    runs $! /usr/bin/tail
    mount -t tmpfs tarnwick-cover "/proc/$!"
    mounts+=("/proc/$!")
    mark "/proc/$!"
    expect vexmoor.artefact.hiddenprocess \
        "a mount of tarnwick-cover \(tmpfs\) covers /proc/$!; pid $! answers"
}

plant_packet_capture() {
    overlay /usr/local/bin
    cp "$(readlink -f "$system_python")" /usr/local/bin/netmon
    # An experimental ethertype on the loopback interface: it captures nothing of the host's.
    PYTHONHOME=/usr /usr/local/bin/netmon -c '
import socket, time
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x88b5))
s.bind(("lo", 0x88b5))
time.sleep(1000)
' &
    started $!
    listens $!
    mark 'netmon|packet'
    expect vexmoor.artefact.packetcapture \
        "Packet socket \(protocol 0x88b5, interface 1, user 0\) held by pid $! \(/usr/local/bin/netmon, no package\)"
}

plant_socket_shell() {
    # A bind shell on the loopback address: the first connection becomes a shell's streams.
    "$system_python" -c '
import os, socket
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 47011))
server.listen()
connection, _ = server.accept()
server.close()
for fd in (0, 1, 2):
    os.dup2(connection.fileno(), fd)
os.execv("/bin/sh", ["sh"])
' &
    local shell=$!
    started $shell
    listens $shell
    "$system_python" -c '
import socket, time
c = socket.create_connection(("127.0.0.1", 47011))
time.sleep(1000)
' &
    started $!
    runs $shell '/usr/bin/dash'
    mark 'Shell on a socket'
    expect vexmoor.artefact.socketshell \
        "Shell on a socket: pid $shell \(/usr/bin/dash, user 0\) reads and writes TCP 127\.0\.0\.1:47011 to 127\.0\.0\.1:"
}
