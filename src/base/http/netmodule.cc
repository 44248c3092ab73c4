#include "base/http/netmodule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "base/quote.h"

namespace calmora::http {

namespace {

std::string DirOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string ThisProgram() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

std::vector<std::string> NetModuleCandidates(std::string_view exe, std::string_view build_dir,
                                             std::string_view build_module) {
  std::vector<std::string> out;
  if (exe.empty() || exe.front() != '/') return out;
  const std::string dir = DirOf(exe);
  out.push_back(dir + "/" + wire::kModuleFile);
  out.push_back(dir + "/../lib/calmora/" + wire::kModuleFile);
  if (!build_dir.empty() && !build_module.empty() && exe.size() > build_dir.size() &&
      exe.starts_with(build_dir) && exe[build_dir.size()] == '/' &&
      out.front() != build_module) {
    out.emplace_back(build_module);
  }
  return out;
}

Result<wire::Dialer*> LoadNetModule(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Never closed: the dialer and every connection it makes run its code.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      return Fail(Errorf("cannot load the network module {}: {}", Quote(path),
                         why ? why : "unknown reason"));
    }
    auto entry = reinterpret_cast<wire::EntryPoint>(::dlsym(handle, wire::kEntryPoint));
    if (entry == nullptr) {
      return Fail(Errorf("cannot load the network module {}: it is not one", Quote(path)));
    }
    wire::Dialer* dialer = entry(wire::kVersion);
    if (dialer == nullptr) {
      return Fail(Errorf("cannot load the network module {}: it belongs to another build",
                         Quote(path)));
    }
    return dialer;
  }
  return Fail(Errorf("cannot load the network module: no {} beside the program",
                     wire::kModuleFile));
}

Result<wire::Dialer*> NetDialer() {
  static const Result<wire::Dialer*> dialer = [] {
    return LoadNetModule(
        NetModuleCandidates(ThisProgram(), CALMORA_BUILD_DIR, CALMORA_BUILD_NET_MODULE));
  }();
  return dialer;
}

}  // namespace calmora::http
