// The file-system floor of `tarnwick facts`: the operations one run made (recorded with strace and
// turned into lines by bench/file_system_ops.py) made again with nothing parsed, on THREADS
// threads (4, the inspector's most) that take them in order, 16 at a time. What it costs beyond
// starting a program is what no reading of those files can go below.
//
// Usage: tarnwick_facts_floor OPS [THREADS]     (prints the replay's own time to standard error)
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Replays a recorded list of file-system calls and times only the calls. load fills ops and count
// before any helper thread exists, and from then on both are only read, so they need no lock. The
// threads share one changing value, next, from which take claims batches for replay to carry out.
// The main thread works through batches as well, then joins the helpers before it stops the clock.
enum { kGrain = 16, kMostThreads = 64 };

struct op {
    char kind;  // s(tat), o(pen), m(ap), l(ist), p(ath), k (readlink)
    char* path;
    long a, b;
};

static struct op* ops;
static size_t count;
static atomic_size_t next;

static void replay(const struct op* op) {
    // One buffer for each thread, so that concurrent reads never write to the same memory; its
    // contents are thrown away.
    static _Thread_local char buffer[1 << 16];
    struct stat s;
    switch (op->kind) {
        case 's':
            // A nonzero a follows a symbolic link, zero looks at the link itself.
            fstatat(AT_FDCWD, op->path, &s, op->a ? 0 : AT_SYMLINK_NOFOLLOW);
            return;
        case 'k':
            readlink(op->path, buffer, sizeof buffer);
            return;
        case 'p': {
            const int fd = open(op->path, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) close(fd);
            return;
        }
        case 'l': {
            const int fd = open(op->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return;
            while (syscall(SYS_getdents64, fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
            return;
        }
        case 'm': {
            const int fd = open(op->path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            // Nothing touches the mapping, so MAP_POPULATE is what brings the pages in. A length
            // of zero makes mmap fail, and the unmapping is skipped.
            void* data = mmap(NULL, (size_t)op->a, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (data != MAP_FAILED) munmap(data, (size_t)op->a);
            close(fd);
            return;
        }
        case 'o': {
            // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
            const int fd = open(op->path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            struct statfs f;
            for (long i = 0; i < op->b; ++i)
                fstatfs(fd, &f);
            // Here a is the bytes to read: 100000 asks for 65536, then 34464 if the first read was
            // full. End of file or an error stops it sooner.
            for (long left = op->a; left > 0;) {
                const ssize_t n =
                    read(fd, buffer, left < (long)sizeof buffer ? (size_t)left : sizeof buffer);
                if (n <= 0) break;
                left -= n;
            }
            close(fd);
            return;
        }
    }
}

static void* take(void* unused) {
    (void)unused;
    // With 40 operations the claims begin at 0, 16 and 32; any later one is past the end and stops
    // its thread.
    for (size_t begin = atomic_fetch_add(&next, kGrain); begin < count;
         begin = atomic_fetch_add(&next, kGrain)) {
        const size_t end = begin + kGrain < count ? begin + kGrain : count;
        for (size_t i = begin; i < end; ++i)
            replay(&ops[i]);
    }
    return NULL;
}

// Splits the file's lines into operations, in place.
static void load(char* text) {
    size_t capacity = 1024;
    ops = malloc(capacity * sizeof *ops);
    // The paths stored in ops point into text, so it must outlive the replay.
    for (char* line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
        char* fields[4] = {line, NULL, NULL, NULL};
        for (int i = 1; i < 4 && fields[i - 1]; ++i) {
            char* tab = strchr(fields[i - 1], '\t');
            if (tab) *tab = '\0', fields[i] = tab + 1;
        }
        if (!fields[1]) continue;
        const char* kind = fields[0];
        // "link" and the listing kind both begin with l, so links get k.
        const char letter = strcmp(kind, "link") == 0 ? 'k' : kind[0];
        if (!strchr("somlpk", letter)) continue;
        if (count == capacity) ops = realloc(ops, (capacity *= 2) * sizeof *ops);
        ops[count++] = (struct op){letter, fields[1], fields[2] ? atol(fields[2]) : 0,
                                   fields[3] ? atol(fields[3]) : 0};
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s OPS [THREADS]\n", argv[0]);
        return 2;
    }
    FILE* file = fopen(argv[1], "r");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    rewind(file);
    char* text = malloc((size_t)size + 1);
    text[fread(text, 1, (size_t)size, file)] = '\0';
    fclose(file);
    load(text);
    int threads = argc > 2 ? atoi(argv[2]) : 4;
    if (threads < 1) threads = 1;
    if (threads > kMostThreads) threads = kMostThreads;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pthread_t helpers[kMostThreads];
    int started = 0;
    // A failed creation leaves started unchanged, so its slot is reused and the handles to join
    // stay contiguous.
    for (int i = 1; i < threads; ++i)
        started += pthread_create(&helpers[started], NULL, take, NULL) == 0;
    take(NULL);
    for (int i = 0; i < started; ++i)
        pthread_join(helpers[i], NULL);
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The nanosecond difference may be negative: 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
    fprintf(
        stderr, "%zu operations on %d threads: %.2f ms\n", count, started + 1,
        (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6);
    return 0;
}
