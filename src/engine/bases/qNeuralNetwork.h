// The scoring network object that the keylogger heuristic and the expert-system rules talk to.
// It accepts definitions and inputs and evaluates nothing: every output reads 0.
#pragma once

#include <string>
#include <vector>

namespace ytk {

// A network definition's lines, split at LF with a CR before it dropped.
inline std::vector<std::string> NetworkDefinitionLines(const std::string& definition) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= definition.size();) {
    size_t end = definition.find('\n', start);
    if (end == std::string::npos) end = definition.size();
    std::string line = definition.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

class TNeuralNetwork {
 public:
  virtual ~TNeuralNetwork() = default;
};

class TNeuralNetworkINI : public TNeuralNetwork {};

class TWizardNeuralNetwork : public TNeuralNetworkINI {
 public:
  // The definition is not kept and the name lists stay empty.
  virtual void LoadDefinition(const std::string& /*text*/, const std::vector<std::string>& /*lines*/) {}
  void SetInput(const std::string& /*name*/, double /*value*/) {}
  void Compute() {}
  double GetOutput(const std::string& /*name*/) const { return 0.0; }

  std::vector<std::string> InputNames;
  std::vector<std::string> OutputNames;
};

}  // namespace ytk
