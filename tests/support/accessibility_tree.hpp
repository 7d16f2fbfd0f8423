#pragma once
// What a screen reader sees of another process's window: its accessibility tree as the
// desktop's accessibility bus (AT-SPI) gives it, read with libatspi. The web content lives
// in WebKit's web process; its nodes are reached from the application's own, as a screen
// reader reaches them. Needs a session bus with the accessibility bus on it (the
// a11y tests run in one of their own).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vek::test {

struct AccessibleNode {
  std::string role;  // AT-SPI's role name: "push button", "combo box", "status bar", ...
  std::string name;
  std::string text;  // what the node's text interface holds, if it has one
  std::set<std::string> states;  // "focusable", "focused", "showing", ...
  std::map<std::string, std::string> attributes;  // "container-live" -> "polite", ...
  int depth = 0;

  bool has(const std::string& state) const { return states.contains(state); }
  std::string attribute(const std::string& key) const;
};

// One line per node, indented by depth, for failure messages.
std::string describe(const std::vector<AccessibleNode>& nodes);

class AccessibilityTree {
 public:
  // For the application whose process is `pid`.
  explicit AccessibilityTree(pid_t pid);

  // Every node of the application's tree, depth first; empty while it is not on the bus.
  std::vector<AccessibleNode> nodes() const;
  // Reads the tree until a node satisfies the condition; that node, or none on time-out.
  std::optional<AccessibleNode> wait_for(const std::function<bool(const AccessibleNode&)>& condition,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // The deepest node that has the focus (the document and its frames say so too).
  std::optional<AccessibleNode> focused() const;

 private:
  pid_t pid_;
};

}  // namespace vek::test
