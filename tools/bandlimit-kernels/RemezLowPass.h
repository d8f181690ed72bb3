#pragma once
// Equiripple linear-phase low-pass design by the Parks-McClellan method (Remez
// exchange) for odd, symmetric filters.

#include <cstddef>
#include <vector>

namespace bandlimit
{

struct RemezLowPassSpec
{
    std::size_t tapCount = 0; // odd
    double passEdge = 0.0;    // cycles per sample
    double stopEdge = 0.0;    // cycles per sample
    double passWeight = 1.0;
    double stopWeight = 1.0;
    int gridDensity = 16;
    int maxIterations = 40;
    double convergence = 1e-4; // relative spread of the extremal errors
    std::size_t threads = 4;    // for the error evaluation
    bool verbose = false;       // progress on standard error
    // Start from the error extrema of a Kaiser-window design of the same
    // length instead of frequencies spread evenly over the grid. Long filters
    // need it: the evenly spread start leaves a hole at the transition band
    // that makes the pass-band weights vanish.
    bool kaiserStart = false;
    // When not empty, the start (grid indices of a previous design with the
    // same length, edges and density); it overrides kaiserStart.
    std::vector<std::size_t> startReference;
};

struct RemezLowPassResult
{
    std::vector<double> halfKernel; // centre tap first
    int iterations = 0;
    bool converged = false;
    double deviation = 0.0; // |delta| of the last interpolant
    std::vector<std::size_t> reference; // extremal grid indices of the last interpolant
};

RemezLowPassResult DesignRemezLowPass(const RemezLowPassSpec& spec);

} // namespace bandlimit
