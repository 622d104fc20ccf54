/* The least a one-second system monitor can do, as the yardstick for the inspector's refresh:
 * wake once a second, read /proc/stat, /proc/meminfo and /proc/loadavg (kept open, read with
 * pread), make one statvfs and write one screen update of about 200 bytes. It runs until a
 * signal ends it. */
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static char text[65536];

static char* readKernelText(int fd) {
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    text[n > 0 ? n : 0] = '\0';
    return text;
}

static uint64_t meminfoKiB(const char* meminfo, const char* key) {
    const char* at = strstr(meminfo, key);
    return at ? strtoull(at + strlen(key), NULL, 10) : 0;
}

int main(void) {
    const int stat = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    const int meminfo = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    const int loadavg = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (stat < 0 || meminfo < 0 || loadavg < 0) {
        perror("floor: /proc");
        return 1;
    }
    uint64_t lastBusy = 0, lastTotal = 0;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        /* The processors' busy share since the last refresh, from the summary "cpu" line. */
        uint64_t ticks[8] = {0};
        char* p = readKernelText(stat) + 3;
        for (int i = 0; i < 8; ++i)
            ticks[i] = strtoull(p, &p, 10);
        const uint64_t idle = ticks[3] + ticks[4];
        uint64_t total = 0;
        for (int i = 0; i < 8; ++i)
            total += ticks[i];
        const uint64_t busy = total - idle;
        const double share = total > lastTotal
                                 ? 100.0 * (double)(busy - lastBusy) / (double)(total - lastTotal)
                                 : 0.0;
        lastBusy = busy;
        lastTotal = total;

        const char* memory = readKernelText(meminfo);
        const uint64_t memTotal = meminfoKiB(memory, "MemTotal:");
        const uint64_t memAvailable = meminfoKiB(memory, "MemAvailable:");
        double load = strtod(readKernelText(loadavg), NULL);

        struct statvfs disk;
        uint64_t diskFree = 0, diskTotal = 0;
        if (statvfs("/", &disk) == 0) {
            diskFree = (uint64_t)disk.f_bavail * disk.f_frsize >> 20;
            diskTotal = (uint64_t)disk.f_blocks * disk.f_frsize >> 20;
        }

        char screen[256];
        const int length = snprintf(screen, sizeof screen,
                                    "\033[H\033[2J PROCESSOR  busy %5.1f %%   load %.2f\r\n"
                                    " MEMORY     %8" PRIu64 " of %8" PRIu64
                                    " MiB in use\r\n"
                                    " DISK       %8" PRIu64 " of %8" PRIu64
                                    " MiB free\r\n"
                                    "%-40s\r\n",
                                    share, load, (memTotal - memAvailable) >> 10, memTotal >> 10,
                                    diskFree, diskTotal, "");
        if (write(STDOUT_FILENO, screen, (size_t)length) < 0) return 1;

        next.tv_sec += 1;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) != 0) {
        }
    }
}
