// Preloaded into a program (LD_PRELOAD), writes the start of each of its functions the first time
// the function is entered: a breakpoint on every function's first byte, taken once. The functions
// come from OVRA_CODE_ORDER_FUNCTIONS, a file of their offsets in the program in hexadecimal, one
// a line, rising; each first entry appends its offset, in sixteen hexadecimal digits as nm prints
// it, to OVRA_CODE_ORDER_OUT. Only the program itself is traced: its children start without this
// library. bench/code-order/run uses it to find which of the program's code its pages run.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

static uintptr_t* starts; // offsets in the program, rising
static unsigned char* first_bytes;
static size_t count;
static uintptr_t base;
static int out = -1;

static int find_program(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    (void)data;
    base = info->dlpi_addr; // the first object is the program
    return 1;
}

static long find(uintptr_t offset)
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (starts[mid] < offset) lo = mid + 1;
        else hi = mid;
    }
    return lo < count && starts[lo] == offset ? (long)lo : -1;
}

static void on_breakpoint(int sig, siginfo_t* info, void* context)
{
    (void)info;
    ucontext_t* uc = context;
    uintptr_t at = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP] - 1;
    long i = find(at - base);
    if (i < 0) { // not one of ours: what a trap would do without this library
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    unsigned char* code = (unsigned char*)at;
    if (*code == 0xCC) *code = first_bytes[i];
    // Two threads may take one breakpoint before it is gone: the list is read without repeats.
    char line[17]; // as nm prints it: sixteen digits
    uintptr_t v = starts[i];
    for (int d = 15; d >= 0; --d, v >>= 4) line[d] = "0123456789abcdef"[v & 15];
    line[16] = '\n';
    ssize_t written = write(out, line, sizeof line);
    (void)written;
    uc->uc_mcontext.gregs[REG_RIP] = (greg_t)at;
}

__attribute__((constructor)) static void start_tracing(void)
{
    const char* functions = getenv("OVRA_CODE_ORDER_FUNCTIONS");
    const char* out_path = getenv("OVRA_CODE_ORDER_OUT");
    unsetenv("LD_PRELOAD");
    if (!functions || !out_path) return;
    FILE* f = fopen(functions, "r");
    if (!f) return;
    size_t capacity = 4096;
    starts = malloc(capacity * sizeof *starts);
    unsigned long offset;
    while (starts && fscanf(f, "%lx", &offset) == 1) {
        if (count == capacity) {
            capacity *= 2;
            starts = realloc(starts, capacity * sizeof *starts);
            if (!starts) break;
        }
        if (count == 0 || offset > starts[count - 1]) starts[count++] = offset;
    }
    fclose(f);
    if (!starts || count == 0) return;
    first_bytes = malloc(count);
    out = open(out_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!first_bytes || out < 0) {
        fprintf(stderr, "code order: cannot write %s\n", out_path);
        return;
    }
    dl_iterate_phdr(find_program, NULL);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = on_breakpoint;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGTRAP, &action, NULL);

    long page = sysconf(_SC_PAGESIZE);
    uintptr_t lo = (base + starts[0]) & ~(uintptr_t)(page - 1);
    uintptr_t hi = (base + starts[count - 1] + (uintptr_t)page) & ~(uintptr_t)(page - 1);
    if (mprotect((void*)lo, hi - lo, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        fprintf(stderr, "code order: the program's code cannot be marked\n");
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        unsigned char* code = (unsigned char*)(base + starts[i]);
        first_bytes[i] = *code;
        *code = 0xCC;
    }
}
