// The region output record: how a region (a cell, in the service's words)
// is shown to users, by list-regions and inside every cluster that
// list-clusters prints.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/error.h"
#include "base/json/codec.h"
#include "base/json/writer.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/models.h"
#include "util/objectid.h"

namespace calmora::cli::cell {

// The output record, the one description of its JSON form: `regionID`
// always, `region` when not empty and `provider` unless it is Unspecified.
// `cell` holds its own text and is read back; `cell_view` shows a service
// region's text where it lies, for writing only.
template <typename Text>
struct basic_cell {
  calmora::util::ObjectID CellID;
  Text Region;
  graph::cloudserviceprovider::CloudServiceProvider Provider;

  static constexpr bool kEncodeOnly = std::is_same_v<Text, std::string_view>;
  static constexpr auto kMembers =
      std::make_tuple(json::Member("regionID", &basic_cell::CellID),
                      json::Member("region", &basic_cell::Region).OmitEmpty(),
                      json::Member("provider", &basic_cell::Provider).OmitEmpty());
};
using cell = basic_cell<std::string>;
using cell_view = basic_cell<std::string_view>;

// The output form of `c`, which must outlive it.
cell_view ViewOf(const graph::Cell& c);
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
