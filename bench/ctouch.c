/* The one-thread yardstick for bench/touch_tree.sh: the least a program can do for the two jobs.
 *   ctouch set TREE SECONDS    every *.txt (any case) below TREE gets that modification time
 *   ctouch shift TREE SECONDS  every regular file's own modification time moves by SECONDS
 * readdir and utimensat relative to the folder's descriptor (plus one fstatat per file for the shift);
 * no rules, no links followed, no error reports. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int shift;
static long long seconds;

static void walk(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir)
        return;
    for (struct dirent* e; (e = readdir(dir));)
    {
        if (e->d_type == DT_DIR && strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
        {
            int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                walk(sub);
        }
        else if (e->d_type == DT_REG && !shift)
        {
            size_t n = strlen(e->d_name);
            struct timespec t[2] = {{0, UTIME_OMIT}, {seconds, 0}};
            if (n >= 4 && strcasecmp(e->d_name + n - 4, ".txt") == 0)
                utimensat(dirfd(dir), e->d_name, t, AT_SYMLINK_NOFOLLOW);
        }
        else if (e->d_type == DT_REG)
        {
            struct stat st;
            if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            {
                struct timespec t[2] = {{0, UTIME_OMIT}, st.st_mtim};
                t[1].tv_sec += seconds;
                utimensat(dirfd(dir), e->d_name, t, AT_SYMLINK_NOFOLLOW);
            }
        }
    }
    closedir(dir);
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    shift = strcmp(argv[1], "shift") == 0;
    seconds = atoll(argv[3]);
    walk(open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return 0;
}
