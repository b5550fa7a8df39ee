/* process_pairs [--remove PATH] PAIRS COMMAND_A... -- COMMAND_B...: whole-process figures of two programs,
 * measured in pairs.
 *
 * Runs A and B one after the other PAIRS times (A first in even pairs, B first in odd ones, so neither always
 * meets the caches the other left), each with its standard output and error sent to /dev/null, and prints one
 * line: the median wall time of A and of B in milliseconds, the median over pairs of B's time over A's, and the
 * median peak resident size of A and of B in KiB. With --remove, PATH is removed before every run of B, untimed:
 * a program that writes PATH writes a new file each time, as when it converts a photo for the first time
 * (replacing a file costs more on some file systems, ext4 among them, which flushes the new file's data then).
 * Exit code 1 when a run failed. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* values, int n) {
    qsort(values, (size_t)n, sizeof *values, compare);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* Runs argv once; its wall time in ms and peak resident KiB, or a negative time when it failed. */
static const char* g_remove = NULL;

static double run_once(char** argv, long* peak_kib, int is_b) {
    if (is_b && g_remove)
        unlink(g_remove);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child;
    if (posix_spawn(&child, argv[0], &actions, NULL, argv, environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    const pid_t waited = wait4(child, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    *peak_kib = usage.ru_maxrss;
    return (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "--remove") == 0) {
        g_remove = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 5) {
        fputs("usage: process_pairs [--remove PATH] PAIRS COMMAND_A... -- COMMAND_B...\n", stderr);
        return 2;
    }
    const int pairs = atoi(argv[1]);
    char** a = argv + 2;
    char** b = NULL;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            b = argv + i + 1;
            break;
        }
    }
    if (pairs < 1 || !b || !b[0] || !a[0]) {
        fputs("usage: process_pairs [--remove PATH] PAIRS COMMAND_A... -- COMMAND_B...\n", stderr);
        return 2;
    }
    double* time_a = calloc((size_t)pairs, sizeof(double));
    double* time_b = calloc((size_t)pairs, sizeof(double));
    double* ratio = calloc((size_t)pairs, sizeof(double));
    double* peak_a = calloc((size_t)pairs, sizeof(double));
    double* peak_b = calloc((size_t)pairs, sizeof(double));
    if (!time_a || !time_b || !ratio || !peak_a || !peak_b)
        return 1;
    /* One run of each first, unmeasured: the files and programs into the page cache. */
    long kib = 0;
    if (run_once(a, &kib, 0) < 0 || run_once(b, &kib, 1) < 0) {
        fputs("process_pairs: a command failed\n", stderr);
        return 1;
    }
    for (int i = 0; i < pairs; ++i) {
        long kib_a = 0, kib_b = 0;
        double ta, tb;
        if (i % 2 == 0) {
            ta = run_once(a, &kib_a, 0);
            tb = run_once(b, &kib_b, 1);
        } else {
            tb = run_once(b, &kib_b, 1);
            ta = run_once(a, &kib_a, 0);
        }
        if (ta < 0 || tb < 0) {
            fputs("process_pairs: a command failed\n", stderr);
            return 1;
        }
        time_a[i] = ta;
        time_b[i] = tb;
        ratio[i] = tb / ta;
        peak_a[i] = (double)kib_a;
        peak_b[i] = (double)kib_b;
    }
    printf("%.3f %.3f %.4f %.0f %.0f\n", median(time_a, pairs), median(time_b, pairs), median(ratio, pairs),
           median(peak_a, pairs), median(peak_b, pairs));
    return 0;
}
