#pragma once

// What a host tells about the code its processes run beside their programs, the names they
// show, the mounts that may hide them and the sockets that let them listen or talk: the
// evidence of the mapped-code, name, hidden-process and socket facts.

#include <array>
#include <cstdint>
#include <string>

namespace tarnwick {

// A packaged program that a process's kernel name or first command-line word names.
struct NamedProgram {
    // The name as the process shows it, and the file it names.
    std::string name;
    std::string path;
    // The package that installed that file.
    std::string package;
    // The process's executable is that very file (the same device and inode, through any link).
    bool runsIt = false;
    // The file is a script ("#!"), which runs under its interpreter's program.
    bool script = false;
    // The name is the path of a program in a system folder where the host has no file and no
    // package lists one: it names a program the host does not have (package is empty).
    bool absent = false;
};

// One mount of the host's mount table (/proc/self/mountinfo).
struct Mount {
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
    // The folder (or file) of its file system that it shows: "/" for the whole, another path for
    // a bind mount of a part.
    std::string root = "/";
    // The file system's device ("253:1") and whether this mount is read-only.
    std::string device;
    bool readOnly = false;
};

// A packet socket: one that reads (or writes) whole link-layer frames, as capture tools do.
struct PacketSocket {
    std::uint64_t inode = 0;
    // The link-layer protocol it takes (ETH_P_ALL is 3), the interface it is bound to (0: all)
    // and the user that opened it.
    std::uint32_t protocol = 0;
    std::int32_t interfaceIndex = 0;
    std::uint32_t user = 0;
};

struct NetworkInterface {
    std::string name;
    std::int32_t index = 0;
    bool promiscuous = false;
    // A port of a bridge, bond or team: its master sets it promiscuous to forward others' frames.
    bool enslaved = false;
};

// A TCP or UDP socket with a peer.
struct ConnectedSocket {
    std::string protocol;  // "TCP" or "UDP"
    std::string local;     // "ADDRESS:PORT"
    std::string remote;
    std::uint64_t inode = 0;
};

// The socket numbers behind a process's standard input, output and error (0: not a socket).
using StreamSockets = std::array<std::uint64_t, 3>;

}  // namespace tarnwick
