#include "cli/cell/cell.h"

#include <string_view>

namespace calmora::cli::cell {

namespace csp = graph::cloudserviceprovider;

namespace {

// The one form of a region, written from the members wherever they live:
// list-clusters prints one per cluster and copies none.
void WriteRegion(json::Writer& w, const calmora::util::ObjectID& id, std::string_view region,
                 csp::CloudServiceProvider provider) {
  w.BeginObject();
  w.PlainKey("regionID");
  id.WriteJSON(w);
  if (!region.empty()) {
    w.PlainKey("region");
    w.String(region);
  }
  if (provider != csp::Unspecified) {
    w.PlainKey("provider");
    provider.WriteJSON(w);
  }
  w.EndObject();
}

}  // namespace

void cell::Write(json::Writer& w) const { WriteRegion(w, CellID, Region, Provider); }

void WriteCell(json::Writer& w, const graph::Cell& c) {
  WriteRegion(w, c.CellID, c.Region, c.Provider);
}

cell GraphCellToOutputCell(const graph::Cell& c) { return cell{c.CellID, c.Region, c.Provider}; }

graph::Cell OutputCellToGraphCell(const cell& c) {
  graph::Cell out;
  out.CellID = c.CellID;
  out.Region = c.Region;
  out.Provider = c.Provider;
  return out;
}

void Cell::WriteJSON(json::Writer& w) const { WriteCell(w, Value); }

Status Cell::ReadJSON(const boost::json::value& v) {
  cell plain;
  if (Status st = json::Decode(v, plain); !st) return st;
  Value = OutputCellToGraphCell(plain);
  return Ok();
}

}  // namespace calmora::cli::cell

CALMORA_JSON_RECORD(calmora::cli::cell::cell)
