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
void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so this takes `fd` itself.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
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

}  // namespace

int main(int argc, char** argv) {
  // The API key and the cluster password live in this process's memory: no
  // core file may hold them, and no process of the same user may read them
  // through /proc or a debugger.
  ::prctl(PR_SET_DUMPABLE, 0);
  OpenMissingStandardDescriptors();
  calmora::util::Invariant(calmora::build::kCommitHash[0] != '\0', "missing CommitHash");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  calmora::cli::root::ScrubSecretArgs(argc, argv);
  calmora::Output out = calmora::Output::Descriptor(STDOUT_FILENO);
  calmora::Output err = calmora::Output::Descriptor(STDERR_FILENO);
  calmora::cli::root::Run(args, out, err);
  if (out.failed()) {
    // A script reading the envelope gets nothing; the exit status and
    // standard error are all that can tell it so.
    err << "calmora: cannot write to standard output";
    if (out.error() != 0) err << " (" << std::strerror(out.error()) << ")";
    err << "\n";
    return Exit(1);
  }
  return Exit(0);
}
