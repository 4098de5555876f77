/*
 * Finds one cycle in each strongly connected component that has one and returns the labels of its
 * edges. FindCycles takes the lowest node of each component as root and searches breadth first
 * inside that component; as components share no nodes, one reachedBy table serves all searches.
 * Every edge must lead to a node below graph.size().
 */
#include "Graph.h"

#include "base/StrongComponents.h"

#include <algorithm>
#include <limits>

namespace VarelleCheck::Checker {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> Components(const Graph& graph) {
  return Orvane::StrongComponents(
      graph.size(), [&](std::size_t node) { return graph[node].size(); },
      [&](std::size_t node, std::size_t k) { return graph[node][k].to; });
}

}  // namespace

std::vector<std::vector<std::size_t>> FindCycles(const Graph& graph) {
  const std::vector<std::size_t> component = Components(graph);
  std::vector<std::size_t> componentSize(graph.size(), 0);
  for (std::size_t c : component) ++componentSize[c];
  std::vector<bool> seen(graph.size(), false);
  // The edge by which the search reached a node: (from, label).
  std::vector<std::pair<std::size_t, std::size_t>> reachedBy(graph.size(), {kNone, kNone});
  std::vector<std::vector<std::size_t>> cycles;
  for (std::size_t root = 0; root < graph.size(); ++root) {
    const std::size_t c = component[root];
    // Both seen and componentSize are indexed by component, not by node.
    if (seen[c]) continue;
    seen[c] = true;
    if (componentSize[c] == 1) {
      // A component of one node holds a cycle only if an edge leads from the node to itself.
      for (const Edge& edge : graph[root]) {
        if (edge.to == root) {
          cycles.push_back({edge.label});
          break;
        }
      }
      continue;
    }
    // Breadth first from the root inside its component, until an edge leads back to it.
    std::vector<std::size_t> queue{root};
    reachedBy[root] = {root, kNone};
    bool closed = false;
    for (std::size_t head = 0; head < queue.size() && !closed; ++head) {
      const std::size_t node = queue[head];
      for (const Edge& edge : graph[node]) {
        if (component[edge.to] != c) continue;
        if (edge.to == root) {
          // Labels are gathered backwards from the closing edge. With edges 0 to 1, 1 to 2 and 2
          // to 0 labelled 7, 8 and 9, the list grows as 9, 8, 7 and is reversed to 7, 8, 9.
          std::vector<std::size_t> labels{edge.label};
          for (std::size_t at = node; at != root; at = reachedBy[at].first) {
            labels.push_back(reachedBy[at].second);
          }
          std::reverse(labels.begin(), labels.end());
          cycles.push_back(std::move(labels));
          closed = true;
          break;
        }
        if (reachedBy[edge.to].first != kNone) continue;
        reachedBy[edge.to] = {node, edge.label};
        queue.push_back(edge.to);
      }
    }
  }
  return cycles;
}

}  // namespace VarelleCheck::Checker
