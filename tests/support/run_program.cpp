/*
 * Runs a program to its end with its standard streams tied to files in a scratch folder, then
 * reads those files back. With files instead of pipes, a child that writes a lot cannot block on a
 * parent that is only waiting for it. RunDoor and RunRecordTool fill in a ProgramRun and go
 * through RunProgram.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

constexpr int kSignalExitBase = 128;
constexpr int kExecFailed = 127;

// The pointers borrow the strings' own buffers, so the strings must stay alive and unchanged until
// execve has used them. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProgramResult RunProgram(const std::string& binary, const ProgramRun& run) {
  TempDir scratch;
  const std::string inputPath = scratch / "stdin";
  const std::string outputPath = scratch / "stdout";
  const std::string errorPath = scratch / "stderr";
  WriteWholeFile(inputPath, run.input);

  // Everything that allocates is built before the fork, because the child of a threaded process
  // may not safely call malloc.
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> envp = run.environment;
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(kExecFailed);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The change of directory comes before execve, so a relative binary path is looked up from
    // run.directory.
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(kExecFailed);
    execve(binary.c_str(), argvPointers.data(), envpPointers.data());
    // Reached only when execve failed. _exit skips the exit handlers and the stdio buffers copied
    // from the test, which would otherwise be flushed twice.
    _exit(kExecFailed);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  ProgramResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // A program ended by SIGKILL, signal 9, reports 128 + 9 = 137, as a shell does.
  if (WIFSIGNALED(status)) result.exitCode = kSignalExitBase + WTERMSIG(status);
  result.output = ReadWholeFile(outputPath).value_or("");
  result.errors = ReadWholeFile(errorPath).value_or("");
  return result;
}

// The built programs' paths come from the build; without them only RunProgram is here.
#if defined(LUMBRACK_BINARY) && defined(LUMBRACK_RECORDS_BINARY)
DoorResult RunDoor(ProgramRun run) {
  TempDir scratch;
  const std::string dumpPath = scratch / "screen.txt";
  // run is a copy, so these additions do not reach the caller's ProgramRun.
  run.environment.push_back("PC_CONSOLE=headless");
  run.environment.push_back("PC_SCREEN_DUMP=" + dumpPath);
  const ProgramResult program = RunProgram(LUMBRACK_BINARY, run);
  DoorResult result;
  result.exitCode = program.exitCode;
  // Read while scratch still exists; a door that left no dump gives an empty screen.
  result.screen = ReadWholeFile(dumpPath).value_or("");
  result.errors = program.errors;
  return result;
}

ProgramResult RunRecordTool(const std::vector<std::string>& arguments, const std::string& input) {
  ProgramRun run;
  run.arguments = arguments;
  run.input = input;
  return RunProgram(LUMBRACK_RECORDS_BINARY, run);
}
#endif

}  // namespace testing_support
