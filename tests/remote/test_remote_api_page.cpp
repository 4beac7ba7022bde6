// docs/remote-api.md against the routing table the handler dispatches
// through: every route and every command is described, and the page
// describes none that the handler does not answer.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "remote/RemoteControl.h"

using quor::RemoteControl;

namespace {

std::string apiPage() {
  std::ifstream in(QUOR_SOURCE_DIR "/docs/remote-api.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// "GET /api/state" for a route; a route that answers any method is asked
// with GET.
std::string routeName(const quor::RemoteRoute& r) {
  return std::string(r.method.empty() ? "GET" : r.method) + " " + std::string(r.path);
}

TEST(RemoteApiPage, NamesEveryRouteAndNoOther) {
  const std::string page = apiPage();
  ASSERT_FALSE(page.empty()) << "docs/remote-api.md is missing";
  std::set<std::string> routes;
  for (const quor::RemoteRoute& r : RemoteControl::routes()) {
    routes.insert(routeName(r));
    EXPECT_NE(page.find("`" + routeName(r) + "`"), std::string::npos) << routeName(r) << " is not on the page";
  }
  ASSERT_GE(routes.size(), 9u);
  // Every route heading ("### `GET /api/state`") is a route of the table.
  const std::regex heading("^### `([A-Z]+ /[^`]*)`$");
  int headings = 0;
  for (const std::string& line : lines(page)) {
    std::smatch m;
    if (!std::regex_match(line, m, heading)) continue;
    ++headings;
    EXPECT_TRUE(routes.count(m[1].str())) << m[1].str() << " is on the page but the handler does not answer it";
  }
  EXPECT_GE(headings, 8);
}

TEST(RemoteApiPage, NamesEveryCommandAndNoOther) {
  const std::vector<std::string> page = lines(apiPage());
  // The rows of the command table, the one whose first column is `a`.
  std::set<std::string> rows;
  const std::regex row("^\\| `([a-z]+)` \\|.*");
  bool inTable = false;
  for (const std::string& line : page) {
    if (line.rfind("| `a` |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.insert(m[1].str());
  }
  std::set<std::string> actions;
  for (std::string_view a : RemoteControl::commandActions()) actions.insert(std::string(a));
  ASSERT_GE(actions.size(), 10u);
  EXPECT_EQ(rows, actions);
}

}  // namespace
