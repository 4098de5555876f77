// The strongly connected components of a directed graph, found without recursion and in time
// linear in its size (Tarjan's algorithm, with the call stack kept in a vector).
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace Orvane {

// The component of each of the nodes 0 .. nodes - 1. edgeCount(node) is the number of edges
// out of node and edgeTo(node, k) the node its k-th edge leads to. Two nodes share a
// component exactly when each reaches the other; components are numbered in the order they
// are completed.
template <class EdgeCount, class EdgeTo>
std::vector<std::size_t> StrongComponents(std::size_t nodes, EdgeCount edgeCount, EdgeTo edgeTo) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> index(nodes, kNone), low(nodes, 0), component(nodes, kNone);
  std::vector<bool> onStack(nodes, false);
  std::vector<std::size_t> stack;
  struct Call {
    std::size_t node;
    std::size_t next;
  };
  std::vector<Call> calls;
  std::size_t counter = 0;
  std::size_t components = 0;
  const auto visit = [&](std::size_t node) {
    index[node] = low[node] = counter++;
    stack.push_back(node);
    onStack[node] = true;
    calls.push_back({node, 0});
  };
  for (std::size_t start = 0; start < nodes; ++start) {
    if (index[start] != kNone) continue;
    visit(start);
    while (!calls.empty()) {
      const std::size_t node = calls.back().node;
      if (calls.back().next < static_cast<std::size_t>(edgeCount(node))) {
        const std::size_t to = edgeTo(node, calls.back().next++);
        if (index[to] == kNone) {
          visit(to);
        } else if (onStack[to]) {
          low[node] = std::min(low[node], index[to]);
        }
        continue;
      }
      if (low[node] == index[node]) {
        std::size_t member;
        do {
          member = stack.back();
          stack.pop_back();
          onStack[member] = false;
          component[member] = components;
        } while (member != node);
        ++components;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const std::size_t caller = calls.back().node;
        low[caller] = std::min(low[caller], low[node]);
      }
    }
  }
  return component;
}

}  // namespace Orvane
