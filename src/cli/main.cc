#include <calmora/build_info.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/root/entry.h"
#include "cli/root/scrub.h"
#include "util/invariant.h"

namespace {

// A process started with standard input, output or error closed would hand
// that number to the next descriptor it opens: the service connection would
// then receive the envelope. Each closed one is taken by /dev/null first.
// Returns whether standard output was closed.
bool OpenMissingStandardDescriptors() {
  bool stdout_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    stdout_closed = stdout_closed || fd == STDOUT_FILENO;
    // The lower ones are open by now, so this takes `fd` itself.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return stdout_closed;
}

// Under a sanitizer the process ends the normal way: the leak check and the
// final reports run there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALMORA_NORMAL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALMORA_NORMAL_EXIT 1
#endif
#endif

// Ends the process once everything is written (each write went out in full
// when it was made). Running the destructors of static objects on the way
// out (the transport library's services, the JSON library's allocator)
// would touch pages that nothing else needed.
int Exit(int status) {
#ifdef CALMORA_NORMAL_EXIT
  return status;
#else
  ::_exit(status);
#endif
}

// A script reading the envelope gets nothing; the exit status and standard
// error are all that can tell it so.
int EnvelopeLost(calmora::Output& err, int error) {
  err << "calmora: cannot write to standard output";
  if (error != 0) err << " (" << std::strerror(error) << ")";
  err << "\n";
  return Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The API key and the cluster password live in this process's memory: no
  // core file may hold them, and no process of the same user may read them
  // through /proc or a debugger.
  ::prctl(PR_SET_DUMPABLE, 0);
  const bool stdout_closed = OpenMissingStandardDescriptors();
  calmora::util::Invariant(calmora::build::kCommitHash[0] != '\0', "missing CommitHash");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  calmora::cli::root::ScrubSecretArgs(argc, argv);
  calmora::Output out = calmora::Output::Descriptor(STDOUT_FILENO);
  calmora::Output err = calmora::Output::Descriptor(STDERR_FILENO);
  // No envelope can reach a closed standard output: the run ends as one
  // whose envelope could not be written, before it does anything (a
  // cluster created then would be one whose ID nobody learns).
  if (stdout_closed) return EnvelopeLost(err, EBADF);
  calmora::cli::root::Run(args, out, err);
  if (out.failed()) return EnvelopeLost(err, out.error());
  return Exit(0);
}
