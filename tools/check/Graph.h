// Cycles in a directed graph, found without recursion and in time linear in its size.
#pragma once

#include <cstddef>
#include <vector>

namespace VarelleCheck::Checker {

struct Edge {
  std::size_t to;
  std::size_t label;  // the caller's name for the edge
};
using Graph = std::vector<std::vector<Edge>>;

// One cycle for each strongly connected component that holds one (a self-loop included), as
// the labels of its edges in order. Components come in the order of their smallest node.
std::vector<std::vector<std::size_t>> FindCycles(const Graph& graph);

}  // namespace VarelleCheck::Checker
