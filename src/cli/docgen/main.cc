// calmora_docgen OUTPUT_DIR: writes the man pages (OUTPUT_DIR/man/*.1) and
// the shell completion scripts (OUTPUT_DIR/completions/) of calmora from the
// very command tree the program runs, so they say what its help says.
#include <calmora/build_info.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/config/env.h"
#include "cli/docgen/completion.h"
#include "cli/docgen/man.h"
#include "cli/docgen/model.h"
#include "cli/responder/responder.h"
#include "cli/root/entry.h"

namespace fs = std::filesystem;
using namespace calmora::cli;

namespace {

bool Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "calmora_docgen: cannot write " << file << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: calmora_docgen OUTPUT_DIR\n";
    return 2;
  }
  const fs::path dir = argv[1];

  calmora::Output help;
  calmora::Output err;
  config::Env env;
  env.Version = std::string(root::kVersion);
  env.Responder = responder::New(help);
  std::unique_ptr<calmora::cmdline::Command> tree = root::NewTree(env);
  tree->SetOutput(help, err);
  // A help request completes the tree as users meet it (the parser adds its
  // help command and help flags then) and runs no hook.
  if (!tree->Execute(std::vector<std::string>{"--help"}) || help.text().empty()) {
    std::cerr << "calmora_docgen: the program's help did not run: " << err.text() << "\n";
    return 1;
  }
  const std::vector<docgen::CommandDoc> docs = docgen::Collect(*tree);
  const std::string source = "calmora " + std::string(root::kVersion);
  // The trust store the program's TLS library uses when the environment
  // names none.
  const docgen::Facts facts{calmora::build::kStateServiceURL, X509_get_default_cert_dir(),
                            X509_get_default_cert_file()};

  std::error_code ec;
  // Pages of commands that no longer exist must not outlive them.
  fs::remove_all(dir / "man", ec);
  fs::create_directories(dir / "man", ec);
  fs::create_directories(dir / "completions", ec);
  if (ec) {
    std::cerr << "calmora_docgen: cannot create " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  bool ok = true;
  for (const docgen::CommandDoc& doc : docs) {
    ok = Write(dir / "man" / (doc.PageName() + ".1"), docgen::ManPage(doc, docs, source, facts)) &&
         ok;
  }
  ok = Write(dir / "completions" / "calmora", docgen::BashCompletion(docs)) && ok;
  ok = Write(dir / "completions" / "_calmora", docgen::ZshCompletion(docs)) && ok;
  ok = Write(dir / "completions" / "calmora.fish", docgen::FishCompletion(docs)) && ok;
  return ok ? 0 : 1;
}
