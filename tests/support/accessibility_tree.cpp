/*
 * Reads another process's accessibility tree over the desktop's AT-SPI bus and copies it into
 * plain nodes that hold no libatspi handles. The application is looked up by process number among
 * the desktop's children, then walked depth first into a flat list in which the depth field keeps
 * the shape of the tree. Nothing is cached between calls: waiting and finding the focus both start
 * from a fresh walk, so an application that appears late is picked up by the next read.
 */
#include "support/accessibility_tree.hpp"

#include <atspi/atspi.h>

#include <memory>
#include <sstream>
#include <thread>

namespace vek::test {

namespace {

// Deleter for GObject references that libatspi hands over to the caller; unique_ptr does not call
// it on null, so a failed lookup needs no special case.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
using Text = std::unique_ptr<gchar, Free>;

// libatspi reports failures through GError; a node that went away while it was read is
// simply skipped, so every error is only cleared.
class ErrorSlot {
 public:
  ~ErrorSlot() { g_clear_error(&error_); }
  // Clears the old error before lending the slot again, because GLib expects the error pointer to
  // be null on entry. One slot can therefore serve a whole run of calls.
  GError** operator&() {
    g_clear_error(&error_);
    return &error_;
  }

 private:
  GError* error_ = nullptr;
};

// The static local makes atspi_init run once per process, at the first lookup, however many trees
// are read.
void ensure_initialised() {
  static const bool initialised = [] {
    atspi_init();
    return true;
  }();
  (void)initialised;
}

// Takes ownership of the string and frees it after the copy; a null from a failed call becomes an
// empty string.
std::string text_of(gchar* owned) {
  const Text text(owned);
  return text ? std::string(text.get()) : std::string();
}

std::set<std::string> states_of(AtspiAccessible* node) {
  std::set<std::string> states;
  const Ref<AtspiStateSet> set(atspi_accessible_get_state_set(node));
  if (!set) return states;
  GArray* types = atspi_state_set_get_states(set.get());
  // The enum class must stay referenced while its values are looked up, as the nicknames belong to
  // it; they are copied into the set before the unref below.
  GEnumClass* names = G_ENUM_CLASS(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
  for (guint i = 0; i < types->len; ++i) {
    if (const GEnumValue* value = g_enum_get_value(names, g_array_index(types, AtspiStateType, i))) {
      states.insert(value->value_nick);
    }
  }
  g_type_class_unref(names);
  g_array_free(types, TRUE);
  return states;
}

AccessibleNode read_node(AtspiAccessible* node, int depth) {
  ErrorSlot error;
  AccessibleNode read;
  read.depth = depth;
  read.role = text_of(atspi_accessible_get_role_name(node, &error));
  read.name = text_of(atspi_accessible_get_name(node, &error));
  // Null when the node has no text interface, which leaves the text empty.
  if (const Ref<AtspiText> text{atspi_accessible_get_text_iface(node)}) {
    const gint count = atspi_text_get_character_count(text.get(), &error);
    read.text = text_of(atspi_text_get_text(text.get(), 0, count, &error));
  }
  read.states = states_of(node);
  if (GHashTable* attributes = atspi_accessible_get_attributes(node, &error)) {
    GHashTableIter at;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&at, attributes);
    while (g_hash_table_iter_next(&at, &key, &value)) {
      // Key and value belong to the table, so they are copied into the node before the table is
      // released.
      read.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(attributes);
  }
  return read;
}

// Parents go in before their children, so a node's subtree is the run of deeper entries that
// follows it.
void walk(AtspiAccessible* node, int depth, std::vector<AccessibleNode>& into) {
  into.push_back(read_node(node, depth));
  ErrorSlot error;
  const gint children = atspi_accessible_get_child_count(node, &error);
  for (gint i = 0; i < children; ++i) {
    if (const Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(node, i, &error)}) {
      walk(child.get(), depth + 1, into);
    }
  }
}

Ref<AtspiAccessible> application(pid_t pid) {
  ensure_initialised();
  ErrorSlot error;
  const Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
  for (gint i = 0; i < count; ++i) {
    // Declared inside the loop so that an application that does not match is released before the
    // next one is fetched.
    Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (app && static_cast<pid_t>(atspi_accessible_get_process_id(app.get(), &error)) == pid) return app;
  }
  return nullptr;
}

}  // namespace

std::string AccessibleNode::attribute(const std::string& key) const {
  const auto found = attributes.find(key);
  return found == attributes.end() ? std::string() : found->second;
}

std::string describe(const std::vector<AccessibleNode>& nodes) {
  std::ostringstream out;
  for (const AccessibleNode& node : nodes) {
    out << std::string(static_cast<std::size_t>(node.depth) * 2, ' ') << "[" << node.role << "] \"" << node.name
        << "\"";
    // Text equal to the name is left out to keep failure messages short.
    if (!node.text.empty() && node.text != node.name) out << " text \"" << node.text << "\"";
    out << " {";
    for (const std::string& state : node.states) out << " " << state;
    out << " }";
    for (const auto& [key, value] : node.attributes) {
      if (key.starts_with("container-") || key == "live" || key == "id") out << " " << key << "=" << value;
    }
    out << "\n";
  }
  return out.str();
}

AccessibilityTree::AccessibilityTree(pid_t pid) : pid_(pid) {}

std::vector<AccessibleNode> AccessibilityTree::nodes() const {
  std::vector<AccessibleNode> nodes;
  if (const Ref<AtspiAccessible> app = application(pid_)) walk(app.get(), 0, nodes);
  return nodes;
}

std::optional<AccessibleNode> AccessibilityTree::wait_for(const std::function<bool(const AccessibleNode&)>& condition,
                                                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const AccessibleNode& node : nodes()) {
      if (condition(node)) return node;
    }
    // Checked after a full read, so even a zero timeout looks at the tree once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<AccessibleNode> AccessibilityTree::focused() const {
  std::optional<AccessibleNode> deepest;
  for (const AccessibleNode& node : nodes()) {
    // Strictly deeper replaces, so of two focused nodes at the same depth the earlier one in the
    // walk stays.
    if (node.has("focused") && (!deepest || node.depth > deepest->depth)) deepest = node;
  }
  return deepest;
}

}  // namespace vek::test
