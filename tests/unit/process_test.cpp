// This process as the platform layer tells it: the file it runs from, and the hand-over to another program.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

TEST(Process, ExecutablePathIsTheTestProgramItself)
{
    const std::string path = platform::GetExecutablePath();
    const std::string dir = platform::GetExecutableDir();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, dir + "/unit_tests");
    char real[4096];
    const ssize_t n = readlink("/proc/self/exe", real, sizeof real);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path, std::string(real, static_cast<size_t>(n)));
}

/// What a child that hands itself over to `program` ends with: its exit code, or -1 when the hand-over
/// returned (the code it returned with is then in `returned`: 100 + the failure's kind).
int RunInChild(const std::string& program, char** argv)
{
    const pid_t child = fork();
    if (child == 0)
    {
        int exitCode = 0;
        const bool ran = platform::RunInstead(program, argv, exitCode);
        _exit(ran ? exitCode : 100 + static_cast<int>(platform::KindOf(platform::LastError())));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Process, HandOverKeepsTheArgumentsAsGivenAndGivesTheProgramsExitCode)
{
    // argv[0] is what the user typed, not the program's path: the shell sees it as $0.
    std::string args[] = {"typed-name", "-c", "[ \"$0\" = typed-name ] && [ \"$X_HANDED\" = 1 ] && exit 7"};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0], nullptr};
    setenv("X_HANDED", "1", 1);
    EXPECT_EQ(RunInChild("/bin/sh", argv), 7) << "arguments or environment not handed over";
    unsetenv("X_HANDED");
}

TEST(Process, AProgramThatIsNotThereIsAFailureToStart)
{
    std::string arg0 = "qvtouch";
    char* argv[] = {&arg0[0], nullptr};
    EXPECT_EQ(RunInChild("/nonexistent/qvtouch-window", argv),
              100 + static_cast<int>(platform::ErrorKind::NotFound));
}
