// calmora_operation_documents FILE: writes to FILE, as JSON, every operation
// of the public client as it goes on the wire, expanded with the fragment
// set it is sent with:
//
//   {"commandLine": {name: document, ...},   the commands' operations with
//                                            the command line's set
//    "default": {name: document, ...}}       every operation with the default set
//
// The emulator's tests read this file, so they check the service's schema
// against the client's own documents.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

#include "base/json/writer.h"
#include "cli/statesvc/statesvc.h"
#include "graph/publicclient/fragments.h"
#include "graph/publicclient/operations.h"
#include "graph/publicclient/operations_other.h"

namespace publicclient = calmora::graph::publicclient;

namespace {

void WriteSet(calmora::json::Writer& w, std::string_view key,
              const publicclient::FragmentExpander& expander,
              std::initializer_list<std::span<const publicclient::NamedOperation>> tables) {
  w.Key(key);
  w.BeginObject();
  for (std::span<const publicclient::NamedOperation> table : tables) {
    for (const publicclient::NamedOperation& op : table) {
      w.Key(op.name);
      w.String(expander.Expand(op.operation->document));
    }
  }
  w.EndObject();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: calmora_operation_documents FILE\n";
    return 2;
  }
  std::string out;
  calmora::json::Writer w(out, 2);
  w.BeginObject();
  WriteSet(w, "commandLine", calmora::cli::statesvc::newCLIFragmentExpander(),
           {publicclient::kCommandOperations});
  WriteSet(w, "default", publicclient::DefaultFragmentExpander(),
           {publicclient::kCommandOperations, publicclient::kOtherOperations});
  w.EndObject();
  w.EndLine();
  if (w.error()) {
    std::cerr << "calmora_operation_documents: the documents do not make JSON\n";
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::cerr << "calmora_operation_documents: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
