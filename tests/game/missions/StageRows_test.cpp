// Every row of the stage tables compared with a written-out table of the design
// (tests/data/missions/stage_rows.txt), so a slip in any row of any kind shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/missions/StageTables.h"

namespace {

using stages::ActionKind;

const char* vehicleName(stages::Vehicle v) { return v == stages::Vehicle::Truck ? "truck" : "car"; }

// Returns each list's name spelled as its enumerator, since the design rows carry the same word.
// The switch has no default, so a value outside the four falls through to "?", which then shows up
// as a row mismatch.
const char* listName(stages::PropList l) {
  switch (l) {
    case stages::PropList::cars: return "cars";
    case stages::PropList::scars: return "scars";
    case stages::PropList::helpers: return "helpers";
    case stages::PropList::PCars: return "PCars";
  }
  return "?";
}

// %g keeps six significant digits and drops trailing zeros: 21.31f gives "21.31" and 52 gives
// "52". Rows are compared as text, so the design must write its numbers in this form.
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string vec(engine::Vec3 v) { return number(v.x) + " " + number(v.y) + " " + number(v.z); }

// One line per arrival and per action: "L A truck stage", "L A 3 move Name x y z rx ry rz".
std::vector<std::string> renderTables() {
  std::vector<std::string> out;
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    int n = 0;
    for (const auto& a : stages::levelArrivals(level)) {
      // Arrivals are numbered from 1 within a level and steps from 1 within an arrival. Level 1's
      // first action comes out as "1 1 1 move Dummy_Truck -87.4 21.31 1238.5 0 -85 0".
      const std::string head = std::to_string(level) + " " + std::to_string(++n);
      out.push_back(head + " " + vehicleName(a.arriving) + (a.completes ? " completes" : " stage"));
      int step = 0;
      for (const auto& act : a.actions) {
        std::string row = head + " " + std::to_string(++step) + " ";
        // Each kind prints only the fields listed for it, so a value left in another field of the
        // action is not compared.
        switch (act.kind) {
          case ActionKind::Move: row += "move " + std::string(act.name) + " " + vec(act.pos) + " " + vec(act.rot); break;
          case ActionKind::Show: row += std::string("show ") + listName(act.list) + " " + std::to_string(act.index); break;
          case ActionKind::Hide: row += std::string("hide ") + listName(act.list) + " " + std::to_string(act.index); break;
          case ActionKind::Release: row += std::string("release ") + vehicleName(act.vehicle); break;
          case ActionKind::Rearm: row += std::string("rearm ") + vehicleName(act.vehicle); break;
          case ActionKind::HandOver: row += std::string("handover ") + vehicleName(act.vehicle); break;
          case ActionKind::ShowHud: row += "showhud"; break;
        }
        out.push_back(row);
      }
    }
  }
  return out;
}

std::vector<std::string> designRows() {
  // Three parent steps climb from this source's folder to tests/. If the path leads nowhere the
  // stream yields no lines and the result is empty.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
                   "missions" / "stage_rows.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  return rows;
}

TEST(StageRows, TheTablesMatchTheDesignRowForRow) {
  const std::vector<std::string> design = designRows();
  const std::vector<std::string> tables = renderTables();
  // An empty design would make n zero and the loop below compare nothing, so it has to stop here.
  ASSERT_FALSE(design.empty()) << "stage_rows.txt not found";
  const size_t n = std::min(design.size(), tables.size());
  // Stops at the first difference, because one inserted or dropped row shifts all that follow. The
  // row number counts kept rows, not blank or # lines.
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(tables[i], design[i]) << "row " << i + 1;
  // The loop covers only the shared length; this catches extra rows at the end of either side.
  EXPECT_EQ(tables.size(), design.size()) << "rows in the tables vs in the design";
}

}  // namespace
