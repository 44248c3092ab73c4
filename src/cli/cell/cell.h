// The region output record: how a region (a cell, in the service's words)
// is shown to users, by list-regions and inside every cluster that
// list-clusters prints.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "base/json/writer.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/models.h"
#include "util/objectid.h"

namespace calmora::cli::cell {

// The output record, the one description of its JSON form: `regionID`
// always, `region` when not empty and `provider` unless it is Unspecified.
struct cell {
  calmora::util::ObjectID CellID;
  std::string Region;
  graph::cloudserviceprovider::CloudServiceProvider Provider;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("regionID", &cell::CellID), json::Member("region", &cell::Region).OmitEmpty(),
      json::Member("provider", &cell::Provider).OmitEmpty());
};

cell GraphCellToOutputCell(const graph::Cell& c);
// Every other member of the service record stays at its zero value.
graph::Cell OutputCellToGraphCell(const cell& c);

// A service region with the output record's JSON form.
struct Cell {
  graph::Cell Value;

  void WriteJSON(json::Writer& w) const;
  // On an error the record is left as it was.
  Status ReadJSON(const boost::json::value& v);
};

}  // namespace calmora::cli::cell

// Compiled once, in cli/cell/cell.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::cli::cell::cell)
