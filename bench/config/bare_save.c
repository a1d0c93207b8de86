// The floor of a safe save, for the benchmarks to set the others against: it
// makes the same edit as they do and nothing more. The file is read whole;
// every line whose key (spaces and tabs around it allowed, as the sed
// contender takes them) is one given becomes KEY=VALUE, its CR LF or LF end
// kept; the result is written to a temporary file beside it with the file's
// mode, fsynced, renamed over the file, and the folder fsynced.
//
//   bare_save FILE KEY=VALUE...
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* temp_name;

static void fail(const char* what)
{
    perror(what);
    if (temp_name)
        unlink(temp_name);
    exit(1);
}

static void write_all(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0)
            fail("write");
        bytes += done;
        count -= (size_t)done;
    }
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The assignment whose key the line holds, or NULL.
static const char* match(const char* line, const char* end, char** sets, int count)
{
    while (line < end && is_blank(*line))
        ++line;
    for (int i = 0; i < count; ++i) {
        const size_t key = (size_t)(strchr(sets[i], '=') - sets[i]);
        if ((size_t)(end - line) <= key || memcmp(line, sets[i], key) != 0)
            continue;
        const char* rest = line + key;
        while (rest < end && is_blank(*rest))
            ++rest;
        if (rest < end && *rest == '=')
            return sets[i];
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bare_save FILE KEY=VALUE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] == '=' || !strchr(argv[i], '=')) {
            fprintf(stderr, "not KEY=VALUE: %s\n", argv[i]);
            return 2;
        }
    }
    const char* path = argv[1];
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0)
        fail(path);
    const size_t size = (size_t)status.st_size;
    char* bytes = malloc(size ? size : 1);
    if (!bytes)
        fail("malloc");
    size_t have = 0;
    while (have < size) {
        const ssize_t got = read(in, bytes + have, size - have);
        if (got < 0)
            fail("read");
        if (got == 0)
            break;
        have += (size_t)got;
    }
    close(in);

    const size_t path_length = strlen(path);
    char* temp = malloc(path_length + sizeof ".bare-XXXXXX");
    if (!temp)
        fail("malloc");
    memcpy(temp, path, path_length);
    memcpy(temp + path_length, ".bare-XXXXXX", sizeof ".bare-XXXXXX");
    const int out = mkstemp(temp);
    if (out < 0)
        fail("mkstemp");
    temp_name = temp;
    if (fchmod(out, status.st_mode & 07777) != 0)
        fail("fchmod");

    // Unchanged runs go out in one write each, so the copy costs no second buffer.
    const char* const end = bytes + have;
    const char* kept = bytes;
    for (const char* line = bytes; line < end;) {
        const char* next = memchr(line, '\n', (size_t)(end - line));
        const char* text_end = next ? next : end;
        if (next && text_end > line && text_end[-1] == '\r')
            --text_end;
        const char* set = match(line, text_end, argv + 2, argc - 2);
        if (set) {
            write_all(out, kept, (size_t)(line - kept));
            write_all(out, set, strlen(set));
            kept = text_end;
        }
        line = next ? next + 1 : end;
    }
    write_all(out, kept, (size_t)(end - kept));
    if (fsync(out) != 0)
        fail("fsync");
    if (close(out) != 0)
        fail("close");
    if (rename(temp, path) != 0)
        fail("rename");
    temp_name = NULL;

    const char* slash = strrchr(path, '/');
    char* folder = strdup(slash ? path : ".");
    if (!folder)
        fail("strdup");
    if (slash)
        folder[slash == path ? 1 : slash - path] = '\0';
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0)
        fail(folder);
    close(dir);
    return 0;
}
