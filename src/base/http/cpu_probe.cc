// The crypto library probes the processor from the program's .init section,
// before main, whatever the command: a few dozen CPUID instructions, each a
// trap to the hypervisor on a virtual machine, and two pages touched. Only
// https connections and the few digests need what it finds, and the
// library's own set-up, which every one of its entry points runs first,
// probes again. The link sends every call of the probe here (see
// CMakeLists.txt), and the load-time one is let go.
extern "C" void __real_OPENSSL_cpuid_setup();

extern "C" void __wrap_OPENSSL_cpuid_setup() {
  // The executable's .init section runs before any static constructor and
  // before main: the first call is the load-time one. Later calls go
  // through; the probe itself runs once.
  static bool loading = true;
  if (loading) {
    loading = false;
    return;
  }
  __real_OPENSSL_cpuid_setup();
}
