#include "cli/cell/cell.h"

namespace calmora::cli::cell {

namespace csp = graph::cloudserviceprovider;

void cell::Write(json::Writer& w) const {
  w.BeginObject();
  w.Key("regionID");
  CellID.WriteJSON(w);
  if (!Region.empty()) {
    w.Key("region");
    w.String(Region);
  }
  if (Provider != csp::Unspecified) {
    w.Key("provider");
    Provider.WriteJSON(w);
  }
  w.EndObject();
}

cell GraphCellToOutputCell(const graph::Cell& c) { return cell{c.CellID, c.Region, c.Provider}; }

graph::Cell OutputCellToGraphCell(const cell& c) {
  graph::Cell out;
  out.CellID = c.CellID;
  out.Region = c.Region;
  out.Provider = c.Provider;
  return out;
}

void Cell::WriteJSON(json::Writer& w) const { GraphCellToOutputCell(Value).Write(w); }

Status Cell::ReadJSON(const boost::json::value& v) {
  cell plain;
  if (Status st = json::Decode(v, plain); !st) return st;
  Value = OutputCellToGraphCell(plain);
  return Ok();
}

}  // namespace calmora::cli::cell
