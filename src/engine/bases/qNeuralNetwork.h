// The scoring network object that the keylogger heuristic and the expert-system rules talk to.
// It accepts definitions and inputs and evaluates nothing: every output reads 0.
#pragma once

#include <string>
#include <vector>

namespace ytk {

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
