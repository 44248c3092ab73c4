/*
 * Converts a region between the service record and its output record, for both directions of JSON.
 */
#include "cli/cell/cell.h"

namespace calmora::cli::cell {

cell_view ViewOf(const graph::Cell& c) { return cell_view{c.CellID, c.Region, c.Provider}; }

graph::Cell OutputCellToGraphCell(const cell& c) {
  graph::Cell out;
  out.CellID = c.CellID;
  out.Region = c.Region;
  out.Provider = c.Provider;
  return out;
}

void Cell::WriteJSON(json::Writer& w) const { json::Encode(w, ViewOf(Value)); }

Status Cell::ReadJSON(const boost::json::value& v) {
  cell plain;
  // Decoding goes into a local record, so `Value` changes only after the whole input was accepted.
  if (Status st = json::Decode(v, plain); !st) return st;
  Value = OutputCellToGraphCell(plain);
  return Ok();
}

}  // namespace calmora::cli::cell

CALMORA_JSON_RECORD(calmora::cli::cell::cell)
