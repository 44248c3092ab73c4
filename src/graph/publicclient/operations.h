// The public API operations as data: each is its document, the names of its
// variables in the order Client::Call takes their values, the document's
// top-level field, whose value is the result, and whether it is a query. Adding an operation means
// adding one constant here and, if wanted, a named wrapper in Client.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace calmora::graph::publicclient {

struct Operation {
  constexpr Operation(std::string_view document, std::string_view result,
                      std::array<std::string_view, 4> variables = {})
      : document(document), result(result), variables(variables), query(IsQuery(document)) {}

  std::string_view document;
  std::string_view result;
  std::array<std::string_view, 4> variables;
  // A query reads and changes nothing, so it may be sent once more when the
  // connection it went out on turns out closed. Decided when the constant
  // is compiled: the document's first word is "query" (or it opens with
  // "{"), not "mutation".
  bool query;

 private:
  static constexpr bool IsQuery(std::string_view doc) {
    const std::size_t start = doc.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const std::string_view rest = doc.substr(start);
    if (rest.front() == '{') return true;
    return rest.starts_with("query") &&
           (rest.size() == 5 || rest.find_first_of(" \t\r\n({", 5) == 5);
  }
};

// query: the organizations the key can see.
inline constexpr Operation kOrganizations{R"(
    query {
        organizations {
            ...organizationFields
        }
    }
)",
                                          "organizations"};

// params: ClustersParams or null.
inline constexpr Operation kClusters{R"(
    query q($params: ClustersParams) {
        clusters(params: $params) {
            ...clusterFields
        }
    }
)",
                                     "clusters",
                                     {"params"}};

// id: the cluster's ObjectID.
inline constexpr Operation kCluster{R"(
    query q($id: ObjectID!) {
        cluster(id: $id) {
            ...clusterFields
        }
    }
)",
                                    "cluster",
                                    {"id"}};

// action: ClusterActionCreate.
inline constexpr Operation kClusterCreate{R"(
    mutation m($action: ClusterActionCreate!){
        clusterCreate(action: $action){
            ...clusterFields
        }
    }
)",
                                          "clusterCreate",
                                          {"action"}};

// action: ClusterActionTerminate.
inline constexpr Operation kClusterTerminate{R"(
    mutation m($action: ClusterActionTerminate!) {
        clusterTerminate(action: $action) {
            ...clusterFields
        }
    }
)",
                                             "clusterTerminate",
                                             {"action"}};

// input: ClusterPauseInput.
inline constexpr Operation kClusterPause{R"(
    mutation m($input: ClusterPauseInput!) {
        clusterPause(input: $input)
    }
)",
                                         "clusterPause",
                                         {"input"}};

// input: ClusterResumeInput.
inline constexpr Operation kClusterResume{R"(
    mutation m($input: ClusterResumeInput!) {
        clusterResume(input: $input)
    }
)",
                                          "clusterResume",
                                          {"input"}};

// An operation with its name in the file of expanded documents that the
// build writes for the emulator's tests (src/cli/operation_documents.cc):
// its result field, unless another operation calls the same field.
struct NamedOperation {
  std::string_view name;
  const Operation* operation;
};

// The operations the commands send (with the command line's fragment set).
inline constexpr std::array<NamedOperation, 7> kCommandOperations{{
    {"organizations", &kOrganizations},
    {"clusters", &kClusters},
    {"cluster", &kCluster},
    {"clusterCreate", &kClusterCreate},
    {"clusterTerminate", &kClusterTerminate},
    {"clusterPause", &kClusterPause},
    {"clusterResume", &kClusterResume},
}};

}  // namespace calmora::graph::publicclient
